// Broken fonts and closing screens: fonts cut short, glyph sizes the library cannot draw,
// closing screens of control bytes. The reader draws no text with a font it cannot use and
// ends as usual; the linter names the entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/corpus/corpus_support.h"
#include "tests/corpus/lint_support.h"
#include "tests/support/png_read.h"

namespace {

using corpus::Bytes;

// The sound magazine with entry 1 and entry 4 replaced by these bytes.
Bytes magazineWith(const Bytes& font, const Bytes& closing) {
  const fixtures::Magazine magazine = corpus::soundMagazine();
  std::vector<Bytes> entries{font, magazine.background};
  Bytes table;
  for (const auto& page : magazine.pages) {
    const auto bytes = pages::encodePageRecord(page);
    table.insert(table.end(), bytes.begin(), bytes.end());
  }
  entries.push_back(table);
  entries.push_back(closing);
  for (const auto& picture : magazine.pictures) entries.push_back(picture);
  return archive::buildArchive(entries);
}

Bytes soundFont() {
  const auto font = fixtures::testFont();
  return Bytes(font.begin(), font.end());
}

struct BrokenFont {
  const char* name;
  std::uint8_t width;
  std::uint8_t height;
};

// Shown by name in the test log.
void PrintTo(const BrokenFont& c, std::ostream* out) { *out << c.name; }

class UnusableFontTest : public testing::TestWithParam<BrokenFont> {};

TEST_P(UnusableFontTest, NoTextIsDrawn) {
  Bytes font = soundFont();
  font[0] = GetParam().width;
  font[1] = GetParam().height;
  const Bytes sld = magazineWith(font, fixtures::closingScreen());
  const fixtures::ReaderFolder folder;
  const auto run = corpus::runReader(folder, sld, "shot page.png\nkey down\n");
  corpus::expectOrderlyEnd(run, GetParam().name);

  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(fixtures::readRgbPng(folder.file("page.png"), width, height, rgb));
  // The text area holds only its cleared colour 0 (the pointer aside, which the shot
  // shows at (319, 239) and the check leaves out).
  const auto at = [&](int x, int y) {
    return std::vector<std::uint8_t>(rgb.begin() + 3 * (y * width + x), rgb.begin() + 3 * (y * width + x) + 3);
  };
  const auto background = at(0, 100);
  for (int y = 100; y <= 390; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x >= 300 && x < 340 && y >= 220 && y < 270) continue;
      ASSERT_EQ(at(x, y), background) << "pixel (" << x << ", " << y << ") drawn with a " << int(GetParam().width)
                                      << "x" << int(GetParam().height) << " font";
    }
  }
  if (corpus::kLinterBuilt) corpus::expectLintMentions(sld, "entry 1");
}

INSTANTIATE_TEST_SUITE_P(Corpus, UnusableFontTest,
                         testing::Values(BrokenFont{"WidthZero", 0, 16}, BrokenFont{"WidthNine", 9, 16},
                                         BrokenFont{"Width255", 255, 16}, BrokenFont{"HeightZero", 8, 0},
                                         BrokenFont{"HeightSeventeen", 8, 17}, BrokenFont{"BothZero", 0, 0}),
                         [](const testing::TestParamInfo<BrokenFont>& info) { return std::string(info.param.name); });

TEST(ShortFont, CompletedWithZerosAndLinted) {
  const Bytes font = soundFont();
  for (const std::size_t length :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{100}, std::size_t{4097}}) {
    const Bytes sld = magazineWith(Bytes(font.begin(), font.begin() + static_cast<std::ptrdiff_t>(length)),
                                   fixtures::closingScreen());
    const auto run = corpus::runReader(sld, "key down\nkey enter\n");
    corpus::expectOrderlyEnd(run, "a font entry of " + std::to_string(length) + " bytes");
    if (corpus::kLinterBuilt) {
      SCOPED_TRACE(std::to_string(length) + " bytes");
      corpus::expectLintMentions(sld, "entry 1");
    }
  }
}

// What the reader printed after its banner: the closing screen's lines.
std::vector<std::string> closingLines(const corpus::ReaderRun& run) {
  std::istringstream in(run.result.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!lines.empty()) lines.erase(lines.begin());  // the banner
  return lines;
}

// How much of a short or oddly sized closing screen is printed is the table of
// tests/archive/closing_screen_test.cpp.
TEST(ClosingScreenControlBytes, ActedOnWithoutLeavingTheScreen) {
  // Bells, backspaces, line feeds and carriage returns move the cursor; a screen of line
  // feeds scrolls the console far past its last row.
  for (const std::uint8_t control : {std::uint8_t{7}, std::uint8_t{8}, std::uint8_t{10}, std::uint8_t{13}}) {
    const auto run = corpus::runReader(magazineWith(soundFont(), fixtures::closingScreen(control, 0x4F)), "key esc\n");
    corpus::expectOrderlyEnd(run, "a screen of byte " + std::to_string(control));
    for (const auto& line : closingLines(run))
      EXPECT_EQ(line.find_first_not_of(' '), std::string::npos) << int(control);
  }
}

}  // namespace
