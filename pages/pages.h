// The magazine as the reader shows it: loading a magazine, text pages, single items, the
// position bar, picture pages. Every front end (the reader, sldtool) goes through here.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "pages/page_record.h"
#include "pages/screen_layout.h"
#include "pages/viewer_state.h"

namespace pages {

// The files the library reads the pictures from, by name, in the reader's current directory.
inline constexpr const char* kBackgroundFile = "IMAGE.PCX";
inline constexpr const char* kPictureFile = "PCX.PCX";
// Item colours, as indexes into the background's palette.
inline constexpr std::int16_t kColourTextBackground = 0;
inline constexpr std::int16_t kColourLink = 2;
inline constexpr std::int16_t kColourNoLink = 3;
inline constexpr std::int16_t kColourSelected = 4;

// ---- Loading a magazine and drawing its pages, as every front end does ----
// None of these fades or touches the pointer: the reader puts its fades and pointer
// around them. A front end that keeps its pictures elsewhere passes its own file names.

enum class OpenResult { kOpened, kArchiveUnreadable, kCannotWrite };
// Opens the archive at `archivePath` into state.archive, copies the background picture
// (entry 2) into `backgroundFile` and reads the page table's offset (entry 3's).
OpenResult openMagazine(ViewerState& state, const std::string& archivePath, const char* backgroundFile);
// The magazine's screen on a display whose adapter has been detected: 640x480x256, the
// font of entry 1 installed, and the background's palette converted into mainPalette and
// loaded. Nothing is drawn yet.
void setUpScreen(ViewerState& state, const char* backgroundFile);
// A picture's 8-bit palette, as gfxPcxInfo gives it, brought to the display's range: each
// component divided by 4, loaded into the display and read back, so that `palette` holds
// exactly what the display holds.
void loadPicturePalette(gfx::Display& display, const char* file, gfx::Palette& palette);
// The picture in `file` over the screen from its top left corner.
void drawPicture(gfx::Display& display, const char* file);
// Copies the picture that the picture page in state.page shows into `file`. False when
// the file cannot be written.
bool extractPicture(ViewerState& state, const char* file);
// Clears the text area and the position bar's span, as every page change does first.
void clearPageArea(ViewerState& state);
// Page p (-1 is page 0) as the reader shows it on arrival, on a screen that shows the
// background with mainPalette loaded: its record read into state.page and currentPage
// set; a text page drawn with its selection decided (see drawTextPage), a picture page
// drawn from `pictureFile` with picturePalette loaded. The history is left alone. False
// when the picture file cannot be written.
bool drawPageOnArrival(ViewerState& state, std::int16_t p, const char* pictureFile);

// ---- The reader's page changes ----

// Reads page p (at pageTableOffset + p * 1538, 32-bit signed arithmetic) into state.page;
// bytes outside the file are zeros.
void readPageRecord(ViewerState& state, std::int16_t p);
// Loads and shows currentPage, with the fades and the history's push rule; returns with a
// text page on screen.
void showPage(ViewerState& state);
// Draws item 0..35 in `colour`, with the pointer hidden around it.
void drawItem(ViewerState& state, std::int16_t index, std::int16_t colour);
// Tells the host the page shown, its items and the selection (see gfx::ShownLocation).
void tellHostWhatIsShown(const ViewerState& state);
// The picture-page sequence; `waitEnded` is the wait-ended flag of the calling showPage.
void showPicturePage(ViewerState& state, bool& waitEnded);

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
std::int16_t itemColour(const ViewerState& state, int item);
// Decides the selection (the default one, or restoreSelection when it is not -1), then draws
// the 36 items and the position bar: the text page as showPage draws it, with no fades and
// nothing for the pointer.
void drawTextPage(ViewerState& state);

}  // namespace pages
