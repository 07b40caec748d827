/*
 * Counts live scopes under a mutex: the one that finds the count at zero installs the SIGINT
 * handler and saves the previous action, and the last to end restores it.
 */
#include "support/interrupt.hpp"

#include <atomic>
#include <csignal>
#include <mutex>

namespace brevantis::support {
namespace {

std::atomic<bool> g_flag{false};
std::mutex g_mutex;
int g_active = 0;
struct sigaction g_saved {};

extern "C" void on_interrupt(int signal) {
  if (signal != SIGINT) return;
  g_flag.exchange(true);
  sigaction(SIGINT, &g_saved, nullptr);
}

}  // namespace

bool interrupt_requested() { return g_flag.load(std::memory_order_relaxed); }

InterruptScope::InterruptScope() {
  std::lock_guard lock(g_mutex);
  if (g_active == 0) {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    // Returns before the count rises and with installed_ still false, so the destructor does not
    // take off a scope that was never counted.
    if (sigaction(SIGINT, &action, &g_saved) != 0) return;
  }
  ++g_active;
  installed_ = true;
}

InterruptScope::~InterruptScope() {
  if (!installed_) return;
  std::lock_guard lock(g_mutex);
  if (--g_active == 0) {
    sigaction(SIGINT, &g_saved, nullptr);
    g_flag.exchange(false);
  }
}

}  // namespace brevantis::support
