#pragma once

// The values that travel with a substructure search: its options, the
// target it searches, the per-search table of recursive-query roots and the
// matches it reports.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/debug.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "search/screen.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::search {

struct MatchTarget;
namespace matcher {
class LazyRecursiveRoots;
}

using AtomCheck = std::function<bool(const model::query::QueryGraph&, const model::query::QueryAtom&,
                                     const MatchTarget&, const model::Atom&)>;
using BondCheck = std::function<bool(const model::query::QueryBond&, const model::Bond&)>;
// The target and its atoms in query-atom order.
using FinalCheck = std::function<bool(const MatchTarget&, std::span<const uint32_t>)>;

struct SubstructMatchParams {
  // 0: no limit.
  uint64_t max_matches = 1000;
  bool uniquify = true;
  bool use_chirality = false;
  bool use_enhanced_stereo = false;
  bool specified_stereo_query_matches_unspecified = false;
  bool use_query_query_matches = false;
  bool recursion_possible = true;
  uint64_t max_recursive_matches = 1000;
  // Carried for callers; a search always runs on the calling thread.
  int32_t num_threads = 1;
  bool aromatic_matches_conjugated = false;
  bool aromatic_matches_single_or_double = false;
  std::vector<std::string> atom_properties;
  std::vector<std::string> bond_properties;
  std::shared_ptr<const AtomCheck> extra_atom_check;
  bool extra_atom_check_overrides_default_check = false;
  std::shared_ptr<const BondCheck> extra_bond_check;
  bool extra_bond_check_overrides_default_check = false;
  bool use_generic_matchers = false;
  std::shared_ptr<const FinalCheck> extra_final_check;
};

// The checks print only whether they are set: a callback has no text.
void debug_fmt(DebugWriter& w, const SubstructMatchParams& p);

// Which checks a holder of the record has set, where it keeps checks of its
// own beside the record's.
struct MatchChecksSet {
  bool atom = false;
  bool bond = false;
  bool final_match = false;
};
void debug_match_params(DebugWriter& w, const SubstructMatchParams& p, MatchChecksSet checks);

// Where `present` is set, the atom stands for `atomic_number` in the
// comparison of carrier-derived query atoms and in element leaves.
struct ElementOverride {
  uint8_t present = 0;
  uint8_t atomic_number = 0;
};

// A borrowed view of the molecule searched, with whatever facts it has.
struct MatchTarget {
  const model::TopologyBlock* topology = nullptr;
  const rings::RingInfo* ring_info = nullptr;
  const valence::ValenceCache* valences = nullptr;
  // Empty, or one entry per atom.
  std::span<const ElementOverride> element_overrides;
  // Present when the target carries query rows of its own.
  std::optional<model::query::AlignedQueryState> query_rows;
  // The target's screen counts, when the caller keeps them: compiled
  // queries then skip targets that cannot hold them.
  const screen::TargetScreen* screen = nullptr;

  static MatchTarget of(const model::TopologyBlock& topology, const rings::RingInfo* ring_info = nullptr,
                        const valence::ValenceCache* valences = nullptr) {
    MatchTarget t;
    t.topology = &topology;
    t.ring_info = ring_info;
    t.valences = valences;
    return t;
  }
  size_t atom_count() const { return topology->atom_count(); }
};

struct MatchResult {
  // Per query atom, the target atom mapped to it.
  std::vector<int64_t> atom_mapping;
  // Per query bond, the target bond joining its ends' images, or -1.
  std::vector<int64_t> bond_mapping;
  bool operator==(const MatchResult&) const = default;
};

// Per search: the target atoms at which each recursive query's root lands.
// Leaves with the same nonzero serial number share one entry; leaves with
// serial number 0 are told apart by their identity.
class RecursiveMatchTable {
 public:
  struct Key {
    uint32_t serial = 0;
    const void* leaf = nullptr;
    auto operator<=>(const Key&) const = default;
  };
  static Key key_of(const model::query::RecursiveStructureQuery& query) {
    return query.serial_number != 0 ? Key{query.serial_number, nullptr} : Key{0, &query};
  }

  // The ascending roots, or nullptr when the key has no entry.
  const std::vector<uint32_t>* find(Key key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  bool contains(Key key) const { return entries_.contains(key); }
  void insert(Key key, std::vector<uint32_t> roots) { entries_.emplace(key, std::move(roots)); }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }

  // Roots decided on demand, for leaves without an entry above.
  const matcher::LazyRecursiveRoots* lazy() const { return lazy_; }
  void set_lazy(const matcher::LazyRecursiveRoots* lazy) { lazy_ = lazy; }

 private:
  std::map<Key, std::vector<uint32_t>> entries_;
  const matcher::LazyRecursiveRoots* lazy_ = nullptr;
};

}  // namespace brevantis::search
