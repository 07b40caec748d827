/*
 * Turns line-notation text into topology blocks for tests and makes renumbered copies of them, so
 * that a test can check a result against atom and bond order. Text goes through the parser into
 * plain atom and bond vectors, which are then handed to the topology factory. A renumbered copy
 * starts from a finished block and a permutation, and draws its bond shuffle from the caller's
 * generator. A block that cannot be built is reported as a test failure.
 */
#pragma once

// Test molecules written in a small line notation: organic-subset and
// bracket atoms, branches, ring closures, '-', '=', '#', ':' bonds and '.'.
// Lower-case atoms are aromatic; a bond between two of them is an aromatic
// bond unless written otherwise. Bracket atoms carry their hydrogens
// explicitly and take no implicit ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/topology.hpp"

namespace brevantis::testing {

// The transparent comparator lets the map be searched by string_view without building a string. An
// unknown symbol marks the running test as failed but does not stop it, and yields 0, the same
// number as "*".
inline uint8_t element_number(std::string_view symbol) {
  static const std::map<std::string, uint8_t, std::less<>> table{
      {"*", 0},  {"H", 1},   {"Li", 3},  {"B", 5},   {"C", 6},   {"N", 7},   {"O", 8},
      {"F", 9},  {"Na", 11}, {"Mg", 12}, {"Si", 14}, {"P", 15},  {"S", 16},  {"Cl", 17},
      {"K", 19}, {"Fe", 26}, {"Zn", 30}, {"As", 33}, {"Se", 34}, {"Br", 35}, {"I", 53}};
  auto it = table.find(symbol);
  if (it == table.end()) ADD_FAILURE() << "unknown element " << symbol;
  return it == table.end() ? 0 : it->second;
}

// Each id equals the element's index in its vector, as both are numbered in the order they are
// appended.
struct ParsedMolecule {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
};

// One pass from left to right, with no syntax check: the text must be well formed, with balanced
// branches and an atom before each branch or ring label. "CC(O)N" gives atoms 0 to 3 and bonds
// 0-1, 1-2 and 1-3.
inline ParsedMolecule parse_molecule(std::string_view text) {
  ParsedMolecule out;
  std::vector<size_t> branch_stack;
  // Ring label to the atom that opened it and the bond symbol written there, if there was one.
  std::map<int, std::pair<size_t, std::optional<model::BondOrder>>> open_rings;
  std::optional<size_t> previous;
  // Empty means that no symbol was written, which is not the same as '-': "cc" gets an aromatic
  // bond, "c-c" a single one.
  std::optional<model::BondOrder> pending;
  const auto add_bond = [&](size_t a, size_t b, std::optional<model::BondOrder> order) {
    model::Bond bond =
        model::Bond::new_(BondId(out.bonds.size()), AtomId(a), AtomId(b), model::BondOrder::Single);
    const bool aromatic_pair = out.atoms[a].properties.is_aromatic && out.atoms[b].properties.is_aromatic;
    if (order) {
      bond.order = *order;
      bond.is_aromatic = *order == model::BondOrder::Aromatic;
    } else if (aromatic_pair) {
      bond.order = model::BondOrder::Aromatic;
      bond.is_aromatic = true;
    }
    out.bonds.push_back(std::move(bond));
  };
  const auto add_atom = [&](model::Atom atom) {
    const size_t id = out.atoms.size();
    atom.id = AtomId(id);
    out.atoms.push_back(std::move(atom));
    // The atom must already be stored, because add_bond reads the aromatic flags of both ends.
    // After a '.' there is no previous atom, so no bond is made.
    if (previous) add_bond(*previous, id, pending);
    pending.reset();
    previous = id;
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '(') {
      branch_stack.push_back(*previous);
      ++i;
    } else if (c == ')') {
      // The next atom bonds to the atom that stood before the matching '('.
      previous = branch_stack.back();
      branch_stack.pop_back();
      ++i;
    } else if (c == '.') {
      previous.reset();
      ++i;
    } else if (c == '-' || c == '/' || c == '\\') {
      // Slashes count as a written single bond; their direction is not kept.
      pending = model::BondOrder::Single;
      ++i;
    } else if (c == '=') {
      pending = model::BondOrder::Double;
      ++i;
    } else if (c == '#') {
      pending = model::BondOrder::Triple;
      ++i;
    } else if (c == ':') {
      pending = model::BondOrder::Aromatic;
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '%') {
      int label = 0;
      if (c == '%') {
        // '%' takes exactly two digits, so "%12" is label 12, while "12" is label 1 followed by
        // label 2.
        label = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
        i += 3;
      } else {
        label = c - '0';
        ++i;
      }
      auto it = open_rings.find(label);
      if (it == open_rings.end()) {
        open_rings[label] = {*previous, pending};
      } else {
        // A symbol at the closing end wins over one at the opening end. The bond gets its id here,
        // at the closure, and erasing the label lets it be used again.
        add_bond(it->second.first, *previous, pending ? pending : it->second.second);
        open_rings.erase(it);
      }
      pending.reset();
    } else if (c == '[') {
      const size_t close = text.find(']', i);
      std::string_view body = text.substr(i + 1, close - i - 1);
      i = close + 1;
      model::Atom atom;
      atom.properties.no_implicit = true;
      size_t k = 0;
      uint16_t isotope = 0;
      while (k < body.size() && std::isdigit(static_cast<unsigned char>(body[k]))) {
        isotope = static_cast<uint16_t>(isotope * 10 + (body[k++] - '0'));
      }
      if (isotope != 0) atom.properties.rare_for_edit().isotope = isotope;
      std::string symbol(1, body[k++]);
      if (std::islower(static_cast<unsigned char>(symbol[0])) && symbol[0] != '*') {
        atom.properties.is_aromatic = true;
        symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
      }
      // A lower-case letter here belongs to the symbol: "[se]" becomes "Se", while in "[nH]" the
      // 'H' is left for the hydrogen count.
      if (k < body.size() && std::islower(static_cast<unsigned char>(body[k])) && body[k] != 'H') {
        symbol += body[k++];
      }
      atom.element = element_number(symbol);
      if (body.substr(k, 2) == "@@") {
        atom.properties.chiral_tag = model::ChiralTag::TetrahedralCw;
        k += 2;
      } else if (k < body.size() && body[k] == '@') {
        atom.properties.chiral_tag = model::ChiralTag::TetrahedralCcw;
        k += 1;
      }
      if (k < body.size() && body[k] == 'H') {
        ++k;
        uint8_t h = 1;
        if (k < body.size() && std::isdigit(static_cast<unsigned char>(body[k])))
          h = static_cast<uint8_t>(body[k++] - '0');
        atom.properties.explicit_hydrogens = h;
      }
      // Signs add up, so "++" and "+2" both give a charge of 2.
      while (k < body.size() && (body[k] == '+' || body[k] == '-')) {
        const int sign = body[k++] == '+' ? 1 : -1;
        int magnitude = 1;
        if (k < body.size() && std::isdigit(static_cast<unsigned char>(body[k]))) magnitude = body[k++] - '0';
        atom.properties.formal_charge = static_cast<int8_t>(atom.properties.formal_charge + sign * magnitude);
      }
      if (k < body.size() && body[k] == ':') {
        atom.properties.rare_for_edit().atom_map =
            static_cast<uint32_t>(std::stoul(std::string(body.substr(k + 1))));
      }
      add_atom(std::move(atom));
    } else {
      model::Atom atom;
      std::string symbol(1, c);
      ++i;
      // Only these two symbols take two letters outside brackets.
      if ((c == 'C' && i < text.size() && text[i] == 'l') ||
          (c == 'B' && i < text.size() && text[i] == 'r')) {
        symbol += text[i++];
      }
      if (std::islower(static_cast<unsigned char>(c))) {
        atom.properties.is_aromatic = true;
        symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      atom.element = element_number(symbol);
      add_atom(std::move(atom));
    }
  }
  return out;
}

inline model::TopologyBlock molecule(std::string_view text) {
  ParsedMolecule parsed = parse_molecule(text);
  auto topo = model::TopologyBlock::from_parts(std::move(parsed.atoms), std::move(parsed.bonds), {}, {});
  EXPECT_TRUE(topo.has_value()) << text;
  return std::move(*topo);
}

// The same molecule with atom i moved to position perm[i] and the bonds
// listed in a shuffled order with shuffled directions.
inline model::TopologyBlock renumbered(const model::TopologyBlock& topo, const std::vector<size_t>& perm,
                                       std::mt19937& rng) {
  std::vector<model::Atom> atoms(topo.atom_count());
  for (size_t i = 0; i < topo.atom_count(); ++i) {
    atoms[perm[i]] = topo.atoms()[i];
    atoms[perm[i]].id = AtomId(perm[i]);
  }
  // Indices into the source bonds, not chemical bond orders.
  std::vector<size_t> bond_order(topo.bond_count());
  std::iota(bond_order.begin(), bond_order.end(), 0);
  std::shuffle(bond_order.begin(), bond_order.end(), rng);
  std::vector<model::Bond> bonds;
  for (size_t k : bond_order) {
    model::Bond b = topo.bonds()[k];
    b.id = BondId(bonds.size());
    // With perm {2, 0, 1}, a bond 0-1 becomes 2-0. The stereo atoms are atom ids too and need the
    // same mapping.
    b.begin = AtomId(perm[b.begin.value]);
    b.end = AtomId(perm[b.end.value]);
    for (auto& s : b.stereo_atoms) s = AtomId(perm[s.value]);
    // Bonds with stereo atoms or a direction keep their ends, since that data can depend on which
    // end is which. The generator is advanced only for the other bonds.
    if (b.stereo_atoms.empty() && b.direction == model::BondDirection::None && (rng() & 1))
      std::swap(b.begin, b.end);
    bonds.push_back(std::move(b));
  }
  auto out = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  EXPECT_TRUE(out.has_value());
  return std::move(*out);
}

// The result depends only on n and the generator's state, so a fixed seed repeats it with the same
// standard library.
inline std::vector<size_t> random_permutation(size_t n, std::mt19937& rng) {
  std::vector<size_t> perm(n);
  std::iota(perm.begin(), perm.end(), 0);
  std::shuffle(perm.begin(), perm.end(), rng);
  return perm;
}

}  // namespace brevantis::testing
