// What the terminal is sent: read back by a strict model of a terminal that knows only the
// sequences the writer may use, so that any other byte (a raw control byte above all) fails.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gfx/backends/terminal_output.h"
#include "gfx/text.h"

namespace {

using namespace gfx::terminal;
using gfx::kTextColumns;
using gfx::kTextRows;

// The bytes that ScreenWriter produces are applied to a small model of a terminal, whose cells are
// then compared with what shownCell asks for. Frames supplies random screens that change step by
// step, and expectShown compares a whole screen. The model keeps its cursor, colours and cells
// from one apply to the next, so each update has to be applied to the same model in order. Because
// shownCell and textAttributes also give the expected values, further tests check them directly
// against fixed results.
constexpr const char* kUpperHalf = "\xE2\x96\x80";
constexpr const char* kLowerHalf = "\xE2\x96\x84";

// Starts as a blank in the terminal's own colours, which a default TerminalColour stands for; SGR
// 0, 39 and 49 return to it.
struct ModelCell {
  std::string glyph = " ";
  TerminalColour foreground;
  TerminalColour background;
  std::uint8_t attributes = 0;
};

// A terminal without line wrap that takes CUP, CUF, SGR, private modes, ED, and the
// characters of code page 437 and the two half blocks in UTF-8; anything else is an error.
class ModelTerminal {
 public:
  ModelTerminal(int columns, int rows) : columns_(columns), rows_(rows), cells_(columns * rows) {
    for (int code = 0; code < 256; ++code) glyphs_.emplace_back(gfx::cp437ToUtf8(static_cast<std::uint8_t>(code)));
    glyphs_.emplace_back(kUpperHalf);
    glyphs_.emplace_back(kLowerHalf);
  }
  // Cells lie row by row. Nothing is checked here, so the caller keeps column and row inside the
  // model.
  ModelCell& at(int column, int row) { return cells_[row * columns_ + column]; }

  ::testing::AssertionResult apply(const std::string& bytes) {
    // The loop header does not advance i: sequence moves it past the escape sequence, and a
    // character moves it by its length in UTF-8, three bytes for a half block.
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\x1b') {
        if (!sequence(bytes, i)) return ::testing::AssertionFailure() << "unknown sequence at " << i;
        continue;
      }
      const std::string* glyph = nullptr;
      for (const std::string& g : glyphs_) {
        // The comparison with 0x20 rejects raw control bytes even if the glyph list should hold
        // one.
        if (bytes.compare(i, g.size(), g) == 0 && static_cast<unsigned char>(g[0]) >= 0x20) glyph = &g;
      }
      if (glyph == nullptr) return ::testing::AssertionFailure() << "byte " << int(bytes[i]) << " at " << i;
      if (column_ < columns_ && row_ < rows_) at(column_, row_) = ModelCell{*glyph, foreground_, background_, pen_};
      // At the right edge the cursor stays in the last column, so a writer that counted on line
      // wrap would overwrite that cell instead of reaching the next row.
      column_ = std::min(column_ + 1, columns_ - 1);
      i += glyph->size();
    }
    return ::testing::AssertionSuccess();
  }

 private:
  // Reads one CSI sequence at i and, once its final byte is found, leaves i just behind it.
  bool sequence(const std::string& bytes, std::size_t& i) {
    if (bytes.compare(i, 2, "\x1b[") != 0) return false;
    std::size_t end = i + 2;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';' || bytes[end] == '?'))
      ++end;
    // A sequence cut off at the end of the bytes is an error, so each update has to give whole
    // sequences.
    if (end == bytes.size()) return false;
    const std::string body = bytes.substr(i + 2, end - i - 2);
    const char final = bytes[end];
    i = end + 1;
    std::vector<int> n;
    // Private modes are accepted whatever their number and change nothing in the model.
    if (!body.empty() && body[0] == '?') return final == 'h' || final == 'l';
    // An empty parameter counts as 0, so "4;;7" gives 4, 0, 7. The <= lets an empty body through
    // once, which gives a single 0 and makes n[0] valid below.
    for (std::size_t at = 0; at <= body.size();) {
      const std::size_t stop = std::min(body.find(';', at), body.size());
      n.push_back(stop == at ? 0 : std::stoi(body.substr(at, stop - at)));
      at = stop + 1;
    }
    if (final == 'H') {
      // CUP counts from 1 and takes 0 as 1: "2;3H" goes to row 1, column 2 of the model.
      row_ = std::max(1, n[0]) - 1;
      column_ = n.size() > 1 ? std::max(1, n[1]) - 1 : 0;
    } else if (final == 'C') {
      column_ = std::min(columns_ - 1, column_ + std::max(1, n[0]));
    } else if (final == 'J') {
      // Clears the whole screen whatever the parameter, in the background colour set at that
      // moment, and leaves the cursor where it is.
      for (ModelCell& cell : cells_) cell = ModelCell{" ", TerminalColour{}, background_, 0};
    } else if (final == 'm') {
      return sgr(n);
    } else {
      return false;
    }
    return true;
  }
  bool sgr(const std::vector<int>& n) {
    for (std::size_t k = 0; k < n.size(); ++k) {
      // Reads the colour that follows a 38 or 48 at k and moves k to its last number, so that the
      // outer loop goes on with the next attribute. For 38;2;8;12;40 the value is 8 << 16 | 12 <<
      // 8 | 40, and k moves on by 4. kIndexed keeps table entry 40 apart from the RGB value 40.
      const auto colour = [&](TerminalColour& into) {
        if (k + 2 < n.size() && n[k + 1] == 5) {
          into.value = TerminalColour::kIndexed | static_cast<std::uint32_t>(n[k + 2]);
          k += 2;
        } else if (k + 4 < n.size() && n[k + 1] == 2) {
          into.value = static_cast<std::uint32_t>(n[k + 2] << 16 | n[k + 3] << 8 | n[k + 4]);
          k += 4;
        } else {
          return false;
        }
        return true;
      };
      switch (n[k]) {
        // A reset drops both colours along with the attributes, so whatever the next character
        // needs has to be set again after it.
        case 0: foreground_ = background_ = TerminalColour{}, pen_ = 0; break;
        case 4: pen_ |= kUnderline; break;
        case 7: pen_ |= kReverse; break;
        case 39: foreground_ = TerminalColour{}; break;
        case 49: background_ = TerminalColour{}; break;
        case 38:
          if (!colour(foreground_)) return false;
          break;
        case 48:
          if (!colour(background_)) return false;
          break;
        default: return false;
      }
    }
    return true;
  }

  int columns_;
  int rows_;
  std::vector<ModelCell> cells_;
  std::vector<std::string> glyphs_;
  int column_ = 0;
  int row_ = 0;
  // The colours and pen_ outlast an apply, so a writer that misjudges what the previous frame left
  // set fails on a later one.
  TerminalColour foreground_;
  TerminalColour background_;
  std::uint8_t pen_ = 0;
};

// Whether the model shows what `cell` asks for: the character in its colours and
// attributes, a blank in its colour, or either half block in the halves' colours.
::testing::AssertionResult shows(const ModelCell& model, const ShownCell& cell) {
  bool same = false;
  if (!cell.pixels) {
    same = model.glyph == gfx::cp437ToUtf8(cell.code) && model.foreground == cell.upper &&
           model.background == cell.lower && model.attributes == cell.attributes;
  } else if (cell.upper == cell.lower) {
    // The foreground of a blank cannot be seen, so it is not compared.
    same = model.glyph == " " && model.background == cell.lower && model.attributes == 0;
  } else {
    // Two forms look the same: the upper block with the upper colour in front, or the lower block
    // with the colours exchanged. The writer may choose either.
    same = model.attributes == 0 &&
           ((model.glyph == kUpperHalf && model.foreground == cell.upper && model.background == cell.lower) ||
            (model.glyph == kLowerHalf && model.foreground == cell.lower && model.background == cell.upper));
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "shows '" << model.glyph << "' " << model.foreground.value << "/"
                                       << model.background.value << " attributes " << int(model.attributes);
}

// Frames that change a few cells at a time: pixels in a handful of colours, text in a few.
class Frames {
 public:
  // The seed fixes the whole series of frames, so a failure can be repeated.
  explicit Frames(unsigned seed) : random_(seed) {
    for (ScreenCell& cell : *cells_) change(cell);
  }
  const ScreenCells& cells() const { return *cells_; }
  // A cell may be picked twice or get its old values again, so changes is the most that can
  // differ.
  void step(int changes) {
    for (int k = 0; k < changes; ++k) change((*cells_)[random_() % cells_->size()]);
  }
  // Every text colour a fade step darker.
  void fade() {
    // Only red is halved, 255 to 127 to 63, and only in text cells: the characters and backgrounds
    // stay, so a text cell differs by its foreground alone.
    for (ScreenCell& cell : *cells_) {
      if (cell.text) cell.upper = Rgb{static_cast<std::uint8_t>(cell.upper.r / 2), cell.upper.g, cell.upper.b};
    }
  }

 private:
  Rgb colour() {
    // With so few colours about one cell in five has equal halves, which brings the blank case
    // into each frame.
    static constexpr std::array<Rgb, 5> kColours = {
        {{0, 0, 0}, {255, 255, 255}, {8, 12, 40}, {110, 200, 255}, {255, 214, 64}}};
    return kColours[random_() % kColours.size()];
  }
  void change(ScreenCell& cell) {
    cell.text = random_() % 2 == 0;
    cell.code = static_cast<std::uint8_t>(random_() % 256);  // control bytes and 0x9B among them
    cell.foregroundIndex = static_cast<std::uint8_t>(2 + random_() % 3);
    cell.upper = colour();
    cell.lower = colour();
  }
  std::mt19937 random_;
  std::unique_ptr<ScreenCells> cells_ = std::make_unique<ScreenCells>();
};

void expectShown(ModelTerminal& model, const ScreenCells& cells, const OutputStyle& style, int left, int top) {
  // Attributes come from the whole screen, because without text colours a cell's attribute depends
  // on how much text the other colours have.
  const auto attributes = textAttributes(cells);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const ScreenCell& cell = cells[row * kTextColumns + column];
      ASSERT_TRUE(shows(model.at(left + column, top + row), shownCell(cell, style, attributes[cell.foregroundIndex])))
          << "cell " << column << "," << row;
    }
  }
}

TEST(ScreenWriter, EveryFrameLeavesTheTerminalShowingItsCellsInEveryStyle) {
  for (const OutputStyle style : {OutputStyle{ColourDepth::kTrueColour, true}, OutputStyle{ColourDepth::kCube256, true},
                                  OutputStyle{ColourDepth::kTrueColour, false}}) {
    SCOPED_TRACE(static_cast<int>(style.depth) * 2 + (style.textColours ? 1 : 0));
    ModelTerminal model(84, 32);  // larger than the screen, which sits at (2, 1)
    // Writer and model start anew together for each style, since the writer's idea of the screen
    // has to match what the model holds.
    ScreenWriter writer(style);
    Frames frames(11);
    for (int frame = 0; frame < 30; ++frame) {
      std::string out;
      writer.update(frames.cells(), 2, 1, out);
      ASSERT_TRUE(model.apply(out)) << "frame " << frame;
      expectShown(model, frames.cells(), style, 2, 1);
      // Frame 0 changes nothing, so frame 1 repeats it; later steps grow to 196 changes after
      // frame 28, with a fade after every third frame.
      frame % 3 == 2 ? frames.fade() : frames.step(frame * 7);
    }
  }
}

TEST(ScreenWriter, OnlyTheCellsThatChangedAreWritten) {
  ModelTerminal model(80, 30);
  ScreenWriter writer(OutputStyle{});
  Frames frames(5);
  std::string out;
  writer.update(frames.cells(), 0, 0, out);
  ASSERT_TRUE(model.apply(out));
  out.clear();
  writer.update(frames.cells(), 0, 0, out);
  EXPECT_EQ(out, "");

  // Marked, so that a cell written again shows.
  for (int row = 0; row < kTextRows; ++row) {
    // The writer does not know of these marks and still takes the cells as it last sent them.
    for (int column = 0; column < kTextColumns; ++column) model.at(column, row).glyph = "#";
  }
  ScreenCells changed = frames.cells();
  // Cells 319 and 320 follow each other in memory but lie on different rows. Without a cursor move
  // between them, R would land on Q in the last column.
  changed[3 * kTextColumns + 79] = ScreenCell{true, 'Q', 2, Rgb{1, 2, 3}, Rgb{4, 5, 6}};
  changed[4 * kTextColumns + 0] = ScreenCell{true, 'R', 2, Rgb{1, 2, 3}, Rgb{4, 5, 6}};
  writer.update(changed, 0, 0, out);
  ASSERT_TRUE(model.apply(out));
  int written = 0;
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) written += model.at(column, row).glyph != "#" ? 1 : 0;
  }
  EXPECT_EQ(written, 2);
  EXPECT_EQ(model.at(79, 3).glyph, "Q");
  EXPECT_EQ(model.at(0, 4).glyph, "R");

  // Forgotten (the terminal was cleared): everything again.
  writer.forget();
  out.clear();
  writer.update(changed, 0, 0, out);
  // The clear comes first, as it would wipe the new cells if it followed them. It also takes away
  // the marks.
  ASSERT_TRUE(model.apply("\x1b[2J" + out));
  expectShown(model, changed, writer.style(), 0, 0);
}

TEST(ScreenWriter, TextInItsBackgroundsColourAndBlankCharactersAreBlanks) {
  const OutputStyle colours{};
  const OutputStyle noColour{ColourDepth::kTrueColour, false};
  const Rgb navy{8, 12, 40};
  const ScreenCell hidden{true, 'A', 2, navy, navy};
  const ScreenCell space{true, ' ', 2, Rgb{255, 255, 255}, navy};
  // Neither cell has anything visible in front, so both become plain pixels in their background:
  // navy with text colours, the terminal's own without them.
  for (const ScreenCell& cell : {hidden, space}) {
    EXPECT_TRUE(shownCell(cell, colours, 0).pixels);
    EXPECT_EQ(shownCell(cell, colours, 0).lower, terminalColour(navy, ColourDepth::kTrueColour));
    EXPECT_TRUE(shownCell(cell, noColour, kReverse).pixels);
    EXPECT_EQ(shownCell(cell, noColour, kReverse).lower, TerminalColour{});
  }
  // Colours the 256-colour cube cannot tell apart are the same colour there.
  const ScreenCell close{true, 'A', 2, Rgb{0, 0, 1}, Rgb{0, 0, 2}};
  EXPECT_FALSE(shownCell(close, colours, 0).pixels);
  EXPECT_TRUE(shownCell(close, OutputStyle{ColourDepth::kCube256, true}, 0).pixels);
}

TEST(ScreenWriter, NoColourTellsTextColoursApartByHowMuchTextEachHas) {
  auto cells = std::make_unique<ScreenCells>();
  const auto text = [&](int from, int count, std::uint8_t index) {
    // Fills count cells from a position in the row-by-row array, so 80 is the start of row 1.
    for (int i = from; i < from + count; ++i) (*cells)[i] = ScreenCell{true, 'x', index, Rgb{9, 9, 9}, Rgb{}};
  };
  text(0, 40, 2);   // links
  text(80, 20, 3);  // headings
  text(160, 5, 4);  // the selection
  text(240, 3, 7);  // blanks in a colour of their own do not count
  // Were these three blanks counted, colour 7 would be the rarest and take the reverse from the
  // selection.
  for (int i = 240; i < 243; ++i) (*cells)[i].code = ' ';
  const auto attributes = textAttributes(*cells);
  EXPECT_EQ(attributes[2], 0);
  EXPECT_EQ(attributes[3], kUnderline);
  EXPECT_EQ(attributes[4], kReverse);
  EXPECT_EQ(attributes[7], 0);
  // Two colours: the rarer is reversed.
  text(80, 20, 2);
  EXPECT_EQ(textAttributes(*cells)[4], kReverse);
  EXPECT_EQ(textAttributes(*cells)[2], 0);
}

TEST(ScreenWriter, NearestColourOfThe256ColourTable) {
  struct Case {
    Rgb colour;
    int entry;
  };
  // Entries from 16 form a 6x6x6 cube with levels 0, 95, 135, 175, 215 and 255, and those from 232
  // are greys 10 apart, starting at 8. So 95,135,175 is 16 + 36 + 2 * 6 + 3 = 67, and grey 128 is
  // 232 + 12 = 244. No case expects an entry below 16, whose colours differ between terminals.
  for (const Case& c :
       {Case{{0, 0, 0}, 16}, Case{{255, 255, 255}, 231}, Case{{95, 135, 175}, 67}, Case{{255, 0, 0}, 196},
        Case{{128, 128, 128}, 244}, Case{{8, 12, 40}, 233}, Case{{110, 200, 255}, 81}, Case{{255, 214, 64}, 221}}) {
    EXPECT_EQ(nearest256(c.colour), c.entry) << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
  }
}

}  // namespace
