// The closing screen: 1840 cells through the console, the attribute set only where it changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "gfx/console.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using gfx::TextConsole;

Bytes screen(const std::function<std::uint8_t(int)>& characterAt, const std::function<std::uint8_t(int)>& attributeAt) {
  Bytes cells;
  for (int k = 0; k < archive::kClosingCells; ++k) {
    cells.push_back(characterAt(k));
    cells.push_back(attributeAt(k));
  }
  return cells;
}

std::uint8_t letter(int k) { return static_cast<std::uint8_t>('a' + k % 26); }

const TextConsole::Cell& cellAt(const TextConsole& console, int position) {
  return console.cell(position / TextConsole::kColumns, position % TextConsole::kColumns);
}

TEST(ClosingScreen, SetsTheAttributeOnlyWhereItChanges) {
  struct Case {
    const char* name;
    std::function<std::uint8_t(int)> attributeAt;
    int changes;
  };
  const Case cases[] = {
      {"Uniform", [](int) -> std::uint8_t { return 0x1E; }, 1},
      {"BlinkBitKept", [](int) -> std::uint8_t { return 0x9C; }, 1},
      {"PerRow", [](int k) -> std::uint8_t { return static_cast<std::uint8_t>(0x10 + k / 80); }, 23},
      {"EveryCell", [](int k) -> std::uint8_t { return k % 2 ? 0x2F : 0xF1; }, 1840},
      {"EveryOtherPair", [](int k) -> std::uint8_t { return (k / 2) % 2 ? 0x2F : 0x71; }, 920},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextConsole console;
    archive::printClosingScreen(screen(letter, c.attributeAt), console);
    EXPECT_EQ(console.attributeChanges(), c.changes);
    for (int k = 0; k < archive::kClosingCells; ++k) {
      ASSERT_EQ(cellAt(console, k).character, letter(k)) << "cell " << k;
      ASSERT_EQ(cellAt(console, k).attribute, c.attributeAt(k)) << "cell " << k;
    }
    // 23 full rows end by wrapping: the cursor waits at the start of the 24th, nothing scrolled.
    EXPECT_EQ(console.cursorRow(), 23);
    EXPECT_EQ(console.cursorColumn(), 0);
    EXPECT_EQ(console.cell(23, 0).character, ' ');
  }
}

TEST(ClosingScreen, LeadingZeroAttributesKeepTheConsolesAttribute) {
  TextConsole console;
  console.setAttribute(0x4F);
  const int changesBefore = console.attributeChanges();
  archive::printClosingScreen(screen(letter, [](int k) -> std::uint8_t { return k < 5 ? 0 : 0x1E; }), console);
  EXPECT_EQ(console.attributeChanges() - changesBefore, 1);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(cellAt(console, k).attribute, 0x4F) << "cell " << k;
  EXPECT_EQ(cellAt(console, 5).attribute, 0x1E);
  EXPECT_EQ(cellAt(console, 1839).attribute, 0x1E);
}

TEST(ClosingScreen, ControlBytesMoveTheCharactersAfterThem) {
  // One control byte at row 1, column 5 (cell 85) of a screen of letters.
  struct Case {
    std::uint8_t code;
    int nextLandsAt;  // screen position of cell 86's character
    int cursorAtEnd;  // screen position of the cursor after the last cell
    int bells;
    bool shown;
  };
  const Case cases[] = {
      {7, 85, 1839, 1, false},    // bell: nothing moves, so everything after it moves back one
      {8, 84, 1838, 0, false},    // back one column over the character before
      {10, 165, 1919, 0, false},  // down one row in the same column
      {13, 80, 1834, 0, false},   // back to the left edge
      {9, 86, 1840, 0, true},     // tab, like 11 and 12, is just a glyph
      {12, 86, 1840, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("byte " + std::to_string(c.code));
    TextConsole console;
    archive::printClosingScreen(
        screen([&](int k) { return k == 85 ? c.code : letter(k); }, [](int) -> std::uint8_t { return 0x1E; }), console);
    EXPECT_EQ(cellAt(console, c.nextLandsAt).character, letter(86));
    EXPECT_EQ(console.cursorRow() * TextConsole::kColumns + console.cursorColumn(), c.cursorAtEnd);
    EXPECT_EQ(console.bells(), c.bells);
    EXPECT_EQ(cellAt(console, 85).character == c.code, c.shown);
  }
}

// Everything the console shows or holds after printing.
struct Outcome {
  std::vector<std::uint8_t> cells;
  int cursorRow, cursorColumn, attributeChanges;
  bool operator==(const Outcome&) const = default;
};

Outcome print(const Bytes& entry) {
  TextConsole console;
  archive::printClosingScreen(entry, console);
  Outcome outcome{{}, console.cursorRow(), console.cursorColumn(), console.attributeChanges()};
  for (int row = 0; row < TextConsole::kRows; ++row) {
    for (int column = 0; column < TextConsole::kColumns; ++column) {
      outcome.cells.push_back(console.cell(row, column).character);
      outcome.cells.push_back(console.cell(row, column).attribute);
    }
  }
  return outcome;
}

TEST(ClosingScreen, ALongerEntryPrintsOnlyItsFirstScreen) {
  const Bytes first = screen(letter, [](int k) -> std::uint8_t { return static_cast<std::uint8_t>(0x10 + k / 80); });
  Bytes longer = first;
  for (int i = 0; i < 500; ++i) longer.insert(longer.end(), {'Z', 0x4F});
  longer.push_back('\n');
  EXPECT_EQ(print(longer), print(first));
}

// How much of entry 4 the reader prints: the bytes from the entry's offset, as many as the
// low 16 bits of its size say and the file holds, in whole cells of 2 bytes, at most 1840;
// the cells missing are blanks in the console's own light grey.
struct EntryCase {
  const char* name;
  std::size_t entryBytes;                 // of 'x' in attribute 0x1E
  std::optional<std::int32_t> sizeField;  // in place of the entry's true size
  std::size_t cutFromTheFile;             // bytes taken off the end of the file, where entry 4 lies
  int cellsPrinted;
};

const EntryCase kEntryCases[] = {
    {"a whole screen", 3680, std::nullopt, 0, 1840},
    {"an empty entry", 0, std::nullopt, 0, 0},
    {"half a cell", 1, std::nullopt, 0, 0},
    {"one cell", 2, std::nullopt, 0, 1},
    {"ending halfway through a cell", 101, std::nullopt, 0, 50},
    {"one byte short", 3679, std::nullopt, 0, 1839},
    {"longer than the screen", 5000, std::nullopt, 0, 1840},
    {"size 65536: the low 16 bits are 0", 3680, 65536, 0, 0},
    {"size 65536 + 20", 3680, 65536 + 20, 0, 10},
    {"size 65536 + 3680", 3680, 65536 + 3680, 0, 1840},
    {"size -1: 65535 bytes, as far as the file goes", 3680, -1, 0, 1840},
    {"cut by the end of the file after two rows", 3680, std::nullopt, 3680 - 320, 160},
};

TEST(ClosingScreen, PrintsTheCellsTheEntryHoldsThenBlanks) {
  for (const EntryCase& c : kEntryCases) {
    SCOPED_TRACE(c.name);
    fixtures::Magazine magazine;
    magazine.pages.push_back(fixtures::textPage());
    magazine.closing.clear();
    for (std::size_t i = 0; i < c.entryBytes; ++i) magazine.closing.push_back(i % 2 == 0 ? 'x' : 0x1E);
    Bytes file = magazine.build();
    if (c.sizeField) {
      const auto size = static_cast<std::uint32_t>(*c.sizeField);
      for (int b = 0; b < 4; ++b)
        file[(archive::kClosingScreenEntry - 1) * archive::kSlotSize + 4 + b] =
            static_cast<std::uint8_t>(size >> (8 * b));
    }
    file.resize(file.size() - c.cutFromTheFile);
    const fixtures::ReaderFolder folder;
    folder.write("SLD.DAT", file);
    archive::Archive sld;
    ASSERT_TRUE(sld.open(folder.file("SLD.DAT")));

    TextConsole console;
    archive::printClosingScreen(archive::readClosingScreen(sld), console);
    for (int k = 0; k < archive::kClosingCells; ++k) {
      const bool printed = k < c.cellsPrinted;
      ASSERT_EQ(cellAt(console, k).character, printed ? 'x' : ' ') << "cell " << k;
      ASSERT_EQ(cellAt(console, k).attribute, printed ? 0x1E : TextConsole::kDefaultAttribute) << "cell " << k;
    }
    EXPECT_EQ(console.cursorRow(), 23);
    EXPECT_EQ(console.cursorColumn(), 0);
  }
}

}  // namespace
