// A Linux cross build (arm64, s390x) checked from the native one: the comparison with the
// native programs that every foreign build gets (foreign_build_comparison.cpp), run under
// qemu-user; the position bar's integer emulation, which such a machine takes where an
// x86-64 has the x87's long double, against that long double on a sample of chains; and a
// window asked for where the machine has no SDL2.
//
// SOLMIRADA_CROSS_BUILD names the cross build's folder (scripts/cross-tests sets it); its
// emulator.txt says how its programs are run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cross/foreign_build.h"
#include "tests/support/process.h"
#include "tests/support/run_reader.h"

namespace foreign {

const ForeignBuild& foreignBuild() {
  static const ForeignBuild build = [] {
    ForeignBuild b;
    const char* folder = std::getenv("SOLMIRADA_CROSS_BUILD");
    if (folder == nullptr) return b;
    b.folder = std::filesystem::absolute(folder).string();
    std::ifstream emulator(b.folder + "/emulator.txt");
    for (std::string word; std::getline(emulator, word);) {
      if (!word.empty()) b.runner.push_back(word);
    }
    return b;
  }();
  return build;
}

}  // namespace foreign

namespace {

namespace fs = std::filesystem;
using foreign::foreignBuild;

class CrossBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(foreignBuild().folder.empty()) << "SOLMIRADA_CROSS_BUILD must name the cross build";
    ASSERT_FALSE(foreignBuild().runner.empty()) << "no emulator.txt in " << foreignBuild().folder;
  }

  // The folder the emulator takes the machine's libraries from (its -L), e.g.
  // /usr/aarch64-linux-gnu.
  static std::string machineRoot() {
    const auto& runner = foreignBuild().runner;
    for (std::size_t i = 0; i + 1 < runner.size(); ++i) {
      if (runner[i] == "-L") return runner[i + 1];
    }
    return "";
  }

  static bool builtWithWindow() {
    const std::string cache = foreign::slurp(foreignBuild().folder + "/CMakeCache.txt");
    return cache.find("\nSOLMIRADA_WINDOW:BOOL=ON\n") != std::string::npos;
  }
};

// Every page of the chains of lengths FIRST to LAST in steps of STEP, by the cross build's
// emulation and by the native long double. Each chain costs as many pages as it is long:
// the small chains, where the quotients are coarsest, all of them; the longest ones, at
// the end of the 16-bit range; and every 509th length between, in all about a fifteenth of
// the 537 million bars of every chain (bench/position_bar_sweep on x86-64 takes them all).
TEST_F(CrossBuildTest, PositionBarEmulationGivesTheLongDoublesEndsOnASampleOfChains) {
#ifndef POSITION_BAR_SWEEP_EXE
  FAIL() << "the native build has no bench/position_bar_sweep (configured with -DSOLMIRADA_BENCH=OFF)";
#else
  const std::string sweep = foreignBuild().folder + "/bench/position_bar_sweep";
  ASSERT_TRUE(fs::exists(sweep)) << sweep;
  const fixtures::ReaderFolder folder;
  for (const char* range : {"1 300 1", "301 32700 509", "32740 32767 1"}) {
    SCOPED_TRACE(range);
    std::vector<std::string> words{"--digests", "", "", "", "", "--jobs", "2"};
    std::istringstream bounds(range);
    bounds >> words[2] >> words[3] >> words[4];
    words[1] = "long-double";
    std::vector<std::string> native{POSITION_BAR_SWEEP_EXE};
    native.insert(native.end(), words.begin(), words.end());
    words[1] = "emulated";
    const fixtures::ProcessResult expected = fixtures::runProcess(native, folder.path(), 120);
    const fixtures::ProcessResult emulated =
        fixtures::runProcess(foreignBuild().command(sweep, words), folder.path(), 600);
    ASSERT_EQ(expected.status, 0) << expected.err;
    ASSERT_EQ(emulated.status, 0) << emulated.err;
    ASSERT_FALSE(expected.out.empty());
    EXPECT_EQ(emulated.out, expected.out) << "a line that differs names a chain length whose bars differ";
  }
#endif
}

// Without SDL2 on the machine a window run meets no adapter and says why, on one line;
// a build without the window backend says that instead.
TEST_F(CrossBuildTest, AWindowWhereTheMachineHasNoSdl2SaysSo) {
  const std::string root = machineRoot();
  ASSERT_FALSE(root.empty());
  const std::string triple = fs::path(root).filename().string();
  if (fs::exists("/usr/lib/" + triple + "/libSDL2-2.0.so.0") || fs::exists(root + "/lib/libSDL2-2.0.so.0")) {
    GTEST_SKIP() << "this machine has SDL2 for " << triple;
  }
  fixtures::ReaderFolder folder;
  const std::string demo = foreign::slurp(foreignBuild().demo());
  folder.write("SLD.DAT", std::vector<std::uint8_t>(demo.begin(), demo.end()));
  unsetenv("SOLMIRADA_SDL2_LIBRARY");
  const fixtures::ProcessResult run =
      fixtures::runProcess(foreignBuild().command(foreignBuild().reader(), {"--console", "text"}), folder.path(), 60);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "Did you ever heard about a standart called \"VESA\" ? :)\n"
            "At least, try with a driver like UNIVESA...\n");
  const std::string why = builtWithWindow()
                              ? "SDL2 is missing: libSDL2-2.0.so.0: cannot open shared object file: No such file or "
                                "directory"
                              : "this build has no window backend; use --headless";
  EXPECT_EQ(run.err, "solmirada: no usable display: " + why + "\n");
}

}  // namespace
