// A build without the X headers: SDL's own drivers handle a display that goes away.
#include "gfx/backends/window_x11.h"

namespace gfx::window {

void watchX11(const SdlFunctions&) {}

}  // namespace gfx::window
