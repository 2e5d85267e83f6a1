// The call trace: one flushed line per library operation.
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/gfx/gfx_fixture.h"
#include "tests/support/pointer_motion.h"

namespace {

using namespace gfx;

// Gives each test a headless display whose trace goes to a real file. The file is written through
// one handle and read back through another, so a line still sitting in the stdio buffer is not
// seen and the test fails.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.file("trace.txt");
    file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    display = makeDisplay({}, makeHeadlessBackend());
    setTrace(*display, file);
  }
  // TearDown runs before the fixture's members are destroyed, so the file is closed by the time
  // `dir` goes.
  void TearDown() override { std::fclose(file); }
  // What is in the file now, without closing it.
  std::string written() const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  gfxtest::TempDir dir;
  std::string path;
  std::FILE* file = nullptr;
  std::unique_ptr<Display> display;
};

// One operation and the exact line it must leave, without the newline, which the test adds.
struct TraceCase {
  std::function<void(Display&)> call;
  std::string line;
};

// A file name as the trace writes it: a backslash (in Windows paths) as \x5C.
std::string traced(const std::string& name) {
  // Just the backslash is translated, so C:\t becomes C:\x5Ct. A temporary path holding another
  // byte that the trace escapes, such as a quote, would not match.
  std::string text;
  for (const char c : name) text += c == '\\' ? std::string("\\x5C") : std::string(1, c);
  return text;
}

TEST_F(TraceTest, EachOperationWritesItsLineAtOnce) {
  Display& d = *display;
  Palette palette{};
  FontRecord font{};
  PointerImage image{};
  std::int16_t a = 0, b = 0, c = 0;
  // Ten zero bytes are too few for a PCX header, which takes 128, so gfxPcxPut finds the file but
  // returns 0.
  const std::string pcx = dir.write("IMAGE.PCX", std::vector<std::uint8_t>(10, 0));
  // The cases run in order on one display and depend on it: the video mode is read as 3 before
  // gfxSetMode640x480 runs, and the pointer is detected and enabled before it is shown or moved.
  // Arguments are expected as passed, so ptrMoveTo shows -5 900 although that lies off the screen.
  const TraceCase cases[] = {
      {[](Display& x) { gfxDetectAdapter(x); }, "gfxDetectAdapter -> 16"},
      {[](Display& x) { gfxVideoMemoryKb(x); }, "gfxVideoMemoryKb -> 1024"},
      {[](Display& x) { gfxGetVideoMode(x); }, "gfxGetVideoMode -> 3"},
      {[](Display& x) { gfxSetMode640x480(x); }, "gfxSetMode640x480 -> 1"},
      {[&](Display& x) { gfxSetFont(x, font); }, "gfxSetFont"},
      {[&](Display& x) { gfxSetPalette(x, palette, 0, 255); }, "gfxSetPalette 0 255 -> 1"},
      {[&](Display& x) { gfxSetPalette(x, palette, 5, 4); }, "gfxSetPalette 5 4 -> 0"},
      {[&](Display& x) { gfxGetPalette(x, palette, 2, 4); }, "gfxGetPalette 2 4 -> 1"},
      {[&](Display& x) { gfxFadePalette(x, palette, 0, 255, -128); }, "gfxFadePalette 0 255 -128"},
      {[](Display& x) { gfxFillBox(x, 1, 0, 0, 100, 640, 390); }, "gfxFillBox 1 0 0 100 640 390"},
      {[](Display& x) { gfxFillBox(x, 1, -2, -32768, 32767, 0, 0); }, "gfxFillBox 1 -2 -32768 32767 0 0"},
      {[](Display& x) { gfxFillScreen(x, 7); }, "gfxFillScreen 7"},
      {[](Display& x) { gfxDrawString(x, 1, 4, 0, "Contents", 0, 100); }, "gfxDrawString 1 4 0 \"Contents\" 0 100"},
      {[](Display& x) { gfxDrawString(x, 1, 2, 0, "", -8, 479); }, "gfxDrawString 1 2 0 \"\" -8 479"},
      {[](Display& x) { gfxDrawString(x, 1, 2, 0, "say \"hi\" \\ \x01\x7F\x80\xFF~ ", 0, 0); },
       "gfxDrawString 1 2 0 \"say \\x22hi\\x22 \\x5C \\x01\\x7F\\x80\\xFF~ \" 0 0"},
      {[&](Display& x) { gfxPcxInfo(x, "IMAGE.PCX", a, b, c, palette); }, "gfxPcxInfo \"IMAGE.PCX\" -> 0"},
      {[&](Display& x) { gfxPcxPut(x, 1, 0, 0, pcx.c_str()); }, "gfxPcxPut 1 0 0 \"" + traced(pcx) + "\" -> 0"},
      {[](Display& x) { ptrDetect(x); }, "ptrDetect -> 1"},
      {[](Display& x) { ptrEnable(x); }, "ptrEnable -> 1"},
      {[&](Display& x) { ptrSetImage(x, image); }, "ptrSetImage"},
      {[](Display& x) { ptrSetSensitivity(x, 2, 2, 128); }, "ptrSetSensitivity 2 2 128"},
      {[](Display& x) { ptrShow(x); }, "ptrShow"},
      {[](Display& x) { ptrMoveTo(x, -5, 900); }, "ptrMoveTo -5 900"},
      {[](Display& x) { ptrHide(x); }, "ptrHide"},
      {[](Display& x) { ptrDisable(x); }, "ptrDisable"},
      {[](Display& x) { gfxSetVideoMode(x, 3); }, "gfxSetVideoMode 3"},
  };
  std::string expected;
  for (const TraceCase& c : cases) {
    c.call(d);
    expected += c.line + "\n";
    // The whole file is compared after every call, which catches a late line, a missing one and an
    // extra one. The check is fatal because after one mismatch all the later comparisons would
    // fail too.
    ASSERT_EQ(written(), expected);
  }
}

TEST_F(TraceTest, HostAndConsoleCallsAreNotTraced) {
  Display& d = *display;
  gfxDetectAdapter(d);
  ptrDetect(d);
  ptrEnable(d);
  // The baseline is taken after three traced calls, so the comparison is against a file that
  // already has lines in it.
  const std::string before = written();
  std::int16_t x, y, b;
  ptrStatus(d, x, y, b);
  keyWaiting(d);
  // The key is supplied before readKey asks for one.
  hostKey(d, 'a');
  readKey(d);
  hostPointerTo(d, 1, 1);
  fixtures::hostPointerMotion(d, 5, 5);
  hostButton(d, kButtonLeft, true);
  console(d).putChar('x');
  takeFrameChanged(d);
  EXPECT_EQ(written(), before);
  // A null file turns tracing off. gfxFillScreen does write a line while a trace is set, so the
  // unchanged file shows that the switch took effect.
  setTrace(d, nullptr);
  gfxFillScreen(d, 1);
  EXPECT_EQ(written(), before);
}

}  // namespace
