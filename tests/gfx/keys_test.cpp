// The key table's lookup by name.
#include "gfx/keys.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyTable, EachNameFindsItsOwnEntryAndNothingElseFindsOne) {
  for (const gfx::KeyEntry& entry : gfx::kKeyTable) {
    // Compares addresses, so a name listed twice would fail for one of its entries.
    EXPECT_EQ(gfx::findKeyNamed(entry.name), &entry) << entry.name;
    EXPECT_EQ(gfx::keyOf(entry.id), entry.key) << entry.name;
  }
  // Near misses: case, stray spaces and partial names must all fail.
  for (const std::string_view name : {"", "ESC", "Esc", "escape", "e", "up ", " up", "f0", "f11", "f1 0", "page up"}) {
    EXPECT_EQ(gfx::findKeyNamed(name), nullptr) << name;
  }
}

}  // namespace
