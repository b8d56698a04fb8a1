// armframes_core — MEX function F = armframes_core(q), the compiled core of
// armframes (matlab/armframes.m, which checks q first and keeps this file in
// its private/ folder): the 4×4×7 double array of the arm's link frames for
// the joint angles q(1:6, 1), radians (armkin/link_frames.hpp). q is read as
// armpose reads it: any other class than real double fails; further rows,
// columns and arguments are ignored.
//
// Order of the host work, which the error a caller sees depends on:
//   1. the array factory is created;
//   2. inputs[0] (no input: "ArgumentList index out of range.");
//   3. inputs[0] viewed as double (any other class: "Can't convert the Array
//      to this TypedArray");
//   4. the six reads ([0][0] … [5][0]; an element the array lacks fails with
//      the host's status message);
//   5. the 4×4×7 double array is created: one creation with three
//      dimensions, as for a matrix with two;
//   6. every entry written through three indices [r][c][p], page by page,
//      each page row by row, each row by ascending column, fixed zeros and
//      ones included;
//   7. outputs[0] (no output slot: "ArgumentList index out of range.", the
//      written result is discarded);
//   8. slot 0 shares the result.
// On any failure no output slot has been assigned and everything the call
// made is released.
#include "joint_vector_input.hpp"

#include <armkin/link_frames.hpp>
#include <matlab/data/array_factory.hpp>
#include <matlab/data/typed_array.hpp>
#include <matlab/mex/argument_list.hpp>
#include <matlab/mex/function.hpp>

#include <cstddef>
#include <tuple>

class MexFunction : public matlab::mex::Function {
 public:
  void operator()(matlab::mex::ArgumentList outputs, matlab::mex::ArgumentList inputs) override {
    matlab::data::ArrayFactory factory;
    matlab::data::TypedArray<double> angles = inputs[0];
    const armkin::JointVector q = armkin::mex::readJointVector(angles);

    constexpr std::size_t kPages = std::tuple_size_v<armkin::LinkFrames>;
    matlab::data::TypedArray<double> result = factory.createArray<double>({4, 4, kPages});
    const armkin::LinkFrames F = armkin::computeLinkFrames(q);
    for (std::size_t p = 0; p < kPages; ++p) {
      for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 4; ++c) {
          result[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)][p] = F[p](r, c);
        }
      }
    }

    outputs[0] = result;
  }
};

matlab::mex::Function* matlab::mex::createMexFunction() { return new MexFunction; }
