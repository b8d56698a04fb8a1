// Every inverse-kinematics solution of a pose: the whole solver, its first
// stages alone (where the time goes), and the spread over poses.
#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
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

// The spread over poses: median and 99th percentile of one call, in
// microseconds, as counters (each pose timed by itself, clock included).
void BM_ArmIkSpread(benchmark::State& state) {
  const auto& table = poseTable();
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
BENCHMARK(BM_ArmIkSpread);

}  // namespace
