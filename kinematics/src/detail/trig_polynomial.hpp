// Stage 2 of the inverse kinematics: the real roots of a trigonometric
// polynomial of degree 8, F(x) = a[0] + sum_k (a[k] cos kx + b[k] sin kx),
// on (-pi, pi].
#pragma once

namespace armkin::detail {

inline constexpr int kTrigDegree = 8;

struct TrigPolynomial {
  double a[kTrigDegree + 1];
  double b[kTrigDegree + 1];  // b[0] unused (0)
};

// The polynomial through 17 values at x = 2*pi*k/17, k = 0 ... 16.
TrigPolynomial interpolateSamples(const double (&values)[17]) noexcept;

struct TrigValue {
  double f, df;
};
// F and F' at x, given cos x and sin x.
TrigValue evaluate(const TrigPolynomial& p, double c, double s) noexcept;

// Where the roots are looked for: cells on which |0.01 + wy*cos x - wx*sin x|
// exceeds 0.057 throughout hold no solution (|s4| > 1) and are skipped.
struct SearchBand {
  double wx, wy;
};

// A root of F: a simple root, bracketed and refined (lo == hi); or a
// cluster, an interval in which the values cannot tell how many roots
// there are (several close roots, or |F| touching zero), merged from
// neighbouring cells.
struct TrigRoot {
  double lo, hi;
  bool cluster;
};
inline constexpr int kMaxTrigRoots = 48;
struct TrigRoots {
  int count = 0;
  TrigRoot root[kMaxTrigRoots];
};

// sampleNoise: the largest error of the 17 sampled values.
TrigRoots findRealRoots(const TrigPolynomial& p, const SearchBand& band, double sampleNoise) noexcept;

}  // namespace armkin::detail
