// Scratch sizes at the edge of the platform's size type, through the cores with a recording
// allocator. A request whose byte count the size type can express must be made for exactly
// that count; one it cannot express (a 32-bit host meets these with counts far below 2^31)
// must never be made, wrapped, but fail its stage as a refused request does. On a 64-bit
// build every count here is expressible and the allocator refuses the large ones instead, so
// both builds end in the same documented outcome.
//
// A plain program, no test framework, so that it also runs in the 32-bit Windows build under
// wine, the one build where the overflowing sizes exist. Exit status 0: all checks passed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "capture.h"
#include "kreg.h"
#include "scratch.h"

namespace {

int failures = 0;

void check(bool ok, const std::string &what) {
  if (!ok) {
    ++failures;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  }
}

// The byte count of `count` elements of `bytes` each, when the size type holds it.
bool expressible(std::uint64_t count, std::uint64_t bytes, std::uint64_t &product) {
  product = count * bytes;  // both below 2^32: exact in 64 bits
  return product <= std::numeric_limits<std::size_t>::max();
}

// Grants requests from malloc up to 1 MiB each and 64 MiB in all, refuses larger ones, and
// records every request and how many blocks are still out.
struct Recorder {
  std::vector<std::uint64_t> requests;
  std::size_t total = 0;
  long live = 0;

  static void *take(Recorder &r, std::size_t bytes) {
    r.requests.push_back(bytes);
    if (bytes > (1u << 20) || r.total + bytes > (64u << 20)) return nullptr;
    void *b = std::malloc(bytes);
    if (b != nullptr) {
      r.total += bytes;
      ++r.live;
    }
    return b;
  }
  static void give(Recorder &r, void *block) {
    --r.live;
    std::free(block);
  }
  // Both libraries take the one allocator interface (common/scratch.h).
  common::Allocator allocator() {
    return {[](std::size_t b, void *c) { return take(*static_cast<Recorder *>(c), b); },
            [](void *p, void *c) { give(*static_cast<Recorder *>(c), p); }, this};
  }
};

void kregSizes() {
  const std::uint64_t ptr = sizeof(double *), dbl = sizeof(double);
  struct Case {
    const char *what;
    std::int32_t n, ndim, npred;
    const char *message;
    // The request that meets the limit: count and element size, and its place in the order.
    std::uint64_t count, element;
    std::size_t index;
  };
  const Case cases[] = {
      {"training pointer array", 1 << 30, 1, 0, "Memory allocation failed for X in kreg \n",
       1u << 30, ptr, 0},
      {"prediction pointer array", 0, 1, 1 << 30,
       "Memory allocation failed for XPRED in kreg \n", 1u << 30, ptr, 0},
      {"one training row", 1, 1 << 29, 1, "Memory allocation failed for X[] in kreg \n",
       1u << 29, dbl, 2},
      {"one prediction row", 0, 1 << 29, 1, "Memory allocation failed for XPRED[] in kreg \n",
       1u << 29, dbl, 1},
      {"INT32_MAX coordinates", 1, INT32_MAX, 0, "Memory allocation failed for X[] in kreg \n",
       INT32_MAX, dbl, 1},
  };
  for (const Case &c : cases) {
    Recorder rec;
    const common::Allocator alloc = rec.allocator();
    double untouched = -3.5;
    // No host vector is read before the scratch is complete: null pointers stand for data
    // that could not exist at these sizes.
    const auto streams = testsupport::captureStreams([&] {
      smoothel::kregCore(nullptr, nullptr, nullptr, &untouched, c.n, c.ndim, c.npred, 1, 1.0,
                         alloc);
    });
    const std::string what = std::string("kreg, ") + c.what;
    check(streams.err == c.message, what + ": message " + streams.err);
    check(streams.out.empty(), what + ": nothing on the console");
    check(untouched == -3.5, what + ": ypred untouched");
    check(rec.live == 0, what + ": every block released");
    std::uint64_t bytes = 0;
    if (expressible(c.count, c.element, bytes))
      check(rec.requests.size() == c.index + 1 && rec.requests[c.index] == bytes,
            what + ": the exact byte count requested, and nothing after it");
    else
      check(rec.requests.size() == c.index, what + ": the inexpressible size never requested");
  }

  // All rows together must be expressible as well: 2^16 rows of 2^14 coordinates are 2^33
  // bytes. A 32-bit build refuses before the first row; a 64-bit one obtains rows until the
  // recorder refuses. Both fail the row stage and release everything.
  Recorder rec;
  const common::Allocator alloc = rec.allocator();
  const auto streams = testsupport::captureStreams([&] {
    smoothel::kregCore(nullptr, nullptr, nullptr, nullptr, 1 << 16, 1 << 14, 0, 1, 1.0, alloc);
  });
  check(streams.err == "Memory allocation failed for X[] in kreg \n",
        "kreg, all rows: message " + streams.err);
  check(rec.live == 0, "kreg, all rows: every block released");
  std::uint64_t all = 0;
  if (!expressible(std::uint64_t{1} << 16, (std::uint64_t{1} << 14) * dbl, all))
    check(rec.requests.size() == 1, "kreg, all rows: no row requested");
}

void cumulonSizes() {
  // The generic scratch: a count whose bytes do not fit is refused without a request.
  {
    Recorder rec;
    const common::Allocator alloc = rec.allocator();
    const std::size_t tooMany = std::numeric_limits<std::size_t>::max() / sizeof(std::int32_t) + 1;
    cumulon_core::Scratch<std::int32_t> s(alloc, tooMany);
    check(!s && rec.requests.empty(), "scratch: an inexpressible count is never requested");
  }
  // rho_EC's row is a Scratch<std::int32_t> of n counts, tau_EC's merge blocks two more:
  // at n = 2^30 and above their bytes do not fit a 32-bit size type.
  {
    Recorder rec;
    const common::Allocator alloc = rec.allocator();
    const std::size_t n = std::size_t{1} << 30;
    cumulon_core::Scratch<std::int32_t> s(alloc, n);
    std::uint64_t bytes = 0;
    if (expressible(n, sizeof(std::int32_t), bytes))
      check(!s && rec.requests.size() == 1 && rec.requests[0] == bytes,
            "scratch of 2^30 counts: the exact byte count requested");
    else
      check(!s && rec.requests.empty(), "scratch of 2^30 counts: never requested");
  }
}

}  // namespace

int main() {
  std::printf("size type of %u bits\n", static_cast<unsigned>(8 * sizeof(std::size_t)));
  kregSizes();
  cumulonSizes();
  std::printf("%s\n", failures == 0 ? "all size checks passed" : "size checks FAILED");
  return failures == 0 ? 0 : 1;
}
