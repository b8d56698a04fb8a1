// Prints what `mexrun --hex` must print for armpose, armvelmap or
// armframes_core at the given angles, computed by the kinematics library
// itself:
//
//   mexrun_kinematics_reference pose|jacobian|frames q1 q2 q3 q4 q5 q6
//
// or, for armik at the pose of the angles q (and with the reference angles
// r), first the call itself, with T(1:3,1:4) written to the last bit, then
// what mexrun --hex must print for it:
//
//   mexrun_kinematics_reference solutions q1 ... q6 [r1 ... r6]
//
// or the same within joint limits, armik_core(T, [] or r, lim), lim's rows
// [lower upper] given as l1 u1 ... l6 u6:
//
//   mexrun_kinematics_reference within q1 ... q6 [r1 ... r6] l1 u1 ... l6 u6
//
// Angles are decimals, NaN, Inf or -Inf, read as mexrun reads them.
#include <armkin/jacobian.hpp>
#include <armkin/joint_limits.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/link_frames.hpp>
#include <armkin/pose.hpp>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "number_format.hpp"

namespace {

bool angle(const char* text, double& value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end;
}

template <int N>
void appendRows(std::string& out, const armkin::Matrix<N>& m) {
  for (int r = 1; r <= N; ++r) {
    for (int c = 1; c <= N; ++c) {
      if (c != 1) out += ' ';
      out += mexrun::formatHex(m(r, c));
    }
    out += '\n';
  }
}

template <int N>
void print(const armkin::Matrix<N>& m) {
  std::string out = "out1 = " + std::to_string(N) + "x" + std::to_string(N) + " double\n";
  appendRows(out, m);
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// The seven pages, each headed as mexrun heads a page.
void printFrames(const armkin::LinkFrames& F) {
  std::string out = "out1 = 4x4x" + std::to_string(F.size()) + " double\n";
  for (std::size_t p = 0; p < F.size(); ++p) {
    out += "out1(:,:," + std::to_string(p + 1) + ") =\n";
    appendRows(out, F[p]);
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

std::string column(const armkin::JointVector& q) {
  return "[" + mexrun::formatShortest(q.q1) + "; " + mexrun::formatShortest(q.q2) + "; " +
         mexrun::formatShortest(q.q3) + "; " + mexrun::formatShortest(q.q4) + "; " +
         mexrun::formatShortest(q.q5) + "; " + mexrun::formatShortest(q.q6) + "]";
}

// The call of armik's compiled core at the pose of q, all four rows, then
// its one output, Q; with limits, every column within them.
void printSolutions(const armkin::JointVector& q, const armkin::JointVector* reference,
                    const armkin::JointLimits* limits) {
  const armkin::PoseMatrix T = armkin::computeEndEffectorPose(q);
  std::string out = "armik_core([";
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) out += (c == 1 ? (r == 1 ? "" : "; ") : " ") + mexrun::formatShortest(T(r, c));
  }
  out += "]";
  if (reference != nullptr) {
    out += ", " + column(*reference);
  } else if (limits != nullptr) {
    out += ", []";
  }
  if (limits != nullptr) {
    out += ", [";
    for (int j = 0; j < 6; ++j) {
      out += (j == 0 ? "" : "; ") + mexrun::formatShortest(limits->lower[j]) + " " +
             mexrun::formatShortest(limits->upper[j]);
    }
    out += "]";
  }
  out += ")\n";
  const armkin::JointColumns s =
      armkin::computeJointSolutionsWithin(T, reference, limits != nullptr ? *limits : armkin::unlimited());
  const std::size_t count = s.q.size();
  out += "out1 = 6x" + std::to_string(count) + " double\n";
  for (int r = 0; r < 6 && count > 0; ++r) {
    for (std::size_t k = 0; k < count; ++k) {
      const armkin::JointVector& x = s.q[k];
      const double rows[] = {x.q1, x.q2, x.q3, x.q4, x.q5, x.q6};
      out += (k == 0 ? "" : " ") + mexrun::formatHex(rows[r]);
    }
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  double q[24];
  const std::string what = argc > 1 ? argv[1] : "";
  const int angles = argc - 2;
  bool ok = (angles == 6 && what != "within") || (what == "solutions" && angles == 12) ||
            (what == "within" && (angles == 18 || angles == 24));
  for (int k = 0; ok && k < angles; ++k) ok = angle(argv[k + 2], q[k]);
  if (!ok || (what != "pose" && what != "jacobian" && what != "frames" && what != "solutions" && what != "within")) {
    std::fprintf(stderr,
                 "usage: mexrun_kinematics_reference pose|jacobian|frames q1 q2 q3 q4 q5 q6\n"
                 "       mexrun_kinematics_reference solutions q1 ... q6 [r1 ... r6]\n"
                 "       mexrun_kinematics_reference within q1 ... q6 [r1 ... r6] l1 u1 ... l6 u6\n");
    return 64;
  }
  const armkin::JointVector joints{q[0], q[1], q[2], q[3], q[4], q[5]};
  if (what == "pose") {
    print(armkin::computeEndEffectorPose(joints));
  } else if (what == "jacobian") {
    print(armkin::computeGeometricJacobian(joints));
  } else if (what == "frames") {
    printFrames(armkin::computeLinkFrames(joints));
  } else {
    const bool withReference = angles == 12 || angles == 24;
    const armkin::JointVector reference{q[6], q[7], q[8], q[9], q[10], q[11]};
    armkin::JointLimits limits = armkin::unlimited();
    const double* bounds = q + (withReference ? 12 : 6);
    for (int j = 0; j < 6; ++j) {
      limits.lower[j] = bounds[2 * j];
      limits.upper[j] = bounds[2 * j + 1];
    }
    printSolutions(joints, withReference ? &reference : nullptr, what == "within" ? &limits : nullptr);
  }
  return 0;
}
