// The host interface layer in-process, where a built MEX file cannot show
// the fault: the translation of every kind of exception, the status mapping
// type by type, and memory running out at each of the layer's and the
// gateway's own allocations.
#include "host_fixture.hpp"

#include "kinematics_gateway.hpp"

#include <armkin/pose.hpp>
#include <matlab/data/array_exception.hpp>
#include <matlab/data/array_factory.hpp>
#include <matlab/data/typed_array.hpp>
#include <matlab/data/detail/status.hpp>
#include <matlab/engine/exception.hpp>
#include <matlab/exception.hpp>
#include <matlab/mex/argument_list.hpp>
#include <standin/host.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace host_test {
namespace {

using matlab::data::ExceptionType;
using matlab::data::detail::ArrayException;

// Exercises the host interface layer by running one call or one object creation at a time through
// the fixture and checking what the host saw. Each test installs a function as the call's
// behaviour with setBehaviour, runs it through callAdapter, and reads the returned Call: output
// and error callbacks, message, identifier, problems, the operation trace and allocation counts.
// Tests that install a behaviour put nullptr back at their end, so no test leaves its behaviour
// for the next one. The thrower table and gRow are shared between the translation tests; the
// status tests call the data layer's throw functions directly, and the argument-list test builds
// lists by hand.
std::string describe(const Call& c) {
  std::string s = "outputs " + std::to_string(c.outputCallbacks) + ", errors " +
                  std::to_string(c.errorCallbacks) + " \"" + c.message + "\" [" + c.identifier + "]";
  for (const std::string& p : c.problems) s += "; " + p;
  return s;
}

// ---------------------------------------------------------------------------
// Failure translation
// ---------------------------------------------------------------------------

// Classes whose matlab::Exception, std::exception and engine::Exception
// sides give different texts, so the report shows which one was caught.
struct MatlabSide : matlab::Exception {
  const char* what() const noexcept override { return "caught as matlab::Exception"; }
};
struct StdSide : std::exception {
  const char* what() const noexcept override { return "caught as std::exception"; }
};
// Derives from both MatlabSide and StdSide, so the expected "caught as matlab::Exception" holds
// only if the handler tries matlab::Exception before std::exception.
struct MatlabAndStd : MatlabSide, StdSide {};
// The engine base gets its text through the constructor, so the row expecting the engine text pins
// engine::Exception being caught before matlab::Exception.
struct EngineAndMatlab : matlab::engine::Exception, MatlabSide {
  EngineAndMatlab() : matlab::engine::Exception("caught as matlab::engine::Exception") {}
};
// Has no base at all, so only a catch-all can take it; the report must then fall back to "Unknown
// exception thrown.".
struct Unrelated {};

// A MATLABException keeps at most 127 bytes of its identifier and 1023 of its
// message.
const std::string kLongIdentifier = "armkin:test:" + std::string(200, 'i');
// 1000 'm' then 100 'n', 1100 bytes in all: cut to 1023, it keeps every 'm' and 23 'n'. The
// identifier is 12 + 200 = 212 bytes, cut to the prefix and 115 'i'.
const std::string kLongMessage = std::string(1000, 'm') + std::string(100, 'n');
const std::string kCutIdentifier = kLongIdentifier.substr(0, 127);
const std::string kCutMessage = kLongMessage.substr(0, 1023);

// One kind of failure: a captureless lambda that throws it, and the message and identifier the
// host's error callback must receive.
struct Row {
  const char* name;
  void (*thrower)();
  const char* message;
  const char* identifier;
};
// The cut texts point into kCutMessage and kCutIdentifier, which are defined earlier in this file
// and so are initialised before this table.
const Row kRows[] = {
    {"MATLABException: message and identifier",
     [] { throw matlab::engine::MATLABException("armkin:test:failed", "A MATLAB error."); },
     "A MATLAB error.", "armkin:test:failed"},
    {"MATLABException: texts past their limits are cut",
     [] { throw matlab::engine::MATLABException(kLongIdentifier.c_str(), kLongMessage.c_str()); },
     kCutMessage.c_str(), kCutIdentifier.c_str()},
    {"engine::Exception before matlab::Exception", [] { throw EngineAndMatlab(); },
     "caught as matlab::engine::Exception", ""},
    {"engine::Exception", [] { throw matlab::engine::Exception("ArgumentList index out of range."); },
     "ArgumentList index out of range.", ""},
    {"matlab::Exception before std::exception", [] { throw MatlabAndStd(); },
     "caught as matlab::Exception", ""},
    {"array exception",
     [] { throw ArrayException<matlab::Exception, ExceptionType::ArrayTypeMismatch>("Array type mismatch."); },
     "Array type mismatch.", ""},
    {"std::exception", [] { throw std::runtime_error("A standard failure."); }, "A standard failure.", ""},
    {"std::bad_alloc", [] { throw std::bad_alloc(); }, "std::bad_alloc", ""},
    {"an int", [] { throw 7; }, "Unknown exception thrown.", ""},
    {"an unrelated class", [] { throw Unrelated(); }, "Unknown exception thrown.", ""},
};

// The behaviour lambda below captures nothing, so it reaches the row under test through this
// pointer, which the loop sets before each call.
const Row* gRow = nullptr;

TEST(ReportException, EachKindOfFailureIsReportedOnceFromTheCall) {
  setBehaviour([](matlab::mex::ArgumentList, matlab::mex::ArgumentList) { gRow->thrower(); });
  standin::HostArray input = standin::HostArray::make(standin::doubles({6, 1}, {1, 2, 3, 4, 5, 6}));
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    gRow = &row;
    // The same array passed twice, with two output slots, so the failure must be reported once,
    // however many arguments there are.
    const Call c = callAdapter({input.get(), input.get()}, 2);
    EXPECT_EQ(c.errorCallbacks, 1) << describe(c);
    EXPECT_EQ(c.outputCallbacks, 0);
    EXPECT_EQ(c.message, row.message);
    EXPECT_EQ(c.identifier, row.identifier);
    EXPECT_TRUE(c.problems.empty()) << describe(c);
  }
  // Without this, later tests would run the last row's thrower through a stale gRow.
  setBehaviour(nullptr);
}

TEST(ReportException, EachKindOfFailureIsReportedOnceFromCreation) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Creation throws this row's failure; cleared again straight after, so the plain creation
    // after the loop must succeed.
    setCreateFailure(row.thrower);
    Call c;
    const standin::Live before = standin::live();
    void* object = createObject(c);
    setCreateFailure(nullptr);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(c.errorCallbacks, 1);
    EXPECT_EQ(c.message, row.message);
    EXPECT_EQ(c.identifier, row.identifier);
    // A failed creation must leave the count of live function objects where it was.
    EXPECT_EQ(standin::live().functions, before.functions);
  }
  // After every failing row, one normal creation must give an object and no error, and it is
  // destroyed so nothing stays alive.
  Call c;
  void* object = createObject(c);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(c.errorCallbacks, 0);
  destroyObject(object);
}

// ---------------------------------------------------------------------------
// Status mapping
// ---------------------------------------------------------------------------

template <int N>
bool isType(const std::exception_ptr& e) {
  // Only the exact specialisation for N is caught; anything else, another array type included,
  // falls to the catch-all.
  try {
    std::rethrow_exception(e);
  } catch (const ArrayException<matlab::Exception, static_cast<ExceptionType>(N)>&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The exception type of the array exception in `e`, by trying every C++
// type 0..63; -1 when it is none of them.
template <int... N>
int arrayExceptionType(const std::exception_ptr& e, std::integer_sequence<int, N...>) {
  int found = -1;
  // The fold of || stops at the first N whose isType matches; the comma sets found to it. A type-9
  // exception fails 0 to 8, matches 9 and stops.
  static_cast<void>(((isType<N>(e) ? (found = N, true) : false) || ...));
  return found;
}

TEST(StatusMapping, EveryStatusRaisesItsTypeWithItsMessage) {
  struct Known {
    int code;
    const char* message;
  } known[] = {
      {1, "Array index is invalid."},
      {5, "Not enough indices provided."},
      {6, "Too many indices provided."},
      {8, "Data type mismatch."},
      {9, "Array type mismatch."},
      {19, "Not enough memory available to support the request."},
      {21, "Can't index into an empty array."},
      {22, "The specified feature is not supported."},
      {28, ""},
      {29, ""},
  };
  std::vector<std::string> ownMessages;
  // Status 0 is left out; every other status from -3 to 63 must throw something.
  for (int code = -3; code <= 63; ++code) {
    if (code == 0) continue;
    SCOPED_TRACE("status " + std::to_string(code));
    std::exception_ptr e;
    try {
      matlab::data::detail::throwIfError(code);
    } catch (...) {
      e = std::current_exception();
    }
    ASSERT_TRUE(e) << "nothing thrown";
    // Statuses with an exception type of their own; every other one, 4, 20, 48 to 50, 52 to 63 and
    // the negatives, must raise type 20 with "System Error.". Code 4 gives type 20, code 9 type 9.
    const bool ownType = (code >= 1 && code <= 3) || (code >= 5 && code <= 19) ||
                         (code >= 21 && code <= 47) || code == 51;
    EXPECT_EQ(arrayExceptionType(e, std::make_integer_sequence<int, 64>{}), ownType ? code : 20);

    std::string asMatlab;
    std::string asStd;
    // The exception is rethrown twice, as matlab::Exception and as std::exception, and both sides
    // must give the same text.
    try {
      std::rethrow_exception(e);
    } catch (const matlab::Exception& m) {
      asMatlab = m.what();
    }
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& s) {
      asStd = s.what();
    }
    EXPECT_EQ(asMatlab, asStd);
    if (!ownType) {
      EXPECT_EQ(asStd, "System Error.");
      continue;
    }
    // Listed statuses must give their fixed text; 28 and 29 give an empty one when raised through
    // throwIfError.
    bool listed = false;
    for (const Known& k : known) {
      if (k.code == code) {
        EXPECT_EQ(asStd, k.message);
        listed = true;
      }
    }
    // Each unlisted status with its own type must have a non-empty text that no earlier status in
    // the loop had.
    if (!listed) {
      EXPECT_NE(asStd, "");  // a fixed text of its own, unlike any other
      for (const std::string& m : ownMessages) EXPECT_NE(asStd, m);
      ownMessages.push_back(asStd);
    }
  }
}

TEST(StatusMapping, CallerSuppliedMessages) {
  // These two statuses carry the caller's text instead of a fixed one.
  for (int code : {28, 29}) {
    SCOPED_TRACE(code);
    try {
      matlab::data::detail::throwStatus(code, "A message of the caller's.");
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "A message of the caller's.");
    }
  }
}

// ---------------------------------------------------------------------------
// Argument lists
// ---------------------------------------------------------------------------

TEST(ArgumentList, IndexIsBoundedByTheRunNotByTheReportedSize) {
  standin::HostArray raw = standin::HostArray::make(standin::doubles({1, 1}, {1}));
  std::vector<matlab::data::Array> run;
  run.emplace_back(standin::sharedCopy(raw.get()));
  run.emplace_back(standin::sharedCopy(raw.get()));
  // length is how many arrays the list really spans and reported what size() returns. Indexing
  // must be bounded by length alone: two arrays reporting 5 refuse index 2, two reporting 0 still
  // give index 1.
  struct Case {
    const char* name;
    std::size_t length;
    std::size_t reported;
    std::size_t index;
    bool inRange;
  } cases[] = {
      {"empty run, size 0", 0, 0, 0, false},
      {"empty run reporting 3", 0, 3, 0, false},
      {"two reporting 0: index 1", 2, 0, 1, true},
      {"two reporting 5: index 2", 2, 5, 2, false},
      {"two: huge index", 2, 2, std::size_t(-1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    matlab::mex::ArgumentList list(run.data(), run.data() + c.length, c.reported);
    EXPECT_EQ(list.size(), c.reported);
    if (c.inRange) {
      // An index in range gives the run's own element, not a copy.
      EXPECT_EQ(&list[c.index], run.data() + c.index);
    } else {
      try {
        list[c.index];
        ADD_FAILURE() << "no exception";
      } catch (const matlab::engine::Exception& e) {
        EXPECT_STREQ(e.what(), "ArgumentList index out of range.");
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Arrays of three dimensions
// ---------------------------------------------------------------------------

// A 2×3×4 double array made through the factory as a matrix is, with a
// dimension list of three; element [r][c][p] written as 100p + 10c + r.
void writePages(matlab::mex::ArgumentList outputs, matlab::mex::ArgumentList) {
  matlab::data::ArrayFactory factory;
  matlab::data::TypedArray<double> pages = factory.createArray<double>({2, 3, 4});
  // Writes with all three indices, page outermost, so each element's value names its position.
  for (std::size_t p = 0; p < 4; ++p)
    for (std::size_t r = 0; r < 2; ++r)
      for (std::size_t c = 0; c < 3; ++c) pages[r][c][p] = double(100 * p + 10 * c + r);
  outputs[0] = pages;
}

// The same array, written with one index too few or one past the last page.
void writeTwoIndices(matlab::mex::ArgumentList outputs, matlab::mex::ArgumentList) {
  matlab::data::ArrayFactory factory;
  matlab::data::TypedArray<double> pages = factory.createArray<double>({2, 3, 4});
  // A two-index write into a three-dimensional array must fail with status 5's text.
  pages[1][2] = 1.0;
  outputs[0] = pages;
}
void writePastTheLastPage(matlab::mex::ArgumentList outputs, matlab::mex::ArgumentList) {
  matlab::data::ArrayFactory factory;
  matlab::data::TypedArray<double> pages = factory.createArray<double>({2, 3, 4});
  // Page index 4 is one past the last of 0 to 3 and must fail with status 1's text.
  pages[1][2][4] = 1.0;
  outputs[0] = pages;
}

TEST(ThreeDimensions, ThePagesLandColumnMajorPageAfterPage) {
  setBehaviour(&writePages);
  const Call c = callAdapter({});
  ASSERT_EQ(c.outputCallbacks, 1) << describe(c);
  EXPECT_TRUE(c.problems.empty()) << describe(c);
  const standin::Value v = c.outputs[0].read();
  EXPECT_EQ(v.dims, (std::vector<std::uint64_t>{2, 3, 4}));
  // Expected memory order: row fastest, then column, then page. Entry 2 is r 0, column 1, page 0,
  // so 10; entry 6 is page 1's first, so 100.
  std::vector<double> expected;
  for (int p = 0; p < 4; ++p)
    for (int col = 0; col < 3; ++col)
      for (int r = 0; r < 2; ++r) expected.push_back(100 * p + 10 * col + r);
  EXPECT_EQ(v.doubles(), expected);
  setBehaviour(nullptr);
}

TEST(ThreeDimensions, AnElementNeedsAllThreeIndicesWithinTheirDimensions) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    const char* message;
  } cases[] = {
      {"two indices", &writeTwoIndices, "Not enough indices provided."},
      {"page 5 of 4", &writePastTheLastPage, "Array index is invalid."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    setBehaviour(k.behaviour);
    const Call c = callAdapter({});
    EXPECT_EQ(c.outputCallbacks, 0);
    EXPECT_EQ(c.errorCallbacks, 1);
    EXPECT_EQ(c.message, k.message);
    EXPECT_TRUE(c.problems.empty()) << describe(c);
  }
  setBehaviour(nullptr);
}

// ---------------------------------------------------------------------------
// Memory running out inside the layer and the gateway
// ---------------------------------------------------------------------------

const std::vector<double> kAngles{0.1, -0.4, 0.9, 0.3, 1.2, -2.0};

void poseGateway(matlab::mex::ArgumentList outputs, matlab::mex::ArgumentList inputs) {
  // Adapts the gateway template to the behaviour signature so the pose gateway runs as the call.
  armkin::mex::runKinematicsGateway<4, armkin::computeEndEffectorPose>(outputs, inputs);
}

std::vector<double> expectedPose() {
  // The reference pose computed directly; m is indexed from 1, column by column, to match the
  // host's column-major order.
  const armkin::PoseMatrix m = armkin::computeEndEffectorPose(
      armkin::JointVector{kAngles[0], kAngles[1], kAngles[2], kAngles[3], kAngles[4], kAngles[5]});
  std::vector<double> columnMajor;
  for (int c = 1; c <= 4; ++c)
    for (int r = 1; r <= 4; ++r) columnMajor.push_back(m(r, c));
  return columnMajor;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  // Compares the bytes, so the call's result must equal the direct computation exactly, with no
  // tolerance.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// The host work of one call, operation by operation: the slot, the factory
// before the input is looked at, the view, six reads, the result array, the
// writes row by row, slot 0 taking the result (its default array given back),
// the view's copy and the factory given back as the call operator returns,
// the output callback, then the slot and the input.
TEST(HostOperations, OneCallRunsTheseOperationsInThisOrder) {
  using namespace matlab::abi;
  // The 121 operations in all: 4 before the reads, 6 reads of 5 operations each, the result array,
  // 16 writes of 5 each, then 6 at the end.
  std::vector<int> expected{kCreateDefaultArray, kCreateFactory, kGetArrayType, kCanViewAs};
  for (int k = 0; k < 6; ++k) {
    expected.insert(expected.end(), {kUnshareArray, kArrayGetReference, kReferenceAddIndex,
                                     kReferenceGetAddress, kDestroyReference});
  }
  expected.push_back(kCreateArrayWithDims);
  for (int e = 0; e < 16; ++e) {
    expected.insert(expected.end(), {kUnshareArray, kArrayGetReference, kReferenceAddIndex,
                                     kReferenceAssign, kDestroyReference});
  }
  expected.insert(expected.end(), {kDestroyArray, kDestroyArray, kDestroyFactory, kOutputCallback,
                                   kDestroyArray, kDestroyArray});

  setBehaviour(&poseGateway);
  standin::HostArray q = standin::HostArray::make(standin::doubles({6, 1}, kAngles));
  const Call c = callAdapter({q.get()});
  ASSERT_EQ(c.outputCallbacks, 1) << describe(c);
  // The whole sequence is compared, so any extra, missing or reordered host operation fails.
  EXPECT_EQ(c.trace, expected);
  setBehaviour(nullptr);
}

// A whole call allocates exactly this: the adapter its input list, one
// reference count per input, its output list, one per output slot and the
// list handed to the output callback; the call operator its dimension list,
// the result's reference count and that of the input's private copy.
TEST(Allocations, OneCallAllocatesOnlyWhatItNames) {
  setBehaviour(&poseGateway);
  standin::HostArray q = standin::HostArray::make(standin::doubles({6, 1}, kAngles));
  const Call c = callAdapter({q.get()});
  ASSERT_EQ(c.outputCallbacks, 1) << describe(c);
  EXPECT_TRUE(c.problems.empty()) << describe(c);
  EXPECT_TRUE(sameBits(c.outputs[0].read().doubles(), expectedPose()));
  EXPECT_EQ(c.callOperatorAllocations, 3);
  // The adapter's five (input list, one input's count, output list, one slot's count, callback
  // list) and the call operator's three.
  EXPECT_EQ(c.allocations, 5 + 3);
  setBehaviour(nullptr);
}

TEST(Allocations, MemoryRunningOutAtEachAllocationIsReportedAndLeavesNothing) {
  setBehaviour(&poseGateway);
  standin::HostArray q = standin::HostArray::make(standin::doubles({6, 1}, kAngles));
  standin::HostArray extra = standin::HostArray::make(standin::text("extra"));
  const Call probe = callAdapter({q.get(), extra.get()}, 2);
  ASSERT_EQ(probe.outputCallbacks, 1) << describe(probe);
  // A second input and a second slot add one allocation each: 5 + 1 + 1 + 3 = 10.
  ASSERT_EQ(probe.allocations, 5 + 1 + 1 + 3);  // one more input, one more slot
  for (std::int64_t n = 1; n <= probe.allocations; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    // The third argument makes the n-th allocation fail; each of the ten must give exactly one
    // std::bad_alloc error with no output and no problems reported.
    const Call c = callAdapter({q.get(), extra.get()}, 2, n);
    EXPECT_EQ(c.outputCallbacks, 0);
    EXPECT_EQ(c.errorCallbacks, 1);
    EXPECT_EQ(c.message, "std::bad_alloc");
    EXPECT_EQ(c.identifier, "");
    EXPECT_TRUE(c.problems.empty()) << describe(c);
    // A normal call straight after must again give the exact pose, so the failure left nothing
    // behind that breaks later calls.
    const Call again = callAdapter({q.get(), extra.get()}, 2);
    ASSERT_EQ(again.outputCallbacks, 1) << describe(again);
    EXPECT_TRUE(sameBits(again.outputs[0].read().doubles(), expectedPose()));
  }
  setBehaviour(nullptr);
}

}  // namespace
}  // namespace host_test
