// armik_core — the compiled core of armik (matlab/armik.m, which calls it
// from its private/ folder and names the class or size of an input this
// refuses): Q = armik_core(T),
// Q = armik_core(T, q0), Q = armik_core(T, q0, lim), [Q, err] =
// armik_core(...): every set of joint angles that puts the end effector at
// the pose T, one solution per column of the 6×K double Q (K from 0 to 16;
// with limited joints every representative within lim, up to 16 * 3^6),
// and err (1×K), each solution's largest difference from T over the 12
// entries T(1:3,1:4) (armkin/joint_solutions.hpp gives the angles' ranges
// and the order, armkin/joint_limits.hpp what the limits do).
//
// Every input is checked here, before anything is computed. The host
// reports no array's class or size to a MEX file, so this core checks what
// it can see: the number of inputs, whether the host allows a double view,
// each element it reads and, by probing, the elements that must not exist.
// It refuses in armik's words (armik_errors.hpp, each message after
// "armik: "), so that a call straight to it, as mexrun makes, is refused as
// armik refuses it, short of naming the class or size.
//
// Order of the host work, which the error a caller sees depends on:
//   1. the array factory is created;
//   2. the number of inputs: none, or more than three, is refused
//      (armkin:armik:notEnoughInputs, armkin:armik:tooManyInputs);
//   3. T viewed as double (any other class: armkin:armik:badClass);
//   4. the 16 reads of T(1:4,1:4), row by row, each row by ascending column,
//      then the probes of [4][0] and [0][4], which must be missing: an
//      element missing or present where it must not be is
//      armkin:armik:badSize, saying which; then T(4,:), which must be exactly
//      [0 0 0 1] (armkin:armik:badLastRow);
//   5. only if there is a second input, q0: viewed as double, then [0][0]
//      (an empty q0 is no reference); a column when [1][0] is there
//      ([1][0] … [5][0], then [6][0] and [0][1] must be missing), a row
//      otherwise ([0][1] … [0][5], then [0][6] must be missing);
//   6. only if there is a third input, lim: viewed as double, then its 12
//      reads [0][0], [0][1], [1][0] … [5][1], row by row, then the probes of
//      [6][0] and [0][2], which must be missing;
//   7. the values: the pose by checkPose (armkin:armik:nonFinite,
//      armkin:armik:notRotation), then q0(1) … q0(6) finite
//      (armkin:armik:nonFinite), then lim by checkLimits
//      (armkin:armik:badLimits);
//   8. the 6×K double array Q created and written row by row, each row by
//      ascending column;
//   9. only if there is a second output slot, the 1×K double array err,
//      created and written by ascending column;
//  10. outputs[0] (no output slot: "ArgumentList index out of range.", the
//      written results are discarded); slot 0 shares Q, slot 1 err.
// Output slots after the second are never touched. Every other failure of
// the host (memory, a missing operation) passes with the host's message. On
// any failure no output slot has been assigned and everything the call made
// is released.
#include "armik_errors.hpp"
#include "armik_inputs.hpp"

#include <armkin/joint_limits.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>
#include <matlab/data/array_factory.hpp>
#include <matlab/data/typed_array.hpp>
#include <matlab/mex/argument_list.hpp>
#include <matlab/mex/function.hpp>

#include <cstddef>

namespace {

namespace data = matlab::data;
using armkin::mex::inputs::Reader;

// T(1:4,1:4) of a 4-by-4 double `view`, row by row.
armkin::PoseMatrix readPose(const Reader& in, data::TypedArray<double>& view) {
  using armkin::mex::kPoseForm;
  armkin::PoseMatrix T;
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) {
      T(r, c) = in.element(view, static_cast<std::size_t>(r - 1), static_cast<std::size_t>(c - 1), kPoseForm, "T");
    }
  }
  in.mustLack(view, 4, 0, kPoseForm, "T has more than 4 rows");
  in.mustLack(view, 0, 4, kPoseForm, "T has more than 4 columns");
  return T;
}

}  // namespace

class MexFunction : public matlab::mex::Function {
 public:
  void operator()(matlab::mex::ArgumentList outputs, matlab::mex::ArgumentList inputs) override {
    matlab::data::ArrayFactory factory;
    const Reader in{armkin::mex::kArmik};
    const auto inputCount = inputs.end() - inputs.begin();
    if (inputCount < 1 || inputCount > 3) in.raise(armkin::mex::inputCountError(static_cast<int>(inputCount)));

    data::TypedArray<double> pose = in.doubleView(inputs[0], armkin::mex::kPoseForm, "T");
    const armkin::PoseMatrix T = readPose(in, pose);
    if (const armkin::mex::ArmikError row = armkin::mex::lastRowError(T); row.identifier != nullptr) in.raise(row);

    armkin::JointVector q0;
    bool withReference = false;
    if (inputCount >= 2) {
      data::TypedArray<double> reference = in.doubleView(inputs[1], armkin::mex::kReferenceForm, "q0");
      withReference = in.readReference(reference, &q0);
    }
    armkin::JointLimits limits = armkin::unlimited();
    if (inputCount == 3) {
      data::TypedArray<double> bounds = in.doubleView(inputs[2], armkin::mex::kLimitsForm, "lim");
      limits = in.readLimits(bounds);
    }

    const armkin::mex::ArmikError refused =
        armkin::mex::refusal(T, withReference ? &q0 : nullptr, inputCount == 3 ? &limits : nullptr);
    if (refused.identifier != nullptr) in.raise(refused);

    const armkin::JointColumns s = armkin::computeJointSolutionsWithin(T, withReference ? &q0 : nullptr, limits);
    const std::size_t count = s.q.size();

    data::TypedArray<double> Q = factory.createArray<double>({6, count});
    for (std::size_t k = 0; k < count; ++k) Q[0][k] = s.q[k].q1;
    for (std::size_t k = 0; k < count; ++k) Q[1][k] = s.q[k].q2;
    for (std::size_t k = 0; k < count; ++k) Q[2][k] = s.q[k].q3;
    for (std::size_t k = 0; k < count; ++k) Q[3][k] = s.q[k].q4;
    for (std::size_t k = 0; k < count; ++k) Q[4][k] = s.q[k].q5;
    for (std::size_t k = 0; k < count; ++k) Q[5][k] = s.q[k].q6;

    const bool withResidual = outputs.end() - outputs.begin() >= 2;
    if (withResidual) {
      data::TypedArray<double> err = factory.createArray<double>({1, count});
      for (std::size_t k = 0; k < count; ++k) err[0][k] = s.residual[k];
      outputs[0] = Q;
      outputs[1] = err;
    } else {
      outputs[0] = Q;
    }
  }
};

matlab::mex::Function* matlab::mex::createMexFunction() { return new MexFunction; }
