#include "detail/solution_set.hpp"

#include <armkin/jacobian.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "detail/exact_arithmetic.hpp"
#include "detail/joint_polish.hpp"
#include "detail/trig.hpp"

namespace armkin::detail {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

double magnitude(double v) noexcept { return v < 0.0 ? -v : v; }

const double* angles(const JointVector& q) noexcept { return &q.q1; }

// The double next to x in the direction of `to` (x != to), by its bits:
// the math library enters the kinematics only through detail/trig.hpp.
double nextToward(double x, double to) noexcept {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  if (x == 0.0) {
    bits = (to < 0.0 ? 0x8000000000000000u : 0u) | 1u;
  } else if ((to > x) == (x > 0.0)) {
    ++bits;  // away from zero
  } else {
    --bits;
  }
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

bool sameBits(const JointVector& a, const JointVector& b) noexcept {
  return std::memcmp(&a, &b, sizeof(JointVector)) == 0;
}

bool sameSolution(const JointVector& a, const JointVector& b) noexcept {
  const double* x = angles(a);
  const double* y = angles(b);
  for (int k = 0; k < 6; ++k) {
    const double d = magnitude(x[k] - y[k]);
    // Angles within a turn of each other differ by about 0 or 2*pi.
    if (d > kSameSolution && (d < kTwoPi - kSameSolution || d > kTwoPi + kSameSolution) &&
        magnitude(wrapNear(d, 0.0)) > kSameSolution)
      return false;
  }
  return true;
}

JointVector wrapAll(const JointVector& q, const JointVector* reference) noexcept {
  JointVector w;
  const double* from = angles(q);
  double* to = &w.q1;
  for (int k = 0; k < 6; ++k) to[k] = wrapNear(from[k], reference ? angles(*reference)[k] : 0.0);
  return w;
}

// Two columns of one valley: at a singular pose the solutions that meet
// there form a thin valley of near-solutions, and the candidates polished
// on it land a little apart (about 1e-6 at the zero pose). Columns closer
// than kValleyReach in every joint, joined by a straight path on which
// every point is as close to the pose as its rounding lets a solution be
// (kValleyResidual, about 50 ulps of an entry near 1), are one solution.
// Two exact solutions a fold apart (a pose moved 1e-8 off a singular one)
// have the residual rise far above that between them, and stay two.
constexpr double kValleyReach = 1e-4;
constexpr double kValleyResidual = 1e-14;
constexpr int kValleyPoints = 8;
// Candidates polished to one regular solution agree to about 1e-12 rad;
// merged candidates farther apart than this (3e-11 rad, squared) may lie
// on a fold's valley, or straddle the fold.
constexpr double kSpreadOfOne = 1e-21;
// A Newton step whose least pivot fell below this share of the first was
// taken at a nearly singular J.
constexpr double kNearlySingular = 1e-5;

bool within(const JointVector& a, const JointVector& b, double reach) noexcept {
  for (int k = 0; k < 6; ++k)
    if (!(magnitude(wrapNear(angles(a)[k] - angles(b)[k], 0.0)) <= reach)) return false;
  return true;
}

// b's angles the turn nearest a's.
JointVector nearestTurn(const JointVector& b, const JointVector& a) noexcept {
  JointVector r;
  for (int k = 0; k < 6; ++k) (&r.q1)[k] = angles(a)[k] + wrapNear(angles(b)[k] - angles(a)[k], 0.0);
  return r;
}

bool joinedByValley(const PoseMatrix& T, const JointVector& a, const JointVector& b) noexcept {
  if (!within(a, b, kValleyReach)) return false;
  const JointVector c = nearestTurn(b, a);
  for (int i = 1; i < kValleyPoints; ++i) {
    const double t = double(i) / kValleyPoints;
    JointVector q;
    for (int k = 0; k < 6; ++k) (&q.q1)[k] = angles(a)[k] + t * (angles(c)[k] - angles(a)[k]);
    if (!(poseResidual(computeEndEffectorPose(q), T) <= kValleyResidual)) return false;
  }
  return true;
}

// det J, up to a positive factor, from its factors: the shoulder
// A = 0.28 s2 + 0.245 s23, the elbow B = 0.245 s3 + 0.057 c3 c4 and the
// wrist's C = 0.057 c4 s2 (0.28 s3 s4 - 0.01 c4); det J = -0.28 (s5 A B +
// c5 C). Only its sign is used, which the factored form gets right where
// the 6x6 determinant is lost in rounding.
double determinantSign(const JointVector& q) noexcept {
  const double s2 = sine(q.q2), s3 = sine(q.q3), c3 = cosine(q.q3);
  const double s4 = sine(q.q4), c4 = cosine(q.q4), s5 = sine(q.q5), c5 = cosine(q.q5);
  const double s23 = sine(q.q2 - q.q3);
  const double a = 0.28 * s2 + 0.245 * s23;
  const double b = 0.245 * s3 + 0.057 * c3 * c4;
  const double c = 0.057 * c4 * s2 * (0.28 * s3 * s4 - 0.01 * c4);
  return -(s5 * a * b + c5 * c);
}

// Where det J changes sign on the straight path from a to b (its signs at
// the ends opposite): the fold where the valley's solutions meet.
JointVector foldBetween(const JointVector& a, double da, const JointVector& b) noexcept {
  double lo = 0.0, hi = 1.0;
  JointVector q = a;
  for (int i = 0; i < 60; ++i) {
    const double t = 0.5 * (lo + hi);
    for (int k = 0; k < 6; ++k) (&q.q1)[k] = angles(a)[k] + t * (angles(b)[k] - angles(a)[k]);
    const double d = determinantSign(q);
    if (d == 0.0) break;
    if ((d > 0.0) == (da > 0.0)) lo = t; else hi = t;
  }
  return q;
}

// q and a member of the free-q1 family differ by a turn of q1 that q6 takes
// up (axis 6 vertical too, either way up): q2 ... q5 agree, and so does
// q1 + q6 or q1 - q6.
bool onFamilyOf(const JointVector& q, const JointVector& member) noexcept {
  for (int k = 1; k < 5; ++k)
    if (!(magnitude(wrapNear(angles(q)[k] - angles(member)[k], 0.0)) <= kSameSolution)) return false;
  const double sum = wrapNear((q.q1 + q.q6) - (member.q1 + member.q6), 0.0);
  const double difference = wrapNear((q.q1 - q.q6) - (member.q1 - member.q6), 0.0);
  return magnitude(sum) <= kSameSolution || magnitude(difference) <= kSameSolution;
}

// J's direction of least stretch at q: inverse iteration on JᵀJ (a few
// steps suffice where J is nearly singular, the only place it is asked).
void leastStretch(const JointVector& q, double (&n)[6]) noexcept {
  const JacobianMatrix J = computeGeometricJacobian(q);
  double g[6][6];
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double sum = 0.0;
      for (int r = 1; r <= 6; ++r) sum += J(r, i + 1) * J(r, j + 1);
      g[i][j] = sum + (i == j ? 1e-20 : 0.0);
    }
  for (int k = 0; k < 6; ++k) n[k] = 1.0 / (k + 2);
  for (int it = 0; it < 4; ++it) {
    double m[6][7];
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 6; ++j) m[i][j] = g[i][j];
      m[i][6] = n[i];
    }
    for (int k = 0; k < 6; ++k) {
      int p = k;
      for (int r = k + 1; r < 6; ++r)
        if (magnitude(m[r][k]) > magnitude(m[p][k])) p = r;
      for (int c = 0; c < 7; ++c) {
        const double t = m[k][c];
        m[k][c] = m[p][c];
        m[p][c] = t;
      }
      if (m[k][k] == 0.0) return;
      for (int r = k + 1; r < 6; ++r) {
        const double f = m[r][k] / m[k][k];
        for (int c = k; c < 7; ++c) m[r][c] -= f * m[k][c];
      }
    }
    double norm = 0.0;
    for (int k = 5; k >= 0; --k) {
      double v = m[k][6];
      for (int c = k + 1; c < 6; ++c) v -= m[k][c] * n[c];
      n[k] = v / m[k][k];
    }
    for (int k = 0; k < 6; ++k) norm += n[k] * n[k];
    norm = std::sqrt(norm);
    if (!(norm > 0.0)) return;
    for (int k = 0; k < 6; ++k) n[k] /= norm;
  }
}

// A column on a fold's valley, whose pose cannot tell it from the fold
// (every point between meets kValleyResidual), moved onto the fold: where
// det J changes sign along J's direction of least stretch. Unchanged where
// det J is not small, or no such point lies within 1e-5 rad.
JointVector ontoFold(const PoseMatrix& T, const JointVector& q) noexcept {
  const double d0 = determinantSign(q);
  if (!(magnitude(d0) < 1e-6) || d0 == 0.0) return q;
  double n[6];
  leastStretch(q, n);
  auto along = [&](double t) {
    JointVector p;
    for (int k = 0; k < 6; ++k) (&p.q1)[k] = angles(q)[k] + t * n[k];
    return p;
  };
  for (double h = 1e-8; h <= 1e-5; h *= 4.0) {
    for (double side : {1.0, -1.0}) {
      const JointVector far = along(side * h);
      const double d = determinantSign(far);
      if (!((d > 0.0) != (d0 > 0.0))) continue;
      const JointVector fold = foldBetween(q, d0, far);
      return joinedByValley(T, q, fold) && poseResidual(computeEndEffectorPose(fold), T) <= kValleyResidual
                 ? fold
                 : q;
    }
  }
  return q;
}

JointVector vectorOf(const double (&a)[6]) noexcept { return JointVector{a[0], a[1], a[2], a[3], a[4], a[5]}; }

void store(const JointVector& q, double (&a)[6]) noexcept {
  for (int k = 0; k < 6; ++k) a[k] = angles(q)[k];
}

}  // namespace

static_assert(sizeof(JointVector) == 6 * sizeof(double), "JointVector is six packed doubles");

double distanceSquared(const JointVector& a, const JointVector& b) noexcept {
  double sum = 0.0;
  for (int k = 0; k < 6; ++k) {
    const double d = angles(a)[k] - angles(b)[k];
    sum += d * d;
  }
  return sum;
}

bool lexicographicLess(const JointVector& a, const JointVector& b) noexcept {
  for (int k = 0; k < 6; ++k)
    if (angles(a)[k] != angles(b)[k]) return angles(a)[k] < angles(b)[k];
  return false;
}

double wrapNear(double x, double center) noexcept {
  if (x - center > -kPi && x - center <= kPi) return x;
  const double turns = (x - center) / kTwoPi;
  // Beyond any meaningful turn count no representative lies near center:
  // x's own in (-pi, pi] then (x itself when center is 0).
  if (!(magnitude(turns) < 1e15)) return center == 0.0 ? x : wrapNear(x, 0.0);
  const long long n = static_cast<long long>(turns < 0.0 ? turns - 0.5 : turns + 0.5);
  double r = x - static_cast<double>(n) * kTwoPi;
  while (r - center > kPi) r -= kTwoPi;
  while (r - center <= -kPi) r += kTwoPi;
  // The last step rounds: it may leave r an ulp past center + pi, and the
  // other turn is then an ulp short of center - pi. The double next to it,
  // inside.
  while (r - center > kPi) r = nextToward(r, center);
  return r;
}

void SolutionSet::offer(const JointVector& q, double residual, double conditioning) noexcept {
  if (!(residual <= kResidualBound)) return;
  for (int i = 0; i < family_; ++i)
    if (onFamilyOf(q, q_[i])) return;
  for (int i = 0; i < count_; ++i)
    if (sameSolution(q_[i], q)) {
      const JointVector first = vectorOf(first_[i]);
      const double spread = distanceSquared(nearestTurn(q, first), first);
      if (spread > spread_[i]) {
        spread_[i] = spread;
        store(q, farthest_[i]);
      }
      if (conditioning < conditioning_[i]) conditioning_[i] = conditioning;
      if (residual < residual_[i]) {
        q_[i] = q;
        residual_[i] = residual;
      }
      return;
    }
  if (count_ < kCapacity) {
    q_[count_] = q;
    residual_[count_] = residual;
    store(q, first_[count_]);
    store(q, farthest_[count_]);
    spread_[count_] = 0.0;
    conditioning_[count_] = conditioning;
    ++count_;
  }
}

// The fold of a column, or of a valley of columns, where it lies within
// the pose's rounding of one; `on` is left as it is otherwise.
//   members: the columns of the valley (their indices into `q`);
//   candidates: for each, the first and the farthest candidate merged into
//   it (at a fold they may straddle it).
bool SolutionSet::foldOf(const PoseMatrix& T, const JointVector* q, const int* members, int count,
                         JointVector& on) const noexcept {
  const JointVector& anchor = q[members[0]];
  JointVector centre;
  double sum[6] = {};
  for (int m = 0; m < count; ++m) {
    const JointVector v = nearestTurn(q[members[m]], anchor);
    for (int k = 0; k < 6; ++k) sum[k] += angles(v)[k];
  }
  for (int k = 0; k < 6; ++k) (&centre.q1)[k] = sum[k] / count;
  // Points known to lie on the valley: the columns and what merged into them.
  JointVector points[2 * kCapacity];
  int n = 0;
  for (int m = 0; m < count; ++m) {
    const int i = members[m];
    points[n++] = nearestTurn(q[i], anchor);
    if (spread_[i] > kSpreadOfOne) {
      points[n++] = nearestTurn(vectorOf(first_[i]), anchor);
      points[n++] = nearestTurn(vectorOf(farthest_[i]), anchor);
    }
  }
  // The fold: where det J changes sign between the two points farthest
  // apart that have opposite signs; the valley's mean without one.
  double widest = -1.0, sign[2 * kCapacity];
  for (int a = 0; a < n; ++a) sign[a] = determinantSign(points[a]);
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      const double apart = distanceSquared(points[a], points[b]);
      if (((sign[a] > 0.0 && sign[b] < 0.0) || (sign[a] < 0.0 && sign[b] > 0.0)) && apart > widest) {
        widest = apart;
        centre = foldBetween(points[a], sign[a], points[b]);
      }
    }
  if (widest < 0.0 && count == 1) centre = ontoFold(T, centre);
  if (!(poseResidual(computeEndEffectorPose(centre), T) <= kResidualBound)) return false;
  on = centre;
  return true;
}

JointSolutions SolutionSet::finish(const PoseMatrix& T, const JointVector* reference) const noexcept {
  JointSolutions s;
  int index[kCapacity];
  JointVector wrapped[kCapacity];
  double key[kCapacity];
  double residual[kCapacity];
  int kept = 0;
  for (int i = 0; i < count_; ++i) {
    wrapped[i] = wrapAll(q_[i], reference);
    residual[i] = !sameBits(wrapped[i], q_[i]) ? poseResidual(computeEndEffectorPose(wrapped[i]), T) : residual_[i];
    if (!(residual[i] <= kResidualBound)) {
      // Far from zero the angles are coarser: polish the representative
      // itself; where even that cannot meet the bound (a reference beyond
      // about 1e4 rad) the solution keeps its representative in (-pi, pi].
      const Polished again = polishJoints(T, wrapped[i], false);
      if (again.residual <= kResidualBound && sameBits(wrapAll(again.q, reference), again.q)) {
        wrapped[i] = again.q;
        residual[i] = again.residual;
      } else {
        wrapped[i] = wrapAll(q_[i], nullptr);
        residual[i] = poseResidual(computeEndEffectorPose(wrapped[i]), T);
      }
    }
    if (!(residual[i] <= kResidualBound)) continue;
    // A polish at the representative may bring two solutions within the
    // merge distance (near a singular pose, where they are ill-conditioned):
    // the merge rule again, on what is returned.
    int same = 0;
    while (same < kept && !sameSolution(wrapped[index[same]], wrapped[i])) ++same;
    if (same == kept) {
      index[kept++] = i;
    } else if (residual[i] < residual[index[same]]) {
      index[same] = i;
    }
  }

  // At a singular pose, one column per valley, on its fold where the pose
  // cannot tell the fold from the valley's columns; the valley's best
  // column otherwise. Only columns that show a singular pose are looked
  // at: a valley of two or more, candidates that spread, or a Newton step
  // at a nearly singular J.
  int group[kCapacity];
  for (int g = 0; g < kept; ++g) group[g] = g;
  for (int g = 0; g < kept; ++g)
    for (int h = g + 1; h < kept; ++h)
      if (group[h] == h && joinedByValley(T, wrapped[index[g]], wrapped[index[h]])) group[h] = group[g];
  int joined = 0;
  for (int g = 0; g < kept; ++g) {
    if (group[g] != g) continue;
    int members[kCapacity], count = 0, best = index[g];
    bool singular = false;
    for (int h = g; h < kept; ++h) {
      if (group[h] != g) continue;
      const int i = index[h];
      members[count++] = i;
      if (residual[i] < residual[best]) best = i;
      singular = singular || spread_[i] > kSpreadOfOne || conditioning_[i] < kNearlySingular;
    }
    JointVector on;
    if ((count > 1 || singular) && foldOf(T, wrapped, members, count, on)) {
      on = wrapAll(on, reference);
      const double r = poseResidual(computeEndEffectorPose(on), T);
      if (r <= kResidualBound) {
        wrapped[best] = on;
        residual[best] = r;
      }
    }
    // Two valleys placed on one fold are one solution: the merge rule once
    // more, on the placed columns.
    int same = 0;
    while (same < joined && !sameSolution(wrapped[index[same]], wrapped[best])) ++same;
    if (same == joined) {
      index[joined++] = best;
    } else if (residual[best] < residual[index[same]]) {
      index[same] = best;
    }
  }
  kept = joined;
  for (int k = 0; k < kept; ++k) key[index[k]] = reference ? distanceSquared(wrapped[index[k]], *reference) : 0.0;

  // Insertion sort: at most a few dozen entries.
  for (int i = 1; i < kept; ++i) {
    const int v = index[i];
    int j = i;
    for (; j > 0; --j) {
      const int u = index[j - 1];
      const bool before = reference ? (key[v] < key[u] ||
                                       (key[v] == key[u] && lexicographicLess(wrapped[v], wrapped[u])))
                                    : lexicographicLess(wrapped[v], wrapped[u]);
      if (!before) break;
      index[j] = u;
    }
    index[j] = v;
  }
  s.count = kept < kMaxJointSolutions ? kept : kMaxJointSolutions;
  for (int i = 0; i < s.count; ++i) {
    s.q[i] = wrapped[index[i]];
    s.residual[i] = residual[index[i]];
  }
  return s;
}

}  // namespace armkin::detail
