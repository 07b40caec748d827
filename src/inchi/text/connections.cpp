/*
 * Reads each entry of the connection layer into bonds and atoms, checks them and records in the
 * formula how far each component's atom numbers reach. For one entry, read_chain parses the text,
 * check_bonds tests the bonds, and the atoms named are then compared with every component the
 * entry covers. A last pass finds components of several heavy atoms that no entry described. The
 * highest_connected and connections_read fields set here decide what highest_atom_number allows to
 * the layers checked afterwards.
 */
#include "inchi/text/connections.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "inchi/text/components.hpp"

namespace brevantis::inchi::text {

namespace {

constexpr std::string_view kLayer = "connection layer (/c)";
constexpr size_t kMaxNesting = 10000;

struct Chain {
  std::vector<std::pair<uint32_t, uint32_t>> bonds;
  // Kept beside the bonds because an entry of one atom has no bond, and repeated because a ring
  // closure names an atom again.
  std::vector<uint32_t> atoms;  // every number, in order of appearance
};

Problem syntax(const Cursor& c, std::string_view expected) {
  if (c.done()) return fmt::format("the {} ends where {} is expected", kLayer, expected);
  return fmt::format("the {} has '{}' where {} is expected", kLayer, c.peek(), expected);
}

// The bonds of one entry. Branch points wait on an explicit stack.
Checked<Chain> read_chain(std::string_view text, uint32_t max_atom) {
  Chain chain;
  // Holds the atom before each open '('. In "1-2(3,4)5" atom 2 is pushed, 3 and then 4 are bonded
  // to it, and after ')' atom 5 is bonded to it too, giving 1-2, 2-3, 2-4 and 2-5.
  std::vector<uint32_t> branch_points;
  Cursor c{text};
  std::optional<uint32_t> previous;
  while (true) {
    if (!c.digit()) return std::unexpected(syntax(c, "an atom number"));
    auto atom = read_number(c, max_atom, fmt::format("an atom number in the {}", kLayer));
    if (!atom) return std::unexpected(std::move(atom).error());
    if (previous) chain.bonds.emplace_back(*previous, *atom);
    chain.atoms.push_back(*atom);
    previous = *atom;
    // What may follow an atom, and after closing branches what may follow those.
    while (true) {
      if (c.done()) {
        if (!branch_points.empty())
          return std::unexpected(fmt::format("the {} leaves a branch open", kLayer));
        return chain;
      }
      if (c.eat('-')) break;
      if (c.eat('(')) {
        if (branch_points.size() >= kMaxNesting) {
          return std::unexpected(fmt::format("the {} nests branches deeper than {}", kLayer, kMaxNesting));
        }
        branch_points.push_back(*previous);
        break;
      }
      if (branch_points.empty()) return std::unexpected(syntax(c, "'-', '(' or the end"));
      if (c.eat(',')) {
        // The branch point stays on the stack, since the branches after the comma share it.
        previous = branch_points.back();
        break;
      }
      if (!c.eat(')')) return std::unexpected(syntax(c, "'-', '(', ',' or ')'"));
      previous = branch_points.back();
      branch_points.pop_back();
      // A digit right after ')' continues the chain from the branch point without a '-'. Otherwise
      // the loop looks again, which lets several branches close in a row, as in "1(2(3))4".
      if (c.digit()) break;
    }
  }
}

Checked<> check_bonds(Chain& chain, uint32_t max_atom) {
  // Indexed by atom number, hence the extra slot for the unused 0. read_chain must have used the
  // same `max_atom`, or the index could run past the end.
  std::vector<uint8_t> degree(size_t{max_atom} + 1, 0);
  for (auto& [a, b] : chain.bonds) {
    if (a == b) return std::unexpected(fmt::format("the {} bonds atom {} to itself", kLayer, a));
    if (++degree[a] > kMaxBondsPerAtom || ++degree[b] > kMaxBondsPerAtom) {
      return std::unexpected(
          fmt::format("the {} gives an atom more than {} bonds", kLayer, kMaxBondsPerAtom));
    }
    // The lower number goes first so that 2-3 and 3-2 become equal; sorting then puts repeats side
    // by side for adjacent_find. Thus "1-2-1" is refused as listing 1-2 twice.
    if (a > b) std::swap(a, b);
  }
  std::sort(chain.bonds.begin(), chain.bonds.end());
  const auto repeated = std::adjacent_find(chain.bonds.begin(), chain.bonds.end());
  if (repeated != chain.bonds.end()) {
    return std::unexpected(
        fmt::format("the {} lists the bond {}-{} twice", kLayer, repeated->first, repeated->second));
  }
  return {};
}

// The number of distinct atoms up to `heavy` that the chain names.
uint32_t heavy_atoms_named(const Chain& chain, uint32_t heavy) {
  std::vector<bool> named(size_t{heavy} + 1, false);
  uint32_t count = 0;
  for (const uint32_t a : chain.atoms) {
    // Numbers above `heavy` belong to hydrogens and are skipped, which also keeps the index in
    // range.
    if (a <= heavy && !named[a]) {
      named[a] = true;
      ++count;
    }
  }
  return count;
}

}  // namespace

Checked<> check_connections(std::optional<std::string_view> content, Formula& formula) {
  // Set even without a layer: its absence is then known, highest_connected stays 0, and other
  // layers may name only the numbered atoms.
  formula.connections_read = true;
  std::vector<bool> described(formula.components.size(), false);
  if (content) {
    auto r = for_each_entry(*content, formula, kLayer, false, [&](const ComponentEntry& entry) -> Checked<> {
      uint32_t max_atom = kMaxAtoms;
      for (uint32_t k = entry.first; k < entry.first + entry.count; ++k) {
        max_atom = std::min(max_atom, formula.components[k].highest_connectable());
      }
      auto chain = read_chain(entry.text, max_atom);
      if (!chain) return std::unexpected(std::move(chain).error());
      if (auto b = check_bonds(*chain, max_atom); !b) return b;
      for (uint32_t k = entry.first; k < entry.first + entry.count; ++k) {
        const uint32_t heavy = formula.components[k].heavy_atoms;
        // Numbers start at 1 and are counted once each, so the count equals `heavy` only when
        // every atom from 1 to `heavy` is named.
        if (heavy_atoms_named(*chain, heavy) != heavy) {
          return std::unexpected(
              fmt::format("the {} does not connect all {} atoms of component {}", kLayer, heavy, k + 1));
        }
        described[k] = true;
        // The chain is not empty here, since read_chain succeeds only after reading at least one
        // atom.
        formula.components[k].highest_connected = *std::max_element(chain->atoms.begin(), chain->atoms.end());
      }
      return {};
    });
    if (!r) return r;
  }
  for (size_t k = 0; k < described.size(); ++k) {
    const uint32_t heavy = formula.components[k].heavy_atoms;
    // A component with one heavy atom, or with hydrogen alone, needs no entry. An empty entry
    // leaves `described` false and is caught here when there is more to connect.
    if (!described[k] && heavy > 1) {
      return std::unexpected(
          fmt::format("the {} does not connect the {} atoms of component {}", kLayer, heavy, k + 1));
    }
  }
  return {};
}

}  // namespace brevantis::inchi::text
