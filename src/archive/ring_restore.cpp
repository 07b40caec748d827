/*
 * Rebuilds ring information from decoded archive records, rejecting bad input before the result is
 * handed out. The main path bounds the lists, converts them to the ring tables and has them
 * validated, then restores the optional ring decomposition and installs it with the optional
 * member tables. A decomposition is restored by its own path: graph, families and components are
 * built in turn and handed over together. It is then accepted only if its graph and family edges
 * agree with the molecule's bonds and the validated families. Failures travel back as archive
 * errors, and the first one found ends the restore.
 */
#include "archive/ring_restore.hpp"

#include <algorithm>
#include <bit>

#include "ringdecomposer/restore.hpp"
#include "rings/rings_sssr.hpp"

namespace brevantis::archive {

namespace {

// The limit itself is allowed: a count fails only when it is above kMaxElements.
bool exceeds_limit(uint64_t n) { return n > kMaxElements; }

// Converts each row's cells to the table's index type, keeping row and cell order. It bounds
// nothing itself, so callers run check_bounded_rows on the rows first.
rings::IndexTable index_table(records::IndexRows rows) {
  rings::IndexTable out;
  out.reserve(rows.size());
  for (auto& row : rows) out.emplace_back(row.begin(), row.end());
  return out;
}

std::vector<size_t> sizes(const std::vector<uint64_t>& v) { return {v.begin(), v.end()}; }

// Family indices in the 32 bits a decomposition holds them in. One past that
// range is kept at UINT32_MAX rather than wrapped: the graph it indexes has
// at most kMaxElements nodes and edges, so the decomposition's range check
// still refuses it, in its place among the checks.
static_assert(kMaxElements < UINT32_MAX);
std::vector<uint32_t> family_indices(const std::vector<uint64_t>& v) {
  std::vector<uint32_t> out;
  out.reserve(v.size());
  // Without the clamp 4294967296 would wrap to 0, which could pass as a real index; with it the
  // value becomes 4294967295.
  for (uint64_t i : v) out.push_back(static_cast<uint32_t>(std::min<uint64_t>(i, UINT32_MAX)));
  return out;
}

// Both counts are bounded before the graph is constructed, because the node count sizes it. Edges
// go in one at a time in record order, and the first that add_edge refuses ends the restore with
// its error.
ArchiveResult<ringdecomposer::RingGraph> graph_from_record(const records::RdlGraph& g) {
  if (exceeds_limit(g.node_count) || exceeds_limit(g.edges.size())) return std::unexpected(row_limit_exceeded());
  ringdecomposer::RingGraph graph(static_cast<size_t>(g.node_count));
  for (const auto& [from, to] : g.edges) {
    if (auto added = graph.add_edge(static_cast<size_t>(from), static_cast<size_t>(to)); !added) {
      return std::unexpected(invalid_molecule(added.error()));
    }
  }
  return graph;
}

// Widens the cells to size_t while an absent cell stays absent, so "no value" is never confused
// with a stored 0. Rows keep their own lengths.
template <class Cell>
std::vector<std::vector<std::optional<size_t>>> optional_rows(const std::vector<std::vector<std::optional<Cell>>>& t) {
  std::vector<std::vector<std::optional<size_t>>> out(t.size());
  for (size_t r = 0; r < t.size(); ++r) {
    out[r].reserve(t[r].size());
    for (const auto& c : t[r]) out[r].push_back(c ? std::optional<size_t>(*c) : std::nullopt);
  }
  return out;
}

// Bounds come first, then the graph, then the copy into the stored form. The record is taken by
// value so that tables already in the right type, reachable and relations, can be moved; the
// others are converted cell by cell.
ArchiveResult<ringdecomposer::persistence::StoredRingComponent> component_from_record(records::RdlComponent c) {
  if (exceeds_limit(c.original_nodes.size()) || exceeds_limit(c.original_edges.size()) ||
      exceeds_limit(c.predecessor.size()) || exceeds_limit(c.distance.size()) || exceeds_limit(c.reachable.size()) ||
      exceeds_limit(c.directed_paths.size()) || exceeds_limit(c.cycle_families.size()) ||
      exceeds_limit(c.prototype_counts.size()) || exceeds_limit(c.relations.size())) {
    return std::unexpected(row_limit_exceeded());
  }
  if (auto ok = check_bounded_rows(c.urfs); !ok) return std::unexpected(ok.error());
  // directed_paths is nested three deep: the outer count was bounded above, and this bounds the
  // lists of each root and the length of each list.
  for (const auto& root : c.directed_paths) {
    if (auto ok = check_bounded_rows(root); !ok) return std::unexpected(ok.error());
  }
  auto graph = graph_from_record(c.graph);
  if (!graph) return std::unexpected(std::move(graph).error());
  ringdecomposer::persistence::StoredRingComponent out;
  out.graph = std::move(*graph);
  out.original_nodes = sizes(c.original_nodes);
  out.original_edges = sizes(c.original_edges);
  out.predecessor = optional_rows(c.predecessor);
  out.distance = optional_rows(c.distance);
  out.reachable = std::move(c.reachable);
  out.directed_paths.reserve(c.directed_paths.size());
  for (auto& root : c.directed_paths) {
    std::vector<std::vector<size_t>> lists;
    lists.reserve(root.size());
    for (auto& l : root) lists.push_back(sizes(l));
    out.directed_paths.push_back(std::move(lists));
  }
  out.cycle_families.reserve(c.cycle_families.size());
  for (auto& f : c.cycle_families) {
    ringdecomposer::persistence::StoredCycleFamily family;
    family.weight = f.weight;
    family.root = f.root;
    family.p = f.p;
    family.q = f.q;
    // An absent x leaves the member as the new family was constructed with.
    if (f.x) family.x = *f.x;
    // The vector gets its full length first, so that every i set below lies inside it.
    family.prototype = ringdecomposer::BitVector(f.prototype.size());
    for (size_t i = 0; i < f.prototype.size(); ++i) family.prototype.set(i, f.prototype[i]);
    family.relevant = f.relevant;
    out.cycle_families.push_back(std::move(family));
  }
  out.prototype_counts = sizes(c.prototype_counts);
  out.relations = std::move(c.relations);
  out.urfs.reserve(c.urfs.size());
  for (auto& u : c.urfs) out.urfs.push_back(sizes(u));
  return out;
}

// Whether graph edge e is bond edge_bonds[e], joining the same atoms, for
// every edge.
bool graph_of_bonds(const ringdecomposer::RingGraph& graph, std::span<const size_t> edge_bonds,
                    std::span<const model::Bond> bonds) {
  // Equal lengths let e index both the bond list and the graph's edges in the loop.
  if (edge_bonds.size() != graph.edge_count()) return false;
  for (size_t e = 0; e < edge_bonds.size(); ++e) {
    const model::Bond& bond = bonds[edge_bonds[e]];
    const ringdecomposer::RingEdge& edge = graph.edge(e);
    // Bond ends may come in either order, while the edge is expected with its smaller node first:
    // a bond from 7 to 3 matches the edge from 3 to 7.
    if (edge.from != std::min(bond.begin.value, bond.end.value) ||
        edge.to != std::max(bond.begin.value, bond.end.value))
      return false;
  }
  return true;
}

// The orders whose bonds the restored graph leaves out, when it is the
// molecule's own graph for one of the sets ring perception builds (the
// first that gives it) and its families' edges are the record's family
// bonds. Absent otherwise: a kept decomposition reads the molecule's graph
// and the record's families in place of its own.
std::optional<uint32_t> restored_graph_orders(const ringdecomposer::RingDecomposition& d,
                                              const rings::RingInfo& info, uint64_t atom_count,
                                              std::span<const model::Bond> bonds) {
  // A molecule without atoms is paired with a graph of one node, hence the lower bound of 1.
  if (d.graph.node_count() != std::max<uint64_t>(atom_count, 1)) return std::nullopt;
  for (const uint32_t left_out : rings::graph_choices()) {
    const std::vector<size_t> edge_bonds = rings::graph_edge_bonds(bonds, left_out);
    // Another choice is tried only while the graph differs. Once one gives this graph, a family
    // mismatch below ends the search with no result.
    if (!graph_of_bonds(d.graph, edge_bonds, bonds)) continue;
    if (d.urfs.size() != info.bond_ring_families.size()) return std::nullopt;
    for (size_t f = 0; f < d.urfs.size(); ++f) {
      const auto edges = d.urfs[f].edges;
      const auto family_bonds = info.bond_ring_families[f];
      if (edges.size() != family_bonds.size()) return std::nullopt;
      for (size_t k = 0; k < edges.size(); ++k) {
        // Family edges are numbered within the graph, which may leave bonds out, so they are
        // translated before comparing: with edge_bonds {0, 2, 3}, edge 1 stands for bond 2. The
        // comparison goes position by position, so the order within a family counts too.
        if (edge_bonds[edges[k]] != family_bonds[k]) return std::nullopt;
      }
    }
    return left_out;
  }
  return std::nullopt;
}

}  // namespace

ArchiveError row_limit_exceeded() { return invalid_archive("archive 2 row limit exceeded"); }

// Copies the text into the error, so the view has to last only for the call.
ArchiveError invalid_molecule_text(std::string_view text) {
  return ArchiveError(ArchiveError::InvalidMolecule{std::string(text)});
}

// The outer count is tested before the rows are walked. An empty table passes.
ArchiveResult<void> check_bounded_rows(const records::IndexRows& rows) {
  if (exceeds_limit(rows.size())) return std::unexpected(row_limit_exceeded());
  for (const auto& row : rows) {
    if (exceeds_limit(row.size())) return std::unexpected(row_limit_exceeded());
  }
  return {};
}

// Cheap size checks run before anything is built. The order of the steps decides which error is
// reported for a record with several faults.
ArchiveResult<ringdecomposer::RingDecomposition> decomposition_from_record(records::RdlRecord record,
                                                                           uint64_t atom_count) {
  // A smaller graph passes here; restored_graph_orders later asks for the exact node count. With
  // no atoms one node is still allowed.
  if (record.graph.node_count > std::max<uint64_t>(atom_count, 1)) {
    return std::unexpected(invalid_molecule_text("RDL graph extent exceeds topology"));
  }
  if (exceeds_limit(record.components.size())) return std::unexpected(row_limit_exceeded());
  if (auto ok = check_bounded_rows(record.urf_nodes); !ok) return std::unexpected(ok.error());
  if (auto ok = check_bounded_rows(record.urf_edges); !ok) return std::unexpected(ok.error());
  // Row i of both tables describes the same family, and the loop below indexes both by the length
  // of the first.
  if (record.urf_nodes.size() != record.urf_edges.size()) {
    return std::unexpected(invalid_molecule_text("RDL family table length mismatch"));
  }
  auto graph = graph_from_record(record.graph);
  if (!graph) return std::unexpected(std::move(graph).error());
  std::vector<ringdecomposer::RingFamily> families;
  families.reserve(record.urf_nodes.size());
  for (size_t i = 0; i < record.urf_nodes.size(); ++i) {
    families.push_back({family_indices(record.urf_nodes[i]), family_indices(record.urf_edges[i])});
  }
  std::vector<ringdecomposer::persistence::StoredRingComponent> components;
  components.reserve(record.components.size());
  for (auto& c : record.components) {
    auto component = component_from_record(std::move(c));
    if (!component) return std::unexpected(std::move(component).error());
    components.push_back(std::move(*component));
  }
  auto restored = ringdecomposer::persistence::restore_decomposition(
      std::move(*graph), std::move(families), std::move(components),
      std::bit_cast<double>(record.relevant_cycle_count));
  if (!restored) return std::unexpected(invalid_molecule_text(restored.error()));
  return std::move(*restored);
}

// The record is consumed: its tables are moved out as they are converted, so each check on a table
// must come before its move.
ArchiveResult<rings::RingInfo> ring_info_from_record(records::RingRecord record, uint64_t atom_count,
                                                     std::span<const model::Bond> bonds) {
  const uint64_t bond_count = bonds.size();
  // The record may cover fewer atoms or bonds than the topology, but not more.
  if (record.atom_count > atom_count || record.bond_count > bond_count) {
    return std::unexpected(invalid_archive("ring cache extents exceed topology"));
  }
  for (const auto* rows : {&record.atom_rings, &record.bond_rings, &record.atom_ring_families,
                           &record.bond_ring_families}) {
    if (auto ok = check_bounded_rows(*rows); !ok) return std::unexpected(ok.error());
  }
  for (const auto& members : {&record.atom_members, &record.bond_members}) {
    // The first star follows the pointer and the second opens the optional; absent member tables
    // are skipped.
    if (*members) {
      if (auto ok = check_bounded_rows(**members); !ok) return std::unexpected(ok.error());
    }
  }
  if (exceeds_limit(record.fused_rings.size()) || exceeds_limit(record.num_fused_bonds.size())) {
    return std::unexpected(row_limit_exceeded());
  }
  for (const auto& row : record.fused_rings) {
    if (exceeds_limit(row.size())) return std::unexpected(row_limit_exceeded());
  }
  rings::RingInfo::StoredParts parts;
  parts.initialized = record.initialized;
  parts.find_type = static_cast<rings::RingFindType>(record.find_type);
  parts.atom_count = static_cast<size_t>(record.atom_count);
  parts.bond_count = static_cast<size_t>(record.bond_count);
  parts.atom_rings = index_table(std::move(record.atom_rings));
  parts.bond_rings = index_table(std::move(record.bond_rings));
  parts.atom_ring_families = index_table(std::move(record.atom_ring_families));
  parts.bond_ring_families = index_table(std::move(record.bond_ring_families));
  if (record.relevant_cycle_count) {
    // Checked before the narrowing below, which would turn 4294967296 into 0.
    if (*record.relevant_cycle_count > UINT32_MAX) {
      return std::unexpected(invalid_archive("relevant cycle count exceeds the archive u32 boundary"));
    }
    parts.relevant_cycle_count = static_cast<uint32_t>(*record.relevant_cycle_count);
  }
  parts.fused_rings = std::move(record.fused_rings);
  parts.num_fused_bonds = sizes(record.num_fused_bonds);
  // Validation comes before the decomposition is restored because restored_graph_orders compares
  // against the family rows of the validated info.
  auto info = rings::RingInfo::validate(std::move(parts));
  if (!info) return std::unexpected(invalid_molecule_text(info.error()));
  std::optional<ringdecomposer::RingDecomposition> decomposition;
  if (record.decomposition) {
    // The topology's atom count is passed here, not the possibly smaller one in the record.
    auto d = decomposition_from_record(std::move(*record.decomposition), atom_count);
    if (!d) return std::unexpected(std::move(d).error());
    decomposition = std::move(*d);
  }
  // With none of the three present, the validated info is returned as it is.
  if (decomposition || record.atom_members || record.bond_members) {
    std::optional<rings::IndexTable> atom_members;
    std::optional<rings::IndexTable> bond_members;
    if (record.atom_members) atom_members = index_table(std::move(*record.atom_members));
    if (record.bond_members) bond_members = index_table(std::move(*record.bond_members));
    // Judged before the state goes in, reported after the checks of its
    // installation, which come first.
    std::optional<uint32_t> left_out;
    if (decomposition) left_out = restored_graph_orders(*decomposition, *info, atom_count, bonds);
    // An absent choice is passed as 0, so this call cannot tell it from a real 0; the optional
    // itself is tested afterwards.
    if (auto ok = info->apply_persisted_state(std::move(atom_members), std::move(bond_members),
                                              std::move(decomposition), left_out.value_or(0));
        !ok) {
      return std::unexpected(invalid_molecule_text(ok.error()));
    }
    // Member tables stored without a decomposition also leave left_out empty, and that is no
    // error, so the installed decomposition is asked for first.
    if (info->decomposition && !left_out) {
      return std::unexpected(invalid_molecule_text("persisted RDL state does not match ring-family results"));
    }
  }
  return std::move(*info);
}

}  // namespace brevantis::archive
