#include "shell/startup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "gfx/backends/headless.h"
#include "gfx/backends/terminal.h"
#include "gfx/backends/window.h"
#include "gfx/console.h"
#include "gfx/platform.h"
#include "pages/pages.h"
#include "shell/input_loop.h"
#include "shell/script.h"

namespace shell {

namespace {

// '#' outline (colour 0), 'o' inside (colour 1), '.' transparent.
constexpr std::string_view kPointerRows[gfx::kPointerHeight] = {
    "##..............", "#o#.............", "#oo#............", "#ooo#...........", "#oooo#..........",
    "#ooooo#.........", "#oooooo#........", "#ooooooo#.......", "#oo#oo###.......", "#####oo#........",
    ".....###........", "................", "................", "................", "................",
    "................", "................", "................", "................", "................",
    "................", "................", "................", "................",
};

constexpr gfx::PointerImage makePointerImage() {
  gfx::PointerImage image{};
  image[0] = 1;  // hotspot x: the first inside pixel
  image[1] = 1;  // hotspot y
  for (int row = 0; row < gfx::kPointerHeight; ++row) {
    for (int column = 0; column < gfx::kPointerWidth; ++column) {
      const char pixel = kPointerRows[row][column];
      image[2 + row * gfx::kPointerWidth + column] = pixel == '#' ? 0 : pixel == 'o' ? 1 : 255;
    }
  }
  return image;
}

constexpr gfx::PointerImage kPointerImage = makePointerImage();

void writeOut(const char* text) { std::fputs(text, stdout); }

std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// --page: the page opened as if the reader had chosen the contents page's link to it (when
// it has one) and pressed Enter, so that going back returns to the contents with that link
// chosen. The highlight is not redrawn: the page change fades it out at once.
void followFromContents(pages::ViewerState& state, std::int16_t page) {
  for (int item = 0; item < pages::kItems; ++item) {
    const std::int16_t link = state.page.links[static_cast<std::size_t>(item)];
    if (link != 0 && (link == page || (link == -1 && page == 0))) {
      state.selection = static_cast<std::int16_t>(item + 1);
      break;
    }
  }
  state.currentPage = page;
  state.arrival = pages::kArrivalEnter;
  state.restoreSelection = -1;
  pages::showPage(state);
}

// The pages of SLD.DAT's table as the reader counts them (entry 3's size over the record
// size); none when the archive cannot be opened, which start-up then reports itself.
std::optional<int> pageTableSize() {
  archive::Archive probe;
  if (!probe.open(kArchiveFile)) return std::nullopt;
  const std::int32_t size = archive::entrySize(probe, archive::kPageTableEntry);
  return size <= 0 ? 0 : std::min(size / pages::kPageRecordSize, 32768);
}

}  // namespace

void runStartupAndShutdown(pages::ViewerState& state, std::optional<std::int16_t> startPage) {
  gfx::Display& display = *state.display;

  // Ctrl-C and Ctrl-Break are ignored from the program's first instruction (main).
  // The console's direct-video output has no counterpart here: the closing screen is
  // always stored straight into the text console.

  // The environment, with its messages on standard output.
  if (gfx::gfxDetectAdapter(display) == 0) {
    pages::failWithMessage(
        "Did you ever heard about a standart called \"VESA\" ? :)\n"
        "At least, try with a driver like UNIVESA...\n");
  }
  if (gfx::ptrDetect(display) != 0) {
    state.mousePresent = true;
  } else {
    writeOut("No mouse ?\n");
  }
  writeOut(kBanner);
  if (gfx::gfxVideoMemoryKb(display) < 512) pages::failWithMessage("Arg! You don't have a 512kb VGA card :(\n");
  // The archive, and the background picture as IMAGE.PCX, still in text mode.
  switch (pages::openMagazine(state, kArchiveFile, pages::kBackgroundFile)) {
    case pages::OpenResult::kArchiveUnreadable: pages::failWithMessage("Enable to read SLD.DAT! :(\n");
    case pages::OpenResult::kCannotWrite: pages::failWithMessage(pages::kCannotWriteMessage);
    case pages::OpenResult::kOpened: break;
  }

  // Graphics mode, font and the background's palette; the screen black, the picture drawn.
  const std::int16_t savedVideoMode = gfx::gfxGetVideoMode(display);
  pages::setUpScreen(state, pages::kBackgroundFile);
  gfx::gfxFadePalette(display, state.mainPalette, 0, 255, -128);
  pages::drawPicture(display, pages::kBackgroundFile);

  // The pointer, drawn at (319, 239) while everything is still black.
  if (state.mousePresent) {
    gfx::ptrEnable(display);
    gfx::ptrSetImage(display, kPointerImage);
    gfx::ptrSetSensitivity(display, 2, 2, 128);
    gfx::ptrShow(display);
  }

  // Fade in, page 0, and the reader's turn.
  gfx::gfxFadePalette(display, state.mainPalette, 0, 255, 5);
  state.currentPage = 0;
  state.restoreSelection = -1;
  pages::showPage(state);
  if (startPage) followFromContents(state, *startPage);
  runInputLoop(state);

  // Back to the text mode the run started in.
  gfx::gfxFadePalette(display, state.mainPalette, 0, 255, -8);
  if (state.mousePresent) gfx::ptrDisable(display);
  gfx::gfxSetVideoMode(display, savedVideoMode);
  std::remove(pages::kBackgroundFile);

  archive::printClosingScreen(archive::readClosingScreen(state.archive), gfx::console(display));
  state.archive.close();
}

namespace {

// Whether the start page the command names is in the archive's page table; a message and
// false when it is not (an archive that cannot be opened is left to start-up to report).
bool startPageInArchive(const Options& options) {
  if (!options.startPage) return true;
  const std::optional<int> pages = pageTableSize();
  if (!pages || *options.startPage < *pages) return true;
  const std::string which = *pages == 0 ? "it has none" : "its pages are 0 to " + std::to_string(*pages - 1);
  std::fprintf(stderr, "solmirada: page %d is not in %s: %s\n%s", *options.startPage, kArchiveFile, which.c_str(),
               usageText().c_str());
  return false;
}

// The input script of the run, when there is one; false with a message when it cannot be read.
bool loadInputScript(const Options& options, std::optional<ScriptInput>& script) {
  if (!options.scriptPath && !options.headless) return true;
  Script commands;
  if (options.scriptPath) {
    std::optional<ScriptError> error;
    commands = loadScript(*options.scriptPath, error);
    if (error) {
      std::fprintf(stderr, "%s\n", formatScriptError(*error).c_str());
      return false;
    }
  }
  // A headless run without a script behaves as one with an empty script.
  script.emplace(std::move(commands));
  return true;
}

// The trace file, when the command asks for one; false with a message when it cannot be written.
bool openTrace(const Options& options, FileHandle& trace) {
  if (!options.tracePath) return true;
  trace.reset(std::fopen(options.tracePath->c_str(), "wb"));  // LF line ends on every system
  if (trace) return true;
  std::fprintf(stderr, "solmirada: cannot write trace file %s: %s\n", options.tracePath->c_str(), std::strerror(errno));
  return false;
}

// The window the run is shown in, or the headless backend; a display that cannot be
// opened makes the run meet no adapter.
std::unique_ptr<gfx::Backend> makeBackend(const Options& options, gfx::DisplayConfig& config) {
  // Without an adapter the run ends at its first test, so no window is opened for it.
  if (options.terminal && !options.noAdapter) {
    gfx::TerminalConfig terminal;
    terminal.mouse = !options.noMouse;
    std::string error;
    std::unique_ptr<gfx::Backend> backend = gfx::makeTerminalBackend(terminal, error);
    if (backend) return backend;
    // As with no display: the run meets no adapter and ends with its message.
    std::fprintf(stderr, "solmirada: no usable terminal: %s\n", oneLine(error).c_str());
    config.adapterPresent = false;
  } else if (!options.headless && !options.noAdapter) {
    gfx::WindowConfig window;
    window.fullscreen = options.fullscreen;
    window.scale = options.scale;
    window.title = std::string(kBanner, std::strlen(kBanner) - 1);
    std::string error;
    std::unique_ptr<gfx::Backend> backend = gfx::makeWindowBackend(window, error);
    if (backend) return backend;
    // No usable display: the run meets no adapter and ends with its message.
    std::fprintf(stderr, "solmirada: no usable display: %s\n", oneLine(error).c_str());
    if (gfx::terminalAtHand()) std::fputs("solmirada: --terminal reads the magazine in this terminal\n", stderr);
    config.adapterPresent = false;
  }
  return gfx::makeHeadlessBackend();
}

}  // namespace

int runReader(const Options& options) {
  // SIGTERM and SIGHUP end the run the orderly way; a second one at once, without leaving
  // the temporary files behind.
  static constexpr const char* kTemporaryFiles[] = {pages::kBackgroundFile, pages::kPictureFile, nullptr};
  gfx::platform::handleTerminationRequests(kTemporaryFiles);

  // Everything that can be wrong with the command's files is found before start-up.
  if (!startPageInArchive(options)) return 2;
  std::optional<ScriptInput> script;
  if (!loadInputScript(options, script)) return 2;
  FileHandle trace(nullptr, &std::fclose);
  if (!openTrace(options, trace)) return 2;

  gfx::DisplayConfig config;
  config.adapterPresent = !options.noAdapter;
  config.mousePresent = !options.noMouse;
  config.videoMemoryKb = options.videoMemoryKb;
  config.keepTextRecord = options.terminal;
  std::unique_ptr<gfx::Backend> backend = makeBackend(options, config);
  const std::unique_ptr<gfx::Display> display = gfx::makeDisplay(config, std::move(backend));
  gfx::setTrace(*display, trace.get());
  if (script) gfx::setInputSource(*display, &*script);

  const auto state = std::make_unique<pages::ViewerState>();
  state->display = display.get();
  runStartupAndShutdown(*state, options.startPage);

  const gfx::TextConsole& console = gfx::console(*display);
  const std::string screen = options.console == ConsoleFormat::kAnsi ? console.renderAnsi() : console.renderText();
  std::fwrite(screen.data(), 1, screen.size(), stdout);
  return 0;
}

}  // namespace shell
