#include "rings/rings_sssr.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "containers/small_key_sort.hpp"
#include "diagnostics/try.hpp"
#include "ringdecomposer/bit_vector.hpp"
#include "ringdecomposer/compute.hpp"
#include "ringdecomposer/decomposition.hpp"
#include "rings/rdl_state.hpp"
#include "rings/rings_fast.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::rings {

namespace {

// Cycle-basis selection over GF(2) on packed words. Rows are kept with
// distinct pivots (their lowest set bit), ordered by pivot, so reducing a
// candidate row by row in that order never sets a pivot already cleared.
// Which candidates are kept depends only on linear independence, so this
// keeps the same cycles as any other elimination order would.
class Gf2Basis {
 public:
  // Empties the basis for candidates of `bits` bits, keeping its storage.
  void reset(size_t bits) {
    words_ = (bits + 63) / 64;
    pivots_.clear();
    rows_.clear();
  }

  size_t rank() const { return pivots_.size(); }
  size_t held_bytes() const {
    return pivots_.capacity() * sizeof(size_t) + rows_.capacity() * sizeof(uint64_t);
  }

  // Adds the candidate (as many words as a row, reduced in place) when it is
  // independent of the rows; returns whether it was added.
  bool insert(std::span<uint64_t> v) {
    for (size_t r = 0; r < pivots_.size(); ++r) {
      const size_t pivot = pivots_[r];
      if ((v[pivot / 64] >> (pivot % 64)) & 1) {
        const uint64_t* row = rows_.data() + r * words_;
        for (size_t w = pivot / 64; w < words_; ++w) v[w] ^= row[w];
      }
    }
    size_t w = 0;
    while (w < words_ && v[w] == 0) ++w;
    if (w == words_) return false;
    const size_t pivot = w * 64 + static_cast<size_t>(std::countr_zero(v[w]));
    const size_t at = static_cast<size_t>(std::ranges::lower_bound(pivots_, pivot) - pivots_.begin());
    pivots_.insert(pivots_.begin() + static_cast<std::ptrdiff_t>(at), pivot);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at * words_), v.begin(), v.end());
    return true;
  }

 private:
  size_t words_ = 0;
  // Rows in pivot order, `words_` each, one after another.
  std::vector<size_t> pivots_;
  std::vector<uint64_t> rows_;
};

// The selection's working rows, kept per thread from one molecule to the
// next.
struct SssrScratch {
  Gf2Basis basis;
  std::vector<uint64_t> candidate;
  IndexList cycle;
  size_t held_bytes() const {
    return basis.held_bytes() + candidate.capacity() * sizeof(uint64_t) + cycle.capacity() * sizeof(size_t);
  }
};

// The chosen rings as atom lists, kept per thread with the storage of every
// row: rows past `used` are spare, so a molecule reuses the lists of the one
// before instead of allocating a list per ring.
struct SssrRows {
  IndexTable rows;
  size_t used = 0;
  IndexList& next() {
    if (used == rows.size()) rows.emplace_back();
    return rows[used++];
  }
  std::span<IndexList> chosen() { return std::span<IndexList>(rows).first(used); }
  size_t held_bytes() const {
    size_t bytes = rows.capacity() * sizeof(IndexList);
    for (const IndexList& row : rows) bytes += row.capacity() * sizeof(size_t);
    return bytes;
  }
};

// A molecule view's bonds and the compressed rows that hold them: each atom's
// row lists its bonds in bond order, every bond sits at its id, and its ends
// are those its two entries name.
struct MoleculeRows {
  std::span<const model::Bond> bonds;
  const model::Adjacency* adjacency = nullptr;
};

// The view's bonds and rows when it is a molecule of at least one atom whose
// rows hold its bonds; absent for any other view.
std::optional<MoleculeRows> molecule_rows(const RingGraphView& view) {
  const auto* const bonds_kind = std::get_if<std::span<const model::Bond>>(&view.bonds);
  const auto* const rows_kind = std::get_if<const model::Adjacency*>(&view.adjacency);
  if (bonds_kind == nullptr || rows_kind == nullptr || view.atom_count == 0) return std::nullopt;
  const std::span<const model::Bond> bonds = *bonds_kind;
  const model::Adjacency& adjacency = **rows_kind;
  if (adjacency.offsets().size() != view.atom_count + 1 || adjacency.entries().size() != 2 * bonds.size())
    return std::nullopt;
  if (!view.rows_match_bonds && !adjacency.rows_hold_for(view.atom_count, bonds)) return std::nullopt;
  return MoleculeRows{bonds, &adjacency};
}

// Lays the graph of a molecule of `atom_count` atoms out from its bonds when
// every bond is an edge (the common case): the rows list each atom's bonds
// in bond order, which is the graph's own adjacency, so the graph links its
// lists from the edges alone, and when needed. False, with the graph left to
// be assigned the usual way, when a bond is no edge.
bool assign_from_molecule_rows(const MoleculeRows& rows, size_t atom_count, uint32_t left_out,
                               ringdecomposer::RingGraph& graph) {
  const size_t m = rows.bonds.size();
  const model::Bond* const bond = rows.bonds.data();
  bool fit = true;
  graph.assign_edges(atom_count, m, [&](size_t e) {
    fit &= !is_left_out(left_out, bond[e].order);
    return std::pair<size_t, size_t>(bond[e].begin.value, bond[e].end.value);
  });
  return fit;
}

// The lowest set entry of `v`, or its size when none is set.
size_t first_set_entry(const ringdecomposer::BitView& v) {
  for (const ringdecomposer::BitView::WordRun& run : v.runs()) {
    for (size_t i = 0; i < run.words.size(); ++i) {
      if (run.words[i] != 0)
        return (run.first + i) * 64 + static_cast<size_t>(std::countr_zero(run.words[i]));
    }
  }
  return v.size();
}

// Longest cycle walked by `walk_prototype`; its revisit test is a scan of
// the atoms so far.
constexpr size_t kWalkedCycleLength = 64;

// The atoms of a prototype cycle in standard orientation, walked in the
// component's own graph: from the ends of its first edge, each step along
// the cycle edge of the node that it was not reached by. False, with `ring`
// unspecified, for edges that are not one simple cycle of at most
// kWalkedCycleLength edges; the general walk then takes them.
bool walk_prototype(const ringdecomposer::RingComponent& component,
                    const ringdecomposer::BitView& prototype, size_t edge_count, IndexList& ring) {
  const size_t length = prototype.count();
  if (length < 3 || length > kWalkedCycleLength) return false;
  const ringdecomposer::RingGraph& graph = component.graph();
  const size_t first = first_set_entry(prototype);
  if (first >= edge_count) return false;
  const std::span<const uint32_t> nodes = component.original_nodes;
  const ringdecomposer::RingEdge& start = graph.edge(first);
  const uint32_t* const next_half = graph.next_halves();
  ring.clear();
  ring.reserve(length);
  ring.push_back(nodes[start.from]);
  size_t arrived_by = first;
  size_t at = start.to;
  while (at != start.from) {
    if (ring.size() == length) return false;
    const size_t atom = nodes[at];
    if (std::ranges::find(ring, atom) != ring.end()) return false;
    ring.push_back(atom);
    size_t next_edge = ringdecomposer::RingGraph::kNoHalf;
    for (size_t half = graph.first_half(at); half != ringdecomposer::RingGraph::kNoHalf;
         half = next_half[half]) {
      const size_t e = half / 2;
      if (e == arrived_by || e >= edge_count || !prototype[e]) continue;
      next_edge = e;
      at = graph.half_target(half);
      break;
    }
    if (next_edge == ringdecomposer::RingGraph::kNoHalf) return false;
    arrived_by = next_edge;
  }
  if (ring.size() != length) return false;
  rings::rdl_state::orient_ring(ring);
  return true;
}

// Per graph edge its bond, when the edges are not the bonds themselves; the
// ends of the edges laid out in one go; one family's bonds.
struct DecomposeScratch {
  std::vector<size_t> edge_to_bond;
  std::vector<std::pair<uint32_t, uint32_t>> edge_ends;
  std::vector<RingIndex> family_bonds;
};

RingFindingError decomposer_failure(ringdecomposer::RingDecomposerError e) {
  return RingFindingError::RingDecomposer{std::move(e)};
}

// Notes the ends and the bond of every edge that takes part, for a view
// whose edges are not its bonds. True when every end fits in 32 bits.
bool collect_edge_ends(const RingGraphView& view, uint32_t left_out, size_t nodes, DecomposeScratch& s) {
  return std::visit(
      [&](const auto& bonds) {
        s.edge_to_bond.reserve(bonds.size());
        s.edge_ends.reserve(bonds.size());
        size_t ends = 0;
        for (const auto& bond : bonds) {
          if (is_left_out(left_out, bond.order)) continue;
          ends |= bond.begin.value | bond.end.value;
          s.edge_ends.emplace_back(static_cast<uint32_t>(bond.begin.value),
                                   static_cast<uint32_t>(bond.end.value));
          s.edge_to_bond.push_back(bond.id.value);
        }
        return nodes < UINT32_MAX && ends < UINT32_MAX;
      },
      view.bonds);
}

// Adds the edges one by one, which reports ends past 32 bits (never in a
// real molecule) as they are.
std::expected<void, RingFindingError> add_edges_one_by_one(const RingGraphView& view, uint32_t left_out,
                                                           size_t nodes, ringdecomposer::RingGraph& graph) {
  graph.reset(nodes);
  return std::visit(
      [&](const auto& bonds) -> std::expected<void, RingFindingError> {
        for (const auto& bond : bonds) {
          if (is_left_out(left_out, bond.order)) continue;
          BV_TRY_MAP(graph.add_edge(bond.begin.value, bond.end.value), decomposer_failure);
        }
        return {};
      },
      view.bonds);
}

// Lays the decomposer graph out from the bonds that take part, for a view
// whose edges are not the bonds of a molecule's rows: from their ends in
// one go, with each edge's bond noted in the scratch.
std::expected<void, RingFindingError> lay_out_other_graph(const RingGraphView& view, uint32_t left_out,
                                                          ringdecomposer::RingGraph& graph,
                                                          DecomposeScratch& s) {
  // The decomposer graph never has zero nodes.
  const size_t nodes = std::max<size_t>(view.atom_count, 1);
  if (collect_edge_ends(view, left_out, nodes, s)) {
    BV_TRY_MAP(graph.assign(nodes, s.edge_ends), decomposer_failure);
  } else {
    BV_TRY(add_edges_one_by_one(view, left_out, nodes, graph));
  }
  return {};
}

// The bonds of a family's edges: the edges themselves when they are the
// bonds, else through the scratch's edge-to-bond map.
std::expected<RingRow, RingFindingError> family_bond_list(const ringdecomposer::RingFamilyView& family,
                                                          bool edges_are_bonds, DecomposeScratch& s) {
  if (edges_are_bonds) return family.edges;
  s.family_bonds.resize(family.edges.size());
  for (size_t k = 0; k < family.edges.size(); ++k) {
    const size_t edge = family.edges[k];
    if (edge >= s.edge_to_bond.size())
      return std::unexpected(RingFindingError::RingFamilyEdgeMappingMissing{edge});
    s.family_bonds[k] = to_ring_index(s.edge_to_bond[edge]);
  }
  return RingRow(s.family_bonds);
}

// The first of the graph choices that gives the view the graph `left_out`
// gives it: the set a kept decomposition names.
uint32_t kept_graph_choice(const RingGraphView& view, uint32_t left_out) {
  const std::array<uint32_t, 4> choices = graph_choices();
  if (left_out == choices[0]) return left_out;
  uint32_t present = 0;
  std::visit(
      [&](const auto& bonds) {
        for (const auto& bond : bonds) {
          const auto code = static_cast<unsigned>(bond.order);
          if (code < 32) present |= uint32_t{1} << code;
        }
      },
      view.bonds);
  for (const uint32_t choice : choices) {
    if (((choice ^ left_out) & present) == 0) return choice;
  }
  return left_out;
}

// Copies the unique ring families of the decomposition just computed into
// the record's family lists, each member checked against the membership
// rows.
std::expected<void, RingFindingError> install_families(RingInfo& info, bool edges_are_bonds,
                                                       const ringdecomposer::RingDecomposition& computed,
                                                       DecomposeScratch& s) {
  info.lists_within_rows = false;
  info.atom_ring_families.clear();
  info.bond_ring_families.clear();
  // Each list sized once: a family's bonds are as many as its edges.
  size_t nodes = 0;
  size_t edges = 0;
  for (const ringdecomposer::RingFamilyView family : computed.urfs) {
    nodes += family.nodes.size();
    edges += family.edges.size();
  }
  // A molecule without rings keeps its lists without storage.
  if (!computed.urfs.empty()) {
    info.atom_ring_families.reserve(computed.urfs.size(), nodes);
    info.bond_ring_families.reserve(computed.urfs.size(), edges);
  }
  // Families hold nodes and edges of the graph just computed: when the rows
  // cover all of them, no family needs its members checked one by one.
  const bool nodes_fit = computed.graph.node_count() <= info.atom_members.size();
  const bool edges_fit = edges_are_bonds && computed.graph.edge_count() <= info.bond_members.size();
  for (const ringdecomposer::RingFamilyView family : computed.urfs) {
    const RingRow bonds = BV_TRY(family_bond_list(family, edges_are_bonds, s));
    if (!nodes_fit) {
      for (size_t atom : family.nodes) {
        if (atom >= info.atom_members.size()) {
          return std::unexpected(RingFindingError::RingAtomOutOfRange{atom, info.atom_members.size()});
        }
      }
    }
    if (!edges_fit) {
      for (size_t bond : bonds) {
        if (bond >= info.bond_members.size()) {
          return std::unexpected(RingFindingError::RingBondOutOfRange{bond, info.bond_members.size()});
        }
      }
    }
    info.atom_ring_families.push_back(family.nodes);
    info.bond_ring_families.push_back(bonds);
  }
  if (s.family_bonds.capacity() > (size_t{1} << 16)) std::vector<RingIndex>().swap(s.family_bonds);
  return {};
}

// Rows longer than this keep their atom from being peeled: the atom's row
// is read again each time one of its neighbours goes, which for a hub of
// many neighbours would take time growing with the square of their number.
constexpr size_t kLongestPeeledRow = 64;

// Whether the decomposer graph of a molecule whose rows hold its bonds (the
// bonds less those of the orders `left_out` names) has no cycle, read from
// the rows with a bit per atom, where the decomposer's own test needs the
// graph laid out and a union-find entry per atom. Atoms with at most one
// edge to an atom not yet peeled are peeled off, each followed to that one
// neighbour, whose count has just dropped: every atom goes unless a cycle
// holds it, as each atom of a cycle keeps two edges to atoms of the cycle.
// False also for graphs left to the decomposer's test: a self-loop, or an
// atom of more than kLongestPeeledRow entries, is never peeled.
bool rows_form_forest(const MoleculeRows& rows, size_t atom_count, uint32_t left_out) {
  // The atoms peeled off so far, a bit each.
  std::vector<uint64_t> peeled((atom_count + 63) / 64, 0);
  const auto is_peeled = [&](size_t atom) { return ((peeled[atom / 64] >> (atom % 64)) & 1) != 0; };
  const model::Bond* const bonds = rows.bonds.data();
  // The atom's neighbours not yet peeled along edges, counted up to two,
  // and the last of them.
  const auto unpeeled_neighbours = [&](size_t atom, size_t& last) -> size_t {
    const std::span<const model::AdjacencyEntry> row = rows.adjacency->neighbors(atom);
    if (row.size() > kLongestPeeledRow) return 2;
    size_t count = 0;
    for (const model::AdjacencyEntry& entry : row) {
      if (is_left_out(left_out, bonds[entry.bond.value].order)) continue;
      const size_t neighbour = entry.neighbor.value;
      if (neighbour == atom) return 2;
      if (is_peeled(neighbour)) continue;
      if (++count == 2) return 2;
      last = neighbour;
    }
    return count;
  };
  size_t peeled_count = 0;
  for (size_t start = 0; start < atom_count; ++start) {
    size_t atom = start;
    while (!is_peeled(atom)) {
      size_t next = atom;
      const size_t left = unpeeled_neighbours(atom, next);
      if (left == 2) break;
      peeled[atom / 64] |= uint64_t{1} << (atom % 64);
      ++peeled_count;
      if (left == 0) break;
      atom = next;
    }
  }
  return peeled_count == atom_count;
}

// Keeps in `info` the decomposition of a molecule view, of the rows `rows`,
// whose graph has no cycle, made from the graph's counts alone, as the
// decomposer would make it from the laid-out graph: a forest has no cyclic
// component, no family and no relevant cycle. False, with `info` untouched,
// for a graph that may have a cycle.
bool keep_forest_decomposition(const MoleculeRows& rows, const RingGraphView& view, uint32_t left_out,
                               RingInfo& info, bool& edges_are_bonds) {
  if (view.atom_count >= UINT32_MAX) return false;
  size_t edges = 0;
  for (const model::Bond& bond : rows.bonds) edges += is_left_out(left_out, bond.order) ? 0 : 1;
  // A forest on n atoms has at most n - 1 edges.
  if (edges >= view.atom_count || !rows_form_forest(rows, view.atom_count, left_out)) return false;
  std::shared_ptr<ringdecomposer::KeptDecomposition> kept = rings::rdl_state::reusable_decomposition();
  rings::rdl_state::keep_forest_decomposition(static_cast<uint32_t>(view.atom_count),
                                              static_cast<uint32_t>(edges), kept_graph_choice(view, left_out),
                                              *kept);
  rings::rdl_state::release_if_large(kept);
  info.decomposition = std::move(kept);
  info.relevant_cycle_count = 0;
  info.lists_within_rows = false;
  info.atom_ring_families.clear();
  info.bond_ring_families.clear();
  edges_are_bonds = edges == rows.bonds.size();
  return true;
}

}  // namespace

std::expected<void, RingFindingError> ensure_ring_decomposition(const RingGraphView& view, RingInfo& info,
                                                                bool include_dative,
                                                                bool include_hydrogen_bonds) {
  bool edges_are_bonds = false;
  return ensure_ring_decomposition(view, info, include_dative, include_hydrogen_bonds, edges_are_bonds);
}

std::expected<void, RingFindingError> ensure_ring_decomposition(const RingGraphView& view, RingInfo& info,
                                                                bool include_dative,
                                                                bool include_hydrogen_bonds,
                                                                bool& edges_are_bonds) {
  edges_are_bonds = false;
  if (info.initialized && info.decomposition) return {};
  if (!info.initialized) {
    info.initialized = true;
    info.find_type = RingFindType::Other;
  }
  const uint32_t left_out = orders_left_out(include_dative, include_hydrogen_bonds);
  const std::optional<MoleculeRows> rows = molecule_rows(view);
  // A molecule without cycles (chains, branched chains, lone atoms) needs
  // none of the graph's rows. Most have fewer bonds than atoms; one of more
  // is a forest only where bonds that are no edges break its cycles, which
  // laying its rows out finds.
  if (rows && rows->bonds.size() < view.atom_count &&
      keep_forest_decomposition(*rows, view, left_out, info, edges_are_bonds))
    return {};
  ScratchLease<DecomposeScratch> lease(std::max(view.atom_count, view.bond_count()));
  DecomposeScratch& s = lease.get();
  s.edge_to_bond.clear();
  s.edge_ends.clear();
  // The decomposition as computed, graph and family table included, of
  // which the record keeps the rest.
  ringdecomposer::RingDecomposition computed;
  edges_are_bonds = rows && assign_from_molecule_rows(*rows, view.atom_count, left_out, computed.graph);
  if (!edges_are_bonds) {
    if (rows && rows->bonds.size() >= view.atom_count &&
        keep_forest_decomposition(*rows, view, left_out, info, edges_are_bonds))
      return {};
    BV_TRY(lay_out_other_graph(view, left_out, computed.graph, s));
  }
  // A graph laid out from the molecule's rows is searched along them.
  ringdecomposer::GraphRows graph_rows;
  if (edges_are_bonds) graph_rows = {rows->adjacency->offsets().data(), rows->adjacency->entries().data()};
  BV_TRY_MAP(ringdecomposer::compute_into(computed, edges_are_bonds ? &graph_rows : nullptr),
             decomposer_failure);
  // Only a finite, whole, non-negative count that fits is kept.
  const std::optional<uint32_t> count =
      rings::rdl_state::relevant_cycle_count_u32(computed.relevant_cycle_count);
  if (!count) return std::unexpected(RingFindingError::RelevantCycleCountOutOfRange{});
  // What the record keeps is refilled from one this thread filled before.
  std::shared_ptr<ringdecomposer::KeptDecomposition> kept = rings::rdl_state::reusable_decomposition();
  rings::rdl_state::keep_decomposition(computed, kept_graph_choice(view, left_out), *kept);
  rings::rdl_state::release_if_large(kept);
  info.decomposition = std::move(kept);
  info.relevant_cycle_count = count;
  return install_families(info, edges_are_bonds, computed, s);
}

namespace {

// The cycle space's dimension: the ring count of any minimum cycle basis.
size_t independent_cycle_count(const ringdecomposer::KeptDecomposition& decomposition) {
  size_t count = 0;
  for (const ringdecomposer::RingComponent& component : decomposition.components) {
    const size_t edges = component.graph().edge_count();
    const size_t nodes = component.graph().node_count();
    if (edges >= nodes) count += edges + 1 - nodes;
  }
  return count;
}

// Makes `info` a blank smallest-ring record sized for the view, keeping any
// decomposition it holds.
void start_sssr_record(const RingGraphView& view, RingInfo& info) {
  if (info.initialized) info.reset(true);
  info.initialized = true;
  info.find_type = RingFindType::Sssr;
  info.resize_members(view.atom_count, view.bond_count());
}

// Picks one ring per independent cycle of each component, from the unique
// ring families smallest first, as atom lists in standard orientation.
void choose_rings(const ringdecomposer::KeptDecomposition& decomposition, SssrRows& rows) {
  ScratchLease<SssrScratch> lease(0);
  Gf2Basis& basis = lease.get().basis;
  std::vector<uint64_t>& candidate = lease.get().candidate;
  IndexList& cycle = lease.get().cycle;
  for (const ringdecomposer::RingComponent& component : decomposition.components) {
    const size_t edge_count = component.graph().edge_count();
    const size_t node_count = component.graph().node_count();
    const size_t needed = edge_count + 1 - node_count;
    basis.reset(edge_count);
    candidate.resize((edge_count + 63) / 64);
    for (const auto& urf : component.urfs()) {
      if (basis.rank() >= needed) break;
      const ringdecomposer::BitView prototype = component.prototype(component.cycle_families()[urf.front()]);
      std::ranges::fill(candidate, 0);
      if (prototype.size() == edge_count) {
        for (const ringdecomposer::BitView::WordRun& run : prototype.runs())
          std::ranges::copy(run.words, candidate.begin() + static_cast<std::ptrdiff_t>(run.first));
      } else {
        for (size_t e = 0; e < edge_count; ++e) {
          if (prototype[e]) candidate[e / 64] |= uint64_t{1} << (e % 64);
        }
      }
      if (!basis.insert(candidate)) continue;
      IndexList& ring = rows.next();
      if (walk_prototype(component, prototype, edge_count, ring)) continue;
      cycle.clear();
      for (size_t e = 0; e < edge_count; ++e) {
        if (prototype[e]) cycle.push_back(e);
      }
      rings::rdl_state::component_cycle_atoms(component, cycle, ring);
    }
  }
}

// The order of the smallest rings: by size, then by atom lists. No two
// rings of a set are equal, so the order is total. For rings as found
// (lists) and as stored (rows) alike.
constexpr auto ring_before = [](const auto& a, const auto& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return std::ranges::lexicographical_compare(a, b);
};

// Stores the chosen rings in ring order.
std::expected<size_t, RingFindingError> store_chosen(const RingGraphView& view, SssrRows& rows,
                                                     RingInfo& info) {
  const std::span<IndexList> chosen = rows.chosen();
  std::ranges::sort(chosen, ring_before);
  BV_TRY(store_atom_rings(view, chosen, info));
  return chosen.size();
}

// The rings of `from` in ring order (smallest first), as ring indices, and
// each ring's place in that order. The lists only grow: a molecule uses the
// first as many entries as it has rings.
struct RingOrder {
  std::vector<size_t> ring_list;
  std::vector<size_t> position_list;
  std::vector<uint64_t> key_list;
  size_t count = 0;
  std::span<size_t> rings() { return std::span<size_t>(ring_list).first(count); }
  std::span<size_t> position() { return std::span<size_t>(position_list).first(count); }
  std::span<uint64_t> keys() { return std::span<uint64_t>(key_list).first(count); }
  // Room for the order of `rings` rings.
  void start(size_t rings) {
    count = rings;
    if (ring_list.size() < rings) {
      ring_list.resize(rings);
      position_list.resize(rings);
      key_list.resize(rings);
    }
  }
};

// Rings ordered by words packing a ring's size, its first atom and its
// index: the words order rings as ring_before does wherever sizes or first
// atoms differ, and sort without reading the lists. For up to 256 rings
// whose sizes and atoms fit; false, with `order` unspecified, otherwise.
bool sort_rings_by_keys(const RingLists& rings, RingOrder& order) {
  constexpr size_t kIndexBits = 8;
  constexpr uint64_t kIndexMask = (uint64_t{1} << kIndexBits) - 1;
  const size_t count = rings.size();
  if (count > kIndexMask + 1) return false;
  uint64_t* const keys = order.keys().data();
  for (size_t r = 0; r < count; ++r) {
    const RingRow ring = rings[r];
    if (ring.empty() || ring.size() >= (size_t{1} << 24) || ring[0] >= (size_t{1} << 32)) return false;
    keys[r] = uint64_t{ring.size()} << 40 | uint64_t{ring[0]} << kIndexBits | r;
  }
  containers::sort_small_keys(keys, count);
  size_t* const sorted = order.rings().data();
  for (size_t k = 0; k < count; ++k) sorted[k] = static_cast<size_t>(keys[k] & kIndexMask);
  // Rings of one size through the same first atom (fused rings sharing
  // their smallest atom) are put in order by their lists.
  for (size_t k = 1; k < count; ++k) {
    if ((keys[k] >> kIndexBits) != (keys[k - 1] >> kIndexBits)) continue;
    const size_t ring = sorted[k];
    size_t j = k;
    for (; j > 0 && (keys[j - 1] >> kIndexBits) == (keys[k] >> kIndexBits) &&
           ring_before(rings[ring], rings[sorted[j - 1]]);
         --j)
      sorted[j] = sorted[j - 1];
    sorted[j] = ring;
  }
  return true;
}

void sort_rings(const RingInfo& from, RingOrder& order) {
  order.start(from.num_rings());
  if (sort_rings_by_keys(from.atom_rings, order)) return;
  const std::span<size_t> rings = order.rings();
  for (size_t r = 0; r < rings.size(); ++r) rings[r] = r;
  std::ranges::sort(rings,
                    [&](size_t a, size_t b) { return ring_before(from.atom_rings[a], from.atom_rings[b]); });
}

// Whether every row holds its rings ascending, as perception enters them.
bool rows_ascend(const MemberRows& rows) {
  for (const MemberRow row : rows) {
    for (size_t k = 1; k < row.size(); ++k) {
      if (row[k - 1] > row[k]) return false;
    }
  }
  return true;
}

// Whether ring k stands at place k of the order, for every k.
bool is_identity(std::span<const size_t> order) {
  for (size_t k = 0; k < order.size(); ++k) {
    if (order[k] != k) return false;
  }
  return true;
}

// Copies the rings of `from` into the blank record `info` in the given
// order, with the bonds they hold there (a ring's bonds are those joining
// its consecutive atoms in any record of the same graph).
void copy_rings_in_order(const RingInfo& from, std::span<const size_t> order, RingInfo& info) {
  RingLists::assign_pairs_in_order(info.atom_rings, info.bond_rings, from.atom_rings, from.bond_rings, order);
}

// Fills the blank smallest-ring record `info` with the rings of `from` in
// ring order. The membership rows are those of `from` with each ring
// renumbered to its new place, which is what entering the rings one by one
// would give, without the entering: the rows have one row per atom and bond
// of the view whenever `from` was perceived on it.
size_t store_in_ring_order(const RingGraphView& view, const RingInfo& from, RingInfo& info) {
  const size_t count = from.num_rings();
  ScratchLease<RingOrder> lease(count);
  RingOrder& order = lease.get();
  sort_rings(from, order);
  const bool rows_fit =
      from.atom_members.size() == view.atom_count && from.bond_members.size() == view.bond_count();
  if (!rows_fit) {
    start_sssr_record(view, info);
    RingInfo::RingBatch batch(info);  // indexes the copied rings on leaving scope
    copy_rings_in_order(from, order.rings(), info);
    return count;
  }
  info.initialized = true;
  info.find_type = RingFindType::Sssr;
  // A lone ring, and fused rings met smallest first, stand in ring order
  // already: their lists are copied whole.
  const std::span<const size_t> rings = order.rings();
  const bool kept_order = is_identity(rings);
  if (kept_order) {
    info.atom_rings = from.atom_rings;
    info.bond_rings = from.bond_rings;
  } else {
    copy_rings_in_order(from, rings, info);
  }
  // Rows keeping their ring numbers are copied as they are when ascending,
  // as every row of a record of one ring or none is. Otherwise they are
  // copied renumbered, even with the numbers kept, which sorts them: rows
  // restored from an archive may hold their rings in any order.
  if (kept_order && (count <= 1 || (rows_ascend(from.atom_members) && rows_ascend(from.bond_members)))) {
    info.atom_members.assign_fitted(from.atom_members);
    info.bond_members.assign_fitted(from.bond_members);
    return count;
  }
  const std::span<size_t> position = order.position();
  for (size_t k = 0; k < count; ++k) position[rings[k]] = k;
  info.atom_members.assign_renumbered(from.atom_members, position);
  info.bond_members.assign_renumbered(from.bond_members, position);
  return count;
}

// Whether `info` holds nothing, as a new record: making it blank would
// only move an empty record over it. Callers mostly hand in a new one. The
// binding names every field, so a field added to the record stops the build
// here until it is checked too: one left out would carry a molecule's rings
// into the next call.
bool holds_nothing(const RingInfo& info) {
  const auto& [initialized, find_type, lists_within_rows, atom_members, bond_members, atom_rings, bond_rings,
               atom_ring_families, bond_ring_families, relevant_cycle_count, decomposition, fused_rings,
               num_fused_bonds] = info;
  return !initialized && find_type == RingFindType::Other && !lists_within_rows && atom_members.empty() &&
         bond_members.empty() &&
         atom_rings.empty() && bond_rings.empty() && atom_ring_families.empty() && bond_ring_families.empty() &&
         !relevant_cycle_count && !decomposition && fused_rings.empty() && num_fused_bonds.empty();
}

}  // namespace

std::expected<size_t, RingFindingError> assign_sssr(const RingGraphView& view, RingInfo& info) {
  start_sssr_record(view, info);
  BV_TRY(ensure_ring_decomposition(view, info, false, false));
  ScratchLease<SssrRows> lease(0);
  SssrRows& rows = lease.get();
  rows.used = 0;
  choose_rings(*info.decomposition, rows);
  return store_chosen(view, rows, info);
}

std::expected<size_t, RingFindingError> assign_sssr_from_families(const RingGraphView& view,
                                                                  const RingInfo& families, RingInfo& info) {
  if (!holds_nothing(info)) info = RingInfo();
  info.decomposition = families.decomposition;
  if (!rings_form_the_basis(families)) return assign_sssr(view, info);
  return store_in_ring_order(view, families, info);
}

bool rings_form_the_basis(const RingInfo& families) {
  return families.initialized && families.find_type == RingFindType::SymmetrizedSssr && families.decomposition &&
         families.num_rings() == independent_cycle_count(*families.decomposition);
}

bool smallest_rings_unique(const ringdecomposer::KeptDecomposition& decomposition) {
  return decomposition.relevant_cycle_count == static_cast<double>(independent_cycle_count(decomposition));
}

std::expected<size_t, RingFindingError> assign_sssr(const RingGraphView& view, RingInfo& info,
                                                    IndexTable& rings) {
  rings.clear();
  BV_TRY(assign_sssr(view, info));
  rings = info.atom_rings.to_table();
  return rings.size();
}

std::expected<RingInfo, RingFindingError> ring_info_with_sssr(size_t atom_count,
                                                              std::span<const model::Bond> bonds,
                                                              size_t bond_count,
                                                              const model::Adjacency& adjacency) {
  RingInfo info = RingInfo::new_(RingFindType::Other, atom_count, bond_count);
  BV_TRY(assign_sssr(RingGraphView::of_molecule(atom_count, bonds, adjacency), info));
  return info;
}

std::vector<size_t> graph_edge_bonds(std::span<const model::Bond> bonds, uint32_t left_out) {
  std::vector<size_t> out;
  out.reserve(bonds.size());
  for (const model::Bond& bond : bonds) {
    if (!is_left_out(left_out, bond.order)) out.push_back(bond.id.value);
  }
  return out;
}

IndexList cycle_edges_to_atom_ring(std::span<const ringdecomposer::RingEdge> edges,
                                   std::span<const size_t> cycle) {
  IndexList ring;
  rings::rdl_state::cycle_atoms(edges, cycle, ring);
  return ring;
}

}  // namespace brevantis::rings
