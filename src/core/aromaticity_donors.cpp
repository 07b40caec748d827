#include "core/aromaticity_donors.hpp"

#include <array>
#include <limits>
#include <optional>

#include "core/aromaticity_graph.hpp"
#include "core/periodic_table.hpp"
#include "core/valence_errors.hpp"
#include "support/try.hpp"

namespace brevantis::core {
namespace {

using detail::entry_atom;
using detail::entry_bond;
using detail::ScanClass;

AromaticityError lookup_error(uint32_t atomic_number, std::string_view field) {
  return AromaticityError::Valence{
      ValenceError::PeriodicTableLookup{static_cast<uint8_t>(atomic_number), std::string(field)}};
}

AromaticityError bad_bond(const model::Bond& b) {
  return AromaticityError::Valence{ValenceError::BadBondType{b.id, b.order}};
}

AromaticityError atom_out_of_range(size_t atom, size_t count) {
  return AromaticityError::AtomOutOfRange{AtomId(atom), count};
}

AromaticityError bond_out_of_range(size_t bond, size_t count) {
  return AromaticityError::BondOutOfRange{BondId(bond), count};
}

AromaticityError overflow(std::string_view field) {
  return AromaticityError::IntegerOverflow{std::string(field)};
}

// The first valence of every element slot, gathered once so that each atom
// costs a table read rather than a table search.
constexpr size_t kFactRows = 256;

const std::array<std::optional<int32_t>, kFactRows>& first_valences() {
  static const std::array<std::optional<int32_t>, kFactRows> facts = [] {
    std::array<std::optional<int32_t>, kFactRows> out{};
    for (size_t z = 0; z < kFactRows; ++z) {
      auto list = periodic_table::valences(static_cast<int64_t>(z));
      if (list && !list->empty()) out[z] = list->front();
    }
    return out;
  }();
  return facts;
}

std::optional<int32_t> first_valence_of(uint32_t atomic_number) {
  if (atomic_number < kFactRows) return first_valences()[atomic_number];
  auto list = periodic_table::valences(atomic_number);
  if (!list || list->empty()) return std::nullopt;
  return list->front();
}

[[gnu::always_inline]] inline std::expected<int32_t, AromaticityError> first_valence(uint32_t atomic_number) {
  const std::optional<int32_t> valence = first_valence_of(atomic_number);
  if (!valence) return std::unexpected(lookup_error(atomic_number, "valences"));
  return *valence;
}

[[gnu::always_inline]] inline std::expected<int32_t, AromaticityError> outer_electrons(
    uint32_t atomic_number) {
  const std::optional<int32_t> outer = periodic_table::outer_electrons(atomic_number);
  if (!outer) return std::unexpected(lookup_error(atomic_number, "outer_electrons"));
  return *outer;
}

// The explicit valence and implicit hydrogen rows of an atom.
struct ValenceRows {
  int32_t explicit_valence;
  int32_t implicit_hydrogens;
};

[[gnu::always_inline]] inline std::expected<ValenceRows, AromaticityError> valence_rows(const ValenceCache& v,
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

[[gnu::always_inline]] inline std::expected<int64_t, AromaticityError> degree_of(valence::TopologyRef t,
                                                                                 size_t atom) {
  const size_t degree = detail::row(t, atom).size();
  if (degree > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return std::unexpected(overflow("atom degree"));
  return static_cast<int64_t>(degree);
}

bool fits_i32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Degree plus explicit hydrogens minus the entries whose bonds do not count.
// A bond whose explicit query fixes its order stays counted even when its
// carried order would not be. `plain_uncounted` receives the number of
// entries left out when the query rows are set aside.
std::expected<int64_t, AromaticityError> counted_neighbors(valence::TopologyRef t, size_t atom, int64_t base,
                                                           const QueryBondRows& query_bonds,
                                                           int64_t& plain_uncounted) {
  const auto& bonds = t.bonds;
  int64_t total = base;
  plain_uncounted = 0;
  for (const auto& e : detail::row(t, atom)) {
    const size_t b = entry_bond(e);
    if (b >= bonds.size()) return std::unexpected(bond_out_of_range(b, bonds.size()));
    const model::Bond& bond = bonds[b];
    if (detail::has_endpoint(bond, atom) && detail::is_refused(bond.order))
      return std::unexpected(bad_bond(bond));
    if (detail::counted_in_degree(bond, atom)) continue;
    ++plain_uncounted;
    if (query_bonds && b < query_bonds->size() && kekulize::query_fixes_bond_order((*query_bonds)[b]))
      continue;
    --total;
  }
  if (!fits_i32(total)) return std::unexpected(overflow("atom degree"));
  return total;
}

// The first multiple bond outside rings at the atom, as its neighbour.
std::expected<std::optional<size_t>, AromaticityError> exocyclic_multiple_neighbor(
    valence::TopologyRef t, const MemberRows& bond_members, size_t atom) {
  const auto& bonds = t.bonds;
  for (const auto& e : detail::row(t, atom)) {
    const size_t b = entry_bond(e);
    if (b >= bonds.size()) return std::unexpected(bond_out_of_range(b, bonds.size()));
    if (detail::bond_in_ring(bond_members, b)) continue;
    const model::Bond& bond = bonds[b];
    if (!detail::has_endpoint(bond, atom)) continue;
    switch (detail::scan_class(bond.order)) {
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
  int64_t plain_uncounted = 0;
};

std::expected<PiScan, AromaticityError> scan_pi_electrons(valence::TopologyRef t,
                                                          const ValenceCache& valences, size_t atom,
                                                          const QueryBondRows& query_bonds) {
  if (atom >= detail::atom_count(t)) return std::unexpected(atom_out_of_range(atom, detail::atom_count(t)));
  const model::Atom& a = t.atoms[atom];
  const int32_t dv = BV_TRY(first_valence(a.element));
  PiScan scan;
  if (dv < 2) return scan;
  const ValenceRows rows = BV_TRY(valence_rows(valences, atom));
  const int64_t degree = BV_TRY(degree_of(t, atom));
  const int64_t base = degree + a.properties.explicit_hydrogens + rows.implicit_hydrogens;
  if (!fits_i32(base)) return std::unexpected(overflow("atom degree"));
  const int64_t total = BV_TRY(counted_neighbors(t, atom, base, query_bonds, scan.plain_uncounted));
  if (total > 3) return scan;
  const int32_t outer = BV_TRY(outer_electrons(a.element));
  const int64_t lone = static_cast<int64_t>(outer) - dv - a.properties.formal_charge;
  const int64_t result = (dv - total) + (lone > 0 ? lone : 0) - a.properties.radical_electrons;
  if (!fits_i32(result)) return std::unexpected(overflow("available pi electrons"));
  scan.degree = degree;
  scan.explicit_valence = rows.explicit_valence;
  // An atom with more than one unsaturation gives a single electron.
  scan.electrons = result >= 2 && static_cast<int64_t>(rows.explicit_valence) - degree >= 2
                       ? 1
                       : static_cast<int32_t>(result);
  return scan;
}

// Whether the explicit valence exceeds the count of bonded partners, from a
// completed scan: the row checks the test would make have all passed there.
std::expected<bool, AromaticityError> scanned_multiple_bond(const model::Atom& a, const PiScan& scan) {
  const int64_t n = scan.degree + a.properties.explicit_hydrogens - scan.plain_uncounted;
  if (!fits_i32(n)) return std::unexpected(overflow("atom degree"));
  return scan.explicit_valence != n;
}

}  // namespace

namespace valence {

std::expected<int32_t, AromaticityError> available_pi_electrons(valence::TopologyRef t,
                                                                const ValenceCache& valences, size_t atom,
                                                                QueryBondRows query_bonds) {
  const PiScan scan = BV_TRY(scan_pi_electrons(t, valences, atom, query_bonds));
  return scan.electrons;
}

std::expected<bool, AromaticityError> incident_multiple_bond(valence::TopologyRef t,
                                                             const ValenceCache& valences, size_t atom) {
  if (atom >= detail::atom_count(t)) return std::unexpected(atom_out_of_range(atom, detail::atom_count(t)));
  const model::Atom& a = t.atoms[atom];
  const ValenceRows rows = BV_TRY(valence_rows(valences, atom));
  const int64_t degree = BV_TRY(degree_of(t, atom));
  int64_t plain_uncounted = 0;
  const int64_t n = BV_TRY(
      counted_neighbors(t, atom, degree + a.properties.explicit_hydrogens, std::nullopt, plain_uncounted));
  return rows.explicit_valence != n;
}

std::expected<bool, AromaticityError> incident_cyclic_multiple_bond(valence::TopologyRef t,
                                                                    const MemberRows& bond_members,
                                                                    size_t atom) {
  const auto& bonds = t.bonds;
  for (const auto& e : detail::row(t, atom)) {
    const size_t b = entry_bond(e);
    if (b >= bonds.size()) return std::unexpected(bond_out_of_range(b, bonds.size()));
    if (!detail::bond_in_ring(bond_members, b)) continue;
    const model::Bond& bond = bonds[b];
    if (!detail::has_endpoint(bond, atom)) continue;
    switch (detail::scan_class(bond.order)) {
      case ScanClass::PassedOver:
        continue;
      case ScanClass::Refused:
        return std::unexpected(bad_bond(bond));
      case ScanClass::Multiple:
        return true;
    }
  }
  return false;
}

std::expected<bool, AromaticityError> more_electronegative(uint32_t a, uint32_t b) {
  const auto outer_a = periodic_table::outer_electrons(a);
  const auto outer_b = periodic_table::outer_electrons(b);
  if (!outer_a || !outer_b) return std::unexpected(lookup_error(a > b ? a : b, "electronegativity"));
  return *outer_a > *outer_b || (*outer_a == *outer_b && a < b);
}

std::expected<bool, AromaticityError> is_aromatic_candidate(valence::TopologyRef t,
                                                            const MemberRows& bond_members,
                                                            const ValenceCache& valences, size_t atom,
                                                            PiDonorClass donor, CandidateRules rules) {
  if (atom >= detail::atom_count(t)) return std::unexpected(atom_out_of_range(atom, detail::atom_count(t)));
  const model::Atom& a = t.atoms[atom];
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
  if (!fits_i32(tv)) return std::unexpected(overflow("total valence"));
  const auto effective = ::brevantis::core::valence::effective_atomic_number_strict(a);
  if (!effective) return std::unexpected(AromaticityError::Valence{effective.error()});
  if (dv > 0) {
    const int32_t effective_dv = BV_TRY(first_valence(static_cast<uint32_t>(*effective)));
    if (effective_dv < tv) return false;
  }
  if (a.properties.radical_electrons != 0 && !(z == 6 && a.properties.formal_charge == 0)) return false;

  const auto& bonds = t.bonds;
  const int64_t degree = BV_TRY(degree_of(t, atom));
  if (static_cast<int64_t>(rows.explicit_valence) - degree >= 2) {
    int unsaturations = 0;
    for (const auto& e : detail::row(t, atom)) {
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
    for (const auto& e : detail::row(t, atom)) {
      const size_t b = entry_bond(e);
      if (b >= bonds.size()) return std::unexpected(bond_out_of_range(b, bonds.size()));
      const model::BondOrder order = bonds[b].order;
      if ((order == model::BondOrder::Double || order == model::BondOrder::Triple) &&
          !detail::bond_in_ring(bond_members, b)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace valence

namespace aromaticity {

std::expected<PiDonorClass, AromaticityError> electron_donor_class(valence::TopologyRef t,
                                                                   const MemberRows& bond_members,
                                                                   const ValenceCache& valences, size_t atom,
                                                                   bool steal_exocyclic,
                                                                   QueryBondRows query_bonds) {
  if (atom >= detail::atom_count(t)) return std::unexpected(atom_out_of_range(atom, detail::atom_count(t)));
  const model::Atom& a = t.atoms[atom];
  if (a.element == 0) {
    const bool cyclic = BV_TRY(valence::incident_cyclic_multiple_bond(t, bond_members, atom));
    return cyclic ? PiDonorClass::One : PiDonorClass::Any;
  }
  const PiScan scan = BV_TRY(scan_pi_electrons(t, valences, atom, query_bonds));
  const int32_t pe = scan.electrons;
  const std::optional<size_t> exo = BV_TRY(exocyclic_multiple_neighbor(t, bond_members, atom));
  // Whether the exocyclic partner pulls an electron out of the ring.
  auto partner_steals = [&]() -> std::expected<bool, AromaticityError> {
    if (!steal_exocyclic || !exo) return false;
    return valence::more_electronegative(t.atoms[*exo].element, a.element);
  };

  if (pe < 0) return PiDonorClass::NotDonor;
  if (pe == 0) {
    if (exo) return PiDonorClass::Vacant;
    const bool cyclic = BV_TRY(valence::incident_cyclic_multiple_bond(t, bond_members, atom));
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

}  // namespace aromaticity
}  // namespace brevantis::core
