#include "aromaticity/aromaticity_donors.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "aromaticity/aromaticity_graph.hpp"
#include "diagnostics/try.hpp"
#include "elements/periodic_table.hpp"
#include "valence/valence_errors.hpp"
#include "valence/valence_rows.hpp"

namespace brevantis::aromaticity {
namespace {

using rings::detail::entry_atom;
using rings::detail::entry_bond;
using aromaticity::detail::ScanClass;

AromaticityError lookup_error(uint32_t atomic_number, std::string_view field) {
  return AromaticityError::Valence{
      valence::ValenceError::PeriodicTableLookup{static_cast<uint8_t>(atomic_number), std::string(field)}};
}

AromaticityError bad_bond(const model::Bond& b) {
  return AromaticityError::Valence{valence::ValenceError::BadBondType{b.id, b.order}};
}

AromaticityError atom_out_of_range(size_t atom, size_t count) {
  return AromaticityError::AtomOutOfRange{AtomId(atom), count};
}

AromaticityError bond_out_of_range(size_t bond, size_t count) {
  return AromaticityError::BondOutOfRange{BondId(bond), count};
}

AromaticityError donor_overflow(std::string_view field) {
  return AromaticityError::IntegerOverflow{std::string(field)};
}

// Both read tables built once, so that each atom costs a table read rather
// than a search.
std::optional<int32_t> first_valence_of(uint32_t atomic_number) {
  if (atomic_number < std::tuple_size_v<valence::ValenceLists>) {
    const std::span<const int32_t> list = valence::valence_lists()[atomic_number];
    if (list.empty()) return std::nullopt;
    return list.front();
  }
  return std::nullopt;
}

std::optional<int32_t> outer_electrons_of(uint32_t atomic_number) {
  return elements::periodic_table::outer_electrons(atomic_number);
}

std::expected<int32_t, AromaticityError> first_valence(uint32_t atomic_number) {
  const std::optional<int32_t> valence = first_valence_of(atomic_number);
  if (!valence)
    return std::unexpected(lookup_error(atomic_number, "valences"));
  return *valence;
}

std::expected<int32_t, AromaticityError> outer_electrons(
    uint32_t atomic_number) {
  const std::optional<int32_t> outer = outer_electrons_of(atomic_number);
  if (!outer)
    return std::unexpected(lookup_error(atomic_number, "outer_electrons"));
  return *outer;
}

// The explicit valence and implicit hydrogen rows of an atom.
struct ValenceRows {
  int32_t explicit_valence;
  int32_t implicit_hydrogens;
};

std::expected<ValenceRows, AromaticityError> valence_rows(const valence::ValenceCache& v,
                                                          size_t atom) {
  if (atom >= v.explicit_valence.size()) {
    return std::unexpected(
        AromaticityError::ValenceAssignmentLength{"explicit_valence", v.explicit_valence.size(), atom + 1});
  }
  if (atom >= v.implicit_hydrogens.size()) {
    return std::unexpected(AromaticityError::ValenceAssignmentLength{"implicit_hydrogens",
                                                                     v.implicit_hydrogens.size(), atom + 1});
  }
  return ValenceRows{v.explicit_valence[atom], v.implicit_hydrogens[atom]};
}

std::expected<int64_t, AromaticityError> degree_of(valence::TopologyRef t,
                                                   size_t atom) {
  const size_t degree = aromaticity::detail::row(t, atom).size();
  if (degree > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return std::unexpected(donor_overflow("atom degree"));
  return static_cast<int64_t>(degree);
}

// Rows longer than this take the checked path, which also guards the degree
// against overflow.
constexpr size_t kMaxUncheckedDegree = 1u << 20;

bool fits_i32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Degree plus explicit hydrogens minus the entries whose bonds do not count.
// A bond whose explicit query fixes its order stays counted even when its
// carried order would not be. `uncounted_without_queries` receives the number of
// entries left out when the query rows are set aside.
std::expected<int64_t, AromaticityError> counted_neighbors(valence::TopologyRef t, size_t atom, int64_t base,
                                                           const QueryBondRows& query_bonds,
                                                           int64_t& uncounted_without_queries) {
  const auto& bonds = t.bonds;
  int64_t total = base;
  uncounted_without_queries = 0;
  for (const auto& e : aromaticity::detail::row(t, atom)) {
    const size_t b = entry_bond(e);
    if (b >= bonds.size()) return std::unexpected(bond_out_of_range(b, bonds.size()));
    const model::Bond& bond = bonds[b];
    if (aromaticity::detail::has_endpoint(bond, atom) && aromaticity::detail::is_refused(bond.order))
      return std::unexpected(bad_bond(bond));
    if (aromaticity::detail::counted_in_degree(bond, atom)) continue;
    ++uncounted_without_queries;
    if (query_bonds && b < query_bonds->size() && kekulize::query_fixes_bond_order((*query_bonds)[b]))
      continue;
    --total;
  }
  if (!fits_i32(total)) return std::unexpected(donor_overflow("atom degree"));
  return total;
}

enum class RingSide : uint8_t { Inside, Outside };

// The neighbour across the first multiple bond at the atom on that side of
// the rings, if any; a refused order met first is a fault.
std::expected<std::optional<size_t>, AromaticityError> first_multiple_bond(valence::TopologyRef t,
                                                                          const rings::MemberRows& bond_members,
                                                                          size_t atom, RingSide side) {
  const auto& bonds = t.bonds;
  for (const auto& e : aromaticity::detail::row(t, atom)) {
    const size_t b = entry_bond(e);
    if (b >= bonds.size()) return std::unexpected(bond_out_of_range(b, bonds.size()));
    if (aromaticity::detail::bond_in_ring(bond_members, b) != (side == RingSide::Inside)) continue;
    const model::Bond& bond = bonds[b];
    if (!aromaticity::detail::has_endpoint(bond, atom)) continue;
    switch (aromaticity::detail::scan_class(bond.order)) {
      case ScanClass::PassedOver:
        continue;
      case ScanClass::Refused:
        return std::unexpected(bad_bond(bond));
      case ScanClass::Multiple:
        return std::optional<size_t>(entry_atom(e));
    }
  }
  return std::optional<size_t>();
}

// The electron count together with what its neighbour scan saw, so that the
// donor classification can answer the multiple-bond question without a
// second scan of the same row. Only a count of 0 or more comes from a
// completed scan; the other fields are unset otherwise.
struct PiScan {
  int32_t electrons = -1;
  int64_t degree = 0;
  int32_t explicit_valence = 0;
  int64_t uncounted_without_queries = 0;
};

// What one pass over an atom's row shows the electron count, the donor class
// and the candidate test. A row is irregular when an entry names a bond
// outside the rows or not at this atom, or a bond of an order the scans
// refuse; the checked functions then run instead and report the fault.
struct RowFacts {
  bool regular = true;
  int64_t uncounted = 0;    // entries whose bond does not count towards the degree
  int64_t query_fixed = 0;  // of those, bonds whose query fixes their order
  uint32_t double_or_triple = 0;
  bool cyclic_multiple = false;                             // read with ring facts only
  size_t exo_partner = std::numeric_limits<size_t>::max();  // likewise
};

// What the one-pass scans need to know of a bond order, from one table read
// per bond instead of a switch per question.
constexpr uint8_t kOrderMultiple = 1;        // ScanClass::Multiple
constexpr uint8_t kOrderRefused = 2;         // ScanClass::Refused
constexpr uint8_t kOrderDoubleOrTriple = 4;  // the two orders the candidate test counts
constexpr uint8_t kOrderNeverCounted = 8;    // no count towards the degree of either atom
constexpr uint8_t kOrderCountedAtEnd = 16;   // counts towards the degree of its end atom only

std::array<uint8_t, 256> build_order_bits() {
  std::array<uint8_t, 256> bits{};
  for (size_t code = 0; code < bits.size(); ++code) {
    const auto order = static_cast<model::BondOrder>(code);
    uint8_t v = 0;
    if (aromaticity::detail::scan_class(order) == ScanClass::Multiple) v |= kOrderMultiple;
    if (aromaticity::detail::scan_class(order) == ScanClass::Refused) v |= kOrderRefused;
    if (order == model::BondOrder::Double || order == model::BondOrder::Triple) v |= kOrderDoubleOrTriple;
    // As counted_in_degree for an atom that is an end of the bond.
    model::Bond begin_side;
    begin_side.begin = AtomId(0);
    begin_side.end = AtomId(1);
    begin_side.order = order;
    const bool at_begin = aromaticity::detail::counted_in_degree(begin_side, 0);
    const bool at_end = aromaticity::detail::counted_in_degree(begin_side, 1);
    if (!at_begin && !at_end) v |= kOrderNeverCounted;
    if (!at_begin && at_end) v |= kOrderCountedAtEnd;
    bits[code] = v;
  }
  return bits;
}

const std::array<uint8_t, 256> kOrderBits = build_order_bits();

// Per order, what a bond adds to the row facts of its begin atom (`at_end`
// false) or its end atom: one to the uncounted entries (bits 45-48) where it
// does not count there, one to the double or triple bonds (49-52).
std::array<uint64_t, 256> build_row_fact_steps(bool at_end) {
  std::array<uint64_t, 256> steps{};
  for (size_t code = 0; code < steps.size(); ++code) {
    const uint8_t bits = kOrderBits[code];
    const bool uncounted =
        (bits & kOrderNeverCounted) != 0 || (!at_end && (bits & kOrderCountedAtEnd) != 0);
    steps[code] = (uncounted ? uint64_t{1} << RingAtomKey::kUncountedShift : 0) |
                  ((bits & kOrderDoubleOrTriple) != 0 ? uint64_t{1} << RingAtomKey::kDoubleOrTripleShift : 0);
  }
  return steps;
}

const std::array<uint64_t, 256> kRowFactStepAtBegin = build_row_fact_steps(false);
const std::array<uint64_t, 256> kRowFactStepAtEnd = build_row_fact_steps(true);

template <bool kRingFacts>
RowFacts row_facts(valence::TopologyRef t, const rings::MemberRows* bond_members,
                   size_t atom, const QueryBondRows& query_bonds) {
  RowFacts f;
  const auto& bonds = t.bonds;
  // The rows of a block name only bonds at their atom.
  const bool check_rows = !t.rows_match;
  for (const auto& e : aromaticity::detail::row(t, atom)) {
    const size_t b = entry_bond(e);
    if (check_rows && b >= bonds.size()) {
      f.regular = false;
      return f;
    }
    const model::Bond& bond = bonds[b];
    const uint8_t bits = kOrderBits[static_cast<uint8_t>(bond.order)];
    if ((bits & kOrderRefused) != 0 || (check_rows && !aromaticity::detail::has_endpoint(bond, atom))) {
      f.regular = false;
      return f;
    }
    if ((bits & kOrderNeverCounted) != 0 || ((bits & kOrderCountedAtEnd) != 0 && bond.end.value != atom)) {
      ++f.uncounted;
      if (query_bonds && b < query_bonds->size() && kekulize::query_fixes_bond_order((*query_bonds)[b]))
        ++f.query_fixed;
    }
    f.double_or_triple += (bits & kOrderDoubleOrTriple) != 0 ? 1 : 0;
    if constexpr (kRingFacts) {
      if ((bits & kOrderMultiple) != 0) {
        if (aromaticity::detail::bond_in_ring(*bond_members, b)) {
          f.cyclic_multiple = true;
        } else if (f.exo_partner == std::numeric_limits<size_t>::max()) {
          f.exo_partner = entry_atom(e);
        }
      }
    }
  }
  return f;
}

// The electron count of an atom with a first valence of 2 or more from its
// counted neighbours (`total`, of which `uncounted_without_queries` entries were left
// out of the degree); none when the outer electron count is unknown or the
// count overflows, which the checked path then tells apart.
std::optional<PiScan> pi_from_counts(const model::Atom& a, int32_t dv,
                                     int32_t explicit_valence, int64_t degree,
                                     int64_t total, int64_t uncounted_without_queries) {
  PiScan scan;
  scan.uncounted_without_queries = uncounted_without_queries;
  if (total > 3) return scan;
  const std::optional<int32_t> outer = outer_electrons_of(a.element);
  if (!outer) return std::nullopt;
  const int64_t lone = static_cast<int64_t>(*outer) - dv - a.properties.formal_charge;
  const int64_t result = (dv - total) + (lone > 0 ? lone : 0) - a.properties.radical_electrons;
  if (!fits_i32(result)) return std::nullopt;
  scan.degree = degree;
  scan.explicit_valence = explicit_valence;
  // An atom with more than one unsaturation gives a single electron.
  scan.electrons =
      result >= 2 && static_cast<int64_t>(explicit_valence) - degree >= 2 ? 1 : static_cast<int32_t>(result);
  return scan;
}

// The electron count of an atom with a regular row and a first valence of 2
// or more; none when a lookup or a range check would fail.
std::optional<PiScan> pi_scan_of_regular_row(
    const model::Atom& a, int32_t dv, const valence::ValenceCache& valences, size_t atom, int64_t degree,
    const RowFacts& f) {
  if (atom >= valences.explicit_valence.size() || atom >= valences.implicit_hydrogens.size())
    return std::nullopt;
  const int64_t base = degree + a.properties.explicit_hydrogens + valences.implicit_hydrogens[atom];
  const int64_t total = base - (f.uncounted - f.query_fixed);
  if (!fits_i32(base) || !fits_i32(total)) return std::nullopt;
  return pi_from_counts(a, dv, valences.explicit_valence[atom], degree, total, f.uncounted);
}

// The electron count with every check in order; it reports the first fault.
std::expected<PiScan, AromaticityError> checked_pi_scan(valence::TopologyRef t, const valence::ValenceCache& valences,
                                                        size_t atom, const QueryBondRows& query_bonds) {
  if (atom >= aromaticity::detail::atom_count(t)) return std::unexpected(atom_out_of_range(atom, aromaticity::detail::atom_count(t)));
  const model::Atom& a = t.atoms[atom];
  const int32_t dv = BV_TRY(first_valence(a.element));
  if (dv < 2) return PiScan{};
  const ValenceRows rows = BV_TRY(valence_rows(valences, atom));
  const int64_t degree = BV_TRY(degree_of(t, atom));
  const int64_t base = degree + a.properties.explicit_hydrogens + rows.implicit_hydrogens;
  if (!fits_i32(base)) return std::unexpected(donor_overflow("atom degree"));
  int64_t uncounted_without_queries = 0;
  const int64_t total = BV_TRY(counted_neighbors(t, atom, base, query_bonds, uncounted_without_queries));
  const std::optional<PiScan> scan =
      pi_from_counts(a, dv, rows.explicit_valence, degree, total, uncounted_without_queries);
  if (scan) return *scan;
  BV_TRY(outer_electrons(a.element));
  return std::unexpected(donor_overflow("available pi electrons"));
}

std::expected<PiScan, AromaticityError> scan_pi_electrons(valence::TopologyRef t,
                                                          const valence::ValenceCache& valences, size_t atom,
                                                          const QueryBondRows& query_bonds) {
  if (atom < aromaticity::detail::atom_count(t)) {
    const model::Atom& a = t.atoms[atom];
    const std::optional<int32_t> dv = first_valence_of(a.element);
    if (dv && *dv < 2) return PiScan{};
    const auto entries = aromaticity::detail::row(t, atom);
    if (dv && entries.size() <= kMaxUncheckedDegree) {
      const RowFacts f = row_facts<false>(t, nullptr, atom, query_bonds);
      if (f.regular) {
        if (auto scan =
                pi_scan_of_regular_row(a, *dv, valences, atom, static_cast<int64_t>(entries.size()), f))
          return *scan;
      }
    }
  }
  return checked_pi_scan(t, valences, atom, query_bonds);
}

// The electron count of an atom of a block without query rows, without the
// entry checks a block's rows cannot fail; none where scan_pi_electrons
// must decide.
std::optional<int32_t> block_pi_electrons(valence::TopologyRef t,
                                          const valence::ValenceCache& valences,
                                          size_t atom) {
  const auto& offsets = t.adjacency.offsets();
  if (atom >= t.atoms.size() || atom + 1 >= offsets.size() || atom >= valences.explicit_valence.size() ||
      atom >= valences.implicit_hydrogens.size())
    return std::nullopt;
  const model::Atom& a = t.atoms[atom];
  const std::optional<int32_t> dv = first_valence_of(a.element);
  if (!dv) return std::nullopt;
  if (*dv < 2) return -1;
  const model::AdjacencyOffset begin = offsets[atom];
  const model::AdjacencyOffset end = offsets[atom + 1];
  if (end - begin > kMaxUncheckedDegree) return std::nullopt;
  const model::AdjacencyEntry* entries = t.adjacency.entries().data();
  RowFacts f;
  for (model::AdjacencyOffset k = begin; k < end; ++k) {
    const model::Bond& bond = t.bonds[entries[k].bond.value];
    const uint8_t bits = kOrderBits[static_cast<uint8_t>(bond.order)];
    if ((bits & (kOrderRefused | kOrderNeverCounted | kOrderCountedAtEnd)) == 0) continue;
    if ((bits & kOrderRefused) != 0) return std::nullopt;
    if ((bits & kOrderNeverCounted) != 0 || bond.end.value != atom) ++f.uncounted;
  }
  const std::optional<PiScan> scan =
      pi_scan_of_regular_row(a, *dv, valences, atom, static_cast<int64_t>(end - begin), f);
  if (!scan) return std::nullopt;
  return scan->electrons;
}

// Whether the explicit valence exceeds the count of bonded partners, from a
// completed scan: the row checks the test would make have all passed there.
std::expected<bool, AromaticityError> scanned_multiple_bond(
    const model::Atom& a, const PiScan& scan) {
  const int64_t n = scan.degree + a.properties.explicit_hydrogens - scan.uncounted_without_queries;
  if (!fits_i32(n)) return std::unexpected(donor_overflow("atom degree"));
  return scan.explicit_valence != n;
}

// The checks of the candidate test that read no bond: the element rules, the
// donor class, the total valence against the default valence of the
// effective element, and radicals. False when one of them rules the atom out.
std::expected<bool, AromaticityError> candidate_atom_checks(
    const model::Atom& a, const valence::ValenceCache& valences, size_t atom, PiDonorClass donor,
    CandidateRules rules) {
  const uint32_t z = a.element;
  if (rules.has(CandidateRules::carbon_nitrogen_only) && z != 6 && z != 7) return false;
  if (!rules.has(CandidateRules::third_row)) {
    if (z > 10) return false;
  } else if (z >= 19 && !(rules.has(CandidateRules::selenium_tellurium) && (z == 34 || z == 52))) {
    return false;
  }
  if (donor == PiDonorClass::NotDonor) return false;

  const int32_t dv = BV_TRY(first_valence(z));
  const ValenceRows rows = BV_TRY(valence_rows(valences, atom));
  const int64_t tv = static_cast<int64_t>(rows.explicit_valence) + rows.implicit_hydrogens;
  if (!fits_i32(tv)) return std::unexpected(donor_overflow("total valence"));
  // Atomic number minus formal charge, which must lie within the table.
  const int32_t effective = static_cast<int32_t>(z) - a.properties.formal_charge;
  if (effective < 0 || effective > 118) {
    const auto checked = ::brevantis::valence::effective_atomic_number_strict(a);
    if (!checked) return std::unexpected(AromaticityError::Valence{checked.error()});
  }
  if (dv > 0) {
    const int32_t effective_dv = BV_TRY(first_valence(static_cast<uint32_t>(effective)));
    if (effective_dv < tv) return false;
  }
  if (a.properties.radical_electrons != 0 && !(z == 6 && a.properties.formal_charge == 0)) return false;
  return true;
}

// A neutral two-connected O or S with no multiple bond, first met in a large
// ring, is an ether-like link in a macrocycle rather than a donor.
std::expected<bool, AromaticityError> macrocycle_ether(valence::TopologyRef t, size_t atom) {
  const model::Atom& a = t.atoms[atom];
  if (a.element != 8 && a.element != 16) return false;
  if (a.properties.formal_charge != 0) return false;
  const auto entries = aromaticity::detail::row(t, atom);
  if (entries.size() != 2) return false;
  const auto& bonds = t.bonds;
  for (const auto& e : entries) {
    const size_t b = rings::detail::entry_bond(e);
    if (b >= bonds.size()) return std::unexpected(bond_out_of_range(b, bonds.size()));
    if (bonds[b].order == model::BondOrder::Double || bonds[b].order == model::BondOrder::Triple)
      return false;
  }
  return true;
}

// The donor class from the electron count. `cyclic_multiple` answers whether
// a ring bond at the atom is a multiple one; it is asked only for a count of 0
// without an exocyclic multiple bond.
template <class CyclicMultiple>
std::expected<PiDonorClass, AromaticityError> donor_class_of(
    valence::TopologyRef t, const model::Atom& a, const PiScan& scan, std::optional<size_t> exo,
    bool steal_exocyclic, CyclicMultiple&& cyclic_multiple) {
  const int32_t pe = scan.electrons;
  // Whether the exocyclic partner pulls an electron out of the ring.
  auto partner_steals = [&]() -> std::expected<bool, AromaticityError> {
    if (!steal_exocyclic || !exo) return false;
    return aromaticity::more_electronegative(t.atoms[*exo].element, a.element);
  };

  if (pe < 0) return PiDonorClass::NotDonor;
  if (pe == 0) {
    if (exo) return PiDonorClass::Vacant;
    const bool cyclic = BV_TRY(cyclic_multiple());
    return cyclic ? PiDonorClass::One : PiDonorClass::NotDonor;
  }
  if (pe == 1) {
    if (exo) {
      const bool steals = BV_TRY(partner_steals());
      return steals ? PiDonorClass::Vacant : PiDonorClass::One;
    }
    const bool multiple = BV_TRY(scanned_multiple_bond(a, scan));
    if (multiple) return PiDonorClass::One;
    return a.properties.formal_charge == 1 ? PiDonorClass::Vacant : PiDonorClass::NotDonor;
  }
  int32_t e = pe;
  const bool steals = BV_TRY(partner_steals());
  if (steals) --e;
  return e % 2 == 1 ? PiDonorClass::One : PiDonorClass::Two;
}

}  // namespace

std::expected<int32_t, AromaticityError> available_pi_electrons(valence::TopologyRef t,
                                                                const valence::ValenceCache& valences, size_t atom,
                                                                QueryBondRows query_bonds) {
  if (t.rows_match && !query_bonds) {
    if (const std::optional<int32_t> electrons = block_pi_electrons(t, valences, atom)) return *electrons;
  }
  const PiScan scan = BV_TRY(scan_pi_electrons(t, valences, atom, query_bonds));
  return scan.electrons;
}

std::expected<bool, AromaticityError> incident_multiple_bond(valence::TopologyRef t,
                                                             const valence::ValenceCache& valences, size_t atom) {
  if (atom >= aromaticity::detail::atom_count(t)) return std::unexpected(atom_out_of_range(atom, aromaticity::detail::atom_count(t)));
  const model::Atom& a = t.atoms[atom];
  const ValenceRows rows = BV_TRY(valence_rows(valences, atom));
  const int64_t degree = BV_TRY(degree_of(t, atom));
  int64_t uncounted_without_queries = 0;
  const int64_t n = BV_TRY(
      counted_neighbors(t, atom, degree + a.properties.explicit_hydrogens, std::nullopt, uncounted_without_queries));
  return rows.explicit_valence != n;
}

std::expected<bool, AromaticityError> incident_cyclic_multiple_bond(valence::TopologyRef t,
                                                                    const rings::MemberRows& bond_members,
                                                                    size_t atom) {
  const std::optional<size_t> partner = BV_TRY(first_multiple_bond(t, bond_members, atom, RingSide::Inside));
  return partner.has_value();
}

std::expected<bool, AromaticityError> more_electronegative(uint32_t a, uint32_t b) {
  const std::optional<int32_t> outer_a = outer_electrons_of(a);
  const std::optional<int32_t> outer_b = outer_electrons_of(b);
  if (!outer_a || !outer_b) return std::unexpected(lookup_error(a > b ? a : b, "electronegativity"));
  return *outer_a > *outer_b || (*outer_a == *outer_b && a < b);
}

std::expected<bool, AromaticityError> is_aromatic_candidate(valence::TopologyRef t,
                                                            const rings::MemberRows& bond_members,
                                                            const valence::ValenceCache& valences, size_t atom,
                                                            PiDonorClass donor, CandidateRules rules) {
  if (atom >= aromaticity::detail::atom_count(t)) return std::unexpected(atom_out_of_range(atom, aromaticity::detail::atom_count(t)));
  const bool kept = BV_TRY(candidate_atom_checks(t.atoms[atom], valences, atom, donor, rules));
  if (!kept) return false;
  const ValenceRows rows = BV_TRY(valence_rows(valences, atom));

  const auto& bonds = t.bonds;
  const int64_t degree = BV_TRY(degree_of(t, atom));
  if (static_cast<int64_t>(rows.explicit_valence) - degree >= 2) {
    int unsaturations = 0;
    for (const auto& e : aromaticity::detail::row(t, atom)) {
      const size_t b = entry_bond(e);
      if (b >= bonds.size()) return std::unexpected(bond_out_of_range(b, bonds.size()));
      const model::BondOrder order = bonds[b].order;
      if (rules.has(CandidateRules::triple_bonds)) {
        if (order == model::BondOrder::Double || order == model::BondOrder::Triple) {
          if (++unsaturations == 2) return false;
        }
      } else if (order == model::BondOrder::Triple) {
        return false;
      } else if (order == model::BondOrder::Double) {
        if (++unsaturations == 2) return false;
      }
    }
  }
  if (!rules.has(CandidateRules::exocyclic_multiple_bonds)) {
    for (const auto& e : aromaticity::detail::row(t, atom)) {
      const size_t b = entry_bond(e);
      if (b >= bonds.size()) return std::unexpected(bond_out_of_range(b, bonds.size()));
      const model::BondOrder order = bonds[b].order;
      if ((order == model::BondOrder::Double || order == model::BondOrder::Triple) &&
          !aromaticity::detail::bond_in_ring(bond_members, b)) {
        return false;
      }
    }
  }
  return true;
}

std::expected<PiDonorClass, AromaticityError> electron_donor_class(valence::TopologyRef t,
                                                                   const rings::MemberRows& bond_members,
                                                                   const valence::ValenceCache& valences, size_t atom,
                                                                   bool steal_exocyclic,
                                                                   QueryBondRows query_bonds) {
  if (atom >= aromaticity::detail::atom_count(t)) return std::unexpected(atom_out_of_range(atom, aromaticity::detail::atom_count(t)));
  const model::Atom& a = t.atoms[atom];
  if (a.element == 0) {
    const bool cyclic = BV_TRY(aromaticity::incident_cyclic_multiple_bond(t, bond_members, atom));
    return cyclic ? PiDonorClass::One : PiDonorClass::Any;
  }
  const PiScan scan = BV_TRY(scan_pi_electrons(t, valences, atom, query_bonds));
  const std::optional<size_t> exo = BV_TRY(first_multiple_bond(t, bond_members, atom, RingSide::Outside));
  return donor_class_of(t, a, scan, exo, steal_exocyclic,
                        [&] { return aromaticity::incident_cyclic_multiple_bond(t, bond_members, atom); });
}

// The facts judge reads from an atom's row, in their fields of the key, for
// every atom from one walk over the bonds, each multiple bond's ring
// membership read once for both ends. Which multiple bond outside rings comes
// first only the row tells, so an atom with two of them to different
// elements is left to its row (kRowScan), as is one with a refused order or
// a bond to itself. Counts of an atom with 16 or more entries may overflow
// their fields; judge reads no facts for such an atom. Single and aromatic
// bonds add nothing, so only the others are checked against the rows; none
// where one fails.
const uint64_t* BlockRingAtoms::gather_row_facts(const valence::TopologyRef& t, const rings::MemberRows& bond_members,
                                                 uint64_t* facts) {
  const size_t n = aromaticity::detail::atom_count(t);
  const model::Bond* bonds = t.bonds.data();
  const model::Atom* atoms = t.atoms.data();
  const size_t m = t.bonds.size();
  // The rows hold two entries per bond; a bond read below must have its
  // position for id and atoms in range, as the rows then name it at both.
  if (t.adjacency.offsets()[n] != 2 * m) return nullptr;
  std::fill_n(facts, n, uint64_t{0});
  const size_t member_rows = bond_members.size();
  // The facts `f` with a multiple bond outside rings to an atom of `element`.
  auto exocyclic = [](uint64_t f, uint64_t element) {
    if ((f & RingAtomKey::kExocyclic) == 0)
      return f | RingAtomKey::kExocyclic | element << RingAtomKey::kExoElementShift;
    return f >> RingAtomKey::kExoElementShift != element ? f | kRowScan : f;
  };
  for (size_t j = 0; j < m; ++j) {
    const model::Bond& bond = bonds[j];
    const uint8_t code = static_cast<uint8_t>(bond.order);
    const uint8_t bits = kOrderBits[code];
    if ((bits & (kOrderRefused | kOrderNeverCounted | kOrderCountedAtEnd | kOrderMultiple)) == 0)
      continue;
    const size_t begin = bond.begin.value;
    const size_t end = bond.end.value;
    if (bond.id.value != j || begin >= n || end >= n)
      return nullptr;
    if ((bits & kOrderRefused) != 0 || begin == end) {
      facts[begin] |= kRowScan;
      facts[end] |= kRowScan;
      continue;
    }
    uint64_t at_begin = facts[begin] + kRowFactStepAtBegin[code];
    uint64_t at_end = facts[end] + kRowFactStepAtEnd[code];
    if ((bits & kOrderMultiple) != 0) {
      if (j < member_rows && !bond_members[j].empty()) {
        at_begin |= RingAtomKey::kCyclicMultiple;
        at_end |= RingAtomKey::kCyclicMultiple;
      } else {
        at_begin = exocyclic(at_begin, atoms[end].element);
        at_end = exocyclic(at_end, atoms[begin].element);
      }
    }
    facts[begin] = at_begin;
    facts[end] = at_end;
  }
  return facts;
}

std::optional<BlockRingAtoms> BlockRingAtoms::of(const valence::TopologyRef& t,
                                                 const rings::MemberRows& bond_members,
                                                 const valence::ValenceCache& valences,
                                                 const QueryBondRows& query_bonds, RingAtomMemo& memo,
                                                 std::span<uint64_t> row_facts) {
  const size_t n = aromaticity::detail::atom_count(t);
  const auto& offsets = t.adjacency.offsets();
  if (!t.rows_match || query_bonds || offsets.size() != n + 1 || valences.explicit_valence.size() < n ||
      valences.implicit_hydrogens.size() < n)
    return std::nullopt;
  BlockRingAtoms p;
  p.atoms_ = t.atoms.data();
  p.bonds_ = t.bonds.data();
  p.adjacency_ = &t.adjacency;
  p.offsets_ = offsets.data();
  p.valences_ = &valences;
  p.explicit_valence_ = valences.explicit_valence.data();
  p.implicit_hydrogens_ = valences.implicit_hydrogens.data();
  p.bond_members_ = &bond_members;
  p.atom_count_ = n;
  p.bond_count_ = t.bonds.size();
  p.memo_ = &memo;
  if (row_facts.size() >= n) p.row_facts_ = gather_row_facts(t, bond_members, row_facts.data());
  return p;
}

// The block the reader reads, as the ring-atom rule takes it.
valence::TopologyRef BlockRingAtoms::topology() const {
  valence::TopologyRef t({atoms_, atom_count_}, {bonds_, bond_count_}, *adjacency_);
  t.rows_match = true;
  return t;
}

// The answer of the ring-atom rule for an atom the memo does not hold; kept
// in `slot` under `key` when a slot is given. A dummy atom's verdict carries
// a bit of its own, and a fault is the caller's to report, so both decline.
Verdict BlockRingAtoms::judge_fully(size_t atom, bool large_ring, RingAtomMemo::Slot* slot,
                                    RingAtomKey key) const {
  if (atoms_[atom].element == 0) return Verdict::None;
  const std::expected<RingAtomClass, AromaticityError> out =
      standard_ring_atom(topology(), *bond_members_, *valences_, atom, large_ring, std::nullopt);
  if (!out) return Verdict::None;
  const Verdict packed = pack(*out);
  if (slot != nullptr) *slot = RingAtomMemo::Slot{key, packed};
  return packed;
}

// The facts of the atom's row in the fields gather_row_facts fills, from a
// walk of the row in order; kRowScan when the row holds a refused order.
uint64_t BlockRingAtoms::scan_row(size_t atom) const {
  const RowFacts f = row_facts<true>(topology(), bond_members_, atom, std::nullopt);
  if (!f.regular) return kRowScan;
  uint64_t row = static_cast<uint64_t>(f.uncounted) << RingAtomKey::kUncountedShift |
                 uint64_t{f.double_or_triple} << RingAtomKey::kDoubleOrTripleShift;
  if (f.cyclic_multiple) row |= RingAtomKey::kCyclicMultiple;
  if (f.exo_partner != std::numeric_limits<size_t>::max())
    row |= RingAtomKey::kExocyclic | uint64_t{atoms_[f.exo_partner].element} << RingAtomKey::kExoElementShift;
  return row;
}

std::optional<RingAtomClass> BlockRingAtoms::classify(size_t atom, bool large_ring) const {
  if (atom >= atom_count_) return std::nullopt;
  const Verdict packed = judge(atom, large_ring);
  if (packed == Verdict::None) return std::nullopt;
  return RingAtomClass{static_cast<PiDonorClass>(bits_of(packed) >> 3), (bits_of(packed) & kRuledOut) == 0};
}

std::expected<RingAtomClass, AromaticityError> standard_ring_atom(const valence::TopologyRef& t,
                                                                  const rings::MemberRows& bond_members,
                                                                  const valence::ValenceCache& valences, size_t atom,
                                                                  bool large_ring,
                                                                  const QueryBondRows& query_bonds) {
  RingAtomClass out;
  out.donor = BV_TRY(electron_donor_class(t, bond_members, valences, atom, true, query_bonds));
  if (large_ring && out.donor == PiDonorClass::Two) {
    const bool ether = BV_TRY(macrocycle_ether(t, atom));
    if (ether) out.donor = PiDonorClass::NotDonor;
  }
  out.candidate = BV_TRY(
      aromaticity::is_aromatic_candidate(t, bond_members, valences, atom, out.donor, kStandardCandidateRules));
  return out;
}

}  // namespace brevantis::aromaticity
