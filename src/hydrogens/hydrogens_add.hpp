#pragma once
// Adding hydrogens: the hydrogen counts of heavy atoms become hydrogen atoms,
// appended with their bonds after every existing row, so that no index held
// by stereo records, groups or property lists moves. Conformers grow by one
// row per hydrogen and may place it; residue records and isotope labels a
// removal left behind are carried onto the new atoms.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "hydrogens/hydrogens_errors.hpp"
#include "hydrogens/hydrogens_place.hpp"
#include "hydrogens/hydrogens_remove_params.hpp"
#include "model/coordinates.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "model/topology/mapping.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::hydrogens {

struct AddHsParams {
  // Only the counts stored on atoms become atoms; implicit counts stay.
  bool explicit_only = false;
  // Place the new atoms in every conformer; otherwise they sit at the origin.
  bool add_coords = false;
  // Give each hydrogen a residue record derived from its heavy atom's.
  bool add_residue_info = false;
  // With query rows: leave atoms whose own row, or a bond row at them, states
  // its own predicate.
  bool skip_queries = false;
  // Restrict the addition to these atoms; repeats are harmless.
  std::optional<std::vector<size_t>> only_on_atoms;
  bool operator==(const AddHsParams&) const = default;
};

void debug_fmt(DebugWriter& w, const AddHsParams& p);

struct AddHsOutput {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::properties::MoleculeProperties properties;
  // Identity for the old rows; the new atoms and bonds have no source.
  model::topology::TopologyMapping mapping;
  std::vector<HydrogenWarning> warnings;
  // Explicit valence and implicit hydrogens over the new atom count.
  valence::ValenceCache valences;
  // In addition order: by parent index, stored counts before implicit ones.
  std::vector<HydrogenAddition> additions;
};

// Takes the blocks over; on failure they are dropped. `valences`, the
// molecule's valence table when it holds one, gives the implicit counts:
// without it only atoms marked `no_implicit` can be expanded. `query` must
// align with the topology.
std::expected<AddHsOutput, HydrogenError> add_hs(
    model::TopologyBlock topology, model::CoordinateBlock coordinates, model::properties::MoleculeProperties properties,
    const AddHsParams& params, std::optional<model::query::AlignedQueryState> query = std::nullopt,
    std::optional<valence::ValenceCache> valences = std::nullopt);

// `add_hs` with the valences of the lenient property cache and no query.
std::expected<AddHsOutput, HydrogenError> add_hs_checked(model::TopologyBlock topology,
                                                         model::CoordinateBlock coordinates,
                                                         model::properties::MoleculeProperties properties,
                                                         const AddHsParams& params);

// One flag per atom: all set without `only_on_atoms`, else exactly the
// listed atoms.
std::expected<std::vector<uint8_t>, HydrogenError> eligible_atom_mask(size_t atom_count,
                                                                      const AddHsParams& params);

// The PDB name of the `counter`-th hydrogen of a residue: "H" and the
// counter's last three digits, with the fourth character moved to the front
// (1 gives " H1 ", 123 gives "3H12").
std::string hydrogen_residue_name(uint64_t counter);

}  // namespace brevantis::hydrogens
