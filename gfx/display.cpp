// The display and the PC around it: creation, input polls, the keyboard buffer, the
// host side of the pointer, and what the reader sees.
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "gfx/display_internal.h"
#include "gfx/platform.h"
#include "gfx/png.h"

namespace gfx {

std::unique_ptr<Display> makeDisplay(const DisplayConfig& config, std::unique_ptr<Backend> backend) {
  auto display = std::make_unique<Display>();
  display->config = config;
  // The library knows no backend of its own: the host chooses one (gfx/backends).
  if (!backend) throw std::invalid_argument("makeDisplay needs a backend");
  display->backend = std::move(backend);
  return display;
}

void resetDisplay(Display& d, const DisplayConfig& config) {
  // Made again in place, so that no field can be forgotten; only the backend is kept.
  std::unique_ptr<Backend> backend = std::move(d.backend);
  std::destroy_at(&d);
  std::construct_at(&d);
  d.config = config;
  d.backend = std::move(backend);
}

void destroyDisplay(Display* display) noexcept {
  // The one place that sees the whole type, so the one place that deletes it.
  delete display;
}

void inputPoll(Display& d) {
  // An input source (a script) may bring something at any poll: the host may not sleep then.
  d.backend->pumpInput(d, d.input == nullptr);
  // A request to terminate from outside ends the run as closing the window does.
  if (platform::terminationRequested()) d.quitRequested = true;
  if (d.input != nullptr) d.input->onPoll(d);
}

// ---- The console keyboard ----

namespace {

bool keyAvailable(const Display& d) { return d.keys.count > 0 || d.keys.scanCodePending; }

void pushKey(Display& d, KeyEntry entry) {
  KeyBuffer& keys = d.keys;
  if (keys.count == kKeyBufferSize) return;  // a full buffer drops the key, as the BIOS does
  keys.keys[(keys.head + keys.count) % kKeyBufferSize] = entry;
  ++keys.count;
}

std::uint8_t takeKey(Display& d) {
  KeyBuffer& keys = d.keys;
  if (keys.scanCodePending) {
    keys.scanCodePending = false;
    return keys.pendingScanCode;
  }
  const KeyEntry entry = keys.keys[keys.head];
  keys.head = (keys.head + 1) % kKeyBufferSize;
  --keys.count;
  if (entry.character == 0) {
    keys.scanCodePending = true;
    keys.pendingScanCode = entry.scanCode;
  }
  return entry.character;
}

}  // namespace

bool keyWaiting(Display& d) {
  inputPoll(d);
  return keyAvailable(d);
}

std::uint8_t readKey(Display& d) {
  while (!keyAvailable(d)) {
    if (d.quitRequested) return 0;
    inputPoll(d);
  }
  return takeKey(d);
}

void hostKey(Display& d, std::uint8_t character) { pushKey(d, KeyEntry{character, 0}); }
void hostExtendedKey(Display& d, std::uint8_t scanCode) { pushKey(d, KeyEntry{0, scanCode}); }
bool keyBufferEmpty(const Display& d) { return !keyAvailable(d); }

// ---- Host side of the pointer ----

void hostPointerTo(Display& d, int x, int y) {
  PointerState& p = d.pointer;
  if (!p.enabled) return;
  pointerErase(d);
  p.x = std::clamp(x, 0, kScreenWidth - 1);
  p.y = std::clamp(y, 0, kScreenHeight - 1);
  pointerDraw(d);
}

void hostPointerPosition(const Display& d, int& x, int& y) {
  x = d.pointer.enabled ? d.pointer.x : 0;
  y = d.pointer.enabled ? d.pointer.y : 0;
}

void hostButton(Display& d, PointerButton button, bool down) {
  if (!d.config.mousePresent) return;
  if (down) {
    d.pointer.buttons |= button;
  } else {
    d.pointer.buttons &= ~static_cast<int>(button);
  }
}

void hostReleaseAllButtons(Display& d) { d.pointer.buttons = 0; }
std::uint64_t pointerReads(const Display& d) { return d.pointerReads; }
bool mouseDetected(const Display& d) { return d.pointer.detected && d.pointer.enabled; }
void hostRequestQuit(Display& d) { d.quitRequested = true; }
bool hostQuitRequested(const Display& d) { return d.quitRequested; }

// ---- Wiring ----

TextConsole& console(Display& d) { return d.console; }
void setTrace(Display& d, std::FILE* trace) { d.trace = trace; }
void setInputSource(Display& d, InputSource* source) { d.input = source; }
bool hasInputSource(const Display& d) { return d.input != nullptr; }
Backend& backend(Display& d) { return *d.backend; }

// ---- What the reader sees ----

const VideoMemory& videoMemory(const Display& d) { return d.video; }
const Palette& colourTable(const Display& d) { return d.colours; }
bool inGraphicsMode(const Display& d) { return d.biosMode == kGraphicsMode; }

bool takeFrameChanged(Display& d) {
  const bool changed = d.frameChanged;
  d.frameChanged = false;
  return changed;
}

std::uint64_t retraceCount(const Display& d) { return d.retraces; }

void screenRgb(const Display& d, std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3>& rgb) {
  // The DAC's 6 bits widened to 8 so that 63 becomes 255.
  std::array<std::uint8_t, 768> wide{};
  for (std::size_t i = 0; i < wide.size(); ++i) {
    wide[i] = shownComponent(d.colours[i]);
  }
  for (std::size_t i = 0; i < d.video.size(); ++i) {
    const std::size_t entry = 3 * static_cast<std::size_t>(d.video[i]);
    rgb[3 * i] = wide[entry];
    rgb[3 * i + 1] = wide[entry + 1];
    rgb[3 * i + 2] = wide[entry + 2];
  }
}

bool writeScreenshot(const Display& d, const std::string& path) {
  auto rgb = std::make_unique<std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3>>();
  screenRgb(d, *rgb);
  return writeRgbPng(path, kScreenWidth, kScreenHeight, *rgb);
}

}  // namespace gfx
