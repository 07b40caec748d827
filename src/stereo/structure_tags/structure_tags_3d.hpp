#pragma once

// Chiral tags read off the 3D coordinates of one conformer: tetrahedral tags
// from the signed volume of neighbour vectors, and square-planar,
// trigonal-bipyramidal and octahedral tags with their permutation numbers
// from the directions of all neighbours.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "model/atom.hpp"
#include "model/coordinates.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_value.hpp"
#include "model/topology.hpp"
#include "stereo/stereo_errors.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::stereo::structure_tags {

// Set to exactly "0" to keep every derived tag tetrahedral.
inline constexpr std::string_view kNonTetrahedralStereoEnv = "BREVANTIS_ENABLE_NONTETRAHEDRAL_STEREO";
// Marks an atom tagged from coordinates although its input carried no mark.
inline constexpr std::string_view kNonExplicit3DChiralityKey = "_NonExplicit3DChirality";

struct StructureTagParams {
  // Negative: the first conformer.
  int32_t conformer_id = -1;
  bool replace_existing_tags = true;
  bool operator==(const StructureTagParams&) const = default;
};

enum class StructureTagOutcome : uint8_t { NoConformer = 0, ConformerNotThreeD, TagsAssigned };
constexpr std::string_view enum_name(StructureTagOutcome o) {
  constexpr std::string_view names[] = {"NoConformer", "ConformerNotThreeD", "TagsAssigned"};
  return names[static_cast<uint8_t>(o)];
}

struct StructureTagResult {
  StructureTagOutcome outcome = StructureTagOutcome::NoConformer;
  // The selected conformer; absent only without conformers.
  std::optional<uint64_t> conformer_id;
  // Unchanged unless tags were assigned.
  model::TopologyBlock topology = model::TopologyBlock::empty();

  bool tags_assigned() const { return outcome == StructureTagOutcome::TagsAssigned; }
};

// Derives the chiral tags of `topology` from the selected conformer, then the
// atropisomer stereo of its hindered single bonds. Only the lengths and the
// implicit-hydrogen entries of `valences` are read. The caller's topology is
// never changed.
std::expected<StructureTagResult, StereoNormalizationError> assign_chiral_tags_from_structure(
    const model::TopologyBlock& topology, std::span<const model::Conformer3D> conformers,
    const valence::ValenceCache& valences, int32_t conformer_id, bool replace_existing_tags);

std::expected<void, model::properties::PropertyError> set_atom_property(model::Atom& atom, std::string_view key,
                                                            model::properties::PropertyValue value);

using Vector3 = std::array<double, 3>;

// The angle between two vectors in radians; a cosine at or beyond +-1 gives
// 0 or pi.
double vector_angle(const Vector3& a, const Vector3& b);

// The octahedral permutation of up to six ligands from their trans partners
// (`partner[i]`, none for an unpaired ligand or an empty position) and their
// unit vectors. Missing ligands are taken as the last positions.
uint32_t octahedral_permutation(std::span<const std::optional<size_t>> partner,
                                std::span<const Vector3> unit_vectors);

}  // namespace brevantis::stereo::structure_tags
