// The window's 60 Hz retrace: ticks on a fixed grid of real time, whatever the monitor's
// rate, so that a fade step (two retraces) lasts 1/30 s everywhere.
#pragma once

#include <chrono>
#include <cstdint>

namespace gfx::window {

class RetraceClock {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RetraceClock(Clock::time_point start) : start_(start) {}

  // When a retrace wait begun at `now` ends. Consecutive waits keep to the grid even
  // when one of them ends a little late (a slow present); after a gap of more than a
  // frame (an idle reader, a stalled machine) the wait ends at the next tick after `now`,
  // as the hardware's would, instead of rushing through the ticks missed.
  Clock::time_point nextRetrace(Clock::time_point now);

  // The number of the last tick at or before `now`; tick 0 is the start.
  std::int64_t tickAt(Clock::time_point now) const;
  Clock::time_point tickTime(std::int64_t tick) const;

 private:
  Clock::time_point start_;
  std::int64_t lastWaited_ = 0;
};

}  // namespace gfx::window
