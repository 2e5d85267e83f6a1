// `sldtool search`: what matches (fixed strings, -E, -i, -w, UTF-8 patterns), and grep's
// conventions over a collection: folders, files that are not magazines, exit statuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"
#include "tools/sldtool/search.h"

namespace {

struct MatchCase {
  const char* pattern;
  const char* flags;  // any of "i", "E", "w"
  const char* item;   // code page 437 bytes
  bool matches;
};

const MatchCase kMatchCases[] = {
    {"page", "", "Turn the page", true},
    {"Page", "", "Turn the page", false},
    {"Page", "i", "TURN THE PAGE", true},
    {"a.c", "", "abc", false},  // a fixed string: the dot is a dot
    {"a.c", "", "see a.c", true},
    {"a.c", "E", "abc", true},
    {"^the", "E", "the end", true},
    {"^end", "E", "the end", false},
    {"end$", "E", "the end", true},
    {"(cat|dog)s?$", "E", "two dogs", true},
    {"é", "", "caf\x82", true},  // the pattern is UTF-8, the item code page 437
    {"CAFÉ", "i", "caf\x82", true},
    {"café", "i", "CAF\x90", true},
    {"Σ", "i", "\xE5", true},  // σ
    {"Ñ", "i", "\xA4", true},  // ñ
    {"É", "", "caf\x82", false},
    {"░▒", "", "\xB0\xB1\xB2", true},
    {"☺", "", "smile \x01", true},
    {"caf.$", "E", "caf\x82", true},  // one character, though two bytes of UTF-8
    {"CAF[ÉE]", "Ei", "caf\x82", true},
    {"page", "w", "pages", false},
    {"page", "w", "a page.", true},
    {"page", "w", "pages and page", true},  // a later occurrence is a whole word
    {"page", "w", "_page", false},
    {"caf", "w", "caf\x82", false},  // é is a letter
    {"box", "w",
     "\xB0"
     "box\xB0",
     true},  // shade is not
    {"pag[a-z]*", "Ew", "paged", true},
    {"pag[a-z]", "Ew", "paged", false},
    {"ab|abcd", "Ew", "abcd", true},  // the longer alternative is the whole word
    {"a+", "Ew", "aaa b", true},
    {"ab(\\.c)?", "Ew", "ab.cd", true},         // the longest match is not a word, a shorter one is
    {"foo|foobar", "Ew", "foobarx foo", true},  // nor any from the first start: a later one is
    {"PAGE", "iw", "one Page", true},
};

TEST(Search, WhatMatches) {
  for (const MatchCase& c : kMatchCases) {
    sldtool::SearchOptions options;
    options.pattern = c.pattern;
    const std::string flags = c.flags;
    options.ignoreCase = flags.find('i') != std::string::npos;
    options.extended = flags.find('E') != std::string::npos;
    options.wholeWords = flags.find('w') != std::string::npos;
    const sldtool::ItemMatcher matcher(options);
    EXPECT_EQ(matcher.matches(c.item), c.matches) << c.pattern << " -" << c.flags << " in " << c.item;
  }
}

// The quick test over a whole page table: false only where no item could match.
TEST(Search, NothingWithinAWholeTable) {
  const struct {
    const char* pattern;
    const char* flags;
    std::string bytes;
    bool mayMatch;
  } kCases[] = {
      {"page", "", "a PAGE", false},
      {"page", "", std::string("\0\0page\0", 7), true},
      {"PaGe", "i", std::string("\0\0pAgE\0", 7), true},
      {"café", "i", "xxCAF\x90", true},
      {"café", "i", "xxCAF", false},  // the needle would run past the end
      {"░", "i", "xx\xB0", true},     // a first byte above 127
      {"Ü", "i", "x\x81", true},      // Ü finds ü, both bytes above 127
      {"ab", "i", std::string("A\0b", 3), false},
      {"ab", "i", "aAaAb", true},  // a first byte that fails, then one that matches
      {"", "i", "", true},
      {"x", "i", "", false},
      {"€", "i", "any bytes", false},  // no byte shows it
      {"e", "iw", "eel", true},        // whole words are left to the items
  };
  for (const auto& c : kCases) {
    sldtool::SearchOptions options;
    options.pattern = c.pattern;
    const std::string flags = c.flags;
    options.ignoreCase = flags.find('i') != std::string::npos;
    options.wholeWords = flags.find('w') != std::string::npos;
    const sldtool::ItemMatcher matcher(options);
    EXPECT_EQ(matcher.mayMatchWithin(c.bytes), c.mayMatch) << c.pattern << " -" << c.flags;
  }
}

fixtures::RunResult sldtool(const fixtures::ReaderFolder& folder, const std::vector<std::string>& args) {
  return folder.run(args, "", false, SLDTOOL_EXE);
}

// An article of two pages (1 and 2) named in the contents, and a picture page whose line
// would match if picture pages were searched.
fixtures::Magazine magazine(const std::string& word) {
  fixtures::Magazine m;
  m.pages = {fixtures::textPage(), fixtures::textPage(1, 2, 0, 2), fixtures::textPage(2, 2, 1, 0),
             fixtures::picturePage(1)};
  fixtures::setItem(m.pages[0], 2, "About " + word, 1);
  fixtures::setItem(m.pages[1], 0, "  ");
  fixtures::setItem(m.pages[1], 1, "The " + word + " article");
  fixtures::setItem(m.pages[2], 20, word + " again  ");
  fixtures::setItem(m.pages[3], 1, word);
  m.pictures = {fixtures::testPicture(8, 8, 1)};
  return m;
}

TEST(Search, ACollectionAsGrepSearchesFiles) {
  fixtures::ReaderFolder folder;
  namespace fs = std::filesystem;
  fs::create_directories(folder.file("issues/1998"));
  folder.write("issues/b.dat", magazine("Owl").build());
  folder.write("issues/A.DAT", magazine("owls").build());
  folder.write("issues/1998/c.Dat", magazine("owl").build());
  folder.write("issues/notes.txt", magazine("owl").build());  // not named .dat: left out
  folder.writeText("issues/broken.dat", "ab");
  folder.write("single.bin", magazine("owl").build());  // named on the command line: searched

  const fixtures::RunResult run = sldtool(folder, {"search", "-iw", "owl", "issues", "single.bin"});
  EXPECT_EQ(run.status, 0);
  // Names found in a folder are joined to it with the system's separator (a backslash on Windows).
  const std::string c = fixtures::systemPath("issues/1998/c.Dat");
  const std::string b = fixtures::systemPath("issues/b.dat");
  EXPECT_EQ(run.out, c + ":0:L2: About owl\n" + c + ":1:L1: The owl article\n" + c + ":2:R2: owl again\n" + b +
                         ":0:L2: About Owl\n" + b + ":1:L1: The Owl article\n" + b +
                         ":2:R2: Owl again\n"
                         "single.bin:0:L2: About owl\n"
                         "single.bin:1:L1: The owl article\n"
                         "single.bin:2:R2: owl again\n");
  EXPECT_EQ(run.err, "sldtool search: warning: " + fixtures::systemPath("issues/broken.dat") +
                         ": not a magazine: its directory has no page table (entry 3)\n");

  const fixtures::RunResult json = sldtool(folder, {"search", "--json", "-E", "^owl", "issues/1998"});
  EXPECT_EQ(json.status, 0);
  const std::string separator = fixtures::systemPath("/") == "/" ? "/" : "\\\\";  // as JSON writes it
  EXPECT_EQ(json.out, "{\"file\": \"issues/1998" + separator +
                          "c.Dat\", \"page\": 2, \"item\": \"R2\", \"text\": \"owl again\", "
                          "\"articlePage\": 1, \"articleTitle\": \"The owl article\"}\n");

  const fixtures::RunResult none = sldtool(folder, {"search", "eagle", "issues"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "sldtool search: warning: " + fixtures::systemPath("issues/broken.dat") +
                          ": not a magazine: its directory has no page table (entry 3)\n");

  // A path that cannot be read is an error (status 2) after the rest has been searched.
  const fixtures::RunResult missing = sldtool(folder, {"search", "owls article", "nowhere", "issues/A.DAT"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "issues/A.DAT:1:L1: The owls article\n");
  EXPECT_EQ(missing.err, "sldtool search: nowhere: No such file or directory\n");
}

TEST(Search, UsageErrorsAreStatusTwo) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine("owl").build());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"search"}, {"search", "owl"}, {"search", "-E", "(owl", "SLD.DAT"}, {"search", "-x", "owl", "SLD.DAT"}}) {
    const fixtures::RunResult run = sldtool(folder, args);
    EXPECT_EQ(run.status, 2) << args.size();
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("(usage: sldtool search "), std::string::npos) << run.err;
  }
  // A pattern that starts with "-" follows "--".
  folder.write("SLD.DAT", magazine("-owl").build());
  EXPECT_EQ(sldtool(folder, {"search", "--", "-owl", "SLD.DAT"}).status, 0);
}

}  // namespace
