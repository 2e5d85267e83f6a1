// The record of the text the display holds: characters entered as strings are drawn, and
// forgotten when anything is drawn over any pixel of their boxes. The pointer is not
// "anything": it is drawn over the screen and taken away again, and the text under it
// stays what the screen holds.
#include <algorithm>
#include <cstring>

#include "gfx/display_internal.h"

namespace gfx {

namespace {

TextCell& cellAt(Display& d, int column, int row) {
  return d.text.cells[static_cast<std::size_t>(row * kTextColumns + column)];
}

bool overlaps(const TextCell& cell, int left, int top, int right, int bottom) {
  return cell.x <= right && cell.x + kCellWidth - 1 >= left && cell.y <= bottom && cell.y + cell.height - 1 >= top;
}

}  // namespace

const TextCell& textCellAt(const Display& d, int column, int row) {
  return d.text.cells[static_cast<std::size_t>(row * kTextColumns + column)];
}

void forgetTextWithin(Display& d, int left, int top, int right, int bottom) {
  // A character held in cell (c, r) has its left edge within 4 pixels of 8 c and its top
  // within 8 of 16 r, and is at most 8 x 16: only the cells around the box can hold one
  // that it covers.
  const int firstColumn = std::max(0, textColumnOf(left - kCellWidth + 1));
  const int lastColumn = std::min(kTextColumns - 1, textColumnOf(right));
  const int firstRow = std::max(0, textRowOf(top - kCellHeight + 1));
  const int lastRow = std::min(kTextRows - 1, textRowOf(bottom));
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = firstColumn; column <= lastColumn; ++column) {
      TextCell& cell = cellAt(d, column, row);
      if (cell.held && overlaps(cell, left, top, right, bottom)) {
        cell = TextCell{};
        --d.text.held;
      }
    }
  }
}

void recordDrawnString(Display& d, const char* text, std::uint8_t foreground, std::uint8_t background, int x, int y) {
  const int width = d.font[0];
  const int height = d.font[1];
  const ClipWindow& clip = d.clip;
  const std::size_t length = std::strlen(text);
  if (length == 0) return;
  // What the string drew over, clipped as its pixels are.
  const std::int64_t end = static_cast<std::int64_t>(x) + static_cast<std::int64_t>(length) * width - 1;
  const int left = std::max(x, clip.left);
  const int right = static_cast<int>(std::min<std::int64_t>(end, clip.right));
  const int top = std::max(y, clip.top);
  const int bottom = std::min(y + height - 1, clip.bottom);
  if (left > right || top > bottom) return;
  forgetText(d, left, top, right, bottom);
  // Only a font as wide as a cell puts one character in each cell; a glyph cut by the clip
  // window is not a whole character on the screen.
  if (width != kCellWidth || top != y || bottom != y + height - 1) return;
  const int row = textRowOf(y);
  if (row < 0 || row >= kTextRows) return;
  const auto first = static_cast<std::size_t>(std::max(0, (clip.left - x + kCellWidth - 1) / kCellWidth));
  for (std::size_t k = first; k < length; ++k) {
    const int cellLeft = x + static_cast<int>(k) * kCellWidth;
    if (cellLeft + kCellWidth - 1 > clip.right) break;
    const int column = textColumnOf(cellLeft);
    if (column < 0 || column >= kTextColumns) continue;
    TextCell& cell = cellAt(d, column, row);
    if (!cell.held) ++d.text.held;
    cell = TextCell{true,
                    static_cast<std::uint8_t>(text[k]),
                    foreground,
                    background,
                    static_cast<std::uint8_t>(height),
                    static_cast<std::int16_t>(cellLeft),
                    static_cast<std::int16_t>(y)};
  }
}

}  // namespace gfx
