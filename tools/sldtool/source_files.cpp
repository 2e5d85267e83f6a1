/*
 * Turns a magazine's font, page records and closing screen into text files that can be edited, and
 * reads such files back into the same bytes. Each format function has a parse function that undoes
 * it, so a change to one side's layout, key or spelling needs the same change on the other. The
 * parsers go line by line, remember the line where each key, glyph or grid was first given so as
 * to refuse a second one, and throw SourceError with file and line at the first fault. Things that
 * are odd but can be stored, such as a right item without its NUL, give a warning instead.
 */
#include "tools/sldtool/source_files.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace sldtool {

namespace {

constexpr int kGlyphs = 256;
constexpr int kGlyphRows = archive::kGlyphCellSize;
constexpr int kGlyphColumns = 8;
constexpr int kScreenColumns = 80;
// Derived from the cell count; the header text and the messages below spell it out as 23, so a
// change of size has to reach them too.
constexpr int kScreenRows = archive::kClosingCells / kScreenColumns;
constexpr int kRightRegion = pages::kLineSize - pages::kLeftItemLength;  // 37 bytes: 36 characters and the NUL
constexpr char32_t kNulCell = 0x2400;  // "␀": the byte 0 in the closing screen's grid

// The npos test has to come first: a blank line has no character to compare with '#'.
bool isBlankOrComment(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos || line[first] == '#';
}

// Only spaces and tabs are dropped, and only at the end; a line of nothing else becomes empty.
std::string trimRight(std::string_view line) {
  const std::size_t last = line.find_last_not_of(" \t");
  return std::string(last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1));
}

std::string decimal(long value) { return std::to_string(value); }

// ---- Glyph file ----

const char* const kGlyphHeader =
    "# The magazine's font. width and height are the size of every glyph in pixels; the\n"
    "# reader draws widths 1 to 8 and heights 1 to 16. Each glyph is a block of 16 rows of\n"
    "# 8 pixels, \"#\" for a pixel drawn in the text's colour and \".\" for the background;\n"
    "# only the top `height` rows and the left `width` columns show. A glyph left out is\n"
    "# blank. Byte values follow code page 437, the PC's character set.\n";

}  // namespace

// The record is the width, the height, then 16 bytes for each of the 256 glyphs, one byte a row:
// glyph 65 starts at byte 2 + 16 * 65 = 1042. Rows and columns outside the width and height are
// written too, so no bit of the font is lost.
std::string formatGlyphFile(const gfx::FontRecord& font) {
  std::string out = kGlyphHeader;
  out += "width " + decimal(font[0]) + "\nheight " + decimal(font[1]) + "\n";
  for (int code = 0; code < kGlyphs; ++code) {
    out += "\nglyph " + decimal(code);
    // The character is a comment for the person editing. Space and bytes without a character get
    // none, as there would be nothing to see.
    if (const char32_t c = cp437Char(static_cast<std::uint8_t>(code)); c != 0 && c != ' ') {
      out += "  # ";
      appendUtf8(out, c);
    }
    out += '\n';
    for (int row = 0; row < kGlyphRows; ++row) {
      const std::uint8_t bits = font[static_cast<std::size_t>(2 + kGlyphRows * code + row)];
      std::array<char, kGlyphColumns + 1> line{};  // a row's pixels and its line end, appended at once
      for (int column = 0; column < kGlyphColumns; ++column) {
        // The highest bit is the leftmost pixel: 0x18 has bits at columns 3 and 4 and gives
        // "...##...".
        line[static_cast<std::size_t>(column)] = (bits & (0x80 >> column)) != 0 ? '#' : '.';
      }
      line[kGlyphColumns] = '\n';
      out.append(line.data(), line.size());
    }
  }
  return out;
}

// What the file leaves out keeps its start value: width 8, height 16 and blank glyphs, since the
// record begins as zeros.
gfx::FontRecord parseGlyphFile(std::string_view text, const std::string& file) {
  gfx::FontRecord font{};
  font[0] = 8;
  font[1] = 16;
  std::map<std::string, int> seenKeys;
  // Line numbers count from 1, so 0 means that the glyph has not been given yet.
  std::array<int, kGlyphs> glyphLine{};
  const auto lines = splitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    auto fail = [&](const std::string& message) { throw SourceError{file, number, message}; };
    const auto tokens = tokenize(lines[i], file, number);
    // Blank and comment lines give no tokens. This holds only between blocks; the rows of a glyph
    // never reach the tokenizer.
    if (tokens.empty()) continue;
    const std::string& key = tokens[0].text;
    if (key == "width" || key == "height") {
      long value = 0;
      if (tokens.size() != 2 || !parseNumber(tokens[1].text, 0, 255, value))
        fail(key + " needs one number from 0 to 255");
      if (seenKeys.contains(key)) fail(key + " is given twice (first on line " + decimal(seenKeys[key]) + ")");
      seenKeys[key] = number;
      font[key == "width" ? 0 : 1] = static_cast<std::uint8_t>(value);
      continue;
    }
    if (key != "glyph") fail("expected width, height or glyph, found '" + key + "'");
    long code = 0;
    if (tokens.size() != 2 || !parseNumber(tokens[1].text, 0, 255, code)) fail("glyph needs its byte value, 0 to 255");
    // Checked before the rows are read, so a second block cannot overwrite the first.
    if (glyphLine[static_cast<std::size_t>(code)] != 0) {
      fail("glyph " + decimal(code) + " is given twice (first on line " +
           decimal(glyphLine[static_cast<std::size_t>(code)]) + ")");
    }
    glyphLine[static_cast<std::size_t>(code)] = number;
    // The 16 lines after the header are the rows, read as they stand: a row may begin with "#".
    for (int row = 0; row < kGlyphRows; ++row) {
      // This moves the outer loop's index. After the last row it rests on that row, and the outer
      // loop's own step goes to the line after the block.
      ++i;
      const int rowLine = static_cast<int>(i) + 1;
      // The file ended within the glyph, so there is no row line to name; the error points at the
      // file's last line.
      if (i >= lines.size()) {
        throw SourceError{file, static_cast<int>(lines.size()),
                          "glyph " + decimal(code) + " ends after " + decimal(row) + " of its 16 rows"};
      }
      // Spaces at the end are forgiven, but spaces in front are not, because they would shift the
      // pixels.
      const std::string bits = trimRight(lines[i]);
      if (bits.size() != kGlyphColumns || bits.find_first_not_of("#.") != std::string::npos) {
        throw SourceError{file, rowLine,
                          "row " + decimal(row) + " of glyph " + decimal(code) + " must be 8 pixels of '#' and '.'"};
      }
      std::uint8_t value = 0;
      for (int column = 0; column < kGlyphColumns; ++column) {
        // The reverse of formatGlyphFile: column 0 sets 0x80 and column 7 sets 0x01.
        if (bits[static_cast<std::size_t>(column)] == '#') value = static_cast<std::uint8_t>(value | (0x80 >> column));
      }
      font[static_cast<std::size_t>(2 + kGlyphRows * code + row)] = value;
    }
  }
  return font;
}

// ---- Page file ----

std::string itemName(int item) { return (item < pages::kRows ? "L" : "R") + decimal(item % pages::kRows); }

namespace {

// A stored 0 means no link, so page 0 cannot be written as 0; a link to it is -1.
std::string linkText(std::int16_t link) { return link == 0 ? "-" : decimal(link); }

// The bytes of an item's part of its line, trailing NULs dropped: the text, and whatever
// follows its NUL.
std::vector<std::uint8_t> itemRegion(const pages::PageRecord& page, int item) {
  // Items 0 to 17 are the left column and 18 to 35 the right, and a pair shares one line of the
  // record. Item 20 is row 20 % 18 = 2, from byte 44 to the line's end.
  const auto& line = page.lines[static_cast<std::size_t>(item % pages::kRows)];
  const auto first = line.begin() + (item < pages::kRows ? 0 : pages::kLeftItemLength);
  const auto last = item < pages::kRows ? line.begin() + pages::kLeftItemLength : line.end();
  std::vector<std::uint8_t> bytes(first, last);
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  return bytes;
}

// Trailing NULs are already dropped, so only a full region has 37 bytes. It may still hold a NUL
// further in, which ends the text as usual, hence the search.
bool rightItemWithoutNul(const std::vector<std::uint8_t>& region) {
  return region.size() == kRightRegion && std::find(region.begin(), region.end(), 0) == region.end();
}

// Used both to recognise a marker and to write one, so the two spellings cannot drift apart.
std::string pictureMarker(std::int16_t number) { return "PCX:" + decimal(number); }

// A picture page that `picture N` writes exactly: its line 0 holds the marker and the
// number and nothing else, and item 0 has no link.
bool writtenByPictureLine(const pages::PageRecord& page) {
  // The `picture` line has no room for a link, so a picture page whose item 0 leads somewhere
  // needs its L0 line.
  if (!pages::isPicturePage(page) || page.links[0] != 0) return false;
  // The marker is built anew from the number and compared byte for byte. One spelled with a
  // leading zero or followed by other bytes differs, so the page keeps its exact bytes through L0.
  const std::string marker = pictureMarker(pages::pictureNumber(page));
  const auto region = itemRegion(page, 0);
  return std::string(region.begin(), region.end()) == marker;
}

std::string itemLine(const pages::PageRecord& page, int item) {
  char head[32];
  // The widths line up the columns: a name has at most 3 characters and a link at most 6, as in
  // "-32768", so the buffer has room to spare.
  std::snprintf(head, sizeof head, "%-4s %-6s ", itemName(item).c_str(),
                linkText(page.links[static_cast<std::size_t>(item)]).c_str());
  return head + quoteBytes(itemRegion(page, item)) + "\n";
}

}  // namespace

// Ordinary pages list all 36 items, empty ones included. Picture pages list only those that hold
// text or a link, since whatever they hold must survive although it is not shown.
std::string formatPageFile(const pages::PageRecord& page, int pageNumber) {
  const bool picture = pages::isPicturePage(page);
  std::string out = "# Page " + decimal(pageNumber);
  if (picture) {
    const std::int16_t number = pages::pictureNumber(page);
    const std::int16_t entry = archive::pictureEntry(number);
    out += ": a picture page showing picture " + decimal(number) + " (archive entry " + decimal(entry) + ").\n";
  } else {
    out += ".\n";
  }
  out +=
      "# chain: the page's place in its article and the article's length in pages; prev and\n"
      "# next: the pages before and after it in the article (\"-\" none). Items: L0 to L17 the\n"
      "# left column (44 characters), R0 to R17 the right column (36), each with the page\n"
      "# it leads to (\"-\" none, -1 page 0) and its text.\n";
  // Written only when it stands for the whole of item 0; otherwise the L0 line below carries the
  // marker.
  if (picture && writtenByPictureLine(page)) out += "picture " + decimal(pages::pictureNumber(page)) + "\n";
  out += "chain " + decimal(page.pageInChain) + " " + decimal(page.chainLength) + "\n";
  out += "prev " + linkText(page.prevPage) + "\n";
  out += "next " + linkText(page.nextPage) + "\n\n";
  for (int row = 0; row < pages::kRows; ++row) {
    // Left and right alternate as they stand on the screen: items 0, 18, 1, 19 and so on, named
    // L0, R0, L1, R1.
    for (const int item : {row, row + pages::kRows}) {
      // parsePageFile refuses a file that gives both `picture` and L0, so item 0 must not follow
      // the `picture` line.
      if (item == 0 && picture && writtenByPictureLine(page)) continue;
      const auto region = itemRegion(page, item);
      // A picture page shows none of its items: only those that hold something are written.
      if (picture && region.empty() && page.links[static_cast<std::size_t>(item)] == 0) continue;
      // The note begins with "#", so it is passed over when the file is read back.
      if (item >= pages::kRows && rightItemWithoutNul(region)) {
        out += "# " + itemName(item) + " has no NUL: the reader shows its first 36 characters.\n";
      }
      out += itemLine(page, item);
    }
  }
  return out;
}

namespace {

// A page file as its lines fill it in.
struct PageFile {
  // A page file may leave out its chain: a page of its own.
  explicit PageFile(std::vector<std::string>& warningsOut) : warnings(warningsOut) {
    page.pageInChain = 1;
    page.chainLength = 1;
  }

  pages::PageRecord page;
  std::map<std::string, int> seen;  // the keys given so far, with their lines
  // Held until the whole file is read, because an L0 line that conflicts with it may come later.
  std::optional<std::int16_t> picture;
  int pictureLine = 0;
  // The caller's own list, which has to outlive this object.
  std::vector<std::string>& warnings;
};

// One line of a page file.
struct PageFileLine {
  // A reference, not a copy: the name must live as long as the line does.
  const std::string& file;
  int number = 0;
  std::vector<Token> tokens;

  [[noreturn]] void fail(const std::string& message) const { throw SourceError{file, number, message}; }
  // Needs at least one token; parsePageFile drops empty lines before they get this far.
  const std::string& key() const { return tokens[0].text; }
  // "-" and "0" both give 0, no link, and "-1" leads to page 0. A quoted string is refused first,
  // so that "-" in quotes does not pass for no link.
  std::int16_t link(const Token& token, const std::string& what) const {
    long value = 0;
    if (token.quoted) fail(what + " must be a page number or \"-\", not a string");
    if (token.text == "-") return 0;
    if (!parseNumber(token.text, -32768, 32767, value)) {
      fail(what + " must be a page number from -32768 to 32767 or \"-\", not '" + token.text + "'");
    }
    // parseNumber has kept the value within 16 bits, so the cast loses nothing.
    return static_cast<std::int16_t>(value);
  }
};

// The two numbers are not compared with each other: a record whose place lies beyond its length
// still reads back as it was written.
void readChain(const PageFileLine& line, PageFile& out) {
  const auto& tokens = line.tokens;
  long position = 0;
  long length = 0;
  if (tokens.size() != 3 || tokens[1].quoted || tokens[2].quoted ||
      !parseNumber(tokens[1].text, -32768, 32767, position) || !parseNumber(tokens[2].text, -32768, 32767, length)) {
    line.fail("chain needs two numbers: the page's place in its chain and the chain's length");
  }
  out.page.pageInChain = static_cast<std::int16_t>(position);
  out.page.chainLength = static_cast<std::int16_t>(length);
}

// Serves both keys; the key chooses the field and also names it in the messages.
void readPrevOrNext(const PageFileLine& line, PageFile& out) {
  if (line.tokens.size() != 2) line.fail(line.key() + " needs one page number, or \"-\" for none");
  (line.key() == "prev" ? out.page.prevPage : out.page.nextPage) = line.link(line.tokens[1], line.key());
}

// Only notes the number and its line; parsePageFile writes the marker once all lines are known.
void readPicture(const PageFileLine& line, PageFile& out) {
  long value = 0;
  if (line.tokens.size() != 2 || line.tokens[1].quoted || !parseNumber(line.tokens[1].text, -32768, 32767, value)) {
    line.fail("picture needs the picture's number (picture n is archive entry n + 4)");
  }
  out.picture = static_cast<std::int16_t>(value);
  out.pictureLine = line.number;
}

// "L5" or "R17": a letter and one or two digits, which the item reader checks further.
bool looksLikeItem(const std::string& key) {
  // "L99" passes, so that readItem can name the allowed range. A lone "L" does not, which leaves
  // readItem at least one digit to parse.
  return (key[0] == 'L' || key[0] == 'R') && key.size() >= 2 && key.size() <= 3 &&
         key.find_first_not_of("0123456789", 1) == std::string::npos;
}

void readItem(const PageFileLine& line, PageFile& out) {
  const std::string& key = line.key();
  long row = 0;
  // "L05" is refused although its number is in range: repeats are found by the key's text, so L5
  // and L05 would otherwise pass as two items and the later would overwrite the earlier. "L0" has
  // two characters and is not affected.
  if (!parseNumber(std::string_view(key).substr(1), 0, pages::kRows - 1, row) || (key.size() == 3 && key[1] == '0')) {
    line.fail("an item is L0 to L17 or R0 to R17, not " + key);
  }
  if (line.tokens.size() != 3 || !line.tokens[2].quoted)
    line.fail(key + " needs a link and a quoted text: " + key + " LINK \"TEXT\"");
  const bool left = key[0] == 'L';
  // Links are numbered over both columns: R5 is item 5 + 18 = 23.
  const int item = static_cast<int>(row) + (left ? 0 : pages::kRows);
  out.page.links[static_cast<std::size_t>(item)] = line.link(line.tokens[1], "the link of " + key);
  std::vector<std::uint8_t> bytes = line.tokens[2].bytes;
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  // The right side's room counts the NUL's byte as well, so 37 characters fit and lead to the
  // warning below; only a 38th is an error.
  const std::size_t room = left ? pages::kLeftItemLength : kRightRegion;
  if (bytes.size() > room) {
    line.fail(key + " holds " + decimal(static_cast<long>(bytes.size())) + " bytes; " +
              (left ? "a left item has room for 44" : "a right item has room for 36 characters and its NUL"));
  }
  if (!left && rightItemWithoutNul(bytes)) {
    out.warnings.push_back(SourceError{
        line.file, line.number, "warning: " + key + " has 37 characters and no NUL; the reader shows its first 36"}
                               .text());
  }
  // Lines are indexed by row, not by item: L5 and R5 fill two parts of the same line.
  auto& text = out.page.lines[static_cast<std::size_t>(row)];
  // Copies only the bytes given, starting at byte 0 or 44, so the other column's half of the line
  // stays as it was.
  std::copy(bytes.begin(), bytes.end(), text.begin() + (left ? 0 : pages::kLeftItemLength));
}

struct PageField {
  std::string_view key;
  void (*read)(const PageFileLine& line, PageFile& out);
};

// The keys with a fixed name. Items are not listed, since readPageLine knows them by their form; a
// new key needs a reader function and a row here.
constexpr PageField kPageFields[] = {
    {"chain", readChain},
    {"prev", readPrevOrNext},
    {"next", readPrevOrNext},
    {"picture", readPicture},
};

// Sends a line to the reader for its key. The keys may come in any order, but each only once.
void readPageLine(const PageFileLine& line, PageFile& out) {
  // Comes first because later steps look only at the token's text, where a quoted "chain" could
  // pass for the key.
  if (line.tokens[0].quoted) line.fail("a line begins with a key, not a string");
  const std::string& key = line.key();
  if (out.seen.contains(key)) line.fail(key + " is given twice (first on line " + decimal(out.seen[key]) + ")");
  const auto field = std::find_if(std::begin(kPageFields), std::end(kPageFields),
                                  [&](const PageField& known) { return known.key == key; });
  if (field != std::end(kPageFields)) {
    field->read(line, out);
  } else if (looksLikeItem(key)) {
    readItem(line, out);
  } else {
    line.fail("expected chain, prev, next, picture or an item L0-L17 / R0-R17, found '" + key + "'");
  }
  // Noted only after the line was read; a line at fault has thrown by then and ended the parse.
  out.seen[key] = line.number;
}

}  // namespace

// Faults throw and end the parse, while oddities are added to warnings and the page is still
// returned.
pages::PageRecord parsePageFile(std::string_view text, const std::string& file, std::vector<std::string>& warnings) {
  PageFile out(warnings);
  const auto lines = splitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const PageFileLine line{file, number, tokenize(lines[i], file, number)};
    if (!line.tokens.empty()) readPageLine(line, out);
  }
  // Done after the last line, so the order of `picture` and L0 in the file makes no difference.
  if (out.picture) {
    if (out.seen.contains("L0")) {
      throw SourceError{file, out.seen["L0"],
                        "L0 and picture (line " + decimal(out.pictureLine) +
                            ") both give line 0; a picture page's line 0 holds its marker"};
    }
    const std::string marker = pictureMarker(*out.picture);
    // The longest marker, "PCX:-32768", has 10 bytes and fits well within the 44 of the left item.
    std::copy(marker.begin(), marker.end(), out.page.lines[0].begin());
  }
  return out.page;
}

// ---- Closing screen ----

namespace {

// Every line begins with "#", which parseClosingFile skips between grids. The \x escapes are
// UTF-8: \xE2\x90\x80 is U+2400, the same character as kNulCell.
const char* const kClosingHeader =
    "# The closing screen, printed when the reader ends: 23 rows of 80 cells, as three grids\n"
    "# of 23 rows, each row between two \"|\".\n"
    "# text: the characters, in code page 437 (the PC's character set; \xE2\x90\x80 is the byte 0).\n"
    "#   The bytes 7, 8, 10 and 13 (\xE2\x80\xA2 \xE2\x97\x98 \xE2\x97\x99 \xE2\x99\xAA) move the cursor instead of "
    "showing.\n"
    "# foreground: each character's colour, a hex digit 0 to F.\n"
    "# background: each cell's background colour 0 to 7, or 8 to F for 0 to 7 blinking.\n"
    "# Colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey,\n"
    "# 8 dark grey, 9 light blue, A light green, B light cyan, C light red, D light magenta,\n"
    "# E yellow, F white.\n";

// The position is the grid number used when writing and reading: 0 the character byte, 1 the
// attribute's low half, 2 its high half.
const char* const kGridNames[3] = {"text", "foreground", "background"};

}  // namespace

std::string formatClosingFile(const ClosingCells& cells) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = kClosingHeader;
  for (int grid = 0; grid < 3; ++grid) {
    out += std::string("\n") + kGridNames[grid] + "\n";
    for (int row = 0; row < kScreenRows; ++row) {
      out += '|';
      for (int column = 0; column < kScreenColumns; ++column) {
        // A cell is two bytes, the character and then its attribute, row after row: row 1, column
        // 2 is at 2 * (80 + 2) = 164, with its attribute at 165.
        const std::size_t cell = static_cast<std::size_t>(2 * (row * kScreenColumns + column));
        const std::uint8_t character = cells[cell];
        const std::uint8_t attribute = cells[cell + 1];
        if (grid == 0) {
          // Byte 0 gets a visible sign of its own, which closingCellByte turns back into 0.
          char32_t c = character == 0 ? kNulCell : cp437Char(character);
          // A byte without a character of its own keeps a private-use one, so that the grid
          // stays one character per cell.
          if (c == 0) c = static_cast<char32_t>(0xE000 + character);
          appendUtf8(out, c);
        } else {
          // Attribute 0x1E gives E in the foreground grid and 1 in the background grid; 0x9E gives
          // 9 there, background 1 blinking.
          out += kHex[grid == 1 ? (attribute & 0x0F) : (attribute >> 4)];
        }
      }
      out += "|\n";
    }
  }
  return out;
}

namespace {

// Lower-case digits are read as well, though formatClosingFile writes capitals. -1 marks a
// character that is no digit.
int hexValue(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return -1;
}

// Undoes the character choices of formatClosingFile; readClosingRow takes a negative result as not
// in the code page.
int closingCellByte(char32_t c) {
  if (c == kNulCell) return 0;
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  // A private-use character counts only when its byte has no character of its own, as when 0xE000
  // + byte was written; otherwise it goes on to the ordinary lookup.
  if (c > 0xE000 && c < 0xE100 && cp437Char(static_cast<std::uint8_t>(c - 0xE000)) == 0)
    return static_cast<int>(c - 0xE000);
  return cp437Byte(c);
}

}  // namespace

namespace {

// Reads row `row` of grid `grid` (named `name`) from its line into `cells`.
void readClosingRow(std::string_view rowText, const std::string& file, int rowLine, int grid, int row,
                    const std::string& name, ClosingCells& cells) {
  auto fail = [&](const std::string& message) { throw SourceError{file, rowLine, message}; };
  // On a blank line find_first_not_of gives npos, and min turns that into the whole length, so the
  // view becomes empty and not out of range.
  rowText.remove_prefix(std::min(rowText.size(), rowText.find_first_not_of(" \t")));
  const std::string trimmed = trimRight(rowText);
  // The length test keeps a lone '|' from serving as both the first and the last bar.
  if (trimmed.size() < 2 || trimmed.front() != '|' || trimmed.back() != '|') {
    fail("row " + decimal(row) + " of " + name + " must stand between two '|'");
  }
  const std::string_view inner = std::string_view(trimmed).substr(1, trimmed.size() - 2);
  std::size_t at = 0;
  int column = 0;
  while (at < inner.size()) {
    char32_t c = 0;
    if (!decodeUtf8(inner, at, c)) fail("row " + decimal(row) + " of " + name + " holds bytes that are not UTF-8");
    // Stops before an 81st cell could be stored over the first cell of the next row; the count
    // below then reports the row.
    if (column >= kScreenColumns) break;
    const std::size_t cell = static_cast<std::size_t>(2 * (row * kScreenColumns + column));
    if (grid == 0) {
      const int byte = closingCellByte(c);
      if (byte < 0) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        fail("column " + decimal(column) + " of row " + decimal(row) + " holds " + code +
             ", which is not in code page 437");
      }
      cells[cell] = static_cast<std::uint8_t>(byte);
    } else {
      const int digit = hexValue(c);
      if (digit < 0) {
        fail("column " + decimal(column) + " of row " + decimal(row) + " of " + name + " must be a hex digit 0 to F");
      }
      // Each colour grid replaces only its own half of the attribute and keeps the other, so the
      // grids may stand in any order: foreground E and background 1 give 0x1E either way.
      auto& attribute = cells[cell + 1];
      attribute = static_cast<std::uint8_t>(grid == 1 ? (attribute & 0xF0) | digit : (attribute & 0x0F) | (digit << 4));
    }
    ++column;
  }
  std::size_t count = 0;
  // Counts characters, not bytes, by leaving out UTF-8 continuation bytes: U+2400 has three bytes
  // and counts once. The loop above may stop early, so column cannot tell how long the row really
  // is.
  for (std::size_t k = 0; k < inner.size(); ++k) count += (static_cast<std::uint8_t>(inner[k]) & 0xC0) != 0x80;
  if (count != kScreenColumns) {
    fail("row " + decimal(row) + " of " + name + " has " + decimal(static_cast<long>(count)) + " cells, not 80");
  }
}

}  // namespace

// Reads the three grids in whatever order they come, each its name and then 23 rows, all into one
// set of cells.
ClosingCells parseClosingFile(std::string_view text, const std::string& file) {
  ClosingCells cells{};
  std::array<int, 3> gridLine{};
  const auto lines = splitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    // Comments are skipped only between grids. Inside one, blank lines are passed over, but a line
    // beginning with "#" is taken as a row and fails for want of its bars.
    if (isBlankOrComment(lines[i])) continue;
    // The line is known to hold something, so the search for its first character cannot fail here.
    const std::string name = trimRight(lines[i].substr(lines[i].find_first_not_of(" \t")));
    int grid = 0;
    while (grid < 3 && name != kGridNames[grid]) ++grid;
    if (grid == 3) throw SourceError{file, number, "expected text, foreground or background, found '" + name + "'"};
    if (gridLine[static_cast<std::size_t>(grid)] != 0) {
      throw SourceError{
          file, number,
          name + " is given twice (first on line " + decimal(gridLine[static_cast<std::size_t>(grid)]) + ")"};
    }
    gridLine[static_cast<std::size_t>(grid)] = number;
    for (int row = 0; row < kScreenRows; ++row) {
      // Moves the outer loop's index along with the rows, so that its next step lands after the
      // grid's last row.
      ++i;
      while (i < lines.size() && trimRight(lines[i]).empty()) ++i;
      if (i >= lines.size()) {
        throw SourceError{file, static_cast<int>(lines.size()),
                          name + " ends after " + decimal(row) + " of its 23 rows"};
      }
      readClosingRow(lines[i], file, static_cast<int>(i) + 1, grid, row, name, cells);
    }
  }
  // None of the grids has a default: without one, its part of the cells would silently stay 0,
  // such as black on black.
  for (int grid = 0; grid < 3; ++grid) {
    if (gridLine[static_cast<std::size_t>(grid)] == 0) {
      throw SourceError{file, std::max(1, static_cast<int>(lines.size())),
                        std::string("the ") + kGridNames[grid] + " grid is missing"};
    }
  }
  return cells;
}

}  // namespace sldtool
