#pragma once

// Finding the conformers that the parse-time stereo steps read, and the step
// that derives chiral tags from 3D coordinates while a SMILES is parsed.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "model/coordinates.hpp"
#include "smiles/read/molecule_parts.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles {

// A conformer of a coordinate block, borrowed from it.
struct ConformerRef {
  const model::Conformer2D* two_d = nullptr;
  const model::Conformer3D* three_d = nullptr;

  bool from_2d() const { return two_d != nullptr; }
  uint64_t id() const { return two_d ? two_d->id : three_d->id; }
  // A 2D conformer, or a 3D one read from a flat source.
  bool is_flat() const { return two_d != nullptr || !three_d->is_3d; }
  bool is_real_3d() const { return three_d != nullptr && three_d->is_3d; }
};

struct StereoConformerChoice {
  std::optional<ConformerRef> first_flat;
  const model::Conformer3D* first_real_3d = nullptr;

  // The conformer the parser's pipeline reads: the first flat one, else the
  // first real 3D one.
  std::optional<uint64_t> requested_id() const {
    if (first_flat) return first_flat->id();
    if (first_real_3d) return first_real_3d->id;
    return std::nullopt;
  }
};

// Scans ids 0, 1, ... for the first flat and the first real 3D conformer.
std::expected<StereoConformerChoice, SmilesError> select_stereo_conformer(
    const model::CoordinateBlock& block);

// When every conformer is a real 3D one, derives the chiral tags from the
// first and caches each atom's valences in its source facts.
std::expected<void, SmilesError> chiral_tags_from_3d_conformers(MoleculeParts& parts);

}  // namespace brevantis::smiles

namespace brevantis::smiles::cx_writer {

// The conformer with `id` (negative: the default one), honouring the order in
// which the source appended 2D and 3D conformers.
std::expected<ConformerRef, SmilesError> conformer_by_id(const model::CoordinateBlock& block, int32_t id);

}  // namespace brevantis::smiles::cx_writer
