#pragma once

// Small services the writer drivers and the traversal share: connected
// components, the "in a ring" flags that bias the walk, chiral permutation
// numbers, and the checked lookup of caller bond texts.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "rings/ring_info.hpp"
#include "model/atom.hpp"
#include "model/bond.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/writer_rows.hpp"

namespace brevantis::smiles::writer {

// 1 for the bond orders that are real edges of the graph: not hydrogen,
// dative or zero-order bonds.
inline constexpr std::array<uint8_t, 256> kGraphEdge = [] {
  using model::BondOrder;
  std::array<uint8_t, 256> t{};
  t.fill(1);
  for (BondOrder o : {BondOrder::Hydrogen, BondOrder::DativeOne, BondOrder::Dative, BondOrder::DativeLeft,
                      BondOrder::DativeRight, BondOrder::Zero}) {
    t[static_cast<uint8_t>(o)] = 0;
  }
  return t;
}();
constexpr uint8_t graph_edge(model::BondOrder order) { return kGraphEdge[static_cast<uint8_t>(order)]; }

// A bond's direction, configuration and unknown-stereo mark as one word:
// zero exactly when the bond has no direction, no configuration and no
// unknown mark, as nearly every bond has. Scans over every bond test this
// one word and read the three fields only where it is not zero.
inline uint32_t bond_stereo_marks(const model::BondValueFields& bond) {
  static_assert(model::BondDirection::None == model::BondDirection{} && model::BondStereo::None == model::BondStereo{});
  return static_cast<uint32_t>(bond.direction) | static_cast<uint32_t>(bond.stereo) << 8 |
         static_cast<uint32_t>(bond.unknown_stereo) << 16;
}

// Each component lists its atoms ascending; components are ordered by their
// lowest atom. Every bond joins, whatever its order. The lists are rows of
// one flat array, and a value kept between writes keeps its storage.
struct BridgeScratch;

class Components {
 public:
  void compute(const model::Adjacency& adjacency, size_t atom_count);
  // One component of every atom, without a search, for a caller that knows
  // the graph is connected or confirms it before the components count.
  void take_whole(size_t atom_count) { group_by_label(atom_count, 1); }
  // The same together with `cycle_bond_flags_into`, from one search, when
  // every bond is a real edge (the search then spans whole components);
  // false, with the flags set to "is a real edge" and the components
  // untouched, when some bond is not.
  bool compute_with_cycle_flags(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                                size_t atom_count, BridgeScratch& scratch, std::vector<uint8_t>& flags);
  // The same for a caller that found every bond a real edge and set every
  // flag to 1 itself.
  void compute_with_marked_cycle_flags(const model::Adjacency& adjacency, size_t atom_count,
                                       BridgeScratch& scratch, std::vector<uint8_t>& flags);

  size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  // Whether there is one component, of every atom in order.
  bool whole() const { return whole_; }
  // The atoms of component `c`. One component of every atom lists them
  // only once asked, so that a write that reads no list of a connected
  // molecule holds none.
  std::span<const size_t> operator[](size_t c) const {
    if (whole_) list_all_atoms();
    return {(whole_ ? all_atoms_.data() : atoms_.data()) + starts_[c], starts_[c + 1] - starts_[c]};
  }
  size_t size_of(size_t c) const { return starts_[c + 1] - starts_[c]; }
  // The `i`-th atom of component `c`, and whether `atom` is one of its,
  // without listing every atom.
  size_t atom_at(size_t c, size_t i) const { return whole_ ? i : atoms_[starts_[c] + i]; }
  bool holds(size_t c, size_t atom) const;

  class Iterator {
   public:
    Iterator(const Components& owner, size_t c) : owner_(&owner), c_(c) {}
    std::span<const size_t> operator*() const { return (*owner_)[c_]; }
    Iterator& operator++() {
      ++c_;
      return *this;
    }
    bool operator==(const Iterator& o) const { return c_ == o.c_; }

   private:
    const Components* owner_;
    size_t c_;
  };
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, size()}; }

 private:
  void group_by_label(size_t atom_count, size_t count);
  void list_all_atoms() const;

  std::vector<size_t> atoms_;
  std::vector<size_t> starts_;
  // One component lists every atom: its list is the start of `all_atoms_`,
  // the atom indices in order, kept and only ever extended, on first read.
  bool whole_ = false;
  mutable std::vector<size_t> all_atoms_;
  std::vector<size_t> label_;
  std::vector<size_t> stack_;
};

Components connected_components(const model::Adjacency& adjacency, size_t atom_count);

// The representative of `x` in a forest of disjoint sets (`parent[r] == r`
// at a root), halving the path on the way.
inline size_t disjoint_set_root(std::vector<size_t>& parent, size_t x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

// The bridge search's work arrays, kept between writes.
struct BridgeScratch {
  std::vector<uint32_t> disc;
  std::vector<uint32_t> low;
  // Used as an array: at most one frame per atom is live.
  struct Frame {
    uint32_t atom;
    uint32_t parent_bond;
    uint32_t next;
    uint32_t end;
  };
  std::vector<Frame> stack;
};

// One byte per bond: 1 when the bond is not a bridge of the graph of bonds
// that are real edges (hydrogen, dative and zero-order bonds are not).
std::vector<uint8_t> cycle_bond_flags(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                                      size_t atom_count);
void cycle_bond_flags_into(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                           size_t atom_count, BridgeScratch& scratch, std::vector<uint8_t>& flags);
// The same in the graph of the bonds `in_play` marks (one flag per bond).
void cycle_bond_flags_in_play_into(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                                   size_t atom_count, std::span<const uint8_t> in_play,
                                   BridgeScratch& scratch, std::vector<uint8_t>& flags);

// The flags of `cycle_bond_flags_into` read off the molecule's own ring
// record, for a molecule every bond of which is a real edge: a bond lies on
// a cycle exactly when it lies on one of the smallest rings. False, with
// `flags` untouched, when the record holds no smallest rings for
// `atom_count` atoms and `bond_count` bonds.
bool cycle_flags_from_ring_record(const rings::RingInfo* ring_info, size_t atom_count, size_t bond_count,
                                  std::vector<uint8_t>& flags);
// One bond's flag of `cycle_flags_from_ring_record`, from the record's bond
// rows, for a caller that reads the bonds in a loop of its own.
inline uint8_t ring_record_flag(const rings::MemberRows& bond_members, size_t bond) {
  return bond_members[bond].empty() ? 0 : 1;
}
// Whether `cycle_flags_from_ring_record` gives the flags for these counts.
bool ring_record_gives_cycle_flags(const rings::RingInfo* ring_info, size_t atom_count, size_t bond_count);

// Whether the smallest rings of the molecule's ring record are as many as
// a connected graph of `atom_count` atoms and `bond_count` bonds has
// independent cycles. A cycle basis of a graph with c components has
// bonds - atoms + c cycles, so this tells that the molecule is one
// component where every bond is a real edge and the record is a cycle
// basis of the graph; two bonds between the same atoms may make it miss a
// cycle, so callers confirm the answer by a walk.
bool ring_record_says_connected(const rings::RingInfo* ring_info, size_t atom_count, size_t bond_count);

// Whether `ring_info` holds the ring families the flags below read.
bool ring_bonds_from_ring_info(const rings::RingInfo* ring_info);

// The ring membership of the caller's ring families when the molecule is one
// component and has them; the bridge search otherwise.
void ring_bond_flags_into(std::span<const model::Bond> bonds, const model::Adjacency& adjacency,
                          size_t atom_count, const rings::RingInfo* ring_info, size_t component_count,
                          BridgeScratch& scratch, std::vector<uint8_t>& flags);

// The first atom of the lowest rank among canonical ranks, which are never
// negative: the first rank 0, found without comparing every rank; the first
// of the smallest where no rank is 0. Empty ranks give 0.
size_t lowest_ranked_atom(std::span<const int32_t> ranks);

// The stored non-tetrahedral permutation: the "_chiralPermutation" property,
// else the atom's field, else 0.
std::expected<int32_t, SmilesError> atom_chiral_permutation(const model::Atom& atom);

std::expected<const std::string*, SmilesError> bond_symbol_at(std::span<const std::string> symbols,
                                                              size_t bond);

}  // namespace brevantis::smiles::writer
