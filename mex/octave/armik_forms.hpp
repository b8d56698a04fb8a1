// armik_forms.hpp — the form of armik's and armikpath's inputs in their
// oct-files, which see every class and size: what is wrong with an input,
// in the words the M front end uses ("T is single", "q0 is 6-by-2"), with
// the identifier of the caller's (armik_errors.hpp's Callee).
//
//   const char* identifier = nullptr;
//   const std::string fault = armkin::octfile::formFault(args(2), "lim", 6, 2, armkin::mex::kArmik, &identifier);
#pragma once

#include "armik_errors.hpp"

#include <octave/oct.h>

#include <cstdio>
#include <string>

namespace armkin::octfile {

// "T is single", "T is complex", "T is 3-by-3", or "" when `value` is a real
// full double array of `rows` × `columns` (columns 0: a vector of `rows`
// elements, or empty). *identifier is the callee's badClass or badSize.
inline std::string formFault(const octave_value& value, const char* name, octave_idx_type rows,
                             octave_idx_type columns, const armkin::mex::Callee& callee, const char** identifier) {
  *identifier = callee.badClass;
  if (!value.is_double_type()) return std::string(name) + " is " + value.class_name();
  if (value.iscomplex()) return std::string(name) + " is complex";
  if (value.issparse()) return std::string(name) + " is sparse";
  *identifier = callee.badSize;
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

// q0 of a form formFault accepted: false for an empty one (no reference),
// else its six angles in *q0.
inline bool reference(const octave_value& value, JointVector* q0) {
  if (value.isempty()) return false;
  const NDArray angles = value.array_value();
  const double* q = angles.data();
  *q0 = JointVector{q[0], q[1], q[2], q[3], q[4], q[5]};
  return true;
}

// lim of a form formFault accepted (6-by-2).
inline JointLimits limits(const octave_value& value) {
  const NDArray bounds = value.array_value();
  const double* b = bounds.data();
  JointLimits lim;
  for (int j = 0; j < 6; ++j) {
    lim.lower[j] = b[j];
    lim.upper[j] = b[6 + j];
  }
  return lim;
}

}  // namespace armkin::octfile
