// gateway_input.hpp — the fuzz bytes of the gateway harness as one host call:
// which deliverable, the output slots and first count, 0 to 5 input arrays
// of any class the stand-in host models, and at most one injected fault.
//
// The bytes are read front to back; a missing byte reads as 0, so every
// byte string decodes, and encode() writes what decode() reads back.
//
//   header   9 bytes: deliverable, slots % 5, first count (int8), inputs % 6,
//            fault kind % 4, fault operation, fault call (1 + b % 32),
//            fault status (int16, little-endian; 0, which is no fault,
//            reads as 1)
//   value    class (index into modelledClasses(), % its size; a cell or
//            struct below the second level reads as double), number of
//            dimensions % 5, each dimension % 9 (cut so that the element
//            count stays within kMaxElements, or kMaxNestedElements inside
//            a cell or struct), a struct's field count % 3 (fields f1, f2),
//            then the elements: each element's bytes as stored (a logical
//            element is its byte's lowest bit), or each cell's or field's
//            value in turn.
#pragma once

#include <standin/host.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace fuzz {

inline constexpr std::uint64_t kMaxElements = 64;
inline constexpr std::uint64_t kMaxNestedElements = 8;
inline constexpr int kMaxInputs = 5;  // armikpath_core's T, N, q0, lim and one too many
inline constexpr int kMaxSlots = 4;   // armikpath_core's Q, err, step, sigma

enum class FaultKind : std::uint8_t {
  none,
  status,   // failOperation(operation, call, status); operation 49 answers null
  missing,  // setMissing(operation)
  unshare,  // forceUnshare(mode), the mode from the operation byte
};

struct Fault {
  FaultKind kind = FaultKind::none;
  std::int32_t operation = 0;  // a host operation index, or the unshare mode
  std::uint64_t call = 1;
  std::int32_t status = 0;
};

struct GatewayInput {
  std::size_t deliverable = 0;  // index into the deliverable table
  std::int32_t slots = 1;
  std::int32_t firstCount = 1;
  std::vector<standin::Value> inputs;
  Fault fault;
};

// Every class code the stand-in host makes arrays of, in code order.
const std::vector<std::int32_t>& modelledClasses();
// The operations a status fault may hit, and those that may be missing.
const std::vector<std::int32_t>& statusOperations();
const std::vector<std::int32_t>& missableOperations();

GatewayInput decode(const std::uint8_t* data, std::size_t size, std::size_t deliverables);
// The bytes decode() reads back as `input`; nothing when `input` lies
// outside what the bytes can say (too many elements, a dimension above 8,
// an operation not in the lists above, ...).
std::optional<std::vector<std::uint8_t>> encode(const GatewayInput& input);

}  // namespace fuzz
