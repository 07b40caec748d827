#pragma once
// Choosing the bond that carries the wedge or hash of each tetrahedral centre
// not yet marked, then the marks of atropisomer axes. Whether a chosen bond
// is drawn as wedge or hash is decided per bond when it is written
// (wedge_state.hpp).

#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/atropisomer/wedge_state.hpp"
#include "stereo/wedges/wedge_errors.hpp"

namespace brevantis::stereo::wedges {

using atropisomer::ConformerChoice;
using atropisomer::WedgeInfo;
using atropisomer::WedgeMap;
using atropisomer::WedgeSkipReason;

struct WedgeResult {
  // Atropisomer axes left without a mark, in the order met.
  std::vector<std::pair<BondId, WedgeSkipReason>> atropisomers;
  WedgeMap wedges;
  bool operator==(const WedgeResult&) const = default;
};

// The ring information the wedge step reads: the caller's record, left as
// it is, until the step needs rings it lacks and holds its own from then
// on. Borrowing spares each written molecule a copy of its rings.
class WedgeRings {
 public:
  // An empty record of its own.
  WedgeRings() = default;
  // Reads `given`, which must outlive this record, from now on.
  void borrow(const rings::RingInfo& given) { given_ = &given; }

  const rings::RingInfo& get() const { return given_ != nullptr ? *given_ : own_; }
  bool borrowed() const { return given_ != nullptr; }
  void replace(rings::RingInfo rings) {
    own_ = std::move(rings);
    given_ = nullptr;
  }
  // The record of its own; not the one read while borrowing.
  rings::RingInfo own() && { return std::move(own_); }

 private:
  const rings::RingInfo* given_ = nullptr;
  rings::RingInfo own_;
};

// The selection on `topology`, whose bonds take the atropisomer marks. Ring
// information with fewer than the smallest rings is perceived into `rings`
// when a centre needs it.
std::expected<WedgeResult, WedgeError> pick_bonds_to_wedge(model::TopologyBlock& topology,
                                                           const ConformerChoice& conformer,
                                                           WedgeRings& rings);

// The atropisomer marks of the selection alone, set on `topology` and
// added to `out`; bonds already in `out.wedges` are not chosen.
std::expected<void, WedgeError> wedge_atropisomers(model::TopologyBlock& topology,
                                                   const ConformerChoice& conformer, WedgeRings& rings,
                                                   WedgeResult& out);

// Whether the selection can pick a bond: some atom is a tetrahedral centre
// or some bond an atropisomer axis. Without one it reads nothing else of the
// topology and picks nothing.
bool may_pick_bonds(std::span<const model::Atom> atoms, std::span<const model::Bond> bonds);

// The first step of `wedge_bonds_reading`: empty ring information of its own
// when none is given, else the given one borrowed after its rows are checked
// against the counts.
std::expected<void, WedgeError> borrow_wedge_rings(size_t atom_count, size_t bond_count,
                                                   const rings::RingInfo* given, WedgeRings& rings);

// The same, first creating empty ring information when none is given and
// checking the rows of the given one, which is borrowed into `rings`.
std::expected<WedgeResult, WedgeError> wedge_bonds_reading(model::TopologyBlock& topology,
                                                           const ConformerChoice& conformer,
                                                           const rings::RingInfo* given, WedgeRings& rings);

// The same with the ring information owned; the one used comes back for
// reuse.
std::expected<std::pair<WedgeResult, rings::RingInfo>, WedgeError> wedge_bonds(
    model::TopologyBlock& topology, const ConformerChoice& conformer, std::optional<rings::RingInfo> rings);

}  // namespace brevantis::stereo::wedges
