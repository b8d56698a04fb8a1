// solution_checks.hpp — what the inverse-kinematics tests share: how many
// poses a test samples (fewer under the sanitizers) and a column's residual,
// recomputed as the solver certifies it.
#pragma once

#include <armkin/joint_vector.hpp>
#include <armkin/pose.hpp>

#include <algorithm>
#include <cmath>

namespace solution_checks {

// The sanitizer builds run the same tests on fewer poses.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kScale = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr int kScale = 10;
#else
inline constexpr int kScale = 1;
#endif
#else
inline constexpr int kScale = 1;
#endif

// The largest difference between computeEndEffectorPose(q) and T over
// T(1:3, 1:4).
inline double residualOf(const armkin::PoseMatrix& T, const armkin::JointVector& q) {
  const armkin::PoseMatrix P = armkin::computeEndEffectorPose(q);
  double worst = 0.0;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) worst = std::max(worst, std::fabs(P(r, c) - T(r, c)));
  return worst;
}

}  // namespace solution_checks
