// Broken page records: links past the table and to negative pages, lines without NULs,
// chains of length 0 and out of order, pages that link to themselves or in cycles, and
// picture pages whose picture is no entry of the directory. Each run reaches the broken
// page, shows what the rules give for it, and ends at the closing screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "pages/page_record.h"
#include "tests/corpus/corpus_support.h"
#include "tests/corpus/lint_support.h"
#include "tests/support/png_read.h"

namespace {

using corpus::Bytes;
using corpus::ReaderRun;

// Decodes a copy: changes to the result reach the archive only through setPage. The archive must
// hold a full record at pageStart, since copy_n checks no bounds.
pages::PageRecord pageOf(const Bytes& sld, int page) {
  std::array<std::uint8_t, pages::kPageRecordSize> bytes{};
  std::copy_n(sld.begin() + static_cast<std::ptrdiff_t>(corpus::pageStart(sld, page)), bytes.size(), bytes.begin());
  return pages::decodePageRecord(bytes);
}

// Overwrites the record in place. The encoded record has a fixed size, so no other byte of the
// archive moves and only the page under test is broken.
void setPage(Bytes& sld, int page, const pages::PageRecord& record) {
  const auto bytes = pages::encodePageRecord(record);
  std::copy(bytes.begin(), bytes.end(), sld.begin() + static_cast<std::ptrdiff_t>(corpus::pageStart(sld, page)));
}

// Read, change and write back in one step. The edit has finished by the time this returns, so an
// edit may capture its caller's locals by reference.
void editPage(Bytes& sld, int page, const std::function<void(pages::PageRecord&)>& edit) {
  pages::PageRecord record = pageOf(sld, page);
  edit(record);
  setPage(sld, page, record);
}

// The text pages the run drew, as the trace shows them: 36 strings, then the bar if any.
struct DrawnPage {
  std::vector<std::string> texts;
  bool hasBar = false;
};

// Takes what lies between the first and the last quote, so quotes inside the text stay in it. A
// line with no quote, or with a single one, gives an empty string.
std::string quotedText(const std::string& line) {
  const std::size_t open = line.find('"');
  const std::size_t close = line.rfind('"');
  return open == std::string::npos || close == open ? std::string() : line.substr(open + 1, close - open - 1);
}

// Looks for runs of 36 gfxDrawString lines and takes each as one page. A run counts only from its
// first line, so another kind of call must stand between two pages: 72 strings in a row would give
// one page, not two. A run shorter than 36 is passed over.
std::vector<DrawnPage> drawnPages(const ReaderRun& run) {
  std::vector<DrawnPage> drawn;
  const auto& t = run.trace;
  for (std::size_t i = 0; i + 36 <= t.size(); ++i) {
    const bool thirtySix =
        std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i), t.begin() + static_cast<std::ptrdiff_t>(i + 36),
                    [](const std::string& line) { return line.rfind("gfxDrawString", 0) == 0; });
    // Without this test a run of 40 strings would also match at its second line, if the first
    // window had not been taken.
    const bool startsHere = i == 0 || t[i - 1].rfind("gfxDrawString", 0) != 0;
    if (!thirtySix || !startsHere) continue;
    DrawnPage page;
    for (std::size_t k = i; k < i + 36; ++k) page.texts.push_back(quotedText(t[k]));
    // The bar counts only when its box comes straight after the 36th string; the size test covers
    // a trace that ends with the page.
    page.hasBar = i + 36 < t.size() && t[i + 36].rfind("gfxFillBox 1 2 ", 0) == 0;
    drawn.push_back(page);
    // With the loop's own increment this moves on by 36, to the line after the page's last string.
    i += 35;
  }
  return drawn;
}

// A screenshot in which every pixel has one colour: a picture that drew nothing.
bool singleColour(const fixtures::ReaderFolder& folder, const std::string& name) {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  // A missing or unreadable screenshot gives false, so it cannot pass for a picture that drew
  // nothing. The size test makes sure there is a first pixel to compare with.
  if (!fixtures::readRgbPng(folder.file(name), width, height, rgb) || rgb.size() < 3) return false;
  for (std::size_t i = 3; i < rgb.size(); i += 3) {
    if (!std::equal(rgb.begin(), rgb.begin() + 3, rgb.begin() + static_cast<std::ptrdiff_t>(i))) return false;
  }
  return true;
}

std::string repeated(const std::string& line, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += line;
  return out;
}

using Check = std::function<void(const ReaderRun&, const fixtures::ReaderFolder&)>;

// One way to break a magazine, with what the reader and the linter should make of it. Both tests
// apply breakIt to their own copy of the sound archive, so no case sees the damage of another.
struct BrokenPage {
  const char* name;
  std::function<void(Bytes&)> breakIt;
  std::string script;
  Check check;               // what the rules give for the broken page, beyond an orderly end
  const char* lintMentions;  // nullptr: the record is sound as far as a reader can tell
};

void pictureDrawsNothing(const ReaderRun& run, const fixtures::ReaderFolder& folder) {
  // The name must match the shot command in kToPicture. Without this check a run that never
  // reached the picture would fail only with the less telling message below.
  ASSERT_TRUE(folder.exists("picture.png")) << "no screenshot was taken while the picture was shown";
  EXPECT_TRUE(singleColour(folder, "picture.png")) << "the picture drew something";
  EXPECT_EQ(corpus::traceLines(run, "gfxPcxPut 1 0 0 \"PCX.PCX\" -> 0").size(), 1u);
}

// Enter on page 0's first link (page 1); the second page drawn is the broken one.
void secondPageEmpty(const ReaderRun& run, const fixtures::ReaderFolder&) {
  // drawn[0] is the home page from start-up and drawn[1] the page that Enter led to. The size is
  // asserted first because the lines below index the second page.
  const auto drawn = drawnPages(run);
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_TRUE(
      std::all_of(drawn[1].texts.begin(), drawn[1].texts.end(), [](const std::string& s) { return s.empty(); }));
  EXPECT_FALSE(drawn[1].hasBar) << "a page of zeros has chainLength 0 and so no bar";
}

// The returned function runs long after this call has ended, so it holds the target by value. The
// inner lambda may use references, as editPage calls it at once.
std::function<void(Bytes&)> firstLinkTo(std::int16_t target) {
  return [target](Bytes& s) { editPage(s, 0, [&](pages::PageRecord& p) { p.links[2] = target; }); };
}

// Rewrites the first line of page 3 as "PCX:" and the number. Clearing the line first leaves NULs
// after the text, so no digit of the old number remains. The case names count number n as entry n
// + 4: -4 is entry 0, -5 is entry -1 and 4093 is entry 4097. The text has to fit in the line, as
// the copy checks no length.
std::function<void(Bytes&)> pictureNumbered(const std::string& number) {
  return [number](Bytes& s) {
    editPage(s, 3, [&](pages::PageRecord& p) {
      p.lines[0].fill(0);
      const std::string text = "PCX:" + number;
      std::copy(text.begin(), text.end(), p.lines[0].begin());
    });
  };
}

// Down to item 20 (picture page 3), Enter, a screenshot during the wait, a key.
const std::string kToPicture = "key down\nkey enter\nshot picture.png\nchar x\n";

// The table is built on the first call and shared by later ones. A null check means that an
// orderly end is all the case asks of the reader; a null mention means that the linter must report
// nothing at all. Several scripts repeat a key far more often than there are pages, so that a
// cycle of links is followed round many times before the run has to end.
const std::vector<BrokenPage>& brokenPages() {
  static const std::vector<BrokenPage> cases = {
      {"LinkPastTheTable", firstLinkTo(500), "key enter\n", secondPageEmpty, "outside the table"},
      {"LinkFarPastTheTable", firstLinkTo(32767), "key enter\n", secondPageEmpty, "outside the table"},
      {"LinkToNegativePage", firstLinkTo(-7), "key enter\nkey esc\n", nullptr, "outside the table"},
      {"LinkToMostNegativePage", firstLinkTo(-32768), "key enter\nkey esc\n", nullptr, "outside the table"},
      {"LinkMinusOneLeadsHome", firstLinkTo(-1), "key enter\n",
       [](const ReaderRun& run, const fixtures::ReaderFolder&) {
         // The same 36 strings twice over show that link -1 drew the home page again.
         const auto drawn = drawnPages(run);
         ASSERT_GE(drawn.size(), 2u);
         EXPECT_EQ(drawn[1].texts, drawn[0].texts);
       },
       nullptr},
      {"LinesWithoutNul",
       [](Bytes& s) {
         // Fills every line to its last byte, so no terminator is left to stop the text.
         editPage(s, 0, [](pages::PageRecord& p) {
           for (auto& line : p.lines) line.fill('A');
         });
       },
       "key down\n",
       [](const ReaderRun& run, const fixtures::ReaderFolder&) {
         const auto drawn = drawnPages(run);
         ASSERT_GE(drawn.size(), 1u);
         for (std::size_t k = 0; k < 36; ++k) {
           // Drawn row by row: left item (44 characters), then right item (36, cut at the line's end).
           EXPECT_EQ(drawn[0].texts[k].size(), k % 2 == 0 ? 44u : 36u) << "string " << k;
         }
       },
       "no NUL"},
      {"ChainLengthZero", [](Bytes& s) { editPage(s, 1, [](pages::PageRecord& p) { p.chainLength = 0; }); },
       "key enter\n",
       [](const ReaderRun& run, const fixtures::ReaderFolder&) {
         // Page 0 keeps its chainLength and must still show a bar. That proves the trace can show
         // one, so its absence on page 1 comes from the zero.
         const auto drawn = drawnPages(run);
         ASSERT_GE(drawn.size(), 2u);
         EXPECT_FALSE(drawn[1].hasBar);
         EXPECT_TRUE(drawn[0].hasBar);
       },
       "chainLength is 0"},
      {"ChainLengthNegative", [](Bytes& s) { editPage(s, 1, [](pages::PageRecord& p) { p.chainLength = -3; }); },
       "key enter\nkey right\nkey left\n", nullptr, "page 1"},
      {"PageInChainPastItsChain", [](Bytes& s) { editPage(s, 1, [](pages::PageRecord& p) { p.pageInChain = 32767; }); },
       "key enter\nkey left\nkey right\n", nullptr, "page 1"},
      {"LinkToItself", [](Bytes& s) { editPage(s, 1, [](pages::PageRecord& p) { p.links[0] = 1; }); },
       "key enter\n" + repeated("key enter\n", 14) + repeated("key esc\n", 14), nullptr, nullptr},
      {"NextPagesInACycle", [](Bytes& s) { editPage(s, 2, [](pages::PageRecord& p) { p.nextPage = 1; }); },
       "key enter\n" + repeated("key right\n", 25) + repeated("key esc\n", 12), nullptr, nullptr},
      {"PreviousPagesInACycle",
       [](Bytes& s) {
         // Makes pages 1 and 2 each other's previous page. The 25 left keys of the script are
         // enough to go round the pair twelve times.
         editPage(s, 1, [](pages::PageRecord& p) {
           p.pageInChain = 2;
           p.prevPage = 2;
         });
         editPage(s, 2, [](pages::PageRecord& p) { p.prevPage = 1; });
       },
       "key enter\n" + repeated("key left\n", 25) + "key esc\n", nullptr, "page 1"},
      {"PreviousPageIsItself", [](Bytes& s) { editPage(s, 2, [](pages::PageRecord& p) { p.prevPage = 2; }); },
       "key enter\nkey right\n" + repeated("key left\n", 5) + repeated("move 0 200\nmove 300 200\n", 5), nullptr,
       "page 2"},
      {"HomeHasAPreviousPage", [](Bytes& s) { editPage(s, 0, [](pages::PageRecord& p) { p.prevPage = 2; }); },
       repeated("move 0 200\nmove 300 200\n", 8) + "key left\n", nullptr, nullptr},
      {"PictureIsEntryZero", pictureNumbered("-4"), kToPicture, pictureDrawsNothing, "page 3"},
      {"PictureIsEntryMinusOne", pictureNumbered("-5"), kToPicture, pictureDrawsNothing, "page 3"},
      {"PictureIsMostNegativeEntry", pictureNumbered("-32768"), kToPicture, pictureDrawsNothing, "page 3"},
      {"PictureIsPastTheDirectory", pictureNumbered("40"), kToPicture, nullptr, "page 3"},
      {"PictureIsPastSlot4096", pictureNumbered("4093"), kToPicture, pictureDrawsNothing, "page 3"},
      {"PictureNumberWithoutDigits", pictureNumbered(""), kToPicture, pictureDrawsNothing, "page 3"},
      {"HomeIsAPicturePage",
       [](Bytes& s) { editPage(s, 0, [&](pages::PageRecord& p) { p = fixtures::picturePage(1); }); },
       "char x\nkey down\nkey enter\n",
       [](const ReaderRun& run, const fixtures::ReaderFolder&) {
         // The pattern leaves out the result, so the put is counted whether it succeeded or not.
         EXPECT_EQ(corpus::traceLines(run, "gfxPcxPut 1 0 0 \"PCX.PCX\"").size(), 1u) << "the picture is shown once";
         EXPECT_FALSE(drawnPages(run).empty()) << "the run goes on with a text page";
       },
       nullptr},
      {"PicturePageInsideAChain", [](Bytes& s) { editPage(s, 3, [](pages::PageRecord& p) { p.pageInChain = 2; }); },
       "key enter\nkey esc\nkey down\nkey enter\nchar x\nkey esc\n", nullptr, nullptr},
      {"PicturePageAsPreviousPage", [](Bytes& s) { editPage(s, 2, [](pages::PageRecord& p) { p.prevPage = 3; }); },
       "key enter\nkey right\nkey left\nchar x\nkey left\nchar x\nkey esc\n", nullptr, "page 2"},
  };
  return cases;
}

// Shown by name in the test log.
void PrintTo(const BrokenPage& c, std::ostream* out) { *out << c.name; }

class BrokenPageTest : public testing::TestWithParam<BrokenPage> {};

TEST_P(BrokenPageTest, ReaderShowsWhatTheRulesGiveAndEnds) {
  Bytes sld = corpus::soundArchive();
  GetParam().breakIt(sld);
  const fixtures::ReaderFolder folder;
  const auto run = corpus::runReader(folder, sld, GetParam().script);
  // Checked before the case's own check, so a run that ended badly is reported as such first.
  corpus::expectOrderlyEnd(run, GetParam().name);
  // The folder has to outlive this call, because the check may read the screenshot from it.
  if (GetParam().check) GetParam().check(run, folder);
}

TEST_P(BrokenPageTest, LinterNamesTheProblem) {
  if (!corpus::kLinterBuilt) GTEST_SKIP() << "sldtool is not part of this build";
  Bytes sld = corpus::soundArchive();
  GetParam().breakIt(sld);
  // With a null mention this fails on any problem, so it also guards against false alarms.
  corpus::expectLintMentions(sld, GetParam().lintMentions);
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Corpus, BrokenPageTest, testing::ValuesIn(brokenPages()),
                         [](const testing::TestParamInfo<BrokenPage>& info) { return std::string(info.param.name); });

}  // namespace
