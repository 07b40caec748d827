#pragma once

// What the refinement of a large keys-only run (one that compares nothing
// but the packed invariants and the records' order keys, or whose atoms
// also read no more than their own records and configurations) keeps about
// its classes so that sorting a class costs in proportion to the members
// whose records can differ from their classmates', not to the class's size.
// A chiral centre's configuration reads its neighbours' classes only by
// how they order and tie, which a split changes only for neighbours in its
// smaller parts: a centre too needs comparing only when one of its
// neighbours is there.
//
// When a class splits, the members of one part (the largest) keep their
// records relative to each other whatever else moves: two atoms with equal
// records that see the same number of neighbours in the split class see,
// unless they see the smaller parts differently, the same number in the
// largest part too. So only neighbours of the smaller parts are kept as
// pending for their classes, and a class is sorted by comparing those with
// one member that is not pending. Which classes a split touches (the classes
// next to the parts that move) follows from edge counts between classes,
// without walking the part that stays largest.
//
// Within a class the members keep the order they had when tracking began
// (every sort is stable), and ties are broken by that order: each atom keeps
// its position from then as its sequence number. A split moves only the
// members that leave and those whose places they take, so the members that
// stay may stand out of sequence; such a class is marked mixed, and put back
// in sequence where the order is read (tie breaking, the end of tracking).
//
// A class's list of the classes it has edges to is read only when the class
// splits with its largest part not first, which takes three atoms or more;
// as classes only shrink, a class of one or two atoms never has its list
// read again. Such classes keep no list, and the edge counts between two of
// them are not kept either: no list would ever ask for them. On a chain,
// whose classes end as pairs of atoms, and on molecules refined to single
// atoms, this leaves a handful of counts and list entries where every
// edge would have one.
//
// A class of one atom is final: nothing sorts it, so it takes no id, and
// edges to it are not counted; its start is its atom's position. Ids then
// go to classes of two atoms or more only, and each split that makes new
// ones splits a class at least twice their number, so a molecule of n atoms
// never has more than n / 2 ids.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "canon/canon_atom.hpp"
#include "canon/refine/class_lists.hpp"
#include "canon/refine/pair_counts.hpp"

namespace brevantis::canon {

class ClassTracker {
 public:
  // One part of a class as split: its start within the class and its length.
  struct Part {
    uint32_t start;
    uint32_t length;
  };

  // Takes the partition as it stands (each class head's size in `count`,
  // every other member's 0) with its pending atoms flagged in `pending`.
  // Both arrays are read again while tracking lasts, for the classes' sizes
  // (see `listed`): the caller keeps the heads' counts as classes split.
  void reset(const CanonGraph& graph, std::span<const uint32_t> order, const uint32_t* count,
             const uint8_t* pending) {
    const auto n = static_cast<uint32_t>(order.size());
    order_ = order.data();
    count_ = count;
    splitting_ = kNoClass;
    const uint32_t ids = n / 2 + 1;
    id_.resize(n);
    start_.assign(ids, 0);
    where_.resize(n);
    pending_next_.assign(n, kNotPending);
    pending_head_.assign(ids, kEnd);
    sequence_.resize(n);
    mixed_.assign(ids, 0);
    mixed_list_.clear();
    adjacent_.reset(ids);
    // Grown as pairs come: most pairs of classes an edge joins are pairs of
    // small classes, which are not counted.
    edges_.reset(0);
    compact_at_ = graph.neighbor_buffer.size();
    next_id_ = 0;
    uint32_t current = 0;
    for (uint32_t pos = 0; pos < n; ++pos) {
      const uint32_t x = order[pos];
      if (count[x] == 1) {
        current = kSingle;
      } else if (count[x] != 0) {
        current = new_id();
        start_[current] = pos;
      }
      id_[x] = current;
      where_[x] = pos;
      sequence_[x] = pos;
    }
    for (uint32_t x = 0; x < n; ++x) {
      if (pending[x]) mark_pending(x);
      if (id_[x] == kSingle) continue;
      for (uint32_t v : graph.neighbors(x)) add_edges(id_[x], id_[v], 1);
    }
  }

  // The part `split` gives the class's id: the first of the longest.
  static size_t largest_part(std::span<const Part> parts) {
    size_t largest = 0;
    for (size_t i = 1; i < parts.size(); ++i) {
      if (parts[i].length > parts[largest].length) largest = i;
    }
    return largest;
  }

  // The atom's class id, or `kSingle` for an atom in a class of its own.
  static constexpr uint32_t kSingle = UINT32_MAX;
  uint32_t id(uint32_t atom) const { return id_[atom]; }
  uint32_t start(uint32_t class_id) const { return start_[class_id]; }
  uint32_t class_start(uint32_t atom) const {
    const uint32_t class_id = id_[atom];
    return class_id == kSingle ? where_[atom] : start_[class_id];
  }
  uint32_t where(uint32_t atom) const { return where_[atom]; }
  void set_where(uint32_t atom, uint32_t pos) { where_[atom] = pos; }
  // The atom's position when tracking began.
  uint32_t sequence(uint32_t atom) const { return sequence_[atom]; }

  // Whether the class's members may stand out of sequence.
  bool mixed(uint32_t class_id) const { return mixed_[class_id] != 0; }
  // A class of one atom is in sequence, and takes no mark.
  void set_mixed(uint32_t class_id, bool mixed) {
    if (class_id == kSingle) return;
    if (mixed && !mixed_[class_id]) mixed_list_.push_back(class_id);
    mixed_[class_id] = mixed ? 1 : 0;
  }
  // The classes marked mixed since the last call, which are marked so no
  // more: the caller puts them in sequence.
  void take_mixed(std::vector<uint32_t>& out) {
    out.clear();
    for (uint32_t c : mixed_list_) {
      if (mixed_[c]) {
        mixed_[c] = 0;
        out.push_back(c);
      }
    }
    mixed_list_.clear();
  }

  void mark_pending(uint32_t atom) {
    if (pending_next_[atom] != kNotPending || id_[atom] == kSingle) return;
    uint32_t& head = pending_head_[id_[atom]];
    pending_next_[atom] = head;
    head = atom;
  }

  // The class's pending members, which are pending no more, in no
  // particular order. An atom is pending in the class it was in when marked;
  // one that moved since stays marked, in no list.
  void take_pending(uint32_t class_id, std::vector<uint32_t>& out) {
    out.clear();
    uint32_t x = pending_head_[class_id];
    pending_head_[class_id] = kEnd;
    while (x != kEnd) {
      const uint32_t next = pending_next_[x];
      if (id_[x] == class_id) {
        pending_next_[x] = kNotPending;
        out.push_back(x);
      }
      x = next;
    }
  }

  // The class at `offset` (id of its first member before the split) has
  // become `parts`, laid out in `members`: the largest part keeps the id,
  // the others of two atoms or more get new ones; edge counts follow, and
  // the neighbours of the smaller parts become pending. Calls `touch` with
  // the start of every class of two atoms or more next to a part other than
  // the first (the parts that moved), the largest part's through the edge
  // counts; a class of one atom it may touch or not.
  template <class Touch>
  void split(const CanonGraph& graph, uint32_t class_id, uint32_t offset, const uint32_t* members,
             std::span<const Part> parts, Touch&& touch) {
    const size_t largest = largest_part(parts);
    const uint32_t first_new = next_id_;
    // Until its list is read below, the class keeps the counts it had.
    splitting_ = class_id;
    splitting_size_ = 0;
    for (const Part& part : parts) splitting_size_ += part.length;
    for (size_t i = 0; i < parts.size(); ++i) {
      const Part part = parts[i];
      if (i == largest) {
        start_[class_id] = offset + part.start;
        continue;
      }
      if (part.length == 1) {
        // Counted as a smaller part's atom by the edges below, then single.
        id_[members[part.start]] = kNewSingle;
        continue;
      }
      const uint32_t part_id = new_id();
      start_[part_id] = offset + part.start;
      mixed_[part_id] = 0;
      for (uint32_t k = part.start; k < part.start + part.length; ++k) id_[members[k]] = part_id;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i == largest) continue;
      const Part part = parts[i];
      for (uint32_t k = part.start; k < part.start + part.length; ++k) {
        const uint32_t x = members[k];
        const uint32_t part_id = id_[x];
        for (uint32_t v : graph.neighbors(x)) {
          const uint32_t now = id_[v];
          const bool in_smaller_part = now >= first_new && now != kSingle;
          const uint32_t before = in_smaller_part || now == class_id ? class_id : now;
          add_edges(class_id, before, -1);
          add_edges(part_id, now, 1);
          // An edge between two smaller parts is counted from both ends.
          if (!in_smaller_part) {
            add_edges(before, class_id, -1);
            add_edges(now, part_id, 1);
          }
        }
      }
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i == largest || parts[i].length != 1) continue;
      id_[members[parts[i].start]] = kSingle;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i == largest) continue;
      const Part part = parts[i];
      for (uint32_t k = part.start; k < part.start + part.length; ++k) {
        for (uint32_t v : graph.neighbors(members[k])) mark_pending(v);
      }
    }
    if (largest != 0) {
      // Entries whose count fell to 0, or that came back after it did, are
      // dropped here. `touch` returns false for a start already touched,
      // which the largest part's entries are the first to be.
      adjacent_.filter(
          class_id, [&](uint32_t other) { return edge_count(class_id, other) > 0 && touch(start_[other]); });
    }
    splitting_ = kNoClass;
    if (!listed(class_id)) adjacent_.filter(class_id, [](uint32_t) { return false; });
    for (size_t i = 1; i < parts.size(); ++i) {
      if (i == largest) continue;
      const Part part = parts[i];
      for (uint32_t k = part.start; k < part.start + part.length; ++k) {
        for (uint32_t v : graph.neighbors(members[k])) {
          if (id_[v] != kSingle) touch(start_[id_[v]]);
        }
      }
    }
  }

 private:
  uint32_t edge_count(uint32_t a, uint32_t b) const { return edges_.get(std::min(a, b), std::max(a, b)); }

  // Every change is made from both ends of the edges it counts, so the
  // counts from a to b and from b to a are equal: two classes keep one, the
  // changes from the lower id's end making it; edges within a class count
  // from both their ends. A pair that takes edges again is listed at both.
  void add_edges(uint32_t a, uint32_t b, int32_t delta) {
    if (a > b || b >= kNewSingle) return;
    const bool a_listed = listed(a);
    const bool b_listed = a == b ? a_listed : listed(b);
    if (!a_listed && !b_listed) return;
    if (edges_.add(a, b, delta) == 0 && delta > 0) {
      if (adjacent_.pool_full() && adjacent_.in_use() >= compact_at_) drop_unjoined_entries();
      if (a_listed) adjacent_.push(a, b);
      if (a != b && b_listed) adjacent_.push(b, a);
    }
  }

  // Whether the class keeps a list (see the top of this file): it has
  // three atoms or more, or is the class being split, whose list its split
  // may read, and had them before.
  bool listed(uint32_t class_id) const {
    if (class_id == splitting_) return splitting_size_ > 2;
    return count_[order_[start_[class_id]]] > 2;
  }

  // The entries of pairs without edges left go from every list: `split`
  // drops them unread, and a pair that takes edges again is listed again,
  // so they may go at any time. Rather than grow the pool, they go once the
  // lists hold as many entries as the graph has edge ends, or a quarter
  // more than after the last time, so that the work stays in proportion to
  // the entries pushed.
  // The next class id. The bound of n / 2 holds (see the top of this
  // file); the rows grow past it rather than overrun.
  uint32_t new_id() {
    const uint32_t class_id = next_id_++;
    if (class_id == start_.size()) {
      start_.push_back(0);
      pending_head_.push_back(kEnd);
      mixed_.push_back(0);
      adjacent_.add_list();
    }
    return class_id;
  }

  void drop_unjoined_entries() {
    for (uint32_t c = 0; c < next_id_; ++c) {
      adjacent_.filter(c, [&](uint32_t other) { return edge_count(c, other) > 0; });
    }
    compact_at_ = std::max(compact_at_, adjacent_.in_use() + adjacent_.in_use() / 4);
  }

  std::vector<uint32_t> id_;     // class id per atom
  std::vector<uint32_t> start_;  // start of each class in the order, by id
  std::vector<uint32_t> where_;  // position of each atom in the order
  // The pending atoms of each class, as a list through their atoms: by
  // class id its first, by atom the next (kEnd after the last), or
  // kNotPending for an atom in no list.
  static constexpr uint32_t kEnd = UINT32_MAX - 1;
  static constexpr uint32_t kNotPending = UINT32_MAX;
  std::vector<uint32_t> pending_head_;
  std::vector<uint32_t> pending_next_;
  std::vector<uint32_t> sequence_;    // position of each atom when tracking began
  std::vector<uint8_t> mixed_;        // by class id
  std::vector<uint32_t> mixed_list_;  // ids marked mixed, some maybe no more
  // Classes each class has had edges to, by id; the counts say which still do.
  ClassLists adjacent_;
  PairCounts edges_;  // edges between classes a <= b, see `add_edges`
  uint32_t next_id_ = 0;
  size_t compact_at_ = 0;  // entries held from which unjoined ones go first
  // The order and the heads' counts, which give a class's size.
  const uint32_t* order_ = nullptr;
  const uint32_t* count_ = nullptr;
  // The class being split, if any, and its size before the split.
  static constexpr uint32_t kNoClass = UINT32_MAX;
  // The id of an atom made a class of its own by the split under way.
  static constexpr uint32_t kNewSingle = UINT32_MAX - 1;
  uint32_t splitting_ = kNoClass;
  uint32_t splitting_size_ = 0;
};

}  // namespace brevantis::canon
