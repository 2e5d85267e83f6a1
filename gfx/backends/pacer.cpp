#include "gfx/backends/pacer.h"

#include "gfx/platform.h"

namespace gfx {

PacedBackend::PacedBackend(Focus focus, IdleSleep idleSleep, Clock::time_point start)
    : clock_(start), focusRule_(focus), idleSleep_(idleSleep), focused_(focus == Focus::kAlways) {}

void PacedBackend::handleHostEvent(Display&, const InputEvent&) {}

void PacedBackend::afterInput(Display&) {}

PacedBackend::Clock::time_point PacedBackend::now() const { return Clock::now(); }

// ---- The clock and the frames ----

void PacedBackend::waitForRetrace(Display& display) {
  quietPolls_ = 0;  // a program waiting for the retrace is busy, not at rest
  const Clock::time_point retrace = clock_.nextRetrace(now());
  // Once a request to terminate has come, the fades still under way and the last one run
  // through unseen and without waiting, so that the run ends within a second.
  if (platform::terminationRequested()) return;
  sleepUntil(retrace, false);
  // The mouse is followed during fades too, as the driver's interrupt did.
  takeInput(display);
  presentIfChanged(display, clock_.tickAt(retrace));
}

void PacedBackend::pumpInput(Display& display, bool idle) {
  quietPolls_ = takeInput(display) ? 0 : quietPolls_ + 1;
  presentIfChanged(display, clock_.tickAt(now()));
  if (!idle || quietPolls_ < kQuietPollsBeforeSleep || !events_.empty() || hostQuitRequested(display) ||
      platform::terminationRequested()) {
    return;
  }
  // Nothing to do but wait: for the next event, or for the next tick when a frame is still
  // to be shown, in one sleep.
  sleepUntil(idleWakeUp(), true);
  if (takeInput(display)) quietPolls_ = 0;
  presentIfChanged(display, clock_.tickAt(now()));
}

PacedBackend::Clock::time_point PacedBackend::idleWakeUp() const {
  const Clock::time_point at = now();
  if (changed_ && !obscured_) return clock_.tickTime(clock_.tickAt(at) + 1);
  return idleSleep_ == IdleSleep::kBounded ? at + kIdleSleep : kNoDeadline;
}

void PacedBackend::presentIfChanged(Display& display, std::int64_t tick) {
  if (takeFrameChanged(display)) {
    changed_ = true;
    // The program is drawing (a fade, the pointer put somewhere): it polls a few times
    // more before it comes to rest, and none of those polls may sleep.
    quietPolls_ = 0;
  }
  // At most one frame per tick: the screen changes at the retrace, as the monitor showed it.
  if (!changed_ || obscured_ || tick <= lastPresentedTick_) return;
  lastPresentedTick_ = tick;
  changed_ = false;
  present(display);
}

// ---- Input ----

bool PacedBackend::takeInput(Display& display) {
  collectEvents(display);
  const bool handled = handlePendingEvents(display);
  afterInput(display);
  return handled;
}

bool PacedBackend::buttonHeldBack(const Display& display) const {
  if (!buttonChanged_ || !mouseDetected(display)) return false;
  if (pointerReads(display) != readsAtButtonChange_) return false;
  // A program that does not read the pointer just now does not hold up the rest for long.
  return clock_.tickAt(now()) < tickAtButtonChange_ + kButtonHoldTicks;
}

bool PacedBackend::handlePendingEvents(Display& display) {
  bool handled = false;
  while (!events_.empty()) {
    if (events_.front().kind == InputEvent::Kind::kButton && buttonHeldBack(display)) break;
    const InputEvent event = events_.front();
    events_.pop_front();
    handleEvent(display, event);
    handled = true;
  }
  return handled;
}

void PacedBackend::handleEvent(Display& display, const InputEvent& event) {
  using Kind = InputEvent::Kind;
  switch (event.kind) {
    case Kind::kKey: hostKey(display, event.code); break;
    case Kind::kExtendedKey: hostExtendedKey(display, event.code); break;
    case Kind::kPointerTo:
    case Kind::kPointerBy: {
      if (!focused_) break;  // passing over a window in the background moves nothing
      int x = event.x;
      int y = event.y;
      if (event.kind == Kind::kPointerBy) {
        hostPointerPosition(display, x, y);
        x += event.x;
        y += event.y;
      }
      hostPointerTo(display, x, y);
      notePointerPlaced(display);
      break;
    }
    case Kind::kButton:
      if (event.down && !focused_) break;  // the press went to another window
      hostButton(display, event.button, event.down);
      buttonChanged_ = true;
      readsAtButtonChange_ = pointerReads(display);
      tickAtButtonChange_ = clock_.tickAt(now());
      break;
    case Kind::kFocusGained:
      focused_ = true;
      notePointerPlaced(display);
      break;
    case Kind::kFocusLost:
      focused_ = focusRule_ == Focus::kAlways;
      // The releases of buttons held now go to another window.
      hostReleaseAllButtons(display);
      break;
    case Kind::kReleaseButtons: hostReleaseAllButtons(display); break;
    case Kind::kQuit: hostRequestQuit(display); break;
    case Kind::kHost: handleHostEvent(display, event); break;
  }
}

void PacedBackend::notePointerPlaced(const Display& display) { hostPointerPosition(display, placedX_, placedY_); }

bool PacedBackend::programMovedPointer(const Display& display, int& x, int& y) {
  hostPointerPosition(display, x, y);
  if (x == placedX_ && y == placedY_) return false;
  placedX_ = x;
  placedY_ = y;
  return true;
}

}  // namespace gfx
