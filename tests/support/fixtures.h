// Small magazines for tests, built in a few lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "pages/page_record.h"

namespace fixtures {

// An 8x16 font whose glyphs differ from one another (so a wrong character shows),
// with a blank space.
gfx::FontRecord testFont();
// The palette (8-bit components) of testBackground: 0 black, 1 white, 2 green, 3 grey,
// 4 yellow, and a ramp for the rest.
std::array<std::uint8_t, 768> testPalette8();
// A 640x480 PCX in testPalette8 with a pattern outside the text area.
std::vector<std::uint8_t> testBackground();
// A PCX picture of the given size filled with a gradient, with its own palette.
std::vector<std::uint8_t> testPicture(int width, int height, std::uint8_t seed);
// 3680 bytes of `character` in `attribute`.
std::vector<std::uint8_t> closingScreen(std::uint8_t character = 'x', std::uint8_t attribute = 0x1E);

// A text page with its chain fields and no items.
pages::PageRecord textPage(std::int16_t pageInChain = 1, std::int16_t chainLength = 1, std::int16_t prevPage = 0,
                           std::int16_t nextPage = 0);
void setItem(pages::PageRecord& page, int item, const std::string& text, std::int16_t link = 0);
// A page whose line 0 reads "PCX:<n>" (pageInChain 1).
pages::PageRecord picturePage(int pictureNumber, std::int16_t pageInChain = 1);

struct Magazine {
  gfx::FontRecord font = testFont();
  std::vector<std::uint8_t> background = testBackground();
  std::vector<pages::PageRecord> pages;
  std::vector<std::uint8_t> closing = closingScreen();
  std::vector<std::vector<std::uint8_t>> pictures;  // picture 1 is pictures[0]

  // Entries 1 font, 2 background, 3 page table, 4 closing screen, 5.. pictures.
  std::vector<std::uint8_t> build() const;
};

// Page 0 links to a chain of two pages (item 1), an article (item 2) and a picture page (item 18).
std::vector<std::uint8_t> chainArticleAndPictureMagazine();

}  // namespace fixtures
