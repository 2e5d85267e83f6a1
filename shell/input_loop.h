#pragma once

#include "pages/viewer_state.h"

namespace shell {

// The keyboard and pointer loop; returns when the reader quits (or the host asks to).
void runInputLoop(pages::ViewerState& state);

}  // namespace shell
