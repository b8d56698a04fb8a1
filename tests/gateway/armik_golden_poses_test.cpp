// armik's answers on a fixed sample of 200 poses, pinned in
// armik_golden_poses.txt from the Linux build. Each pose goes through the MEX
// file and the stand-in host, as a user passes it (T 4×4, q0 6×1), with two
// outputs. The Linux build must give the pinned answers bit for bit, so that
// they cannot drift unseen; the Windows build, under Wine, the same number
// of columns, every err within the bound, and every angle within a tolerance
// of the pinned one (no modulo: the ranges are the same).
//
// The tolerance holds wherever the pose pins the angles that finely. Near a
// singularity it does not: two sets of angles whose poses are both within
// rounding of T may differ by up to about that rounding over the Jacobian's
// smallest singular value (5e-10 rad, measured, at 1e-6 rad from det J = 0,
// both residuals 4e-16). There a column must be within that first-order
// bound, sqrt(12) (errW + errL + 4 eps) ||J^-1||_F at the pinned angles
// (below 1e-12 at every well-conditioned pose), and never further than
// 1e-6 rad, the distance within which armik merges candidates into one
// solution.
//
//   armik_golden_poses_test [--tolerance RAD] <golden file> <armik MEX file>   check
//   armik_golden_poses_test --update <golden file> <armik MEX file>            rewrite
//
// The second form is the build target update-armik-golden-poses (Linux
// only); review the rewritten file with git diff before committing it.
#include "arm_samples.hpp"

#include <armkin/jacobian.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/joint_vector.hpp>
#include <armkin/pose.hpp>
#include <matlab/host_abi.hpp>
#include <standin/host.hpp>
#include <standin/loader.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using armkin::JointVector;
using arm_samples::freeJoint1Pose;
using arm_samples::kPi;
using arm_samples::movedBy;
using arm_samples::onDeterminantZero;
using arm_samples::randomAngles;

// Candidates within this distance in every joint are one solution.
constexpr double kSameSolution = 1e-6;

struct Options {
  std::string golden;
  std::string mexFile;
  std::optional<double> tolerance;  // none: bit for bit
} gOptions;

// One pose of the sample: T(1:3,1:4) row by row, and q0 if the call has one.
struct Pose {
  std::string label;
  std::array<double, 12> T{};
  std::optional<std::array<double, 6>> q0;
};

// armik's answer: Q column by column (6×K), err (1×K).
struct Answer {
  std::vector<double> Q;
  std::vector<double> err;
  std::string problem;  // why the call gave no answer
};

// ---------------------------------------------------------------------------
// The sample
// ---------------------------------------------------------------------------

Pose poseOf(const std::string& label, const armkin::PoseMatrix& T, const std::optional<JointVector>& q0 = {}) {
  Pose p{label, {}, {}};
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) p.T[std::size_t((r - 1) * 4 + (c - 1))] = T(r, c);
  if (q0) p.q0 = std::array<double, 6>{q0->q1, q0->q2, q0->q3, q0->q4, q0->q5, q0->q6};
  return p;
}
Pose poseAt(const std::string& label, const JointVector& q, const std::optional<JointVector>& q0 = {}) {
  return poseOf(label, armkin::computeEndEffectorPose(q), q0);
}

std::string numbered(const char* name, int i) {
  char text[48];
  std::snprintf(text, sizeof text, "%s-%03d", name, i);
  return text;
}

// 170 random poses (every third with a random q0), then the special ones:
// the 16-solution pose, q = 0, the free-q1 pose, poses on det J = 0 and
// 1e-8 to 1e-2 rad off it, a wrist singularity, and a pose out of reach.
std::vector<Pose> samplePoses() {
  std::mt19937_64 rng(16016);
  std::vector<Pose> poses;
  for (int i = 1; i <= 170; ++i) {
    const JointVector q = randomAngles(rng);
    if (i % 3 == 0) {
      poses.push_back(poseAt(numbered("random", i) + "+q0", q, randomAngles(rng)));
    } else {
      poses.push_back(poseAt(numbered("random", i), q));
    }
  }
  const JointVector q16{-1.00457, -2.74036, -2.66662, 2.43163, -3.14105, 1.69599};
  poses.push_back(poseAt("16-solutions", q16));
  poses.push_back(poseAt("16-solutions+q0", q16, q16));
  poses.push_back(poseAt("zero", JointVector{}));
  poses.push_back(poseAt("zero+q0", JointVector{}, JointVector{}));
  poses.push_back(poseAt("free-q1", freeJoint1Pose(0.7, -1.1)));
  poses.push_back(poseAt("free-q1+q0", freeJoint1Pose(0.7, -1.1), freeJoint1Pose(0.7, -1.1)));
  poses.push_back(poseAt("near-free-q1-1e-6", movedBy(freeJoint1Pose(-0.4, 0.5), 1e-6, rng)));
  for (int m = 1; m <= 4; ++m) {
    const JointVector base = onDeterminantZero(randomAngles(rng));
    const char* offsets[] = {"0", "1e-8", "1e-6", "1e-4", "1e-2"};
    for (const char* offset : offsets) {
      poses.push_back(poseAt(numbered("det-zero", m) + "-" + offset, movedBy(base, std::stod(offset), rng)));
    }
  }
  JointVector wrist = randomAngles(rng);  // q5 = 0, c4 = 0
  wrist.q4 = kPi / 2;
  wrist.q5 = 0.0;
  poses.push_back(poseAt("wrist", wrist));
  poses.push_back(poseAt("wrist+q0", wrist, movedBy(wrist, 1e-3, rng)));
  armkin::PoseMatrix far;
  far(1, 1) = far(2, 2) = far(3, 3) = far(4, 4) = 1.0;
  far(1, 4) = 3.0;
  far(3, 4) = 0.5;
  poses.push_back(poseOf("unreachable", far));
  return poses;
}

// ---------------------------------------------------------------------------
// The calls
// ---------------------------------------------------------------------------

Answer callArmik(const standin::MexFile& mex, const Pose& p) {
  std::vector<double> T(16, 0.0);  // column-major, row 4 = [0 0 0 1]
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) T[std::size_t(c * 4 + r)] = p.T[std::size_t(r * 4 + c)];
  T[15] = 1.0;
  std::vector<standin::HostArray> held;
  held.push_back(standin::HostArray::make(standin::doubles({4, 4}, T)));
  if (p.q0) held.push_back(standin::HostArray::make(standin::doubles({6, 1}, {p.q0->begin(), p.q0->end()})));
  std::vector<matlab::abi::ArrayImpl*> inputs;
  for (const standin::HostArray& a : held) inputs.push_back(a.get());

  const standin::HostReport r = mex.call(inputs, 2);
  Answer a;
  if (!r.succeeded() || r.outputs.size() != 2) {
    a.problem = "the call failed: \"" + r.message + "\"" + (r.problems.empty() ? "" : "; " + r.problems[0]);
    return a;
  }
  const standin::Value Q = r.outputs[0].read(), err = r.outputs[1].read();
  a.Q = Q.doubles();
  a.err = err.doubles();
  const std::uint64_t K = a.err.size();
  if (Q.type != matlab::abi::kDouble || err.type != matlab::abi::kDouble ||
      Q.dims != std::vector<std::uint64_t>{6, K} || err.dims != std::vector<std::uint64_t>{1, K}) {
    a.problem = "Q is not 6×K or err not 1×K of doubles";
  }
  return a;
}

// ---------------------------------------------------------------------------
// The golden file: one pose per line, every double as its 16 hexadecimal
// IEEE-754 digits:  label T <12> q0 <6 or -> K <count> Q <6K> err <K>
// ---------------------------------------------------------------------------

std::string hex(double v) {
  std::uint64_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  char text[20];
  std::snprintf(text, sizeof text, "%016" PRIx64, b);
  return text;
}

double fromHex(const std::string& text) {
  const std::uint64_t b = std::stoull(text, nullptr, 16);
  double v = 0.0;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

template <class Doubles>
void writeAll(std::ostream& out, const Doubles& values) {
  for (double v : values) out << ' ' << hex(v);
}

std::string lineOf(const Pose& p, const Answer& a) {
  std::ostringstream out;
  out << p.label << " T";
  writeAll(out, p.T);
  out << " q0";
  if (p.q0) {
    writeAll(out, *p.q0);
  } else {
    out << " -";
  }
  out << " K " << a.err.size() << " Q";
  writeAll(out, a.Q);
  out << " err";
  writeAll(out, a.err);
  return out.str();
}

// Reads n doubles, the first of which may already be in `word`.
bool readDoubles(std::istream& in, std::string word, std::size_t n, double* values) {
  for (std::size_t i = 0; i < n; ++i) {
    if ((i > 0 || word.empty()) && !(in >> word)) return false;
    if (word.size() != 16 || word.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    values[i] = fromHex(word);
  }
  return true;
}
bool readKeyword(std::istream& in, const char* keyword) {
  std::string word;
  return in >> word && word == keyword;
}

struct Entry {
  Pose pose;
  Answer answer;
};

std::optional<Entry> parse(const std::string& line) {
  std::istringstream in(line);
  Entry e;
  if (!(in >> e.pose.label) || !readKeyword(in, "T") || !readDoubles(in, "", 12, e.pose.T.data()) ||
      !readKeyword(in, "q0")) {
    return std::nullopt;
  }
  std::string word;
  if (!(in >> word)) return std::nullopt;
  if (word != "-") {
    e.pose.q0 = std::array<double, 6>{};
    if (!readDoubles(in, word, 6, e.pose.q0->data())) return std::nullopt;
  }
  std::size_t K = 0;
  if (!readKeyword(in, "K") || !(in >> K) || K > std::size_t(armkin::kMaxJointSolutions)) return std::nullopt;
  e.answer.Q.resize(6 * K);
  e.answer.err.resize(K);
  if (!readKeyword(in, "Q") || !readDoubles(in, "", 6 * K, e.answer.Q.data()) || !readKeyword(in, "err") ||
      !readDoubles(in, "", K, e.answer.err.data()) || in >> word) {
    return std::nullopt;
  }
  return e;
}

// The pinned entries; a line that does not parse is a failure.
std::vector<Entry> readGolden(const std::string& path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << "cannot read " << path << " (build the target update-armik-golden-poses)";
  std::vector<Entry> entries;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const std::optional<Entry> e = parse(line);
    if (e) {
      entries.push_back(*e);
    } else {
      ADD_FAILURE() << path << ":" << number << " does not parse";
    }
  }
  return entries;
}

// ---------------------------------------------------------------------------
// The check
// ---------------------------------------------------------------------------

// ||J^-1||_F (at least 1 / the smallest singular value) at the angles in
// Q(:, k), by Gauss-Jordan elimination with partial pivoting; infinity where J
// is singular.
double inverseJacobianNorm(const std::vector<double>& Q, std::size_t k) {
  const armkin::JacobianMatrix J =
      armkin::computeGeometricJacobian(JointVector{Q[6 * k], Q[6 * k + 1], Q[6 * k + 2], Q[6 * k + 3], Q[6 * k + 4],
                                                   Q[6 * k + 5]});
  double a[6][12] = {};
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 6; ++c) a[r][c] = J(r + 1, c + 1);
    a[r][6 + r] = 1.0;
  }
  for (int c = 0; c < 6; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 6; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    if (a[pivot][c] == 0.0) return std::numeric_limits<double>::infinity();
    std::swap(a[c], a[pivot]);
    for (int r = 0; r < 6; ++r) {
      if (r == c) continue;
      const double f = a[r][c] / a[c][c];
      for (int j = c; j < 12; ++j) a[r][j] -= f * a[c][j];
    }
  }
  double sum = 0.0;
  for (int r = 0; r < 6; ++r)
    for (int j = 6; j < 12; ++j) sum += (a[r][j] / a[r][r]) * (a[r][j] / a[r][r]);
  return std::sqrt(sum);
}

// Equal sizes and equal bits (memcmp is not to be given an empty vector's
// null data).
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

std::vector<std::size_t> identity(std::size_t n) {
  std::vector<std::size_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = k;
  return order;
}

// For each column of `actual`, the pinned column nearest it (largest angle
// difference), each pinned column taken once. Columns are ordered by q1,
// then q2, ...: two solutions that share q1 to rounding (at a wrist
// singularity, q4 = pi/2) are ordered by their last bits, which another math
// library may round the other way.
std::vector<std::size_t> nearestColumns(const std::vector<double>& actual, const std::vector<double>& pinned) {
  const std::size_t n = actual.size() / 6;
  std::vector<std::size_t> match(n);
  std::vector<bool> taken(n, false);
  for (std::size_t k = 0; k < n; ++k) {
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < n; ++j) {
      if (taken[j]) continue;
      double d = 0.0;
      for (std::size_t r = 0; r < 6; ++r) d = std::max(d, std::fabs(actual[6 * k + r] - pinned[6 * j + r]));
      if (d < best) {
        best = d;
        match[k] = j;
      }
    }
    taken[match[k]] = true;
  }
  return match;
}

TEST(ArmikGoldenPoses, TheBuildGivesThePinnedAnswers) {
  const std::vector<Entry> pinned = readGolden(gOptions.golden);
  ASSERT_GE(pinned.size(), 200u);
  standin::MexFile mex(gOptions.mexFile);
  ASSERT_TRUE(mex.create().problems.empty());

  std::size_t columns = 0, illConditioned = 0;
  double worstAngle = 0.0, worstErrChange = 0.0, worstErr = 0.0, worstWellConditioned = 0.0;
  std::string worstAngleAt = "-";
  for (const Entry& e : pinned) {
    SCOPED_TRACE(e.pose.label);
    const Answer a = callArmik(mex, e.pose);
    if (!a.problem.empty() || a.err.size() != e.answer.err.size()) {
      ADD_FAILURE() << (a.problem.empty() ? "" : a.problem + "; ") << a.err.size() << " solutions, pinned "
                    << e.answer.err.size();
      continue;
    }
    columns += a.err.size();
    if (!gOptions.tolerance) {
      EXPECT_TRUE(sameBits(a.Q, e.answer.Q)) << "Q's bits";
      EXPECT_TRUE(sameBits(a.err, e.answer.err)) << "err's bits";
    }
    const std::vector<std::size_t> pinnedColumn =
        gOptions.tolerance ? nearestColumns(a.Q, e.answer.Q) : identity(a.err.size());
    for (std::size_t k = 0; k < a.err.size(); ++k) {
      const std::size_t j = pinnedColumn[k];
      double tolerance = 0.0;
      if (gOptions.tolerance) {
        const double eps = std::numeric_limits<double>::epsilon();
        const double pinnedBy =
            std::sqrt(12.0) * (a.err[k] + e.answer.err[j] + 4 * eps) * inverseJacobianNorm(e.answer.Q, j);
        tolerance = std::max(*gOptions.tolerance, std::min(pinnedBy, kSameSolution));
        illConditioned += pinnedBy > *gOptions.tolerance;
      }
      for (std::size_t r = 0; r < 6; ++r) {
        const double d = std::fabs(a.Q[6 * k + r] - e.answer.Q[6 * j + r]);
        EXPECT_LE(d, tolerance) << "Q(" << r + 1 << "," << k + 1 << ") against pinned column " << j + 1;
        if (!(d <= worstAngle)) {
          worstAngle = d;
          worstAngleAt = e.pose.label + " column " + std::to_string(k + 1);
        }
        if (tolerance == gOptions.tolerance) worstWellConditioned = std::max(worstWellConditioned, d);
      }
      EXPECT_LE(a.err[k], armkin::kResidualBound) << "err(" << k + 1 << ")";
      worstErr = std::max(worstErr, a.err[k]);
      worstErrChange = std::max(worstErrChange, std::fabs(a.err[k] - e.answer.err[j]));
    }
  }
  EXPECT_TRUE(mex.destroy().problems.empty());
  std::cout << pinned.size() << " poses, " << columns << " solutions (" << illConditioned
            << " not pinned by the pose to the tolerance): largest angle difference " << worstAngle << " rad (" << worstAngleAt
            << "), at the others " << worstWellConditioned << " rad; largest err " << worstErr
            << ", largest err difference " << worstErrChange << "\n";
}

int update() {
  standin::MexFile mex(gOptions.mexFile);
  if (!mex.create().problems.empty()) {
    std::cerr << "cannot make the MEX file's object\n";
    return 1;
  }
  std::ostringstream text;
  text << "# armik's answers from the Linux build, one pose per line; every double as its IEEE-754 bits\n"
          "# in hexadecimal. Rewritten by the build target update-armik-golden-poses.\n"
          "# label T <T(1:3,1:4) row by row> q0 <6 angles, or - without q0> K <columns> Q <6K, column by\n"
          "# column> err <K>\n";
  for (const Pose& p : samplePoses()) {
    const Answer a = callArmik(mex, p);
    if (!a.problem.empty()) {
      std::cerr << p.label << ": " << a.problem << "\n";
      return 1;
    }
    text << lineOf(p, a) << "\n";
  }
  mex.destroy();
  std::ofstream(gOptions.golden) << text.str();
  std::cout << "wrote " << gOptions.golden << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool updating = !args.empty() && args.front() == "--update";
  if (updating) args.erase(args.begin());
  if (!updating && args.size() == 4 && args.front() == "--tolerance") {
    gOptions.tolerance = std::stod(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 2) {
    std::cerr << "usage: " << argv[0] << " [--update | --tolerance RAD] <golden file> <armik MEX file>\n";
    return 64;
  }
  gOptions.golden = args[0];
  gOptions.mexFile = args[1];
  return updating ? update() : RUN_ALL_TESTS();
}
