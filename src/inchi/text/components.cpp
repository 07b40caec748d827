/*
 * Walks a layer's entries from left to right and ties each one to a run of the formula's
 * components, so that a layer check sees only a piece of text and a range. A running index gives
 * each entry its first component and moves on by the entry's count, even when the entry is empty
 * or a copy and `check` is not called. highest_atom_number turns that range into a single limit
 * and indexes the components without testing it.
 */
#include "inchi/text/components.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace brevantis::inchi::text {

namespace {

// The letters by which an entry copies a preceding layer's components.
bool is_copy_letter(char c) {
  return c != '\0' && std::string_view("mnMNe").find(c) != std::string_view::npos;
}

}  // namespace

Checked<> for_each_entry(std::string_view content, const Formula& formula, std::string_view layer,
                         bool copies_allowed, const std::function<Checked<>(const ComponentEntry&)>& check) {
  if (content.empty()) return {};
  const auto components = static_cast<uint32_t>(formula.components.size());
  uint32_t next = 0;
  size_t start = 0;
  while (true) {
    // Without a further ';' find() gives npos, which min() turns into the end of the content.
    const size_t end = std::min(content.find(';', start), content.size());
    Cursor c{content.substr(start, end - start)};
    ComponentEntry entry;
    entry.first = next;
    // A number followed by "*" (or by a copy letter that ends the entry) is
    // a multiplier; any other number belongs to the entry's own text.
    size_t digits = 0;
    while (digits < c.text.size() && c.text[digits] >= '0' && c.text[digits] <= '9') ++digits;
    const char after = digits < c.text.size() ? c.text[digits] : '\0';
    // With copies allowed, "3m" gives count 3 and text "m". In "12-13+" the digits are followed by
    // '-', so 12 remains an atom number.
    const bool copy_count = copies_allowed && is_copy_letter(after) && digits + 1 == c.text.size();
    if (digits > 0 && (after == '*' || copy_count)) {
      auto n = read_number(c, kMaxAtoms, fmt::format("a component multiplier in the {}", layer));
      if (!n) return std::unexpected(std::move(n).error());
      entry.count = *n;
      c.eat('*');
    }
    entry.text = c.text.substr(c.at);
    const bool copied = copies_allowed && entry.text.size() == 1 && is_copy_letter(entry.text[0]);
    // Tested before `check` runs, because the checks index formula.components with this range.
    // Empty entries count too: ";;" needs three components.
    if (uint64_t{next} + entry.count > components) {
      return std::unexpected(
          fmt::format("the {} describes more components than the formula's {}", layer, components));
    }
    if (!entry.text.empty() && !copied) {
      if (auto r = check(entry); !r) return r;
    }
    next += entry.count;
    if (end == content.size()) return {};
    start = end + 1;
  }
}

uint32_t highest_atom_number(const Formula& formula, const ComponentEntry& entry) {
  uint32_t lowest = kMaxAtoms;
  for (uint32_t k = entry.first; k < entry.first + entry.count; ++k) {
    // Taking the lowest makes a number valid in every component of the run: limits of 5 and 3 give
    // 3.
    lowest = std::min(lowest, formula.components[k].highest_atom_number(formula.connections_read));
  }
  return lowest;
}

}  // namespace brevantis::inchi::text
