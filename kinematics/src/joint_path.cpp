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

#include "detail/joint_polish.hpp"
#include "detail/solution_set.hpp"

namespace armkin {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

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
    if (!limited[j]) d = detail::wrapNear(d, 0.0);
    const double size = d < 0.0 ? -d : d;
    if (size > m.largest) m.largest = size;
    m.squares += d * d;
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
                           const JointLimits& limits) {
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

  // Pass 1: the least largest move to reach each node.
  std::vector<double> bottleneck(nodes, kInfinity);
  for (std::size_t l = 0; l < count; ++l)
    for (std::size_t c = layers.first[l]; c < layers.first[l + 1]; ++c) {
      if (l == 0) {
        bottleneck[c] = start ? moveBetween(*start, layers.q[c], limited).largest : 0.0;
        continue;
      }
      double best = kInfinity;
      for (std::size_t p = layers.first[l - 1]; p < layers.first[l]; ++p) {
        const double m = moveBetween(layers.q[p], layers.q[c], limited).largest;
        const double through = m > bottleneck[p] ? m : bottleneck[p];
        if (through < best) best = through;
      }
      bottleneck[c] = best;
    }
  double bound = kInfinity;
  if (count > 0)
    for (std::size_t c = layers.first[count - 1]; c < nodes; ++c)
      if (bottleneck[c] < bound) bound = bottleneck[c];

  // Pass 2: on moves no larger than that, the least sum of squared moves;
  // the first node in solution order on a tie.
  std::vector<double> squares(nodes, kInfinity);
  std::vector<std::size_t> previous(nodes, nodes);
  for (std::size_t l = 0; l < count; ++l)
    for (std::size_t c = layers.first[l]; c < layers.first[l + 1]; ++c) {
      if (l == 0) {
        const Move m = start ? moveBetween(*start, layers.q[c], limited) : Move{0.0, 0.0};
        if (m.largest <= bound) squares[c] = m.squares;
        continue;
      }
      for (std::size_t p = layers.first[l - 1]; p < layers.first[l]; ++p) {
        if (!(squares[p] < kInfinity)) continue;
        const Move m = moveBetween(layers.q[p], layers.q[c], limited);
        if (!(m.largest <= bound)) continue;
        const double through = squares[p] + m.squares;
        if (through < squares[c]) {
          squares[c] = through;
          previous[c] = p;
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
    if (squares[c] < kInfinity && (last == nodes || squares[c] < squares[last])) last = c;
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
    if (before) {
      for (int j = 0; j < 6; ++j)
        if (!limited[j]) angles(q)[j] = detail::wrapNear(angles(q)[j], angles(*before)[j]);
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
    path.sigma[k] = smallestSingularValue(q);
    previousColumn = q;
    before = &previousColumn;
  }
  return path;
}

}  // namespace armkin
