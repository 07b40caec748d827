#include "threads/interrupt.hpp"

#include <atomic>
#include <csignal>
#include <mutex>

namespace brevantis::threads::interrupt {
namespace {

std::atomic<bool> g_flag{false};
std::atomic<PendingInterruptProbe> g_probe{nullptr};
std::mutex g_mutex;
int g_holders = 0;
bool g_installed = false;
struct sigaction g_previous {};

// Async-signal-safe: an atomic store and sigaction. The previous handler is
// put back at once, so a second interrupt during the same run reaches it.
extern "C" void on_interrupt(int) {
  g_flag.store(true, std::memory_order_relaxed);
  sigaction(SIGINT, &g_previous, nullptr);
}

}  // namespace

InterruptScope::InterruptScope() {
  {
    std::lock_guard lock(g_mutex);
    if (g_holders++ > 0) return;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    g_installed = sigaction(SIGINT, &action, &g_previous) == 0;
    if (!g_installed) return;
  }
  // Outside the lock: the probe may run the interpreter's own handler.
  const PendingInterruptProbe probe = g_probe.load(std::memory_order_acquire);
  if (probe != nullptr && probe()) g_flag.store(true, std::memory_order_relaxed);
}

InterruptScope::~InterruptScope() {
  std::lock_guard lock(g_mutex);
  if (--g_holders > 0) return;
  if (g_installed) sigaction(SIGINT, &g_previous, nullptr);
  g_installed = false;
  g_flag.store(false, std::memory_order_relaxed);
}

bool InterruptScope::installed() const {
  std::lock_guard lock(g_mutex);
  return g_installed;
}

void acknowledge() {
  std::lock_guard lock(g_mutex);
  if (g_holders == 0) g_flag.store(false, std::memory_order_relaxed);
}

bool requested() { return g_flag.load(std::memory_order_relaxed); }

void set_pending_interrupt_probe(PendingInterruptProbe probe) { g_probe.store(probe, std::memory_order_release); }

void raise_for_testing() { g_flag.store(true, std::memory_order_relaxed); }

}  // namespace brevantis::threads::interrupt
