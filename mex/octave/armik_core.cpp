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

#include <armkin/joint_limits.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

using armkin::mex::ArmikError;

// "T is single", "T is complex", "T is 3-by-3", or "" when `value` is a real
// full double array of `rows` × `columns` (columns 0: a vector of `rows`
// elements, or empty).
std::string formFault(const octave_value& value, const char* name, octave_idx_type rows, octave_idx_type columns,
                      const char** identifier) {
  *identifier = armkin::mex::kArmikBadClass;
  if (!value.is_double_type()) return std::string(name) + " is " + value.class_name();
  if (value.iscomplex()) return std::string(name) + " is complex";
  if (value.issparse()) return std::string(name) + " is sparse";
  *identifier = armkin::mex::kArmikBadSize;
  const dim_vector dims = value.dims();
  const bool fits = columns == 0 ? (value.isempty() || (dims.ndims() == 2 && value.numel() == rows &&
                                                         (dims(0) == 1 || dims(1) == 1)))
                                 : (dims.ndims() == 2 && dims(0) == rows && dims(1) == columns);
  if (fits) return "";
  std::string what = std::string(name) + " is ";
  for (int k = 0; k < dims.ndims(); ++k) {
    char size[32];
    std::snprintf(size, sizeof size, "%s%lld", k == 0 ? "" : "-by-", static_cast<long long>(dims(k)));
    what += size;
  }
  return what;
}

}  // namespace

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
    std::string fault = formFault(args(0), "T", 4, 4, &identifier);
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
      fault = formFault(args(1), "q0", 6, 0, &identifier);
      if (!fault.empty()) {
        refused = armkin::mex::formError(identifier, armkin::mex::kReferenceForm, fault.c_str());
        throw armkin::octfile::Failure{refused.identifier, refused.message};
      }
    }

    if (count == 3) {
      fault = formFault(args(2), "lim", 6, 2, &identifier);
      if (!fault.empty()) {
        refused = armkin::mex::formError(identifier, armkin::mex::kLimitsForm, fault.c_str());
        throw armkin::octfile::Failure{refused.identifier, refused.message};
      }
    }

    const bool withReference = count >= 2 && !args(1).isempty();
    armkin::JointVector q0{};
    if (withReference) {
      const NDArray reference = args(1).array_value();
      const double* q = reference.data();
      q0 = armkin::JointVector{q[0], q[1], q[2], q[3], q[4], q[5]};
    }
    armkin::JointLimits limits = armkin::unlimited();
    if (count == 3) {
      const NDArray bounds = args(2).array_value();
      const double* b = bounds.data();
      for (std::size_t j = 0; j < 6; ++j) {
        limits.lower[j] = b[j];
        limits.upper[j] = b[6 + j];
      }
    }
    refused = armkin::mex::refusal(T, withReference ? &q0 : nullptr, count == 3 ? &limits : nullptr);
    if (refused.identifier != nullptr) throw armkin::octfile::Failure{refused.identifier, refused.message};

    const armkin::JointColumns s = armkin::computeJointSolutionsWithin(T, withReference ? &q0 : nullptr, limits);
    const octave_idx_type solutions = static_cast<octave_idx_type>(s.q.size());
    ::Matrix Q(6, solutions);
    double* out = Q.fortran_vec();
    for (std::size_t k = 0; k < static_cast<std::size_t>(solutions); ++k) {
      const armkin::JointVector& angles = s.q[k];
      double* column = out + 6 * k;
      column[0] = angles.q1;
      column[1] = angles.q2;
      column[2] = angles.q3;
      column[3] = angles.q4;
      column[4] = angles.q5;
      column[5] = angles.q6;
    }
    if (nargout < 2) return octave_value_list(octave_value(Q));
    RowVector err(solutions);
    double* e = err.fortran_vec();
    for (std::size_t k = 0; k < static_cast<std::size_t>(solutions); ++k) e[k] = s.residual[k];
    return ovl(Q, err);
  });
}
