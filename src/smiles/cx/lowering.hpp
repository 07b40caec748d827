#pragma once

// Applies the records of an extension block, in block order, to the parts of
// a molecule the SMILES parser has just built: conformers, atom labels,
// values and properties, special bonds, stereo groups, wedge marks, link
// nodes, radicals and substance groups. Records only a query graph can
// express are refused before anything changes.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "smiles/cx/records.hpp"
#include "smiles/read/molecule_parts.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles::cx {

// A wedge or hash drawn on a bond that the SMILES text marked with a slash
// or backslash takes the bond's direction while the drawing is read; the
// text's mark (its direction code, seen from the begin atom the wedge gave
// the bond) waits in this bond property until the centres have their tags.
inline constexpr std::string_view kWedgedBondEndDirectionKey = "_cxsmilesEndDirection";

// `offsets`, when given, holds one byte offset per record; the offset of each
// record is written to `offset_slot` before it is lowered. On failure the
// parts keep the changes made before the failing record.
std::expected<void, SmilesError> lower_cxsmiles_extensions(MoleculeParts& parts,
                                                           std::span<const CxRecord> records,
                                                           std::optional<std::span<const size_t>> offsets,
                                                           size_t& offset_slot);

}  // namespace brevantis::smiles::cx
