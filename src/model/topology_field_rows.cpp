#include "model/topology_field_rows.hpp"

#include "diagnostics/try.hpp"
#include "model/topology_checks.hpp"

namespace brevantis::model {

TopologyFieldRows::TopologyFieldRows(TopologyBlock&& block) : block_(std::move(block)) {}

std::expected<TopologyBlock, TopologyError> TopologyFieldRows::close() && {
  std::vector<Atom>& atoms = block_.atoms_;
  std::vector<Bond>& bonds = block_.bonds_;
  const size_t n = atoms.size();
  // The adjacency was built for the valid block as opened; while it names
  // the two atoms of every bond it is what `from_parts` would build again.
  if (!block_.adjacency_.rows_hold_for(n, bonds)) {
    std::vector<SubstanceGroup> substance_groups = block_.take_substance_groups();
    std::vector<StereoGroup> stereo_groups = block_.take_stereo_groups();
    return TopologyBlock::from_parts(std::move(atoms), std::move(bonds), std::move(substance_groups),
                                     std::move(stereo_groups));
  }
  // The groups cannot be changed through the rows and the counts they were
  // checked against are the same, so they hold still.
  // Ids and ends of the bonds are those of the valid block as opened, so of
  // the bond checks only the stereo references can fail, and only for a
  // bond that carries reference atoms or a stereo value that needs them:
  // the common molecule has none.
  bool stereo_refs = false;
  for (const Bond& b : bonds)
    stereo_refs |= !b.stereo_atoms.empty() || b.stereo == BondStereo::Cis || b.stereo == BondStereo::Trans;
  bool atoms_need_no_check = true;
  for (size_t i = 0; i < n; ++i) {
    const Atom& atom = atoms[i];
    atoms_need_no_check &=
        (atom.id.value == i) & !atom.properties.rare().template_attachment_order.has_value();
  }
  if (!atoms_need_no_check) BV_TRY(detail::check_atoms(atoms));
  if (stereo_refs) BV_TRY(detail::check_bond_stereo_refs(bonds, n));
  return std::move(block_);
}

}  // namespace brevantis::model
