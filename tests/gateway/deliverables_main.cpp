// The gateway tests' main: the built MEX files come from the command line.
#include "deliverables.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <vector>

namespace gateway_test {

std::vector<Deliverable>& deliverables() {
  static std::vector<Deliverable> all;
  return all;
}

}  // namespace gateway_test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 4) {
    std::cerr << "usage: " << argv[0] << " <armpose MEX file> <armvelmap MEX file> <armframes_core MEX file>\n";
    return 2;
  }
  gateway_test::deliverables() = {
      {"armpose", argv[1], {4, 4}, &gateway_test::expectedPose},
      {"armvelmap", argv[2], {6, 6}, &gateway_test::expectedJacobian},
      {"armframes_core", argv[3], {4, 4, 7}, &gateway_test::expectedFrames},
  };
  return RUN_ALL_TESTS();
}
