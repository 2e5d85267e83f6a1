#pragma once

#include <memory>
#include <string>

#include "gfx/gfx.h"

namespace gfx {

struct TerminalConfig {
  bool mouse = true;  // report the mouse; false leaves the terminal's own selection alone
};

// The reader in the terminal of standard input and output: the text the display holds
// as characters, everything else as coloured half blocks. The display must keep its text
// record (DisplayConfig::keepTextRecord). Null with `error` set when there is no terminal.
std::unique_ptr<Backend> makeTerminalBackend(const TerminalConfig& config, std::string& error);
// Whether the terminal backend could read here: the build has it, and standard input and
// output are a terminal.
bool terminalAtHand();

}  // namespace gfx
