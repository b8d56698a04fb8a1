#include "detail/solution_set.hpp"

#include <cstdint>
#include <cstring>

#include "detail/exact_arithmetic.hpp"
#include "detail/joint_polish.hpp"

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

}  // namespace

static_assert(sizeof(JointVector) == 6 * sizeof(double), "JointVector is six packed doubles");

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

void SolutionSet::offer(const JointVector& q, double residual) noexcept {
  if (!(residual <= kResidualBound)) return;
  for (int i = 0; i < count_; ++i)
    if (sameSolution(q_[i], q)) {
      if (residual < residual_[i]) {
        q_[i] = q;
        residual_[i] = residual;
      }
      return;
    }
  if (count_ < kCapacity) {
    q_[count_] = q;
    residual_[count_] = residual;
    ++count_;
  }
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
    key[i] = reference ? distanceSquared(wrapped[i], *reference) : 0.0;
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
