#pragma once

// The process-wide interrupt flag of long-running computations. While at
// least one run holds an `InterruptScope`, the interrupt signal sets the
// flag and hands the signal's handling back to the handler that was
// installed before, so a second interrupt reaches it (the host
// interpreter's, for instance). The last scope to end restores that handler
// and clears the flag; overlapping runs on several threads therefore never
// leave the handler replaced or swallow an interrupt another run still
// needs to see.

namespace brevantis::support {

// Read by the computations at their check points.
bool interrupt_requested();

class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

  // False when the handler could not be installed; the scope then holds
  // nothing and its end changes nothing.
  bool installed() const { return installed_; }

 private:
  bool installed_ = false;
};

}  // namespace brevantis::support
