/*
 * Scales the indexed screen into a rectangle of a pixel buffer, and fills rectangles with one
 * value. Both jobs first clip to the buffer, then step through its rows by the pitch. Drawing
 * looks up each picture column's screen column in a table kept between calls, expands a screen row
 * once and copies the result to the other buffer rows that show it. The pixel size is a template
 * argument, so the loop over a row's pixels has no branch on it.
 */
#include "gfx/backends/window_picture.h"

#include <algorithm>
#include <cstring>

namespace gfx::window {

namespace {

// One pixel of `Bytes` bytes; the value's low bytes, as the pixel format holds them.
template <int Bytes>
void storePixel(std::uint8_t* at, std::uint32_t value) {
  // Copied with memcpy because the row need not be aligned for a wider type.
  if constexpr (Bytes == 4) {
    std::memcpy(at, &value, 4);
  } else if constexpr (Bytes == 2) {
    const auto narrow = static_cast<std::uint16_t>(value);
    std::memcpy(at, &narrow, 2);
  } else if constexpr (Bytes == 1) {
    *at = static_cast<std::uint8_t>(value);
  } else {
    // Low byte first: 0x112233 is stored as 33 22 11.
    for (int i = 0; i < Bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Goes from picture column to screen column to colour index to pixel value. `first` is the picture
// column at the row's left end, and first + count must not pass the end of `columns`.
template <int Bytes>
void expandRow(std::uint8_t* row, const std::uint8_t* source, const std::vector<int>& columns, int first, int count,
               const PixelValues& values) {
  for (int x = 0; x < count; ++x) {
    storePixel<Bytes>(row + static_cast<std::ptrdiff_t>(x) * Bytes,
                      values[source[columns[static_cast<std::size_t>(first + x)]]]);
  }
}

// The part of `area` that lies in the buffer.
Rect clipped(const PixelBuffer& target, const Rect& area) {
  const int left = std::max(area.x, 0);
  const int top = std::max(area.y, 0);
  const int right = std::min(area.x + area.w, target.width);
  const int bottom = std::min(area.y + area.h, target.height);
  // One all-zero result for every empty case, so callers can test the width alone or let their
  // loops run zero times.
  if (right <= left || bottom <= top) return Rect{0, 0, 0, 0};
  return Rect{left, top, right - left, bottom - top};
}

}  // namespace

void PictureScaler::draw(const VideoMemory& video, const PixelValues& values, const PixelBuffer& target,
                         const Rect& view) {
  const Rect visible = clipped(target, view);
  // A visible part also means that view.w and view.h are positive, which the divisions below rely
  // on.
  if (visible.w == 0 || target.bytesPerPixel < 1 || target.bytesPerPixel > 4) return;
  // The table depends on the width alone and covers the whole view, clipped or not, so moving the
  // view keeps it valid. At a width of 1280, column 5 shows screen column 5 * 640 / 1280 = 2.
  if (viewWidth_ != view.w) {
    viewWidth_ = view.w;
    sourceColumns_.resize(static_cast<std::size_t>(view.w));
    for (int x = 0; x < view.w; ++x) {
      sourceColumns_[static_cast<std::size_t>(x)] =
          static_cast<int>(static_cast<std::int64_t>(x) * kScreenWidth / view.w);
    }
  }
  const int bytes = target.bytesPerPixel;
  // Picture columns cut off on the left: a view at x = -10 starts at column 10.
  const int firstColumn = visible.x - view.x;
  const std::size_t rowBytes = static_cast<std::size_t>(visible.w) * static_cast<std::size_t>(bytes);
  // No screen row is -1, so the first row is always expanded and previousRow is set before any
  // copy.
  int previousSourceRow = -1;
  const std::uint8_t* previousRow = nullptr;
  for (int y = visible.y; y < visible.y + visible.h; ++y) {
    // Counted from the view's top, not the visible part's, so clipping doesn't shift the picture.
    // At a height of 960, rows 6 and 7 both show screen row 3.
    const int sourceRow = static_cast<int>(static_cast<std::int64_t>(y - view.y) * kScreenHeight / view.h);
    std::uint8_t* row =
        target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch + static_cast<std::ptrdiff_t>(visible.x) * bytes;
    if (sourceRow == previousSourceRow) {
      // The next row of the same block: a copy of the one above.
      std::memcpy(row, previousRow, rowBytes);
      continue;
    }
    const std::uint8_t* source = &video[static_cast<std::size_t>(sourceRow) * kScreenWidth];
    switch (bytes) {
      case 4: expandRow<4>(row, source, sourceColumns_, firstColumn, visible.w, values); break;
      case 3: expandRow<3>(row, source, sourceColumns_, firstColumn, visible.w, values); break;
      case 2: expandRow<2>(row, source, sourceColumns_, firstColumn, visible.w, values); break;
      default: expandRow<1>(row, source, sourceColumns_, firstColumn, visible.w, values); break;
    }
    previousSourceRow = sourceRow;
    previousRow = row;
  }
}

void fillPixels(const PixelBuffer& target, const Rect& area, std::uint32_t value) {
  const Rect visible = clipped(target, area);
  for (int y = visible.y; y < visible.y + visible.h; ++y) {
    std::uint8_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch +
                        static_cast<std::ptrdiff_t>(visible.x) * target.bytesPerPixel;
    for (int x = 0; x < visible.w; ++x) {
      switch (target.bytesPerPixel) {
        case 4: storePixel<4>(row + static_cast<std::ptrdiff_t>(x) * 4, value); break;
        case 3: storePixel<3>(row + static_cast<std::ptrdiff_t>(x) * 3, value); break;
        case 2: storePixel<2>(row + static_cast<std::ptrdiff_t>(x) * 2, value); break;
        default: storePixel<1>(row + x, value); break;
      }
    }
  }
}

}  // namespace gfx::window
