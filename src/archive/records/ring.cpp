/*
 * Copies ring information, and on request the decomposition behind its ring families, into plain
 * archive records. RingRecord::from_ring_info takes the ring tables and asks
 * RdlRecord::from_decomposition for the rest, which in turn builds one record per component. Most
 * of a component is copied, but its path tables are computed on the spot. The helpers widen the
 * model's compact tables into nested vectors and keep row and column order, since a position
 * serves as the index. Encoding and decoding are left to the generic codecs.
 */
#include "archive/records/ring.hpp"

#include <bit>

#include "ringdecomposer/kept_decomposition.hpp"
#include "ringdecomposer/shortest_paths.hpp"
#include "rings/rdl_state.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::archive::records {

namespace {

template <class Table>
IndexRows copy_rows(const Table& table) {
  IndexRows out;
  out.reserve(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const auto row = table[i];
    out.emplace_back(row.begin(), row.end());
  }
  return out;
}

// Edges are written in index order, so an edge's position in the record is its index in g.
RdlGraph graph_record(const ringdecomposer::RingGraph& g) {
  RdlGraph out;
  out.node_count = g.node_count();
  out.edges.reserve(g.edge_count());
  for (size_t e = 0; e < g.edge_count(); ++e) out.edges.push_back({g.edge(e).from, g.edge(e).to});
  return out;
}

// The table is square, with size() giving both sides: size 3 yields three rows of three cells. A
// cell without a value stays an empty optional, which keeps it apart from a stored 0.
template <class Table>
std::vector<std::vector<std::optional<uint64_t>>> optional_rows(const Table& t) {
  std::vector<std::vector<std::optional<uint64_t>>> out(t.size());
  for (size_t r = 0; r < t.size(); ++r) {
    out[r].reserve(t.size());
    for (size_t c = 0; c < t.size(); ++c) {
      const auto v = t.get(r, c);
      out[r].push_back(v ? std::optional<uint64_t>(*v) : std::nullopt);
    }
  }
  return out;
}

std::vector<std::vector<bool>> bool_rows(const ringdecomposer::BoolTable& t) {
  std::vector<std::vector<bool>> out(t.size());
  for (size_t r = 0; r < t.size(); ++r) {
    out[r].reserve(t.size());
    for (size_t c = 0; c < t.size(); ++c) out[r].push_back(t.get(r, c));
  }
  return out;
}

RdlComponent component_record(const ringdecomposer::RingComponent& c) {
  RdlComponent out;
  out.graph = graph_record(c.graph());
  out.original_nodes.assign(c.original_nodes.begin(), c.original_nodes.end());
  out.original_edges.assign(c.original_edges.begin(), c.original_edges.end());
  // The record holds every root's tables, which nothing else reads: they are
  // built here, from the component's graph alone.
  const ringdecomposer::ShortestPathTables tables = ringdecomposer::shortest_path_tables(c.graph());
  out.predecessor = optional_rows(tables.predecessor);
  out.distance = optional_rows(tables.distance);
  out.reachable = bool_rows(tables.reachable);
  // Dereferences core, so the component must have one.
  const ringdecomposer::DirectedPaths paths = ringdecomposer::every_root_directed_paths(*c.core);
  const size_t n = paths.bound();
  // Indexed by root, then by node, each cell holding a list; the outer two levels alone grow with
  // the square of n.
  out.directed_paths.resize(n);
  for (size_t r = 0; r < n; ++r) {
    out.directed_paths[r].resize(n);
    for (size_t v = 0; v < n; ++v) {
      const auto list = paths.list(r, v);
      out.directed_paths[r][v].assign(list.begin(), list.end());
    }
  }
  for (const auto& f : c.cycle_families()) {
    // The braces follow RdlFamily's declaration order: the two empty pairs are x and prototype,
    // which are filled below. x stays absent unless the family has one, so an x of 0 is not
    // mistaken for none.
    RdlFamily family{f.weight, f.root, f.p, f.q, {}, {}, f.relevant};
    if (f.x) family.x = *f.x;
    const ringdecomposer::BitView prototype = c.prototype(f);
    family.prototype.reserve(prototype.size());
    // Unpacks the bit view into one bool per bit, keeping clear bits too, so the length is that of
    // the view.
    for (size_t i = 0; i < prototype.size(); ++i) family.prototype.push_back(prototype.get(i));
    out.cycle_families.push_back(std::move(family));
  }
  out.prototype_counts.assign(c.prototype_counts().begin(), c.prototype_counts().end());
  for (const auto& table : c.relations()) out.relations.push_back(bool_rows(table));
  for (const auto& urf : c.urfs()) out.urfs.emplace_back(urf.begin(), urf.end());
  return out;
}

}  // namespace

BV_RECORD_CODERS_DEFINE(RdlGraph)
BV_RECORD_CODERS_DEFINE(RdlFamily)
BV_RECORD_CODERS_DEFINE(RdlComponent)
BV_RECORD_CODERS_DEFINE(RdlRecord)
BV_RECORD_CODERS_DEFINE(RingRecord)

std::optional<RdlRecord> RdlRecord::from_decomposition(const ringdecomposer::KeptDecomposition& d,
                                                       const rings::RingInfo& info,
                                                       std::span<const model::Bond> bonds) {
  // The graph and the families come from this result, while the components further down are taken
  // from d itself. When it is empty no partial record is made, and the ring record simply goes
  // without a decomposition.
  const std::optional<ringdecomposer::RingDecomposition> full =
      rings::rdl_state::decomposition_graph_and_families(d, info, bonds);
  if (!full) return std::nullopt;
  RdlRecord out;
  out.graph = graph_record(full->graph);
  for (const auto& family : full->urfs) {
    out.urf_nodes.emplace_back(family.nodes.begin(), family.nodes.end());
    out.urf_edges.emplace_back(family.edges.begin(), family.edges.end());
  }
  // Keeps the bits of the double: a count of 2.0 is stored as 0x4000000000000000, not as 2.
  // RingRecord's field of the same name is assigned by value, so the two numbers cannot be
  // compared directly.
  out.relevant_cycle_count = std::bit_cast<uint64_t>(full->relevant_cycle_count);
  out.components.reserve(d.components.size());
  for (const auto& c : d.components) out.components.push_back(component_record(c));
  return out;
}

RingRecord RingRecord::from_ring_info(const rings::RingInfo& info, std::span<const model::Bond> bonds,
                                      bool with_decomposition) {
  RingRecord out;
  out.initialized = info.initialized;
  // The code comes from the conversion function and not from the enumerator's own number; decoding
  // accepts only 0 to 3.
  out.find_type = static_cast<RingFindRecord>(rings::ring_find_type_code(info.find_type));
  // Both counts are the row counts of the membership tables, so they agree with the atom_members
  // and bond_members copied below.
  out.atom_count = info.atom_members.size();
  out.bond_count = info.bond_members.size();
  out.atom_rings = copy_rows(info.atom_rings);
  out.bond_rings = copy_rows(info.bond_rings);
  out.atom_ring_families = copy_rows(info.atom_ring_families);
  out.bond_ring_families = copy_rows(info.bond_ring_families);
  if (info.relevant_cycle_count) out.relevant_cycle_count = *info.relevant_cycle_count;
  out.fused_rings = info.fused_rings;
  out.num_fused_bonds.assign(info.num_fused_bonds.begin(), info.num_fused_bonds.end());
  // The order matters: the pointer is tested before describes_families receives what it points to.
  if (with_decomposition && info.decomposition && info.describes_families(*info.decomposition)) {
    out.decomposition = RdlRecord::from_decomposition(*info.decomposition, info, bonds);
  }
  // Engaged even when the tables have no rows, so a record built here differs from one whose
  // membership tables are absent.
  out.atom_members = copy_rows(info.atom_members);
  out.bond_members = copy_rows(info.bond_members);
  return out;
}

void RingRecord::encode_wire(WireWriter& w, const std::optional<RingRecord>& slot) {
  Codec<std::optional<RingRecord>>::write(w, slot);
}

Result<std::optional<RingRecord>> RingRecord::decode_wire(WireReader& rd) {
  std::optional<RingRecord> out;
  if (auto e = Codec<std::optional<RingRecord>>::read_wire(rd, out); !e)
    return std::unexpected(std::move(e).error());
  return out;
}

Result<std::optional<RingRecord>> RingRecord::decode_storage(StorageReader& rd) {
  std::optional<RingRecord> out;
  if (auto e = Codec<std::optional<RingRecord>>::read_storage(rd, out); !e) {
    return std::unexpected(std::move(e).error());
  }
  return out;
}

}  // namespace brevantis::archive::records
