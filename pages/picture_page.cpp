// Picture pages: a full-screen PCX with its own palette, shown until a button or a key.
#include <cstdint>
#include <cstdio>

#include "pages/pages.h"

namespace pages {

void showPicturePage(ViewerState& state, bool& waitEnded) {
  gfx::Display& d = *state.display;
  gfxFadePalette(d, state.mainPalette, 0, 255, -28);
  gfxFillScreen(d, 0);
  if (!extractPicture(state, kPictureFile)) failWithMessage(kCannotWriteMessage);
  loadPicturePalette(d, kPictureFile, state.picturePalette);
  gfxFadePalette(d, state.picturePalette, 0, 255, -128);
  drawPicture(d, kPictureFile);
  tellHostWhatIsShown(state);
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
  drawPicture(d, kBackgroundFile);
  gfxFadePalette(d, state.mainPalette, 0, 255, 28);
  goBack(state);
}

}  // namespace pages
