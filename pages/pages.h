// Putting pages on the screen: text pages, single items, the position bar, picture pages.
#pragma once

#include <cstdint>

#include "pages/page_record.h"
#include "shell/viewer_state.h"

namespace pages {

inline constexpr const char* kBackgroundFile = "IMAGE.PCX";
inline constexpr const char* kPictureFile = "PCX.PCX";

// Reads page p (at pageTableOffset + p * 1538, 32-bit signed arithmetic) into state.page;
// bytes outside the file are zeros.
void readPageRecord(shell::ViewerState& state, std::int16_t p);
// Loads and shows currentPage; returns with a text page on screen.
void showPage(shell::ViewerState& state);
void drawItem(shell::ViewerState& state, std::int16_t index, std::int16_t colour);
// The picture-page sequence; `waitEnded` is the wait-ended flag of the calling showPage.
void showPicturePage(shell::ViewerState& state, bool& waitEnded);

// The bar's ends in extended precision. False where chainLength is 0 (no bar).
struct BarEnds {
  std::int16_t x1;
  std::int16_t x2;
};
bool positionBar(std::int16_t pageInChain, std::int16_t chainLength, BarEnds& ends);

// The colour an item is drawn in on the page: 4 selected link, 2 link, 3 no link.
std::int16_t itemColour(const shell::ViewerState& state, int item);
// The text of a page as it stands on first arrival (default selection), drawn by the
// reader's own code; used by sldtool render. Draws nothing for the pointer.
void drawTextPage(shell::ViewerState& state);

}  // namespace pages
