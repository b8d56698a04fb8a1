/*
 * Lists the deliverables the gateway fuzzer loads and, for each one, models the answer the host
 * should get: either the first error the gateway raises or the outputs the kinematics library
 * computes. Each expect function reads its inputs as host values and refuses them in a fixed
 * order: the input count, class, emptiness, rank, missing elements, extra elements, then the
 * values. The output slot count is checked only after every refusal, so a bad slot count never
 * hides an input error. isDocumentedError matches an error against the deliverable's host messages
 * or, when it carries an identifier, against its regex of own errors; sameValue and describeValue
 * compare and print host values for those checks.
 */
#include "gateway_deliverables.hpp"

#include <armik_errors.hpp>
#include <armkin/jacobian.hpp>
#include <armkin/joint_limits.hpp>
#include <armkin/joint_path.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/joint_vector.hpp>
#include <armkin/link_frames.hpp>
#include <armkin/matrix.hpp>
#include <armkin/pose.hpp>
#include <matlab/host_abi.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>

#ifndef ARMKIN_FUZZ_ARMPOSE
#error "ARMKIN_FUZZ_ARMPOSE (the armpose MEX file) must be defined by the build"
#endif
#ifndef ARMKIN_FUZZ_ARMVELMAP
#error "ARMKIN_FUZZ_ARMVELMAP (the armvelmap MEX file) must be defined by the build"
#endif
#ifndef ARMKIN_FUZZ_ARMFRAMES
#error "ARMKIN_FUZZ_ARMFRAMES (the MEX file of armframes' core, armframes_core) must be defined by the build"
#endif
#ifndef ARMKIN_FUZZ_ARMIK
#error "ARMKIN_FUZZ_ARMIK (the MEX file of armik's core, armik_core) must be defined by the build"
#endif
#ifndef ARMKIN_FUZZ_ARMIKPATH
#error "ARMKIN_FUZZ_ARMIKPATH (the MEX file of armikpath's core, armikpath_core) must be defined by the build"
#endif

namespace fuzz {

namespace abi = matlab::abi;

namespace {

// An error with the given message and an empty identifier, as the host raises its own errors.
Answer failure(const char* message) {
  Answer a;
  a.failed = true;
  a.message = message;
  return a;
}

// The host's message for reading elements [0..rows-1][0..columns-1] of
// `v` as a real full double array, or null when they can all be read
// (the gateways' order: the class, then the elements).
const char* unreadable(const standin::Value& v, std::uint64_t rows, std::uint64_t columns) {
  if (v.type != abi::kDouble) return "Can't convert the Array to this TypedArray";
  // Emptiness is tested before rank, so a 0x6x2 double reports the empty-array message rather than
  // the indices one.
  if (v.numel() == 0) return "Can't index into an empty array.";
  if (v.dims.size() > 2) return "Not enough indices provided.";
  // For a 6x1 request, a 1x6 double passes the class, emptiness and rank tests but fails here,
  // since dims[0] = 1 < 6; a 7x3 double passes.
  if (v.dims[0] < rows || v.dims[1] < columns) return "Array index is invalid.";
  return nullptr;
}

// Rows 1 to 6 of column 1, as readJointVector reads them (mex/joint_vector_input.hpp).
armkin::JointVector jointVector(const standin::Value& v) {
  // Takes the first six doubles in column-major order, which are rows 1 to 6 of column 1 when the
  // value has at least six rows, and the six columns of a 1x6 row. It is used only after
  // unreadable or formOf has accepted the value.
  const std::vector<double> x = v.doubles();
  return armkin::JointVector{x[0], x[1], x[2], x[3], x[4], x[5]};
}

// Slots the function leaves alone keep the adapter's default array.
void addUntouchedSlots(Answer& a, std::int32_t slots) {
  // Starts after the outputs already set: with one output and slots = 3 it adds two 0x0 doubles,
  // and with slots at or below the output count it adds none.
  for (std::int32_t i = static_cast<std::int32_t>(a.outputs.size()); i < slots; ++i) {
    a.outputs.push_back(standin::doubles({0, 0}, {}));
  }
}

// R = f(q), q in rows 1 to 6 of column 1 of a real full double array; the
// host's messages in the order it meets the faults (mex/kinematics_gateway.hpp).
template <int N, armkin::Matrix<N> (*compute)(const armkin::JointVector&) noexcept>
Answer expectKinematics(const std::vector<standin::Value>& inputs, std::int32_t slots) {
  // With no inputs at all, the call fails while reading input 1, before anything else is looked
  // at.
  if (inputs.empty()) return failure("ArgumentList index out of range.");
  if (const char* m = unreadable(inputs[0], 6, 1)) return failure(m);
  // The slot is checked only after the input, so slots = 0 with a bad input reports the input's
  // message, and with a good input fails here.
  if (slots < 1) return failure("ArgumentList index out of range.");
  const armkin::Matrix<N> m = compute(jointVector(inputs[0]));
  std::vector<double> columnMajor;
  // Column-major with 1-based indices: for N = 4 the order is m(1,1), m(2,1), m(3,1), m(4,1), then
  // column 2.
  for (int c = 1; c <= N; ++c) {
    for (int r = 1; r <= N; ++r) columnMajor.push_back(m(r, c));
  }
  Answer a;
  a.outputs.push_back(standin::doubles({std::uint64_t(N), std::uint64_t(N)}, columnMajor));
  addUntouchedSlots(a, slots);
  return a;
}

// armframes_core reads its angles as armpose does; its result is the
// seven 4x4 pages, one after the other.
Answer expectFrames(const std::vector<standin::Value>& inputs, std::int32_t slots) {
  // The same checks as expectKinematics; only the computation and the shape of the result differ.
  if (inputs.empty()) return failure("ArgumentList index out of range.");
  if (const char* m = unreadable(inputs[0], 6, 1)) return failure(m);
  if (slots < 1) return failure("ArgumentList index out of range.");
  const armkin::LinkFrames frames = armkin::computeLinkFrames(jointVector(inputs[0]));
  std::vector<double> columnMajor;
  // Page k starts at element 16k of the result, so the third dimension is the number of frames.
  for (const armkin::PoseMatrix& page : frames) {
    for (int c = 1; c <= 4; ++c) {
      for (int r = 1; r <= 4; ++r) columnMajor.push_back(page(r, c));
    }
  }
  Answer a;
  a.outputs.push_back(standin::doubles({4, 4, std::uint64_t(frames.size())}, columnMajor));
  addUntouchedSlots(a, slots);
  return a;
}

using armkin::mex::Callee;

// The error of `who` (armik's or armikpath's), "name: message".
Answer refusal(const armkin::mex::ArmikError& e, const Callee& who = armkin::mex::kArmik) {
  // failure("") sets `failed`; the message then gets the callee's name as a prefix, and the
  // identifier comes from the error.
  Answer a = failure("");
  a.message = std::string(who.name) + ": " + e.message;
  a.identifier = e.identifier;
  return a;
}

Answer formRefusal(const char* identifier, const char* form, const std::string& what,
                   const Callee& who = armkin::mex::kArmik) {
  // The error text is built by formError from the identifier, the form description and the
  // specific defect, then prefixed through refusal.
  return refusal(armkin::mex::formError(identifier, form, what.c_str()), who);
}

// Why armik_core refuses `v` as `name` (T: 4-by-4; q0: six elements, a
// column or a row) with `form`, in the order it reads: the class, then the
// first element it lacks, then one it has but must not; an empty Answer
// (not failed) when it takes it.
Answer formOf(const standin::Value& v, const char* name, const char* form, bool reference,
              const Callee& who = armkin::mex::kArmik) {
  const std::string n(name);
  if (v.type != abi::kDouble) return formRefusal(who.badClass, form, n + " is not a real double array", who);
  if (v.numel() == 0) return formRefusal(who.badSize, form, n + " is empty", who);
  if (v.dims.size() > 2) return formRefusal(who.badSize, form, n + " has more than two dimensions", who);
  const std::uint64_t rows = v.dims[0], columns = v.dims[1];
  auto lacks = [&](std::uint64_t r, std::uint64_t c) {
    return formRefusal(who.badSize, form,
                       n + " has no element " + n + "(" + std::to_string(r) + "," + std::to_string(c) + ")", who);
  };
  // For T, every element of rows 1 to 4 and columns 1 to 4 must exist, checked row by row. A 3x5 T
  // first lacks T(4,1), and only after all sixteen exist are extra rows, then extra columns,
  // refused.
  if (!reference) {
    for (std::uint64_t r = 1; r <= 4; ++r) {
      for (std::uint64_t c = 1; c <= 4; ++c) {
        if (r > rows || c > columns) return lacks(r, c);
      }
    }
    // These two use armik's constant and the literal name "T" rather than `who` and `name`; only
    // expectArmik calls formOf with `reference` false.
    if (rows > 4) return formRefusal(armkin::mex::kArmikBadSize, form, "T has more than 4 rows");
    if (columns > 4) return formRefusal(armkin::mex::kArmikBadSize, form, "T has more than 4 columns");
    return Answer{};
  }
  // A q0 with two or more rows is read as a column. A 3x1 q0 first lacks q0(4,1), and a 6x2 q0 is
  // refused for its extra column.
  if (rows >= 2) {  // a column
    if (rows < 6) return lacks(rows + 1, 1);
    if (rows > 6) return formRefusal(who.badSize, form, "q0 has more than 6 rows", who);
    if (columns > 1) return formRefusal(who.badSize, form, "q0 has more than one column", who);
    return Answer{};
  }
  // A q0 with a single row is read as a row: a 1x1 q0 first lacks q0(1,2), and a 1x7 q0 has more
  // than 6 columns.
  if (columns < 6) return lacks(1, columns + 1);
  if (columns > 6) return formRefusal(who.badSize, form, "q0 has more than 6 columns", who);
  return Answer{};
}

// Why armik_core refuses `v` as lim (6-by-2, read row by row), as formOf
// says for T and q0.
Answer limitsFormOf(const standin::Value& v, const Callee& who = armkin::mex::kArmik) {
  const char* form = armkin::mex::kLimitsForm;
  if (v.type != abi::kDouble) return formRefusal(who.badClass, form, "lim is not a real double array", who);
  if (v.numel() == 0) return formRefusal(who.badSize, form, "lim is empty", who);
  if (v.dims.size() > 2) return formRefusal(who.badSize, form, "lim has more than two dimensions", who);
  const std::uint64_t rows = v.dims[0], columns = v.dims[1];
  // Row by row over 6x2, so a 6x1 lim reports lim(1,2) before any missing row.
  for (std::uint64_t r = 1; r <= 6; ++r) {
    for (std::uint64_t c = 1; c <= 2; ++c) {
      if (r > rows || c > columns) {
        return formRefusal(who.badSize, form,
                           "lim has no element lim(" + std::to_string(r) + "," + std::to_string(c) + ")", who);
      }
    }
  }
  // Extra rows and columns are refused only once all twelve required elements exist.
  if (rows > 6) return formRefusal(who.badSize, form, "lim has more than 6 rows", who);
  if (columns > 2) return formRefusal(who.badSize, form, "lim has more than 2 columns", who);
  return Answer{};
}

// lim of a form limitsFormOf took.
armkin::JointLimits limitsOf(const standin::Value& v) {
  armkin::JointLimits limits;
  // Column-major reading puts the lower bounds in column 1 and the upper bounds in column 2, so
  // joint j's bounds are b[j] and b[6 + j].
  const std::vector<double> b = v.doubles();
  for (std::size_t j = 0; j < 6; ++j) {
    limits.lower[j] = b[j];
    limits.upper[j] = b[6 + j];
  }
  return limits;
}

// Q = armik_core(T[, q0[, lim]]), [Q, err] = armik_core(...), in
// mex/armik_core.cpp's order: the number of inputs, T's form and its last
// row, q0's form (an empty double q0 is none), lim's form, the values
// (armik_errors.hpp), then the output slot.
Answer expectArmik(const std::vector<standin::Value>& inputs, std::int32_t slots) {
  const std::size_t count = inputs.size();
  // The input count is checked first, so four otherwise good inputs fail here before T is looked
  // at.
  if (count < 1 || count > 3) return refusal(armkin::mex::inputCountError(static_cast<int>(count)));
  if (Answer a = formOf(inputs[0], "T", armkin::mex::kPoseForm, false); a.failed) return a;
  const std::vector<double> t = inputs[0].doubles();
  armkin::PoseMatrix T;
  for (int r = 1; r <= 4; ++r) {
    // The 16 column-major doubles go into T with 1-based indices: T(2,3) comes from t[(3-1)*4 +
    // (2-1)] = t[9].
    for (int c = 1; c <= 4; ++c) T(r, c) = t[std::uint64_t(c - 1) * 4 + std::uint64_t(r - 1)];
  }
  // The last row is checked before q0 and lim are read.
  if (const armkin::mex::ArmikError e = armkin::mex::lastRowError(T); e.identifier != nullptr) return refusal(e);
  // Only an empty double q0 means no reference. An empty array of any other class still goes to
  // formOf and is refused for its class.
  const bool withReference = count >= 2 && !(inputs[1].type == abi::kDouble && inputs[1].numel() == 0);
  armkin::JointVector q0;
  if (withReference) {
    if (Answer a = formOf(inputs[1], "q0", armkin::mex::kReferenceForm, true); a.failed) return a;
    q0 = jointVector(inputs[1]);
  }
  armkin::JointLimits limits = armkin::unlimited();
  if (count == 3) {
    if (Answer a = limitsFormOf(inputs[2]); a.failed) return a;
    limits = limitsOf(inputs[2]);
  }
  // The value checks come after every form has been accepted and before the slot count; a null
  // pointer stands for an absent q0 or lim.
  const armkin::mex::ArmikError refused =
      armkin::mex::refusal(T, withReference ? &q0 : nullptr, count == 3 ? &limits : nullptr);
  if (refused.identifier != nullptr) return refusal(refused);
  if (slots < 1) return failure("ArgumentList index out of range.");
  // One column per solution, so zero solutions give a 6x0 Q and a 1x0 err.
  const armkin::JointColumns s = armkin::computeJointSolutionsWithin(T, withReference ? &q0 : nullptr, limits);
  const std::uint64_t solutions = static_cast<std::uint64_t>(s.q.size());
  std::vector<double> Q, err;
  for (std::uint64_t k = 0; k < solutions; ++k) {
    const armkin::JointVector& q = s.q[k];
    Q.insert(Q.end(), {q.q1, q.q2, q.q3, q.q4, q.q5, q.q6});
    err.push_back(s.residual[k]);
  }
  Answer a;
  a.outputs.push_back(standin::doubles({6, solutions}, Q));
  // err is produced only when a second slot was requested.
  if (slots >= 2) a.outputs.push_back(standin::doubles({1, solutions}, err));
  addUntouchedSlots(a, slots);
  return a;
}

// Why armikpath_core refuses N, a real double scalar; an empty Answer when
// it takes it, its value in *n.
Answer countOf(const standin::Value& v, std::size_t* n) {
  const Callee& who = armkin::mex::kArmikpath;
  const char* form = armkin::mex::kCountForm;
  if (v.type != abi::kDouble) return formRefusal(who.badClass, form, "N is not a real double array", who);
  if (v.numel() == 0) return formRefusal(who.badSize, form, "N is empty", who);
  if (v.dims.size() > 2) return formRefusal(who.badSize, form, "N has more than two dimensions", who);
  if (v.numel() > 1) return formRefusal(who.badSize, form, "N has more than one element", who);
  // The cast to size_t happens only after countError has accepted the value.
  const double value = v.doubles()[0];
  if (const armkin::mex::ArmikError e = armkin::mex::countError(value); e.identifier != nullptr) {
    return refusal(e, who);
  }
  *n = static_cast<std::size_t>(value);
  return Answer{};
}

// Why armikpath_core refuses T as N pages side by side, in its reading
// order (page by page, each row by row), then the probes of a fifth row and
// a column 4N+1; else the pages in *poses.
Answer pagesOf(const standin::Value& v, std::size_t n, std::vector<armkin::PoseMatrix>* poses) {
  const Callee& who = armkin::mex::kArmikpath;
  const char* form = armkin::mex::kPathForm;
  // The caller checked T's class before N, so only emptiness, rank and elements remain to check
  // here.
  if (v.numel() == 0) return formRefusal(who.badSize, form, "T is empty", who);
  if (v.dims.size() > 2) return formRefusal(who.badSize, form, "T has more than two dimensions", who);
  const std::uint64_t rows = v.dims[0], columns = v.dims[1];
  // The element scan runs only when T is too small. It walks page by page, rows 1 to 4, columns
  // 4k+1 to 4k+4, so with N = 2 a 4x6 T first lacks T(1,7).
  if (rows < 4 || columns < 4 * std::uint64_t(n)) {
    for (std::uint64_t k = 0; k < n; ++k) {
      for (std::uint64_t r = 1; r <= 4; ++r) {
        for (std::uint64_t c = 4 * k + 1; c <= 4 * k + 4; ++c) {
          if (r > rows || c > columns) {
            return formRefusal(who.badSize, form,
                               "T has no element T(" + std::to_string(r) + "," + std::to_string(c) + ")", who);
          }
        }
      }
    }
  }
  // Extra rows are refused before extra columns: a 5x12 T with N = 2 skips the scan and reports
  // its rows.
  if (rows > 4) return formRefusal(who.badSize, form, "T has more than 4 rows", who);
  if (columns > 4 * std::uint64_t(n)) return formRefusal(who.badSize, form, "T has more than 4N columns", who);
  const std::vector<double> t = v.doubles();
  // Resets `poses` to n default matrices, which are then overwritten entry by entry.
  poses->assign(n, armkin::PoseMatrix{});
  for (std::size_t k = 0; k < n; ++k) {
    for (int r = 1; r <= 4; ++r) {
      // Page k holds columns 4k+1 to 4k+4, so entry (r, c) of page k sits at column-major index
      // (4k + c - 1) * 4 + r - 1; for k = 1, entry (1,1) is t[16].
      for (int c = 1; c <= 4; ++c) (*poses)[k](r, c) = t[(4 * k + std::size_t(c - 1)) * 4 + std::size_t(r - 1)];
    }
  }
  return Answer{};
}

// A 1×N row of `values`.
standin::Value rowOf(const std::vector<double>& values) {
  return standin::doubles({1, std::uint64_t(values.size())}, values);
}

// [Q, err, step, sigma] = armikpath_core(T, N[, q0[, lim]]), in
// mex/armikpath_core.cpp's order: the number of inputs, T's class, N, T's
// pages and their last rows, q0's form, lim's form, the values, then the
// output slots.
Answer expectArmikpath(const std::vector<standin::Value>& inputs, std::int32_t slots) {
  const Callee& who = armkin::mex::kArmikpath;
  const std::size_t count = inputs.size();
  // A single input means N is missing, which has its own message ahead of the general count check.
  if (count == 1) return refusal(armkin::mex::missingCountError(), who);
  // The reported count leaves N out: five inputs are reported as 4, and zero inputs as 0.
  if (count < 1 || count > 4) return refusal(armkin::mex::inputCountError(count == 0 ? 0 : int(count - 1), who), who);
  // T's class is checked before N is read, but T's size only after it, since the expected width is
  // 4N.
  if (inputs[0].type != abi::kDouble) {
    return formRefusal(who.badClass, armkin::mex::kPathForm, "T is not a real double array", who);
  }
  std::size_t n = 0;
  if (Answer a = countOf(inputs[1], &n); a.failed) return a;
  std::vector<armkin::PoseMatrix> poses;
  if (Answer a = pagesOf(inputs[0], n, &poses); a.failed) return a;
  for (std::size_t k = 0; k < n; ++k) {
    // Pages are numbered from 1 in the error, so k = 2 reports page 3.
    const armkin::mex::ArmikError e = armkin::mex::lastRowError(poses[k], who, int(k + 1));
    if (e.identifier != nullptr) return refusal(e, who);
  }
  // As for armik, only an empty double in the third input means no reference.
  const bool withReference = count >= 3 && !(inputs[2].type == abi::kDouble && inputs[2].numel() == 0);
  armkin::JointVector q0;
  if (withReference) {
    if (Answer a = formOf(inputs[2], "q0", armkin::mex::kReferenceForm, true, who); a.failed) return a;
    q0 = jointVector(inputs[2]);
  }
  armkin::JointLimits limits = armkin::unlimited();
  if (count == 4) {
    if (Answer a = limitsFormOf(inputs[3], who); a.failed) return a;
    limits = limitsOf(inputs[3]);
  }
  const armkin::mex::ArmikError refused =
      armkin::mex::pathRefusal(poses.data(), n, withReference ? &q0 : nullptr, count == 4 ? &limits : nullptr);
  if (refused.identifier != nullptr) return refusal(refused, who);
  if (slots < 1) return failure("ArgumentList index out of range.");
  const armkin::JointPath path =
      armkin::computeJointPath(poses.data(), n, withReference ? &q0 : nullptr, limits, slots >= 4);
  std::vector<double> Q;
  for (const armkin::JointVector& q : path.q) Q.insert(Q.end(), {q.q1, q.q2, q.q3, q.q4, q.q5, q.q6});
  Answer a;
  // Q is 6xN, one column per pose, in the order of T's pages.
  a.outputs.push_back(standin::doubles({6, std::uint64_t(n)}, Q));
  if (slots >= 2) a.outputs.push_back(rowOf(path.residual));
  if (slots >= 3) a.outputs.push_back(rowOf(path.step));
  if (slots >= 4) a.outputs.push_back(rowOf(path.sigma));
  addUntouchedSlots(a, slots);
  return a;
}

// The host's messages every function documents (matlab/armpose.m,
// matlab/armvelmap.m, matlab/private/armik_core.m), with an empty
// identifier.
const std::vector<std::string> kHostMessages{
    "ArgumentList index out of range.",
    "Can't convert the Array to this TypedArray",
    "Array index is invalid.",
    "Can't index into an empty array.",
    "Not enough indices provided.",
    "Not enough memory available to support the request.",
    "std::bad_alloc",
    "This feature requires R2018a",
};

// What armik and armikpath say of lim's values, after "name: ", and of the
// forms of q0 and lim, after the form of T.
#define FUZZ_LIMITS_VALUES                                                                                     \
  "lim\\([1-6],:\\) is \\[[-+.e0-9NaInf]+ [-+.e0-9NaInf]+\\](: a bound is NaN; each bound is a number, or a row " \
  "\\[-Inf Inf\\]\\.|: lower is above upper\\.|, half-infinite: a joint is either limited on both sides or "        \
  "\\[-Inf Inf\\]\\.|: a bound lies beyond 1e4 rad\\.|: it spans [-+.e0-9]+ rad, more than 4\\*pi \\(12\\.6\\): at " \
  "most two turns per limited joint\\.)"
// Alternatives spliced into both own-error patterns after T's form errors: q0's and lim's form
// text followed by one defect. It opens with "|", so it continues the group it is pasted into.
#define FUZZ_REFERENCE_AND_LIMITS_FORMS                                                                           \
  "|q0 must be a real double vector of 6 joint angles, or \\[\\]; (q0 is not a real double array"                \
  "|q0 has no element q0\\([1-6],[1-6]\\)|q0 has more than (6 rows|one column|6 columns)|q0 is empty"             \
  "|q0 has more than two dimensions)"                                                                            \
  "|lim must be a 6-by-2 real double matrix \\[lower upper\\] in radians; (lim is not a real double array"       \
  "|lim has no element lim\\([1-6],[1-2]\\)|lim has more than (6 rows|2 columns)|lim is empty"                   \
  "|lim has more than two dimensions)"

// armik's own errors (matlab/armik.m, matlab/private/armik_core.m,
// mex/armik_errors.hpp): a value is NaN, Inf, -Inf or printed with "%.3g";
// max |R'R - I| is Inf where a finite entry's square overflows.
const char* const kArmikErrors =
    "armkin:armik:nonFinite\\|armik: (T\\([1-3],[1-4]\\) is (NaN|Inf|-Inf): every entry of T\\(1:3,1:4\\) must be "
    "finite\\.|q0\\([1-6]\\) is (NaN|Inf|-Inf): the joint angles q0\\(1:6\\) must be finite\\.)"
    "|armkin:armik:notRotation\\|armik: T\\(1:3,1:3\\) is not a rotation: "
    "(max \\|R'R - I\\| is ([-+.e0-9]+|Inf), more than 1e-05; orthonormalize it first, e\\.g\\. "
    "\\[U,~,V\\] = svd\\(R\\); R = U\\*V'\\.|det R is -?[-+.e0-9]+, not positive\\.)"
    "|armkin:armik:notEnoughInputs\\|armik: T is missing: armik needs a 4-by-4 pose T, e\\.g\\. armik\\(armpose\\(q\\)\\)\\."
    "|armkin:armik:tooManyInputs\\|armik: [0-9]+ inputs given: armik takes T and, optionally, q0 and lim\\."
    "|armkin:armik:badLimits\\|armik: " FUZZ_LIMITS_VALUES
    "|armkin:armik:(badClass|badSize|badLastRow)\\|armik: (T must be a 4-by-4 real double matrix with last row "
    "\\[0 0 0 1\\]; (T is not a real double array|T has no element T\\([1-4],[1-4]\\)|T has more than 4 (rows|columns)"
    "|T is empty|T has more than two dimensions|T\\(4,:\\) is \\[[-+.e0-9NaInf]+( [-+.e0-9NaInf]+){3}\\])"
    FUZZ_REFERENCE_AND_LIMITS_FORMS ")\\.";

// armikpath's own errors (matlab/armikpath.m, matlab/private/armikpath_core.m):
// armik's, under armkin:armikpath:, with the page named.
const char* const kArmikpathErrors =
    "armkin:armikpath:nonFinite\\|armikpath: (T\\([1-3],[1-4],[0-9]+\\) is (NaN|Inf|-Inf): every entry of "
    "T\\(1:3,1:4,:\\) must be finite\\.|q0\\([1-6]\\) is (NaN|Inf|-Inf): the joint angles q0\\(1:6\\) must be finite\\.)"
    "|armkin:armikpath:notRotation\\|armikpath: T\\(:,:,[0-9]+\\) is not a rotation: "
    "(max \\|R'R - I\\| is ([-+.e0-9]+|Inf), more than 1e-05; orthonormalize it first, e\\.g\\. "
    "\\[U,~,V\\] = svd\\(R\\); R = U\\*V'\\.|det R is -?[-+.e0-9]+, not positive\\.)"
    "|armkin:armikpath:notEnoughInputs\\|armikpath: (T is missing: armikpath needs 4-by-4-by-N poses T, e\\.g\\. "
    "armikpath\\(cat\\(3, armpose\\(q1\\), armpose\\(q2\\)\\)\\)\\.|N is missing: armikpath's core takes T as a "
    "4-by-4N matrix, then N\\.)"
    "|armkin:armikpath:tooManyInputs\\|armikpath: [0-9]+ inputs given: armikpath takes T and, optionally, q0 and "
    "lim\\."
    "|armkin:armikpath:badLimits\\|armikpath: " FUZZ_LIMITS_VALUES
    "|armkin:armikpath:(badClass|badSize|badLastRow)\\|armikpath: (T must be a 4-by-4-by-N real double array, "
    "N >= 1, with last row \\[0 0 0 1\\] on every page; (T is not a real double array|T has no element "
    "T\\([1-4],[0-9]+\\)|T has more than 4 rows|T has more than 4N columns|T is empty|T has more than two dimensions"
    "|T\\(4,:,[0-9]+\\) is \\[[-+.e0-9NaInf]+( [-+.e0-9NaInf]+){3}\\])"
    "|N must be the number of poses in T, a whole number from 1 to 1e9; (N is not a real double array|N is empty"
    "|N has more than two dimensions|N has more than one element|N has no element N\\(1,1\\)|N is [-+.e0-9NaInf]+)"
    FUZZ_REFERENCE_AND_LIMITS_FORMS ")\\.";

// NaNs of any sign or payload count as equal; every other value must match bit for bit, so 0.0 and
// -0.0 differ.
bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Built once on first use and returned by reference; load order follows this table. A null
// own-error pattern means that deliverable raises only host messages.
const std::vector<Deliverable>& deliverables() {
  static const std::vector<Deliverable> table{
      {"armpose", ARMKIN_FUZZ_ARMPOSE, kHostMessages, nullptr, 1,
       &expectKinematics<4, armkin::computeEndEffectorPose>},
      {"armvelmap", ARMKIN_FUZZ_ARMVELMAP, kHostMessages, nullptr, 1,
       &expectKinematics<6, armkin::computeGeometricJacobian>},
      {"armik_core", ARMKIN_FUZZ_ARMIK, kHostMessages, kArmikErrors, 2, &expectArmik},
      {"armframes_core", ARMKIN_FUZZ_ARMFRAMES, kHostMessages, nullptr, 1, &expectFrames},
      {"armikpath_core", ARMKIN_FUZZ_ARMIKPATH, kHostMessages, kArmikpathErrors, 4, &expectArmikpath},
  };
  return table;
}

bool isDocumentedError(const Deliverable& d, const std::string& message, const std::string& identifier) {
  // Without an identifier, only an exact match among the deliverable's host messages counts. With
  // one, the deliverable must have an own-error pattern.
  if (identifier.empty()) return std::find(d.messages.begin(), d.messages.end(), message) != d.messages.end();
  if (d.ownErrors == nullptr) return false;
  // Keyed by the pattern's address, which identifies one of the static pattern strings; each
  // pattern compiles once per process.
  static std::map<const char*, std::regex> compiled;  // one pattern a deliverable
  auto it = compiled.find(d.ownErrors);
  if (it == compiled.end()) it = compiled.emplace(d.ownErrors, std::regex(d.ownErrors)).first;
  // The whole "identifier|message" text must match, e.g. "armkin:armik:badClass|armik: T must be a
  // 4-by-4 real double matrix with last row [0 0 0 1]; T is not a real double array."
  return std::regex_match(identifier + "|" + message, it->second);
}

bool isHostStatusMessage(const std::string& message) {
  // The pattern begins with an empty alternative, so an empty message matches too, and the
  // error-code message accepts any decimal number.
  static const std::regex pattern(
      "|Array index is invalid\\.|Not enough indices provided\\.|Too many indices provided\\."
      "|Data type mismatch\\.|Array type mismatch\\.|Can't index into an empty array\\."
      "|The specified feature is not supported\\.|Not enough memory available to support the request\\."
      "|System Error\\.|Array operation failed with error code [0-9]+\\.");
  return std::regex_match(message, pattern);
}

bool sameValue(const standin::Value& a, const standin::Value& b) {
  // Type, dimensions, field names and nested element counts must all agree before any data is
  // compared.
  if (a.type != b.type || a.dims != b.dims || a.fields != b.fields || a.elements.size() != b.elements.size()) {
    return false;
  }
  // Nested values are compared recursively, in order, before the value's own bytes.
  for (std::size_t i = 0; i < a.elements.size(); ++i) {
    if (!sameValue(a.elements[i], b.elements[i])) return false;
  }
  const bool doubles = a.type == abi::kDouble || a.type == abi::kComplexDouble || a.type == abi::kSparseDouble ||
                       a.type == abi::kSparseComplexDouble;
  // Types other than double compare raw bytes; double types compare element by element through
  // sameDouble, so NaN equals NaN.
  if (!doubles) return a.bytes == b.bytes;
  // Equal byte lengths give equal element counts, so the loop cannot index past the end of y.
  if (a.bytes.size() != b.bytes.size()) return false;
  const std::vector<double> x = a.doubles();
  const std::vector<double> y = b.doubles();
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!sameDouble(x[i], y[i])) return false;
  }
  return true;
}

std::string describeValue(const standin::Value& v) {
  std::string s = "class " + std::to_string(v.type) + " dims";
  for (std::uint64_t d : v.dims) s += " " + std::to_string(d);
  if (!v.bytes.empty()) s += " bytes";
  // At most the first 512 bytes are printed, as two hex digits each, with a space before every
  // group of eight.
  for (std::size_t i = 0; i < v.bytes.size() && i < 512; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", v.bytes[i]);
    s += (i % 8 == 0 ? " " : "") + std::string(hex);
  }
  if (!v.elements.empty()) s += " {" + std::to_string(v.elements.size()) + " elements}";
  return s;
}

}  // namespace fuzz
