/*
 * Applies one mouse report to the display's pointer state: a speed-up chosen from the counts,
 * conversion to pixels with the rest carried over, a clamp to the screen, then a redraw. The
 * counts per pixel must not be 0, as they divide the totals.
 */
#include "tests/support/pointer_motion.h"

#include <algorithm>
#include <cstdint>

#include "gfx/display_internal.h"

namespace fixtures {

void hostPointerMotion(gfx::Display& d, int countsX, int countsY) {
  gfx::PointerState& p = d.pointer;
  if (!p.enabled) return;
  // Wide enough that no report, however large, overflows.
  const std::int64_t mx = countsX;
  const std::int64_t my = countsY;
  const std::int64_t ax = mx < 0 ? -mx : mx;
  const std::int64_t ay = my < 0 ? -my : my;
  const std::int64_t t = p.threshold;
  int multiplier = 1;
  if (ax >= 2 * t || ay >= 2 * t || (ax >= t && ay >= t)) {
    multiplier = 4;
  } else if (ax >= t || ay >= t) {
    multiplier = 2;
  }
  const std::int64_t totalX = p.remainderX + mx * multiplier;
  const std::int64_t totalY = p.remainderY + my * multiplier;
  // Remainder and quotient both truncate towards zero: at 8 counts per pixel, a total of -11 moves
  // -1 and carries -3.
  p.remainderX = static_cast<int>(totalX % p.horizontal);
  p.remainderY = static_cast<int>(totalY % p.vertical);
  const std::int64_t x = std::clamp<std::int64_t>(p.x + totalX / p.horizontal, 0, gfx::kScreenWidth - 1);
  const std::int64_t y = std::clamp<std::int64_t>(p.y + totalY / p.vertical, 0, gfx::kScreenHeight - 1);
  // The old place is erased before the position changes, as the call is given no position of its
  // own.
  gfx::pointerErase(d);
  p.x = static_cast<int>(x);
  p.y = static_cast<int>(y);
  gfx::pointerDraw(d);
}

}  // namespace fixtures
