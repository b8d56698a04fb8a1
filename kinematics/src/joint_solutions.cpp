// The inverse kinematics, stage by stage:
//   1. reduce   (wrist_reduction.cpp)  the pose to a trigonometric polynomial
//               of degree 8 in q1, from 17 samples of its branch product;
//   2. roots    (trig_polynomial.cpp)  its real roots in the band |s4| <= 1,
//               simple roots bracketed, clusters reported once;
//   3. branches (wrist_reduction.cpp)  q2 ... q6 back-substituted on every
//               branch that vanishes at the root;
//   4. polish   (joint_polish.cpp)     Newton on the exact forward kinematics,
//               each candidate certified by its residual;
//   5. merge, wrap, order (solution_set.cpp).
#include <armkin/joint_solutions.hpp>

#include <cmath>
#include <limits>

#include "detail/exact_arithmetic.hpp"
#include "detail/joint_polish.hpp"
#include "detail/solution_set.hpp"
#include "detail/trig.hpp"
#include "detail/trig_polynomial.hpp"
#include "detail/wrist_reduction.hpp"

namespace armkin {

namespace {

using detail::WristProblem;

// The free-q1 family: W on axis 1 and the approach axis vertical, each to
// within this (length unit, and components of a unit vector).
constexpr double kFreeJointTolerance = 1e-9;
// A branch whose value a . u5 is at most this at a simple root is worth a
// polish; near a cluster, a local minimum of |a . u5| below the second is.
constexpr double kBranchAtRoot = 1e-6;
constexpr double kBranchAtCluster = 1e-3;

double magnitude(double v) noexcept { return v < 0.0 ? -v : v; }

bool isFreeJoint1(const WristProblem& p) noexcept {
  return std::sqrt(p.w[0] * p.w[0] + p.w[1] * p.w[1]) <= kFreeJointTolerance &&
         std::sqrt(p.a[0] * p.a[0] + p.a[1] * p.a[1]) <= kFreeJointTolerance;
}

// A branch's value at q1.
double branchValue(const WristProblem& p, double q1, int branch) noexcept {
  return detail::branchValue(p, detail::cosine(q1), detail::sine(q1), branch);
}

// A root of F is known only as well as F's values; the branch's own value
// a . u5 is known to a few ulps. Secant steps on it take q1 the rest of the
// way, so that the polish mostly has nothing left to do.
double sharpenOnBranch(const WristProblem& p, double q1, double value, int branch) noexcept {
  constexpr double kDelta = 1e-7;
  double x = q1, f = value;
  double slope = (branchValue(p, q1 + kDelta, branch) - value) / kDelta;
  for (int i = 0; i < 3; ++i) {
    if (!(slope != 0.0)) break;
    const double next = x - f / slope;
    if (!(magnitude(next - q1) < 1e-4)) return q1;  // not converging here
    // The step's own error is about step^2 (second derivative over slope):
    // below 1e-9 the next step would not change q1 to double precision.
    if (magnitude(next - x) <= 1e-9) return next;
    const double fn = branchValue(p, next, branch);
    slope = (fn - f) / (next - x);
    x = next;
    f = fn;
  }
  return magnitude(f) <= magnitude(value) ? x : q1;
}

// Back-substitution and polish of the branches that vanish at q1.
void solveAt(const PoseMatrix& T, const WristProblem& p, double q1, double tolerance, bool keepQ1,
             detail::SolutionSet& set) noexcept {
  double value[4];
  detail::branchValues(p, detail::cosine(q1), detail::sine(q1), value);
  double least = std::numeric_limits<double>::infinity();
  for (int b = 0; b < 4; ++b)
    if (magnitude(value[b]) < least) least = magnitude(value[b]);
  for (int b = 0; b < 4; ++b) {
    if (!(magnitude(value[b]) <= tolerance || magnitude(value[b]) == least)) continue;
    const double x = keepQ1 ? q1 : sharpenOnBranch(p, q1, value[b], b);
    const detail::BranchPoint start =
        detail::solveBranch(p, x, detail::cosine(x), detail::sine(x), b & 1 ? -1 : 1, b & 2 ? -1 : 1, true);
    const detail::Polished polished = detail::polishJoints(T, start.q, keepQ1);
    set.offer(polished.q, polished.residual, polished.conditioning);
  }
}

// A zero of f between lo and hi, where its values fl and fh have opposite
// signs (Illinois regula falsi).
template <class F>
double illinoisRoot(F f, double lo, double fl, double hi, double fh) noexcept {
  int side = 0;
  double x = lo;
  for (int i = 0; i < 60 && hi - lo > 1e-15; ++i) {
    x = (lo * fh - hi * fl) / (fh - fl);
    if (!(x > lo && x < hi)) x = 0.5 * (lo + hi);
    const double fx = f(x);
    if (fx == 0.0) return x;
    if ((fx > 0.0) == (fh > 0.0)) {
      hi = x;
      fh = fx;
      if (side == 1) fl *= 0.5;
      side = 1;
    } else {
      lo = x;
      fl = fx;
      if (side == -1) fh *= 0.5;
      side = -1;
    }
  }
  return x;
}

// The root of a branch between lo and hi, where its values fl and fh have
// opposite signs.
double branchRoot(const WristProblem& p, int branch, double lo, double fl, double hi, double fh) noexcept {
  return illinoisRoot([&](double x) { return branchValue(p, x, branch); }, lo, fl, hi, fh);
}

// A root found in a cluster, where F's roots crowd: the solution may sit on
// a fold, and is offered as nearly singular so that the last stage looks.
void polishBranch(const PoseMatrix& T, const WristProblem& p, double q1, int branch,
                  detail::SolutionSet& set) noexcept {
  const detail::BranchPoint start = detail::solveBranch(p, q1, detail::cosine(q1), detail::sine(q1),
                                                        branch & 1 ? -1 : 1, branch & 2 ? -1 : 1, true);
  const detail::Polished polished = detail::polishJoints(T, start.q, false);
  set.offer(polished.q, polished.residual, 0.0);
}

// Where between lo and hi the band's edge (c4^2 = 0) or the elbows' (a zero
// discriminant) lies.
double domainEdge(const WristProblem& p, double lo, double hi, bool band) noexcept {
  auto quantity = [&](double q1) {
    const detail::BranchDomain d = detail::branchDomain(p, detail::cosine(q1), detail::sine(q1));
    return band ? d.c4sq : d.elbow;
  };
  return illinoisRoot(quantity, lo, quantity(lo), hi, quantity(hi));
}

// A branch's value dips towards zero between lo and hi without changing sign
// at the samples: two roots may lie between them, closer than the samples.
// The dip's extremum is searched (golden section); if the value changes sign
// there both roots are bracketed, otherwise the extremum (a double root, up
// to rounding) is polished.
void resolveDip(const PoseMatrix& T, const WristProblem& p, int branch, double lo, double mid, double hi,
                double midValue, detail::SolutionSet& set) noexcept {
  const double sign = midValue > 0.0 ? 1.0 : -1.0;
  constexpr double kGolden = 0.3819660112501051;
  double a = lo, b = hi;
  double x = mid, fx = sign * midValue;
  for (int i = 0; i < 80 && b - a > 1e-13; ++i) {
    const double u = x - a > b - x ? x - kGolden * (x - a) : x + kGolden * (b - x);
    const double fu = sign * branchValue(p, u, branch);
    if (fu < 0.0) {  // a sign change: a root on either side of u
      const double flo = branchValue(p, lo, branch), fhi = branchValue(p, hi, branch);
      polishBranch(T, p, branchRoot(p, branch, lo, flo, u, sign * fu), branch, set);
      polishBranch(T, p, branchRoot(p, branch, u, sign * fu, hi, fhi), branch, set);
      return;
    }
    if (fu < fx) {
      if (u < x) b = x; else a = x;
      x = u;
      fx = fu;
    } else {
      if (u < x) a = u; else b = u;
    }
  }
  polishBranch(T, p, x, branch, set);
}

// A branch holding one value at a sample and both its neighbours is flat
// there, not dipping. Beyond the band (|s4| > 1) the branches are evaluated
// at c4 = 0 and equal -s4 * beta; with the approach vertical (beta = 0, the
// zero pose among others) that is exactly 0 at every sample, and each one
// taken for a dip cost a search and a failing polish (milliseconds per pose).
bool flatAt(const double* value, int i) noexcept {
  return value[i] == value[i - 1] && value[i] == value[i + 1];
}

// Where F cannot separate its roots, each branch is searched by itself: its
// value a . u5 is known to a few ulps, F's to far less. Sign changes on a
// fine grid are refined; a local minimum of |value| near zero (two roots
// touching) is polished from where it lies.
void scanCluster(const PoseMatrix& T, const WristProblem& p, double lo, double hi,
                 detail::SolutionSet& set) noexcept {
  constexpr int kUniform = 129;
  constexpr int kEdgeSamples = 48;  // per edge, half on either side
  // Where the wrist band and an elbow edge cross, three or four edges can
  // lie within a few samples of each other.
  constexpr int kMostEdges = 6;
  constexpr int kMostSamples = kUniform + kMostEdges * (kEdgeSamples + 2);
  // The cluster's ends are only as sharp as F's values: the margin takes in
  // branch roots just beyond them.
  const double margin = 1e-4;
  const double width = hi - lo + 2.0 * margin;
  // About 3e-5 apart, 17 to 129 samples; closer roots show as dips.
  const int uniform = width < 16 * 3e-5 ? 17 : (width > 128 * 3e-5 ? kUniform : 1 + int(width / 3e-5));
  const double from = lo - margin, step = width / (uniform - 1);
  double x[kMostSamples], v[4][kMostSamples];
  int domain[kUniform];
  int kSamples = 0;
  // The uniform samples' cosines and sines by rotation through the step.
  double c1 = detail::cosine(from), s1 = detail::sine(from);
  const double cStep = detail::cosine(step), sStep = detail::sine(step);
  auto evaluateAt = [&](int i, double c, double s) {
    double values[4];
    detail::branchValues(p, c, s, values);
    for (int b = 0; b < 4; ++b) v[b][i] = values[b];
  };
  for (int i = 0; i < uniform; ++i) {
    x[kSamples] = from + i * step;
    evaluateAt(kSamples, c1, s1);
    const detail::BranchDomain d = detail::branchDomain(p, c1, s1);
    domain[i] = (d.c4sq >= 0.0 ? 1 : 0) | (d.elbow >= 0.0 ? 2 : 0);
    ++kSamples;
    const double cn = c1 * cStep - s1 * sStep;
    s1 = s1 * cStep + c1 * sStep;
    c1 = cn;
  }
  // At an edge where two branches meet (|s4| = 1: the signs of c4; a zero
  // elbow discriminant: the elbows) each branch behaves like a square root
  // of the distance to the edge, and two roots can lie anywhere between
  // the edge and the next sample: samples at distances shrinking
  // geometrically towards the edge (by 4 each, to far below 1e-16) separate
  // them.
  // Both sides are sampled.
  int edges = 0;
  for (int i = 0; i + 1 < uniform && edges < kMostEdges; ++i) {
    const int changed = domain[i] ^ domain[i + 1];
    // The band's edge and an elbow edge may both lie between two samples.
    for (int kind = 1; kind <= 2 && edges < kMostEdges; ++kind) {
      if (!(changed & kind)) continue;
      const double edge = domainEdge(p, x[i], x[i + 1], kind == 1);
      double d = step;
      for (int k = 1; k <= kEdgeSamples / 2; ++k, d *= 0.25) {
        x[kSamples++] = edge + d;
        x[kSamples++] = edge - d;
      }
      x[kSamples++] = edge;
      ++edges;
    }
  }
  // In order: the few edge samples among themselves (insertion sort), then
  // merged with the uniform ones, which go first where two are equal.
  for (int i = uniform + 1; i < kSamples; ++i) {
    const double xi = x[i];
    int j = i;
    for (; j > uniform && x[j - 1] > xi; --j) x[j] = x[j - 1];
    x[j] = xi;
  }
  for (int i = uniform; i < kSamples; ++i) evaluateAt(i, detail::cosine(x[i]), detail::sine(x[i]));
  if (kSamples > uniform) {
    double mx[kMostSamples], mv[4][kMostSamples];
    for (int k = 0, u = 0, e = uniform; k < kSamples; ++k) {
      const int from = e == kSamples || (u < uniform && !(x[u] > x[e])) ? u++ : e++;
      mx[k] = x[from];
      for (int b = 0; b < 4; ++b) mv[b][k] = v[b][from];
    }
    for (int k = 0; k < kSamples; ++k) {
      x[k] = mx[k];
      for (int b = 0; b < 4; ++b) v[b][k] = mv[b][k];
    }
  }
  for (int b = 0; b < 4; ++b)
    for (int i = 0; i < kSamples; ++i) {
      if (i + 1 < kSamples && (v[b][i] > 0.0) != (v[b][i + 1] > 0.0)) {
        polishBranch(T, p, branchRoot(p, b, x[i], v[b][i], x[i + 1], v[b][i + 1]), b, set);
      } else if (i > 0 && i + 1 < kSamples && magnitude(v[b][i]) <= magnitude(v[b][i - 1]) &&
                 magnitude(v[b][i]) <= magnitude(v[b][i + 1]) && magnitude(v[b][i]) < kBranchAtCluster &&
                 (v[b][i - 1] > 0.0) == (v[b][i] > 0.0) && !flatAt(v[b], i)) {
        resolveDip(T, p, b, x[i - 1], x[i], x[i + 1], v[b][i], set);
      } else if ((i == 0 || i + 1 == kSamples) && kSamples > 1 && magnitude(v[b][i]) < kBranchAtCluster) {
        // Still falling at an end of the scan: the dip lies beyond it, within
        // a step.
        const int in = i == 0 ? 1 : i - 1;
        if (magnitude(v[b][i]) < magnitude(v[b][in]) && (v[b][in] > 0.0) == (v[b][i] > 0.0)) {
          const double out = x[i] + (x[i] - x[in]);
          const double lo = i == 0 ? out : x[in], hi = i == 0 ? x[in] : out;
          resolveDip(T, p, b, lo, x[i], hi, v[b][i], set);
        }
      }
    }
}

// max |RᵀR − I| of T's rotation block.
double rotationDefect(const PoseMatrix& T) noexcept {
  double worst = 0.0;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double dot = 0.0;
      for (int k = 1; k <= 3; ++k) dot += T(k, i) * T(k, j);
      const double d = magnitude(dot - (i == j ? 1.0 : 0.0));
      if (d > worst) worst = d;
    }
  return worst;
}

// T with its rotation block replaced by the nearest rotation (the polar
// factor, by Newton's iteration R <- (R + R^-T)/2, which converges
// quadratically from a block this close to orthonormal).
PoseMatrix nearestProperPose(const PoseMatrix& T) noexcept {
  PoseMatrix n = T;
  for (int it = 0; it < 8; ++it) {
    double m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = n(i + 1, j + 1);
    // Cofactors: R^-T = cof(R) / det R.
    double cof[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        cof[i][j] = m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1];
      }
    const double det = m[0][0] * cof[0][0] + m[0][1] * cof[0][1] + m[0][2] * cof[0][2];
    double change = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const double next = 0.5 * (m[i][j] + cof[i][j] / det);
        change = magnitude(next - m[i][j]) > change ? magnitude(next - m[i][j]) : change;
        n(i + 1, j + 1) = next;
      }
    if (change <= 1e-17) break;
  }
  return n;
}

JointSolutions solveProper(const PoseMatrix& T, const JointVector* reference) noexcept {
  const WristProblem p = detail::makeWristProblem(T);
  detail::SolutionSet set;

  if (isFreeJoint1(p)) {
    // The family's members at the pinned q1 stand for it; the search below
    // adds every solution off the family (the other branches'). Within the
    // tolerance but too far off the family for q1 to stay put under the
    // residual bound, nothing is pinned and the search finds all.
    solveAt(T, p, reference ? reference->q1 : 0.0, 1.0, true, set);
    set.holdFamily();
  }

  double noise = 0.0;
  const detail::TrigPolynomial poly = detail::reducePose(p, noise);
  const detail::TrigRoots roots = detail::findRealRoots(poly, detail::SearchBand{p.w[0], p.w[1]}, noise);
  for (int i = 0; i < roots.count; ++i) {
    if (roots.root[i].cluster) scanCluster(T, p, roots.root[i].lo, roots.root[i].hi, set);
    else solveAt(T, p, roots.root[i].lo, kBranchAtRoot, false, set);
  }
  return set.finish(T, reference);
}

// checkPose's verdict, and the rotation's defect max |RᵀR − I| where the
// entries are finite (one computation serves both).
PoseCheck inspectPose(const PoseMatrix& T, double& defect) noexcept {
  defect = 0.0;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) {
      const double v = T(r, c);
      if (!(v - v == 0.0)) return PoseCheck{PoseDefect::nonFinite, v, r, c};
    }
  defect = rotationDefect(T);
  if (defect > kRotationTolerance) return PoseCheck{PoseDefect::notOrthonormal, defect, 0, 0};
  const double det = T(1, 1) * (T(2, 2) * T(3, 3) - T(3, 2) * T(2, 3)) -
                     T(1, 2) * (T(2, 1) * T(3, 3) - T(3, 1) * T(2, 3)) +
                     T(1, 3) * (T(2, 1) * T(3, 2) - T(3, 1) * T(2, 2));
  if (det <= 0.0) return PoseCheck{PoseDefect::notProperRotation, det, 0, 0};
  return {};
}

JointSolutions solve(const PoseMatrix& T, const JointVector* reference) noexcept {
  double defect;
  if (inspectPose(T, defect).defect != PoseDefect::none) return {};
  if (!(defect > kExactRotation)) return solveProper(T, reference);
  // The solutions of the nearest proper pose, each residual against T as
  // given.
  JointSolutions s = solveProper(nearestProperPose(T), reference);
  for (int k = 0; k < s.count; ++k) s.residual[k] = detail::poseResidual(computeEndEffectorPose(s.q[k]), T);
  return s;
}

}  // namespace

PoseCheck checkPose(const PoseMatrix& T) noexcept {
  double defect;
  return inspectPose(T, defect);
}

JointSolutions computeJointSolutions(const PoseMatrix& T) noexcept { return solve(T, nullptr); }

JointSolutions computeJointSolutions(const PoseMatrix& T, const JointVector& reference) noexcept {
  return solve(T, &reference);
}

}  // namespace armkin
