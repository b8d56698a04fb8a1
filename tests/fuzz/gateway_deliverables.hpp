// gateway_deliverables.hpp — the MATLAB-edition deliverables the gateway
// harness calls, each with the one answer its documentation allows for a
// call the host does not disturb.
//
// A new deliverable is one row of deliverables() (gateway_deliverables.cpp):
// its name, its built file (a compile definition set in CMakeLists.txt),
// the messages its help file documents (the host's, and a pattern for its
// own errors), and its expectation: from the
// inputs and the output slot count, either the error (message and
// identifier) or every output array. The harness compares what the host
// received with that answer; NaN entries compare by position only (which
// operand a build puts first fixes a NaN's sign bit, nothing else does).
#pragma once

#include <standin/host.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct Answer {
  bool failed = false;
  std::string message;                 // when failed
  std::string identifier;              // when failed
  std::vector<standin::Value> outputs; // otherwise: one per output slot
};

struct Deliverable {
  const char* name;
  const char* path;  // the built MEX file
  // The messages the function may fail with, the documented ones of the
  // host, with an empty identifier; a disturbed host may add its status
  // messages.
  std::vector<std::string> messages;
  // The function's own errors, "identifier|message", as a regular
  // expression (ECMAScript); null when it raises none.
  const char* ownErrors;
  // The most output slots the function fills (the Octave replay asks for
  // as many).
  std::int32_t outputs;
  // The answer to `inputs` (as the host stores them) with `slots` output
  // slots, from the kinematics library.
  Answer (*expect)(const std::vector<standin::Value>& inputs, std::int32_t slots);
};

const std::vector<Deliverable>& deliverables();

// The messages of the host's data library for a status (what the host
// interface layer turns a status into); any deliverable may fail with one
// of them while a fault is injected.
bool isHostStatusMessage(const std::string& message);

// Equal class, dimensions, fields and elements; doubles (and the parts of
// complex doubles) compare bit for bit except that any NaN equals any NaN.
bool sameValue(const standin::Value& a, const standin::Value& b);

// Whether `d` documents the error `message` with `identifier`.
bool isDocumentedError(const Deliverable& d, const std::string& message, const std::string& identifier);

// One line for a report: class, dimensions, the elements' bits.
std::string describeValue(const standin::Value& v);

}  // namespace fuzz
