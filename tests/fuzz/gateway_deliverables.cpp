#include "gateway_deliverables.hpp"

#include <armkin/jacobian.hpp>
#include <armkin/joint_vector.hpp>
#include <armkin/matrix.hpp>
#include <armkin/pose.hpp>
#include <matlab/host_abi.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>

#ifndef ARMKIN_FUZZ_ARMPOSE
#error "ARMKIN_FUZZ_ARMPOSE (the armpose MEX file) must be defined by the build"
#endif
#ifndef ARMKIN_FUZZ_ARMVELMAP
#error "ARMKIN_FUZZ_ARMVELMAP (the armvelmap MEX file) must be defined by the build"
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

// R = f(q), q in rows 1 to 6 of column 1 of a real full double array; the
// host's messages in the order it meets the faults (mex/kinematics_gateway.hpp).
template <int N, armkin::Matrix<N> (*compute)(const armkin::JointVector&) noexcept>
Answer expectKinematics(const std::vector<standin::Value>& inputs, std::int32_t slots) {
  if (inputs.empty()) return failure("ArgumentList index out of range.");
  const standin::Value& q = inputs[0];
  if (q.type != abi::kDouble) return failure("Can't convert the Array to this TypedArray");
  if (q.numel() == 0) return failure("Can't index into an empty array.");
  if (q.dims.size() > 2) return failure("Not enough indices provided.");
  if (q.dims[0] < 6) return failure("Array index is invalid.");
  if (slots < 1) return failure("ArgumentList index out of range.");
  const std::vector<double> x = q.doubles();
  const armkin::Matrix<N> m = compute(armkin::JointVector{x[0], x[1], x[2], x[3], x[4], x[5]});
  std::vector<double> columnMajor;
  for (int c = 1; c <= N; ++c) {
    for (int r = 1; r <= N; ++r) columnMajor.push_back(m(r, c));
  }
  Answer a;
  a.outputs.push_back(standin::doubles({std::uint64_t(N), std::uint64_t(N)}, columnMajor));
  // Slots the function leaves alone keep the adapter's default array.
  for (std::int32_t i = 1; i < slots; ++i) a.outputs.push_back(standin::doubles({0, 0}, {}));
  return a;
}

// The messages both kinematics functions document (matlab/armpose.m,
// matlab/armvelmap.m).
const std::vector<std::string> kKinematicsMessages{
    "ArgumentList index out of range.",
    "Can't convert the Array to this TypedArray",
    "Array index is invalid.",
    "Can't index into an empty array.",
    "Not enough indices provided.",
    "Not enough memory available to support the request.",
    "std::bad_alloc",
    "This feature requires R2018a",
};

bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

const std::vector<Deliverable>& deliverables() {
  static const std::vector<Deliverable> table{
      {"armpose", ARMKIN_FUZZ_ARMPOSE, kKinematicsMessages,
       &expectKinematics<4, armkin::computeEndEffectorPose>},
      {"armvelmap", ARMKIN_FUZZ_ARMVELMAP, kKinematicsMessages,
       &expectKinematics<6, armkin::computeGeometricJacobian>},
  };
  return table;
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
