// The software mouse pointer: drawn by the library straight into video memory over a
// saved 16x24 block, following the driver's motion once enabled.
#include <algorithm>

#include "gfx/display_internal.h"

namespace gfx {

namespace {

constexpr std::uint8_t kTransparent = 255;
constexpr int kStartX = 319;
constexpr int kStartY = 239;

// The library's own pointer until the program sets one: a plain arrow, outline 0,
// inside 15, with its tip as the hotspot.
constexpr const char* kDefaultArrow[kPointerHeight] = {
    "#...............", "##..............", "#o#.............", "#oo#............", "#ooo#...........",
    "#oooo#..........", "#ooooo#.........", "#oooooo#........", "#ooooooo#.......", "#oooooooo#......",
    "#ooooo#####.....", "#oo#oo#.........", "#o#.#oo#........", "##..#oo#........", "#....#oo#.......",
    ".....#oo#.......", "......##........", "................", "................", "................",
    "................", "................", "................", "................",
};

void loadDefaultImage(PointerState& p) {
  p.hotspotX = 0;
  p.hotspotY = 0;
  for (int row = 0; row < kPointerHeight; ++row) {
    for (int column = 0; column < kPointerWidth; ++column) {
      const char c = kDefaultArrow[row][column];
      p.image[row * kPointerWidth + column] = c == '#' ? 0 : c == 'o' ? 15 : kTransparent;
    }
  }
}

bool onScreen(int x, int y) { return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight; }

}  // namespace

void pointerDraw(Display& d) {
  PointerState& p = d.pointer;
  if (!p.enabled || !p.shown || p.drawn || !drawingAllowed(d)) return;
  p.savedLeft = p.x - p.hotspotX;
  p.savedTop = p.y - p.hotspotY;
  for (int row = 0; row < kPointerHeight; ++row) {
    for (int column = 0; column < kPointerWidth; ++column) {
      const int sx = p.savedLeft + column;
      const int sy = p.savedTop + row;
      if (!onScreen(sx, sy)) continue;
      std::uint8_t& pixel = d.video[sy * kScreenWidth + sx];
      p.saved[row * kPointerWidth + column] = pixel;
      const std::uint8_t ink = p.image[row * kPointerWidth + column];
      if (ink != kTransparent) pixel = ink;
    }
  }
  p.drawn = true;
  d.frameChanged = true;
}

void pointerErase(Display& d) {
  PointerState& p = d.pointer;
  if (!p.drawn) return;
  for (int row = 0; row < kPointerHeight; ++row) {
    for (int column = 0; column < kPointerWidth; ++column) {
      const int sx = p.savedLeft + column;
      const int sy = p.savedTop + row;
      if (onScreen(sx, sy)) d.video[sy * kScreenWidth + sx] = p.saved[row * kPointerWidth + column];
    }
  }
  p.drawn = false;
  d.frameChanged = true;
}

void pointerScreenCleared(Display& d) {
  d.pointer.drawn = false;
  pointerDraw(d);
}

namespace lib {

std::int16_t ptrDetect(Display& d) {
  PointerState& p = d.pointer;
  p.detected = d.config.mousePresent;
  // Resetting the driver forgets the motion it had not yet reported.
  p.remainderX = 0;
  p.remainderY = 0;
  return p.detected ? 1 : 0;
}

std::int16_t ptrEnable(Display& d) {
  PointerState& p = d.pointer;
  if (!p.detected) return 0;
  pointerErase(d);
  loadDefaultImage(p);
  p.horizontal = 1;
  p.vertical = 2;
  p.threshold = 64;
  p.remainderX = 0;
  p.remainderY = 0;
  p.x = kStartX;
  p.y = kStartY;
  p.shown = false;
  p.enabled = true;
  return 1;
}

void ptrDisable(Display& d) {
  PointerState& p = d.pointer;
  if (!p.enabled) return;
  pointerErase(d);
  p.shown = false;
  p.enabled = false;
}

void ptrSetImage(Display& d, const PointerImage& image) {
  PointerState& p = d.pointer;
  if (!p.enabled) return;
  if (image[0] >= kPointerWidth || image[1] >= kPointerHeight) return;
  pointerErase(d);
  p.hotspotX = image[0];
  p.hotspotY = image[1];
  std::copy(image.begin() + 2, image.end(), p.image.begin());
  pointerDraw(d);
}

void ptrSetSensitivity(Display& d, std::int16_t horizontal, std::int16_t vertical, std::int16_t threshold) {
  PointerState& p = d.pointer;
  if (!p.enabled) return;
  // A zero would divide by nothing; out-of-range settings are refused as a whole.
  const auto valid = [](std::int16_t v) { return v >= 1 && v <= 255; };
  if (!valid(horizontal) || !valid(vertical) || !valid(threshold)) return;
  p.horizontal = horizontal;
  p.vertical = vertical;
  p.threshold = threshold;
}

void ptrShow(Display& d) {
  PointerState& p = d.pointer;
  if (!p.enabled || p.shown) return;
  p.shown = true;
  pointerDraw(d);
}

void ptrHide(Display& d) {
  PointerState& p = d.pointer;
  if (!p.enabled || !p.shown) return;
  pointerErase(d);
  p.shown = false;
}

void ptrMoveTo(Display& d, std::int16_t x, std::int16_t y) {
  PointerState& p = d.pointer;
  if (!p.enabled) return;
  pointerErase(d);
  p.x = std::clamp<int>(x, 0, kScreenWidth - 1);
  p.y = std::clamp<int>(y, 0, kScreenHeight - 1);
  pointerDraw(d);
}

}  // namespace lib

// ptrStatus is not traced, so it has no wrapper: it lives here.
void ptrStatus(Display& d, std::int16_t& x, std::int16_t& y, std::int16_t& buttons) {
  inputPoll(d);
  ++d.pointerReads;
  const PointerState& p = d.pointer;
  x = static_cast<std::int16_t>(p.enabled ? p.x : 0);
  y = static_cast<std::int16_t>(p.enabled ? p.y : 0);
  buttons = static_cast<std::int16_t>(p.enabled ? p.buttons : 0);
}

}  // namespace gfx
