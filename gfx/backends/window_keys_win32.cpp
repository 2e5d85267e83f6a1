/*
 * Maps a Windows virtual key to a HostKey, by a switch for the single keys and by distance for the
 * two consecutive runs, F1 to F12 and the keypad's digits. No state is kept, and a key in neither
 * gives kOther.
 */
#include "gfx/backends/window_keys_win32.h"

#include <windows.h>

namespace gfx::window {

HostKey hostKeyFromVirtualKey(unsigned virtualKey, bool extended) {
  switch (virtualKey) {
    case VK_RETURN: return extended ? HostKey::kKeypadEnter : HostKey::kEnter;
    case VK_ESCAPE: return HostKey::kEscape;
    case VK_BACK: return HostKey::kBackspace;
    case VK_TAB: return HostKey::kTab;
    case VK_UP: return HostKey::kUp;
    case VK_DOWN: return HostKey::kDown;
    case VK_LEFT: return HostKey::kLeft;
    case VK_RIGHT: return HostKey::kRight;
    case VK_HOME: return HostKey::kHome;
    case VK_END: return HostKey::kEnd;
    case VK_PRIOR: return HostKey::kPageUp;
    case VK_NEXT: return HostKey::kPageDown;
    case VK_INSERT: return HostKey::kInsert;
    case VK_DELETE: return HostKey::kDelete;
    case VK_SNAPSHOT: return HostKey::kPrintScreen;
    case VK_DECIMAL: return HostKey::kKeypadPeriod;
    default: break;
  }
  if (virtualKey >= VK_F1 && virtualKey <= VK_F12) {
    return static_cast<HostKey>(static_cast<int>(HostKey::kF1) + static_cast<int>(virtualKey - VK_F1));
  }
  // VK_NUMPAD7 is 7 past VK_NUMPAD0 and so gives kKeypad7. As with the function keys above, this
  // needs the HostKeys to stay in the same order as the virtual keys.
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) {
    return static_cast<HostKey>(static_cast<int>(HostKey::kKeypad0) + static_cast<int>(virtualKey - VK_NUMPAD0));
  }
  return HostKey::kOther;
}

}  // namespace gfx::window
