#pragma once

// The process-wide interrupt flag of long runs (substructure searches and
// the other interruptible operations). The first run to start installs a
// handler for the interrupt signal; the last one to end puts the previous
// handler back and clears the flag, so overlapping runs on several threads
// never leave the handler replaced or swallow an interrupt.

namespace brevantis::threads::interrupt {

// Held for the duration of one interruptible run, or of its long part: a
// run that ends within microseconds may skip installing the handler, an
// interrupt then reaches the interpreter's own handler instead.
class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

  // False when the handler could not be installed, so an interrupt would
  // not be seen.
  bool installed() const;
};

// Whether an interrupt arrived since the first of the current runs started.
bool requested();

// Asked when the first run has taken the handler: whether an interrupt
// arrived just before, which the previous handler only noted (the
// interpreter holds such an interrupt until it next runs Python code, so the
// run would otherwise go on to its end). Asking after the handler is ours
// leaves no moment in which an interrupt is missed.
using PendingInterruptProbe = bool (*)();
void set_pending_interrupt_probe(PendingInterruptProbe probe);

// Clears the flag of an interrupt that a run acted on while no run held the
// handler (the flag was raised by hand).
void acknowledge();

// Sets the flag as the handler does (for tests of interrupted runs).
void raise_for_testing();

}  // namespace brevantis::threads::interrupt
