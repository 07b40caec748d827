/*
 * Builds one fragment by removing from an editor made on the source each atom the mask leaves out.
 * The edit yields the new topology and a mapping, and the rest follows that mapping: source_rows
 * turns it into a checked list of rows, the conformers are read through that list, and the
 * molecule properties are renumbered by it. The edit therefore comes first, and the mapping moves
 * into the result last. The fragment is returned unsanitized.
 */
#include "fragments/full_copy.hpp"

#include <utility>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology/editor.hpp"

namespace brevantis::fragments {
namespace {

SlowFullCopyError edit_failure(model::topology::TopologyEditError e) {
  return SlowFullCopyError::TopologyEdit{std::move(e)};
}

// The source rows of the fragment's atoms, each checked against every
// conformer's row count.
std::expected<std::vector<size_t>, SlowFullCopyError> source_rows(const model::CoordinateView& coordinates,
                                                                  const model::topology::RowMap& atom_new_to_old) {
  std::vector<size_t> rows;
  rows.reserve(atom_new_to_old.size());
  for (size_t k = 0; k < atom_new_to_old.size(); ++k) {
    // An atom without a source row has no coordinates to take, so it is reported here before the
    // entry is dereferenced.
    if (!atom_new_to_old[k]) return std::unexpected(SlowFullCopyError::AddedAtomRow{k});
    rows.push_back(*atom_new_to_old[k]);
  }
  const auto check = [&](uint64_t id, size_t row_count) -> std::expected<void, SlowFullCopyError> {
    for (size_t row : rows) {
      if (row >= row_count) return std::unexpected(SlowFullCopyError::MissingCoordinateRow{id, row});
    }
    return {};
  };
  for (const model::Conformer2DView& c : coordinates.conformers_2d) BV_TRY(check(c.id, c.rows.size()));
  for (const model::Conformer3DView& c : coordinates.conformers_3d) BV_TRY(check(c.id, c.rows.size()));
  return rows;
}

}  // namespace

std::expected<FragmentParts, SlowFullCopyError> slow_full_copy(const model::TopologyBlock& source,
                                                               const model::CoordinateView& coordinates,
                                                               const model::properties::MoleculeProperties& properties,
                                                               const std::vector<bool>& atom_mask) {
  const size_t n = source.atom_count();
  // The loop below indexes the mask by source atom, so a mask of another length is refused before
  // the editor is made.
  if (atom_mask.size() != n) return std::unexpected(SlowFullCopyError::AtomMaskSize{n, atom_mask.size()});

  model::topology::TopologyEditor editor = model::topology::TopologyEditor::from_shared_topology(source);
  bool removed_any = false;
  // Removals name atoms by source number from the lowest up, with no allowance for those already
  // removed. The new numbering arrives with the mapping from apply_edit.
  for (size_t a = 0; a < n; ++a) {
    if (atom_mask[a]) continue;
    BV_TRY_MAP(editor.remove_atom(AtomId(a)), edit_failure);
    removed_any = true;
  }
  auto [topology, mapping] = BV_TRY_MAP(model::topology::apply_edit(std::move(editor)), edit_failure);

  // Conformers are measured against the source, not the fragment: with 5 source atoms of which 3
  // are kept, a conformer needs 5 rows, and one with 3 is refused.
  const auto row_count = [&](const char* dimension, uint64_t id,
                             size_t rows) -> std::expected<void, SlowFullCopyError> {
    if (rows == n) return {};
    return std::unexpected(SlowFullCopyError::CoordinateValidation{
        model::CoordinateError::RowCount{dimension, static_cast<size_t>(id), rows, n}});
  };
  for (const model::Conformer2DView& c : coordinates.conformers_2d)
    BV_TRY(row_count("2D", c.id, c.rows.size()));
  for (const model::Conformer3DView& c : coordinates.conformers_3d)
    BV_TRY(row_count("3D", c.id, c.rows.size()));
  const std::vector<size_t> rows = BV_TRY(source_rows(coordinates, mapping.atom_new_to_old));

  FragmentParts parts(std::move(topology));
  parts.coordinates = gathered_coordinates(
      coordinates, rows.size(), [&](size_t k) { return rows[k]; }, true);
  parts.properties = properties.clone();
  model::topology::remap_property_lists(parts.properties, mapping.atom_new_to_old, mapping.bond_new_to_old);
  // The editor already cleared the atoms' and bonds' computed properties
  // when it removed anything; the copied molecule-level ones go here.
  if (removed_any) {
    // When the mask selects every atom nothing is removed, and the copy keeps its computed
    // molecule-level properties.
    BV_TRY_MAP(parts.properties.props.clear_computed(), [](model::properties::PropertyError e) {
      return edit_failure(model::topology::TopologyEditError::MoleculeProperty{std::move(e)});
    });
  }
  parts.mapping = std::move(mapping);
  return parts;
}

}  // namespace brevantis::fragments
