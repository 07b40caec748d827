/*
 * Parses formula text into a Formula that holds one FormulaComponent per component, with
 * multipliers expanded. read_formula handles multipliers, separators and totals, and calls
 * read_component for the symbols and counts between them. For "2CH4.H2O" the result has three
 * components, 3 heavy atoms and 10 hydrogens.
 */
#include "inchi/text/formula.hpp"

#include <fmt/format.h>

#include "elements/element.hpp"

namespace brevantis::inchi::text {

namespace {

// One component's symbols and counts, after its multiplier.
Checked<FormulaComponent> read_component(Cursor& c, std::string_view name) {
  FormulaComponent component;
  if (!c.upper()) return std::unexpected(fmt::format("a component of the {} has no element symbol", name));
  while (c.upper()) {
    // Takes one capital and at most one small letter, so "Cl" is looked up whole and never as "C".
    const size_t start = c.at++;
    if (c.lower()) ++c.at;
    const std::string_view symbol = c.text.substr(start, c.at - start);
    if (!elements::vocabulary::atomic_number_from_symbol(symbol)) {
      return std::unexpected(fmt::format("the {} names the unknown element {}", name, symbol));
    }
    auto count = read_count(c, kMaxAtoms, fmt::format("the count of {} in the {}", symbol, name));
    if (!count) return std::unexpected(std::move(count).error());
    // A symbol may occur more than once and its counts add up: "CH3CH3" gives 2 heavy atoms and 6
    // hydrogens. Both operands are at most kMaxAtoms, so the sum cannot overflow before it is
    // tested.
    uint32_t& total = symbol == "H" ? component.hydrogens : component.heavy_atoms;
    total += *count;
    if (total > kMaxAtoms) {
      return std::unexpected(fmt::format("a component of the {} has more than {} atoms", name, kMaxAtoms));
    }
  }
  // Hydrogens sit on numbered atoms, at most one per bond an atom can hold.
  if (component.hydrogens > kMaxBondsPerAtom * component.numbered_atoms()) {
    // With hydrogen alone numbered_atoms() is 1, so "H2" passes while "H21" is refused.
    return std::unexpected(fmt::format("a component of the {} has {} hydrogens for {} other atoms", name,
                                       component.hydrogens, component.heavy_atoms));
  }
  return component;
}

}  // namespace

Checked<Formula> read_formula(std::string_view layer, std::string_view name) {
  Formula formula;
  Cursor c{layer};
  while (true) {
    uint32_t multiplier = 1;
    if (c.digit()) {
      auto m = read_number(c, kMaxAtoms, fmt::format("a multiplier in the {}", name));
      if (!m) return std::unexpected(std::move(m).error());
      multiplier = *m;
    }
    auto component = read_component(c, name);
    if (!component) return std::unexpected(std::move(component).error());
    const uint64_t heavy = uint64_t{multiplier} * component->heavy_atoms + formula.heavy_atoms;
    // Tested before the copies are inserted, so a large multiplier cannot grow the vector past the
    // limit. The number of components needs its own test because those of hydrogen alone add no
    // heavy atoms.
    if (heavy > kMaxAtoms || formula.components.size() + multiplier > kMaxAtoms) {
      return std::unexpected(fmt::format("the {} has more than {} atoms", name, kMaxAtoms));
    }
    formula.heavy_atoms = static_cast<uint32_t>(heavy);
    formula.hydrogens += uint64_t{multiplier} * component->hydrogens;
    formula.components.insert(formula.components.end(), multiplier, *component);
    // After a '.' the loop demands another component, so a trailing '.' fails in read_component,
    // as does an empty layer.
    if (c.done()) return formula;
    if (!c.eat('.')) {
      return std::unexpected(fmt::format("the {} holds an unexpected '{}'", name, c.peek()));
    }
  }
}

}  // namespace brevantis::inchi::text
