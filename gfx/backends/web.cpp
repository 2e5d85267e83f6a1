// The browser's page as the PC's screen: video memory drawn into the page's canvas
// through the colour table, and the page's keys and mouse turned into the PC's; the pacer
// keeps the time, sleeping on the page's clock. The page's side is web/site.js.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "gfx/backends/pacer.h"
#include "gfx/backends/window.h"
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
// The page the reader shows now, for the page's address and its mirror: the page's place
// among its chain's, a picture page's number (-1: a text page) and the selected item + 1.
EM_JS(void, web_show_location, (int location, int pageInChain, int chainLength, int picture, int selection), {
  Module.host.showLocation(location, pageInChain, chainLength, picture, selection);
});
// One item of that page, in the reader's order: its text (UTF-8) and the page it leads to.
EM_JS(void, web_show_item, (int item, const char* text, int link, int pointerX, int pointerY), {
  Module.host.showItem(item, UTF8ToString(text), link, pointerX, pointerY);
});
// clang-format on

namespace gfx {

namespace {

// The page's input events, as site.js numbers them.
enum class EventType : int {
  kNone = 0,
  kKey = 1,             // a: the length of the page's name of the key (KeyboardEvent.key)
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

class WebBackend : public PacedBackend {
 public:
  // The page has no focus to report: its keys and mouse are the reader's whenever they come.
  WebBackend() : PacedBackend(Focus::kAlways, IdleSleep::kUntilInput) {}

  void showLocation(const ShownLocation& shown) override {
    // The items first: the page draws its mirror once it has the whole page.
    for (int item = 0; item < ShownLocation::kItems; ++item) {
      const ShownItem& shownItem = shown.items[static_cast<std::size_t>(item)];
      web_show_item(item, shownItem.text.c_str(), shownItem.link, shownItem.pointerX, shownItem.pointerY);
    }
    web_show_location(shown.location, shown.pageInChain, shown.chainLength, shown.picture, shown.selection);
  }

 private:
  void collectEvents(const Display& display) override;
  void sleepUntil(Clock::time_point when, bool wakeOnInput) override;
  void present(const Display& display) override;
  void translate(const PageEvent& event, std::string_view keyName);

  std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3> rgb_{};
  std::array<std::uint8_t, kScreenWidth * kScreenHeight * 4> rgba_{};
};

void WebBackend::sleepUntil(Clock::time_point when, bool wakeOnInput) {
  if (when == kNoDeadline) {
    web_sleep(-1, wakeOnInput ? 1 : 0);
    return;
  }
  const double milliseconds = std::chrono::duration<double, std::milli>(when - Clock::now()).count();
  // Even a retrace that is already due yields to the page, so that it can show the frame.
  web_sleep(std::max(0.0, milliseconds), wakeOnInput ? 1 : 0);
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

void WebBackend::collectEvents(const Display&) {
  std::array<std::int32_t, 2> fields{};
  std::array<char, kKeyNameCapacity> name{};
  for (;;) {
    const int type = web_next_event(fields.data(), name.data(), kKeyNameCapacity);
    if (type == static_cast<int>(EventType::kNone)) return;
    const auto length = static_cast<std::size_t>(std::clamp(fields[0], 0, kKeyNameCapacity));
    translate(PageEvent{static_cast<EventType>(type), fields[0], fields[1]}, std::string_view(name.data(), length));
  }
}

void WebBackend::translate(const PageEvent& event, std::string_view keyName) {
  switch (event.type) {
    case EventType::kKey: {
      const window::KeyAction action = pageKeyAction(keyName);
      if (action.kind == window::KeyAction::Kind::kCharacter) post(InputEvent::key(action.code));
      if (action.kind == window::KeyAction::Kind::kExtended) post(InputEvent::extendedKey(action.code));
      break;
    }
    case EventType::kText: {
      const std::uint8_t code = event.a > 0 ? window::typedCharacterByte(static_cast<char32_t>(event.a)) : 0;
      if (code != 0) post(InputEvent::key(code));
      break;
    }
    case EventType::kPointer: post(InputEvent::pointerTo(event.a, event.b)); break;
    case EventType::kButton: {
      PointerButton button = kButtonLeft;
      if (libraryButton(event.a, button)) post(InputEvent::buttonChange(button, event.b != 0));
      break;
    }
    case EventType::kReleaseButtons: post(InputEvent::of(InputEvent::Kind::kReleaseButtons)); break;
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
