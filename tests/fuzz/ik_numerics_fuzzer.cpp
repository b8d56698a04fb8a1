// ik_numerics_fuzzer — libFuzzer harness: armik's numerics in the
// kinematics library, no host. The fuzz bytes decode into joint angles q*,
// optionally moved onto a singular family and off it again, and an optional
// reference; T = computeEndEffectorPose(q*) goes to computeJointSolutions.
// A broken property prints q* and what broke, and aborts.
//
// Bytes, front to back (a missing byte reads as 0):
//   6 × (mode, 8 bytes)  q*(k): mode % 4 = 0 the 8 bytes' bits (any double:
//                        NaN, ±Inf, huge, subnormal), 1 uniform in [-pi, pi],
//                        2 a multiple of pi/2 (int8 k), exact or moved by
//                        ±2^-(10..67) scaled by the bytes, 3 uniform in
//                        [-pi, pi] plus (int16) turns of 2^(0..47) × 2*pi
//   family               % 6: none, det J = 0 solved for q5, wrist (c4 = 0,
//                        q5 = 0), elbow (0.245 s3 + 0.057 c3 c4 = 0, c5 = 0),
//                        shoulder (0.28 s2 + 0.245 s23 = 0, c5 = 0), free q1
//   joint, 2 bytes       the perturbation: joint % 7 (6: every joint, each
//                        by the same amount), size 10^-(b % 17) (b % 17 = 16:
//                        none), sign from the high bit
//   reference, 6 × 8     % 4: none, q*, q* plus whole turns (int8 per joint
//                        from the next bytes), or six doubles' bits (not
//                        finite: no reference)
//   tilt                 odd: T's rotation block made a near-rotation, one
//                        entry moved by ±10^-(5..14), within the tolerance
//
// Properties, for every decoded input:
//   - a pose checkPose refuses gives no solution; for every returned column
//     k, residual[k] <= kResidualBound and residual[k] is the residual its
//     angles give through computeEndEffectorPose, bit for bit;
//   - a finite pose gives no NaN, and no angle outside its range (without a
//     reference (-pi, pi]; with one, within pi of it or in (-pi, pi]);
//   - columns are pairwise distinct under the merge rule: more than 1e-6 rad
//     apart in some joint, modulo 2*pi; without a reference, in ascending
//     lexicographic order;
//   - for a finite q* with |det J| > 1e-4, q* is among the solutions within
//     1e-9 rad modulo 2*pi;
//   - a tilted pose is solved at its nearest proper pose: every residual,
//     measured against the tilted T, within kResidualBound + 4 × the tilt,
//     and a solution wherever q* is well conditioned.
// Angles are compared as the pose sees them: each reduced by the math
// library (exact for any double), q3 through the rounded difference q2 - q3
// (effectiveAngles). A huge q* is thus found when its pose's angles are,
// and a column placed near a far reference is measured without the
// rounding of differences formed at its size.
#include "arm_samples.hpp"

#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using armkin::JointSolutions;
using armkin::JointVector;
using armkin::PoseMatrix;
using arm_samples::kPi;

constexpr double kTwoPi = 2.0 * kPi;
// Far from a singular pose the solutions are simple roots, and the round
// trip must find q* to 1e-9 rad (the round-trip test's threshold): the
// polish leaves a residual of a few 1e-16, and the angles err by about
// that over J's smallest singular value, which is |det J| over the product
// of the other five: each at most |J| (about 3 for this arm), typically
// near 1, so 1e-12 typically and some 1e-9 at worst. Closer, roots
// coalesce (a k-fold root is known only to about eps^(1/k)) and q* is
// checked by the singular-family test's looser bounds, not here.
constexpr double kWellConditioned = 1e-4;
constexpr double kFound = 1e-9;
// Two columns are one solution within 1e-6 rad in every joint. The harness
// compares angles as the pose sees them (effectiveAngles, exact to an ulp);
// the solver forms their differences in doubles, which near a far
// reference rounds at the angles' own ulp: a pair closer than the rule by
// less than that (plus 1e-12) is not held against the solver.
constexpr double kMerge = 1e-6;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint64_t next64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t(next()) << (8 * i);
    return v;
  }
  double nextBits() {
    const std::uint64_t b = next64();
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
  }
  // In [0, 1).
  double nextUnit() { return double(next64() >> 11) * 0x1p-53; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

double& at(JointVector& q, int k) { return (&q.q1)[k]; }
double at(const JointVector& q, int k) { return (&q.q1)[k]; }

double decodeAngle(Reader& in) {
  const std::uint8_t mode = in.next() % 4;
  switch (mode) {
    case 0: return in.nextBits();
    case 1: return kPi * (2.0 * in.nextUnit() - 1.0);
    case 2: {
      const double k = static_cast<std::int8_t>(in.next());
      const std::uint8_t e = in.next();
      const double size = std::ldexp(1.0 + double(in.next() | in.next() << 8) / 65536.0, -(10 + (e & 63)));
      in.next(), in.next(), in.next(), in.next();
      if ((e & 63) >= 58) return k * (kPi / 2);  // the special angle itself
      return k * (kPi / 2) + ((e & 64) ? -size : size);
    }
    default: {
      const double base = kPi * (2.0 * in.nextUnit() - 1.0);
      const double turns = static_cast<std::int16_t>(in.next() | in.next() << 8);
      return base + std::ldexp(turns, in.next() % 48) * kTwoPi;
    }
  }
}

// q* on one of the singular families (arm_samples.hpp), from its other
// angles.
JointVector onFamily(JointVector q, int family) {
  switch (family) {
    case 1: return arm_samples::onDeterminantZero(q);
    case 2: return arm_samples::onWristSingularity(q);
    case 3: return arm_samples::onElbowSingularity(q);
    case 4: return arm_samples::onShoulderSingularity(q);
    case 5: return arm_samples::freeJoint1Pose(q.q1, q.q6);
    default: return q;
  }
}

// An angle reduced to (-pi, pi] through the math library's own argument
// reduction (exact for any finite double): what the pose sees of it.
double reduced(double x) { return std::atan2(std::sin(x), std::cos(x)); }

// The angles the pose is a function of, each in (-pi, pi]. The pose reads
// q2 through c2, s2 and q3 only through c23, s23 of the double d = q2 - q3
// (armkin/joint_terms.hpp): for huge q2 and q3 that subtraction rounds, and
// the pose is the one of q3' = q2 - d, not of q3.
JointVector effectiveAngles(const JointVector& q) {
  JointVector e;
  for (int k = 0; k < 6; ++k) at(e, k) = reduced(at(q, k));
  e.q3 = reduced(e.q2 - reduced(q.q2 - q.q3));
  return e;
}

// Largest joint difference modulo 2*pi of the angles as the pose sees
// them: a returned angle placed near a far reference is as far from zero as
// the reference, where differences formed in doubles lose the bits that
// matter; the math library reduces each angle exactly.
double jointDistance(const JointVector& a, const JointVector& b) {
  const JointVector x = effectiveAngles(a), y = effectiveAngles(b);
  double worst = 0.0;
  for (int k = 0; k < 6; ++k) worst = std::fmax(worst, std::fabs(std::remainder(at(x, k) - at(y, k), kTwoPi)));
  return worst;
}

// The rounding of the solver's own differences between a and b.
double roundingOf(const JointVector& a, const JointVector& b) {
  double largest = 0.0;
  for (int k = 0; k < 6; ++k) largest = std::fmax(largest, std::fmax(std::fabs(at(a, k)), std::fabs(at(b, k))));
  return 1e-12 + 4.0 * std::numeric_limits<double>::epsilon() * largest;
}

double residualOf(const PoseMatrix& T, const JointVector& q) {
  const PoseMatrix P = armkin::computeEndEffectorPose(q);
  double worst = 0.0;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) worst = std::fmax(worst, std::fabs(P(r, c) - T(r, c)));
  return worst;
}

bool finite(const JointVector& q) {
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(at(q, k))) return false;
  return true;
}

bool lexicographicallyBefore(const JointVector& a, const JointVector& b) {
  for (int k = 0; k < 6; ++k)
    if (at(a, k) != at(b, k)) return at(a, k) < at(b, k);
  return false;
}

std::string text(const JointVector& q) {
  char s[200];
  std::snprintf(s, sizeof s, "[%.17g %.17g %.17g %.17g %.17g %.17g]", q.q1, q.q2, q.q3, q.q4, q.q5, q.q6);
  return s;
}

[[noreturn]] void broken(const JointVector& q, const JointVector* reference, const JointSolutions& s,
                         const std::string& what) {
  std::fprintf(stderr, "ik_numerics_fuzzer: %s\n  q* = %s\n  reference %s\n  %d solutions:\n", what.c_str(),
               text(q).c_str(), reference ? text(*reference).c_str() : "none", s.count);
  for (int k = 0; k < s.count; ++k)
    std::fprintf(stderr, "    %s residual %.3g\n", text(s.q[k]).c_str(), s.residual[k]);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  JointVector q;
  for (int k = 0; k < 6; ++k) at(q, k) = decodeAngle(in);
  q = onFamily(q, in.next() % 6);
  const int joint = in.next() % 7;
  const std::uint8_t move = in.next();
  if (move % 17 != 16) {
    const double amount = std::pow(10.0, -double(move % 17)) * (move & 128 ? -1.0 : 1.0);
    for (int k = 0; k < 6; ++k)
      if (joint == 6 || joint == k) at(q, k) += amount;
  }
  JointVector reference;
  bool withReference = false;
  switch (in.next() % 4) {
    case 1: reference = q, withReference = true; break;
    case 2:
      reference = q;
      for (int k = 0; k < 6; ++k) at(reference, k) += static_cast<std::int8_t>(in.next()) * kTwoPi;
      withReference = true;
      break;
    case 3:
      for (int k = 0; k < 6; ++k) at(reference, k) = in.nextBits();
      withReference = true;
      break;
    default: break;
  }
  withReference = withReference && finite(reference);

  PoseMatrix T = armkin::computeEndEffectorPose(q);
  const std::uint8_t tiltByte = in.next();
  double tilt = 0.0;
  if (tiltByte & 1) {
    tilt = std::pow(10.0, -double(5 + (tiltByte >> 1) % 10));
    const int entry = (tiltByte >> 5) % 3;
    T(1 + entry, 1 + (entry + 1) % 3) += tiltByte & 2 ? -tilt : tilt;
  }
  const JointSolutions s =
      withReference ? armkin::computeJointSolutions(T, reference) : armkin::computeJointSolutions(T);
  const JointVector* ref = withReference ? &reference : nullptr;
  if (s.count < 0 || s.count > armkin::kMaxJointSolutions) broken(q, ref, s, "count out of range");

  const bool accepted = armkin::checkPose(T).defect == armkin::PoseDefect::none;
  if (!accepted && s.count != 0) broken(q, ref, s, "solutions for a pose checkPose refuses");

  for (int k = 0; k < s.count; ++k) {
    const std::string column = "column " + std::to_string(k) + ": ";
    if (!finite(s.q[k]) || std::isnan(s.residual[k])) broken(q, ref, s, column + "NaN or Inf for a finite pose");
    if (!(s.residual[k] <= armkin::kResidualBound + 4.0 * tilt)) broken(q, ref, s, column + "residual above the bound");
    if (s.residual[k] != residualOf(T, s.q[k])) broken(q, ref, s, column + "residual not its angles' residual");
    for (int j = 0; j < 6; ++j) {
      const double a = at(s.q[k], j);
      const bool principal = a > -kPi && a <= kPi;
      // Within pi of the reference as the solver measures it: the double
      // difference (exact here), not a rounded reference - pi.
      const bool nearReference = withReference && a - at(reference, j) > -kPi && a - at(reference, j) <= kPi;
      if (!principal && !nearReference) broken(q, ref, s, column + "angle " + std::to_string(j + 1) + " out of range");
    }
    for (int i = 0; i < k; ++i) {
      if (!(jointDistance(s.q[i], s.q[k]) > kMerge - roundingOf(s.q[i], s.q[k]))) {
        broken(q, ref, s, "columns " + std::to_string(i) + " and " + std::to_string(k) + " are one solution");
      }
    }
    if (!withReference && k > 0 && !lexicographicallyBefore(s.q[k - 1], s.q[k])) {
      broken(q, ref, s, column + "not in ascending order");
    }
  }

  if (tilt > 0.0) {
    // A tilt beyond the tolerance is refused (checked above); within it,
    // the nearest proper pose is close to T, and its solutions too.
    if (accepted && finite(q) && s.count == 0 &&
        std::fabs(arm_samples::jacobianDeterminant(effectiveAngles(q))) > kWellConditioned)
      broken(q, ref, s, "no solution for a near-rotation of a well-conditioned pose");
  } else if (finite(q)) {
    const JointVector e = effectiveAngles(q);
    if (std::fabs(arm_samples::jacobianDeterminant(e)) > kWellConditioned) {
      double miss = std::numeric_limits<double>::infinity();
      for (int k = 0; k < s.count; ++k) miss = std::fmin(miss, jointDistance(s.q[k], q));
      if (!(miss <= kFound)) {
        char by[32];
        std::snprintf(by, sizeof by, "%.3g", miss);
        broken(q, ref, s, "q* (as the pose sees it: " + text(e) + ") missed by " + by + " rad");
      }
    }
  }
  return 0;
}
