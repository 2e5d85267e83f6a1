// The font record: exactly one record read from entry 1's start, installed as it was read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "gfx/backends/headless.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes 0 and 1 of the record are the glyph width and height. The glyph bytes stay those of
// testFont(), 16 to a character, so at 6 by 14 only the left 6 bits of the first 14 rows are
// drawn.
gfx::FontRecord narrowFont() {
  gfx::FontRecord font = fixtures::testFont();
  font[0] = 6;
  font[1] = 14;
  return font;
}

struct FontCase {
  const char* name;
  Bytes image;               // the archive file
  gfx::FontRecord expected;  // what fontBuffer holds afterwards
};

// Overwrites bytes 4 to 7, the size field of entry 1; the offset in bytes 0 to 3 stays. The image
// must hold at least 8 bytes, as its length is not checked here.
Bytes withEntrySize(Bytes image, std::int32_t size) {
  Bytes le;
  archive::appendLE32(le, size);
  std::copy(le.begin(), le.end(), image.begin() + 4);
  return image;
}

std::vector<FontCase> fontCases() {
  const gfx::FontRecord font = fixtures::testFont();
  const Bytes fontBytes(font.begin(), font.end());
  std::vector<FontCase> cases;
  cases.push_back({"WholeRecord", archive::buildArchive({fontBytes, Bytes(50, 0xAB)}), font});
  // The directory's size of entry 1 is never looked at.
  cases.push_back({"SizeIgnored", withEntrySize(archive::buildArchive({fontBytes}), 10), font});
  cases.push_back({"NegativeSizeIgnored", withEntrySize(archive::buildArchive({fontBytes}), -1), font});
  const gfx::FontRecord narrow = narrowFont();
  cases.push_back({"OtherGlyphSizesAsRead", archive::buildArchive({Bytes(narrow.begin(), narrow.end())}), narrow});
  // Cut short by the end of the file: the rest of the record is zeros.
  gfx::FontRecord shortFont{};
  // 100 bytes are the 2 size bytes, 6 whole glyphs of 16 bytes and 2 rows of the seventh. The
  // glyph of 'A' starts at 2 + 16 * 65 = 1042, among the zeros, so any drawing of it is plain
  // background.
  std::copy_n(font.begin(), 100, shortFont.begin());
  cases.push_back({"ShortEntry", archive::buildArchive({Bytes(font.begin(), font.begin() + 100)}), shortFont});
  // The offset bytes 00 10 00 00 make 4096, far past the end of this 8-byte file. The expected
  // glyph size is then 0 by 0, which also skips the drawing check.
  cases.push_back({"OffsetPastTheEnd", withEntrySize(Bytes{0x00, 0x10, 0, 0, 0, 0, 0, 0}, 4098), gfx::FontRecord{}});
  return cases;
}

std::unique_ptr<gfx::Display> graphicsDisplay() {
  auto display = gfx::makeDisplay(gfx::DisplayConfig{}, gfx::makeHeadlessBackend());
  gfx::gfxDetectAdapter(*display);
  gfx::gfxSetMode640x480(*display);
  return display;
}

// Draws two characters and checks every pixel of their cells against `font`.
void expectDrawnWith(gfx::Display& display, const gfx::FontRecord& font) {
  const int width = font[0], height = font[1];
  // Kept unsigned beside the char text: where char is signed, 0xC9 is negative and would index
  // before the glyphs.
  const std::uint8_t codes[] = {'A', 0xC9};
  const char text[] = {'A', static_cast<char>(0xC9), 0};
  gfx::gfxDrawString(display, 1, 4, 2, text, 10, 20);
  const auto& video = gfx::videoMemory(display);
  for (int k = 0; k < 2; ++k) {
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        // Bit 7 of a row byte is the leftmost pixel.
        const bool set = (font[2 + 16 * codes[k] + row] >> (7 - column)) & 1;
        const int x = 10 + k * width + column, y = 20 + row;
        ASSERT_EQ(video[y * gfx::kScreenWidth + x], set ? 4 : 2) << "char " << k << " at " << x << "," << y;
      }
    }
  }
}

TEST(LoadFontRecord, ReadsExactlyOneRecordFromTheEntryStart) {
  for (const FontCase& c : fontCases()) {
    SCOPED_TRACE(c.name);
    fixtures::ReaderFolder folder;
    folder.write("SLD.DAT", c.image);
    archive::Archive file;
    ASSERT_TRUE(file.open(folder.file("SLD.DAT")));
    auto display = graphicsDisplay();

    gfx::FontRecord fontBuffer;
    // A filler other than zero shows whether the missing tail of a short record was really written
    // as zeros.
    fontBuffer.fill(0xEE);
    archive::loadFontRecord(file, *display, fontBuffer);
    EXPECT_EQ(fontBuffer, c.expected);
    if (archive::usableGlyphSize(c.expected[0], c.expected[1])) expectDrawnWith(*display, c.expected);
  }
}

TEST(UsableGlyphSize, WidthOneToEightHeightOneToSixteen) {
  struct Case {
    std::uint8_t width, height;
    bool usable;
  };
  const Case cases[] = {
      {8, 16, true}, {1, 1, true},   {6, 14, true}, {0, 16, false},    {9, 16, false},
      {8, 0, false}, {8, 17, false}, {0, 0, false}, {255, 255, false}, {8, 255, false},
  };
  for (const Case& c : cases) {
    // The conversions to int print numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(archive::usableGlyphSize(c.width, c.height), c.usable) << int{c.width} << "x" << int{c.height};
  }
}

}  // namespace
