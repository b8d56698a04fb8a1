#include "detail/joint_polish.hpp"

#include <armkin/jacobian.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/joint_terms.hpp>

#include <limits>

#include "detail/exact_arithmetic.hpp"

namespace armkin::detail {

namespace {

// Below this residual the joint angles are within about 1e-10 of the exact
// solution wherever |det J| >= 1e-4; a further step costs more than it gains.
constexpr double kConverged = 1e-14;
// Near a singular pose Newton converges only linearly (the error halves).
constexpr int kMaxSteps = 40;
// Largest step in any joint, so that a poor start cannot jump branches.
constexpr double kMaxStep = 0.25;

double magnitude(double v) noexcept { return v < 0.0 ? -v : v; }

// Solves J x = e in place by Gaussian elimination with full pivoting;
// pivots below 1e-13 of the first leave their unknown at 0 (a minimal step
// in the directions the Jacobian loses at a singular pose).
// Returns the smallest pivot taken over the first (0 when a pivot was left
// out): how near J is to singular.
double solveSingularSafe(double (&m)[6][6], double (&e)[6], double (&x)[6], bool keepQ1) noexcept {
  int col[6] = {0, 1, 2, 3, 4, 5};
  if (keepQ1)
    for (int r = 0; r < 6; ++r) m[r][0] = 0.0;
  int rank = 0;
  double first = 0.0, least = 0.0;
  for (int k = 0; k < 6; ++k) {
    int pr = k, pc = k;
    double best = -1.0;
    for (int r = k; r < 6; ++r)
      for (int c = k; c < 6; ++c)
        if (magnitude(m[r][col[c]]) > best) {
          best = magnitude(m[r][col[c]]);
          pr = r;
          pc = c;
        }
    if (k == 0) first = best;
    if (!(best > 1e-13 * first) || best == 0.0) break;
    least = best;
    if (pr != k) {
      for (int c = 0; c < 6; ++c) {
        const double t = m[k][c];
        m[k][c] = m[pr][c];
        m[pr][c] = t;
      }
      const double t = e[k];
      e[k] = e[pr];
      e[pr] = t;
    }
    const int tc = col[k];
    col[k] = col[pc];
    col[pc] = tc;
    const double pivot = m[k][col[k]];
    for (int r = k + 1; r < 6; ++r) {
      const double f = m[r][col[k]] / pivot;
      for (int c = k; c < 6; ++c) m[r][col[c]] -= f * m[k][col[c]];
      e[r] -= f * e[k];
    }
    ++rank;
  }
  for (int c = 0; c < 6; ++c) x[c] = 0.0;
  for (int k = rank - 1; k >= 0; --k) {
    double v = e[k];
    for (int c = k + 1; c < rank; ++c) v -= m[k][col[c]] * x[col[c]];
    x[col[k]] = v / m[k][col[k]];
  }
  return rank == (keepQ1 ? 5 : 6) && first > 0.0 ? least / first : 0.0;
}

}  // namespace

double poseResidual(const PoseMatrix& reached, const PoseMatrix& T) noexcept {
  double worst = 0.0;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) {
      const double d = magnitude(reached(r, c) - T(r, c));
      // NaN compares false: a NaN difference makes the residual NaN.
      if (!(d <= worst)) worst = d;
    }
  return worst;
}

Polished polishJoints(const PoseMatrix& T, const JointVector& start, bool keepQ1) noexcept {
  JointVector q = start;
  Polished best{start, std::numeric_limits<double>::infinity(), 1.0};
  double conditioning = 1.0;
  int stalled = 0;
  for (int step = 0;; ++step) {
    const JointTerms terms = computeJointTerms(q);
    const PoseMatrix P = computeEndEffectorPose(terms);
    const double residual = poseResidual(P, T);
    if (residual != residual) return best;  // NaN: nothing to polish
    const double previous = best.residual;
    if (residual < best.residual) {
      best = Polished{q, residual, conditioning};
      stalled = 0;
    } else if (++stalled == 4) {
      return best;  // four steps without progress
    }
    if (best.residual <= kConverged || step == kMaxSteps) return best;
    // Well within the bound and the last step did not even halve the residual:
    // rounding, not the angles, now sets it.
    if (best.residual <= 1e-13 && residual > 0.5 * previous) return best;

    const JacobianMatrix J = computeGeometricJacobian(terms);
    double m[6][6];
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 6; ++c) m[r][c] = J(r + 1, c + 1);
    // Position error, then the rotation that takes P's axes onto T's:
    // half the sum of the cross products of matching columns.
    double e[6];
    for (int i = 0; i < 3; ++i) e[i] = T(i + 1, 4) - P(i + 1, 4);
    e[3] = e[4] = e[5] = 0.0;
    for (int c = 1; c <= 3; ++c) {
      e[3] += 0.5 * (P(2, c) * T(3, c) - P(3, c) * T(2, c));
      e[4] += 0.5 * (P(3, c) * T(1, c) - P(1, c) * T(3, c));
      e[5] += 0.5 * (P(1, c) * T(2, c) - P(2, c) * T(1, c));
    }
    double dq[6];
    conditioning = solveSingularSafe(m, e, dq, keepQ1);
    if (conditioning < best.conditioning) best.conditioning = conditioning;
    double largest = 0.0;
    for (double d : dq)
      if (magnitude(d) > largest) largest = magnitude(d);
    const double scale = largest > kMaxStep ? kMaxStep / largest : 1.0;
    q.q1 += scale * dq[0];
    q.q2 += scale * dq[1];
    q.q3 += scale * dq[2];
    q.q4 += scale * dq[3];
    q.q5 += scale * dq[4];
    q.q6 += scale * dq[5];
  }
}

}  // namespace armkin::detail
