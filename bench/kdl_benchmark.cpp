// Orocos KDL's solvers on the arm's DH chain: what a generic library costs.
#include <benchmark/benchmark.h>
#include <kdl/chain.hpp>
#include <kdl_arm_chain.hpp>
#include <kdl/chainfksolverpos_recursive.hpp>
#include <kdl/chainiksolverpos_nr.hpp>
#include <kdl/chainiksolvervel_pinv.hpp>
#include <kdl/chainjnttojacsolver.hpp>
#include <kdl/frames.hpp>
#include <kdl/jacobian.hpp>
#include <kdl/jntarray.hpp>

#include <cstddef>
#include <vector>

#include "joint_angles.hpp"

namespace {

using armkin::bench::angleTable;
using armkin::bench::kAngleSets;
using armkin::bench::nextAngleSet;

std::vector<KDL::JntArray> kdlAngleTable() {
  std::vector<KDL::JntArray> t(kAngleSets, KDL::JntArray(6));
  for (std::size_t i = 0; i < kAngleSets; ++i) {
    const armkin::JointVector& q = angleTable()[i];
    const double a[] = {q.q1, q.q2, q.q3, q.q4, q.q5, q.q6};
    for (unsigned k = 0; k < 6; ++k) t[i](k) = a[k];
  }
  return t;
}

void BM_KdlPose(benchmark::State& state) {
  const KDL::Chain chain = armkin::peer::kdlArmChain();
  KDL::ChainFkSolverPos_recursive solver(chain);
  const std::vector<KDL::JntArray> table = kdlAngleTable();
  KDL::Frame frame;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(solver.JntToCart(table[i], frame));
    benchmark::DoNotOptimize(frame);
    i = nextAngleSet(i);
  }
}
BENCHMARK(BM_KdlPose);

void BM_KdlJacobian(benchmark::State& state) {
  const KDL::Chain chain = armkin::peer::kdlArmChain();
  KDL::ChainJntToJacSolver solver(chain);
  const std::vector<KDL::JntArray> table = kdlAngleTable();
  KDL::Jacobian jacobian(6);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(solver.JntToJac(table[i], jacobian));
    benchmark::DoNotOptimize(jacobian.data.data());
    benchmark::ClobberMemory();
    i = nextAngleSet(i);
  }
}
BENCHMARK(BM_KdlJacobian);

// KDL's Newton-Raphson inverse kinematics (pseudo-inverse velocity solver,
// tolerance 1e-12) from a seed within 0.3 rad of the solution: each joint
// off by 0.12 rad in a sign pattern that changes with the pose. One
// solution per call, where BM_ArmIk finds all of them.
void BM_KdlIkNear(benchmark::State& state) {
  const KDL::Chain chain = armkin::peer::kdlArmChain();
  KDL::ChainFkSolverPos_recursive fk(chain);
  KDL::ChainIkSolverVel_pinv velocity(chain, 1e-12, 150);
  KDL::ChainIkSolverPos_NR solver(chain, fk, velocity, 100, 1e-12);
  const std::vector<KDL::JntArray> table = kdlAngleTable();
  std::vector<KDL::Frame> targets(kAngleSets);
  std::vector<KDL::JntArray> seeds(table);
  for (std::size_t i = 0; i < kAngleSets; ++i) {
    fk.JntToCart(table[i], targets[i]);
    for (unsigned k = 0; k < 6; ++k) seeds[i](k) += ((i >> k) & 1u) ? 0.12 : -0.12;
  }
  KDL::JntArray result(6);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(solver.CartToJnt(seeds[i], targets[i], result));
    benchmark::DoNotOptimize(result.data.data());
    benchmark::ClobberMemory();
    i = nextAngleSet(i);
  }
}
BENCHMARK(BM_KdlIkNear);

}  // namespace
