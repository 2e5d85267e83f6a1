// The small text conventions shared by the source files of a magazine: line splitting,
// tokens, numbers, and strings of page bytes written through code page 437.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sldtool {

// A problem in a source file, reported as "FILE:LINE: message".
struct SourceError {
  std::string file;
  int line = 0;
  std::string message;
  std::string text() const;
};

// The lines of a text file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> splitLines(std::string_view text);

// The same lines one at a time, for a reader that goes through them once.
class LineReader {
 public:
  explicit LineReader(std::string_view text);
  // The next line, or false after the last one.
  bool next(std::string_view& line);
  // The number of the line `next` gave last: after the end, the number of lines.
  int number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t start_ = 0;
  int number_ = 0;
};

// Page bytes as a quoted string: printable ASCII as it is (with \" and \\), bytes 128 to
// 255 as their code page 437 characters, every other byte as \xHH.
std::string quoteBytes(std::span<const std::uint8_t> bytes);
void appendQuoted(std::string& out, std::span<const std::uint8_t> bytes);

// A word, or a quoted string decoded to bytes.
struct Token {
  std::string text;
  bool quoted = false;
  std::vector<std::uint8_t> bytes;
};
// Splits a line into tokens separated by blanks; "#" at the start of a token begins a
// comment. Throws SourceError (with `file` and `line`) for a malformed string.
std::vector<Token> tokenize(std::string_view line, const std::string& file, int lineNumber);

// A decimal number in [min, max], with an optional sign; false otherwise.
bool parseNumber(std::string_view text, long min, long max, long& value);

}  // namespace sldtool
