#include <armkin/link_frames.hpp>

#include <armkin/jacobian.hpp>

#include "detail/exact_arithmetic.hpp"
#include "detail/joint_terms_formula.hpp"

namespace armkin {

namespace {

// Row 4 of a homogeneous transform.
inline void setLastRow(PoseMatrix& F) noexcept {
  F(4, 1) = 0.0;
  F(4, 2) = 0.0;
  F(4, 3) = 0.0;
  F(4, 4) = 1.0;
}

// Column 3 of page k is the axis of joint k: copied from the Jacobian's
// column k, so that the two agree to the bit by construction.
inline void setJointAxis(PoseMatrix& F, const JacobianMatrix& J, int k) noexcept {
  F(1, 3) = J(4, k);
  F(2, 3) = J(5, k);
  F(3, 3) = J(6, k);
}

}  // namespace

// The Denavit–Hartenberg product written out in the joint terms, one entry
// per statement: the quarter turns of θ2, θ3, θ4, θ6 and the α's become
// exact swaps and signs of the terms. The x axes below are those of the
// product; where an x axis is a named term of the pose (x1, y1, x3, y3, z1)
// it is written the way the pose writes it.
LinkFrames computeLinkFrames(const JointVector& q) noexcept {
  const JointTerms t = detail::jointTermsOf(q);
  const double c1 = t.c1, c2 = t.c2, c4 = t.c4, c5 = t.c5;
  const double s1 = t.s1, s2 = t.s2, s4 = t.s4, s5 = t.s5;
  const double c23 = t.c23, s23 = t.s23;

  const JacobianMatrix J = computeGeometricJacobian(t);
  LinkFrames F{};

  // Page 1: the base frame.
  F[0](1, 1) = 1.0;
  F[0](2, 2) = 1.0;
  F[0](3, 3) = 1.0;
  F[0](4, 4) = 1.0;

  // Page 2, after link 1: z along joint 2, origin at the shoulder height.
  F[1](1, 1) = c1;
  F[1](2, 1) = s1;
  F[1](3, 1) = 0.0;
  F[1](1, 2) = 0.0;
  F[1](2, 2) = 0.0;
  F[1](3, 2) = 1.0;
  setJointAxis(F[1], J, 2);
  F[1](1, 4) = 0.0;
  F[1](2, 4) = 0.0;
  F[1](3, 4) = 0.2433;
  setLastRow(F[1]);

  // Page 3, after link 2: the upper arm's far end, 0.03 along joint 2.
  const double o3x = 0.03 * s1 - 0.28 * c1 * s2;
  const double o3y = -0.28 * s1 * s2 - 0.03 * c1;
  const double o3z = 0.28 * c2 + 0.2433;
  F[2](1, 1) = -c1 * s2;
  F[2](2, 1) = -s1 * s2;
  F[2](3, 1) = c2;
  F[2](1, 2) = c1 * c2;
  F[2](2, 2) = s1 * c2;
  F[2](3, 2) = s2;
  setJointAxis(F[2], J, 3);
  F[2](1, 4) = o3x;
  F[2](2, 4) = o3y;
  F[2](3, 4) = o3z;
  setLastRow(F[2]);

  // Page 4, after link 3: 0.02 along joint 3, where joint 4's axis meets it.
  const double o4x = o3x - 0.02 * s1;
  const double o4y = o3y + 0.02 * c1;
  const double o4z = o3z;
  F[3](1, 1) = c23 * c1;
  F[3](2, 1) = c23 * s1;
  F[3](3, 1) = s23;
  F[3](1, 2) = -s1;
  F[3](2, 2) = c1;
  F[3](3, 2) = 0.0;
  setJointAxis(F[3], J, 4);
  F[3](1, 4) = o4x;
  F[3](2, 4) = o4y;
  F[3](3, 4) = o4z;
  setLastRow(F[3]);

  // Page 5, after link 4: the forearm's length along joint 4, on joint 5.
  const double x1 = c4 * s1 + s4 * (c23 * c1);
  const double y1 = c4 * c1 - c23 * s1 * s4;
  const double o5x = o4x - 0.245 * s23 * c1;
  const double o5y = o4y - 0.245 * s23 * s1;
  const double o5z = o4z + 0.245 * c23;
  F[4](1, 1) = -x1;
  F[4](2, 1) = y1;
  F[4](3, 1) = -s4 * s23;
  F[4](1, 2) = J(4, 4);
  F[4](2, 2) = J(5, 4);
  F[4](3, 2) = J(6, 4);
  setJointAxis(F[4], J, 5);
  F[4](1, 4) = o5x;
  F[4](2, 4) = o5y;
  F[4](3, 4) = o5z;
  setLastRow(F[4]);

  // Page 6, after link 5: 0.057 along joint 5, on joint 6. Its y axis is
  // joint 5's axis reversed (α5 = −π/2); negation is exact.
  const double x3 = c5 * x1 + c1 * s23 * s5;
  const double y3 = c5 * y1 - s1 * s23 * s5;
  const double z1 = c23 * s5 - c5 * s23 * s4;
  F[5](1, 1) = -x3;
  F[5](2, 1) = y3;
  F[5](3, 1) = z1;
  F[5](1, 2) = -J(4, 5);
  F[5](2, 2) = -J(5, 5);
  F[5](3, 2) = -J(6, 5);
  setJointAxis(F[5], J, 6);
  F[5](1, 4) = o5x + 0.057 * J(4, 5);
  F[5](2, 4) = o5y + 0.057 * J(5, 5);
  F[5](3, 4) = o5z + 0.057 * J(6, 5);
  setLastRow(F[5]);

  // Page 7, after link 6: the end effector, exactly as the pose gives it.
  F[6] = computeEndEffectorPose(t);
  return F;
}

}  // namespace armkin
