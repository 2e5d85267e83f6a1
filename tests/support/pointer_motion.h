// A mouse movement report in mouse counts, as a mouse driver delivers one: the pointer
// moves by the counts through the library's sensitivity arithmetic (counts per pixel, the
// speed-up past the threshold, the counts carried over). No backend reports motion so;
// the tests check that arithmetic through this.
#pragma once

#include "gfx/gfx.h"

namespace fixtures {

// Ignored unless the pointer is enabled.
void hostPointerMotion(gfx::Display& d, int countsX, int countsY);

}  // namespace fixtures
