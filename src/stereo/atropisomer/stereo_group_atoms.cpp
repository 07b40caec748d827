/*
 * Turns stereo groups that name atropisomer bonds into plain atom lists, and looks up the axis
 * ends of given bonds. For a group, both index lists are checked first, then each bond's two ends
 * are tested for a wedge on a neighbouring bond, and those that pass join the group's own atoms.
 * Wedges are read from the bond rows and, where given, from a map of recorded marks. The first
 * error ends either call without a partial result.
 */
#include "stereo/atropisomer/stereo_group_atoms.hpp"

#include <algorithm>

#include "diagnostics/try.hpp"

namespace brevantis::stereo::atropisomer {
namespace {

bool is_wedge(model::BondDirection d) {
  return d == model::BondDirection::BeginWedge || d == model::BondDirection::BeginDash;
}

// Whether one of the atom's bonds other than `axis` is drawn as a wedge for
// the axis.
std::expected<bool, AtropisomerError> has_axis_wedge(const model::TopologyBlock& topology, AtomId atom,
                                                     BondId axis, const WedgeMap* wedges) {
  // The row of atom i needs offsets i and i + 1, so there is one offset more than there are rows:
  // with 4 offsets atom 2 passes and atom 3 fails.
  if (atom.value + 1 >= topology.adjacency().offsets().size()) {
    return std::unexpected(
        AtropisomerError::SourcePrecondition{"source stereo-group atom adjacency row is absent"});
  }
  for (const auto& e : topology.adjacency().neighbors(atom)) {
    if (e.bond == axis) continue;
    if (e.bond.value >= topology.bond_count()) {
      return std::unexpected(AtropisomerError::StereoGroupBondOutOfRange{e.bond, topology.bond_count()});
    }
    if (is_wedge(topology.bond(e.bond).direction)) return true;
    // A chiral mark recorded for this bond does not end the search; the next neighbour is tried.
    if (wedges != nullptr) {
      const auto found = wedges->find(e.bond);
      if (found != wedges->end() && found->second.is_atropisomer()) return true;
    }
  }
  return false;
}

}  // namespace

void debug_fmt(DebugWriter& w, const WedgeInfo& info) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Any alternative other than Chiral lands in the else branch and must have the fields
        // printed there.
        if constexpr (std::is_same_v<T, WedgeInfo::Chiral>) {
          debug_record(w, "Chiral", "centre", v.centre);
        } else {
          debug_record(w, "Atropisomer", "direction", v.direction, "bond", v.bond, "begin", v.begin, "end",
                       v.end, "axis", v.axis);
        }
      },
      info.var);
}

std::expected<std::vector<std::vector<AtomId>>, AtropisomerError> stereo_group_atom_ids(
    const model::TopologyBlock& topology, std::span<const model::StereoGroup> groups,
    const WedgeMap* wedges) {
  const size_t atom_count = topology.atom_count();
  const size_t bond_count = topology.bond_count();
  std::vector<std::vector<AtomId>> out;
  out.reserve(groups.size());
  for (const model::StereoGroup& group : groups) {
    for (AtomId a : group.atoms) {
      if (a.value >= atom_count)
        return std::unexpected(AtropisomerError::StereoGroupAtomOutOfRange{a, atom_count});
    }
    for (BondId b : group.bonds) {
      if (b.value >= bond_count)
        return std::unexpected(AtropisomerError::StereoGroupBondOutOfRange{b, bond_count});
    }
    // The group's own atoms come first, as listed. The search below keeps an axis end from being
    // added twice, as when two bonds of the group share an atom.
    std::vector<AtomId> atoms = group.atoms;
    for (BondId b : group.bonds) {
      const model::Bond& bond = topology.bond(b);
      // Both ends are checked before either is used to read adjacency.
      for (AtomId end : {bond.begin, bond.end}) {
        if (end.value >= atom_count) {
          return std::unexpected(AtropisomerError::StereoGroupAtomOutOfRange{end, atom_count});
        }
      }
      for (AtomId end : {bond.begin, bond.end}) {
        if (BV_TRY(has_axis_wedge(topology, end, b, wedges)) &&
            std::find(atoms.begin(), atoms.end(), end) == atoms.end()) {
          atoms.push_back(end);
        }
      }
    }
    out.push_back(std::move(atoms));
  }
  return out;
}

std::expected<std::vector<std::pair<BondId, std::optional<AxisEnds>>>, AtropisomerError>
collect_atropisomer_atoms_and_bonds(const model::TopologyBlock& topology, std::span<const BondId> bonds) {
  std::vector<std::pair<BondId, std::optional<AxisEnds>>> out;
  out.reserve(bonds.size());
  for (BondId b : bonds) {
    if (b.value >= topology.bond_count()) {
      return std::unexpected(AtropisomerError::AxialBondOutOfRange{b, topology.bond_count()});
    }
    out.emplace_back(b, BV_TRY(axis_ends(topology, b)));
  }
  return out;
}

}  // namespace brevantis::stereo::atropisomer
