// armvelmap for GNU Octave — J = armvelmap(q): the 6×6 geometric Jacobian of
// the end effector for the joint angles q(1:6, 1), radians, linear velocity
// in rows 1–3, angular in rows 4–6 (octave_gateway.hpp has the call
// contract).
#include "octave_gateway.hpp"

#include "armvelmap_help.hpp"

#include <armkin/jacobian.hpp>

ARMKIN_DEFUN_DLD(armvelmap, args, , kHelpText) {
  return armkin::octfile::answerJointCall<6, armkin::computeGeometricJacobian>("armvelmap", args);
}
