/*
 * Builds what the writer reads of a query record: the query's rows become plain atoms and bonds,
 * these form a topology, and a view joins it to the copied coordinates and the caller's own
 * objects. A step that fails ends the build with its own kind of error.
 */
#include "formats/mol_write/query_source.hpp"

#include <utility>
#include <vector>

namespace brevantis::formats::mol_write {

std::expected<QueryRecordSource, MolWriteError> query_record_source(
    const model::query::QueryGraph& query, const rings::RingInfo* rings,
    const model::properties::MoleculeProperties& properties,
    std::optional<model::CoordinateDimension> source_dimension, bool allow_2d_generation) {
  std::vector<model::Atom> atoms;
  atoms.reserve(query.atoms.size());
  for (const model::query::QueryAtom& row : query.atoms) {
    auto atom = row.to_carrier_atom();
    if (!atom) return std::unexpected(MolWriteError::QueryAtom{std::move(atom).error()});
    atoms.push_back(std::move(*atom));
  }
  std::vector<model::Bond> bonds;
  bonds.reserve(query.bonds.size());
  for (const model::query::QueryBond& row : query.bonds) bonds.push_back(row.bond);
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), query.substance_groups,
                                                   query.stereo_groups);
  if (!topology) return std::unexpected(MolWriteError::Topology{std::move(topology).error()});
  // The writer pairs query rows with topology rows by index alone, so they must be known to agree
  // before the view is handed out.
  auto aligned = model::query::QueryGraph::check_state_alignment(query.atoms, query.bonds, *topology);
  if (!aligned) return std::unexpected(MolWriteError::QueryState{std::move(aligned).error()});

  model::CoordinateBlock coordinates;
  coordinates.conformers_2d = query.conformers_2d;
  coordinates.conformers_3d = query.conformers_3d;
  coordinates.source_conformer_order = query.source_conformer_order;
  coordinates.source_coordinate_dim = source_dimension;

  QueryRecordSource out;
  out.topology = std::make_shared<const model::TopologyBlock>(std::move(*topology));
  out.coordinates = std::make_shared<const model::CoordinateBlock>(std::move(coordinates));
  // These point at the shared heap blocks and not into `out`, which is why moving the result
  // leaves them valid.
  out.view.topology = out.topology.get();
  out.view.coordinates = out.coordinates.get();
  out.view.properties = &properties;
  // Held by pointer like the properties and the query, so the ring data must also outlive the
  // view.
  out.view.rings = rings;
  out.view.allow_2d_generation = allow_2d_generation;
  out.view.query = &query;
  return out;
}

}  // namespace brevantis::formats::mol_write
