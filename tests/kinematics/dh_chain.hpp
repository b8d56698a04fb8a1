// dh_chain.hpp — the arm's Denavit–Hartenberg chain multiplied out, an
// independent peer of the closed forms: link k = Rot_z(θk)·Trans_z(dk)·
// Trans_x(ak)·Rot_x(αk), the quarter-turn offsets of θ and the α's applied
// exactly so that only the rounding of the products remains. The cosines
// and sines are the library's own (separate_trig.hpp): at huge angles two
// math libraries part ways completely.
#pragma once

#include "separate_trig.hpp"

#include <armkin/joint_vector.hpp>
#include <armkin/link_frames.hpp>
#include <armkin/pose.hpp>

namespace dh_chain {

inline armkin::PoseMatrix link(double ct, double st, double d, double a, double ca, double sa) {
  armkin::PoseMatrix L;
  L(1, 1) = ct, L(1, 2) = -st * ca, L(1, 3) = st * sa, L(1, 4) = a * ct;
  L(2, 1) = st, L(2, 2) = ct * ca, L(2, 3) = -ct * sa, L(2, 4) = a * st;
  L(3, 2) = sa, L(3, 3) = ca, L(3, 4) = d;
  L(4, 4) = 1;
  return L;
}

inline armkin::PoseMatrix product(const armkin::PoseMatrix& A, const armkin::PoseMatrix& B) {
  armkin::PoseMatrix P;
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c)
      P(r, c) = A(r, 1) * B(1, c) + A(r, 2) * B(2, c) + A(r, 3) * B(3, c) + A(r, 4) * B(4, c);
  return P;
}

// The base frame, then the product after each link.
inline armkin::LinkFrames frames(const armkin::JointVector& q) {
  const auto cos = armkin::testing::separateCosine;
  const auto sin = armkin::testing::separateSine;
  const armkin::PoseMatrix links[6] = {
      link(cos(q.q1), sin(q.q1), 0.2433, 0, 0, 1),     // θ = q1,        α = +π/2
      link(-sin(q.q2), cos(q.q2), 0.03, 0.28, -1, 0),  // θ = q2 + π/2,  α = π
      link(-sin(q.q3), cos(q.q3), 0.02, 0, 0, 1),      // θ = q3 + π/2,  α = +π/2
      link(-sin(q.q4), cos(q.q4), 0.245, 0, 0, 1),     // θ = q4 + π/2,  α = +π/2
      link(cos(q.q5), sin(q.q5), 0.057, 0, 0, -1),     // θ = q5,        α = −π/2
      link(sin(q.q6), -cos(q.q6), 0.235, 0, 1, 0),     // θ = q6 − π/2,  α = 0
  };
  armkin::LinkFrames F{};
  F[0](1, 1) = F[0](2, 2) = F[0](3, 3) = F[0](4, 4) = 1;
  for (int k = 1; k <= 6; ++k) F[k] = product(F[k - 1], links[k - 1]);
  return F;
}

}  // namespace dh_chain
