// Where things lie on the reader's 640x480 screen: the text rows and columns, the area a
// page change clears, the position bar, the items the pointer selects, the button bar
// painted into the background, and the edges that turn pages. Page display draws by
// these and the input loop hit-tests by them. Boxes include both corners.
#pragma once

#include <cstdint>

#include "pages/page_record.h"

namespace pages {

struct ScreenBox {
  std::int16_t x1;
  std::int16_t y1;
  std::int16_t x2;
  std::int16_t y2;
  constexpr bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Text: row r at y 100 + 16 r; the left column's items from x 0, the right column's from x 352.
inline constexpr std::int16_t kTextTop = 100;
inline constexpr std::int16_t kRowHeight = 16;
inline constexpr std::int16_t kLeftColumnX = 0;
inline constexpr std::int16_t kRightColumnX = 352;

// What every page change clears before it draws: the text area (its right side lies one
// pixel past the screen, which the library clips) and the position bar's span.
inline constexpr ScreenBox kTextArea{0, 100, 640, 390};
inline constexpr ScreenBox kBarSpan{6, 416, 633, 421};

// The pointer selects items within y 101 to 386; the hit columns split at x 320, although
// the right column's text starts at x 352.
inline constexpr ScreenBox kItemArea{0, 101, 639, 386};
inline constexpr double kHitColumnWidth = 320.0;

// The buttons of the background picture, answering a left click.
inline constexpr ScreenBox kHomeButton{0, 439, 38, 479};
inline constexpr ScreenBox kBackButton{42, 439, 80, 479};
inline constexpr ScreenBox kNextButton{84, 439, 122, 479};
inline constexpr ScreenBox kQuitButton{601, 439, 639, 479};

// Touching an edge turns the page; the pointer is then put back this far inside, so that
// the next turn needs another touch.
inline constexpr std::int16_t kLeftEdge = 0;
inline constexpr std::int16_t kRightEdge = 639;
inline constexpr std::int16_t kLeftEdgeReturn = 5;
inline constexpr std::int16_t kRightEdgeReturn = 634;

constexpr std::int16_t rowY(int row) { return static_cast<std::int16_t>(kTextTop + kRowHeight * row); }

// Where item 0..35 is drawn.
constexpr std::int16_t itemX(int item) { return item / kRows != 0 ? kRightColumnX : kLeftColumnX; }
constexpr std::int16_t itemY(int item) { return rowY(item % kRows); }

// The item under a point of kItemArea: column x / 320 (in floating point, truncated) and
// row (y - 100) / 16.
inline int itemAt(std::int16_t x, std::int16_t y) {
  const int column = static_cast<int>(x / kHitColumnWidth);
  const int row = (y - kTextTop) / kRowHeight;
  return column * kRows + row;
}

// Where a keyboard selection puts the pointer: the middle of the item's row, at x 50 in
// the left column and 400 in the right; itemAt maps it back to the same item.
constexpr std::int16_t itemPointerX(int item) {
  const int column = item / kRows;
  return static_cast<std::int16_t>(static_cast<int>(kHitColumnWidth) * column + (column == 0 ? 50 : 80));
}
constexpr std::int16_t itemPointerY(int item) { return static_cast<std::int16_t>(rowY(item % kRows) + kRowHeight / 2); }

}  // namespace pages
