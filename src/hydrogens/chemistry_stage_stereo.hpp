#pragma once

// The stereo step of the chemistry stage: what a reader found of the stereo
// (chiral tags from parity marks or wedges, bond directions, the
// coordinates, the query's own atoms) becomes the molecule's assigned
// stereo. Double bonds the reader flagged are detected first, the valences
// and rings the assignment reads are found where an earlier step left them
// or perceived, and the marks that describe no stereo element are cleaned.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "hydrogens/hydrogens_errors.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_errors.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::hydrogens {

// Set by a reader when a double bond's stereo must come from the directions
// of its neighbouring single bonds.
inline constexpr std::string_view kNeedsDetectBondStereoKey = "_needsDetectBondStereo";
// Marks a molecule whose stereo was assigned; listed among the computed keys.
inline constexpr std::string_view kStereochemDoneKey = "_StereochemDone";

// Where readers differ in what they hand the step.
struct StereoStepOptions {
  // Double bonds flagged by "_needsDetectBondStereo" take their stereo from
  // their neighbours' directions, or, with `detection_conformer`, from the
  // coordinates of the conformer with that id; the flag is dropped after.
  // A reader that detected its double bonds itself leaves the flag as it is.
  bool detect_flagged_double_bonds = false;
  std::optional<uint64_t> detection_conformer;
  // Valences the step computes itself are the strict table.
  bool strict_valences = false;
  // The assignment reads the first conformer of the source order.
  bool read_conformer = true;
  // Atoms and bonds that could be stereo are flagged so.
  bool flag_possible = true;
  // The molecule is marked as having its stereo done.
  bool mark_done = true;
};

// The blocks the step works on and the caller's slots. `valences` and
// `rings` belong to the caller: an empty slot is filled, a filled one is
// checked and used, and both describe the finished topology after (the
// valences the assignment recomputes are written into the table). `families`,
// when given, are symmetrized rings an earlier step perceived on the same
// graph, read instead of perceiving them again. `query`, when it holds rows,
// tells which atoms carry a query of their own.
struct StereoStepParts {
  model::TopologyBlock& topology;
  const model::CoordinateBlock& coordinates;
  model::properties::MoleculeProperties& properties;
  std::optional<valence::ValenceCache>& valences;
  std::optional<rings::RingInfo>& rings;
  const rings::RingInfo* families = nullptr;
  const std::optional<model::query::QueryRows>* query = nullptr;
};

// On failure the blocks may be partly changed and are for the caller to drop.
std::expected<void, StereoStepError> assign_read_stereo(StereoStepParts parts,
                                                        const StereoStepOptions& options);

// Double-bond stereo from the coordinates a reader read with the molecule:
// the first 3D conformer's, else the first 2D one's, which the file draws.
// When the detection leaves a double bond's stereo to find later, the
// molecule is flagged with "_needsDetectBondStereo". The rings the
// detection's search perceives go to `rings`, which is left empty where no
// search ran: detection changes no bond order, so they are the rings of the
// topology it leaves.
std::expected<void, StereoStepError> detect_drawn_bond_stereo(
    model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    model::properties::MoleculeProperties& properties, std::optional<rings::RingInfo>& rings);

// Single-bond directions are dropped: a molecule left unperceived keeps no
// bond direction the assignment did not check.
std::expected<void, StereoStepError> clear_bond_directions(model::TopologyBlock& topology);

// Stores "_needsDetectBondStereo" = Int 1, not as a computed key.
std::expected<void, model::properties::PropertyError> flag_needs_detect_bond_stereo(
    model::properties::MoleculeProperties& properties);

// A 2D conformer in 3D shape: same id, z = 0, no properties, not flagged 3D.
model::Conformer3D lift_2d_coordinates(const model::Conformer2D& conformer);

}  // namespace brevantis::hydrogens
