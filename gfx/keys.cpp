#include "gfx/keys.h"

namespace gfx {

namespace {

// NamedKey indexes the table, and no two keys give the program the same bytes.
constexpr bool tableWellFormed() {
  for (std::size_t i = 0; i < kKeyTable.size(); ++i) {
    if (static_cast<std::size_t>(kKeyTable[i].id) != i) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kKeyTable[j].key == kKeyTable[i].key || kKeyTable[j].name == kKeyTable[i].name) return false;
    }
  }
  return true;
}
static_assert(tableWellFormed());

}  // namespace

const KeyEntry* findKeyNamed(std::string_view name) {
  for (const KeyEntry& entry : kKeyTable) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

}  // namespace gfx
