#include "elements/element.hpp"

#include <array>
#include <cstdint>

namespace brevantis::elements::vocabulary {
namespace {

// Symbols are 1 to 3 bytes; the length in the top byte keeps every key
// non-zero, so 0 marks an empty slot.
constexpr uint32_t symbol_key(std::string_view s) {
  uint32_t key = static_cast<uint32_t>(s.size()) << 24;
  for (size_t i = 0; i < s.size(); ++i) key |= static_cast<uint32_t>(static_cast<uint8_t>(s[i])) << (8 * i);
  return key;
}

constexpr size_t kSlots = 256;
constexpr size_t slot_of(uint32_t key) { return (key * 0x9E3779B1u) >> 24; }

struct Slot {
  uint32_t key = 0;
  uint8_t atomic_number = 0;
};

// Open addressing with linear probing, filled at compile time.
constexpr std::array<Slot, kSlots> build_table() {
  std::array<Slot, kSlots> table{};
  auto insert = [&table](std::string_view symbol, uint8_t atomic_number) {
    const uint32_t key = symbol_key(symbol);
    size_t i = slot_of(key);
    while (table[i].key != 0) i = (i + 1) % kSlots;
    table[i] = Slot{key, atomic_number};
  };
  for (size_t n = 0; n < kElementSymbols.size(); ++n) insert(kElementSymbols[n], static_cast<uint8_t>(n));
  insert("Uut", 113);
  insert("Uup", 115);
  return table;
}

constexpr std::array<Slot, kSlots> kSymbolTable = build_table();

}  // namespace

std::optional<uint8_t> atomic_number_from_symbol(std::string_view symbol) {
  if (symbol.empty() || symbol.size() > 3) return std::nullopt;
  const uint32_t key = symbol_key(symbol);
  for (size_t i = slot_of(key);; i = (i + 1) % kSlots) {
    const Slot& slot = kSymbolTable[i];
    if (slot.key == key) return slot.atomic_number;
    if (slot.key == 0) return std::nullopt;
  }
}

}  // namespace brevantis::elements::vocabulary
