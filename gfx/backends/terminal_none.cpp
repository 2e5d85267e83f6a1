// A build without the terminal backend (Windows, the browser).
#include "gfx/backends/terminal.h"

namespace gfx {

std::unique_ptr<Backend> makeTerminalBackend(const TerminalConfig&, std::string& error) {
  error = "this build has no terminal backend";
  return nullptr;
}

bool terminalAtHand() { return false; }

}  // namespace gfx
