// A plain main for a fuzz target: runs every file named on the command line, and every file
// of every directory named there (in name order, not recursing), through the target once.
// With it a corpus is an ordinary test under any compiler, valgrind or wine. An argument
// that names nothing, or a run that finds no input at all, fails: a corpus that went missing
// must not pass as an empty one. With --reach first, each input is named on stdout and the
// target says which path it takes ("reach: ..." lines, fuzz_support.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

bool runFile(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", file.string().c_str());
    return false;
  }
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  // An exactly sized copy, so a read past the input's end is caught like the fuzzer's.
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  if (fuzzing::reachWanted()) {
    std::printf("input: %s\n", file.filename().string().c_str());
    std::fflush(stdout);
  }
  LLVMFuzzerTestOneInput(data.data(), data.size());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  std::size_t inputs = 0;
  bool ok = true;
  int first = 1;
  if (argc > 1 && std::string(argv[1]) == "--reach") {
    fuzzing::reachWanted() = true;
    first = 2;
  }
  for (int a = first; a < argc; ++a) {
    const std::filesystem::path arg(argv[a]);
    std::error_code ec;
    if (std::filesystem::is_directory(arg, ec)) {
      std::vector<std::filesystem::path> files;
      for (const auto &entry : std::filesystem::directory_iterator(arg, ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto &f : files) {
        ok = runFile(f) && ok;
        ++inputs;
      }
    } else if (std::filesystem::is_regular_file(arg, ec)) {
      ok = runFile(arg) && ok;
      ++inputs;
    } else {
      std::fprintf(stderr, "replay: no such file or directory: %s\n", argv[a]);
      ok = false;
    }
  }
  std::fprintf(stderr, "replay: %s inputs\n", std::to_string(inputs).c_str());
  return ok && inputs > 0 ? 0 : 1;
}
