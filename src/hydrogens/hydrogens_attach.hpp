#pragma once
// Attachment points of a fragment, marked on atoms by a file ("molAttachPoint"
// 1, 2, or -1 for both), made explicit: each becomes a dummy atom bonded to
// its atom, tagged with the ordinal it stands for, placed like a hydrogen and
// matching anything when the molecule is a query.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "hydrogens/hydrogens_errors.hpp"
#include "model/coordinates.hpp"
#include "model/topology/mapping.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"

namespace brevantis::hydrogens {

struct DummyValenceFacts {
  AtomId atom;
  int32_t explicit_valence = 0;
  int32_t implicit_hydrogens = 0;
  bool operator==(const DummyValenceFacts&) const = default;
};

struct AttachmentExpansionOutput {
  model::TopologyBlock topology;
  model::CoordinateBlock coordinates;
  model::topology::TopologyMapping mapping;
  // The rows of the dummy atoms and their bonds, in addition order.
  std::vector<model::query::QueryAtom> query_atoms;
  std::vector<model::query::QueryBond> query_bonds;
  std::vector<DummyValenceFacts> valence_facts;
  // (atom, value) for every value that names no ordinal, in atom order; such
  // an atom keeps its mark.
  std::vector<std::pair<AtomId, int32_t>> unsupported_values;
  // With a query state: the query rows over the expanded topology.
  std::optional<model::query::QueryRows> query;
};

// `values` holds each atom's "molAttachPoint" value, one row per atom.
std::expected<AttachmentExpansionOutput, AttachmentExpansionError> expand_attachment_points(
    model::TopologyBlock topology, model::CoordinateBlock coordinates,
    std::optional<model::query::AlignedQueryState> query, std::span<const std::optional<int32_t>> values);

}  // namespace brevantis::hydrogens
