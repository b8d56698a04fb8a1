#include "gateway_deliverables.hpp"

#include <armik_errors.hpp>
#include <armkin/jacobian.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/joint_vector.hpp>
#include <armkin/matrix.hpp>
#include <armkin/pose.hpp>
#include <matlab/host_abi.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>

#ifndef ARMKIN_FUZZ_ARMPOSE
#error "ARMKIN_FUZZ_ARMPOSE (the armpose MEX file) must be defined by the build"
#endif
#ifndef ARMKIN_FUZZ_ARMVELMAP
#error "ARMKIN_FUZZ_ARMVELMAP (the armvelmap MEX file) must be defined by the build"
#endif
#ifndef ARMKIN_FUZZ_ARMIK
#error "ARMKIN_FUZZ_ARMIK (the armik MEX file) must be defined by the build"
#endif

namespace fuzz {

namespace abi = matlab::abi;

namespace {

Answer failure(const char* message) {
  Answer a;
  a.failed = true;
  a.message = message;
  return a;
}

// The host's message for reading elements [0..rows-1][0..columns-1] of
// `v` as a real full double array, or null when they can all be read
// (the gateways' order: the class, then the elements).
const char* unreadable(const standin::Value& v, std::uint64_t rows, std::uint64_t columns) {
  if (v.type != abi::kDouble) return "Can't convert the Array to this TypedArray";
  if (v.numel() == 0) return "Can't index into an empty array.";
  if (v.dims.size() > 2) return "Not enough indices provided.";
  if (v.dims[0] < rows || v.dims[1] < columns) return "Array index is invalid.";
  return nullptr;
}

// Rows 1 to 6 of column 1, as readJointVector reads them (mex/joint_vector_input.hpp).
armkin::JointVector jointVector(const standin::Value& v) {
  const std::vector<double> x = v.doubles();
  return armkin::JointVector{x[0], x[1], x[2], x[3], x[4], x[5]};
}

// Slots the function leaves alone keep the adapter's default array.
void addUntouchedSlots(Answer& a, std::int32_t slots) {
  for (std::int32_t i = static_cast<std::int32_t>(a.outputs.size()); i < slots; ++i) {
    a.outputs.push_back(standin::doubles({0, 0}, {}));
  }
}

// R = f(q), q in rows 1 to 6 of column 1 of a real full double array; the
// host's messages in the order it meets the faults (mex/kinematics_gateway.hpp).
template <int N, armkin::Matrix<N> (*compute)(const armkin::JointVector&) noexcept>
Answer expectKinematics(const std::vector<standin::Value>& inputs, std::int32_t slots) {
  if (inputs.empty()) return failure("ArgumentList index out of range.");
  if (const char* m = unreadable(inputs[0], 6, 1)) return failure(m);
  if (slots < 1) return failure("ArgumentList index out of range.");
  const armkin::Matrix<N> m = compute(jointVector(inputs[0]));
  std::vector<double> columnMajor;
  for (int c = 1; c <= N; ++c) {
    for (int r = 1; r <= N; ++r) columnMajor.push_back(m(r, c));
  }
  Answer a;
  a.outputs.push_back(standin::doubles({std::uint64_t(N), std::uint64_t(N)}, columnMajor));
  addUntouchedSlots(a, slots);
  return a;
}

// Q = armik(T[, q0]), [Q, err] = armik(...), in mex/armik.cpp's order: T
// read, q0 read, both checked (armik_errors.hpp), then the output slot.
Answer expectArmik(const std::vector<standin::Value>& inputs, std::int32_t slots) {
  if (inputs.empty()) return failure("ArgumentList index out of range.");
  if (const char* m = unreadable(inputs[0], 3, 4)) return failure(m);
  const std::vector<double> t = inputs[0].doubles();
  const std::uint64_t rows = inputs[0].dims[0];
  armkin::PoseMatrix T;
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) T(r, c) = t[std::uint64_t(c - 1) * rows + std::uint64_t(r - 1)];
  }
  T(4, 4) = 1.0;
  const bool withReference = inputs.size() >= 2;
  armkin::JointVector q0;
  if (withReference) {
    if (const char* m = unreadable(inputs[1], 6, 1)) return failure(m);
    q0 = jointVector(inputs[1]);
  }
  const armkin::mex::ArmikError refused = armkin::mex::refusal(T, withReference ? &q0 : nullptr);
  if (refused.identifier != nullptr) {
    Answer a = failure(refused.message);
    a.identifier = refused.identifier;
    return a;
  }
  if (slots < 1) return failure("ArgumentList index out of range.");
  const armkin::JointSolutions s = withReference ? armkin::computeJointSolutions(T, q0) : armkin::computeJointSolutions(T);
  const std::uint64_t count = static_cast<std::uint64_t>(s.count);
  std::vector<double> Q, err;
  for (std::uint64_t k = 0; k < count; ++k) {
    const armkin::JointVector& q = s.q[k];
    Q.insert(Q.end(), {q.q1, q.q2, q.q3, q.q4, q.q5, q.q6});
    err.push_back(s.residual[k]);
  }
  Answer a;
  a.outputs.push_back(standin::doubles({6, count}, Q));
  if (slots >= 2) a.outputs.push_back(standin::doubles({1, count}, err));
  addUntouchedSlots(a, slots);
  return a;
}

// The host's messages every function documents (matlab/armpose.m,
// matlab/armvelmap.m, matlab/armik.m), with an empty identifier.
const std::vector<std::string> kHostMessages{
    "ArgumentList index out of range.",
    "Can't convert the Array to this TypedArray",
    "Array index is invalid.",
    "Can't index into an empty array.",
    "Not enough indices provided.",
    "Not enough memory available to support the request.",
    "std::bad_alloc",
    "This feature requires R2018a",
};

// armik's own errors (matlab/armik.m, mex/armik_errors.hpp): a value is
// NaN, Inf, -Inf or printed with "%.3g"; max |R'R - I| is Inf where a
// finite entry's square overflows.
const char* const kArmikErrors =
    "armkin:armik:nonFinite\\|(T\\([1-3],[1-4]\\) is (NaN|Inf|-Inf): every entry of T\\(1:3,1:4\\) must be finite\\."
    "|q0\\([1-6]\\) is (NaN|Inf|-Inf): the joint angles q0\\(1:6\\) must be finite\\.)"
    "|armkin:armik:notRotation\\|T\\(1:3,1:3\\) is not a rotation: "
    "(max \\|R'R - I\\| is ([-+.e0-9]+|Inf), more than 1e-05; orthonormalize it first, e\\.g\\. \\[U, ~, V\\] = svd\\(R\\); R = U\\*V'\\.|det R is -?[-+.e0-9]+, not positive\\.)";

bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

const std::vector<Deliverable>& deliverables() {
  static const std::vector<Deliverable> table{
      {"armpose", ARMKIN_FUZZ_ARMPOSE, kHostMessages, nullptr, 1,
       &expectKinematics<4, armkin::computeEndEffectorPose>},
      {"armvelmap", ARMKIN_FUZZ_ARMVELMAP, kHostMessages, nullptr, 1,
       &expectKinematics<6, armkin::computeGeometricJacobian>},
      {"armik", ARMKIN_FUZZ_ARMIK, kHostMessages, kArmikErrors, 2, &expectArmik},
  };
  return table;
}

bool isDocumentedError(const Deliverable& d, const std::string& message, const std::string& identifier) {
  if (identifier.empty()) return std::find(d.messages.begin(), d.messages.end(), message) != d.messages.end();
  if (d.ownErrors == nullptr) return false;
  static std::map<const char*, std::regex> compiled;  // one pattern a deliverable
  auto it = compiled.find(d.ownErrors);
  if (it == compiled.end()) it = compiled.emplace(d.ownErrors, std::regex(d.ownErrors)).first;
  return std::regex_match(identifier + "|" + message, it->second);
}

bool isHostStatusMessage(const std::string& message) {
  static const std::regex pattern(
      "|Array index is invalid\\.|Not enough indices provided\\.|Too many indices provided\\."
      "|Data type mismatch\\.|Array type mismatch\\.|Can't index into an empty array\\."
      "|The specified feature is not supported\\.|Not enough memory available to support the request\\."
      "|System Error\\.|Array operation failed with error code [0-9]+\\.");
  return std::regex_match(message, pattern);
}

bool sameValue(const standin::Value& a, const standin::Value& b) {
  if (a.type != b.type || a.dims != b.dims || a.fields != b.fields || a.elements.size() != b.elements.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.elements.size(); ++i) {
    if (!sameValue(a.elements[i], b.elements[i])) return false;
  }
  const bool doubles = a.type == abi::kDouble || a.type == abi::kComplexDouble || a.type == abi::kSparseDouble ||
                       a.type == abi::kSparseComplexDouble;
  if (!doubles) return a.bytes == b.bytes;
  if (a.bytes.size() != b.bytes.size()) return false;
  const std::vector<double> x = a.doubles();
  const std::vector<double> y = b.doubles();
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!sameDouble(x[i], y[i])) return false;
  }
  return true;
}

std::string describeValue(const standin::Value& v) {
  std::string s = "class " + std::to_string(v.type) + " dims";
  for (std::uint64_t d : v.dims) s += " " + std::to_string(d);
  if (!v.bytes.empty()) s += " bytes";
  for (std::size_t i = 0; i < v.bytes.size() && i < 512; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", v.bytes[i]);
    s += (i % 8 == 0 ? " " : "") + std::string(hex);
  }
  if (!v.elements.empty()) s += " {" + std::to_string(v.elements.size()) + " elements}";
  return s;
}

}  // namespace fuzz
