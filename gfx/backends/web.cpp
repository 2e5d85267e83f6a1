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
#include <string_view>

#include "gfx/backends/window.h"
#include "gfx/backends/window_clock.h"
#include "gfx/backends/window_keymap.h"

// The page's side of the backend (site.js, host.*). The bodies are JavaScript, which the
// C++ formatter must not touch.
// clang-format off
// `rgba` is the 640x480 screen as RGBA bytes, or null in text mode (the page shows its console).
EM_JS(void, web_present, (const std::uint8_t* rgba, int graphics), {
  Module.host.present(HEAPU8, rgba, graphics);
});
// Takes the page's oldest input event: gives its type (0: none) and puts its two numbers in
// `fields`; a key's name goes to `name` (at most `capacity` bytes), its length to fields[0].
EM_JS(int, web_next_event, (std::int32_t* fields, char* name, int capacity), {
  return Module.host.nextEvent(HEAP32, fields >> 2, HEAPU8, name, capacity);
});
// The one import that sleeps: for `milliseconds` (below 0: until an event), or less when
// `wakeOnInput` and an event comes. A hidden page sleeps on until it is shown again.
EM_JS(void, web_sleep, (double milliseconds, int wakeOnInput), {
  Asyncify.handleSleep(function(wakeUp) { Module.host.sleep(milliseconds, wakeOnInput, wakeUp); });
});
// The page the reader shows now, for the page's address.
EM_JS(void, web_show_location, (int location), {
  Module.host.showLocation(location);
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
  kKey = 1,             // the page's name of the key (KeyboardEvent.key); once collected,
                        // a: the PC's key byte or scan code, b: 1 for an extended key
  kText = 2,            // a: a typed character's Unicode code point
  kPointer = 3,         // a, b: the mouse over the canvas, in screen pixels
  kButton = 4,          // a: the button's bit, b: 1 down, 0 up
  kReleaseButtons = 5,  // the page lost the focus
};

struct PageEvent {
  EventType type = EventType::kNone;
  int a = 0;
  int b = 0;
};

// The page's names of the keys, as the shared host keys. Keys that mean nothing to the
// reader here stay the browser's (F11, F12, Print Screen: the page has its own button for
// screenshots and fullscreen).
struct PageKey {
  std::string_view name;
  window::HostKey key;
};

using window::HostKey;

constexpr PageKey kPageKeys[] = {
    {"Escape", HostKey::kEscape},
    {"Enter", HostKey::kEnter},
    {"Backspace", HostKey::kBackspace},
    {"Tab", HostKey::kTab},
    {"ArrowUp", HostKey::kUp},
    {"ArrowDown", HostKey::kDown},
    {"ArrowLeft", HostKey::kLeft},
    {"ArrowRight", HostKey::kRight},
    {"Home", HostKey::kHome},
    {"End", HostKey::kEnd},
    {"PageUp", HostKey::kPageUp},
    {"PageDown", HostKey::kPageDown},
    {"Insert", HostKey::kInsert},
    {"Delete", HostKey::kDelete},
    {"F1", HostKey::kF1},
    {"F2", HostKey::kF2},
    {"F3", HostKey::kF3},
    {"F4", HostKey::kF4},
    {"F5", HostKey::kF5},
    {"F6", HostKey::kF6},
    {"F7", HostKey::kF7},
    {"F8", HostKey::kF8},
    {"F9", HostKey::kF9},
    {"F10", HostKey::kF10},
    {"F11", HostKey::kF11},
    {"F12", HostKey::kF12},
    {"PrintScreen", HostKey::kPrintScreen},
};

// The longest name the page sends: only those of web_key_names.
constexpr int kKeyNameCapacity = 16;

// What a key of the page gives the reader; Alt+Enter is the page's and never comes here,
// and the keypad's digits come as text.
window::KeyAction pageKeyAction(std::string_view name) {
  for (const PageKey& key : kPageKeys) {
    if (key.name != name) continue;
    const window::KeyAction action = window::translateHostKey(key.key, false, true, false);
    const bool readerKey =
        action.kind == window::KeyAction::Kind::kCharacter || action.kind == window::KeyAction::Kind::kExtended;
    return readerKey ? action : window::KeyAction{};
  }
  return {};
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
  void showLocation(std::int32_t location) override { web_show_location(location); }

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
  std::array<char, kKeyNameCapacity> name{};
  for (;;) {
    const int type = web_next_event(fields.data(), name.data(), kKeyNameCapacity);
    if (type == static_cast<int>(EventType::kNone)) return;
    if (type != static_cast<int>(EventType::kKey)) {
      pending_.push_back(PageEvent{static_cast<EventType>(type), fields[0], fields[1]});
      continue;
    }
    const auto length = static_cast<std::size_t>(std::clamp(fields[0], 0, kKeyNameCapacity));
    const window::KeyAction action = pageKeyAction(std::string_view(name.data(), length));
    if (action.kind == window::KeyAction::Kind::kNothing) continue;
    const bool extended = action.kind == window::KeyAction::Kind::kExtended;
    pending_.push_back(PageEvent{EventType::kKey, action.code, extended ? 1 : 0});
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
    case EventType::kKey:
      if (event.b != 0) {
        hostExtendedKey(display, static_cast<std::uint8_t>(event.a));
      } else {
        hostKey(display, static_cast<std::uint8_t>(event.a));
      }
      break;
    case EventType::kText: {
      const std::uint8_t code = event.a > 0 ? window::typedCharacterByte(static_cast<char32_t>(event.a)) : 0;
      if (code != 0) hostKey(display, code);
      break;
    }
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

// The page's names of the keys the reader takes, separated by spaces: the page sends these
// (and typed characters), and leaves every other key to the browser.
extern "C" EMSCRIPTEN_KEEPALIVE const char* web_key_names() {
  static const std::string kNames = [] {
    std::string names;
    for (const PageKey& key : kPageKeys) {
      if (pageKeyAction(key.name).kind == window::KeyAction::Kind::kNothing) continue;
      if (!names.empty()) names += ' ';
      names += key.name;
    }
    return names;
  }();
  return kNames.c_str();
}

std::unique_ptr<Backend> makeWindowBackend(const WindowConfig&, std::string&) {
  // The page sizes and scales the canvas itself; --fullscreen and --scale mean nothing here.
  return std::make_unique<WebBackend>();
}

bool windowBackendAvailable() { return true; }

}  // namespace gfx
