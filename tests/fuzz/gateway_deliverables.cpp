#include "gateway_deliverables.hpp"

#include <armik_errors.hpp>
#include <armkin/jacobian.hpp>
#include <armkin/joint_limits.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/joint_vector.hpp>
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
#ifndef ARMKIN_FUZZ_ARMIK
#error "ARMKIN_FUZZ_ARMIK (the MEX file of armik's core, armik_core) must be defined by the build"
#endif

namespace fuzz {

namespace abi = matlab::abi;

namespace {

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
  if (v.numel() == 0) return "Can't index into an empty array.";
  if (v.dims.size() > 2) return "Not enough indices provided.";
  if (v.dims[0] < rows || v.dims[1] < columns) return "Array index is invalid.";
  return nullptr;
}

// Rows 1 to 6 of column 1, as readJointVector reads them (mex/joint_vector_input.hpp).
armkin::JointVector jointVector(const standin::Value& v) {
  const std::vector<double> x = v.doubles();
  return armkin::JointVector{x[0], x[1], x[2], x[3], x[4], x[5]};
}

// Slots the function leaves alone keep the adapter's default array.
void addUntouchedSlots(Answer& a, std::int32_t slots) {
  for (std::int32_t i = static_cast<std::int32_t>(a.outputs.size()); i < slots; ++i) {
    a.outputs.push_back(standin::doubles({0, 0}, {}));
  }
}

// R = f(q), q in rows 1 to 6 of column 1 of a real full double array; the
// host's messages in the order it meets the faults (mex/kinematics_gateway.hpp).
template <int N, armkin::Matrix<N> (*compute)(const armkin::JointVector&) noexcept>
Answer expectKinematics(const std::vector<standin::Value>& inputs, std::int32_t slots) {
  if (inputs.empty()) return failure("ArgumentList index out of range.");
  if (const char* m = unreadable(inputs[0], 6, 1)) return failure(m);
  if (slots < 1) return failure("ArgumentList index out of range.");
  const armkin::Matrix<N> m = compute(jointVector(inputs[0]));
  std::vector<double> columnMajor;
  for (int c = 1; c <= N; ++c) {
    for (int r = 1; r <= N; ++r) columnMajor.push_back(m(r, c));
  }
  Answer a;
  a.outputs.push_back(standin::doubles({std::uint64_t(N), std::uint64_t(N)}, columnMajor));
  addUntouchedSlots(a, slots);
  return a;
}

Answer refusal(const armkin::mex::ArmikError& e) {
  Answer a = failure("");
  a.message = std::string("armik: ") + e.message;
  a.identifier = e.identifier;
  return a;
}

Answer formRefusal(const char* identifier, const char* form, const std::string& what) {
  return refusal(armkin::mex::formError(identifier, form, what.c_str()));
}

// Why armik_core refuses `v` as `name` (T: 4-by-4; q0: six elements, a
// column or a row) with `form`, in the order it reads: the class, then the
// first element it lacks, then one it has but must not; an empty Answer
// (not failed) when it takes it.
Answer formOf(const standin::Value& v, const char* name, const char* form, bool reference) {
  const std::string n(name);
  if (v.type != abi::kDouble) return formRefusal(armkin::mex::kArmikBadClass, form, n + " is not a real double array");
  if (v.numel() == 0) return formRefusal(armkin::mex::kArmikBadSize, form, n + " is empty");
  if (v.dims.size() > 2) return formRefusal(armkin::mex::kArmikBadSize, form, n + " has more than two dimensions");
  const std::uint64_t rows = v.dims[0], columns = v.dims[1];
  auto lacks = [&](std::uint64_t r, std::uint64_t c) {
    return formRefusal(armkin::mex::kArmikBadSize, form,
                       n + " has no element " + n + "(" + std::to_string(r) + "," + std::to_string(c) + ")");
  };
  if (!reference) {
    for (std::uint64_t r = 1; r <= 4; ++r) {
      for (std::uint64_t c = 1; c <= 4; ++c) {
        if (r > rows || c > columns) return lacks(r, c);
      }
    }
    if (rows > 4) return formRefusal(armkin::mex::kArmikBadSize, form, "T has more than 4 rows");
    if (columns > 4) return formRefusal(armkin::mex::kArmikBadSize, form, "T has more than 4 columns");
    return Answer{};
  }
  if (rows >= 2) {  // a column
    if (rows < 6) return lacks(rows + 1, 1);
    if (rows > 6) return formRefusal(armkin::mex::kArmikBadSize, form, "q0 has more than 6 rows");
    if (columns > 1) return formRefusal(armkin::mex::kArmikBadSize, form, "q0 has more than one column");
    return Answer{};
  }
  if (columns < 6) return lacks(1, columns + 1);
  if (columns > 6) return formRefusal(armkin::mex::kArmikBadSize, form, "q0 has more than 6 columns");
  return Answer{};
}

// Why armik_core refuses `v` as lim (6-by-2, read row by row), as formOf
// says for T and q0.
Answer limitsFormOf(const standin::Value& v) {
  const char* form = armkin::mex::kLimitsForm;
  if (v.type != abi::kDouble) {
    return formRefusal(armkin::mex::kArmikBadClass, form, "lim is not a real double array");
  }
  if (v.numel() == 0) return formRefusal(armkin::mex::kArmikBadSize, form, "lim is empty");
  if (v.dims.size() > 2) return formRefusal(armkin::mex::kArmikBadSize, form, "lim has more than two dimensions");
  const std::uint64_t rows = v.dims[0], columns = v.dims[1];
  for (std::uint64_t r = 1; r <= 6; ++r) {
    for (std::uint64_t c = 1; c <= 2; ++c) {
      if (r > rows || c > columns) {
        return formRefusal(armkin::mex::kArmikBadSize, form,
                           "lim has no element lim(" + std::to_string(r) + "," + std::to_string(c) + ")");
      }
    }
  }
  if (rows > 6) return formRefusal(armkin::mex::kArmikBadSize, form, "lim has more than 6 rows");
  if (columns > 2) return formRefusal(armkin::mex::kArmikBadSize, form, "lim has more than 2 columns");
  return Answer{};
}

// Q = armik_core(T[, q0[, lim]]), [Q, err] = armik_core(...), in
// mex/armik_core.cpp's order: the number of inputs, T's form and its last
// row, q0's form (an empty double q0 is none), lim's form, the values
// (armik_errors.hpp), then the output slot.
Answer expectArmik(const std::vector<standin::Value>& inputs, std::int32_t slots) {
  const std::size_t count = inputs.size();
  if (count < 1 || count > 3) return refusal(armkin::mex::inputCountError(static_cast<int>(count)));
  if (Answer a = formOf(inputs[0], "T", armkin::mex::kPoseForm, false); a.failed) return a;
  const std::vector<double> t = inputs[0].doubles();
  armkin::PoseMatrix T;
  for (int r = 1; r <= 4; ++r) {
    for (int c = 1; c <= 4; ++c) T(r, c) = t[std::uint64_t(c - 1) * 4 + std::uint64_t(r - 1)];
  }
  if (const armkin::mex::ArmikError e = armkin::mex::lastRowError(T); e.identifier != nullptr) return refusal(e);
  const bool withReference = count >= 2 && !(inputs[1].type == abi::kDouble && inputs[1].numel() == 0);
  armkin::JointVector q0;
  if (withReference) {
    if (Answer a = formOf(inputs[1], "q0", armkin::mex::kReferenceForm, true); a.failed) return a;
    q0 = jointVector(inputs[1]);
  }
  armkin::JointLimits limits = armkin::unlimited();
  if (count == 3) {
    if (Answer a = limitsFormOf(inputs[2]); a.failed) return a;
    const std::vector<double> b = inputs[2].doubles();
    for (std::size_t j = 0; j < 6; ++j) {
      limits.lower[j] = b[j];
      limits.upper[j] = b[6 + j];
    }
  }
  const armkin::mex::ArmikError refused =
      armkin::mex::refusal(T, withReference ? &q0 : nullptr, count == 3 ? &limits : nullptr);
  if (refused.identifier != nullptr) return refusal(refused);
  if (slots < 1) return failure("ArgumentList index out of range.");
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
  if (slots >= 2) a.outputs.push_back(standin::doubles({1, solutions}, err));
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
    "|armkin:armik:badLimits\\|armik: lim\\([1-6],:\\) is \\[[-+.e0-9NaInf]+ [-+.e0-9NaInf]+\\](: a bound is NaN; "
    "each bound is a number, or a row \\[-Inf Inf\\]\\.|: lower is above upper\\.|, half-infinite: a joint is "
    "either limited on both sides or \\[-Inf Inf\\]\\.|: a bound lies beyond 1e4 rad\\.|: it spans [-+.e0-9]+ rad, "
    "more than 4\\*pi \\(12\\.6\\): at most two turns per limited joint\\.)"
    "|armkin:armik:(badClass|badSize|badLastRow)\\|armik: (T must be a 4-by-4 real double matrix with last row "
    "\\[0 0 0 1\\]; (T is not a real double array|T has no element T\\([1-4],[1-4]\\)|T has more than 4 (rows|columns)"
    "|T is empty|T has more than two dimensions|T\\(4,:\\) is \\[[-+.e0-9NaInf]+( [-+.e0-9NaInf]+){3}\\])"
    "|q0 must be a real double vector of 6 joint angles, or \\[\\]; (q0 is not a real double array"
    "|q0 has no element q0\\([1-6],[1-6]\\)|q0 has more than (6 rows|one column|6 columns)|q0 is empty"
    "|q0 has more than two dimensions)"
    "|lim must be a 6-by-2 real double matrix \\[lower upper\\] in radians; (lim is not a real double array"
    "|lim has no element lim\\([1-6],[1-2]\\)|lim has more than (6 rows|2 columns)|lim is empty"
    "|lim has more than two dimensions))\\.";

bool sameDouble(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

const std::vector<Deliverable>& deliverables() {
  static const std::vector<Deliverable> table{
      {"armpose", ARMKIN_FUZZ_ARMPOSE, kHostMessages, nullptr, 1,
       &expectKinematics<4, armkin::computeEndEffectorPose>},
      {"armvelmap", ARMKIN_FUZZ_ARMVELMAP, kHostMessages, nullptr, 1,
       &expectKinematics<6, armkin::computeGeometricJacobian>},
      {"armik_core", ARMKIN_FUZZ_ARMIK, kHostMessages, kArmikErrors, 2, &expectArmik},
  };
  return table;
}

bool isDocumentedError(const Deliverable& d, const std::string& message, const std::string& identifier) {
  if (identifier.empty()) return std::find(d.messages.begin(), d.messages.end(), message) != d.messages.end();
  if (d.ownErrors == nullptr) return false;
  static std::map<const char*, std::regex> compiled;  // one pattern a deliverable
  auto it = compiled.find(d.ownErrors);
  if (it == compiled.end()) it = compiled.emplace(d.ownErrors, std::regex(d.ownErrors)).first;
  return std::regex_match(identifier + "|" + message, it->second);
}

bool isHostStatusMessage(const std::string& message) {
  static const std::regex pattern(
      "|Array index is invalid\\.|Not enough indices provided\\.|Too many indices provided\\."
      "|Data type mismatch\\.|Array type mismatch\\.|Can't index into an empty array\\."
      "|The specified feature is not supported\\.|Not enough memory available to support the request\\."
      "|System Error\\.|Array operation failed with error code [0-9]+\\.");
  return std::regex_match(message, pattern);
}

bool sameValue(const standin::Value& a, const standin::Value& b) {
  if (a.type != b.type || a.dims != b.dims || a.fields != b.fields || a.elements.size() != b.elements.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.elements.size(); ++i) {
    if (!sameValue(a.elements[i], b.elements[i])) return false;
  }
  const bool doubles = a.type == abi::kDouble || a.type == abi::kComplexDouble || a.type == abi::kSparseDouble ||
                       a.type == abi::kSparseComplexDouble;
  if (!doubles) return a.bytes == b.bytes;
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
  for (std::size_t i = 0; i < v.bytes.size() && i < 512; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", v.bytes[i]);
    s += (i % 8 == 0 ? " " : "") + std::string(hex);
  }
  if (!v.elements.empty()) s += " {" + std::to_string(v.elements.size()) + " elements}";
  return s;
}

}  // namespace fuzz
