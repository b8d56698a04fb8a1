#include "detail/wrist_reduction.hpp"

#include <cmath>

#include "detail/angle_tables.hpp"
#include "detail/exact_arithmetic.hpp"
#include "detail/trig.hpp"

namespace armkin::detail {

namespace {

// Arm lengths as the reduction uses them (0.03 - 0.02 = 0.01 along axis 2).
constexpr double kUpperArm = 0.28;
constexpr double kForearm = 0.245;
constexpr double kWristOffset = 0.057;
constexpr double kPlaneOffset = 0.01;
constexpr double kShoulderHeight = 0.2433;
constexpr double kFlange = 0.235;

// Everything about q1 that the branches share.
struct PlaneTerms {
  double s4, c4sq;  // sine of q4 and 1 - s4^2 (may be negative)
  double r, z;      // W in the arm's plane: along (c1, s1, 0) and above joint 2
  double alpha;     // a . (c1, s1, 0)
  double beta;      // a . (s1, -c1, 0)
};

PlaneTerms planeTerms(const WristProblem& p, double c1, double s1) noexcept {
  PlaneTerms t;
  const double dy = kPlaneOffset - s1 * p.w[0] + c1 * p.w[1];
  t.s4 = dy / kWristOffset;
  t.c4sq = 1.0 - t.s4 * t.s4;
  t.r = c1 * p.w[0] + s1 * p.w[1];
  t.z = p.w[2] - kShoulderHeight;
  t.alpha = p.a[0] * c1 + p.a[1] * s1;
  t.beta = p.a[0] * s1 - p.a[1] * c1;
  return t;
}

double magnitude(double v) noexcept { return v < 0.0 ? -v : v; }

double rootOrZero(double v) noexcept { return v > 0.0 ? std::sqrt(v) : 0.0; }

}  // namespace

WristProblem makeWristProblem(const PoseMatrix& T) noexcept {
  WristProblem p;
  for (int i = 0; i < 3; ++i) {
    p.a[i] = T(i + 1, 3);
    p.x[i] = T(i + 1, 1);
    p.w[i] = T(i + 1, 4) - kFlange * T(i + 1, 3);
  }
  return p;
}

// With u = c4, the in-plane target P = (r, z) and b = (0.057*u, 0.245):
// P . R(q2 - q3) b = K, A = P . b, B = P x b, N = A^2 + B^2 = |P|^2 |b|^2,
// and N*f = G + eta*S*H with S = sqrt(N - K^2). G and H are split into
// their even and odd parts in u, so that the product over both elbows,
// Q = G^2 - (N - K^2) H^2 = E + u*O, and over both signs of c4, E^2 - u^2 O^2,
// are formed without square roots.
double branchProduct(const WristProblem& p, double c1, double s1, double& noise) noexcept {
  const PlaneTerms t = planeTerms(p, c1, s1);
  const double u2 = t.c4sq;
  const double r2 = t.r * t.r + t.z * t.z;
  const double b2 = kWristOffset * kWristOffset * u2 + kForearm * kForearm;
  const double n = r2 * b2;
  const double k = 0.5 * (r2 + b2 - kUpperArm * kUpperArm);
  const double d = n - k * k;
  const double a0 = kForearm * t.z, a1 = kWristOffset * t.r;
  const double bb0 = -kForearm * t.r, bb1 = kWristOffset * t.z;
  const double p0 = a0 * t.alpha + bb0 * p.a[2];
  const double p1 = a1 * t.alpha + bb1 * p.a[2];
  const double r0 = a0 * p.a[2] - bb0 * t.alpha;
  const double r1 = a1 * p.a[2] - bb1 * t.alpha;
  const double ge = u2 * k * p1 - t.s4 * t.beta * n;
  const double go = k * p0;
  const double he = u2 * r1;
  const double ho = r0;
  const double e = ge * ge + u2 * go * go - d * (he * he + u2 * ho * ho);
  const double o = 2.0 * (ge * go - d * he * ho);
  // Rounding error: each quantity's error is a few ulps of its magnitude
  // (the same formula on magnitudes); e^2 and o^2 then add 2|e| de + de^2.
  const double mu2 = magnitude(u2), ms4b = magnitude(t.s4 * t.beta);
  const double mk = 0.5 * (r2 + b2 + kUpperArm * kUpperArm);
  const double md = n + k * k;
  const double mp0 = magnitude(a0 * t.alpha) + magnitude(bb0 * p.a[2]);
  const double mp1 = magnitude(a1 * t.alpha) + magnitude(bb1 * p.a[2]);
  const double mr0 = magnitude(a0 * p.a[2]) + magnitude(bb0 * t.alpha);
  const double mr1 = magnitude(a1 * p.a[2]) + magnitude(bb1 * t.alpha);
  const double mge = mu2 * mk * mp1 + ms4b * n;
  const double mgo = mk * mp0;
  const double mhe = mu2 * mr1;
  const double me = mge * mge + mu2 * mgo * mgo + md * (mhe * mhe + mu2 * mr0 * mr0);
  const double mo = 2.0 * (mge * mgo + md * mhe * mr0);
  constexpr double kUlps = 32.0 * 2.220446049250313e-16;
  const double de = kUlps * me, dO = kUlps * mo;
  const double n2 = n * n;
  noise = (de * (2.0 * magnitude(e) + de) + mu2 * dO * (2.0 * magnitude(o) + dO) + kUlps * (e * e + mu2 * o * o)) / n2;
  return (e * e - u2 * o * o) / n2;
}

namespace {

// The values of the branches first ... last (index bits as in branchValues).
void valuesOf(const WristProblem& p, double c1, double s1, int first, int last, double* value) noexcept {
  const PlaneTerms t = planeTerms(p, c1, s1);
  const double s4 = t.s4 > 1.0 ? 1.0 : (t.s4 < -1.0 ? -1.0 : t.s4);
  const double root = rootOrZero(t.c4sq);
  const double r2 = t.r * t.r + t.z * t.z;
  for (int e = first & 1; e <= (last & 1); ++e) {
    const double c4 = e ? -root : root;
    const double b1 = kWristOffset * c4;
    const double b2 = b1 * b1 + kForearm * kForearm;
    const double n = r2 * b2;
    const double k = 0.5 * (r2 + b2 - kUpperArm * kUpperArm);
    const double big_a = t.r * b1 + t.z * kForearm;
    const double big_b = t.z * b1 - t.r * kForearm;
    const double s = rootOrZero(n - k * k);
    for (int h = first >> 1; h <= (last >> 1); ++h) {
      const double sh = h ? -s : s;
      double c23 = (big_a * k - big_b * sh) / n;
      double s23 = (big_b * k + big_a * sh) / n;
      const double norm = std::sqrt(c23 * c23 + s23 * s23);
      c23 /= norm;
      s23 /= norm;
      value[e | (h << 1)] = c4 * (c23 * t.alpha + p.a[2] * s23) - s4 * t.beta;
    }
  }
}

}  // namespace

void branchValues(const WristProblem& p, double c1, double s1, double (&value)[4]) noexcept {
  valuesOf(p, c1, s1, 0, 3, value);
}

double branchValue(const WristProblem& p, double c1, double s1, int branch) noexcept {
  double value[4];
  valuesOf(p, c1, s1, branch, branch, value);
  return value[branch];
}

BranchDomain branchDomain(const WristProblem& p, double c1, double s1) noexcept {
  const PlaneTerms t = planeTerms(p, c1, s1);
  const double c4sq = t.c4sq > 0.0 ? t.c4sq : 0.0;
  const double r2 = t.r * t.r + t.z * t.z;
  const double b2 = kWristOffset * kWristOffset * c4sq + kForearm * kForearm;
  const double k = 0.5 * (r2 + b2 - kUpperArm * kUpperArm);
  return BranchDomain{t.c4sq, r2 * b2 - k * k};
}

BranchPoint solveBranch(const WristProblem& p, double q1, double c1, double s1, int c4Sign,
                        int elbowSign, bool withAngles) noexcept {
  const PlaneTerms t = planeTerms(p, c1, s1);
  const double s4 = t.s4 > 1.0 ? 1.0 : (t.s4 < -1.0 ? -1.0 : t.s4);
  const double c4 = c4Sign * rootOrZero(t.c4sq);
  const double b1 = kWristOffset * c4;
  const double r2 = t.r * t.r + t.z * t.z;
  const double b2 = b1 * b1 + kForearm * kForearm;
  const double n = r2 * b2;
  const double k = 0.5 * (r2 + b2 - kUpperArm * kUpperArm);
  const double big_a = t.r * b1 + t.z * kForearm;
  const double big_b = t.z * b1 - t.r * kForearm;
  const double s = elbowSign * rootOrZero(n - k * k);
  double c23 = (big_a * k - big_b * s) / n;
  double s23 = (big_b * k + big_a * s) / n;
  const double norm = std::sqrt(c23 * c23 + s23 * s23);
  c23 /= norm;
  s23 /= norm;

  // Upper arm direction (-s2, c2) = (P - R(q2 - q3) b) / 0.28.
  const double s2 = -(t.r - (b1 * c23 - kForearm * s23));
  const double c2 = t.z - (b1 * s23 + kForearm * c23);

  // Axes 4 and 5, w = u5 x u4; a = c5*u4 + s5*w; x = c6*u5 - s6*(c5*w - s5*u4).
  const double u4[3] = {-c1 * s23, -s1 * s23, c23};
  const double u5[3] = {c4 * c1 * c23 - s4 * s1, c4 * s1 * c23 + s4 * c1, c4 * s23};
  const double w[3] = {u5[1] * u4[2] - u5[2] * u4[1], u5[2] * u4[0] - u5[0] * u4[2],
                       u5[0] * u4[1] - u5[1] * u4[0]};
  const double c5 = p.a[0] * u4[0] + p.a[1] * u4[1] + p.a[2] * u4[2];
  const double s5 = p.a[0] * w[0] + p.a[1] * w[1] + p.a[2] * w[2];
  const double n5[3] = {c5 * w[0] - s5 * u4[0], c5 * w[1] - s5 * u4[1], c5 * w[2] - s5 * u4[2]};
  const double c6 = p.x[0] * u5[0] + p.x[1] * u5[1] + p.x[2] * u5[2];
  const double s6 = -(p.x[0] * n5[0] + p.x[1] * n5[1] + p.x[2] * n5[2]);

  BranchPoint b;
  b.value = p.a[0] * u5[0] + p.a[1] * u5[1] + p.a[2] * u5[2];
  b.q.q1 = q1;
  if (!withAngles) return b;
  b.q.q2 = arctangent2(s2, c2);
  b.q.q3 = b.q.q2 - arctangent2(s23, c23);
  b.q.q4 = arctangent2(s4, c4);
  b.q.q5 = arctangent2(s5, c5);
  b.q.q6 = arctangent2(s6, c6);
  return b;
}

TrigPolynomial reducePose(const WristProblem& p, double& noise) noexcept {
  double samples[kSampleCount];
  noise = 0.0;
  for (int k = 0; k < kSampleCount; ++k) {
    double n = 0.0;
    samples[k] = branchProduct(p, kSampleCos[k], kSampleSin[k], n);
    if (n > noise) noise = n;
  }
  return interpolateSamples(samples);
}

}  // namespace armkin::detail
