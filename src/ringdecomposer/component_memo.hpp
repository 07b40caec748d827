#pragma once

// Everything the decomposer computes for a cyclic biconnected component is a
// function of the component's local graph alone: its node count and its edges
// (local endpoints) in insertion order. Molecules repeat the same few ring
// systems over and over, numbered the same way locally, so the results are
// kept per thread, keyed by that graph, and shared on the next sighting
// instead of being searched for again. Only small components are kept, and
// the memo is emptied once it holds too many, so that memory stays bounded.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <vector>

#include "ringdecomposer/decomposition.hpp"

namespace brevantis::ringdecomposer {

class ComponentMemo {
 public:
  // A component's results in its local numbering: the shared core, and the
  // unique ring families over local node and edge ids.
  struct Entry {
    std::shared_ptr<const ComponentCore> core;
    std::vector<RingFamily> families;
    // The one family holds every node and edge (a lone ring): its nodes and
    // edges in the input graph are the component's own, in their order.
    bool whole = false;
    double relevant_cycles = 0.0;
    // The relevant cycles, family by family, each as the ring of its local
    // nodes (`cycle_nodes[cycle_starts[i] .. cycle_starts[i + 1]]`), starting
    // at its smallest local node and running towards the smaller of that
    // node's two ring neighbours, and the
    // local edges joining them (`cycle_edges`, same rows: edge k joins nodes
    // k and k + 1, the last closes the ring); listed by the first reader that
    // walks them, which sets `cycles_listed`.
    bool cycles_listed = false;
    std::vector<uint32_t> cycle_starts;
    std::vector<uint32_t> cycle_nodes;
    std::vector<uint32_t> cycle_edges;
  };

  // Components above these sizes are computed every time.
  static constexpr size_t kMaxNodes = 32;
  static constexpr size_t kMaxEdges = 48;
  static_assert(kMaxEdges <= UINT8_MAX, "memo keys hold local numbers in bytes");
  // The memo is emptied before it would hold more entries or more bytes
  // (estimated) than this. A varied screening set brings thousands of ring
  // systems, and many come back after the first few thousand: a memo
  // emptied sooner searches those again. An entry takes about its estimate
  // (a few kilobytes for a drug-sized system).
  static constexpr size_t kMaxEntries = 4096;
  static constexpr size_t kMaxBytes = size_t{8} << 20;

  static bool fits(size_t nodes, size_t edges) { return nodes <= kMaxNodes && edges <= kMaxEdges; }

  // A key: the local graph's node count, then (low, high) per edge, a byte
  // each: a kept component has at most kMaxEdges edges, hence fewer nodes,
  // so every number fits. The bytes fill whole words, the last one padded
  // with zeros, so that a short key hashes and compares a word at a time
  // without a library call.
  struct Key {
    static constexpr size_t kWords = (1 + 2 * kMaxEdges + 7) / 8;
    uint64_t words[kWords];
    // In bytes; 0 for a component not kept.
    size_t size = 0;
    // Sets the size and zeroes the word holding the last byte, for the
    // caller to write the bytes next.
    uint8_t* start(size_t bytes) {
      size = bytes;
      if (bytes != 0) words[(bytes - 1) / 8] = 0;
      return reinterpret_cast<uint8_t*>(words);
    }
    size_t word_count() const { return (size + 7) / 8; }
  };

  Entry* find(const Key& key) const {
    if (slots_.empty()) return nullptr;
    const size_t hash = hash_of(key);
    for (size_t i = hash & kSlotMask;; i = (i + 1) & kSlotMask) {
      const Slot& slot = slots_[i];
      if (slot.node == nullptr) return nullptr;
      if (slot.hash == hash && slot.node->holds(key)) return &slot.node->entry;
    }
  }

  // Keeps the entry and gives it; `emptied` tells whether every earlier
  // entry was let go to make room.
  Entry* insert(const Key& key, Entry entry, bool& emptied) {
    const size_t nodes = entry.core->graph.node_count();
    const size_t bytes = 256 + 16 * key.size + 13 * nodes * nodes + 96 * entry.core->graph.edge_count();
    emptied = nodes_.size() >= kMaxEntries || bytes_ + bytes > kMaxBytes;
    if (emptied) {
      nodes_.clear();
      std::fill(slots_.begin(), slots_.end(), Slot{});
      bytes_ = 0;
    }
    bytes_ += bytes;
    if (slots_.empty()) slots_.resize(kSlots);
    const size_t hash = hash_of(key);
    size_t i = hash & kSlotMask;
    for (; slots_[i].node != nullptr; i = (i + 1) & kSlotMask) {
      if (slots_[i].hash == hash && slots_[i].node->holds(key)) return &slots_[i].node->entry;
    }
    nodes_.push_back(std::make_unique<Node>(
        Node{std::vector<uint64_t>(key.words, key.words + key.word_count()), key.size, std::move(entry)}));
    slots_[i] = Slot{hash, nodes_.back().get()};
    return &nodes_.back()->entry;
  }

 private:
  // Keys are short runs of small numbers: a word at a time through a
  // multiply and shift mix is plenty, and cheaper than a general byte hash.
  static size_t hash_of(const Key& key) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size;
    for (size_t i = 0; i < key.word_count(); ++i) {
      h = (h ^ key.words[i]) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 29;
    }
    h *= 0x94D049BB133111EBull;
    return static_cast<size_t>(h ^ (h >> 31));
  }

  // Entries live in their own allocations, so that the pointers handed out
  // stay valid while others are added. The slots are an open-addressed
  // table (linear probing) of twice the entry bound, never more than half
  // full, allocated with the first entry.
  struct Node {
    std::vector<uint64_t> key;
    size_t key_size;
    Entry entry;
    bool holds(const Key& k) const {
      if (k.size != key_size) return false;
      for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] != k.words[i]) return false;
      }
      return true;
    }
  };
  struct Slot {
    size_t hash = 0;
    Node* node = nullptr;
  };
  static constexpr size_t kSlots = 2 * kMaxEntries;
  static constexpr size_t kSlotMask = kSlots - 1;
  static_assert((kSlots & kSlotMask) == 0, "the slot count is a power of two");
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<Node>> nodes_;
  size_t bytes_ = 0;
};

}  // namespace brevantis::ringdecomposer
