// joint_vector_input.hpp — six joint angles read from a MATLAB array.
//
// readJointVector(view) reads elements [0][0] … [5][0] of a double view,
// each once, in that order, into q1 … q6: rows 1 to 6 of column 1. Further
// rows and columns are never looked at; an element the array lacks fails
// with the host's status message at the first one missing.
//
//   matlab::data::TypedArray<double> angles = inputs[0];
//   const armkin::JointVector q = armkin::mex::readJointVector(angles);
#pragma once

#include <armkin/joint_vector.hpp>

#include <matlab/data/typed_array.hpp>

namespace armkin::mex {

inline JointVector readJointVector(matlab::data::TypedArray<double>& angles) {
  JointVector q;
  q.q1 = angles[0][0];
  q.q2 = angles[1][0];
  q.q3 = angles[2][0];
  q.q4 = angles[3][0];
  q.q5 = angles[4][0];
  q.q6 = angles[5][0];
  return q;
}

}  // namespace armkin::mex
