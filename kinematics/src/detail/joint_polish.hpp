// Stage 4 of the inverse kinematics: Newton's method on the exact forward
// kinematics, from a back-substituted estimate to the joint angles whose
// computeEndEffectorPose is nearest the pose.
#pragma once

#include <armkin/joint_vector.hpp>
#include <armkin/pose.hpp>

namespace armkin::detail {

// The largest absolute difference over the 12 entries read: the certified
// residual.
double poseResidual(const PoseMatrix& reached, const PoseMatrix& T) noexcept;

struct Polished {
  JointVector q;
  double residual;      // poseResidual(computeEndEffectorPose(q), T)
  double conditioning;  // least pivot over the first in the Newton steps
                        // (1 without a step): near 0 where J is singular
};

// Steps J dq = (position error, rotation error) solved with full pivoting;
// directions the Jacobian cannot see (singular poses) get no step. With
// keepQ1 joint 1 stays where it is (the free-q1 family). Returns the best
// iterate seen.
Polished polishJoints(const PoseMatrix& T, const JointVector& start, bool keepQ1) noexcept;

}  // namespace armkin::detail
