// armkin/joint_solutions.hpp — every set of joint angles that puts the end
// effector at a given pose (the inverse of computeEndEffectorPose).
//
// Contract:
//   - The pose is read from T(1..3, 1..3) (rotation) and T(1..3, 4)
//     (position), as computeEndEffectorPose writes them; row 4 is not read.
//   - checkPose says whether those 12 entries are usable: all finite, and
//     the rotation block a proper rotation (max |RᵀR − I| ≤ 1e-9, det R > 0).
//     computeJointSolutions assumes they are; for a pose checkPose refuses
//     it returns no solution.
//   - Every returned solution k carries residual[k], the largest absolute
//     difference between computeEndEffectorPose(q[k]) and T over the 12
//     entries read; every returned residual is ≤ kResidualBound.
//   - Same input, same bits: no randomness, no threads, no state.
//
//   const armkin::JointSolutions s = armkin::computeJointSolutions(T);
//   for (int k = 0; k < s.count; ++k) use(s.q[k], s.residual[k]);
#pragma once

#include <armkin/joint_vector.hpp>
#include <armkin/pose.hpp>

#include <array>

namespace armkin {

inline constexpr int kMaxJointSolutions = 16;
inline constexpr double kResidualBound = 1e-12;

struct JointSolutions {
  int count = 0;  // 0 … kMaxJointSolutions
  std::array<JointVector, kMaxJointSolutions> q{};
  std::array<double, kMaxJointSolutions> residual{};
};

// What is wrong with a pose's 12 entries, first fault first.
enum class PoseDefect {
  none,
  nonFinite,         // T(row, column) is NaN or ±Inf; value holds it
  notOrthonormal,    // value = max |RᵀR − I| > 1e-9
  notProperRotation  // value = det R ≤ 0
};

struct PoseCheck {
  PoseDefect defect = PoseDefect::none;
  double value = 0.0;
  int row = 0;     // for nonFinite: the first non-finite entry, in the
  int column = 0;  // order the 12 entries are read (row by row)
};

PoseCheck checkPose(const PoseMatrix& T) noexcept;

// Without a reference: angles in (−π, π], solutions in ascending q1, then
// q2, … q6.
JointSolutions computeJointSolutions(const PoseMatrix& T) noexcept;

// With a reference (finite angles): each angle the 2π-representative nearest
// the reference's, solutions nearest the reference first (Euclidean).
JointSolutions computeJointSolutions(const PoseMatrix& T, const JointVector& reference) noexcept;

}  // namespace armkin
