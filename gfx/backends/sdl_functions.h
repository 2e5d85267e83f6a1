// SDL2's functions as the window backend calls them: looked up in the library when a
// window is opened, so that a run without one never maps SDL2 or what it links to, and a
// machine without SDL2 still runs headless.
#pragma once

#include <SDL.h>

#include <string>

namespace gfx::window {

// Every SDL function the backend uses; each becomes a member without its SDL_ prefix.
#define SOLMIRADA_SDL_FUNCTIONS(X) \
  X(CreateWindow)                  \
  X(DestroyWindow)                 \
  X(FillRect)                      \
  X(GetDisplayBounds)              \
  X(GetDisplayUsableBounds)        \
  X(GetError)                      \
  X(GetHint)                       \
  X(GetMouseFocus)                 \
  X(GetMouseState)                 \
  X(GetNumVideoDrivers)            \
  X(GetCurrentVideoDriver)         \
  X(GetVideoDriver)                \
  X(GetWindowFlags)                \
  X(GetWindowSize)                 \
  X(GetWindowSurface)              \
  X(Init)                          \
  X(MapRGB)                        \
  X(PollEvent)                     \
  X(Quit)                          \
  X(SetHint)                       \
  X(SetRelativeMouseMode)          \
  X(SetWindowFullscreen)           \
  X(SetWindowMinimumSize)          \
  X(SetWindowSize)                 \
  X(ShowCursor)                    \
  X(StartTextInput)                \
  X(UpdateWindowSurface)           \
  X(UpdateWindowSurfaceRects)      \
  X(WaitEventTimeout)              \
  X(getenv)

struct SdlFunctions {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a pasted name cannot stand in parentheses.
#define SOLMIRADA_SDL_MEMBER(name) decltype(&SDL_##name) name = nullptr;
  SOLMIRADA_SDL_FUNCTIONS(SOLMIRADA_SDL_MEMBER)
#undef SOLMIRADA_SDL_MEMBER
};

// Loads SDL2 and finds every function. False with `error` set (SDL2 missing, or a
// version without one of them); the library stays loaded for the rest of the process.
bool loadSdl(SdlFunctions& sdl, std::string& error);

}  // namespace gfx::window
