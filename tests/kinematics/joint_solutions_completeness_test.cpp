// Completeness where random poses never look: joints at 0, ±pi/2 and ±pi,
// poses on and just beside the folds, near the free-q1 family, rotations
// that are off by a hair, and the cases once found missing. Each pose's
// solutions are compared with an independent search (reference_search.hpp)
// that shares no code with the solver.
#include "arm_samples.hpp"
#include "solution_checks.hpp"
#include "reference_search.hpp"

#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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
using armkin::PoseMatrix;
using arm_samples::kPi;


constexpr int kSeeds = 160;

std::string describe(const JointVector& q) {
  char text[160];
  std::snprintf(text, sizeof text, "[%.17g %.17g %.17g %.17g %.17g %.17g]", q.q1, q.q2, q.q3, q.q4, q.q5, q.q6);
  return text;
}


// The column nearest q, and how far (largest joint difference modulo 2*pi).
int nearestColumn(const JointSolutions& s, const JointVector& q, double& distance) {
  distance = std::numeric_limits<double>::infinity();
  int best = -1;
  for (int k = 0; k < s.count; ++k) {
    const double d = reference_search::distance(s.q[k], q);
    if (d < distance) {
      distance = d;
      best = k;
    }
  }
  return best;
}

// Reference solutions the solver missed: more than 1e-6 from every column,
// and not joined to the nearest by a path of near-solutions.
struct Comparison {
  int reference = 0;
  int missed = 0;
  std::string first;
};

Comparison compare(const PoseMatrix& T, const JointSolutions& s, std::mt19937_64& rng, bool freeJoint1) {
  Comparison c;
  const std::vector<JointVector> found = reference_search::solve(T, kSeeds, rng);
  c.reference = int(found.size());
  for (const JointVector& r : found) {
    double d;
    const int k = nearestColumn(s, r, d);
    if (d <= 1e-6 || (k >= 0 && !reference_search::separated(T, r, s.q[k]))) continue;
    bool member = false;
    for (int j = 0; j < s.count && freeJoint1; ++j) member = member || reference_search::sameFamily(r, s.q[j]);
    if (member) continue;
    if (c.missed++ == 0) c.first = describe(r);
  }
  return c;
}

void expectCertified(const PoseMatrix& T, const JointSolutions& s, const std::string& what) {
  for (int k = 0; k < s.count; ++k) {
    EXPECT_LE(s.residual[k], armkin::kResidualBound) << what << " column " << k;
    EXPECT_EQ(s.residual[k], residualOf(T, s.q[k])) << what << " column " << k;
  }
}

// Tallies a family's poses and misses, and reports the first few misses.
struct Tally {
  const char* family;
  int poses = 0, withMisses = 0, missed = 0;

  void add(const PoseMatrix& T, const JointSolutions& s, std::mt19937_64& rng, const std::string& what,
           bool freeJoint1 = false) {
    ++poses;
    expectCertified(T, s, what);
    const Comparison c = compare(T, s, rng, freeJoint1);
    if (c.missed == 0) return;
    missed += c.missed;
    if (++withMisses <= 3)
      ADD_FAILURE() << family << ", " << what << ": " << s.count << " columns, the reference found "
                    << c.reference << ", missed " << c.missed << ", e.g. " << c.first;
  }
  ~Tally() { std::cout << family << ": " << poses << " poses, " << withMisses << " with misses (" << missed << ")\n"; }
};

const double kSpecial[] = {0.0, kPi / 2, -kPi / 2, kPi, -kPi};

TEST(JointSolutionsCompleteness, JointsAtSpecialAngles) {
  std::mt19937_64 rng(20001);
  std::uniform_int_distribution<int> pick(0, 5);  // 5: a random angle
  std::uniform_real_distribution<double> u(-kPi, kPi);
  Tally tally{"every joint from {random, 0, ±pi/2, ±pi}"};
  for (int i = 0; i < 1200 / kScale; ++i) {
    JointVector q;
    for (int k = 0; k < 6; ++k) {
      const int choice = pick(rng);
      (&q.q1)[k] = choice == 5 ? u(rng) : kSpecial[choice];
    }
    const PoseMatrix T = armkin::computeEndEffectorPose(q);
    tally.add(T, armkin::computeJointSolutions(T), rng, "q* = " + describe(q));
  }
  EXPECT_EQ(tally.withMisses, 0);
}

// det J = 0 on each of its factors, then moved by 0, 1e-15 ... 1e-6 rad in
// random directions (into and out of the folds): every solution found, and
// at the singular pose itself the column within 1e-7 of q*.
TEST(JointSolutionsCompleteness, OnAndBesideTheFolds) {
  struct Family {
    const char* name;
    JointVector (*make)(JointVector);
  };
  const Family families[] = {
      {"wrist", arm_samples::onWristSingularity},
      {"elbow", arm_samples::onElbowSingularity},
      {"shoulder", arm_samples::onShoulderSingularity},
      {"det J = 0 solved for q5", arm_samples::onDeterminantZero},
  };
  const double offsets[] = {0.0, 1e-15, 1e-13, 1e-11, 1e-9, 1e-7, 1e-6};
  std::mt19937_64 rng(20002);
  for (const Family& family : families) {
    Tally tally{family.name};
    double worstAtFold = 0.0;
    for (int m = 0; m < 24 / (kScale > 1 ? 4 : 1); ++m) {
      const JointVector base = family.make(arm_samples::randomAngles(rng));
      for (double offset : offsets) {
        const JointVector q = arm_samples::movedBy(base, offset, rng);
        const PoseMatrix T = armkin::computeEndEffectorPose(q);
        const JointSolutions s = armkin::computeJointSolutions(T);
        tally.add(T, s, rng, "offset " + std::to_string(offset) + " q* = " + describe(q));
        double d;
        nearestColumn(s, q, d);
        if (offset == 0.0) {
          worstAtFold = std::max(worstAtFold, d);
          EXPECT_LE(d, 1e-7) << family.name << " q* = " << describe(q);
        }
      }
    }
    EXPECT_EQ(tally.withMisses, 0) << family.name;
    std::cout << family.name << ": q* at the fold found within " << worstAtFold << " rad\n";
  }
}

// Within the free-q1 tolerance the family is pinned and every solution off
// it found too; just beyond it, every solution is isolated and found.
TEST(JointSolutionsCompleteness, NearTheFreeJoint1Family) {
  std::mt19937_64 rng(20003);
  std::uniform_real_distribution<double> u(-kPi, kPi);
  Tally tally{"near the free-q1 family"};
  for (double offset : {1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-6}) {
    for (int i = 0; i < 10 / (kScale > 1 ? 2 : 1); ++i) {
      const JointVector q = arm_samples::movedBy(arm_samples::freeJoint1Pose(u(rng), u(rng)), offset, rng);
      const PoseMatrix T = armkin::computeEndEffectorPose(q);
      const JointSolutions s = armkin::computeJointSolutions(T, q);
      tally.add(T, s, rng, "offset " + std::to_string(offset) + " q* = " + describe(q),
                reference_search::freeJoint1(T));
      ASSERT_GT(s.count, 0) << "offset " << offset;
    }
  }
  EXPECT_EQ(tally.withMisses, 0);

  // Inside the tolerance (W 5e-10 off axis 1): the pinned column and the
  // isolated solutions of the other wrist branch, such as the one below.
  PoseMatrix T;
  for (int k = 1; k <= 4; ++k) T(k, k) = 1.0;
  T(1, 4) = 8.771872013943947e-11;
  T(2, 4) = -4.9224529061952306e-10;
  T(3, 4) = 0.99761915718739003;
  const JointSolutions s = armkin::computeJointSolutions(T);
  expectCertified(T, s, "inside the tolerance");
  int pinned = 0;
  for (int k = 0; k < s.count; ++k) pinned += s.q[k].q1 == 0.0;
  EXPECT_GE(pinned, 1);
  const JointVector isolated{0.35270131108616681, -0.20178059042262095, -0.20178059042262095,
                             2.9652414057422387,  0.0,                  2.9652425903511808};
  ASSERT_LE(residualOf(T, isolated), 1e-12);
  double d;
  const int k = nearestColumn(s, isolated, d);
  EXPECT_TRUE(d <= 1e-6 || (k >= 0 && !reference_search::separated(T, isolated, s.q[k])))
      << "nearest column " << d << " away";
}

// A rotation block off by 1e-12 ... 1e-6, and a pose typed to 6 decimals:
// the nearest proper pose's solutions, err measured against T as given.
TEST(JointSolutionsCompleteness, NearRotations) {
  std::mt19937_64 rng(20004);
  std::normal_distribution<double> n(0.0, 1.0);
  for (double defect : {1e-12, 1e-11, 1e-10, 1e-8, 1e-6, 0.0}) {
    int empty = 0;
    for (int i = 0; i < 100 / kScale; ++i) {
      const JointVector q = arm_samples::randomAngles(rng);
      const PoseMatrix exact = armkin::computeEndEffectorPose(q);
      PoseMatrix T = exact;
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= (defect == 0.0 ? 4 : 3); ++c)
          T(r, c) = defect == 0.0 ? std::round(T(r, c) * 1e6) / 1e6 : T(r, c) + defect * n(rng);
      ASSERT_EQ(armkin::checkPose(T).defect, armkin::PoseDefect::none) << defect;
      const JointSolutions s = armkin::computeJointSolutions(T);
      empty += s.count == 0;
      double offBy = 0.0;
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 4; ++c) offBy = std::max(offBy, std::fabs(T(r, c) - exact(r, c)));
      for (int k = 0; k < s.count; ++k) {
        EXPECT_EQ(s.residual[k], residualOf(T, s.q[k]));
        EXPECT_LE(s.residual[k], 4.0 * offBy + armkin::kResidualBound) << "defect " << defect;
      }
      if (defect != 0.0 && defect <= 1e-8) {
        double d;
        nearestColumn(s, q, d);
        EXPECT_LE(d, 1e-4) << "defect " << defect << " q* = " << describe(q);
      }
    }
    EXPECT_EQ(empty, 0) << "defect " << defect;
  }
  // Beyond the tolerance the pose is refused, as before.
  PoseMatrix T = armkin::computeEndEffectorPose(JointVector{0.3, -0.2, 0.9, 1.1, -0.5, 0.4});
  T(1, 2) += 2e-5;
  EXPECT_EQ(armkin::checkPose(T).defect, armkin::PoseDefect::notOrthonormal);
  EXPECT_EQ(armkin::computeJointSolutions(T).count, 0);
}

TEST(JointSolutionsCompleteness, ZeroPoseGivesOneColumnPerConfiguration) {
  const PoseMatrix T = armkin::computeEndEffectorPose(JointVector{});
  const JointSolutions s = armkin::computeJointSolutions(T);
  expectCertified(T, s, "zero pose");
  ASSERT_EQ(s.count, 2);
  double d;
  nearestColumn(s, JointVector{}, d);
  EXPECT_LE(d, 1e-9);
}

// Poses where solutions were once lost, each with the cause it showed.
TEST(JointSolutionsCompleteness, CasesOnceMissed) {
  struct Case {
    const char* cause;
    JointVector q;
    int count;  // -1: not pinned here
  };
  const double pi = kPi;
  const Case cases[] = {
      {"four branches vanish at one q1 (q4 = pi, q5 = -pi/2)",
       {0.7, -1.0802496466013001e+207, 0.22858668881885891, -34.557519189487721, -1.5707963267948966,
        -34.557519189487721},
       8},
      {"the same family, q4 = 0",
       {0.45112487149418179, 2.2342611297655832, 0.2307746960637318, 0, -1.5707963267948966, -1.9398788262837157},
       8},
      {"F exactly 0 at the grid point q1 = -pi", {pi, -pi / 2, -pi / 2, 0, 0, pi}, 12},
      {"beside the edge where the signs of c4 meet", {2.35373, -0.87495, -1.32249, 1.57088, -1.71477, -2.43}, 4},
      {"an elbow fold among three edges", {1.5111351, -0.7770, 0.00634, 1.59727, 0.16381, -1.61387}, 6},
      {"several branches vanish at one q1, arm upright", {1.3999794841755842, pi, pi, pi, -pi / 2, -pi}, 9},
      {"a dip at the seam q1 = pi", {pi, 0, -pi, 1.5104188664601708, -pi, pi}, -1},
      {"vertical approach, q4 near pi/2",
       {1.2014804945977469, -0.0073407679849100127, -3.1489334215747031, 1.5707466342129792, pi,
        1.7584038517917593},
       8},
  };
  std::mt19937_64 rng(20005);
  Tally tally{"cases once missed"};
  for (const Case& c : cases) {
    const PoseMatrix T = armkin::computeEndEffectorPose(c.q);
    const JointSolutions s = armkin::computeJointSolutions(T);
    tally.add(T, s, rng, c.cause);
    if (c.count >= 0) {
      EXPECT_EQ(s.count, c.count) << c.cause;
    }
    // The pose as q* gives it (q2 = 1e207 only through its sine and cosine).
    if (std::fabs(c.q.q2) < 1e3) {
      double d;
      nearestColumn(s, c.q, d);
      EXPECT_LE(d, 1e-7) << c.cause;
    }
  }
  EXPECT_EQ(tally.withMisses, 0);
}

}  // namespace
