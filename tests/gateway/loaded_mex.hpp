// loaded_mex.hpp — a built MEX file loaded for one test, with its function
// object made; the host's copies of a call's inputs; a one-line account of
// what the host saw in a call, and a check of the data operations it made.
#pragma once

#include <standin/host.hpp>
#include <standin/loader.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace gateway_test {

inline std::string describe(const standin::HostReport& r) {
  std::string s = "outputs " + std::to_string(r.outputCallbacks) + ", errors " +
                  std::to_string(r.errorCallbacks) + " \"" + r.message + "\" [" + r.identifier + "]";
  for (const std::string& p : r.problems) s += "; " + p;
  return s;
}

struct OperationCalls {
  int op;
  std::int64_t calls;
};

// A call's data operations were exactly these, each called so often.
inline void expectOperations(const standin::HostReport& r, std::initializer_list<OperationCalls> expected) {
  std::int64_t total = 0;
  for (const OperationCalls& e : expected) {
    EXPECT_EQ(r.delta.calls[e.op], e.calls) << "operation " << e.op;
    total += e.calls;
  }
  EXPECT_EQ(r.delta.operations(), total);
}

// Loads one MEX file for one test and makes its object; the file is unloaded
// again at the end, so each test starts with nothing looked up.
// The host's copies of a call's inputs, alive as long as this.
struct Inputs {
  std::vector<standin::HostArray> held;
  std::vector<matlab::abi::ArrayImpl*> raw;
  explicit Inputs(const std::vector<standin::Value>& values) {
    for (const standin::Value& v : values) {
      held.push_back(standin::HostArray::make(v));
      raw.push_back(held.back().get());
    }
  }
};

class Loaded {
 public:
  explicit Loaded(const std::string& path) : mex_(path) {
    const standin::HostReport created = mex_.create();
    EXPECT_TRUE(created.problems.empty() && created.errorCallbacks == 0) << describe(created);
  }
  standin::MexFile& operator*() { return mex_; }
  standin::MexFile* operator->() { return &mex_; }

 private:
  standin::MexFile mex_;
};

}  // namespace gateway_test
