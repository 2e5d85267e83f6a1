#pragma once

#include <memory>

#include "gfx/gfx.h"

namespace gfx {

// No window: a virtual 60 Hz retrace clock that never sleeps, no host input.
std::unique_ptr<Backend> makeHeadlessBackend();

}  // namespace gfx
