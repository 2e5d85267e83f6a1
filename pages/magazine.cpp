// Loading a magazine and drawing a page on arrival: the steps the reader's start-up and
// page changes take, without their fades, for every front end.
#include "pages/pages.h"

namespace pages {

// Stops at the first step that fails. The archive has to be open before an entry can be copied or
// located, and pageTableOffset is set only on success.
OpenResult openMagazine(ViewerState& state, const std::string& archivePath, const char* backgroundFile) {
  if (!state.archive.open(archivePath)) return OpenResult::kArchiveUnreadable;
  // The background is copied out while the display is still in text mode.
  if (!archive::extractEntry(state.archive, backgroundFile, archive::kBackgroundEntry)) return OpenResult::kCannotWrite;
  state.pageTableOffset = archive::entryOffset(state.archive, archive::kPageTableEntry);
  return OpenResult::kOpened;
}

// Reads the palette from backgroundFile, so openMagazine must have written that file first.
void setUpScreen(ViewerState& state, const char* backgroundFile) {
  gfx::Display& d = *state.display;
  gfx::gfxSetMode640x480(d);
  archive::loadFontRecord(state.archive, d, state.fontBuffer);
  loadPicturePalette(d, backgroundFile, state.mainPalette);
}

void loadPicturePalette(gfx::Display& display, const char* file, gfx::Palette& palette) {
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::int16_t colours = 0;
  gfx::gfxPcxInfo(display, file, width, height, colours, palette);
  // Brings 0..255 down to 0..63: 255 / 4 is 63, and 3 / 4 is 0.
  for (auto& component : palette) component = static_cast<std::uint8_t>(component / 4);
  gfx::gfxSetPalette(display, palette, 0, 255);
  gfx::gfxGetPalette(display, palette, 0, 255);
}

void drawPicture(gfx::Display& display, const char* file) { gfx::gfxPcxPut(display, gfx::kModeReplace, 0, 0, file); }

// The entry is chosen from state.page, so readPageRecord must have loaded the picture page before
// this is called.
bool extractPicture(ViewerState& state, const char* file) {
  return archive::extractEntry(state.archive, file, archive::pictureEntry(pictureNumber(state.page)));
}

void clearPageArea(ViewerState& state) {
  gfx::Display& d = *state.display;
  gfxFillBox(d, gfx::kModeReplace, kColourTextBackground, kTextArea.x1, kTextArea.y1, kTextArea.x2, kTextArea.y2);
  gfxFillBox(d, gfx::kModeReplace, kColourTextBackground, kBarSpan.x1, kBarSpan.y1, kBarSpan.x2, kBarSpan.y2);
}

bool drawPageOnArrival(ViewerState& state, std::int16_t p, const char* pictureFile) {
  gfx::Display& d = *state.display;
  state.currentPage = p == -1 ? std::int16_t{0} : p;
  clearPageArea(state);
  // The record decides between text and picture, so it is read before the test below.
  readPageRecord(state, state.currentPage);
  if (!isPicturePage(state.page)) {
    drawTextPage(state);
    return true;
  }
  // With every pixel at index 0, loading the picture's palette cannot recolour what was on the
  // screen before.
  gfxFillScreen(d, 0);
  // On failure the screen is already blank, and currentPage and state.page already describe the
  // new page.
  if (!extractPicture(state, pictureFile)) return false;
  loadPicturePalette(d, pictureFile, state.picturePalette);
  drawPicture(d, pictureFile);
  return true;
}

}  // namespace pages
