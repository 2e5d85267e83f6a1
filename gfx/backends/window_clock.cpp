#include "gfx/backends/window_clock.h"

#include "gfx/gfx.h"

namespace gfx::window {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

}  // namespace

RetraceClock::Clock::time_point RetraceClock::tickTime(std::int64_t tick) const {
  // Whole seconds and the ticks within one apart, so that the sum never overflows and
  // the grid never drifts by rounding.
  const std::int64_t seconds = tick / kRetraceHz;
  const std::int64_t within = tick % kRetraceHz;
  return start_ + std::chrono::seconds(seconds) + std::chrono::nanoseconds(within * kNanosPerSecond / kRetraceHz);
}

std::int64_t RetraceClock::tickAt(Clock::time_point now) const {
  const std::int64_t nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
  if (nanos < 0) return -1;
  std::int64_t tick = nanos / kNanosPerSecond * kRetraceHz + (nanos % kNanosPerSecond) * kRetraceHz / kNanosPerSecond;
  // The division above rounds down; the grid's own rounding may put a tick a nanosecond later.
  while (tickTime(tick) > now) --tick;
  while (tickTime(tick + 1) <= now) ++tick;
  return tick;
}

RetraceClock::Clock::time_point RetraceClock::nextRetrace(Clock::time_point now) {
  if (now >= tickTime(lastWaited_ + 2)) {
    lastWaited_ = tickAt(now) + 1;
  } else {
    ++lastWaited_;
  }
  return tickTime(lastWaited_);
}

}  // namespace gfx::window
