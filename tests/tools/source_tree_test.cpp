// unpack and pack: an archive whose entries lie in order without gaps comes back byte
// for byte, and mistakes in the sources are reported at their line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "archive/archive.h"
#include "pages/page_record.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"
#include "tools/magazine_sources/source_tree.h"
#include "tools/magazine_sources/text_format.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Writes the bytes as in.dat, unpacks that archive into the named subfolder and packs the
// subfolder again. The sources stay in the reader folder, so a test can look at or edit them
// afterwards. The subfolder must not already hold files, because unpackArchive refuses one that
// does.
Bytes roundTrip(const fixtures::ReaderFolder& folder, const Bytes& original, const std::string& sources) {
  folder.write("in.dat", original);
  archive::Archive archive;
  // An ASSERT would not compile here, since it returns without a value and this function returns
  // bytes.
  EXPECT_TRUE(archive.open(folder.file("in.dat")));
  sldtool::unpackArchive(archive, folder.file(sources));
  return sldtool::packSources(folder.file(sources)).bytes;
}

// Lists direct children only. A set is used because directory_iterator gives no particular order.
std::set<std::string> namesIn(const std::string& path) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) names.insert(entry.path().filename().string());
  return names;
}

Bytes pictureWithoutPalette() {
  const Bytes picture = fixtures::testPicture(16, 8, 3);
  // The palette at the end of a 256-colour PCX is one marker byte and 256 times 3 colour bytes,
  // 769 in all.
  return Bytes(picture.begin(), picture.end() - 769);
}

// The sequence of mt19937 is fixed by the standard, so a seed gives the same bytes on every
// platform.
Bytes randomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(SourceTree, DemoComesBackByteForByte) {
  std::ifstream in(SOLMIRADA_DEMO_ARCHIVE, std::ios::binary);
  const Bytes demo((std::istreambuf_iterator<char>(in)), {});
  // A file that could not be opened reads as empty, and an empty archive also comes back
  // unchanged, so without this check the test would pass on nothing. 4098 is the size of a font
  // record: 2 + 256 * 16.
  ASSERT_GT(demo.size(), 4098u);
  fixtures::ReaderFolder folder;
  EXPECT_EQ(roundTrip(folder, demo, "demo"), demo);
}

// Holds a function instead of the bytes, so an archive is built only when its case runs.
struct ArchiveCase {
  const char* name;
  std::function<Bytes()> build;
};

// Entries 1 to 4 are the font, the background, the page table and the closing screen; pictures
// follow from entry 5. The cases go from a regular magazine to archives whose slots hold something
// else, are empty or do not exist.
const ArchiveCase kArchives[] = {
    {"a magazine with pictures",
     [] {
       fixtures::Magazine m;
       // Picture n is archive entry n + 4, so the two picture pages name the two pictures set
       // below.
       m.pages = {fixtures::textPage(), fixtures::picturePage(1), fixtures::picturePage(2)};
       fixtures::setItem(m.pages[0], 0, "Pictures", 1);
       // Item 18 is R0. Its three shade bytes lie above 127, so the page file has to hold them as
       // other characters than the archive does.
       fixtures::setItem(m.pages[0], 18, "\xB0\xB1\xB2 and more", 2);
       m.pictures = {fixtures::testPicture(640, 480, 9), fixtures::testPicture(20, 10, 1)};
       return m.build();
     }},
    {"page records of random bytes and a partial record",
     [] {
       fixtures::Magazine m;
       // Three whole records and 17 bytes more, too few for a fourth. The rest has to be carried
       // apart from the pages, which is what a tail line in the manifest is for.
       Bytes table = randomBytes(3 * pages::kPageRecordSize + 17, 11);
       // Makes the second record start like a picture page, in lower case and with random bytes
       // right behind the number.
       std::copy_n("pcx: 2", 6, table.begin() + pages::kPageRecordSize + 4);
       auto entries = std::vector<Bytes>{Bytes(m.font.begin(), m.font.end()), m.background, table, m.closing};
       return archive::buildArchive(entries);
     }},
    {"entries that are not what their slot is for",
     [] {
       // An entry that does not fit the text form of its slot must still come back whole, so
       // unpacking may not rely on the slot's number alone.
       return archive::buildArchive({
           randomBytes(100, 1),      // a short font
           randomBytes(900, 2),      // a background that is no PCX
           {},                       // an empty page table
           randomBytes(3681, 3),     // a closing screen one byte too long
           pictureWithoutPalette(),  // a picture without its palette
           {},                       // an empty slot
           randomBytes(4098, 4),     // further slots that no page names
           fixtures::testPicture(8, 8, 5),
       });
     }},
    {"a font and closing screen of every byte value",
     [] {
       // The size is that of a real font, so what is tested is the content: a width of 0, a height
       // of 200 and random pixels.
       Bytes font = randomBytes(gfx::kFontRecordSize, 5);
       font[0] = 0;
       font[1] = 200;
       return archive::buildArchive({font, fixtures::testBackground(), Bytes(pages::kPageRecordSize, 0),
                                     randomBytes(archive::kClosingScreenSize, 6)});
     }},
    {"two entries",
     [] {
       // The archive stops before the page table, so there are neither pages nor a closing screen
       // to write.
       return archive::buildArchive({Bytes(4098, 0), fixtures::testBackground()});
     }},
    {"no entries", [] { return Bytes{}; }},
};

TEST(SourceTree, FixturesComeBackByteForByte) {
  for (const ArchiveCase& c : kArchives) {
    fixtures::ReaderFolder folder;
    // Built once and kept, because it is both the input and the expected result.
    const Bytes original = c.build();
    EXPECT_EQ(roundTrip(folder, original, "src"), original) << c.name;
    // Whatever the archive holds, unpack writes only inside its own folder.
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"in.dat", "src"})) << c.name;
  }
}

TEST(SourceTree, KeepsTheOffsetOfAnEmptySlot) {
  // Three slots, the middle one (0, 0) as a writer leaves a slot it does not use.
  Bytes original = archive::buildArchive({Bytes(10, 1), {}, Bytes(5, 2)});
  // A directory slot is 8 bytes, so bytes 8 to 15 are the second one. Packing cannot work this
  // offset out from the entries around it; the manifest has to keep it, as in "entry 2 empty at
  // 0".
  std::fill(original.begin() + 8, original.begin() + 16, 0);
  fixtures::ReaderFolder folder;
  EXPECT_EQ(roundTrip(folder, original, "src"), original);
}

// Changes one text in the unpacked demo, packs it, and checks that the new text arrives and that
// no other byte moves.
TEST(SourceTree, EditedPageIsPacked) {
  fixtures::ReaderFolder folder;
  std::ifstream in(SOLMIRADA_DEMO_ARCHIVE, std::ios::binary);
  const Bytes demo((std::istreambuf_iterator<char>(in)), {});
  // Called for the files it leaves in src; the packed bytes are not needed yet.
  roundTrip(folder, demo, "src");

  const std::string pageFile = folder.file("src/pages/page-000.txt");
  std::ifstream pageIn(pageFile);
  std::string text((std::istreambuf_iterator<char>(pageIn)), {});
  const std::size_t at = text.find("\"CONTENTS\"");
  // Replacing at npos would throw, so the test stops here if the demo's title is not found.
  ASSERT_NE(at, std::string::npos);
  // 10 is the length of CONTENTS with its two quotes. The UTF-8 character at the end is ►, byte
  // 0x10 in code page 437, as expected below.
  text.replace(at, 10, "\"WHAT IS IN HERE \xE2\x96\xBA\"");
  folder.writeText("src/pages/page-000.txt", text);

  const Bytes packed = sldtool::packSources(folder.file("src")).bytes;
  // Page records have a fixed size, so a longer text must change neither the archive's length nor
  // the offsets of other entries.
  ASSERT_EQ(packed.size(), demo.size());
  // The page table is entry 3, whose slot starts at byte 2 * 8 = 16 with the entry's offset.
  const std::int32_t table = archive::loadLE32(packed, 16);
  std::array<std::uint8_t, pages::kPageRecordSize> record{};
  std::copy_n(packed.begin() + table, record.size(), record.begin());
  EXPECT_EQ(pages::itemText(pages::decodePageRecord(record), 0), "WHAT IS IN HERE \x10");
  // Nothing else changed: the bytes differ only within page 0's first line.
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const bool inFirstLine = i >= static_cast<std::size_t>(table + 4) && i < static_cast<std::size_t>(table + 4 + 44);
    if (!inFirstLine) {
      ASSERT_EQ(packed[i], demo[i]) << "byte " << i;
    }
  }
}

TEST(SourceTree, UnpackRefusesAFolderThatIsNotEmpty) {
  fixtures::ReaderFolder folder;
  fixtures::Magazine m;
  m.pages = {fixtures::textPage()};
  folder.write("in.dat", m.build());
  fs::create_directory(folder.file("src"));
  folder.writeText("src/notes.txt", "mine");
  archive::Archive archive;
  ASSERT_TRUE(archive.open(folder.file("in.dat")));
  EXPECT_THROW(sldtool::unpackArchive(archive, folder.file("src")), sldtool::ToolError);
  // The refusal has to come before anything is written: the user's file is still there and no
  // other has joined it.
  EXPECT_EQ(namesIn(folder.file("src")), std::set<std::string>{"notes.txt"});
}

// The expected text leaves out the folder, since each case runs in a folder of its own.
struct BadManifest {
  std::string manifest;
  std::string error;  // after the folder's path and separator; @ is the folder with its separator
};

const BadManifest kBadManifests[] = {
    {"entry 2 data a.bin\n", "manifest.txt:1: entry 1 comes next, not entry 2"},
    {"entry 1 fonts a.bin\n",
     "manifest.txt:1: unknown kind 'fonts'; expected font, background, pages, closing, picture, data or empty"},
    {"entry 1 data\n", "manifest.txt:1: entry 1 data needs one FILE"},
    {"entry 1 pages a.bin\n", "manifest.txt:1: entry 1 pages takes no file"},
    {"entry 1 empty at\n", "manifest.txt:1: an empty entry takes no file, only \"at OFFSET\""},
    {"# sources\n\nentry 1 data missing.bin\n", "manifest.txt:3: cannot read @missing.bin: No such file or directory"},
    {"entry 1 picture a.bin\n",
     "manifest.txt:1: a.bin is not a 256-colour PCX that the reader can show: shorter than a PCX header"},
    {"entry 1 pages\nentry 2 pages\n", "manifest.txt:2: the page table is already entry 1"},
    {"entry 1 pages\npage 1 good.txt\n", "manifest.txt:2: page 0 comes next, not page 1"},
    {"page 0 good.txt\n", "manifest.txt:1: the pages need an entry of kind pages in the directory"},
    {"entry 1 pages\npage 0 bad.txt\n",
     "bad.txt:2: chain needs two numbers: the page's place in its chain and the chain's length"},
    {"entry 1 font glyphs.txt\n", "glyphs.txt:1: width needs one number from 0 to 255"},
    {"entry 1 data \"a.bin\"\n", "manifest.txt:1: the manifest takes words and file names, not quoted strings"},
    {"files a.bin\n", "manifest.txt:1: expected entry, page or tail, found 'files'"},
    {"entry one data a.bin\n", "manifest.txt:1: an entry line is: entry N KIND [FILE]"},
    {"entry 1\n", "manifest.txt:1: an entry line is: entry N KIND [FILE]"},
    // An unknown kind is first told that it needs a file, as the kinds that take one are.
    {"entry 1 fonts\n", "manifest.txt:1: entry 1 fonts needs one FILE"},
    {"entry 1 empty at 5 6\n", "manifest.txt:1: an empty entry takes no file, only \"at OFFSET\""},
    {"entry 1 pages\npage 0\n", "manifest.txt:2: a page line is: page P FILE"},
    {"entry 1 pages\ntail a.bin\npage 0 good.txt\n", "manifest.txt:3: pages come before the tail (line 2)"},
    {"entry 1 pages\ntail\n", "manifest.txt:2: a tail line is: tail FILE"},
    {"entry 1 pages\ntail a.bin\ntail a.bin\n", "manifest.txt:3: the tail is already given on line 2"},
    {"tail a.bin\n", "manifest.txt:1: the pages need an entry of kind pages in the directory"},
    {[] {
       std::string slots;
       for (int n = 1; n <= 4097; ++n) slots += "entry " + std::to_string(n) + " empty\n";
       return slots;
     }(),
     "manifest.txt:4097: an archive has at most 4096 entries: the reader cannot reach entry 4097"},
};

TEST(SourceTree, PackReportsMistakesAtTheirLine) {
  for (const BadManifest& bad : kBadManifests) {
    fixtures::ReaderFolder folder;
    folder.writeText("manifest.txt", bad.manifest);
    // At 13 bytes this is shorter than a PCX header, which is 128 bytes, yet it will do wherever
    // any readable file is wanted.
    folder.writeText("a.bin", "not a picture");
    folder.writeText("good.txt", "chain 1 1\n");
    folder.writeText("bad.txt", "# a page\nchain one\n");
    folder.writeText("glyphs.txt", "width -1\n");
    // Remains empty when packSources accepts the manifest, which then fails the comparison.
    std::string reported;
    try {
      sldtool::packSources(folder.path());
    } catch (const sldtool::SourceError& error) {
      reported = error.text();
    }
    // The separator goes through systemPath because the reported path uses the platform's own.
    std::string expected = folder.path() + fixtures::systemPath("/") + bad.error;
    if (const auto at = expected.find('@'); at != std::string::npos) {
      // Needed for the unreadable file, whose message names the full path a second time in its
      // middle.
      expected.replace(at, 1, folder.path() + fixtures::systemPath("/"));
    }
    EXPECT_EQ(reported, expected) << bad.manifest;
  }
}

}  // namespace
