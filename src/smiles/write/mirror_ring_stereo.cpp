/*
 * Tests whether a molecule's stereo is wholly tetrahedral ring stereo, and builds its mirror image
 * by swapping the two tetrahedral tags.
 */
#include "smiles/write/mirror_ring_stereo.hpp"

#include <algorithm>

#include "stereo/rebuild_topology.hpp"

namespace brevantis::smiles::writer {

using model::ChiralTag;

bool only_ring_stereo(const model::TopologyBlock& topology) {
  bool any = false;
  for (const model::Atom& atom : topology.atoms()) {
    const ChiralTag tag = atom.properties.chiral_tag;
    if (tag == ChiralTag::Unspecified) continue;
    if ((tag != ChiralTag::TetrahedralCw && tag != ChiralTag::TetrahedralCcw) ||
        !atom.properties.props.contains("_ringStereoAtoms")) {
      return false;
    }
    any = true;
  }
  // A molecule without tagged atoms gives false, even though nothing in it broke the rule.
  if (!any) return false;
  const auto bonds = topology.bonds();
  return std::all_of(bonds.begin(), bonds.end(),
                     [](const model::Bond& b) { return b.stereo == model::BondStereo::None; });
}

model::TopologyBlock mirrored(const model::TopologyBlock& topology) {
  // into_parts consumes its block, so a copy is taken apart and the caller's stays whole.
  model::TopologyBlock copy = topology;
  model::TopologyBlock::Parts parts = std::move(copy).into_parts();
  for (model::Atom& atom : parts.atoms) {
    ChiralTag& tag = atom.properties.chiral_tag;
    if (tag == ChiralTag::TetrahedralCw) {
      tag = ChiralTag::TetrahedralCcw;
    } else if (tag == ChiralTag::TetrahedralCcw) {
      // Other tags pass through unchanged, so mirroring twice restores each atom's tag.
      tag = ChiralTag::TetrahedralCw;
    }
  }
  return stereo::detail::rebuild_topology(std::move(parts));
}

}  // namespace brevantis::smiles::writer
