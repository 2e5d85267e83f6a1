// SDL2 is loaded only when a window opens: headless runs and the tools never map it, and
// without it a window run says so and meets no adapter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/run_reader.h"

namespace {

// Sets an environment variable for the programs a test starts, and takes it away after.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnvironment() { unsetenv(name_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
};

std::vector<std::uint8_t> magazine() {
  fixtures::Magazine m;
  auto home = fixtures::textPage();
  fixtures::setItem(home, 0, "Contents");
  m.pages = {home};
  return m.build();
}

TEST(SdlLoading, HeadlessRunsAndSldtoolNeverLoadIt) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine());
  // The dynamic linker names every library it loads, also those opened at run time.
  const ScopedEnvironment debug("LD_DEBUG", "files");
  const fixtures::RunResult reader = fixtures::runHeadless(folder, "key down\nkey esc\n");
  EXPECT_EQ(reader.status, 0);
  ASSERT_NE(reader.err.find("calling init"), std::string::npos) << "LD_DEBUG gave nothing to look at";
  EXPECT_EQ(reader.err.find("libSDL2"), std::string::npos) << reader.err;

  const fixtures::RunResult tool = folder.run({"render", "SLD.DAT", "0", "-o", "page.png"}, "", false, SLDTOOL_EXE);
  EXPECT_EQ(tool.status, 0);
  ASSERT_NE(tool.err.find("calling init"), std::string::npos);
  EXPECT_EQ(tool.err.find("libSDL2"), std::string::npos) << tool.err;
}

TEST(SdlLoading, AWindowWithoutItSaysSoAndMeetsNoAdapter) {
  fixtures::ReaderFolder folder;
  folder.write("SLD.DAT", magazine());
  const ScopedEnvironment missing("SOLMIRADA_SDL2_LIBRARY", "libSDL2-not-here.so.0");
  const fixtures::RunResult window = folder.run({"--console", "text"}, "", false);
  EXPECT_EQ(window.status, 1);
  EXPECT_EQ(window.out,
            "Did you ever heard about a standart called \"VESA\" ? :)\n"
            "At least, try with a driver like UNIVESA...\n");
  EXPECT_EQ(window.err.rfind("solmirada: no usable display: SDL2 is missing: ", 0), 0u) << window.err;
  EXPECT_NE(window.err.find("libSDL2-not-here.so.0"), std::string::npos) << window.err;
  EXPECT_EQ(window.err.find('\n'), window.err.size() - 1) << window.err;  // one line

  // Headless needs no SDL2 at all.
  const fixtures::RunResult headless = fixtures::runHeadless(folder, "key esc\n");
  EXPECT_EQ(headless.status, 0) << headless.err;
  EXPECT_NE(headless.out.find("SOLMIRADA Reader v1.0"), std::string::npos);
  EXPECT_FALSE(folder.exists("IMAGE.PCX"));
}

}  // namespace
