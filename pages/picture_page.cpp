// Picture pages: a full-screen PCX with its own palette, shown until a button or a key.
#include <cstdint>
#include <cstdio>

#include "pages/pages.h"

namespace pages {

void showPicturePage(pages::ViewerState& state, bool& waitEnded) {
  gfx::Display& d = *state.display;
  gfxFadePalette(d, state.mainPalette, 0, 255, -28);
  gfxFillScreen(d, 0);
  const auto entry = static_cast<std::int16_t>(static_cast<std::uint16_t>(pictureNumber(state.page)) + 4u);
  pages::extractEntryOrFail(state, kPictureFile, entry);

  std::int16_t width = 0;
  std::int16_t height = 0;
  std::int16_t colours = 0;
  gfxPcxInfo(d, kPictureFile, width, height, colours, state.picturePalette);
  pages::convertPalette(d, state.picturePalette);
  gfxFadePalette(d, state.picturePalette, 0, 255, -128);
  gfxPcxPut(d, 1, 0, 0, kPictureFile);
  gfxFadePalette(d, state.picturePalette, 0, 255, 28);

  while (!waitEnded) {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t buttons = 0;
    ptrStatus(d, x, y, buttons);
    if (buttons != 0) waitEnded = true;
    // Any key ends the wait, and only that key is taken: both bytes of an extended key.
    if (gfx::keyWaiting(d)) {
      if (gfx::readKey(d) == 0) gfx::readKey(d);
      waitEnded = true;
    }
    // The window was closed or the input script is used up: leave the picture the usual way.
    if (gfx::hostQuitRequested(d)) waitEnded = true;
  }

  std::remove(kPictureFile);
  gfxFadePalette(d, state.picturePalette, 0, 255, -28);
  gfxPcxPut(d, 1, 0, 0, kBackgroundFile);
  gfxFadePalette(d, state.mainPalette, 0, 255, 28);
  pages::goBack(state);
}

}  // namespace pages
