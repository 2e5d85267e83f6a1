// The font record and string drawing: entry 1 of any length loaded as the font, then
// strings drawn with it at any position, each compared pixel by pixel with the font's bits.
// Input: the length of entry 1 (LE16), entry 1's bytes, then up to 8 strings, each as
// x (LE16), y (LE16), foreground, length, and that many bytes of text (a 0 ends it).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr const char* kArchive = "SLD.DAT";
constexpr std::uint8_t kUntouched = 0x5A;
constexpr std::uint8_t kBackground = 0x11;
constexpr int kMaxStrings = 8;

constexpr int kCellHeight = 16;  // no glyph is taller

// What drawing `text` at (x, y) puts on the screen, pixel by pixel from the font's bits,
// written into `expected` (only on rows y to y + 15).
void expectString(gfx::VideoMemory& expected, const gfx::FontRecord& font, std::uint8_t fg, const std::string& text,
                  int x, int y) {
  const int w = font[0];
  const int h = font[1];
  if (!archive::usableGlyphSize(font[0], font[1])) return;
  const std::size_t n = std::strlen(text.c_str());
  for (std::size_t k = 0; k < n; ++k) {
    const long cellLeft = x + static_cast<long>(k) * w;
    if (cellLeft >= gfx::kScreenWidth) break;
    if (cellLeft + w <= 0) continue;
    const auto code = static_cast<std::uint8_t>(text[k]);
    for (int r = 0; r < h; ++r) {
      for (int i = 0; i < w; ++i) {
        const long px = cellLeft + i;
        const long py = y + r;
        if (px < 0 || px >= gfx::kScreenWidth || py < 0 || py >= gfx::kScreenHeight) continue;
        const bool set = (font[static_cast<std::size_t>(2 + 16 * code + r)] >> (7 - i)) & 1;
        expected[static_cast<std::size_t>(py * gfx::kScreenWidth + px)] = set ? fg : kBackground;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::enterPrivateFolder("fuzz_font", argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return -1;
  const std::span<const std::uint8_t> input(data, size);
  const std::size_t entryLength =
      std::min<std::size_t>(static_cast<std::uint16_t>(archive::loadLE16(input, 0)), size - 2);
  const std::vector<std::uint8_t> entry(data + 2, data + 2 + entryLength);
  std::size_t at = 2 + entryLength;

  // The font is entry 1 of a magazine that holds nothing else, so a short entry ends the file.
  fuzzing::writeFile(kArchive, archive::buildArchive({entry}));
  archive::Archive sld;
  FUZZ_CHECK(sld.open(kArchive), "open");
  gfx::Display& d = fuzzing::reusedGraphicsDisplay();
  auto fontBuffer = std::make_unique<gfx::FontRecord>();
  fontBuffer->fill(0xEE);
  archive::loadFontRecord(sld, d, *fontBuffer);
  for (std::size_t i = 0; i < fontBuffer->size(); ++i) {
    const std::uint8_t want = i < entry.size() ? entry[i] : 0;
    FUZZ_CHECK((*fontBuffer)[i] == want,
               "font byte " + std::to_string(i) + " of an entry of " + std::to_string(entry.size()));
  }

  // Each string is checked on the rows it may draw on, which are then cleared again; what
  // any of them drew elsewhere shows once they are all drawn.
  static const auto expected = std::make_unique<gfx::VideoMemory>();
  expected->fill(kUntouched);
  gfx::gfxFillScreen(d, kUntouched);
  const auto& video = gfx::videoMemory(d);
  for (int s = 0; s < kMaxStrings && at + 6 <= size; ++s) {
    const std::int16_t x = archive::loadLE16(input, at);
    const std::int16_t y = archive::loadLE16(input, at + 2);
    const auto fg = static_cast<std::uint8_t>(data[at + 4] | 0x80);  // never the background or the untouched colour
    const std::size_t length = std::min<std::size_t>(data[at + 5], size - (at + 6));
    const std::string text(reinterpret_cast<const char*>(data + at + 6), length);
    at += 6 + length;

    gfx::gfxDrawString(d, 1, static_cast<std::int16_t>(fg | 0x7F00), kBackground, text.c_str(), x, y);
    expectString(*expected, *fontBuffer, fg, text, x, y);
    const int top = std::clamp<int>(y, 0, gfx::kScreenHeight);
    const int bottom = std::clamp<int>(y + kCellHeight, top, gfx::kScreenHeight);
    const auto rows = [&](const gfx::VideoMemory& screen) {
      return std::span<const std::uint8_t>(screen).subspan(static_cast<std::size_t>(top) * gfx::kScreenWidth,
                                                           static_cast<std::size_t>(bottom - top) * gfx::kScreenWidth);
    };
    const std::size_t difference = fuzzing::firstDifference(rows(video), rows(*expected));
    FUZZ_CHECK(difference == rows(video).size(),
               "string of " + std::to_string(text.size()) + " bytes at (" + std::to_string(x) + ", " +
                   std::to_string(y) + ") with a " + std::to_string((*fontBuffer)[0]) + "x" +
                   std::to_string((*fontBuffer)[1]) + " font differs at pixel " +
                   std::to_string(static_cast<std::size_t>(top) * gfx::kScreenWidth + difference));
    if (top < bottom) {
      gfx::gfxFillBox(d, 1, kUntouched, 0, static_cast<std::int16_t>(top), gfx::kScreenWidth - 1,
                      static_cast<std::int16_t>(bottom - 1));
      std::fill(expected->begin() + top * gfx::kScreenWidth, expected->begin() + bottom * gfx::kScreenWidth,
                kUntouched);
    }
  }
  FUZZ_CHECK(fuzzing::allBytesAre(video, kUntouched), "a string was drawn outside its rows");
  return 0;
}
