// The text console: cursor, wrap, scroll, control bytes and rendering.
#include <string>

#include "gfx/console.h"
#include "tests/gfx/gfx_fixture.h"

namespace {

using gfx::TextConsole;

// The cast turns a byte such as \xDB into 219 even where char is signed.
void print(TextConsole& console, const std::string& text) {
  for (const char c : text) console.putChar(static_cast<std::uint8_t>(c));
}

// Keeps trailing blanks and raw byte values, so expected strings must span the full row.
std::string rowText(const TextConsole& console, int row) {
  std::string text;
  for (int column = 0; column < TextConsole::kColumns; ++column)
    text += static_cast<char>(console.cell(row, column).character);
  return text;
}

// Cell (24, 79) is the bottom right corner, and -1 stands for no row written yet.
TEST(TextConsole, StartsClearedInLightGrey) {
  TextConsole console;
  EXPECT_EQ(console.attribute(), 0x07);
  EXPECT_EQ(console.cell(24, 79).character, ' ');
  EXPECT_EQ(console.cell(24, 79).attribute, 0x07);
  EXPECT_EQ(console.lastRowWritten(), -1);
  EXPECT_EQ(console.renderText(), "");
  EXPECT_EQ(console.renderAnsi(), "");
}

// Eighty characters fill row 0, so the 81st lands at the start of row 1 and leaves the cursor one
// column after it.
TEST(TextConsole, WrapsAtColumnEighty) {
  TextConsole console;
  print(console, std::string(80, 'a') + "b");
  EXPECT_EQ(console.cell(0, 79).character, 'a');
  EXPECT_EQ(console.cell(1, 0).character, 'b');
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.cursorColumn(), 1);
}

TEST(TextConsole, AClosingScreenFillsTwentyThreeRowsAndLeavesTheCursorBelow) {
  TextConsole console;
  // 1840 is 23 rows of 80, and k / 80 gives each row its own letter: the last k, 1839, gives 'A' +
  // 22, which is 'W'.
  for (int k = 0; k < 1840; ++k) console.putChar(static_cast<std::uint8_t>('A' + k / 80));
  EXPECT_EQ(console.cursorRow(), 23);
  EXPECT_EQ(console.cursorColumn(), 0);
  EXPECT_EQ(rowText(console, 0), std::string(80, 'A'));
  EXPECT_EQ(rowText(console, 22), std::string(80, 'W'));
  EXPECT_EQ(console.lastRowWritten(), 22);  // the cursor waits below, on a row of its own
}

TEST(TextConsole, ScrollsPastTheLastRowInTheCurrentAttribute) {
  TextConsole console;
  // Writes rows 'a' to 'y'. The scroll drops 'a', so 'b' is on top, 'y' is in row 23 and row 24 is
  // blank.
  for (int row = 0; row < 25; ++row) print(console, std::string(80, static_cast<char>('a' + row)));
  // The 2000th character moved the cursor past the bottom: one scroll.
  EXPECT_EQ(rowText(console, 0), std::string(80, 'b'));
  EXPECT_EQ(rowText(console, 23), std::string(80, 'y'));
  EXPECT_EQ(rowText(console, 24), std::string(80, ' '));
  EXPECT_EQ(console.cursorRow(), 24);
  console.setAttribute(0x1E);
  // A line feed on the bottom row scrolls again: the blank row moves up to 23, and the new row 24
  // takes the attribute just set, even in cells no character was put in.
  console.putChar(10);
  EXPECT_EQ(rowText(console, 23), std::string(80, ' '));
  EXPECT_EQ(console.cell(24, 5).attribute, 0x1E);
  EXPECT_EQ(console.cell(0, 0).character, 'c');
  EXPECT_EQ(console.lastRowWritten(), 22);  // the written rows moved up with each scroll
}

struct ControlCase {
  std::string text;
  int row, column;        // the cursor afterwards
  std::string firstRows;  // rows 0 and 1 as text, trailing blanks dropped, joined by "|"
  int bells;
};

// GoogleTest uses this to show the parameter. Cutting at 8 characters keeps the 81-byte case
// short.
void PrintTo(const ControlCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text.substr(0, 8)); }

class ControlBytes : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlBytes, MoveTheCursorInsteadOfShowing) {
  const ControlCase& c = GetParam();
  TextConsole console;
  print(console, c.text);
  EXPECT_EQ(console.cursorRow(), c.row);
  EXPECT_EQ(console.cursorColumn(), c.column);
  auto trimmed = [&](int row) {
    std::string text = rowText(console, row);
    // For a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, which gives an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(trimmed(0) + "|" + trimmed(1), c.firstRows);
  EXPECT_EQ(console.bells(), c.bells);
}

// Some literals are split because a hex escape takes in every hex digit after it, so "\x07c" would
// be a single escape. Backspace moves without erasing: in "abc\x08d" the d overwrites the c. In
// the last case 80 characters have already wrapped the cursor to row 1, column 0, and backspace
// does not take it back to row 0.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ControlBytes,
    ::testing::Values(ControlCase{"ab\x07"
                                  "c",
                                  0, 3, "abc|", 1},
                      ControlCase{"abc\x08"
                                  "d",
                                  0, 3, "abd|", 0},
                      ControlCase{"\x08\x08x", 0, 1, "x|", 0},         // not past the left edge
                      ControlCase{"abc\ndef", 1, 6, "abc|   def", 0},  // down, same column
                      ControlCase{"abc\rd", 0, 1, "dbc|", 0}, ControlCase{"ab\r\ncd", 1, 2, "ab|cd", 0},
                      ControlCase{"\t\x0B\x0C\x1B", 0, 4, "\t\x0B\x0C\x1B|", 0},  // shown as glyphs
                      ControlCase{std::string(80, 'x') + "\x08", 1, 0, std::string(80, 'x') + "|", 0}));

// The second call sets the same value and still counts, and the 'a' already on screen keeps its
// old attribute.
TEST(TextConsole, SetAttributeCountsEveryCallAndColoursLaterOutput) {
  TextConsole console;
  console.putChar('a');
  console.setAttribute(0x1E);
  console.setAttribute(0x1E);
  console.putChar('b');
  EXPECT_EQ(console.attributeChanges(), 2);
  EXPECT_EQ(console.cell(0, 0).attribute, 0x07);
  EXPECT_EQ(console.cell(0, 1).attribute, 0x1E);
}

// The blanks come back in 0x07 although 0x4F stays current for later output.
TEST(TextConsole, ClearKeepsTheAttributeAndEmptiesTheScreen) {
  TextConsole console;
  console.setAttribute(0x4F);
  print(console, "hello\n\n");
  console.clear();
  EXPECT_EQ(console.attribute(), 0x4F);
  EXPECT_EQ(console.cursorRow(), 0);
  EXPECT_EQ(console.cursorColumn(), 0);
  EXPECT_EQ(console.cell(0, 0).character, ' ');
  EXPECT_EQ(console.cell(0, 0).attribute, 0x07);
  EXPECT_EQ(console.lastRowWritten(), -1);
}

// Bytes appear as their code page 437 glyphs. Blanks inside a row stay, the empty row 1 remains as
// an empty line, and rows after the last written one are left out.
TEST(TextConsole, RendersTextWithoutTrailingBlanks) {
  TextConsole console;
  print(console, "Hi \x01 \x80\xDB\xFE   \r\n\n  end  ");
  EXPECT_EQ(console.renderText(), "Hi ☺ Ç█■\n\n  end\n");
}

TEST(TextConsole, RendersColoursOnlyWhereTheyChange) {
  TextConsole console;
  console.setAttribute(0x1E);  // yellow on blue
  print(console, "ab");
  console.setAttribute(0xC9);  // light blue on red, blinking
  print(console, "c");
  console.setAttribute(0x07);
  print(console, std::string(77, ' ') + "d");
  // In 0x1E the low digit 14 is bright yellow, 93, and the high digit 1 is blue, 44. In 0xC9 the
  // top bit adds the 5 for blinking and leaves 4, red, as 41. The two letters, the c and 77 blanks
  // make up 80 columns, so the d falls on row 1. Each row ends with a reset and so has to state
  // its colour anew.
  const std::string row0 = "\x1b[0;93;44mab\x1b[0;94;41;5mc\x1b[0;37;40m" + std::string(77, ' ') + "\x1b[0m\n";
  const std::string row1 = "\x1b[0;37;40md" + std::string(79, ' ') + "\x1b[0m\n";
  EXPECT_EQ(console.renderAnsi(), row0 + row1);
}

TEST(TextConsole, MapsEveryPcColourToItsAnsiColour) {
  // PC order: black blue green cyan red magenta brown grey; ANSI: black red green yellow blue magenta cyan white.
  const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int colour = 0; colour < 16; ++colour) {
    TextConsole console;
    // Uses one colour for both halves, with the background cut to 3 bits so that the blink bit
    // stays clear. Colour 12 gives 0x4C, expected as 91 on 41.
    console.setAttribute(static_cast<std::uint8_t>(colour | ((colour & 7) << 4)));
    console.putChar('x');
    const std::string fg = std::to_string((colour < 8 ? 30 : 90) + ansi[colour & 7]);
    const std::string bg = std::to_string(40 + ansi[colour & 7]);
    const std::string want = "\x1b[0;" + fg + ";" + bg + "mx";
    // Compares only the start, since blanks to the end of the row follow the x.
    EXPECT_EQ(console.renderAnsi().substr(0, want.size()), want) << colour;
  }
}

}  // namespace
