// armik_core for GNU Octave — the compiled core of armik: Q = armik_core(T),
// Q = armik_core(T, q0), Q = armik_core(T, q0, lim), [Q, err] =
// armik_core(...), called by the M front end armik.m (matlab/armik.m, the
// same file as the MATLAB edition's) from the package's private/ folder.
// Every set of joint angles that puts the end effector at the pose T, one
// solution per column of the 6×K double Q (K from 0 to 16; with limited
// joints every representative within lim), and err (1×K), each solution's
// largest difference from T over the 12 entries T(1:3,1:4), made only when
// a second output is asked for (armkin/joint_solutions.hpp gives the angles'
// ranges and the order, armkin/joint_limits.hpp what the limits do).
//
// The front end passes its inputs on; the core checks them all before it
// computes, in the order and words of the MATLAB edition's core
// (armik_errors.hpp, raised as "armik: <message>"), naming a class or size
// as the front end does (the front end writes those texts itself):
//   1. one to three inputs (armkin:armik:notEnoughInputs, tooManyInputs);
//   2. T a real full double 4-by-4 matrix (armkin:armik:badClass, badSize)
//      with T(4,:) exactly [0 0 0 1] (badLastRow);
//   3. only if there is a second input, q0: a real full double vector of six
//      angles, a column or a row, or empty for no reference;
//   4. only if there is a third input, lim: a real full double 6-by-2 matrix;
//   5. the values: the pose, then q0, then lim (armik_errors.hpp's
//      refusal(): nonFinite, notRotation, badLimits).
#include "octave_gateway.hpp"

#include "armik_core_help.hpp"
#include "armik_errors.hpp"
#include "armik_forms.hpp"

#include <armkin/joint_limits.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>

#include <cstddef>
#include <string>

using armkin::mex::ArmikError;
using armkin::octfile::formFault;

ARMKIN_DEFUN_DLD(armik_core, args, nargout, kHelpText) {
  // A refusal's text, written in this frame: answer() raises it once the
  // body has gone.
  ArmikError refused{nullptr, {}};
  return armkin::octfile::answer("armik", [&]() -> octave_value_list {
    const int count = args.length();
    if (count < 1 || count > 3) {
      refused = armkin::mex::inputCountError(count);
      throw armkin::octfile::Failure{refused.identifier, refused.message};
    }
    const char* identifier = nullptr;
    std::string fault = formFault(args(0), "T", 4, 4, armkin::mex::kArmik, &identifier);
    if (!fault.empty()) {
      refused = armkin::mex::formError(identifier, armkin::mex::kPoseForm, fault.c_str());
      throw armkin::octfile::Failure{refused.identifier, refused.message};
    }
    const NDArray pose = args(0).array_value();
    const double* entries = pose.data();
    armkin::PoseMatrix T;
    for (int r = 1; r <= 4; ++r) {
      for (int c = 1; c <= 4; ++c) T(r, c) = entries[static_cast<std::size_t>(c - 1) * 4 + static_cast<std::size_t>(r - 1)];
    }
    refused = armkin::mex::lastRowError(T);
    if (refused.identifier != nullptr) throw armkin::octfile::Failure{refused.identifier, refused.message};
    if (count >= 2) {
      fault = formFault(args(1), "q0", 6, 0, armkin::mex::kArmik, &identifier);
      if (!fault.empty()) {
        refused = armkin::mex::formError(identifier, armkin::mex::kReferenceForm, fault.c_str());
        throw armkin::octfile::Failure{refused.identifier, refused.message};
      }
    }

    if (count == 3) {
      fault = formFault(args(2), "lim", 6, 2, armkin::mex::kArmik, &identifier);
      if (!fault.empty()) {
        refused = armkin::mex::formError(identifier, armkin::mex::kLimitsForm, fault.c_str());
        throw armkin::octfile::Failure{refused.identifier, refused.message};
      }
    }

    armkin::JointVector q0{};
    const bool withReference = count >= 2 && armkin::octfile::reference(args(1), &q0);
    const armkin::JointLimits limits = count == 3 ? armkin::octfile::limits(args(2)) : armkin::unlimited();
    refused = armkin::mex::refusal(T, withReference ? &q0 : nullptr, count == 3 ? &limits : nullptr);
    if (refused.identifier != nullptr) throw armkin::octfile::Failure{refused.identifier, refused.message};

    const armkin::JointColumns s = armkin::computeJointSolutionsWithin(T, withReference ? &q0 : nullptr, limits);
    const octave_idx_type solutions = static_cast<octave_idx_type>(s.q.size());
    const ::Matrix Q = armkin::octfile::toOctave(s.q);
    if (nargout < 2) return octave_value_list(octave_value(Q));
    RowVector err(solutions);
    double* e = err.fortran_vec();
    for (std::size_t k = 0; k < static_cast<std::size_t>(solutions); ++k) e[k] = s.residual[k];
    return ovl(Q, err);
  });
}
