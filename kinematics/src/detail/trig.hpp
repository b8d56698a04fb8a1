// The cosine and sine behind the joint terms, and the two-argument arctangent
// of the inverse kinematics, in one place.
//
// The math library enters the kinematics only through this header. A
// platform whose build must take these from a particular runtime replaces
// the bodies below.
#pragma once

#include <cmath>

#if defined(__MINGW32__)
// MinGW-w64's libm computes double cosine and sine with the x87 fcos/fsin
// instructions, which go wrong as the angle grows (sin(1e22) has the wrong
// sign). Windows builds take them from the Universal CRT instead, imported
// under names of their own (tools/windows/ucrt_math.def, linked with the
// kinematics library).
extern "C" __declspec(dllimport) double armkin_ucrt_cos(double x);
extern "C" __declspec(dllimport) double armkin_ucrt_sin(double x);
extern "C" __declspec(dllimport) double armkin_ucrt_atan2(double y, double x);

namespace armkin::detail {

inline double cosine(double x) noexcept { return armkin_ucrt_cos(x); }
inline double sine(double x) noexcept { return armkin_ucrt_sin(x); }
inline double arctangent2(double y, double x) noexcept { return armkin_ucrt_atan2(y, x); }

}  // namespace armkin::detail
#else
namespace armkin::detail {

inline double cosine(double x) noexcept { return std::cos(x); }
inline double sine(double x) noexcept { return std::sin(x); }
inline double arctangent2(double y, double x) noexcept { return std::atan2(y, x); }

}  // namespace armkin::detail
#endif
