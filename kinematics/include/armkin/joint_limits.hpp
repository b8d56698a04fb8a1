// armkin/joint_limits.hpp — joint limits, and every solution of a pose
// within them.
//
// Contract:
//   - JointLimits holds, per joint, [lower, upper] in radians. A joint whose
//     row is [-Inf, Inf] is unlimited; a limited joint has both bounds
//     finite, lower <= upper, within ±kLimitMagnitude, and a span
//     upper - lower of at most kMaxLimitSpan (4*pi): a solution then has at
//     most 3 representatives q(j) + 2*pi*m in a limited joint, and at most
//     3^6 columns in all (16 * 729 for a pose).
//   - checkLimits names the first row that breaks this, in joint order.
//   - computeJointSolutionsWithin gives every solution of computeJointSolutions
//     (same pose rules, same reference) as columns: an unlimited joint keeps
//     the solver's angle (the turn nearest the reference, or in (-pi, pi]);
//     a limited joint takes, one column each, every representative in
//     [lower, upper], bounds included. A column is certified again at its
//     own angles (residual <= kResidualBound for a pose as
//     computeEndEffectorPose writes it); none lies outside a limit.
//   - Order: with a reference, nearest first (Euclidean over the six
//     angles), ties in ascending q1, q2, ...; without, ascending q1, q2, ...
//
//   armkin::JointLimits lim = armkin::unlimited();
//   lim.lower[5] = -2 * pi; lim.upper[5] = 2 * pi;  // joint 6: two turns
//   armkin::JointColumns c = armkin::computeJointSolutionsWithin(T, &q0, lim);
#pragma once

#include <armkin/joint_solutions.hpp>
#include <armkin/joint_vector.hpp>
#include <armkin/pose.hpp>

#include <vector>

namespace armkin {

inline constexpr double kMaxLimitSpan = 12.566370614359172;  // 4*pi
inline constexpr double kLimitMagnitude = 1e4;

struct JointLimits {
  double lower[6];
  double upper[6];
};

// Every joint unlimited.
JointLimits unlimited() noexcept;
bool isLimited(const JointLimits& limits, int joint) noexcept;

enum class LimitsDefect {
  none,
  notANumber,    // a bound is NaN
  reversed,      // lower > upper
  halfInfinite,  // one bound infinite, the other not (or both of one sign)
  tooFar,        // a finite bound beyond ±kLimitMagnitude
  tooWide        // upper - lower > kMaxLimitSpan
};

struct LimitsCheck {
  LimitsDefect defect = LimitsDefect::none;
  int joint = 0;  // 1 … 6
};

LimitsCheck checkLimits(const JointLimits& limits) noexcept;

struct JointColumns {
  std::vector<JointVector> q;
  std::vector<double> residual;
};

// Limits as checkLimits accepts them; reference may be null. May throw
// std::bad_alloc.
JointColumns computeJointSolutionsWithin(const PoseMatrix& T, const JointVector* reference,
                                         const JointLimits& limits);

}  // namespace armkin
