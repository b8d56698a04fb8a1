// reference_search.hpp — every solution of a pose found independently of the
// solver: Newton's method from many seeds on the arm's Denavit–Hartenberg
// chain (its own forward kinematics and Jacobian, in long double), the
// converged points merged, then each confirmed to a residual of about 1e-16.
//
// A reference solution the solver "missed" lies more than 1e-6 rad from
// every returned column and is separated from the nearest one by a rise of
// the residual above 1e-12 on the straight path between them: two columns
// of one flat valley at a singular pose are one solution, not a miss.
#pragma once

#include <armkin/joint_vector.hpp>
#include <armkin/pose.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace reference_search {

using Real = long double;

struct Frame {
  Real r[3][3];
  Real p[3];
};

// The chain: link k is Rot_z(theta_k) Trans_z(d_k) Trans_x(a_k) Rot_x(alpha_k).
// frames[k] is the frame after link k (frames[0] the base).
inline void chain(const Real (&q)[6], Frame (&frames)[7]) {
  const Real pi = 3.141592653589793238462643383279502884L;
  const Real theta[6] = {q[0], q[1] + pi / 2, q[2] + pi / 2, q[3] + pi / 2, q[4], q[5] - pi / 2};
  const Real d[6] = {0.2433L, 0.03L, 0.02L, 0.245L, 0.057L, 0.235L};
  const Real a[6] = {0, 0.28L, 0, 0, 0, 0};
  const Real alpha[6] = {pi / 2, pi, pi / 2, pi / 2, -pi / 2, 0};
  Frame f{};
  for (int i = 0; i < 3; ++i) f.r[i][i] = 1;
  frames[0] = f;
  for (int k = 0; k < 6; ++k) {
    const Real ct = std::cos(theta[k]), st = std::sin(theta[k]);
    const Real ca = std::cos(alpha[k]), sa = std::sin(alpha[k]);
    const Real link[3][3] = {{ct, -st * ca, st * sa}, {st, ct * ca, -ct * sa}, {0, sa, ca}};
    const Real offset[3] = {a[k] * ct, a[k] * st, d[k]};
    Frame n{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        for (int m = 0; m < 3; ++m) n.r[i][j] += f.r[i][m] * link[m][j];
      n.p[i] = f.p[i];
      for (int m = 0; m < 3; ++m) n.p[i] += f.r[i][m] * offset[m];
    }
    f = n;
    frames[k + 1] = f;
  }
}

// Largest entry difference from T over T(1:3, 1:4).
inline Real residual(const armkin::PoseMatrix& T, const Real (&q)[6]) {
  Frame frames[7];
  chain(q, frames);
  Real worst = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) worst = std::max(worst, std::fabs(frames[6].r[i][j] - Real(T(i + 1, j + 1))));
    worst = std::max(worst, std::fabs(frames[6].p[i] - Real(T(i + 1, 4))));
  }
  return worst;
}

// Newton on (position error, rotation error) with the chain's geometric
// Jacobian; true when the residual falls to `bound`.
inline bool converge(const armkin::PoseMatrix& T, Real (&q)[6], Real bound, int iterations) {
  for (int it = 0; it < iterations; ++it) {
    Frame frames[7];
    chain(q, frames);
    const Frame& e = frames[6];
    Real a[6][7];
    for (int k = 0; k < 6; ++k) {
      const Real* z = nullptr;
      Real axis[3] = {frames[k].r[0][2], frames[k].r[1][2], frames[k].r[2][2]};
      z = axis;
      const Real arm[3] = {e.p[0] - frames[k].p[0], e.p[1] - frames[k].p[1], e.p[2] - frames[k].p[2]};
      a[0][k] = z[1] * arm[2] - z[2] * arm[1];
      a[1][k] = z[2] * arm[0] - z[0] * arm[2];
      a[2][k] = z[0] * arm[1] - z[1] * arm[0];
      for (int i = 0; i < 3; ++i) a[3 + i][k] = z[i];
    }
    Real worst = 0;
    for (int i = 0; i < 3; ++i) {
      a[i][6] = Real(T(i + 1, 4)) - e.p[i];
      worst = std::max(worst, std::fabs(a[i][6]));
      for (int j = 0; j < 3; ++j) worst = std::max(worst, std::fabs(e.r[i][j] - Real(T(i + 1, j + 1))));
    }
    if (worst <= bound) return true;
    // Rotation error: half the sum of the columns' cross products.
    for (int i = 3; i < 6; ++i) a[i][6] = 0;
    for (int c = 0; c < 3; ++c) {
      const Real P[3] = {e.r[0][c], e.r[1][c], e.r[2][c]};
      const Real G[3] = {Real(T(1, c + 1)), Real(T(2, c + 1)), Real(T(3, c + 1))};
      a[3][6] += (P[1] * G[2] - P[2] * G[1]) / 2;
      a[4][6] += (P[2] * G[0] - P[0] * G[2]) / 2;
      a[5][6] += (P[0] * G[1] - P[1] * G[0]) / 2;
    }
    // Least squares through the normal equations with a small damping, so
    // that Newton still moves at a singular configuration.
    Real m[6][7];
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 7; ++j) {
        Real s = 0;
        for (int r = 0; r < 6; ++r) s += a[r][i] * a[r][j];
        m[i][j] = s + (i == j ? Real(1e-24L) : Real(0));
      }
    for (int k = 0; k < 6; ++k) {
      int p = k;
      for (int r = k + 1; r < 6; ++r)
        if (std::fabs(m[r][k]) > std::fabs(m[p][k])) p = r;
      if (m[p][k] == 0) return false;
      for (int c = 0; c < 7; ++c) std::swap(m[k][c], m[p][c]);
      for (int r = k + 1; r < 6; ++r) {
        const Real f = m[r][k] / m[k][k];
        for (int c = k; c < 7; ++c) m[r][c] -= f * m[k][c];
      }
    }
    Real dq[6], largest = 0;
    for (int k = 5; k >= 0; --k) {
      Real v = m[k][6];
      for (int c = k + 1; c < 6; ++c) v -= m[k][c] * dq[c];
      dq[k] = v / m[k][k];
      largest = std::max(largest, std::fabs(dq[k]));
    }
    const Real scale = largest > 0.5L ? 0.5L / largest : 1;
    for (int k = 0; k < 6; ++k) q[k] += scale * dq[k];
  }
  return residual(T, q) <= bound;
}

inline double wrapped(Real x) {
  const Real twoPi = 6.283185307179586476925286766559L;
  Real r = std::fmod(x, twoPi);
  if (r > twoPi / 2) r -= twoPi;
  if (r <= -twoPi / 2) r += twoPi;
  return double(r);
}

inline double distance(const armkin::JointVector& a, const armkin::JointVector& b) {
  const double* x = &a.q1;
  const double* y = &b.q1;
  double worst = 0;
  for (int k = 0; k < 6; ++k) worst = std::max(worst, std::fabs(std::remainder(x[k] - y[k], 6.283185307179586)));
  return worst;
}

// Distinct solutions (1e-6 rad apart in some joint), angles in (-pi, pi].
inline std::vector<armkin::JointVector> solve(const armkin::PoseMatrix& T, int seeds, std::mt19937_64& rng) {
  std::vector<armkin::JointVector> found;
  std::uniform_real_distribution<double> u(-3.141592653589793, 3.141592653589793);
  for (int i = 0; i < seeds; ++i) {
    Real q[6];
    for (Real& v : q) v = u(rng);
    if (!converge(T, q, 1e-13L, 60)) continue;
    // Confirmed: in a flat valley near a singular pose Newton stalls at a
    // small residual away from any solution; a solution reaches about 1e-16.
    if (!converge(T, q, 4e-16L, 100)) continue;
    const armkin::JointVector v{wrapped(q[0]), wrapped(q[1]), wrapped(q[2]),
                                wrapped(q[3]), wrapped(q[4]), wrapped(q[5])};
    bool known = false;
    for (const armkin::JointVector& f : found) known = known || distance(f, v) <= 1e-6;
    if (!known) found.push_back(v);
  }
  return found;
}

// Where joint 1 is free (W on axis 1 and the approach vertical, each to
// 1e-9: the solver's tolerance) one column stands for its family: r and c
// differ by a turn of q1 that q6 takes up.
inline bool freeJoint1(const armkin::PoseMatrix& T) {
  const double wx = T(1, 4) - 0.235 * T(1, 3), wy = T(2, 4) - 0.235 * T(2, 3);
  return std::hypot(wx, wy) <= 1e-9 && std::hypot(T(1, 3), T(2, 3)) <= 1e-9;
}

inline bool sameFamily(const armkin::JointVector& r, const armkin::JointVector& c) {
  const double* x = &r.q1;
  const double* y = &c.q1;
  const double twoPi = 6.283185307179586;
  for (int k = 1; k < 5; ++k)
    if (std::fabs(std::remainder(x[k] - y[k], twoPi)) > 1e-6) return false;
  return std::fabs(std::remainder((r.q1 + r.q6) - (c.q1 + c.q6), twoPi)) <= 1e-6 ||
         std::fabs(std::remainder((r.q1 - r.q6) - (c.q1 - c.q6), twoPi)) <= 1e-6;
}

// Whether a and b are separated by a rise of the residual above `bound`:
// on the straight path between them (angles the short way round), and on
// the curve that path projects to. At a degenerate fold the near-solutions
// form a curved valley, flat to rounding over 1e-5 rad: a chord across it
// rises, but each point of the chord, taken by Newton onto the valley,
// lands within the bound and near the chord, and a and b (at most 1e-4
// rad apart) are one solution.
inline bool separated(const armkin::PoseMatrix& T, const armkin::JointVector& a, const armkin::JointVector& b,
                      double bound = 1e-12) {
  const double* x = &a.q1;
  const double* y = &b.q1;
  Real chord = 0;
  for (int k = 0; k < 6; ++k) chord = std::max(chord, std::fabs(Real(std::remainder(y[k] - x[k], 6.283185307179586))));
  bool rises = false;
  for (int i = 1; i < 64 && !rises; ++i) {
    Real q[6];
    for (int k = 0; k < 6; ++k) q[k] = x[k] + Real(i) / 64 * std::remainder(y[k] - x[k], 6.283185307179586);
    rises = residual(T, q) > bound;
  }
  // Only across a valley's width: solutions farther apart than 1e-4 rad
  // are told apart by the chord alone. Two isolated solutions close
  // together draw Newton from every point of the chord to one of them; a
  // valley holds near-solutions all along, where the chord's points land.
  if (!rises || chord > 1e-4) return rises;
  Real qa[6], qb[6];
  for (int k = 0; k < 6; ++k) qa[k] = x[k], qb[k] = x[k] + std::remainder(y[k] - x[k], 6.283185307179586);
  auto apart = [](const Real* u, const Real* v) {
    Real worst = 0;
    for (int k = 0; k < 6; ++k) worst = std::max(worst, std::fabs(u[k] - v[k]));
    return worst;
  };
  int between = 0;
  for (int i = 1; i < 16; ++i) {
    Real q[6];
    for (int k = 0; k < 6; ++k) q[k] = qa[k] + Real(i) / 16 * (qb[k] - qa[k]);
    if (!converge(T, q, Real(bound), 30)) return true;
    if (apart(q, qa) > chord / 8 && apart(q, qb) > chord / 8 && apart(q, qa) < 2 * chord) ++between;
  }
  return between < 4;
}

}  // namespace reference_search
