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
//   armkin:armik:tooManyInputs    "4 inputs given: armik takes T and, optionally,
//                                  q0 and lim."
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
//   armkin:armik:badClass, badSize for lim: "lim must be a 6-by-2 real double
//                              matrix [lower upper] in radians; lim is 6-by-3."
//   armkin:armik:badLimits    "lim(3,:) is [1 -1]: lower is above upper."
//                             (limitsError: NaN, half-infinite, beyond 1e4
//                              rad, wider than 4*pi, as checkLimits finds)
//
// armikpath (armikpath_core, over the pages of T passed as a 4-by-4N matrix
// with N) raises the same errors with its own identifiers
// (armkin:armikpath:...), its own first half for T, and the page named:
//   "T(4,:,3) is [...]", "T(2,4,3) is NaN: every entry of T(1:3,1:4,:) must
//   be finite.", "T(:,:,3) is not a rotation: ...". A Callee says whose
//   errors they are; every function below takes armik's by default.
// Only ASCII, so that every host shows the same text. Built in a buffer of
// the error itself (no std::string: its out-of-line parts would carry the C++
// runtime's random-device code into a MEX file); the longest message is far
// below kMessageCapacity.
//
// The order every edition keeps (matlab/armik.m and both cores): the number
// of inputs, T's form with its last row (lastRowError), q0's form, lim's
// form, then the values, which refusal() checks: the pose (checkPose), then
// q0(1) … q0(6) finite, then lim (checkLimits). armikpath's cores check N
// after T's form, every page's last row before q0, and every page's values
// in page order before q0's.
//
//   if (const ArmikError e = lastRowError(T); e.identifier != nullptr) raise(e);
//   ... q0 read and its form checked ...
//   const armkin::mex::ArmikError e = armkin::mex::refusal(T, withReference ? &q0 : nullptr);
//   if (e.identifier != nullptr) raise(e.identifier, e.message);
#pragma once

#include <armkin/joint_limits.hpp>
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
inline constexpr const char* kArmikBadLimits = "armkin:armik:badLimits";

// What T and q0 must be, the first half of each form refusal.
inline constexpr const char* kPoseForm = "T must be a 4-by-4 real double matrix with last row [0 0 0 1]";
inline constexpr const char* kReferenceForm = "q0 must be a real double vector of 6 joint angles, or []";
inline constexpr const char* kLimitsForm = "lim must be a 6-by-2 real double matrix [lower upper] in radians";
inline constexpr const char* kPathForm =
    "T must be a 4-by-4-by-N real double array, N >= 1, with last row [0 0 0 1] on every page";
// armikpath's core takes T as the 4-by-4N matrix [T(:,:,1) ... T(:,:,N)]
// and N, which armikpath.m passes right; called directly, N is checked.
inline constexpr const char* kCountForm = "N must be the number of poses in T, a whole number from 1 to 1e9";

// Whose errors: the function's name, its identifiers and T's first half.
struct Callee {
  const char* name;
  const char* notEnoughInputs;
  const char* tooManyInputs;
  const char* badClass;
  const char* badSize;
  const char* badLastRow;
  const char* nonFinite;
  const char* notRotation;
  const char* badLimits;
  const char* poseForm;
  const char* missing;  // the refusal of a call without T
};

inline constexpr Callee kArmik{"armik",           kArmikNotEnoughInputs, kArmikTooManyInputs, kArmikBadClass,
                               kArmikBadSize,     kArmikBadLastRow,      kArmikNonFinite,     kArmikNotRotation,
                               kArmikBadLimits,   kPoseForm,
                               "T is missing: armik needs a 4-by-4 pose T, e.g. armik(armpose(q))."};
inline constexpr Callee kArmikpath{"armikpath",
                                   "armkin:armikpath:notEnoughInputs",
                                   "armkin:armikpath:tooManyInputs",
                                   "armkin:armikpath:badClass",
                                   "armkin:armikpath:badSize",
                                   "armkin:armikpath:badLastRow",
                                   "armkin:armikpath:nonFinite",
                                   "armkin:armikpath:notRotation",
                                   "armkin:armikpath:badLimits",
                                   kPathForm,
                                   "T is missing: armikpath needs 4-by-4-by-N poses T, e.g. "
                                   "armikpath(cat(3, armpose(q1), armpose(q2)))."};

struct ArmikError {
  static constexpr std::size_t kMessageCapacity = 384;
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

// The error for a call with no input, or with `count` > 3 inputs (counted
// as the user gave them: armikpath's N is not one).
inline ArmikError inputCountError(int count, const Callee& callee = kArmik) {
  ArmikError e{count == 0 ? callee.notEnoughInputs : callee.tooManyInputs, {}};
  if (count == 0) {
    std::snprintf(e.message, sizeof e.message, "%s", callee.missing);
  } else {
    std::snprintf(e.message, sizeof e.message, "%d inputs given: %s takes T and, optionally, q0 and lim.", count,
                  callee.name);
  }
  return e;
}

// armikpath's core: N given, a scalar double; whether it is a whole number
// from 1 to 1e9, else its error.
inline ArmikError countError(double n) {
  if (n >= 1.0 && n <= 1e9 && n == std::floor(n)) return ArmikError{nullptr, {}};
  char what[sizeof(detail::ValueText) + 8];
  std::snprintf(what, sizeof what, "N is %s", detail::formatValue(n).text);
  return formError(kArmikpath.badSize, kCountForm, what);
}

// armikpath's core called with T alone.
inline ArmikError missingCountError() {
  ArmikError e{kArmikpath.notEnoughInputs, {}};
  std::snprintf(e.message, sizeof e.message, "N is missing: armikpath's core takes T as a 4-by-4N matrix, then N.");
  return e;
}

// The error for a last row T(4,:) (of page `page`, counted from 1, for
// armikpath; 0 for armik's one pose) that is not exactly [0 0 0 1], or an
// error with a null identifier when it is.
inline ArmikError lastRowError(const PoseMatrix& T, const Callee& callee = kArmik, int page = 0) {
  if (T(4, 1) == 0.0 && T(4, 2) == 0.0 && T(4, 3) == 0.0 && T(4, 4) == 1.0) return ArmikError{nullptr, {}};
  char where[24] = "";
  if (page > 0) std::snprintf(where, sizeof where, ",%d", page);
  char what[4 * sizeof(detail::ValueText) + 48];
  std::snprintf(what, sizeof what, "T(4,:%s) is [%s %s %s %s]", where, detail::formatValue(T(4, 1)).text,
                detail::formatValue(T(4, 2)).text, detail::formatValue(T(4, 3)).text,
                detail::formatValue(T(4, 4)).text);
  return formError(callee.badLastRow, callee.poseForm, what);
}

// The error for a pose (page `page` of armikpath's, or armik's one with 0)
// that checkPose refused; `check.defect` is not none.
inline ArmikError poseError(const PoseCheck& check, const Callee& callee = kArmik, int page = 0) {
  const detail::ValueText value = detail::formatValue(check.value);
  char where[24] = "";
  if (page > 0) std::snprintf(where, sizeof where, ",%d", page);
  const char* rotation = page > 0 ? "T(:,:," : "T(1:3,1:3";
  char pageText[24] = "";
  if (page > 0) std::snprintf(pageText, sizeof pageText, "%d", page);
  ArmikError e{callee.notRotation, {}};
  switch (check.defect) {
    case PoseDefect::nonFinite:
      e.identifier = callee.nonFinite;
      std::snprintf(e.message, sizeof e.message, "T(%d,%d%s) is %s: every entry of T(1:3,1:4%s) must be finite.",
                    check.row, check.column, where, value.text, page > 0 ? ",:" : "");
      break;
    case PoseDefect::notOrthonormal:
      std::snprintf(e.message, sizeof e.message,
                    "%s%s) is not a rotation: max |R'R - I| is %s, more than 1e-05; orthonormalize it "
                    "first, e.g. [U,~,V] = svd(R); R = U*V'.",
                    rotation, pageText, value.text);
      break;
    case PoseDefect::notProperRotation:
    case PoseDefect::none:
      std::snprintf(e.message, sizeof e.message, "%s%s) is not a rotation: det R is %s, not positive.", rotation,
                    pageText, value.text);
      break;
  }
  return e;
}

// The error for a reference angle q0(k) (k = 1 … 6) that is not finite.
inline ArmikError nonFiniteReferenceError(int k, double value, const Callee& callee = kArmik) {
  ArmikError e{callee.nonFinite, {}};
  std::snprintf(e.message, sizeof e.message, "q0(%d) is %s: the joint angles q0(1:6) must be finite.", k,
                detail::formatValue(value).text);
  return e;
}

// The error for the row of lim that checkLimits refused; `check.defect` is
// not none.
inline ArmikError limitsError(const LimitsCheck& check, const JointLimits& limits, const Callee& callee = kArmik) {
  const double lower = limits.lower[check.joint - 1], upper = limits.upper[check.joint - 1];
  char row[2 * sizeof(detail::ValueText) + 24];
  std::snprintf(row, sizeof row, "lim(%d,:) is [%s %s]", check.joint, detail::formatValue(lower).text,
                detail::formatValue(upper).text);
  ArmikError e{callee.badLimits, {}};
  switch (check.defect) {
    case LimitsDefect::notANumber:
      std::snprintf(e.message, sizeof e.message, "%s: a bound is NaN; each bound is a number, or a row [-Inf Inf].",
                    row);
      break;
    case LimitsDefect::reversed:
      std::snprintf(e.message, sizeof e.message, "%s: lower is above upper.", row);
      break;
    case LimitsDefect::halfInfinite:
      std::snprintf(e.message, sizeof e.message,
                    "%s, half-infinite: a joint is either limited on both sides or [-Inf Inf].", row);
      break;
    case LimitsDefect::tooFar:
      std::snprintf(e.message, sizeof e.message, "%s: a bound lies beyond 1e4 rad.", row);
      break;
    case LimitsDefect::tooWide:
    case LimitsDefect::none:
      std::snprintf(e.message, sizeof e.message,
                    "%s: it spans %s rad, more than 4*pi (12.6): at most two turns per limited joint.", row,
                    detail::formatValue(upper - lower).text);
      break;
  }
  return e;
}

// What q0, given, and lim, given, must be beyond their forms: q0(1) …
// q0(6) finite, then lim as checkLimits accepts it; identifier null when
// they are.
inline ArmikError referenceAndLimitsRefusal(const JointVector* q0, const JointLimits* limits,
                                            const Callee& callee = kArmik) {
  if (q0 != nullptr) {
    const double angles[] = {q0->q1, q0->q2, q0->q3, q0->q4, q0->q5, q0->q6};
    for (int k = 1; k <= 6; ++k) {
      if (!std::isfinite(angles[k - 1])) return nonFiniteReferenceError(k, angles[k - 1], callee);
    }
  }
  if (limits != nullptr) {
    const LimitsCheck check = checkLimits(*limits);
    if (check.defect != LimitsDefect::none) return limitsError(check, *limits, callee);
  }
  return ArmikError{nullptr, {}};
}

// What armik refuses in the values of the pose T and, given them, the
// reference *q0 and the limits *limits: the first fault in the order above;
// identifier null when there is none.
inline ArmikError refusal(const PoseMatrix& T, const JointVector* q0, const JointLimits* limits = nullptr) {
  const PoseCheck check = checkPose(T);
  if (check.defect != PoseDefect::none) return poseError(check);
  return referenceAndLimitsRefusal(q0, limits);
}

// What armikpath refuses in the values of its N poses, then the reference
// *q0 and the limits *limits, given: the first pose at fault, in page
// order, then as refusal() does; identifier null when there is none.
inline ArmikError pathRefusal(const PoseMatrix* poses, std::size_t n, const JointVector* q0,
                              const JointLimits* limits) {
  for (std::size_t k = 0; k < n; ++k) {
    const PoseCheck check = checkPose(poses[k]);
    if (check.defect != PoseDefect::none) return poseError(check, kArmikpath, static_cast<int>(k + 1));
  }
  return referenceAndLimitsRefusal(q0, limits, kArmikpath);
}

}  // namespace armkin::mex
