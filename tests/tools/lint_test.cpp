// sldtool lint: each broken magazine gives exactly its lines, a sound one gives none.
#include <gtest/gtest.h>

#include <functional>

#include "archive/archive.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"
#include "tools/sldtool/lint.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Page 0 the contents, pages 1 and 2 a chain, page 3 a picture page showing picture 1.
fixtures::Magazine soundMagazine() {
  // Most cases below change one thing in this magazine and expect lines for that thing alone, so
  // it must itself give no lines. Page numbers, chain links and the picture number here also
  // appear in the expected texts, so a change here means going through those texts again.
  fixtures::Magazine m;
  // The arguments of textPage are the place in the chain, the chain's length, the previous page
  // and the next page. Page 1 is thus 1 of 2 and leads on to page 2, and page 2 is 2 of 2 and
  // leads back to page 1. A 0 for the next page of the last one means that there is none.
  m.pages = {fixtures::textPage(), fixtures::textPage(1, 2, 0, 2), fixtures::textPage(2, 2, 1, 0),
             fixtures::picturePage(1)};
  fixtures::setItem(m.pages[0], 0, "An article", 1);
  fixtures::setItem(m.pages[0], 1, "A picture", 3);
  // Items 0 to 17 are the left column and 18 onwards the right, so this is R0, and links[20] in a
  // case below is reported as R2. A link of -1 is the one negative value that lint accepts.
  fixtures::setItem(m.pages[0], 18, "Home again", -1);
  fixtures::setItem(m.pages[1], 17, "Contents", -1);
  // With the four fixed entries ahead of it, this first picture becomes entry 5.
  m.pictures = {fixtures::testPicture(640, 480, 4)};
  return m;
}

// Goes through a real file, so that the directory and any cut at the file's end are read as they
// would be from disk.
Lines lint(const Bytes& bytes) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", bytes);
  archive::Archive archive;
  // An ASSERT would not compile here, because it returns without a value; a failed open is
  // therefore recorded and the lint still runs.
  EXPECT_TRUE(archive.open(folder.file("SLD.DAT")));
  return sldtool::lintArchive(archive);
}

// A case may act at three stages, in this order: on the page records, on the encoded entries, and
// on the finished file. The later stages can make damage that the earlier ones cannot express,
// such as a partial record or a size that disagrees with the bytes present.
struct LintCase {
  const char* name;
  std::function<void(fixtures::Magazine&)> changePages;
  // Index 0 is entry 1, so entries[4] is entry 5. The function may also replace the whole list, as
  // the case of the font cut to 4000 bytes does.
  std::function<void(std::vector<Bytes>&)> changeEntries;  // font, background, table, closing, pictures
  // Compared as a whole, order included: with the cut font, the line on entry 4 comes before the
  // one on entry 3.
  Lines expected;
  // The default lets a case leave this out after its expected lines.
  std::function<void(Bytes&)> changeArchive = nullptr;  // the whole file, directory included
};

// Entries count from 1 and take 8 bytes each in the directory, with the size in the last four,
// lowest byte first. For entry 2 that is bytes 12 to 15, and a size of -1 sets all four to 0xFF.
void setSize(Bytes& archive, int entry, std::int32_t size) {
  const auto bits = static_cast<std::uint32_t>(size);
  for (int b = 0; b < 4; ++b)
    archive[static_cast<std::size_t>((entry - 1) * 8 + 4 + b)] = static_cast<std::uint8_t>(bits >> (8 * b));
}

// Must be built from the same arguments as the picture in soundMagazine, and defined above kCases,
// whose initializer joins these strings into an expected line.
const std::string kPictureSize = std::to_string(fixtures::testPicture(640, 480, 4).size());
// The 1000 is the number of bytes that the case of the cut picture takes off the file's end.
const std::string kPictureCut = std::to_string(fixtures::testPicture(640, 480, 4).size() - 1000);

Bytes build(const LintCase& c) {
  fixtures::Magazine m = soundMagazine();
  // A nullptr in the table makes an empty std::function, which throws when called, hence the test
  // before each of the three.
  if (c.changePages) c.changePages(m);
  Bytes table;
  for (const auto& page : m.pages) {
    const auto record = pages::encodePageRecord(page);
    // Records follow one another with nothing between them, so a page's number is its place in the
    // table.
    table.insert(table.end(), record.begin(), record.end());
  }
  // The order fixes the entry numbers that the messages use: font 1, background 2, page table 3,
  // closing screen 4. Pictures come after, so picture n is entry n + 4, and picture 7 is looked
  // for at entry 11.
  std::vector<Bytes> entries{Bytes(m.font.begin(), m.font.end()), m.background, table, m.closing};
  entries.insert(entries.end(), m.pictures.begin(), m.pictures.end());
  // Before the archive is built, so the directory gives the changed sizes: an entry shortened here
  // is a short entry, not one cut off by the end of the file.
  if (c.changeEntries) c.changeEntries(entries);
  Bytes bytes = archive::buildArchive(entries);
  // After the directory is written, so its sizes stay as they were when the file is cut. The last
  // picture then claims its full size with 1000 bytes fewer behind it.
  if (c.changeArchive) c.changeArchive(bytes);
  return bytes;
}

// Each case starts from a fresh sound magazine, so no change carries over to the next. Cases that
// expect no lines guard against false alarms. A fault between two pages can show from both ends:
// with chainLength 3 on page 1, page 1 finds its next page to be 2 of 2, and page 2 finds its
// previous page to be 1 of 3.
const LintCase kCases[] = {
    {"a sound magazine", nullptr, nullptr, {}},
    {"a link outside the table",
     [](auto& m) { m.pages[0].links[2] = 4; },
     nullptr,
     {"page 0: item L2 leads to page 4, outside the table (pages 0 to 3)"}},
    {"a link to a negative page other than -1",
     [](auto& m) { m.pages[1].links[20] = -2; },
     nullptr,
     {"page 1: item R2 leads to page -2, outside the table (pages 0 to 3)"}},
    {"a previous page outside the table",
     [](auto& m) { m.pages[0].prevPage = -5; },
     nullptr,
     {"page 0: its previous page is page -5, outside the table (pages 0 to 3)"}},
    {"a next page outside the table",
     [](auto& m) { m.pages[2].nextPage = 40; },
     nullptr,
     {"page 2: its next page is page 40, outside the table (pages 0 to 3)"}},
    {"a partial record at the end is not a page",
     [](auto& m) { m.pages[0].links[5] = 4; },
     [](auto& entries) { entries[2].resize(entries[2].size() + 1000, 0); },
     {"page 0: item L5 leads to page 4, outside the table (pages 0 to 3)"}},
    {"chainLength 0", [](auto& m) { m.pages[0].chainLength = 0; }, nullptr, {"page 0: chainLength is 0"}},
    {"pageInChain past the chain's end",
     [](auto& m) { m.pages[2].pageInChain = 3; },
     nullptr,
     {"page 1: its next page 2 is page 3 of 2, not page 2 of 2", "page 2: pageInChain 3 is outside 1 to 2"}},
    {"a later page without its previous page",
     [](auto& m) { m.pages[2].prevPage = 0; },
     nullptr,
     {"page 2: page 2 of 2 has no previous page"}},
    {"an earlier page without its next page",
     [](auto& m) { m.pages[1].nextPage = 0; },
     nullptr,
     {"page 1: page 1 of 2 has no next page"}},
    {"a next page that leads back elsewhere",
     [](auto& m) { m.pages[2].prevPage = 3; },
     nullptr,
     {"page 1: its next page 2 leads back to page 3, not to page 1",
      "page 2: its previous page 3 is page 1 of 1, not page 1 of 2"}},
    {"chains of different lengths",
     [](auto& m) { m.pages[1].chainLength = 3; },
     nullptr,
     {"page 1: its next page 2 is page 2 of 2, not page 2 of 3",
      "page 2: its previous page 1 is page 1 of 3, not page 1 of 2"}},
    {"a second page whose previous page leads on to another",
     [](auto& m) { m.pages.push_back(fixtures::textPage(2, 2, 1, 0)); },
     nullptr,
     {"page 4: its previous page 1 leads on to page 2, not to page 4"}},
    {"the last page of a chain leading into another chain's middle",
     [](auto& m) { m.pages[2].nextPage = 2; },
     nullptr,
     {"page 2: the last page of its chain leads on to page 2, which is page 2 of 2, not the first page of a chain"}},
    {"a right item without its NUL",
     [](auto& m) { std::fill(m.pages[1].lines[4].begin() + 44, m.pages[1].lines[4].end(), 'x'); },
     nullptr,
     {"page 1: item R4 has no NUL"}},
    {"a left item of 44 characters",
     [](auto& m) { fixtures::setItem(m.pages[1], 3, std::string(44, 'x')); },
     nullptr,
     {}},
    {"a first page whose previous page lets the left edge go back",
     [](auto& m) { m.pages[1].prevPage = -1; },
     nullptr,
     {}},
    {"a picture page's unused fields",
     [](auto& m) {
       // On a text page each of these four changes would give a line, this one because the table
       // ends at page 3.
       m.pages[3].links[0] = 99;
       m.pages[3].nextPage = 50;
       m.pages[3].chainLength = 0;
       // Fills the whole line, last byte included, so neither column keeps a NUL.
       std::fill(m.pages[3].lines[2].begin(), m.pages[3].lines[2].end(), 'x');
     },
     nullptr,
     {}},
    {"a picture whose entry is missing",
     [](auto& m) { m.pages[3] = fixtures::picturePage(7); },
     nullptr,
     {"page 3: picture 7 is entry 11, which the directory does not have (it has 5 entries)"}},
    {"picture 0, which is entry 4",
     [](auto& m) { m.pages[3] = fixtures::picturePage(0); },
     nullptr,
     {"page 3: picture 0 (entry 4) is not an 8-bit PCX with its palette: not a PCX file (manufacturer byte is not "
      "10)"}},
    {"a picture that is not a PCX",
     nullptr,
     [](auto& entries) { entries[4] = Bytes(200, 'x'); },
     {"page 3: picture 1 (entry 5) is not an 8-bit PCX with its palette: not a PCX file (manufacturer byte is not "
      "10)"}},
    {"a picture without its palette",
     nullptr,
     [](auto& entries) { entries[4] = Bytes(entries[4].begin(), entries[4].end() - 769); },
     {"page 3: picture 1 (entry 5) is not an 8-bit PCX with its palette: no 256-colour palette (byte 12 769 bytes "
      "before the end)"}},
    {"an empty picture entry",
     nullptr,
     [](auto& entries) { entries[4].clear(); },
     {"page 3: picture 1 (entry 5) is not an 8-bit PCX with its palette: the entry is empty"}},
    {"a picture cut short by the end of the file",
     nullptr,
     nullptr,
     {"page 3: picture 1 (entry 5) is not an 8-bit PCX with its palette: it runs past the end of the file (size " +
      kPictureSize + ", " + kPictureCut + " bytes there)"},
     [](Bytes& bytes) { bytes.resize(bytes.size() - 1000); }},
    {"a background whose size is negative",
     nullptr,
     nullptr,
     {"entry 2: the background is not a 640x480 picture: its size is negative (-1)"},
     [](Bytes& bytes) { setSize(bytes, 2, -1); }},
    {"a short font",
     nullptr,
     [](auto& entries) { entries[0].resize(100); },
     {"entry 1: the font holds 100 bytes, short of 4098"}},
    {"a font cut by the end of the file",
     nullptr,
     [](auto& entries) { entries = {Bytes(entries[0].begin(), entries[0].begin() + 4000)}; },
     {"entry 1: the font holds 4000 bytes, short of 4098",
      "entry 2: the background is not a 640x480 picture: the entry is empty",
      "entry 4: the closing screen holds 0 bytes, short of 3680",
      "entry 3: the page table holds no whole page, so page 0 cannot be shown"}},
    {"glyphs too wide",
     nullptr,
     [](auto& entries) { entries[0][0] = 9; },
     {"entry 1: glyphs of 9x16 pixels cannot be drawn (widths 1 to 8 and heights 1 to 16 can)"}},
    {"glyphs of no height",
     nullptr,
     [](auto& entries) { entries[0][1] = 0; },
     {"entry 1: glyphs of 8x0 pixels cannot be drawn (widths 1 to 8 and heights 1 to 16 can)"}},
    {"a short closing screen",
     nullptr,
     [](auto& entries) { entries[3].resize(3679); },
     {"entry 4: the closing screen holds 3679 bytes, short of 3680"}},
    {"a long closing screen", nullptr, [](auto& entries) { entries[3].resize(5000, 0x20); }, {}},
    {"a background of another size",
     nullptr,
     [](auto& entries) { entries[1] = fixtures::testPicture(320, 200, 1); },
     {"entry 2: the background is 320x200, not 640x480"}},
    {"a background that is no picture",
     nullptr,
     [](auto& entries) { entries[1] = Bytes(50, 10); },
     {"entry 2: the background is not a 640x480 picture: shorter than a PCX header"}},
    {"an empty page table",
     nullptr,
     [](auto& entries) { entries[2].clear(); },
     {"entry 3: the page table holds no whole page, so page 0 cannot be shown"}},
};

TEST(Lint, ReportsEachProblemOnItsLine) {
  // EXPECT lets the remaining cases run after a failure, and the name tells which one failed.
  for (const LintCase& c : kCases) EXPECT_EQ(lint(build(c)), c.expected) << c.name;
}

TEST(Lint, DemoIsSound) {
  archive::Archive archive;
  // ASSERT stops the test here, since lint lines from an archive that did not open would say
  // nothing about the demo.
  ASSERT_TRUE(archive.open(SOLMIRADA_DEMO_ARCHIVE));
  EXPECT_EQ(sldtool::lintArchive(archive), Lines{});
}

}  // namespace
