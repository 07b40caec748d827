#include "core/conjugation.hpp"

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "core/aromaticity_donors.hpp"
#include "core/aromaticity_graph.hpp"
#include "core/hybridization.hpp"
#include "core/periodic_table.hpp"
#include "core/valence_errors.hpp"
#include "core/valence_rows.hpp"
#include "core/valence_working_rows.hpp"
#include "model/topology_field_rows.hpp"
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
  for (const auto& e : entries)
    counted += detail::counted_in_degree(t.bonds[detail::entry_bond(e)], i) ? 1 : 0;
  return counted <= 3;
}

// Whether the eligibility test and the bond marking succeed on every atom:
// the rows match the bonds, no bond has an order the scans refuse, every
// element has a valence list and an outer electron count, and no valence
// is large enough to overflow.
bool every_atom_decidable(valence::TopologyRef t, const ValenceCache& valences) {
  if (!t.rows_match) return false;
  for (const model::Bond& b : t.bonds) {
    if (detail::is_refused(b.order)) return false;
  }
  const std::array<bool, 256>& known = element_decidable();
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
// order, where no check along the way can fail: around every centre, a
// multiple bond to an eligible neighbour is conjugated with each other bond
// of the centre that leads to an eligible neighbour of at most three
// connections. A centre's total degree counts every entry of its row, so
// the row has at most three. `centre`, `eligible` and `low` read the
// caller's atom records, `mark` sets a bond's flag.
template <class Centre, class Eligible, class Low, class Mark>
[[gnu::always_inline]] inline void mark_around_centres(const model::Adjacency& adjacency,
                                                       std::span<const model::Bond> bonds, size_t atom_count,
                                                       Centre centre, Eligible eligible, Low low, Mark mark) {
  for (size_t c = 0; c < atom_count; ++c) {
    if (!centre(c)) continue;
    const auto entries = adjacency.neighbors(c);
    for (size_t k = 0; k < entries.size(); ++k) {
      const size_t b = detail::entry_bond(entries[k]);
      if (!is_multiple(bonds[b].order) || !eligible(detail::entry_atom(entries[k]))) continue;
      for (size_t j = 0; j < entries.size(); ++j) {
        const size_t b2 = detail::entry_bond(entries[j]);
        if (b2 == b || !low(detail::entry_atom(entries[j]))) continue;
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

const std::array<bool, 256>& element_decidable() {
  static const std::array<bool, 256> known = [] {
    std::array<bool, 256> out{};
    for (size_t z = 0; z < out.size(); ++z) {
      out[z] = !valence::valence_list_or_empty(static_cast<uint8_t>(z)).empty() &&
               periodic_table::outer_electrons(static_cast<int64_t>(z)).has_value();
    }
    return out;
  }();
  return known;
}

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

bool plain_rules_apply(const model::TopologyBlock& topology, const ValenceCache& valences) {
  const size_t n = topology.atom_count();
  if (valences.explicit_valence.size() != n || valences.implicit_hydrogens.size() != n) return false;
  for (const model::Bond& b : topology.bonds()) {
    if (!plain_rules_bond(b.order)) return false;
  }
  const std::array<bool, 256>& known = element_decidable();
  const auto& atoms = topology.atoms();
  for (size_t i = 0; i < n; ++i) {
    if (!plain_rules_atom(known, atoms[i].element, valences.explicit_valence[i],
                          valences.implicit_hydrogens[i]))
      return false;
  }
  return true;
}

}  // namespace brevantis::core::conjugation

namespace brevantis::core::sanitize {

void conjugate_and_hybridize_plain(model::TopologyFieldRows& rows, const ValenceCache& valences,
                                   std::vector<uint32_t>& scratch) {
  std::vector<model::Atom>& atoms = rows.atoms();
  std::vector<model::Bond>& bonds = rows.bonds();
  const model::Adjacency& adjacency = rows.adjacency();
  const std::vector<uint64_t>& offsets = adjacency.offsets();
  const size_t n = atoms.size();
  const valence::ValenceLists& lists = valence::valence_lists();
  const periodic_table::OuterElectronCounts& outer_counts = periodic_table::outer_electron_counts();

  for (model::Bond& b : bonds) b.is_conjugated = b.is_aromatic;

  // One word per atom: its total degree plus one when it may join a pi
  // system (0 when not), and a bit for an sp3 atom that turns sp2 next to a
  // conjugated bond.
  constexpr uint32_t kNextToPi = uint32_t{1} << 31;
  scratch.resize(n);
  bool any_next_to_pi = false;
  for (size_t i = 0; i < n; ++i) {
    model::AtomProperties& p = atoms[i].properties;
    const uint8_t z = atoms[i].element;
    const int64_t ev = valences.explicit_valence[i];
    const int64_t h = valences.implicit_hydrogens[i];
    const int64_t charge = p.formal_charge;
    const int64_t degree = static_cast<int64_t>(offsets[i + 1] - offsets[i]);
    // Neighbours plus hydrogens; every bond counts at both its ends here.
    const int64_t total_degree = degree + p.explicit_hydrogens + (p.no_implicit ? 0 : h);
    const int64_t outer = *outer_counts[z];
    const int32_t dv = lists[z].front();

    // Conjugation: an atom joins a pi system when it is not saturated past
    // its first valence, is no pnictogen (nor a chalcogen with more than one
    // connection) from the third row on, and has at least one pi electron
    // to give, which needs a first valence of 2 or more and at most three
    // neighbours plus hydrogens.
    bool eligible = !(dv >= 0 && charge == 0 && ev + h > dv) &&
                    !(z >= 11 && (outer == 5 || (outer == 6 && total_degree > 1)));
    if (eligible) {
      const int64_t counted = degree + p.explicit_hydrogens + h;
      const int64_t lone = outer - dv - charge;
      eligible = dv >= 2 && counted <= 3 && (dv - counted) + (lone > 0 ? lone : 0) - p.radical_electrons >= 1;
    }
    uint32_t word = eligible ? static_cast<uint32_t>(total_degree) + 1 : 0;

    // Hybridization.
    model::Hybridization hyb = model::Hybridization::Unspecified;
    if (z != 0) {
      if (auto fixed = hybridization::from_chiral_tag(p.chiral_tag, total_degree)) {
        hyb = *fixed;
      } else {
        int64_t orbitals = total_degree;
        if (z > 1 && z <= 88) {
          orbitals =
              hybridization::orbital_terms(total_degree, outer, ev + h, charge, p.radical_electrons).count;
        }
        hyb = hybridization::from_orbital_count(orbitals);
        if (orbitals == 4 && total_degree <= 3) {
          word |= kNextToPi;
          any_next_to_pi = true;
        }
      }
    }
    p.hybridization = hyb;
    scratch[i] = word;
  }

  auto info = [&](size_t a) { return scratch[a] & ~kNextToPi; };
  conjugation::mark_around_centres(
      adjacency, bonds, n, [&](size_t c) { return info(c) >= 3 && info(c) <= 4; },
      [&](size_t a) { return info(a) != 0; }, [&](size_t a) { return info(a) != 0 && info(a) <= 4; },
      [&](size_t b) { bonds[b].is_conjugated = true; });

  if (!any_next_to_pi) return;
  for (size_t i = 0; i < n; ++i) {
    if ((scratch[i] & kNextToPi) == 0) continue;
    for (const auto& e : adjacency.neighbors(i)) {
      if (bonds[detail::entry_bond(e)].is_conjugated) {
        atoms[i].properties.hybridization = model::Hybridization::Sp2;
        break;
      }
    }
  }
}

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
