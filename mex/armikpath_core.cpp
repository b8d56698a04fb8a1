// armikpath_core — the compiled core of armikpath (matlab/armikpath.m, which
// calls it from its private/ folder with T's pages side by side and their
// number, and names the class or size of an input this refuses):
// Q = armikpath_core(T, N), armikpath_core(T, N, q0),
// armikpath_core(T, N, q0, lim), [Q, err, step, sigma] = armikpath_core(...).
// T is the 4×4N double matrix [T(:,:,1) … T(:,:,N)]; Q (6×N) holds one
// solution of each pose within lim, chosen over all solutions of all poses
// to minimise the largest single-joint move along the path, then the sum of
// squared moves (armkin/joint_path.hpp); err, step and sigma are 1×N, NaN at
// a pose with no solution within lim. sigma, the smallest singular value of
// J at each column, is computed only when a fourth output slot is given.
//
// Every input is checked here, before anything is computed, in armikpath's
// words (armik_errors.hpp's kArmikpath: "armikpath: ...", identifiers
// armkin:armikpath:...), by reading and probing as armik_core does
// (armik_inputs.hpp). Order of the host work:
//   1. the array factory is created;
//   2. the number of inputs: none (T missing), one (N missing), or more
//      than four (counted as armikpath's, N aside) is refused;
//   3. T viewed as double (any other class: badClass);
//   4. N viewed as double, its [0][0] read, [1][0] and [0][1] probed, the
//      value a whole number from 1 to 1e9 (badClass, badSize);
//   5. T's pages in order, each's 16 reads row by row, each row by
//      ascending column; then the probes of [4][0] and [0][4N], which must
//      be missing (badSize, saying which); then each page's T(4,:), which
//      must be exactly [0 0 0 1] (badLastRow, the page named);
//   6. q0, only if there is a third input, as armik_core reads it;
//   7. lim, only if there is a fourth input, as armik_core reads it;
//   8. the values: each page by checkPose in page order (nonFinite,
//      notRotation, the page named), then q0, then lim (badLimits);
//   9. the path solved; then Q, err, step and sigma created and written, as
//      many as there are output slots (at least Q), each row by ascending
//      column; outputs[0] (no output slot: "ArgumentList index out of
//      range.", the written results are discarded).
// Output slots after the fourth are never touched. Every other failure of
// the host (memory, a missing operation) passes with the host's message. On
// any failure no output slot has been assigned and everything the call made
// is released.
#include "armik_errors.hpp"
#include "armik_inputs.hpp"

#include <armkin/joint_limits.hpp>
#include <armkin/joint_path.hpp>
#include <armkin/pose.hpp>
#include <matlab/data/array_factory.hpp>
#include <matlab/data/typed_array.hpp>
#include <matlab/mex/argument_list.hpp>
#include <matlab/mex/function.hpp>

#include <cstddef>
#include <cstdio>
#include <vector>

namespace {

namespace data = matlab::data;
using armkin::mex::inputs::Reader;

// N of a double `view`: one element, a whole number from 1 to 1e9.
std::size_t readCount(const Reader& in, data::TypedArray<double>& view) {
  using armkin::mex::kCountForm;
  const double n = in.element(view, 0, 0, kCountForm, "N");
  in.mustLack(view, 1, 0, kCountForm, "N has more than one element");
  in.mustLack(view, 0, 1, kCountForm, "N has more than one element");
  if (const armkin::mex::ArmikError e = armkin::mex::countError(n); e.identifier != nullptr) in.raise(e);
  return static_cast<std::size_t>(n);
}

// The N pages of the 4×4N double `view`, page by page, each row by row;
// then the probes that it has no fifth row and no column 4N+1.
std::vector<armkin::PoseMatrix> readPoses(const Reader& in, data::TypedArray<double>& view, std::size_t n) {
  using armkin::mex::kPathForm;
  std::vector<armkin::PoseMatrix> poses;
  poses.reserve(n < 1024 ? n : 1024);  // grows only as far as T has pages
  for (std::size_t k = 0; k < n; ++k) {
    armkin::PoseMatrix T;
    for (int r = 1; r <= 4; ++r) {
      for (int c = 1; c <= 4; ++c) {
        T(r, c) = in.element(view, static_cast<std::size_t>(r - 1), 4 * k + static_cast<std::size_t>(c - 1),
                             kPathForm, "T");
      }
    }
    poses.push_back(T);
  }
  in.mustLack(view, 4, 0, kPathForm, "T has more than 4 rows");
  in.mustLack(view, 0, 4 * n, kPathForm, "T has more than 4N columns");
  for (std::size_t k = 0; k < n; ++k) {
    const armkin::mex::ArmikError row = armkin::mex::lastRowError(poses[k], armkin::mex::kArmikpath, int(k + 1));
    if (row.identifier != nullptr) in.raise(row);
  }
  return poses;
}

// A 1×N double array of `values`.
data::TypedArray<double> row(data::ArrayFactory& factory, const std::vector<double>& values) {
  data::TypedArray<double> a = factory.createArray<double>({1, values.size()});
  for (std::size_t k = 0; k < values.size(); ++k) a[0][k] = values[k];
  return a;
}

}  // namespace

class MexFunction : public matlab::mex::Function {
 public:
  void operator()(matlab::mex::ArgumentList outputs, matlab::mex::ArgumentList inputs) override {
    matlab::data::ArrayFactory factory;
    const Reader in{armkin::mex::kArmikpath};
    const auto inputCount = inputs.end() - inputs.begin();
    if (inputCount == 1) in.raise(armkin::mex::missingCountError());
    if (inputCount < 1 || inputCount > 4) {
      in.raise(armkin::mex::inputCountError(inputCount == 0 ? 0 : static_cast<int>(inputCount - 1),
                                            armkin::mex::kArmikpath));
    }

    data::TypedArray<double> pages = in.doubleView(inputs[0], armkin::mex::kPathForm, "T");
    data::TypedArray<double> count = in.doubleView(inputs[1], armkin::mex::kCountForm, "N");
    const std::size_t n = readCount(in, count);
    const std::vector<armkin::PoseMatrix> poses = readPoses(in, pages, n);

    armkin::JointVector q0;
    bool withReference = false;
    if (inputCount >= 3) {
      data::TypedArray<double> reference = in.doubleView(inputs[2], armkin::mex::kReferenceForm, "q0");
      withReference = in.readReference(reference, &q0);
    }
    armkin::JointLimits limits = armkin::unlimited();
    if (inputCount == 4) {
      data::TypedArray<double> bounds = in.doubleView(inputs[3], armkin::mex::kLimitsForm, "lim");
      limits = in.readLimits(bounds);
    }

    const armkin::mex::ArmikError refused = armkin::mex::pathRefusal(
        poses.data(), n, withReference ? &q0 : nullptr, inputCount == 4 ? &limits : nullptr);
    if (refused.identifier != nullptr) in.raise(refused);

    const auto slots = outputs.end() - outputs.begin();
    const armkin::JointPath path =
        armkin::computeJointPath(poses.data(), n, withReference ? &q0 : nullptr, limits, slots >= 4);

    data::TypedArray<double> Q = factory.createArray<double>({6, n});
    for (std::size_t k = 0; k < n; ++k) Q[0][k] = path.q[k].q1;
    for (std::size_t k = 0; k < n; ++k) Q[1][k] = path.q[k].q2;
    for (std::size_t k = 0; k < n; ++k) Q[2][k] = path.q[k].q3;
    for (std::size_t k = 0; k < n; ++k) Q[3][k] = path.q[k].q4;
    for (std::size_t k = 0; k < n; ++k) Q[4][k] = path.q[k].q5;
    for (std::size_t k = 0; k < n; ++k) Q[5][k] = path.q[k].q6;
    if (slots >= 4) {
      data::TypedArray<double> err = row(factory, path.residual);
      data::TypedArray<double> step = row(factory, path.step);
      data::TypedArray<double> sigma = row(factory, path.sigma);
      outputs[0] = Q;
      outputs[1] = err;
      outputs[2] = step;
      outputs[3] = sigma;
    } else if (slots == 3) {
      data::TypedArray<double> err = row(factory, path.residual);
      data::TypedArray<double> step = row(factory, path.step);
      outputs[0] = Q;
      outputs[1] = err;
      outputs[2] = step;
    } else if (slots == 2) {
      data::TypedArray<double> err = row(factory, path.residual);
      outputs[0] = Q;
      outputs[1] = err;
    } else {
      outputs[0] = Q;
    }
  }
};

matlab::mex::Function* matlab::mex::createMexFunction() { return new MexFunction; }
