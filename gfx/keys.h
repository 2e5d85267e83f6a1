// The PC's keys as a program read them from the keyboard: an ordinary key as its
// character byte, an extended key as 0 and then its BIOS scan code. This one table names
// them for the reader, its input scripts and every backend's translation of host keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace gfx {

enum class KeyKind : std::uint8_t { kAscii, kExtended };

struct Key {
  KeyKind kind = KeyKind::kAscii;
  std::uint8_t code = 0;  // the character, or the scan code of an extended key
  bool operator==(const Key&) const = default;
};

// The keys with names, in the table's order.
enum class NamedKey : std::uint8_t {
  kEsc,
  kEnter,
  kUp,
  kDown,
  kLeft,
  kRight,
  kBackspace,
  kTab,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kF1,  // kF1 + n is F(n + 1), up to F10
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
};

struct KeyEntry {
  NamedKey id;
  std::string_view name;  // as input scripts and messages write it
  Key key;
  bool readerKey;  // the reader acts on it: input scripts name these with `key`
};

inline constexpr std::array<KeyEntry, 24> kKeyTable = {{
    {NamedKey::kEsc, "esc", {KeyKind::kAscii, 27}, true},
    {NamedKey::kEnter, "enter", {KeyKind::kAscii, 13}, true},
    {NamedKey::kUp, "up", {KeyKind::kExtended, 72}, true},
    {NamedKey::kDown, "down", {KeyKind::kExtended, 80}, true},
    {NamedKey::kLeft, "left", {KeyKind::kExtended, 75}, true},
    {NamedKey::kRight, "right", {KeyKind::kExtended, 77}, true},
    {NamedKey::kBackspace, "backspace", {KeyKind::kAscii, 8}, false},
    {NamedKey::kTab, "tab", {KeyKind::kAscii, 9}, false},
    {NamedKey::kHome, "home", {KeyKind::kExtended, 71}, false},
    {NamedKey::kEnd, "end", {KeyKind::kExtended, 79}, false},
    {NamedKey::kPageUp, "pageup", {KeyKind::kExtended, 73}, false},
    {NamedKey::kPageDown, "pagedown", {KeyKind::kExtended, 81}, false},
    {NamedKey::kInsert, "insert", {KeyKind::kExtended, 82}, false},
    {NamedKey::kDelete, "delete", {KeyKind::kExtended, 83}, false},
    {NamedKey::kF1, "f1", {KeyKind::kExtended, 59}, false},
    {NamedKey::kF2, "f2", {KeyKind::kExtended, 60}, false},
    {NamedKey::kF3, "f3", {KeyKind::kExtended, 61}, false},
    {NamedKey::kF4, "f4", {KeyKind::kExtended, 62}, false},
    {NamedKey::kF5, "f5", {KeyKind::kExtended, 63}, false},
    {NamedKey::kF6, "f6", {KeyKind::kExtended, 64}, false},
    {NamedKey::kF7, "f7", {KeyKind::kExtended, 65}, false},
    {NamedKey::kF8, "f8", {KeyKind::kExtended, 66}, false},
    {NamedKey::kF9, "f9", {KeyKind::kExtended, 67}, false},
    {NamedKey::kF10, "f10", {KeyKind::kExtended, 68}, false},
}};

constexpr const KeyEntry& keyEntry(NamedKey id) { return kKeyTable[static_cast<std::size_t>(id)]; }
constexpr Key keyOf(NamedKey id) { return keyEntry(id).key; }

// The entry named `name` (case as the table writes it), or null.
const KeyEntry* findKeyNamed(std::string_view name);

}  // namespace gfx
