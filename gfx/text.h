// Text as the PC and the host write it: code page 437 (the PC's character set, which a
// magazine's bytes follow), UTF-8 (what a terminal, a file or a web page takes), and
// bytes quoted as \xHH where they would not show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gfx {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// ---- UTF-8 ----

// Appends `c` as UTF-8. A value that is no character (a surrogate, or above U+10FFFF) is
// written as U+FFFD, so that what is written is always well-formed.
void appendUtf8(std::string& out, char32_t c);
// Decodes one character at `at` and moves `at` past it. False, with `at` unchanged, at
// the end and for a malformed sequence: a stray continuation or invalid lead byte, a
// sequence cut short, an overlong form, a surrogate, or a value above U+10FFFF.
bool decodeUtf8(std::string_view text, std::size_t& at, char32_t& c);

// ---- Code page 437 ----

// The character the PC shows for `byte` as UTF-8: printable ASCII as itself, the control
// bytes 1 to 31 and 127 as the PC's symbols for them, 0 as a space.
const char* cp437ToUtf8(std::uint8_t byte);
// The same as one Unicode character; 0 for the byte 0, which shows blank but has no
// character of its own (the space is 32's).
char32_t cp437ToUnicode(std::uint8_t byte);
// The byte that shows `c` (the control symbols included), or -1 when none does.
int unicodeToCp437(char32_t c);
// Bytes read as code page 437, each written as the character the PC shows for it
// (cp437ToUtf8): never a raw control byte.
void appendUtf8FromCp437(std::string& out, std::string_view bytes);
std::string utf8FromCp437(std::string_view bytes);

// ---- Quoting ----

// "\xHH", upper-case hex.
void appendHexByte(std::string& out, std::uint8_t byte);
// `bytes` with every byte outside printable ASCII (32..126), and every byte listed in
// `alsoEscaped`, written as \xHH.
void appendEscaped(std::string& out, std::string_view bytes, std::string_view alsoEscaped = {});

}  // namespace gfx
