/*
 * Prepares a molecule for the feature groups and returns the state they share: neighbour tables,
 * hydrogen counts, ring counts, degrees and tallies. It also rewrites the molecule itself, setting
 * colours and ring-size flags and, for queries, hydrogen and substitution counts. The order is
 * fixed: bond ends are checked before anything indexes by them, hydrogens are counted on the bond
 * types as read, aromaticity comes next, and colours and bond tallies build on the ring counts.
 * Bonds carry 1-based atom numbers, while neighbour tables hold 0-based indices.
 */
#include "avalon/preprocess.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "avalon/rings.hpp"
#include "avalon/symbols.hpp"

namespace brevantis::avalon {
namespace {

// The valences tried run from lowest to highest by step. Of positive_rule only the sign matters;
// negative_cap limits the hydrogens given to a negatively charged atom.
struct ValenceRow {
  std::string_view symbol;
  int32_t lowest, highest, step, positive_rule, negative_cap;
};

// Searched in order; the first row of a symbol wins.
constexpr ValenceRow kValenceTable[] = {
    {"C", 4, 4, 1, 0, 0},   {"H", -1, 1, 2, 0, 0},  {"N", 3, 5, 2, 1, 0},   {"O", 2, 2, 1, 2, 0},
    {"Cl", 1, 7, 2, 0, 0},  {"P", 3, 5, 2, 1, 0},   {"S", 2, 6, 2, 2, 0},   {"F", 1, 1, 1, 1, 0},
    {"H", -1, 1, 2, 0, 0},  {"Li", -1, 1, 2, 0, 0}, {"Na", -1, 1, 2, 0, 0}, {"K", -1, 1, 2, 0, 0},
    {"Rb", -1, 1, 2, 0, 0}, {"Cs", -1, 1, 2, 0, 0}, {"Be", -2, 2, 2, 0, 0}, {"Mg", -2, 2, 2, 0, 0},
    {"B", 3, 3, 1, 0, 1},   {"Al", -3, 3, 2, 0, 1}, {"Ga", -3, 3, 2, 0, 1}, {"In", -3, 3, 2, 0, 1},
    {"Tl", -3, 3, 2, 0, 0}, {"Si", 4, 4, 1, 0, 0},  {"As", 3, 5, 2, 0, 0},  {"Sb", 3, 5, 2, 0, 0},
    {"Bi", 3, 5, 2, 0, 0},  {"Se", 2, 6, 2, 0, 0},  {"Te", 2, 6, 2, 0, 0},  {"La", -3, 3, 2, 0, 1},
    {"Ce", -3, 3, 2, 0, 1}, {"Pr", -3, 3, 2, 0, 1}, {"Nd", -3, 3, 2, 0, 1}, {"Pm", -3, 3, 2, 0, 1},
    {"Sm", -3, 3, 2, 0, 1}, {"Eu", -3, 3, 2, 0, 1}, {"Gd", -3, 3, 2, 0, 1}, {"Tb", -3, 3, 2, 0, 1},
    {"Dy", -3, 3, 2, 0, 1}, {"Ho", -3, 3, 2, 0, 1}, {"Er", -3, 3, 2, 0, 1}, {"Tm", -3, 3, 2, 0, 1},
    {"Yb", -3, 3, 2, 0, 1}, {"Lu", -3, 3, 2, 0, 1}, {"Br", 1, 7, 2, 0, 0},  {"I", 1, 7, 2, 0, 0},
};
static_assert(std::size(kValenceTable) == 44);

// Valence used by n aromatic bonds together. Two count as 3, which leaves a benzene carbon one
// hydrogen; three count as 4, which leaves a ring-fusion carbon none.
int32_t aromatic_valence(int32_t n) {
  switch (n) {
    case 0:
      return 0;
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    default:
      return n + 1;
  }
}

// The first tabled valence that can hold the used one decides. Neutral nitrogen using 4 passes
// over 3 and gets 5 - 4 = 1. An unknown symbol, or a use above the highest valence, gives 0.
int32_t implicit_hydrogens(std::string_view symbol, int64_t used, int64_t charge) {
  const ValenceRow* row = nullptr;
  for (const ValenceRow& r : kValenceTable) {
    if (r.symbol == symbol) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) return 0;
  for (int64_t v = row->lowest; v <= row->highest; v += row->step) {
    if (charge == 0) {
      if (v >= used) return static_cast<int32_t>(v - used);
    } else if (charge > 0) {
      // A positive charge raises the valence only in rows with a positive rule: N+ using 3 gets 3
      // + 1 - 3 = 1 hydrogen, while C+ gets none.
      if (v + charge >= used) return row->positive_rule > 0 ? static_cast<int32_t>(v + charge - used) : 0;
    } else if (v >= used + charge) {
      // Rows with a positive rule, such as N and O, get no hydrogens on an anion. Boron with
      // charge -1 using 3 gets min(1, 3 - 3 + 1) = 1.
      if (row->positive_rule > 0 || row->negative_cap < 0) return 0;
      return static_cast<int32_t>(std::min<int64_t>(row->negative_cap, v - used - charge));
    }
  }
  return 0;
}

size_t idx(int32_t number) { return static_cast<size_t>(number - 1); }

struct BondTally {
  int32_t single = 0, dbl = 0, triple = 0, aromatic = 0, other = 0;
};

// Each bond is tallied at both of its ends. Types outside 1 to 4 go to other, which keeps query
// atoms out of the hydrogen formula.
std::vector<BondTally> tally_bonds(const AvalonMolecule& m) {
  std::vector<BondTally> t(m.atoms.size());
  for (const AvalonBond& b : m.bonds) {
    for (int32_t end : b.atoms) {
      BondTally& x = t[idx(end)];
      switch (b.bond_type) {
        case 1:
          ++x.single;
          break;
        case 2:
          ++x.dbl;
          break;
        case 3:
          ++x.triple;
          break;
        case 4:
          ++x.aromatic;
          break;
        default:
          ++x.other;
          break;
      }
    }
  }
  return t;
}

// Adds to counts, which is indexed by the 1-based atom number, so slot 0 stays unused. Only the
// symbol "H" counts, not "D" or "T", and a bond between two hydrogens is credited to its second
// atom alone.
void count_explicit_hydrogens(const AvalonMolecule& m, std::vector<int32_t>& counts) {
  for (const AvalonBond& b : m.bonds) {
    if (m.atoms[idx(b.atoms[0])].atom_symbol == "H") {
      ++counts[static_cast<size_t>(b.atoms[1])];
    } else if (m.atoms[idx(b.atoms[1])].atom_symbol == "H") {
      ++counts[static_cast<size_t>(b.atoms[0])];
    }
  }
}

// query_h_count holds the hydrogen number plus one, with 0 for unspecified. Where subst_count is
// -2 the number is worked out from the free valence; an atom that ends with a non-zero
// query_h_count has its explicit count replaced, and the others keep theirs.
void query_hydrogens(AvalonMolecule& m, const std::vector<AvalonNeighbourhood>& nbh,
                     std::vector<int32_t>& counts) {
  count_explicit_hydrogens(m, counts);
  const std::vector<BondTally> tally = tally_bonds(m);
  for (size_t a = 0; a < m.atoms.size(); ++a) {
    AvalonAtom& atom = m.atoms[a];
    const BondTally& t = tally[a];
    // The formulas cover only plain neutral atoms with a one-letter symbol and no query count yet.
    if (atom.query_h_count != 0 || atom.charge != 0 || atom.radical != 0 || atom.atom_symbol.size() != 1 ||
        t.other != 0) {
      continue;
    }
    int32_t hn = 0;
    for (int32_t s = 0; s < nbh[a].count; ++s) {
      const std::string& ns = m.atoms[static_cast<size_t>(nbh[a].atoms[static_cast<size_t>(s)])].atom_symbol;
      // Drawn hydrogens, isotopes included, are added back in the formulas because their bonds
      // already used up valence.
      hn += ns == "D" || ns == "H" || ns == "T";
    }
    const int32_t S = t.single, D = t.dbl, T = t.triple, A = t.aromatic;
    switch (atom.atom_symbol[0]) {
      case 'O':
        // The 3 is oxygen's valence 2 plus the offset of one. With a single carbon neighbour this
        // gives 0 - 1 + 3 = 2, meaning one hydrogen.
        if (T + A == 0 && atom.subst_count == -2) atom.query_h_count = hn - (S + 2 * D) + 3;
        break;
      case 'C':
        if (A == 0 || A == 2) {
          // Two aromatic bonds are taken as one single and one double. A benzene carbon with no
          // other bonds gets 5 - 2 - 1 = 2, meaning one hydrogen.
          const int32_t f = A == 2 ? 1 : 0;
          if (atom.subst_count == -2) {
            atom.query_h_count = hn - 3 * T - 2 * (D + f) - (S + f) + 5;
          } else if (atom.subst_count == 0 && S + f + 2 * (D + f) + 3 * T == 4) {
            // With all four valences in use nothing more can be attached, so the atom is marked
            // like one whose substitution was given as -2.
            atom.subst_count = -2;
          }
        }
        break;
      case 'N':
        if (A == 0 && atom.subst_count == -2) atom.query_h_count = hn - (S + 2 * D) + 4;
        break;
      default:
        break;
    }
  }
  for (size_t a = 0; a < m.atoms.size(); ++a) {
    if (m.atoms[a].query_h_count != 0) counts[a + 1] = wrap32(int64_t{m.atoms[a].query_h_count} - 1);
  }
}

// The hydrogen counts of a molecule that is no query: each atom's implicit
// count from the valence its bonds use, then the explicit hydrogen atoms.
void non_query_hydrogens(const AvalonMolecule& m, std::vector<int32_t>& counts) {
  const std::vector<BondTally> tally = tally_bonds(m);
  for (size_t a = 0; a < m.atoms.size(); ++a) {
    const BondTally& t = tally[a];
    // Bonds of other types count as single, and a radical value of 2 takes up one more valence.
    const int64_t used = int64_t{t.single} + t.other + 2 * t.dbl + 3 * t.triple +
                         aromatic_valence(t.aromatic) + (m.atoms[a].radical == 2 ? 1 : 0);
    counts[a + 1] = implicit_hydrogens(m.atoms[a].atom_symbol, used, m.atoms[a].charge);
  }
  // This must follow the loop, which assigns the counts, while this call adds to them. A carbon
  // with one drawn hydrogen and no other bond uses 1, gets 3 implicit ones and ends at 4.
  count_explicit_hydrogens(m, counts);
}

// Whole names between commas are compared, so "Cl" does not match through its "C". An empty list
// gives false.
bool common_list_member(std::string_view symbols) {
  while (!symbols.empty()) {
    const size_t comma = symbols.find(',');
    const std::string_view piece = symbols.substr(0, comma);
    symbols = comma == std::string_view::npos ? std::string_view{} : symbols.substr(comma + 1);
    if (piece == "C" || piece == "H" || piece == "O" || piece == "N" || piece == "Cl" || piece == "F")
      return true;
  }
  return false;
}

}  // namespace

std::string invalid_bond_message(size_t bond, int32_t atom) {
  return fmt::format("Avalon bond {} references invalid atom {}", bond + 1, atom);
}

namespace {

std::string no_list_message(size_t a) { return fmt::format("Avalon L atom {} has no matching symbol list", a + 1); }

// Every "L" atom has a symbol list.
std::expected<void, std::string> check_symbol_lists(const AvalonMolecule& m) {
  auto has_list = [&](size_t a) {
    return std::any_of(m.symbol_lists.begin(), m.symbol_lists.end(), [&](const AvalonSymbolList& l) {
      return static_cast<int64_t>(l.atom) == static_cast<int64_t>(a) + 1;
    });
  };
  for (size_t a = 0; a < m.atoms.size(); ++a) {
    if (m.atoms[a].atom_symbol == "L" && !has_list(a)) return std::unexpected(no_list_message(a));
  }
  return {};
}

// Slots are filled in bond order, with atoms[i] and bonds[i] describing the same bond. Both ends
// are range-checked before either row is touched, and the code after this call relies on that when
// it indexes atoms by bond ends.
std::expected<void, std::string> fill_neighbourhoods(const AvalonMolecule& m, AvalonFingerprintState& st) {
  const size_t n = m.atoms.size();
  st.neighbourhoods.resize(n);
  for (size_t k = 0; k < m.bonds.size(); ++k) {
    const auto [x, y] = m.bonds[k].atoms;
    for (int32_t end : {x, y}) {
      if (end < 1 || static_cast<size_t>(end) > n) return std::unexpected(invalid_bond_message(k, end));
    }
    for (auto [self, other] : {std::pair{x, y}, std::pair{y, x}}) {
      AvalonNeighbourhood& nb = st.neighbourhoods[idx(self)];
      if (static_cast<size_t>(nb.count) == kNeighbourCapacity) {
        return std::unexpected(fmt::format("Avalon neighbourhood capacity exceeded at atom {}", self));
      }
      nb.atoms[static_cast<size_t>(nb.count)] = other - 1;
      nb.bonds[static_cast<size_t>(nb.count)] = static_cast<int32_t>(k);
      ++nb.count;
    }
  }
  return {};
}

// Bit 0 of ring_size_flags means "in some ring" and has to be set first, because the size search
// enters only atoms and bonds that carry it. Rings of more than 14 atoms add no size bit, so their
// members may keep just the value 1.
std::expected<void, std::string> set_ring_flags(AvalonMolecule& m, AvalonFingerprintState& st) {
  auto ring_counts = preprocess::count_ring_bonds(m);
  if (!ring_counts) return std::unexpected(std::move(ring_counts.error()));
  st.ring_bond_counts = std::move(ring_counts->atom_ring_bonds);
  st.bond_ring_counts = std::move(ring_counts->bond_rings);
  for (size_t a = 0; a < m.atoms.size(); ++a) m.atoms[a].ring_size_flags = st.ring_bond_counts[a] > 0 ? 1 : 0;
  for (size_t b = 0; b < m.bonds.size(); ++b) m.bonds[b].ring_size_flags = st.bond_ring_counts[b] > 0 ? 1 : 0;
  preprocess::set_ring_size_flags(m, st.neighbourhoods);
  return {};
}

// The atom's colour: its element, 0 for hydrogen and the dummy, -1 for
// lists and the generic "A"; an R group with text hashes the text when the
// flags ask for it. Unusual atoms are counted on the way.
std::expected<int32_t, std::string> atom_colour(const AvalonMolecule& m, size_t a, uint32_t bit_flags,
                                                AvalonFingerprintState& st) {
  const AvalonAtom& atom = m.atoms[a];
  int32_t code = 0;
  if (atom.atom_symbol == "L") {
    const AvalonSymbolList* deciding = nullptr;
    for (const AvalonSymbolList& l : m.symbol_lists) {
      // The loop does not stop at a match, so the last list for the atom decides; as later lists
      // are stored first, that is the one read first.
      if (static_cast<int64_t>(l.atom) == static_cast<int64_t>(a) + 1) deciding = &l;
    }
    if (deciding == nullptr) return std::unexpected(no_list_message(a));
    // An inclusive list is unusual when it names no common element; exclusive lists are never
    // counted.
    if (deciding->inclusive && !common_list_member(deciding->symbols)) ++st.unusual_atom_count;
    code = -1;
  } else {
    const int32_t z = symbol_element_code(atom.atom_symbol);
    code = z < 2 ? 0 : (z >= 116 || atom.atom_symbol == "A") ? -1 : z;
    if (code >= 1 && !symbol_matches_pattern(atom.atom_symbol, "C,H,O,N,S,P,Cl,F")) ++st.unusual_atom_count;
  }
  if ((bit_flags & 0x800000u) != 0 && atom.atom_symbol == "R" && !atom.atom_text.empty()) {
    uint64_t h = 1001;
    // The cast to signed char gives bytes above 127 the same hash whether plain char is signed or
    // not.
    for (char c : atom.atom_text) h = hash::mix(h, static_cast<signed char>(c));
    // Bits 8 to 23 come from the hash and the low byte is 119. The colour is therefore positive
    // and at least 119, above the largest element colour, 115.
    code = static_cast<int32_t>((h & 0xFFFF00u) + 119);
  }
  return code;
}

// Bond colours and the per-atom and per-molecule bond tallies.
void tally_bonds(AvalonMolecule& m, AvalonFingerprintState& st) {
  const size_t n = m.atoms.size();
  st.heavy_degrees.assign(n, 0);
  st.carbon_neighbour_counts.assign(n, 0);
  st.multiple_bond_atoms.assign(n, false);
  st.pi_bond_counts.assign(n, 0);
  for (AvalonBond& b : m.bonds) {
    const int32_t t = b.bond_type;
    b.color = t >= 1 && t <= 4 ? t : 0;
    const bool both_numbers = b.atoms[0] != 0 && b.atoms[1] != 0;
    if (t == 2 && both_numbers) ++st.double_bond_count;
    if (t == 4 && both_numbers) ++st.aromatic_bond_count;
    const size_t a1 = idx(b.atoms[0]), a2 = idx(b.atoms[1]);
    if (t == 2 || t == 3 || t == 4) st.multiple_bond_atoms[a1] = st.multiple_bond_atoms[a2] = true;
    const int32_t c1 = m.atoms[a1].color, c2 = m.atoms[a2].color;
    if (c1 != 0 && c2 != 0) ++st.heavy_degrees[a1], ++st.heavy_degrees[a2];
    if (t == 2 || t == 3) {
      // A double bond adds 1 and a triple bond 2; aromatic bonds add nothing here.
      st.pi_bond_counts[a1] += t - 1;
      st.pi_bond_counts[a2] += t - 1;
    }
    if (t == 1) {
      // Carbon neighbours are counted over single bonds only, so neighbours along aromatic bonds
      // do not add up to a branched carbon.
      if (c1 != 0 && c2 == 6) ++st.carbon_neighbour_counts[a1];
      if (c2 != 0 && c1 == 6) ++st.carbon_neighbour_counts[a2];
      // Three ring bonds at both ends mark a bond shared by rings, such as the central one in
      // decalin. An aromatic fusion bond has type 4 and does not get here.
      if (st.ring_bond_counts[a1] >= 3 && st.ring_bond_counts[a2] >= 3) ++st.fusion_bond_count;
    }
  }
}

}  // namespace

std::expected<AvalonFingerprintState, std::string> preprocess_molecule(AvalonMolecule& m, uint32_t bit_flags,
                                                                       bool is_query,
                                                                       bool perceive_aromaticity) {
  const size_t n = m.atoms.size();
  // The molecule is still unchanged if this check or the next one fails.
  if (auto ok = check_symbol_lists(m); !ok) return std::unexpected(std::move(ok.error()));
  AvalonFingerprintState st;
  if (auto ok = fill_neighbourhoods(m, st); !ok) return std::unexpected(std::move(ok.error()));
  // The bond types are saved before aromaticity perception, which may rewrite them.
  st.saved_bond_types.reserve(m.bonds.size());
  for (const AvalonBond& b : m.bonds) st.saved_bond_types.push_back(b.bond_type);

  // One slot more than there are atoms, since the counts are indexed by atom number.
  st.hydrogen_counts.assign(n + 1, 0);
  if (is_query) {
    query_hydrogens(m, st.neighbourhoods, st.hydrogen_counts);
  } else {
    non_query_hydrogens(m, st.hydrogen_counts);
  }
  if (perceive_aromaticity) {
    aromaticity::electron_count_aromaticity(m, st.neighbourhoods);
  } else {
    aromaticity::alternation_aromaticity(m);
  }
  if (auto ok = set_ring_flags(m, st); !ok) return std::unexpected(std::move(ok.error()));
  for (size_t a = 0; a < n; ++a) {
    auto colour = atom_colour(m, a, bit_flags, st);
    if (!colour) return std::unexpected(std::move(colour.error()));
    m.atoms[a].color = *colour;
  }
  tally_bonds(m, st);
  // The -1 of lists and "A" becomes 0 only after the tallies have used it. From here on the path
  // searches treat those atoms like hydrogen.
  for (AvalonAtom& a : m.atoms) a.color = std::max(a.color, 0);
  return st;
}

namespace preprocess {

// bond_rings counts the rings through a bond, while atom_ring_bonds counts the ring bonds at an
// atom, not its rings. With the two six-membered rings of naphthalene found, the fusion bond has 2
// and each fusion atom 3.
std::expected<RingCounts, std::string> count_ring_bonds(const AvalonMolecule& m) {
  rings::EdgeList edges;
  edges.reserve(m.bonds.size());
  for (size_t k = 0; k < m.bonds.size(); ++k) {
    for (int32_t end : m.bonds[k].atoms) {
      if (end < 1 || static_cast<size_t>(end) > m.atoms.size())
        return std::unexpected(invalid_bond_message(k, end));
    }
    edges.emplace_back(m.bonds[k].atoms[0], m.bonds[k].atoms[1]);
  }
  std::vector<rings::AvalonRing> found = rings::ring_closure_cycles(edges);
  rings::reduce_rings(found);
  RingCounts out;
  out.bond_rings.assign(m.bonds.size(), 0);
  out.atom_ring_bonds.assign(m.atoms.size(), 0);
  for (const rings::AvalonRing& r : found) {
    for (const uint32_t b : r.bonds) {
      if (b < m.bonds.size()) ++out.bond_rings[b];
    }
  }
  for (size_t b = 0; b < m.bonds.size(); ++b) {
    if (out.bond_rings[b] == 0) continue;
    for (int32_t end : m.bonds[b].atoms) ++out.atom_ring_bonds[idx(end)];
  }
  return out;
}

// Depth-first search with its own stack for every simple cycle of 3 to 14 atoms, adding bit d to
// the atoms and bonds of a cycle of d atoms. It only adds bits, so the ring marks in bit 0 must
// already be set.
void set_ring_size_flags(AvalonMolecule& m, const std::vector<AvalonNeighbourhood>& nbh) {
  constexpr int32_t kMaxCycle = 14;
  struct Frame {
    int32_t atom;
    int32_t slot;
  };
  std::vector<bool> on_path(m.atoms.size(), false);
  std::vector<Frame> stack;
  std::vector<int32_t> path_bonds;  // path_bonds[i] entered stack[i + 1]
  for (size_t start = 0; start < m.atoms.size(); ++start) {
    if (m.atoms[start].ring_size_flags == 0) continue;
    const int32_t s = static_cast<int32_t>(start);
    stack.assign(1, {s, 0});
    path_bonds.clear();
    on_path[start] = true;
    while (!stack.empty()) {
      Frame& f = stack.back();
      const int32_t d = static_cast<int32_t>(stack.size());
      const AvalonNeighbourhood& nb = nbh[static_cast<size_t>(f.atom)];
      if (f.slot >= nb.count) {
        on_path[static_cast<size_t>(f.atom)] = false;
        stack.pop_back();
        // A frame other than the start was entered by one bond, so path_bonds shrinks with the
        // stack and stays one shorter.
        if (!path_bonds.empty() && path_bonds.size() == stack.size()) path_bonds.pop_back();
        continue;
      }
      const size_t slot = static_cast<size_t>(f.slot++);
      const int32_t v = nb.atoms[slot], bond = nb.bonds[slot];
      // A cycle is searched only from its lowest-numbered atom, which avoids repeating it from
      // each member.
      if (v < s) continue;
      if (v == s) {
        // At depth 2 the step back to the start only retraces a bond and is no ring.
        if (d > 2) {
          const uint32_t bit = uint32_t{1} << d;
          for (const Frame& p : stack) m.atoms[static_cast<size_t>(p.atom)].ring_size_flags |= bit;
          // The closing bond is not on path_bonds. It gets its bit when the same cycle is walked
          // the other way round, where it is the first bond.
          for (int32_t pb : path_bonds) m.bonds[static_cast<size_t>(pb)].ring_size_flags |= bit;
        }
        continue;
      }
      if (on_path[static_cast<size_t>(v)] || m.atoms[static_cast<size_t>(v)].ring_size_flags == 0 ||
          m.bonds[static_cast<size_t>(bond)].ring_size_flags == 0 || d + 1 > kMaxCycle) {
        continue;
      }
      on_path[static_cast<size_t>(v)] = true;
      path_bonds.push_back(bond);
      // The push may move the frames, so f must not be used after it; its slot was advanced
      // earlier for that reason.
      stack.push_back({v, 0});
    }
  }
}

}  // namespace preprocess
}  // namespace brevantis::avalon
