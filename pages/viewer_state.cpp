#include "pages/viewer_state.h"

#include <cstdio>

namespace pages {

void failWithMessage(const char* message) {
  std::fputs(message, stdout);
  throw ProgramExit{1};
}

void extractEntryOrFail(ViewerState& state, const char* name, std::int16_t n) {
  if (!archive::extractEntry(state.archive, name, n)) failWithMessage("Enable to write on disk :(\n");
}

void convertPalette(gfx::Display& display, gfx::Palette& palette) {
  for (auto& component : palette) component = static_cast<std::uint8_t>(component / 4);
  gfx::gfxSetPalette(display, palette, 0, 255);
  gfx::gfxGetPalette(display, palette, 0, 255);
}

}  // namespace pages
