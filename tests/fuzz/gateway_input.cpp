/*
 * Translates between fuzz bytes and one gateway call (GatewayInput), in both directions. decode
 * reads the header and then each input value through Reader, which yields 0 once the bytes run
 * out, so any byte string, even an empty one, decodes; decodeValue recurses into cell and struct
 * elements. encode writes the same layout and returns nothing for inputs outside what the bytes
 * can express. The class and operation tables are built once and both directions index into them,
 * so their order fixes what each byte means.
 */
#include "gateway_input.hpp"

#include <matlab/host_abi.hpp>

#include <algorithm>
#include <string>

namespace fuzz {

namespace abi = matlab::abi;

namespace {

// Cursor over the fuzz bytes; next never fails, giving 0 past the end.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool isContainer(std::int32_t type) { return type == abi::kCell || type == abi::kStruct; }

// Struct fields are always f1, f2 in order; encodeValue refuses other names.
std::string fieldName(std::size_t i) { return "f" + std::to_string(i + 1); }

// Builds one value; depth is 0 for an input, 1 and 2 inside containers.
standin::Value decodeValue(Reader& in, int depth) {
  const std::vector<std::int32_t>& classes = modelledClasses();
  standin::Value v;
  v.type = classes[in.next() % classes.size()];
  // A container at depth 2 becomes a double, so nesting stops at two levels.
  if (isContainer(v.type) && depth >= 2) v.type = abi::kDouble;
  const std::uint64_t bound = depth == 0 ? kMaxElements : kMaxNestedElements;
  const int ndims = in.next() % 5;
  v.dims.clear();
  std::uint64_t n = 1;
  for (int i = 0; i < ndims; ++i) {
    std::uint64_t d = in.next() % 9;
    // Each dimension is cut to what the element bound still allows: at depth 0 (bound 64) the
    // bytes 8, 8, 8 give 8x8x1, since after 8x8 only 64 / 64 = 1 is left. After a zero dimension n
    // is 0 and nothing more is cut, as the count stays 0.
    if (n != 0) d = std::min(d, bound / n);
    v.dims.push_back(d);
    n *= d;
  }
  if (v.type == abi::kStruct) {
    const std::size_t fields = in.next() % 3;
    for (std::size_t f = 0; f < fields; ++f) v.fields.push_back(fieldName(f));
  }
  const std::uint64_t count = ndims == 0 ? 0 : n;  // no dimensions: the host makes it 0x0
  if (isContainer(v.type)) {
    const std::uint64_t per = v.type == abi::kStruct ? v.fields.size() : 1;
    // A struct holds one value per field for each element; each nested value reads its own bytes
    // in turn, at the next depth.
    for (std::uint64_t i = 0; i < count * per; ++i) v.elements.push_back(decodeValue(in, depth + 1));
  } else {
    // Raw element bytes as stored, elementBytes apiece; missing bytes read as 0.
    const std::size_t bytes = standin::elementBytes(v.type);
    v.bytes.resize(count * bytes);
    for (std::uint8_t& b : v.bytes) b = in.next();
    if (v.type == abi::kLogical || v.type == abi::kSparseLogical) {
      // Logical bytes keep only their lowest bit, so each element is 0 or 1.
      for (std::uint8_t& b : v.bytes) b &= 1;
    }
  }
  return v;
}

// Mirrors decodeValue, appending to `out`; returns false for an unmodelled class, a container at
// depth 2, more than four dimensions, a dimension above 8 or beyond the element bound, struct
// fields other than f1, f2, or an element or byte count that does not match the dimensions.
bool encodeValue(const standin::Value& v, int depth, std::vector<std::uint8_t>& out) {
  const std::vector<std::int32_t>& classes = modelledClasses();
  const auto it = std::find(classes.begin(), classes.end(), v.type);
  if (it == classes.end() || (isContainer(v.type) && depth >= 2) || v.dims.size() > 4) return false;
  // The class byte is the table position, which decode's modulo maps back to the same class.
  out.push_back(static_cast<std::uint8_t>(it - classes.begin()));
  out.push_back(static_cast<std::uint8_t>(v.dims.size()));
  const std::uint64_t bound = depth == 0 ? kMaxElements : kMaxNestedElements;
  std::uint64_t n = 1;
  for (std::uint64_t d : v.dims) {
    // The same cut as decodeValue: a dimension equal to bound / n passes, a larger one would be
    // shortened on decode.
    if (d > 8 || (n != 0 && d > bound / n)) return false;
    out.push_back(static_cast<std::uint8_t>(d));
    n *= d;
  }
  if (v.type == abi::kStruct) {
    if (v.fields.size() > 2) return false;
    for (std::size_t f = 0; f < v.fields.size(); ++f) {
      if (v.fields[f] != fieldName(f)) return false;
    }
    out.push_back(static_cast<std::uint8_t>(v.fields.size()));
  }
  const std::uint64_t count = v.dims.empty() ? 0 : n;
  if (isContainer(v.type)) {
    const std::uint64_t per = v.type == abi::kStruct ? v.fields.size() : 1;
    if (v.elements.size() != count * per) return false;
    for (const standin::Value& e : v.elements) {
      if (!encodeValue(e, depth + 1, out)) return false;
    }
    return true;
  }
  if (v.bytes.size() != count * standin::elementBytes(v.type)) return false;
  out.insert(out.end(), v.bytes.begin(), v.bytes.end());
  return true;
}

}  // namespace

// Every code from 0 to kUnknown that is a container or has a nonzero element size, ascending;
// built once, on first use.
const std::vector<std::int32_t>& modelledClasses() {
  static const std::vector<std::int32_t> classes = [] {
    std::vector<std::int32_t> c;
    for (std::int32_t type = 0; type <= abi::kUnknown; ++type) {
      if (isContainer(type) || standin::elementBytes(type) != 0) c.push_back(type);
    }
    return c;
  }();
  return classes;
}

const std::vector<std::int32_t>& statusOperations() {
  // The fault's operation byte picks an entry modulo the list's nine entries; encode stores the
  // entry's position, so reordering changes what existing byte strings mean.
  static const std::vector<std::int32_t> ops{abi::kCreateArrayWithDims, abi::kCreateFactory,
                                             abi::kReferenceAddIndex,   abi::kCreateDefaultArray,
                                             abi::kGetArrayType,        abi::kArrayGetReference,
                                             abi::kCanViewAs,           abi::kReferenceGetAddress,
                                             abi::kReferenceAssign};
  return ops;
}

// Every operation a deliverable looks up but the one that gives arrays
// back (50): without it nothing can be given back, which the host reports
// as a fault of its own, not of the call.
const std::vector<std::int32_t>& missableOperations() {
  static const std::vector<std::int32_t> ops{
      abi::kCreateArrayWithDims, abi::kCreateFactory,     abi::kDestroyFactory,      abi::kReferenceAddIndex,
      abi::kDestroyReference,    abi::kCreateDefaultArray, abi::kGetArrayType,       abi::kUnshareArray,
      abi::kArrayGetReference,   abi::kCanViewAs,         abi::kReferenceGetAddress, abi::kReferenceAssign};
  return ops;
}

// All nine header bytes are read before the fault switch, so the value bytes start at the same
// offset whatever the fault kind.
GatewayInput decode(const std::uint8_t* data, std::size_t size, std::size_t deliverables) {
  Reader in(data, size);
  GatewayInput g;
  g.deliverable = in.next() % deliverables;
  g.slots = in.next() % (kMaxSlots + 1);
  // The first-count byte is read as signed: 0xff gives -1.
  g.firstCount = static_cast<std::int8_t>(in.next());
  const int inputs = in.next() % (kMaxInputs + 1);
  const std::uint8_t kind = in.next() % 4;
  const std::uint8_t op = in.next();
  const std::uint8_t call = in.next();
  const std::uint8_t low = in.next();
  const std::uint8_t high = in.next();
  g.fault.kind = static_cast<FaultKind>(kind);
  g.fault.call = 1 + call % 32;
  // Little-endian: low 0x34 and high 0x12 give 0x1234 (4660); 0xff and 0xff give -1.
  g.fault.status = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
  // Status 0 is success: a host answering it does its work; not a fault.
  if (g.fault.status == 0) g.fault.status = 1;
  switch (g.fault.kind) {
    // No fault: operation, call and status fall back to Fault's defaults whatever their bytes
    // held.
    case FaultKind::none: g.fault = Fault{}; break;
    case FaultKind::status: g.fault.operation = statusOperations()[op % statusOperations().size()]; break;
    case FaultKind::missing: g.fault.operation = missableOperations()[op % missableOperations().size()]; break;
    case FaultKind::unshare: g.fault.operation = op % 3; break;
  }
  for (int i = 0; i < inputs; ++i) g.inputs.push_back(decodeValue(in, 0));
  return g;
}

// Each header field must lie in the range decode can produce; otherwise nothing is returned.
std::optional<std::vector<std::uint8_t>> encode(const GatewayInput& g) {
  if (g.slots < 0 || g.slots > kMaxSlots || g.firstCount < -128 || g.firstCount > 127 ||
      g.inputs.size() > std::size_t(kMaxInputs) || g.deliverable > 255) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(g.deliverable), static_cast<std::uint8_t>(g.slots),
                                static_cast<std::uint8_t>(static_cast<std::int8_t>(g.firstCount)),
                                static_cast<std::uint8_t>(g.inputs.size()), static_cast<std::uint8_t>(g.fault.kind)};
  std::uint8_t op = 0;
  // Sets op to the operation's position in ops and reports whether it was found.
  auto indexIn = [&](const std::vector<std::int32_t>& ops) {
    const auto it = std::find(ops.begin(), ops.end(), g.fault.operation);
    op = static_cast<std::uint8_t>(it - ops.begin());
    return it != ops.end();
  };
  switch (g.fault.kind) {
    case FaultKind::none: break;
    case FaultKind::status: if (!indexIn(statusOperations())) return std::nullopt; break;
    case FaultKind::missing: if (!indexIn(missableOperations())) return std::nullopt; break;
    case FaultKind::unshare:
      if (g.fault.operation < 0 || g.fault.operation > 2) return std::nullopt;
      op = static_cast<std::uint8_t>(g.fault.operation);
      break;
  }
  // The call is stored as call - 1, and status 0 is refused because decode reads it as 1.
  if (g.fault.call < 1 || g.fault.call > 32 || g.fault.status == 0 || g.fault.status < -32768 || g.fault.status > 32767) return std::nullopt;
  // Two's complement split: -2 becomes 0xfffe, written as 0xfe then 0xff.
  const auto status = static_cast<std::uint16_t>(static_cast<std::int16_t>(g.fault.status));
  out.insert(out.end(), {op, static_cast<std::uint8_t>(g.fault.call - 1), static_cast<std::uint8_t>(status & 0xff),
                         static_cast<std::uint8_t>(status >> 8)});
  // Inputs follow the header in order; one value the bytes cannot express refuses the whole input.
  for (const standin::Value& v : g.inputs) {
    if (!encodeValue(v, 0, out)) return std::nullopt;
  }
  return out;
}

}  // namespace fuzz
