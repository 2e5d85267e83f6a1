// Start-up and shutdown of the reader: the environment tests and their messages, the
// screen, font, palette and pointer set-up, the hand-over to the input loop, and the
// orderly end with the closing screen.
#pragma once

#include <cstdint>
#include <optional>

#include "gfx/gfx.h"
#include "pages/viewer_state.h"
#include "shell/options.h"

namespace shell {

inline constexpr const char* kBanner = "SOLMIRADA Reader v1.0 by Brennock/KVORN\n";
inline constexpr const char* kArchiveFile = "SLD.DAT";

// The whole run on a display that is already made: start-up, the input loop, shutdown.
// A failure ends it with ProgramExit; at the end the console holds the closing screen.
// With `startPage`, that page is opened after page 0 as if followed from it.
void runStartupAndShutdown(pages::ViewerState& state, std::optional<std::int16_t> startPage = std::nullopt);

// The program: script and trace, the display and its backend, the run, and the closing
// screen on standard output. Gives the exit status; failure messages leave by ProgramExit.
int runReader(const Options& options);

}  // namespace shell
