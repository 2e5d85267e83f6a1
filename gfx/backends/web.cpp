// The browser's page as the PC's screen: video memory drawn into the page's canvas
// through the colour table, a 60 Hz retrace of our own on the page's clock, and the
// page's keys and mouse turned into the PC's. The page's side is web/site.js.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "gfx/backends/window.h"
#include "gfx/backends/window_clock.h"
#include "gfx/console.h"

// The page's side of the backend (site.js, host.*). The bodies are JavaScript, which the
// C++ formatter must not touch.
// clang-format off
// `rgba` is the 640x480 screen as RGBA bytes, or null in text mode (the page shows its console).
EM_JS(void, web_present, (const std::uint8_t* rgba, int graphics), {
  Module.host.present(HEAPU8, rgba, graphics);
});
// Takes the page's oldest input event: gives its type (0: none) and puts its two numbers in `fields`.
EM_JS(int, web_next_event, (std::int32_t* fields), {
  return Module.host.nextEvent(HEAP32, fields >> 2);
});
// The one import that sleeps: for `milliseconds` (below 0: until an event), or less when
// `wakeOnInput` and an event comes. A hidden page sleeps on until it is shown again.
EM_JS(void, web_sleep, (double milliseconds, int wakeOnInput), {
  Asyncify.handleSleep(function(wakeUp) { Module.host.sleep(milliseconds, wakeOnInput, wakeUp); });
});
// clang-format on

namespace gfx {

namespace {

using window::RetraceClock;
using Clock = RetraceClock::Clock;

// A button change waits at most this many ticks for the program to read the pointer.
constexpr std::int64_t kButtonHoldTicks = 2;

// The page's input events, as site.js numbers them.
enum class EventType : int {
  kNone = 0,
  kKey = 1,             // a: the PC's key byte (Esc, Enter, Backspace, Tab)
  kText = 2,            // a: a typed character's Unicode code point
  kExtendedKey = 3,     // a: the BIOS scan code
  kPointer = 4,         // a, b: the mouse over the canvas, in screen pixels
  kButton = 5,          // a: the button's bit, b: 1 down, 0 up
  kReleaseButtons = 6,  // the page lost the focus
};

struct PageEvent {
  EventType type = EventType::kNone;
  int a = 0;
  int b = 0;
};

std::string utf8(char32_t point) {
  std::string text;
  if (point < 0x80) {
    text += static_cast<char>(point);
  } else if (point < 0x800) {
    text += static_cast<char>(0xC0 | (point >> 6));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    text += static_cast<char>(0xE0 | (point >> 12));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (point >> 18));
    text += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (point & 0x3F));
  }
  return text;
}

// A typed character as its code page 437 byte, 0 when the code page lacks it; the upper
// half is read off the console's own table, so that what is typed and shown agree.
std::uint8_t codePage437Byte(char32_t point) {
  if (point >= 0x20 && point < 0x7F) return static_cast<std::uint8_t>(point);
  if (point < 0x80 || point > 0x10FFFF) return 0;
  const std::string text = utf8(point);
  for (int code = 0x80; code <= 0xFF; ++code) {
    if (text == cp437ToUtf8(static_cast<std::uint8_t>(code))) return static_cast<std::uint8_t>(code);
  }
  return 0;
}

bool libraryButton(int bit, PointerButton& button) {
  switch (bit) {
    case kButtonLeft: button = kButtonLeft; return true;
    case kButtonRight: button = kButtonRight; return true;
    case kButtonMiddle: button = kButtonMiddle; return true;
    default: return false;
  }
}

class WebBackend : public Backend {
 public:
  WebBackend() : clock_(Clock::now()) {}

  void waitForRetrace(Display& display) override;
  void pumpInput(Display& display, bool idle) override;

 private:
  void sleepUntil(Clock::time_point when, bool wakeOnInput);
  void collectEvents();
  void handlePendingEvents(Display& display);
  void handleEvent(Display& display, const PageEvent& event);
  bool buttonHeldBack(const Display& display) const;
  void presentIfChanged(Display& display, std::int64_t tick);
  void present(const Display& display);

  RetraceClock clock_;
  std::int64_t lastPresentedTick_ = -1;
  bool changed_ = true;  // what the page shows is out of date

  // Events not handled yet, in their order. A button change waits here until the program
  // has read the pointer since the previous one, so that a quick click (or a tap) is never
  // a press and a release between two reads, which the program could not see.
  std::deque<PageEvent> pending_;
  bool buttonChanged_ = false;
  std::uint64_t readsAtButtonChange_ = 0;
  std::int64_t tickAtButtonChange_ = 0;

  std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3> rgb_{};
  std::array<std::uint8_t, kScreenWidth * kScreenHeight * 4> rgba_{};
};

void WebBackend::sleepUntil(Clock::time_point when, bool wakeOnInput) {
  const double milliseconds = std::chrono::duration<double, std::milli>(when - Clock::now()).count();
  // Even a retrace that is already due yields to the page, so that it can show the frame.
  web_sleep(std::max(0.0, milliseconds), wakeOnInput ? 1 : 0);
}

void WebBackend::waitForRetrace(Display& display) {
  // The grid of the clock, not the monitor's refresh, paces fades: 60 Hz on any screen.
  const Clock::time_point retrace = clock_.nextRetrace(Clock::now());
  sleepUntil(retrace, false);
  // The mouse is followed during fades too, as the driver's interrupt did.
  collectEvents();
  handlePendingEvents(display);
  presentIfChanged(display, clock_.tickAt(retrace));
}

void WebBackend::pumpInput(Display& display, bool idle) {
  collectEvents();
  handlePendingEvents(display);
  presentIfChanged(display, clock_.tickAt(Clock::now()));
  if (!idle || !pending_.empty() || hostQuitRequested(display)) return;

  // Nothing to do until the next event: the page sleeps. The next tick wakes it too when
  // something waits for one: a frame not shown yet (one per tick), an input script (it
  // delivers at polls), or a key that came in at a pointer read and waits for a key test.
  if (changed_ || hasInputSource(display) || !keyBufferEmpty(display)) {
    sleepUntil(clock_.tickTime(clock_.tickAt(Clock::now()) + 1), true);
  } else {
    web_sleep(-1, 1);
  }
  collectEvents();
  handlePendingEvents(display);
  presentIfChanged(display, clock_.tickAt(Clock::now()));
}

void WebBackend::presentIfChanged(Display& display, std::int64_t tick) {
  if (takeFrameChanged(display)) changed_ = true;
  // At most one frame per tick: the screen changes at the retrace, as the monitor showed it.
  if (!changed_ || tick <= lastPresentedTick_) return;
  lastPresentedTick_ = tick;
  changed_ = false;
  present(display);
}

void WebBackend::present(const Display& display) {
  if (!inGraphicsMode(display)) {
    web_present(nullptr, 0);
    return;
  }
  // The same widening of the DAC's 6 bits as screenshots, so both show one picture.
  screenRgb(display, rgb_);
  for (std::size_t i = 0, j = 0; i < rgb_.size(); i += 3, j += 4) {
    rgba_[j] = rgb_[i];
    rgba_[j + 1] = rgb_[i + 1];
    rgba_[j + 2] = rgb_[i + 2];
    rgba_[j + 3] = 0xFF;
  }
  web_present(rgba_.data(), 1);
}

void WebBackend::collectEvents() {
  std::array<std::int32_t, 2> fields{};
  for (;;) {
    const int type = web_next_event(fields.data());
    if (type == static_cast<int>(EventType::kNone)) return;
    pending_.push_back(PageEvent{static_cast<EventType>(type), fields[0], fields[1]});
  }
}

bool WebBackend::buttonHeldBack(const Display& display) const {
  if (!buttonChanged_ || !mouseDetected(display)) return false;
  if (pointerReads(display) != readsAtButtonChange_) return false;
  // A program that does not read the pointer just now does not hold up the rest for long.
  return clock_.tickAt(Clock::now()) < tickAtButtonChange_ + kButtonHoldTicks;
}

void WebBackend::handlePendingEvents(Display& display) {
  while (!pending_.empty()) {
    if (pending_.front().type == EventType::kButton && buttonHeldBack(display)) return;
    const PageEvent event = pending_.front();
    pending_.pop_front();
    handleEvent(display, event);
  }
}

void WebBackend::handleEvent(Display& display, const PageEvent& event) {
  switch (event.type) {
    case EventType::kKey: hostKey(display, static_cast<std::uint8_t>(event.a)); break;
    case EventType::kText: {
      const std::uint8_t code = event.a > 0 ? codePage437Byte(static_cast<char32_t>(event.a)) : 0;
      if (code != 0) hostKey(display, code);
      break;
    }
    case EventType::kExtendedKey: hostExtendedKey(display, static_cast<std::uint8_t>(event.a)); break;
    case EventType::kPointer: hostPointerTo(display, event.a, event.b); break;
    case EventType::kButton: {
      PointerButton button = kButtonLeft;
      if (!libraryButton(event.a, button)) break;
      hostButton(display, button, event.b != 0);
      buttonChanged_ = true;
      readsAtButtonChange_ = pointerReads(display);
      tickAtButtonChange_ = clock_.tickAt(Clock::now());
      break;
    }
    case EventType::kReleaseButtons: hostReleaseAllButtons(display); break;
    case EventType::kNone: break;
  }
}

}  // namespace

std::unique_ptr<Backend> makeWindowBackend(const WindowConfig&, std::string&) {
  // The page sizes and scales the canvas itself; --fullscreen and --scale mean nothing here.
  return std::make_unique<WebBackend>();
}

bool windowBackendAvailable() { return true; }

}  // namespace gfx
