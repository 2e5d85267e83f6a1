// A lost X display ends the run cleanly. Left to itself, Xlib prints the protocol's raw
// details when the server goes away or reports an error and calls exit, which leaves the
// temporary files behind. With SDL's x11 driver only; elsewhere nothing is watched (and a
// build without the X headers has window_x11_none.cpp).
#pragma once

#include "gfx/backends/sdl_functions.h"

namespace gfx::window {

// Puts our handlers in Xlib's place through the libX11 that SDL has loaded: a server that
// goes away, or an X error (a window destroyed by another program), then ends the run as
// a lost display: "solmirada: the display went away: <what>" on standard error, the
// temporary files removed, status 1. Does nothing unless SDL is using X11.
void watchX11(const SdlFunctions& sdl);

}  // namespace gfx::window
