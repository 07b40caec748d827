#pragma once

// Lists of 32-bit values, one per class id, kept in one pool of nodes: a
// list costs one word however much it holds, where a vector per class
// costs its header and an allocation of its own. Nodes a list gives up are
// reused by the next values pushed, so the pool holds no more nodes than the
// lists ever held at once. The pool grows by blocks, never moved, so that
// it holds no more than a block beyond its nodes, even while it grows.
// A list is a set to its readers: values come back newest first.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace brevantis::canon {

class ClassLists {
 public:
  // `lists` empty lists, keeping the storage.
  void reset(uint32_t lists) {
    head_.assign(lists, kEnd);
    nodes_.clear();
    free_ = kEnd;
    in_use_ = 0;
  }

  // One more empty list.
  void add_list() { head_.push_back(kEnd); }

  // Values held in all lists.
  size_t in_use() const { return in_use_; }
  // Whether the next push grows the pool.
  bool pool_full() const { return free_ == kEnd; }

  // Adds `value` to the list.
  void push(uint32_t list, uint32_t value) {
    uint32_t node = free_;
    if (node != kEnd) {
      free_ = nodes_[node].next;
      nodes_[node] = {value, head_[list]};
    } else {
      node = static_cast<uint32_t>(nodes_.size());
      nodes_.push_back({value, head_[list]});
    }
    head_[list] = node;
    ++in_use_;
  }

  // Calls `keep(value)` on the list's values and keeps those it returns
  // true for.
  template <class Keep>
  void filter(uint32_t list, Keep&& keep) {
    uint32_t* link = &head_[list];
    for (uint32_t node = *link; node != kEnd;) {
      const uint32_t next = nodes_[node].next;
      if (keep(nodes_[node].value)) {
        *link = node;
        link = &nodes_[node].next;
      } else {
        release(node);
      }
      node = next;
    }
    *link = kEnd;
  }

  // Calls `visit(value)` on the list's values and empties it.
  template <class Visit>
  void drain(uint32_t list, Visit&& visit) {
    filter(list, [&](uint32_t value) {
      visit(value);
      return false;
    });
  }

 private:
  static constexpr uint32_t kEnd = UINT32_MAX;

  struct Node {
    uint32_t value;
    uint32_t next;
  };

  void release(uint32_t node) {
    nodes_[node].next = free_;
    free_ = node;
    --in_use_;
  }

  std::vector<uint32_t> head_;  // newest node of each list
  std::deque<Node> nodes_;
  uint32_t free_ = kEnd;  // nodes given up, linked through `next`
  size_t in_use_ = 0;
};

}  // namespace brevantis::canon
