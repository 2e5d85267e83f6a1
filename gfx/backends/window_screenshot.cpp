/*
 * Saves the screen in two steps: an empty file is created to claim a free number, then the picture
 * is written over it.
 */
#include "gfx/backends/window_screenshot.h"

#include <cerrno>
#include <cstdio>

#include "gfx/platform.h"

namespace gfx::window {

std::string reserveScreenshotName(const std::string& folder) {
  for (int number = 1; number <= 9999; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "solmirada-%04d.png", number);
    const std::string path = folder.empty() ? std::string(name) : folder + "/" + name;
    std::FILE* file = platform::createNewFile(path);
    if (file != nullptr) {
      std::fclose(file);
      return path;
    }
    // Only a taken name is worth another number; other errors end the search at once. errno must
    // be read before another call can change it.
    if (errno != EEXIST) return {};
  }
  return {};
}

void saveScreenshot(const Display& display) {
  const std::string name = reserveScreenshotName();
  if (!name.empty() && writeScreenshot(display, name)) {
    std::fprintf(stderr, "solmirada: screenshot saved as %s\n", name.c_str());
    return;
  }
  // Removes the claimed file, which would otherwise stay behind without a whole picture and use up
  // its number.
  if (!name.empty()) std::remove(name.c_str());
  std::fprintf(stderr, "solmirada: screenshot not saved: the current folder cannot be written\n");
}

}  // namespace gfx::window
