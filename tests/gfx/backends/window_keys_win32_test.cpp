// Windows' virtual keys through the shared key table: the codes the PC gave for them.
#include <gtest/gtest.h>
#include <windows.h>

#include "gfx/backends/window_keys_win32.h"

namespace {

using gfx::window::KeyAction;
using Kind = KeyAction::Kind;

// Runs a table of Windows key presses through two calls in a row: the first turns a virtual key
// and its extended flag into a host key, the second turns that and the Alt, Num Lock and repeat
// state into a KeyAction. Each row is independent, so order does not matter. No window or message
// loop is involved.
TEST(VirtualKeys, GiveThePcsCodes) {
  struct Case {
    unsigned key;
    // Windows gives both Enters the code VK_RETURN and sets this flag for the keypad's; for
    // arrows, Home and the like it is the reverse, set for the separate keys and clear for the
    // keypad's.
    bool extended;
    bool alt;
    bool numLock;
    // A held Left gives 75 again, while a held F12 or Alt+Enter gives nothing, so one press acts
    // once.
    bool repeat;
    KeyAction expected;
  };
  // A default KeyAction stands for a key that causes no action here.
  const KeyAction nothing{};
  const Case cases[] = {
      {VK_RETURN, false, false, false, false, {Kind::kCharacter, 13}},
      {VK_RETURN, true, false, false, false, {Kind::kCharacter, 13}},  // the keypad's Enter
      {VK_RETURN, true, true, false, false, {Kind::kToggleFullscreen, 0}},
      {VK_RETURN, false, true, false, true, nothing},  // Alt+Enter held toggles once
      {VK_ESCAPE, false, false, false, false, {Kind::kCharacter, 27}},
      {VK_BACK, false, false, false, false, {Kind::kCharacter, 8}},
      {VK_TAB, false, false, false, false, {Kind::kCharacter, 9}},
      {VK_UP, true, false, true, false, {Kind::kExtended, 72}},
      {VK_DOWN, false, false, false, false, {Kind::kExtended, 80}},  // the keypad's, Num Lock off
      {VK_LEFT, true, false, false, true, {Kind::kExtended, 75}},    // repeats like any key
      {VK_RIGHT, true, false, false, false, {Kind::kExtended, 77}},
      {VK_HOME, true, false, false, false, {Kind::kExtended, 71}},
      {VK_END, true, false, false, false, {Kind::kExtended, 79}},
      {VK_PRIOR, true, false, false, false, {Kind::kExtended, 73}},
      {VK_NEXT, true, false, false, false, {Kind::kExtended, 81}},
      {VK_INSERT, true, false, false, false, {Kind::kExtended, 82}},
      {VK_DELETE, true, false, false, false, {Kind::kExtended, 83}},
      {VK_F1, false, false, false, false, {Kind::kExtended, 59}},
      {VK_F10, false, false, false, false, {Kind::kExtended, 68}},
      {VK_F11, false, false, false, false, nothing},
      {VK_F12, false, false, false, false, {Kind::kScreenshot, 0}},
      {VK_F12, false, false, false, true, nothing},
      {VK_SNAPSHOT, true, false, false, false, {Kind::kScreenshot, 0}},
      {VK_NUMPAD8, false, false, true, false, nothing},  // a digit: it comes as a character
      {VK_DECIMAL, false, false, true, false, nothing},
      {'A', false, false, false, false, nothing},
      {VK_OEM_1, false, false, false, false, nothing},
      {VK_SHIFT, false, false, false, false, nothing},
  };
  for (const Case& c : cases) {
    const KeyAction action = gfx::window::translateHostKey(gfx::window::hostKeyFromVirtualKey(c.key, c.extended), c.alt,
                                                           c.numLock, c.repeat);
    // A mismatch does not stop the loop, so the remaining rows still run. The key prints in
    // decimal: VK_F12 shows as 123.
    EXPECT_EQ(action, c.expected) << "virtual key " << c.key << (c.extended ? " extended" : "");
  }
}

}  // namespace
