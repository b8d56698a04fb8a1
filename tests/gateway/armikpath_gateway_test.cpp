// The built MEX file of armikpath's compiled core, armikpath_core, driven
// through the stand-in host's loader: what it reads and writes, compared bit
// for bit with a direct call of armkin::computeJointPath on the same poses
// (whatever the solver answers), sigma made only for a fourth output slot;
// the inputs it refuses, each in armikpath's words with the page named. The
// loader checks every call as well (nothing left alive, every input given
// back exactly once).
//
//   armikpath_gateway_test <armikpath_core MEX file>
#include "armik_errors.hpp"
#include "deliverables.hpp"
#include "loaded_mex.hpp"

#include <armkin/joint_limits.hpp>
#include <armkin/joint_path.hpp>
#include <armkin/joint_vector.hpp>
#include <armkin/pose.hpp>
#include <matlab/host_abi.hpp>
#include <standin/host.hpp>
#include <standin/loader.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace gateway_test {
namespace {

namespace abi = matlab::abi;
using standin::HostReport;
using standin::Value;

// Path of the armikpath_core MEX file. main sets it from argv[1] before RUN_ALL_TESTS, and each
// test opens it with Loaded.
std::string gArmikpath;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

// kQ and kQColumn hold the same six angles. The JointVector goes to the kinematics library and the
// vector goes to the host as q0, so the two must be changed together.
const armkin::JointVector kQ{0.1, -0.4, 0.3, 0.2, 0.5, -0.6};
const std::vector<double> kQColumn{0.1, -0.4, 0.3, 0.2, 0.5, -0.6};

// N poses side by side, [T1 … TN], column-major as the host stores it.
Value pagesValue(const std::vector<armkin::PoseMatrix>& poses) {
  // Entry (r,c) of pose k (counting from 0) lands at index 16k + 4(c-1) + (r-1). For example, the
  // first pose's (1,2) entry lands at index 4 and the second pose's (1,1) entry at index 16.
  std::vector<double> v;
  for (const armkin::PoseMatrix& T : poses)
    for (int c = 1; c <= 4; ++c)
      for (int r = 1; r <= 4; ++r) v.push_back(T(r, c));
  // Two poses give a 4-by-8 array. N is passed separately, and the core checks the columns against
  // 4N.
  return standin::doubles({4, 4 * poses.size()}, v);
}
// A 1x1 double that takes any double, so the refusal cases can pass 0, 1.5, NaN and 2e9 as N.
Value count(double n) { return standin::doubles({1, 1}, {n}); }
Value limitsValue(const armkin::JointLimits& lim) {
  // Column-major 6x2: the six lower bounds fill column 1 and the six upper bounds fill column 2,
  // giving the [lower upper] layout the core reads.
  std::vector<double> v(lim.lower, lim.lower + 6);
  v.insert(v.end(), lim.upper, lim.upper + 6);
  return standin::doubles({6, 2}, v);
}

// The pose of kQ moved by dx along the base's x axis.
armkin::PoseMatrix moved(double dx) {
  // Only the translation's x entry (row 1, column 4) changes, so the rotation stays that of kQ.
  armkin::PoseMatrix T = armkin::computeEndEffectorPose(kQ);
  T(1, 4) = T(1, 4) + dx;
  return T;
}
// A line of n poses, dx apart.
std::vector<armkin::PoseMatrix> line(int n, double dx) {
  std::vector<armkin::PoseMatrix> poses;
  // Pose k is shifted by dx*k, so the first pose is kQ's own. For example, line(10, -0.005) ends
  // 0.045 back along x.
  for (int k = 0; k < n; ++k) poses.push_back(moved(dx * k));
  return poses;
}
armkin::PoseMatrix unreachable() {
  armkin::PoseMatrix T = armkin::computeEndEffectorPose(kQ);
  // The x translation is set to 3.0 while the rotation is kept. The result is compared with
  // whatever computeJointPath returns, so the check does not depend on this pose having no
  // solution.
  T(1, 4) = 3.0;
  return T;
}

class ArmikpathGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::reset(); }
  void TearDown() override { standin::reset(); }
};

TEST_F(ArmikpathGatewayTest, ResultsEqualTheKinematicsBitForBit) {
  armkin::JointLimits wrist = armkin::unlimited();
  wrist.lower[5] = -1.0;  // joint 6 within [-1, 0]: the pose of kQ keeps one column
  wrist.upper[5] = 0.0;
  armkin::JointLimits turns = armkin::unlimited();
  turns.lower[3] = -2 * kPi;
  turns.upper[3] = 2 * kPi;
  const std::vector<armkin::PoseMatrix> gap{moved(0.0), unreachable(), moved(-0.01)};
  struct Case {
    const char* name;
    std::vector<armkin::PoseMatrix> poses;
    std::optional<std::vector<double>> q0;  // none; or the column's six angles ({} for [])
    std::optional<armkin::JointLimits> lim = std::nullopt;
  } cases[] = {
      {"one pose", {moved(0.0)}, std::nullopt},
      {"a line of 10 from q0", line(10, -0.005), kQColumn},
      {"a line of 10, q0 []", line(10, -0.005), std::vector<double>{}},
      {"a gap, resumed after it", gap, kQColumn},
      {"limits, q0 []", line(4, -0.01), std::vector<double>{}, wrist},
      {"two turns of joint 4, from q0", line(3, -0.01), kQColumn, turns},
      {"every pose out of reach", {unreachable(), unreachable()}, std::nullopt},
  };
  // One load serves every case and slot count, so the object's state from earlier calls must not
  // change later results.
  Loaded mex(gArmikpath);
  for (const Case& c : cases) {
    for (std::int32_t slots : {1, 2, 3, 4}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(slots) + " output slot(s)");
      // Inputs go in order T, N, then q0 and lim when present. Each case with lim also has q0,
      // because lim is the fourth input.
      std::vector<Value> values{pagesValue(c.poses), count(double(c.poses.size()))};
      // An empty q0 is sent as a 0x0 double, which stands for [].
      if (c.q0) values.push_back(c.q0->empty() ? standin::doubles({0, 0}, {}) : standin::doubles({6, 1}, *c.q0));
      if (c.lim) values.push_back(limitsValue(*c.lim));
      Inputs in(values);
      const HostReport r = mex->call(in.raw, slots);
      ASSERT_TRUE(r.succeeded()) << describe(r);
      ASSERT_EQ(r.outputs.size(), std::size_t(slots));
      // Only a six-angle q0 becomes a reference. A missing q0 and [] both give nullptr below.
      const bool withReference = c.q0 && !c.q0->empty();
      const armkin::JointVector q0 = withReference ? armkin::JointVector{(*c.q0)[0], (*c.q0)[1], (*c.q0)[2],
                                                                         (*c.q0)[3], (*c.q0)[4], (*c.q0)[5]}
                                                   : armkin::JointVector{};
      // The last argument is true only when a fourth output slot is asked for, so sigma is
      // computed only then, matching the gateway.
      const armkin::JointPath want = armkin::computeJointPath(
          c.poses.data(), c.poses.size(), withReference ? &q0 : nullptr, c.lim ? *c.lim : armkin::unlimited(),
          slots >= 4);
      std::vector<double> Q;
      // Six angles per pose are appended in order, which is the column-major layout of the 6-by-N
      // result.
      for (const armkin::JointVector& q : want.q) Q.insert(Q.end(), {q.q1, q.q2, q.q3, q.q4, q.q5, q.q6});
      const std::uint64_t n = c.poses.size();
      const Value gotQ = r.outputs[0].read();
      EXPECT_EQ(gotQ.dims, (std::vector<std::uint64_t>{6, n}));
      EXPECT_EQ(bitsOf(gotQ.doubles()), bitsOf(Q));
      // Output slot k+1 maps to rows[k-1]: slot 2 to residual, slot 3 to step and slot 4 to sigma.
      const std::vector<double>* rows[] = {&want.residual, &want.step, &want.sigma};
      for (std::int32_t k = 1; k < slots; ++k) {
        const Value got = r.outputs[std::size_t(k)].read();
        EXPECT_EQ(got.dims, (std::vector<std::uint64_t>{1, n})) << "output " << k + 1;
        EXPECT_EQ(bitsOf(got.doubles()), bitsOf(*rows[k - 1])) << "output " << k + 1;
      }
      if (slots == 4 && std::string(c.name) == "a line of 10 from q0") {
        for (double s : want.sigma) EXPECT_GT(s, 0.0);  // computed, not NaN
      }
      // Each page's 16 entries, N, q0's six and lim's 12, each read once.
      EXPECT_EQ(r.delta.calls[abi::kReferenceGetAddress],
                std::int64_t(16 * n + 1 + (withReference ? 6 : 0) + (c.lim ? 12 : 0)));
      // One array is created per requested slot. For example, 3 slots create the 6xN Q plus the
      // residual and step rows, and sigma is never made.
      EXPECT_EQ(r.delta.calls[abi::kCreateArrayWithDims], slots);
    }
  }
}

TEST_F(ArmikpathGatewayTest, RefusalsNameTheInputAndThePage) {
  // The expected messages for T and N start with the form text, then "; ", then the specific
  // reason.
  const std::string form = std::string("armikpath: ") + armkin::mex::kPathForm + "; ";
  const std::string nForm = std::string("armikpath: ") + armkin::mex::kCountForm + "; ";
  const armkin::PoseMatrix good = moved(0.0);
  armkin::PoseMatrix nan = good;
  // On page 3 this becomes the report T(2,4,3), with the page index as the third subscript.
  nan(2, 4) = kNaN;
  armkin::PoseMatrix skewed = good;
  // Only R(1,2) is shifted, and by 1e-3. The expected message below gives 0.000967 for max |R'R -
  // I| against the 1e-05 limit.
  skewed(1, 2) = skewed(1, 2) + 1e-3;
  armkin::PoseMatrix lastRow = good;
  // Row 4 must be [0 0 0 1]. Setting its first entry gives the [0.25 0 0 1] quoted for page 2, or
  // page 1 in the case with q0 as text.
  lastRow(4, 1) = 0.25;
  // A 4-by-8 T. With N=3 the core looks for column 9 = 4*2+1 and reports T(1,9); with N=1 it finds
  // more than 4 columns.
  const Value two = pagesValue({good, good});
  armkin::JointLimits reversed = armkin::unlimited();
  // Only joint 3 is reversed, so the expected message names lim(3,:) as [1 -1].
  reversed.lower[2] = 1.0;
  reversed.upper[2] = -1.0;
  struct Case {
    const char* name;
    std::vector<Value> inputs;
    const char* identifier;
    std::string message;
  } cases[] = {
      {"no input", {}, "armkin:armikpath:notEnoughInputs",
       "armikpath: T is missing: armikpath needs 4-by-4-by-N poses T, e.g. armikpath(cat(3, armpose(q1), "
       "armpose(q2)))."},
      {"N missing", {two}, "armkin:armikpath:notEnoughInputs",
       "armikpath: N is missing: armikpath's core takes T as a 4-by-4N matrix, then N."},
      {"five inputs: four of armikpath's", {two, count(2), count(0), count(0), count(0)},
       "armkin:armikpath:tooManyInputs", "armikpath: 4 inputs given: armikpath takes T and, optionally, q0 and lim."},
      {"T char", {standin::text("abcd"), count(1)}, "armkin:armikpath:badClass", form + "T is not a real double array."},
      {"N char, after T's class", {two, standin::text("2")}, "armkin:armikpath:badClass",
       nForm + "N is not a real double array."},
      {"N zero", {two, count(0)}, "armkin:armikpath:badSize", nForm + "N is 0."},
      {"N not whole", {two, count(1.5)}, "armkin:armikpath:badSize", nForm + "N is 1.5."},
      {"N NaN", {two, count(kNaN)}, "armkin:armikpath:badSize", nForm + "N is NaN."},
      {"N beyond 1e9", {two, count(2e9)}, "armkin:armikpath:badSize", nForm + "N is 2e+09."},
      {"N a pair", {two, standin::doubles({1, 2}, {2, 2})}, "armkin:armikpath:badSize",
       nForm + "N has more than one element."},
      {"N above the pages", {two, count(3)}, "armkin:armikpath:badSize", form + "T has no element T(1,9)."},
      {"N below the pages", {two, count(1)}, "armkin:armikpath:badSize", form + "T has more than 4N columns."},
      {"T with a fifth row", {standin::doubles({5, 8}, std::vector<double>(40, 0)), count(2)},
       "armkin:armikpath:badSize", form + "T has more than 4 rows."},
      {"a last row, page 2", {pagesValue({good, lastRow}), count(2)}, "armkin:armikpath:badLastRow",
       form + "T(4,:,2) is [0.25 0 0 1]."},
      {"last rows before q0's form", {pagesValue({lastRow}), count(1), standin::text("q0")},
       "armkin:armikpath:badLastRow", form + "T(4,:,1) is [0.25 0 0 1]."},
      {"NaN on page 3", {pagesValue({good, good, nan}), count(3)}, "armkin:armikpath:nonFinite",
       "armikpath: T(2,4,3) is NaN: every entry of T(1:3,1:4,:) must be finite."},
      {"not a rotation on page 2, before page 3's NaN", {pagesValue({good, skewed, nan}), count(3)},
       "armkin:armikpath:notRotation",
       "armikpath: T(:,:,2) is not a rotation: max |R'R - I| is 0.000967, more than 1e-05; orthonormalize it "
       "first, e.g. [U,~,V] = svd(R); R = U*V'."},
      {"q0 not finite", {two, count(2), standin::doubles({6, 1}, {0, 0, 0, 0, kInf, 0})},
       "armkin:armikpath:nonFinite", "armikpath: q0(5) is Inf: the joint angles q0(1:6) must be finite."},
      {"q0 of five", {two, count(2), standin::doubles({5, 1}, {0, 0, 0, 0, 0})}, "armkin:armikpath:badSize",
       "armikpath: q0 must be a real double vector of 6 joint angles, or []; q0 has no element q0(6,1)."},
      {"lim of another class", {two, count(2), standin::doubles({0, 0}, {}), standin::text("lim")},
       "armkin:armikpath:badClass",
       "armikpath: lim must be a 6-by-2 real double matrix [lower upper] in radians; lim is not a real double "
       "array."},
      {"lim reversed", {two, count(2), standin::doubles({0, 0}, {}), limitsValue(reversed)},
       "armkin:armikpath:badLimits", "armikpath: lim(3,:) is [1 -1]: lower is above upper."},
  };
  // Every refusal case shares one load, so a refused call must leave nothing that affects the next
  // one.
  Loaded mex(gArmikpath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in(c.inputs);
    // Four output slots are asked for, the most armikpath gives, so no refusal can come from the
    // slot count.
    const HostReport r = mex->call(in.raw, 4);
    EXPECT_TRUE(r.failedCleanly()) << describe(r);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.identifier, c.identifier);
    EXPECT_EQ(r.delta.calls[abi::kCreateArrayWithDims], 0);  // nothing solved or made
  }
}

}  // namespace
}  // namespace gateway_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed its own flags from argv, so argc counts only the program
  // name and the MEX path.
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <armikpath_core MEX file>\n";
    // Exit status 2 marks a usage error, kept separate from a test failure.
    return 2;
  }
  gateway_test::gArmikpath = argv[1];
  return RUN_ALL_TESTS();
}
