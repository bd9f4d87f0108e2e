// Captures what the code under test writes to the process's standard output and standard
// error, byte for byte, at the file-descriptor level (so printf from any library counts).
#pragma once

#include <functional>
#include <string>

namespace testsupport {

struct Captured {
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs fn with stdout and stderr redirected to temporary files and returns their bytes.
// Not re-entrant and not for concurrent use: it swaps the process-wide descriptors.
Captured captureStreams(const std::function<void()> &fn);

}  // namespace testsupport
