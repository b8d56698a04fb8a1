// Stage 5 of the inverse kinematics: certified candidates merged, wrapped
// and put in order.
#pragma once

#include <armkin/joint_solutions.hpp>

namespace armkin::detail {

// Two solutions are one when every joint differs by at most this, modulo
// 2*pi.
inline constexpr double kSameSolution = 1e-6;

// Collects certified candidates (residual <= kResidualBound). When
// candidates are the same solution the one with the smaller residual stays
// (the earlier one on a tie).
class SolutionSet {
 public:
  // conditioning: the polish's (near 0 where J is nearly singular).
  void offer(const JointVector& q, double residual, double conditioning) noexcept;
  // Where joint 1 is free (W on axis 1, the approach vertical), the
  // solutions held so far stand for their family: a later candidate that
  // differs from one of them only by a turn of q1 taken up by q6 (every
  // other joint within the merge distance) is not offered.
  void holdFamily() noexcept { family_ = count_; }
  // Wrapped into (-pi, pi] and in ascending q1, then q2, ...; or, with a
  // reference, each angle the representative nearest the reference's and
  // nearest solutions first. Residuals are those of the wrapped angles
  // (a whole turn changes the last bits of the pose), certified again.
  JointSolutions finish(const PoseMatrix& T, const JointVector* reference) const noexcept;
  int count() const noexcept { return count_; }

 private:
  static constexpr int kCapacity = 64;
  // Where the valley made of `members` (indices into q) meets its fold.
  bool foldOf(const PoseMatrix& T, const JointVector* q, const int* members, int count,
              JointVector& on) const noexcept;
  int count_ = 0;
  int family_ = 0;
  JointVector q_[kCapacity];
  double residual_[kCapacity] = {};
  // Of the candidates merged into each solution, the first and the one
  // farthest from it (at a singular pose they may lie on either side of
  // the fold where the solutions meet), and the least conditioning. Only
  // the first count_ entries are ever written or read.
  double first_[kCapacity][6];
  double farthest_[kCapacity][6];
  double spread_[kCapacity];
  double conditioning_[kCapacity];
};

// Squared Euclidean distance over the six angles, and the solutions' order
// without a reference (ascending q1, then q2, ...).
double distanceSquared(const JointVector& a, const JointVector& b) noexcept;
bool lexicographicLess(const JointVector& a, const JointVector& b) noexcept;

// x moved by a whole number of turns into (center - pi, center + pi]; into
// (-pi, pi] when center lies beyond 1e15 turns from x.
double wrapNear(double x, double center) noexcept;

}  // namespace armkin::detail
