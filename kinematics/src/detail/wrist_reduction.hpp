// Stage 1 of the inverse kinematics: the pose reduced to one equation in q1.
//
// W = p - 0.235*a (p the position, a the approach axis) is where the axes of
// joints 5 and 6 meet. For a fixed q1 the arm's offset from its own plane
// gives s4 = dy/0.057 with dy = 0.01 - s1*Wx + c1*Wy; the in-plane distance
// to W then fixes q2 - q3 by the law of cosines (two elbow branches), and
// the one remaining condition is that the approach axis a is perpendicular
// to the axis of joint 5: f(q1) = a . u5 = 0. With the two signs of c4 and
// the two elbows there are four branches; the product of the four branch
// values times N^2 (N > 0, below) is a trigonometric polynomial of degree 8
// in q1 (degree 16 in tan(q1/2)), whose real roots are the candidate q1.
#pragma once

#include <armkin/joint_vector.hpp>
#include <armkin/pose.hpp>

#include "trig_polynomial.hpp"

namespace armkin::detail {

struct WristProblem {
  double a[3];  // approach axis, T(1..3, 3)
  double x[3];  // end-effector x axis, T(1..3, 1)
  double w[3];  // the wrist point W
};

WristProblem makeWristProblem(const PoseMatrix& T) noexcept;

// The product of the four branch values at (c1, s1), times N^2: the value of
// the degree-8 trigonometric polynomial at q1. Smooth in q1 everywhere,
// including where a branch does not exist (the conjugate branches' product
// is then real).
// noise: what the value may be off by through rounding (a bound of sorts).
double branchProduct(const WristProblem& p, double c1, double s1, double& noise) noexcept;

// The stage itself: the polynomial through branchProduct at its 17 sample
// angles; noise, the largest of the samples' rounding bounds.
TrigPolynomial reducePose(const WristProblem& p, double& noise) noexcept;

// The value a . u5 of the four branches at (c1, s1): index bit 0 set for
// c4 < 0, bit 1 for the second elbow (the signs solveBranch takes).
void branchValues(const WristProblem& p, double c1, double s1, double (&value)[4]) noexcept;
// One of them, the same bits.
double branchValue(const WristProblem& p, double c1, double s1, int branch) noexcept;

// Where the branches exist at (c1, s1): c4^2 = 1 - s4^2 (both signs of c4
// exist where it is >= 0) and the elbow discriminant N - K^2 (both elbows
// exist where it is >= 0). At a zero of either, two branches meet.
struct BranchDomain {
  double c4sq, elbow;
};
BranchDomain branchDomain(const WristProblem& p, double c1, double s1) noexcept;

// One branch at q1: c4 = c4Sign*sqrt(1 - s4^2) and the elbow sign; square
// roots of small negative values are taken as 0. Gives the joint angles
// (q1 as given; the others only withAngles) and the branch value a . u5
// (0 at a solution).
struct BranchPoint {
  JointVector q;
  double value;
};
BranchPoint solveBranch(const WristProblem& p, double q1, double c1, double s1, int c4Sign,
                        int elbowSign, bool withAngles) noexcept;

}  // namespace armkin::detail
