/*
 * Chooses wedge marks on a query's carrier and translates failures into the SMARTS writer's
 * errors. The query's stored rings are converted first, then passed to the selection if they were
 * initialized. The selection covers either the full set of stereo elements or the atropisomer axes
 * alone, and that same choice decides how an axis failure is reported.
 */
#include "smarts/cx_wedging.hpp"

#include <utility>

#include "diagnostics/try.hpp"
#include "rings/ring_info.hpp"
#include "stereo/wedges/wedge_select.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsWriteError;
using stereo::atropisomer::ConformerChoice;
using stereo::wedges::WedgeError;
using stereo::wedges::WedgeResult;

// `rings` is local storage for the selection's ring data. The axes-only path has to fill it
// through borrow_wedge_rings before marking; the full path hands it over unfilled.
std::expected<WedgeResult, WedgeError> choose_marks(model::TopologyBlock& carrier,
                                                    const rings::RingInfo* given,
                                                    const ConformerChoice& conformer, bool atropisomer_only) {
  stereo::wedges::WedgeRings rings;
  if (!atropisomer_only) return stereo::wedges::wedge_bonds_reading(carrier, conformer, given, rings);
  BV_TRY(stereo::wedges::borrow_wedge_rings(carrier.atom_count(), carrier.bond_count(), given, rings));
  WedgeResult chosen;
  BV_TRY(stereo::wedges::wedge_atropisomers(carrier, conformer, rings, chosen));
  return chosen;
}

// With the axes alone marked, their failures are those of the stereo-group
// atoms, which read the same marks.
Error wedging_error(WedgeError e, bool atropisomer_only) {
  const auto* axis = e.get<WedgeError::Atropisomer>();
  if (atropisomer_only && axis != nullptr) return Error::CxStereoGroup{*axis->_0};
  return Error::CxWedge{std::move(e)};
}

}  // namespace

std::expected<stereo::atropisomer::WedgeMap, SmartsWriteError> wedge_query_carrier(
    model::TopologyBlock& carrier, const model::SourceRingInfo& query_rings, const ConformerChoice& conformer,
    bool atropisomer_only) {
  auto rings = rings::RingInfo::from_source_ring_info(query_rings);
  if (!rings) return std::unexpected(Error::CxRingInfo{std::move(rings).error()});
  // A null pointer stands for uninitialized rings; otherwise the pointer refers to the local
  // `rings`.
  auto chosen = choose_marks(carrier, rings->initialized ? &*rings : nullptr, conformer, atropisomer_only);
  if (!chosen) return std::unexpected(wedging_error(std::move(chosen).error(), atropisomer_only));
  return std::move(chosen->wedges);
}

}  // namespace brevantis::smarts
