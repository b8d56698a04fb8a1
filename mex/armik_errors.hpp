// armik_errors.hpp — the errors armik's compiled core raises for inputs it
// refuses: identifier and message, built from plain values. No host
// dependency; every edition's core throws what these return in its host's
// own way, after the function's name ("armik: "): the MEX core writes it into
// the message, Octave puts it there itself. The cores check every input; the
// M front end, matlab/armik.m, passes their refusals on, but for a wrong
// class or size (badClass, badSize), which it names itself with the same
// identifier and first half: a MEX file cannot see them, so the MEX core's
// second half says only what the host told it ("T has no element T(1,4)").
//
// Identifiers and messages (numbers with three significant digits, "%.3g"):
//   armkin:armik:notEnoughInputs  "T is missing: armik needs a 4-by-4 pose T,
//                                  e.g. armik(armpose(q))."
//   armkin:armik:tooManyInputs    "3 inputs given: armik takes T and, optionally,
//                                  q0; joint limits are not among its inputs."
//   armkin:armik:badClass         "T must be a 4-by-4 real double matrix with
//                                  last row [0 0 0 1]; T is single."
//   armkin:armik:badSize          "... T is 3-by-3."
//   armkin:armik:badLastRow       "... T(4,:) is [0.468 -0.0627 0.796 1]."
//                                 (the last row of a transposed pose)
//   armkin:armik:badClass, badSize for q0: "q0 must be a real double vector of
//                                  6 joint angles, or []; q0 is 6-by-2."
//   armkin:armik:nonFinite    "T(2,3) is NaN: every entry of T(1:3,1:4) must
//                              be finite."   (NaN, Inf or -Inf)
//                             "q0(4) is Inf: the joint angles q0(1:6) must be
//                              finite."
//   armkin:armik:notRotation  "T(1:3,1:3) is not a rotation: max |R'R - I| is
//                              0.0123, more than 1e-05; orthonormalize it
//                              first, e.g. [U,~,V] = svd(R); R = U*V'."
//                             "T(1:3,1:3) is not a rotation: det R is -1, not
//                              positive."
// Only ASCII, so that every host shows the same text. Built in a buffer of
// the error itself (no std::string: its out-of-line parts would carry the C++
// runtime's random-device code into a MEX file); the longest message is far
// below kMessageCapacity.
//
// The order every edition keeps (matlab/armik.m and both cores): the number
// of inputs, T's form with its last row (lastRowError), q0's form, then the
// values, which refusal() checks: the pose (checkPose), then q0(1) … q0(6)
// finite.
//
//   if (const ArmikError e = lastRowError(T); e.identifier != nullptr) raise(e);
//   ... q0 read and its form checked ...
//   const armkin::mex::ArmikError e = armkin::mex::refusal(T, withReference ? &q0 : nullptr);
//   if (e.identifier != nullptr) raise(e.identifier, e.message);
#pragma once

#include <armkin/joint_solutions.hpp>

#include <cmath>
#include <cstddef>
#include <cstdio>

namespace armkin::mex {

inline constexpr const char* kArmikNonFinite = "armkin:armik:nonFinite";
inline constexpr const char* kArmikNotRotation = "armkin:armik:notRotation";
inline constexpr const char* kArmikNotEnoughInputs = "armkin:armik:notEnoughInputs";
inline constexpr const char* kArmikTooManyInputs = "armkin:armik:tooManyInputs";
inline constexpr const char* kArmikBadClass = "armkin:armik:badClass";
inline constexpr const char* kArmikBadSize = "armkin:armik:badSize";
inline constexpr const char* kArmikBadLastRow = "armkin:armik:badLastRow";

// What T and q0 must be, the first half of each form refusal.
inline constexpr const char* kPoseForm = "T must be a 4-by-4 real double matrix with last row [0 0 0 1]";
inline constexpr const char* kReferenceForm = "q0 must be a real double vector of 6 joint angles, or []";

struct ArmikError {
  static constexpr std::size_t kMessageCapacity = 256;
  const char* identifier;  // static storage
  char message[kMessageCapacity];
};

namespace detail {

struct ValueText {
  char text[32];
};

// "NaN", "Inf", "-Inf", or the value with three significant digits.
inline ValueText formatValue(double value) {
  ValueText v{};
  if (std::isnan(value)) {
    std::snprintf(v.text, sizeof v.text, "NaN");
  } else if (std::isinf(value)) {
    std::snprintf(v.text, sizeof v.text, "%s", value > 0 ? "Inf" : "-Inf");
  } else {
    std::snprintf(v.text, sizeof v.text, "%.3g", value);
  }
  return v;
}

}  // namespace detail

// The error for an input of the wrong form: `form` (kPoseForm or
// kReferenceForm), then what the input is, e.g. "T is 3-by-3".
inline ArmikError formError(const char* identifier, const char* form, const char* what) {
  ArmikError e{identifier, {}};
  std::snprintf(e.message, sizeof e.message, "%s; %s.", form, what);
  return e;
}

// The error for a call with no input, or with `count` > 2 inputs.
inline ArmikError inputCountError(int count) {
  ArmikError e{count == 0 ? kArmikNotEnoughInputs : kArmikTooManyInputs, {}};
  if (count == 0) {
    std::snprintf(e.message, sizeof e.message, "T is missing: armik needs a 4-by-4 pose T, e.g. armik(armpose(q)).");
  } else {
    std::snprintf(e.message, sizeof e.message,
                  "%d inputs given: armik takes T and, optionally, q0; joint limits are not among its inputs.", count);
  }
  return e;
}

// The error for a last row T(4,:) that is not exactly [0 0 0 1], or an
// error with a null identifier when it is.
inline ArmikError lastRowError(const PoseMatrix& T) {
  if (T(4, 1) == 0.0 && T(4, 2) == 0.0 && T(4, 3) == 0.0 && T(4, 4) == 1.0) return ArmikError{nullptr, {}};
  char what[4 * sizeof(detail::ValueText) + 16];
  std::snprintf(what, sizeof what, "T(4,:) is [%s %s %s %s]", detail::formatValue(T(4, 1)).text,
                detail::formatValue(T(4, 2)).text, detail::formatValue(T(4, 3)).text,
                detail::formatValue(T(4, 4)).text);
  return formError(kArmikBadLastRow, kPoseForm, what);
}

// The error for a pose that checkPose refused; `check.defect` is not none.
inline ArmikError poseError(const PoseCheck& check) {
  const detail::ValueText value = detail::formatValue(check.value);
  ArmikError e{kArmikNotRotation, {}};
  switch (check.defect) {
    case PoseDefect::nonFinite:
      e.identifier = kArmikNonFinite;
      std::snprintf(e.message, sizeof e.message, "T(%d,%d) is %s: every entry of T(1:3,1:4) must be finite.",
                    check.row, check.column, value.text);
      break;
    case PoseDefect::notOrthonormal:
      std::snprintf(e.message, sizeof e.message,
                    "T(1:3,1:3) is not a rotation: max |R'R - I| is %s, more than 1e-05; orthonormalize it "
                    "first, e.g. [U,~,V] = svd(R); R = U*V'.",
                    value.text);
      break;
    case PoseDefect::notProperRotation:
    case PoseDefect::none:
      std::snprintf(e.message, sizeof e.message, "T(1:3,1:3) is not a rotation: det R is %s, not positive.",
                    value.text);
      break;
  }
  return e;
}

// The error for a reference angle q0(k) (k = 1 … 6) that is not finite.
inline ArmikError nonFiniteReferenceError(int k, double value) {
  ArmikError e{kArmikNonFinite, {}};
  std::snprintf(e.message, sizeof e.message, "q0(%d) is %s: the joint angles q0(1:6) must be finite.", k,
                detail::formatValue(value).text);
  return e;
}

// What armik refuses in the values of the pose T and, given one, the
// reference *q0: the first fault in the order above; identifier null when
// there is none.
inline ArmikError refusal(const PoseMatrix& T, const JointVector* q0) {
  const PoseCheck check = checkPose(T);
  if (check.defect != PoseDefect::none) return poseError(check);
  if (q0 != nullptr) {
    const double angles[] = {q0->q1, q0->q2, q0->q3, q0->q4, q0->q5, q0->q6};
    for (int k = 1; k <= 6; ++k) {
      if (!std::isfinite(angles[k - 1])) return nonFiniteReferenceError(k, angles[k - 1]);
    }
  }
  return ArmikError{nullptr, {}};
}

}  // namespace armkin::mex
