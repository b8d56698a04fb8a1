// completeness_study — how often armik misses a solution, family by family,
// measured against the independent search of reference_search.hpp; and how
// often the solver falls back from root isolation to searching the
// branches one by one (a pose with at least one cluster).
//
//   completeness_study [stride [family]]
//
// family: only the families whose name contains it (e.g. "fold", "free").
//
// Families: every joint from {0, ±pi/2, ±pi} (all 5^6 combinations, every
// stride-th), the same with random angles mixed in, the folds of det J
// moved by 0 ... 1e-6 rad, the free-q1 family moved by 1e-12 ... 1e-6,
// near-rotations. Not a test: the tests sample these families; this counts
// them whole, for the record (a few minutes).
#include "arm_samples.hpp"
#include "reference_search.hpp"

#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "detail/trig_polynomial.hpp"
#include "detail/wrist_reduction.hpp"

namespace {

using armkin::JointSolutions;
using armkin::JointVector;
using armkin::PoseMatrix;
using arm_samples::kPi;

// Per-family tallies: poses studied, poses with at least one missed reference solution, missed
// solutions in total, poses whose root search reports a cluster, and poses where the solver
// returned no solution.
struct Family {
  std::string name;
  int poses = 0, withMisses = 0, missed = 0, fallback = 0, empty = 0;
};

// Rebuilds the solver's wrist reduction for T and searches the band p.w[0] to p.w[1] for real
// roots; the same noise variable goes to both calls, so reducePose must run first.
bool usesFallback(const PoseMatrix& T) {
  const armkin::detail::WristProblem p = armkin::detail::makeWristProblem(T);
  double noise = 0.0;
  const armkin::detail::TrigPolynomial poly = armkin::detail::reducePose(p, noise);
  const armkin::detail::TrigRoots roots =
      armkin::detail::findRealRoots(poly, armkin::detail::SearchBand{p.w[0], p.w[1]}, noise);
  for (int i = 0; i < roots.count; ++i)
    if (roots.root[i].cluster) return true;
  return false;
}

// %.17g prints enough digits to round-trip each double, so a printed q reproduces the pose
// exactly.
std::string text(const JointVector& q) {
  char t[200];
  std::snprintf(t, sizeof t, "[%.17g %.17g %.17g %.17g %.17g %.17g]", q.q1, q.q2, q.q3, q.q4, q.q5, q.q6);
  return t;
}

// Each reference solution r is matched to its nearest column; r counts as found if it lies within
// 1e-6, if separated() says r and that column are not separated, or, where joint 1 is free, if r
// shares a family with some column.
void study(Family& f, const PoseMatrix& T, std::mt19937_64& rng, int seeds, const JointVector* q = nullptr) {
  const JointSolutions s = armkin::computeJointSolutions(T);
  // Where joint 1 is free, a column stands for its family.
  const bool free = reference_search::freeJoint1(T);
  ++f.poses;
  // The bool adds 0 or 1.
  f.fallback += usesFallback(T);
  f.empty += s.count == 0;
  int missed = 0;
  for (const JointVector& r : reference_search::solve(T, seeds, rng)) {
    // The sentinel 1e9 and k = -1 survive when the solver gives no columns, so every reference
    // solution then counts as missed.
    double best = 1e9;
    int k = -1;
    for (int j = 0; j < s.count; ++j) {
      const double d = reference_search::distance(s.q[j], r);
      if (d < best) best = d, k = j;
    }
    if (best <= 1e-6 || (k >= 0 && !reference_search::separated(T, r, s.q[k]))) continue;
    bool member = false;
    // The loop condition includes free, so family membership is tested only where joint 1 is free.
    for (int j = 0; j < s.count && free; ++j) member = member || reference_search::sameFamily(r, s.q[j]);
    if (member) continue;
    // Only the first miss of a pose is printed, only when STUDY_VERBOSE is set, and only while
    // fewer than three earlier poses had misses.
    if (++missed == 1 && f.withMisses < 3 && std::getenv("STUDY_VERBOSE"))
      std::printf("  %s: q* %s\n    missed %s, %.3g from the nearest of %d columns\n", f.name.c_str(),
                  q ? text(*q).c_str() : "-", text(r).c_str(), best, s.count);
  }
  f.missed += missed;
  f.withMisses += missed > 0;
}

// Dividing by 1 when poses is 0 prints 0% for an empty family. The flush shows each line as soon
// as its family finishes during the long run.
void report(const Family& f) {
  std::printf("%-44s %6d poses  %4d with misses (%d solutions)  fallback %5.2f%%  empty %d\n", f.name.c_str(),
              f.poses, f.withMisses, f.missed, 100.0 * f.fallback / (f.poses ? f.poses : 1), f.empty);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // stride thins every family; an empty filter matches every name, since find("") returns 0.
  const int stride = argc > 1 ? std::atoi(argv[1]) : 1;
  const std::string only = argc > 2 ? argv[2] : "";
  auto wanted = [&](const std::string& name) { return name.find(only) != std::string::npos; };
  const int seeds = 160;
  // The fixed seed makes each run sample the same poses.
  std::mt19937_64 rng(35625);
  std::uniform_real_distribution<double> u(-kPi, kPi);
  const double special[] = {0.0, kPi / 2, -kPi / 2, kPi, -kPi};

  Family random{"random poses"};
  for (int i = 0; i < 20000 / stride && wanted(random.name); ++i)
    study(random, armkin::computeEndEffectorPose(arm_samples::randomAngles(rng)), rng, seeds);
  if (wanted(random.name)) report(random);

  Family grid{"every joint from {0, ±pi/2, ±pi}"};
  // i is read as six base-5 digits, lowest for q1: i = 7 = 2 + 1·5 gives q1 = -pi/2, q2 = pi/2,
  // the rest 0.
  for (int i = 0; i < 15625 && wanted(grid.name); i += stride) {
    JointVector q;
    for (int k = 0, c = i; k < 6; ++k, c /= 5) (&q.q1)[k] = special[c % 5];
    study(grid, armkin::computeEndEffectorPose(q), rng, seeds);
  }
  if (wanted(grid.name)) report(grid);

  Family mixed{"the same with random angles mixed in"};
  // A draw of 5 takes a random angle, so each joint is random with probability 1/6.
  std::uniform_int_distribution<int> pick(0, 5);
  for (int i = 0; i < 20000 && wanted(mixed.name); i += stride) {
    JointVector q;
    for (int k = 0; k < 6; ++k) {
      const int c = pick(rng);
      (&q.q1)[k] = c == 5 ? u(rng) : special[c];
    }
    study(mixed, armkin::computeEndEffectorPose(q), rng, seeds);
  }
  if (wanted(mixed.name)) report(mixed);

  struct Fold {
    const char* name;
    JointVector (*make)(JointVector);
  };
  const Fold folds[] = {{"wrist", arm_samples::onWristSingularity},
                        {"elbow", arm_samples::onElbowSingularity},
                        {"shoulder", arm_samples::onShoulderSingularity},
                        {"det J = 0 solved for q5", arm_samples::onDeterminantZero}};
  for (const Fold& fold : folds) {
    Family f{std::string("fold: ") + fold.name + ", moved 0, 1e-15 ... 1e-6"};
    if (!wanted(f.name)) continue;
    for (int m = 0; m < 400 / stride; ++m) {
      const JointVector base = fold.make(arm_samples::randomAngles(rng));
      // Offset 0 keeps the exact fold pose; q is passed so verbose output shows the angles behind
      // a miss.
      for (double offset : {0.0, 1e-15, 1e-13, 1e-11, 1e-9, 1e-7, 1e-6}) {
        const JointVector q = arm_samples::movedBy(base, offset, rng);
        study(f, armkin::computeEndEffectorPose(q), rng, seeds, &q);
      }
    }
    report(f);
  }

  Family free{"free q1, moved 1e-12 ... 1e-6"};
  for (int m = 0; m < 200 / stride && wanted(free.name); ++m)
    for (double offset : {1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-6}) {
      // q1 and q6 are drawn at random, then the pose is moved off the family by offset.
      const JointVector q = arm_samples::movedBy(arm_samples::freeJoint1Pose(u(rng), u(rng)), offset, rng);
      study(free, armkin::computeEndEffectorPose(q), rng, seeds, &q);
    }
  if (wanted(free.name)) report(free);

  std::normal_distribution<double> n(0.0, 1.0);
  for (double defect : {1e-12, 1e-11, 1e-10, 1e-8, 1e-6}) {
    char name[64];
    std::snprintf(name, sizeof name, "rotation off by %g (no reference: empty answers)", defect);
    Family f{name};
    if (!wanted(f.name)) continue;
    for (int i = 0; i < 2000 / stride; ++i) {
      PoseMatrix T = armkin::computeEndEffectorPose(arm_samples::randomAngles(rng));
      for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) T(r, c) += defect * n(rng);
      const JointSolutions s = armkin::computeJointSolutions(T);
      // missed and fallback stay 0 here, so the report shows fallback 0%.
      ++f.poses;
      f.empty += s.count == 0;
    }
    report(f);
  }
  return 0;
}
