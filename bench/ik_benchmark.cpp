// Every inverse-kinematics solution of a pose: the whole solver, its first
// stages alone (where the time goes), and the spread over poses.
#include <armkin/joint_path.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "detail/trig_polynomial.hpp"
#include "detail/wrist_reduction.hpp"
#include "joint_angles.hpp"

namespace {

using armkin::bench::angleTable;
using armkin::bench::kAngleSets;
using armkin::bench::nextAngleSet;

// Reachable poses: the pose of every angle set of the table.
const std::array<armkin::PoseMatrix, kAngleSets>& poseTable() {
  static const auto table = [] {
    std::array<armkin::PoseMatrix, kAngleSets> t{};
    for (std::size_t i = 0; i < kAngleSets; ++i) t[i] = armkin::computeEndEffectorPose(angleTable()[i]);
    return t;
  }();
  return table;
}

void BM_ArmIk(benchmark::State& state) {
  const auto& table = poseTable();
  std::size_t i = 0;
  for (auto _ : state) {
    armkin::JointSolutions s = armkin::computeJointSolutions(table[i]);
    benchmark::DoNotOptimize(s);
    i = nextAngleSet(i);
  }
}
BENCHMARK(BM_ArmIk);

// A path as a user gives one: 1,000 poses, 10 on each stretch between
// consecutive angle sets of the table (the angles interpolated, so every
// pose is reachable and neighbours are close), solved over every solution
// from the first set's angles. The report divides its time by the 1,000
// poses and compares it with BM_ArmIk; BM_ArmIkPathPoses solves the same
// poses one by one, for the cost of choosing the path alone.
const std::vector<armkin::PoseMatrix>& pathPoses() {
  static const std::vector<armkin::PoseMatrix> poses = [] {
    std::vector<armkin::PoseMatrix> p;
    const auto& angles = angleTable();
    for (std::size_t i = 0; p.size() < 1000; ++i) {
      const armkin::JointVector& a = angles[i % kAngleSets];
      const armkin::JointVector& b = angles[(i + 1) % kAngleSets];
      for (int step = 0; step < 10; ++step) {
        const double t = step / 10.0;
        armkin::JointVector q;
        for (int k = 0; k < 6; ++k) (&q.q1)[k] = (1.0 - t) * (&a.q1)[k] + t * (&b.q1)[k];
        p.push_back(armkin::computeEndEffectorPose(q));
      }
    }
    return p;
  }();
  return poses;
}

void BM_ArmIkPath(benchmark::State& state) {
  const std::vector<armkin::PoseMatrix>& poses = pathPoses();
  const armkin::JointVector start = angleTable()[0];
  const armkin::JointLimits limits = armkin::unlimited();
  for (auto _ : state) {
    armkin::JointPath path = armkin::computeJointPath(poses.data(), poses.size(), &start, limits, false);
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_ArmIkPath)->Unit(benchmark::kMillisecond);

void BM_ArmIkPathPoses(benchmark::State& state) {
  const std::vector<armkin::PoseMatrix>& poses = pathPoses();
  for (auto _ : state)
    for (const armkin::PoseMatrix& T : poses) {
      armkin::JointSolutions s = armkin::computeJointSolutions(T);
      benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_ArmIkPathPoses)->Unit(benchmark::kMillisecond);

// Stage 1: the pose reduced to the polynomial in q1.
armkin::detail::TrigPolynomial reduce(const armkin::PoseMatrix& T, armkin::detail::WristProblem& p,
                                      double& noise) {
  p = armkin::detail::makeWristProblem(T);
  return armkin::detail::reducePose(p, noise);
}

void BM_ArmIkReduce(benchmark::State& state) {
  const auto& table = poseTable();
  std::size_t i = 0;
  for (auto _ : state) {
    armkin::detail::WristProblem p;
    double noise;
    armkin::detail::TrigPolynomial poly = reduce(table[i], p, noise);
    benchmark::DoNotOptimize(poly);
    i = nextAngleSet(i);
  }
}
BENCHMARK(BM_ArmIkReduce);

// Stages 1 and 2: reduction and real roots.
void BM_ArmIkReduceRoots(benchmark::State& state) {
  const auto& table = poseTable();
  std::size_t i = 0;
  for (auto _ : state) {
    armkin::detail::WristProblem p;
    double noise;
    const armkin::detail::TrigPolynomial poly = reduce(table[i], p, noise);
    armkin::detail::TrigRoots roots =
        armkin::detail::findRealRoots(poly, armkin::detail::SearchBand{p.w[0], p.w[1]}, noise);
    benchmark::DoNotOptimize(roots);
    i = nextAngleSet(i);
  }
}
BENCHMARK(BM_ArmIkReduceRoots);

// Each pose of `table` solved and timed by itself (clock included); the
// median and 99th percentile of one call, in microseconds, as counters.
void timeEachPose(benchmark::State& state, const std::array<armkin::PoseMatrix, kAngleSets>& table) {
  std::vector<double> times;
  times.reserve(1 << 16);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    armkin::JointSolutions s = armkin::computeJointSolutions(table[i]);
    benchmark::DoNotOptimize(s);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    i = nextAngleSet(i);
  }
  std::sort(times.begin(), times.end());
  state.counters["p50_us"] = times[times.size() / 2];
  state.counters["p99_us"] = times[times.size() * 99 / 100];
}

// The spread over random poses.
void BM_ArmIkSpread(benchmark::State& state) { timeEachPose(state, poseTable()); }
BENCHMARK(BM_ArmIkSpread);

// The poses users type most, where the solver's harder paths run: half with
// every joint from {random, 0, ±pi/2, ±pi}, half on a fold of det J (wrist:
// q5 = 0, c4 = 0; elbow: 0.245 s3 + 0.057 c3 c4 = 0, c5 = 0; shoulder:
// 0.28 s2 + 0.245 s23 = 0, c5 = 0) moved by 0, 1e-12, 1e-9 or 1e-6 rad.
const std::array<armkin::PoseMatrix, kAngleSets>& structuredPoseTable() {
  static const auto table = [] {
    constexpr double kPi = 3.141592653589793;
    const double special[] = {0.0, kPi / 2, -kPi / 2, kPi, -kPi};
    const double moves[] = {0.0, 1e-12, 1e-9, 1e-6};
    std::mt19937_64 rng(2020);
    std::uniform_real_distribution<double> u(-kPi, kPi);
    std::uniform_int_distribution<int> pick(0, 5);
    std::normal_distribution<double> n(0.0, 1.0);
    std::array<armkin::PoseMatrix, kAngleSets> t{};
    for (std::size_t i = 0; i < kAngleSets; ++i) {
      armkin::JointVector q{u(rng), u(rng), u(rng), u(rng), u(rng), u(rng)};
      double* a = &q.q1;
      if (i % 2 == 0) {
        for (int k = 0; k < 6; ++k) {
          const int choice = pick(rng);
          if (choice < 5) a[k] = special[choice];
        }
      } else {
        switch (i / 2 % 3) {
          case 0:
            q.q4 = q.q4 > 0 ? kPi / 2 : -kPi / 2;
            q.q5 = 0.0;
            break;
          case 1:
            q.q3 = std::atan2(-0.057 * std::cos(q.q4), 0.245);
            q.q5 = kPi / 2;
            break;
          default:
            q.q2 = std::atan2(0.245 * std::sin(q.q3), 0.28 + 0.245 * std::cos(q.q3));
            q.q5 = -kPi / 2;
            break;
        }
        const double move = moves[i / 6 % 4];
        for (int k = 0; k < 6; ++k) a[k] += move * n(rng) / std::sqrt(6.0);
      }
      t[i] = armkin::computeEndEffectorPose(q);
    }
    return t;
  }();
  return table;
}

// Mean (the benchmark's own figure), median and 99th percentile over the
// structured poses.
void BM_ArmIkStructured(benchmark::State& state) { timeEachPose(state, structuredPoseTable()); }
BENCHMARK(BM_ArmIkStructured);

}  // namespace
