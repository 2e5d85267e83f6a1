// Windows' virtual keys as the shared key table's HostKeys.
#pragma once

#include "gfx/backends/window_keymap.h"

namespace gfx::window {

// `extended` is the key message's extended-key flag, which tells the keypad's Enter from
// the main one. The keypad's cursor keys with Num Lock off arrive as the cursor keys.
HostKey hostKeyFromVirtualKey(unsigned virtualKey, bool extended);

}  // namespace gfx::window
