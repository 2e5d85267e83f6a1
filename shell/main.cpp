// solmirada: the reader of the SOLMIRADA magazine in the current directory.
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "gfx/platform.h"
#include "pages/viewer_state.h"
#include "shell/options.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  // Before anything else, so that Ctrl-C cannot end the reader while its window opens.
  gfx::platform::ignoreInterrupt();
  gfx::platform::prepareConsole();
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const shell::CommandLine commandLine = shell::parseCommandLine(args, gfx::platform::standardOutputIsTerminal());

  int status = commandLine.status;
  if (!commandLine.run) {
    std::fputs(commandLine.out.c_str(), stdout);
    std::fputs(commandLine.err.c_str(), stderr);
  } else {
    try {
      status = shell::runReader(commandLine.options);
    } catch (const pages::ProgramExit& exit) {
      // The normal exit path of a failure message: nothing is cleaned up but the streams.
      status = exit.status;
    } catch (const std::exception& error) {
      std::fflush(stdout);
      std::fprintf(stderr, "solmirada: internal error: %s\n", error.what());
      status = 3;
    }
  }
  std::fflush(stdout);
  gfx::platform::finishConsole();
  return status;
}
