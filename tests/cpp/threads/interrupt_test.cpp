#include <gtest/gtest.h>

#include "threads/interrupt.hpp"

namespace brevantis::threads::interrupt {
namespace {

int g_asked = 0;
bool g_pending = false;

bool probe() {
  ++g_asked;
  return g_pending;
}

// An interrupt that the previous handler noted just before the first run took
// the handler is asked for once, and stops that run as its own would.
TEST(Interrupt, TheFirstRunAsksForAnInterruptThatCameJustBefore) {
  set_pending_interrupt_probe(&probe);
  for (const bool pending : {false, true}) {
    g_asked = 0;
    g_pending = pending;
    {
      InterruptScope outer;
      ASSERT_TRUE(outer.installed());
      InterruptScope nested;
      EXPECT_EQ(requested(), pending);
    }
    EXPECT_EQ(g_asked, 1);
    EXPECT_FALSE(requested());
  }
  set_pending_interrupt_probe(nullptr);
}

}  // namespace
}  // namespace brevantis::threads::interrupt
