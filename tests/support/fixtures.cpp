/*
 * Builds small magazine archives in memory as raw bytes, with content that follows fixed formulas,
 * so that a test can work out which pixels and text to expect. Separate builders make the font,
 * the PCX images, the closing screen and the page records; Magazine::build encodes the pages and
 * joins everything in a fixed entry order. Links between pages are plain indices into
 * Magazine::pages, so the order in which pages are added decides where a link leads.
 */
#include "tests/support/fixtures.h"

#include <algorithm>

#include "archive/archive.h"
#include "gfx/pcx.h"

namespace fixtures {

// Bytes 0 and 1 hold the width and height, then come 16 rows per character code; codes 0 and 32
// stay all zero. For 'A' (65, bits 0 and 6 set), rows 6, 8 and 14 are 0xBD, row 7 is 0xC1 and the
// other rows inside the frame are 0x81.
gfx::FontRecord testFont() {
  gfx::FontRecord font{};
  font[0] = 8;
  font[1] = 16;
  for (int c = 1; c < 256; ++c) {
    if (c == ' ') continue;
    for (int r = 0; r < 16; ++r) {
      // A frame plus the code's bits, so every glyph is distinct and has set and clear pixels.
      std::uint8_t row =
          (r == 0 || r == 15)
              ? 0x7E
              : static_cast<std::uint8_t>(0x81 | ((c >> (r % 8)) & 1 ? 0x3C : 0x00) | (r == 7 ? c & 0x7E : 0));
      font[2 + 16 * c + r] = row;
    }
  }
  return font;
}

std::array<std::uint8_t, 768> testPalette8() {
  std::array<std::uint8_t, 768> palette{};
  const std::uint8_t fixed[5][3] = {{0, 0, 0}, {255, 255, 255}, {0, 252, 0}, {128, 128, 128}, {255, 255, 3}};
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) {
      // The ramp wraps at 256: entry 5 is 185, 114, 43.
      palette[3 * i + c] = i < 5 ? fixed[i][c] : static_cast<std::uint8_t>((i * (c + 1) * 37) & 0xFF);
    }
  }
  return palette;
}

std::vector<std::uint8_t> testBackground() {
  std::vector<std::uint8_t> pixels(640 * 480, 0);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Patterned pixels start at index 5, clear of the fixed colours; the largest is 5 + 79 + 59
      // = 143.
      if (y < 100 || y > 390) pixels[y * 640 + x] = static_cast<std::uint8_t>(5 + ((x / 8 + y / 8) % 200));
    }
  }
  return gfx::encodePcx(640, 480, pixels, testPalette8());
}

// Pixel values wrap at 256. With seed 7 the top left pixel is index 7, which the palette shows as
// 7, 248, 7.
std::vector<std::uint8_t> testPicture(int width, int height, std::uint8_t seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels[y * width + x] = static_cast<std::uint8_t>(x + y + seed);
  std::array<std::uint8_t, 768> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<std::uint8_t>(i);
    palette[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
    palette[3 * i + 2] = seed;
  }
  return gfx::encodePcx(width, height, pixels, palette);
}

std::vector<std::uint8_t> closingScreen(std::uint8_t character, std::uint8_t attribute) {
  std::vector<std::uint8_t> cells;
  for (int i = 0; i < archive::kClosingCells; ++i) {
    cells.push_back(character);
    cells.push_back(attribute);
  }
  return cells;
}

pages::PageRecord textPage(std::int16_t pageInChain, std::int16_t chainLength, std::int16_t prevPage,
                           std::int16_t nextPage) {
  pages::PageRecord page;
  page.pageInChain = pageInChain;
  page.chainLength = chainLength;
  page.prevPage = prevPage;
  page.nextPage = nextPage;
  return page;
}

void setItem(pages::PageRecord& page, int item, const std::string& text, std::int16_t link) {
  const int row = item % pages::kRows;
  const int start = item < pages::kRows ? 0 : pages::kLeftItemLength;
  const int room = item < pages::kRows ? pages::kLeftItemLength : pages::kRightItemLength;
  auto& line = page.lines[row];
  // Clears this item's half of the row alone: a shorter text leaves no tail of the old one, and
  // the item beside it stays. Text longer than the room is cut.
  std::fill(line.begin() + start, line.begin() + start + room, 0);
  std::copy_n(text.begin(), std::min<int>(room, static_cast<int>(text.size())), line.begin() + start);
  page.links[item] = link;
}

pages::PageRecord picturePage(int pictureNumber, std::int16_t pageInChain) {
  pages::PageRecord page = textPage(pageInChain, 1);
  setItem(page, 0, "PCX:" + std::to_string(pictureNumber));
  return page;
}

std::vector<std::uint8_t> Magazine::build() const {
  std::vector<std::vector<std::uint8_t>> entries;
  entries.emplace_back(font.begin(), font.end());
  entries.push_back(background);
  std::vector<std::uint8_t> table;
  for (const auto& page : pages) {
    const auto bytes = pages::encodePageRecord(page);
    table.insert(table.end(), bytes.begin(), bytes.end());
  }
  // Added even when there are no pages, so that the closing screen and the pictures keep their
  // entry numbers.
  entries.push_back(table);
  entries.push_back(closing);
  for (const auto& picture : pictures) entries.push_back(picture);
  return archive::buildArchive(entries);
}

std::vector<std::uint8_t> chainArticleAndPictureMagazine() {
  Magazine m;
  auto home = textPage();
  setItem(home, 0, "Contents");
  setItem(home, 1, "A chain", 1);
  setItem(home, 2, "An article", 3);
  setItem(home, 18, "A picture", 4);
  auto chainStart = textPage(1, 2, 0, 2);
  setItem(chainStart, 0, "The chain's first page");
  auto chainEnd = textPage(2, 2, 1, 0);
  setItem(chainEnd, 0, "The chain's second page");
  auto article = textPage();
  setItem(article, 0, "The article");
  // This order gives the numbers used in the links above: home is 0, the chain 1 and 2, the
  // article 3 and the picture page 4.
  m.pages = {home, chainStart, chainEnd, article, picturePage(1)};
  m.pictures.push_back(testPicture(640, 480, 7));
  return m.build();
}

}  // namespace fixtures
