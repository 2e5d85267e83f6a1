// The text forms of the font, the pages and the closing screen: every byte survives a
// write and a read, and a malformed file is reported at its line.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pages/page_record.h"
#include "tests/support/fixtures.h"
#include "tools/magazine_sources/source_files.h"

namespace {

using sldtool::SourceError;

// Sends a page through its text form and back, and returns the encoded bytes of what was read.
// Tests compare those bytes and not the fields, so that a stray byte behind a text counts as much
// as the text itself. The warnings pointer may be null; otherwise its vector is overwritten, not
// appended to.
std::array<std::uint8_t, pages::kPageRecordSize> roundTripPage(const pages::PageRecord& page,
                                                               std::vector<std::string>* warnings = nullptr) {
  std::vector<std::string> collected;
  const std::string text = sldtool::formatPageFile(page, 7);
  const pages::PageRecord back = sldtool::parsePageFile(text, "page.txt", collected);
  if (warnings != nullptr) *warnings = collected;
  return pages::encodePageRecord(back);
}

// Puts raw bytes into one line of the page, starting at column `from`; the rest of the line keeps
// what it had. The caller must keep row and columns inside the line, for nothing is checked here.
// Columns 0 to 43 are the left item and 44 to 80 the right one.
void setLineBytes(pages::PageRecord& page, int row, int from, std::initializer_list<int> bytes) {
  int at = from;
  for (const int b : bytes)
    page.lines[static_cast<std::size_t>(row)][static_cast<std::size_t>(at++)] = static_cast<std::uint8_t>(b);
}

// The make function gets a page that already has a title, and may change parts of it or replace it
// whole.
struct PageCase {
  const char* name;
  std::function<void(pages::PageRecord&)> make;
};

// Records a page file must carry byte for byte, each with something an editor could lose.
const PageCase kPageCases[] = {
    {"bytes 128 to 255 and control bytes in items",
     [](pages::PageRecord& p) {
       // The quote and the backslash are part of the file's own syntax, and 0x0A or 0x0D written
       // raw would split the line in two, so these must come back through escapes.
       setLineBytes(p, 0, 0, {0x82, 0xB0, 0xDB, 0xFF, 0x01, 0x07, 0x09, 0x0A, 0x0D, 0x1B, 0x7F, '"', '\\', 'x'});
       // Column 44 starts the right half, so these bytes belong to R5.
       setLineBytes(p, 5, 44, {0xC9, 0xCD, 0xBB, 0xE0, 0xA0});
     }},
    {"bytes after an item's NUL",
     [](pages::PageRecord& p) {
       // The item's text is just "a"; a writer that stopped at the first NUL would lose "hi" and
       // "d".
       setLineBytes(p, 3, 0, {'a', 0, 'h', 'i', 0, 0, 'd'});
     }},
    {"only hidden bytes",
     [](pages::PageRecord& p) {
       // The item starts with NUL, so its text is empty, yet 0x41 stands at column 46. Leaving out
       // items by their text alone would drop it.
       setLineBytes(p, 4, 44, {0, 0, 0x41});
     }},
    {"a left item of exactly 44 characters",
     [](pages::PageRecord& p) { fixtures::setItem(p, 2, std::string(44, 'W'), 3); }},
    {"a right item of 36 characters", [](pages::PageRecord& p) { fixtures::setItem(p, 20, std::string(36, 'r'), 1); }},
    {"a right item without its NUL",
     [](pages::PageRecord& p) {
       // Columns 44 to 80 are 37 bytes, the whole of R9, so no place is left for a closing NUL.
       for (int c = 44; c < 81; ++c) p.lines[9][static_cast<std::size_t>(c)] = static_cast<std::uint8_t>('A' + c % 26);
     }},
    {"odd links and chain fields",
     [](pages::PageRecord& p) {
       // -32768 and 32767 are the ends of the 16-bit range, and the negative links must not be
       // taken for "no link".
       p.links = {-1, -32768, 32767, 0, 5, -2};
       // Index 35 is R17, the last item of a page.
       p.links[35] = 1;
       p.pageInChain = -3;
       p.chainLength = 0;
       p.prevPage = -1;
       p.nextPage = 32767;
     }},
    {"a picture page", [](pages::PageRecord& p) { p = fixtures::picturePage(12); }},
    {"a picture page with a negative number", [](pages::PageRecord& p) { p = fixtures::picturePage(-3, 2); }},
    {"a picture marker in lower case with a title",
     [](pages::PageRecord& p) { fixtures::setItem(p, 0, "pcx: 7 the title"); }},
    {"a picture page whose item 0 has a link",
     [](pages::PageRecord& p) {
       // This replaces the whole record, title included, so the link and the extra item have to be
       // set after it.
       p = fixtures::picturePage(2);
       p.links[0] = 4;
       fixtures::setItem(p, 30, "unused", 9);
     }},
    {"a picture page with bytes after the number",
     [](pages::PageRecord& p) {
       p = fixtures::picturePage(1);
       // A marker such as "PCX: 1" takes six characters, so column 6 is the first byte behind the
       // number. The x after the NUL is invisible in the text but must survive.
       setLineBytes(p, 0, 6, {0, 'x'});
     }},
    {"a marker followed by a NUL",
     [](pages::PageRecord& p) {
       // Clearing the line removes the title set by the test, so that a NUL and not a letter
       // follows the colon and the marker has no number.
       p.lines[0].fill(0);
       setLineBytes(p, 0, 0, {'P', 'C', 'X', ':'});
     }},
};

// Each case starts from a fresh page, so no case sees the changes of another.
TEST(PageFile, KeepsEveryByteOfOddRecords) {
  for (const PageCase& c : kPageCases) {
    pages::PageRecord page = fixtures::textPage(2, 3, 4, 5);
    fixtures::setItem(page, 0, "A title", 1);
    c.make(page);
    EXPECT_EQ(roundTripPage(page), pages::encodePageRecord(page)) << c.name;
  }
}

// The 128 bytes fill L0 and L1 with 44 each and leave 40 for L2.
TEST(PageFile, WritesBytes128To255AsCodePage437) {
  pages::PageRecord page = fixtures::textPage();
  for (int b = 128; b < 256; ++b) {
    const int at = b - 128;  // 44 bytes to a left item: L0, L1 and L2
    // Byte 172 gives at = 44, which is row 1, column 0: the ¼ that opens L1 below.
    page.lines[static_cast<std::size_t>(at / 44)][static_cast<std::size_t>(at % 44)] = static_cast<std::uint8_t>(b);
  }
  const std::string text = sldtool::formatPageFile(page, 0);
  // 255, a no-break space, would look like a space in an editor: it is written as its byte.
  for (const char* line : {"L0   -      \"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½\"\n",
                           "L1   -      \"¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫\"\n",
                           "L2   -      \"╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\\xFF\"\n"}) {
    // Searches for each line instead of comparing the whole file, so other lines of the page file
    // can change without breaking this test.
    EXPECT_NE(text.find(line), std::string::npos) << "no line " << line << "in\n" << text;
  }
}

TEST(PageFile, KeepsEveryByteOfRandomRecords) {
  // The fixed seed repeats the same records on every run with the same standard library, so a
  // round named in a failure can be replayed.
  std::mt19937 random(20240501);
  std::uniform_int_distribution<int> byte(0, 255);
  // A byte is NUL when the first draw is below 40 or the second is 0, which is close to one byte
  // in six.
  for (int round = 0; round < 300; ++round) {
    std::array<std::uint8_t, pages::kPageRecordSize> bytes{};
    // Mostly text-like lines with NULs, so that every shape of item turns up.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random) < 40 ? 0 : byte(random));
    if (round % 4 == 0) std::copy_n("PCX:", 4, bytes.begin() + 4);
    const pages::PageRecord page = pages::decodePageRecord(bytes);
    // Compares with the bytes first drawn, not with a re-encoded page, so a loss in
    // decodePageRecord or encodePageRecord shows up too.
    ASSERT_EQ(roundTripPage(page), bytes) << "round " << round;
  }
}

TEST(PageFile, WarnsOfARightItemWithoutItsNul) {
  pages::PageRecord page = fixtures::textPage();
  for (int c = 44; c < 81; ++c) page.lines[1][static_cast<std::size_t>(c)] = 'z';
  std::vector<std::string> warnings;
  // Only the warnings are of interest here; the bytes of such an item are checked among the page
  // cases.
  roundTripPage(page, &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  // The line number after the colon is left open, so the layout of the written file may change.
  EXPECT_NE(warnings[0].find("page.txt:"), std::string::npos);
  EXPECT_NE(warnings[0].find("warning: R1 has 37 characters and no NUL"), std::string::npos) << warnings[0];
}

// Covers what formatPageFile need not produce itself: a byte order mark, comments, mixed line
// ends, missing keys and a link given as a negative number.
TEST(PageFile, ReadsWhatAPersonWrites) {
  std::vector<std::string> warnings;
  const pages::PageRecord page = sldtool::parsePageFile(
      "\xEF\xBB\xBF# a comment after a byte order mark\n"
      "chain 2 3\r\n"
      "next 9\n"
      "L4 -1 \"Caf\xC3\xA9 \\\"42\\\" \\x01\"   # é is byte 130\n"
      "R17 - \"\xE2\x94\x80\"\n",
      "p.txt", warnings);
  EXPECT_EQ(page.pageInChain, 2);
  EXPECT_EQ(page.chainLength, 3);
  // No prev line was given, so the field stays 0.
  EXPECT_EQ(page.prevPage, 0);
  EXPECT_EQ(page.nextPage, 9);
  EXPECT_EQ(page.links[4], -1);
  // The two UTF-8 bytes C3 A9 become the single byte 0x82, the escaped quotes lose their
  // backslashes, and \x01 becomes one byte.
  EXPECT_EQ(pages::itemText(page, 4), "Caf\x82 \"42\" \x01");
  // Right items are numbered after the 18 left ones, so R17 is item 18 + 17 = 35.
  EXPECT_EQ(pages::itemText(page, 35), "\xC4");  // ─ is byte 196
  EXPECT_TRUE(warnings.empty());

  // One picture line is a complete page file; a page that names no chain is page 1 of 1.
  const pages::PageRecord defaults = sldtool::parsePageFile("picture 3\n", "p.txt", warnings);
  EXPECT_TRUE(pages::isPicturePage(defaults));
  EXPECT_EQ(pages::pictureNumber(defaults), 3);
  EXPECT_EQ(defaults.pageInChain, 1);
  EXPECT_EQ(defaults.chainLength, 1);
}

TEST(GlyphFile, KeepsEveryByteOfAFont) {
  std::mt19937 random(7);
  gfx::FontRecord font{};
  for (auto& b : font) b = static_cast<std::uint8_t>(random());
  font[0] = 0;  // widths and heights the reader cannot draw are kept too
  font[1] = 255;
  EXPECT_EQ(sldtool::parseGlyphFile(sldtool::formatGlyphFile(font), "font.txt"), font);
  // A regular font is checked as well, since the random one has an impossible width and height.
  EXPECT_EQ(sldtool::parseGlyphFile(sldtool::formatGlyphFile(fixtures::testFont()), "font.txt"), fixtures::testFont());
}

// A glyph file may name just some glyphs; the others are read as zero bytes.
TEST(GlyphFile, LeavesOutGlyphsBlank) {
  std::string rows;
  for (int r = 0; r < 16; ++r) rows += r == 3 ? "#......#\n" : "........\n";
  // There is no width line, so the 8 expected below is the reader's default. All 16 rows are given
  // although the height is 14: a glyph in the file always has 16.
  const gfx::FontRecord font = sldtool::parseGlyphFile("height 14\nglyph 65\n" + rows, "font.txt");
  EXPECT_EQ(font[0], 8);
  EXPECT_EQ(font[1], 14);
  // Row r of glyph g is byte 2 + 16 * g + r, here 1045. The leftmost pixel is the highest bit, so
  // a pixel at each end gives 0x80 + 0x01.
  EXPECT_EQ(font[2 + 16 * 65 + 3], 0x81);
  for (std::size_t i = 2; i < font.size(); ++i) {
    if (i != 2 + 16 * 65 + 3) {
      ASSERT_EQ(font[i], 0) << "byte " << i;
    }
  }
}

TEST(ClosingFile, KeepsEveryByteOfAScreen) {
  sldtool::ClosingCells cells{};
  // Since 7 is odd, each run of 256 bytes takes every value once. Adding i / 256 shifts the next
  // run by one; without it, even offsets would hold even values only.
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
  cells[0] = 0;
  // 0xFF is a no-break space in code page 437, which an editor shows like a plain space, so it is
  // put in on purpose.
  cells[2] = 0xFF;
  EXPECT_EQ(sldtool::parseClosingFile(sldtool::formatClosingFile(cells), "closing.txt"), cells);
}

// ---- Malformed sources ----

std::string glyphRows(int count, const std::string& row = "........") {
  // Fewer than 16 rows make a glyph that is cut short.
  std::string rows;
  for (int r = 0; r < count; ++r) rows += row + "\n";
  return rows;
}

std::string closingGrids(const std::string& replaceRow = "", int rowNumber = -1) {
  std::string text;
  for (const char* grid : {"text", "foreground", "background"}) {
    text += std::string(grid) + "\n";
    for (int r = 0; r < 23; ++r) {
      const bool replaced = rowNumber == r && std::string(grid) == "foreground";
      text += replaced ? replaceRow + "\n" : "|" + std::string(80, std::string(grid) == "text" ? ' ' : '7') + "|\n";
    }
  }
  return text;
}

// The form picks the parser and with it the file name that the expected error starts with.
struct BadSource {
  const char* form;  // "page", "glyph" or "closing"
  std::string text;
  std::string error;  // FILE:LINE: message
};

const BadSource kBadSources[] = {
    {"page", "chain 1\n", "p.txt:1: chain needs two numbers: the page's place in its chain and the chain's length"},
    {"page", "\nnext 40000\n", "p.txt:2: next must be a page number from -32768 to 32767 or \"-\", not '40000'"},
    {"page", "prev \"3\"\n", "p.txt:1: prev must be a page number or \"-\", not a string"},
    {"page", "L18 - \"x\"\n", "p.txt:1: an item is L0 to L17 or R0 to R17, not L18"},
    {"page", "L3 - x\n", "p.txt:1: L3 needs a link and a quoted text: L3 LINK \"TEXT\""},
    {"page", "L3 - \"open\n", "p.txt:1: a string is not closed with \""},
    {"page", "L3 - \"\\q\"\n", "p.txt:1: unknown escape \\q (use \\\\, \\\" or \\xHH)"},
    {"page", "L3 - \"\xE2\x82\xAC\"\n",
     "p.txt:1: the character U+20AC is not in code page 437 (write its byte as \\xHH)"},
    {"page", "L0 - \"" + std::string(45, 'a') + "\"\n", "p.txt:1: L0 holds 45 bytes; a left item has room for 44"},
    {"page", "R0 - \"" + std::string(38, 'a') + "\"\n",
     "p.txt:1: R0 holds 38 bytes; a right item has room for 36 characters and its NUL"},
    {"page", "next 3\nnext 4\n", "p.txt:2: next is given twice (first on line 1)"},
    {"page", "picture 2\nL0 - \"x\"\n",
     "p.txt:2: L0 and picture (line 1) both give line 0; a picture page's line 0 holds its marker"},
    {"page", "title \"x\"\n", "p.txt:1: expected chain, prev, next, picture or an item L0-L17 / R0-R17, found 'title'"},
    {"page", "L1x - \"x\"\n", "p.txt:1: expected chain, prev, next, picture or an item L0-L17 / R0-R17, found 'L1x'"},
    {"page", "L05 - \"x\"\n", "p.txt:1: an item is L0 to L17 or R0 to R17, not L05"},
    {"page", "R2 \"3\" \"x\"\n", "p.txt:1: the link of R2 must be a page number or \"-\", not a string"},
    {"page", "\"chain\" 1 1\n", "p.txt:1: a line begins with a key, not a string"},
    {"page", "prev\n", "p.txt:1: prev needs one page number, or \"-\" for none"},
    {"page", "picture x\n", "p.txt:1: picture needs the picture's number (picture n is archive entry n + 4)"},
    {"page", "chain 1 1\nR4 - \"a\"\nchain 2 2\n", "p.txt:3: chain is given twice (first on line 1)"},
    {"glyph", "width 9999\n", "font.txt:1: width needs one number from 0 to 255"},
    {"glyph", "glyph 256\n" + glyphRows(16), "font.txt:1: glyph needs its byte value, 0 to 255"},
    {"glyph", "glyph 65\n" + glyphRows(3) + "..#..#.\n",
     "font.txt:5: row 3 of glyph 65 must be 8 pixels of '#' and '.'"},
    {"glyph", "glyph 65\n" + glyphRows(10), "font.txt:11: glyph 65 ends after 10 of its 16 rows"},
    {"glyph", "glyph 1\n" + glyphRows(16) + "glyph 1\n" + glyphRows(16),
     "font.txt:18: glyph 1 is given twice (first on line 1)"},
    {"glyph", "pixels 8\n", "font.txt:1: expected width, height or glyph, found 'pixels'"},
    {"glyph", "height 8\nwidth 8\nheight 9\n", "font.txt:3: height is given twice (first on line 1)"},
    {"closing", closingGrids("|" + std::string(79, '7') + "|", 4),
     "closing.txt:30: row 4 of foreground has 79 cells, not 80"},
    {"closing", closingGrids("|" + std::string(79, '7') + "G|", 0),
     "closing.txt:26: column 79 of row 0 of foreground must be a hex digit 0 to F"},
    {"closing", closingGrids(std::string(80, '7'), 2),
     "closing.txt:28: row 2 of foreground must stand between two '|'"},
    {"closing", "text\n|" + std::string(80, ' ') + "|\n", "closing.txt:2: text ends after 1 of its 23 rows"},
    {"closing", "colours\n", "closing.txt:1: expected text, foreground or background, found 'colours'"},
    {"closing", "text\n" + std::string(23, '|') + "\n", "closing.txt:2: row 0 of text has 21 cells, not 80"},
    {"closing", "text\n|" + std::string(79, ' ') + "\xE2\x82\xAC|\n",
     "closing.txt:2: column 79 of row 0 holds U+20AC, which is not in code page 437"},
    {"closing", "text\n|\xFF" + std::string(79, ' ') + "|\n",
     "closing.txt:2: row 0 of text holds bytes that are not UTF-8"},
    {"closing", closingGrids() + "text\n", "closing.txt:73: text is given twice (first on line 1)"},
    // Blank lines between rows are skipped, and the line at fault is still the one named.
    {"closing", "text\n\n  \n|" + std::string(79, ' ') + "|\n", "closing.txt:4: row 0 of text has 79 cells, not 80"},
    // Past the 80th cell a row is only counted: a character or a stray byte is one cell each.
    {"closing", closingGrids("|" + std::string(81, '7') + "\xE2\x94\x80\xFF|", 1),
     "closing.txt:27: row 1 of foreground has 83 cells, not 80"},
};

TEST(SourceFiles, ReportMalformedLines) {
  for (const BadSource& bad : kBadSources) {
    // Stays empty if the parser accepts the source, so a mistake that goes unnoticed fails the
    // comparison.
    std::string reported;
    try {
      std::vector<std::string> warnings;
      if (std::string(bad.form) == "page") sldtool::parsePageFile(bad.text, "p.txt", warnings);
      if (std::string(bad.form) == "glyph") sldtool::parseGlyphFile(bad.text, "font.txt");
      if (std::string(bad.form) == "closing") sldtool::parseClosingFile(bad.text, "closing.txt");
    } catch (const SourceError& error) {
      reported = error.text();
    }
    // Closing sources run to thousands of characters, so the failure text shows only the start.
    EXPECT_EQ(reported, bad.error) << bad.form << " source:\n" << bad.text.substr(0, 200);
  }
}

TEST(SourceFiles, ReportAMissingClosingGrid) {
  std::string text = closingGrids();
  // Cuts just before the heading of the last grid, leaving two grids that are complete.
  text = text.substr(0, text.find("background"));
  try {
    sldtool::parseClosingFile(text, "closing.txt");
    // Without this the test would pass when nothing is thrown.
    FAIL() << "no error";
  } catch (const SourceError& error) {
    EXPECT_EQ(error.message, "the background grid is missing");
  }
}

}  // namespace
