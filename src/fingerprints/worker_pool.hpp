#pragma once

// Helper threads kept from one bulk run to the next: a run starts no
// threads once the pool has grown to its size, and each helper finds the
// per-thread buffers it grew in earlier runs.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace brevantis::fingerprints::worker_pool {

// Runs `work(k)` for every k below `workers`, k = 0 on the calling thread,
// and returns when all have returned. `work` must not throw. One run at a
// time uses the kept helpers; a run that finds them busy (another thread's
// run, or a run started from inside a worker) and a run wider than the pool
// keeps get threads of their own for the call. Fails with the system's
// text when a thread cannot be started; the workers already running are
// waited for first.
std::expected<void, std::string> run(size_t workers, const std::function<void(size_t)>& work);

// Kept helpers woken since the process began: a run wakes only the helpers
// it uses.
size_t helper_wakeups();

// The most helpers the pool keeps between runs.
inline constexpr size_t kKeptHelpers = 63;

}  // namespace brevantis::fingerprints::worker_pool
