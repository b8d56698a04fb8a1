// Placeholder until the solver lands: no solution for any pose.
#include <armkin/joint_solutions.hpp>

#include "detail/exact_arithmetic.hpp"

namespace armkin {

PoseCheck checkPose(const PoseMatrix&) noexcept { return {}; }

JointSolutions computeJointSolutions(const PoseMatrix&) noexcept { return {}; }

JointSolutions computeJointSolutions(const PoseMatrix&, const JointVector&) noexcept { return {}; }

}  // namespace armkin
