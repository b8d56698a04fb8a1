// armik — MEX function Q = armik(T), Q = armik(T, q0), [Q, err] = armik(...):
// every set of joint angles that puts the end effector at the pose T, one
// solution per column of the 6×K double Q (K from 0 to 16), and err (1×K),
// each solution's largest difference from T over the 12 entries read
// (armkin/joint_solutions.hpp gives the angles' ranges and the order).
//
// Order of the host work, which the error a caller sees depends on:
//   1. the array factory is created;
//   2. inputs[0], T (no input: "ArgumentList index out of range.");
//   3. T viewed as double (any other class: "Can't convert the Array to this
//      TypedArray");
//   4. the 12 reads of T(1:3,1:4), row by row, each row by ascending column:
//      [0][0] [0][1] [0][2] [0][3] [1][0] … [2][3] (an element the array
//      lacks fails with the host's status message);
//   5. only if there is a second input, q0: viewed as double, then its six
//      reads [0][0] … [5][0], as armpose reads its angles;
//   6. the values, T first: checkPose (armkin:armik:nonFinite or
//      armkin:armik:notRotation), then q0(1) … q0(6) finite
//      (armkin:armik:nonFinite); messages in armik_errors.hpp;
//   7. the 6×K double array Q created and written row by row, each row by
//      ascending column;
//   8. only if there is a second output slot, the 1×K double array err,
//      created and written by ascending column;
//   9. outputs[0] (no output slot: "ArgumentList index out of range.", the
//      written results are discarded); slot 0 shares Q, slot 1 err.
// Inputs after the second and output slots after the second are never
// touched, as armpose leaves those after its first. On any failure no
// output slot has been assigned and everything the call made is released.
#include "armik_errors.hpp"
#include "joint_vector_input.hpp"

#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>
#include <matlab/data/array_factory.hpp>
#include <matlab/data/typed_array.hpp>
#include <matlab/engine/exception.hpp>
#include <matlab/mex/argument_list.hpp>
#include <matlab/mex/function.hpp>

#include <cstddef>

namespace {

// T(1:3,1:4) of `view`, row by row; row 4 of the result is [0 0 0 1].
armkin::PoseMatrix readPose(matlab::data::TypedArray<double>& view) {
  armkin::PoseMatrix T;
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 4; ++c) {
      T(r, c) = view[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
    }
  }
  T(4, 4) = 1.0;
  return T;
}

}  // namespace

class MexFunction : public matlab::mex::Function {
 public:
  void operator()(matlab::mex::ArgumentList outputs, matlab::mex::ArgumentList inputs) override {
    matlab::data::ArrayFactory factory;
    matlab::data::TypedArray<double> pose = inputs[0];
    const armkin::PoseMatrix T = readPose(pose);

    const bool withReference = inputs.end() - inputs.begin() >= 2;
    armkin::JointVector q0;
    if (withReference) {
      matlab::data::TypedArray<double> reference = inputs[1];
      q0 = armkin::mex::readJointVector(reference);
    }

    const armkin::mex::ArmikError refused = armkin::mex::refusal(T, withReference ? &q0 : nullptr);
    if (refused.identifier != nullptr) throw matlab::engine::MATLABException(refused.identifier, refused.message);

    const armkin::JointSolutions s =
        withReference ? armkin::computeJointSolutions(T, q0) : armkin::computeJointSolutions(T);
    const std::size_t count = static_cast<std::size_t>(s.count);

    matlab::data::TypedArray<double> Q = factory.createArray<double>({6, count});
    for (std::size_t k = 0; k < count; ++k) Q[0][k] = s.q[k].q1;
    for (std::size_t k = 0; k < count; ++k) Q[1][k] = s.q[k].q2;
    for (std::size_t k = 0; k < count; ++k) Q[2][k] = s.q[k].q3;
    for (std::size_t k = 0; k < count; ++k) Q[3][k] = s.q[k].q4;
    for (std::size_t k = 0; k < count; ++k) Q[4][k] = s.q[k].q5;
    for (std::size_t k = 0; k < count; ++k) Q[5][k] = s.q[k].q6;

    const bool withResidual = outputs.end() - outputs.begin() >= 2;
    if (withResidual) {
      matlab::data::TypedArray<double> err = factory.createArray<double>({1, count});
      for (std::size_t k = 0; k < count; ++k) err[0][k] = s.residual[k];
      outputs[0] = Q;
      outputs[1] = err;
    } else {
      outputs[0] = Q;
    }
  }
};

matlab::mex::Function* matlab::mex::createMexFunction() { return new MexFunction; }
