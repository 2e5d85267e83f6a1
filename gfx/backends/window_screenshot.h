// Screenshot files: a fresh name each time, never one that exists.
#pragma once

#include <string>

#include "gfx/gfx.h"

namespace gfx::window {

// Creates the first of "solmirada-0001.png" ... "solmirada-9999.png" that does not exist
// yet in `folder` (empty: the current directory), empty, so that nothing can take the
// name before the picture is written, and gives its path. Empty when no name could be
// had: all are taken, or the folder cannot be written.
std::string reserveScreenshotName(const std::string& folder = "");

// The screenshot key: the screen written under a fresh name in the current directory, and
// a line on standard error saying where, or that it could not be saved.
void saveScreenshot(const Display& display);

}  // namespace gfx::window
