// Putting pages on the screen: text pages, single items, the position bar, picture pages.
#pragma once

#include <cstdint>
#include <limits>

#include "pages/page_record.h"
#include "pages/viewer_state.h"

namespace pages {

inline constexpr const char* kBackgroundFile = "IMAGE.PCX";
// Item colours, as indexes into the background's palette.
inline constexpr std::int16_t kColourLink = 2;
inline constexpr std::int16_t kColourNoLink = 3;
inline constexpr std::int16_t kColourSelected = 4;
inline constexpr const char* kPictureFile = "PCX.PCX";

// Reads page p (at pageTableOffset + p * 1538, 32-bit signed arithmetic) into state.page;
// bytes outside the file are zeros.
void readPageRecord(pages::ViewerState& state, std::int16_t p);
// Loads and shows currentPage; returns with a text page on screen.
void showPage(pages::ViewerState& state);
void drawItem(pages::ViewerState& state, std::int16_t index, std::int16_t colour);
// The picture-page sequence; `waitEnded` is the wait-ended flag of the calling showPage.
void showPicturePage(pages::ViewerState& state, bool& waitEnded);

// The bar's ends in extended precision. False where chainLength is 0 (no bar).
struct BarEnds {
  std::int16_t x1;
  std::int16_t x2;
};
bool positionBar(std::int16_t pageInChain, std::int16_t chainLength, BarEnds& ends);
// The two ways positionBar may compute: long double arithmetic (right only where long double
// has a 64-bit significand), and the same rounding emulated exactly in integers (right everywhere).
inline constexpr bool kLongDoubleIsExtended = std::numeric_limits<long double>::digits == 64;
bool positionBarLongDouble(std::int16_t pageInChain, std::int16_t chainLength, BarEnds& ends);
bool positionBarEmulated(std::int16_t pageInChain, std::int16_t chainLength, BarEnds& ends);

// The colour an item is drawn in on the page: 4 selected link, 2 link, 3 no link.
std::int16_t itemColour(const pages::ViewerState& state, int item);
// Decides the selection (the default one, or restoreSelection when it is not -1), then draws
// the 36 items and the position bar: the text page as showPage draws it, with no fades and
// nothing for the pointer. With restoreSelection -1 it is the page as first shown (sldtool render).
void drawTextPage(pages::ViewerState& state);

}  // namespace pages
