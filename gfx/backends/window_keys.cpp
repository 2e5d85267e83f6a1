/*
 * Turns an SDL key press into a KeyAction in two steps. The keycode first becomes a HostKey;
 * translateHostKey, which the Windows backend uses too, then decides what it means from Alt, Num
 * Lock and the repeat flag. Nothing is kept between calls. A keycode with no entry here, such as a
 * letter's, goes on as kOther.
 */
#include "gfx/backends/window_keys.h"

namespace gfx::window {

namespace {

HostKey hostKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_RETURN: return HostKey::kEnter;
    case SDLK_KP_ENTER: return HostKey::kKeypadEnter;
    case SDLK_PRINTSCREEN: return HostKey::kPrintScreen;
    case SDLK_ESCAPE: return HostKey::kEscape;
    case SDLK_BACKSPACE: return HostKey::kBackspace;
    case SDLK_TAB: return HostKey::kTab;
    case SDLK_UP: return HostKey::kUp;
    case SDLK_DOWN: return HostKey::kDown;
    case SDLK_LEFT: return HostKey::kLeft;
    case SDLK_RIGHT: return HostKey::kRight;
    case SDLK_HOME: return HostKey::kHome;
    case SDLK_END: return HostKey::kEnd;
    case SDLK_PAGEUP: return HostKey::kPageUp;
    case SDLK_PAGEDOWN: return HostKey::kPageDown;
    case SDLK_INSERT: return HostKey::kInsert;
    case SDLK_DELETE: return HostKey::kDelete;
    case SDLK_KP_0: return HostKey::kKeypad0;
    case SDLK_KP_1: return HostKey::kKeypad1;
    case SDLK_KP_2: return HostKey::kKeypad2;
    case SDLK_KP_3: return HostKey::kKeypad3;
    case SDLK_KP_4: return HostKey::kKeypad4;
    case SDLK_KP_5: return HostKey::kKeypad5;
    case SDLK_KP_6: return HostKey::kKeypad6;
    case SDLK_KP_7: return HostKey::kKeypad7;
    case SDLK_KP_8: return HostKey::kKeypad8;
    case SDLK_KP_9: return HostKey::kKeypad9;
    case SDLK_KP_PERIOD: return HostKey::kKeypadPeriod;
    default: break;
  }
  // Both runs are consecutive, so the distance from F1 carries over: SDLK_F5 - SDLK_F1 is 4, and
  // kF1 + 4 is kF5. Putting another HostKey between kF1 and kF12 would break this.
  if (key >= SDLK_F1 && key <= SDLK_F12) {
    return static_cast<HostKey>(static_cast<int>(HostKey::kF1) + static_cast<int>(key - SDLK_F1));
  }
  return HostKey::kOther;
}

}  // namespace

KeyAction translateKeyDown(SDL_Keycode key, std::uint16_t modifiers, bool repeat) {
  // KMOD_ALT holds the bits of both Alt keys, so either one counts.
  return translateHostKey(hostKey(key), (modifiers & KMOD_ALT) != 0, (modifiers & KMOD_NUM) != 0, repeat);
}

}  // namespace gfx::window
