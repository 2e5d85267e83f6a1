// Where the 640x480 screen sits in a window, and how window coordinates and mouse
// motion map onto screen pixels. Plain arithmetic, no SDL, so it is tested on its own.
#pragma once

#include <cstdint>

namespace gfx::window {

struct Rect {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Rect&) const = default;
};

// A window's size in the desktop's points and its drawable in pixels; they differ on
// high-DPI desktops.
struct WindowSize {
  int width = 0;
  int height = 0;
  int drawableWidth = 0;
  int drawableHeight = 0;
  bool operator==(const WindowSize&) const = default;
};

// The picture's rectangle in a drawable of the given pixels: the screen enlarged by the
// largest whole factor that fits, centred between black bars. A drawable smaller than
// 640x480 gets the largest 4:3 rectangle that fits, so something is always shown.
Rect pictureViewport(int drawableWidth, int drawableHeight);

// The screen pixel under the window point (x, y), kept to 0..639 and 0..479, so that a
// point in the bars or on the window's border gives the nearest edge pixel.
void windowToScreen(const WindowSize& size, int x, int y, int& screenX, int& screenY);

// The drawable pixel at the centre of screen pixel (screenX, screenY) in a drawable of the
// given pixels: where to put the desktop's pointer so that it points at that screen pixel.
void screenToDrawable(int drawableWidth, int drawableHeight, int screenX, int screenY, int& x, int& y);

// The size a window opens at: `requested` times 640x480 when given, else 2x when the
// desktop's usable area has room for it and a title bar, else 1x.
int initialScale(int requested, int usableWidth, int usableHeight);

// Turns mouse motion in window points into whole screen pixels. The fractions are
// carried, so that at 2x two points make one pixel and a slow mouse still moves.
class MotionScaler {
 public:
  void scale(const WindowSize& size, int pointsX, int pointsY, int& pixelsX, int& pixelsY);

 private:
  std::int64_t remainderX_ = 0;
  std::int64_t remainderY_ = 0;
  WindowSize lastSize_;
};

}  // namespace gfx::window
