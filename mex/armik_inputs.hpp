// armik_inputs.hpp — reading armik's and armikpath's inputs in their MEX
// cores, where the host tells no array's class or size: an input is viewed
// as double (any other class refused), each element read once, and the
// elements that must not exist probed. A refusal is thrown in the caller's
// words (armik_errors.hpp, a Callee: armik's or armikpath's), as the host's
// exception with "<name>: <message>" and the identifier.
//
//   armkin::mex::inputs::Reader in{armkin::mex::kArmik};
//   data::TypedArray<double> view = in.doubleView(inputs[1], kReferenceForm, "q0");
//   const bool withReference = in.readReference(view, &q0);
#pragma once

#include "armik_errors.hpp"

#include <armkin/joint_limits.hpp>
#include <armkin/joint_vector.hpp>
#include <matlab/data/array_exception.hpp>
#include <matlab/data/typed_array.hpp>
#include <matlab/engine/exception.hpp>

#include <cstddef>
#include <cstdio>

namespace armkin::mex::inputs {

namespace data = matlab::data;
template <data::ExceptionType Type>
using HostError = data::detail::ArrayException<matlab::Exception, Type>;

// Why the host refuses an element: it lies outside the array, the array is
// empty, or it has more than two dimensions.
enum class Lack { none, element, empty, dimensions };

// Element [r][c] of `view` into *value, or why the host refuses it.
inline Lack missing(data::TypedArray<double>& view, std::size_t r, std::size_t c, double* value) {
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

// The reads and refusals of one function's core.
struct Reader {
  const Callee& callee;

  [[noreturn]] void raise(const ArmikError& e) const {
    char text[ArmikError::kMessageCapacity + 16];
    std::snprintf(text, sizeof text, "%s: %s", callee.name, e.message);
    throw matlab::engine::MATLABException(e.identifier, text);
  }

  [[noreturn]] void raiseForm(const char* identifier, const char* form, const char* what) const {
    raise(formError(identifier, form, what));
  }

  // `input` viewed as double; any other class is refused as `name`'s.
  data::TypedArray<double> doubleView(const data::Array& input, const char* form, const char* name) const {
    try {
      return input;
    } catch (const HostError<data::ExceptionType::ArrayTypeMismatch>&) {
      char what[64];
      std::snprintf(what, sizeof what, "%s is not a real double array", name);
      raiseForm(callee.badClass, form, what);
    }
  }

  // Refuses `name`'s size for the reason the host gave at element [r][c]
  // ("T has no element T(4,1)").
  [[noreturn]] void refuseSize(Lack why, std::size_t r, std::size_t c, const char* form, const char* name) const {
    char what[96];
    if (why == Lack::element) {
      std::snprintf(what, sizeof what, "%s has no element %s(%zu,%zu)", name, name, r + 1, c + 1);
    } else if (why == Lack::empty) {
      std::snprintf(what, sizeof what, "%s is empty", name);
    } else {
      std::snprintf(what, sizeof what, "%s has more than two dimensions", name);
    }
    raiseForm(callee.badSize, form, what);
  }

  // Element [r][c] of `view`, which must be there.
  double element(data::TypedArray<double>& view, std::size_t r, std::size_t c, const char* form,
                 const char* name) const {
    double value = 0.0;
    const Lack why = missing(view, r, c, &value);
    if (why != Lack::none) refuseSize(why, r, c, form, name);
    return value;
  }

  // Refuses the input as larger than it may be when element [r][c] is there.
  void mustLack(data::TypedArray<double>& view, std::size_t r, std::size_t c, const char* form,
                const char* what) const {
    double value = 0.0;
    if (missing(view, r, c, &value) == Lack::none) raiseForm(callee.badSize, form, what);
  }

  // q0 of a double `view`: false for an empty one (no reference), else its
  // six angles, a column or a row, in *q0. Each element is read once:
  // [0][0], then [1][0] (a column when it is there) … [5][0], [6][0] and
  // [0][1] missing; or [0][1] … [0][5], [0][6] missing.
  bool readReference(data::TypedArray<double>& view, JointVector* q0) const {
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
    *q0 = JointVector{angles[0], angles[1], angles[2], angles[3], angles[4], angles[5]};
    return true;
  }

  // lim of a double `view`: six rows [lower upper], read row by row, each
  // element once; then [6][0] and [0][2] missing.
  JointLimits readLimits(data::TypedArray<double>& view) const {
    JointLimits limits;
    for (std::size_t j = 0; j < 6; ++j) {
      limits.lower[j] = element(view, j, 0, kLimitsForm, "lim");
      limits.upper[j] = element(view, j, 1, kLimitsForm, "lim");
    }
    mustLack(view, 6, 0, kLimitsForm, "lim has more than 6 rows");
    mustLack(view, 0, 2, kLimitsForm, "lim has more than 2 columns");
    return limits;
  }
};

}  // namespace armkin::mex::inputs
