// The host's threads. The libraries are single-threaded and keep no state, so the host splits
// one call's work into parts (prediction points, sample partitions), one call per part, each
// on one thread; the parts' results land in fixed places, so every thread count gives the
// same bits.
#pragma once

#include <cstddef>
#include <functional>

namespace depreport {

// The cores this process may run on (its affinity mask), at least 1.
unsigned usableCores();

// Sets up, once, what every thread the program starts takes from the process: a small
// stack, and under an address-space limit few malloc arenas. runParts calls it; so does
// the analysis before anything else starts a thread (the rank layout's second sort, the
// host core's tests).
void prepareThreads();

// Runs work(part) for every part in [0, parts) on at most `threads` threads, the calling
// thread among them, and returns when all are done; the first exception a part throws is
// rethrown here (the other parts still finish). Threads that cannot be started are done
// without: the parts then run on those that did (at least the calling thread).
void runParts(std::size_t parts, unsigned threads, const std::function<void(std::size_t)> &work);

// [begin, end) of part `part` when `count` items are split into `parts` nearly equal runs.
struct Range {
  std::size_t begin, end;
};
Range partRange(std::size_t count, std::size_t parts, std::size_t part);

}  // namespace depreport
