#include "core/canon_ring_counts.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>

#include "core/rings_sssr.hpp"

namespace brevantis::core::rings {
namespace {

constexpr uint32_t kUnseen = UINT32_MAX;

std::expected<void, RingFindingError> full_counts(valence::TopologyRef t, std::vector<uint32_t>& counts) {
  auto info = ring_info_with_sssr(t.atoms.size(), t.bonds, t.bonds.size(), t.adjacency);
  if (!info) return std::unexpected(std::move(info).error());
  counts.resize(t.atoms.size());
  for (size_t a = 0; a < counts.size(); ++a) counts[a] = static_cast<uint32_t>(info->num_atom_rings(a));
  return {};
}

// Adds one block's counts to `counts` (`source` lists the block's atoms in
// local order), from a small per-thread memo: ring systems recur from
// molecule to molecule, and the small molecule handed to the ring search
// (local atoms, bonds in order with their direction) fully determines its
// answer. The memo is dropped whole when it fills, so its size never grows
// with the number of molecules.
std::expected<void, RingFindingError> add_fused_block_counts(valence::TopologyRef t,
                                                             std::span<const uint32_t> edges,
                                                             std::span<const uint32_t> local,
                                                             std::span<const uint32_t> source,
                                                             std::vector<uint32_t>& counts) {
  constexpr size_t kMemoEntries = 4096;
  constexpr size_t kMemoMaxEdges = 64;
  thread_local std::unordered_map<std::string, std::vector<uint32_t>> memo;
  thread_local std::string key;
  const size_t atom_count = source.size();
  const bool memoize = edges.size() <= kMemoMaxEdges && atom_count < 256;
  if (memoize) {
    key.clear();
    for (uint32_t b : edges) {
      key.push_back(static_cast<char>(local[t.bonds[b].begin.value]));
      key.push_back(static_cast<char>(local[t.bonds[b].end.value]));
    }
    if (auto it = memo.find(key); it != memo.end()) {
      for (size_t j = 0; j < atom_count; ++j) counts[source[j]] += it->second[j];
      return {};
    }
  }
  std::vector<model::Bond> bonds;
  bonds.reserve(edges.size());
  for (uint32_t b : edges) {
    const model::Bond& from = t.bonds[b];
    bonds.push_back(model::Bond::new_(BondId(static_cast<uint32_t>(bonds.size())),
                                      AtomId(local[from.begin.value]), AtomId(local[from.end.value]),
                                      model::BondOrder::Single));
  }
  const model::Adjacency adjacency = model::Adjacency::build_valid(atom_count, bonds);
  auto info = ring_info_with_sssr(atom_count, bonds, bonds.size(), adjacency);
  if (!info) return std::unexpected(std::move(info).error());
  std::vector<uint32_t> block(atom_count);
  for (size_t j = 0; j < atom_count; ++j) {
    block[j] = static_cast<uint32_t>(info->num_atom_rings(j));
    counts[source[j]] += block[j];
  }
  if (memoize) {
    if (memo.size() >= kMemoEntries) memo.clear();
    memo.emplace(key, std::move(block));
  }
  return {};
}

struct Frame {
  uint32_t atom;
  uint32_t parent_bond;
  uint32_t next;  // the atom's next and end adjacency entries
  uint32_t end;
  uint32_t edge_base;    // edge stack height before the tree edge into the atom
  uint32_t vertex_base;  // vertex stack height before the atom
};

// Buffers of the block walk, kept per thread between molecules; those grown
// for a very large molecule are released after it.
struct Scratch {
  std::vector<uint32_t> disc, low, edge_stack, vertex_stack, fused, local, source, block_start, by_block,
      fill;
  std::vector<Frame> frames;
};

// Bond orders the ring search leaves out (dative and hydrogen bonds, zero
// order), as bits by code.
constexpr uint32_t kLeftOut =
    (1u << model::code(model::BondOrder::Zero)) | (1u << model::code(model::BondOrder::Hydrogen)) |
    (1u << model::code(model::BondOrder::DativeOne)) | (1u << model::code(model::BondOrder::Dative)) |
    (1u << model::code(model::BondOrder::DativeLeft)) | (1u << model::code(model::BondOrder::DativeRight));

bool left_out(model::BondOrder order) { return ((kLeftOut >> model::code(order)) & 1u) != 0; }

template <class T>
void grow_to(std::vector<T>& v, size_t size) {
  if (v.size() < size) v.resize(size);
}

struct ScratchUse {
  static constexpr size_t kKeptAtoms = 1 << 16;
  explicit ScratchUse(size_t atom_count) : scratch(slot()), atom_count(atom_count) {}
  ScratchUse(const ScratchUse&) = delete;
  ScratchUse& operator=(const ScratchUse&) = delete;
  ~ScratchUse() {
    if (atom_count > kKeptAtoms) scratch = Scratch{};
  }
  static Scratch& slot() {
    thread_local Scratch s;
    return s;
  }
  Scratch& scratch;
  size_t atom_count;
};

}  // namespace

std::expected<std::vector<uint32_t>, RingFindingError> sssr_atom_ring_counts(valence::TopologyRef t) {
  std::vector<uint32_t> counts;
  if (auto r = sssr_atom_ring_counts_into(t, counts); !r) return std::unexpected(std::move(r).error());
  return counts;
}

std::expected<void, RingFindingError> sssr_atom_ring_counts_into(valence::TopologyRef t,
                                                                 std::vector<uint32_t>& counts) {
  const size_t n = t.atoms.size();
  const size_t m = t.bonds.size();
  counts.assign(n, 0);
  ScratchUse use(n);
  Scratch& sc = use.scratch;
  // Blocks (biconnected components) by a depth-first search with an explicit
  // frame stack and stacks of tree vertices and edges: when a block closes
  // its vertices (but the one it hangs from) and its edges are the tops of
  // the stacks above the heights noted in the frame of its first vertex. A
  // ring graph with a loop or a doubled edge is left to the full search,
  // which decides what to make of it.
  std::vector<uint32_t>& disc = sc.disc;  // 0: not reached yet
  disc.assign(n, 0);
  std::vector<uint32_t>& low = sc.low;
  std::vector<uint32_t>& edge_stack = sc.edge_stack;
  std::vector<uint32_t>& vertex_stack = sc.vertex_stack;
  std::vector<uint32_t>& fused = sc.fused;  // 1-based block of an edge in a block of several cycles
  std::vector<Frame>& frames = sc.frames;
  // At most one frame and one stacked vertex per atom, one stacked edge per bond.
  grow_to(low, n);
  grow_to(frames, n);
  grow_to(vertex_stack, n);
  grow_to(edge_stack, m);
  uint32_t fused_blocks = 0;
  uint32_t counter = 0;
  const auto& offsets = t.adjacency.offsets();
  const auto& entries = t.adjacency.entries();
  const auto row_of = [&](uint32_t atom) -> std::pair<uint32_t, uint32_t> {
    if (atom + 1 >= offsets.size()) return {0, 0};  // no row
    return {static_cast<uint32_t>(offsets[atom]), static_cast<uint32_t>(offsets[atom + 1])};
  };
  uint32_t edge_top = 0;
  uint32_t vertex_top = 0;
  for (size_t root = 0; root < n; ++root) {
    if (disc[root] != 0) continue;
    disc[root] = low[root] = ++counter;
    const auto [first, last] = row_of(static_cast<uint32_t>(root));
    frames[0] = Frame{static_cast<uint32_t>(root), kUnseen, first, last, 0, 0};
    size_t depth = 1;
    while (depth > 0) {
      Frame& f = frames[depth - 1];
      if (f.next < f.end) {
        const model::AdjacencyEntry e = entries[f.next++];
        const auto b = static_cast<uint32_t>(e.bond.value);
        const auto v = static_cast<uint32_t>(e.neighbor.value);
        if (b == f.parent_bond || left_out(t.bonds[b].order)) continue;
        if (disc[v] == 0) {
          const auto [vfirst, vlast] = row_of(v);
          frames[depth++] = Frame{v, b, vfirst, vlast, edge_top, vertex_top};
          edge_stack[edge_top++] = b;
          vertex_stack[vertex_top++] = v;
          disc[v] = low[v] = ++counter;
          continue;
        }
        if (v == f.atom || (depth >= 2 && v == frames[depth - 2].atom)) return full_counts(t, counts);
        if (disc[v] < disc[f.atom]) {
          edge_stack[edge_top++] = b;
          low[f.atom] = std::min(low[f.atom], disc[v]);
        }
        continue;
      }
      const Frame done = f;
      if (--depth == 0) break;
      const uint32_t u = frames[depth - 1].atom;
      low[u] = std::min(low[u], low[done.atom]);
      if (low[done.atom] < disc[u]) continue;
      // `u` closes a block: a bridge (one edge, two vertices), a single cycle
      // (as many edges as vertices) or a block of several cycles.
      const uint32_t edges = edge_top - done.edge_base;
      const uint32_t vertices = vertex_top - done.vertex_base + 1;
      if (edges == vertices) {
        for (uint32_t k = done.vertex_base; k < vertex_top; ++k) ++counts[vertex_stack[k]];
        ++counts[u];
      } else if (edges > vertices) {
        if (fused_blocks++ == 0) fused.assign(m, 0);
        for (uint32_t k = done.edge_base; k < edge_top; ++k) fused[edge_stack[k]] = fused_blocks;
      }
      edge_top = done.edge_base;
      vertex_top = done.vertex_base;
    }
  }
  if (fused_blocks == 0) return {};

  // Blocks with several cycles one by one, each as its own small molecule
  // whose atoms and bonds keep their relative order and bonds their
  // direction: the ring search treats every block on its own, so it sees the
  // block exactly as inside the whole molecule.
  std::vector<uint32_t>& local = sc.local;
  local.assign(n, kUnseen);
  std::vector<uint32_t>& source = sc.source;
  // Edges grouped by block, ascending within each block.
  std::vector<uint32_t>& block_start = sc.block_start;
  block_start.assign(fused_blocks + 2, 0);
  for (size_t b = 0; b < m; ++b) ++block_start[fused[b] + 1];
  for (size_t k = 1; k < block_start.size(); ++k) block_start[k] += block_start[k - 1];
  std::vector<uint32_t>& by_block = sc.by_block;
  by_block.resize(m);
  std::vector<uint32_t>& fill = sc.fill;
  fill.assign(block_start.begin(), block_start.end() - 1);
  for (size_t b = 0; b < m; ++b) by_block[fill[fused[b]]++] = static_cast<uint32_t>(b);
  for (uint32_t id = 1; id <= fused_blocks; ++id) {
    const std::span<const uint32_t> block_edges(by_block.data() + block_start[id],
                                                block_start[id + 1] - block_start[id]);
    source.clear();
    for (uint32_t b : block_edges) {
      for (size_t x : {t.bonds[b].begin.value, t.bonds[b].end.value}) {
        if (local[x] == kUnseen) {
          local[x] = 0;
          source.push_back(static_cast<uint32_t>(x));
        }
      }
    }
    std::sort(source.begin(), source.end());
    for (size_t j = 0; j < source.size(); ++j) local[source[j]] = static_cast<uint32_t>(j);
    if (auto r = add_fused_block_counts(t, block_edges, local, source, counts); !r) {
      return std::unexpected(std::move(r).error());
    }
    for (uint32_t a : source) local[a] = kUnseen;
  }
  return {};
}

}  // namespace brevantis::core::rings
