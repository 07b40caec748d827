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
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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
    double relevant_cycles = 0.0;
    // The relevant cycles, family by family, each as the ring of its local
    // nodes (`cycle_nodes[cycle_starts[i] .. cycle_starts[i + 1]]`); listed by
    // the first reader that walks them, which sets `cycles_listed`.
    bool cycles_listed = false;
    std::vector<uint32_t> cycle_starts;
    std::vector<uint32_t> cycle_nodes;
  };

  // Components above these sizes are computed every time.
  static constexpr size_t kMaxNodes = 32;
  static constexpr size_t kMaxEdges = 48;
  static constexpr size_t kMaxEntries = 256;

  static bool fits(size_t nodes, size_t edges) { return nodes <= kMaxNodes && edges <= kMaxEdges; }

  // `key`: the local graph's node count, then (low, high) per edge.
  Entry* find(std::span<const uint32_t> key) {
    const auto it = entries_.find(as_text(key));
    return it == entries_.end() ? nullptr : &it->second;
  }

  void insert(std::span<const uint32_t> key, Entry entry) {
    if (entries_.size() >= kMaxEntries) entries_.clear();
    entries_.try_emplace(std::string(as_text(key)), std::move(entry));
  }

 private:
  // The key's bytes; a string key hashes and compares with the library's
  // own routines.
  static std::string_view as_text(std::span<const uint32_t> key) {
    return {reinterpret_cast<const char*>(key.data()), key.size_bytes()};
  }

  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
};

}  // namespace brevantis::ringdecomposer
