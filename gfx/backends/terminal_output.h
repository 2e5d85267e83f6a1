// What the terminal is sent: the cells that differ from what it shows, as cursor moves,
// colour changes (SGR) and characters in UTF-8, for one write per frame. It remembers
// what each cell of the terminal shows, so a frame that changes nothing sends nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gfx/backends/terminal_cells.h"

namespace gfx::terminal {

enum class ColourDepth { kTrueColour, kCube256 };

struct OutputStyle {
  ColourDepth depth = ColourDepth::kTrueColour;
  // False under NO_COLOR: text in the terminal's own colours, told apart by attributes.
  bool textColours = true;
};

// A colour as the terminal is told it: the terminal's default, a 24-bit colour, or an
// entry of the 256-colour table.
struct TerminalColour {
  static constexpr std::uint32_t kDefault = 0xFFFFFFFF;
  static constexpr std::uint32_t kIndexed = 0x01000000;  // plus the entry
  std::uint32_t value = kDefault;
  bool operator==(const TerminalColour&) const = default;
};

// The nearest entry of the 256-colour table's fixed part: the 6x6x6 cube (16..231) and
// the grey ramp (232..255).
std::uint8_t nearest256(Rgb colour);
TerminalColour terminalColour(Rgb colour, ColourDepth depth);

// The attributes that stand in for text colours under NO_COLOR.
inline constexpr std::uint8_t kUnderline = 1;
inline constexpr std::uint8_t kReverse = 2;

// What a terminal cell shows: a character (code page 437) or two halves of colour.
struct ShownCell {
  bool known = false;
  bool pixels = true;  // half blocks: upper and lower colours; else the character `code`
  std::uint8_t code = 0;
  TerminalColour upper;  // a character's foreground
  TerminalColour lower;  // a character's background
  std::uint8_t attributes = 0;
  bool operator==(const ShownCell&) const = default;
};

// The cell as `style` shows it; `attributes` are the NO_COLOR attributes of its text.
ShownCell shownCell(const ScreenCell& cell, const OutputStyle& style, std::uint8_t attributes);

// Under NO_COLOR, the attributes of each text colour on the screen: the colour that most
// text is drawn in is plain, the one least text is drawn in (when there are two or more)
// reversed, any other underlined. Indexed by palette index.
std::array<std::uint8_t, 256> textAttributes(const ScreenCells& cells);

class ScreenWriter {
 public:
  explicit ScreenWriter(OutputStyle style) : style_(style) {}
  // The terminal shows something unknown (it was cleared or resized): the next update
  // writes every cell, and sets every attribute before its first use.
  void forget();
  // Appends to `out` what makes the terminal show `cells`, the screen's top left cell at
  // the terminal's (originColumn, originRow), counted from 0.
  void update(const ScreenCells& cells, int originColumn, int originRow, std::string& out);
  const OutputStyle& style() const { return style_; }

 private:
  struct Pen {
    bool known = false;
    TerminalColour foreground;
    TerminalColour background;
    std::uint8_t attributes = 0;
  };
  void fillGap(int row, int originColumn, int originRow, int column, std::string& out);
  void moveTo(int column, int row, std::string& out);
  void writeCell(const ShownCell& cell, std::string& out);
  void setPen(const Pen& pen, std::string& out);

  OutputStyle style_;
  std::array<ShownCell, kCells> shown_{};
  Pen pen_;
  int cursorColumn_ = -1;  // the terminal's, or -1 when not known
  int cursorRow_ = -1;
};

}  // namespace gfx::terminal
