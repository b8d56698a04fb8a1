// gateway_call.hpp — one decoded call through the stand-in host's loader,
// and the properties every such call must have:
//   - exactly one error callback, with a message the deliverable documents
//     (or, while an injected fault fired, a host status message), and no
//     output callback; or exactly one output callback and no error;
//   - without a fault that fired, exactly the deliverable's expected answer:
//     the same error, or outputs equal to the kinematics library's;
//   - no bookkeeping fault found by the loader, and as many live host
//     objects after the call as before it.
#pragma once

#include "gateway_deliverables.hpp"
#include "gateway_input.hpp"

#include <standin/loader.hpp>

#include <memory>
#include <string>
#include <vector>

namespace fuzz {

// Every deliverable loaded with its function object made, in table order;
// aborts when one cannot be loaded. Loaded before the first input, their
// coverage counters are registered with libFuzzer from the start.
std::vector<std::unique_ptr<standin::MexFile>> loadDeliverables();

// Calls `mex` (the loaded file of `d`, with an object) as `input` says,
// with its fault set for the call only. Returns what broke a property, or
// an empty text; `answer` receives what the host got.
std::string checkCall(const Deliverable& d, const standin::MexFile& mex, const GatewayInput& input,
                      Answer* answer = nullptr);

// One-line description of a call, for a report.
std::string describeCall(const Deliverable& d, const GatewayInput& input);

}  // namespace fuzz
