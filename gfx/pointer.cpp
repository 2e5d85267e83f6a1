// The software mouse pointer: drawn by the library straight into video memory over a
// saved 16x24 block, following the driver's motion once enabled.
#include <algorithm>

#include "gfx/display_internal.h"

namespace gfx {

namespace {

constexpr std::uint8_t kTransparent = 255;  // inked() tells it apart by arithmetic on 255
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

// The rows and columns of the 16x24 block at (left, top) that lie on the screen, clipped
// once for the whole block; empty where none do.
struct BlockOnScreen {
  int firstRow;
  int rows;
  int firstColumn;
  int columns;
};

// A pixel under the pointer's ink: the ink, or the pixel itself under the transparent ink
// (255). keep is 0xFF for 255 and 0 for any other ink, worked out without a test per pixel.
std::uint8_t inked(std::uint8_t pixel, std::uint8_t ink) {
  const auto keep = static_cast<std::uint8_t>(-((ink + 1) >> 8));
  return static_cast<std::uint8_t>((pixel & keep) | (ink & ~keep));
}

BlockOnScreen onScreen(int left, int top) {
  const int firstRow = std::max(0, -top);
  const int firstColumn = std::max(0, -left);
  return {firstRow, std::max(0, std::min(kPointerHeight, kScreenHeight - top) - firstRow), firstColumn,
          std::max(0, std::min(kPointerWidth, kScreenWidth - left) - firstColumn)};
}

}  // namespace

void pointerDraw(Display& d) {
  PointerState& p = d.pointer;
  if (!p.enabled || !p.shown || p.drawn || !drawingAllowed(d)) return;
  p.savedLeft = p.x - p.hotspotX;
  p.savedTop = p.y - p.hotspotY;
  const BlockOnScreen block = onScreen(p.savedLeft, p.savedTop);
  for (int row = block.firstRow; row < block.firstRow + block.rows; ++row) {
    const int first = row * kPointerWidth + block.firstColumn;
    std::uint8_t* line = &d.video[(p.savedTop + row) * kScreenWidth + p.savedLeft + block.firstColumn];
    std::copy_n(line, block.columns, &p.saved[first]);
    if (block.columns == kPointerWidth) {
      // A whole row, the usual case: a fixed count, so nothing is decided per pixel.
      for (int i = 0; i < kPointerWidth; ++i) line[i] = inked(line[i], p.image[first + i]);
    } else {
      for (int i = 0; i < block.columns; ++i) line[i] = inked(line[i], p.image[first + i]);
    }
  }
  p.drawn = true;
  d.frameChanged = true;
}

void pointerErase(Display& d) {
  PointerState& p = d.pointer;
  if (!p.drawn) return;
  const BlockOnScreen block = onScreen(p.savedLeft, p.savedTop);
  for (int row = block.firstRow; row < block.firstRow + block.rows; ++row) {
    std::copy_n(&p.saved[row * kPointerWidth + block.firstColumn], block.columns,
                &d.video[(p.savedTop + row) * kScreenWidth + p.savedLeft + block.firstColumn]);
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
