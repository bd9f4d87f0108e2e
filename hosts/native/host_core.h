// What every part of the host core shares: the interrupt, polled on the calling thread only,
// and the exception that carries it out to the C interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "correlation_tests.h"

namespace cumulon_host {

// Thrown by a poll whose callback asked to stop; the C interface turns it into
// CUMULON_HOST_INTERRUPTED.
struct Interrupted {};

// The host's interrupt callback, or nothing: a poll made off the calling thread (a worker of
// the matrix) has no callback, since the host may only be asked from the thread it called on.
class InterruptPoll {
 public:
  InterruptPoll() = default;
  InterruptPoll(cumulon_interrupt_fn fn, void *context) : fn_(fn), context_(context) {}
  void operator()() const {
    if (fn_ != nullptr && fn_(context_) != 0) throw Interrupted{};
  }

 private:
  cumulon_interrupt_fn fn_ = nullptr;
  void *context_ = nullptr;
};

// How many elements a long pass works through between two polls.
constexpr std::size_t kPollEvery = std::size_t{1} << 22;

}  // namespace cumulon_host
