// The inverse kinematics' results pinned bit for bit, as a digest over a
// fixed set of poses. The same digest must come out of every build of the
// same sources against the same math library: this file is compiled into
// the plain kinematics test and into the one whose library is built under
// hostile user flags (contraction, reassociation, x87, -march=native).
// Cosine, sine and the arctangent enter the solutions, so the digest is
// pinned for glibc on x86-64 only.
#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// FNV-1a over the bytes of every answer (count, angles, residuals).
struct Digest {
  std::uint64_t value = 1469598103934665603ull;
  void add(const void* data, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) value = (value ^ bytes[i]) * 1099511628211ull;
  }
  void add(const armkin::JointSolutions& s) {
    add(&s.count, sizeof s.count);
    for (int k = 0; k < s.count; ++k) {
      add(&s.q[k], sizeof s.q[k]);
      add(&s.residual[k], sizeof s.residual[k]);
    }
  }
};

TEST(JointSolutionsBits, DigestOverFixedPoses) {
  Digest digest;
  // Angles from a fixed arithmetic pattern (no library randomness).
  for (int i = 0; i < 64; ++i) {
    const armkin::JointVector q{-3.0 + 0.0937 * i, 2.9 - 0.0911 * i, 0.37 * i - 11.0,
                                1.3 - 0.0473 * i, 0.0813 * i - 2.6, 0.25 * i - 7.5};
    const armkin::PoseMatrix T = armkin::computeEndEffectorPose(q);
    digest.add(armkin::computeJointSolutions(T));
    digest.add(armkin::computeJointSolutions(T, armkin::JointVector{0.1 * i, -0.2, 0.3, 7.0, -0.5, 0.6}));
  }
#if defined(__GLIBC__) && defined(__x86_64__)
  EXPECT_EQ(digest.value, 0x99b9dc8c6d9c79ffull) << std::hex << digest.value;
#else
  GTEST_SKIP() << "digest pinned for glibc on x86-64; here " << std::hex << digest.value;
#endif
}

}  // namespace
