// Golden traces: the whole conversation of each built MEX file with the host,
// pinned line by line. For each case the file is loaded afresh and the
// stand-in host records one object's life (create, one call, destroy): every
// lookup and data operation with its arguments and answers, every libmex call
// and what each callback received (standin/trace.hpp). The record must equal
// traces/<deliverable>.<case>.trace (line ends LF or CRLF).
//
// A small MEX file that talks to the host by hand (trace_fixture.cpp) shows
// that the pinned trace catches a misreading of the contract: written
// correctly it reproduces armpose's trace of a good call; each of its
// deliberate mistakes breaks it.
//
//   golden_trace_test <traces> <armpose> <armvelmap> <armik_core> <armframes_core> <armikpath_core> <fixture>...   compare
//   golden_trace_test --update <traces> <armpose> <armvelmap> <armik_core> <armframes_core> <armikpath_core>       rewrite
//
// The second form is the build target update-traces; review the rewritten
// files with `git diff tests/gateway/traces` before committing them.
#include <matlab/host_abi.hpp>
#include <standin/host.hpp>
#include <standin/loader.hpp>
#include <standin/trace.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

namespace abi = matlab::abi;
using standin::HostArray;
using standin::Value;

using Lines = std::vector<std::string>;

struct Options {
  std::string traces;                  // the folder of golden traces
  std::vector<std::string> mexFiles;   // armpose, armvelmap, armik_core, armframes_core, armikpath_core
  std::vector<std::string> fixtures;   // correct first, then one per mistake
};
Options gOptions;

const char* const kDeliverables[] = {"armpose", "armvelmap", "armik_core", "armframes_core", "armikpath_core"};

struct Case {
  const char* name;
  std::vector<Value> inputs;
  std::int32_t firstCount;
  std::int32_t slots;
};

const std::vector<Case>& cases() {
  static const std::vector<double> q{0.1, -0.4, 0.9, 0.3, 1.2, -2.0};
  static const std::vector<Case> all{
      {"good", {standin::doubles({6, 1}, q)}, 1, 1},
      {"no-input", {}, 1, 1},
      {"no-output-slot", {standin::doubles({6, 1}, q)}, 0, 0},
      {"non-double", {standin::numeric<float>(abi::kSingle, {6, 1}, {0.1f, -0.4f, 0.9f, 0.3f, 1.2f, -2.0f})}, 1, 1},
      {"missing-element", {standin::doubles({1, 6}, q)}, 1, 1},
      {"two-slots", {standin::doubles({6, 1}, q)}, 2, 2},
  };
  return all;
}

// armik_core's: the 4×4 pose of T(1:3,1:4) (row by row) and the last row
// [0 0 0 1], column-major as the host stores it; transposed, its
// transpose.
Value pose4x4(const std::vector<double>& rowByRow, bool transposed = false) {
  std::vector<double> entries(rowByRow);
  entries.insert(entries.end(), {0, 0, 0, 1});
  std::vector<double> columns;
  for (std::size_t c = 0; c < 4; ++c)
    for (std::size_t r = 0; r < 4; ++r) columns.push_back(transposed ? entries[c * 4 + r] : entries[r * 4 + c]);
  return standin::doubles({4, 4}, columns);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;

const std::vector<Case>& armikCases() {
  // armpose([0.1; -0.4; 0.3; 0.2; 0.5; -0.6]), to the last bit.
  static const std::vector<double> T{
      0.5490889722519167,   0.48319936288465776,  0.6819235120299013,   0.4681705893302326,
      -0.26819653438515106, 0.8746485480568335,   -0.40380754862417784, -0.06266906546466347,
      -0.7915629599059877,  0.038836749219445355, 0.6098522668769361,   0.7959102521469844};
  static const std::vector<Case> all{
      {"good", {pose4x4(T)}, 1, 1},
      {"unreachable", {pose4x4({1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0.5})}, 1, 1},
      {"not-rotation", {pose4x4({2, 0, 0, 0.2, 0, 2, 0, 0.1, 0, 0, 2, 0.5})}, 1, 1},
      {"two-outputs", {pose4x4(T), standin::doubles({6, 1}, {0.1, -0.4, 0.3, 0.2, 0.5, -0.6})}, 2, 2},
      {"q0-row", {pose4x4(T), standin::doubles({1, 6}, {0.1, -0.4, 0.3, 0.2, 0.5, -0.6})}, 1, 1},
      {"transposed", {pose4x4(T, true)}, 1, 1},
      {"too-small", {standin::doubles({3, 3}, std::vector<double>(9, 0.0))}, 1, 1},
      {"non-double", {standin::numeric<float>(abi::kSingle, {4, 4}, std::vector<float>(16, 0.f))}, 1, 1},
      {"too-many-inputs", {pose4x4(T), standin::doubles({6, 1}, std::vector<double>(6, 0.0)),
                           standin::doubles({6, 1}, std::vector<double>(6, -1.0)),
                           standin::doubles({6, 1}, std::vector<double>(6, 1.0))}, 1, 1},
      // lim: joint 6 over two turns, q0 empty; then a lim refused by value.
      {"limits", {pose4x4(T), standin::doubles({0, 0}, {}),
                  standin::doubles({6, 2}, {-kInf, -kInf, -kInf, -kInf, -kInf, -2 * kPi,
                                            kInf, kInf, kInf, kInf, kInf, 2 * kPi})}, 2, 2},
      {"bad-limits", {pose4x4(T), standin::doubles({0, 0}, {}),
                      standin::doubles({6, 2}, {-1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1})}, 1, 1},
  };
  return all;
}

// armikpath_core's: the pose of armik's good case twice, side by side, from
// q0 with all four outputs; a gap; a page refused by value.
const std::vector<Case>& armikpathCases() {
  static const std::vector<double> T{
      0.5490889722519167,   0.48319936288465776,  0.6819235120299013,   0.4681705893302326,
      -0.26819653438515106, 0.8746485480568335,   -0.40380754862417784, -0.06266906546466347,
      -0.7915629599059877,  0.038836749219445355, 0.6098522668769361,   0.7959102521469844};
  auto pages = [](std::initializer_list<Value> poses) {
    std::vector<double> v;
    for (const Value& p : poses) {
      const std::vector<double> d = p.doubles();
      v.insert(v.end(), d.begin(), d.end());
    }
    return standin::doubles({4, 4 * poses.size()}, v);
  };
  static const std::vector<Case> all{
      {"path", {pages({pose4x4(T), pose4x4(T)}), standin::doubles({1, 1}, {2}),
                standin::doubles({6, 1}, {0.1, -0.4, 0.3, 0.2, 0.5, -0.6})}, 4, 4},
      {"gap", {pages({pose4x4(T), pose4x4({1, 0, 0, 3, 0, 1, 0, 0, 0, 0, 1, 0.5})}), standin::doubles({1, 1}, {2})},
       3, 3},
      {"page-not-rotation", {pages({pose4x4(T), pose4x4({2, 0, 0, 0.2, 0, 2, 0, 0.1, 0, 0, 2, 0.5})}),
                             standin::doubles({1, 1}, {2})}, 1, 1},
  };
  return all;
}

// armframes_core reads its angles as armpose does: the same cases, its
// result one array of three dimensions.
const std::vector<Case>& casesOf(std::size_t deliverable) {
  return deliverable == 4 ? armikpathCases() : deliverable == 2 ? armikCases() : cases();
}

// The record of one object's life in a freshly loaded `mexFile`.
Lines record(const std::string& mexFile, const Case& c) {
  std::vector<HostArray> held;
  std::vector<abi::ArrayImpl*> raw;
  for (const Value& v : c.inputs) {
    held.push_back(HostArray::make(v));
    raw.push_back(held.back().get());
  }
  standin::reset();
  standin::MexFile mex(mexFile);
  standin::startTrace();
  mex.create();
  if (mex.object() != nullptr) {
    mex.call(c.firstCount, c.slots, raw);
    mex.destroy();
  }
  return standin::stopTrace();
}

std::string goldenPath(const std::string& deliverable, const Case& c) {
  return gOptions.traces + "/" + deliverable + "." + c.name + ".trace";
}

// The file's lines without their line ends; `found` is false when it cannot
// be read.
Lines readLines(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  Lines lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Empty when equal; otherwise the first line that differs.
std::string firstDifference(const Lines& expected, const Lines& actual) {
  for (std::size_t i = 0; i < expected.size() || i < actual.size(); ++i) {
    const std::string e = i < expected.size() ? expected[i] : "(end of trace)";
    const std::string a = i < actual.size() ? actual[i] : "(end of trace)";
    if (e != a) return "line " + std::to_string(i + 1) + ":\n  pinned: " + e + "\n  actual: " + a;
  }
  return {};
}

std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// armik's solutions are polished with the platform's cosine, sine and
// arctangent, so their last bits are the math library's: the traces pin the
// ones of the library they were written with (glibc). Elsewhere the bits of
// every value armik writes are left out of the comparison (everything else,
// the shapes and the order of the writes included, still is), and the
// golden-poses test holds the values to Linux's within its tolerance.
#if defined(__GLIBC__)
constexpr bool kSolverBitsAreThePinnedOnes = true;
#else
constexpr bool kSolverBitsAreThePinnedOnes = false;
#endif

Lines withoutWrittenBits(Lines lines) {
  const std::string write = "95 referenceAssign(";
  for (std::string& line : lines) {
    // 95 referenceAssign(R13, 3, c008f3ef8592b714) -> 0: the third argument.
    if (line.compare(0, write.size(), write) != 0) continue;
    const std::size_t close = line.find(')');
    const std::size_t bits = line.rfind(", ", close) + 2;
    line.replace(bits, close - bits, "<bits>");
  }
  return lines;
}

TEST(GoldenTrace, EveryCaseOfEachDeliverableMatchesItsPinnedTrace) {
  for (std::size_t d = 0; d < gOptions.mexFiles.size(); ++d) {
    const std::string name = kDeliverables[d];
    const bool solverBits = (name == "armik_core" || name == "armikpath_core") && !kSolverBitsAreThePinnedOnes;
    for (const Case& c : casesOf(d)) {
      SCOPED_TRACE(std::string(kDeliverables[d]) + " " + c.name);
      bool found = false;
      Lines pinned = readLines(goldenPath(kDeliverables[d], c), found);
      ASSERT_TRUE(found) << goldenPath(kDeliverables[d], c) << " is missing (build the target update-traces)";
      Lines actual = record(gOptions.mexFiles[d], c);
      if (solverBits) {
        pinned = withoutWrittenBits(pinned);
        actual = withoutWrittenBits(actual);
      }
      EXPECT_EQ(firstDifference(pinned, actual), "") << "whole record:\n" << joined(actual);
    }
  }
}

// The fixture's traces of armpose's good call and of a call with a
// non-double input: the correct variant (first) equals the pinned traces,
// every deliberate mistake differs from at least one of them.
TEST(GoldenTrace, EveryMistakeOfTheFixtureBreaksThePinnedTrace) {
  ASSERT_GE(gOptions.fixtures.size(), 2u) << "the fixture's correct variant and its mistakes";
  const Case* road[] = {&cases()[0], &cases()[3]};  // good, non-double
  for (std::size_t i = 0; i < gOptions.fixtures.size(); ++i) {
    SCOPED_TRACE(gOptions.fixtures[i]);
    std::string caught;
    for (const Case* c : road) {
      bool found = false;
      const Lines pinned = readLines(goldenPath("armpose", *c), found);
      ASSERT_TRUE(found) << goldenPath("armpose", *c);
      const std::string difference = firstDifference(pinned, record(gOptions.fixtures[i], *c));
      if (i == 0) {
        EXPECT_EQ(difference, "") << c->name;
      }
      if (caught.empty() && !difference.empty()) caught = std::string(c->name) + ", " + difference;
    }
    if (i != 0) {
      EXPECT_NE(caught, "") << "the mistake went unnoticed";
      std::cout << gOptions.fixtures[i] << ": caught in " << caught << "\n";
    }
  }
}

int update() {
  for (std::size_t d = 0; d < gOptions.mexFiles.size(); ++d) {
    for (const Case& c : casesOf(d)) {
      const std::string path = goldenPath(kDeliverables[d], c);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << joined(record(gOptions.mexFiles[d], c));
      if (!out) {
        std::cerr << "cannot write " << path << "\n";
        return 1;
      }
      std::cout << "wrote " << path << "\n";
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool updating = !args.empty() && args.front() == "--update";
  if (updating) args.erase(args.begin());
  if (args.size() < 6 || (updating && args.size() != 6)) {
    std::cerr << "usage: " << argv[0]
              << " [--update] <traces folder> <armpose> <armvelmap> <armik_core> <armframes_core> <armikpath_core> [<fixture>...]\n";
    return 64;
  }
  gOptions.traces = args[0];
  gOptions.mexFiles = {args[1], args[2], args[3], args[4], args[5]};
  gOptions.fixtures.assign(args.begin() + 6, args.end());
  return updating ? update() : RUN_ALL_TESTS();
}
