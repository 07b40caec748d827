#pragma once

// The element vocabulary: atomic numbers 0 to 118 (0 is the dummy atom "*")
// and their symbols in both directions.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "diagnostics/debug.hpp"
#include "diagnostics/error.hpp"

namespace brevantis::elements {

inline constexpr uint8_t kMaxAtomicNumber = 118;
inline constexpr size_t kElementCount = 119;

// Atomic numbers that rules name directly.
inline constexpr uint8_t kHydrogen = 1, kHelium = 2, kBeryllium = 4, kCarbon = 6, kNitrogen = 7, kOxygen = 8,
                         kFluorine = 9, kNeon = 10, kPhosphorus = 15, kSulfur = 16, kChlorine = 17,
                         kArsenic = 33, kSelenium = 34, kBromine = 35, kIodine = 53;

// By atomic number, whether it is a metal's: any but the dummy atom and the
// non-metals H, He, B, C, N, O, F, Ne, Si, P, S, Cl, Ar, As, Se, Br, Kr, Te,
// I, Xe, At and Rn. An atom next to one is written in brackets, and a
// hypervalent non-metal's single bond to one is dative.
inline constexpr std::array<bool, 256> kMetal = [] {
  std::array<bool, 256> t{};
  t.fill(true);
  for (int z : {0, 1, 2, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18, 33, 34, 35, 36, 52, 53, 54, 85, 86})
    t[z] = false;
  return t;
}();

// As `kMetal`, for any atomic number (past 118 too).
constexpr bool is_metal(uint32_t atomic_number) {
  return atomic_number >= kMetal.size() || kMetal[atomic_number];
}

// Canonical symbols indexed by atomic number.
inline constexpr std::array<std::string_view, kElementCount> kElementSymbols{
    "*",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",
    "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",
    "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",
    "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho",
    "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po",
    "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md",
    "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

namespace vocabulary {

// The canonical symbol of an atomic number; none above 118.
constexpr std::optional<std::string_view> element_symbol(int64_t atomic_number) {
  if (atomic_number < 0 || atomic_number > kMaxAtomicNumber) return std::nullopt;
  return kElementSymbols[static_cast<size_t>(atomic_number)];
}

// Exact, case-sensitive match against the 119 canonical symbols and the
// legacy "Uut" (113) and "Uup" (115); anything else gives none.
std::optional<uint8_t> atomic_number_from_symbol(std::string_view symbol);

}  // namespace vocabulary

// An element of the table: an atomic number known to be 0 to 118.
class Element {
 public:
  static constexpr std::optional<Element> from_atomic_number(int64_t atomic_number) {
    if (atomic_number < 0 || atomic_number > kMaxAtomicNumber) return std::nullopt;
    return Element(static_cast<uint8_t>(atomic_number));
  }
  static std::optional<Element> from_symbol(std::string_view symbol) {
    if (auto n = vocabulary::atomic_number_from_symbol(symbol)) return Element(*n);
    return std::nullopt;
  }
  // For atomic numbers fixed in the source; out of range does not compile.
  static consteval Element of(int atomic_number) {
    if (atomic_number < 0 || atomic_number > kMaxAtomicNumber) throw "atomic number out of range";
    return Element(static_cast<uint8_t>(atomic_number));
  }

  constexpr uint8_t atomic_number() const { return atomic_number_; }
  constexpr std::string_view symbol() const { return kElementSymbols[atomic_number_]; }

  friend constexpr auto operator<=>(Element, Element) = default;

 private:
  constexpr explicit Element(uint8_t atomic_number) : atomic_number_(atomic_number) {}
  uint8_t atomic_number_;
};

inline void display(std::string& out, Element e) { out.append(e.symbol()); }
inline void debug_fmt(DebugWriter& w, Element e) {
  debug_record(w, "Element", "atomic_number", e.atomic_number());
}
inline FieldValue to_field(Element e) { return {static_cast<uint64_t>(e.atomic_number())}; }

}  // namespace brevantis::elements

template <>
struct std::hash<brevantis::elements::Element> {
  size_t operator()(brevantis::elements::Element e) const noexcept { return e.atomic_number(); }
};
