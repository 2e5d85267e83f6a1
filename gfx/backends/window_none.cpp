// A build without SDL2: there is no window, only --headless.
#include "gfx/backends/window.h"

namespace gfx {

std::unique_ptr<Backend> makeWindowBackend(const WindowConfig&, std::string& error) {
  error = "this build has no window backend; use --headless";
  return nullptr;
}

bool windowBackendAvailable() { return false; }

}  // namespace gfx
