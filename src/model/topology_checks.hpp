#pragma once

// The row invariants a topology block is built under, shared by the full
// constructor and the field-edit path.

#include <expected>
#include <optional>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/adjacency.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "model/errors.hpp"
#include "model/stereo_group.hpp"
#include "model/substance_group.hpp"

namespace brevantis::model::detail {

std::expected<void, TopologyError> check_atoms(const std::vector<Atom>& atoms);
std::expected<void, TopologyError> check_bonds(const std::vector<Bond>& bonds, size_t atom_count);
// The part of `check_bonds` that reads the stereo fields alone; with ids and
// ends known to be valid it reports what `check_bonds` would.
std::expected<void, TopologyError> check_bond_stereo_refs(const std::vector<Bond>& bonds, size_t atom_count);
// Every atom, bond and parent a substance group names lies inside the
// molecule. Generic over the error type because query graphs check their
// groups the same way and report through variants of the same names.
template <class E>
std::expected<void, E> check_substance_group_ranges(const std::vector<SubstanceGroup>& groups, size_t n,
                                                    size_t m) {
  const size_t g = groups.size();
  for (size_t k = 0; k < g; ++k) {
    const SubstanceGroup& group = groups[k];
    const SubstanceGroupId sg(k);
    if (group.id.value != k) return std::unexpected(typename E::SubstanceGroupIdMismatch{k, group.id});
    auto atom_ok = [&](AtomId a) -> std::expected<void, E> {
      if (a.value >= n) return std::unexpected(typename E::SubstanceGroupAtomOutOfRange{sg, a, n});
      return {};
    };
    auto bond_ok = [&](BondId b) -> std::expected<void, E> {
      if (b.value >= m) return std::unexpected(typename E::SubstanceGroupBondOutOfRange{sg, b, m});
      return {};
    };
    for (AtomId a : group.atoms) BV_TRY(atom_ok(a));
    for (AtomId a : group.parent_atoms) BV_TRY(atom_ok(a));
    for (const SGroupAttachPoint& ap : group.attach_points) {
      BV_TRY(atom_ok(ap.atom));
      if (ap.leaving_atom) BV_TRY(atom_ok(*ap.leaving_atom));
    }
    for (BondId b : group.bonds) BV_TRY(bond_ok(b));
    for (const SGroupCState& cs : group.cstates) BV_TRY(bond_ok(cs.bond));
    for (BondId b : group.head_crossing_bonds) BV_TRY(bond_ok(b));
    for (BondId b : group.crossing_bond_correspondence) BV_TRY(bond_ok(b));
    if (group.parent && group.parent->value >= g) {
      return std::unexpected(typename E::SubstanceGroupParentOutOfRange{sg, *group.parent});
    }
  }
  return {};
}
// The rows `Adjacency::build` gives for `bonds` when the bonds pass both
// its checks and those of `check_bonds`, from one walk over the bonds;
// nullopt when any check fails, which those two then name.
std::optional<Adjacency> adjacency_of_valid_bonds(const std::vector<Bond>& bonds, size_t atom_count);
std::expected<void, TopologyError> check_stereo_groups(const std::vector<StereoGroup>& groups,
                                                       size_t atom_count, size_t bond_count);

}  // namespace brevantis::model::detail
