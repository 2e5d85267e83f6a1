/*
 * Reduces each cell to what the terminal can show, compares it with what was last written there,
 * and appends escape sequences for the differences alone. update() drives this: shownCell()
 * normalises a cell, fillGap() and moveTo() bring the cursor to it, and writeCell() sets the pen
 * through setPen() before its character. The remembered cells, pen and cursor hold only while the
 * appended bytes reach the terminal in order and nothing else writes there; otherwise forget()
 * must come before the next update().
 */
#include "gfx/backends/terminal_output.h"

#include <algorithm>

#include "gfx/text.h"

namespace gfx::terminal {

namespace {

constexpr const char* kUpperHalf = "\xE2\x96\x80";  // U+2580
constexpr const char* kLowerHalf = "\xE2\x96\x84";  // U+2584
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// The bounds are the midpoints between kCubeLevels, which lie 40 apart from 95 on: 114 goes to
// step 1 (95), 115 to (115 - 35) / 40 = 2 (135), 255 to 5.
int cubeStep(int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; }

// Squared, without a root, since the results are only compared; at most 3 * 255 * 255 = 195075.
int distance(Rgb colour, int r, int g, int b) {
  const int dr = colour.r - r;
  const int dg = colour.g - g;
  const int db = colour.b - b;
  return dr * dr + dg * dg + db * db;
}

// Characters that show nothing but their background.
bool blank(std::uint8_t code) { return code == 0 || code == ' ' || code == 0xFF; }

// `pixels` stays at its default of true, so a blank character and a half-block cell of one colour
// compare equal, and going from one to the other sends nothing.
ShownCell uniform(TerminalColour colour) {
  ShownCell cell;
  cell.known = true;
  cell.upper = colour;
  cell.lower = colour;
  return cell;
}

void appendNumber(std::string& out, unsigned value) { out += std::to_string(value); }

void appendColour(std::string& params, TerminalColour colour, bool foreground) {
  if (!params.empty()) params += ';';
  // The default must be tested first: its value has all bits set, the kIndexed bit among them.
  if (colour.value == TerminalColour::kDefault) {
    params += foreground ? "39" : "49";
  } else if ((colour.value & TerminalColour::kIndexed) != 0) {
    params += foreground ? "38;5;" : "48;5;";
    appendNumber(params, colour.value & 0xFF);
  } else {
    params += foreground ? "38;2;" : "48;2;";
    appendNumber(params, (colour.value >> 16) & 0xFF);
    params += ';';
    appendNumber(params, (colour.value >> 8) & 0xFF);
    params += ';';
    appendNumber(params, colour.value & 0xFF);
  }
}

}  // namespace

std::uint8_t nearest256(Rgb colour) {
  const int r = cubeStep(colour.r);
  const int g = cubeStep(colour.g);
  const int b = cubeStep(colour.b);
  const int cubeDistance = distance(colour, kCubeLevels[static_cast<std::size_t>(r)],
                                    kCubeLevels[static_cast<std::size_t>(g)], kCubeLevels[static_cast<std::size_t>(b)]);
  const int average = (colour.r + colour.g + colour.b) / 3;
  // The ramp runs from 8 to 238 in tens. For (128, 128, 128), step 12 is grey 128 at distance 0,
  // nearer than the cube's 135 at 3 * 49 = 147, so the entry is 232 + 12 = 244. A tie stays with
  // the cube: white is 231.
  const int greyStep = average > 238 ? 23 : std::max(0, (average - 3) / 10);
  const int grey = 8 + 10 * greyStep;
  if (distance(colour, grey, grey, grey) < cubeDistance) return static_cast<std::uint8_t>(232 + greyStep);
  return static_cast<std::uint8_t>(16 + 36 * r + 6 * g + b);
}

TerminalColour terminalColour(Rgb colour, ColourDepth depth) {
  if (depth == ColourDepth::kCube256) return TerminalColour{TerminalColour::kIndexed | nearest256(colour)};
  return TerminalColour{(std::uint32_t{colour.r} << 16) | (std::uint32_t{colour.g} << 8) | colour.b};
}

ShownCell shownCell(const ScreenCell& cell, const OutputStyle& style, std::uint8_t attributes) {
  if (!cell.text) {
    ShownCell shown = uniform(terminalColour(cell.upper, style.depth));
    shown.lower = terminalColour(cell.lower, style.depth);
    return shown;
  }
  const TerminalColour background = style.textColours ? terminalColour(cell.lower, style.depth) : TerminalColour{};
  const TerminalColour foreground = style.textColours ? terminalColour(cell.upper, style.depth) : TerminalColour{};
  // Text in its background's colour shows nothing, on the screen as in the terminal.
  const bool invisible = style.textColours ? foreground == background : cell.upper == cell.lower;
  if (blank(cell.code) || invisible) return uniform(background);
  ShownCell shown;
  shown.known = true;
  shown.pixels = false;
  shown.code = cell.code;
  shown.upper = foreground;
  shown.lower = background;
  shown.attributes = style.textColours ? std::uint8_t{0} : attributes;
  return shown;
}

std::array<std::uint8_t, 256> textAttributes(const ScreenCells& cells) {
  std::array<int, 256> counts{};
  for (const ScreenCell& cell : cells) {
    if (cell.text && !blank(cell.code)) ++counts[cell.foregroundIndex];
  }
  int most = -1;
  int least = -1;
  for (int i = 0; i < 256; ++i) {
    const int count = counts[static_cast<std::size_t>(i)];
    if (count == 0) continue;
    if (most < 0 || count > counts[static_cast<std::size_t>(most)]) most = i;
    // `<=` here against `>` above sends ties to opposite ends, so two colours never share one
    // role: with equal counts at indices 7 and 15, 7 is plain and 15 reversed. With a single
    // colour both land on it, and the loop below leaves it plain.
    if (least < 0 || count <= counts[static_cast<std::size_t>(least)]) least = i;
  }
  std::array<std::uint8_t, 256> attributes{};
  for (int i = 0; i < 256; ++i) {
    if (counts[static_cast<std::size_t>(i)] == 0 || i == most) continue;
    attributes[static_cast<std::size_t>(i)] = i == least ? kReverse : kUnderline;
  }
  return attributes;
}

void ScreenWriter::forget() {
  // A default cell has `known` false while every target has it true, so each comparison in
  // update() fails and each cell is written.
  shown_.fill(ShownCell{});
  pen_ = Pen{};
  cursorColumn_ = -1;
  cursorRow_ = -1;
}

void ScreenWriter::update(const ScreenCells& cells, int originColumn, int originRow, std::string& out) {
  std::array<std::uint8_t, 256> attributes{};
  // Ranked over the whole frame, so an unchanged character is written again when its colour's rank
  // changes.
  if (!style_.textColours) attributes = textAttributes(cells);
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const auto i = static_cast<std::size_t>(row * kTextColumns + column);
      const ShownCell target = shownCell(cells[i], style_, attributes[cells[i].foregroundIndex]);
      // shown_ is indexed by screen cell, not by terminal position, so a changed origin needs
      // forget() first.
      if (shown_[i] == target) continue;
      fillGap(row, originColumn, originRow, originColumn + column, out);
      moveTo(originColumn + column, originRow + row, out);
      writeCell(target, out);
      shown_[i] = target;
      // After the screen's last column the terminal may be waiting to wrap: moved anew.
      if (column == kTextColumns - 1) cursorRow_ = -1;
    }
  }
}

void ScreenWriter::fillGap(int row, int originColumn, int originRow, int column, std::string& out) {
  // A short gap of blanks in the background already set (the spaces between words) is
  // shorter written again than stepped over.
  constexpr int kLongestFill = 3;
  // Stepping over 2 or 3 cells takes 4 bytes (ESC [ 3 C), so up to 3 spaces are shorter. The pen
  // must have no attributes, or the spaces would come out underlined or reversed.
  const int gap = column - cursorColumn_;
  if (cursorRow_ != originRow + row || gap < 1 || gap > kLongestFill || !pen_.known || pen_.attributes != 0) return;
  for (int c = cursorColumn_; c < column; ++c) {
    const ShownCell& cell = shown_[static_cast<std::size_t>(row * kTextColumns + c - originColumn)];
    if (!cell.pixels || cell.upper != cell.lower || cell.lower != pen_.background) return;
  }
  out.append(static_cast<std::size_t>(gap), ' ');
  cursorColumn_ = column;
}

void ScreenWriter::moveTo(int column, int row, std::string& out) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  out += "\x1b[";
  if (row == cursorRow_ && column > cursorColumn_) {
    // Forward over cells that are already right.
    if (column - cursorColumn_ > 1) appendNumber(out, static_cast<unsigned>(column - cursorColumn_));
    out += 'C';
  } else {
    // The terminal counts from 1 and takes a missing column as 1: row 4, column 0 is ESC [ 5 H,
    // and row 4, column 9 is ESC [ 5 ; 10 H.
    appendNumber(out, static_cast<unsigned>(row + 1));
    if (column > 0) {
      out += ';';
      appendNumber(out, static_cast<unsigned>(column + 1));
    }
    out += 'H';
  }
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenWriter::writeCell(const ShownCell& cell, std::string& out) {
  Pen pen;
  pen.known = true;
  if (!cell.pixels) {
    pen.foreground = cell.upper;
    pen.background = cell.lower;
    pen.attributes = cell.attributes;
    setPen(pen, out);
    out += cp437ToUtf8(cell.code);
  } else if (cell.upper == cell.lower) {
    // A space: any foreground will do.
    pen.foreground = pen_.known ? pen_.foreground : TerminalColour{};
    pen.background = cell.lower;
    setPen(pen, out);
    out += ' ';
  } else {
    // An upper half in the foreground, or a lower half the other way round where the
    // colours already set make that shorter to say.
    const auto changes = [&](TerminalColour fg, TerminalColour bg) {
      return (pen_.known && pen_.attributes == 0 ? 0 : 2) + (pen_.foreground == fg ? 0 : 1) +
             (pen_.background == bg ? 0 : 1);
    };
    // With the pen at blue on red, a cell of red over blue needs two changes as an upper half but
    // none as a lower half, so the lower half is sent. A tie keeps the upper half.
    const bool lowerHalf = changes(cell.lower, cell.upper) < changes(cell.upper, cell.lower);
    pen.foreground = lowerHalf ? cell.lower : cell.upper;
    pen.background = lowerHalf ? cell.upper : cell.lower;
    setPen(pen, out);
    out += lowerHalf ? kLowerHalf : kUpperHalf;
  }
  ++cursorColumn_;
}

void ScreenWriter::setPen(const Pen& pen, std::string& out) {
  std::string params;
  Pen from = pen_;
  // Attributes are taken away only by a reset, which sets the colours to the defaults.
  if (!from.known || (from.attributes & ~pen.attributes) != 0) {
    params = "0";
    // Measured from the state after the reset, so colours other than the default are sent again
    // even if the old pen had them.
    from = Pen{true, TerminalColour{}, TerminalColour{}, 0};
  }
  const std::uint8_t added = pen.attributes & static_cast<std::uint8_t>(~from.attributes);
  if ((added & kUnderline) != 0) params += params.empty() ? "4" : ";4";
  if ((added & kReverse) != 0) params += params.empty() ? "7" : ";7";
  if (pen.foreground != from.foreground) appendColour(params, pen.foreground, true);
  if (pen.background != from.background) appendColour(params, pen.background, false);
  pen_ = pen;
  // Nothing may be sent here: ESC [ m without parameters is itself a reset and would undo the pen
  // just recorded.
  if (params.empty()) return;
  out += "\x1b[";
  out += params;
  out += 'm';
}

}  // namespace gfx::terminal
