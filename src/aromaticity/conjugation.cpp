#include "aromaticity/conjugation.hpp"

#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "aromaticity/aromaticity_donors.hpp"
#include "aromaticity/aromaticity_graph.hpp"
#include "aromaticity/hybridization.hpp"
#include "diagnostics/try.hpp"
#include "elements/periodic_table.hpp"
#include "model/topology_field_rows.hpp"
#include "valence/valence_errors.hpp"
#include "valence/valence_rows.hpp"
#include "valence/valence_working_rows.hpp"

namespace brevantis::aromaticity::conjugation {
namespace {

ConjugationError conj_overflow(std::string_view field) {
  return ConjugationError::IntegerOverflow{std::string(field)};
}

ConjugationError conj_lookup_error(uint32_t atomic_number, std::string_view field) {
  return ConjugationError::Valence{
      valence::ValenceError::PeriodicTableLookup{static_cast<uint8_t>(atomic_number), std::string(field)}};
}

std::expected<void, ConjugationError> check_rows(std::span<const int32_t> rows, std::string_view field,
                                                 size_t atom_count) {
  if (rows.size() != atom_count) {
    return std::unexpected(
        ConjugationError::ValenceAssignmentLength{std::string(field), rows.size(), atom_count});
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] < 0)
      return std::unexpected(ConjugationError::InvalidValenceRow{AtomId(i), std::string(field), rows[i]});
  }
  return {};
}

std::expected<void, ConjugationError> check_valences(const valence::ValenceCache& v, size_t atom_count) {
  BV_TRY(check_rows(v.explicit_valence, "explicit_valence", atom_count));
  BV_TRY(check_rows(v.implicit_hydrogens, "implicit_hydrogens", atom_count));
  return {};
}

// Orders that hold a pi bond for the marking rule.
constexpr bool is_multiple(model::BondOrder order) {
  const auto code = static_cast<uint8_t>(order);
  return (code >= 2 && code <= 12);
}

// False when the atom's available pi electrons are certainly fewer than
// one: the count is not formed for a first valence below 2, nor for more
// than three counted neighbours and hydrogens. Meant for rows that match
// their bonds and hold no refused order.
bool may_donate_pi_electrons(valence::TopologyRef t, const valence::ValenceCache& valences, size_t i, int32_t dv) {
  if (dv < 2) return false;
  const auto entries = aromaticity::detail::row(t, i);
  const int64_t hydrogens =
      static_cast<int64_t>(t.atoms[i].properties.explicit_hydrogens) + valences.implicit_hydrogens[i];
  // Every entry counts unless its order does not.
  if (hydrogens + static_cast<int64_t>(entries.size()) <= 3) return true;
  int64_t counted = hydrogens;
  for (const auto& e : entries)
    counted += aromaticity::detail::counted_in_degree(t.bonds[rings::detail::entry_bond(e)], i) ? 1 : 0;
  return counted <= 3;
}

// Whether the eligibility test and the bond marking succeed on every atom:
// the rows match the bonds, no bond has an order the scans refuse, every
// element has a valence list and an outer electron count, and no valence
// is large enough to overflow.
bool every_atom_decidable(valence::TopologyRef t, const valence::ValenceCache& valences) {
  if (!t.rows_match) return false;
  for (const model::Bond& b : t.bonds) {
    if (aromaticity::detail::is_refused(b.order)) return false;
  }
  const std::array<bool, 256>& known = aromaticity::conjugation::element_decidable();
  for (size_t i = 0; i < t.atoms.size(); ++i) {
    if (!known[t.atoms[i].element] || valences.explicit_valence[i] > aromaticity::conjugation::kOrdinaryValence ||
        valences.implicit_hydrogens[i] > aromaticity::conjugation::kOrdinaryValence) {
      return false;
    }
  }
  return true;
}

// The eligibility test of every atom. With `decidable` (every atom's test
// is known to succeed) an atom whose pi-electron count is certainly below
// one is settled without counting.
std::expected<std::vector<ConjugationAtomInfo>, ConjugationError> atom_infos(valence::TopologyRef t,
                                                                             const valence::ValenceCache& valences,
                                                                             bool decidable) {
  const size_t n = aromaticity::detail::atom_count(t);
  std::vector<ConjugationAtomInfo> info(n);
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& a = t.atoms[i];
    const uint32_t z = a.element;
    const std::span<const int32_t> list = valence::valence_list_or_empty(a.element);
    if (list.empty()) return std::unexpected(conj_lookup_error(z, "valences"));
    const int32_t dv = list.front();
    if (i >= valences.implicit_hydrogens.size() || valences.implicit_hydrogens[i] < 0) {
      return std::unexpected(
          ConjugationError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(i)}});
    }
    const int64_t ev = valences.explicit_valence[i];
    const int64_t h = valences.implicit_hydrogens[i];
    if (dv >= 0 && a.properties.formal_charge == 0) {
      const int64_t tv = ev + h;
      if (tv > std::numeric_limits<int32_t>::max()) return std::unexpected(conj_overflow("total valence"));
      if (tv > dv) continue;
    }
    const uint64_t total_degree =
        aromaticity::detail::row(t, i).size() + a.properties.explicit_hydrogens + (a.properties.no_implicit ? 0 : h);
    if (total_degree > std::numeric_limits<uint32_t>::max()) {
      return std::unexpected(conj_overflow("degree plus total hydrogens"));
    }
    if (z >= 11) {
      const auto outer = elements::periodic_table::outer_electrons(z);
      if (!outer) return std::unexpected(conj_lookup_error(z, "outer_electrons"));
      if (*outer == 5) continue;
      if (*outer == 6 && total_degree > 1) continue;
    }
    if (decidable && !may_donate_pi_electrons(t, valences, i, dv)) continue;
    const auto pe = aromaticity::available_pi_electrons(t, valences, i);
    if (!pe) return std::unexpected(ConjugationError::Aromaticity{pe.error()});
    if (*pe < 1) continue;
    info[i] = ConjugationAtomInfo{true, static_cast<uint32_t>(total_degree)};
  }
  return info;
}

// The bond marking for rows that match their bonds and hold no refused
// order, where no check along the way can fail: around every centre, a
// multiple bond to an eligible neighbour is conjugated with each other bond
// of the centre that leads to an eligible neighbour of at most three
// connections. A centre's total degree counts every entry of its row, so
// the row has at most three. `centre`, `eligible` and `low` read the
// caller's atom records, `mark` sets a bond's flag.
template <class Centre, class Eligible, class Low, class Mark>
void mark_around_centres(const model::Adjacency& adjacency,
                         std::span<const model::Bond> bonds, size_t atom_count,
                         Centre centre, Eligible eligible, Low low, Mark mark) {
  for (size_t c = 0; c < atom_count; ++c) {
    if (!centre(c)) continue;
    const auto entries = adjacency.neighbors(c);
    for (size_t k = 0; k < entries.size(); ++k) {
      const size_t b = rings::detail::entry_bond(entries[k]);
      if (!is_multiple(bonds[b].order) || !eligible(rings::detail::entry_atom(entries[k]))) continue;
      for (size_t j = 0; j < entries.size(); ++j) {
        const size_t b2 = rings::detail::entry_bond(entries[j]);
        if (b2 == b || !low(rings::detail::entry_atom(entries[j]))) continue;
        mark(b);
        mark(b2);
      }
    }
  }
}

void mark_decidable(valence::TopologyRef t, std::span<const ConjugationAtomInfo> atoms,
                    std::vector<bool>& flags) {
  mark_around_centres(
      t.adjacency, t.bonds, atoms.size(),
      [&](size_t c) { return atoms[c].eligible && atoms[c].total_degree >= 2 && atoms[c].total_degree <= 3; },
      [&](size_t a) { return atoms[a].eligible; },
      [&](size_t a) { return atoms[a].eligible && atoms[a].total_degree <= 3; },
      [&](size_t b) { flags[b] = true; });
}

std::expected<std::vector<bool>, ConjugationError> conjugated_flags(valence::TopologyRef t,
                                                                    const valence::ValenceCache& valences) {
  BV_TRY(check_valences(valences, aromaticity::detail::atom_count(t)));
  const bool decidable = every_atom_decidable(t, valences);
  std::vector<bool> flags(t.bonds.size(), false);
  for (size_t b = 0; b < t.bonds.size(); ++b) {
    if (t.bonds[b].is_aromatic) flags[b] = true;
  }
  const std::vector<ConjugationAtomInfo> info = BV_TRY(atom_infos(t, valences, decidable));
  if (decidable) {
    mark_decidable(t, info, flags);
  } else {
    BV_TRY(aromaticity::conjugation::mark_conjugated_bonds(t.adjacency, info, t.bonds, flags));
  }
  return flags;
}

}  // namespace

const std::array<bool, 256>& element_decidable() {
  static const std::array<bool, 256> known = [] {
    std::array<bool, 256> out{};
    for (size_t z = 0; z < out.size(); ++z) {
      out[z] = !valence::valence_list_or_empty(static_cast<uint8_t>(z)).empty() &&
               elements::periodic_table::outer_electrons(static_cast<int64_t>(z)).has_value();
    }
    return out;
  }();
  return known;
}

std::expected<std::vector<ConjugationAtomInfo>, ConjugationError> conjugation_atom_info(
    valence::TopologyRef t, const valence::ValenceCache& valences) {
  return atom_infos(t, valences, false);
}

std::expected<void, ConjugationError> mark_conjugated_bonds(const model::Adjacency& adjacency,
                                                            std::span<const ConjugationAtomInfo> atoms,
                                                            std::span<const model::Bond> bonds,
                                                            std::vector<bool>& flags) {
  auto eligible = [&](size_t atom, uint32_t max_degree) {
    return atom < atoms.size() && atoms[atom].eligible && atoms[atom].total_degree <= max_degree;
  };
  for (size_t c = 0; c < atoms.size(); ++c) {
    if (!atoms[c].eligible || atoms[c].total_degree < 2 || atoms[c].total_degree > 3) continue;
    const auto entries = adjacency.neighbors(AtomId(c));
    for (const auto& e : entries) {
      const size_t b = rings::detail::entry_bond(e);
      if (b >= bonds.size())
        return std::unexpected(ConjugationError::BondOutOfRange{BondId(b), bonds.size()});
      const model::Bond& bond = bonds[b];
      if (!aromaticity::detail::has_endpoint(bond, c) || bond.order == model::BondOrder::Hydrogen) continue;
      if ((bond.order == model::BondOrder::DativeOne || bond.order == model::BondOrder::Dative) &&
          bond.begin.value == c) {
        continue;
      }
      if (aromaticity::detail::is_refused(bond.order)) {
        return std::unexpected(ConjugationError::Valence{valence::ValenceError::BadBondType{bond.id, bond.order}});
      }
      if (!is_multiple(bond.order) ||
          !eligible(rings::detail::entry_atom(e), std::numeric_limits<uint32_t>::max())) {
        continue;
      }
      for (const auto& other : entries) {
        const size_t b2 = rings::detail::entry_bond(other);
        if (b2 == b) continue;
        if (b2 >= bonds.size())
          return std::unexpected(ConjugationError::BondOutOfRange{BondId(b2), bonds.size()});
        if (!eligible(rings::detail::entry_atom(other), 3)) continue;
        if (b < flags.size()) flags[b] = true;
        if (b2 < flags.size()) flags[b2] = true;
      }
    }
  }
  return {};
}

std::expected<std::vector<bool>, ConjugationError> set_conjugation(valence::TopologyRef topology,
                                                                   const valence::ValenceCache& valences) {
  return conjugated_flags(topology, valences);
}

bool has_conjugated_bond(valence::TopologyRef topology, size_t atom) {
  const auto& bonds = topology.bonds;
  for (const auto& e : aromaticity::detail::row(topology, atom)) {
    const size_t b = rings::detail::entry_bond(e);
    if (b < bonds.size() && bonds[b].is_conjugated) return true;
  }
  return false;
}

bool ordinary_atoms_throughout(const model::TopologyBlock& topology, const valence::ValenceCache& valences) {
  const size_t n = topology.atom_count();
  if (valences.explicit_valence.size() != n || valences.implicit_hydrogens.size() != n) return false;
  for (const model::Bond& b : topology.bonds()) {
    if (!aromaticity::conjugation::ordinary_bond_order(b.order)) return false;
  }
  const std::array<bool, 256>& known = aromaticity::conjugation::element_decidable();
  const auto& atoms = topology.atoms();
  for (size_t i = 0; i < n; ++i) {
    if (!aromaticity::conjugation::ordinary_atom(known, atoms[i].element, valences.explicit_valence[i],
                          valences.implicit_hydrogens[i]))
      return false;
  }
  return true;
}

}  // namespace brevantis::aromaticity::conjugation

namespace brevantis::aromaticity {
namespace {

// `atom_word` gives one word per atom: its total degree plus one when it
// may join a pi system (0 when not), and a bit for an sp3 atom that turns
// sp2 next to a conjugated bond.
constexpr uint32_t kNextToPi = uint32_t{1} << 31;

// The byte the perception keeps per atom: what the bond marking reads of
// the degree, as bits (the atom may join a pi system; it may, with at most
// three connections; it is a centre, one that may with two or three
// connections), and the next-to-pi bit.
constexpr uint32_t kMarkEligible = 1, kMarkLow = 2, kMarkCentre = 4, kKeptNextToPi = 0x80;
// Set in an atom's word, once the table loop has written it, when a bond of
// the atom does not start conjugated.
constexpr uint32_t kOpenBond = 8;
constexpr uint32_t mark_bits(uint32_t word) {
  const uint32_t degree_plus_one = word & ~kNextToPi;
  return (degree_plus_one != 0 ? kMarkEligible : 0) |
         (degree_plus_one != 0 && degree_plus_one <= 4 ? kMarkLow : 0) |
         (degree_plus_one == 3 || degree_plus_one == 4 ? kMarkCentre : 0) |
         ((word & kNextToPi) != 0 ? kKeptNextToPi : 0);
}

// Both perceptions of one atom: its word, and its hybridization before any
// turn to sp2. `total_valence` is its explicit valence plus implicit
// hydrogens, `counted` its neighbours plus every hydrogen, `total_degree`
// the same without implicit hydrogens it may not have.
uint32_t atom_word(uint8_t z, int64_t total_valence, int64_t charge,
                   int64_t radicals, int64_t total_degree, int64_t counted,
                   model::ChiralTag tag, int64_t outer, int32_t dv,
                   model::Hybridization& hyb) {
  // Conjugation: an atom joins a pi system when it is not saturated past
  // its first valence, is no pnictogen (nor a chalcogen with more than one
  // connection) from the third row on, and has at least one pi electron
  // to give, which needs a first valence of 2 or more and at most three
  // neighbours plus hydrogens.
  bool eligible = !(dv >= 0 && charge == 0 && total_valence > dv) &&
                  !(z >= 11 && (outer == 5 || (outer == 6 && total_degree > 1)));
  if (eligible) {
    const int64_t lone = outer - dv - charge;
    eligible = dv >= 2 && counted <= 3 && (dv - counted) + (lone > 0 ? lone : 0) - radicals >= 1;
  }
  uint32_t word = eligible ? static_cast<uint32_t>(total_degree) + 1 : 0;

  hyb = model::Hybridization::Unspecified;
  if (z != 0) {
    if (auto fixed = aromaticity::hybridization::from_chiral_tag(tag, total_degree)) {
      hyb = *fixed;
    } else {
      int64_t orbitals = total_degree;
      if (z > 1 && z <= 88) {
        orbitals = aromaticity::hybridization::orbital_terms(total_degree, outer, total_valence, charge, radicals).count;
      }
      hyb = aromaticity::hybridization::from_orbital_count(orbitals);
      if (orbitals == 4 && total_degree <= 3) word |= kNextToPi;
    }
  }
  return word;
}

// `atom_word` of the common atom, read from a table: neutral, without
// radicals or chiral tag, counting every hydrogen in its degree, of a
// small total valence and degree. Each entry holds the hybridization code
// in the low byte and the atom's kept byte in the high one, so that both
// are read off the entry with no more work; kNoTableEntry for an element
// `ordinary_atom` does not take.
constexpr size_t kTableElements = 128, kTableValences = 16, kTableDegrees = 8;
// An atom is read off the table when its explicit valence and implicit
// hydrogen count both lie below kTableParts, tested on the two at once:
// their sum then has a row, and both are ordinary values.
constexpr uint32_t kTableParts = 8;
static_assert(2 * (kTableParts - 1) < kTableValences && kTableParts - 1 <= conjugation::kOrdinaryValence,
              "a table atom's values must fit the table and be ordinary");
constexpr int kTableWordShift = 8;
constexpr uint16_t kNoTableEntry = 0xFFFF;
constexpr size_t table_index(size_t z, size_t total_valence, size_t total_degree) {
  return (z * kTableValences + total_valence) * kTableDegrees + total_degree;
}
static_assert((kMarkEligible | kMarkLow | kMarkCentre | kKeptNextToPi) < 0xFF,
              "a kept byte must not reach kNoTableEntry");
using NeutralAtomWordTable = std::array<uint16_t, kTableElements * kTableValences * kTableDegrees>;

NeutralAtomWordTable build_neutral_atom_word_table() {
  NeutralAtomWordTable out;
  out.fill(kNoTableEntry);
  const std::array<bool, 256>& decidable = aromaticity::conjugation::element_decidable();
  const valence::ValenceLists& lists = valence::valence_lists();
  const elements::periodic_table::OuterElectronCounts& outer_counts = elements::periodic_table::outer_electron_counts();
  for (size_t z = 0; z < kTableElements; ++z) {
    if (!decidable[z]) continue;
    for (size_t tv = 0; tv < kTableValences; ++tv) {
      for (size_t td = 0; td < kTableDegrees; ++td) {
        model::Hybridization hyb;
        const uint32_t word =
            atom_word(static_cast<uint8_t>(z), static_cast<int64_t>(tv), 0, 0, static_cast<int64_t>(td),
                      static_cast<int64_t>(td), model::ChiralTag::Unspecified, *outer_counts[z],
                      lists[z].front(), hyb);
        out[table_index(z, tv, td)] =
            static_cast<uint16_t>(static_cast<uint16_t>(hyb) | mark_bits(word) << kTableWordShift);
      }
    }
  }
  return out;
}

// What a centre's row shows the bond marking: per entry, in kKindBits bits
// from the first entry up, whether its bond is multiple and leads to an
// eligible neighbour (kMarkEligible's bit) and whether its neighbour may
// join with at most three connections (kMarkLow's bit). A row has at most
// three entries. kCentreMarks gives, per row, the entries whose bonds are
// conjugated: one of the first kind when another entry is of the second,
// and the other way round.
constexpr size_t kKindBits = 2, kMaxCentreRow = 3;
static_assert(kMarkEligible == 1 && kMarkLow == 2, "an entry's kind is read off the neighbour's bits");
constexpr std::array<uint8_t, size_t{1} << (kKindBits * kMaxCentreRow)> kCentreMarks = [] {
  std::array<uint8_t, size_t{1} << (kKindBits * kMaxCentreRow)> out{};
  for (size_t kinds = 0; kinds < out.size(); ++kinds) {
    auto multiple = [&](size_t k) { return (kinds >> (kKindBits * k) & kMarkEligible) != 0; };
    auto low = [&](size_t k) { return (kinds >> (kKindBits * k) & kMarkLow) != 0; };
    for (size_t k = 0; k < kMaxCentreRow; ++k) {
      for (size_t other = 0; other < kMaxCentreRow; ++other) {
        if (other != k && ((multiple(k) && low(other)) || (low(k) && multiple(other))))
          out[kinds] |= static_cast<uint8_t>(1u << k);
      }
    }
  }
  return out;
}();

// The bits of a neighbour's word an entry's kind keeps, by the order code of
// its bond: the eligible bit only behind a multiple bond.
constexpr std::array<uint8_t, 256> kKindBitsOf = [] {
  std::array<uint8_t, 256> out{};
  for (size_t code = 0; code < out.size(); ++code) {
    const bool multiple = conjugation::is_multiple(static_cast<model::BondOrder>(code));
    out[code] = static_cast<uint8_t>(kMarkLow | (multiple ? kMarkEligible : 0));
  }
  return out;
}();

// Marks, in the table loop, an atom the table does not hold.
constexpr uint32_t kOtherAtom = 0x100;

// `atom_word` of an atom the table does not hold, setting its
// hybridization. Kept out of line: it is rare.
uint32_t atom_word_outside_table(model::AtomProperties& p, uint8_t z,
                                                             int64_t total_valence, int64_t total_degree,
                                                             int64_t counted) {
  model::Hybridization hyb;
  const int64_t outer = *elements::periodic_table::outer_electron_counts()[z];
  const uint32_t word = atom_word(z, total_valence, p.formal_charge, p.radical_electrons, total_degree,
                                  counted, p.chiral_tag, outer, valence::valence_lists()[z].front(), hyb);
  p.hybridization = hyb;
  return mark_bits(word);
}

}  // namespace

bool conjugate_and_hybridize_ordinary_atoms(model::TopologyFieldRows& rows,
                                            const valence::ValenceCache& valences,
                                            containers::detail::PodBuffer<uint32_t>& scratch) {
  const size_t n = rows.atoms().size();
  static const NeutralAtomWordTable table = build_neutral_atom_word_table();
  // The rows are read through plain pointers taken here: the flags written
  // into the bonds and atoms could otherwise reach the vectors holding them,
  // which would be read again per atom and per entry.
  model::Atom* const atoms = rows.atoms().data();
  model::Bond* const bonds = rows.bonds().data();
  const size_t m = rows.bonds().size();
  const model::AdjacencyOffset* const offsets = rows.adjacency().offsets().data();
  const model::AdjacencyEntry* const entries = rows.adjacency().entries().data();
  const int32_t* const explicit_valence = valences.explicit_valence.data();
  const int32_t* const implicit_hydrogens = valences.implicit_hydrogens.data();

  // The table loop writes every atom's word.
  scratch.resize_for_overwrite(n);
  uint32_t* const words = scratch.data();
  uint32_t next_to_pi = 0;
  for (size_t i = 0; i < n; ++i) {
    model::AtomProperties& p = atoms[i].properties;
    const uint8_t z = atoms[i].element;
    const int64_t ev = explicit_valence[i];
    const int64_t h = implicit_hydrogens[i];
    const int64_t total_valence = ev + h;
    const int64_t degree = static_cast<int64_t>(offsets[i + 1] - offsets[i]);
    // Neighbours plus hydrogens; every bond counts at both its ends here.
    const int64_t counted = degree + p.explicit_hydrogens + h;
    const int64_t total_degree = p.no_implicit ? counted - h : counted;
    if ((p.formal_charge | p.radical_electrons) == 0 && p.chiral_tag == model::ChiralTag::Unspecified &&
        total_degree == counted && static_cast<uint64_t>(ev | h) < kTableParts &&
        static_cast<uint64_t>(total_degree) < kTableDegrees && z < kTableElements) {
      const uint32_t entry =
          table[table_index(z, static_cast<size_t>(total_valence), static_cast<size_t>(total_degree))];
      if (entry != kNoTableEntry) {
        p.hybridization = static_cast<model::Hybridization>(entry & 0xFF);
        const uint32_t word = entry >> kTableWordShift;
        next_to_pi |= word;
        words[i] = word;
        continue;
      }
    }
    next_to_pi |= kOtherAtom;
    words[i] = kOtherAtom;
  }
  // The atoms the table leaves out, rare, after the loop: a call inside it
  // would push the loop's values onto the stack. Only these can fail the
  // tests of the elements and values, which every table entry passes.
  for (size_t i = 0; (next_to_pi & kOtherAtom) != 0 && i < n; ++i) {
    if (words[i] != kOtherAtom) continue;
    if (!conjugation::ordinary_atom(conjugation::element_decidable(), atoms[i].element,
                                       explicit_valence[i], implicit_hydrogens[i]))
      return false;
    model::AtomProperties& p = atoms[i].properties;
    const int64_t h = implicit_hydrogens[i];
    const int64_t counted = static_cast<int64_t>(offsets[i + 1] - offsets[i]) + p.explicit_hydrogens + h;
    const uint32_t word = atom_word_outside_table(p, atoms[i].element, explicit_valence[i] + h,
                                           p.no_implicit ? counted - h : counted, counted);
    next_to_pi |= word;
    words[i] = word;
  }

  // Bonds start conjugated where they are aromatic. The ends of every other
  // bond are flagged in their words: a centre without the flag has all its
  // bonds conjugated already and nothing left to mark, as the inner atoms
  // of an aromatic ring have.
  for (size_t b = 0; b < m; ++b) {
    const bool aromatic = bonds[b].is_aromatic;
    bonds[b].is_conjugated = aromatic;
    const uint32_t open = aromatic ? 0 : kOpenBond;
    words[bonds[b].begin.index()] |= open;
    words[bonds[b].end.index()] |= open;
  }

  // Around every centre of two or three connections that may join a pi
  // system, a multiple bond to an eligible neighbour is conjugated with each
  // other bond of the centre that leads to an eligible neighbour of at most
  // three connections, and that bond with it. So a bond of the first kind is
  // marked when another bond of the second kind exists, and the other way
  // round: the kinds of the row's entries settle its bonds (kCentreMarks).
  // A centre's total degree counts every entry of its row, so the row has
  // at most three. A centre whose bonds are all conjugated already (those
  // of an aromatic ring) has nothing left to mark.
  for (size_t c = 0; c < n; ++c) {
    if ((words[c] & (kMarkCentre | kOpenBond)) != (kMarkCentre | kOpenBond)) continue;
    const size_t begin = offsets[c], end = offsets[c + 1];
    uint32_t kinds = 0;
    bool all_marked = true;
    for (size_t k = begin, shift = 0; k < end; ++k, shift += kKindBits) {
      const uint32_t info = words[entries[k].neighbor.index()];
      const model::Bond& bond = bonds[entries[k].bond.index()];
      kinds |= (info & kKindBitsOf[static_cast<uint8_t>(bond.order)]) << shift;
      all_marked &= bond.is_conjugated;
    }
    const uint32_t marks = kCentreMarks[kinds & (kCentreMarks.size() - 1)];
    if (marks == 0 || all_marked) continue;
    for (size_t k = begin; k < end; ++k) {
      if ((marks >> (k - begin) & 1) != 0) bonds[entries[k].bond.index()].is_conjugated = true;
    }
  }

  if ((next_to_pi & kKeptNextToPi) == 0) return true;
  for (size_t i = 0; i < n; ++i) {
    if ((words[i] & kKeptNextToPi) == 0) continue;
    for (size_t k = offsets[i]; k < offsets[i + 1]; ++k) {
      if (bonds[entries[k].bond.index()].is_conjugated) {
        atoms[i].properties.hybridization = model::Hybridization::Sp2;
        break;
      }
    }
  }
  return true;
}

std::expected<model::TopologyBlock, ConjugationError> set_conjugation_step(model::TopologyBlock topology,
                                                                           const valence::ValenceCache& valences) {
  const std::vector<bool> flags = BV_TRY(aromaticity::conjugation::set_conjugation(topology, valences));
  valence::WorkingRows rows(std::move(topology));
  for (size_t b = 0; b < flags.size(); ++b) rows.bonds()[b].is_conjugated = flags[b];
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(ConjugationError::InvalidTopology{std::move(closed).error()});
  return std::move(*closed);
}

}  // namespace brevantis::aromaticity
