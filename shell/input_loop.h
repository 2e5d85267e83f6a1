#pragma once

#include "shell/viewer_state.h"

namespace shell {

// The keyboard and pointer loop; returns when the reader quits (or the host asks to).
void runInputLoop(ViewerState& state);

}  // namespace shell
