#include "inchi/text_checks.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace brevantis::inchi {

namespace {

// The engine's structure reader trusts the formula layer and crashes on some
// malformed ones (a component that is a bare multiplier, for instance), so
// that layer is checked first: "." separated components, each an optional
// multiplier followed by element symbols with optional counts.
bool well_formed_formula(std::string_view text) {
  const size_t prefix = text.find('/');
  if (prefix == std::string_view::npos) return true;  // the engine refuses it whole
  std::string_view formula = text.substr(prefix + 1);
  formula = formula.substr(0, formula.find('/'));
  if (formula.empty()) return true;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  // Counts and multipliers of more than five digits name more atoms than the
  // engine can hold; it would size its buffers from them unchecked.
  constexpr size_t kMaxDigits = 5;
  size_t i = 0;
  auto skip_count = [&] {
    const size_t start = i;
    while (i < formula.size() && digit(formula[i])) ++i;
    return i - start <= kMaxDigits;
  };
  while (true) {
    if (!skip_count()) return false;
    bool element = false;
    while (i < formula.size() && upper(formula[i])) {
      element = true;
      ++i;
      while (i < formula.size() && lower(formula[i])) ++i;
      if (!skip_count()) return false;
    }
    if (!element) return false;
    if (i == formula.size()) return true;
    if (formula[i] != '.') return false;
    ++i;
  }
}

// The connection layers ("/c"): atom numbers joined by "-", ",", "(" and
// ")", components split by ";" or "*" (with a count before "*"). Every joiner
// needs an atom number after it, and parentheses must balance.
bool well_formed_connections(std::string_view text) {
  for (size_t at = text.find("/c"); at != std::string_view::npos; at = text.find("/c", at + 2)) {
    std::string_view layer = text.substr(at + 2);
    layer = layer.substr(0, layer.find('/'));
    int depth = 0;
    bool need_number = true;
    for (size_t i = 0; i < layer.size(); ++i) {
      const char c = layer[i];
      if (c >= '0' && c <= '9') {
        need_number = false;
      } else if (c == '-' || c == ',' || c == '(') {
        if (need_number && c != '(') return false;
        if (c == '(') {
          if (need_number) return false;
          ++depth;
        }
        need_number = true;
      } else if (c == ')') {
        if (need_number || --depth < 0) return false;
      } else if (c == ';' || c == '*' || c == '.') {
        if (depth != 0 || (need_number && c != ';' && c != '*')) return false;
        need_number = true;
      } else {
        return false;
      }
    }
    if (depth != 0 || (need_number && !layer.empty() && layer.back() != ';')) return false;
  }
  return true;
}

// The most atoms of one formula component, with and without hydrogens:
// the highest atom numbers the layers may name (bridging hydrogens are
// numbered after the other atoms in the connection layer). Called after the
// formula is known well formed.
std::pair<uint64_t, uint64_t> largest_component(std::string_view text) {
  const size_t prefix = text.find('/');
  if (prefix == std::string_view::npos) return {0, 0};
  std::string_view formula = text.substr(prefix + 1);
  formula = formula.substr(0, formula.find('/'));
  uint64_t best_all = 0, best_heavy = 0, all = 0, heavy = 0;
  size_t i = 0;
  auto number = [&](uint64_t fallback) {
    uint64_t v = 0;
    bool any = false;
    while (i < formula.size() && formula[i] >= '0' && formula[i] <= '9') {
      v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(formula[i] - '0'), 1u << 20);
      any = true;
      ++i;
    }
    return any ? v : fallback;
  };
  number(1);  // a leading multiplier
  while (i < formula.size()) {
    if (formula[i] == '.') {
      best_all = std::max(best_all, all);
      best_heavy = std::max(best_heavy, heavy);
      all = heavy = 0;
      ++i;
      number(1);
      continue;
    }
    const size_t start = i++;
    while (i < formula.size() && formula[i] >= 'a' && formula[i] <= 'z') ++i;
    const bool hydrogen = formula.substr(start, i - start) == "H";
    const uint64_t count = number(1);
    all += count;
    if (!hydrogen) heavy += count;
  }
  return {std::max(best_all, all), std::max(best_heavy, heavy)};
}

// Atom numbers of the connection and hydrogen layers must name atoms of the
// formula, and a hydrogen named in the connection layer must be bonded; the
// engine's reader checks neither.
bool atom_numbers_in_range(std::string_view text) {
  const auto [all, heavy] = largest_component(text);
  auto joiner = [](char c) { return c == '-' || c == ',' || c == '(' || c == ')'; };
  for (const std::string_view tag : {std::string_view("/c"), std::string_view("/h")}) {
    const bool connections = tag == "/c";
    for (size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + 2)) {
      std::string_view layer = text.substr(at + 2);
      layer = layer.substr(0, layer.find('/'));
      for (size_t i = 0; i < layer.size();) {
        if (layer[i] < '0' || layer[i] > '9') {
          ++i;
          continue;
        }
        const size_t start = i;
        const bool count = i > 0 && (layer[i - 1] == 'H' || layer[i - 1] == 'D' || layer[i - 1] == 'T');
        uint64_t v = 0;
        while (i < layer.size() && layer[i] >= '0' && layer[i] <= '9') {
          v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(layer[i] - '0'), 1u << 20);
          ++i;
        }
        const bool multiplier = i < layer.size() && layer[i] == '*';
        if (count || multiplier) continue;
        if (v == 0 || v > all) return false;
        const bool bonded = (start > 0 && joiner(layer[start - 1])) || (i < layer.size() && joiner(layer[i]));
        if (connections && v > heavy && !bonded) return false;
      }
    }
  }
  return true;
}

}  // namespace

std::optional<std::string_view> malformed_inchi_text(std::string_view text) {
  if (!well_formed_formula(text)) return "malformed formula layer";
  if (!well_formed_connections(text)) return "malformed connection layer";
  if (!atom_numbers_in_range(text)) return "an atom number lies outside the formula";
  return std::nullopt;
}

}  // namespace brevantis::inchi
