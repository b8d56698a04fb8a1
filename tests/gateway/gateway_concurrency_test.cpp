// Concurrent first calls: each MEX file is loaded once and its object made,
// then several threads make their first call at the same moment, so that
// they race on the one-time lookups of every data operation. Run under
// ThreadSanitizer; every call must succeed with the exact result of the
// kinematics library (armik: Q, from the pose of the same angles).
//
//   gateway_concurrency_test <armpose MEX file> <armvelmap MEX file> <armik MEX file> <armframes_core MEX file>
#include "deliverables.hpp"

#include <armkin/joint_solutions.hpp>
#include <standin/host.hpp>
#include <standin/loader.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace gateway_test {

namespace {

// One MEX file, the input of its calls and the bits of their result.
struct Call {
  const char* name;
  std::string path;
  standin::Value input;
  std::vector<std::uint64_t> expected;
};
std::vector<Call> gCalls;

void setCalls(char** files) {
  const armkin::JointVector q{0.1, -0.4, 0.9, 0.3, 1.2, -2.0};
  const standin::Value column = standin::doubles({6, 1}, {q.q1, q.q2, q.q3, q.q4, q.q5, q.q6});
  const armkin::PoseMatrix T = armkin::computeEndEffectorPose(q);
  std::vector<double> pose;  // column-major, as the host stores it
  for (int c = 1; c <= 4; ++c)
    for (int r = 1; r <= 4; ++r) pose.push_back(T(r, c));
  const armkin::JointSolutions s = armkin::computeJointSolutions(T);
  std::vector<double> Q;
  for (int k = 0; k < s.count; ++k) {
    const armkin::JointVector& x = s.q[std::size_t(k)];
    Q.insert(Q.end(), {x.q1, x.q2, x.q3, x.q4, x.q5, x.q6});
  }
  gCalls = {{"armpose", files[0], column, expectedPose(q)},
            {"armvelmap", files[1], column, expectedJacobian(q)},
            {"armik", files[2], standin::doubles({4, 4}, pose), bitsOf(Q)},
            {"armframes_core", files[3], column, expectedFrames(q)}};
}

TEST(GatewayConcurrency, FirstCallsOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kCallsPerThread = 20;

  for (const Call& d : gCalls) {
    SCOPED_TRACE(d.name);
    standin::MexFile mex(d.path);
    ASSERT_TRUE(mex.create().problems.empty());
    const std::vector<std::uint64_t>& expected = d.expected;

    std::atomic<int> waiting{kThreads};
    std::vector<int> failures(kThreads, 0);
    std::vector<std::string> firstProblem(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        standin::HostArray input = standin::HostArray::make(d.input);
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        for (int i = 0; i < kCallsPerThread; ++i) {
          const standin::HostReport r = mex.call({input.get()});
          const bool exact = r.succeeded() && r.outputs.size() == 1 &&
                             bitsOf(r.outputs[0].read().doubles()) == expected;
          if (!exact) {
            if (failures[std::size_t(t)]++ == 0) {
              firstProblem[std::size_t(t)] = r.message + (r.problems.empty() ? "" : "; " + r.problems[0]);
            }
          }
        }
      });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(failures[std::size_t(t)], 0) << "thread " << t << ": " << firstProblem[std::size_t(t)];
    }
    const standin::HostReport destroyed = mex.destroy();
    EXPECT_TRUE(destroyed.problems.empty());
  }
}

}  // namespace
}  // namespace gateway_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 5) {
    std::cerr << "usage: " << argv[0]
              << " <armpose MEX file> <armvelmap MEX file> <armik MEX file> <armframes_core MEX file>\n";
    return 2;
  }
  gateway_test::setCalls(argv + 1);
  return RUN_ALL_TESTS();
}
