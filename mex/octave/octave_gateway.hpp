// octave_gateway.hpp — what every oct-file of the GNU Octave package shares:
// reading and checking arguments, writing results, and raising errors.
//
// One oct-file is one function, <name>.cpp, a DEFUN_DLD whose docstring is
// kHelpText from <name>_help.hpp (generated from matlab/<name>.m by
// help_to_cpp.sed, so the help is written once) and whose body is one call
// of answer():
//
//   #include "octave_gateway.hpp"
//   #include "armpose_help.hpp"
//   #include <armkin/pose.hpp>
//
//   ARMKIN_DEFUN_DLD(armpose, args, , kHelpText) {
//     return armkin::octfile::answer("armpose", [&] {
//       return armkin::octfile::toOctave(armkin::computeEndEffectorPose(armkin::octfile::jointAngles(args)));
//     });
//   }
//
// (armpose and armvelmap say the same through answerJointCall below.)
// ARMKIN_DEFUN_DLD is DEFUN_DLD with the one export made visible (see its
// definition). A function with further arguments or outputs names nargout,
// reads its arguments in its body with the same check-then-throw pattern
// and returns an octave_value_list; Octave drops the values not asked for.
//
// Errors: a body reports a failure by throwing Failure{identifier, message}
// where it finds it; answer() translates every exception once, then raises
// Octave's error "<name>: <message>" with that identifier, outside every
// handler:
//   Failure                    its identifier and message
//   std::bad_alloc             "", "Not enough memory available to support the request."
//   Octave's own exceptions    passed on untouched (an error Octave raised,
//                              an interrupt, exit)
//   any other std::exception   "", its what()
//   anything else              "", "Unknown exception thrown."
// The body's value is returned whatever nargout is: with no output asked
// for, Octave sets ans from it.
//
// A further function <name> needs: <name>.cpp here, its help file
// matlab/<name>.m, its name in ARMKIN_OCTAVE_FUNCTIONS
// (mex/octave/CMakeLists.txt; the package follows that list) and in
// octave/INDEX; a header of its own beside this one goes into
// ARMKIN_OCTAVE_HEADERS there (armik's armik_errors.hpp).
//
// jointAngles() is the argument contract of armpose and armvelmap, the same
// as the MATLAB edition's: q1 … q6 are rows 1 to 6 of column 1 of the first
// argument, a real full double array; further rows, columns and arguments
// are never read. doubleArray() is the same contract for any argument and
// any block from row 1, column 1 (armik's T(1:3,1:4), its q0 through
// jointAngles). A failure has an empty identifier and the text the MATLAB
// edition's host reports for the same input, checked in this order:
//   no input                         "ArgumentList index out of range."
//   not a real full double array     "Can't convert the Array to this TypedArray"
//   no elements                      "Can't index into an empty array."
//   more than two dimensions         "Not enough indices provided."
//   fewer than six rows              "Array index is invalid."
#pragma once

#include <armkin/joint_vector.hpp>
#include <armkin/matrix.hpp>

#include <octave/oct.h>
#include <octave/quit.h>

#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace armkin::octfile {

// The one exception a body throws for a failure of its own. Nothing is
// copied on the way out: both texts must outlive answer(), string literals
// or a buffer in the frame of the function that calls answer() (armik's
// refusals, whose numbers are written at the call).
struct Failure {
  const char* identifier;
  const char* message;
};

inline constexpr const char* kOutOfMemory = "Not enough memory available to support the request.";

// args(index) as a double array of at least `rows` rows and `columns`
// columns, under the contract above ("fewer than six rows" there is fewer
// rows or columns than asked for here). Its data() is column-major, rows()
// entries a column. A full matrix hands over its own storage, nothing is
// copied; Octave's other forms of a matrix come as their full copy.
inline NDArray doubleArray(const octave_value_list& args, int index, octave_idx_type rows, octave_idx_type columns) {
  if (args.length() <= index) throw Failure{"", "ArgumentList index out of range."};
  const octave_value& value = args(index);
  if (!value.is_double_type() || value.iscomplex() || value.issparse()) {
    throw Failure{"", "Can't convert the Array to this TypedArray"};
  }
  if (value.numel() == 0) throw Failure{"", "Can't index into an empty array."};
  if (value.ndims() > 2) throw Failure{"", "Not enough indices provided."};
  if (value.rows() < rows || value.columns() < columns) throw Failure{"", "Array index is invalid."};
  return value.array_value();
}

// Q(1:6, 1) of args(index) under the contract above.
inline JointVector jointAngles(const octave_value_list& args, int index = 0) {
  const NDArray array = doubleArray(args, index, 6, 1);
  const double* column = array.data();
  return JointVector{column[0], column[1], column[2], column[3], column[4], column[5]};
}

// An N×N double matrix of Octave's (column-major), built in place: one
// allocation for its storage, no copy after.
template <int N>
octave_value toOctave(const armkin::Matrix<N>& m) {
  ::Matrix result(N, N);
  double* out = result.fortran_vec();
  for (int c = 1; c <= N; ++c) {
    for (int r = 1; r <= N; ++r) {
      out[static_cast<std::size_t>(c - 1) * N + static_cast<std::size_t>(r - 1)] = m(r, c);
    }
  }
  return octave_value(result);
}

// Joint angles as the columns of a 6×K double matrix of Octave's, joint 1
// in row 1, built in place.
inline ::Matrix toOctave(const std::vector<JointVector>& columns) {
  ::Matrix result(6, static_cast<octave_idx_type>(columns.size()));
  double* out = result.fortran_vec();
  for (const JointVector& q : columns) {
    out[0] = q.q1;
    out[1] = q.q2;
    out[2] = q.q3;
    out[3] = q.q4;
    out[4] = q.q5;
    out[5] = q.q6;
    out += 6;
  }
  return result;
}

// The body's value, or Octave's error "<name>: <message>" (see above).
template <typename Body>
octave_value_list answer(const char* name, Body&& body) {
  Failure failure{"", kOutOfMemory};
  std::string what;  // a std::exception's own text, kept past its handler
  try {
    return octave_value_list(body());
  } catch (const Failure& f) {
    failure = f;
  } catch (const std::bad_alloc&) {
    failure = Failure{"", kOutOfMemory};
  } catch (const ::octave::execution_exception&) {
    throw;
  } catch (const ::octave::interrupt_exception&) {
    throw;
  } catch (const ::octave::exit_exception&) {
    throw;
  } catch (const std::exception& e) {
    try {
      what = e.what();
      failure = Failure{"", what.c_str()};
    } catch (...) {  // no memory left for the text
    }
  } catch (...) {
    failure = Failure{"", "Unknown exception thrown."};
  }
  error_with_id(failure.identifier, "%s: %s", name, failure.message);
}

// The whole body of a function R = f(q) of armkin's: the joint angles in,
// one N×N matrix out.
template <int N>
using KinematicsOperation = armkin::Matrix<N> (*)(const JointVector&) noexcept;

template <int N, KinematicsOperation<N> compute>
octave_value_list answerJointCall(const char* name, const octave_value_list& args) {
  return answer(name, [&] { return toOctave(compute(jointAngles(args))); });
}

}  // namespace armkin::octfile

// DEFUN_DLD for a build whose default visibility is hidden: Octave finds the
// function through the one symbol G<name>, which Octave's headers leave to
// the default visibility where Octave itself was built without visibility
// flags (Debian's). Declared visible once here, it stays the only export.
#define ARMKIN_DEFUN_DLD(name, args_name, nargout_name, doc)                                   \
  _Pragma("GCC visibility push(default)") extern "C" octave_function* G##name(              \
      const octave::dynamic_library&, bool);                                                \
  _Pragma("GCC visibility pop") DEFUN_DLD(name, args_name, nargout_name, doc)
