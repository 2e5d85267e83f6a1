// gfxPcxInfo and gfxPcxPut on any file: the header, the palette at the end and the
// run-length data as the library reads them from a file by name. The picture is drawn
// at (0, 0) and again at the position its header's resolution fields give (bytes 12 to
// 15, which the decoder does not otherwise use), so that clipping meets every edge.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "archive/archive.h"
#include "gfx/pcx.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kPicture = "PCX.PCX";
constexpr std::uint8_t kUntouched = 0xA5;

// Draws at (x, y) over a screen of kUntouched and checks that nothing outside the
// picture's rectangle changed.
std::int16_t putAndCheck(gfx::Display& d, const gfx::PcxCheck& check, std::int16_t x, std::int16_t y) {
  gfx::gfxFillScreen(d, kUntouched);
  const std::int16_t result = gfx::gfxPcxPut(d, 1, x, y, kPicture);
  const auto& video = gfx::videoMemory(d);
  // The rectangle's part of the screen: rows top..bottom - 1, columns left..right - 1.
  const long width = check.readable ? check.width : 0;
  const long height = check.readable ? check.height : 0;
  const int left = static_cast<int>(std::clamp<long>(x, 0, gfx::kScreenWidth));
  const int right = static_cast<int>(std::clamp<long>(x + width, left, gfx::kScreenWidth));
  const int top = static_cast<int>(std::clamp<long>(y, 0, gfx::kScreenHeight));
  const int bottom = static_cast<int>(std::clamp<long>(y + height, top, gfx::kScreenHeight));
  const auto drawn = [&](const std::string& where) {
    return "drawn " + where + " the picture at (" + std::to_string(x) + ", " + std::to_string(y) + ") of " +
           std::to_string(check.width) + "x" + std::to_string(check.height);
  };
  const std::span<const std::uint8_t> screen(video);
  FUZZ_CHECK(fuzzing::allBytesAre(screen.first(static_cast<std::size_t>(top) * gfx::kScreenWidth), kUntouched),
             drawn("above"));
  FUZZ_CHECK(fuzzing::allBytesAre(screen.subspan(static_cast<std::size_t>(bottom) * gfx::kScreenWidth), kUntouched),
             drawn("below"));
  for (int row = top; row < bottom; ++row) {
    FUZZ_CHECK(fuzzing::allBytesAre(fuzzing::screenRow(video, row, 0, left), kUntouched) &&
                   fuzzing::allBytesAre(fuzzing::screenRow(video, row, right), kUntouched),
               drawn("beside (row " + std::to_string(row) + ")"));
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::enterPrivateFolder("fuzz_pcx", argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  fuzzing::writeFile(kPicture, file);
  const gfx::PcxCheck check = gfx::checkPcx(file);

  gfx::Display& d = fuzzing::reusedGraphicsDisplay();

  gfx::Palette palette;
  palette.fill(0x3C);
  std::int16_t xSize = -7;
  std::int16_t ySize = -7;
  std::int16_t colours = -7;
  const std::int16_t info = gfx::gfxPcxInfo(d, kPicture, xSize, ySize, colours, palette);
  FUZZ_CHECK(info == (check.readable && check.hasPalette ? 1 : 0),
             "gfxPcxInfo disagrees with checkPcx: " + check.problem);
  if (info == 1) {
    FUZZ_CHECK(xSize == check.width && ySize == check.height && colours == 256, "sizes");
    FUZZ_CHECK(std::equal(palette.begin(), palette.end(), file.end() - 768),
               "palette is not the file's last 768 bytes");
  } else {
    FUZZ_CHECK(std::all_of(palette.begin(), palette.end(), [](std::uint8_t c) { return c == 0x3C; }),
               "a palette that was not read changed the caller's array");
  }

  const std::int16_t atOrigin = putAndCheck(d, check, 0, 0);
  FUZZ_CHECK(atOrigin == (check.complete ? 1 : 0), "gfxPcxPut disagrees with checkPcx: " + check.problem);
  if (size >= 16) putAndCheck(d, check, archive::loadLE16(file, 12), archive::loadLE16(file, 14));
  return 0;
}
