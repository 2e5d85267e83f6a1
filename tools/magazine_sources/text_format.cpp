/*
 * Cuts source text into lines, a line into tokens and a word into a number, and turns page bytes
 * into quoted strings and back. LineReader does the line splitting, and splitLines collects its
 * results; both hand out views into the caller's text, which must outlive them, while tokens own
 * copies. tokenize passes a quoted string to readQuoted, which undoes the escapes that
 * appendQuoted writes. A malformed string throws SourceError with the caller's file and line, but
 * parseNumber only returns false.
 */
#include "tools/magazine_sources/text_format.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "gfx/text.h"

namespace sldtool {

std::string SourceError::text() const { return file + ":" + std::to_string(line) + ": " + message; }

LineReader::LineReader(std::string_view text) : text_(text) {
  // An editor may begin a UTF-8 file with a byte order mark.
  if (text_.starts_with("\xEF\xBB\xBF")) start_ = 3;
}

// A final line end adds no empty line: "a\n" gives one line, "a\n\n" gives "a" and an empty one.
bool LineReader::next(std::string_view& line) {
  if (start_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', start_);
  if (end == std::string_view::npos) end = text_.size();
  line = text_.substr(start_, end - start_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // Without a last '\n' this lands one past the size, so the test at the top must be >=, not ==.
  start_ = end + 1;
  ++number_;
  return true;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  LineReader reader(text);
  for (std::string_view line; reader.next(line);) lines.push_back(line);
  return lines;
}

namespace {

// Each byte as a quoted string writes it.
const std::array<std::string, 256>& quotedByteTexts() {
  // Built on the first call and then shared, so quoting a byte is only a table lookup.
  static const std::array<std::string, 256> kTexts = [] {
    std::array<std::string, 256> texts;
    for (int value = 0; value < 256; ++value) {
      const auto b = static_cast<std::uint8_t>(value);
      std::string& text = texts[b];
      if (b == '"' || b == '\\') {
        text = {'\\', static_cast<char>(b)};
      } else if (b >= 0x20 && b < 0x7F) {
        text = {static_cast<char>(b)};
      } else if (b >= 0x80 && gfx::cp437ToUnicode(b) != 0xA0) {  // a no-break space would not show
        text = gfx::cp437ToUtf8(b);
      } else {
        // Left for this branch are control bytes, 0x7F, and the byte whose character is the
        // no-break space.
        gfx::appendHexByte(text, b);
      }
    }
    return texts;
  }();
  return kTexts;
}

}  // namespace

void appendQuoted(std::string& out, std::span<const std::uint8_t> bytes) {
  // The escape is the upper bound, since a code page 437 character takes at most three bytes in
  // UTF-8; the 2 below is for the quotes.
  constexpr std::size_t kLongestByte = 4;  // \xHH
  const auto& texts = quotedByteTexts();
  out.reserve(out.size() + kLongestByte * bytes.size() + 2);
  out += '"';
  for (const std::uint8_t b : bytes) out += texts[b];
  out += '"';
}

std::string quoteBytes(std::span<const std::uint8_t> bytes) {
  std::string out;
  appendQuoted(out, bytes);
  return out;
}

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string describeChar(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// Reads the string that starts at the '"' at `at`, up to and past its closing '"'.
std::vector<std::uint8_t> readQuoted(std::string_view line, std::size_t& at, const std::string& file, int lineNumber) {
  // Always throws, so the code after a call to it never runs with bad input.
  auto fail = [&](const std::string& message) { throw SourceError{file, lineNumber, message}; };
  std::vector<std::uint8_t> bytes;
  ++at;
  bytes.reserve(line.size() - at);  // a string has no more bytes than the rest of its line
  while (at < line.size()) {
    const char d = line[at];
    if (d == '"') {
      ++at;
      return bytes;
    }
    if (d == '\\') {
      if (at + 1 >= line.size()) fail("a string ends in a lone \\");
      const char e = line[at + 1];
      if (e == '\\' || e == '"') {
        bytes.push_back(static_cast<std::uint8_t>(e));
        at += 2;
      } else if (e == 'x' && at + 3 < line.size() && hexDigit(line[at + 2]) >= 0 && hexDigit(line[at + 3]) >= 0) {
        // For \x4A the digits are 4 and 10, giving 4 * 16 + 10 = 74.
        bytes.push_back(static_cast<std::uint8_t>(hexDigit(line[at + 2]) * 16 + hexDigit(line[at + 3])));
        at += 4;
      } else if (e == 'x') {
        fail("\\x needs two hex digits");
      } else {
        fail(std::string("unknown escape \\") + e + " (use \\\\, \\\" or \\xHH)");
      }
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(d);
    if (byte < 0x80) {
      bytes.push_back(byte);
      ++at;
      continue;
    }
    char32_t ch = 0;
    // decodeUtf8 has to move `at` past the character, as nothing else in this branch does.
    if (!gfx::decodeUtf8(line, at, ch)) fail("a string holds bytes that are not UTF-8");
    const int mapped = gfx::unicodeToCp437(ch);
    if (mapped < 0) fail("the character " + describeChar(ch) + " is not in code page 437 (write its byte as \\xHH)");
    bytes.push_back(static_cast<std::uint8_t>(mapped));
  }
  fail("a string is not closed with \"");
  return bytes;
}

}  // namespace

std::vector<Token> tokenize(std::string_view line, const std::string& file, int lineNumber) {
  std::vector<Token> tokens;
  std::size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (c == ' ' || c == '\t') {
      ++at;
      continue;
    }
    // Only reached between tokens, so a#b stays one word and a '#' inside quotes is an ordinary
    // byte.
    if (c == '#') break;
    if (tokens.empty()) tokens.reserve(3);  // most lines are a key and one or two values
    Token token;
    if (c != '"') {
      const std::size_t start = at;
      while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
      token.text = line.substr(start, at - start);
      tokens.push_back(std::move(token));
      continue;
    }
    token.quoted = true;
    token.bytes = readQuoted(line, at, file, lineNumber);
    // Refuses "a"b, and also a comment that touches the closing quote.
    if (at < line.size() && line[at] != ' ' && line[at] != '\t') {
      throw SourceError{file, lineNumber, "a string must be followed by a blank"};
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// `value` is written only on success. The whole text must be used, so "12a" fails, as does a
// number too large for long.
bool parseNumber(std::string_view text, long min, long max, long& value) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars accepts '-' but not '+', so the plus is removed by hand; without this test "+-5"
    // would pass as -5.
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  long parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < min || parsed > max) return false;
  value = parsed;
  return true;
}

}  // namespace sldtool
