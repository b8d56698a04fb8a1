// The oct-files' gateway in an embedded Octave interpreter: what a session
// cannot be made to do on demand. Memory runs out at each allocation of a
// call in turn, and a body throws each kind of exception; every failure
// must come out as one Octave error with the right identifier and text,
// never as an exception of the gateway's, and Octave's own exceptions pass
// through untouched.
#include "octave_gateway.hpp"

#include <armkin/jacobian.hpp>
#include <armkin/pose.hpp>

#include <octave/interpreter.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

// The functions of armpose.cpp and armvelmap.cpp, linked in.
octave_value_list Farmpose(const octave_value_list& args, int nargout);
octave_value_list Farmvelmap(const octave_value_list& args, int nargout);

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

TEST(OctaveGatewayTest, MemoryRunningOutAtAnyAllocationIsOneErrorWithAnEmptyIdentifier) {
  const octave_value_list args = ovl(column(0.25));
  raisedBy([&] { Farmvelmap(args, 1); });  // what Octave sets up on a first call
  int failures = 0;
  for (long k = 0;; ++k) {
    SCOPED_TRACE(k);
    const long before = live;
    bool injected = false;
    {
      failAfter = k;
      const Raised r = raisedBy([&] { Farmvelmap(args, 1); });
      injected = failAfter < 0;
      failAfter = -1;
      if (injected) {
        ++failures;
        EXPECT_TRUE(r.raised);
        EXPECT_EQ(r.identifier, "");
        EXPECT_EQ(r.message, "armvelmap: Not enough memory available to support the request.");
      } else {  // the call made fewer than k + 1 allocations
        EXPECT_FALSE(r.raised) << r.message;
      }
    }
    EXPECT_EQ(live, before) << "blocks left behind by the call";
    if (!injected) break;
  }
  // The result's storage, its array and the value list at least.
  EXPECT_GE(failures, 3);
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
