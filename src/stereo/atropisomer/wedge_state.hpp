#pragma once
// What a wedging run decided: the bond marks chosen to depict chiral centres
// and atropisomer axes, and the axes it could not depict. Writers read the
// marks; the atom sets of stereo groups read the atropisomer ones.

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/debug.hpp"
#include "ids/ids.hpp"
#include "model/codes.hpp"

namespace brevantis::stereo::atropisomer {

struct WedgeInfo {
  struct Chiral {
    AtomId centre;
    bool operator==(const Chiral&) const = default;
  };
  // The bond as it was when its mark was recorded for `axis`.
  struct Atropisomer {
    model::BondDirection direction = model::BondDirection::None;
    BondId bond;
    AtomId begin;
    AtomId end;
    BondId axis;
    bool operator==(const Atropisomer&) const = default;
  };
  std::variant<Chiral, Atropisomer> var;

  bool is_atropisomer() const { return std::holds_alternative<Atropisomer>(var); }
  bool operator==(const WedgeInfo&) const = default;
};

// Why an axis got no wedge. The values are stored as bytes; the gaps are
// reasons no current choice gives.
enum class WedgeSkipReason : uint8_t {
  NotAnAxis = 0,
  WavyNeighbour = 1,
  NoFrame = 3,
  NoEndVector = 4,
  SameSide = 5,
  NoGoodBond = 7,
  UnexpectedWedge = 8,
};

constexpr std::string_view enum_name(WedgeSkipReason r) {
  switch (r) {
    case WedgeSkipReason::NotAnAxis:
      return "NotAnAxis";
    case WedgeSkipReason::WavyNeighbour:
      return "WavyNeighbour";
    case WedgeSkipReason::NoFrame:
      return "NoFrame";
    case WedgeSkipReason::NoEndVector:
      return "NoEndVector";
    case WedgeSkipReason::SameSide:
      return "SameSide";
    case WedgeSkipReason::NoGoodBond:
      return "NoGoodBond";
    case WedgeSkipReason::UnexpectedWedge:
      return "UnexpectedWedge";
  }
  return "Unknown";
}

using WedgeMap = std::map<BondId, WedgeInfo>;

struct AtropisomerWedgeState {
  // In the order the axes were met.
  std::vector<std::pair<BondId, WedgeSkipReason>> skipped;
  WedgeMap wedges;
  bool operator==(const AtropisomerWedgeState&) const = default;
};

void debug_fmt(DebugWriter& w, const WedgeInfo& info);

}  // namespace brevantis::stereo::atropisomer
