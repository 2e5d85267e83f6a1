#include "gfx/backends/window_geometry.h"

#include <algorithm>

#include "gfx/gfx.h"

namespace gfx::window {

namespace {

// Room left under the window for the desktop's title bar when choosing the opening size.
constexpr int kTitleBarAllowance = 40;
constexpr int kLargestDefaultScale = 2;

std::int64_t floorDiv(std::int64_t numerator, std::int64_t denominator) {
  const std::int64_t quotient = numerator / denominator;
  return (numerator % denominator != 0 && (numerator < 0) != (denominator < 0)) ? quotient - 1 : quotient;
}

// Moves whole units out of `remainder` after adding `numerator`; what is left stays.
int takeWhole(std::int64_t& remainder, std::int64_t numerator, std::int64_t denominator) {
  remainder += numerator;
  const std::int64_t whole = remainder / denominator;  // toward zero: left and right alike
  remainder -= whole * denominator;
  return static_cast<int>(std::clamp<std::int64_t>(whole, -kScreenWidth * 4, kScreenWidth * 4));
}

}  // namespace

Rect pictureViewport(int drawableWidth, int drawableHeight) {
  if (drawableWidth <= 0 || drawableHeight <= 0) return Rect{0, 0, 0, 0};
  const int factor = std::min(drawableWidth / kScreenWidth, drawableHeight / kScreenHeight);
  int w = kScreenWidth * factor;
  int h = kScreenHeight * factor;
  if (factor == 0) {
    // Smaller than the screen: 4:3 by whichever side is short.
    if (static_cast<std::int64_t>(drawableWidth) * 3 <= static_cast<std::int64_t>(drawableHeight) * 4) {
      w = drawableWidth;
      h = std::max(1, drawableWidth * 3 / 4);
    } else {
      h = drawableHeight;
      w = std::max(1, drawableHeight * 4 / 3);
    }
  }
  return Rect{(drawableWidth - w) / 2, (drawableHeight - h) / 2, w, h};
}

void windowToScreen(const WindowSize& size, int x, int y, int& screenX, int& screenY) {
  const Rect view = pictureViewport(size.drawableWidth, size.drawableHeight);
  if (size.width <= 0 || size.height <= 0 || view.w <= 0 || view.h <= 0) {
    screenX = 0;
    screenY = 0;
    return;
  }
  const std::int64_t pixelX = floorDiv(static_cast<std::int64_t>(x) * size.drawableWidth, size.width);
  const std::int64_t pixelY = floorDiv(static_cast<std::int64_t>(y) * size.drawableHeight, size.height);
  const std::int64_t sx = floorDiv((pixelX - view.x) * kScreenWidth, view.w);
  const std::int64_t sy = floorDiv((pixelY - view.y) * kScreenHeight, view.h);
  screenX = static_cast<int>(std::clamp<std::int64_t>(sx, 0, kScreenWidth - 1));
  screenY = static_cast<int>(std::clamp<std::int64_t>(sy, 0, kScreenHeight - 1));
}

void screenToDrawable(int drawableWidth, int drawableHeight, int screenX, int screenY, int& x, int& y) {
  const Rect view = pictureViewport(drawableWidth, drawableHeight);
  const std::int64_t sx = std::clamp(screenX, 0, kScreenWidth - 1);
  const std::int64_t sy = std::clamp(screenY, 0, kScreenHeight - 1);
  // The first pixel of the next screen pixel, less half a block: rounding agrees with windowToScreen.
  x = view.x + static_cast<int>((2 * sx + 1) * view.w / (2 * kScreenWidth));
  y = view.y + static_cast<int>((2 * sy + 1) * view.h / (2 * kScreenHeight));
}

int initialScale(int requested, int usableWidth, int usableHeight) {
  if (requested > 0) return requested;
  for (int factor = kLargestDefaultScale; factor > 1; --factor) {
    if (kScreenWidth * factor <= usableWidth && kScreenHeight * factor + kTitleBarAllowance <= usableHeight) {
      return factor;
    }
  }
  return 1;
}

void MotionScaler::scale(const WindowSize& size, int pointsX, int pointsY, int& pixelsX, int& pixelsY) {
  pixelsX = 0;
  pixelsY = 0;
  const Rect view = pictureViewport(size.drawableWidth, size.drawableHeight);
  if (size.width <= 0 || size.height <= 0 || view.w <= 0 || view.h <= 0) return;
  if (!(size == lastSize_)) {
    // Fractions of the old scale mean nothing at the new one.
    remainderX_ = 0;
    remainderY_ = 0;
    lastSize_ = size;
  }
  // points -> drawable pixels -> screen pixels, as one fraction so nothing is rounded twice.
  const std::int64_t denominatorX = static_cast<std::int64_t>(size.width) * view.w;
  const std::int64_t denominatorY = static_cast<std::int64_t>(size.height) * view.h;
  pixelsX =
      takeWhole(remainderX_, static_cast<std::int64_t>(pointsX) * size.drawableWidth * kScreenWidth, denominatorX);
  pixelsY =
      takeWhole(remainderY_, static_cast<std::int64_t>(pointsY) * size.drawableHeight * kScreenHeight, denominatorY);
}

}  // namespace gfx::window
