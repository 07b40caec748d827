#pragma once

// Where the bonds and groups of the writer's rows lie among the rows'
// connected components, found once per write. A component's copy, its
// stereo test and its group lists then cost the component and its own
// share of the groups, not the whole molecule: a mixture of many small
// molecules is written in time near linear in its size.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "model/stereo_group.hpp"
#include "model/substance_group.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/writer_helpers.hpp"
#include "smiles/write/writer_rows.hpp"

namespace brevantis::smiles::writer {

class ComponentIndex {
 public:
  // The entries of one stereo group that lie in one component, in the
  // group's order, as ranges of `part_atoms` and `part_bonds`.
  struct StereoPart {
    size_t group = 0;
    size_t atoms_begin = 0, atoms_end = 0;
    size_t bonds_begin = 0, bonds_end = 0;
  };
  // A substance group that refers to an atom or bond of a component, and
  // whether it lists one of its atoms or parent atoms.
  struct SubstancePart {
    size_t group = 0;
    bool lists_atom = false;
  };
  // Per row, its copy's row in the one component the maps are filled for.
  struct RowMaps {
    std::span<const std::optional<size_t>> atoms;
    std::span<const std::optional<size_t>> bonds;
    std::span<const std::optional<AtomId>> atom_ids;
  };

  // Indexes `rows` by `components`, which must be their connected
  // components (every bond joins two atoms of one), groups included.
  void build(const WriterRows& rows, const Components& components);
  // Indexes the stereo groups afresh, after they were rewritten.
  void index_stereo_groups(const WriterRows& rows);

  size_t component_count() const { return atoms_ == nullptr ? 0 : atoms_->size(); }
  std::span<const size_t> atoms(size_t c) const { return (*atoms_)[c]; }
  // The bonds of component `c`, ascending.
  std::span<const size_t> bonds(size_t c) const {
    return {bonds_.data() + bond_starts_[c], bond_starts_[c + 1] - bond_starts_[c]};
  }

  // The stereo groups with an atom in `c` or a bond inside it, ascending,
  // with those entries; and the groups that list nothing at all.
  std::span<const StereoPart> stereo_parts(size_t c) const {
    return {stereo_parts_.data() + stereo_starts_[c], stereo_starts_[c + 1] - stereo_starts_[c]};
  }
  std::span<const AtomId> part_atoms(const StereoPart& p) const {
    return {part_atoms_.data() + p.atoms_begin, p.atoms_end - p.atoms_begin};
  }
  std::span<const BondId> part_bonds(const StereoPart& p) const {
    return {part_bonds_.data() + p.bonds_begin, p.bonds_end - p.bonds_begin};
  }
  std::span<const size_t> empty_stereo_groups() const { return empty_stereo_groups_; }

  // The substance groups referring to an atom or bond of `c`, ascending;
  // and those referring to no row at all, which every component may keep.
  std::span<const SubstancePart> substance_parts(size_t c) const {
    return {substance_parts_.data() + substance_starts_[c], substance_starts_[c + 1] - substance_starts_[c]};
  }
  std::span<const size_t> unanchored_substance_groups() const { return unanchored_substance_groups_; }

  // The maps from the rows to a copy of component `c` alone (its atoms and
  // bonds numbered in ascending order, every other row unmapped), over all
  // rows for the calls that take such maps. Filling them costs the
  // component and clearing the last one's entries; they hold until the
  // next call.
  RowMaps maps_of(size_t c) const;

 private:
  const Components* atoms_ = nullptr;
  std::vector<uint32_t> component_of_;
  std::vector<size_t> bonds_;
  std::vector<size_t> bond_starts_;
  std::vector<StereoPart> stereo_parts_;
  std::vector<size_t> stereo_starts_;
  std::vector<AtomId> part_atoms_;
  std::vector<BondId> part_bonds_;
  std::vector<size_t> empty_stereo_groups_;
  std::vector<SubstancePart> substance_parts_;
  std::vector<size_t> substance_starts_;
  std::vector<size_t> unanchored_substance_groups_;

  mutable std::vector<std::optional<size_t>> atom_map_;
  mutable std::vector<std::optional<size_t>> bond_map_;
  mutable std::vector<std::optional<AtomId>> atom_id_map_;
  mutable std::optional<size_t> mapped_;
};

// Which of a stereo group's entries must stay in a component for the group
// to stay there: some entry (`KeepsAnEntry`, as when every other atom is
// removed), some entry or none to begin with (`KeepsAnEntryOrHadNone`), or
// one of each list that had any (`EveryListKeepsAnEntry`, as a row-by-row
// copy keeps them).
enum class GroupKeepRule : uint8_t { KeepsAnEntry, KeepsAnEntryOrHadNone, EveryListKeepsAnEntry };

// The stereo groups of component `c`, in their order and with their ids,
// listing only the component's atoms and bonds: in the rows' numbering, or
// with `maps` in the copy's. `kept`, when given, receives the position of
// each group returned.
std::expected<std::vector<model::StereoGroup>, model::StereoGroupError> component_stereo_groups(
    const WriterRows& rows, const ComponentIndex& index, size_t c, GroupKeepRule rule,
    const ComponentIndex::RowMaps* maps, std::vector<size_t>* kept = nullptr);

// The substance groups that may survive in a copy of component `c` alone,
// in their order, with each parent renumbered to its place in this list (or
// past its end where the parent cannot survive there): remapped as a
// whole list, they give what the same remap of every group gives.
std::vector<model::SubstanceGroup> component_substance_candidates(const WriterRows& rows,
                                                                  const ComponentIndex& index, size_t c);

}  // namespace brevantis::smiles::writer
