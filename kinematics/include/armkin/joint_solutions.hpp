// armkin/joint_solutions.hpp — every set of joint angles that puts the end
// effector at a given pose (the inverse of computeEndEffectorPose).
//
// Contract:
//   - The pose is read from T(1..3, 1..3) (rotation) and T(1..3, 4)
//     (position), as computeEndEffectorPose writes them; row 4 is not read.
//   - checkPose says whether those 12 entries are usable: all finite, and
//     the rotation block R within kRotationTolerance of a proper rotation
//     (max |RᵀR − I| ≤ 1e-5, det R > 0; a pose typed to 6 decimals is off by
//     up to about 3e-6). For a pose checkPose refuses computeJointSolutions
//     returns no solution.
//   - Near-rotations: where max |RᵀR − I| > kExactRotation (1e-13; what
//     computeEndEffectorPose writes is orthonormal to about 1e-16), the
//     solutions are those of the nearest proper pose T̂: the same position,
//     and in place of R the rotation nearest it (its polar factor).
//   - Every returned solution k carries residual[k], the largest absolute
//     difference between computeEndEffectorPose(q[k]) and T over the 12
//     entries read, measured against T as given. Each solution meets
//     kResidualBound against the pose solved, T or T̂: residual[k] ≤
//     kResidualBound for a T within kExactRotation of a rotation, and
//     otherwise shows by how much T's rotation block is off.
//   - Complete: every solution is found, including at and near singular
//     poses, where solutions coalesce. Distinct solutions differ by more
//     than 1e-6 rad in at least one joint, modulo 2*pi. Merge rule:
//     candidates within 1e-6 rad of each other in every joint (modulo 2*pi)
//     are one solution, and the one with the smaller residual is kept.
//   - Free joint 1: where the wrist point W = p - 0.235*a lies on axis 1 and
//     the approach axis a is vertical, each to within 1e-9 (|(Wx, Wy)| and
//     |(ax, ay)|), q1 is free; it is then set to the reference's q1, or to
//     0 without one, and the other joints are solved for it.
//   - An unreachable pose gives count 0, no error.
//   - Same input, same bits: no randomness, no threads, no state; the same
//     bits from every build of these sources against the same math library
//     (their floating-point options are fixed by the build).
//
// How: the pose is reduced to a trigonometric polynomial of degree 8 in q1
// (16 in tan(q1/2)); its real roots are isolated with certified bounds,
// back-substituted on the branch they belong to (two signs of c4, two
// elbows), and polished by Newton's method on computeEndEffectorPose.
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
inline constexpr double kRotationTolerance = 1e-5;
inline constexpr double kExactRotation = 1e-13;

struct JointSolutions {
  int count = 0;  // 0 … kMaxJointSolutions
  std::array<JointVector, kMaxJointSolutions> q{};
  std::array<double, kMaxJointSolutions> residual{};
};

// What is wrong with a pose's 12 entries, first fault first.
enum class PoseDefect {
  none,
  nonFinite,         // T(row, column) is NaN or ±Inf; value holds it
  notOrthonormal,    // value = max |RᵀR − I| > kRotationTolerance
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
// q2, … q6 (lexicographic on the doubles).
JointSolutions computeJointSolutions(const PoseMatrix& T) noexcept;

// With a reference (finite angles): each angle the 2π-representative nearest
// the reference's (in (ref − π, ref + π]), solutions nearest the reference
// first (Euclidean distance over the six angles; ties in the order above).
// Far from zero the doubles are coarse: a solution whose representative
// near the reference cannot meet kResidualBound even after a polish there
// (references beyond about 1e4 rad) keeps its angles in (−π, π].
JointSolutions computeJointSolutions(const PoseMatrix& T, const JointVector& reference) noexcept;

}  // namespace armkin
