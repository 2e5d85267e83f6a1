// Broken archives: directories cut short, offsets and sizes that are negative, past the
// end of the file or overflowing when added, entries that overlap each other or the
// directory. The reader runs on each to its closing screen, no extraction writes more
// than the archive holds, and the linter names the entry at fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "tests/corpus/corpus_support.h"
#include "tests/corpus/lint_support.h"

namespace {

using corpus::Bytes;

// breakIt edits the bytes of a sound archive in place. Each test applies it to a copy of its own,
// so no case sees the damage of another.
struct BrokenArchive {
  const char* name;
  std::function<void(Bytes&)> breakIt;
  const char* lintMentions;  // what the linter's report names; nullptr where a reader would notice nothing
};

// size must not exceed sld.size(), or the end iterator runs past the data. The result is a new
// vector, so a case can assign it back to the one it was cut from.
Bytes cutAt(const Bytes& sld, std::size_t size) {
  return Bytes(sld.begin(), sld.begin() + static_cast<std::ptrdiff_t>(size));
}

const std::vector<BrokenArchive>& brokenArchives() {
  using namespace corpus;
  // The cut at 19 leaves two 8-byte pairs of offset and size and 3 bytes of a third. In
  // BackgroundOffsetPlusSizeOverflows the sum is 2 * (2147483647 - 8) = 4294967278, which wraps to
  // -18 in 32 bits and would slip under a plain comparison with the file size. The closing
  // screen's size counts by its low 16 bits only: -1 gives 65535 and 0x10000 + 3680 gives 3680,
  // both enough for a full screen, so those cases expect no mention.
  static const std::vector<BrokenArchive> cases = {
      {"EmptyFile", [](Bytes& s) { s.clear(); }, "entry 1"},
      {"DirectoryCutInFirstSlot", [](Bytes& s) { s = cutAt(s, 5); }, "entry 1"},
      {"DirectoryCutAfterEntryTwo", [](Bytes& s) { s = cutAt(s, 19); }, "entry 1"},
      {"FileCutInTheBackground",
       [](Bytes& s) { s = cutAt(s, static_cast<std::size_t>(slotOffset(s, 2) + slotSize(s, 2) / 2)); }, "entry 2"},
      {"FileCutInThePageTable", [](Bytes& s) { s = cutAt(s, pageStart(s, 1) + 100); }, "entry 4"},
      {"FontOffsetNegative", [](Bytes& s) { setSlot(s, 1, -4000, 4098); }, "entry 1"},
      {"FontOffsetPastTheEnd", [](Bytes& s) { setSlot(s, 1, static_cast<std::int32_t>(s.size()) + 1, 4098); },
       "entry 1"},
      {"FontOverlapsTheDirectory", [](Bytes& s) { setSlot(s, 1, 0, 4098); }, "entry 1"},
      {"BackgroundOffsetNegative", [](Bytes& s) { setSlot(s, 2, -10, slotSize(s, 2)); }, "entry 2"},
      {"BackgroundSizeNegative", [](Bytes& s) { setSlot(s, 2, slotOffset(s, 2), -1); }, "entry 2"},
      {"BackgroundSizeMostNegative", [](Bytes& s) { setSlot(s, 2, slotOffset(s, 2), INT32_MIN); }, "entry 2"},
      {"BackgroundPastTheEnd", [](Bytes& s) { setSlot(s, 2, static_cast<std::int32_t>(s.size()) + 10, 100); },
       "entry 2"},
      {"BackgroundSizePastTheEnd", [](Bytes& s) { setSlot(s, 2, slotOffset(s, 2), INT32_MAX); }, "entry 2"},
      {"BackgroundOffsetPlusSizeOverflows", [](Bytes& s) { setSlot(s, 2, INT32_MAX - 8, INT32_MAX - 8); }, "entry 2"},
      {"BackgroundOverlapsTheDirectory", [](Bytes& s) { setSlot(s, 2, 0, slotSize(s, 2)); }, "entry 2"},
      {"PageTableOffsetNegative", [](Bytes& s) { setSlot(s, 3, -5, slotSize(s, 3)); }, "page 0"},
      {"PageTablePastTheEnd", [](Bytes& s) { setSlot(s, 3, INT32_MAX, slotSize(s, 3)); }, "page 0"},
      {"PageTableOverlapsTheDirectory", [](Bytes& s) { setSlot(s, 3, 0, slotSize(s, 3)); }, "page 0"},
      {"PageTableOverlapsTheBackground", [](Bytes& s) { setSlot(s, 3, slotOffset(s, 2), slotSize(s, 3)); }, "page 0"},
      {"ClosingScreenSizeNegative", [](Bytes& s) { setSlot(s, 4, slotOffset(s, 4), -1); }, nullptr},
      {"ClosingScreenPastTheEnd", [](Bytes& s) { setSlot(s, 4, static_cast<std::int32_t>(s.size()), 3680); },
       "entry 4"},
      {"ClosingScreenOverlapsTheFont", [](Bytes& s) { setSlot(s, 4, slotOffset(s, 1), 3680); }, nullptr},
      {"ClosingScreenSizeOverLowSixteenBits", [](Bytes& s) { setSlot(s, 4, slotOffset(s, 4), 0x10000 + 3680); },
       nullptr},
      {"PictureSizeZero", [](Bytes& s) { setSlot(s, 5, slotOffset(s, 5), 0); }, "page 3"},
      {"PictureOffsetNegative", [](Bytes& s) { setSlot(s, 5, -1, slotSize(s, 5)); }, "page 3"},
      {"PicturesOverlapEachOther", [](Bytes& s) { setSlot(s, 6, slotOffset(s, 5), slotSize(s, 5) + 100); }, "page 4"},
      {"PictureIsTheWholeFile", [](Bytes& s) { setSlot(s, 5, 0, static_cast<std::int32_t>(s.size())); }, "page 3"},
  };
  return cases;
}

// Enter on page 0's first link, Right, Esc home, then both picture pages; the script
// then runs out, which ends the run.
constexpr const char* kTour =
    "key enter\nkey right\nkey esc\nkey down\nkey enter\nchar x\nkey down\nkey enter\nmove 5 5\npress left\nrelease "
    "left\n";

// Shown by name in the test log.
void PrintTo(const BrokenArchive& c, std::ostream* out) { *out << c.name; }

// Holds no state; it only ties the three tests below to the list of cases, so a new entry in the
// list is run by all of them.
class BrokenArchiveTest : public testing::TestWithParam<BrokenArchive> {};

TEST_P(BrokenArchiveTest, ReaderRunsToTheClosingScreen) {
  Bytes sld = corpus::soundArchive();
  GetParam().breakIt(sld);
  // The same bytes and script run twice, each time in a new folder. The script's mouse lines stay
  // in for the run without a mouse, which has to end just as orderly.
  for (const bool mouse : {true, false}) {
    const auto run =
        corpus::runReader(sld, kTour, mouse ? std::vector<std::string>{} : std::vector<std::string>{"--no-mouse"});
    corpus::expectOrderlyEnd(run, std::string(GetParam().name) + (mouse ? "" : " without a mouse"));
  }
}

TEST_P(BrokenArchiveTest, ExtractionWritesOnlyWhatTheArchiveHolds) {
  Bytes sld = corpus::soundArchive();
  GetParam().breakIt(sld);
  const fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", sld);
  archive::Archive opened;
  ASSERT_TRUE(opened.open(folder.file("SLD.DAT")));
  // The sound archive has entries 1 to 6, so -1, 0 and 7 lie just outside on both sides.
  // Extraction must report success for those numbers and for broken entries too; what it could not
  // take shows only as fewer bytes written.
  for (std::int16_t n = -1; n <= 7; ++n) {
    // The same name serves all entries, so each extraction has to replace the file before it.
    // Bytes left over from an earlier entry would fail the comparison with readEntry below.
    const std::string out = folder.file("entry.bin");
    ASSERT_TRUE(archive::extractEntry(opened, out.c_str(), n)) << "entry " << n;
    const auto written = folder.read("entry.bin");
    EXPECT_LE(written.size(), sld.size()) << "entry " << n;
    // What was written is the entry's bytes as they stand in the file.
    const std::int32_t offset = archive::entryOffset(opened, n);
    // An empty result may go with an offset that is negative or past the end, so the offset is
    // judged only when bytes were written. The two assertions come before the comparison because
    // sld.begin() + offset is valid only once they hold; the first also keeps a negative offset
    // from turning huge in the cast to size_t.
    if (!written.empty()) {
      ASSERT_GE(offset, 0) << "entry " << n;
      ASSERT_LE(static_cast<std::size_t>(offset) + written.size(), sld.size()) << "entry " << n;
      EXPECT_TRUE(std::equal(written.begin(), written.end(), sld.begin() + offset)) << "entry " << n;
    }
    // Reading into memory must give the same bytes as extracting to a file, empty results
    // included.
    EXPECT_EQ(archive::readEntry(opened, n), written) << "entry " << n;
  }
}

TEST_P(BrokenArchiveTest, LinterNamesTheProblem) {
  if (!corpus::kLinterBuilt) GTEST_SKIP() << "sldtool is not part of this build";
  Bytes sld = corpus::soundArchive();
  GetParam().breakIt(sld);
  corpus::expectLintMentions(sld, GetParam().lintMentions);
}

INSTANTIATE_TEST_SUITE_P(Corpus, BrokenArchiveTest, testing::ValuesIn(brokenArchives()),
                         [](const testing::TestParamInfo<BrokenArchive>& info) {
                           // The case name becomes the end of the test name. GoogleTest needs it
                           // to be unique in the list and made of letters, digits and underscores
                           // only, so no spaces or dashes in a new case.
                           return std::string(info.param.name);
                         });

// The baseline for LinterNamesTheProblem: with a silent linter here, a report on a broken archive
// comes from the break and not from the magazine underneath.
TEST(SoundArchive, LinterFindsNothing) {
  if (!corpus::kLinterBuilt) GTEST_SKIP() << "sldtool is not part of this build";
  EXPECT_EQ(corpus::joined(corpus::lint(corpus::soundArchive())), "");
}

// The same baseline for the tour. The picture count also proves that the script gets as far as
// both picture pages, 3 and 4; if links or items of the sound magazine move, the script has to
// follow.
TEST(SoundArchive, TourEndsInOrder) {
  const auto run = corpus::runReader(corpus::soundArchive(), kTour);
  corpus::expectOrderlyEnd(run, "the sound magazine");
  // Both pictures were shown, each from its own temporary file.
  EXPECT_EQ(corpus::traceLines(run, "gfxPcxPut 1 0 0 \"PCX.PCX\"").size(), 2u);
}

}  // namespace
