/*
 * Turns stereo marks of a topology into volume limits and atom tuples for the embedding to meet.
 * chiral_constraints goes over the atoms and then the atropisomer axes and appends to the lists it
 * is given, while double_bond_constraints empties its lists first. The coordinate map only removes
 * checks: on untagged ring centres it places, and on stereo double bonds with both controlling
 * atoms placed. Tagged centres keep their chiral set even when mapped. An error ends the call at
 * once and leaves the entries added so far in the lists.
 */
#include "conformers/stereo_constraints.hpp"

#include <utility>

#include "stereo/atropisomer/stereo_group_atoms.hpp"

namespace brevantis::conformers::generation {

namespace {

using E = ConformerGenerationError;

// Map keys are signed 32-bit, so the range is tested before the cast; otherwise atom 4294967296
// would turn into key 0 and match the first atom. With a null map no atom counts as mapped.
bool mapped(const CoordMap* map, uint64_t atom) {
  return map != nullptr && atom <= static_cast<uint64_t>(INT32_MAX) &&
         map->contains(static_cast<int32_t>(atom));
}

// Two or more rings of fewer than five atoms through the centre.
bool small_ring_centre(const rings::RingInfo& rings, uint64_t atom) {
  size_t small = 0;
  // The comparison adds 0 or 1 per ring. An atom in rings of 3 and 6 atoms counts 1 and is no
  // small-ring centre; a spiro atom of two four-membered rings counts 2 and is one.
  for (size_t size : rings.atom_ring_sizes(atom)) small += size < 5;
  return small >= 2;
}

std::expected<void, E> atom_constraints(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                                        const CoordMap* map, StereoConstraints& constraints) {
  for (const auto& atom : topology.atoms()) {
    if (atom.element == 1) continue;
    const uint64_t a = atom.id.value;
    const auto nbrs = topology.adjacency().neighbors(a);
    const auto tag = atom.properties.chiral_tag;
    ChiralSet s;
    s.centre = a;
    if (tag == model::ChiralTag::TetrahedralCw || tag == model::ChiralTag::TetrahedralCcw) {
      // Two neighbours and the centre make only three points, too few to span a volume.
      if (nbrs.size() < 3) return std::unexpected(E{E::Input{"Cannot be a chiral center"}});
      // The points follow the adjacency order, and the sign of the limits below relies on it:
      // swapping any two points flips the sign of the volume.
      s.p1 = nbrs[0].neighbor.value;
      s.p2 = nbrs[1].neighbor.value;
      s.p3 = nbrs[2].neighbor.value;
      // With three neighbours the centre stands in for the fourth ligand,
      // and the volume it spans is smaller.
      s.p4 = nbrs.size() >= 4 ? nbrs[3].neighbor.value : a;
      // A counterclockwise centre with three neighbours gets [2, 100], a clockwise one with four
      // gets [-100, -5]. Zero is outside both ranges, so a flat centre never satisfies its set.
      const double v = nbrs.size() == 3 ? 2.0 : 5.0;
      if (tag == model::ChiralTag::TetrahedralCcw) {
        s.lower = v;
        s.upper = 100.0;
      } else {
        s.lower = -100.0;
        s.upper = -v;
      }
      s.small_ring = small_ring_centre(rings, a);
      constraints.chiral_sets.push_back(s);
    } else if ((atom.element == 6 || atom.element == 7) && nbrs.size() == 4 && !mapped(map, a) &&
               rings.num_atom_rings(a) >= 2 && !rings.is_atom_in_ring_of_size(a, 3)) {
      // Untagged carbon or nitrogen with four neighbours where rings meet. It has no handedness to
      // keep, so lower and upper stay at 0.0 and only the points and the ring flag are filled in.
      s.p1 = nbrs[0].neighbor.value;
      s.p2 = nbrs[1].neighbor.value;
      s.p3 = nbrs[2].neighbor.value;
      s.p4 = nbrs[3].neighbor.value;
      s.small_ring = small_ring_centre(rings, a);
      constraints.tetrahedral_centres.push_back(s);
    }
  }
  return {};
}

// `from` must be an end of the bond; for any other atom the result would simply be the begin atom.
uint64_t far_atom(const model::TopologyBlock& topology, BondId bond, uint64_t from) {
  const auto& b = topology.bonds()[bond.value];
  return b.begin.value == from ? b.end.value : b.begin.value;
}

std::expected<void, E> atropisomer_constraints(const model::TopologyBlock& topology,
                                               StereoConstraints& constraints,
                                               std::vector<EmbedNote>& notes) {
  std::vector<BondId> axes;
  for (const auto& bond : topology.bonds()) {
    if (bond.stereo == model::BondStereo::AtropCw || bond.stereo == model::BondStereo::AtropCcw) {
      axes.push_back(bond.id);
    }
  }
  // A molecule without atropisomer bonds never reaches the collector, so it cannot fail there.
  if (axes.empty()) return {};
  auto collected = stereo::atropisomer::collect_atropisomer_atoms_and_bonds(topology, axes);
  if (!collected) return std::unexpected(E{E::Atropisomer{std::move(collected).error()}});
  for (const auto& [axis, ends] : *collected) {
    if (!ends) return std::unexpected(E{E::Input{"Atropisomer bond has no exo substituents"}});
    const auto& bond = topology.bonds()[axis.value];
    const uint64_t a1 = bond.begin.value, a2 = bond.end.value;
    // The two ends are matched by atom, not by position: s1 belongs to the begin atom and s2 to
    // the end atom. Mixing them up would change the point order and with it the sense of the
    // volume.
    const auto& s1 = (*ends)[0].atom.value == a1 ? (*ends)[0].bonds : (*ends)[1].bonds;
    const auto& s2 = (*ends)[0].atom.value == a1 ? (*ends)[1].bonds : (*ends)[0].bonds;
    // Must come before the reads of s1[0] and s2[0] below.
    if (s1.empty() || s2.empty()) {
      return std::unexpected(E{E::Input{"Atropisomer bond has no exo substituents"}});
    }
    // With no end carrying two substituents the axis is left unconstrained. That is reported as a
    // note, and the other axes are still handled.
    if (s1.size() != 2 && s2.size() != 2) {
      notes.push_back(EmbedNote{EmbedNote::AtropisomerBondUnused, axis.value});
      continue;
    }
    ChiralSet s;
    s.centre = a1;
    const uint64_t o1a = far_atom(topology, s1[0], a1), o2a = far_atom(topology, s2[0], a2);
    if (s1.size() == 2 && s2.size() == 2) {
      s.p1 = o1a;
      s.p2 = far_atom(topology, s1[1], a1);
      s.p3 = o2a;
      s.p4 = far_atom(topology, s2[1], a2);
    } else if (s1.size() == 2) {
      // With 2 + 1 substituents, as with 1 + 2 in the next branch, only three outer atoms exist,
      // so the begin atom of the axis completes the four points.
      s.p1 = o1a;
      s.p2 = far_atom(topology, s1[1], a1);
      s.p3 = o2a;
      s.p4 = a1;
    } else {
      s.p1 = o1a;
      s.p2 = o2a;
      s.p3 = far_atom(topology, s2[1], a2);
      s.p4 = a1;
    }
    // These signs belong to the point order chosen above and run opposite to those of tagged
    // atoms, where counterclockwise is positive. Change order and sign only together.
    if (bond.stereo == model::BondStereo::AtropCcw) {
      s.lower = -100.0;
      s.upper = -1.0;
    } else {
      s.lower = 1.0;
      s.upper = 100.0;
    }
    constraints.chiral_sets.push_back(s);
  }
  return {};
}

}  // namespace

std::expected<void, ConformerGenerationError> chiral_constraints(const model::TopologyBlock& topology,
                                                                 const rings::RingInfo& rings,
                                                                 const CoordMap* map,
                                                                 StereoConstraints& constraints,
                                                                 std::vector<EmbedNote>& notes) {
  if (auto atoms = atom_constraints(topology, rings, map, constraints); !atoms) return atoms;
  return atropisomer_constraints(topology, constraints, notes);
}

std::expected<void, ConformerGenerationError> double_bond_constraints(const model::TopologyBlock& topology,
                                                                      std::vector<DoubleBondEnd>& ends,
                                                                      std::vector<StereoDoubleBond>& stereo,
                                                                      const CoordMap* map) {
  ends.clear();
  stereo.clear();
  for (const auto& bond : topology.bonds()) {
    if (bond.order != model::BondOrder::Double) continue;
    const uint64_t b = bond.begin.value, e = bond.end.value;
    // Takes each end in turn with the other as partner. For the chain 1-2=3-4 this stores (1, 2,
    // 3) and (4, 3, 2).
    for (const auto& [atom, partner] : {std::pair{b, e}, std::pair{e, b}}) {
      const auto nbrs = topology.adjacency().neighbors(atom);
      // An end whose sole neighbour is the partner, such as a carbonyl oxygen, has no angle to
      // check.
      if (nbrs.size() < 2) continue;
      for (const auto& n : nbrs) {
        if (n.neighbor.value == partner) continue;
        // Of two neighbours only a single-bonded one bends the double bond:
        // an allene centre is meant to be linear.
        if (nbrs.size() == 2 && topology.bonds()[n.bond.value].order != model::BondOrder::Single) continue;
        ends.push_back({n.neighbor.value, atom, partner});
      }
    }
    // Relies on the enum order: values up to and including Any carry no definite sense.
    if (static_cast<uint8_t>(bond.stereo) <= static_cast<uint8_t>(model::BondStereo::Any)) continue;
    if (bond.stereo_atoms.size() != 2) {
      return std::unexpected(E{E::Input{"stereo double bond requires two controlling atoms"}});
    }
    const uint64_t s1 = bond.stereo_atoms[0].value, s2 = bond.stereo_atoms[1].value;
    if (mapped(map, s1) && mapped(map, s2)) continue;
    // Z and Cis give -1; each other value above Any gives +1.
    const bool cis = bond.stereo == model::BondStereo::Z || bond.stereo == model::BondStereo::Cis;
    // The tuple is a path s1-b-e-s2, so the first controlling atom has to be the one on the begin
    // side.
    stereo.push_back({{s1, b, e, s2}, cis ? -1 : 1});
  }
  return {};
}

}  // namespace brevantis::conformers::generation
