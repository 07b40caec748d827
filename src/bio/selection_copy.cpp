/*
 * Makes a structure that holds just the rows a selection accepts. The source is validated, the
 * selection walk feeds a visitor that appends each accepted row to new tables, and the finished
 * tables are handed to the source structure to form the copy. Parent ids and spans are rebuilt on
 * the way, since row indexes shift once rows are dropped. Failures keep their cause: an invalid
 * source or result, or a walk that stopped.
 */
#include <utility>

#include "bio/residue.hpp"
#include "bio/selection.hpp"
#include "bio/selection_walk.hpp"

namespace brevantis::bio {
namespace {

// Builds the new hierarchy as the walk accepts rows: each accepted row
// opens an empty span in its parent's table and grows its parent's span.
class CopyRows final : public SelectionVisitor {
 public:
  // Keeps a reference, so the source must outlive this object.
  CopyRows(const BioStructure& source) : source_(source) {}

  void model(BioModelId id) override {
    // With two chains already copied, the new model opens as span {2, 0}; accepting one chain
    // makes it {2, 1}.
    rows_.models.push_back({{count(rows_.chains), 0}, source_.models()[id].source_model_number});
  }
  void chain(BioChainId id) override {
    BioChainRow row = source_.chains()[id];
    // The parent is the row pushed last. This holds because the walk reports a parent before its
    // children and finishes them before the next parent; the same rule serves residues and atoms.
    row.model_id = count(rows_.models) - 1;
    row.residue_span = {count(rows_.residues), 0};
    rows_.chains.push_back(std::move(row));
    ++rows_.models.back().chain_span.len;
  }
  void residue(BioResidueId id) override {
    BioResidueRow row = source_.residues()[id];
    row.chain_id = count(rows_.chains) - 1;
    row.atom_span = {count(rows_.atoms), 0};
    // The kind is derived again from the residue's info kind, so the source row's value is not
    // carried over.
    row.kind = residue_kind_of(row.residue_info_kind);
    rows_.residues.push_back(std::move(row));
    ++rows_.chains.back().residue_span.len;
  }
  void atom(BioAtomId id) override {
    BioAtomRow row = source_.atoms()[id];
    row.residue_id = count(rows_.residues) - 1;
    row.pdb_coordinate_text.reset();
    rows_.atoms.push_back(std::move(row));
    // Coordinates are a separate table under the same index as the atoms, so both must grow
    // together.
    rows_.coordinates.push_back(source_.coordinates()[id]);
    ++rows_.residues.back().atom_span.len;
  }

  // Empties the builder; call it once, after the walk has ended.
  BioHierarchyRows take() { return std::move(rows_); }

 private:
  // The source holds fewer than 2^32 rows per table (it is validated), so
  // no count of a subset of them overflows.
  template <class T>
  static uint32_t count(const std::vector<T>& table) {
    return static_cast<uint32_t>(table.size());
  }

  const BioStructure& source_;
  BioHierarchyRows rows_;
};

// Copies the listed fields; whatever else the state holds starts at its default in the copy.
BioStructureSourceState copied_source_state(const BioStructureSourceState& s) {
  BioStructureSourceState out;
  out.name = s.name;
  out.resolution = s.resolution;
  out.raw_remarks = s.raw_remarks;
  out.origx = s.origx;
  out.has_origx = s.has_origx;
  out.info = s.info;
  return out;
}

std::expected<BioStructure, SelectionCopyError> copy_selection(const BioStructure& structure,
                                                               const BioSelection& selection) {
  // Must come before the walk, which indexes the tables through stored spans without bounds
  // checks.
  if (auto valid = structure.validate(); !valid) {
    return std::unexpected(SelectionCopyError(BioSelectionCopyCause::Structure{std::move(valid).error()}));
  }
  CopyRows copy(structure);
  if (auto walked = walk_selection(structure, selection, copy); !walked) {
    return std::unexpected(SelectionCopyError(BioSelectionCopyCause::Traverse{std::move(walked).error()}));
  }
  BioHierarchyRows rows = copy.take();
  // The state travels inside the rows, so it is set before they are moved away.
  rows.source_state = copied_source_state(structure.source_state());
  auto copied = structure.with_hierarchy(std::move(rows));
  if (!copied) return std::unexpected(SelectionCopyError(BioSelectionCopyCause::Structure{std::move(copied).error()}));
  return std::move(*copied);
}

}  // namespace

// Prints the cause by dereferencing it, so the error must hold one.
void selection_copy_error_debug(DebugWriter& w, const SelectionCopyError& e) {
  debug_record(w, "SelectionCopyError", "cause", *e.source);
}

std::expected<BioStructure, BioOperationError> with_selection(const BioStructure& structure,
                                                              const BioSelection& selection) {
  auto copied = copy_selection(structure, selection);
  if (!copied) return std::unexpected(BioOperationError::Selection{std::move(copied).error()});
  return std::move(*copied);
}

}  // namespace brevantis::bio
