#include "shell/script.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>

#include "gfx/keys.h"
#include "gfx/text.h"

namespace shell {

namespace {

// The blanks, as bits of one word: the space, \t, \v, \f and \r. A byte above the space is
// settled by one comparison.
constexpr std::uint64_t kBlanks = 1ULL << ' ' | 1ULL << '\t' | 1ULL << '\v' | 1ULL << '\f' | 1ULL << '\r';

bool isBlank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' && ((kBlanks >> byte) & 1) != 0;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first words of a line: the command word and up to three after it, one more than any
// command takes, so that a line with too many still shows as one.
struct LineWords {
  std::array<std::string_view, 4> words;
  std::size_t count = 0;
};

LineWords splitWords(std::string_view text) {
  LineWords out;
  std::size_t i = 0;
  while (i < text.size() && out.count < out.words.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    if (i > start) out.words[out.count++] = text.substr(start, i - start);
  }
  return out;
}

// The parts of a message, joined.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  std::string out;
  out.reserve(size);
  for (const std::string_view part : parts) out += part;
  return out;
}

// A message: `before`, then `text` quoted, with bytes that would not show written as \xHH,
// then `after`.
std::string quoted(std::string_view before, std::string_view text, std::string_view after = {}) {
  std::string out;
  out.reserve(before.size() + text.size() + after.size() + 2);
  out += before;
  out += '\'';
  gfx::appendEscaped(out, text);
  out += '\'';
  out += after;
  return out;
}

bool parseNumber(std::string_view text, int low, int high, int& value) {
  int parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// A short text built when compiling, for the messages that list the keys `key` names.
struct KeyNameList {
  std::array<char, 80> chars{};
  std::size_t size = 0;
  constexpr void add(std::string_view text) {
    for (const char c : text) chars[size++] = c;
  }
  constexpr std::string_view view() const { return {chars.data(), size}; }
};

// The reader's keys from the key table between `before` and `after`, `separator` between
// two names and `last` before the last one.
constexpr KeyNameList listReaderKeys(std::string_view before, std::string_view separator, std::string_view last,
                                     std::string_view after) {
  std::size_t total = 0;
  for (const gfx::KeyEntry& entry : gfx::kKeyTable) total += entry.readerKey ? 1 : 0;
  KeyNameList list;
  list.add(before);
  std::size_t listed = 0;
  for (const gfx::KeyEntry& entry : gfx::kKeyTable) {
    if (!entry.readerKey) continue;
    if (listed > 0) list.add(listed + 1 == total ? last : separator);
    list.add(entry.name);
    ++listed;
  }
  list.add(after);
  return list;
}

constexpr KeyNameList kKeyTakes = listReaderKeys("one key: key ", "|", "|", "");
constexpr KeyNameList kKeyChoices = listReaderKeys(" (", ", ", " or ", ")");

struct ButtonName {
  std::string_view name;
  gfx::PointerButton button;
};

constexpr ButtonName kButtonNames[] = {
    {"left", gfx::kButtonLeft},
    {"right", gfx::kButtonRight},
    {"middle", gfx::kButtonMiddle},
};

// A line split for its command's parser: the command word, the words after it (as many as
// LineWords holds), and the rest of the line after the command word (a shot's file name may
// hold blanks).
struct CommandWords {
  std::string_view command;
  std::span<const std::string_view> arguments;
  std::string_view rest;
  int line = 0;
};

// Each parser adds the line's commands to the script, or gives the problem.
using CommandParser = std::string (*)(const CommandWords& words, ScriptAction action, Script& out);

std::string parseKey(const CommandWords& words, ScriptAction, Script& out) {
  const gfx::KeyEntry* entry = gfx::findKeyNamed(words.arguments[0]);
  if (entry == nullptr || !entry->readerKey) return quoted("unknown key ", words.arguments[0], kKeyChoices.view());
  const bool extended = entry->key.kind == gfx::KeyKind::kExtended;
  out.commands.push_back({extended ? ScriptAction::kExtendedKey : ScriptAction::kKey, entry->key.code});
  return "";
}

std::string parseChar(const CommandWords& words, ScriptAction, Script& out) {
  const std::string_view c = words.arguments[0];
  if (c == "space") {
    out.commands.push_back({ScriptAction::kKey, ' '});
  } else if (c.size() == 1 && static_cast<unsigned char>(c[0]) > 32 && static_cast<unsigned char>(c[0]) < 127) {
    out.commands.push_back({ScriptAction::kKey, static_cast<std::uint8_t>(c[0])});
  } else {
    return quoted("'char' takes one printable ASCII character, not ", c, " (use 'code N' for others)");
  }
  return "";
}

// `code N` and `ext N`: a key byte or a scan code.
std::string parseKeyByte(const CommandWords& words, ScriptAction action, Script& out) {
  int value = 0;
  if (!parseNumber(words.arguments[0], 0, 255, value)) {
    return quoted(joined({"'", words.command, "' needs a number from 0 to 255, not "}), words.arguments[0]);
  }
  out.commands.push_back({action, static_cast<std::uint8_t>(value)});
  return "";
}

std::string parseMove(const CommandWords& words, ScriptAction, Script& out) {
  // Any position is accepted; the library limits it to the screen.
  constexpr int kLimit = 1'000'000;
  ScriptCommand move{ScriptAction::kMove};
  for (std::size_t i = 0; i < 2; ++i) {
    int value = 0;
    if (!parseNumber(words.arguments[i], -kLimit, kLimit, value)) {
      return quoted(joined({"'", words.command, "' needs whole numbers X Y, not "}), words.arguments[i]);
    }
    // Beyond 16 bits a position is as far off the screen as at the 16-bit limit.
    (i == 0 ? move.x : move.y) = static_cast<std::int16_t>(std::clamp(value, INT16_MIN, INT16_MAX));
  }
  out.commands.push_back(move);
  return "";
}

std::string parseClick(const CommandWords& words, ScriptAction action, Script& out) {
  std::string problem = parseMove(words, action, out);
  if (!problem.empty()) return problem;
  out.commands.push_back({ScriptAction::kPress, static_cast<std::uint8_t>(gfx::kButtonLeft)});
  out.commands.push_back({ScriptAction::kRelease, static_cast<std::uint8_t>(gfx::kButtonLeft)});
  return "";
}

// `press B` and `release B`.
std::string parseButton(const CommandWords& words, ScriptAction action, Script& out) {
  for (const auto& button : kButtonNames) {
    if (words.arguments[0] == button.name) {
      out.commands.push_back({action, static_cast<std::uint8_t>(button.button)});
      return "";
    }
  }
  return quoted("unknown button ", words.arguments[0], " (left, right or middle)");
}

std::string parseShot(const CommandWords& words, ScriptAction, Script& out) {
  out.commands.push_back({ScriptAction::kShot});
  out.shots.push_back({words.line, std::string(trim(words.rest))});
  return "";
}

constexpr std::size_t kRestOfLine = SIZE_MAX;  // one word or more, taken as the rest of the line

struct CommandForm {
  std::string_view name;
  std::size_t argumentCount;  // words after the command, or kRestOfLine
  std::string_view takes;     // what a line with the wrong number of words is told
  ScriptAction action;        // the action of parsers that serve more than one command
  CommandParser parse;
};

constexpr CommandForm kCommandForms[] = {
    {"shot", kRestOfLine, "a file name: shot FILE", ScriptAction::kShot, parseShot},
    {"key", 1, kKeyTakes.view(), ScriptAction::kKey, parseKey},
    {"char", 1, "one character: char C (a space is written 'char space')", ScriptAction::kKey, parseChar},
    {"code", 1, "one number: code N", ScriptAction::kKey, parseKeyByte},
    {"ext", 1, "one number: ext N", ScriptAction::kExtendedKey, parseKeyByte},
    {"move", 2, "two numbers: move X Y", ScriptAction::kMove, parseMove},
    {"click", 2, "two numbers: click X Y", ScriptAction::kMove, parseClick},
    {"press", 1, "one button: press left|right|middle", ScriptAction::kPress, parseButton},
    {"release", 1, "one button: release left|right|middle", ScriptAction::kRelease, parseButton},
};

// Parses one non-blank, non-comment line into `out`; gives the problem, or "" when fine.
std::string parseLine(std::string_view line, int lineNumber, Script& out) {
  const LineWords words = splitWords(line);
  CommandWords parts;
  parts.command = words.words[0];
  parts.arguments = std::span(words.words).subspan(1, words.count - 1);
  parts.rest = line.substr(parts.command.size());
  parts.line = lineNumber;
  for (const CommandForm& form : kCommandForms) {
    if (form.name != parts.command) continue;
    const bool countFits =
        form.argumentCount == kRestOfLine ? !parts.arguments.empty() : parts.arguments.size() == form.argumentCount;
    if (!countFits) return joined({"'", form.name, "' takes ", form.takes});
    return form.parse(parts, form.action, out);
  }
  return quoted("unknown command ", parts.command);
}

// Adds the commands of one line of the script (without its '\n'); false, with `error`
// set, for a bad line.
bool addLine(std::string_view rawLine, int lineNumber, Script& script, std::optional<ScriptError>& error) {
  const std::string_view line = trim(rawLine);
  if (line.empty() || line.front() == '#') return true;
  std::string problem = parseLine(line, lineNumber, script);
  if (problem.empty()) return true;
  error = ScriptError{lineNumber, std::move(problem)};
  return false;
}

}  // namespace

Script parseScript(std::string_view text, std::optional<ScriptError>& error) {
  error.reset();
  Script script;
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (!addLine(text.substr(0, end), ++lineNumber, script, error)) return {};
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return script;
}

Script loadScript(const std::string& path, std::optional<ScriptError>& error) {
  error.reset();
  const auto fail = [&](int errorNumber) {
    error = ScriptError{0, "cannot read " + path + ": " + std::strerror(errorNumber)};
    return Script{};
  };
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return fail(errno);
  Script script;
  std::string pending;  // a line begun in an earlier chunk
  int lineNumber = 0;
  std::array<char, 16384> chunk;
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), file.get())) > 0) {
    // After a bad line the file is still read to its end: a read error is reported first.
    std::string_view text(chunk.data(), got);
    while (!error) {
      const std::size_t end = text.find('\n');
      if (end == std::string_view::npos) {
        pending.append(text);
        break;
      }
      if (pending.empty()) {
        addLine(text.substr(0, end), ++lineNumber, script, error);
      } else {
        pending.append(text.substr(0, end));
        addLine(pending, ++lineNumber, script, error);
        pending.clear();
      }
      text.remove_prefix(end + 1);
    }
  }
  if (std::ferror(file.get())) return fail(errno != 0 ? errno : EIO);
  if (!error && !pending.empty()) addLine(pending, ++lineNumber, script, error);
  if (error) return {};
  return script;
}

std::string formatScriptError(const ScriptError& error) {
  if (error.line == 0) return "script: " + error.message;
  return "script:" + std::to_string(error.line) + ": " + error.message;
}

ScriptInput::ScriptInput(Script script, std::FILE* messages) : script_(std::move(script)), messages_(messages) {}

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
  if (next_ == script_.commands.size()) {
    gfx::hostReleaseAllButtons(display);
    gfx::hostRequestQuit(display);
    finished_ = true;
    return;
  }
  deliver(display, script_.commands[next_++]);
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
        gfx::hostButton(display, command.button(), command.action == ScriptAction::kPress);
      }
      pointerReadsAtDelivery_ = gfx::pointerReads(display);
      waiting_ = Waiting::kPointerRead;
      return;
    case ScriptAction::kShot: {
      if (nextShot_ >= script_.shots.size()) return;  // a script built by hand without the shot's file
      const ScriptShot& shot = script_.shots[nextShot_++];
      if (!gfx::writeScreenshot(display, shot.file)) {
        std::fprintf(messages_, "script:%d: cannot write %s\n", shot.line, shot.file.c_str());
        std::fflush(messages_);
      }
      return;
    }
  }
}

}  // namespace shell
