/*
 * Turns ring bonds of a molecule aromatic (type 4) in place, by one of two tests: alternating
 * double bonds or a pi electron count. Either way the candidate rings are listed once and then
 * swept until a full pass changes no bond, because a ring turned aromatic can let its neighbour
 * pass. Rings hold indices into the molecule's bond table, while bond ends are one-based atom
 * numbers. The electron count also puts a hydrogen mark on some nitrogens.
 */
#include <algorithm>

#include "avalon/preprocess.hpp"
#include "avalon/rings.hpp"
#include "avalon/symbols.hpp"

namespace brevantis::avalon::aromaticity {
namespace {

using rings::AvalonRing;
using rings::EdgeList;

// Edge i stands for bond i, so a bond index found in a ring can be used on the bond table
// directly; no bond may be skipped here.
EdgeList bond_edges(const AvalonMolecule& m) {
  EdgeList edges;
  edges.reserve(m.bonds.size());
  for (const AvalonBond& b : m.bonds) edges.emplace_back(b.atoms[0], b.atoms[1]);
  return edges;
}

// The number must be at least 1: 0 would wrap to the largest size_t.
size_t atom_index(int32_t number) { return static_cast<size_t>(number - 1); }

// Sets the candidate's bonds to aromatic; true when one changed.
bool mark_aromatic(AvalonMolecule& m, const AvalonRing& ring) {
  // A bond that is already 4 is no change, and no step here sets one back, so the sweeps that
  // repeat on true come to an end.
  bool changed = false;
  for (const uint32_t b : ring.bonds) {
    if (b < m.bonds.size() && m.bonds[b].bond_type != 4) {
      m.bonds[b].bond_type = 4;
      changed = true;
    }
  }
  return changed;
}

// True when the ring can turn aromatic: 4k+2 members, at most one double ring bond per atom, and a
// double or aromatic ring bond at each atom. The two vectors are scratch space with one slot per
// atom, cleared here so that the caller can reuse them.
bool alternating(const AvalonMolecule& m, const AvalonRing& ring, std::vector<int32_t>& doubles,
                 std::vector<int32_t>& aromatics) {
  if (ring.size % 4 != 2) return false;
  std::fill(doubles.begin(), doubles.end(), 0);
  std::fill(aromatics.begin(), aromatics.end(), 0);
  bool single_or_double = false;
  for (const uint32_t b : ring.bonds) {
    if (b >= m.bonds.size()) continue;
    const AvalonBond& bond = m.bonds[b];
    if (bond.bond_type == 3) return false;
    single_or_double |= bond.bond_type == 1 || bond.bond_type == 2;
    for (int32_t end : bond.atoms) {
      if (bond.bond_type == 2) ++doubles[atom_index(end)];
      if (bond.bond_type == 4) ++aromatics[atom_index(end)];
    }
  }
  for (const uint32_t b : ring.bonds) {
    if (b >= m.bonds.size()) continue;
    for (int32_t end : m.bonds[b].atoms) {
      const size_t a = atom_index(end);
      if (doubles[a] > 1) return false;
      if (doubles[a] == 0 && aromatics[a] == 0) return false;
    }
  }
  // False for a ring whose bonds are all aromatic by now, as nothing is left to mark.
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
  // In a naphthalene drawn with a single shared bond, one ring can lack a double bond at both
  // fusion atoms and fail at first. Once the other ring is marked, the shared bond is 4, both
  // atoms have an aromatic count of 1 and the ring passes.
  for (bool changed = true; changed;) {
    changed = false;
    for (const AvalonRing& ring : candidates) {
      if (alternating(m, ring, doubles, aromatics)) changed |= mark_aromatic(m, ring);
    }
  }
}

namespace {

std::vector<bool> ring_bonds(const AvalonMolecule& m, const EdgeList& edges) {
  std::vector<bool> ring_bond(m.bonds.size(), false);
  for (const AvalonRing& r : rings::ring_closure_cycles(edges)) {
    for (const uint32_t b : r.bonds) {
      if (b < m.bonds.size()) ring_bond[b] = true;
    }
  }
  return ring_bond;
}

// The ring bonds between atoms that can hold pi electrons (a hetero atom or
// one with a double or aromatic bond); other edges lose their ends.
EdgeList pi_ring_edges(const AvalonMolecule& m, const EdgeList& edges, const std::vector<bool>& ring_bond) {
  const size_t n = m.atoms.size();
  std::vector<bool> pi_candidate(n, false);
  for (size_t a = 0; a < n; ++a) pi_candidate[a] = m.atoms[a].atom_symbol != "C";
  for (const AvalonBond& b : m.bonds) {
    if (b.bond_type == 2 || b.bond_type >= 4) {
      for (int32_t end : b.atoms) pi_candidate[atom_index(end)] = true;
    }
  }
  // Edges that drop out stay in the list with an end of 0, since erasing them would shift the
  // indices that tie edges to bonds.
  EdgeList pi_edges = edges;
  for (size_t b = 0; b < pi_edges.size(); ++b) {
    auto& [x, y] = pi_edges[b];
    if (!ring_bond[b] || !pi_candidate[atom_index(x)]) x = 0;
    if (!ring_bond[b] || !pi_candidate[atom_index(y)]) y = 0;
  }
  return pi_edges;
}

// The rings to test: every pair of envelope or reduced rings fused across
// one shared bond (the last found first), then the envelopes and the
// reduced rings themselves.
std::vector<AvalonRing> electron_count_candidates(std::vector<AvalonRing> reduced, size_t n,
                                                  const EdgeList& pi_edges) {
  rings::reduce_rings(reduced);
  std::vector<AvalonRing> list = rings::envelope_rings(reduced, n, pi_edges);
  list.insert(list.end(), reduced.begin(), reduced.end());
  std::vector<AvalonRing> fused;
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      if (!list[i].shares_bond_with(list[j])) continue;
      AvalonRing x = list[i].symmetric_difference(list[j]);
      // Two six-membered rings sharing one bond leave a 10-bond outline, and 6 + 6 equals 10 + 2.
      // With two shared bonds 8 are left, 12 differs from 10 and the pair is dropped.
      if (list[i].size + list[j].size == x.size + 2) fused.push_back(std::move(x));
    }
  }
  std::vector<AvalonRing> candidates(fused.rbegin(), fused.rend());
  candidates.insert(candidates.end(), list.begin(), list.end());
  return candidates;
}

// Whether a carbon carries an exocyclic double bond to O, S, P, N or a list.
std::vector<bool> exocyclic_double_carbons(const AvalonMolecule& m, const std::vector<bool>& ring_bond) {
  std::vector<bool> exocyclic(m.atoms.size(), false);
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
  return exocyclic;
}

// An atom list that gives two electrons: inclusive and without carbon.
bool donor_list(const AvalonMolecule& m, size_t a) {
  for (const AvalonSymbolList& l : m.symbol_lists) {
    if (static_cast<size_t>(l.atom) == a + 1) return l.inclusive && l.symbols.find('C') == std::string::npos;
  }
  return false;
}

// Counts a candidate ring's pi electrons (Hueckel: 4k+2). A two-connected
// ring nitrogen that donates a pair is marked as carrying its hydrogen,
// whether or not the ring is accepted.
class ElectronCounter {
 public:
  // Keeps references to the molecule and the neighbourhoods, so both must outlive the counter, and
  // bonds marked between two calls of accepted are seen.
  ElectronCounter(AvalonMolecule& m, const std::vector<AvalonNeighbourhood>& neighbourhoods,
                  std::vector<bool> exocyclic)
      : m_(m),
        neighbourhoods_(neighbourhoods),
        exocyclic_(std::move(exocyclic)),
        doubles_(m.atoms.size()),
        aromatics_(m.atoms.size()),
        in_ring_(m.atoms.size()) {}

  bool accepted(const AvalonRing& ring) {
    tally_ring_bonds(ring);
    int32_t electrons = 0;
    // Going over atoms rather than bonds counts each ring atom once, though it ends two ring
    // bonds. Pyrrole gives 4 x 1 from carbon and 2 from nitrogen, 6 in all, and passes.
    for (size_t a = 0; a < m_.atoms.size(); ++a) {
      if (!in_ring_[a]) continue;
      const int32_t given = electrons_of(a);
      if (given < 0) return false;
      electrons += given;
    }
    return electrons > 0 && electrons % 4 == 2;
  }

 private:
  void tally_ring_bonds(const AvalonRing& ring) {
    std::fill(doubles_.begin(), doubles_.end(), 0);
    std::fill(aromatics_.begin(), aromatics_.end(), 0);
    std::fill(in_ring_.begin(), in_ring_.end(), false);
    for (const uint32_t b : ring.bonds) {
      if (b >= m_.bonds.size()) continue;
      for (int32_t end : m_.bonds[b].atoms) {
        const size_t a = atom_index(end);
        in_ring_[a] = true;
        doubles_[a] += m_.bonds[b].bond_type == 2;
        aromatics_[a] += m_.bonds[b].bond_type == 4;
      }
    }
  }

  // The electrons ring atom `a` gives, or -1 when it rules the ring out.
  int32_t electrons_of(size_t a) {
    AvalonAtom& atom = m_.atoms[a];
    const std::string& s = atom.atom_symbol;
    const int32_t ad = aromatics_[a], dd = doubles_[a], ch = atom.charge;
    // This case comes first, so a pyrrole nitrogen gives 1 instead of 2 once its ring bonds are 4.
    // A re-test then counts 5 and is refused, which takes nothing back from the marked bonds.
    if ((ad > 0 || dd == 1) && (symbol_matches_pattern(s, "C,N,A,*") || s == "L")) {
      if (ch < 0 && symbol_matches_pattern(s, "C,N")) return -1;
      return 1;
    }
    if (ch == 0 && ad == 0 && dd == 0 &&
        (symbol_matches_pattern(s, "N,S,O") || (s == "L" && donor_list(m_, a)))) {
      // A nitrogen with a third neighbour gives its pair too but gets no mark.
      if (neighbourhoods_[a].count == 2 && s == "N") atom.query_h_count = 2;
      return 2;
    }
    // In 2-pyridone the C=O carbon gives 0, the nitrogen 2 and the other four carbons 1 each: 6,
    // so the ring passes.
    if (ch == 0 && ad == 0 && dd == 0 && exocyclic_[a]) return 0;
    return -1;
  }

  AvalonMolecule& m_;
  const std::vector<AvalonNeighbourhood>& neighbourhoods_;
  const std::vector<bool> exocyclic_;
  std::vector<int32_t> doubles_, aromatics_;
  std::vector<bool> in_ring_;
};

// A single ring bond between two atoms that have aromatic bonds becomes
// aromatic itself.
void aromatise_ring_singles(AvalonMolecule& m, const std::vector<bool>& ring_bond) {
  // One pass is enough: a bond turned here joins two atoms that had an aromatic bond before, so no
  // atom gains its first one.
  std::vector<bool> has_aromatic(m.atoms.size(), false);
  for (const AvalonBond& b : m.bonds) {
    if (b.bond_type == 4) {
      for (int32_t end : b.atoms) has_aromatic[atom_index(end)] = true;
    }
  }
  for (size_t b = 0; b < m.bonds.size(); ++b) {
    AvalonBond& bond = m.bonds[b];
    // In fluorene the single bond joining the two benzene rings lies in the five-membered ring and
    // becomes 4; in biphenyl it is no ring bond and stays single.
    if (ring_bond[b] && bond.bond_type == 1 && has_aromatic[atom_index(bond.atoms[0])] &&
        has_aromatic[atom_index(bond.atoms[1])]) {
      bond.bond_type = 4;
    }
  }
}

}  // namespace

void electron_count_aromaticity(AvalonMolecule& m, const std::vector<AvalonNeighbourhood>& neighbourhoods) {
  const EdgeList edges = bond_edges(m);
  const std::vector<bool> ring_bond = ring_bonds(m, edges);
  const EdgeList pi_edges = pi_ring_edges(m, edges, ring_bond);
  std::vector<AvalonRing> reduced = rings::ring_closure_cycles(pi_edges);
  if (reduced.empty()) return;
  const std::vector<AvalonRing> candidates =
      electron_count_candidates(std::move(reduced), m.atoms.size(), pi_edges);
  ElectronCounter counter(m, neighbourhoods, exocyclic_double_carbons(m, ring_bond));
  for (bool changed = true; changed;) {
    changed = false;
    for (const AvalonRing& ring : candidates) {
      if (counter.accepted(ring)) changed |= mark_aromatic(m, ring);
    }
  }
  aromatise_ring_singles(m, ring_bond);
}

}  // namespace brevantis::avalon::aromaticity
