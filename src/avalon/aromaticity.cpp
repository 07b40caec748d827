#include <algorithm>

#include "avalon/preprocess.hpp"
#include "avalon/rings.hpp"
#include "avalon/symbols.hpp"

namespace brevantis::avalon::aromaticity {
namespace {

using rings::AvalonRing;
using rings::EdgeList;

EdgeList bond_edges(const AvalonMolecule& m) {
  EdgeList edges;
  edges.reserve(m.bonds.size());
  for (const AvalonBond& b : m.bonds) edges.emplace_back(b.atoms[0], b.atoms[1]);
  return edges;
}

size_t atom_index(int32_t number) { return static_cast<size_t>(number - 1); }

// Sets the candidate's bonds to aromatic; true when one changed.
bool mark_aromatic(AvalonMolecule& m, const AvalonRing& ring) {
  bool changed = false;
  for (size_t b = 0; b < m.bonds.size(); ++b) {
    if (ring.has(b) && m.bonds[b].bond_type != 4) {
      m.bonds[b].bond_type = 4;
      changed = true;
    }
  }
  return changed;
}

bool alternating(const AvalonMolecule& m, const AvalonRing& ring, std::vector<int32_t>& doubles,
                 std::vector<int32_t>& aromatics) {
  if (ring.size % 4 != 2) return false;
  std::fill(doubles.begin(), doubles.end(), 0);
  std::fill(aromatics.begin(), aromatics.end(), 0);
  bool single_or_double = false;
  for (size_t b = 0; b < m.bonds.size(); ++b) {
    if (!ring.has(b)) continue;
    const AvalonBond& bond = m.bonds[b];
    if (bond.bond_type == 3) return false;
    single_or_double |= bond.bond_type == 1 || bond.bond_type == 2;
    for (int32_t end : bond.atoms) {
      if (bond.bond_type == 2) ++doubles[atom_index(end)];
      if (bond.bond_type == 4) ++aromatics[atom_index(end)];
    }
  }
  for (size_t b = 0; b < m.bonds.size(); ++b) {
    if (!ring.has(b)) continue;
    for (int32_t end : m.bonds[b].atoms) {
      const size_t a = atom_index(end);
      if (doubles[a] > 1) return false;
      if (doubles[a] == 0 && aromatics[a] == 0) return false;
    }
  }
  return single_or_double;
}

}  // namespace

void alternation_aromaticity(AvalonMolecule& m) {
  const EdgeList edges = bond_edges(m);
  std::vector<AvalonRing> reduced = rings::ring_closure_cycles(edges);
  rings::reduce_rings(reduced);
  std::vector<AvalonRing> candidates = rings::envelope_rings(reduced, m.atoms.size(), edges);
  candidates.insert(candidates.end(), reduced.begin(), reduced.end());
  std::vector<int32_t> doubles(m.atoms.size()), aromatics(m.atoms.size());
  for (bool changed = true; changed;) {
    changed = false;
    for (const AvalonRing& ring : candidates) {
      if (alternating(m, ring, doubles, aromatics)) changed |= mark_aromatic(m, ring);
    }
  }
}

void electron_count_aromaticity(AvalonMolecule& m, const std::vector<AvalonNeighbourhood>& neighbourhoods) {
  const size_t n = m.atoms.size();
  const EdgeList edges = bond_edges(m);
  std::vector<bool> ring_bond(m.bonds.size(), false);
  for (const AvalonRing& r : rings::ring_closure_cycles(edges)) {
    for (size_t b = 0; b < m.bonds.size(); ++b) ring_bond[b] = ring_bond[b] || r.has(b);
  }
  std::vector<bool> pi_candidate(n, false);
  for (size_t a = 0; a < n; ++a) pi_candidate[a] = m.atoms[a].atom_symbol != "C";
  for (const AvalonBond& b : m.bonds) {
    if (b.bond_type == 2 || b.bond_type >= 4) {
      for (int32_t end : b.atoms) pi_candidate[atom_index(end)] = true;
    }
  }
  EdgeList pi_edges = edges;
  for (size_t b = 0; b < pi_edges.size(); ++b) {
    auto& [x, y] = pi_edges[b];
    if (!ring_bond[b] || !pi_candidate[atom_index(x)]) x = 0;
    if (!ring_bond[b] || !pi_candidate[atom_index(y)]) y = 0;
  }
  std::vector<AvalonRing> reduced = rings::ring_closure_cycles(pi_edges);
  if (reduced.empty()) return;
  rings::reduce_rings(reduced);
  std::vector<AvalonRing> list = rings::envelope_rings(reduced, n, pi_edges);
  list.insert(list.end(), reduced.begin(), reduced.end());
  std::vector<AvalonRing> fused;
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      if (!list[i].shares_bond_with(list[j])) continue;
      AvalonRing x = list[i].symmetric_difference(list[j]);
      if (list[i].size + list[j].size == x.size + 2) fused.push_back(std::move(x));
    }
  }
  std::vector<AvalonRing> candidates(fused.rbegin(), fused.rend());
  candidates.insert(candidates.end(), list.begin(), list.end());

  // Whether a carbon carries an exocyclic double bond to O, S, P, N or a list.
  std::vector<bool> exocyclic(n, false);
  for (size_t b = 0; b < m.bonds.size(); ++b) {
    const AvalonBond& bond = m.bonds[b];
    if (bond.bond_type != 2 || ring_bond[b]) continue;
    for (int k = 0; k < 2; ++k) {
      const size_t self = atom_index(bond.atoms[k]), partner = atom_index(bond.atoms[1 - k]);
      if (m.atoms[self].atom_symbol == "C" &&
          symbol_matches_pattern(m.atoms[partner].atom_symbol, "O,S,P,N,L")) {
        exocyclic[self] = true;
      }
    }
  }
  auto donor_list = [&](size_t a) {
    for (const AvalonSymbolList& l : m.symbol_lists) {
      if (static_cast<size_t>(l.atom) == a + 1)
        return l.inclusive && l.symbols.find('C') == std::string::npos;
    }
    return false;
  };

  std::vector<int32_t> doubles(n), aromatics(n);
  std::vector<bool> in_ring(n);
  auto accepted = [&](const AvalonRing& ring) {
    std::fill(doubles.begin(), doubles.end(), 0);
    std::fill(aromatics.begin(), aromatics.end(), 0);
    std::fill(in_ring.begin(), in_ring.end(), false);
    for (size_t b = 0; b < m.bonds.size(); ++b) {
      if (!ring.has(b)) continue;
      for (int32_t end : m.bonds[b].atoms) {
        const size_t a = atom_index(end);
        in_ring[a] = true;
        doubles[a] += m.bonds[b].bond_type == 2;
        aromatics[a] += m.bonds[b].bond_type == 4;
      }
    }
    int32_t electrons = 0;
    for (size_t a = 0; a < n; ++a) {
      if (!in_ring[a]) continue;
      AvalonAtom& atom = m.atoms[a];
      const std::string& s = atom.atom_symbol;
      const int32_t ad = aromatics[a], dd = doubles[a], ch = atom.charge;
      if ((ad > 0 || dd == 1) && (symbol_matches_pattern(s, "C,N,A,*") || s == "L")) {
        ++electrons;
        if (ch < 0 && symbol_matches_pattern(s, "C,N")) return false;
      } else if (ch == 0 && ad == 0 && dd == 0 &&
                 (symbol_matches_pattern(s, "N,S,O") || (s == "L" && donor_list(a)))) {
        electrons += 2;
        if (neighbourhoods[a].count == 2 && s == "N") atom.query_h_count = 2;
      } else if (!(ch == 0 && ad == 0 && dd == 0 && exocyclic[a])) {
        return false;
      }
    }
    return electrons > 0 && electrons % 4 == 2;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (const AvalonRing& ring : candidates) {
      if (accepted(ring)) changed |= mark_aromatic(m, ring);
    }
  }
  std::vector<bool> has_aromatic(n, false);
  for (const AvalonBond& b : m.bonds) {
    if (b.bond_type == 4) {
      for (int32_t end : b.atoms) has_aromatic[atom_index(end)] = true;
    }
  }
  for (size_t b = 0; b < m.bonds.size(); ++b) {
    AvalonBond& bond = m.bonds[b];
    if (ring_bond[b] && bond.bond_type == 1 && has_aromatic[atom_index(bond.atoms[0])] &&
        has_aromatic[atom_index(bond.atoms[1])]) {
      bond.bond_type = 4;
    }
  }
}

}  // namespace brevantis::avalon::aromaticity
