// A foreign build against the native one, byte for byte: headless runs of the reader on
// the demo magazine and on fixtures (traces, screenshots, standard output and error, exit
// status), every sldtool command, and archives packed by either. Linked into the test of
// each foreign build (tests/windows, tests/cross), which names the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "pages/page_record.h"
#include "tests/corpus/corpus_support.h"
#include "tests/cross/foreign_build.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"

namespace foreign {

namespace fs = std::filesystem;

// The line is an argument vector, not a shell string, so a path with spaces stays one argument and
// nothing needs quoting. An empty runner leaves the program itself first; a runner of three words
// puts it fourth, with `args` after it.
std::vector<std::string> ForeignBuild::command(const std::string& program, const std::vector<std::string>& args) const {
  std::vector<std::string> argv = runner;
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// Binary mode keeps line ends and zero bytes as they are on disk. A file that cannot be opened
// gives an empty string, just as an empty file does, so a caller that must tell the two apart has
// to check for itself.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only regular files are recorded: an empty folder left behind by one run alone goes unnoticed.
// The inputs are in the result too, so a program that changes its own input shows up as a
// difference. The paths use forward slashes on every system, which keeps the keys of two sets
// comparable.
Files filesIn(const std::string& folder) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).generic_string()] = slurp(entry.path().string());
    }
  }
  return files;
}

// Two passes: the first finds what is missing or changed on the foreign side, the second what only
// that side has. The maps are sorted, so the report comes in the order of the names.
std::string differences(const Files& native, const Files& foreign) {
  std::ostringstream out;
  for (const auto& [name, bytes] : native) {
    const auto other = foreign.find(name);
    if (other == foreign.end()) {
      out << name << " is missing in the foreign build's run; ";
    } else if (other->second != bytes) {
      // When one file is the beginning of the other, the count stops at the shorter length: "abc"
      // against "abcde" differs from byte 3 (3 and 5 bytes).
      std::size_t at = 0;
      while (at < bytes.size() && at < other->second.size() && bytes[at] == other->second[at]) ++at;
      out << name << " differs from byte " << at << " (" << bytes.size() << " and " << other->second.size()
          << " bytes); ";
    }
  }
  for (const auto& [name, bytes] : foreign) {
    if (!native.contains(name)) out << name << " is only in the foreign build's run; ";
  }
  return out.str();
}

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void writeInputs(const fixtures::ReaderFolder& folder, const Files& inputs) {
  for (const auto& [name, bytes] : inputs) {
    fs::create_directories(fs::path(folder.file(name)).parent_path());
    folder.write(name, bytesOf(bytes));
  }
}

}  // namespace

// Both programs get the same arguments and the same inputs, each in a folder of its own, so
// neither sees what the other wrote. The native program is run once, the foreign one up to three
// times; the last attempt is the one kept, even if it failed to start, and the comparison then
// reports it.
BothRuns runBoth(const std::string& nativeProgram, const std::string& foreignProgram, const Files& inputs,
                 const std::vector<std::string>& args) {
  const ForeignBuild& build = foreignBuild();
  BothRuns runs;
  {
    const fixtures::ReaderFolder folder;
    writeInputs(folder, inputs);
    std::vector<std::string> argv{nativeProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    runs.native = fixtures::runProcess(argv, folder.path(), 60);
    // Read while `folder` is still in scope, since the files belong to that folder object.
    runs.nativeFiles = filesIn(folder.path());
  }
  // A run the emulator could not start is its failure, not the program's: made again in
  // a fresh folder.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const fixtures::ReaderFolder folder;
    writeInputs(folder, inputs);
    runs.foreign = fixtures::runProcess(build.command(foreignProgram, args), folder.path(), 60);
    runs.foreignFiles = filesIn(folder.path());
    // The test for an empty startFailure has to come first: searching for an empty string finds it
    // at position 0, so every run would count as a failed start and be made three times.
    if (build.startFailure.empty() || runs.foreign.err.find(build.startFailure) == std::string::npos) break;
  }
  return runs;
}

// These are EXPECTs, so one failing run reports its status, its output and its files together. The
// file sets are copied because the next step changes one of them.
void expectSame(const BothRuns& runs) {
  EXPECT_EQ(runs.foreign.status, runs.native.status);
  EXPECT_EQ(runs.foreign.out, runs.native.out);
  EXPECT_EQ(runs.foreign.err, runs.native.err);
  Files native = runs.nativeFiles;
  Files foreign = runs.foreignFiles;
  for (const std::string& name : foreignBuild().filesOfTheSystem) {
    // Giving the native side the foreign bytes makes such a file equal by force. It happens only
    // when both sides have the file, so one that is missing on either side is still reported.
    if (native.contains(name) && foreign.contains(name)) native[name] = foreign[name];
  }
  EXPECT_EQ(differences(native, foreign), "");
}

namespace {

class ForeignBuildTest : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running. The folder is checked first because the
  // paths of the programs are built from it.
  void SetUp() override {
    ASSERT_FALSE(foreignBuild().folder.empty()) << "no foreign build was named (see its test program)";
    ASSERT_TRUE(fs::exists(foreignBuild().reader())) << foreignBuild().reader();
    ASSERT_TRUE(fs::exists(foreignBuild().tool())) << foreignBuild().tool();
  }
};

// The foreign build's archive goes to both programs, so a difference between the two builds' own
// demo archives cannot pass for a difference between readers. DemoMagazineIsTheNativeBuilds
// compares those archives.
Bytes demo() { return bytesOf(slurp(foreignBuild().demo())); }

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// ---- The reader, headless ----

struct HeadlessCase {
  const char* name;
  // A function rather than the bytes: the table of cases is built before main, and the archive is
  // read or made only when its test runs.
  Bytes (*magazine)();  // null: no SLD.DAT
  std::string script;
  std::vector<std::string> args;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const HeadlessCase& c, std::ostream* out) { *out << c.name; }

Bytes sound() { return corpus::soundArchive(); }

// Links are 16-bit little-endian words, so item 2 starts 4 bytes into the links, and 500 is stored
// as F4 01. The file keeps its length.
Bytes linkPastTheTable() {
  Bytes sld = corpus::soundArchive();
  // Item 2, the first link of page 0, leads past the end of the table.
  corpus::putLE16(sld, corpus::pageStart(sld, 0) + pages::kLinksOffset + 2 * 2, 500);
  return sld;
}

// Only the directory slot changes: the offset stays, the size is halved (rounded down), and the
// picture's bytes remain in the file.
Bytes pictureCutShort() {
  Bytes sld = corpus::soundArchive();
  corpus::setSlot(sld, 5, corpus::slotOffset(sld, 5), corpus::slotSize(sld, 5) / 2);
  return sld;
}

// The file ends 700 bytes after the start of entry 3. The directory is not adjusted, so it still
// gives the old offsets and sizes.
Bytes fileCutInThePageTable() {
  Bytes sld = corpus::soundArchive();
  sld.resize(static_cast<std::size_t>(corpus::slotOffset(sld, 3)) + 700);
  return sld;
}

// Each shot leaves a file in the run's folder, where filesIn picks it up. This string and the next
// must stay above kHeadlessCases, which copies them while the file's globals are initialised in
// order.
const std::string kDemoWalk =
    "shot 00-start.png\nkey down\nkey enter\nshot 01-entered.png\nkey right\nshot 02-next.png\nkey esc\n"
    "shot 03-back.png\nclick 320 108\nshot 04-clicked.png\nmove 639 300\nshot 05-edge.png\nmove 320 200\n"
    "key down\nkey down\nkey down\nkey enter\nshot 06-third.png\nkey enter\nshot 07-picture.png\nkey esc\n"
    "shot 08-after-picture.png\nkey esc\nkey esc\n";

const std::string kSoundWalk =
    "key down\nshot a.png\nkey enter\nkey right\nshot b.png\nkey left\nkey esc\nmove 40 420\nclick 200 "
    "260\nshot picture.png\nchar x\nclick 360 260\nshot other.png\npress right\nrelease right\nkey esc\n";

// Each case is one test, its name taken from the first field. DemoScriptUsedUp ends without the
// esc keys, so it covers a script that runs out. In ShotThatCannotBeWritten nothing creates the
// folder "missing", as only the folders of inputs are made.
const HeadlessCase kHeadlessCases[] = {
    {"DemoWalk", demo, kDemoWalk, {}},
    {"DemoClosingScreenInColour", demo, "key esc\n", {"--console", "ansi"}},
    {"DemoWithoutMouse", demo, "click 320 108\nkey down\nkey enter\nshot s.png\n", {"--no-mouse"}},
    {"DemoScriptUsedUp", demo, "key down\nkey down\nkey enter\n", {}},
    {"DemoFromAPage", demo, "shot page.png\nkey esc\nshot contents.png\nkey esc\n", {"--page", "3"}},
    {"SoundMagazineWalk", sound, kSoundWalk, {}},
    {"LinkPastTheTable", linkPastTheTable, "key enter\nshot empty.png\nkey esc\nkey esc\n", {}},
    {"PictureCutShort", pictureCutShort, "key down\nkey down\nkey enter\nshot cut.png\nchar q\nkey esc\n", {}},
    {"FileCutInThePageTable", fileCutInThePageTable, "shot page.png\nkey esc\n", {}},
    {"NoArchive", nullptr, "key esc\n", {}},
    {"SmallVideoCard", demo, "key esc\n", {"--video-memory", "256"}},
    {"NoAdapter", demo, "key esc\n", {"--no-adapter"}},
    {"BadScriptLine", demo, "key down\nkey sideways\n", {}},
    {"ShotThatCannotBeWritten", demo, "shot missing/s.png\nkey esc\n", {}},
};

class HeadlessRun : public ForeignBuildTest, public ::testing::WithParamInterface<HeadlessCase> {};

// The trace is written into the run's folder and so is compared along with the screenshots. The
// file names are relative, which lets messages that quote them match although the two folders
// differ.
TEST_P(HeadlessRun, GivesTheNativeBuildsBytes) {
  const HeadlessCase& c = GetParam();
  Files inputs{{"script.txt", c.script}};
  if (c.magazine != nullptr) inputs["SLD.DAT"] = text(c.magazine());
  std::vector<std::string> args{"--headless", "--script", "script.txt", "--trace", "trace.txt"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  expectSame(runBoth(SOLMIRADA_EXE, foreignBuild().reader(), inputs, args));
}

// GoogleTest wants these names unique and made of letters, digits and underscores, so a new case
// needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(Cases, HeadlessRun, ::testing::ValuesIn(kHeadlessCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No particular status or text is asked for here, only that both readers agree. The folders start
// empty, so missing.txt really is missing.
TEST_F(ForeignBuildTest, ReaderOptionsAndUsageAreTheNativeBuilds) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"--scale", "17"}, {"--bogus"}, {"--script", "missing.txt", "--headless"}}) {
    SCOPED_TRACE(args.front());
    expectSame(runBoth(SOLMIRADA_EXE, foreignBuild().reader(), {}, args));
  }
}

// ---- sldtool ----

std::string nativeTool() { return SLDTOOL_EXE; }

// The commands the native sldtool's --help lists.
std::set<std::string> listedCommands() {
  const fixtures::ReaderFolder folder;
  const fixtures::ProcessResult help = fixtures::runProcess({nativeTool(), "--help"}, folder.path(), 60);
  std::set<std::string> names;
  // The + 1 also covers a missing heading: npos + 1 wraps to 0 and the whole output is read, where
  // substr(npos) would throw. With the heading found, the stream starts one letter into it, and
  // the first getline drops the rest of that line.
  std::istringstream lines(help.out.substr(help.out.find("Commands:\n") + 1));
  // Exactly two spaces, a lower-case name, then a space: a line indented further does not match,
  // so wrapped descriptions are not taken for commands.
  const std::regex commandLine("^  ([a-z]+) .*");
  std::string line;
  std::getline(lines, line);  // "Commands:"
  // The list ends at the first blank line, which keeps later sections of the help out.
  while (std::getline(lines, line) && !line.empty()) {
    std::smatch match;
    if (std::regex_match(line, match, commandLine)) names.insert(match[1]);
  }
  return names;
}

TEST_F(ForeignBuildTest, EverySldtoolCommandGivesTheNativeBuildsBytes) {
  const Files inputs{{"SLD.DAT", text(demo())}, {"other.dat", text(corpus::soundArchive())}};
  std::vector<std::vector<std::string>> commands = {
      {"info", "SLD.DAT"},
      {"info", "other.dat", "--json"},
      {"pages", "SLD.DAT", "--json"},
      {"pages", "other.dat"},
      {"lint", "SLD.DAT"},
      {"lint", "other.dat"},
      {"extract", "SLD.DAT", "2", "-o", "-"},  // binary on standard output
      {"extract", "other.dat", "5", "-o", "picture.pcx"},
      {"unpack", "SLD.DAT", "-o", "src"},
      {"unpack", "other.dat", "-o", "other-src"},
      {"render", "SLD.DAT", "--all", "-o", "pages"},
      {"render", "other.dat", "3", "-o", "picture.png"},
      {"export", "SLD.DAT", "-o", "site"},
      {"export", "other.dat", "-o", "site-with-images", "--images", "--reader-link", "../reader/"},
      {"site", "-o", "shelf", "--jobs", "1", "SLD.DAT", "other.dat"},
      {"text", "SLD.DAT"},
      {"text", "other.dat", "0", "2", "--json"},
      {"search", "-i", "MAGAZINE", "SLD.DAT", "other.dat"},
      {"search", "-E", "-w", "pic(ture)?s?", "SLD.DAT"},
      {"search", "-E", "-i", "--json", "^th", "SLD.DAT"},
      {"lint", "missing.dat"},  // (a path that tools join shows the system's own separator)
      {"pack", "-o", "out.dat"},
      {"frobnicate"},
      {"--help"},
      {"--version"},
  };
  const std::set<std::string> listed = listedCommands();
  // With an empty set the loop below would check nothing and still pass.
  ASSERT_GE(listed.size(), 5u) << "the commands of sldtool --help could not be read";
  for (const std::string& name : listed) {
    commands.push_back({name, "--help"});
    // The --help line just added must not count as a trial, or every command would pass; at least
    // one entry with another second word is needed.
    const bool tried = std::any_of(commands.begin(), commands.end(), [&](const auto& c) {
      return c.front() == name && (c.size() < 2 || c[1] != "--help");
    });
    // pack is compared in UnpackThenPackGivesTheArchiveBackEitherWay.
    EXPECT_TRUE(tried || name == "pack") << "sldtool " << name << " is compared nowhere: add it above";
  }
  // Runs after the loop above so that the added --help lines are compared too. Each command starts
  // in fresh folders with both magazines and cannot use what an earlier one wrote.
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front() + " " + (command.size() > 1 ? command[1] : ""));
    expectSame(runBoth(nativeTool(), foreignBuild().tool(), inputs, command));
  }
  // A bad expression is a usage error on both; the engine's own words for it may differ
  // (Windows has no POSIX regular expressions, the C++ library's stand in).
  const BothRuns bad = runBoth(nativeTool(), foreignBuild().tool(), inputs, {"search", "-E", "(unclosed", "SLD.DAT"});
  for (const fixtures::ProcessResult* run : {&bad.native, &bad.foreign}) {
    EXPECT_EQ(run->status, 2);
    EXPECT_TRUE(run->err.starts_with("sldtool search: bad regular expression: ")) << run->err;
  }
}

// The foreign sldtool packed the build's demo magazine from its sources: the native one's.
TEST_F(ForeignBuildTest, DemoMagazineIsTheNativeBuilds) {
  const Bytes native = bytesOf(slurp(SOLMIRADA_DEMO_ARCHIVE));
  // slurp gives nothing for a missing file, and two missing archives would be equal; the size
  // check rules that out.
  ASSERT_GT(native.size(), 1000u) << SOLMIRADA_DEMO_ARCHIVE;
  // Compared as a plain condition, so a failure names the first differing byte instead of printing
  // both archives.
  EXPECT_TRUE(demo() == native) << differences({{"SLD.DAT", text(native)}}, {{"SLD.DAT", text(demo())}});
}

// Unpacked by one and packed by the other, both ways: the archive comes back whole.
TEST_F(ForeignBuildTest, UnpackThenPackGivesTheArchiveBackEitherWay) {
  const std::pair<const char*, Bytes> magazines[] = {{"demo", demo()}, {"fixture", corpus::soundArchive()}};
  for (const auto& [name, sld] : magazines) {
    for (const bool foreignUnpacks : {true, false}) {
      SCOPED_TRACE(std::string(name) + (foreignUnpacks ? ", unpacked by the foreign build" : ", packed by it"));
      // A new folder for each direction, so the second cannot pass on the src or again.dat left by
      // the first.
      fixtures::ReaderFolder folder;
      folder.write("SLD.DAT", sld);
      const std::vector<std::string> unpackArgs{"unpack", "SLD.DAT", "-o", "src"};
      const std::vector<std::string> packArgs{"pack", "src", "-o", "again.dat"};
      auto nativeCommand = [](std::vector<std::string> args) {
        args.insert(args.begin(), nativeTool());
        return args;
      };
      const auto unpack =
          foreignUnpacks ? foreignBuild().command(foreignBuild().tool(), unpackArgs) : nativeCommand(unpackArgs);
      const auto pack =
          foreignUnpacks ? nativeCommand(packArgs) : foreignBuild().command(foreignBuild().tool(), packArgs);
      // The order matters: pack reads the src folder that unpack writes, so a failed unpack ends
      // the test here.
      const fixtures::ProcessResult unpacked = fixtures::runProcess(unpack, folder.path(), 60);
      ASSERT_EQ(unpacked.status, 0) << unpacked.err;
      const fixtures::ProcessResult packed = fixtures::runProcess(pack, folder.path(), 60);
      ASSERT_EQ(packed.status, 0) << packed.err;
      // Measured against the original bytes, not against the other direction's result, so an error
      // common to both directions would still show.
      EXPECT_TRUE(folder.read("again.dat") == sld);
    }
  }
}

}  // namespace

}  // namespace foreign
