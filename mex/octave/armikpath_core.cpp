// armikpath_core for GNU Octave — the compiled core of armikpath:
// Q = armikpath_core(T, N), armikpath_core(T, N, q0),
// armikpath_core(T, N, q0, lim), [Q, err, step, sigma] = armikpath_core(...),
// called by the M front end armikpath.m (matlab/armikpath.m, the same file
// as the MATLAB edition's) from the package's private/ folder with T's N
// pages side by side, a 4×4N matrix. One solution of each pose within lim
// per column of the 6×N Q, chosen over all solutions of all poses
// (armkin/joint_path.hpp); err, step and sigma 1×N, NaN at a gap; sigma
// computed only when a fourth output is asked for.
//
// The core checks every input before it computes, in the order and words
// of the MATLAB edition's core (armik_errors.hpp's kArmikpath, raised as
// "armikpath: <message>"), naming a class or size as the front end does:
//   1. two to four inputs, T and N, then q0 and lim (notEnoughInputs,
//      tooManyInputs, counted as armikpath's);
//   2. T a real full double array (badClass); N a real double scalar, a
//      whole number from 1 to 1e9; then T 4-by-4N (badSize) with every
//      page's T(4,:) exactly [0 0 0 1] (badLastRow, the page named);
//   3. q0, only if there is a third input, and lim, only if there is a
//      fourth, as armik_core takes them;
//   4. the values: each page in order, then q0, then lim (nonFinite,
//      notRotation, badLimits).
#include "octave_gateway.hpp"

#include "armik_errors.hpp"
#include "armik_forms.hpp"
#include "armikpath_core_help.hpp"

#include <armkin/joint_limits.hpp>
#include <armkin/joint_path.hpp>
#include <armkin/pose.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using armkin::mex::ArmikError;
using armkin::mex::kArmikpath;

// A row of N doubles.
RowVector row(const std::vector<double>& values) {
  RowVector r(static_cast<octave_idx_type>(values.size()));
  double* out = r.fortran_vec();
  for (std::size_t k = 0; k < values.size(); ++k) out[k] = values[k];
  return r;
}

}  // namespace

ARMKIN_DEFUN_DLD(armikpath_core, args, nargout, kHelpText) {
  // A refusal's text, written in this frame: answer() raises it once the
  // body has gone.
  ArmikError refused{nullptr, {}};
  return armkin::octfile::answer("armikpath", [&]() -> octave_value_list {
    auto refuse = [&](const ArmikError& e) {
      refused = e;
      throw armkin::octfile::Failure{refused.identifier, refused.message};
    };
    auto refuseForm = [&](const char* identifier, const char* form, const std::string& fault) {
      refuse(armkin::mex::formError(identifier, form, fault.c_str()));
    };
    const int count = args.length();
    if (count == 1) refuse(armkin::mex::missingCountError());
    if (count < 1 || count > 4) refuse(armkin::mex::inputCountError(count == 0 ? 0 : count - 1, kArmikpath));

    const octave_value& pages = args(0);
    const char* identifier = nullptr;
    if (!pages.is_double_type()) refuseForm(kArmikpath.badClass, armkin::mex::kPathForm, "T is " + pages.class_name());
    if (pages.iscomplex() || pages.issparse()) {
      refuseForm(kArmikpath.badClass, armkin::mex::kPathForm, pages.iscomplex() ? "T is complex" : "T is sparse");
    }
    std::string fault = armkin::octfile::formFault(args(1), "N", 1, 1, kArmikpath, &identifier);
    if (!fault.empty()) refuseForm(identifier, armkin::mex::kCountForm, fault);
    const double pageCount = args(1).double_value();
    if (const ArmikError e = armkin::mex::countError(pageCount); e.identifier != nullptr) refuse(e);
    const std::size_t n = static_cast<std::size_t>(pageCount);
    fault = armkin::octfile::formFault(pages, "T", 4, static_cast<octave_idx_type>(4 * n), kArmikpath, &identifier);
    if (!fault.empty()) refuseForm(identifier, armkin::mex::kPathForm, fault);

    const NDArray entries = pages.array_value();
    const double* t = entries.data();
    std::vector<armkin::PoseMatrix> poses(n);
    for (std::size_t k = 0; k < n; ++k) {
      for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 4; ++c) {
          poses[k](r, c) = t[(4 * k + static_cast<std::size_t>(c - 1)) * 4 + static_cast<std::size_t>(r - 1)];
        }
      }
    }
    for (std::size_t k = 0; k < n; ++k) {
      if (const ArmikError e = armkin::mex::lastRowError(poses[k], kArmikpath, static_cast<int>(k + 1));
          e.identifier != nullptr) {
        refuse(e);
      }
    }
    if (count >= 3) {
      fault = armkin::octfile::formFault(args(2), "q0", 6, 0, kArmikpath, &identifier);
      if (!fault.empty()) refuseForm(identifier, armkin::mex::kReferenceForm, fault);
    }
    if (count == 4) {
      fault = armkin::octfile::formFault(args(3), "lim", 6, 2, kArmikpath, &identifier);
      if (!fault.empty()) refuseForm(identifier, armkin::mex::kLimitsForm, fault);
    }

    armkin::JointVector q0{};
    const bool withReference = count >= 3 && armkin::octfile::reference(args(2), &q0);
    const armkin::JointLimits limits = count == 4 ? armkin::octfile::limits(args(3)) : armkin::unlimited();
    if (const ArmikError e = armkin::mex::pathRefusal(poses.data(), n, withReference ? &q0 : nullptr,
                                                      count == 4 ? &limits : nullptr);
        e.identifier != nullptr) {
      refuse(e);
    }

    const armkin::JointPath path =
        armkin::computeJointPath(poses.data(), n, withReference ? &q0 : nullptr, limits, nargout >= 4);
    const ::Matrix Q = armkin::octfile::toOctave(path.q);
    if (nargout < 2) return octave_value_list(octave_value(Q));
    if (nargout == 2) return ovl(Q, row(path.residual));
    if (nargout == 3) return ovl(Q, row(path.residual), row(path.step));
    return ovl(Q, row(path.residual), row(path.step), row(path.sigma));
  });
}
