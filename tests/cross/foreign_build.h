// A build of the programs for another system or machine (Windows under Wine, Linux on
// arm64 or s390x under qemu-user), checked from the native build: the comparison tests in
// foreign_build_comparison.cpp run its programs and the native ones on the same files and
// want the same bytes. Each test program that links them says which build it checks by
// defining foreignBuild().
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace foreign {

struct ForeignBuild {
  std::string folder;               // the build folder, absolute
  std::vector<std::string> runner;  // what goes before a program to run it (the emulator)
  std::string suffix;               // of the programs' file names (".exe" on Windows)
  // Standard error that shows the emulator failed to start the program at all: such a run
  // is made once more.
  std::string startFailure;
  // Files whose bytes come from the system's own tables rather than ours, compared only
  // for being there: the character classes and case folding of sldtool site's search
  // index are the C library's on Linux and Windows' own there.
  std::vector<std::string> filesOfTheSystem;

  std::string reader() const { return folder + "/shell/solmirada" + suffix; }
  std::string tool() const { return folder + "/tools/sldtool/sldtool" + suffix; }
  std::string demo() const { return folder + "/demo/SLD.DAT"; }
  // `program` of this build with `args`, as a command line to start.
  std::vector<std::string> command(const std::string& program, const std::vector<std::string>& args) const;
};

// Defined by each test program: the build it checks (read from the environment). Its
// folder is empty when none was named; the tests then fail saying so.
const ForeignBuild& foreignBuild();

using Files = std::map<std::string, std::string>;  // relative path -> bytes

std::string slurp(const std::string& path);
// Every file under `folder`, by its path relative to it.
Files filesIn(const std::string& folder);
// The names that differ between two sets of files, with the first place they differ;
// empty when they are the same.
std::string differences(const Files& native, const Files& foreign);

struct BothRuns {
  fixtures::ProcessResult native;
  fixtures::ProcessResult foreign;
  Files nativeFiles;
  Files foreignFiles;
};

// The same command in two fresh folders that hold `inputs`: `nativeProgram` in one, the
// foreign build's `foreignProgram` in the other; with every file either left behind.
BothRuns runBoth(const std::string& nativeProgram, const std::string& foreignProgram, const Files& inputs,
                 const std::vector<std::string>& args);

// Status, standard output and error, and every file the same.
void expectSame(const BothRuns& runs);

}  // namespace foreign
