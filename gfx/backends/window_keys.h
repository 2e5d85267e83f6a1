// The SDL names of the desktop's keys, turned into the shared key table's.
#pragma once

#include <SDL_keycode.h>

#include <cstdint>

#include "gfx/backends/window_keymap.h"

namespace gfx::window {

// What a key press means (translateHostKey), from SDL's key and modifiers.
KeyAction translateKeyDown(SDL_Keycode key, std::uint16_t modifiers, bool repeat);

}  // namespace gfx::window
