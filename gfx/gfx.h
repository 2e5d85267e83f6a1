// The graphics library the reader was written against, on an in-memory display:
// its gfx… and ptr… operations, the console keyboard, and the seam to the host.
//
// Every operation takes the Display it works on; everything else behaves as the
// old library did (16-bit arguments, results as 16-bit codes). Only the backend
// (gfx/backends) knows whether a window or nothing at all shows the display.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace gfx {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
inline constexpr int kFontRecordSize = 4098;
inline constexpr int kPointerImageSize = 386;
inline constexpr int kPointerWidth = 16;
inline constexpr int kPointerHeight = 24;
inline constexpr std::int16_t kTextMode = 3;         // the BIOS mode in force at program start
inline constexpr std::int16_t kGraphicsMode = 0x2E;  // what the BIOS reports while 640x480x256 is set
inline constexpr int kRetraceHz = 60;
// The drawing mode of gfxDrawString, gfxFillBox and gfxPcxPut: the one the library knows.
inline constexpr std::int16_t kModeReplace = 1;

using Palette = std::array<std::uint8_t, 768>;
using FontRecord = std::array<std::uint8_t, kFontRecordSize>;
using PointerImage = std::array<std::uint8_t, kPointerImageSize>;
using VideoMemory = std::array<std::uint8_t, kScreenWidth * kScreenHeight>;

enum PointerButton : std::int16_t { kButtonLeft = 1, kButtonRight = 2, kButtonMiddle = 4 };

class Display;
class TextConsole;

// The Display's insides are the library's own; this lets a unique_ptr<Display> be
// destroyed where only the declaration is seen.
void destroyDisplay(Display* display) noexcept;

}  // namespace gfx

template <>
struct std::default_delete<gfx::Display> {
  constexpr default_delete() noexcept = default;
  void operator()(gfx::Display* display) const noexcept { gfx::destroyDisplay(display); }
};

namespace gfx {

// The seam between the library and the host. A headless run and a window differ only here.
// What the program shows, in words: a text page's items (UTF-8) with their links and the
// place the pointer goes to select each, or a picture page.
struct ShownItem {
  std::string text;           // empty: a blank item
  std::int16_t link = 0;      // the page it leads to; 0: none
  std::int16_t pointerX = 0;  // where the pointer selects it
  std::int16_t pointerY = 0;
};

struct ShownLocation {
  static constexpr int kItems = 36;
  std::int32_t location = 0;     // the page's number
  std::int16_t pageInChain = 0;  // its place among the pages of its chain (0: none)
  std::int16_t chainLength = 0;
  std::int16_t picture = -1;              // a picture page's number; -1: a text page
  std::int16_t selection = 0;             // the selected item + 1; 0: none
  std::array<ShownItem, kItems> items{};  // in the reader's order
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Blocks until the next tick of the 60 Hz retrace clock; a backend that shows the
  // display presents a changed frame here.
  virtual void waitForRetrace(Display& display) = 0;
  // Turns pending host events into keys, pointer motion, buttons and quit requests on
  // the display (through its host… calls). Called at every input poll; `idle` is true
  // when only the host's input can change anything (no input source is set), so a
  // backend may block until its next event.
  virtual void pumpInput(Display& display, bool idle) = 0;
  // What the program shows now: a number the host may keep in view (the web page puts
  // the reader's page in its address) and the screen's text in words (the web page's
  // mirror for screen readers). The program's own notice, given again whenever the
  // selection moves; never traced; most hosts have no use for it.
  virtual void showLocation(const ShownLocation& shown) { static_cast<void>(shown); }
};

// A second input source, consulted at every input poll after the backend: the input script.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void onPoll(Display& display) = 0;
};

struct DisplayConfig {
  bool adapterPresent = true;         // false: gfxDetectAdapter gives 0
  bool mousePresent = true;           // false: ptrDetect gives 0
  std::int16_t videoMemoryKb = 1024;  // what gfxVideoMemoryKb reports
  bool keepTextRecord = false;        // keep the record of the text drawn (gfx/text_record.h)
};

// The whole state of the library and the PC it drives: video memory, colour table,
// clip window, font, BIOS mode, pointer, key buffer and text console. `backend` is
// required (gfx/backends makes them); without one, std::invalid_argument.
std::unique_ptr<Display> makeDisplay(const DisplayConfig& config, std::unique_ptr<Backend> backend);
// The display as makeDisplay makes it, with `config`, on the backend it already has: for
// a host that runs many sessions one after another without mapping fresh memory for each.
void resetDisplay(Display& d, const DisplayConfig& config);

// ---- The library's operations. Results are only given where the library names one. ----
std::int16_t gfxDetectAdapter(Display& d);
std::int16_t gfxVideoMemoryKb(Display& d);
std::int16_t gfxGetVideoMode(Display& d);
void gfxSetVideoMode(Display& d, std::int16_t mode);
std::int16_t gfxSetMode640x480(Display& d);
void gfxSetFont(Display& d, const FontRecord& font);
void gfxDrawString(Display& d, std::int16_t mode, std::int16_t fg, std::int16_t bg, const char* text, std::int16_t x,
                   std::int16_t y);
void gfxFillBox(Display& d, std::int16_t mode, std::int16_t colour, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                std::int16_t y2);
void gfxFillScreen(Display& d, std::int16_t colour);
std::int16_t gfxSetPalette(Display& d, const Palette& palette, std::int16_t first, std::int16_t last);
std::int16_t gfxGetPalette(Display& d, Palette& palette, std::int16_t first, std::int16_t last);
void gfxFadePalette(Display& d, const Palette& palette, std::int16_t first, std::int16_t last, std::int16_t speed);
std::int16_t gfxPcxInfo(Display& d, const char* file, std::int16_t& xSize, std::int16_t& ySize, std::int16_t& colours,
                        Palette& palette);
std::int16_t gfxPcxPut(Display& d, std::int16_t mode, std::int16_t x, std::int16_t y, const char* file);
std::int16_t ptrDetect(Display& d);
std::int16_t ptrEnable(Display& d);
void ptrDisable(Display& d);
void ptrSetImage(Display& d, const PointerImage& image);
void ptrSetSensitivity(Display& d, std::int16_t horizontal, std::int16_t vertical, std::int16_t threshold);
void ptrShow(Display& d);
void ptrHide(Display& d);
void ptrStatus(Display& d, std::int16_t& x, std::int16_t& y, std::int16_t& buttons);
void ptrMoveTo(Display& d, std::int16_t x, std::int16_t y);

// ---- The console keyboard (kbhit/getch of the old run time). ----
// Is a key waiting? An input poll.
bool keyWaiting(Display& d);
// Reads one key without echo: an ordinary key as its character, an extended key as 0
// and then its scan code on the next read. Waits for a key; gives 0 if the host asks
// to quit while nothing is waiting.
std::uint8_t readKey(Display& d);

// ---- The text console of the closing screen. ----
TextConsole& console(Display& d);

// ---- Host side: what backends, the input script and tools use. Not traced. ----
// Every gfx/ptr operation above writes one line to `trace` (nullptr: none), flushed at once.
void setTrace(Display& d, std::FILE* trace);
void setInputSource(Display& d, InputSource* source);
// Whether an input source (a script) is consulted at the input polls.
bool hasInputSource(const Display& d);
Backend& backend(Display& d);

// An ordinary key (character) or an extended key (0, then scan code) enters the key buffer.
// The buffer holds 15 keys like the PC's; further keys are dropped.
void hostKey(Display& d, std::uint8_t character);
void hostExtendedKey(Display& d, std::uint8_t scanCode);
bool keyBufferEmpty(const Display& d);
// The mouse moves the pointer to (x, y) (the library's limits apply). Ignored unless enabled.
void hostPointerTo(Display& d, int x, int y);
// Where the library has the pointer now (what ptrStatus would give), without polling.
void hostPointerPosition(const Display& d, int& x, int& y);
void hostButton(Display& d, PointerButton button, bool down);
void hostReleaseAllButtons(Display& d);
// How many times ptrStatus has been read; the script's delivery rule waits on it.
std::uint64_t pointerReads(const Display& d);
bool mouseDetected(const Display& d);  // ptrDetect found a device and ptrEnable ran
void hostRequestQuit(Display& d);
bool hostQuitRequested(const Display& d);

// What the reader sees: video memory (the pointer drawn into it) and the colour table.
const VideoMemory& videoMemory(const Display& d);
const Palette& colourTable(const Display& d);  // 6-bit components
bool inGraphicsMode(const Display& d);
// True once since the last call if video memory or the colour table changed.
bool takeFrameChanged(Display& d);
std::uint64_t retraceCount(const Display& d);
// A colour table component as the screen shows it in 8 bits: c as (c << 2) | (c >> 4), so
// that 63 becomes 255.
constexpr std::uint8_t shownComponent(std::uint8_t sixBits) {
  const auto c = static_cast<std::uint8_t>(sixBits & 0x3F);
  return static_cast<std::uint8_t>((c << 2) | (c >> 4));
}
// The screen as 640x480 RGB, each component as shownComponent gives it.
void screenRgb(const Display& d, std::array<std::uint8_t, kScreenWidth * kScreenHeight * 3>& rgb);
// Writes screenRgb as an RGB PNG. False when the file cannot be written.
bool writeScreenshot(const Display& d, const std::string& path);

}  // namespace gfx
