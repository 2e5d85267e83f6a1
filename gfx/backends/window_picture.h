// The 640x480 screen drawn into a window's own pixels: each screen pixel becomes a block
// of the picture rectangle (sharp at every whole factor), in the window's pixel format.
// Plain memory, no SDL, so it is tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gfx/backends/window_geometry.h"
#include "gfx/gfx.h"

namespace gfx::window {

// A window's pixels: rows of `pitch` bytes, each pixel `bytesPerPixel` (1 to 4) bytes
// holding its value in the machine's byte order.
struct PixelBuffer {
  std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
  int bytesPerPixel = 4;
};

// The window's pixel value of each colour index.
using PixelValues = std::array<std::uint32_t, 256>;

class PictureScaler {
 public:
  // Draws `video` through `values` into `view` (nearest neighbour; the part of `view`
  // outside `target` is left out).
  void draw(const VideoMemory& video, const PixelValues& values, const PixelBuffer& target, const Rect& view);

 private:
  // The screen column of each picture column; kept while the picture keeps its size.
  std::vector<int> sourceColumns_;
  int viewWidth_ = -1;
};

// Fills `area` of `target` with one pixel value (clipped to the buffer).
void fillPixels(const PixelBuffer& target, const Rect& area, std::uint32_t value);

}  // namespace gfx::window
