// What a terminal types, read as the PC's keys and mouse reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/backends/terminal_input.h"

namespace {

using namespace gfx;
using terminal::InputClock;
using terminal::InputParser;
using terminal::kEscapeWait;
using terminal::MouseReport;
using terminal::TypedEvent;
using namespace std::chrono_literals;

// Bytes as a terminal sends them are fed to an InputParser, and the events it gives are compared
// with key names, mouse fields or moments in time. Most cases go through parse, which feeds a
// fresh parser once and drains it, and then keys, which turns the events into one string a table
// can hold. The Esc test drives a parser by hand, because there the result depends on the time
// passed to next. The tests take every time as an offset from kStart, so they wait for no real
// clock.
const InputClock::time_point kStart{};

// Every event the parser gives for `bytes` arriving at once, read at `readAt` after that.
std::vector<TypedEvent> parse(const std::string& bytes, InputClock::duration readAt = 0ms) {
  InputParser parser;
  parser.feed(bytes, kStart);
  std::vector<TypedEvent> events;
  // The same object is filled for each event, so the loop stores a copy before it asks again.
  TypedEvent event;
  while (parser.next(kStart + readAt, event)) events.push_back(event);
  return events;
}

// Joins the events with spaces: "mouse" for a report, the kKeyTable name for a key listed there,
// the decimal code for any other ASCII key, and "?" for the rest. So "a\x7f\t" becomes "97
// backspace tab".
std::string keys(const std::vector<TypedEvent>& events) {
  std::string names;
  for (const TypedEvent& event : events) {
    if (!names.empty()) names += ' ';
    if (event.kind == TypedEvent::Kind::kMouse) {
      names += "mouse";
      continue;
    }
    bool named = false;
    for (const KeyEntry& entry : kKeyTable) {
      if (entry.key == event.key) {
        names += entry.name;
        named = true;
        break;
      }
    }
    if (!named) names += event.key.kind == KeyKind::kAscii ? std::to_string(event.key.code) : "?";
  }
  return names;
}

TEST(TerminalInput, KeysInEveryFormATerminalSendsThem) {
  struct Case {
    const char* bytes;
    const char* keys;
  };
  // Rows hold several sequences back to back, so they also check that the parser finds where each
  // one ends. An empty expectation means that the bytes give no event at all.
  const Case cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", "up down right left"},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", "up down right left"},  // application cursor mode
      {"\x1b[1;5A\x1b[1;2D", "up left"},                   // with Ctrl, with Shift
      {"\r\x1bOM", "enter enter"},                         // Enter, keypad Enter
      {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~", "home end home end home end home end"},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "insert delete pageup pagedown"},
      {"\x1bOP\x1b[15~\x1b[17~\x1b[21~", "f1 f5 f6 f10"},
      {"\x1b[23~\x1b[?1;2c\x1b[I\x1b[200~", ""},  // F11, a device attribute answer, focus, paste start
      {"a\x7f\t", "97 backspace tab"},
      {"\xc3\xa9\xe2\x96\x91", "130 176"},  // é and ░ in code page 437
      {"\xe2\x82\xac\xff", ""},             // a euro sign has no byte there; a stray byte is noise
      {"\x1b[<0;1;1M", "mouse"},
      {"\x1b[<64;1;1M", ""},  // the wheel
  };
  for (const Case& c : cases) EXPECT_EQ(keys(parse(c.bytes)), c.keys) << testing::PrintToString(c.bytes);
}

TEST(TerminalInput, EscAloneIsEscOnceNothingFollowsInTime) {
  InputParser parser;
  TypedEvent event;
  parser.feed("\x1b", kStart);
  // A lone Esc byte may still be the start of a sequence, so it is held until the full wait is
  // over, and deadline tells when to ask again.
  EXPECT_FALSE(parser.next(kStart + kEscapeWait - 1ms, event));
  ASSERT_TRUE(parser.deadline());
  EXPECT_EQ(*parser.deadline(), kStart + kEscapeWait);
  EXPECT_LT(kEscapeWait, 50ms);
  ASSERT_TRUE(parser.next(kStart + kEscapeWait, event));
  EXPECT_EQ(event.key, keyOf(NamedKey::kEsc));
  EXPECT_FALSE(parser.deadline());

  // A sequence split between two reads is still one key.
  parser.feed("\x1b[", kStart);
  EXPECT_FALSE(parser.next(kStart + 10ms, event));
  parser.feed("B", kStart + 10ms);
  ASSERT_TRUE(parser.next(kStart + 10ms, event));
  EXPECT_EQ(event.key, keyOf(NamedKey::kDown));
  // Even long after the wait nothing more comes: the split sequence left no separate Esc or B
  // behind.
  EXPECT_FALSE(parser.next(kStart + 1s, event));

  EXPECT_EQ(keys(parse("\x1b\x1b[A")), "esc up");
  EXPECT_EQ(keys(parse("\x1bx")), "esc 120");  // Alt+x: Esc, then x
  // A sequence still unfinished when the wait ends falls apart into its bytes: Esc, then '[' as 91
  // or 'O' as 79.
  EXPECT_EQ(keys(parse("\x1b[", kEscapeWait)), "esc 91");
  EXPECT_EQ(keys(parse("\x1bO", kEscapeWait)), "esc 79");
}

TEST(TerminalInput, MouseReportsGiveTheirCellButtonAndKind) {
  struct Case {
    const char* bytes;
    MouseReport::Button button;
    int column;
    int row;
    bool pressed;
    bool motion;
  };
  using B = MouseReport::Button;
  // Reports count cells from 1 and the parser from 0, so 80;30 is column 79, row 29. In the first
  // number 32 marks motion and 16 is Ctrl: 35 is motion with no button, 16 a left press. The older
  // form after "[M" adds 32 to each value, so a space is button 0 and '!' is cell 0.
  const Case cases[] = {
      {"\x1b[<0;1;1M", B::kLeft, 0, 0, true, false},
      {"\x1b[<0;80;30m", B::kLeft, 79, 29, false, false},
      {"\x1b[<2;10;5M", B::kRight, 9, 4, true, false},
      {"\x1b[<35;41;16M", B::kNone, 40, 15, true, true},
      {"\x1b[<32;3;4M", B::kLeft, 2, 3, true, true},
      {"\x1b[<16;3;4M", B::kLeft, 2, 3, true, false},
      {"\x1b[M !!", B::kLeft, 0, 0, true, false},
      {"\x1b[M#!!", B::kNone, 0, 0, false, false},
      {"\x1b[<1;200;100M", B::kMiddle, 199, 99, true, false},
  };
  for (const Case& c : cases) {
    const std::vector<TypedEvent> events = parse(c.bytes);
    // Stops the test here on a wrong count, since events[0] is read next.
    ASSERT_EQ(events.size(), 1u) << testing::PrintToString(c.bytes);
    const MouseReport& m = events[0].mouse;
    EXPECT_EQ(events[0].kind, TypedEvent::Kind::kMouse);
    EXPECT_EQ(m.button, c.button) << c.bytes;
    EXPECT_EQ(m.column, c.column) << c.bytes;
    EXPECT_EQ(m.row, c.row) << c.bytes;
    EXPECT_EQ(m.pressed, c.pressed) << c.bytes;
    EXPECT_EQ(m.motion, c.motion) << c.bytes;
  }
}

}  // namespace
