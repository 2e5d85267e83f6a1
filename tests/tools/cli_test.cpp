// The sldtool command line: its exit statuses, its one-line errors, and the commands
// as a user runs them.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/run_reader.h"
#include "tools/sldtool/commands.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// With an empty script and no trace, run() puts nothing before `args`, so the command name is the
// tool's first argument.
fixtures::RunResult sldtool(const fixtures::ReaderFolder& folder, const std::vector<std::string>& args) {
  return folder.run(args, "", false, SLDTOOL_EXE);
}

// Page 0 links to the chain of pages 1 and 2; page 3 shows picture 1.
fixtures::Magazine magazine() {
  // Built, this has five entries: font, background, page table, closing screen and the one
  // picture. The tests below count on those numbers, with entry 4 as `closing` and entry 5 as the
  // picture.
  fixtures::Magazine m;
  m.pages = {fixtures::textPage(), fixtures::textPage(1, 2, 0, 2), fixtures::textPage(2, 2, 1, 0),
             fixtures::picturePage(1)};
  fixtures::setItem(m.pages[0], 0, "Read on", 1);
  fixtures::setItem(m.pages[0], 1, "Look", 3);
  m.pictures = {fixtures::testPicture(640, 480, 2)};
  return m;
}

// Counts newlines, so a last line without one is not counted.
std::size_t lineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// `error` is the whole of the expected standard error except its final newline, which the test
// adds.
struct UsageCase {
  std::vector<std::string> args;
  std::string error;
};

// The arguments are wrong in themselves here, whatever the archive holds. "first" fails as a
// number before any entry is looked up, and "-1" is taken for an option because of its dash, so it
// is not reported as a page out of range.
const UsageCase kUsageCases[] = {
    {{}, "sldtool: missing command (\"sldtool --help\" lists them)"},
    {{"frob"}, "sldtool: unknown command 'frob' (\"sldtool --help\" lists them)"},
    {{"info"}, "sldtool info: missing ARCHIVE (usage: sldtool info ARCHIVE [--json])"},
    {{"pages", "SLD.DAT", "more"}, "sldtool pages: unexpected argument 'more' (usage: sldtool pages ARCHIVE [--json])"},
    {{"extract", "SLD.DAT", "first", "-o", "x"},
     "sldtool extract: N must be an entry number from 1 to 4096 (usage: sldtool extract ARCHIVE N -o FILE)"},
    {{"pack", "src"}, "sldtool pack: missing -o (usage: sldtool pack FOLDER -o ARCHIVE)"},
    {{"lint", "SLD.DAT", "--json"}, "sldtool lint: unknown option '--json' (usage: sldtool lint ARCHIVE)"},
    {{"render", "SLD.DAT", "0", "-o"},
     "sldtool render: -o needs a value (usage: sldtool render ARCHIVE (PAGE -o FILE.png | --all -o FOLDER))"},
    {{"render", "SLD.DAT", "-1", "-o", "x.png"},
     "sldtool render: unknown option '-1' (usage: sldtool render ARCHIVE (PAGE -o FILE.png | --all -o FOLDER))"},
};

TEST(Cli, BadUsageIsOneLineAndStatusTwo) {
  fixtures::ReaderFolder folder;
  // A good archive is in place, so a case that names SLD.DAT can fail only through its arguments.
  folder.write("SLD.DAT", magazine().build());
  for (const UsageCase& c : kUsageCases) {
    const fixtures::RunResult run = sldtool(folder, c.args);
    // The expected message labels the failure, since the loop would not otherwise tell which case
    // it was.
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(run.err, c.error + "\n");
    EXPECT_EQ(run.out, "");
  }
}

struct BadArchiveCase {
  std::vector<std::string> args;
  std::string error;
};

// These command lines are well formed, and what they name is at fault, hence status 1 instead of
// 2. Entry 6 and page 4 are each one past the end: entries run from 1 to 5, pages from 0 to 3. The
// path in the last case is joined by the tool, so it is expected with the system's own separator.
const BadArchiveCase kBadArchiveCases[] = {
    {{"info", "missing.dat"}, "sldtool info: cannot open missing.dat: No such file or directory"},
    {{"lint", "."}, "sldtool lint: cannot open .: it is a folder"},
    {{"extract", "SLD.DAT", "6", "-o", "x.bin"},
     "sldtool extract: entry 6 is not in the directory, which has 5 entries"},
    {{"render", "SLD.DAT", "4", "-o", "x.png"}, "sldtool render: page 4 is not in the table (pages 0 to 3)"},
    {{"unpack", "SLD.DAT", "-o", "SLD.DAT"}, "sldtool unpack: SLD.DAT exists and is not a folder"},
    {{"pack", "nowhere", "-o", "x.dat"},
     "sldtool pack: cannot read " + fixtures::systemPath("nowhere/manifest.txt") + ": No such file or directory"},
};

TEST(Cli, BadArchiveIsOneLineAndStatusOne) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine().build());
  for (const BadArchiveCase& c : kBadArchiveCases) {
    const fixtures::RunResult run = sldtool(folder, c.args);
    EXPECT_EQ(run.status, 1) << c.error;
    EXPECT_EQ(run.err, c.error + "\n");
  }
  // The failed extract and render must not leave an output file behind, not even an empty one.
  EXPECT_FALSE(folder.exists("x.bin"));
  EXPECT_FALSE(folder.exists("x.png"));
}

// Walks the command table: each command answers --help (and "help NAME") with its usage
// line and help, each of its forms is a line of the overview, and the manual page has it.
TEST(Cli, EveryCommandHasHelp) {
  fixtures::ReaderFolder folder;
  const fixtures::RunResult overview = sldtool(folder, {"--help"});
  EXPECT_EQ(overview.status, 0);
  std::ifstream manualFile(SOLMIRADA_SOURCE_DIR "/docs/man/sldtool.1");
  const std::string manual{std::istreambuf_iterator<char>(manualFile), {}};
  // A manual that cannot be opened reads as an empty string; stopping here gives one clear failure
  // instead of two for each command.
  ASSERT_FALSE(manual.empty());
  for (const sldtool::Command& command : sldtool::commands()) {
    const std::string name(command.name);
    const fixtures::RunResult run = sldtool(folder, {name, "--help"});
    EXPECT_EQ(run.status, 0) << name;
    EXPECT_EQ(run.out, "Usage: " + sldtool::synopsis(command) + "\n" + std::string(command.help));
    // More than two lines means that at least two lines of help follow the usage line.
    EXPECT_GT(lineCount(run.out), 2u) << name;
    EXPECT_EQ(sldtool(folder, {"help", name}).out, run.out);
    for (const sldtool::CommandForm& form : command.forms) {
      if (form.arguments.empty()) continue;
      // The newline and two blanks tie the match to the start of an overview line, so the same
      // words inside a sentence do not count.
      const std::string line = "\n  " + name + " " + std::string(form.arguments);
      const std::size_t at = overview.out.find(line);
      // The test has to stop when the line is missing, because `at` is used as a position just
      // below.
      ASSERT_NE(at, std::string::npos) << line;
      // The form's summary follows it, after blanks or on the next line.
      const std::size_t summary = overview.out.find_first_not_of(" \n", at + line.size());
      // Taking one character more than the summary's length and expecting a newline there shows
      // that the summary ends where it should, not merely that it begins correctly.
      EXPECT_EQ(overview.out.substr(summary, form.summary.size() + 1), std::string(form.summary) + "\n") << line;
    }
    // The newline right after the name keeps a longer command name from matching. The first
    // pattern is looked for as the synopsis line, the second as the tagged paragraph that
    // describes the command.
    EXPECT_NE(manual.find(".B sldtool " + name + "\n"), std::string::npos) << "the manual's synopsis lacks " << name;
    EXPECT_NE(manual.find(".TP\n.B " + name + "\n"), std::string::npos) << "the manual does not describe " << name;
  }
  // Summaries start in one column; a longer form has its summary on the next line.
  EXPECT_NE(overview.out.find("\n  render ARCHIVE PAGE -o FILE.png  a page as the reader shows it\n"),
            std::string::npos);
  // The summary column is 35: two blanks, the 31 characters of "render ARCHIVE PAGE -o FILE.png"
  // and two more blanks. The search form has 46 characters, too many to fit before it, so its
  // summary moves down a line and is indented by 35.
  EXPECT_NE(overview.out.find("\n  search [-i] [-E] [-w] [--json] PATTERN PATH...\n" + std::string(35, ' ') +
                              "the items of magazines that match"),
            std::string::npos);
  // An unknown name after "help" gets the overview on standard output.
  EXPECT_EQ(sldtool(folder, {"help", "frob"}).out, overview.out);
}

TEST(Cli, InfoAndPagesDescribeTheArchive) {
  fixtures::ReaderFolder folder;
  // The magazine is kept in a variable because the expected offsets and sizes are worked out from
  // its parts.
  fixtures::Magazine m = magazine();
  m.pages[2].links[5] = -1;  // back to the contents: a link as any other
  folder.write("SLD.DAT", m.build());
  // The entries lie one after another, so the picture starts after everything before it: 5
  // directory slots of 8 bytes (40), the font of 4098, the background, 4 page records of 1538
  // (6152) and the closing screen of 3680. A change to the fixture's parts or page count has to be
  // carried over here.
  const std::int32_t pictureOffset = static_cast<std::int32_t>(5 * 8 + 4098 + m.background.size() + 4 * 1538 + 3680);

  const fixtures::RunResult info = sldtool(folder, {"info", "SLD.DAT"});
  EXPECT_EQ(info.status, 0);
  // The first entry's offset, 40, is where the five directory slots end.
  EXPECT_NE(info.out.find("    1          40        4098  font: glyphs 8x16\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("    3 "), std::string::npos);
  EXPECT_NE(info.out.find("page table: 4 pages\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find(std::to_string(pictureOffset) + "      " + std::to_string(m.pictures[0].size()) +
                          "  picture 1: PCX 640x480\n"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("pages: 4\nglyph size: 8x16\nbackground: 640x480\n"), std::string::npos) << info.out;

  const fixtures::RunResult json = sldtool(folder, {"info", "SLD.DAT", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("{\"entry\": 5, \"offset\": " + std::to_string(pictureOffset)), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"holds\": \"picture 1\", \"width\": 640, \"height\": 480, \"palette\": true}"),
            std::string::npos);
  EXPECT_NE(json.out.find("\"pages\": 4,\n  \"glyphWidth\": 8,\n  \"glyphHeight\": 16,\n"), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"background\": {\"width\": 640, \"height\": 480}\n}"), std::string::npos);

  const fixtures::RunResult pages = sldtool(folder, {"pages", "SLD.DAT"});
  EXPECT_EQ(pages.status, 0);
  // One line for each of the four pages and one more.
  EXPECT_EQ(lineCount(pages.out), 5u) << pages.out;
  // The columns after the kind are place in the chain, previous page, next page and number of
  // links. Page 0 has the two links set in magazine().
  EXPECT_NE(pages.out.find("   0  text             1/1      -      -      2  \"Read on\"\n"), std::string::npos)
      << pages.out;
  // The last page of a chain shows "-" as its next page although its record holds 0. Its single
  // link is the -1 set above, which shows that a link to the contents is counted.
  EXPECT_NE(pages.out.find("   2  text             2/2      1      -      1  \"\"\n"), std::string::npos) << pages.out;
  EXPECT_NE(pages.out.find("   3  picture 1        1/1      -      -      0  \"PCX:1\"\n"), std::string::npos)
      << pages.out;

  // The JSON form gives the stored numbers: page 1 begins its chain, yet its prevPage appears as 0
  // instead of a dash.
  const fixtures::RunResult pagesJson = sldtool(folder, {"pages", "SLD.DAT", "--json"});
  EXPECT_NE(
      pagesJson.out.find("{\"page\": 1, \"kind\": \"text\", \"pageInChain\": 1, \"chainLength\": 2, \"prevPage\": 0, "
                         "\"nextPage\": 2, \"links\": 0, \"firstItem\": \"\"}"),
      std::string::npos)
      << pagesJson.out;
  EXPECT_NE(pagesJson.out.find("{\"page\": 3, \"kind\": \"picture\", \"picture\": 1,"), std::string::npos);
}

TEST(Cli, ExtractGivesAnEntrysBytes) {
  fixtures::ReaderFolder folder;
  const fixtures::Magazine m = magazine();
  folder.write("SLD.DAT", m.build());
  // Entries are numbered from 1 and four come before the pictures, so picture 1 is entry 5.
  EXPECT_EQ(sldtool(folder, {"extract", "SLD.DAT", "5", "-o", "picture.pcx"}).status, 0);
  EXPECT_EQ(folder.read("picture.pcx"), m.pictures[0]);
  // A lone "-" as the output stands for standard output. Comparing all of it also shows that no
  // message is mixed in with the data.
  const fixtures::RunResult toStdout = sldtool(folder, {"extract", "SLD.DAT", "4", "-o", "-"});
  EXPECT_EQ(toStdout.status, 0);
  EXPECT_EQ(Bytes(toStdout.out.begin(), toStdout.out.end()), m.closing);
}

TEST(Cli, LintStatusFollowsTheFindings) {
  fixtures::ReaderFolder folder;
  fixtures::Magazine m = magazine();
  folder.write("SLD.DAT", m.build());
  // An archive without findings gives status 0 and no output at all, which lets a script rely on
  // the status.
  const fixtures::RunResult clean = sldtool(folder, {"lint", "SLD.DAT"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "");
  EXPECT_EQ(clean.err, "");
  // Item 1 is reported as L1, the left column's row 1 counted from 0. Page 30 lies outside the
  // table of four.
  m.pages[0].links[1] = 30;
  // This one change brings two findings: page 1, which expects its next page to be 2 of 2, finds 2
  // of 0, and page 2 is reported for the length itself.
  m.pages[2].chainLength = 0;
  folder.write("SLD.DAT", m.build());
  const fixtures::RunResult broken = sldtool(folder, {"lint", "SLD.DAT"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.err, "");  // status 1 here means findings, and nothing else went wrong
  EXPECT_EQ(broken.out,
            "page 0: item L1 leads to page 30, outside the table (pages 0 to 3)\n"
            "page 1: its next page 2 is page 2 of 0, not page 2 of 2\n"
            "page 2: chainLength is 0\n");
}

TEST(Cli, FailedPackWritesNothing) {
  fixtures::ReaderFolder folder;
  std::filesystem::create_directory(folder.file("src"));
  folder.writeText("src/manifest.txt", "entry 1 pages\npage 0 p.txt\n");
  folder.writeText("src/p.txt", "chain 1 1\nL2 5 \"fine\"\nR2 - \"not closed\n");
  const std::string old = "the old archive";
  // The old content need not be an archive; it only has to be recognisable, so that any write to
  // the file would show.
  folder.writeText("SLD.DAT", old);
  const fixtures::RunResult run = sldtool(folder, {"pack", "src", "-o", "SLD.DAT"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, fixtures::systemPath("src/p.txt") + ":3: a string is not closed with \"\n");
  EXPECT_EQ(folder.read("SLD.DAT"), Bytes(old.begin(), old.end()));
  // Listing the whole folder also catches a temporary file left beside the target.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"src", "SLD.DAT"}));
}

#ifndef _WIN32
// sldtool on a full disk: no file may grow past 0 bytes, and with SIGXFSZ ignored a write
// fails (EFBIG) instead of ending the program. Its standard error reaches the test through
// a pipe, which the limit leaves alone.
fixtures::ProcessResult sldtoolOnAFullDisk(const fixtures::ReaderFolder& folder, const std::vector<std::string>& args) {
  // bash takes the tool's path as $0 and its arguments as "$@". The limit is set inside the
  // parentheses, so it does not bind cat. "2>&1" comes before ">/dev/null", which sends standard
  // error into the pipe and drops standard output; the other way round both would be dropped. With
  // pipefail the result is the tool's status, as long as cat itself succeeds.
  std::vector<std::string> argv = {
      "/bin/bash", "-c", "set -o pipefail; trap '' XFSZ; (ulimit -f 0; exec \"$0\" \"$@\") 2>&1 >/dev/null | cat >&2",
      SLDTOOL_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return fixtures::runProcess(argv, folder.path());
}

TEST(Cli, AFullDiskIsAFailure) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine().build());
  std::filesystem::create_directory(folder.file("src"));
  folder.writeText("src/manifest.txt", "entry 1 pages\npage 0 p.txt\n");
  folder.writeText("src/p.txt", "chain 1 1\n");
  const struct {
    std::vector<std::string> args;
    std::string error;
  } kCases[] = {
      // Files smaller than the C library's buffer, which fail only when closed, and a larger one.
      {{"extract", "SLD.DAT", "4", "-o", "out"}, "sldtool extract: cannot write out: File too large"},
      {{"pack", "src", "-o", "out"}, "sldtool pack: cannot write out: File too large"},
      {{"extract", "SLD.DAT", "5", "-o", "out"}, "sldtool extract: cannot write out: File too large"},
  };
  // The cases share one folder, so a file left by one of them would also fail those after it.
  for (const auto& c : kCases) {
    const fixtures::ProcessResult run = sldtoolOnAFullDisk(folder, c.args);
    EXPECT_EQ(run.status, 1) << c.error;
    EXPECT_EQ(run.err, c.error + "\n");
    std::set<std::string> names;  // neither the file nor its temporary one is left
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"src", "SLD.DAT"})) << c.error;
  }
  // Success here shows that the limit caused the failures above, not the sources or the arguments.
  ASSERT_EQ(sldtool(folder, {"pack", "src", "-o", "out"}).status, 0);  // the same commands with room
  // The manifest has one entry with one page: a directory slot of 8 bytes and a record of 1538,
  // 1546 in all.
  EXPECT_EQ(folder.read("out").size(), 8u + 1538u);
}

// A pipe named as the output is written into, not replaced by a file (as /dev/null would be
// for everyone when root extracts to it).
TEST(Cli, ExtractIntoAPipeWritesThrough) {
  fixtures::ReaderFolder folder;
  const fixtures::Magazine m = magazine();
  folder.write("SLD.DAT", m.build());
  ASSERT_EQ(mkfifo(folder.file("pipe").c_str(), 0600), 0);
  // The reader of the pipe gives up after a while, should nothing ever open it for writing.
  const fixtures::ProcessResult run = fixtures::runProcess(
      {"/bin/bash", "-c", "timeout 20 cat pipe >copy & \"$0\" \"$@\"; status=$?; wait; exit $status", SLDTOOL_EXE,
       "extract", "SLD.DAT", "4", "-o", "pipe"},
      folder.path());
  // The shell keeps the tool's status before it waits, so that is the status checked here and not
  // cat's. The wait lets cat finish `copy` before the next line reads it.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(folder.read("copy"), m.closing);
  // Writing a temporary file and renaming it over the name would have left a regular file here.
  EXPECT_TRUE(std::filesystem::is_fifo(folder.file("pipe")));
}
#endif

// The round of a newcomer: unpack the demo, change a page, pack, lint, and read it.
TEST(Cli, UnpackEditPackLintAndRead) {
  fixtures::ReaderFolder folder;
  std::ifstream in(SOLMIRADA_DEMO_ARCHIVE, std::ios::binary);
  // The demo gets a name of its own, so the SLD.DAT read later can come only from the pack step.
  folder.write("DEMO.DAT", Bytes((std::istreambuf_iterator<char>(in)), {}));
  ASSERT_EQ(sldtool(folder, {"unpack", "DEMO.DAT", "-o", "src"}).status, 0);
  std::ifstream pageIn(folder.file("src/pages/page-000.txt"));
  std::string page((std::istreambuf_iterator<char>(pageIn)), {});
  const std::size_t at = page.find("\"CONTENTS\"");
  // replace() throws when given npos, so a demo without this heading has to stop the test here.
  ASSERT_NE(at, std::string::npos);
  // The 10 characters are the eight letters and both quotes. The new title is longer, which is
  // fine because pack builds the records afresh from the text.
  page.replace(at, 10, "\"MY OWN ISSUE\"");
  folder.writeText("src/pages/page-000.txt", page);

  const fixtures::RunResult pack = sldtool(folder, {"pack", "src", "-o", "SLD.DAT"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  EXPECT_EQ(sldtool(folder, {"lint", "SLD.DAT"}).status, 0);
  const fixtures::RunResult pages = sldtool(folder, {"pages", "SLD.DAT"});
  EXPECT_NE(pages.out.find("\"MY OWN ISSUE\""), std::string::npos) << pages.out;
  // The folder now holds the packed SLD.DAT, and a single Esc is enough to end the reader
  // normally.
  const fixtures::RunResult read = fixtures::runHeadless(folder, "key esc\n");
  EXPECT_EQ(read.status, 0) << read.out << read.err;
  EXPECT_NE(read.out.find("SOLMIRADA Reader v1.0 by Brennock/KVORN\n"), std::string::npos) << read.out;
}

}  // namespace
