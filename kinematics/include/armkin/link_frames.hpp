// armkin/link_frames.hpp — the frame of every link of the arm, for drawing it
// and for placing things on it.
//
// Contract:
//   - computeLinkFrames(q) gives seven 4×4 homogeneous transforms in the
//     arm's base frame, held by value: page 1 (frames[0]) is the base frame,
//     the identity; page k + 1 (frames[k]) is the Denavit–Hartenberg frame
//     after link k, k = 1 … 6. Link k is Rot_z(θk)·Trans_z(dk)·Trans_x(ak)·
//     Rot_x(αk) with
//        k   θk          dk       ak     αk
//        1   q1          0.2433   0      +π/2
//        2   q2 + π/2    0.03     0.28   π
//        3   q3 + π/2    0.02     0      +π/2
//        4   q4 + π/2    0.245    0      +π/2
//        5   q5          0.057    0      −π/2
//        6   q6 − π/2    0.235    0      0
//     written out in closed form in the joint terms (the quarter turns and
//     the α's exact), not multiplied.
//   - Page 7 is computeEndEffectorPose(q), bit for bit.
//   - For k = 1 … 6, page k's z axis (column 3 of rows 1–3) is the axis of
//     joint k, bit for bit the column k of rows 4–6 of
//     computeGeometricJacobian(q), and page k's origin lies on that axis.
//   - Invariant: every rotation block is orthonormal with determinant +1, up
//     to rounding; row 4 of every page is 0, 0, 0, 1 exactly.
//   - q is read as computeEndEffectorPose reads it: any value, no wrapping.
//     A NaN or infinite qk leaves pages 1 … k as they are and passes NaN into
//     the entries of the later pages that use it.
//   - Cannot fail, keeps no state, allocates nothing; equal arguments give
//     bit-identical results.
//
//   const armkin::LinkFrames F = armkin::computeLinkFrames(q);
//   const double elbow_height = F[3](3, 4);   // origin of page 4, z
#pragma once

#include <armkin/joint_vector.hpp>
#include <armkin/pose.hpp>

#include <array>

namespace armkin {

// Page k of the MATLAB result is frames[k − 1].
using LinkFrames = std::array<PoseMatrix, 7>;

LinkFrames computeLinkFrames(const JointVector& q) noexcept;

}  // namespace armkin
