// armpose for GNU Octave — T = armpose(q): the 4×4 homogeneous transform of
// the end-effector frame in the arm's base frame for the joint angles
// q(1:6, 1), radians (octave_gateway.hpp has the call contract).
#include "octave_gateway.hpp"

#include "armpose_help.hpp"

#include <armkin/pose.hpp>

ARMKIN_DEFUN_DLD(armpose, args, , kHelpText) {
  return armkin::octfile::answerJointCall<4, armkin::computeEndEffectorPose>("armpose", args);
}
