#include "gateway_call.hpp"

#include <matlab/host_abi.hpp>
#include <standin/host.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

namespace {

namespace abi = matlab::abi;

// Equal only when all four live-object counts match, so a change in any one kind of host object
// shows up.
bool sameLive(const standin::Live& a, const standin::Live& b) {
  return a.arrays == b.arrays && a.factories == b.factories && a.references == b.references &&
         a.functions == b.functions;
}

// Used only to report a live-count mismatch, printing both sides in full.
std::string liveText(const standin::Live& l) {
  return std::to_string(l.arrays) + " arrays, " + std::to_string(l.factories) + " factories, " +
         std::to_string(l.references) + " references, " + std::to_string(l.functions) + " functions";
}

// Arms at most one fault in the host: a status returned by a chosen call of an operation, an
// operation reported as missing, or a forced unshare mode, which reuses `operation` as the mode
// number. Kind none leaves the host as the preceding reset left it.
void injectFault(const Fault& f) {
  switch (f.kind) {
    case FaultKind::none: break;
    case FaultKind::status: standin::failOperation(f.operation, f.call, f.status); break;
    case FaultKind::missing: standin::setMissing(f.operation); break;
    case FaultKind::unshare: standin::forceUnshare(static_cast<standin::UnshareMode>(f.operation)); break;
  }
}

// A failed answer prints as its message and identifier; a successful one prints as its outputs,
// each described and separated by semicolons.
std::string answerText(const Answer& a) {
  if (a.failed) return "error \"" + a.message + "\" [" + a.identifier + "]";
  std::string s = "outputs";
  for (const standin::Value& v : a.outputs) s += "; " + describeValue(v);
  return s;
}

// Whether a call may succeed although `fault` fired: armik's core probes
// for elements that must be missing (a fifth row of T, a seventh angle), so
// a status that says an element is not there, at an element access, may be
// the answer it wanted.
bool mayBeAbsorbed(const Deliverable& d, const Fault& fault) {
  // Only these three operations reach individual elements, so only a fault at one of them can pass
  // for an absent element.
  const bool elementAccess = fault.operation == abi::kArrayGetReference ||
                             fault.operation == abi::kReferenceAddIndex ||
                             fault.operation == abi::kReferenceGetAddress;
  // The status values this check treats as meaning absence.
  const bool absence = fault.status == 1 || fault.status == 5 || fault.status == 6 || fault.status == 21;
  // Only armik_core is let off, and only for an injected status; a missing operation or a forced
  // unshare never counts as absorbed.
  return std::string(d.name) == "armik_core" && fault.kind == FaultKind::status && elementAccess && absence;
}

}  // namespace

// Aborts rather than returning a partial table, since checkCall is then called with each file.
// create() must report no problems as well as give a non-null object.
std::vector<std::unique_ptr<standin::MexFile>> loadDeliverables() {
  std::vector<std::unique_ptr<standin::MexFile>> files;
  for (const Deliverable& d : deliverables()) {
    try {
      files.push_back(std::make_unique<standin::MexFile>(d.path));
    } catch (const standin::LoadError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      std::abort();
    }
    const standin::HostReport created = files.back()->create();
    if (files.back()->object() == nullptr || !created.problems.empty()) {
      std::fprintf(stderr, "%s: no function object\n", d.path);
      std::abort();
    }
  }
  return files;
}

// The fault fields print as plain numbers, with the kind as its enum value, followed by one line
// for each input.
std::string describeCall(const Deliverable& d, const GatewayInput& input) {
  std::string s = std::string(d.name) + ", " + std::to_string(input.slots) + " slots, first count " +
                  std::to_string(input.firstCount) + ", fault kind " + std::to_string(int(input.fault.kind)) +
                  " op " + std::to_string(input.fault.operation) + " call " + std::to_string(input.fault.call) +
                  " status " + std::to_string(input.fault.status);
  for (const standin::Value& v : input.inputs) s += "\n  input " + describeValue(v);
  return s;
}

std::string checkCall(const Deliverable& d, const standin::MexFile& mex, const GatewayInput& input, Answer* answer) {
  // Counted before the inputs exist; the inner block destroys them again, so the later count
  // should match this one.
  const standin::Live before = standin::live();
  std::string broken;
  {
    std::vector<standin::HostArray> held;
    std::vector<standin::ArrayImpl*> raw;
    // `expect` is given these read-back values rather than `input.inputs`, so it sees the same
    // dimensions the gateway sees.
    std::vector<standin::Value> stored;  // as the host keeps them: dimensions normalised
    for (const standin::Value& v : input.inputs) {
      held.push_back(standin::HostArray::make(v));
      raw.push_back(held.back().get());
      stored.push_back(held.back().read());
    }

    // Reset before arming, so making the inputs counts neither toward the fault's call number nor
    // toward the call's report.
    standin::reset();
    injectFault(input.fault);
    const standin::HostReport r = mex.call(input.firstCount, input.slots, raw);
    // A missing operation is treated as fired whatever the counter says, so host status messages
    // are accepted for it.
    const bool fired = r.delta.injectedFaults != 0 || input.fault.kind == FaultKind::missing;
    // Reset before reading the outputs, so an armed fault that never fired cannot trip during the
    // reads below.
    standin::reset();

    Answer got;
    // A call counts as failed exactly when it raised an error callback. The count check below
    // catches a call that raised both kinds of callback or neither.
    got.failed = r.errorCallbacks != 0;
    got.message = r.message;
    got.identifier = r.identifier;
    for (const standin::HostArray& out : r.outputs) got.outputs.push_back(out.read());
    // Filled before any property is checked, so the caller gets the host's answer even when
    // something broke.
    if (answer != nullptr) *answer = got;
    const Answer want = d.expect(stored, input.slots);

    for (const std::string& p : r.problems) broken += "host check: " + p + "\n";
    // Any count other than exactly one callback makes the message and output checks meaningless,
    // so they are skipped.
    if (r.outputCallbacks + r.errorCallbacks != 1) {
      broken += std::to_string(r.outputCallbacks) + " output and " + std::to_string(r.errorCallbacks) +
                " error callbacks\n";
    } else if (got.failed) {
      const bool documented = isDocumentedError(d, got.message, got.identifier);
      // An undocumented message is still allowed when a fault fired, it is a host status message,
      // and no identifier came with it. For example, "Too many indices provided." with an empty
      // identifier passes after a fault fired, although no deliverable lists it.
      if (!documented && !(fired && isHostStatusMessage(got.message) && got.identifier.empty())) {
        broken += "undocumented message \"" + got.message + "\" [" + got.identifier + "]\n";
      }
    } else if (r.delta.injectedFaults != 0 && !mayBeAbsorbed(d, input.fault)) {
      broken += "succeeded although an injected fault fired\n";
    }
    // The undisturbed answer: always without a fault that fired; with a
    // missing operation, unless the call failed for want of it.
    const bool disturbed = r.delta.injectedFaults != 0 ||
                           (input.fault.kind == FaultKind::missing && got.failed &&
                            got.message == "This feature requires R2018a");
    // Compared only when nothing else broke, so one failure is not reported a second time as a
    // wrong answer.
    if (!disturbed && broken.empty()) {
      bool same = got.failed == want.failed;
      if (same && got.failed) same = got.message == want.message && got.identifier == want.identifier;
      if (same && !got.failed) {
        // A success also needs the host to report one output for each requested slot, matching the
        // expectation, which fills the untouched slots with 0x0 doubles.
        same = r.outputCount == input.slots && got.outputs.size() == want.outputs.size();
        // Value by value through sameValue, where NaN equals NaN and every other double must match
        // bit for bit.
        for (std::size_t i = 0; same && i < got.outputs.size(); ++i) same = sameValue(got.outputs[i], want.outputs[i]);
      }
      if (!same) broken += "answer: " + answerText(got) + "\nexpected: " + answerText(want) + "\n";
    }
  }  // the inputs and the host's copies of the outputs go here
  // Here the inputs and outputs have been destroyed, so every count should be back to `before`.
  const standin::Live after = standin::live();
  if (!sameLive(before, after)) broken += "live objects before: " + liveText(before) + "; after: " + liveText(after) + "\n";
  return broken;
}

}  // namespace fuzz
