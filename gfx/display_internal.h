// The inside of the library: the Display record and the untraced operations that
// the public gfx…/ptr… calls (trace.cpp) wrap. Only gfx/ includes this, and the tests'
// mouse motion helper (tests/support/pointer_motion.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "gfx/console.h"
#include "gfx/gfx.h"
#include "gfx/text_record.h"

namespace gfx {

struct ClipWindow {
  int left = 0;
  int top = 0;
  int right = kScreenWidth - 1;
  int bottom = kScreenHeight - 1;
};

struct PointerState {
  bool detected = false;  // ptrDetect found a device
  bool enabled = false;   // ptrEnable ran (and no ptrDisable since)
  bool shown = false;     // a flag, not a count
  bool drawn = false;     // the image is in video memory and `saved` holds what it covers
  int x = 0;
  int y = 0;
  int hotspotX = 0;
  int hotspotY = 0;
  std::array<std::uint8_t, kPointerWidth * kPointerHeight> image{};
  std::array<std::uint8_t, kPointerWidth * kPointerHeight> saved{};
  int savedLeft = 0;  // screen position of the saved block's top-left pixel
  int savedTop = 0;
  int buttons = 0;
  int horizontal = 1;  // mouse counts per pixel
  int vertical = 2;
  int threshold = 64;
  int remainderX = 0;  // counts carried over to the next report
  int remainderY = 0;
};

struct KeyEntry {
  std::uint8_t character = 0;  // 0: an extended key
  std::uint8_t scanCode = 0;
};

inline constexpr int kKeyBufferSize = 15;

struct KeyBuffer {
  std::array<KeyEntry, kKeyBufferSize> keys{};
  int head = 0;
  int count = 0;
  bool scanCodePending = false;  // readKey gave the 0 of an extended key
  std::uint8_t pendingScanCode = 0;
};

class Display {
 public:
  DisplayConfig config;
  std::unique_ptr<Backend> backend;
  InputSource* input = nullptr;
  std::FILE* trace = nullptr;

  bool adapterDetected = false;
  std::int16_t biosMode = kTextMode;
  VideoMemory video{};
  Palette colours{};  // 6-bit components
  ClipWindow clip;
  FontRecord font{};
  PointerState pointer;
  KeyBuffer keys;
  TextConsole console;
  TextRecord text;  // empty unless config.keepTextRecord

  bool quitRequested = false;
  bool frameChanged = true;
  std::uint64_t retraces = 0;
  std::uint64_t pointerReads = 0;
};

// A palette index as the library takes it: the low byte of a 16-bit argument.
inline std::uint8_t lowByte(std::int16_t value) { return static_cast<std::uint8_t>(value & 0xFF); }

inline bool drawingAllowed(const Display& d) { return d.adapterDetected && d.biosMode == kGraphicsMode; }

// One input poll: the backend's host events, then the input source.
void inputPoll(Display& d);
// One retrace-synchronised transfer of entries first..last (already validated).
void loadPaletteRange(Display& d, const Palette& palette, int first, int last, int intensity);

// Pointer drawing, used wherever the pointer moves or the screen under it changes.
void pointerErase(Display& d);
void pointerDraw(Display& d);
// Video memory was rewritten as a whole (mode set): the pointer image is gone with it.
void pointerScreenCleared(Display& d);

// The text record's bookkeeping (text_record.cpp). Whatever draws over the screen forgets
// the characters it covers; a string drawn with an 8-pixel-wide font is recorded. Each is one
// test when the record is not kept.
void recordDrawnString(Display& d, const char* text, std::uint8_t foreground, std::uint8_t background, int x, int y);
void forgetTextWithin(Display& d, int left, int top, int right, int bottom);
inline void recordString(Display& d, const char* text, std::uint8_t foreground, std::uint8_t background, int x, int y) {
  if (d.config.keepTextRecord) recordDrawnString(d, text, foreground, background, x, y);
}
// The pixel box from (left, top) to (right, bottom), both included, was drawn over.
inline void forgetText(Display& d, int left, int top, int right, int bottom) {
  if (d.text.held != 0) forgetTextWithin(d, left, top, right, bottom);
}
inline void forgetAllText(Display& d) { forgetText(d, 0, 0, kScreenWidth - 1, kScreenHeight - 1); }

// The untraced operations.
namespace lib {
std::int16_t detectAdapter(Display& d);
std::int16_t videoMemoryKb(Display& d);
std::int16_t getVideoMode(Display& d);
void setVideoMode(Display& d, std::int16_t mode);
std::int16_t setMode640x480(Display& d);
void setFont(Display& d, const FontRecord& font);
void drawString(Display& d, std::int16_t mode, std::int16_t fg, std::int16_t bg, const char* text, std::int16_t x,
                std::int16_t y);
void fillBox(Display& d, std::int16_t mode, std::int16_t colour, std::int16_t x1, std::int16_t y1, std::int16_t x2,
             std::int16_t y2);
void fillScreen(Display& d, std::int16_t colour);
std::int16_t setPalette(Display& d, const Palette& palette, std::int16_t first, std::int16_t last);
std::int16_t getPalette(Display& d, Palette& palette, std::int16_t first, std::int16_t last);
void fadePalette(Display& d, const Palette& palette, std::int16_t first, std::int16_t last, std::int16_t speed);
std::int16_t pcxInfo(Display& d, const char* file, std::int16_t& xSize, std::int16_t& ySize, std::int16_t& colours,
                     Palette& palette);
std::int16_t pcxPut(Display& d, std::int16_t mode, std::int16_t x, std::int16_t y, const char* file);
std::int16_t ptrDetect(Display& d);
std::int16_t ptrEnable(Display& d);
void ptrDisable(Display& d);
void ptrSetImage(Display& d, const PointerImage& image);
void ptrSetSensitivity(Display& d, std::int16_t horizontal, std::int16_t vertical, std::int16_t threshold);
void ptrShow(Display& d);
void ptrHide(Display& d);
void ptrMoveTo(Display& d, std::int16_t x, std::int16_t y);
}  // namespace lib

}  // namespace gfx
