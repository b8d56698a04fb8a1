// armik_errors.hpp — the errors armik raises for a pose or a reference it
// refuses: identifier and message, built from plain values. No host
// dependency; every edition's armik gateway throws what these return in its
// host's own way.
//
// Identifiers and messages (numbers with three significant digits, "%.3g"):
//   armkin:armik:nonFinite    "T(2,3) is NaN: every entry of T(1:3,1:4) must
//                              be finite."   (NaN, Inf or -Inf)
//                             "q0(4) is Inf: the joint angles q0(1:6) must be
//                              finite."
//   armkin:armik:notRotation  "T(1:3,1:3) is not a rotation: max |R'R - I| is
//                              0.0123, more than 1e-09."
//                             "T(1:3,1:3) is not a rotation: det R is -1, not
//                              positive."
// Only ASCII, so that every host shows the same text. Built in a buffer of
// the error itself (no std::string: its out-of-line parts would carry the C++
// runtime's random-device code into a MEX file); the longest message is far
// below kMessageCapacity.
//
// refusal() checks the values read in the one order both editions keep: the
// pose first (checkPose), then q0(1) … q0(6) finite.
//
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

struct ArmikError {
  static constexpr std::size_t kMessageCapacity = 160;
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
                    "T(1:3,1:3) is not a rotation: max |R'R - I| is %s, more than 1e-05; "
                    "orthonormalize it first, e.g. [U, ~, V] = svd(R); R = U*V'.",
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

// What armik refuses in the pose T and, given one, the reference *q0: the
// first fault in the order above; identifier null when there is none.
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
