/*
 * Assigns a hybridization to each atom by counting its orbitals from its connections, valence,
 * charge and radical electrons. The two vector-returning entry points differ only in where the
 * conjugated flags come from, and both end in the same per-atom loop, which validates the valence
 * rows once and then indexes them directly. A chiral tag can settle an atom before its orbitals
 * are counted, and a conjugated bond can turn a four-orbital atom into Sp2. Conjugation and
 * valences must therefore be computed first. The topology is only read, and the first error ends
 * the run without a partial result.
 */
#include "aromaticity/hybridization.hpp"

#include <array>
#include <limits>
#include <optional>
#include <string>

#include "aromaticity/aromaticity_graph.hpp"
#include "diagnostics/try.hpp"
#include "elements/periodic_table.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::aromaticity::hybridization {
namespace {

using model::Hybridization;

HybridizationError overflow_at(size_t atom, std::string_view field) {
  return HybridizationError::IntegerOverflow{AtomId(atom), std::string(field)};
}

// Sums are formed in 64 bits and tested here before narrowing, so 2147483647 + 1 is reported as an
// overflow instead of wrapping.
bool fits_int32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// The length is tested before the values, so a wrong-sized row is reported as such even if it also
// holds negative entries. Success lets later code index the row by any atom below `atom_count`.
std::expected<void, HybridizationError> check_row_sizes(std::span<const int32_t> rows, std::string_view field,
                                                   size_t atom_count) {
  if (rows.size() != atom_count) {
    return std::unexpected(
        HybridizationError::ValenceAssignmentLength{std::string(field), rows.size(), atom_count});
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i] < 0) {
      return std::unexpected(HybridizationError::InvalidValenceRow{AtomId(i), std::string(field), rows[i]});
    }
  }
  return {};
}

// Neighbours plus explicit and (unless suppressed) implicit hydrogens.
std::expected<int64_t, HybridizationError> total_degree(valence::TopologyRef t,
                                                        const valence::ValenceCache& v,
                                                        size_t atom) {
  const model::Atom& a = t.atoms[atom];
  const size_t entries = aromaticity::detail::row(t, atom).size();
  if (entries > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return std::unexpected(overflow_at(atom, "total degree"));
  }
  int64_t d = static_cast<int64_t>(entries) + a.properties.explicit_hydrogens;
  // With implicit hydrogens suppressed, the cache is not consulted for the degree, so a missing
  // entry is no error here. The range test serves callers that have not been through
  // `check_row_sizes`.
  if (!a.properties.no_implicit) {
    if (atom >= v.implicit_hydrogens.size() || v.implicit_hydrogens[atom] < 0) {
      return std::unexpected(
          HybridizationError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(atom)}});
    }
    d += v.implicit_hydrogens[atom];
  }
  if (!fits_int32(d)) return std::unexpected(overflow_at(atom, "total degree"));
  return d;
}

// The orbital count of an atom in range with a computed valence, from its
// total degree.
std::expected<int32_t, HybridizationError> orbitals_of_degree(
    valence::TopologyRef t, const valence::ValenceCache& v, size_t atom, int64_t n) {
  const auto& bonds = t.bonds;
  // `n` arrives counting every neighbour, and bonds that use none of this atom's orbitals are
  // taken off again. A dative bond is taken off only at the atom that is not its end, a zero-order
  // bond at both. A nitrogen with three hydrogens and a dative bond starting at it goes from 4 to
  // 3, while the atom at the other end keeps its count.
  for (const auto& e : aromaticity::detail::row(t, atom)) {
    const size_t b = rings::detail::entry_bond(e);
    // An entry without a matching bond is skipped, so its neighbour stays in the count.
    if (b >= bonds.size()) continue;
    const model::Bond& bond = bonds[b];
    using O = model::BondOrder;
    const bool dative = bond.order == O::DativeOne || bond.order == O::Dative ||
                        bond.order == O::DativeLeft || bond.order == O::DativeRight;
    if ((dative && bond.end.value != atom) || bond.order == O::Zero) {
      --n;
      if (!fits_int32(n)) return std::unexpected(overflow_at(atom, "dative-adjusted degree"));
    }
  }
  const model::Atom& a = t.atoms[atom];
  // Hydrogen and element 0 need no electron bookkeeping: the adjusted degree is the orbital count.
  if (a.element <= 1) return static_cast<int32_t>(n);
  const std::optional<int32_t> outer = elements::periodic_table::outer_electrons(a.element);
  if (!outer) {
    return std::unexpected(
        HybridizationError::Valence{valence::ValenceError::PeriodicTableLookup{a.element, "outer_electrons"}});
  }
  const int64_t tv = static_cast<int64_t>(v.explicit_valence[atom]) + v.implicit_hydrogens[atom];
  if (!fits_int32(tv)) return std::unexpected(overflow_at(atom, "total valence"));
  const aromaticity::hybridization::OrbitalTerms terms =
      aromaticity::hybridization::orbital_terms(n, *outer, tv, a.properties.formal_charge, a.properties.radical_electrons);
  if (!fits_int32(terms.free)) return std::unexpected(overflow_at(atom, "free electrons"));
  if (!fits_int32(terms.octet_test)) return std::unexpected(overflow_at(atom, "octet test"));
  // Both branches return `terms.count`. The split decides which intermediates are range-checked
  // and which field an overflow names: lone pairs matter only below 8.
  if (terms.octet_test < 8) {
    if (!fits_int32(terms.lone_pairs)) return std::unexpected(overflow_at(atom, "below-octet lone pairs"));
    if (!fits_int32(terms.count)) return std::unexpected(overflow_at(atom, "below-octet orbitals"));
    return static_cast<int32_t>(terms.count);
  }
  if (!fits_int32(terms.count)) return std::unexpected(overflow_at(atom, "octet orbitals"));
  return static_cast<int32_t>(terms.count);
}

// Expects `conjugated` to be indexed by bond, in the topology's bond order.
std::expected<std::vector<Hybridization>, HybridizationError> assign(valence::TopologyRef t,
                                                                     const valence::ValenceCache& v,
                                                                     const std::vector<bool>& conjugated) {
  const size_t n = aromaticity::detail::atom_count(t);
  BV_TRY(check_row_sizes(v.explicit_valence, "explicit_valence", n));
  BV_TRY(check_row_sizes(v.implicit_hydrogens, "implicit_hydrogens", n));
  std::vector<Hybridization> out(n, Hybridization::Unspecified);
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& a = t.atoms[i];
    // Element 0 keeps Unspecified, and its degree is never computed.
    if (a.element == 0) continue;
    const int64_t d = BV_TRY(total_degree(t, v, i));
    // A tag that yields a value bypasses both the orbital count and the conjugation override
    // below.
    if (auto fixed = aromaticity::hybridization::from_chiral_tag(a.properties.chiral_tag, d)) {
      out[i] = *fixed;
      continue;
    }
    // Elements above 88 keep this plain degree, with no dative or zero-order adjustment.
    int64_t orbitals = d;
    // Rows checked above: the atom is in range and its valence computed.
    if (a.element <= 88) orbitals = BV_TRY(orbitals_of_degree(t, v, i, d));
    out[i] = aromaticity::hybridization::from_orbital_count(orbitals);
    // An atom with four orbitals but at most three connections becomes Sp2 if any of its bonds is
    // conjugated. With `d` = 3 and one flagged bond the result changes; with `d` = 4 it stays as
    // the orbital count gave it.
    if (orbitals == 4 && d <= 3) {
      for (const auto& e : aromaticity::detail::row(t, i)) {
        const size_t b = rings::detail::entry_bond(e);
        if (b < conjugated.size() && conjugated[b]) {
          out[i] = Hybridization::Sp2;
          break;
        }
      }
    }
  }
  return out;
}

}  // namespace

// Checks one atom instead of whole rows. The index test must come first, since the degree
// computation reads the atom directly.
std::expected<int32_t, HybridizationError> orbital_count(valence::TopologyRef t, const valence::ValenceCache& v,
                                                         size_t atom) {
  // Direct callers may pass any index or a short cache.
  if (atom >= aromaticity::detail::atom_count(t)) {
    return std::unexpected(
        HybridizationError::Valence{valence::ValenceError::AtomOutOfRange{AtomId(atom), aromaticity::detail::atom_count(t)}});
  }
  if (atom >= v.explicit_valence.size() || v.explicit_valence[atom] < 0) {
    return std::unexpected(
        HybridizationError::Valence{valence::ValenceError::ExplicitValenceCacheNotInitialized{AtomId(atom)}});
  }
  return orbitals_of_degree(t, v, atom, BV_TRY(total_degree(t, v, atom)));
}

// The length test keeps a flag vector made for another topology from being matched to the wrong
// bonds.
std::expected<std::vector<model::Hybridization>, HybridizationError> set_hybridization(
    valence::TopologyRef topology, const valence::ValenceCache& valences, const std::vector<bool>& conjugated) {
  if (conjugated.size() != aromaticity::detail::bond_count(topology)) {
    return std::unexpected(
        HybridizationError::ConjugatedBondAssignmentLength{conjugated.size(), aromaticity::detail::bond_count(topology)});
  }
  return assign(topology, valences, conjugated);
}

}  // namespace brevantis::aromaticity::hybridization

namespace brevantis::aromaticity {

// Takes the flags from the bonds themselves, so `is_conjugated` must already be written. One flag
// is pushed per bond in order, which makes the length test of `set_hybridization` unnecessary.
std::expected<std::vector<model::Hybridization>, HybridizationError> set_hybridization_step(
    valence::TopologyRef topology, const valence::ValenceCache& valences) {
  std::vector<bool> conjugated;
  conjugated.reserve(aromaticity::detail::bond_count(topology));
  for (const model::Bond& b : topology.bonds) conjugated.push_back(b.is_conjugated);
  return hybridization::assign(topology, valences, conjugated);
}

}  // namespace brevantis::aromaticity
