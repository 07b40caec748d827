#include "smiles/write/writer_helpers.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "model/properties/property_numeric.hpp"
#include "paths/components.hpp"
#include "smiles/write/writer_props.hpp"

namespace brevantis::smiles::writer {

void Components::compute(const model::Adjacency& adjacency, size_t atom_count) {
  group_by_label(atom_count, paths::label_components(adjacency, atom_count, label_, stack_));
}

void Components::group_by_label(size_t atom_count, size_t count) {
  whole_ = count == 1;
  if (whole_) {
    starts_.resize(2);
    starts_[0] = 0;
    starts_[1] = atom_count;
    return;
  }
  // Counting sort by label keeps each component's atoms ascending.
  starts_.assign(count + 1, 0);
  for (size_t a = 0; a < atom_count; ++a) ++starts_[label_[a] + 1];
  for (size_t c = 0; c < count; ++c) starts_[c + 1] += starts_[c];
  atoms_.resize(atom_count);
  stack_.assign(starts_.begin(), starts_.end() - 1);  // next free slot of each component
  for (size_t a = 0; a < atom_count; ++a) atoms_[stack_[label_[a]]++] = a;
}

void Components::list_all_atoms() const {
  const size_t atom_count = starts_[1];
  if (all_atoms_.size() >= atom_count) return;
  all_atoms_.reserve(atom_count);
  for (size_t a = all_atoms_.size(); a < atom_count; ++a) all_atoms_.push_back(a);
}

bool Components::holds(size_t c, size_t atom) const {
  if (whole_) return atom < starts_[1];
  const auto first = atoms_.begin() + static_cast<std::ptrdiff_t>(starts_[c]);
  const auto last = atoms_.begin() + static_cast<std::ptrdiff_t>(starts_[c + 1]);
  return std::binary_search(first, last, atom);
}

Components connected_components(const model::Adjacency& adjacency, size_t atom_count) {
  Components c;
  c.compute(adjacency, atom_count);
  return c;
}

namespace {

// Sets `flags` to "is a real edge" and tells whether every bond is one.
bool mark_graph_edges(std::span<const model::Bond> bonds, std::vector<uint8_t>& flags) {
  flags.resize(bonds.size());
  uint8_t all = 1;
  for (size_t b = 0; b < bonds.size(); ++b) {
    const uint8_t edge = graph_edge(bonds[b].order);
    flags[b] = edge;
    all &= edge;
  }
  return all != 0;
}

// The bridge search over the bonds `flags` marks as real edges, clearing
// the flags of bridges. With `kLabel`, each atom gets in `label` the number
// of the search tree it lies in (trees are started from ascending atoms);
// returns the number of trees.
template <bool kLabel>
size_t clear_bridges(const model::Adjacency& adjacency, size_t atom_count, BridgeScratch& scratch,
                     std::vector<uint8_t>& flags, size_t* label) {
  constexpr uint32_t kNone = UINT32_MAX;
  scratch.disc.assign(atom_count, kNone);
  scratch.low.resize(atom_count);
  if (scratch.stack.size() < atom_count) scratch.stack.resize(atom_count);
  uint32_t* const disc = scratch.disc.data();
  uint32_t* const low = scratch.low.data();
  const model::AdjacencyOffset* const offsets = adjacency.offsets().data();
  const size_t row_count = adjacency.offsets().size() - 1;
  const model::AdjacencyEntry* const entries = adjacency.entries().data();
  uint8_t* const edge = flags.data();
  // An explicit stack in place of the recursive bridge search: each frame is
  // an atom, the bond it was entered by and its adjacency entries left to
  // look at.
  using Frame = BridgeScratch::Frame;
  Frame* const stack = scratch.stack.data();
  auto frame = [&](size_t atom, uint32_t parent_bond) -> Frame {
    if (atom >= row_count) return {static_cast<uint32_t>(atom), parent_bond, 0, 0};
    return {static_cast<uint32_t>(atom), parent_bond, static_cast<uint32_t>(offsets[atom]),
            static_cast<uint32_t>(offsets[atom + 1])};
  };
  uint32_t counter = 0;
  size_t trees = 0;
  for (size_t root = 0; root < atom_count; ++root) {
    if (disc[root] != kNone) continue;
    disc[root] = low[root] = counter++;
    if constexpr (kLabel) label[root] = trees;
    size_t depth = 0;
    stack[depth++] = frame(root, kNone);
    while (depth != 0) {
      // The top atom's entries are read in one run up to the next atom to
      // enter; its low value is kept in a local meanwhile.
      Frame& f = stack[depth - 1];
      const uint32_t atom = f.atom;
      const uint32_t parent_bond = f.parent_bond;
      uint32_t lowest = low[atom];
      uint32_t k = f.next;
      for (; k < f.end; ++k) {
        const model::AdjacencyEntry& e = entries[k];
        const auto b = static_cast<uint32_t>(e.bond.value);
        const auto v = static_cast<uint32_t>(e.neighbor.value);
        if (b == parent_bond || edge[b] == 0) continue;
        if (disc[v] == kNone) break;
        lowest = std::min(lowest, disc[v]);
      }
      low[atom] = lowest;
      if (k < f.end) {
        f.next = k + 1;
        const model::AdjacencyEntry& e = entries[k];
        const size_t v = e.neighbor.value;
        disc[v] = low[v] = counter++;
        if constexpr (kLabel) label[v] = trees;
        stack[depth++] = frame(v, static_cast<uint32_t>(e.bond.value));
        continue;
      }
      if (--depth != 0) {
        const uint32_t u = stack[depth - 1].atom;
        low[u] = std::min(low[u], lowest);
        if (lowest > disc[u]) edge[parent_bond] = 0;
      }
    }
    ++trees;
  }
  return trees;
}

}  // namespace

void cycle_bond_flags_into(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                           size_t atom_count, BridgeScratch& scratch, std::vector<uint8_t>& flags) {
  mark_graph_edges(bonds, flags);
  clear_bridges<false>(adjacency, atom_count, scratch, flags, nullptr);
}

void cycle_bond_flags_in_play_into(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                                   size_t atom_count, std::span<const uint8_t> in_play,
                                   BridgeScratch& scratch, std::vector<uint8_t>& flags) {
  mark_graph_edges(bonds, flags);
  for (size_t b = 0; b < flags.size(); ++b) {
    flags[b] &= static_cast<uint8_t>(b < in_play.size() && in_play[b] != 0);
  }
  clear_bridges<false>(adjacency, atom_count, scratch, flags, nullptr);
}

bool Components::compute_with_cycle_flags(std::span<const model::Bond> bonds,
                                          const model::Adjacency& adjacency, size_t atom_count,
                                          BridgeScratch& scratch, std::vector<uint8_t>& flags) {
  if (!mark_graph_edges(bonds, flags)) return false;
  compute_with_marked_cycle_flags(adjacency, atom_count, scratch, flags);
  return true;
}

void Components::compute_with_marked_cycle_flags(const model::Adjacency& adjacency, size_t atom_count,
                                                 BridgeScratch& scratch, std::vector<uint8_t>& flags) {
  label_.resize(atom_count);
  group_by_label(atom_count, clear_bridges<true>(adjacency, atom_count, scratch, flags, label_.data()));
}

std::vector<uint8_t> cycle_bond_flags(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                                      size_t atom_count) {
  BridgeScratch scratch;
  std::vector<uint8_t> flags;
  cycle_bond_flags_into(bonds, adjacency, atom_count, scratch, flags);
  return flags;
}

namespace {

// A smallest-ring record of a graph with these counts; the writer's callers
// hand over only the record of the graph they write.
bool fits_smallest_ring_record(const rings::RingInfo* ring_info, size_t atom_count, size_t bond_count) {
  return ring_info != nullptr && ring_info->initialized && ring_info->find_type == rings::RingFindType::Sssr &&
         ring_info->atom_members.size() == atom_count && ring_info->bond_members.size() == bond_count;
}

// Per bond, whether the record has it in a ring; every bond has a row there.
// Gathered eight at a time in a local group: a store to a byte of `flags` may
// alias the record, and would have its rows read again after each flag.
void ring_member_flags(const rings::MemberRows& members, size_t bond_count, uint8_t* flags) {
  size_t b = 0;
  for (; b + 8 <= bond_count; b += 8) {
    uint8_t group[8];
    for (size_t k = 0; k < 8; ++k) group[k] = ring_record_flag(members, b + k);
    std::memcpy(flags + b, group, sizeof group);
  }
  for (; b < bond_count; ++b) flags[b] = ring_record_flag(members, b);
}

}  // namespace

size_t lowest_ranked_atom(std::span<const int32_t> ranks) {
  const auto zero = std::find(ranks.begin(), ranks.end(), 0);
  if (zero != ranks.end())
    return static_cast<size_t>(zero - ranks.begin());
  if (ranks.empty()) return 0;
  return static_cast<size_t>(std::min_element(ranks.begin(), ranks.end()) - ranks.begin());
}

bool cycle_flags_from_ring_record(const rings::RingInfo* ring_info, size_t atom_count, size_t bond_count,
                                  std::vector<uint8_t>& flags) {
  if (!fits_smallest_ring_record(ring_info, atom_count, bond_count)) return false;
  flags.resize(bond_count);
  ring_member_flags(ring_info->bond_members, bond_count, flags.data());
  return true;
}

bool ring_record_gives_cycle_flags(const rings::RingInfo* ring_info, size_t atom_count, size_t bond_count) {
  return fits_smallest_ring_record(ring_info, atom_count, bond_count);
}

bool ring_record_says_connected(const rings::RingInfo* ring_info, size_t atom_count, size_t bond_count) {
  return fits_smallest_ring_record(ring_info, atom_count, bond_count) && atom_count != 0 && ring_info->num_rings() + atom_count == bond_count + 1;
}

bool ring_bonds_from_ring_info(const rings::RingInfo* ring_info) {
  return ring_info != nullptr && ring_info->initialized &&
         ring_info->find_type == rings::RingFindType::SymmetrizedSssr;
}

void ring_bond_flags_into(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                          size_t atom_count, const rings::RingInfo* ring_info, size_t component_count,
                          BridgeScratch& scratch, std::vector<uint8_t>& flags) {
  if (component_count == 1 && ring_bonds_from_ring_info(ring_info)) {
    flags.assign(bonds.size(), 0);
    for (size_t b = 0; b < bonds.size(); ++b) flags[b] = ring_info->num_bond_rings(b) > 0 ? 1 : 0;
    return;
  }
  cycle_bond_flags_into(bonds, adjacency, atom_count, scratch, flags);
}

std::expected<int32_t, SmilesError> atom_chiral_permutation(const model::Atom& atom) {
  if (const model::properties::PropertyValue* v = atom.properties.props.get("_chiralPermutation")) {
    auto read = model::properties::property_numeric::as_i32(*v);
    if (!read) return std::unexpected(SmilesError::WriterInt{std::move(read).error()});
    return *read;
  }
  if (atom.properties.rare().chiral_permutation) {
    auto read = model::properties::property_numeric::as_i32(
        model::properties::PropertyValue::from_uint(*atom.properties.rare().chiral_permutation));
    if (!read) return std::unexpected(SmilesError::WriterInt{std::move(read).error()});
    return *read;
  }
  return 0;
}

std::expected<const std::string*, SmilesError> bond_symbol_at(std::span<const std::string> symbols,
                                                              size_t bond) {
  if (bond >= symbols.size()) {
    return std::unexpected(SmilesError::TraversalStateIndex{"bondSymbols", bond, symbols.size()});
  }
  return &symbols[bond];
}

}  // namespace brevantis::smiles::writer
