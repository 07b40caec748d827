#include "canon/canon_ring_counts.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>

#include "canon/refine/grow_only.hpp"
#include "ringdecomposer/kept_decomposition.hpp"
#include "rings/rings_sssr.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::canon {
namespace {

constexpr uint32_t kUnseen = UINT32_MAX;

std::expected<void, rings::RingFindingError> full_counts(valence::TopologyRef t, std::vector<uint32_t>& counts) {
  auto info = rings::ring_info_with_sssr(t.atoms.size(), t.bonds, t.bonds.size(), t.adjacency);
  if (!info) return std::unexpected(std::move(info).error());
  counts.resize(t.atoms.size());
  for (size_t a = 0; a < counts.size(); ++a) counts[a] = static_cast<uint32_t>(info->num_atom_rings(a));
  return {};
}

// The counts of blocks already searched, by the block's bonds over local
// atoms (two bytes per bond). Lent per thread: the lease drops it whole once
// it holds more than its kept bytes, and it drops itself at kEntries, so
// its size never grows with the number of molecules.
struct BlockMemo {
  static constexpr size_t kEntries = 4096;
  std::unordered_map<std::string, std::vector<uint32_t>> counts;
  std::string key;
  size_t bytes = 0;
  size_t held_bytes() const { return bytes; }
};

// Blocks of more bonds than this are searched without the memo.
constexpr size_t kMemoMaxEdges = 64;

// Adds one block's counts to `counts` (`source` lists the block's atoms in
// local order), from the memo: ring systems recur from molecule to
// molecule, and the small molecule handed to the ring search (local atoms,
// bonds in order with their direction) fully determines its answer.
std::expected<void, rings::RingFindingError> add_fused_block_counts(valence::TopologyRef t,
                                                             std::span<const uint32_t> edges,
                                                             std::span<const uint32_t> local,
                                                             std::span<const uint32_t> source,
                                                             std::vector<uint32_t>& counts) {
  ScratchLease<BlockMemo> lease(0);
  BlockMemo& m = lease.get();
  std::unordered_map<std::string, std::vector<uint32_t>>& memo = m.counts;
  std::string& key = m.key;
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
  auto info = rings::ring_info_with_sssr(atom_count, bonds, bonds.size(), adjacency);
  if (!info) return std::unexpected(std::move(info).error());
  std::vector<uint32_t> block(atom_count);
  for (size_t j = 0; j < atom_count; ++j) {
    block[j] = static_cast<uint32_t>(info->num_atom_rings(j));
    counts[source[j]] += block[j];
  }
  if (memoize) {
    if (memo.size() >= BlockMemo::kEntries) {
      memo.clear();
      m.bytes = 0;
    }
    // A node holds the key, the counts and about four words besides.
    m.bytes += key.size() + block.size() * sizeof(uint32_t) + 4 * sizeof(void*) + sizeof(memo);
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

// Buffers of the block walk, kept between molecules.
struct Scratch {
  std::vector<uint32_t> disc, low, edge_stack, vertex_stack, fused, local, source, block_start, by_block,
      fill, cycle_degree, far_ends, peel_degree, junctions, chain, chain_bonds;
  std::vector<uint8_t> bond_faces;
  std::vector<Frame> frames;
};

// Bond orders the ring search leaves out (dative and hydrogen bonds, zero
// order), as bits by code.
constexpr uint32_t kLeftOut =
    (1u << model::code(model::BondOrder::Zero)) | (1u << model::code(model::BondOrder::Hydrogen)) |
    (1u << model::code(model::BondOrder::DativeOne)) | (1u << model::code(model::BondOrder::Dative)) |
    (1u << model::code(model::BondOrder::DativeLeft)) | (1u << model::code(model::BondOrder::DativeRight));

bool left_out(model::BondOrder order) { return ((kLeftOut >> model::code(order)) & 1u) != 0; }

// Counts of ring systems whose blocks are each a polygon with chords that
// do not cross (naphthalene, indole, steroids: every atom on the outside),
// without a ring search. Such a block's smallest rings are its faces, and
// they are the only smallest set: a cycle around several faces is longer
// than each of them. So an atom counts the faces it lies on.
//
// The faces are peeled off one at a time: a chain of atoms with two cycle
// bonds left, between atoms with more, whose two ends are bonded (the chord
// closes the face), or that returns to its start (a ring joined at one
// atom). The chain's atoms and bonds go; the chord stays, now on the
// outside. What is left at the end is single cycles, one face each. Built
// back up in reverse, each face is added outside an edge of the outer
// cycle as long as no bond ends up on more than two faces; so with every
// bond on at most two faces the block is such a polygon and the peeled
// cycles are its faces. False (counts partly written) when a block cannot
// be peeled so: a bridged or cage system, a doubled bond or a loop.
bool count_by_peeling(valence::TopologyRef t, const uint8_t* flags, const uint32_t* cycle_degree, Scratch& sc,
                      uint32_t* count) {
  const size_t n = t.atoms.size();
  const size_t m = t.bonds.size();
  constexpr uint8_t kGone = 0x80;  // a peeled bond; the low bits count its faces
  sc.peel_degree.assign(cycle_degree, cycle_degree + n);
  sc.bond_faces.assign(m, 0);
  uint32_t* const degree = sc.peel_degree.data();
  uint8_t* const faces = sc.bond_faces.data();
  const auto& offset_rows = t.adjacency.offsets();
  if (offset_rows.size() < n + 1) return false;
  const model::AdjacencyOffset* const offsets = offset_rows.data();
  const model::AdjacencyEntry* const entries = t.adjacency.entries().data();
  const auto live = [&](uint32_t b) { return flags[b] != 0 && (faces[b] & kGone) == 0; };
  // One more face on bond `b`; false past two.
  const auto add_face = [&](uint32_t b) { return (++faces[b] & ~kGone) <= 2; };
  std::vector<uint32_t>& junctions = sc.junctions;
  junctions.clear();
  for (size_t a = 0; a < n; ++a) {
    if (degree[a] < 3) continue;
    // Cycle bonds to distinct atoms (an atom of two cycle bonds was checked
    // for this with the degrees).
    for (model::AdjacencyOffset x = offsets[a]; x < offsets[a + 1]; ++x) {
      if (!live(entries[x].bond.value)) continue;
      for (model::AdjacencyOffset y = x + 1; y < offsets[a + 1]; ++y) {
        if (live(entries[y].bond.value) && entries[y].neighbor.value == entries[x].neighbor.value)
          return false;
      }
    }
    junctions.push_back(static_cast<uint32_t>(a));
  }
  std::vector<uint32_t>& chain = sc.chain;
  std::vector<uint32_t>& chain_bonds = sc.chain_bonds;
  for (bool progress = true; progress;) {
    progress = false;
    for (const uint32_t u : junctions) {
      for (model::AdjacencyOffset x = offsets[u]; x < offsets[u + 1] && degree[u] >= 3; ++x) {
        const auto first = static_cast<uint32_t>(entries[x].bond.value);
        uint32_t at = static_cast<uint32_t>(entries[x].neighbor.value);
        if (!live(first) || degree[at] != 2) continue;
        chain.clear();
        chain_bonds.assign(1, first);
        uint32_t from = first;
        while (degree[at] == 2 && at != u && chain.size() < n) {
          chain.push_back(at);
          uint32_t next = UINT32_MAX;
          for (model::AdjacencyOffset y = offsets[at]; y < offsets[at + 1]; ++y) {
            const auto b = static_cast<uint32_t>(entries[y].bond.value);
            if (b != from && live(b)) {
              next = b;
              at = static_cast<uint32_t>(entries[y].neighbor.value);
              break;
            }
          }
          if (next == UINT32_MAX) return false;
          chain_bonds.push_back(next);
          from = next;
        }
        const uint32_t w = at;
        uint32_t chord = UINT32_MAX;
        if (w != u) {
          if (degree[w] < 3) return false;
          for (model::AdjacencyOffset y = offsets[u]; y < offsets[u + 1]; ++y) {
            const auto b = static_cast<uint32_t>(entries[y].bond.value);
            if (entries[y].neighbor.value == w && live(b)) chord = b;
          }
          if (chord == UINT32_MAX) continue;  // not a face yet
          if (!add_face(chord)) return false;
          --degree[u];
          --degree[w];
          ++count[w];
        } else {
          degree[u] -= 2;
        }
        for (const uint32_t b : chain_bonds) {
          if (!add_face(b)) return false;
          faces[b] |= kGone;
        }
        for (const uint32_t a : chain) {
          ++count[a];
          degree[a] = 0;
        }
        ++count[u];
        progress = true;
      }
    }
  }
  // Single cycles are left, each one face.
  for (size_t a = 0; a < n; ++a) {
    if (degree[a] != 0 && degree[a] != 2) return false;
  }
  for (size_t b = 0; b < m; ++b) {
    if (live(static_cast<uint32_t>(b)) && !add_face(static_cast<uint32_t>(b))) return false;
  }
  for (size_t a = 0; a < n; ++a) count[a] += degree[a] >> 1;
  return true;
}

// Counts of the commonest ring system past a single cycle, two rings
// sharing one bond (naphthalene, indole), next to any number of single
// cycles, from the cycle degrees alone: exactly two atoms `u` and `w` with
// three cycle bonds, joined by one of them, and the other two cycle bonds of
// `u` each leading along atoms of two cycle bonds to `w`. The smallest rings
// are then the two faces on either side of the shared bond (the cycle
// around both is longer than each), so `u` and `w` lie on two rings and
// every other atom of a cycle on one: what peeling gives. `far` holds each
// atom's far cycle atoms xor-ed, so that an atom of two cycle bonds leads on
// to the one it was not entered from. False (nothing written) for anything
// else; loops and doubled bonds are ruled out by the caller.
bool count_fused_pair(valence::TopologyRef t, const uint8_t* flags, const uint32_t* degree, const uint32_t* far,
                      uint32_t* count) {
  const size_t n = t.atoms.size();
  uint32_t ends[2] = {0, 0};
  uint32_t junctions = 0;
  for (size_t a = 0; a < n; ++a) {
    const uint32_t d = degree[a];
    if (d == 0 || d == 2) continue;
    if (d != 3 || junctions == 2) return false;
    ends[junctions++] = static_cast<uint32_t>(a);
  }
  if (junctions != 2) return false;
  const uint32_t u = ends[0];
  const uint32_t w = ends[1];
  const auto& offset_rows = t.adjacency.offsets();
  if (offset_rows.size() < n + 1) return false;
  const model::AdjacencyEntry* const entries = t.adjacency.entries().data();
  uint32_t starts[3] = {0, 0, 0};
  uint32_t cycle_bonds = 0;
  uint32_t shared = 0;
  for (model::AdjacencyOffset x = offset_rows[u]; x < offset_rows[u + 1]; ++x) {
    if (flags[entries[x].bond.value] == 0) continue;
    const auto v = static_cast<uint32_t>(entries[x].neighbor.value);
    if (cycle_bonds < 3) starts[cycle_bonds] = v;
    ++cycle_bonds;
    shared += v == w ? 1 : 0;
  }
  if (cycle_bonds != 3 || shared != 1) return false;
  for (const uint32_t start : starts) {
    if (start == w) continue;
    uint32_t from = u;
    uint32_t at = start;
    for (size_t steps = 0; degree[at] == 2 && steps < n; ++steps) {
      const uint32_t next = far[at] ^ from;
      from = at;
      at = next;
    }
    if (at != w) return false;
  }
  for (size_t a = 0; a < n; ++a) count[a] = (degree[a] + 1) >> 1;
  return true;
}

}  // namespace

std::expected<std::vector<uint32_t>, rings::RingFindingError> sssr_atom_ring_counts(valence::TopologyRef t) {
  std::vector<uint32_t> counts;
  if (auto r = sssr_atom_ring_counts_into(t, counts); !r) return std::unexpected(std::move(r).error());
  return counts;
}

namespace {

// With the cycle bonds given (`flags`): each atom's number of them into
// `sc.cycle_degree`, and the exclusive or of their far atoms, which is 0 for
// an atom whose two cycle bonds lead to one atom (a doubled bond) or that has
// a loop. An atom with two cycle bonds to two atoms lies on one cycle, whose
// block is that cycle alone; when every atom with cycle bonds is such, each
// counts 1. True where the counts are complete; otherwise they are zero
// again.
bool count_from_cycle_bonds(valence::TopologyRef t, const uint8_t* flags, Scratch& sc,
                            std::vector<uint32_t>& counts) {
  const size_t n = t.atoms.size();
  const size_t m = t.bonds.size();
  const model::Bond* const bonds = t.bonds.data();
  sc.cycle_degree.assign(n, 0);
  sc.far_ends.assign(n, 0);
  uint32_t* const degree = sc.cycle_degree.data();
  uint32_t* const far = sc.far_ends.data();
  bool loop = false;
  for (size_t b = 0; b < m; ++b) {
    if (flags[b] == 0) continue;
    const auto x = static_cast<uint32_t>(bonds[b].begin.value);
    const auto y = static_cast<uint32_t>(bonds[b].end.value);
    loop |= x == y;
    ++degree[x];
    ++degree[y];
    far[x] ^= y;
    far[y] ^= x;
  }
  bool single_cycles = true;
  bool doubled = false;  // two cycle bonds of an atom to one atom
  for (size_t a = 0; a < n; ++a) {
    single_cycles &= degree[a] == 0 || degree[a] == 2;
    doubled |= degree[a] == 2 && far[a] == 0;
  }
  single_cycles &= !doubled;
  if (single_cycles) {
    uint32_t* const count = counts.data();
    for (size_t a = 0; a < n; ++a) count[a] = degree[a] >> 1;
    return true;
  }
  if (!loop && !doubled &&
      (count_fused_pair(t, flags, degree, far, counts.data()) ||
       count_by_peeling(t, flags, degree, sc, counts.data()))) {
    return true;
  }
  counts.assign(n, 0);
  return false;
}

// What the walk over the blocks found: the number of blocks of several
// cycles, whose bonds `sc.fused` numbers from 1, or that the graph has a loop
// or a doubled edge, which leaves the counts to the full search.
struct BlockWalk {
  uint32_t fused_blocks = 0;
  bool full_search = false;
};

// Blocks (biconnected components) by a depth-first search with an explicit
// frame stack and stacks of tree vertices and edges: when a block closes its
// vertices (but the one it hangs from) and its edges are the tops of the
// stacks above the heights noted in the frame of its first vertex. A single
// cycle adds 1 to each of its atoms. With the cycle bonds given the walk
// keeps to them (the blocks of more than one bond are the same) and leaves
// out the atoms off every cycle.
// At most one frame and one stacked vertex per atom, one stacked edge per
// bond. The walk reads the buffers through plain pointers: none of them
// grows during it.
BlockWalk walk_blocks(valence::TopologyRef t, const uint8_t* flags, const uint32_t* cycle_degree, Scratch& sc,
                      std::vector<uint32_t>& counts) {
  const size_t n = t.atoms.size();
  const size_t m = t.bonds.size();
  const model::Bond* const bonds = t.bonds.data();
  sc.disc.assign(n, 0);  // 0: not reached yet
  grow_to(sc.low, n);
  grow_to(sc.frames, n);
  grow_to(sc.vertex_stack, n);
  grow_to(sc.edge_stack, m);
  uint32_t* const disc = sc.disc.data();
  uint32_t* const low = sc.low.data();
  Frame* const frames = sc.frames.data();
  uint32_t* const vertex_stack = sc.vertex_stack.data();
  uint32_t* const edge_stack = sc.edge_stack.data();
  uint32_t* const count = counts.data();
  const auto& offset_rows = t.adjacency.offsets();
  const auto* const offsets = offset_rows.data();
  const size_t rows = offset_rows.size();
  const model::AdjacencyEntry* const entries = t.adjacency.entries().data();
  const auto frame_for = [&](uint32_t atom, uint32_t parent_bond, uint32_t edge_base, uint32_t vertex_base) {
    if (atom + 1 >= rows) return Frame{atom, parent_bond, 0, 0, edge_base, vertex_base};  // no row
    return Frame{atom,
                 parent_bond,
                 static_cast<uint32_t>(offsets[atom]),
                 static_cast<uint32_t>(offsets[atom + 1]),
                 edge_base,
                 vertex_base};
  };
  std::vector<uint32_t>& fused = sc.fused;
  BlockWalk out;
  uint32_t counter = 0;
  uint32_t edge_top = 0;
  uint32_t vertex_top = 0;
  const auto skipped = [&](uint32_t b) {
    return flags != nullptr ? flags[b] == 0 : left_out(bonds[b].order);
  };
  for (size_t root = 0; root < n; ++root) {
    if (disc[root] != 0 || (cycle_degree != nullptr && cycle_degree[root] == 0)) continue;
    disc[root] = low[root] = ++counter;
    frames[0] = frame_for(static_cast<uint32_t>(root), kUnseen, 0, 0);
    size_t depth = 1;
    while (depth > 0) {
      Frame& f = frames[depth - 1];
      if (f.next < f.end) {
        const model::AdjacencyEntry e = entries[f.next++];
        const auto b = static_cast<uint32_t>(e.bond.value);
        const auto v = static_cast<uint32_t>(e.neighbor.value);
        if (b == f.parent_bond || skipped(b)) continue;
        if (disc[v] == 0) {
          frames[depth++] = frame_for(v, b, edge_top, vertex_top);
          edge_stack[edge_top++] = b;
          vertex_stack[vertex_top++] = v;
          disc[v] = low[v] = ++counter;
          continue;
        }
        if (v == f.atom || (depth >= 2 && v == frames[depth - 2].atom)) {
          out.full_search = true;
          return out;
        }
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
        for (uint32_t k = done.vertex_base; k < vertex_top; ++k) ++count[vertex_stack[k]];
        ++count[u];
      } else if (edges > vertices) {
        if (out.fused_blocks++ == 0) fused.assign(m, 0);
        for (uint32_t k = done.edge_base; k < edge_top; ++k) fused[edge_stack[k]] = out.fused_blocks;
      }
      edge_top = done.edge_base;
      vertex_top = done.vertex_base;
    }
  }
  return out;
}

// Blocks with several cycles one by one, each as its own small molecule
// whose atoms and bonds keep their relative order and bonds their
// direction: the ring search treats every block on its own, so it sees the
// block exactly as inside the whole molecule.
std::expected<void, rings::RingFindingError> count_fused_blocks(valence::TopologyRef t, uint32_t fused_blocks,
                                                                Scratch& sc, std::vector<uint32_t>& counts) {
  const size_t n = t.atoms.size();
  const size_t m = t.bonds.size();
  const std::vector<uint32_t>& fused = sc.fused;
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

// Whether the walk left a search the memo would not spare: the whole
// molecule, or fused blocks of more bonds than a memo entry holds.
bool fused_beyond_memo(const std::vector<uint32_t>& fused, const BlockWalk& blocks) {
  if (blocks.full_search) return true;
  size_t fused_bonds = 0;
  for (uint32_t block : fused) fused_bonds += block != 0 ? 1 : 0;
  return fused_bonds > kMemoMaxEdges;
}

// The working lists of `decomposes`: each graph edge's bond, where some
// bonds are no edges, and a parent per atom for counting the molecule's
// connected pieces.
struct DecomposesScratch {
  std::vector<uint32_t> edge_bonds;
  std::vector<uint32_t> parent;
};

// The number of connected pieces of the graph whose edges are the bonds
// the search counts; bonds with an end past the atoms join nothing.
size_t connected_pieces(valence::TopologyRef t, uint32_t left_out, std::vector<uint32_t>& parent) {
  const size_t n = std::max<size_t>(t.atoms.size(), 1);
  parent.resize(n);
  for (size_t a = 0; a < n; ++a) parent[a] = static_cast<uint32_t>(a);
  const auto root = [&](uint32_t a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  };
  size_t pieces = n;
  for (const model::Bond& bond : t.bonds) {
    if (rings::is_left_out(left_out, bond.order) || bond.begin.value >= n || bond.end.value >= n) continue;
    const uint32_t a = root(static_cast<uint32_t>(bond.begin.value));
    const uint32_t b = root(static_cast<uint32_t>(bond.end.value));
    if (a == b) continue;
    parent[a] = b;
    --pieces;
  }
  return pieces;
}

// Whether `d` holds the ring systems the full search would find in the
// molecule, as their smallest rings need: `d` is kept for a graph of the
// molecule's bonds less the orders the search leaves out, of as many nodes
// and edges; every edge of its ring systems is the bond of its place among
// those, joining the same atoms; and the molecule's cycle space has no more
// dimensions than those systems span, so that it has no cycle outside
// them. The systems are then the molecule's own, edge for edge, and their
// decomposition a function of them alone.
bool decomposes(const ringdecomposer::KeptDecomposition& d, valence::TopologyRef t) {
  const uint32_t left_out = rings::orders_left_out(false, false);
  const size_t n = std::max<size_t>(t.atoms.size(), 1);
  if (d.left_out_orders != left_out || d.node_count != n) return false;
  DecomposesScratch s;
  s.edge_bonds.reserve(t.bonds.size());
  for (const model::Bond& bond : t.bonds) {
    if (!rings::is_left_out(left_out, bond.order))
      s.edge_bonds.push_back(static_cast<uint32_t>(bond.id.value));
  }
  const size_t m = s.edge_bonds.size();
  if (m != d.edge_count) return false;
  size_t spanned = 0;
  for (const ringdecomposer::RingComponent& c : d.components) {
    const ringdecomposer::RingGraph& local = c.graph();
    for (size_t l = 0; l < local.edge_count(); ++l) {
      const size_t e = c.original_edges[l];
      if (e >= m || s.edge_bonds[e] >= t.bonds.size()) return false;
      const model::Bond& bond = t.bonds[s.edge_bonds[e]];
      const size_t a = c.original_nodes[local.edge(l).from];
      const size_t b = c.original_nodes[local.edge(l).to];
      if (std::min(a, b) != std::min(bond.begin.value, bond.end.value) ||
          std::max(a, b) != std::max(bond.begin.value, bond.end.value))
        return false;
    }
    spanned += local.edge_count() + 1 - local.node_count();
  }
  return m + connected_pieces(t, left_out, s.parent) == n + spanned;
}

// The full search's counts with the ring search itself taken from `d`.
std::expected<void, rings::RingFindingError> counts_from_decomposition(
    valence::TopologyRef t, const std::shared_ptr<const ringdecomposer::KeptDecomposition>& d,
    std::vector<uint32_t>& counts) {
  rings::RingInfo info;
  info.decomposition = d;
  if (auto r = rings::assign_sssr(rings::RingGraphView::of_molecule(t.atoms.size(), t.bonds, t.adjacency), info);
      !r) {
    return std::unexpected(std::move(r).error());
  }
  counts.assign(t.atoms.size(), 0);
  for (size_t a = 0; a < counts.size(); ++a) counts[a] = static_cast<uint32_t>(info.num_atom_rings(a));
  return {};
}

// Whether `known` holds the one smallest set of this graph's rings: the
// symmetrized set holding as many rings as the cycle space has dimensions,
// or a smallest set perceived on a graph that has only one (its relevant
// cycles are no more than that).
bool holds_unique_ring_set(const rings::RingInfo& known) {
  if (rings::rings_form_the_basis(known)) return true;
  return known.initialized && known.find_type == rings::RingFindType::Sssr && known.decomposition &&
         rings::smallest_rings_unique(*known.decomposition);
}

// Whether the counts can be read off `known`: its rings are the only
// smallest set of this graph (`holds_unique_ring_set`). Every smallest set
// is then that one, whatever the search that finds it.
bool unique_ring_set_serves(valence::TopologyRef t, const rings::RingInfo& known) {
  return holds_unique_ring_set(known) && known.atom_members.size() == t.atoms.size() &&
         decomposes(*known.decomposition, t);
}

}  // namespace

std::expected<void, rings::RingFindingError> sssr_atom_ring_counts_into(valence::TopologyRef t,
                                                                 std::vector<uint32_t>& counts,
                                                                 std::span<const uint8_t> cycle_bonds,
                                                                 const rings::RingInfo* known,
                                                                 const rings::RingInfo** serving) {
  const size_t n = t.atoms.size();
  if (serving != nullptr) *serving = nullptr;
  if (known != nullptr && unique_ring_set_serves(t, *known)) {
    if (serving != nullptr) {
      *serving = known;
      return {};
    }
    counts.resize(n);
    uint32_t* const count = counts.data();
    for (size_t a = 0; a < n; ++a) count[a] = static_cast<uint32_t>(known->num_atom_rings(a));
    return {};
  }
  counts.assign(n, 0);
  ScratchLease<Scratch> lease(n);
  Scratch& sc = lease.get();
  const uint8_t* const flags = cycle_bonds.size() == t.bonds.size() ? cycle_bonds.data() : nullptr;
  if (flags != nullptr && count_from_cycle_bonds(t, flags, sc, counts)) return {};
  const uint32_t* const cycle_degree = flags != nullptr ? sc.cycle_degree.data() : nullptr;
  const BlockWalk blocks = walk_blocks(t, flags, cycle_degree, sc, counts);
  if (blocks.full_search || blocks.fused_blocks != 0) {
    if (known != nullptr && known->decomposition && fused_beyond_memo(sc.fused, blocks) &&
        decomposes(*known->decomposition, t)) {
      return counts_from_decomposition(t, known->decomposition, counts);
    }
  }
  if (blocks.full_search) return full_counts(t, counts);
  if (blocks.fused_blocks == 0) return {};
  return count_fused_blocks(t, blocks.fused_blocks, sc, counts);
}

}  // namespace brevantis::canon
