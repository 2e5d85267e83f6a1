// Writes the seed corpora of the fuzz targets: small magazines built from the test
// fixtures, pictures, fonts, closing screens and scripts.
// Usage: fuzz_seeds FOLDER [SLD.DAT]   (writes FOLDER/<target>/<seed>; a magazine given,
// such as the demo, seeds the targets that take a whole archive)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "gfx/pcx.h"
#include "tests/support/fixtures.h"
#ifdef SOLMIRADA_SEEDS_SOURCES
#include "tools/magazine_sources/source_files.h"
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;

// Set once in main, before the first call of seed, which puts each target's folder under it.
std::filesystem::path root;

// Creates the target's folder when it is missing and overwrites a seed of the same name, so a
// second run into one folder replaces its files. Binary mode matters: on Windows, text mode would
// turn each 0x0A byte into two.
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  const auto folder = root / target;
  std::filesystem::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Low byte first, as the targets read it back with loadLE16. A negative value keeps its two's
// complement bits: -1 becomes FF FF, and 21 becomes 15 00.
Bytes le16(std::int16_t value) {
  return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
}

// Joins the parts in order with nothing between them, so a length field has to be passed as a part
// of its own. A braced part such as {2, 5} is a list of byte values, here two bytes, and not a
// size and a fill.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Adds neither a length nor a closing 0.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes fontBytesOf() {
  const auto font = fixtures::testFont();
  return Bytes(font.begin(), font.end());
}

// Page 0 links to a two-page chain (pages 1 and 2) and to a picture page (page 3); page 4
// is a picture page that is not the first of a chain.
fixtures::Magazine smallMagazine(bool fullBackground) {
  fixtures::Magazine magazine;
  // With fullBackground set, the background that the fixture starts with stays in place.
  if (!fullBackground) magazine.background = fixtures::testPicture(40, 30, 9);
  auto home = fixtures::textPage();
  fixtures::setItem(home, 0, "Contents");
  // The last argument of setItem is the link: 1, 3 and 4 are positions in magazine.pages below, so
  // reordering that list would send these items elsewhere.
  fixtures::setItem(home, 2, "A chain of two", 1);
  fixtures::setItem(home, 20, "A picture", 3);
  fixtures::setItem(home, 21, "Another picture", 4);
  // The first two arguments place the page in its chain, 1 of 2. The closing 2 is the position of
  // the second page, whose own call names this one with its 1.
  auto first = fixtures::textPage(1, 2, 0, 2);
  fixtures::setItem(first, 0, "Page one of two");
  fixtures::setItem(first, 5, "Home", -1);
  auto second = fixtures::textPage(2, 2, 1, 0);
  fixtures::setItem(second, 0, "Page two of two");
  magazine.pages = {home, first, second, fixtures::picturePage(1), fixtures::picturePage(2, 2)};
  // The second picture is 641 pixels wide, one more than the screen's 640.
  magazine.pictures = {fixtures::testPicture(24, 16, 3), fixtures::testPicture(641, 3, 7)};
  return magazine;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds FOLDER [SLD.DAT]\n");
    return 2;
  }
  root = argv[1];
  Bytes given;
  if (argc == 3) {
    std::ifstream in(argv[2], std::ios::binary);
    given.assign(std::istreambuf_iterator<char>(in), {});
    // A file that cannot be opened and an empty one both give no bytes, and both end the run here,
    // before any seed is written.
    if (given.empty()) {
      std::fprintf(stderr, "fuzz_seeds: cannot read %s\n", argv[2]);
      return 1;
    }
  }

  const Bytes small = smallMagazine(false).build();
  const Bytes full = smallMagazine(true).build();

  seed("fuzz_archive", "small", small);
  // A directory entry takes 8 bytes, offset then length. Thirteen bytes hold entry 1, the offset
  // of entry 2 and one byte of its length.
  seed("fuzz_archive", "cut-in-directory", Bytes(small.begin(), small.begin() + 13));
  seed("fuzz_archive", "cut-in-entry",
       Bytes(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(small.size() / 2)));
  seed("fuzz_archive", "one-entry", archive::buildArchive({text("abc")}));
  seed("fuzz_tools", "small", small);
  // Entries as bytes, for the source forms (form 0 font, 1 page, 2 closing screen).
  seed("fuzz_sources", "font-bytes", concat({{0}, fontBytesOf()}));
  {
    auto page = fixtures::textPage(2, 3, 1, 4);
    // The text ends in a control code, DEL and a byte above 0x7F.
    fixtures::setItem(page, 3, "An item \x01\x7f\xff", 9);
    fixtures::setItem(page, 30, "Right", -1);
    const auto bytes = pages::encodePageRecord(page);
    seed("fuzz_sources", "page-bytes", concat({{1}, Bytes(bytes.begin(), bytes.end())}));
  }
  seed("fuzz_sources", "closing-bytes", concat({{2}, fixtures::closingScreen('\xb0', 0x9F)}));
#ifdef SOLMIRADA_SEEDS_SOURCES
  // The same entries as the text a person edits (forms 3, 4 and 5).
  seed("fuzz_sources", "font-text", concat({{3}, text(sldtool::formatGlyphFile(fixtures::testFont()))}));
  {
    // Keep this page the same as the one in page-bytes, so that both forms describe one record.
    auto page = fixtures::textPage(2, 3, 1, 4);
    fixtures::setItem(page, 3, "An item \x01\x7f\xff", 9);
    fixtures::setItem(page, 30, "Right", -1);
    seed("fuzz_sources", "page-text", concat({{4}, text(sldtool::formatPageFile(page, 3))}));
    seed("fuzz_sources", "picture-page-text",
         concat({{4}, text(sldtool::formatPageFile(fixtures::picturePage(12), 4))}));
  }
  {
    sldtool::ClosingCells cells{};
    const auto screen = fixtures::closingScreen('\xdb', 0x1E);
    // std::copy checks no bounds: cells must be at least as long as the screen.
    std::copy(screen.begin(), screen.end(), cells.begin());
    seed("fuzz_sources", "closing-text", concat({{5}, text(sldtool::formatClosingFile(cells))}));
  }
#endif
  seed("fuzz_tools", "cut-in-entry",
       Bytes(small.begin(), small.begin() + static_cast<std::ptrdiff_t>(small.size() / 2)));

  // The magazine has pages 0 to 4, so 5 is the first position past them and -1 lies before the
  // table. Flag 1 turns the mouse on and leaves the restored selection unused.
  for (std::int16_t page : {0, 1, 2, 3, 5, -1}) {
    seed("fuzz_page", "page" + std::to_string(page), concat({le16(page), le16(-1), {1}, small}));
  }
  // Flags 3 add the restored selection to the mouse. Selections count from 1, so 21 is item 20, "A
  // picture".
  seed("fuzz_page", "restored", concat({le16(0), le16(21), {3}, small}));

  seed("fuzz_pcx", "1x1", fixtures::testPicture(1, 1, 0));
  seed("fuzz_pcx", "odd-width", fixtures::testPicture(17, 5, 1));
  seed("fuzz_pcx", "wide", fixtures::testPicture(700, 2, 2));
  seed("fuzz_pcx", "background", fixtures::testBackground());
  Bytes noPalette = fixtures::testPicture(8, 8, 3);
  // Cuts the 768 palette bytes and the marker byte before them, leaving the header and the
  // run-length data.
  noPalette.resize(noPalette.size() - 769);
  seed("fuzz_pcx", "no-palette", noPalette);
  // A PCX header is 128 bytes long, so no picture data follows.
  seed("fuzz_pcx", "header-only", Bytes(noPalette.begin(), noPalette.begin() + 128));

  const auto font = fixtures::testFont();
  const Bytes fontBytes(font.begin(), font.end());
  const Bytes strings = concat({le16(0),
                                le16(100),
                                {2, 5},
                                text("Hello"),
                                le16(600),
                                le16(470),
                                {4, 10},
                                text("\x80\xff edge!!"),
                                le16(-5),
                                le16(-9),
                                {3, 3},
                                text("abc")});
  // The length in front must match the font bytes, since fuzz_font starts reading strings right
  // after that many.
  seed("fuzz_font", "font", concat({le16(gfx::kFontRecordSize), fontBytes, strings}));
  Bytes shortRows = fontBytes;
  // Bytes 0 and 1 are the width and height. Glyphs stay 16 bytes apart whatever the height, so the
  // rows need no repacking: the last two rows and the low two bits of each are just not drawn.
  shortRows[0] = 6;
  shortRows[1] = 14;
  seed("fuzz_font", "6x14", concat({le16(gfx::kFontRecordSize), shortRows, strings}));
  // The record reads as zeros past byte 99. The bits of "H" (code 72) start at 2 + 16 * 72 = 1154,
  // so it is drawn as plain background.
  seed("fuzz_font", "short-entry", concat({le16(100), Bytes(fontBytes.begin(), fontBytes.begin() + 100), strings}));

  seed("fuzz_closing", "screen", fixtures::closingScreen());
  seed("fuzz_closing", "short", Bytes(11, 0x41));
  Bytes controls = fixtures::closingScreen('\r', 0);
  // Puts the codes 7 to 13 in turn at every 14th byte: 7 at 0, 8 at 14, 13 at 84, then 7 again at
  // 98.
  for (std::size_t i = 0; i < controls.size(); i += 14) controls[i] = static_cast<std::uint8_t>(7 + (i / 14) % 7);
  // Three more bytes make the entry longer than a screen.
  controls.insert(controls.end(), {1, 2, 3});
  seed("fuzz_closing", "controls-and-tail", controls);

  const std::string tour =
      "key down\nkey enter\nkey right\nkey left\nkey esc\nkey down\nkey down\nkey enter\nchar x\n"
      "move 100 300\nclick 50 140\nmove 639 200\nmove 0 200\npress right\nrelease right\nkey esc\n";
  // Builds the input in the order fuzz_reader takes it apart. The length is read back as unsigned,
  // so a script may have up to 65535 bytes; a longer one would wrap and leave its tail to be read
  // as the archive.
  const auto reader = [&](const std::string& name, std::uint8_t flags, const std::string& script, const Bytes& sld) {
    seed("fuzz_reader", name, concat({{flags}, le16(static_cast<std::int16_t>(script.size())), text(script), sld}));
  };
  reader("tour", 0, tour, small);
  reader("tour-no-mouse", 1, tour, small);
  reader("picture-by-click", 0, "move 400 132\nclick 400 132\npress middle\nrelease middle\nkey esc\n", small);
  // No key follows the last enter, so the run has to end from wherever that leaves the reader, and
  // fuzz_reader still expects both temporary files to be gone.
  reader("picture-left-open", 0, "key down\nkey down\nkey enter\n", small);
  // Row 450 is below the position bar, in the part of the screen that a text page leaves alone.
  reader("buttons", 0, "click 10 450\nclick 60 450\nclick 100 450\nclick 620 450\n", small);
  // The name x.png is not used: fuzz_reader sends the shot to its own file.
  reader("full-background", 0, "key down\nkey enter\nshot x.png\n", full);

  if (!given.empty()) {
    seed("fuzz_archive", "given", given);
    seed("fuzz_tools", "given", given);
    seed("fuzz_page", "given-page0", concat({le16(0), le16(-1), {1}, given}));
    seed("fuzz_page", "given-page1", concat({le16(1), le16(-1), {0}, given}));
    // Its background and first pictures seed the picture target.
    for (std::size_t n : {2, 5, 6, 7}) {
      // Entry n has its directory record at (n - 1) * 8, so entry 5 has its offset at byte 32 and
      // its length at 36.
      const std::int32_t offset = archive::loadLE32(given, (n - 1) * 8);
      const std::int32_t length = archive::loadLE32(given, (n - 1) * 8 + 4);
      // The signs are tested before the casts, which would turn a negative value into a huge one.
      // An entry that is empty or runs past the file is skipped, as the copy below would otherwise
      // read beyond the end.
      if (offset < 0 || length <= 0 ||
          static_cast<std::size_t>(offset) + static_cast<std::size_t>(length) > given.size())
        continue;
      seed("fuzz_pcx", "given-entry" + std::to_string(n),
           Bytes(given.begin() + offset, given.begin() + offset + length));
    }
    reader("given-tour", 0, tour, given);
    reader("given-links", 0,
           "key down\nkey enter\nkey down\nkey enter\nkey right\nkey esc\nkey down\nkey down\nkey enter\nchar q\nkey "
           "esc\n",
           given);
  }
  return 0;
}
