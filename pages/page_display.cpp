// Text pages: reading the record, the page change with its fades, single items.
#include <cstdint>
#include <span>
#include <string>

#include "pages/pages.h"

namespace pages {

namespace {

constexpr std::int16_t kReplace = 1;
constexpr std::int16_t kTextBackground = 0;
constexpr std::int16_t kTextTop = 100;
constexpr std::int16_t kRowHeight = 16;
constexpr std::int16_t kRightColumnX = 352;
constexpr std::int16_t kBarTop = 416;
constexpr std::int16_t kBarBottom = 421;

std::int16_t rowY(int row) { return static_cast<std::int16_t>(kTextTop + kRowHeight * row); }

}  // namespace

void readPageRecord(pages::ViewerState& state, std::int16_t p) {
  // pageTableOffset + p * 1538 in 32 bits, wrapping as the original's long arithmetic did.
  const std::uint32_t position = static_cast<std::uint32_t>(state.pageTableOffset) +
                                 static_cast<std::uint32_t>(static_cast<std::int32_t>(p) * kPageRecordSize);
  std::array<std::uint8_t, kPageRecordSize> bytes{};
  state.archive.readAt(static_cast<std::int32_t>(position), bytes);
  state.page = decodePageRecord(bytes);
}

std::int16_t itemColour(const pages::ViewerState& state, int item) {
  if (state.page.links[static_cast<std::size_t>(item)] == 0) return kColourNoLink;
  return state.selection == item + 1 ? kColourSelected : kColourLink;
}

void drawTextPage(pages::ViewerState& state) {
  gfx::Display& d = *state.display;
  state.menuEmpty = true;
  state.selection = 0;
  for (int item = 0; item < kItems; ++item) {
    if (state.page.links[static_cast<std::size_t>(item)] != 0) {
      state.selection = static_cast<std::int16_t>(item + 1);
      state.menuEmpty = false;
      break;
    }
  }
  if (state.restoreSelection != -1) state.selection = state.restoreSelection;

  for (int r = 0; r < kRows; ++r) {
    const std::string left = itemText(state.page, r);
    gfxDrawString(d, kReplace, itemColour(state, r), kTextBackground, left.c_str(), 0, rowY(r));
    const std::string right = itemText(state.page, r + kRows);
    gfxDrawString(d, kReplace, itemColour(state, r + kRows), kTextBackground, right.c_str(), kRightColumnX, rowY(r));
  }

  // A chain length of 0 has no share to show: no bar is drawn.
  BarEnds bar{};
  if (positionBar(state.page.pageInChain, state.page.chainLength, bar)) {
    gfxFillBox(d, kReplace, kColourLink, bar.x1, kBarTop, bar.x2, kBarBottom);
  }
}

void showPage(pages::ViewerState& state) {
  gfx::Display& d = *state.display;
  bool waitEnded = false;
  for (;;) {
    if (state.currentPage == -1) state.currentPage = 0;
    gfxFadePalette(d, state.mainPalette, 2, 4, -28);
    if (state.mousePresent) ptrHide(d);
    gfxFillBox(d, kReplace, kTextBackground, 0, 100, 640, 390);
    gfxFillBox(d, kReplace, kTextBackground, 6, kBarTop, 633, kBarBottom);
    readPageRecord(state, state.currentPage);
    pages::applyPushRule(state);
    // A picture page on page 0 with nothing left in the history would lead back to itself
    // for ever: it is shown as the text of its record instead.
    const bool backToItself = state.currentPage == 0 && state.history.depth == 0 && waitEnded;
    if (isPicturePage(state.page) && !backToItself) {
      showPicturePage(state, waitEnded);
      continue;
    }
    drawTextPage(state);
    if (state.mousePresent) ptrShow(d);
    gfxFadePalette(d, state.mainPalette, 2, 4, 28);
    return;
  }
}

void drawItem(pages::ViewerState& state, std::int16_t index, std::int16_t colour) {
  gfx::Display& d = *state.display;
  const int column = index / kRows;
  const int row = index % kRows;
  if (state.mousePresent) ptrHide(d);
  const std::string text = itemText(state.page, column != 0 ? row + kRows : row);
  const std::int16_t x = column != 0 ? kRightColumnX : 0;
  gfxDrawString(d, kReplace, colour, kTextBackground, text.c_str(), x, rowY(row));
  if (state.mousePresent) ptrShow(d);
}

}  // namespace pages
