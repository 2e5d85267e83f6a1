// The part of every live backend that keeps time, whatever shows the screen: the 60 Hz
// retrace clock, one queue of the host's input in its order, the hold-back that keeps a
// quick click from passing between two reads of the pointer, the quiet polls before the
// reader may sleep, and at most one frame presented per tick.
//
// A backend derives from PacedBackend and brings only its host: how to collect the host's
// events (translated into InputEvents and posted), how to sleep until a time or the host's
// next event, and how to present a frame; it is then one file and a line in CMake. Nothing
// here includes a host's headers.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

#include "gfx/backends/window_clock.h"
#include "gfx/gfx.h"

namespace gfx {

// What the host's input means to the reader, whatever the host called it.
struct InputEvent {
  enum class Kind : std::uint8_t {
    kKey,             // code: the character byte
    kExtendedKey,     // code: the BIOS scan code (the key reads as 0, then the code)
    kPointerTo,       // x, y: the screen pixel the mouse is over
    kPointerBy,       // x, y: screen pixels the mouse moved the pointer by
    kButton,          // button, down
    kReleaseButtons,  // the buttons held now were released somewhere else
    kFocusGained,     // the pointer follows the mouse from here on
    kFocusLost,       // no longer, and the buttons held are released
    kQuit,            // the window was closed: the orderly end
    kHost,            // code: the host's own, handed back to it in its turn (handleHostEvent)
  };
  Kind kind = Kind::kQuit;
  std::uint8_t code = 0;
  int x = 0;
  int y = 0;
  PointerButton button = kButtonLeft;
  bool down = false;

  static InputEvent of(Kind kind) { return InputEvent{kind}; }
  static InputEvent key(std::uint8_t character) { return InputEvent{Kind::kKey, character}; }
  static InputEvent extendedKey(std::uint8_t scanCode) { return InputEvent{Kind::kExtendedKey, scanCode}; }
  static InputEvent pointerTo(int x, int y) { return InputEvent{Kind::kPointerTo, 0, x, y}; }
  static InputEvent pointerBy(int dx, int dy) { return InputEvent{Kind::kPointerBy, 0, dx, dy}; }
  static InputEvent buttonChange(PointerButton button, bool down) {
    return InputEvent{Kind::kButton, 0, 0, 0, button, down};
  }
  static InputEvent host(std::uint8_t code) { return InputEvent{Kind::kHost, code}; }
};

class PacedBackend : public Backend {
 public:
  using Clock = window::RetraceClock::Clock;

  // A button change waits at most this many ticks for the program to read the pointer.
  static constexpr std::int64_t kButtonHoldTicks = 2;
  // An input poll sleeps only when this many polls in a row have found nothing new: no
  // event and no change of the screen. The input loop polls twice a pass (keys, then the
  // pointer), so whatever one poll brought or the program did is seen by the other poll's
  // reader before anything sleeps again.
  static constexpr int kQuietPollsBeforeSleep = 2;
  // The longest an idle poll sleeps while no frame is due, on a host whose sleep a request
  // to terminate does not end (a signal, a console being closed): any event ends it at
  // once; the limit only bounds how late a request that arrives just before it is seen.
  static constexpr Clock::duration kIdleSleep = std::chrono::milliseconds(250);

  // Whether the pointer follows the mouse only while the host's window has the focus
  // (kFocusGained/kFocusLost), or always (a page that has no focus of its own to report).
  enum class Focus { kFromHost, kAlways };
  // How long the reader at rest sleeps when no frame is due: at most kIdleSleep, or until
  // the host's next event however long that takes (a host that has no requests to terminate).
  enum class IdleSleep { kBounded, kUntilInput };
  // A sleep with no time to end at: until the host's next event. Only a host that asked
  // for IdleSleep::kUntilInput is given it.
  static constexpr Clock::time_point kNoDeadline = Clock::time_point::max();

  // Blocks until the next tick; the host's input is taken and a changed frame presented.
  void waitForRetrace(Display& display) final;
  // Takes the host's input; sleeps only when the reader is at rest (see pumpInput in the .cpp).
  void pumpInput(Display& display, bool idle) final;

 protected:
  PacedBackend(Focus focus, IdleSleep idleSleep, Clock::time_point start = Clock::now());

  // ---- What the host brings ----
  // Posts the host's pending input, in its order, without waiting.
  virtual void collectEvents(const Display& display) = 0;
  // Sleeps until `when` (kNoDeadline: no time); with `wakeOnInput` the host's next event
  // ends the sleep sooner (it is posted then or at the next collectEvents). A host may also
  // end it sooner for its own reasons (a terminal finishing an escape sequence).
  virtual void sleepUntil(Clock::time_point when, bool wakeOnInput) = 0;
  // Shows video memory through the colour table.
  virtual void present(const Display& display) = 0;
  // An event of Kind::kHost, in its turn among the others.
  virtual void handleHostEvent(Display& display, const InputEvent& event);
  // After each turn of taking input, before a frame may be presented.
  virtual void afterInput(Display& display);
  // The time; a test's host gives its own.
  virtual Clock::time_point now() const;

  // ---- What the pacer offers the host ----
  void post(const InputEvent& event) { events_.push_back(event); }
  // What the host shows is out of date (resized, exposed, shown again): present it again.
  void screenOutOfDate() { changed_ = true; }
  // Minimised or hidden: nothing to present to.
  void setObscured(bool obscured) { obscured_ = obscured; }
  bool focused() const { return focused_; }
  // True once for each place the program moved its pointer to since the host's input last
  // put it somewhere, which is then in x and y: for a host that moves its own cursor along.
  bool programMovedPointer(const Display& display, int& x, int& y);

 private:
  bool takeInput(Display& display);
  bool handlePendingEvents(Display& display);
  void handleEvent(Display& display, const InputEvent& event);
  void notePointerPlaced(const Display& display);
  bool buttonHeldBack(const Display& display) const;
  void presentIfChanged(Display& display, std::int64_t tick);
  Clock::time_point idleWakeUp() const;

  window::RetraceClock clock_;
  const Focus focusRule_;
  const IdleSleep idleSleep_;
  std::int64_t lastPresentedTick_ = -1;
  bool changed_ = true;    // what the host shows is out of date
  bool obscured_ = false;  // minimised or hidden
  int quietPolls_ = 0;     // input polls in a row that found nothing new
  bool focused_;

  // Where the host's input last put the pointer (or the program, as programMovedPointer found).
  int placedX_ = -1;
  int placedY_ = -1;

  // Events not handled yet, in their order. A button change waits here until the program
  // has read the pointer since the previous one, so that a quick click is never a press
  // and a release between two reads, which the program could not see.
  std::deque<InputEvent> events_;
  bool buttonChanged_ = false;
  std::uint64_t readsAtButtonChange_ = 0;
  std::int64_t tickAtButtonChange_ = 0;
};

}  // namespace gfx
