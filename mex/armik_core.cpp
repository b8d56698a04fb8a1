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

#include <armkin/joint_limits.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>
#include <matlab/data/array_exception.hpp>
#include <matlab/data/array_factory.hpp>
#include <matlab/data/typed_array.hpp>
#include <matlab/engine/exception.hpp>
#include <matlab/mex/argument_list.hpp>
#include <matlab/mex/function.hpp>

#include <cstddef>
#include <cstdio>

namespace {

namespace data = matlab::data;
template <data::ExceptionType Type>
using HostError = data::detail::ArrayException<matlab::Exception, Type>;

[[noreturn]] void raise(const armkin::mex::ArmikError& e) {
  char text[armkin::mex::ArmikError::kMessageCapacity + 8];
  std::snprintf(text, sizeof text, "armik: %s", e.message);
  throw matlab::engine::MATLABException(e.identifier, text);
}

[[noreturn]] void raiseForm(const char* identifier, const char* form, const char* what) {
  raise(armkin::mex::formError(identifier, form, what));
}

// `input` viewed as double; any other class is refused as `name`'s.
data::TypedArray<double> doubleView(const data::Array& input, const char* form, const char* name) {
  try {
    return input;
  } catch (const HostError<data::ExceptionType::ArrayTypeMismatch>&) {
    char what[64];
    std::snprintf(what, sizeof what, "%s is not a real double array", name);
    raiseForm(armkin::mex::kArmikBadClass, form, what);
  }
}

// Why the host refuses an element: it lies outside the array, the array is
// empty, or it has more than two dimensions.
enum class Lack { none, element, empty, dimensions };

// Element [r][c] of `view` into *value, or why the host refuses it.
Lack missing(data::TypedArray<double>& view, std::size_t r, std::size_t c, double* value) {
  try {
    *value = view[r][c];
    return Lack::none;
  } catch (const HostError<data::ExceptionType::InvalidArrayIndex>&) {
    return Lack::element;
  } catch (const HostError<data::ExceptionType::TooManyIndices>&) {
    return Lack::element;
  } catch (const HostError<data::ExceptionType::EmptyArrayIndex>&) {
    return Lack::empty;
  } catch (const HostError<data::ExceptionType::NotEnoughIndices>&) {
    return Lack::dimensions;
  }
}

// Refuses `name`'s size for the reason the host gave at element [r][c]
// ("T has no element T(4,1)").
[[noreturn]] void refuseSize(Lack why, std::size_t r, std::size_t c, const char* form, const char* name) {
  char what[96];
  if (why == Lack::element) {
    std::snprintf(what, sizeof what, "%s has no element %s(%zu,%zu)", name, name, r + 1, c + 1);
  } else if (why == Lack::empty) {
    std::snprintf(what, sizeof what, "%s is empty", name);
  } else {
    std::snprintf(what, sizeof what, "%s has more than two dimensions", name);
  }
  raiseForm(armkin::mex::kArmikBadSize, form, what);
}

// Element [r][c] of `view`, which must be there.
double element(data::TypedArray<double>& view, std::size_t r, std::size_t c, const char* form, const char* name) {
  double value = 0.0;
  const Lack why = missing(view, r, c, &value);
  if (why != Lack::none) refuseSize(why, r, c, form, name);
  return value;
}

// Refuses `name` as larger than it may be when element [r][c] is there.
void mustLack(data::TypedArray<double>& view, std::size_t r, std::size_t c, const char* form, const char* what) {
  double value = 0.0;
  if (missing(view, r, c, &value) == Lack::none) raiseForm(armkin::mex::kArmikBadSize, form, what);
}

// T(1:4,1:4) of a 4-by-4 double `view`, row by row.
armkin::PoseMatrix readPose(data::TypedArray<double>& view) {
  using armkin::mex::kPoseForm;
  armkin::PoseMatrix T;
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) {
      T(r, c) = element(view, static_cast<std::size_t>(r - 1), static_cast<std::size_t>(c - 1), kPoseForm, "T");
    }
  }
  mustLack(view, 4, 0, kPoseForm, "T has more than 4 rows");
  mustLack(view, 0, 4, kPoseForm, "T has more than 4 columns");
  return T;
}

// q0 of a double `view`: false for an empty one (no reference), else its
// six angles, a column or a row, in *q0. Each element is read once.
bool readReference(data::TypedArray<double>& view, armkin::JointVector* q0) {
  using armkin::mex::kReferenceForm;
  double angles[6] = {};
  const Lack first = missing(view, 0, 0, &angles[0]);
  if (first == Lack::empty) return false;
  if (first != Lack::none) refuseSize(first, 0, 0, kReferenceForm, "q0");
  const bool column = missing(view, 1, 0, &angles[1]) == Lack::none;
  for (std::size_t k = column ? 2 : 1; k < 6; ++k) {
    angles[k] = column ? element(view, k, 0, kReferenceForm, "q0") : element(view, 0, k, kReferenceForm, "q0");
  }
  if (column) {
    mustLack(view, 6, 0, kReferenceForm, "q0 has more than 6 rows");
    mustLack(view, 0, 1, kReferenceForm, "q0 has more than one column");
  } else {
    mustLack(view, 0, 6, kReferenceForm, "q0 has more than 6 columns");
  }
  *q0 = armkin::JointVector{angles[0], angles[1], angles[2], angles[3], angles[4], angles[5]};
  return true;
}

// lim of a double `view`: six rows [lower upper], each element read once.
armkin::JointLimits readLimits(data::TypedArray<double>& view) {
  using armkin::mex::kLimitsForm;
  armkin::JointLimits limits;
  for (std::size_t j = 0; j < 6; ++j) {
    limits.lower[j] = element(view, j, 0, kLimitsForm, "lim");
    limits.upper[j] = element(view, j, 1, kLimitsForm, "lim");
  }
  mustLack(view, 6, 0, kLimitsForm, "lim has more than 6 rows");
  mustLack(view, 0, 2, kLimitsForm, "lim has more than 2 columns");
  return limits;
}

}  // namespace

class MexFunction : public matlab::mex::Function {
 public:
  void operator()(matlab::mex::ArgumentList outputs, matlab::mex::ArgumentList inputs) override {
    matlab::data::ArrayFactory factory;
    const auto inputCount = inputs.end() - inputs.begin();
    if (inputCount < 1 || inputCount > 3) raise(armkin::mex::inputCountError(static_cast<int>(inputCount)));

    data::TypedArray<double> pose = doubleView(inputs[0], armkin::mex::kPoseForm, "T");
    const armkin::PoseMatrix T = readPose(pose);
    if (const armkin::mex::ArmikError row = armkin::mex::lastRowError(T); row.identifier != nullptr) raise(row);

    armkin::JointVector q0;
    bool withReference = false;
    if (inputCount >= 2) {
      data::TypedArray<double> reference = doubleView(inputs[1], armkin::mex::kReferenceForm, "q0");
      withReference = readReference(reference, &q0);
    }
    armkin::JointLimits limits = armkin::unlimited();
    if (inputCount == 3) {
      data::TypedArray<double> bounds = doubleView(inputs[2], armkin::mex::kLimitsForm, "lim");
      limits = readLimits(bounds);
    }

    const armkin::mex::ArmikError refused =
        armkin::mex::refusal(T, withReference ? &q0 : nullptr, inputCount == 3 ? &limits : nullptr);
    if (refused.identifier != nullptr) raise(refused);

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
