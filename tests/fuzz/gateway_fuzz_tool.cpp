// gateway_fuzz_tool — the gateway harness's inputs outside libFuzzer.
//
//   gateway_fuzz_tool encode OUTDIR < LINES
//       Each line "NAME|SLOTS|FIRST|FAULT-KIND|OPERATION|CALL-NUMBER|STATUS|CALL"
//       becomes the file OUTDIR/NAME holding those bytes (gateway_input.hpp);
//       CALL is read as mexrun reads it, e.g. armpose(zeros(6,1)), and its
//       function picks the deliverable. Lines starting with # are skipped.
//   gateway_fuzz_tool octave FILE...
//       For each file, the same inputs with as many output slots as the
//       function fills (armik 2, the others 1) and no fault:
//       "FILE|FUNCTION|OUTPUTS|ARGS|ANSWER", ARGS an Octave cell array
//       expression building the inputs (helpers in octave_replay.py),
//       ANSWER what the MATLAB edition answered through the stand-in host,
//       "error|MESSAGE|IDENTIFIER" or "ok" followed by
//       "|CLASS|DIMS|HEX ..." for each output, DIMS every dimension
//       (4x4x7), the elements column-major;
//       "FILE|skip|WHY" for inputs Octave has no class for (complex
//       integers).
#include "gateway_call.hpp"
#include "gateway_deliverables.hpp"
#include "gateway_input.hpp"

#include <call_parser.hpp>
#include <host_value.hpp>
#include <matlab/host_abi.hpp>
#include <standin/host.hpp>
#include <standin/loader.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace abi = matlab::abi;

// Splits at most parts - 1 times, so the last field keeps any later separators: split("a|b|c",
// '|', 2) gives {"a", "b|c"}. With fewer separators the result is shorter: "a|b" asked for 8 parts
// gives two fields.
std::vector<std::string> split(const std::string& line, char sep, std::size_t parts) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (out.size() + 1 < parts) {
    const std::size_t bar = line.find(sep, start);
    if (bar == std::string::npos) break;
    out.push_back(line.substr(start, bar - start));
    start = bar + 1;
  }
  out.push_back(line.substr(start));
  return out;
}

// Reads spec lines from standard input and writes one encoded file per line; a bad line is
// reported on stderr and makes the exit status 1 without stopping the later lines.
int encode(const std::string& dir) {
  std::string line;
  int status = 0;
  while (std::getline(std::cin, line)) {
    if (line.empty() || line[0] == '#') continue;
    // Eight parts at most, so a bar inside the CALL text stays in the eighth field.
    const std::vector<std::string> f = split(line, '|', 8);
    if (f.size() != 8) {
      std::cerr << "encode: not 8 fields: " << line << '\n';
      status = 1;
      continue;
    }
    fuzz::GatewayInput g;
    // The numeric fields go straight into the input; FAULT-KIND is the enumerator's number, 0
    // none, 1 status, 2 missing, 3 unshare.
    g.slots = std::stoi(f[1]);
    g.firstCount = std::stoi(f[2]);
    g.fault.kind = static_cast<fuzz::FaultKind>(std::stoi(f[3]));
    g.fault.operation = std::stoi(f[4]);
    g.fault.call = std::stoull(f[5]);
    g.fault.status = std::stoi(f[6]);
    bool known = false;
    try {
      // Parsing the call and turning its arguments into host values may throw; either failure
      // skips the line.
      const mexrun::Call call = mexrun::parseCall(f[7]);
      // The deliverable is the table entry whose name is the call's function; with no match
      // `known` stays false and the line is refused below.
      for (std::size_t i = 0; i < fuzz::deliverables().size(); ++i) {
        if (call.function == fuzz::deliverables()[i].name) {
          g.deliverable = i;
          known = true;
        }
      }
      for (const mexrun::Value& v : call.arguments) g.inputs.push_back(mexrun::toHostValue(v));
    } catch (const std::exception& e) {
      std::cerr << "encode: " << f[0] << ": " << e.what() << '\n';
      status = 1;
      continue;
    }
    // fuzz::encode refuses values the fuzz bytes cannot express, such as a dimension above 8 or
    // too many elements, so such a line is reported rather than written as bytes that decode would
    // read as a different call.
    const std::optional<std::vector<std::uint8_t>> bytes = known ? fuzz::encode(g) : std::nullopt;
    if (!bytes) {
      std::cerr << "encode: " << f[0] << ": not a deliverable, or beyond the fuzz input's bounds\n";
      status = 1;
      continue;
    }
    // The file is named by the first field, holds exactly the encoded bytes and replaces any file
    // of that name, since the stream opens truncating.
    std::ofstream(dir + "/" + f[0], std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                           std::streamsize(bytes->size()));
  }
  return status;
}

// The bytes as decimals in brackets for the Octave helpers: {0, 255} gives "[0 255]".
std::string list(const std::vector<unsigned char>& bytes) {
  std::string s = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) s += (i ? " " : "") + std::to_string(bytes[i]);
  return s + "]";
}

// Dimensions in the same bracketed form: {4, 4, 7} gives "[4 4 7]".
std::string dimsText(const std::vector<std::uint64_t>& dims) {
  std::string s = "[";
  for (std::size_t i = 0; i < dims.size(); ++i) s += (i ? " " : "") + std::to_string(dims[i]);
  return s + "]";
}

// An Octave expression for `v`, with the helpers of octave_replay.py; empty
// when Octave has no such class.
std::string octaveValue(const standin::Value& v) {
  // Class names indexed by class code; only the non-container codes up to kUInt64 other than
  // kMatlabString index this table.
  static const char* const real[] = {"logical", "char", "", "double", "single", "int8", "uint8", "int16",
                                     "uint16", "int32", "uint32", "int64", "uint64"};
  const std::string dims = dimsText(v.dims);
  const std::string bytes = list(v.bytes);
  if (v.type <= abi::kUInt64 && v.type != abi::kMatlabString) {
    return std::string("num_(") + bytes + ", '" + real[v.type] + "', " + dims + ")";
  }
  switch (v.type) {
    case abi::kComplexDouble: return "cpx_(" + bytes + ", 'double', " + dims + ")";
    case abi::kComplexSingle: return "cpx_(" + bytes + ", 'single', " + dims + ")";
    // A sparse value is written only with exactly two dimensions; otherwise the empty result makes
    // the whole file skipped.
    case abi::kSparseDouble: return v.dims.size() == 2 ? "sparse(num_(" + bytes + ", 'double', " + dims + "))" : "";
    case abi::kSparseLogical: return v.dims.size() == 2 ? "sparse(num_(" + bytes + ", 'logical', " + dims + "))" : "";
    case abi::kSparseComplexDouble:
      return v.dims.size() == 2 ? "sparse(cpx_(" + bytes + ", 'double', " + dims + "))" : "";
    case abi::kCell:
    // Elements are written recursively in stored order; one element Octave cannot express empties
    // the whole container, and so the whole argument list.
    case abi::kStruct: {
      std::string elements = "{";
      for (std::size_t i = 0; i < v.elements.size(); ++i) {
        const std::string e = octaveValue(v.elements[i]);
        if (e.empty()) return "";
        elements += (i ? ", " : "") + e;
      }
      elements += "}";
      if (v.type == abi::kCell) return "cel_(" + elements + ", " + dims + ")";
      std::string fields = "{";
      // Field names become quoted strings: fields f1 and f2 give {'f1', 'f2'}.
      for (std::size_t i = 0; i < v.fields.size(); ++i) fields += (i ? ", '" : "'") + v.fields[i] + "'";
      return "str_(" + fields + "}, " + elements + ", " + dims + ")";
    }
    default: return "";
  }
}

// Each double's bits as 16 lowercase hex digits, space separated, so outputs compare exactly, NaN
// payloads and signed zeros included: 1.0 gives 3ff0000000000000.
std::string hexOf(const std::vector<double>& values) {
  std::string s;
  for (double x : values) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(b));
    s += (s.empty() ? "" : " ") + std::string(hex);
  }
  return s;
}

// Decodes each file, then replaces its slots, first count and fault with fixed ones, so the answer
// printed is the undisturbed call Octave replays.
int octave(int argc, char** argv) {
  // Loaded once for all files and indexed like deliverables().
  const auto files = fuzz::loadDeliverables();
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Any byte string decodes, so every file yields some call; the deliverable index is already
    // reduced modulo the table size.
    fuzz::GatewayInput g = fuzz::decode(bytes.data(), bytes.size(), fuzz::deliverables().size());
    const fuzz::Deliverable& d = fuzz::deliverables()[g.deliverable];
    g.slots = d.outputs;
    g.firstCount = 1;
    g.fault = fuzz::Fault{};
    std::string args = "{";
    for (std::size_t k = 0; k < g.inputs.size(); ++k) {
      // As the host stores it: the dimensions normalised.
      const std::string e = octaveValue(standin::HostArray::make(g.inputs[k]).read());
      if (e.empty()) {
        args.clear();
        break;
      }
      args += (k ? ", " : "") + e;
    }
    if (args.empty()) {
      std::cout << argv[i] << "|skip|an input class Octave lacks\n";
      continue;
    }
    args += "}";
    fuzz::Answer answer;
    // checkCall fills `answer` and returns the text of any broken property; a broken one is
    // reported on stderr and sets status 1, but the line is still printed.
    const std::string broken = fuzz::checkCall(d, *files[g.deliverable], g, &answer);
    if (!broken.empty()) {
      std::cerr << argv[i] << ": " << broken;
      status = 1;
    }
    std::cout << argv[i] << '|' << d.name << '|' << d.outputs << '|' << args << '|';
    if (answer.failed) {
      std::cout << "error|" << answer.message << '|' << answer.identifier << '\n';
    } else {
      std::cout << "ok";
      for (const standin::Value& out : answer.outputs) {
        // Only double is named; every other output class prints as "other".
        std::cout << '|' << (out.type == abi::kDouble ? "double" : "other") << '|';
        // Dimensions joined with x: {4, 4, 7} prints as 4x4x7.
        for (std::size_t k = 0; k < out.dims.size(); ++k) std::cout << (k ? "x" : "") << out.dims[k];
        std::cout << '|' << hexOf(out.doubles());
      }
      std::cout << '\n';
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // With no argument the mode is empty and falls through to the usage message.
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "encode" && argc == 3) return encode(argv[2]);
  if (mode == "octave") return octave(argc, argv);
  std::cerr << "usage: gateway_fuzz_tool encode OUTDIR < LINES | gateway_fuzz_tool octave FILE...\n";
  // 64 is the sysexits usage-error code.
  return 64;
}
