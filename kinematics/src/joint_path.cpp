// The path solved as a shortest path problem on a layered graph: one layer
// per pose that has solutions, one node per solution within the limits, an
// edge between every node of a layer and every node of the next, its cost
// the largest single-joint move. Two passes of dynamic programming give the
// lexicographic optimum: the first the least largest move B over all
// sequences (a bottleneck path), the second, on the edges of cost <= B
// only, the least sum of squared moves.
#include <armkin/joint_path.hpp>

#include <armkin/jacobian.hpp>

#include <cmath>
#include <limits>
#include <memory>

#include "detail/exact_arithmetic.hpp"
#include "detail/joint_polish.hpp"
#include "detail/solution_set.hpp"

namespace armkin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
// The edges pass 1 keeps for pass 2: at most this many a node, beyond a few
// pages' worth.
constexpr std::size_t kKeptEdgesPerNode = 16;
constexpr std::size_t kKeptEdgesAlways = 65536;

const double* angles(const JointVector& q) noexcept { return &q.q1; }
double* angles(JointVector& q) noexcept { return &q.q1; }

// The move from a to b in each joint: the difference for a limited joint,
// the difference modulo 2*pi (in (-pi, pi]) for an unlimited one.
struct Move {
  double largest, squares;
};

Move moveBetween(const JointVector& a, const JointVector& b, const bool (&limited)[6]) noexcept {
  Move m{0.0, 0.0};
  for (int j = 0; j < 6; ++j) {
    double d = angles(b)[j] - angles(a)[j];
    // Unlimited joints' angles lie within a turn of each other here (the
    // solver's, in (-pi, pi], or a column and its neighbour's turn): one
    // turn at most takes the difference into (-pi, pi].
    if (!limited[j]) {
      if (d > kPi) d -= kTwoPi;
      else if (d <= -kPi) d += kTwoPi;
      if (!(d > -kPi && d <= kPi)) d = detail::wrapNear(d, 0.0);
    }
    const double size = d < 0.0 ? -d : d;
    if (size > m.largest) m.largest = size;
    m.squares += d * d;
  }
  return m;
}

// The move between two of the solver's columns, for the layered graph:
// their unlimited angles lie in (-pi, pi], where the move modulo 2*pi is
// the lesser of |d| and 2*pi - |d|; period[j] is 2*pi for an unlimited
// joint and Inf for a limited one (whose move is |d|). The same values as
// moveBetween, without its branches: the graph has about 64 edges a pose,
// and a mispredicted branch per edge costs more than the arithmetic.
Move layerMove(const JointVector& a, const JointVector& b, const double (&period)[6]) noexcept {
  Move m{0.0, 0.0};
  for (int j = 0; j < 6; ++j) {
    const double d = angles(b)[j] - angles(a)[j];
    // fabs is a mask (a sign test would be a branch, mispredicted half the
    // time); comparisons, not fmin and fmax, which are calls handling NaN
    // their way (no NaN comes here).
    const double size = std::fabs(d);
    const double other = period[j] - size;
    const double move = other < size ? other : size;
    m.largest = move > m.largest ? move : m.largest;
    m.squares += move * move;
  }
  return m;
}

// The poses that have solutions: their columns, one after the other.
struct Layers {
  std::vector<std::size_t> pose;   // pose index of each layer
  std::vector<std::size_t> first;  // each layer's first node; one more at the end
  std::vector<JointVector> q;
  std::vector<double> residual;
};

}  // namespace

double smallestSingularValue(const JointVector& q) noexcept {
  const JacobianMatrix J = computeGeometricJacobian(q);
  double a[6][6];
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      double s = 0.0;
      for (int r = 1; r <= 6; ++r) s += J(r, i + 1) * J(r, j + 1);
      a[i][j] = s;
    }
  // Cyclic Jacobi rotations on JᵀJ until its off-diagonal part is gone.
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0.0;
    for (int i = 0; i < 6; ++i)
      for (int j = i + 1; j < 6; ++j) off += a[i][j] * a[i][j];
    if (!(off > 1e-40)) break;
    for (int p = 0; p < 6; ++p)
      for (int r = p + 1; r < 6; ++r) {
        if (a[p][r] == 0.0) continue;
        const double theta = (a[r][r] - a[p][p]) / (2.0 * a[p][r]);
        const double t = (theta >= 0.0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 6; ++k) {
          const double akp = a[k][p], akr = a[k][r];
          a[k][p] = c * akp - s * akr;
          a[k][r] = s * akp + c * akr;
        }
        for (int k = 0; k < 6; ++k) {
          const double apk = a[p][k], ark = a[r][k];
          a[p][k] = c * apk - s * ark;
          a[r][k] = s * apk + c * ark;
        }
      }
  }
  double least = kInfinity;
  for (int i = 0; i < 6; ++i) least = a[i][i] < least ? a[i][i] : least;
  if (least != least) return kNaN;
  return least > 0.0 ? std::sqrt(least) : 0.0;
}

JointPath computeJointPath(const PoseMatrix* poses, std::size_t n, const JointVector* start,
                           const JointLimits& limits, bool withSigma) {
  bool limited[6];
  for (int j = 0; j < 6; ++j) limited[j] = isLimited(limits, j);

  Layers layers;
  layers.first.push_back(0);
  for (std::size_t k = 0; k < n; ++k) {
    JointColumns c = computeJointSolutionsWithin(poses[k], nullptr, limits);
    if (c.q.empty()) continue;
    layers.pose.push_back(k);
    layers.q.insert(layers.q.end(), c.q.begin(), c.q.end());
    layers.residual.insert(layers.residual.end(), c.residual.begin(), c.residual.end());
    layers.first.push_back(layers.q.size());
  }
  const std::size_t count = layers.pose.size();
  const std::size_t nodes = layers.q.size();

  double period[6];
  for (int j = 0; j < 6; ++j) period[j] = limited[j] ? kInfinity : kTwoPi;

  // Pass 1: the least largest move to reach each node. Every edge's move is
  // kept for pass 2, layer pair after layer pair, while that is a few moves
  // a node (every solution's turns unlimited: up to 16); where limited
  // joints give poses hundreds of columns, the edges would grow as their
  // square, and pass 2 computes each move again instead (the same values).
  std::size_t edgeCount = 0;
  for (std::size_t l = 1; l < count; ++l)
    edgeCount += (layers.first[l] - layers.first[l - 1]) * (layers.first[l + 1] - layers.first[l]);
  const bool keepEdges = edgeCount <= kKeptEdgesPerNode * nodes + kKeptEdgesAlways;
  const std::unique_ptr<Move[]> edges(keepEdges ? new Move[edgeCount] : nullptr);
  std::vector<double> bottleneck(nodes, kInfinity);
  std::vector<Move> first;
  std::size_t e = 0;
  for (std::size_t l = 0; l < count; ++l)
    for (std::size_t c = layers.first[l]; c < layers.first[l + 1]; ++c) {
      if (l == 0) {
        first.push_back(start ? moveBetween(*start, layers.q[c], limited) : Move{0.0, 0.0});
        bottleneck[c] = first.back().largest;
        continue;
      }
      double best = kInfinity;
      for (std::size_t p = layers.first[l - 1]; p < layers.first[l]; ++p) {
        const Move m = layerMove(layers.q[p], layers.q[c], period);
        if (keepEdges) edges[e++] = m;
        const double through = m.largest > bottleneck[p] ? m.largest : bottleneck[p];
        best = through < best ? through : best;
      }
      bottleneck[c] = best;
    }
  double bound = kInfinity;
  if (count > 0)
    for (std::size_t c = layers.first[count - 1]; c < nodes; ++c) bound = bottleneck[c] < bound ? bottleneck[c] : bound;

  // Pass 2: on moves no larger than that, the least sum of squared moves;
  // the first node in solution order on a tie. Whether a node is reached is
  // kept apart from its sum, which overflows to Inf where a start lies far
  // (beyond 1e154 rad) from a limited joint's range: such a path is still
  // the path, its sums all Inf, and the first in solution order is taken.
  std::vector<double> squares(nodes, kInfinity);
  std::vector<std::size_t> previous(nodes, nodes);
  std::vector<unsigned char> reached(nodes, 0);
  e = 0;
  for (std::size_t l = 0; l < count; ++l)
    for (std::size_t c = layers.first[l]; c < layers.first[l + 1]; ++c) {
      if (l == 0) {
        if (first[c].largest <= bound) {
          squares[c] = first[c].squares;
          reached[c] = 1;
        }
        continue;
      }
      for (std::size_t p = layers.first[l - 1]; p < layers.first[l]; ++p) {
        const Move m = keepEdges ? edges[e++] : layerMove(layers.q[p], layers.q[c], period);
        if (!reached[p] || !(m.largest <= bound)) continue;
        const double through = squares[p] + m.squares;
        if (!reached[c] || through < squares[c]) {
          squares[c] = through;
          previous[c] = p;
          reached[c] = 1;
        }
      }
    }

  JointPath path;
  const JointVector gap{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
  path.q.assign(n, gap);
  path.residual.assign(n, kNaN);
  path.step.assign(n, kNaN);
  path.sigma.assign(n, kNaN);
  if (count == 0) return path;

  std::size_t last = nodes;
  for (std::size_t c = layers.first[count - 1]; c < nodes; ++c)
    if (reached[c] && (last == nodes || squares[c] < squares[last])) last = c;
  std::vector<std::size_t> chosen(count);
  for (std::size_t l = count; l-- > 0;) {
    chosen[l] = last;
    last = previous[last];
  }

  // The angles returned: each unlimited joint the turn nearest the column
  // before, certified again at those angles.
  const JointVector* before = start;
  JointVector previousColumn;
  for (std::size_t l = 0; l < count; ++l) {
    const std::size_t k = layers.pose[l];
    JointVector q = layers.q[chosen[l]];
    double residual = layers.residual[chosen[l]];
    bool turned = false;
    if (before) {
      for (int j = 0; j < 6; ++j)
        if (!limited[j]) {
          const double v = detail::wrapNear(angles(q)[j], angles(*before)[j]);
          turned = turned || !(v == angles(q)[j]);
          angles(q)[j] = v;
        }
    }
    if (turned) {
      residual = detail::poseResidual(computeEndEffectorPose(q), poses[k]);
      if (!(residual <= kResidualBound)) {
        // Far out (after about 1e4 rad of turns) the representative's last
        // bits miss the bound: polished there, or, where even that cannot
        // meet it, the solution's own angles (certified) are returned.
        const detail::Polished again = detail::polishJoints(poses[k], q, false);
        if (again.residual <= kResidualBound) {
          q = again.q;
          residual = again.residual;
        } else {
          q = layers.q[chosen[l]];
          residual = layers.residual[chosen[l]];
        }
      }
    }
    path.q[k] = q;
    path.residual[k] = residual;
    path.step[k] = before ? moveBetween(*before, q, limited).largest : 0.0;
    if (withSigma) path.sigma[k] = smallestSingularValue(q);
    previousColumn = q;
    before = &previousColumn;
  }
  return path;
}

}  // namespace armkin
