// The command line: the values it sets, and the lines it refuses before anything is done.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/options.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"

namespace {

// Checks command lines at two levels. Lines that should be accepted go straight to the parser
// through parse, and a predicate kept beside the arguments inspects the resulting options. Refused
// lines, help, version and unusable files go through a whole run in a folder that holds a small
// magazine, where exit status, both output streams and the files left behind are compared. Tables
// supply the accepted and refused lines, so a new case there is normally one more row.
shell::CommandLine parse(const std::vector<std::string_view>& args, bool terminal = false) {
  return shell::parseCommandLine(args, terminal);
}

struct GoodLine {
  // Becomes the last part of the generated test name, so it must be unique in the table and hold
  // only letters, digits or underscores.
  const char* name;
  // The views own no text. The rows use string literals, which outlive the tests; a view of a
  // temporary string would dangle.
  std::vector<std::string_view> args;
  // Tests just the options the row is about. A failure reports only false, so the test name has to
  // tell which row it was.
  std::function<bool(const shell::Options&)> holds;
};

class GoodCommandLine : public testing::TestWithParam<GoodLine> {};

TEST_P(GoodCommandLine, SetsTheOption) {
  const shell::CommandLine line = parse(GetParam().args);
  // Stops here for a refused line, since its options would say nothing useful, and prints the
  // parser's own message.
  ASSERT_TRUE(line.run) << line.err;
  EXPECT_TRUE(line.out.empty());
  EXPECT_TRUE(line.err.empty());
  EXPECT_TRUE(GetParam().holds(line.options));
}

// The video memory rows take both ends of the signed 16-bit range. A separate value may begin with
// a dash when it is a number, as -32768 does, and a joined one may begin with two, as in
// --trace=--odd name. A repeated option keeps its last value: 511 and then 512 gives 512.
INSTANTIATE_TEST_SUITE_P(
    Values, GoodCommandLine,
    testing::Values(
        GoodLine{"Nothing",
                 {},
                 [](const shell::Options& o) {
                   // The defaults. Scale 0 lies outside the 1 to 16 that --scale accepts, so it
                   // cannot be confused with a scale that was asked for.
                   return !o.headless && !o.scriptPath && !o.tracePath && !o.noMouse && !o.noAdapter &&
                          o.videoMemoryKb == 1024 && !o.fullscreen && o.scale == 0 && !o.startPage && !o.terminal;
                 }},
        GoodLine{"Flags",
                 {"--headless", "--no-mouse", "--no-adapter", "--fullscreen"},
                 [](const shell::Options& o) { return o.headless && o.noMouse && o.noAdapter && o.fullscreen; }},
        GoodLine{"Terminal",
                 {"--terminal", "--no-mouse", "--script=s.txt"},
                 [](const shell::Options& o) { return o.terminal && o.noMouse && !o.headless && o.scriptPath; }},
        GoodLine{"FilesSeparate",
                 {"--script", "s.txt", "--trace", "t.txt"},
                 [](const shell::Options& o) { return o.scriptPath == "s.txt" && o.tracePath == "t.txt"; }},
        GoodLine{"FilesJoined",
                 {"--script=s.txt", "--trace=--odd name"},
                 [](const shell::Options& o) { return o.scriptPath == "s.txt" && o.tracePath == "--odd name"; }},
        GoodLine{"VideoMemoryNegative",
                 {"--video-memory", "-32768"},
                 [](const shell::Options& o) { return o.videoMemoryKb == -32768; }},
        GoodLine{"VideoMemoryJoined",
                 {"--video-memory=32767"},
                 [](const shell::Options& o) { return o.videoMemoryKb == 32767; }},
        GoodLine{"LastValueWins",
                 {"--video-memory=511", "--video-memory", "512"},
                 [](const shell::Options& o) { return o.videoMemoryKb == 512; }},
        GoodLine{"ScaleEnds", {"--scale", "1", "--scale=16"}, [](const shell::Options& o) { return o.scale == 16; }},
        GoodLine{"ConsoleAnsi",
                 {"--console=ansi"},
                 [](const shell::Options& o) { return o.console == shell::ConsoleFormat::kAnsi; }},
        GoodLine{
            "StartPage", {"--page", "0", "--page=32767"}, [](const shell::Options& o) { return o.startPage == 32767; }},
        GoodLine{"ConsoleText",
                 {"--console", "text"},
                 [](const shell::Options& o) { return o.console == shell::ConsoleFormat::kText; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, ConsoleDefaultFollowsWhetherStandardOutputIsATerminal) {
  EXPECT_EQ(parse({}, true).options.console, shell::ConsoleFormat::kAnsi);
  EXPECT_EQ(parse({}, false).options.console, shell::ConsoleFormat::kText);
  // An explicit --console wins over the default: the terminal alone would have given kAnsi.
  EXPECT_EQ(parse({"--console", "text"}, true).options.console, shell::ConsoleFormat::kText);
}

// A folder in which a run would get as far as the closing screen, so that anything done
// at all would show.
class ReaderCommandLine : public testing::Test {
 protected:
  void SetUp() override {
    fixtures::Magazine magazine;
    // One page means that page 0 is the only valid number. The row that asks for page 1 relies on
    // this, as its message says the pages are 0 to 0.
    magazine.pages.push_back(fixtures::textPage());
    folder.write("SLD.DAT", magazine.build());
  }
  fixtures::ReaderFolder folder;
};

struct BadLine {
  const char* name;
  std::vector<std::string> args;
  // The whole first line, program name included, without its line end.
  const char* firstErrorLine;
};

// The folder fixture already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class BadCommandLine : public ReaderCommandLine, public testing::WithParamInterface<BadLine> {};

TEST_P(BadCommandLine, NamesTheProblemShowsTheUsageAndDoesNothing) {
  std::vector<std::string> args = GetParam().args;
  // Goes last, so in a row ending in --script it stands where the value would. Its leading dashes
  // make it count as an option there, and the value is still reported missing.
  args.push_back("--trace=trace.txt");  // created only if the run began
  const fixtures::RunResult result = folder.run(args, "", false);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  const std::size_t lineEnd = result.err.find('\n');
  // Without a line end, lineEnd + 1 would wrap to 0 and the checks below would compare the wrong
  // text.
  ASSERT_NE(lineEnd, std::string::npos);
  EXPECT_EQ(result.err.substr(0, lineEnd), GetParam().firstErrorLine);
  // Everything after the first line must be the usage text exactly, with nothing between or after.
  EXPECT_EQ(result.err.substr(lineEnd + 1), shell::usageText());
  EXPECT_FALSE(folder.exists("trace.txt"));
  EXPECT_FALSE(folder.exists("IMAGE.PCX"));
}

// The numeric rows sit just outside each range: -32769 and 32768, 0 and 17, -1. Page 1 is within
// --page's range and is refused only because the magazine lacks it. In the last row the unknown
// option comes before --help, and the error wins.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommandLine,
    testing::Values(
        BadLine{"UnknownOption", {"--bogus"}, "solmirada: unknown option '--bogus'"},
        BadLine{"UnknownJoinedOption", {"--bogus=1"}, "solmirada: unknown option '--bogus'"},
        BadLine{"ShortOption", {"-x"}, "solmirada: unknown option '-x'"},
        BadLine{"StrayArgument", {"--headless", "SLD.DAT"}, "solmirada: unexpected argument 'SLD.DAT'"},
        BadLine{"LoneDash", {"-"}, "solmirada: unexpected argument '-'"},
        BadLine{"MissingValueAtEnd", {"--headless", "--script"}, "solmirada: option '--script' needs a value"},
        BadLine{"OptionWhereValueBelongs", {"--trace", "--headless"}, "solmirada: option '--trace' needs a value"},
        BadLine{"EmptyFileName", {"--script="}, "solmirada: option '--script' needs a file name"},
        BadLine{"FlagWithValue", {"--headless=yes"}, "solmirada: option '--headless' takes no value"},
        BadLine{"VideoMemoryNotANumber",
                {"--video-memory", "lots"},
                "solmirada: --video-memory needs a whole number from -32768 to 32767, not 'lots'"},
        BadLine{"VideoMemoryTrailing",
                {"--video-memory=512k"},
                "solmirada: --video-memory needs a whole number from -32768 to 32767, not '512k'"},
        BadLine{"VideoMemoryAbove16Bits",
                {"--video-memory=32768"},
                "solmirada: --video-memory needs a whole number from -32768 to 32767, not '32768'"},
        BadLine{"VideoMemoryBelow16Bits",
                {"--video-memory=-32769"},
                "solmirada: --video-memory needs a whole number from -32768 to 32767, not '-32769'"},
        BadLine{"ConsoleUnknown", {"--console", "html"}, "solmirada: --console needs 'ansi' or 'text', not 'html'"},
        BadLine{"ScaleZero", {"--scale=0"}, "solmirada: --scale needs a whole number from 1 to 16, not '0'"},
        BadLine{"ScaleTooLarge", {"--scale", "17"}, "solmirada: --scale needs a whole number from 1 to 16, not '17'"},
        BadLine{"PageNegative", {"--page=-1"}, "solmirada: --page needs a page number from 0 to 32767, not '-1'"},
        BadLine{
            "PageNotANumber", {"--page", "one"}, "solmirada: --page needs a page number from 0 to 32767, not 'one'"},
        BadLine{"PageNotInTheMagazine", {"--page", "1"}, "solmirada: page 1 is not in SLD.DAT: its pages are 0 to 0"},
        BadLine{"HeadlessTerminal",
                {"--terminal", "--headless"},
                "solmirada: --headless and --terminal cannot be used together"},
        BadLine{"ErrorBeforeHelp", {"--bogus", "--help"}, "solmirada: unknown option '--bogus'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReaderCommandLine, HelpGoesToStandardOutputWithStatusZero) {
  for (const char* help : {"--help", "-h"}) {
    // The option after the help request must not start a run.
    const fixtures::RunResult result = folder.run({help, "--headless"}, "", false);
    EXPECT_EQ(result.status, 0) << help;
    EXPECT_EQ(result.out, shell::usageText()) << help;
    EXPECT_EQ(result.err, "") << help;
    EXPECT_FALSE(folder.exists("IMAGE.PCX")) << help;
  }
  // The comparison above uses usageText on both sides and would hold even for an empty text, so
  // its opening words are checked here.
  EXPECT_TRUE(shell::usageText().starts_with("Usage: solmirada"));
}

TEST_F(ReaderCommandLine, VersionIsOneLine) {
  const fixtures::RunResult result = folder.run({"--version"}, "", false);
  EXPECT_EQ(result.status, 0);
  // "solmirada" and a dotted version number, on one line.
  ASSERT_TRUE(result.out.starts_with("solmirada ") && result.out.ends_with("\n")) << result.out;
  // Drops the 10 characters of "solmirada " and the line end: "solmirada 1.2.3\n" has 16, which
  // leaves 5. The assertion above guarantees at least 11, so the subtraction cannot wrap.
  const std::string version = result.out.substr(10, result.out.size() - 11);
  EXPECT_FALSE(version.empty());
  // This also rules out a second line, as a line end inside the text would be found here.
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 2) << version;
  EXPECT_EQ(result.err, "");
}

// Files named on the command line are tried before start-up; a problem stops the run there.
TEST_F(ReaderCommandLine, UnusableFilesStopTheRunBeforeStartUp) {
  struct Case {
    std::vector<std::string> args;
    // Only the beginning is compared; the reason after the last colon is left open.
    std::string errorStart;
  };
  // The last case names the folder itself, which exists but cannot be read as a script.
  const std::vector<Case> cases = {
      {{"--headless", "--trace", "missing-folder/trace.txt"},
       "solmirada: cannot write trace file missing-folder/trace.txt: "},
      {{"--headless", "--script", "missing.txt"}, "script: cannot read missing.txt: "},
      {{"--headless", "--script", "."}, "script: cannot read .: "},
  };
  // The cases share one folder, so an IMAGE.PCX left by one would fail the later ones too; look at
  // the first failure.
  for (const auto& c : cases) {
    const fixtures::RunResult result = folder.run(c.args, "", false);
    EXPECT_EQ(result.status, 2) << c.errorStart;
    EXPECT_EQ(result.out, "") << c.errorStart;
    EXPECT_TRUE(result.err.starts_with(c.errorStart)) << result.err;
    // A single line: the usage text that follows a refused option is not expected here.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(folder.exists("IMAGE.PCX")) << c.errorStart;
  }
}

}  // namespace
