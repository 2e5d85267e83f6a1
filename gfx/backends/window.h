#pragma once

#include <memory>
#include <string>

#include "gfx/gfx.h"

namespace gfx {

struct WindowConfig {
  bool fullscreen = false;
  int scale = 0;  // 0: the largest whole factor up to 2 that fits the desktop
  std::string title;
};

// A real window. Null with `error` set when no display can be used.
std::unique_ptr<Backend> makeWindowBackend(const WindowConfig& config, std::string& error);
// Whether this build has the window backend at all.
bool windowBackendAvailable();

}  // namespace gfx
