/*
 * Checks the mapping between element symbols and atomic numbers in both directions, then the
 * Element value built on it: its range, its order and its two text forms.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "diagnostics/debug.hpp"
#include "elements/element.hpp"

namespace brevantis::elements {
namespace {

TEST(ElementSymbols, SymbolToAtomicNumber) {
  struct Case {
    std::string_view symbol;
    std::optional<uint8_t> atomic_number;
  };
  // Matching is exact in case and length. The older names Uut and Uup are still read as 113 and
  // 115, but Uuo is not. The last entry gives its length explicitly, because a plain literal would
  // end at the NUL and match hydrogen.
  const Case cases[] = {
      {"*", 0},    {"H", 1},     {"He", 2},   {"C", 6},     {"Cl", 17},  {"Xe", 54},
      {"Nh", 113}, {"Uut", 113}, {"Mc", 115}, {"Uup", 115}, {"Og", 118}, {"Ts", 117},
      {"c", {}},   {"CL", {}},   {"Uuo", {}}, {"", {}},     {"cl", {}},  {"Carb", {}},
      {"H ", {}},  {" H", {}},   {"D", {}},   {"Hx", {}},   {"*C", {}},  {std::string_view("H\0", 2), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vocabulary::atomic_number_from_symbol(c.symbol), c.atomic_number) << '"' << c.symbol << '"';
  }
}

TEST(ElementSymbols, EveryCanonicalSymbolRoundTrips) {
  // The loop includes 0, the dummy element, whose symbol is "*".
  for (int n = 0; n <= kMaxAtomicNumber; ++n) {
    const std::optional<std::string_view> symbol = vocabulary::element_symbol(n);
    ASSERT_TRUE(symbol.has_value());
    EXPECT_EQ(vocabulary::atomic_number_from_symbol(*symbol), n) << *symbol;
  }
  EXPECT_EQ(vocabulary::element_symbol(119), std::nullopt);
  EXPECT_EQ(vocabulary::element_symbol(-1), std::nullopt);
}

TEST(ElementValue, RangeAndTextForms) {
  EXPECT_EQ(Element::from_atomic_number(118)->symbol(), "Og");
  EXPECT_EQ(Element::from_atomic_number(119), std::nullopt);
  EXPECT_EQ(Element::from_atomic_number(-1), std::nullopt);
  // An older name yields the same value as the current one, so the name that was read is not kept.
  EXPECT_EQ(Element::from_symbol("Uup"), Element::of(115));
  EXPECT_EQ(Element::from_symbol("n"), std::nullopt);

  EXPECT_EQ(display_string(Element::of(0)), "*");
  EXPECT_EQ(display_string(Element::of(17)), "Cl");
  EXPECT_EQ(debug_string(Element::of(6)), "Element { atomic_number: 6 }");
  EXPECT_LT(Element::of(1), Element::of(2));
}

}  // namespace
}  // namespace brevantis::elements
