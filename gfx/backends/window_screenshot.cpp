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
    if (errno != EEXIST) return {};
  }
  return {};
}

}  // namespace gfx::window
