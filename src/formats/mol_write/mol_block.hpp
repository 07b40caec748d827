#pragma once
// Writing a molecule as a MOL block or an SDF record: preparation, the choice
// between the V2000 and V3000 forms, and the data items.

#include <array>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/mol_write/mol_write_errors.hpp"
#include "formats/mol_write/mol_write_params.hpp"
#include "model/properties/molecule_properties.hpp"

namespace brevantis::formats::mol_write {

// The block from its name line to "M  END\n".
std::expected<std::string, MolWriteError> write_mol_block(const MolWriteSource& source,
                                                          const MolBlockWriteParams& params);

// Prepares, then writes V3000 when V2000 cannot hold the molecule.
std::expected<std::string, MolWriteError> write_auto_block(const MolWriteSource& source,
                                                           const CoordinateRequest& request,
                                                           const MolBlockWriteParams& params);

// The property lists a molecule keeps and the rows they describe: its atom
// and bond counts.
struct DataItemRows {
  std::span<const model::properties::SdfPropertyList> lists;
  size_t atoms = 0;
  size_t bonds = 0;
};

// Appends the data items and the record terminator. An item that holds one
// of the kept property lists is written as the list stands now. Fails on an
// item that would read back differently: an empty name or one with a line
// break or a '>', a value with an empty line, a line that ends in a carriage
// return or begins with "$$$$", or a kept list that no text spells.
std::expected<void, MolWriteError> append_sdf_data_items(
    std::string& block,
    std::span<const std::pair<model::properties::PropertyText, model::properties::PropertyText>> items,
    const DataItemRows& rows = {});

// The block followed by the molecule's data items and "$$$$".
std::expected<std::string, MolWriteError> write_sdf_record(const MolWriteSource& source,
                                                           const MolBlockWriteParams& params);

// An SDF record from 2D coordinates only: a 3D selection is refused.
std::expected<std::string, MolWriteError> write_sdf_2d_record(const MolWriteSource& source,
                                                              const MolBlockWriteParams& params);

// An SDF record from a stored 3D conformer only: a 2D selection is refused.
std::expected<std::string, MolWriteError> write_sdf_3d_record(const MolWriteSource& source,
                                                              const MolBlockWriteParams& params);

}  // namespace brevantis::formats::mol_write
