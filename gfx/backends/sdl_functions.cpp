#include "gfx/backends/sdl_functions.h"

#include <cstdlib>

#include "gfx/platform.h"

namespace gfx::window {

namespace {

// A looked-up symbol as the function type SDL's header declares.
template <typename Function>
void lookUp(void* library, const char* name, Function& function, std::string& missing) {
  void* symbol = platform::librarySymbol(library, name);
  if (symbol == nullptr && missing.empty()) missing = name;
  function = reinterpret_cast<Function>(symbol);
}

}  // namespace

bool loadSdl(SdlFunctions& sdl, std::string& error) {
  // SOLMIRADA_SDL2_LIBRARY names another build of SDL2 (a file name or a path).
  const char* chosen = std::getenv("SOLMIRADA_SDL2_LIBRARY");
  const std::string name = chosen != nullptr && *chosen != '\0' ? chosen : platform::kSdl2Library;
  std::string reason;
  void* library = platform::loadLibrary(name.c_str(), reason);
  if (library == nullptr) {
    error = "SDL2 is missing: " + reason;
    return false;
  }
  std::string missing;
#define SOLMIRADA_SDL_LOOK_UP(name) lookUp(library, "SDL_" #name, sdl.name, missing);
  SOLMIRADA_SDL_FUNCTIONS(SOLMIRADA_SDL_LOOK_UP)
#undef SOLMIRADA_SDL_LOOK_UP
  if (!missing.empty()) {
    error = "the SDL2 found (" + name + ") is too old: it has no " + missing;
    return false;
  }
  return true;
}

}  // namespace gfx::window
