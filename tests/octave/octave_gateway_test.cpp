// The oct-files' gateway in an embedded Octave interpreter: what a session
// cannot be made to do on demand. Memory runs out at each allocation of a
// call in turn, and a body throws each kind of exception; every failure
// must come out as one Octave error with the right identifier and text,
// never as an exception of the gateway's, and Octave's own exceptions pass
// through untouched.
#include "octave_gateway.hpp"

#include <armkin/jacobian.hpp>
#include <armkin/joint_solutions.hpp>
#include <armkin/pose.hpp>

#include <octave/interpreter.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

// The functions of armpose.cpp, armvelmap.cpp and armik_core.cpp (armik's
// compiled core, whose errors say "armik: "), linked in.
octave_value_list Farmpose(const octave_value_list& args, int nargout);
octave_value_list Farmvelmap(const octave_value_list& args, int nargout);
octave_value_list Farmik_core(const octave_value_list& args, int nargout);

// Every operator new of the process, Octave's included, counts down to an
// injected failure: when failAfter reaches 0 the allocation throws
// std::bad_alloc, once. live counts the blocks not yet given back, so a
// call that leaks shows without the leak checker, which Octave's own
// interpreter keeps busy at exit.
namespace {
long failAfter = -1;
long live = 0;

void* allocate(std::size_t size) {
  if (failAfter >= 0 && failAfter-- == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    ++live;
    return p;
  }
  throw std::bad_alloc();
}

void release(void* p) noexcept {
  if (p != nullptr) --live;
  std::free(p);
}
}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

// One interpreter for the whole run: Octave's error call needs one.
class Interpreter : public ::testing::Environment {
 public:
  void SetUp() override {
    interpreter_ = new octave::interpreter;
    interpreter_->read_site_files(false);
    interpreter_->read_init_files(false);
    interpreter_->initialize_history(false);
    ASSERT_EQ(interpreter_->execute(), 0);
  }
  void TearDown() override {
    delete interpreter_;
  }

 private:
  octave::interpreter* interpreter_ = nullptr;
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new Interpreter);

struct Raised {
  bool raised = false;
  std::string identifier;
  std::string message;
};

// The Octave error a call raised; any other exception fails the test.
template <typename Call>
Raised raisedBy(Call&& call) {
  Raised r;
  try {
    call();
  } catch (const octave::execution_exception& e) {
    r = Raised{true, e.identifier(), e.message()};
  }
  return r;
}

octave_value column(double first) {
  ColumnVector q(6, 0.0);
  q(0) = first;
  return octave_value(q);
}

// The 4×4 pose as Octave holds it.
octave_value poseValue(const armkin::PoseMatrix& T) {
  Matrix m(4, 4);
  for (int r = 1; r <= 4; ++r)
    for (int c = 1; c <= 4; ++c) m(r - 1, c - 1) = T(r, c);
  return octave_value(m);
}

// A pose with 16 distinct solutions, and angles near one of them.
const armkin::JointVector kQ16{-1.00457, -2.74036, -2.66662, 2.43163, -3.14105, 1.69599};
const armkin::JointVector kNearQ16{-1.0, -2.7, -2.7, 2.4, -3.1, 1.7};

octave_value jointValue(const armkin::JointVector& q) {
  ColumnVector v(6);
  const double angles[] = {q.q1, q.q2, q.q3, q.q4, q.q5, q.q6};
  for (int k = 0; k < 6; ++k) v(k) = angles[k];
  return octave_value(v);
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <int N>
void expectSameEntries(const octave_value& got, const armkin::Matrix<N>& want) {
  ASSERT_TRUE(got.is_real_matrix());
  ASSERT_EQ(got.rows(), N);
  ASSERT_EQ(got.columns(), N);
  const Matrix m = got.matrix_value();
  for (int r = 1; r <= N; ++r) {
    for (int c = 1; c <= N; ++c) {
      const double entry = want(r, c);
      EXPECT_EQ(std::memcmp(m.data() + (c - 1) * N + (r - 1), &entry, sizeof entry), 0) << r << ", " << c;
    }
  }
}

TEST(OctaveGatewayTest, TheResultComesBackWithOrWithoutAnOutputAsked) {
  const armkin::JointVector q{0.25};
  for (int nargout : {0, 1}) {
    SCOPED_TRACE(nargout);
    const octave_value_list pose = Farmpose(ovl(column(0.25)), nargout);
    ASSERT_EQ(pose.length(), 1);
    expectSameEntries(pose(0), armkin::computeEndEffectorPose(q));
    const octave_value_list velmap = Farmvelmap(ovl(column(0.25)), nargout);
    ASSERT_EQ(velmap.length(), 1);
    expectSameEntries(velmap(0), armkin::computeGeometricJacobian(q));
  }
}

// armik_core's Q (and err) are the solver's answer bit for bit, Q 6×K and err
// 1×K, err only with two outputs asked for; whatever the solver answers.
TEST(OctaveGatewayTest, ArmikGivesTheSolversAnswerAndErrOnlyWithTwoOutputs) {
  const armkin::PoseMatrix T = armkin::computeEndEffectorPose(kQ16);
  for (const bool withReference : {false, true}) {
    const armkin::JointSolutions s =
        withReference ? armkin::computeJointSolutions(T, kNearQ16) : armkin::computeJointSolutions(T);
    const octave_value_list args =
        withReference ? ovl(poseValue(T), jointValue(kNearQ16)) : ovl(poseValue(T));
    for (int nargout : {0, 1, 2}) {
      SCOPED_TRACE(::testing::Message() << "q0 " << withReference << ", nargout " << nargout);
      const octave_value_list out = Farmik_core(args, nargout);
      ASSERT_EQ(out.length(), nargout == 2 ? 2 : 1);
      ASSERT_TRUE(out(0).is_real_matrix());
      ASSERT_EQ(out(0).rows(), 6);
      ASSERT_EQ(out(0).columns(), s.count);
      const Matrix Q = out(0).matrix_value();
      for (int k = 0; k < s.count; ++k) {
        const armkin::JointVector& q = s.q[std::size_t(k)];
        const double angles[] = {q.q1, q.q2, q.q3, q.q4, q.q5, q.q6};
        for (int r = 0; r < 6; ++r) EXPECT_TRUE(sameBits(Q(r, k), angles[r])) << r << ", " << k;
      }
      if (nargout == 2) {
        ASSERT_TRUE(out(1).is_real_matrix());
        ASSERT_EQ(out(1).rows(), 1);
        ASSERT_EQ(out(1).columns(), s.count);
        const Matrix err = out(1).matrix_value();
        for (int k = 0; k < s.count; ++k) EXPECT_TRUE(sameBits(err(0, k), s.residual[std::size_t(k)])) << k;
      }
    }
  }
}

TEST(OctaveGatewayTest, MemoryRunningOutAtAnyAllocationIsOneErrorWithAnEmptyIdentifier) {
  struct Case {
    const char* name;
    octave_value_list (*function)(const octave_value_list&, int);
    octave_value_list args;
    int nargout;
    int allocations;  // at least: the results' storage, their arrays and the value list
  };
  const armkin::PoseMatrix T = armkin::computeEndEffectorPose(kQ16);
  const Case cases[] = {
      {"armvelmap", Farmvelmap, ovl(column(0.25)), 1, 3},
      {"armik", Farmik_core, ovl(poseValue(T), jointValue(kNearQ16)), 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raisedBy([&] { c.function(c.args, c.nargout); });  // what Octave sets up on a first call
    int failures = 0;
    for (long k = 0;; ++k) {
      SCOPED_TRACE(k);
      const long before = live;
      bool injected = false;
      {
        failAfter = k;
        const Raised r = raisedBy([&] { c.function(c.args, c.nargout); });
        injected = failAfter < 0;
        failAfter = -1;
        if (injected) {
          ++failures;
          EXPECT_TRUE(r.raised);
          EXPECT_EQ(r.identifier, "");
          EXPECT_EQ(r.message, std::string(c.name) + ": Not enough memory available to support the request.");
        } else {  // the call made fewer than k + 1 allocations
          EXPECT_FALSE(r.raised) << r.message;
        }
      }
      EXPECT_EQ(live, before) << "blocks left behind by the call";
      if (!injected) break;
    }
    EXPECT_GE(failures, c.allocations);
  }
}

TEST(OctaveGatewayTest, EveryExceptionOfABodyIsTranslatedOnce) {
  struct Case {
    const char* name;
    void (*body)();
    const char* identifier;
    const char* message;
  };
  const Case cases[] = {
      {"a failure of its own", [] { throw armkin::octfile::Failure{"armkin:f:what", "the text"}; }, "armkin:f:what",
       "f: the text"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "", "f: Not enough memory available to support the request."},
      {"a std::exception", [] { throw std::runtime_error("the host gave up"); }, "", "f: the host gave up"},
      {"anything else", [] { throw 42; }, "", "f: Unknown exception thrown."},
      // An error Octave raised keeps its own identifier and text.
      {"an Octave error", [] { error_with_id("Octave:some-id", "Octave's own text"); }, "Octave:some-id",
       "Octave's own text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Raised r = raisedBy([&] {
      armkin::octfile::answer("f", [&]() -> octave_value {
        c.body();
        return octave_value();
      });
    });
    EXPECT_TRUE(r.raised);
    EXPECT_EQ(r.identifier, c.identifier);
    EXPECT_EQ(r.message, c.message);
  }
  // An interrupt is not a failure of the function's: it goes on as it is.
  EXPECT_THROW(armkin::octfile::answer("f", []() -> octave_value { throw octave::interrupt_exception(); }),
               octave::interrupt_exception);
}

}  // namespace
