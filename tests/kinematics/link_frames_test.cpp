// The link frames: the end-effector page and the joint axes bit for bit
// against the pose and the Jacobian, every page against the multiplied
// Denavit–Hartenberg chain, the origins on the joint axes (through the
// Jacobian's linear rows, an independent closed form), orthonormal rotations,
// and which pages a non-finite angle reaches. Every property on every row of
// one table: the zero pose, q2 = q3, the singular families, ±π, huge angles
// and random angles.
#include "arm_samples.hpp"
#include "dh_chain.hpp"

#include <armkin/jacobian.hpp>
#include <armkin/link_frames.hpp>
#include <armkin/pose.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using armkin::JacobianMatrix;
using armkin::JointVector;
using armkin::LinkFrames;
using armkin::PoseMatrix;
using arm_samples::kPi;

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

struct Row {
  std::string name;
  JointVector q;
};

std::vector<Row> rows() {
  const JointVector mixed{0.3, -1.1, 0.8, 2.5, -0.7, 1.9};
  std::vector<Row> in = {
      {"zero", {0, 0, 0, 0, 0, 0}},
      {"q2 = q3", {0.4, 1.3, 1.3, -0.7, 0.9, 2.1}},
      {"wrist singular", arm_samples::onWristSingularity(mixed)},
      {"elbow singular", arm_samples::onElbowSingularity(mixed)},
      {"shoulder singular", arm_samples::onShoulderSingularity(mixed)},
      {"det J = 0", arm_samples::onDeterminantZero(mixed)},
      {"joint 1 free", arm_samples::freeJoint1Pose(0.7, -0.2)},
      {"all +pi", {kPi, kPi, kPi, kPi, kPi, kPi}},
      {"all -pi", {-kPi, -kPi, -kPi, -kPi, -kPi, -kPi}},
      {"huge angles", {1e6, -1e6, 3e5, 1e6, -2e6, 1e6}},
      {"very huge angles, q2 = q3", {1e300, 1e22, 1e22, 3e9, -1e300, 1e18}},
      {"mixed", mixed},
  };
  std::mt19937_64 rng(20261213);
  for (int i = 0; i < 500; ++i) in.push_back({"random #" + std::to_string(i), arm_samples::randomAngles(rng)});
  return in;
}

TEST(LinkFrames, EndEffectorPageIsThePoseAndJointAxesAreTheJacobiansBitForBit) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    const LinkFrames F = armkin::computeLinkFrames(row.q);
    const PoseMatrix T = armkin::computeEndEffectorPose(row.q);
    const JacobianMatrix J = armkin::computeGeometricJacobian(row.q);
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c) EXPECT_EQ(bits(F[6](r, c)), bits(T(r, c))) << "page 7 (" << r << "," << c << ")";
    for (int k = 1; k <= 6; ++k)
      for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(bits(F[k - 1](r, 3)), bits(J(r + 3, k))) << "page " << k << " z(" << r << ")";
  }
}

TEST(LinkFrames, EveryPageAgreesWithTheMultipliedChain) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    const LinkFrames F = armkin::computeLinkFrames(row.q);
    const LinkFrames D = dh_chain::frames(row.q);
    for (int p = 0; p < 7; ++p)
      for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 4; ++c) EXPECT_NEAR(F[p](r, c), D[p](r, c), 1e-15) << "page " << p + 1 << " (" << r << "," << c << ")";
  }
}

// J(1:3,k) = z_k × (p − o_k) for any point o_k on joint k's axis: a page
// whose origin were off the axis would move the product across it.
TEST(LinkFrames, OriginsLieOnTheJointAxes) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    const LinkFrames F = armkin::computeLinkFrames(row.q);
    const JacobianMatrix J = armkin::computeGeometricJacobian(row.q);
    const PoseMatrix& E = F[6];
    for (int k = 1; k <= 6; ++k) {
      const PoseMatrix& P = F[k - 1];
      const double dx = E(1, 4) - P(1, 4), dy = E(2, 4) - P(2, 4), dz = E(3, 4) - P(3, 4);
      const double zx = P(1, 3), zy = P(2, 3), zz = P(3, 3);
      EXPECT_NEAR(zy * dz - zz * dy, J(1, k), 2e-15) << "joint " << k;
      EXPECT_NEAR(zz * dx - zx * dz, J(2, k), 2e-15) << "joint " << k;
      EXPECT_NEAR(zx * dy - zy * dx, J(3, k), 2e-15) << "joint " << k;
    }
  }
}

TEST(LinkFrames, RotationsAreOrthonormalAndRowFourIsExact) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.name);
    const LinkFrames F = armkin::computeLinkFrames(row.q);
    for (int p = 0; p < 7; ++p) {
      const PoseMatrix& R = F[p];
      for (int a = 1; a <= 3; ++a) {
        for (int b = 1; b <= 3; ++b) {
          const double dot = R(1, a) * R(1, b) + R(2, a) * R(2, b) + R(3, a) * R(3, b);
          EXPECT_NEAR(dot, a == b ? 1.0 : 0.0, 1e-15) << "page " << p + 1 << ", columns " << a << ", " << b;
        }
      }
      const double det = R(1, 1) * (R(2, 2) * R(3, 3) - R(2, 3) * R(3, 2)) -
                         R(1, 2) * (R(2, 1) * R(3, 3) - R(2, 3) * R(3, 1)) +
                         R(1, 3) * (R(2, 1) * R(3, 2) - R(2, 2) * R(3, 1));
      EXPECT_NEAR(det, 1.0, 1e-15) << "page " << p + 1;
      EXPECT_EQ(bits(R(4, 1)), 0u);
      EXPECT_EQ(bits(R(4, 2)), 0u);
      EXPECT_EQ(bits(R(4, 3)), 0u);
      EXPECT_EQ(R(4, 4), 1.0);
    }
  }
}

// A non-finite qk cannot reach pages 1 … k (they stand before joint k
// turns); page k + 1 turns with it, so NaN reaches its rotation.
TEST(LinkFrames, ANonFiniteAngleReachesOnlyThePagesAfterItsJoint) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  const JointVector finite{0.3, -1.1, 0.8, 2.5, -0.7, 1.9};
  const LinkFrames before = armkin::computeLinkFrames(finite);
  for (int k = 1; k <= 6; ++k) {
    for (double v : values) {
      SCOPED_TRACE("q" + std::to_string(k) + " = " + std::to_string(v));
      JointVector q = finite;
      (&q.q1)[k - 1] = v;
      const LinkFrames F = armkin::computeLinkFrames(q);
      for (int p = 0; p < k; ++p)
        for (int r = 1; r <= 4; ++r)
          for (int c = 1; c <= 4; ++c) EXPECT_EQ(bits(F[p](r, c)), bits(before[p](r, c))) << "page " << p + 1;
      bool rotated = false;
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 2; ++c) rotated = rotated || std::isnan(F[k](r, c));
      EXPECT_TRUE(rotated) << "page " << k + 1;
      for (int p = k; p < 7; ++p) EXPECT_EQ(F[p](4, 4), 1.0) << "page " << p + 1;
    }
  }
}

}  // namespace
