#include "core/conjugation.hpp"

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "core/aromaticity_donors.hpp"
#include "core/aromaticity_graph.hpp"
#include "core/periodic_table.hpp"
#include "core/valence_errors.hpp"
#include "core/valence_rows.hpp"
#include "core/valence_working_rows.hpp"
#include "support/try.hpp"

namespace brevantis::core::conjugation {
namespace {

ConjugationError overflow(std::string_view field) {
  return ConjugationError::IntegerOverflow{std::string(field)};
}

ConjugationError lookup_error(uint32_t atomic_number, std::string_view field) {
  return ConjugationError::Valence{
      ValenceError::PeriodicTableLookup{static_cast<uint8_t>(atomic_number), std::string(field)}};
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

std::expected<void, ConjugationError> check_valences(const ValenceCache& v, size_t atom_count) {
  BV_TRY(check_rows(v.explicit_valence, "explicit_valence", atom_count));
  BV_TRY(check_rows(v.implicit_hydrogens, "implicit_hydrogens", atom_count));
  return {};
}

// Orders that hold a pi bond for the marking rule.
bool is_multiple(model::BondOrder order) {
  const auto code = static_cast<uint8_t>(order);
  return (code >= 2 && code <= 12);
}

// False when the atom's available pi electrons are certainly fewer than
// one: the count is not formed for a first valence below 2, nor for more
// than three counted neighbours and hydrogens. Meant for rows that match
// their bonds and hold no refused order.
bool may_donate_pi_electrons(valence::TopologyRef t, const ValenceCache& valences, size_t i, int32_t dv) {
  if (dv < 2) return false;
  const auto entries = detail::row(t, i);
  const int64_t hydrogens =
      static_cast<int64_t>(t.atoms[i].properties.explicit_hydrogens) + valences.implicit_hydrogens[i];
  // Every entry counts unless its order does not.
  if (hydrogens + static_cast<int64_t>(entries.size()) <= 3) return true;
  int64_t counted = hydrogens;
  for (const auto& e : entries) counted += detail::counted_in_degree(t.bonds[detail::entry_bond(e)], i) ? 1 : 0;
  return counted <= 3;
}

// Values far below any that could overflow the sums the eligibility test
// forms.
constexpr int32_t kOrdinaryValence = 1 << 20;

// Whether the eligibility test and the bond marking succeed on every atom:
// the rows match the bonds, no bond has an order the scans refuse, every
// element has a valence list and an outer electron count, and no valence
// is large enough to overflow.
bool every_atom_decidable(valence::TopologyRef t, const ValenceCache& valences) {
  if (!t.rows_match) return false;
  for (const model::Bond& b : t.bonds) {
    if (detail::is_refused(b.order)) return false;
  }
  static const std::array<bool, 256> known = [] {
    std::array<bool, 256> out{};
    for (size_t z = 0; z < out.size(); ++z) {
      out[z] = !valence::valence_list_or_empty(static_cast<uint8_t>(z)).empty() &&
               periodic_table::outer_electrons(static_cast<int64_t>(z)).has_value();
    }
    return out;
  }();
  for (size_t i = 0; i < t.atoms.size(); ++i) {
    if (!known[t.atoms[i].element] || valences.explicit_valence[i] > kOrdinaryValence ||
        valences.implicit_hydrogens[i] > kOrdinaryValence) {
      return false;
    }
  }
  return true;
}

// The eligibility test of every atom. With `decidable` (every atom's test
// is known to succeed) an atom whose pi-electron count is certainly below
// one is settled without counting.
std::expected<std::vector<ConjugationAtomInfo>, ConjugationError> atom_infos(valence::TopologyRef t,
                                                                             const ValenceCache& valences,
                                                                             bool decidable) {
  const size_t n = detail::atom_count(t);
  std::vector<ConjugationAtomInfo> info(n);
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& a = t.atoms[i];
    const uint32_t z = a.element;
    const std::span<const int32_t> list = valence::valence_list_or_empty(a.element);
    if (list.empty()) return std::unexpected(lookup_error(z, "valences"));
    const int32_t dv = list.front();
    if (i >= valences.implicit_hydrogens.size() || valences.implicit_hydrogens[i] < 0) {
      return std::unexpected(
          ConjugationError::Valence{ValenceError::ImplicitValenceCacheNotInitialized{AtomId(i)}});
    }
    const int64_t ev = valences.explicit_valence[i];
    const int64_t h = valences.implicit_hydrogens[i];
    if (dv >= 0 && a.properties.formal_charge == 0) {
      const int64_t tv = ev + h;
      if (tv > std::numeric_limits<int32_t>::max()) return std::unexpected(overflow("total valence"));
      if (tv > dv) continue;
    }
    const uint64_t total_degree =
        detail::row(t, i).size() + a.properties.explicit_hydrogens + (a.properties.no_implicit ? 0 : h);
    if (total_degree > std::numeric_limits<uint32_t>::max()) {
      return std::unexpected(overflow("degree plus total hydrogens"));
    }
    if (z >= 11) {
      const auto outer = periodic_table::outer_electrons(z);
      if (!outer) return std::unexpected(lookup_error(z, "outer_electrons"));
      if (*outer == 5) continue;
      if (*outer == 6 && total_degree > 1) continue;
    }
    if (decidable && !may_donate_pi_electrons(t, valences, i, dv)) continue;
    const auto pe = valence::available_pi_electrons(t, valences, i);
    if (!pe) return std::unexpected(ConjugationError::Aromaticity{pe.error()});
    if (*pe < 1) continue;
    info[i] = ConjugationAtomInfo{true, static_cast<uint32_t>(total_degree)};
  }
  return info;
}

// The bond marking for rows that match their bonds and hold no refused
// order, where no check along the way can fail. A centre's total degree
// counts every entry of its row, so the row has at most three.
void mark_decidable(valence::TopologyRef t, std::span<const ConjugationAtomInfo> atoms,
                    std::vector<bool>& flags) {
  auto low = [&](size_t a) { return atoms[a].eligible && atoms[a].total_degree <= 3; };
  for (size_t c = 0; c < atoms.size(); ++c) {
    if (!atoms[c].eligible || atoms[c].total_degree < 2 || atoms[c].total_degree > 3) continue;
    const auto entries = t.adjacency.neighbors(c);
    for (size_t k = 0; k < entries.size(); ++k) {
      const size_t b = detail::entry_bond(entries[k]);
      if (!is_multiple(t.bonds[b].order) || !atoms[detail::entry_atom(entries[k])].eligible) continue;
      for (size_t j = 0; j < entries.size(); ++j) {
        const size_t b2 = detail::entry_bond(entries[j]);
        if (b2 == b || !low(detail::entry_atom(entries[j]))) continue;
        flags[b] = true;
        flags[b2] = true;
      }
    }
  }
}

std::expected<std::vector<bool>, ConjugationError> conjugated_flags(valence::TopologyRef t,
                                                                    const ValenceCache& valences) {
  BV_TRY(check_valences(valences, detail::atom_count(t)));
  const bool decidable = every_atom_decidable(t, valences);
  std::vector<bool> flags(t.bonds.size(), false);
  for (size_t b = 0; b < t.bonds.size(); ++b) {
    if (t.bonds[b].is_aromatic) flags[b] = true;
  }
  const std::vector<ConjugationAtomInfo> info = BV_TRY(atom_infos(t, valences, decidable));
  if (decidable) {
    mark_decidable(t, info, flags);
  } else {
    BV_TRY(mark_conjugated_bonds(t.adjacency, info, t.bonds, flags));
  }
  return flags;
}

}  // namespace

std::expected<std::vector<ConjugationAtomInfo>, ConjugationError> conjugation_atom_info(
    valence::TopologyRef t, const ValenceCache& valences) {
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
      const size_t b = detail::entry_bond(e);
      if (b >= bonds.size())
        return std::unexpected(ConjugationError::BondOutOfRange{BondId(b), bonds.size()});
      const model::Bond& bond = bonds[b];
      if (!detail::has_endpoint(bond, c) || bond.order == model::BondOrder::Hydrogen) continue;
      if ((bond.order == model::BondOrder::DativeOne || bond.order == model::BondOrder::Dative) &&
          bond.begin.value == c) {
        continue;
      }
      if (detail::is_refused(bond.order)) {
        return std::unexpected(ConjugationError::Valence{ValenceError::BadBondType{bond.id, bond.order}});
      }
      if (!is_multiple(bond.order) ||
          !eligible(detail::entry_atom(e), std::numeric_limits<uint32_t>::max())) {
        continue;
      }
      for (const auto& other : entries) {
        const size_t b2 = detail::entry_bond(other);
        if (b2 == b) continue;
        if (b2 >= bonds.size())
          return std::unexpected(ConjugationError::BondOutOfRange{BondId(b2), bonds.size()});
        if (!eligible(detail::entry_atom(other), 3)) continue;
        if (b < flags.size()) flags[b] = true;
        if (b2 < flags.size()) flags[b2] = true;
      }
    }
  }
  return {};
}

std::expected<std::vector<bool>, ConjugationError> set_conjugation(valence::TopologyRef topology,
                                                                   const ValenceCache& valences) {
  return conjugated_flags(topology, valences);
}

bool has_conjugated_bond(valence::TopologyRef topology, size_t atom) {
  const auto& bonds = topology.bonds;
  for (const auto& e : detail::row(topology, atom)) {
    const size_t b = detail::entry_bond(e);
    if (b < bonds.size() && bonds[b].is_conjugated) return true;
  }
  return false;
}

}  // namespace brevantis::core::conjugation

namespace brevantis::core::sanitize {

std::expected<model::TopologyBlock, ConjugationError> set_conjugation_step(model::TopologyBlock topology,
                                                                           const ValenceCache& valences) {
  const std::vector<bool> flags = BV_TRY(conjugation::set_conjugation(topology, valences));
  valence::WorkingRows rows(std::move(topology));
  for (size_t b = 0; b < flags.size(); ++b) rows.bonds()[b].is_conjugated = flags[b];
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(ConjugationError::InvalidTopology{std::move(closed).error()});
  return std::move(*closed);
}

}  // namespace brevantis::core::sanitize
