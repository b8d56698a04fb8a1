// armik for GNU Octave — Q = armik(T), Q = armik(T, q0), [Q, err] = armik(...):
// every set of joint angles that puts the end effector at the pose T, one
// solution per column of the 6×K double Q (K from 0 to 16), and err (1×K),
// each solution's largest difference from T over the 12 entries read, made
// only when a second output is asked for (armkin/joint_solutions.hpp gives
// the angles' ranges and the order).
//
// The MATLAB edition's contract (mex/armik.cpp), checked in its order:
//   1. T(1:3,1:4) of the first argument, as armpose reads its angles
//      (octave_gateway.hpp): at least 3 rows and 4 columns;
//   2. only if there is a second argument, q0(1:6,1), as armpose's angles;
//   3. the values: the pose, then q0 (armik_errors.hpp's refusal(), errors
//      armkin:armik:nonFinite and armkin:armik:notRotation).
// Further arguments are never read.
#include "octave_gateway.hpp"

#include "armik_errors.hpp"
#include "armik_help.hpp"

#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>

#include <cstddef>

namespace {

// T(1:3,1:4) of args(0); row 4 of the result is [0 0 0 1].
armkin::PoseMatrix poseArgument(const octave_value_list& args) {
  const NDArray array = armkin::octfile::doubleArray(args, 0, 3, 4);
  const double* entries = array.data();
  const std::size_t rows = static_cast<std::size_t>(array.rows());
  armkin::PoseMatrix T;
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) {
      T(r, c) = entries[static_cast<std::size_t>(c - 1) * rows + static_cast<std::size_t>(r - 1)];
    }
  }
  T(4, 4) = 1.0;
  return T;
}

// Q, and err when two outputs are asked for.
octave_value_list solutionValues(const armkin::JointSolutions& s, int nargout) {
  const octave_idx_type count = s.count;
  ::Matrix Q(6, count);
  double* q = Q.fortran_vec();
  for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) {
    const armkin::JointVector& angles = s.q[k];
    double* column = q + 6 * k;
    column[0] = angles.q1;
    column[1] = angles.q2;
    column[2] = angles.q3;
    column[3] = angles.q4;
    column[4] = angles.q5;
    column[5] = angles.q6;
  }
  if (nargout < 2) return octave_value_list(octave_value(Q));
  RowVector err(count);
  double* e = err.fortran_vec();
  for (std::size_t k = 0; k < static_cast<std::size_t>(count); ++k) e[k] = s.residual[k];
  return ovl(Q, err);
}

}  // namespace

ARMKIN_DEFUN_DLD(armik, args, nargout, kHelpText) {
  // A refusal's text, written in this frame: answer() raises it once the
  // body has gone.
  armkin::mex::ArmikError refused{nullptr, {}};
  return armkin::octfile::answer("armik", [&] {
    const armkin::PoseMatrix T = poseArgument(args);
    const bool withReference = args.length() >= 2;
    const armkin::JointVector q0 = withReference ? armkin::octfile::jointAngles(args, 1) : armkin::JointVector{};
    refused = armkin::mex::refusal(T, withReference ? &q0 : nullptr);
    if (refused.identifier != nullptr) throw armkin::octfile::Failure{refused.identifier, refused.message};
    return solutionValues(withReference ? armkin::computeJointSolutions(T, q0) : armkin::computeJointSolutions(T),
                          nargout);
  });
}
