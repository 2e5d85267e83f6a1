// The whole reader, headless, on any SLD.DAT with any input script: start-up, the input
// loop, picture pages and shutdown, in process. Every orderly end leaves neither
// temporary picture file behind.
// Input: flags (bit 0: no mouse; bits 1 and 2 both set: 511 KB of video memory), the
// script's length (LE16), the script's text, then the whole SLD.DAT. Lines of the script
// that do not parse, or are too long for any command, are left out, so that one bad line
// does not waste the input; the run is bounded by the number of commands and of lines read.
#include <signal.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "gfx/backends/headless.h"
#include "pages/pages.h"
#include "pages/viewer_state.h"
#include "shell/script.h"
#include "shell/startup.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kHeader = 3;
constexpr std::size_t kMaxCommands = 400;
// Lines that do not parse cost a message each: past this many, the rest of the script is
// left out, so that a page of junk does not take the run's time from the reader.
constexpr int kMaxLines = 500;
// No command needs more than a few dozen bytes. A longer line is left out unparsed (it still
// counts against kMaxLines): junk of thousands of bytes would spend its whole length on being
// split and quoted in a message, and the parser's long lines are tested on their own.
constexpr std::size_t kMaxLineLength = 64;
constexpr const char* kShot = "shot.png";

shell::Script commandsOf(std::string_view text) {
  shell::Script script;
  for (int lines = 0; !text.empty() && script.commands.size() < kMaxCommands && lines < kMaxLines; ++lines) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.size() > kMaxLineLength) continue;
    std::optional<shell::ScriptError> error;
    const shell::Script parsed = shell::parseScript(line, error);
    for (const shell::ScriptCommand& command : parsed.commands) {
      if (command.action == shell::ScriptAction::kShot) {
        // Screenshots go to one file of the private folder, and one per run is plenty.
        if (!script.shots.empty()) continue;
        script.shots.push_back({1, kShot});
      }
      script.commands.push_back(command);
    }
  }
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::enterPrivateFolder("fuzz_reader", argc, argv);
  fuzzing::silenceStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return -1;
  const std::span<const std::uint8_t> input(data, size);
  const bool mouse = (data[0] & 1) == 0;
  const bool smallCard = (data[0] & 6) == 6;
  const std::size_t scriptLength =
      std::min<std::size_t>(static_cast<std::uint16_t>(archive::loadLE16(input, 1)), size - kHeader);
  const std::string_view scriptText(reinterpret_cast<const char*>(data + kHeader), scriptLength);
  shell::ScriptInput script(commandsOf(scriptText));
  fuzzing::writeFile(shell::kArchiveFile, input.subspan(kHeader + scriptLength));
  fuzzing::removeFile(pages::kBackgroundFile);
  fuzzing::removeFile(pages::kPictureFile);

  gfx::DisplayConfig config;
  config.mousePresent = mouse;
  config.videoMemoryKb = smallCard ? 511 : 1024;
  // One display for the process, made new for every run without mapping fresh memory.
  static const auto display = gfx::makeDisplay(config, gfx::makeHeadlessBackend());
  gfx::resetDisplay(*display, config);
  gfx::setInputSource(*display, &script);
  const auto state = std::make_unique<pages::ViewerState>();
  state->display = display.get();

  // The reader ignores Ctrl-C for its whole run; the fuzzer keeps its own handler (on
  // Windows, where there is no fuzzer, the replay needs none).
#ifndef _WIN32
  struct sigaction fuzzerInterrupt {};
  sigaction(SIGINT, nullptr, &fuzzerInterrupt);
#endif
  std::optional<int> failure;
  try {
    shell::runStartupAndShutdown(*state);
  } catch (const pages::ProgramExit& exit) {
    failure = exit.status;
  }
#ifndef _WIN32
  sigaction(SIGINT, &fuzzerInterrupt, nullptr);
#endif

  if (smallCard) {
    FUZZ_CHECK(failure == 1, "a 511 KB card did not end the run with status 1");
    FUZZ_CHECK(!fuzzing::fileExists(pages::kBackgroundFile), "the memory test left IMAGE.PCX");
    return 0;
  }
  FUZZ_CHECK(!failure, "the run failed with status " + std::to_string(failure.value_or(0)) +
                           " although every file could be written");
  FUZZ_CHECK(!fuzzing::fileExists(pages::kBackgroundFile), "IMAGE.PCX left after an orderly end");
  FUZZ_CHECK(!fuzzing::fileExists(pages::kPictureFile), "PCX.PCX left after an orderly end");
  FUZZ_CHECK(!gfx::inGraphicsMode(*display), "the run ended in graphics mode");
  FUZZ_CHECK(!state->archive.isOpen(), "the archive is still open");
  return 0;
}
