#pragma once

// Finalization of a parsed MOL block: the coordinate policy, then the
// chemistry (stereo from the file's geometry, sanitization or hydrogen
// removal, double-bond stereo, stereo assignment) that leaves a molecule the
// operations layer can use as it is, with the ring information and valences
// computed on the way.

#include <expected>
#include <optional>

#include "formats/mol_read/mol_read_errors.hpp"
#include "formats/mol_read/parsed_block.hpp"
#include "formats/mol_read/parsed_record.hpp"
#include "formats/mol_read/read_params.hpp"

namespace brevantis::formats::mol_finalize {

struct MolPostOptions {
  bool sanitize = true;
  bool remove_hs = true;
  bool expand_attachment_points = false;
  // Whether the explicit valences the atoms keep may come from the hydrogen
  // removal's sanitization where they are the same; off, they are computed
  // before the chemistry, as for every record (the shortcut's test compares
  // the two).
  bool explicit_valences_from_removal = true;
  // Whether the chemistry may take the reader's word for a block without
  // special features (`mol_read::ParsedMolBlock::without_special_features`):
  // no atom asks for a total valence, no group for a special step and no
  // bond has a direction to clear, so none is looked for, and with no charge
  // and only single, double, triple or aromatic bonds the elements alone
  // tell whether the explicit valences can wait; off, all of it is looked
  // at as in any block (the shortcut's test compares the two).
  bool trust_reader_no_special_features = true;
};

inline MolPostOptions post_options(const mol_read::SdfReadParams& params) {
  return {params.sanitize, params.remove_hs, params.expand_attachment_points};
}

void apply_coordinate_mode(model::CoordinateBlock& coordinates, mol_read::SdfCoordinateMode mode);

// Without `post`, the record comes back with only the coordinate policy
// applied (readers that run the chemistry later, on other threads). A query
// block becomes a query-graph record with the coordinate policy applied and
// no chemistry. The block is taken over where it lies (it is not moved into
// a parameter first).
std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> finalize_mol_block(
    mol_read::ParsedMolBlock&& block, bool saw_bond_direction, mol_read::SdfCoordinateMode mode,
    std::optional<MolPostOptions> post);
// The same, the record built in `out` where the caller keeps it (a record
// is not cheap to move); `out` is left empty on failure.
std::expected<void, mol_read::MolReadError> finalize_mol_block_into(mol_read::ParsedMolBlock&& block,
                                                                    bool saw_bond_direction,
                                                                    mol_read::SdfCoordinateMode mode,
                                                                    std::optional<MolPostOptions> post,
                                                                    std::optional<mol_read::ParsedSdfRecord>& out);
// The same for the record `out` holds, whose block was read into it where
// it lies (every other member blank but `saw_bond_direction`, as the read
// found it): the block is finalized there. `out` is left empty on failure.
std::expected<void, mol_read::MolReadError> finalize_record_block(std::optional<mol_read::ParsedSdfRecord>& out,
                                                                  mol_read::SdfCoordinateMode mode,
                                                                  std::optional<MolPostOptions> post);

std::expected<mol_read::ParsedSdfRecord, mol_read::MolPostError> postprocess_mol_block(mol_read::ParsedSdfRecord record,
                                                                   const MolPostOptions& options);

}  // namespace brevantis::formats::mol_finalize
