// Code page 437 and UTF-8 in both directions, and \xHH quoting.
#include "gfx/text.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <string>
#include <string_view>

namespace {

// Byte `b` of code page 437 in UTF-8, as the system's own table gives it (the C library's
// IBM437; on Windows, its code page 437).
std::string systemCp437(int b) {
  const char in[1] = {static_cast<char>(b)};
#ifdef _WIN32
  // The input length is given as 1, so MultiByteToWideChar adds no terminating NUL and `units`
  // counts just the converted character. The second conversion takes that count, so `bytes` is the
  // exact UTF-8 length; 0, its failure value, gives an empty string.
  wchar_t wide[2] = {};
  const int units = MultiByteToWideChar(437, 0, in, 1, wide, 2);
  char out[8] = {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, out, sizeof out, nullptr, nullptr);
  return std::string(out, static_cast<std::size_t>(bytes > 0 ? bytes : 0));
#else
  iconv_t convert = iconv_open("UTF-8", "IBM437");
  // iconv_open reports failure as -1 cast to its handle type, not as null. The empty string
  // returned here stops the whole-page test at its ASSERT_FALSE, so a missing converter is not
  // mistaken for a wrong mapping.
  if (convert == reinterpret_cast<iconv_t>(-1)) return {};
  char out[8] = {};
  // iconv moves the pointers and counts it is given, so it works on copies and `out` still marks
  // the start. Its input parameter is not const, hence the cast.
  char* inAt = const_cast<char*>(in);
  char* outAt = out;
  std::size_t inLeft = 1, outLeft = sizeof out;
  // On success outAt stands just past the last byte written: byte 130, é, becomes C3 A9 and leaves
  // outAt at out + 2. The result is kept in a flag so that the handle is closed on both outcomes.
  const bool converted = iconv(convert, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(convert);
  return converted ? std::string(out, outAt) : std::string();
#endif
}

std::string utf8Of(char32_t c) {
  std::string out;
  gfx::appendUtf8(out, c);
  return out;
}

TEST(Utf8, EncodesEachLengthAtItsEdgesAndDecodesBack) {
  struct Case {
    char32_t point;
    std::string_view bytes;
  };
  // The points sit on both sides of each change of length: 7F and 80 (one byte to two), 7FF and
  // 800 (two to three), FFFF and 10000 (three to four). U+0000 needs an explicit length, since a
  // view made from the bare literal would end before its NUL.
  const Case cases[] = {
      {0x0000, std::string_view("\0", 1)},
      {0x007F, "\x7F"},
      {0x0080, "\xC2\x80"},
      {0x00E9, "\xC3\xA9"},
      {0x07FF, "\xDF\xBF"},
      {0x0800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},  // either side of the surrogates
      {0xE000, "\xEE\x80\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8Of(c.point), c.bytes) << std::hex << static_cast<unsigned>(c.point);
    std::size_t at = 0;
    char32_t decoded = 0;
    EXPECT_TRUE(gfx::decodeUtf8(c.bytes, at, decoded)) << std::hex << static_cast<unsigned>(c.point);
    EXPECT_EQ(decoded, c.point);
    // The position must advance by exactly the bytes consumed, because callers decode a whole text
    // by passing the same `at` again.
    EXPECT_EQ(at, c.bytes.size());
  }
}

TEST(Utf8, WritesUFFFDForWhatIsNoCharacter) {
  // The surrogate range is tried at its two ends, then the first value above U+10FFFF and the
  // largest 32-bit value. The expected bytes EF BF BD are U+FFFD itself.
  for (const char32_t point : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    EXPECT_EQ(utf8Of(point), "\xEF\xBF\xBD") << std::hex << static_cast<unsigned>(point);
  }
}

TEST(Utf8, RefusesMalformedSequencesWithoutMoving) {
  const std::string_view cases[] = {
      "",
      "\x80",                  // a continuation byte with no lead
      "\xBF",                  //
      "\xC3",                  // cut short
      "\xE2\x82",              //
      "\xF0\x9F\x98",          //
      "\xC3(",                 // a lead followed by no continuation
      "\xE2(\xAC",             //
      "\xC0\x80",              // overlong forms: U+0000 in two, three and four bytes
      "\xE0\x80\x80",          //
      "\xF0\x80\x80\x80",      //
      "\xC1\xBF",              // U+007F in two bytes
      "\xE0\x9F\xBF",          // U+07FF in three
      "\xF0\x8F\xBF\xBF",      // U+FFFF in four
      "\xED\xA0\x80",          // surrogates
      "\xED\xBF\xBF",          //
      "\xF4\x90\x80\x80",      // above U+10FFFF
      "\xF7\xBF\xBF\xBF",      //
      "\xF8\x88\x80\x80\x80",  // five- and six-byte forms
      "\xFC\x84\x80\x80\x80\x80",
      "\xFE",
      "\xFF",
  };
  for (const std::string_view bytes : cases) {
    std::size_t at = 0;
    // Starting from 'A' rather than 0 lets the last check catch a decoder that writes to its
    // output before it finds the sequence malformed.
    char32_t c = 0x41;
    EXPECT_FALSE(gfx::decodeUtf8(bytes, at, c)) << testing::PrintToString(std::string(bytes));
    EXPECT_EQ(at, 0u);
    EXPECT_EQ(c, char32_t{0x41});
  }
}

TEST(Utf8, DecodesOneCharacterAfterAnotherFromWhereItStands) {
  // Characters of one, two, three and four bytes, then z and a stray byte, 12 bytes in all. The z
  // also ends the \x80 escape before it, as it is no hex digit.
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\x80";
  std::size_t at = 0;
  char32_t c = 0;
  std::u32string got;
  while (gfx::decodeUtf8(text, at, c)) got += c;
  // The five characters take 1 + 2 + 3 + 4 + 1 = 11 bytes, so decoding stops at offset 11 with the
  // last byte unread.
  EXPECT_EQ(got, U"aé€😀z");
  EXPECT_EQ(at, text.size() - 1);  // stopped at the stray continuation byte
}

TEST(Cp437, MapsTheWholeCodePageAsThePcShowsIt) {
  const std::pair<int, const char*> samples[] = {
      {0, " "},   {1, "☺"},   {7, "•"},   {10, "◙"},  {13, "♪"},  {31, "▼"},  {32, " "},      {65, "A"},
      {126, "~"}, {127, "⌂"}, {128, "Ç"}, {155, "¢"}, {176, "░"}, {179, "│"}, {196, "─"},     {201, "╔"},
      {219, "█"}, {224, "α"}, {227, "π"}, {240, "≡"}, {251, "√"}, {254, "■"}, {255, "\u00A0"}};
  for (const auto& [code, text] : samples)
    EXPECT_STREQ(gfx::cp437ToUtf8(static_cast<std::uint8_t>(code)), text) << code;
  // Bytes 128 to 255 as the system's own code page 437 table gives them.
  for (int b = 128; b < 256; ++b) {
    // The comparison starts at 128 because system tables give control characters for the low
    // bytes, where cp437ToUtf8 gives the symbols sampled above, such as ☺ for 1.
    const std::string expected = systemCp437(b);
    ASSERT_FALSE(expected.empty()) << b;
    EXPECT_EQ(gfx::cp437ToUtf8(static_cast<std::uint8_t>(b)), expected) << b;
  }
}

TEST(Cp437, EveryByteButZeroReadsBackFromItsCharacter) {
  // Byte 0 is the exception: it maps to U+0000 here but to a space in cp437ToUtf8, and U+0000 has
  // no byte on the way back. The loop therefore begins at 1.
  EXPECT_EQ(gfx::cp437ToUnicode(0), char32_t{0});
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char32_t c = gfx::cp437ToUnicode(byte);
    EXPECT_EQ(utf8Of(c), gfx::cp437ToUtf8(byte)) << b;
    // Reading every byte back to itself also proves that no two of the bytes 1 to 255 share a
    // character.
    EXPECT_EQ(gfx::unicodeToCp437(c), b) << b;
  }
}

TEST(Cp437, CharactersTheCodePageLacksHaveNoByte) {
  const char32_t cases[] = {
      0x0000, 0x0001,   0x0009,   0x000A, 0x001F,  // control characters: the PC shows symbols for those bytes
      0x007F, 0x0080,   0x009B,                    //
      0x00A4,                                      // ¤, between £ and ¥, which it has
      0x20AC,                                      // €
      0xFFFD, 0x1F600,  0x10FFFF,                  //
      0xD800, 0x110000,                            // no characters at all
  };
  // -1 lies outside 0 to 255, so it cannot be confused with a byte. U+009B guards against passing
  // a code point through as a byte: byte 9B is ¢, whose code point is U+00A2.
  for (const char32_t c : cases) EXPECT_EQ(gfx::unicodeToCp437(c), -1) << std::hex << static_cast<unsigned>(c);
}

TEST(Cp437, TextOfAnyBytesIsWellFormedUtf8WithoutControlBytes) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  const std::string text = gfx::utf8FromCp437(bytes);
  std::size_t at = 0;
  char32_t c = 0;
  int characters = 0;
  while (gfx::decodeUtf8(text, at, c)) {
    // The accepted ranges leave out 00 to 1F, 7F and 80 to 9F. A0 must pass, since byte 255
    // becomes the no-break space U+00A0.
    EXPECT_TRUE(c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0)) << std::hex << static_cast<unsigned>(c);
    ++characters;
  }
  // The loop also ends on a malformed sequence, so reaching the end of the text is what shows that
  // all of it decoded.
  EXPECT_EQ(at, text.size());
  EXPECT_EQ(characters, 256);

  std::string appended = "> ";
  // ESC, 9B and BEL, which a terminal could obey, must come out as the visible ←, ¢ and •. The
  // prefix checks that the text is appended and does not replace what was there.
  gfx::appendUtf8FromCp437(appended, "\x1B[\x9B\x07");
  EXPECT_EQ(appended, "> ←[¢•");
}

TEST(Escaped, BytesThatWouldNotShowAsHex) {
  struct Case {
    std::string_view bytes;
    // Further bytes to write as \xHH although they are printable. With a quote and a backslash
    // listed they become \x22 and \x5C; with an empty list the same text passes unchanged.
    std::string_view alsoEscaped;
    std::string_view expected;
  };
  const Case cases[] = {
      {"plain ~ text", "", "plain ~ text"},
      {std::string_view("a\0b", 3), "", "a\\x00b"},
      {"\x1F \x7F\x80\xFF", "", "\\x1F \\x7F\\x80\\xFF"},
      {"\xC3\xA9", "", "\\xC3\\xA9"},  // UTF-8 is bytes like any other
      {"say \"hi\" \\", "\"\\", "say \\x22hi\\x22 \\x5C"},
      {"say \"hi\" \\", "", "say \"hi\" \\"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // The bracket shows that appendEscaped adds to the string it is given, even when there is
    // nothing to add.
    std::string out = "[";
    gfx::appendEscaped(out, c.bytes, c.alsoEscaped);
    EXPECT_EQ(out, "[" + std::string(c.expected)) << c.expected;
  }
}

}  // namespace
