// Joint limits and whole paths: representatives within limits (multi-turn
// ranges, bounds met exactly, unreachable), the refusals of checkLimits, and
// the path's global optimum against a brute force over every sequence and
// against an independent search (a threshold search for the least largest
// move, then Dijkstra on the sums of squares), gaps, and a crossing of the
// wrist singularity.
#include "arm_samples.hpp"
#include "solution_checks.hpp"

#include <armkin/joint_limits.hpp>
#include <armkin/joint_path.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

using solution_checks::residualOf;

// The largest single allocation since the last reset, for the memory bound
// of a path whose poses have hundreds of columns: counted by this program's
// own operator new, except under a sanitizer, whose allocator must keep its
// own (there the bound is not checked).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ARMKIN_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ARMKIN_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef ARMKIN_COUNTS_ALLOCATIONS
#define ARMKIN_COUNTS_ALLOCATIONS 1
#endif

std::atomic<std::size_t> gLargestAllocation{0};

}  // namespace

#if ARMKIN_COUNTS_ALLOCATIONS
void* operator new(std::size_t size) {
  std::size_t seen = gLargestAllocation.load();
  while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// GCC takes the free() of what this operator new gave for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace {

using armkin::JointLimits;
using armkin::JointPath;
using armkin::JointVector;
using armkin::PoseMatrix;
using arm_samples::kPi;

constexpr double kInf = std::numeric_limits<double>::infinity();

double at(const JointVector& q, int k) { return (&q.q1)[k]; }

JointLimits limitsOf(std::initializer_list<std::pair<double, double>> rows) {
  JointLimits l = armkin::unlimited();
  int j = 0;
  for (const auto& r : rows) {
    l.lower[j] = r.first;
    l.upper[j] = r.second;
    ++j;
  }
  return l;
}


TEST(JointLimits, RefusesEachFaultByJoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    JointLimits limits;
    armkin::LimitsDefect defect;
    int joint;
  } cases[] = {
      {"unlimited", armkin::unlimited(), armkin::LimitsDefect::none, 0},
      {"NaN bound", limitsOf({{-kInf, kInf}, {nan, 1.0}}), armkin::LimitsDefect::notANumber, 2},
      {"lower above upper", limitsOf({{1.0, -1.0}}), armkin::LimitsDefect::reversed, 1},
      {"half infinite", limitsOf({{-kInf, kInf}, {-kInf, kInf}, {-1.0, kInf}}), armkin::LimitsDefect::halfInfinite, 3},
      {"both +Inf", limitsOf({{kInf, kInf}}), armkin::LimitsDefect::halfInfinite, 1},
      {"too wide", limitsOf({{-kInf, kInf}, {-kInf, kInf}, {-kInf, kInf}, {-7.0, 7.0}}),
       armkin::LimitsDefect::tooWide, 4},
      {"exactly 4 pi", limitsOf({{-2.0 * kPi, 2.0 * kPi}}), armkin::LimitsDefect::none, 0},
      {"too far", limitsOf({{2e4, 2e4 + 1.0}}), armkin::LimitsDefect::tooFar, 1},
      {"first fault first", limitsOf({{0.0, 20.0}, {1.0, 0.0}}), armkin::LimitsDefect::tooWide, 1},
  };
  for (const Case& c : cases) {
    const armkin::LimitsCheck check = armkin::checkLimits(c.limits);
    EXPECT_EQ(check.defect, c.defect) << c.name;
    EXPECT_EQ(check.joint, c.joint) << c.name;
  }
}

TEST(JointLimits, EveryRepresentativeWithinTheLimitsAndNoneOutside) {
  std::mt19937_64 rng(22001);
  // Joint 6 over two turns, joint 4 over a turn and a half from -pi/2, the
  // rest unlimited.
  const JointLimits lim = limitsOf({{-kInf, kInf}, {-kInf, kInf}, {-kInf, kInf}, {-kPi / 2, 2.5 * kPi}, {-kInf, kInf},
                                    {-2.0 * kPi, 2.0 * kPi}});
  for (int i = 0; i < 200; ++i) {
    const JointVector q = arm_samples::randomAngles(rng);
    const PoseMatrix T = armkin::computeEndEffectorPose(q);
    const armkin::JointSolutions plain = armkin::computeJointSolutions(T);
    const armkin::JointColumns within = armkin::computeJointSolutionsWithin(T, nullptr, lim);
    // Each solution: 2 representatives in joint 6 (one turn apart, an angle
    // exactly on a bound aside), 1 or 2 in joint 4.
    std::size_t expected = 0;
    for (int k = 0; k < plain.count; ++k) {
      int n4 = 0, n6 = 0;
      for (int m = -3; m <= 3; ++m) {
        const double v4 = plain.q[k].q4 + m * 2.0 * kPi, v6 = plain.q[k].q6 + m * 2.0 * kPi;
        n4 += v4 >= -kPi / 2 && v4 <= 2.5 * kPi;
        n6 += v6 >= -2.0 * kPi && v6 <= 2.0 * kPi;
      }
      expected += std::size_t(n4 * n6);
    }
    ASSERT_EQ(within.q.size(), expected) << "pose " << i;
    for (std::size_t c = 0; c < within.q.size(); ++c) {
      EXPECT_LE(within.residual[c], armkin::kResidualBound);
      EXPECT_EQ(within.residual[c], residualOf(T, within.q[c]));
      EXPECT_GE(within.q[c].q4, -kPi / 2);
      EXPECT_LE(within.q[c].q4, 2.5 * kPi);
      EXPECT_GE(within.q[c].q6, -2.0 * kPi);
      EXPECT_LE(within.q[c].q6, 2.0 * kPi);
      EXPECT_GT(within.q[c].q1, -kPi);
      EXPECT_LE(within.q[c].q1, kPi);
      if (c > 0) {
        EXPECT_TRUE(std::lexicographical_compare(&within.q[c - 1].q1, &within.q[c - 1].q1 + 6, &within.q[c].q1,
                                                 &within.q[c].q1 + 6));
      }
    }
  }
}

TEST(JointLimits, BoundsMetExactlyAndUnreachableRanges) {
  const JointVector q{0.3, -0.2, 0.9, 1.1, -0.5, 0.4};
  const PoseMatrix T = armkin::computeEndEffectorPose(q);
  const armkin::JointSolutions plain = armkin::computeJointSolutions(T);
  ASSERT_GT(plain.count, 0);
  // A range whose two ends are the same angle a turn apart: both ends.
  const double a = plain.q[0].q6;
  const armkin::JointColumns ends =
      armkin::computeJointSolutionsWithin(T, nullptr, limitsOf({{-kInf, kInf}, {-kInf, kInf}, {-kInf, kInf},
                                                               {-kInf, kInf}, {-kInf, kInf}, {a, a + 2.0 * kPi}}));
  int atLower = 0, atUpper = 0;
  for (const JointVector& c : ends.q) {
    atLower += c.q6 == a;
    atUpper += c.q6 == a + 2.0 * kPi;
  }
  EXPECT_GE(atLower, 1);
  EXPECT_GE(atUpper, 1);
  // A range of one angle, met exactly.
  const armkin::JointColumns point = armkin::computeJointSolutionsWithin(
      T, nullptr, limitsOf({{plain.q[0].q1, plain.q[0].q1}}));
  ASSERT_GE(point.q.size(), 1u);
  for (const JointVector& c : point.q) EXPECT_EQ(c.q1, plain.q[0].q1);
  // No solution has q2 in this narrow range: none.
  double gap = 3.0;
  for (int k = 0; k < plain.count; ++k) gap = std::min(gap, std::fabs(std::remainder(plain.q[k].q2 - 3.0, 2 * kPi)));
  if (gap > 0.02) {
    EXPECT_TRUE(armkin::computeJointSolutionsWithin(T, nullptr, limitsOf({{-kInf, kInf}, {2.99, 3.01}})).q.empty());
  }
  // With a reference: the nearest column first, unlimited joints near it.
  const armkin::JointColumns near = armkin::computeJointSolutionsWithin(T, &q, armkin::unlimited());
  ASSERT_EQ(near.q.size(), std::size_t(plain.count));
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(at(near.q[0], k), at(q, k), 1e-9);
}

// --- paths -----------------------------------------------------------------

bool limitedJoint(const JointLimits& lim, int j) { return armkin::isLimited(lim, j); }

struct Move {
  double largest, squares;
};

Move moveOf(const JointVector& a, const JointVector& b, const JointLimits& lim) {
  Move m{0.0, 0.0};
  for (int j = 0; j < 6; ++j) {
    double d = at(b, j) - at(a, j);
    if (!limitedJoint(lim, j)) d = std::remainder(d, 2.0 * kPi);
    m.largest = std::max(m.largest, std::fabs(d));
    m.squares += d * d;
  }
  return m;
}

// Every pose's candidates, as the path chooses among them.
std::vector<std::vector<JointVector>> candidatesOf(const std::vector<PoseMatrix>& poses, const JointLimits& lim) {
  std::vector<std::vector<JointVector>> c;
  for (const PoseMatrix& T : poses) c.push_back(armkin::computeJointSolutionsWithin(T, nullptr, lim).q);
  return c;
}

// (largest move, sum of squares) of the path the solver chose, measured
// here from its columns.
Move measured(const JointPath& p, const JointVector* start, const JointLimits& lim) {
  Move total{0.0, 0.0};
  const JointVector* before = start;
  for (const JointVector& q : p.q) {
    if (std::isnan(q.q1)) continue;
    if (before) {
      const Move m = moveOf(*before, q, lim);
      total.largest = std::max(total.largest, m.largest);
      total.squares += m.squares;
    }
    before = &q;
  }
  return total;
}

// Brute force: every sequence of candidates.
Move bruteForce(const std::vector<std::vector<JointVector>>& c, const JointVector* start, const JointLimits& lim) {
  Move best{kInf, kInf};
  std::vector<std::size_t> pick(c.size(), 0);
  for (;;) {
    Move total{0.0, 0.0};
    const JointVector* before = start;
    for (std::size_t l = 0; l < c.size(); ++l) {
      const JointVector& q = c[l][pick[l]];
      if (before) {
        const Move m = moveOf(*before, q, lim);
        total.largest = std::max(total.largest, m.largest);
        total.squares += m.squares;
      }
      before = &q;
    }
    if (total.largest < best.largest || (total.largest == best.largest && total.squares < best.squares)) best = total;
    std::size_t l = c.size();
    while (l-- > 0) {
      if (++pick[l] < c[l].size()) break;
      pick[l] = 0;
    }
    if (l == std::size_t(-1)) break;
  }
  return best;
}

// Independent of the solver's passes: the least largest move by a search
// over the distinct move sizes (reachability through moves no larger), then
// Dijkstra on the sums of squares over those moves.
Move independent(const std::vector<std::vector<JointVector>>& c, const JointVector* start, const JointLimits& lim) {
  std::vector<double> sizes;
  for (std::size_t l = 0; l < c.size(); ++l)
    for (const JointVector& q : c[l]) {
      if (l == 0) {
        if (start) sizes.push_back(moveOf(*start, q, lim).largest);
        continue;
      }
      for (const JointVector& p : c[l - 1]) sizes.push_back(moveOf(p, q, lim).largest);
    }
  sizes.push_back(0.0);
  std::sort(sizes.begin(), sizes.end());
  auto reachable = [&](double limit) {
    std::vector<bool> ok;
    for (std::size_t l = 0; l < c.size(); ++l) {
      std::vector<bool> next(c[l].size(), false);
      for (std::size_t i = 0; i < c[l].size(); ++i) {
        if (l == 0) {
          next[i] = !start || moveOf(*start, c[l][i], lim).largest <= limit;
          continue;
        }
        for (std::size_t p = 0; p < c[l - 1].size() && !next[i]; ++p)
          next[i] = ok[p] && moveOf(c[l - 1][p], c[l][i], lim).largest <= limit;
      }
      ok = next;
    }
    return std::find(ok.begin(), ok.end(), true) != ok.end();
  };
  std::size_t lo = 0, hi = sizes.size() - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (reachable(sizes[mid])) hi = mid; else lo = mid + 1;
  }
  const double bound = sizes[lo];
  // Dijkstra over (layer, candidate), edges no larger than the bound.
  using Node = std::pair<double, std::pair<std::size_t, std::size_t>>;
  std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
  std::vector<std::vector<double>> dist(c.size());
  for (std::size_t l = 0; l < c.size(); ++l) dist[l].assign(c[l].size(), kInf);
  for (std::size_t i = 0; i < c[0].size(); ++i) {
    const Move m = start ? moveOf(*start, c[0][i], lim) : Move{0.0, 0.0};
    if (m.largest <= bound) {
      dist[0][i] = m.squares;
      queue.push({m.squares, {0, i}});
    }
  }
  while (!queue.empty()) {
    const Node n = queue.top();
    queue.pop();
    const std::size_t l = n.second.first, i = n.second.second;
    if (n.first > dist[l][i] || l + 1 == c.size()) continue;
    for (std::size_t j = 0; j < c[l + 1].size(); ++j) {
      const Move m = moveOf(c[l][i], c[l + 1][j], lim);
      if (m.largest > bound || !(n.first + m.squares < dist[l + 1][j])) continue;
      dist[l + 1][j] = n.first + m.squares;
      queue.push({dist[l + 1][j], {l + 1, j}});
    }
  }
  return Move{bound, *std::min_element(dist.back().begin(), dist.back().end())};
}

// Poses on a straight line from armpose(a) to armpose(b), the rotation
// turned on its shortest arc.
std::vector<PoseMatrix> straightLine(const JointVector& a, const JointVector& b, int n) {
  const PoseMatrix A = armkin::computeEndEffectorPose(a), B = armkin::computeEndEffectorPose(b);
  // R = A_R * exp(t * log(A_Rᵀ B_R)), by the axis and angle of A_Rᵀ B_R.
  double m[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      m[i][j] = 0.0;
      for (int k = 0; k < 3; ++k) m[i][j] += A(k + 1, i + 1) * B(k + 1, j + 1);
    }
  const double angle = std::acos(std::clamp((m[0][0] + m[1][1] + m[2][2] - 1.0) / 2.0, -1.0, 1.0));
  double axis[3] = {m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]};
  const double norm = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  for (double& v : axis) v = norm > 0.0 ? v / norm : 0.0;
  std::vector<PoseMatrix> poses;
  for (int s = 0; s < n; ++s) {
    const double t = n == 1 ? 0.0 : double(s) / (n - 1);
    const double th = t * angle, c = std::cos(th), sn = std::sin(th), v = 1.0 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    const double r[3][3] = {{c + x * x * v, x * y * v - z * sn, x * z * v + y * sn},
                            {y * x * v + z * sn, c + y * y * v, y * z * v - x * sn},
                            {z * x * v - y * sn, z * y * v + x * sn, c + z * z * v}};
    PoseMatrix T;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        T(i + 1, j + 1) = 0.0;
        for (int k = 0; k < 3; ++k) T(i + 1, j + 1) += A(i + 1, k + 1) * r[k][j];
      }
      T(i + 1, 4) = (1.0 - t) * A(i + 1, 4) + t * B(i + 1, 4);
    }
    T(4, 4) = 1.0;
    poses.push_back(T);
  }
  return poses;
}

void expectColumnsCertified(const std::vector<PoseMatrix>& poses, const JointPath& p, const JointLimits& lim) {
  for (std::size_t k = 0; k < poses.size(); ++k) {
    if (std::isnan(p.q[k].q1)) continue;
    EXPECT_LE(p.residual[k], armkin::kResidualBound) << "column " << k;
    EXPECT_EQ(p.residual[k], residualOf(poses[k], p.q[k])) << "column " << k;
    for (int j = 0; j < 6; ++j)
      if (limitedJoint(lim, j)) {
        EXPECT_GE(at(p.q[k], j), lim.lower[j]);
        EXPECT_LE(at(p.q[k], j), lim.upper[j]);
      }
  }
}

TEST(JointPath, GlobalOptimumAgainstEverySequenceOnShortPaths) {
  std::mt19937_64 rng(22002);
  const JointLimits limits[] = {armkin::unlimited(),
                                limitsOf({{-2.6, 2.6}, {-2.6, 2.6}, {-2.6, 2.6}, {-2.6, 2.6}, {-2.6, 2.6}, {-2.6, 2.6}}),
                                limitsOf({{-kInf, kInf}, {-kInf, kInf}, {-kInf, kInf}, {-2 * kPi, 2 * kPi}, {-kInf, kInf},
                                          {-2 * kPi, 2 * kPi}})};
  int checked = 0;
  for (const JointLimits& lim : limits)
    for (int i = 0; i < 12; ++i) {
      const JointVector a = arm_samples::randomAngles(rng), b = arm_samples::randomAngles(rng);
      const std::vector<PoseMatrix> poses = straightLine(a, b, 3);
      const auto c = candidatesOf(poses, lim);
      double sequences = 1.0;
      bool solvable = true;
      for (const auto& layer : c) solvable = solvable && !layer.empty(), sequences *= double(layer.size());
      if (!solvable || sequences > 2e5) continue;
      const JointVector* start = i % 2 ? &a : nullptr;
      const JointPath p = armkin::computeJointPath(poses.data(), poses.size(), start, lim, false);
      expectColumnsCertified(poses, p, lim);
      const Move got = measured(p, start, lim), best = bruteForce(c, start, lim);
      EXPECT_NEAR(got.largest, best.largest, 1e-12) << "path " << i;
      EXPECT_NEAR(got.squares, best.squares, 1e-9) << "path " << i;
      ++checked;
    }
  EXPECT_GE(checked, 20);
}

TEST(JointPath, GlobalOptimumAgainstAnIndependentSearchOnLongPaths) {
  std::mt19937_64 rng(22003);
  const JointLimits lim = limitsOf({{-2.6, 2.6}, {-2.6, 2.6}, {-2.6, 2.6}, {-2.6, 2.6}, {-2.6, 2.6}, {-2.6, 2.6}});
  for (int i = 0; i < 10; ++i) {
    const JointVector a = arm_samples::randomAngles(rng), b = arm_samples::randomAngles(rng);
    const std::vector<PoseMatrix> poses = straightLine(a, b, 40);
    const auto c = candidatesOf(poses, armkin::unlimited());
    if (std::any_of(c.begin(), c.end(), [](const auto& l) { return l.empty(); })) continue;
    for (const JointLimits& l : {armkin::unlimited(), lim}) {
      const auto cl = candidatesOf(poses, l);
      if (std::any_of(cl.begin(), cl.end(), [](const auto& x) { return x.empty(); })) continue;
      const JointPath p = armkin::computeJointPath(poses.data(), poses.size(), &a, l, false);
      expectColumnsCertified(poses, p, l);
      const Move got = measured(p, &a, l), best = independent(cl, &a, l);
      EXPECT_NEAR(got.largest, best.largest, 1e-12) << "path " << i;
      EXPECT_NEAR(got.squares, best.squares, 1e-9) << "path " << i;
      // step(k) is the largest move into column k.
      for (std::size_t k = 0; k < poses.size(); ++k) {
        const Move m = moveOf(k == 0 ? a : p.q[k - 1], p.q[k], l);
        EXPECT_NEAR(p.step[k], m.largest, 1e-12) << "path " << i << " column " << k;
      }
    }
  }
}

TEST(JointPath, UnlimitedJointsNeverWrap) {
  // Joint 6 turns by 6 full turns along the path: the columns follow it.
  const JointVector a{0.3, -0.2, 0.9, 1.1, -0.5, 0.0};
  std::vector<PoseMatrix> poses;
  std::vector<JointVector> truth;
  for (int k = 0; k <= 120; ++k) {
    JointVector q = a;
    q.q6 = 12.0 * kPi * k / 120.0;
    truth.push_back(q);
    poses.push_back(armkin::computeEndEffectorPose(q));
  }
  const JointPath p = armkin::computeJointPath(poses.data(), poses.size(), &a, armkin::unlimited(), false);
  expectColumnsCertified(poses, p, armkin::unlimited());
  for (std::size_t k = 0; k < poses.size(); ++k) {
    EXPECT_NEAR(p.q[k].q6, truth[k].q6, 1e-9) << k;
    EXPECT_NEAR(p.step[k], k == 0 ? 0.0 : 12.0 * kPi / 120.0, 1e-9) << k;
  }
}

TEST(JointPath, APathThatLeavesTheWorkspaceHasGapsAndResumes) {
  const JointVector a{0.2, -0.3, 0.4, 0.5, 0.6, 0.7};
  PoseMatrix T = armkin::computeEndEffectorPose(a);
  PoseMatrix far = T;
  far(1, 4) = 2.0;  // beyond reach
  const std::vector<PoseMatrix> poses = {T, far, far, T};
  const JointPath p = armkin::computeJointPath(poses.data(), poses.size(), &a, armkin::unlimited(), false);
  for (std::size_t k = 0; k < poses.size(); ++k) EXPECT_TRUE(std::isnan(p.sigma[k])) << "sigma not asked for";
  for (std::size_t k : {std::size_t(1), std::size_t(2)}) {
    EXPECT_TRUE(std::isnan(p.q[k].q1) && std::isnan(p.q[k].q6));
    EXPECT_TRUE(std::isnan(p.residual[k]) && std::isnan(p.step[k]));
  }
  for (int j = 0; j < 6; ++j) {
    EXPECT_NEAR(at(p.q[0], j), at(a, j), 1e-9);
    EXPECT_NEAR(at(p.q[3], j), at(a, j), 1e-9);
  }
  // The move into column 3 is measured from column 0.
  EXPECT_NEAR(p.step[3], 0.0, 1e-9);
  // A limit that makes every pose unreachable: all gaps.
  const JointPath none = armkin::computeJointPath(poses.data(), poses.size(), &a, limitsOf({{2.9, 2.95}}), false);
  for (std::size_t k = 0; k < poses.size(); ++k) EXPECT_TRUE(std::isnan(none.q[k].q1));
}

TEST(JointPath, PosesOfHundredsOfColumnsKeepNoEdgeList) {
  // Every joint over two turns: a pose's 8 or so solutions give 64 columns
  // each, some 500 a pose, 250,000 moves between two poses. The path keeps
  // the columns, not the moves (4 MB a pair of poses), and is still the
  // optimum.
  std::mt19937_64 rng(22004);
  const JointLimits lim = limitsOf({{-2 * kPi, 2 * kPi}, {-2 * kPi, 2 * kPi}, {-2 * kPi, 2 * kPi},
                                    {-2 * kPi, 2 * kPi}, {-2 * kPi, 2 * kPi}, {-2 * kPi, 2 * kPi}});
  int checked = 0;
  for (int i = 0; i < 6 && checked < 2; ++i) {
    const JointVector a = arm_samples::randomAngles(rng), b = arm_samples::randomAngles(rng);
    const std::vector<PoseMatrix> poses = straightLine(a, b, 3);
    const auto c = candidatesOf(poses, lim);
    if (std::any_of(c.begin(), c.end(), [](const auto& l) { return l.size() < 256; })) continue;
    gLargestAllocation = 0;
    const JointPath p = armkin::computeJointPath(poses.data(), poses.size(), &a, lim, false);
    const std::size_t largest = gLargestAllocation;
    std::size_t columns = 0;
    for (const auto& layer : c) columns += layer.size();
    if (ARMKIN_COUNTS_ALLOCATIONS) {
      EXPECT_LE(largest, columns * sizeof(JointVector) * 2) << "path " << i;
    }
    expectColumnsCertified(poses, p, lim);
    const Move got = measured(p, &a, lim), best = independent(c, &a, lim);
    EXPECT_NEAR(got.largest, best.largest, 1e-12) << "path " << i;
    EXPECT_NEAR(got.squares, best.squares, 1e-9) << "path " << i;
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

TEST(JointPath, AStartFarFromALimitedRangeStillGivesThePath) {
  // Joint 1 limited to [-4, 4], the start's q1 at 1e300: every sum of
  // squared moves is Inf. The path is still one solution per pose, its first
  // step the distance from the start, the others the moves between columns.
  const JointVector a{0.3, -0.2, 0.9, 1.1, -0.5, 0.4}, b{0.5, -0.1, 0.8, 1.0, -0.4, 0.2};
  const std::vector<PoseMatrix> poses = straightLine(a, b, 4);
  const JointLimits lim = limitsOf({{-4.0, 4.0}});
  for (const double far : {1e300, -1e300, 1e200}) {
    JointVector start = a;
    start.q1 = far;
    const JointPath p = armkin::computeJointPath(poses.data(), poses.size(), &start, lim, false);
    expectColumnsCertified(poses, p, lim);
    for (std::size_t k = 0; k < poses.size(); ++k) {
      ASSERT_FALSE(std::isnan(p.q[k].q1)) << far << " column " << k;
      const Move m = moveOf(k == 0 ? start : p.q[k - 1], p.q[k], lim);
      EXPECT_EQ(p.step[k], m.largest) << far << " column " << k;
    }
  }
}

TEST(JointPath, ThroughTheWristSingularitySigmaDips) {
  // q5 from -0.2 to 0.2 through 0, with c4 = 0: the wrist singularity at the
  // middle pose.
  std::vector<PoseMatrix> poses;
  for (int k = 0; k <= 20; ++k)
    poses.push_back(armkin::computeEndEffectorPose(JointVector{0.3, -0.4, 0.5, kPi / 2, -0.2 + 0.02 * k, 0.1}));
  const JointVector start{0.3, -0.4, 0.5, kPi / 2, -0.2, 0.1};
  const JointPath p = armkin::computeJointPath(poses.data(), poses.size(), &start, armkin::unlimited(), true);
  expectColumnsCertified(poses, p, armkin::unlimited());
  EXPECT_LT(p.sigma[10], 1e-6);
  EXPECT_GT(p.sigma[0], 1e-3);
  EXPECT_GT(p.sigma[20], 1e-3);
  for (std::size_t k = 0; k < poses.size(); ++k)
    EXPECT_NEAR(p.sigma[k], armkin::smallestSingularValue(p.q[k]), 0.0) << k;
}

}  // namespace
