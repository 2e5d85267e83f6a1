#include "gfx/backends/window_x11.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

#include "gfx/platform.h"

namespace gfx::window {

namespace {

constexpr const char* kX11Library = "libX11.so.6";

[[noreturn]] void endForLostDisplay(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "solmirada: the display went away: %s\n", what);
  platform::endAbruptly(1);
}

using IoErrorHandler = int (*)(::Display*);
using ErrorHandler = int (*)(::Display*, XErrorEvent*);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
using SetErrorHandler = ErrorHandler (*)(ErrorHandler);

// Called by Xlib when the connection breaks: it must not return (Xlib would exit).
int onConnectionLost(::Display*) { endForLostDisplay("the connection to the X server was lost"); }

// The core protocol's error names, by code.
const char* errorName(int code) {
  static constexpr const char* kNames[] = {"Success",   "BadRequest", "BadValue",         "BadWindow", "BadPixmap",
                                           "BadAtom",   "BadCursor",  "BadFont",          "BadMatch",  "BadDrawable",
                                           "BadAccess", "BadAlloc",   "BadColor",         "BadGC",     "BadIDChoice",
                                           "BadName",   "BadLength",  "BadImplementation"};
  return code >= 0 && code < static_cast<int>(std::size(kNames)) ? kNames[code] : nullptr;
}

// Called by Xlib for a protocol error SDL did not expect (SDL puts handlers of its own
// around the requests it expects to fail). Xlib's own handler would end the program too.
// A window destroyed by another program shows here: SDL's next request on it fails.
int onProtocolError(::Display*, XErrorEvent* error) {
  char what[160];
  const char* name = errorName(error->error_code);
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    std::snprintf(what, sizeof what, "the window is gone (X error %s)", name);
  } else if (name != nullptr) {
    std::snprintf(what, sizeof what, "X error %s on request %d", name, error->request_code);
  } else {
    std::snprintf(what, sizeof what, "X error %d on request %d", error->error_code, error->request_code);
  }
  endForLostDisplay(what);
}

template <typename Function>
Function lookUp(void* library, const char* name) {
  return reinterpret_cast<Function>(platform::librarySymbol(library, name));
}

}  // namespace

void watchX11(const SdlFunctions& sdl) {
  const char* driver = sdl.GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
  void* x11 = platform::loadedLibrary(kX11Library);
  if (x11 == nullptr) return;
  const auto setIoErrorHandler = lookUp<SetIoErrorHandler>(x11, "XSetIOErrorHandler");
  const auto setErrorHandler = lookUp<SetErrorHandler>(x11, "XSetErrorHandler");
  if (setIoErrorHandler == nullptr || setErrorHandler == nullptr) return;
  setIoErrorHandler(onConnectionLost);
  setErrorHandler(onProtocolError);
}

}  // namespace gfx::window
