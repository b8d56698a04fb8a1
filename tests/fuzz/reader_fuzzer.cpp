// reader_fuzzer — libFuzzer harness: mexrun's call reader and evaluator on
// arbitrary bytes as the CALL text. Every text must end as one of mexrun's
// three answers to a call:
//   - a result (exit 0): read and evaluated, every argument made into a
//     host array that reads back and prints; a call to a deliverable then
//     returns its outputs or its error (exit 1) cleanly;
//   - a refused call (exit 64): a ParseError (read or evaluation), or an
//     argument the host has no class for (std::invalid_argument);
// never another exception, a crash or a sanitizer report. Allocation is
// bounded: the arguments hold at most the call's budget of elements, and
// libFuzzer's -malloc_limit_mb and -rss_limit_mb hold (see CMakeLists.txt;
// the fuzz build lowers the per-value bound so that runs stay short).
#include "gateway_call.hpp"
#include "gateway_deliverables.hpp"

#include <call_parser.hpp>
#include <host_value.hpp>
#include <output_format.hpp>
#include <parse_error_report.hpp>
#include <value_conversion.hpp>
#include <standin/host.hpp>
#include <standin/loader.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Printing a result is part of a result, but the formatter's cost grows
// with the elements: larger arrays are only read back.
constexpr std::uint64_t kMaxPrinted = 4096;

std::vector<std::unique_ptr<standin::MexFile>>& loaded() {
  static std::vector<std::unique_ptr<standin::MexFile>> files;
  return files;
}

[[noreturn]] void broken(std::string_view text, const std::string& what) {
  std::fprintf(stderr, "reader_fuzzer: %s\ncall: %.*s\n", what.c_str(), int(text.size()), text.data());
  std::abort();
}

void run(std::string_view text) {
  mexrun::Call call;
  try {
    call = mexrun::parseCall(text);
  } catch (const mexrun::ParseError& e) {
    if (e.column() < 1 || e.column() > text.size() + 1) broken(text, "column out of the text: " + std::to_string(e.column()));
    (void)mexrun::describeParseError(text, e);  // what mexrun prints for it
    return;                                     // exit 64
  }
  // What the call holds stays within the call's budget, whatever the
  // memory limit of the run would let through.
  std::uint64_t held = 0;
  for (const mexrun::Value& v : call.arguments) held += mexrun::heldElements(v);
  if (held > mexrun::kMaxCallElements) broken(text, "the arguments hold " + std::to_string(held) + " elements");
  const standin::Live before = standin::live();
  {
    std::vector<standin::HostArray> inputs;
    std::vector<standin::ArrayImpl*> handles;
    for (const mexrun::Value& v : call.arguments) {
      try {
        inputs.push_back(standin::HostArray::make(mexrun::toHostValue(v)));
      } catch (const std::invalid_argument&) {
        return;  // exit 64
      }
      handles.push_back(inputs.back().get());
      const standin::Value stored = inputs.back().read();
      if (stored.numel() <= kMaxPrinted) {
        (void)mexrun::formatOutput("in", stored, false);
        (void)mexrun::formatOutput("in", stored, true);
      }
    }
    for (std::size_t i = 0; i < fuzz::deliverables().size(); ++i) {
      if (call.function != fuzz::deliverables()[i].name) continue;
      const standin::HostReport r = loaded()[i]->call(handles, 1);
      if (!r.succeeded() && !r.failedCleanly()) broken(text, "neither a result nor an error: exit 2");
    }
  }
  const standin::Live after = standin::live();
  if (after.arrays != before.arrays) broken(text, "host arrays left alive");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loaded() = fuzz::loadDeliverables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    run(text);
  } catch (const std::exception& e) {
    broken(text, std::string("exception ") + e.what());
  }
  return 0;
}
