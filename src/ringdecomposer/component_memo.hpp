#pragma once

// Everything the decomposer computes for a cyclic biconnected component is a
// function of the component's local graph alone: its node count and its edges
// (local endpoints) in insertion order. Molecules repeat the same few ring
// systems over and over, numbered the same way locally, so the results are
// kept per thread, keyed by that graph, and shared on the next sighting
// instead of being searched for again. Only small components are kept, and
// entries not met for a while are let go, so that memory stays bounded.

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
  // The memo never holds more entries or more bytes (estimated) than this.
  // A varied screening set brings thousands of ring systems, and many come
  // back after the first few thousand. An entry takes about its estimate (a
  // few kilobytes for a drug-sized system).
  static constexpr size_t kMaxEntries = 4096;
  static constexpr size_t kMaxBytes = size_t{8} << 20;
  // Entries are kept in two generations of half the bound each: new entries
  // go to the current one, and once it is full it becomes the previous one,
  // the previous one being let go. An entry found in the previous
  // generation moves to the current one, so that the ring systems in use
  // outlive the turn instead of being searched for again, as they would be
  // by a memo emptied whole.
  static constexpr size_t kGenerationEntries = kMaxEntries / 2;
  static constexpr size_t kGenerationBytes = kMaxBytes / 2;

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

  // The entry kept for the key, or null. An entry found in the previous
  // generation moves to the current one when that has room; its address
  // stays.
  Entry* find(const Key& key) {
    const size_t hash = hash_of(key);
    if (Node* node = current_.find(key, hash)) return &node->entry;
    Node* const node = previous_.find(key, hash);
    if (node == nullptr) return nullptr;
    if (!previous_.owns(*node) || current_.full(node->bytes)) return &node->entry;
    // The previous generation's slot still leads to the node, which is
    // harmless: the current generation is asked first.
    current_.add(std::unique_ptr<Node>(previous_.nodes[node->index].release()), hash);
    return &node->entry;
  }

  // Keeps the entry and gives it; `emptied` tells whether entries were let
  // go to make room (the previous generation), which may include entries
  // handed out before.
  Entry* insert(const Key& key, Entry entry, bool& emptied) {
    const size_t nodes = entry.core->graph.node_count();
    const size_t bytes = 256 + 16 * key.size + 13 * nodes * nodes + 96 * entry.core->graph.edge_count();
    const size_t hash = hash_of(key);
    if (Node* node = current_.find(key, hash)) {
      emptied = false;
      return &node->entry;
    }
    emptied = current_.full(bytes);
    if (emptied) {
      std::swap(previous_, current_);
      current_.clear();
    }
    auto node = std::make_unique<Node>(
        Node{std::vector<uint64_t>(key.words, key.words + key.word_count()), key.size, bytes, 0, std::move(entry)});
    Node* const kept = node.get();
    current_.add(std::move(node), hash);
    return &kept->entry;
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
  // stay valid while others are added and while an entry changes
  // generation. `index` is the node's place in its generation's list.
  struct Node {
    std::vector<uint64_t> key;
    size_t key_size;
    size_t bytes;
    size_t index;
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
  static constexpr size_t kSlots = 2 * kGenerationEntries;
  static constexpr size_t kSlotMask = kSlots - 1;
  static_assert((kSlots & kSlotMask) == 0, "the slot count is a power of two");

  // One generation: its nodes (a node moved on leaves a null behind) and an
  // open-addressed table over them (linear probing) of twice its entry
  // bound, never more than half full, allocated with its first entry.
  struct Generation {
    std::vector<Slot> slots;
    std::vector<std::unique_ptr<Node>> nodes;
    size_t bytes = 0;

    Node* find(const Key& key, size_t hash) const {
      if (slots.empty()) return nullptr;
      for (size_t i = hash & kSlotMask;; i = (i + 1) & kSlotMask) {
        const Slot& slot = slots[i];
        if (slot.node == nullptr) return nullptr;
        if (slot.hash == hash && slot.node->holds(key)) return slot.node;
      }
    }
    bool owns(const Node& node) const { return node.index < nodes.size() && nodes[node.index].get() == &node; }
    // Whether a node of `more` bytes would take it past its bounds.
    bool full(size_t more) const { return nodes.size() >= kGenerationEntries || bytes + more > kGenerationBytes; }
    // Adds a node whose key it does not hold.
    void add(std::unique_ptr<Node> node, size_t hash) {
      if (slots.empty()) slots.resize(kSlots);
      size_t i = hash & kSlotMask;
      while (slots[i].node != nullptr) i = (i + 1) & kSlotMask;
      slots[i] = Slot{hash, node.get()};
      bytes += node->bytes;
      node->index = nodes.size();
      nodes.push_back(std::move(node));
    }
    // Lets every node go, keeping the table's storage.
    void clear() {
      nodes.clear();
      std::fill(slots.begin(), slots.end(), Slot{});
      bytes = 0;
    }
  };
  Generation current_;
  Generation previous_;
};

}  // namespace brevantis::ringdecomposer
