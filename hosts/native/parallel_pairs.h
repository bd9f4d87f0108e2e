// Tasks 0 .. count - 1 on up to `threads` threads, the calling thread one of them: each task
// is taken once, from a shared counter, so the work spreads however long each task takes.
#pragma once

#include <cstddef>
#include <functional>

#include "host_core.h"

namespace cumulon_host {

// task(i, poll): poll is the host's interrupt on the calling thread and nothing elsewhere.
// The calling thread polls between its tasks. The first exception a task throws (or the
// interrupt) stops the others taking new tasks and is rethrown once every thread has been
// joined; a thread that cannot be started throws std::system_error the same way.
void parallelTasks(std::size_t count, int threads, const InterruptPoll &poll,
                   const std::function<void(std::size_t, const InterruptPoll &)> &task);

}  // namespace cumulon_host
