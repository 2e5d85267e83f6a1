// A display in 640x480x256 on a backend that records what each retrace shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/backends/headless.h"
#include "gfx/console.h"
#include "gfx/gfx.h"
#include "gfx/platform.h"

namespace gfxtest {

// Remembers the colour table at every retrace wait; counts input pumps.
class RecordingBackend : public gfx::Backend {
 public:
  void waitForRetrace(gfx::Display& display) override { tablesAtRetrace.push_back(gfx::colourTable(display)); }
  void pumpInput(gfx::Display& display, bool) override {
    ++pumps;
    if (onPump) onPump(display);
  }
  std::vector<gfx::Palette> tablesAtRetrace;
  int pumps = 0;
  std::function<void(gfx::Display&)> onPump;
};

class DisplayTest : public ::testing::Test {
 protected:
  explicit DisplayTest(gfx::DisplayConfig config = {}) {
    auto recorder = std::make_unique<RecordingBackend>();
    backend = recorder.get();
    display = gfx::makeDisplay(config, std::move(recorder));
  }
  // Detected, in graphics mode, the screen filled with `background`.
  void enterGraphics(std::uint8_t background = 77) {
    ASSERT_EQ(gfx::gfxDetectAdapter(d()), 16);
    ASSERT_EQ(gfx::gfxSetMode640x480(d()), 1);
    gfx::gfxFillScreen(d(), background);
    backend->tablesAtRetrace.clear();
  }
  gfx::Display& d() { return *display; }
  std::uint8_t pixel(int x, int y) const { return gfx::videoMemory(*display)[y * gfx::kScreenWidth + x]; }

  RecordingBackend* backend = nullptr;
  std::unique_ptr<gfx::Display> display;
};

// A file in a fresh folder that is removed with the test.
class TempDir {
 public:
  TempDir() { path_ = gfx::platform::makeTemporaryFolder("solmirada-gfx"); }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::string path = file(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return path;
  }

 private:
  std::string path_;
};

}  // namespace gfxtest
