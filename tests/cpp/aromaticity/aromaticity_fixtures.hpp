/*
 * Turns a short line of text into a topology and the ring record that belongs to it. kekule()
 * reads the text from left to right, numbers atoms and bonds in the order they arise, and hands
 * the finished topology to smallest_rings(), which derives the rings from the bonds. Both parts
 * refer to the same atom and bond rows, so a test that rebuilds the topology must keep the row
 * order. The text has to be well formed: brackets close, symbols are known, and a branch follows
 * an atom.
 */
#pragma once

// Test molecules written in a small Kekulé line notation: organic-subset
// atoms (B C N O P S F Cl Br I and * for a dummy), bracket atoms such as
// [NH], [O-], [CH-], [C+] or [Se] (hydrogens as written), bonds - = #,
// branches and ring-closure digits. The rings are a smallest set of
// smallest rings.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "rings/ring_info.hpp"
#include "model/topology.hpp"
#include "elements/element.hpp"

namespace brevantis::testing {

struct TestMolecule {
  model::TopologyBlock topology;
  rings::RingInfo rings;
};

// The smallest rings: for every bond the shortest cycle through it, kept in
// order of size while independent of the rings kept before (over GF(2)),
// until the cycle rank is reached.
inline rings::RingInfo smallest_rings(const model::TopologyBlock& t, size_t cycle_rank) {
  const size_t n = t.atom_count();
  const size_t m = t.bond_count();
  std::vector<std::pair<rings::IndexList, rings::IndexList>> cycles;
  for (size_t cb = 0; cb < m; ++cb) {
    const size_t from = t.bonds()[cb].begin.value;
    const size_t to = t.bonds()[cb].end.value;
    // Here -2 means not reached and -1 marks the start; other values are the atom the search came
    // from.
    std::vector<long> prev(n, -2);
    std::vector<size_t> via(n, 0);
    std::deque<size_t> queue{from};
    prev[from] = -1;
    while (!queue.empty()) {
      const size_t x = queue.front();
      queue.pop_front();
      for (const auto& e : t.adjacency().neighbors(x)) {
        // Leaving out bond cb forces the search to go round the ring instead of straight across
        // it.
        if (e.bond.value == cb || prev[e.neighbor.value] != -2) continue;
        prev[e.neighbor.value] = static_cast<long>(x);
        via[e.neighbor.value] = e.bond.value;
        queue.push_back(e.neighbor.value);
      }
    }
    // A bond whose removal cuts its ends apart lies in no ring.
    if (prev[to] == -2) continue;
    // Path from `to` back to `from`, then the bond itself back to `to`.
    rings::IndexList atoms;
    rings::IndexList bonds;
    // Keeps atoms and bonds in step: bonds[k] joins atoms[k] and atoms[k + 1], and the last bond
    // closes the ring. For benzene and bond 0 between atoms 0 and 1, this gives atoms 1, 2, 3, 4,
    // 5, 0 and bonds 1, 2, 3, 4, 5, 0.
    for (size_t x = to; x != from; x = static_cast<size_t>(prev[x])) {
      atoms.push_back(x);
      bonds.push_back(via[x]);
    }
    atoms.push_back(from);
    bonds.push_back(cb);
    cycles.emplace_back(std::move(atoms), std::move(bonds));
  }
  std::stable_sort(cycles.begin(), cycles.end(),
                   [](const auto& a, const auto& b) { return a.first.size() < b.first.size(); });
  rings::RingInfo info = rings::RingInfo::new_(rings::RingFindType::Sssr, n, m);
  std::vector<std::vector<uint8_t>> basis;  // reduced rows with their pivot first
  std::vector<size_t> pivots;
  for (const auto& [atoms, bonds] : cycles) {
    if (info.atom_rings.size() == cycle_rank) break;
    std::vector<uint8_t> row(m, 0);
    for (size_t b : bonds) row[b] ^= 1;
    // Each kept row has zeros at the earlier pivots, so one pass in the order of keeping clears
    // them all.
    for (size_t k = 0; k < basis.size(); ++k) {
      if (row[pivots[k]] != 0) {
        for (size_t j = 0; j < m; ++j) row[j] ^= basis[k][j];
      }
    }
    const auto pivot = std::find(row.begin(), row.end(), uint8_t{1});
    // An empty remainder means the cycle is a sum of kept rings or a repeat of one, as when two
    // bonds of one ring both propose that ring.
    if (pivot == row.end()) continue;
    pivots.push_back(static_cast<size_t>(pivot - row.begin()));
    basis.push_back(row);
    (void)info.add_ring(atoms, bonds);
  }
  return info;
}

inline TestMolecule kekule(std::string_view text) {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  // Used only for its length: an atom adds at most one bond back to the text before it, so each
  // closure bond adds exactly one independent cycle.
  std::vector<size_t> closure_bonds;
  // Atom waiting at each closure digit, or -1 when the digit is free; closing frees it, so a digit
  // can serve again.
  std::vector<long> open(10, -1);
  std::vector<model::BondOrder> open_order(10, model::BondOrder::Single);
  std::vector<size_t> branches;
  long prev = -1;
  model::BondOrder order = model::BondOrder::Single;
  auto add_bond = [&](size_t a, size_t b, model::BondOrder o) {
    bonds.push_back(model::Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b), o));
  };
  auto add_atom = [&](model::Atom atom) {
    atom.id = AtomId(atoms.size());
    atoms.push_back(std::move(atom));
    if (prev >= 0) add_bond(static_cast<size_t>(prev), atoms.size() - 1, order);
    prev = static_cast<long>(atoms.size() - 1);
    order = model::BondOrder::Single;
  };
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '-' || c == '=' || c == '#' || c == ':') {
      order = c == '-'   ? model::BondOrder::Single
              : c == '=' ? model::BondOrder::Double
              : c == '#' ? model::BondOrder::Triple
                         : model::BondOrder::Aromatic;
      ++i;
    } else if (c == '(') {
      // In C2C(=C1)C=C the atom before the parenthesis is saved, so the C after the closing one
      // bonds to it and not to the branch.
      branches.push_back(static_cast<size_t>(prev));
      ++i;
    } else if (c == ')') {
      prev = static_cast<long>(branches.back());
      branches.pop_back();
      ++i;
    } else if (c == '.') {
      prev = -1;
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      const size_t d = static_cast<size_t>(c - '0');
      if (open[d] < 0) {
        open[d] = prev;
        open_order[d] = order;
      } else {
        // The sign before the closing digit wins; a single bond there, written or not, leaves the
        // choice to the opening digit.
        const model::BondOrder o = order != model::BondOrder::Single ? order : open_order[d];
        closure_bonds.push_back(bonds.size());
        add_bond(static_cast<size_t>(open[d]), static_cast<size_t>(prev), o);
        open[d] = -1;
      }
      order = model::BondOrder::Single;
      ++i;
    } else if (c == '[') {
      const size_t close = text.find(']', i);
      std::string_view body = text.substr(i + 1, close - i - 1);
      size_t k = 1;
      if (k < body.size() && std::islower(static_cast<unsigned char>(body[k]))) ++k;
      model::Atom atom =
          model::Atom::new_(AtomId(0), *elements::vocabulary::atomic_number_from_symbol(body.substr(0, k)));
      atom.properties.no_implicit = true;
      if (k < body.size() && body[k] == 'H') {
        ++k;
        atom.properties.explicit_hydrogens = 1;
        if (k < body.size() && std::isdigit(static_cast<unsigned char>(body[k]))) {
          atom.properties.explicit_hydrogens = static_cast<uint8_t>(body[k++] - '0');
        }
      }
      if (k < body.size()) {
        const int sign = body[k] == '+' ? 1 : -1;
        ++k;
        const int magnitude = k < body.size() ? body[k] - '0' : 1;
        atom.properties.formal_charge = static_cast<int8_t>(sign * magnitude);
      }
      add_atom(std::move(atom));
      i = close + 1;
    } else {
      size_t len = 1;
      // Only Cl and Br are read as two letters outside brackets, so CN stays a carbon and a
      // nitrogen.
      if (i + 1 < text.size() && ((c == 'C' && text[i + 1] == 'l') || (c == 'B' && text[i + 1] == 'r')))
        len = 2;
      const uint8_t z = c == '*' ? 0 : *elements::vocabulary::atomic_number_from_symbol(text.substr(i, len));
      add_atom(model::Atom::new_(AtomId(0), z));
      i += len;
    }
  }
  model::TopologyBlock topology =
      *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  // Cycle rank = bonds - atoms + connected parts; the closures count it.
  rings::RingInfo rings = smallest_rings(topology, closure_bonds.size());
  return TestMolecule{std::move(topology), std::move(rings)};
}

}  // namespace brevantis::testing
