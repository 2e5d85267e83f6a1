// Input scripts: keys, mouse motion, buttons and screenshots, one command per line,
// delivered to the display at its input polls as a user at the keyboard would.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/gfx.h"

namespace shell {

enum class ScriptAction : std::uint8_t {
  kKey,          // an ordinary key: `value` is its character
  kExtendedKey,  // an extended key: 0, then `value` as its scan code
  kMove,         // the pointer to (x, y)
  kPress,        // the button whose bit is `value` goes down
  kRelease,      // the button whose bit is `value` goes up
  kShot,         // the screen to the file of the script's next shot
};

// One command in six bytes, so that a script of a million commands stays small. A shot's
// file name and line live in the script's list of shots instead.
struct ScriptCommand {
  ScriptAction action = ScriptAction::kKey;
  std::uint8_t value = 0;
  // A position of `move` limited to 16 bits: the library limits it to the screen anyway.
  std::int16_t x = 0;
  std::int16_t y = 0;

  gfx::PointerButton button() const { return static_cast<gfx::PointerButton>(value); }
};

struct ScriptShot {
  int line = 0;  // where it stands in the script, for messages
  std::string file;
};

struct Script {
  std::vector<ScriptCommand> commands;
  std::vector<ScriptShot> shots;  // one for each kShot command, in the same order
};

struct ScriptError {
  int line = 0;  // 0: the file as a whole
  std::string message;
};

// Parses a whole script; on the first bad line gives no commands and sets `error`.
Script parseScript(std::string_view text, std::optional<ScriptError>& error);
// Reads and parses the file at `path`, a piece at a time: the text is never held whole.
Script loadScript(const std::string& path, std::optional<ScriptError>& error);
// "script:LINE: message", or "script: message" for the file as a whole.
std::string formatScriptError(const ScriptError& error);

// Feeds a parsed script to the display. A command takes effect at an input poll once the
// one before has been taken in: no key of the script is still waiting, and after a pointer
// command the pointer status has been read since. At most one command per poll. When the
// last command has been taken in, every button is released and the host asks to quit.
class ScriptInput : public gfx::InputSource {
 public:
  // Problems met while running (a screenshot that cannot be written) go to `messages`.
  explicit ScriptInput(Script script, std::FILE* messages = stderr);
  void onPoll(gfx::Display& display) override;

  std::size_t delivered() const { return next_; }

 private:
  bool previousTakenIn(const gfx::Display& display) const;
  void deliver(gfx::Display& display, const ScriptCommand& command);

  enum class Waiting { kNothing, kKeyBuffer, kPointerRead };

  Script script_;
  std::FILE* messages_;
  std::size_t next_ = 0;
  std::size_t nextShot_ = 0;
  Waiting waiting_ = Waiting::kNothing;
  std::uint64_t pointerReadsAtDelivery_ = 0;
  bool finished_ = false;
};

}  // namespace shell
