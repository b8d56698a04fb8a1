// The built MEX file of armik's compiled core, armik_core, driven through
// the stand-in host's loader: what it reads and writes, compared bit for bit
// with a direct call of armkin::computeJointSolutions on the same input
// (whatever the solver answers); the inputs of the wrong form it refuses in
// armik's words, each with its identifier; its checks of the values; and a
// fault at every host operation on its road. The loader checks every call as
// well (nothing left alive, every input given back exactly once).
//
//   armik_gateway_test <armpose MEX file> <armik_core MEX file>
#include "armik_errors.hpp"
#include "deliverables.hpp"
#include "loaded_mex.hpp"

#include <armkin/joint_limits.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/joint_vector.hpp>
#include <armkin/pose.hpp>
#include <matlab/host_abi.hpp>
#include <standin/host.hpp>
#include <standin/loader.hpp>

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace gateway_test {
namespace {

namespace abi = matlab::abi;
using standin::HostArray;
using standin::HostReport;
using standin::Value;

std::string gArmpose;
std::string gArmik;

constexpr const char* kOutOfRange = "ArgumentList index out of range.";
constexpr const char* kEmpty = "Can't index into an empty array.";
constexpr const char* kMissing = "This feature requires R2018a";

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

const armkin::JointVector kQ{0.1, -0.4, 0.9, 0.3, 1.2, -2.0};
const std::vector<double> kQColumn{0.1, -0.4, 0.9, 0.3, 1.2, -2.0};
// A pose with 16 distinct solutions.
const armkin::JointVector kQ16{-1.00457, -2.74036, -2.66662, 2.43163, -3.14105, 1.69599};

// The 4×4 pose as the host stores it, column-major.
std::vector<double> columnMajor(const armkin::PoseMatrix& T) {
  std::vector<double> v;
  for (int c = 1; c <= 4; ++c)
    for (int r = 1; r <= 4; ++r) v.push_back(T(r, c));
  return v;
}
Value poseValue(const armkin::PoseMatrix& T) { return standin::doubles({4, 4}, columnMajor(T)); }

// The rotation R (row by row) and position p as a 4×4 pose.
armkin::PoseMatrix pose(const std::vector<double>& R, double px, double py, double pz) {
  armkin::PoseMatrix T;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) T(r, c) = R[std::size_t((r - 1) * 3 + (c - 1))];
  T(1, 4) = px;
  T(2, 4) = py;
  T(3, 4) = pz;
  T(4, 4) = 1.0;
  return T;
}
const std::vector<double> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
// Far beyond the arm's reach.
const armkin::PoseMatrix kUnreachable = pose(kIdentity, 3.0, 0.0, 0.5);

// What the MEX file must hand back: the solver's answer, Q 6×K and err 1×K,
// column-major.
struct Expected {
  std::uint64_t count;
  std::vector<double> Q;
  std::vector<double> err;
};
Expected expected(const armkin::PoseMatrix& T, const std::optional<armkin::JointVector>& q0,
                  const std::optional<armkin::JointLimits>& lim = {}) {
  if (lim) {
    const armkin::JointColumns c = armkin::computeJointSolutionsWithin(T, q0 ? &*q0 : nullptr, *lim);
    Expected e{std::uint64_t(c.q.size()), {}, c.residual};
    for (const armkin::JointVector& q : c.q) e.Q.insert(e.Q.end(), {q.q1, q.q2, q.q3, q.q4, q.q5, q.q6});
    return e;
  }
  const armkin::JointSolutions s = q0 ? armkin::computeJointSolutions(T, *q0) : armkin::computeJointSolutions(T);
  Expected e{std::uint64_t(s.count), {}, {}};
  for (int k = 0; k < s.count; ++k) {
    const armkin::JointVector& q = s.q[std::size_t(k)];
    e.Q.insert(e.Q.end(), {q.q1, q.q2, q.q3, q.q4, q.q5, q.q6});
    e.err.push_back(s.residual[std::size_t(k)]);
  }
  return e;
}

// Limits as the host stores them, 6×2 column-major, and as the kinematics
// takes them.
Value limitsValue(const armkin::JointLimits& lim) {
  std::vector<double> v(lim.lower, lim.lower + 6);
  v.insert(v.end(), lim.upper, lim.upper + 6);
  return standin::doubles({6, 2}, v);
}
armkin::JointLimits limits(std::initializer_list<std::pair<double, double>> rows) {
  armkin::JointLimits lim = armkin::unlimited();
  int j = 0;
  for (const auto& [lower, upper] : rows) {
    lim.lower[j] = lower;
    lim.upper[j] = upper;
    ++j;
  }
  return lim;
}
constexpr double kPi = 3.141592653589793;
// Joint 6 over two turns, joint 4 over one, joint 1 narrow; the rest free.
const armkin::JointLimits kSomeLimited =
    limits({{-0.5, 0.5}, {-kInf, kInf}, {-kInf, kInf}, {-kPi, kPi}, {-kInf, kInf}, {-2 * kPi, 2 * kPi}});

class ArmikGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override { standin::reset(); }
  void TearDown() override { standin::reset(); }

  // armik(T, q0) with two output slots succeeds and gives the solver's answer.
  static void expectGoodCall(const standin::MexFile& mex) {
    const armkin::PoseMatrix T = armkin::computeEndEffectorPose(kQ);
    Inputs in({poseValue(T), standin::doubles({6, 1}, kQColumn)});
    const HostReport r = mex.call(in.raw, 2);
    ASSERT_TRUE(r.succeeded()) << describe(r);
    const Expected e = expected(T, kQ);
    EXPECT_EQ(bitsOf(r.outputs[0].read().doubles()), bitsOf(e.Q));
    EXPECT_EQ(bitsOf(r.outputs[1].read().doubles()), bitsOf(e.err));
  }
};

// ---------------------------------------------------------------------------
// Calls that succeed
// ---------------------------------------------------------------------------

TEST_F(ArmikGatewayTest, ResultsEqualTheSolverBitForBit) {
  const armkin::PoseMatrix T = armkin::computeEndEffectorPose(kQ);
  struct Case {
    const char* name;
    std::vector<Value> inputs;
    armkin::PoseMatrix pose;                   // what armik must read
    std::optional<armkin::JointVector> q0;     // likewise
    std::optional<armkin::JointLimits> lim = std::nullopt;  // likewise
  } cases[] = {
      {"4x4 pose", {poseValue(T)}, T, {}},
      {"with q0", {poseValue(T), standin::doubles({6, 1}, kQColumn)}, T, kQ},
      {"q0 a row", {poseValue(T), standin::doubles({1, 6}, kQColumn)}, T, kQ},
      {"q0 empty: no reference", {poseValue(T), standin::doubles({0, 0}, {})}, T, {}},
      {"q0 far from the solutions", {poseValue(T), standin::doubles({6, 1}, {40, -40, 7, 1e3, -9, 3})}, T,
       armkin::JointVector{40, -40, 7, 1e3, -9, 3}},
      {"the 16-solution pose", {poseValue(armkin::computeEndEffectorPose(kQ16))},
       armkin::computeEndEffectorPose(kQ16), {}},
      {"an unreachable pose", {poseValue(kUnreachable)}, kUnreachable, {}},
      {"the zero pose with q0 = 0", {poseValue(armkin::computeEndEffectorPose(armkin::JointVector{})),
                                     standin::doubles({6, 1}, std::vector<double>(6, 0.0))},
       armkin::computeEndEffectorPose(armkin::JointVector{}), armkin::JointVector{}},
      {"lim, every row [-Inf Inf]: as without", {poseValue(T), standin::doubles({6, 1}, kQColumn),
                                                limitsValue(armkin::unlimited())},
       T, kQ, armkin::unlimited()},
      {"lim, q0 empty", {poseValue(T), standin::doubles({0, 0}, {}), limitsValue(kSomeLimited)}, T, {},
       kSomeLimited},
      {"lim with q0", {poseValue(T), standin::doubles({1, 6}, kQColumn), limitsValue(kSomeLimited)}, T, kQ,
       kSomeLimited},
      {"lim, more than 16 columns", {poseValue(armkin::computeEndEffectorPose(kQ16)), standin::doubles({0, 0}, {}),
                                     limitsValue(limits({{-2 * kPi, 2 * kPi}, {-2 * kPi, 2 * kPi}, {-kInf, kInf},
                                                         {-kInf, kInf}, {-kInf, kInf}, {-kInf, kInf}}))},
       armkin::computeEndEffectorPose(kQ16), {},
       limits({{-2 * kPi, 2 * kPi}, {-2 * kPi, 2 * kPi}, {-kInf, kInf}, {-kInf, kInf}, {-kInf, kInf}, {-kInf, kInf}})},
      {"lim leaves no solution", {poseValue(T), standin::doubles({6, 1}, kQColumn),
                                  limitsValue(limits({{3.0, 3.0}}))},
       T, kQ, limits({{3.0, 3.0}})},
  };
  Loaded mex(gArmik);
  for (const Case& c : cases) {
    for (std::int32_t slots : {1, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(slots) + " output slot(s)");
      Inputs in(c.inputs);
      const HostReport r = mex->call(in.raw, slots);
      ASSERT_TRUE(r.succeeded()) << describe(r);
      ASSERT_EQ(r.outputs.size(), std::size_t(slots));
      const Expected e = expected(c.pose, c.q0, c.lim);
      if (std::string(c.name) == "lim, more than 16 columns") {
        EXPECT_GT(e.count, 16u);
      }
      const Value Q = r.outputs[0].read();
      EXPECT_EQ(Q.type, abi::kDouble);
      EXPECT_EQ(Q.dims, (std::vector<std::uint64_t>{6, e.count}));
      EXPECT_EQ(bitsOf(Q.doubles()), bitsOf(e.Q));
      if (slots == 2) {
        const Value err = r.outputs[1].read();
        EXPECT_EQ(err.type, abi::kDouble);
        EXPECT_EQ(err.dims, (std::vector<std::uint64_t>{1, e.count}));
        EXPECT_EQ(bitsOf(err.doubles()), bitsOf(e.err));
      }
      // T's 16 entries, q0's six and lim's 12 are read, each once; the
      // caller's inputs are left as they were.
      EXPECT_EQ(r.delta.calls[abi::kReferenceGetAddress], 16 + (c.q0 ? 6 : 0) + (c.lim ? 12 : 0));
      EXPECT_EQ(r.delta.calls[abi::kGetArrayType], std::int64_t(c.inputs.size()));
      for (std::size_t i = 0; i < c.inputs.size(); ++i) {
        EXPECT_EQ(bitsOf(in.held[i].read().doubles()), bitsOf(c.inputs[i].doubles())) << "input " << i;
      }
    }
  }
}

// The contract itself, whatever the solver: a pose out of reach is no error,
// just no solution.
TEST_F(ArmikGatewayTest, AnUnreachablePoseGivesEmptyResults) {
  Loaded mex(gArmik);
  Inputs in({poseValue(kUnreachable), standin::doubles({6, 1}, kQColumn)});
  const HostReport r = mex->call(in.raw, 2);
  ASSERT_TRUE(r.succeeded()) << describe(r);
  EXPECT_EQ(r.outputs[0].read().dims, (std::vector<std::uint64_t>{6, 0}));
  EXPECT_EQ(r.outputs[1].read().dims, (std::vector<std::uint64_t>{1, 0}));
}

// One successful call does exactly this host work: the reads, the probes
// that T has no fifth row or column and q0 no seventh row or second column
// (each fails at the index the array lacks: a row index at the reference, a
// column index when it is added), two arrays made and every entry written
// once, everything released.
TEST_F(ArmikGatewayTest, OneCallMakesExactlyTheseHostOperations) {
  for (const armkin::JointVector& q : {kQ, kQ16}) {
    const armkin::PoseMatrix T = armkin::computeEndEffectorPose(q);
    const std::int64_t K = std::int64_t(expected(T, kQ).count);
    SCOPED_TRACE(std::to_string(K) + " solution(s)");
    Loaded mex(gArmik);
    for (int round = 0; round < 2; ++round) {
      Inputs in({poseValue(T), standin::doubles({6, 1}, kQColumn)});
      const HostReport r = mex->call(in.raw, 2);
      ASSERT_TRUE(r.succeeded()) << describe(r);
      const std::int64_t writes = 7 * K;  // Q 6×K, err 1×K
      const std::int64_t accesses = 22 + writes;  // each element read or written
      const std::int64_t rowProbes = 2;           // T [4][0], q0 [6][0]
      const std::int64_t columnProbes = 2;        // T [0][4], q0 [0][1]
      SCOPED_TRACE("round " + std::to_string(round));
      expectOperations(r, {
          {abi::kCreateDefaultArray, 2}, {abi::kCreateFactory, 1}, {abi::kGetArrayType, 2}, {abi::kCanViewAs, 2},
          {abi::kUnshareArray, accesses + rowProbes + columnProbes},
          {abi::kArrayGetReference, accesses + rowProbes + columnProbes},
          {abi::kReferenceAddIndex, accesses + columnProbes}, {abi::kReferenceGetAddress, 22},
          {abi::kCreateArrayWithDims, 2}, {abi::kReferenceAssign, writes},
          {abi::kDestroyReference, accesses + columnProbes}, {abi::kDestroyFactory, 1},
          // the two inputs, their private copies, the two default slot
          // arrays, Q and err
          {abi::kDestroyArray, 8},
      });
      EXPECT_EQ(r.delta.arraysCreated - r.delta.arraysDestroyed, 2);  // the loader's copies of Q and err
    }
  }
}

// err exists exactly when there is a second output slot (the slots, not the
// count the function is told); slots after the second stay as the adapter
// made them, as armpose leaves those after its first.
TEST_F(ArmikGatewayTest, ErrIsMadeOnlyForASecondOutputSlot) {
  struct Case {
    const char* name;
    std::int32_t firstCount;
    std::int32_t slots;
  } cases[] = {
      {"one slot", 1, 1},
      {"one slot, told two", 2, 1},
      {"two slots", 2, 2},
      {"two slots, told one", 1, 2},
      {"three slots", 3, 3},
  };
  const armkin::PoseMatrix T = armkin::computeEndEffectorPose(kQ);
  const Expected e = expected(T, {});
  Loaded mex(gArmik);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in({poseValue(T)});
    const HostReport r = mex->call(c.firstCount, c.slots, in.raw);
    ASSERT_TRUE(r.succeeded()) << describe(r);
    ASSERT_EQ(r.outputs.size(), std::size_t(c.slots));
    EXPECT_EQ(bitsOf(r.outputs[0].read().doubles()), bitsOf(e.Q));
    EXPECT_EQ(r.delta.calls[abi::kCreateArrayWithDims], c.slots >= 2 ? 2 : 1);
    if (c.slots >= 2) {
      EXPECT_EQ(r.outputs[1].read().dims, (std::vector<std::uint64_t>{1, e.count}));
    }
    for (std::int32_t i = 2; i < c.slots; ++i) {
      const Value extra = r.outputs[std::size_t(i)].read();
      EXPECT_EQ(extra.type, abi::kDouble) << "slot " << i;
      EXPECT_EQ(extra.numel(), 0u) << "slot " << i;  // the default array of operation 49
    }
  }
}

TEST_F(ArmikGatewayTest, EveryAnswerOfTheUnshareOperationGivesTheSameResult) {
  const standin::UnshareMode modes[] = {standin::UnshareMode::natural, standin::UnshareMode::alwaysCopy,
                                        standin::UnshareMode::neverCopy};
  Loaded mex(gArmik);
  for (standin::UnshareMode mode : modes) {
    SCOPED_TRACE("unshare mode " + std::to_string(int(mode)));
    standin::forceUnshare(mode);
    expectGoodCall(*mex);
  }
}

// ---------------------------------------------------------------------------
// Calls that fail
// ---------------------------------------------------------------------------

// Inputs of the wrong number or form are refused before any value is
// checked, in armik's words and with its identifiers: the core cannot see a
// class, only that the host refuses a double view, and names the first
// element that is missing, or the first that is there but must not be.
TEST_F(ArmikGatewayTest, InputsOfTheWrongFormAreRefusedByName) {
  const std::string form = "armik: T must be a 4-by-4 real double matrix with last row [0 0 0 1]; ";
  const std::string qForm = "armik: q0 must be a real double vector of 6 joint angles, or []; ";
  const armkin::PoseMatrix good = armkin::computeEndEffectorPose(kQ);
  const Value T = poseValue(good);
  const Value q0 = standin::doubles({6, 1}, kQColumn);
  armkin::PoseMatrix transposed;
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c) transposed(r, c) = good(c, r);
  armkin::PoseMatrix lastRowNaN = good;
  lastRowNaN(4, 4) = kNaN;
  const Value badT = poseValue(pose({2, 0, 0, 0, 2, 0, 0, 0, 2}, kNaN, 0, 0));  // refused once read
  const Value nanQ0 = standin::doubles({6, 1}, {0, 0, kNaN, 0, 0, 0});
  const std::string limForm = "armik: lim must be a 6-by-2 real double matrix [lower upper] in radians; ";
  const Value noQ0 = standin::doubles({0, 0}, {});
  const char* kBadClass = "armkin:armik:badClass";
  const char* kBadSize = "armkin:armik:badSize";
  struct Case {
    const char* name;
    std::vector<Value> inputs;
    std::int32_t slots;
    const char* identifier;
    std::string message;
    std::int64_t reads;  // elements read before the refusal, a probe that finds one included
  } cases[] = {
      // What a new user tries first.
      {"T' of a pose", {poseValue(transposed)}, 1, "armkin:armik:badLastRow",
       form + "T(4,:) is [0.477 -0.156 0.475 1].", 16},
      {"lower and upper bounds as a third and fourth input", {T, q0, q0, q0}, 1, "armkin:armik:tooManyInputs",
       "armik: 4 inputs given: armik takes T and, optionally, q0 and lim.", 0},
      {"lim transposed, 2x6", {T, noQ0, standin::doubles({2, 6}, std::vector<double>(12, 0))}, 1, kBadSize,
       limForm + "lim has no element lim(3,1).", 20},
      {"T 3x3", {standin::doubles({3, 3}, std::vector<double>(9, 0))}, 1, kBadSize,
       form + "T has no element T(1,4).", 3},
      {"the angles instead of T", {q0}, 1, kBadSize, form + "T has no element T(1,2).", 1},
      {"T single", {standin::numeric<float>(abi::kSingle, {4, 4}, std::vector<float>(16, 0.f))}, 1, kBadClass,
       form + "T is not a real double array.", 0},
      {"T int32", {standin::numeric<std::int32_t>(abi::kInt32, {4, 4}, std::vector<std::int32_t>(16, 0))}, 1,
       kBadClass, form + "T is not a real double array.", 0},
      // Further numbers, classes and shapes.
      {"no input", {}, 1, "armkin:armik:notEnoughInputs",
       "armik: T is missing: armik needs a 4-by-4 pose T, e.g. armik(armpose(q)).", 0},
      {"no input and no output slot", {}, 0, "armkin:armik:notEnoughInputs",
       "armik: T is missing: armik needs a 4-by-4 pose T, e.g. armik(armpose(q)).", 0},
      {"five inputs", {T, q0, q0, q0, q0}, 1, "armkin:armik:tooManyInputs",
       "armik: 5 inputs given: armik takes T and, optionally, q0 and lim.", 0},
      {"T logical", {standin::logicals({4, 4}, std::vector<std::uint8_t>(16, 1))}, 1, kBadClass,
       form + "T is not a real double array.", 0},
      {"T char", {standin::text("abcdefghijklmnop")}, 1, kBadClass, form + "T is not a real double array.", 0},
      {"T cell", {standin::cell({4, 4}, std::vector<Value>(16, standin::doubles({1, 1}, {0})))}, 1, kBadClass,
       form + "T is not a real double array.", 0},
      {"T struct", {standin::structure({1, 1}, {"T"}, {T})}, 1, kBadClass, form + "T is not a real double array.", 0},
      {"T complex", {standin::complexDoubles({4, 4}, std::vector<std::complex<double>>(16, {1, 0}))}, 1, kBadClass,
       form + "T is not a real double array.", 0},
      {"T sparse", {standin::sparseDoubles({4, 4}, std::vector<double>(16, 1))}, 1, kBadClass,
       form + "T is not a real double array.", 0},
      {"T 3x4, as armik once took it", {standin::doubles({3, 4}, std::vector<double>(12, 0))}, 1, kBadSize,
       form + "T has no element T(4,1).", 12},
      {"T 2x4", {standin::doubles({2, 4}, std::vector<double>(8, 0))}, 1, kBadSize,
       form + "T has no element T(3,1).", 8},
      {"T scalar", {standin::doubles({1, 1}, {1})}, 1, kBadSize, form + "T has no element T(1,2).", 1},
      {"T 1x16 row", {standin::doubles({1, 16}, std::vector<double>(16, 0))}, 1, kBadSize,
       form + "T has no element T(2,1).", 4},
      {"T 5x4", {standin::doubles({5, 4}, std::vector<double>(20, 0))}, 1, kBadSize, form + "T has more than 4 rows.",
       17},
      {"T 4x5", {standin::doubles({4, 5}, std::vector<double>(20, 0))}, 1, kBadSize,
       form + "T has more than 4 columns.", 17},
      {"T empty", {standin::doubles({0, 0}, {})}, 1, kBadSize, form + "T is empty.", 0},
      {"T 4x4x2", {standin::doubles({4, 4, 2}, std::vector<double>(32, 0))}, 1, kBadSize,
       form + "T has more than two dimensions.", 1},
      {"T(4,:) is checked before q0 is read", {poseValue(lastRowNaN), standin::text("q0")}, 1,
       "armkin:armik:badLastRow", form + "T(4,:) is [0 0 0 NaN].", 16},
      {"T of another class, q0 too", {standin::text("abc"), standin::text("def")}, 1, kBadClass,
       form + "T is not a real double array.", 0},
      // q0's faults come after T's 16 reads.
      {"q0 single", {T, standin::numeric<float>(abi::kSingle, {6, 1}, std::vector<float>(6, 0.f))}, 1, kBadClass,
       qForm + "q0 is not a real double array.", 16},
      {"q0 char", {T, standin::text("abcdef")}, 1, kBadClass, qForm + "q0 is not a real double array.", 16},
      {"q0 cell", {T, standin::cell({6, 1}, std::vector<Value>(6, standin::doubles({1, 1}, {0})))}, 1, kBadClass,
       qForm + "q0 is not a real double array.", 16},
      {"q0 5x1", {T, standin::doubles({5, 1}, {1, 2, 3, 4, 5})}, 1, kBadSize, qForm + "q0 has no element q0(6,1).",
       21},
      {"q0 1x5", {T, standin::doubles({1, 5}, {1, 2, 3, 4, 5})}, 1, kBadSize, qForm + "q0 has no element q0(1,6).",
       21},
      {"q0 scalar", {T, standin::doubles({1, 1}, {0})}, 1, kBadSize, qForm + "q0 has no element q0(1,2).", 17},
      {"q0 7x1", {T, standin::doubles({7, 1}, std::vector<double>(7, 0))}, 1, kBadSize,
       qForm + "q0 has more than 6 rows.", 23},
      {"q0 6x2", {T, standin::doubles({6, 2}, std::vector<double>(12, 0))}, 1, kBadSize,
       qForm + "q0 has more than one column.", 23},
      {"q0 1x7", {T, standin::doubles({1, 7}, std::vector<double>(7, 0))}, 1, kBadSize,
       qForm + "q0 has more than 6 columns.", 23},
      {"q0 6x1x2", {T, standin::doubles({6, 1, 2}, std::vector<double>(12, 0))}, 1, kBadSize,
       qForm + "q0 has more than two dimensions.", 17},
      // lim's faults come after q0's reads.
      {"lim char", {T, q0, standin::text("extra")}, 1, kBadClass, limForm + "lim is not a real double array.", 22},
      {"lim single", {T, noQ0, standin::numeric<float>(abi::kSingle, {6, 2}, std::vector<float>(12, 0.f))}, 1,
       kBadClass, limForm + "lim is not a real double array.", 16},
      {"lim 6x1", {T, noQ0, standin::doubles({6, 1}, std::vector<double>(6, 0))}, 1, kBadSize,
       limForm + "lim has no element lim(1,2).", 17},
      {"lim 7x2", {T, noQ0, standin::doubles({7, 2}, std::vector<double>(14, 0))}, 1, kBadSize,
       limForm + "lim has more than 6 rows.", 29},
      {"lim 6x3", {T, q0, standin::doubles({6, 3}, std::vector<double>(18, 0))}, 1, kBadSize,
       limForm + "lim has more than 2 columns.", 35},
      {"lim empty", {T, noQ0, standin::doubles({0, 0}, {})}, 1, kBadSize, limForm + "lim is empty.", 16},
      {"lim 6x2x2", {T, noQ0, standin::doubles({6, 2, 2}, std::vector<double>(24, 0))}, 1, kBadSize,
       limForm + "lim has more than two dimensions.", 17},
      {"q0's form before lim's", {T, standin::doubles({5, 1}, std::vector<double>(5, 0)), standin::text("x")}, 1,
       kBadSize, qForm + "q0 has no element q0(6,1).", 21},
      // Reading comes before checking: a refused value behind a fault of
      // the form is never reached.
      {"refused T, q0 of another class", {badT, standin::text("abcdef")}, 1, kBadClass,
       qForm + "q0 is not a real double array.", 16},
      {"refused T, q0 too small", {badT, standin::doubles({1, 1}, {0})}, 1, kBadSize,
       qForm + "q0 has no element q0(1,2).", 17},
      {"no output slot: solved, then refused", {T, q0}, 0, "", kOutOfRange, 22},
      {"q0 NaN is checked before the output slot", {T, nanQ0}, 0, armkin::mex::kArmikNonFinite,
       "armik: q0(3) is NaN: the joint angles q0(1:6) must be finite.", 22},
  };
  Loaded armik(gArmik);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in(c.inputs);
    const HostReport r = armik->call(in.raw, c.slots);
    EXPECT_TRUE(r.failedCleanly()) << describe(r);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.identifier, c.identifier);
    EXPECT_EQ(r.delta.calls[abi::kCreateFactory], 1);  // always made first
    EXPECT_EQ(r.delta.calls[abi::kReferenceGetAddress], c.reads);
    EXPECT_EQ(r.delta.calls[abi::kCreateArrayWithDims], c.slots == 0 && c.identifier[0] == '\0' ? 1 : 0);
    expectGoodCall(*armik);
  }
}

// A reference angle that is not finite: armkin:armik:nonFinite, the first
// such angle named. The gateway's own check.
TEST_F(ArmikGatewayTest, ANonFiniteReferenceIsRefused) {
  const Value T = poseValue(armkin::computeEndEffectorPose(kQ));
  struct Case {
    std::vector<double> q0;
    const char* message;
  } cases[] = {
      {{kNaN, 0, 0, 0, 0, 0}, "armik: q0(1) is NaN: the joint angles q0(1:6) must be finite."},
      {{0, 0, 0, 0, 0, -kInf}, "armik: q0(6) is -Inf: the joint angles q0(1:6) must be finite."},
      {{0, 0, 0, kInf, kNaN, 0}, "armik: q0(4) is Inf: the joint angles q0(1:6) must be finite."},
  };
  Loaded mex(gArmik);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Inputs in({T, standin::doubles({6, 1}, c.q0)});
    const HostReport r = mex->call(in.raw, 2);
    EXPECT_TRUE(r.failedCleanly()) << describe(r);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.identifier, armkin::mex::kArmikNonFinite);
    EXPECT_EQ(r.delta.calls[abi::kCreateArrayWithDims], 0);  // nothing solved or made
    expectGoodCall(*mex);
  }
}

// Limits that checkLimits refuses: armkin:armik:badLimits, the first row
// at fault named with its bounds; the pose and q0 are checked first.
TEST_F(ArmikGatewayTest, RefusedLimitsAreNamedByRow) {
  const armkin::PoseMatrix good = armkin::computeEndEffectorPose(kQ);
  armkin::PoseMatrix nan23 = good;
  nan23(2, 3) = kNaN;
  const std::vector<double> nanQ0{kNaN, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    armkin::PoseMatrix T;
    std::vector<double> q0;  // empty: []
    armkin::JointLimits lim;
    const char* identifier;
    const char* message;
  } cases[] = {
      {"NaN", good, {}, limits({{-1, 1}, {-1, 1}, {kNaN, 2}}), armkin::mex::kArmikBadLimits,
       "armik: lim(3,:) is [NaN 2]: a bound is NaN; each bound is a number, or a row [-Inf Inf]."},
      {"reversed", good, kQColumn, limits({{-1, 1}, {-1, 1}, {1, -1}}), armkin::mex::kArmikBadLimits,
       "armik: lim(3,:) is [1 -1]: lower is above upper."},
      {"[Inf -Inf] is reversed", good, {}, limits({{kInf, -kInf}}), armkin::mex::kArmikBadLimits,
       "armik: lim(1,:) is [Inf -Inf]: lower is above upper."},
      {"half-infinite", good, {}, limits({{-kInf, kInf}, {0, kInf}}), armkin::mex::kArmikBadLimits,
       "armik: lim(2,:) is [0 Inf], half-infinite: a joint is either limited on both sides or [-Inf Inf]."},
      {"[Inf Inf]", good, {}, limits({{-kInf, kInf}, {-kInf, kInf}, {-kInf, kInf}, {-kInf, kInf}, {-kInf, kInf},
                                      {kInf, kInf}}),
       armkin::mex::kArmikBadLimits,
       "armik: lim(6,:) is [Inf Inf], half-infinite: a joint is either limited on both sides or [-Inf Inf]."},
      {"too far", good, {}, limits({{-1, 1}, {-1, 1}, {-1, 1}, {1e4, 1e4 + 1}}), armkin::mex::kArmikBadLimits,
       "armik: lim(4,:) is [1e+04 1e+04]: a bound lies beyond 1e4 rad."},
      {"too wide", good, {}, limits({{-1, 1}, {-1, 1}, {-7, 7.1}}), armkin::mex::kArmikBadLimits,
       "armik: lim(3,:) is [-7 7.1]: it spans 14.1 rad, more than 4*pi (12.6): at most two turns per limited "
       "joint."},
      {"the first row at fault", good, {}, limits({{-1, 1}, {2, 1}, {kNaN, 0}}), armkin::mex::kArmikBadLimits,
       "armik: lim(2,:) is [2 1]: lower is above upper."},
      {"T before lim", nan23, {}, limits({{1, -1}}), armkin::mex::kArmikNonFinite,
       "armik: T(2,3) is NaN: every entry of T(1:3,1:4) must be finite."},
      {"q0 before lim", good, nanQ0, limits({{1, -1}}), armkin::mex::kArmikNonFinite,
       "armik: q0(1) is NaN: the joint angles q0(1:6) must be finite."},
  };
  Loaded mex(gArmik);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Inputs in({poseValue(c.T), standin::doubles(c.q0.empty() ? std::vector<std::uint64_t>{0, 0}
                                                             : std::vector<std::uint64_t>{6, 1},
                                                c.q0),
               limitsValue(c.lim)});
    const HostReport r = mex->call(in.raw, 2);
    EXPECT_TRUE(r.failedCleanly()) << describe(r);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.identifier, c.identifier);
    EXPECT_EQ(r.delta.calls[abi::kReferenceGetAddress], 16 + (c.q0.empty() ? 0 : 6) + 12);  // all read first
    EXPECT_EQ(r.delta.calls[abi::kCreateArrayWithDims], 0);
    expectGoodCall(*mex);
  }
}

// A pose that checkPose refuses: its identifier, what is wrong and by how
// much; T is checked before q0. (Needs the solver's checkPose.)
TEST_F(ArmikGatewayTest, ARefusedPoseFailsWithItsIdentifierAndMessage) {
  const armkin::PoseMatrix good = armkin::computeEndEffectorPose(kQ);
  armkin::PoseMatrix nan23 = good;
  nan23(2, 3) = kNaN;
  armkin::PoseMatrix twoFaults = good;  // the first in reading order is named
  twoFaults(3, 1) = kInf;
  twoFaults(1, 4) = -kInf;
  const std::vector<double> R2{2, 0, 0, 0, 2, 0, 0, 0, 2};         // R'R - I = 3 I
  const std::vector<double> skewed{1, 1e-4, 0, 0, 1, 0, 0, 0, 1};  // off by 1e-4
  const std::vector<double> mirror{1, 0, 0, 0, 1, 0, 0, 0, -1};    // det R = -1
  const std::vector<double> nanQ0{kNaN, 0, 0, 0, 0, 0};
  struct Case {
    const char* name;
    armkin::PoseMatrix T;
    std::vector<double> q0;  // empty: none
    const char* identifier;
    const char* message;
  } cases[] = {
      {"NaN in T(2,3)", nan23, {}, armkin::mex::kArmikNonFinite,
       "armik: T(2,3) is NaN: every entry of T(1:3,1:4) must be finite."},
      {"-Inf in T(1,4) before Inf in T(3,1)", twoFaults, {}, armkin::mex::kArmikNonFinite,
       "armik: T(1,4) is -Inf: every entry of T(1:3,1:4) must be finite."},
      {"T's fault before q0's", nan23, nanQ0, armkin::mex::kArmikNonFinite,
       "armik: T(2,3) is NaN: every entry of T(1:3,1:4) must be finite."},
      {"twice a rotation", pose(R2, 0.2, 0.1, 0.5), {}, armkin::mex::kArmikNotRotation,
       "armik: T(1:3,1:3) is not a rotation: max |R'R - I| is 3, more than 1e-05; orthonormalize it first, "
       "e.g. [U,~,V] = svd(R); R = U*V'."},
      {"off by 1e-4", pose(skewed, 0.2, 0.1, 0.5), kQColumn, armkin::mex::kArmikNotRotation,
       "armik: T(1:3,1:3) is not a rotation: max |R'R - I| is 0.0001, more than 1e-05; orthonormalize it first, "
       "e.g. [U,~,V] = svd(R); R = U*V'."},
      {"a mirror", pose(mirror, 0.2, 0.1, 0.5), nanQ0, armkin::mex::kArmikNotRotation,
       "armik: T(1:3,1:3) is not a rotation: det R is -1, not positive."},
  };
  Loaded mex(gArmik);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Value> values{poseValue(c.T)};
    if (!c.q0.empty()) values.push_back(standin::doubles({6, 1}, c.q0));
    Inputs in(values);
    const HostReport r = mex->call(in.raw, 2);
    EXPECT_TRUE(r.failedCleanly()) << describe(r);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.identifier, c.identifier);
    EXPECT_EQ(r.delta.calls[abi::kReferenceGetAddress], c.q0.empty() ? 16 : 22);  // all read first
    EXPECT_EQ(r.delta.calls[abi::kCreateArrayWithDims], 0);
    expectGoodCall(*mex);
  }
}

// The message builders on their own (the same on every platform; each
// core puts "armik: " before them).
TEST(ArmikErrors, MessagesSayWhatIsWrongAndByHowMuch) {
  using armkin::PoseCheck;
  using armkin::PoseDefect;
  struct Case {
    armkin::mex::ArmikError error;
    const char* identifier;
    const char* message;
  } cases[] = {
      {armkin::mex::poseError(PoseCheck{PoseDefect::nonFinite, kInf, 3, 2}), armkin::mex::kArmikNonFinite,
       "T(3,2) is Inf: every entry of T(1:3,1:4) must be finite."},
      {armkin::mex::poseError(PoseCheck{PoseDefect::notOrthonormal, 1.23456e-5, 0, 0}),
       armkin::mex::kArmikNotRotation,
       "T(1:3,1:3) is not a rotation: max |R'R - I| is 1.23e-05, more than 1e-05; orthonormalize it first, e.g. "
       "[U,~,V] = svd(R); R = U*V'."},
      {armkin::mex::poseError(PoseCheck{PoseDefect::notOrthonormal, 0.0123456, 0, 0}),
       armkin::mex::kArmikNotRotation,
       "T(1:3,1:3) is not a rotation: max |R'R - I| is 0.0123, more than 1e-05; orthonormalize it first, e.g. "
       "[U,~,V] = svd(R); R = U*V'."},
      {armkin::mex::poseError(PoseCheck{PoseDefect::notOrthonormal, 123456.0, 0, 0}),
       armkin::mex::kArmikNotRotation,
       "T(1:3,1:3) is not a rotation: max |R'R - I| is 1.23e+05, more than 1e-05; orthonormalize it first, e.g. "
       "[U,~,V] = svd(R); R = U*V'."},
      {armkin::mex::poseError(PoseCheck{PoseDefect::notProperRotation, -0.999999999, 0, 0}),
       armkin::mex::kArmikNotRotation, "T(1:3,1:3) is not a rotation: det R is -1, not positive."},
      {armkin::mex::poseError(PoseCheck{PoseDefect::notProperRotation, 0.0, 0, 0}),
       armkin::mex::kArmikNotRotation, "T(1:3,1:3) is not a rotation: det R is 0, not positive."},
      {armkin::mex::nonFiniteReferenceError(5, kNaN), armkin::mex::kArmikNonFinite,
       "q0(5) is NaN: the joint angles q0(1:6) must be finite."},
      {armkin::mex::inputCountError(0), armkin::mex::kArmikNotEnoughInputs,
       "T is missing: armik needs a 4-by-4 pose T, e.g. armik(armpose(q))."},
      {armkin::mex::inputCountError(5), armkin::mex::kArmikTooManyInputs,
       "5 inputs given: armik takes T and, optionally, q0 and lim."},
      // armikpath's: its identifiers, T's first half, the page named.
      {armkin::mex::inputCountError(4, armkin::mex::kArmikpath), "armkin:armikpath:tooManyInputs",
       "4 inputs given: armikpath takes T and, optionally, q0 and lim."},
      {armkin::mex::inputCountError(0, armkin::mex::kArmikpath), "armkin:armikpath:notEnoughInputs",
       "T is missing: armikpath needs 4-by-4-by-N poses T, e.g. armikpath(cat(3, armpose(q1), armpose(q2)))."},
      {armkin::mex::poseError(PoseCheck{PoseDefect::nonFinite, kNaN, 2, 4}, armkin::mex::kArmikpath, 3),
       "armkin:armikpath:nonFinite", "T(2,4,3) is NaN: every entry of T(1:3,1:4,:) must be finite."},
      {armkin::mex::poseError(PoseCheck{PoseDefect::notOrthonormal, 0.0123456, 0, 0}, armkin::mex::kArmikpath, 12),
       "armkin:armikpath:notRotation",
       "T(:,:,12) is not a rotation: max |R'R - I| is 0.0123, more than 1e-05; orthonormalize it first, e.g. "
       "[U,~,V] = svd(R); R = U*V'."},
      {armkin::mex::poseError(PoseCheck{PoseDefect::notProperRotation, -1.0, 0, 0}, armkin::mex::kArmikpath, 2),
       "armkin:armikpath:notRotation", "T(:,:,2) is not a rotation: det R is -1, not positive."},
      {armkin::mex::lastRowError(pose(kIdentity, 0.1, 0.2, 0.3), armkin::mex::kArmikpath, 4), nullptr, ""},
      {armkin::mex::formError(armkin::mex::kArmikBadSize, armkin::mex::kPoseForm, "T is 3-by-3"),
       armkin::mex::kArmikBadSize, "T must be a 4-by-4 real double matrix with last row [0 0 0 1]; T is 3-by-3."},
      {armkin::mex::lastRowError(pose(kIdentity, 0.1, 0.2, 0.3)), nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_STREQ(c.error.identifier, c.identifier);
    EXPECT_STREQ(c.error.message, c.message);
  }
}

// T(4,:) must be exactly [0 0 0 1]: a signed zero is zero, anything else,
// NaN included, is refused and shown.
TEST(ArmikErrors, TheLastRowMustBeExactlyZeroZeroZeroOne) {
  struct Case {
    double row[4];
    const char* shown;  // "" when accepted
  } cases[] = {
      {{0, 0, 0, 1}, ""},
      {{-0.0, -0.0, -0.0, 1}, ""},
      {{0, 0, 0, 1 + 1e-16 * 3}, "T(4,:) is [0 0 0 1]"},
      {{1e-300, 0, 0, 1}, "T(4,:) is [1e-300 0 0 1]"},
      {{0.2, -0.3, 0.4, 1}, "T(4,:) is [0.2 -0.3 0.4 1]"},
      {{0, 0, 0, kNaN}, "T(4,:) is [0 0 0 NaN]"},
      {{-kInf, 0, 0, 1}, "T(4,:) is [-Inf 0 0 1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    armkin::PoseMatrix T = pose(kIdentity, 0.1, 0.2, 0.3);
    for (int k = 1; k <= 4; ++k) T(4, k) = c.row[k - 1];
    const armkin::mex::ArmikError e = armkin::mex::lastRowError(T);
    if (c.shown[0] == '\0') {
      EXPECT_EQ(e.identifier, nullptr);
    } else {
      EXPECT_STREQ(e.identifier, armkin::mex::kArmikBadLastRow);
      EXPECT_EQ(std::string(e.message),
                std::string("T must be a 4-by-4 real double matrix with last row [0 0 0 1]; ") + c.shown + ".");
    }
  }
  // armikpath's: the page named, its own identifier and first half.
  armkin::PoseMatrix T = pose(kIdentity, 0.1, 0.2, 0.3);
  T(4, 1) = 0.5;
  const armkin::mex::ArmikError e = armkin::mex::lastRowError(T, armkin::mex::kArmikpath, 7);
  EXPECT_STREQ(e.identifier, "armkin:armikpath:badLastRow");
  EXPECT_STREQ(e.message, "T must be a 4-by-4-by-N real double array, N >= 1, with last row [0 0 0 1] on every page; "
                          "T(4,:,7) is [0.5 0 0 1].");
}

// A status from any status-returning operation at any of its calls (a null
// array from operation 49): the call fails with that status's message and no
// identifier, nothing is left behind, and the next call succeeds. A status
// that says an element is not there, at an element access of T or q0, is
// taken at its word: the call is refused as armkin:armik:badSize, or, at a
// probe for an element that must be missing, goes on.
TEST_F(ArmikGatewayTest, AFaultAtEveryHostOperationFailsCleanly) {
  struct Status {
    std::int32_t code;
    const char* message;
  } statuses[] = {
      {1, "Array index is invalid."},  {5, "Not enough indices provided."}, {8, "Data type mismatch."},
      {19, "Not enough memory available to support the request."},           {21, kEmpty},
      {28, ""},                        {51, "Array operation failed with error code 51."},
      {20, "System Error."},           {-1, "System Error."},
  };
  const int ops[] = {abi::kCreateDefaultArray, abi::kCreateFactory,       abi::kGetArrayType,
                     abi::kCanViewAs,          abi::kArrayGetReference,   abi::kReferenceAddIndex,
                     abi::kReferenceGetAddress, abi::kCreateArrayWithDims, abi::kReferenceAssign};
  Loaded mex(gArmik);
  const armkin::PoseMatrix T = armkin::computeEndEffectorPose(kQ);
  Inputs in({poseValue(T), standin::doubles({6, 1}, kQColumn)});
  const HostReport probe = mex->call(in.raw, 2);
  ASSERT_TRUE(probe.succeeded()) << describe(probe);
  std::size_t next = 0;
  for (int op : ops) {
    const std::int64_t calls = probe.delta.calls[op];
    // Only the writes depend on how many solutions there are.
    if (op != abi::kReferenceAssign) {
      ASSERT_GT(calls, 0) << "operation " << op;
    }
    for (std::int64_t n = 1; n <= calls; ++n) {
      const Status& s = statuses[next++ % (sizeof statuses / sizeof statuses[0])];
      SCOPED_TRACE("operation " + std::to_string(op) + " call " + std::to_string(n) + " returns " +
                   std::to_string(s.code));
      standin::reset();
      standin::failOperation(op, std::uint64_t(n), s.code);
      const HostReport r = mex->call(in.raw, 2);
      EXPECT_EQ(r.delta.injectedFaults, 1);
      const bool elementAccess =
          op == abi::kArrayGetReference || op == abi::kReferenceAddIndex || op == abi::kReferenceGetAddress;
      const bool absence = s.code == 1 || s.code == 5 || s.code == 21;
      if (elementAccess && absence && (r.succeeded() || r.identifier == "armkin:armik:badSize")) {
        EXPECT_TRUE(r.succeeded() || r.failedCleanly()) << describe(r);
        standin::reset();
        expectGoodCall(*mex);
        continue;
      }
      EXPECT_TRUE(r.failedCleanly()) << describe(r);
      EXPECT_EQ(r.message, op == abi::kCreateDefaultArray ? "std::bad_alloc" : s.message);
      EXPECT_EQ(r.identifier, "");
      EXPECT_EQ(r.delta.calls[op], n);  // nothing after the fault used it again
      standin::reset();
      expectGoodCall(*mex);
    }
  }
}

// An operation the host library lacks fails the call that first needs it;
// once the host has it, the next call succeeds. Each row loads the file
// afresh, so nothing is looked up yet.
TEST_F(ArmikGatewayTest, AMissingOperationFailsAndIsLookedUpAgain) {
  const int ops[] = {abi::kCreateDefaultArray, abi::kCreateFactory,       abi::kDestroyFactory,
                     abi::kGetArrayType,       abi::kCanViewAs,           abi::kUnshareArray,
                     abi::kArrayGetReference,  abi::kReferenceAddIndex,   abi::kReferenceGetAddress,
                     abi::kDestroyReference,   abi::kCreateArrayWithDims, abi::kReferenceAssign};
  const armkin::PoseMatrix T = armkin::computeEndEffectorPose(kQ);
  const bool writes = expected(T, kQ).count > 0;
  for (int op : ops) {
    if (op == abi::kReferenceAssign && !writes) continue;  // no solution, nothing written
    SCOPED_TRACE("operation " + std::to_string(op) + " missing");
    Loaded mex(gArmik);
    standin::reset();
    standin::setMissing(op);
    Inputs in({poseValue(T), standin::doubles({6, 1}, kQColumn)});
    const HostReport r = mex->call(in.raw, 2);
    EXPECT_TRUE(r.failedCleanly()) << describe(r);
    EXPECT_EQ(r.message, kMissing);
    EXPECT_EQ(r.identifier, "");
    standin::setMissing(op, false);
    expectGoodCall(*mex);
  }
}

TEST_F(ArmikGatewayTest, EntryPointsOutsideTheCall) {
  standin::MexFile mex(gArmik);
  EXPECT_EQ(mex.requiredApiVersion(), (std::pair<std::int32_t, std::int32_t>(0x2024A, 0)));
  mex.classicGateway();
  const HostReport null = mex.destroyNull();
  EXPECT_EQ(null.errorCallbacks, 0);
  EXPECT_EQ(null.delta.operations(), 0);
  const HostReport created = mex.create();
  ASSERT_NE(mex.object(), nullptr);
  EXPECT_EQ(created.delta.operations(), 0);
  expectGoodCall(mex);
  const HostReport destroyed = mex.destroy();
  EXPECT_EQ(destroyed.errorCallbacks, 0);
  EXPECT_TRUE(destroyed.problems.empty()) << describe(destroyed);
}

}  // namespace
}  // namespace gateway_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " <armpose MEX file> <armik MEX file>\n";
    return 2;
  }
  gateway_test::gArmpose = argv[1];
  gateway_test::gArmik = argv[2];
  return RUN_ALL_TESTS();
}
