// Every inverse-kinematics solution of a pose: round trips, completeness
// against an independent multistart search, the 16-solution pose, singular
// families, unreachable and malformed poses, angles and order, determinism.
#include "arm_samples.hpp"
#include "solution_checks.hpp"

#include <armkin/jacobian.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using solution_checks::residualOf;
using solution_checks::kScale;

using armkin::JointSolutions;
using armkin::JointVector;
using armkin::PoseCheck;
using armkin::PoseDefect;
using armkin::PoseMatrix;
using arm_samples::freeJoint1Pose;
using arm_samples::jacobianDeterminant;
using arm_samples::movedBy;
using arm_samples::onDeterminantZero;
using arm_samples::randomAngles;

using arm_samples::kPi;


// Treats q1 through q6 as an array through the address of q1, so k runs 0 to 5 for joints 1 to 6;
// the first overload lets tests write an angle in place, the second reads one from a const vector.
double& at(JointVector& q, int k) { return (&q.q1)[k]; }
double at(const JointVector& q, int k) { return (&q.q1)[k]; }

// Largest joint difference, each taken modulo 2*pi.
std::string describe(const JointVector& q) {
  // Each angle is printed with %.17g so the exact double can be pasted back into a test; six
  // numbers of the longest form seen here, such as -1.0802496466013001e+207 at 24 characters, plus
  // spaces and brackets fit in 160 bytes, and snprintf truncates anything longer.
  char text[160];
  std::snprintf(text, sizeof text, "[%.17g %.17g %.17g %.17g %.17g %.17g]", q.q1, q.q2, q.q3, q.q4, q.q5, q.q6);
  return text;
}

// Largest joint difference, each taken modulo 2*pi: std::remainder maps each difference into [-pi,
// pi], so a = 3.1 and b = -3.1 differ by 6.2, which becomes 6.2 - 2*pi = -0.0832, a distance of
// 0.0832 rather than 6.2.
double jointDistance(const JointVector& a, const JointVector& b) {
  double worst = 0.0;
  for (int k = 0; k < 6; ++k) worst = std::max(worst, std::fabs(std::remainder(at(a, k) - at(b, k), 2.0 * kPi)));
  return worst;
}

// Starts at infinity, so an answer with no columns gives infinity and fails every "<= tolerance"
// check, counting as a miss.
double nearest(const JointSolutions& s, const JointVector& q) {
  double best = std::numeric_limits<double>::infinity();
  for (int k = 0; k < s.count; ++k) best = std::min(best, jointDistance(s.q[k], q));
  return best;
}


// Every returned column meets the bound, and its residual is the one its
// angles give.
void expectCertified(const PoseMatrix& T, const JointSolutions& s, const std::string& what) {
  // The residual must equal residualOf exactly, not within a tolerance, so the reported residual
  // has to be recomputed from the returned angles bit for bit.
  for (int k = 0; k < s.count; ++k) {
    EXPECT_LE(s.residual[k], armkin::kResidualBound) << what << " column " << k;
    EXPECT_EQ(s.residual[k], residualOf(T, s.q[k])) << what << " column " << k;
  }
}

// Every well-conditioned random pose must be solved back to the angles that produced it, within
// 1e-9 rad modulo 2*pi, and every column must be certified.
TEST(JointSolutions, RoundTripFindsTheAnglesOfEveryWellConditionedPose) {
  std::mt19937_64 rng(16001);
  const int poses = 100000 / kScale;
  int tested = 0, missed = 0, uncertified = 0;
  double worstMiss = 0.0, worstResidual = 0.0;
  while (tested < poses) {
    const JointVector q = randomAngles(rng);
    // A near-singular draw is skipped without counting it, so the loop runs until exactly `poses`
    // well-conditioned poses have been tested.
    if (std::fabs(jacobianDeterminant(q)) < 1e-4) continue;
    ++tested;
    const PoseMatrix T = armkin::computeEndEffectorPose(q);
    const JointSolutions s = armkin::computeJointSolutions(T);
    const double miss = nearest(s, q);
    worstMiss = std::max(worstMiss, miss);
    // Written as !(miss <= 1e-9) so that an infinite miss from an empty answer, or a NaN, counts
    // as missed; only the first five misses are reported.
    if (!(miss <= 1e-9) && ++missed <= 5) ADD_FAILURE() << "missed by " << miss << " at pose " << tested;
    for (int k = 0; k < s.count; ++k) {
      worstResidual = std::max(worstResidual, s.residual[k]);
      if (!(s.residual[k] <= armkin::kResidualBound) || s.residual[k] != residualOf(T, s.q[k])) ++uncertified;
    }
  }
  EXPECT_EQ(missed, 0);
  EXPECT_EQ(uncertified, 0);
  std::cout << tested << " poses: worst miss " << worstMiss << " rad, worst residual " << worstResidual << "\n";
}

// The independent reference: Newton's method on the forward kinematics from
// many seeds, solved with its own elimination; converged points (residual
// <= 1e-12) are collected as distinct solutions.
class MultistartSearch {
 public:
  // seeds is the number of random starting points tried per pose.
  explicit MultistartSearch(int seeds) : seeds_(seeds) {}

  // Converged points within 1e-6 rad of an already found one, modulo 2*pi, count once; points are
  // stored unwrapped, as Newton's method left them, and the result depends on the rng state.
  std::vector<JointVector> solve(const PoseMatrix& T, std::mt19937_64& rng) const {
    std::vector<JointVector> found;
    for (int i = 0; i < seeds_; ++i) {
      JointVector q = randomAngles(rng);
      if (!converge(T, q)) continue;
      bool known = false;
      for (const JointVector& f : found) known = known || jointDistance(f, q) <= 1e-6;
      if (!known) found.push_back(q);
    }
    return found;
  }

 private:
  // At most 40 damped Newton steps; success is a residual of at most 1e-13 inside the loop or
  // 1e-12 after the last step, and a pivot below 1e-14 gives up at once.
  static bool converge(const PoseMatrix& T, JointVector& q) {
    for (int it = 0; it < 40; ++it) {
      // The pose at the current angles is computed before the residual test because the right-hand
      // side below needs it.
      const PoseMatrix P = armkin::computeEndEffectorPose(q);
      if (residualOf(T, q) <= 1e-13) return true;
      const armkin::JacobianMatrix J = armkin::computeGeometricJacobian(q);
      double a[6][7];
      for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) a[r][c] = J(r + 1, c + 1);
      // Column 6 of the augmented 6x7 system holds the error: the position difference in rows 0 to
      // 2, the rotation error in rows 3 to 5.
      for (int r = 0; r < 3; ++r) a[r][6] = T(r + 1, 4) - P(r + 1, 4);
      // Rotation error: half the sum of the column cross products.
      for (int r = 3; r < 6; ++r) a[r][6] = 0.0;
      // For columns that already agree each cross product is zero, so the rotation error vanishes
      // exactly at a solution; for small rotations it approximates the rotation vector from P to
      // T.
      for (int c = 1; c <= 3; ++c) {
        a[3][6] += 0.5 * (P(2, c) * T(3, c) - P(3, c) * T(2, c));
        a[4][6] += 0.5 * (P(3, c) * T(1, c) - P(1, c) * T(3, c));
        a[5][6] += 0.5 * (P(1, c) * T(2, c) - P(2, c) * T(1, c));
      }
      // Gaussian elimination with partial pivoting; each row swap covers all seven columns so the
      // right-hand side moves with its row.
      for (int k = 0; k < 6; ++k) {  // partial pivoting
        int p = k;
        for (int r = k + 1; r < 6; ++r)
          if (std::fabs(a[r][k]) > std::fabs(a[p][k])) p = r;
        // A column with no usable pivot means a singular Jacobian at this point, and this seed is
        // abandoned.
        if (std::fabs(a[p][k]) < 1e-14) return false;
        for (int c = 0; c < 7; ++c) std::swap(a[k][c], a[p][c]);
        for (int r = k + 1; r < 6; ++r) {
          const double f = a[r][k] / a[k][k];
          for (int c = k; c < 7; ++c) a[r][c] -= f * a[k][c];
        }
      }
      double dq[6];
      double largest = 0.0;
      // Back substitution on the upper-triangular system; dq[c] for c > k is already known when
      // row k is solved.
      for (int k = 5; k >= 0; --k) {
        double v = a[k][6];
        for (int c = k + 1; c < 6; ++c) v -= a[k][c] * dq[c];
        dq[k] = v / a[k][k];
        largest = std::max(largest, std::fabs(dq[k]));
      }
      // The step is shrunk so that no joint moves more than 0.5 rad: a largest component of 2.0
      // gives scale 0.25.
      const double scale = largest > 0.5 ? 0.5 / largest : 1.0;
      // Angles are not wrapped here; jointDistance compares them modulo 2*pi.
      for (int k = 0; k < 6; ++k) at(q, k) += scale * dq[k];
    }
    return residualOf(T, q) <= 1e-12;
  }

  int seeds_;
};

// A pose differs if any search point is not within 1e-6 of a solver column, or if the counts
// disagree, so extra solver columns fail too.
TEST(JointSolutions, FindsExactlyWhatAMultistartSearchFinds) {
  std::mt19937_64 rng(16002);
  // 256 seeds per pose; the const object draws its seeds from the rng passed to solve.
  const MultistartSearch search(256);
  const int poses = 1000 / kScale;
  int differing = 0;
  for (int i = 0; i < poses; ++i) {
    const PoseMatrix T = armkin::computeEndEffectorPose(randomAngles(rng));
    const JointSolutions s = armkin::computeJointSolutions(T);
    const std::vector<JointVector> reference = search.solve(T, rng);
    int matched = 0;
    // The bool converts to 0 or 1, counting search points that have a matching column.
    for (const JointVector& r : reference) matched += nearest(s, r) <= 1e-6;
    if ((matched != int(reference.size()) || s.count != int(reference.size())) && ++differing <= 5)
      ADD_FAILURE() << "pose " << i << ": " << s.count << " solutions, the search found " << reference.size()
                    << " of which " << matched << " are among them";
    expectCertified(T, s, "pose " + std::to_string(i));
  }
  EXPECT_EQ(differing, 0);
}

// A pose with 16 distinct solutions; each pair must be more than 0.3 rad apart, so no two columns
// are duplicates of one solution.
TEST(JointSolutions, SixteenSolutionPose) {
  const JointVector q{-1.00457, -2.74036, -2.66662, 2.43163, -3.14105, 1.69599};
  const PoseMatrix T = armkin::computeEndEffectorPose(q);
  const JointSolutions s = armkin::computeJointSolutions(T);
  ASSERT_EQ(s.count, 16);
  expectCertified(T, s, "16-solution pose");
  EXPECT_LE(nearest(s, q), 1e-9);
  for (int i = 0; i < s.count; ++i)
    for (int j = i + 1; j < s.count; ++j) EXPECT_GT(jointDistance(s.q[i], s.q[j]), 0.3) << i << ", " << j;
}

// Poses exactly on det J = 0 and perturbed off it. Returns q* for family
// member i.
struct SingularFamily {
  // Used in failure messages and to pick the member count.
  std::string name;
  // Draws one configuration on the family's singular set from the given rng.
  JointVector (*make)(std::mt19937_64&);
};

// Every family except "q = 0" projects random angles onto its singular set; "q = 0" ignores the
// rng.
const SingularFamily kFamilies[] = {
    {"det J = 0 solved for q5", [](std::mt19937_64& rng) { return onDeterminantZero(randomAngles(rng)); }},
    {"wrist: q5 = 0, c4 = 0",
     [](std::mt19937_64& rng) { return arm_samples::onWristSingularity(randomAngles(rng)); }},
    {"elbow: 0.245 s3 + 0.057 c3 c4 = 0, c5 = 0",
     [](std::mt19937_64& rng) { return arm_samples::onElbowSingularity(randomAngles(rng)); }},
    {"shoulder: 0.28 s2 + 0.245 s23 = 0, c5 = 0",
     [](std::mt19937_64& rng) { return arm_samples::onShoulderSingularity(randomAngles(rng)); }},
    {"q = 0", [](std::mt19937_64&) { return JointVector{}; }},
};

// Each member is moved by each offset; every miss must stay under 1e-4, and at least 99 percent of
// poses must be solved within 1e-6.
TEST(JointSolutions, SingularFamiliesAndTheirNeighbourhoods) {
  std::mt19937_64 rng(16003);
  const double offsets[] = {0.0, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2};
  int poses = 0, within1e6 = 0;
  double worstMiss = 0.0, worstResidual = 0.0;
  for (const SingularFamily& family : kFamilies) {
    // "q = 0" gives the same base every time, so 4 members suffice; with kScale > 1 the others
    // drop from 60 to 15 members.
    const int members = family.name == "q = 0" ? 4 : 60 / (kScale > 1 ? 4 : 1);
    for (int m = 0; m < members; ++m) {
      const JointVector base = family.make(rng);
      // Checks that the generator really lands on det J = 0, to 1e-15.
      EXPECT_LT(std::fabs(jacobianDeterminant(base)), 1e-15) << family.name;
      for (double offset : offsets) {
        const JointVector q = movedBy(base, offset, rng);
        const PoseMatrix T = armkin::computeEndEffectorPose(q);
        const JointSolutions s = armkin::computeJointSolutions(T);
        const std::string what = family.name + " member " + std::to_string(m) + " offset " + std::to_string(offset);
        expectCertified(T, s, what);
        const double miss = nearest(s, q);
        EXPECT_LE(miss, 1e-4) << what << " q* = " << describe(q);
        ++poses;
        within1e6 += miss <= 1e-6;
        worstMiss = std::max(worstMiss, miss);
        for (int k = 0; k < s.count; ++k) worstResidual = std::max(worstResidual, s.residual[k]);
      }
    }
  }
  // The 1 percent allowance holds only beside the folds; every pose, singular or not, must still
  // be found within 1e-4.
  EXPECT_GE(within1e6, 0.99 * poses);
  std::cout << poses << " singular or nearly singular poses: " << within1e6 << " within 1e-6, worst miss "
            << worstMiss << " rad, worst residual " << worstResidual << "\n";
}

// On the family where q1 is free, the solver fixes q1 at 0.0 without a reference and at the
// reference's q1 exactly with one.
TEST(JointSolutions, FreeJoint1TakesTheReferenceOrZero) {
  const JointVector q = freeJoint1Pose(0.7, -1.1);
  const PoseMatrix T = armkin::computeEndEffectorPose(q);
  const JointSolutions plain = armkin::computeJointSolutions(T);
  ASSERT_GT(plain.count, 0);
  expectCertified(T, plain, "free q1, no reference");
  for (int k = 0; k < plain.count; ++k) EXPECT_EQ(plain.q[k].q1, 0.0);

  const JointSolutions near = armkin::computeJointSolutions(T, q);
  ASSERT_GT(near.count, 0);
  expectCertified(T, near, "free q1, reference q*");
  for (int k = 0; k < near.count; ++k) EXPECT_EQ(near.q[k].q1, q.q1);
  // Column 0 is the one nearest the reference, as the ordering test below checks, so here it must
  // be q itself.
  EXPECT_LE(jointDistance(near.q[0], q), 1e-9);

  // Off the family by 1e-8 ... 1e-2 rad: finitely many solutions again.
  std::mt19937_64 rng(16004);
  for (double offset : {1e-8, 1e-6, 1e-4, 1e-2}) {
    for (int i = 0; i < 8; ++i) {
      // The first argument runs from -1.0 to 1.1 in steps of 0.3 over the eight poses.
      JointVector p = freeJoint1Pose(0.3 * i - 1.0, 0.5);
      std::normal_distribution<double> n(0.0, 1.0);
      // Dividing by sqrt(6) makes the expected squared length of the six-joint perturbation equal
      // to offset squared.
      for (int k = 0; k < 6; ++k) at(p, k) += offset * n(rng) / std::sqrt(6.0);
      const PoseMatrix Tp = armkin::computeEndEffectorPose(p);
      const JointSolutions s = armkin::computeJointSolutions(Tp, p);
      expectCertified(Tp, s, "near free q1, offset " + std::to_string(offset));
      EXPECT_LE(nearest(s, p), 1e-4) << "offset " << offset << " #" << i;
    }
  }
}

// Only the listed entries are set; the others keep what PoseMatrix's default construction gives.
PoseMatrix poseAt(double x, double y, double z, double tilt) {
  // Rotation about the base y axis by tilt.
  PoseMatrix T;
  T(1, 1) = std::cos(tilt);
  T(1, 3) = std::sin(tilt);
  T(2, 2) = 1.0;
  T(3, 1) = -std::sin(tilt);
  T(3, 3) = std::cos(tilt);
  T(1, 4) = x;
  T(2, 4) = y;
  T(3, 4) = z;
  T(4, 4) = 1.0;
  return T;
}

// Each pose is a valid pose by checkPose, yet no joint angles reach it, with or without a
// reference.
TEST(JointSolutions, UnreachablePosesHaveNone) {
  // The wrist point W = p - 0.235 a.
  const struct {
    const char* name;
    PoseMatrix T;
  } cases[] = {
      {"far out", poseAt(1.2, 0.3, 0.5, 0.4)},
      {"far above", poseAt(0.0, 0.1, 1.6, 0.0)},
      {"far below", poseAt(0.2, 0.0, -0.6, 2.0)},
      {"W 0.02 above joint 2", poseAt(0.235 * std::sin(0.3), 0.0, 0.2633 + 0.235 * std::cos(0.3), 0.3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(armkin::checkPose(c.T).defect, PoseDefect::none) << c.name;
    EXPECT_EQ(armkin::computeJointSolutions(c.T).count, 0) << c.name;
    EXPECT_EQ(armkin::computeJointSolutions(c.T, JointVector{}).count, 0) << c.name;
  }
}

TEST(JointSolutions, CheckPoseNamesTheFirstDefect) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const PoseMatrix good = armkin::computeEndEffectorPose(JointVector{0.3, -0.2, 0.9, 1.1, -0.5, 0.4});
  struct Case {
    const char* name;
    PoseMatrix T;
    PoseDefect defect;
    int row, column;
  };
  std::vector<Case> cases;
  cases.push_back({"good", good, PoseDefect::none, 0, 0});
  PoseMatrix t = good;
  t(4, 1) = nan;  // row 4 is not read
  cases.push_back({"NaN in row 4", t, PoseDefect::none, 0, 0});
  t = good;
  t(2, 3) = nan;
  t(3, 1) = inf;
  // The NaN at (2, 3) comes before the Inf at (3, 1) in row-major order, so it is the one
  // reported.
  cases.push_back({"NaN before Inf", t, PoseDefect::nonFinite, 2, 3});
  t = good;
  t(1, 4) = -inf;
  cases.push_back({"-Inf position", t, PoseDefect::nonFinite, 1, 4});
  t = good;
  // Column 1's squared length becomes (1 + 2e-5)^2 = 1 + 4.00004e-5, the value checked below.
  for (int r = 1; r <= 3; ++r) t(r, 1) *= 1.0 + 2e-5;
  cases.push_back({"stretched column", t, PoseDefect::notOrthonormal, 0, 0});
  t = good;
  t(1, 2) += 4e-6;  // within 1e-5: solved at the nearest rotation
  cases.push_back({"nearly orthonormal", t, PoseDefect::none, 0, 0});
  t = good;
  // Negating one column keeps the columns orthonormal but makes the determinant -1.
  for (int r = 1; r <= 3; ++r) t(r, 3) = -t(r, 3);
  cases.push_back({"reflection", t, PoseDefect::notProperRotation, 0, 0});

  for (const Case& c : cases) {
    const PoseCheck check = armkin::checkPose(c.T);
    EXPECT_EQ(check.defect, c.defect) << c.name;
    // Row, column and value are checked only for non-finite entries; for the other defects only
    // value is checked, below.
    if (c.defect == PoseDefect::nonFinite) {
      EXPECT_EQ(check.row, c.row) << c.name;
      EXPECT_EQ(check.column, c.column) << c.name;
      EXPECT_FALSE(std::isfinite(check.value)) << c.name;
    }
    // Any defect, whichever kind, must leave the solver with no columns.
    if (c.defect != PoseDefect::none) {
      EXPECT_EQ(armkin::computeJointSolutions(c.T).count, 0) << c.name;
    }
  }
  t = good;
  for (int r = 1; r <= 3; ++r) t(r, 1) *= 1.0 + 2e-5;
  // The deviation of column 1's squared length from 1, as derived where the column is stretched.
  EXPECT_NEAR(armkin::checkPose(t).value, 4.00004e-5, 1e-12);
  t = good;
  for (int r = 1; r <= 3; ++r) t(r, 3) = -t(r, 3);
  // A reflection reports its determinant, -1.
  EXPECT_NEAR(armkin::checkPose(t).value, -1.0, 1e-12);
}

// Without a reference every angle lies in (-pi, pi] and columns are in strictly increasing
// lexicographic order; with one, the same solutions come back within pi of it, sorted by squared
// distance.
TEST(JointSolutions, AnglesAndOrderWithAndWithoutReference) {
  std::mt19937_64 rng(16005);
  for (int i = 0; i < 200; ++i) {
    const JointVector q = randomAngles(rng);
    const PoseMatrix T = armkin::computeEndEffectorPose(q);
    const JointSolutions s = armkin::computeJointSolutions(T);
    expectCertified(T, s, "plain");
    for (int k = 0; k < s.count; ++k)
      for (int j = 0; j < 6; ++j) {
        EXPECT_GT(at(s.q[k], j), -kPi);
        EXPECT_LE(at(s.q[k], j), kPi);
      }
    for (int k = 1; k < s.count; ++k) {
      const double* a = &s.q[k - 1].q1;
      const double* b = &s.q[k].q1;
      // The comparison is strict, so two equal columns in a row fail as well.
      EXPECT_TRUE(std::lexicographical_compare(a, a + 6, b, b + 6)) << "pose " << i << " column " << k;
    }

    // The reference a few turns away and a little off q.
    JointVector reference = q;
    const double turns[] = {1, -1, 3, 0, -2, 5};
    // Offsets run -0.025, -0.015, ..., 0.025 rad, added to 1, -1, 3, 0, -2 and 5 whole turns.
    for (int j = 0; j < 6; ++j) at(reference, j) += 2.0 * kPi * turns[j] + 0.01 * (j - 2.5);
    const JointSolutions r = armkin::computeJointSolutions(T, reference);
    ASSERT_EQ(r.count, s.count) << "pose " << i;
    expectCertified(T, r, "with reference");
    double previous = 0.0;
    for (int k = 0; k < r.count; ++k) {
      double d2 = 0.0;
      for (int j = 0; j < 6; ++j) {
        const double d = at(r.q[k], j) - at(reference, j);
        // The 1e-12 slack allows for rounding when an angle lies exactly pi from the reference.
        EXPECT_LE(std::fabs(d), kPi + 1e-12);
        d2 += d * d;
      }
      // Squared distances to the reference must never decrease from one column to the next.
      EXPECT_GE(d2, previous) << "pose " << i << " column " << k;
      previous = d2;
    }
    JointVector expected = q;
    for (int j = 0; j < 6; ++j) at(expected, j) += 2.0 * kPi * turns[j];
    // Near-singular poses are skipped because another solution may then lie nearer the reference
    // than q.
    if (std::fabs(jacobianDeterminant(q)) >= 1e-4) {
      for (int j = 0; j < 6; ++j) EXPECT_NEAR(at(r.q[0], j), at(expected, j), 1e-9) << "pose " << i;
    }
  }
}

// A reference so far out that angles near it are too coarse for the bound:
// no solution is lost, each keeps a certified representative.
TEST(JointSolutions, FarReferenceLosesNoSolution) {
  std::mt19937_64 rng(16007);
  for (int i = 0; i < 50; ++i) {
    const PoseMatrix T = armkin::computeEndEffectorPose(randomAngles(rng));
    const JointSolutions plain = armkin::computeJointSolutions(T);
    // Angles near 1e6 or 1e7 carry too few fraction bits for the residual bound, yet the count
    // must match and each plain column must reappear within 1e-9 modulo 2*pi.
    const JointSolutions far = armkin::computeJointSolutions(T, JointVector{1e6, -3e5, 2e4, 0.0, 1e7, -1e6});
    EXPECT_EQ(far.count, plain.count) << "pose " << i;
    expectCertified(T, far, "far reference");
    for (int k = 0; k < plain.count; ++k) EXPECT_LE(nearest(far, plain.q[k]), 1e-9) << "pose " << i;

    // Beyond any turn count (found by the fuzz harness: an angle the polish
    // had moved past pi was returned as it was).
    const JointVector beyond{0.0, 0.0, -7.2e215, 0.0, 1e300, 0.0};
    // The reference's joints 3 and 5 are beyond any turn count, so those joints must come back in
    // (-pi, pi].
    const JointSolutions huge = armkin::computeJointSolutions(T, beyond);
    EXPECT_EQ(huge.count, plain.count) << "pose " << i;
    expectCertified(T, huge, "reference beyond any turn count");
    for (int k = 0; k < huge.count; ++k)
      for (int j : {2, 4}) {
        EXPECT_GT(at(huge.q[k], j), -kPi) << "pose " << i;
        EXPECT_LE(at(huge.q[k], j), kPi) << "pose " << i;
      }
  }
}

// Cases the fuzz harness found, each with its reference: every column
// certified, within pi of the reference as the solver measures it (or in
// (-pi, pi]), and distinct from the others under the merge rule.
TEST(JointSolutions, ReferenceCasesFoundByFuzzing) {
  struct Case {
    const char* name;
    JointVector q, reference;
  };
  const Case cases[] = {
      // Near the wrist singularity (moved off it by 1e-7) the polish at the
      // reference's representatives brought two solutions within 1e-6 rad.
      {"two solutions polished together",
       {2.784692759779172e+187, 160.22122533307964, 5.3049894774131808e-315, 1.5707962267948965, 0.0,
        -97.389802137432284},
       {2.784692759779172e+187, -229.33626371205469, -389.55748904513433, -387.98669281833946,
        -389.55748904513433, -486.94729118256663}},
      // q5's representative was one rounding past reference + pi.
      {"an angle an ulp past reference + pi",
       {4.8578954192635138e-09, 0.001613616943359375, -0.22858668881885891, 9.9999999999999998e-13,
        -1.5707963267948966, 1.20684395392184e-238},
       {-471.23889803361106, 12.567984231302532, 766.3200207870907, 276.46015351590279, -114.66813185602744,
        1.20684395392184e-238}},
      // At the wrist singularity with q2 = q3 = 0, two valleys were each
      // placed on their fold, 5e-8 rad apart.
      {"two valleys placed on one fold",
       {-9.2559631350066131e+61, 2.8408774635871676e-321, 7.2911220195563975e-304, -1.5707963267948966, 0,
        1.8726837458507952},
       {-9.2559631350066131e+61, 2.8408774635871676e-321, 7.2911220195563975e-304, -1.5707963267948966, 0,
        1.8726837458507952}},
  };
  for (const Case& c : cases) {
    const PoseMatrix T = armkin::computeEndEffectorPose(c.q);
    const JointSolutions s = armkin::computeJointSolutions(T, c.reference);
    ASSERT_GT(s.count, 0) << c.name;
    expectCertified(T, s, c.name);
    for (int i = 0; i < s.count; ++i) {
      for (int k = 0; k < 6; ++k) {
        const double a = at(s.q[i], k), d = a - at(c.reference, k);
        // Each angle must be within pi of the reference's angle, or, where the reference is too
        // large for that, in (-pi, pi].
        EXPECT_TRUE((d > -kPi && d <= kPi) || (a > -kPi && a <= kPi)) << c.name << " column " << i << " joint " << k + 1;
      }
      // The 1e-6 separation is the merge rule: closer columns count as one solution.
      for (int j = i + 1; j < s.count; ++j) EXPECT_GT(jointDistance(s.q[i], s.q[j]), 1e-6) << c.name << " " << i << ", " << j;
    }
  }
}

// The bits of every field (not of the struct: the padding after count is
// whatever the copy left there).
bool sameBits(const JointSolutions& a, const JointSolutions& b) {
  // memcmp compares bits, so 0.0 against -0.0, or NaNs with different payloads, count as
  // different, unlike ==.
  return a.count == b.count && std::memcmp(a.q.data(), b.q.data(), sizeof a.q) == 0 &&
         std::memcmp(a.residual.data(), b.residual.data(), sizeof a.residual) == 0;
}

// Two calls on the same pose in one process must give identical bits, with and without a
// reference.
TEST(JointSolutions, SameInputSameBits) {
  std::mt19937_64 rng(16006);
  for (int i = 0; i < 100; ++i) {
    const JointVector q = randomAngles(rng);
    const PoseMatrix T = armkin::computeEndEffectorPose(q);
    const JointSolutions a = armkin::computeJointSolutions(T), b = armkin::computeJointSolutions(T);
    EXPECT_TRUE(sameBits(a, b));
    const JointSolutions c = armkin::computeJointSolutions(T, q), d = armkin::computeJointSolutions(T, q);
    EXPECT_TRUE(sameBits(c, d));
  }
}

}  // namespace
