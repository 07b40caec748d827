#pragma once
// Choosing the wedge or hash that depicts an atropisomer axis: for each
// single bond with AtropCw or AtropCcw stereo, one neighbour bond of an axis
// atom gets a mark (narrow end at the axis atom) from which the detection of
// atropisomer stereo reads the same value back. Marks already drawn at the
// axis atoms are kept and given the matching sense.
//
// The choice reads and edits bonds through an overlay over an unchanged
// topology, so each axis sees the edits made for the ones before it. The
// entries below apply the overlay to a topology or query graph, or hand it
// back as edits.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "stereo/atropisomer/wedge_state.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/atropisomer/atropisomer_errors.hpp"
#include "stereo/stereo_errors.hpp"

namespace brevantis::stereo::atropisomer {

// One bond as the choice left it.
struct AtropisomerBondEdit {
  model::BondDirection direction = model::BondDirection::None;
  BondId bond;
  AtomId begin;
  AtomId end;
  // The axis the edit was made for.
  BondId axis;
  bool operator==(const AtropisomerBondEdit&) const = default;
};

void debug_fmt(DebugWriter& w, const AtropisomerBondEdit& e);

// Edits recorded beside a topology that is never changed: a reader sees an
// edited bond as its record says and every other bond as its row.
class BondOverlay {
 public:
  explicit BondOverlay(const model::TopologyBlock& topology) : topology_(topology) {}

  const model::TopologyBlock& topology() const { return topology_; }
  AtomId begin(BondId b) const;
  AtomId end(BondId b) const;
  model::BondDirection direction(BondId b) const;
  model::BondOrder order(BondId b) const { return topology_.bond(b).order; }
  model::BondStereo stereo(BondId b) const { return topology_.bond(b).stereo; }

  // Turns the bond round so that it begins at `atom`, when it does not.
  void reverse_to_begin_at(BondId b, AtomId atom, BondId axis);
  void set_direction(BondId b, model::BondDirection d, BondId axis);
  // The bond now carries the mark for `axis`.
  void record_wedge(BondId b, BondId axis);

  const std::map<BondId, AtropisomerBondEdit>& edits() const { return edits_; }
  const std::set<BondId>& wedged() const { return wedged_; }

 private:
  AtropisomerBondEdit& entry(BondId b, BondId axis);

  const model::TopologyBlock& topology_;
  std::map<BondId, AtropisomerBondEdit> edits_;
  std::set<BondId> wedged_;
};

struct AtropisomerWedgeOutcome {
  enum class Kind : uint8_t { Wedged = 0, Skipped, Precondition };
  Kind kind = Kind::Wedged;
  WedgeSkipReason reason = WedgeSkipReason::NotAnAxis;
  std::string message;

  static AtropisomerWedgeOutcome wedged() { return {}; }
  static AtropisomerWedgeOutcome skipped(WedgeSkipReason r) { return {Kind::Skipped, r, {}}; }
  static AtropisomerWedgeOutcome precondition(std::string m) {
    return {Kind::Precondition, WedgeSkipReason::NotAnAxis, std::move(m)};
  }
  bool operator==(const AtropisomerWedgeOutcome&) const = default;
};

struct AtropisomerWedgeResult {
  // Bonds that received a newly chosen mark, ascending.
  std::vector<BondId> new_wedges;
  // Every bond edited, ascending.
  std::vector<AtropisomerBondEdit> edits;
  // Axes left without a mark, in bond order.
  std::vector<std::pair<BondId, WedgeSkipReason>> unassigned;
  bool operator==(const AtropisomerWedgeResult&) const = default;
};

// The choice for one axis with a real 3D conformer; the topology's rows take
// the edits, and a chosen bond is recorded in `state.wedges`. A bond that is
// already a key of `state.wedges` is never chosen.
std::expected<AtropisomerWedgeOutcome, AtropisomerError> choose_wedge_3d(model::TopologyBlock& topology,
                                                                         AtropisomerWedgeState& state,
                                                                         const rings::RingInfo& ring_info,
                                                                         BondId axis,
                                                                         const ConformerChoice& conformer);

// The marks for the CXSMILES writers: checks the ring information (it must
// hold the smallest rings), the conformer's row count and `already_wedged`,
// then runs `wedge_atropisomer_bonds`.
std::expected<AtropisomerWedgeResult, AtropisomerError> cx_atropisomer_marks(
    const model::TopologyBlock& topology, const rings::RingInfo& ring_info, const ConformerChoice& conformer,
    const std::set<BondId>& already_wedged);

// The marks of every axis, never choosing a bond of `already_wedged`. Ring
// information without the smallest rings is perceived into `ring_slot`;
// without a slot, `ring_info` must already hold them.
std::expected<AtropisomerWedgeResult, AtropisomerError> wedge_atropisomer_bonds(
    const model::TopologyBlock& topology, std::optional<rings::RingInfo>* ring_slot,
    const rings::RingInfo* ring_info, const ConformerChoice& conformer,
    const std::set<BondId>& already_wedged);

// Fills an empty or weaker slot with the symmetrized smallest rings.
std::expected<void, AtropisomerError> ensure_symmetrized_rings(std::optional<rings::RingInfo>& slot,
                                                               const model::TopologyBlock& topology);

// `axis_ends` with the axis atoms as currently edited: end 0 at `begin`.
std::expected<std::optional<AxisEnds>, AtropisomerError> axis_ends_at(const model::TopologyBlock& topology,
                                                                      BondId axis, AtomId begin, AtomId end);

// The marks of a query's axes, written into its bond rows; chosen bonds are
// recorded in `state.wedges` and skipped axes appended to `state.skipped`
// (also when the run fails part way).
std::expected<void, AtropisomerError> wedge_graph_atropisomers(model::query::QueryGraph& graph,
                                                               rings::RingInfo& ring_info,
                                                               const ConformerChoice& conformer,
                                                               AtropisomerWedgeState& state);

}  // namespace brevantis::stereo::atropisomer
