// A lost X display ends the run cleanly. Left to itself, Xlib prints the protocol's raw
// details when the server goes away or reports an error and calls exit, which leaves the
// temporary files behind. With SDL's x11 driver only; elsewhere nothing is watched.
#pragma once

#include "gfx/backends/sdl_functions.h"

namespace gfx::window {

// Puts our handlers in Xlib's place through the libX11 that SDL has loaded: a server that
// goes away, or an X error (a window destroyed by another program), then ends the run as
// a lost display. Does nothing unless SDL is using X11.
void watchX11(const SdlFunctions& sdl);
// The end of a run whose display went away: "solmirada: the display went away: `what`"
// on standard error, the temporary files removed, status 1.
[[noreturn]] void endForLostDisplay(const char* what);

}  // namespace gfx::window
