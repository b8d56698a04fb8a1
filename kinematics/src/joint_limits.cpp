/*
 * Fits the solver's columns to per-joint limits. computeJointSolutionsWithin solves the pose, and
 * for each column gives every limited joint every representative of its angle within the range. It
 * forms all combinations of those choices and certifies again each combination that moved,
 * polishing where the residual misses kResidualBound. It then orders the result nearest the
 * reference, or ascending. A joint counts as unlimited only with the pair (-Inf, +Inf);
 * checkLimits classifies any other pair.
 */
#include <armkin/joint_limits.hpp>

#include <algorithm>
#include <cmath>

#include "detail/exact_arithmetic.hpp"
#include "detail/joint_polish.hpp"
#include "detail/solution_set.hpp"

namespace armkin {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kInfinity = HUGE_VAL;

double* angles(JointVector& q) noexcept { return &q.q1; }
const double* angles(const JointVector& q) noexcept { return &q.q1; }

// The representatives b + 2*pi*m of angle b in [lower, upper] (at most 3 for
// a span of 4*pi), ascending.
int representatives(double b, double lower, double upper, double (&out)[4]) noexcept {
  // The search starts at m = first - 1 as a margin against rounding in the ceil. Example: b = 0.5,
  // lower = -7, upper = 7 gives first = ceil(-7.5 / 2pi) = -1. Then m = -2 to 2 yields -5.78, 0.5
  // and 6.78, so 3 values.
  const double base = detail::wrapNear(b, 0.0);
  const double first = std::ceil((lower - base) / kTwoPi);
  int n = 0;
  for (double m = first - 1.0; m <= first + 3.0 && n < 4; m += 1.0) {
    const double v = base + m * kTwoPi;
    if (v >= lower && v <= upper) out[n++] = v;
  }
  return n;
}

bool withinLimits(const JointVector& q, const JointLimits& limits) noexcept {
  for (int j = 0; j < 6; ++j)
    if (isLimited(limits, j) && !(angles(q)[j] >= limits.lower[j] && angles(q)[j] <= limits.upper[j])) return false;
  return true;
}

// q's residual; where a representative's last bits miss the bound (far
// turns), a polish there, kept if it stays within the limits.
bool certify(const PoseMatrix& T, const JointLimits& limits, JointVector& q, double& residual) noexcept {
  // The forward pose at q is measured first; the polish only runs where the turned angles'
  // rounding pushes the residual past the bound.
  residual = detail::poseResidual(computeEndEffectorPose(q), T);
  if (residual <= kResidualBound) return true;
  const detail::Polished again = detail::polishJoints(T, q, false);
  // A polish that meets the bound but drifts outside any limited range rejects the combination
  // rather than returning an angle beyond the limits.
  if (!(again.residual <= kResidualBound) || !withinLimits(again.q, limits)) return false;
  q = again.q;
  residual = again.residual;
  return true;
}

}  // namespace

JointLimits unlimited() noexcept {
  JointLimits l;
  for (int j = 0; j < 6; ++j) {
    l.lower[j] = -kInfinity;
    l.upper[j] = kInfinity;
  }
  return l;
}

bool isLimited(const JointLimits& limits, int joint) noexcept {
  // Only the exact pair counts as unlimited; one infinite bound alone still counts as limited.
  return !(limits.lower[joint] == -kInfinity && limits.upper[joint] == kInfinity);
}

LimitsCheck checkLimits(const JointLimits& limits) noexcept {
  for (int j = 0; j < 6; ++j) {
    const double lo = limits.lower[j], hi = limits.upper[j];
    LimitsDefect d = LimitsDefect::none;
    if (lo != lo || hi != hi) {
      d = LimitsDefect::notANumber;
    } else if (lo == -kInfinity && hi == kInfinity) {
      continue;
    } else if (lo > hi) {
      d = LimitsDefect::reversed;
    } else if (!(lo - lo == 0.0) || !(hi - hi == 0.0)) {
      d = LimitsDefect::halfInfinite;
    } else if (lo < -kLimitMagnitude || hi > kLimitMagnitude) {
      d = LimitsDefect::tooFar;
    } else if (hi - lo > kMaxLimitSpan) {
      d = LimitsDefect::tooWide;
    }
    // Reports the first defective joint, numbered from 1, not from 0.
    if (d != LimitsDefect::none) return LimitsCheck{d, j + 1};
  }
  return {};
}

JointColumns computeJointSolutionsWithin(const PoseMatrix& T, const JointVector* reference,
                                         const JointLimits& limits) {
  const JointSolutions s = reference ? computeJointSolutions(T, *reference) : computeJointSolutions(T);
  JointColumns out;
  bool anyLimited = false;
  for (int j = 0; j < 6; ++j) anyLimited = anyLimited || isLimited(limits, j);
  if (!anyLimited) {
    // The solver's columns as they are, in its order.
    out.q.assign(s.q.begin(), s.q.begin() + s.count);
    out.residual.assign(s.residual.begin(), s.residual.begin() + s.count);
    return out;
  }
  for (int k = 0; k < s.count; ++k) {
    // Per joint, the values a column may take: the solver's own angle for an
    // unlimited joint, every representative within a limited one's range.
    double values[6][4];
    int counts[6];
    bool any = true;
    for (int j = 0; j < 6 && any; ++j) {
      if (isLimited(limits, j)) {
        counts[j] = representatives(angles(s.q[k])[j], limits.lower[j], limits.upper[j], values[j]);
        any = counts[j] > 0;
      } else {
        counts[j] = 1;
        values[j][0] = angles(s.q[k])[j];
      }
    }
    // A limited joint with no representative in range drops the whole column.
    if (!any) continue;
    int pick[6] = {0, 0, 0, 0, 0, 0};
    for (;;) {
      JointVector q;
      bool moved = false;
      for (int j = 0; j < 6; ++j) {
        angles(q)[j] = values[j][pick[j]];
        moved = moved || !(angles(q)[j] == angles(s.q[k])[j]);
      }
      double residual = s.residual[k];
      // The unmoved combination is the solver's own column and keeps its residual without a new
      // check.
      if (!moved || certify(T, limits, q, residual)) {
        out.q.push_back(q);
        out.residual.push_back(residual);
      }
      int j = 5;
      while (j >= 0 && ++pick[j] == counts[j]) pick[j--] = 0;
      if (j < 0) break;
    }
  }
  // Nearest the reference first, or ascending.
  std::vector<std::size_t> order(out.q.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // stable_sort keeps generation order among columns with equal keys.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (reference) {
      const double da = detail::distanceSquared(out.q[a], *reference);
      const double db = detail::distanceSquared(out.q[b], *reference);
      if (da != db) return da < db;
    }
    return detail::lexicographicLess(out.q[a], out.q[b]);
  });
  JointColumns sorted;
  sorted.q.reserve(order.size());
  sorted.residual.reserve(order.size());
  for (std::size_t i : order) {
    sorted.q.push_back(out.q[i]);
    sorted.residual.push_back(out.residual[i]);
  }
  return sorted;
}

}  // namespace armkin
