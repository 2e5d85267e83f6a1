// The library's public operations: each runs its untraced counterpart once and, when
// a trace file is set, writes one line for the call: the name, the arguments in order
// (numbers in decimal, strings quoted with `"`, `\` and bytes outside 32..126 as \xHH;
// palettes, images, fonts and out-arguments left out) and " -> result" where the
// operation gives one. Each line is flushed so the file is complete at every exit.
#include <string>

#include "gfx/display_internal.h"
#include "gfx/text.h"

namespace gfx {

namespace {

// Builds one trace line in memory through chained calls on a temporary, then writes it in end() or
// result(). No destructor writes, so a chain that stops short of both leaves nothing in the file.
// With no trace file set nothing is appended, yet result() still hands its value back. For
// example, the name NAME followed by number(2).number(4).result(1) gives `NAME 2 4 -> 1`.
class TraceLine {
 public:
  // The file is borrowed from the display and is not closed here.
  TraceLine(const Display& d, const char* name) : file_(d.trace) {
    if (file_ != nullptr) line_ = name;
  }
  TraceLine& number(long value) {
    if (file_ != nullptr) line_ += ' ' + std::to_string(value);
    return *this;
  }
  // A null pointer is written as `""`, just like an empty string, so the trace does not tell them
  // apart. Quote and backslash are passed as extra characters to escape, so that a quote inside
  // the text cannot be taken for the closing one.
  TraceLine& text(const char* value) {
    if (file_ == nullptr) return *this;
    line_ += " \"";
    appendEscaped(line_, value != nullptr ? value : "", "\"\\");
    line_ += '"';
    return *this;
  }
  // To be called once per line: line_ is not cleared, so a second call would write the same text
  // again.
  void end() {
    if (file_ == nullptr) return;
    line_ += '\n';
    std::fputs(line_.c_str(), file_);
    std::fflush(file_);
  }
  // Finishes the line itself, so no end() follows it, and returns the value unchanged so that a
  // wrapper can trace and return in one expression.
  std::int16_t result(std::int16_t value) {
    if (file_ != nullptr) line_ += " -> " + std::to_string(value);
    end();
    return value;
  }

 private:
  std::FILE* file_;
  std::string line_;
};

}  // namespace

// The library call is the argument of result(), so it has finished before the line is written,
// although the TraceLine is constructed first.
std::int16_t gfxDetectAdapter(Display& d) { return TraceLine(d, "gfxDetectAdapter").result(lib::detectAdapter(d)); }

std::int16_t gfxVideoMemoryKb(Display& d) { return TraceLine(d, "gfxVideoMemoryKb").result(lib::videoMemoryKb(d)); }

std::int16_t gfxGetVideoMode(Display& d) { return TraceLine(d, "gfxGetVideoMode").result(lib::getVideoMode(d)); }

// The operation runs before its line is built, so a call that does not return leaves no line.
void gfxSetVideoMode(Display& d, std::int16_t mode) {
  lib::setVideoMode(d, mode);
  TraceLine(d, "gfxSetVideoMode").number(mode).end();
}

std::int16_t gfxSetMode640x480(Display& d) { return TraceLine(d, "gfxSetMode640x480").result(lib::setMode640x480(d)); }

// Only the name is traced, so calls with different fonts give identical lines.
void gfxSetFont(Display& d, const FontRecord& font) {
  lib::setFont(d, font);
  TraceLine(d, "gfxSetFont").end();
}

void gfxDrawString(Display& d, std::int16_t mode, std::int16_t fg, std::int16_t bg, const char* text, std::int16_t x,
                   std::int16_t y) {
  lib::drawString(d, mode, fg, bg, text, x, y);
  TraceLine(d, "gfxDrawString").number(mode).number(fg).number(bg).text(text).number(x).number(y).end();
}

void gfxFillBox(Display& d, std::int16_t mode, std::int16_t colour, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                std::int16_t y2) {
  lib::fillBox(d, mode, colour, x1, y1, x2, y2);
  TraceLine(d, "gfxFillBox").number(mode).number(colour).number(x1).number(y1).number(x2).number(y2).end();
}

void gfxFillScreen(Display& d, std::int16_t colour) {
  lib::fillScreen(d, colour);
  TraceLine(d, "gfxFillScreen").number(colour).end();
}

// The result waits in a local while the range is added to the line: first 0 and last 255 give ` 0
// 255`, then the arrow and the result.
std::int16_t gfxSetPalette(Display& d, const Palette& palette, std::int16_t first, std::int16_t last) {
  const std::int16_t result = lib::setPalette(d, palette, first, last);
  return TraceLine(d, "gfxSetPalette").number(first).number(last).result(result);
}

std::int16_t gfxGetPalette(Display& d, Palette& palette, std::int16_t first, std::int16_t last) {
  const std::int16_t result = lib::getPalette(d, palette, first, last);
  return TraceLine(d, "gfxGetPalette").number(first).number(last).result(result);
}

void gfxFadePalette(Display& d, const Palette& palette, std::int16_t first, std::int16_t last, std::int16_t speed) {
  lib::fadePalette(d, palette, first, last, speed);
  TraceLine(d, "gfxFadePalette").number(first).number(last).number(speed).end();
}

std::int16_t gfxPcxInfo(Display& d, const char* file, std::int16_t& xSize, std::int16_t& ySize, std::int16_t& colours,
                        Palette& palette) {
  const std::int16_t result = lib::pcxInfo(d, file, xSize, ySize, colours, palette);
  return TraceLine(d, "gfxPcxInfo").text(file).result(result);
}

std::int16_t gfxPcxPut(Display& d, std::int16_t mode, std::int16_t x, std::int16_t y, const char* file) {
  const std::int16_t result = lib::pcxPut(d, mode, x, y, file);
  return TraceLine(d, "gfxPcxPut").number(mode).number(x).number(y).text(file).result(result);
}

std::int16_t ptrDetect(Display& d) { return TraceLine(d, "ptrDetect").result(lib::ptrDetect(d)); }

std::int16_t ptrEnable(Display& d) { return TraceLine(d, "ptrEnable").result(lib::ptrEnable(d)); }

void ptrDisable(Display& d) {
  lib::ptrDisable(d);
  TraceLine(d, "ptrDisable").end();
}

void ptrSetImage(Display& d, const PointerImage& image) {
  lib::ptrSetImage(d, image);
  TraceLine(d, "ptrSetImage").end();
}

void ptrSetSensitivity(Display& d, std::int16_t horizontal, std::int16_t vertical, std::int16_t threshold) {
  lib::ptrSetSensitivity(d, horizontal, vertical, threshold);
  TraceLine(d, "ptrSetSensitivity").number(horizontal).number(vertical).number(threshold).end();
}

void ptrShow(Display& d) {
  lib::ptrShow(d);
  TraceLine(d, "ptrShow").end();
}

void ptrHide(Display& d) {
  lib::ptrHide(d);
  TraceLine(d, "ptrHide").end();
}

// Signs are kept: a move to (-1, 5) gives `ptrMoveTo -1 5`.
void ptrMoveTo(Display& d, std::int16_t x, std::int16_t y) {
  lib::ptrMoveTo(d, x, y);
  TraceLine(d, "ptrMoveTo").number(x).number(y).end();
}

}  // namespace gfx
