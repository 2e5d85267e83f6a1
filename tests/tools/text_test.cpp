// `sldtool text`: every item once, in the reader's order, as UTF-8; code page 437 read
// the way the PC shows it.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"
#include "tools/magazine_sources/text_format.h"
#include "tools/sldtool/text.h"

namespace {

fixtures::RunResult sldtool(const fixtures::ReaderFolder& folder, const std::vector<std::string>& args) {
  return folder.run(args, "", false, SLDTOOL_EXE);
}

// Page 0 leads to the article of pages 1 and 2 and to the picture page 3.
fixtures::Magazine magazine() {
  fixtures::Magazine m;
  // textPage(1, 2, 0, 2) is page 1 of 2 with none before it and page 2 after it, as the expected
  // output spells out.
  m.pages = {fixtures::textPage(), fixtures::textPage(1, 2, 0, 2), fixtures::textPage(2, 2, 1, 0),
             fixtures::picturePage(1)};
  pages::PageRecord& contents = m.pages[0];
  fixtures::setItem(contents, 0, "Contents   ");  // trailing blanks are dropped
  // Items 0 to 17 are the left column and 18 to 35 the right, so 18 is R0. It is set before L2, so
  // an output in the order of setting would fail the test.
  fixtures::setItem(contents, 18, "Pictures", 3);
  fixtures::setItem(contents, 2, "First article", 1);
  fixtures::setItem(contents, 4, "", -1);  // shows nothing but leads to page 0
  fixtures::setItem(contents, 6, "   ");   // blank: left out
  // The explicit length of 12 keeps the NUL and the six letters after it in the string; from the
  // bare literal only the first five would arrive.
  fixtures::setItem(contents, 5, std::string("shown\0hidden", 12));
  fixtures::setItem(contents, 7, std::string(44, 'L'));  // a full left item runs into no right item
  // Item 35 is R17. Its 36 characters fill bytes 44 to 79 of the line, so the X set next takes the
  // place of the NUL in byte 80 and must not show up in the output.
  fixtures::setItem(contents, 17 + 18, std::string(36, 'R'));
  contents.lines[17][80] = 'X';  // no NUL: the reader stops at byte 80
  pages::PageRecord& first = m.pages[1];
  // Bytes 0x82, 0xB0 and 0x01 must come out as é, ░ and ☺; the last is a control byte elsewhere
  // but a visible character on the PC.
  fixtures::setItem(first, 19, "Caf\x82 \xB0\x01");
  fixtures::setItem(first, 0, "Article One");
  fixtures::setItem(m.pages[2], 17, "Back", -1);
  m.pictures = {fixtures::testPicture(8, 8, 1)};
  return m;
}

// L6 is missing from the output because it is blank and has no link, while L4 keeps a line of its
// own for its link alone.
TEST(Text, EveryItemOnceInTheReadersOrder) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine().build());
  const fixtures::RunResult run = sldtool(folder, {"text", "SLD.DAT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "page 0: 1 of 1 in its article, previous -, next -; links L2 -> 1, L4 -> 0, R0 -> 3\n"
            "L0   Contents\n"
            "L2   First article\n"
            "L4\n"
            "L5   shown\n"
            "L7   " +
                std::string(44, 'L') +
                "\n"
                "R0   Pictures\n"
                "R17  " +
                std::string(36, 'R') +
                "\n"
                "\n"
                "page 1: 1 of 2 in its article, previous -, next 2; no links\n"
                "L0   Article One\n"
                "R1   Café ░☺\n"
                "\n"
                "page 2: 2 of 2 in its article, previous 1, next -; links L17 -> 0\n"
                "L17  Back\n"
                "\n"
                "page 3: picture 1 (entry 5)\n");
}

TEST(Text, PagesNamedAndJson) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine().build());
  // Naming pages 3, 2 and 3 gives 2 and then 3: the output follows the table, and a repeat adds
  // nothing.
  const fixtures::RunResult named = sldtool(folder, {"text", "SLD.DAT", "3", "2", "3"});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.out,
            "page 2: 2 of 2 in its article, previous 1, next -; links L17 -> 0\nL17  Back\n\n"
            "page 3: picture 1 (entry 5)\n");

  // JSON keeps the stored values, so the link to page 0 stays -1 and a missing neighbour is 0,
  // where the text form writes 0 and "-".
  const fixtures::RunResult json = sldtool(folder, {"text", "SLD.DAT", "--json", "1", "2", "3"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out,
            "{\"page\": 1, \"kind\": \"text\", \"pageInChain\": 1, \"chainLength\": 2, \"prevPage\": 0, "
            "\"nextPage\": 2, \"items\": [{\"item\": \"L0\", \"column\": \"left\", \"row\": 0, \"link\": 0, "
            "\"text\": \"Article One\"}, {\"item\": \"R1\", \"column\": \"right\", \"row\": 1, \"link\": 0, "
            "\"text\": \"Café ░☺\"}]}\n"
            "{\"page\": 2, \"kind\": \"text\", \"pageInChain\": 2, \"chainLength\": 2, \"prevPage\": 1, "
            "\"nextPage\": 0, \"items\": [{\"item\": \"L17\", \"column\": \"left\", \"row\": 17, \"link\": -1, "
            "\"text\": \"Back\"}]}\n"
            "{\"page\": 3, \"kind\": \"picture\", \"picture\": 1, \"entry\": 5, \"pageInChain\": 1, "
            "\"chainLength\": 1, \"prevPage\": 0, \"nextPage\": 0}\n");

  // Page 1 exists, yet nothing is printed: a page outside the table stops the run before any
  // output.
  const fixtures::RunResult outside = sldtool(folder, {"text", "SLD.DAT", "1", "4"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_EQ(outside.out, "");
  EXPECT_EQ(outside.err, "sldtool text: page 4 is not in the table (pages 0 to 3)\n");
  const fixtures::RunResult notNumber = sldtool(folder, {"text", "SLD.DAT", "one"});
  EXPECT_EQ(notNumber.status, 2);
  EXPECT_EQ(notNumber.err,
            "sldtool text: PAGE must be a page number from 0 to 32767, not 'one' (usage: sldtool text ARCHIVE "
            "[PAGE...] [--json])\n");
  folder.writeText("notes.dat", "not a magazine at all");
  const fixtures::RunResult notMagazine = sldtool(folder, {"text", "notes.dat"});
  EXPECT_EQ(notMagazine.status, 1);
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // reason open.
  EXPECT_EQ(notMagazine.err.rfind("sldtool text: not a magazine: ", 0), 0u) << notMagazine.err;
}

// The entry is the one the reader reads: picture + 4 in 16 bits.
TEST(Text, PictureEntryWrapsAsTheReadersDoes) {
  fixtures::Magazine m;
  m.pages = {fixtures::picturePage(32767)};
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", m.build());
  // 32767 + 4 is 32771, which as a signed 16-bit number is 32771 - 65536 = -32765.
  EXPECT_EQ(sldtool(folder, {"text", "SLD.DAT"}).out, "page 0: picture 32767 (entry -32765)\n");
  EXPECT_NE(sldtool(folder, {"text", "SLD.DAT", "--json"}).out.find("\"entry\": -32765,"), std::string::npos);
}

// JSON strings of UTF-8 text: escapes where JSON needs them, and U+FFFD for each byte
// that does not begin a well-formed character.
TEST(Text, JsonStringsOfUtf8) {
  // The string of three control bytes has its length given because it ends in a NUL. 0x7F passes
  // unescaped, and each bad byte gets its own U+FFFD: two for 0xC0 0xAF, three for the surrogate.
  const struct {
    std::string text;
    std::string json;
  } kCases[] = {
      {"", "\"\""},
      {"plain ~\x7F", "\"plain ~\x7F\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\x01\x1F\0", 3), "\"\\u0001\\u001f\\u0000\""},
      {"Café ░☺ 😀", "\"Café ░☺ 😀\""},
      {"x\xC3", "\"x\xEF\xBF\xBD\""},                                // cut short
      {"\xC0\xAFz", "\"\xEF\xBF\xBD\xEF\xBF\xBDz\""},                // overlong
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
  };
  for (const auto& c : kCases) EXPECT_EQ(sldtool::jsonUtf8(c.text), c.json) << c.text;
}

}  // namespace
