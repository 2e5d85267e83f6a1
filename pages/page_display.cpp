// Text pages: reading the record, the page change with its fades, single items.
#include <cstdint>
#include <span>
#include <string>

#include "gfx/text.h"
#include "pages/pages.h"

namespace pages {

void readPageRecord(ViewerState& state, std::int16_t p) {
  // pageTableOffset + p * 1538 in 32 bits, wrapping as the original's long arithmetic did.
  const std::uint32_t position = static_cast<std::uint32_t>(state.pageTableOffset) +
                                 static_cast<std::uint32_t>(static_cast<std::int32_t>(p) * kPageRecordSize);
  std::array<std::uint8_t, kPageRecordSize> bytes{};
  state.archive.readAt(static_cast<std::int32_t>(position), bytes);
  state.page = decodePageRecord(bytes);
}

std::int16_t itemColour(const ViewerState& state, int item) {
  if (state.page.links[static_cast<std::size_t>(item)] == 0) return kColourNoLink;
  return state.selection == item + 1 ? kColourSelected : kColourLink;
}

void drawTextPage(ViewerState& state) {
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

  // Row by row, the left item and then the right one.
  for (int r = 0; r < kRows; ++r) {
    for (const int item : {r, r + kRows}) {
      const std::string text = itemText(state.page, item);
      gfxDrawString(d, gfx::kModeReplace, itemColour(state, item), kColourTextBackground, text.c_str(), itemX(item),
                    itemY(item));
    }
  }

  // A chain length of 0 has no share to show: no bar is drawn.
  BarEnds bar{};
  if (positionBar(state.page.pageInChain, state.page.chainLength, bar)) {
    gfxFillBox(d, gfx::kModeReplace, kColourLink, bar.x1, kBarSpan.y1, bar.x2, kBarSpan.y2);
  }
}

void showPage(ViewerState& state) {
  gfx::Display& d = *state.display;
  bool waitEnded = false;
  for (;;) {
    if (state.currentPage == -1) state.currentPage = 0;
    gfxFadePalette(d, state.mainPalette, 2, 4, -28);
    if (state.mousePresent) ptrHide(d);
    clearPageArea(state);
    readPageRecord(state, state.currentPage);
    applyPushRule(state);
    // A picture page on page 0 with nothing left in the history would lead back to itself
    // for ever: it is shown as the text of its record instead.
    const bool backToItself = state.currentPage == 0 && state.history.depth == 0 && waitEnded;
    if (isPicturePage(state.page) && !backToItself) {
      showPicturePage(state, waitEnded);
      continue;
    }
    drawTextPage(state);
    tellHostWhatIsShown(state);
    if (state.mousePresent) ptrShow(d);
    gfxFadePalette(d, state.mainPalette, 2, 4, 28);
    return;
  }
}

void tellHostWhatIsShown(const ViewerState& state) {
  gfx::ShownLocation shown;
  shown.location = state.currentPage;
  shown.pageInChain = state.page.pageInChain;
  shown.chainLength = state.page.chainLength;
  shown.selection = state.selection;
  if (isPicturePage(state.page)) {
    shown.picture = pictureNumber(state.page);
  } else {
    for (int item = 0; item < kItems; ++item) {
      gfx::ShownItem& shownItem = shown.items[static_cast<std::size_t>(item)];
      shownItem.text = gfx::utf8FromCp437(itemText(state.page, item));
      shownItem.link = state.page.links[static_cast<std::size_t>(item)];
      shownItem.pointerX = itemPointerX(item);
      shownItem.pointerY = itemPointerY(item);
    }
  }
  gfx::backend(*state.display).showLocation(shown);
}

void drawItem(ViewerState& state, std::int16_t index, std::int16_t colour) {
  gfx::Display& d = *state.display;
  if (state.mousePresent) ptrHide(d);
  const std::string text = itemText(state.page, index);
  gfxDrawString(d, gfx::kModeReplace, colour, kColourTextBackground, text.c_str(), itemX(index), itemY(index));
  if (state.mousePresent) ptrShow(d);
}

}  // namespace pages
