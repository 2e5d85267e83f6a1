#include "shell/script.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

namespace shell {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// Quoted for a message, with bytes that would not show written as \xHH.
std::string shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte <= 126) {
      out += c;
    } else {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out + "'";
}

bool parseNumber(std::string_view text, int low, int high, int& value) {
  int parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

struct KeyName {
  std::string_view name;
  bool extended;
  std::uint8_t code;
};

constexpr KeyName kKeyNames[] = {
    {"esc", false, 27}, {"enter", false, 13}, {"up", true, 72},
    {"down", true, 80}, {"left", true, 75},   {"right", true, 77},
};

bool parseButton(std::string_view word, gfx::PointerButton& button) {
  if (word == "left") {
    button = gfx::kButtonLeft;
  } else if (word == "right") {
    button = gfx::kButtonRight;
  } else if (word == "middle") {
    button = gfx::kButtonMiddle;
  } else {
    return false;
  }
  return true;
}

// Parses one non-blank, non-comment line into `out`; gives the problem, or "" when fine.
std::string parseLine(std::string_view line, int lineNumber, std::vector<ScriptCommand>& out) {
  const std::vector<std::string_view> words = splitWords(line);
  const std::string_view command = words[0];
  const std::size_t argumentCount = words.size() - 1;

  ScriptCommand parsed;
  parsed.line = lineNumber;

  const auto wrongCount = [&](std::string_view form) {
    return "'" + std::string(command) + "' takes " + std::string(form);
  };

  if (command == "shot") {
    // The file name is the rest of the line, so it may hold spaces.
    const std::string_view file = trim(trim(line).substr(command.size()));
    if (file.empty()) return wrongCount("a file name: shot FILE");
    parsed.action = ScriptAction::kShot;
    parsed.file = std::string(file);
    out.push_back(parsed);
    return "";
  }

  if (command == "key") {
    if (argumentCount != 1) return wrongCount("one key: key esc|enter|up|down|left|right");
    for (const auto& key : kKeyNames) {
      if (words[1] == key.name) {
        parsed.action = key.extended ? ScriptAction::kExtendedKey : ScriptAction::kKey;
        parsed.value = key.code;
        out.push_back(parsed);
        return "";
      }
    }
    return "unknown key " + shown(words[1]) + " (esc, enter, up, down, left or right)";
  }

  if (command == "char") {
    if (argumentCount != 1) return wrongCount("one character: char C (a space is written 'char space')");
    const std::string_view c = words[1];
    parsed.action = ScriptAction::kKey;
    if (c == "space") {
      parsed.value = ' ';
    } else if (c.size() == 1 && static_cast<unsigned char>(c[0]) > 32 && static_cast<unsigned char>(c[0]) < 127) {
      parsed.value = static_cast<std::uint8_t>(c[0]);
    } else {
      return "'char' takes one printable ASCII character, not " + shown(c) + " (use 'code N' for others)";
    }
    out.push_back(parsed);
    return "";
  }

  if (command == "code" || command == "ext") {
    if (argumentCount != 1) return wrongCount("one number: " + std::string(command) + " N");
    int value = 0;
    if (!parseNumber(words[1], 0, 255, value)) {
      return "'" + std::string(command) + "' needs a number from 0 to 255, not " + shown(words[1]);
    }
    parsed.action = command == "code" ? ScriptAction::kKey : ScriptAction::kExtendedKey;
    parsed.value = static_cast<std::uint8_t>(value);
    out.push_back(parsed);
    return "";
  }

  if (command == "move" || command == "click") {
    if (argumentCount != 2) return wrongCount("two numbers: " + std::string(command) + " X Y");
    // Any position is accepted; the library limits it to the screen.
    constexpr int kLimit = 1'000'000;
    for (std::size_t i = 1; i <= 2; ++i) {
      int value = 0;
      if (!parseNumber(words[i], -kLimit, kLimit, value)) {
        return "'" + std::string(command) + "' needs whole numbers X Y, not " + shown(words[i]);
      }
      (i == 1 ? parsed.x : parsed.y) = value;
    }
    parsed.action = ScriptAction::kMove;
    out.push_back(parsed);
    if (command == "click") {
      parsed.action = ScriptAction::kPress;
      parsed.button = gfx::kButtonLeft;
      out.push_back(parsed);
      parsed.action = ScriptAction::kRelease;
      out.push_back(parsed);
    }
    return "";
  }

  if (command == "press" || command == "release") {
    if (argumentCount != 1) return wrongCount("one button: " + std::string(command) + " left|right|middle");
    if (!parseButton(words[1], parsed.button)) {
      return "unknown button " + shown(words[1]) + " (left, right or middle)";
    }
    parsed.action = command == "press" ? ScriptAction::kPress : ScriptAction::kRelease;
    out.push_back(parsed);
    return "";
  }

  return "unknown command " + shown(command);
}

}  // namespace

std::vector<ScriptCommand> parseScript(std::string_view text, std::optional<ScriptError>& error) {
  error.reset();
  std::vector<ScriptCommand> commands;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view rawLine = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;

    const std::string_view line = trim(rawLine);
    if (line.empty() || line.front() == '#') continue;
    std::string problem = parseLine(line, lineNumber, commands);
    if (!problem.empty()) {
      error = ScriptError{lineNumber, std::move(problem)};
      return {};
    }
  }
  return commands;
}

std::vector<ScriptCommand> loadScript(const std::string& path, std::optional<ScriptError>& error) {
  const auto fail = [&](int errorNumber) {
    error = ScriptError{0, "cannot read " + path + ": " + std::strerror(errorNumber)};
    return std::vector<ScriptCommand>{};
  };
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return fail(errno);
  std::string text;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) text.append(chunk, got);
  if (std::ferror(file.get())) return fail(errno != 0 ? errno : EIO);
  return parseScript(text, error);
}

std::string formatScriptError(const ScriptError& error) {
  if (error.line == 0) return "script: " + error.message;
  return "script:" + std::to_string(error.line) + ": " + error.message;
}

ScriptInput::ScriptInput(std::vector<ScriptCommand> commands, std::FILE* messages)
    : commands_(std::move(commands)), messages_(messages) {}

bool ScriptInput::previousTakenIn(const gfx::Display& display) const {
  switch (waiting_) {
    case Waiting::kNothing: return true;
    case Waiting::kKeyBuffer:
      // A reader that reads the pointer twice without taking the key is waiting for a
      // button's release: the key stays in the buffer and the script goes on, or the
      // release could never come.
      return gfx::keyBufferEmpty(display) || gfx::pointerReads(display) >= pointerReadsAtDelivery_ + 2;
    case Waiting::kPointerRead: return gfx::pointerReads(display) > pointerReadsAtDelivery_;
  }
  return true;
}

void ScriptInput::onPoll(gfx::Display& display) {
  if (finished_ || !previousTakenIn(display)) return;
  waiting_ = Waiting::kNothing;
  if (next_ == commands_.size()) {
    gfx::hostReleaseAllButtons(display);
    gfx::hostRequestQuit(display);
    finished_ = true;
    return;
  }
  deliver(display, commands_[next_++]);
}

void ScriptInput::deliver(gfx::Display& display, const ScriptCommand& command) {
  switch (command.action) {
    case ScriptAction::kKey:
    case ScriptAction::kExtendedKey:
      if (command.action == ScriptAction::kKey) {
        gfx::hostKey(display, command.value);
      } else {
        gfx::hostExtendedKey(display, command.value);
      }
      pointerReadsAtDelivery_ = gfx::pointerReads(display);
      waiting_ = Waiting::kKeyBuffer;
      return;
    case ScriptAction::kMove:
    case ScriptAction::kPress:
    case ScriptAction::kRelease:
      // Without a pointing device nothing reads the pointer: taken in at once.
      if (!gfx::mouseDetected(display)) return;
      if (command.action == ScriptAction::kMove) {
        gfx::hostPointerTo(display, command.x, command.y);
      } else {
        gfx::hostButton(display, command.button, command.action == ScriptAction::kPress);
      }
      pointerReadsAtDelivery_ = gfx::pointerReads(display);
      waiting_ = Waiting::kPointerRead;
      return;
    case ScriptAction::kShot:
      if (!gfx::writeScreenshot(display, command.file)) {
        std::fprintf(messages_, "script:%d: cannot write %s\n", command.line, command.file.c_str());
        std::fflush(messages_);
      }
      return;
  }
}

}  // namespace shell
