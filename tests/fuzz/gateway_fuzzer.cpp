// gateway_fuzzer — libFuzzer harness: every MATLAB-edition deliverable
// through the stand-in host, in process. The fuzz bytes decode into one
// host call (gateway_input.hpp); gateway_call.hpp lists the properties
// checked. A broken property prints the call and aborts, which libFuzzer
// keeps as a finding.
//
//   gateway_fuzzer [libFuzzer options] [corpus folders or files]
#include "gateway_call.hpp"
#include "gateway_deliverables.hpp"
#include "gateway_input.hpp"

#include <standin/loader.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Loaded once with their objects made: the modules' coverage counters are
// registered before the first input runs.
std::vector<std::unique_ptr<standin::MexFile>>& loaded() {
  static std::vector<std::unique_ptr<standin::MexFile>> files;
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loaded() = fuzz::loadDeliverables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::GatewayInput input = fuzz::decode(data, size, fuzz::deliverables().size());
  const fuzz::Deliverable& d = fuzz::deliverables()[input.deliverable];
  const std::string broken = fuzz::checkCall(d, *loaded()[input.deliverable], input);
  if (!broken.empty()) {
    std::fprintf(stderr, "gateway_fuzzer: property broken by %s\n%s", fuzz::describeCall(d, input).c_str(),
                 broken.c_str());
    std::abort();
  }
  return 0;
}
