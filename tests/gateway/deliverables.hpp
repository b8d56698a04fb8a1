// deliverables.hpp — the MEX files that read joint angles as armpose does
// (armpose, armvelmap, armframes_core) as the gateway tests see them: their
// paths (from the command line), the result's dimensions and the kinematics
// library's answer, column-major as the host stores it.
#pragma once

#include <armkin/jacobian.hpp>
#include <armkin/joint_vector.hpp>
#include <armkin/link_frames.hpp>
#include <armkin/matrix.hpp>
#include <armkin/pose.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gateway_test {

// The host's column-major layout of a result matrix, as bit patterns, so that
// NaN entries compare too.
template <int N>
std::vector<std::uint64_t> columnMajorBits(const armkin::Matrix<N>& m) {
  std::vector<std::uint64_t> bits;
  for (int c = 1; c <= N; ++c) {
    for (int r = 1; r <= N; ++r) {
      const double v = m(r, c);
      std::uint64_t b = 0;
      std::memcpy(&b, &v, sizeof b);
      bits.push_back(b);
    }
  }
  return bits;
}

inline std::vector<std::uint64_t> bitsOf(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits(values.size());
  if (!values.empty()) std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
  return bits;
}

struct Deliverable {
  const char* name;
  std::string path;
  std::vector<std::uint64_t> dims;  // of the result
  std::vector<std::uint64_t> (*expected)(const armkin::JointVector&);

  // Elements written, and the indices added to their references after the
  // first (one per dimension after the first).
  std::int64_t entries() const {
    std::int64_t n = 1;
    for (std::uint64_t d : dims) n *= std::int64_t(d);
    return n;
  }
  std::int64_t addedIndices() const { return entries() * std::int64_t(dims.size() - 1); }
};

inline std::vector<std::uint64_t> expectedPose(const armkin::JointVector& q) {
  return columnMajorBits(armkin::computeEndEffectorPose(q));
}
inline std::vector<std::uint64_t> expectedJacobian(const armkin::JointVector& q) {
  return columnMajorBits(armkin::computeGeometricJacobian(q));
}
// The seven pages one after the other.
inline std::vector<std::uint64_t> expectedFrames(const armkin::JointVector& q) {
  std::vector<std::uint64_t> bits;
  for (const armkin::PoseMatrix& page : armkin::computeLinkFrames(q)) {
    const std::vector<std::uint64_t> b = columnMajorBits(page);
    bits.insert(bits.end(), b.begin(), b.end());
  }
  return bits;
}

// Set by main from argv: armpose's file, armvelmap's, armframes_core's.
std::vector<Deliverable>& deliverables();

}  // namespace gateway_test
