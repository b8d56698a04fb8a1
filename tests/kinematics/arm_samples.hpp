// arm_samples.hpp — joint angles the tests sample the arm at: uniform random
// angles, a random move of given size, det J and the surface det J = 0 with
// its wrist, elbow and shoulder families, and the pose family where joint 1
// is free.
#pragma once

#include <armkin/joint_vector.hpp>

#include <cmath>
#include <random>

namespace arm_samples {

inline constexpr double kPi = 3.141592653589793;

inline armkin::JointVector randomAngles(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-kPi, kPi);
  return armkin::JointVector{u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
}

// q moved by `offset` rad (Euclidean) in a random direction.
inline armkin::JointVector movedBy(armkin::JointVector q, double offset, std::mt19937_64& rng) {
  std::normal_distribution<double> n(0.0, 1.0);
  double d[6], norm = 0.0;
  for (double& v : d) {
    v = n(rng);
    norm += v * v;
  }
  for (int k = 0; k < 6; ++k) (&q.q1)[k] += offset * d[k] / std::sqrt(norm);
  return q;
}

// det J = -0.28 (s5 A B + c5 C): A = 0.28 s2 + 0.245 s23 (shoulder),
// B = 0.245 s3 + 0.057 c3 c4 (elbow), C = 0.057 c4 s2 (0.28 s3 s4 - 0.01 c4).
// It does not depend on q1 or q6.
inline double jacobianDeterminant(const armkin::JointVector& q) {
  const double s2 = std::sin(q.q2), s3 = std::sin(q.q3), c3 = std::cos(q.q3);
  const double s4 = std::sin(q.q4), c4 = std::cos(q.q4), s5 = std::sin(q.q5), c5 = std::cos(q.q5);
  const double s23 = std::sin(q.q2 - q.q3);
  return -0.28 * (s5 * (0.28 * s2 + 0.245 * s23) * (0.245 * s3 + 0.057 * c3 * c4) +
                  0.057 * c4 * c5 * s2 * (0.28 * s3 * s4 - 0.01 * c4));
}

// q with q5 solved for det J = 0.
inline armkin::JointVector onDeterminantZero(armkin::JointVector q) {
  const double s2 = std::sin(q.q2), s3 = std::sin(q.q3), c3 = std::cos(q.q3);
  const double s4 = std::sin(q.q4), c4 = std::cos(q.q4), s23 = std::sin(q.q2 - q.q3);
  const double ab = (0.28 * s2 + 0.245 * s23) * (0.245 * s3 + 0.057 * c3 * c4);
  const double c = 0.057 * c4 * s2 * (0.28 * s3 * s4 - 0.01 * c4);
  q.q5 = std::atan2(-c, ab);  // s5 ab + c5 c = 0
  return q;
}

// The three factors of det J set to zero, from q's other angles:
// the wrist (q5 = 0 and c4 = 0), the elbow (B = 0, c5 = 0), the shoulder
// (A = 0, c5 = 0).
inline armkin::JointVector onWristSingularity(armkin::JointVector q) {
  q.q4 = q.q4 > 0 ? kPi / 2 : -kPi / 2;
  q.q5 = 0.0;
  return q;
}

inline armkin::JointVector onElbowSingularity(armkin::JointVector q) {
  q.q3 = std::atan2(-0.057 * std::cos(q.q4), 0.245) + (q.q3 > 0 ? kPi : 0.0);
  q.q5 = q.q5 > 0 ? kPi / 2 : -kPi / 2;
  return q;
}

inline armkin::JointVector onShoulderSingularity(armkin::JointVector q) {
  q.q2 = std::atan2(0.245 * std::sin(q.q3), 0.28 + 0.245 * std::cos(q.q3));
  q.q5 = q.q5 > 0 ? kPi / 2 : -kPi / 2;
  return q;
}

// W on axis 1 and the approach vertical: q1 is free. s23 = 0 and q5 = 0 make
// the approach vertical; s4 = 0.01/0.057 and 0.28 s2 = 0.057 c4 put W on the
// axis.
inline armkin::JointVector freeJoint1Pose(double q1, double q6) {
  const double s4 = 0.01 / 0.057, c4 = std::sqrt(1.0 - s4 * s4);
  const double q2 = std::asin(0.057 * c4 / 0.28);
  return armkin::JointVector{q1, q2, q2, std::atan2(s4, c4), 0.0, q6};
}

}  // namespace arm_samples
