// armkin/joint_path.hpp — a Cartesian path solved over every solution: one
// column of joint angles per pose, chosen among all solutions of all poses.
//
// Contract:
//   - poses[0 … n-1] are end-effector poses, read as computeJointSolutions
//     reads one (a pose checkPose refuses has no solution); limits as
//     checkLimits accepts them; start (may be null) the arm's angles before
//     the path.
//   - Column k is a solution of pose k within the limits
//     (computeJointSolutionsWithin), residual[k] its residual, certified
//     at the angles returned.
//   - The columns minimise, over every solution of every pose, the largest
//     single-joint move along the path: from start to column 0 (with no
//     start the first move is free), then from column to column. Among the
//     sequences that reach that least largest move, the one with the least
//     sum of squared moves; among those, the first in solution order. A
//     global optimum, not a greedy choice.
//   - A move in a limited joint is the difference of its angles; an
//     unlimited joint takes the turn nearest the previous column (nearest
//     start for column 0, or in (-pi, pi] without start), so that the path
//     never wraps, and moves by the difference of angles modulo 2*pi.
//   - step[k] is the largest single-joint move into column k (0 for the
//     first column without start).
//   - sigma[k] (only withSigma; NaN otherwise) is the smallest singular
//     value of the geometric Jacobian at column k: near 0 the joint rates
//     needed for a Cartesian speed grow as 1/sigma (the path passes near a
//     singular configuration).
//   - A pose with no solution within the limits is a gap: its column, and
//     residual, step and sigma, are NaN; the path resumes after it, the next
//     move measured from the last column solved.
//   - Memory: the solutions of every pose, one index per solution, and the
//     moves between consecutive poses' columns while they are at most 16 a
//     column (limited joints can give a pose hundreds of columns: then the
//     moves are computed again, not kept, and memory stays linear in the
//     columns).
//
//   const armkin::JointPath path = armkin::computeJointPath(T.data(), T.size(), &q0, armkin::unlimited(), true);
#pragma once

#include <armkin/joint_limits.hpp>
#include <armkin/joint_vector.hpp>
#include <armkin/pose.hpp>

#include <cstddef>
#include <vector>

namespace armkin {

struct JointPath {
  std::vector<JointVector> q;
  std::vector<double> residual;
  std::vector<double> step;
  std::vector<double> sigma;
};

// May throw std::bad_alloc.
JointPath computeJointPath(const PoseMatrix* poses, std::size_t n, const JointVector* start,
                           const JointLimits& limits, bool withSigma);

// The smallest singular value of computeGeometricJacobian(q).
double smallestSingularValue(const JointVector& q) noexcept;

}  // namespace armkin
