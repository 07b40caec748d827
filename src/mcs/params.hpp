#pragma once

// The options, input view and result of a maximum common substructure
// search.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/debug.hpp"
#include "model/coordinates.hpp"
#include "model/query/query_graph.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::mcs {

enum class McsAtomComparator : uint8_t { Any = 0, Elements, Isotopes, AnyHeavyAtom };
enum class McsBondComparator : uint8_t { Any = 0, Order, OrderExact };

// The variant names the option records print.
inline constexpr std::array<std::string_view, 4> kAtomComparatorNames{
    "AtomCompareAny", "AtomCompareElements", "AtomCompareIsotopes", "AtomCompareAnyHeavyAtom"};
inline constexpr std::array<std::string_view, 3> kBondComparatorNames{"BondCompareAny", "BondCompareOrder",
                                                                      "BondCompareOrderExact"};

struct McsAtomCompareParameters {
  bool match_valences = false;
  bool match_chiral_tag = false;
  bool match_formal_charge = false;
  bool ring_matches_ring_only = false;
  bool complete_rings_only = false;
  bool match_isotope = false;
  // Angstroms; the distance test runs only above 0.
  double max_distance = -1.0;

  bool operator==(const McsAtomCompareParameters&) const = default;
};

struct McsBondCompareParameters {
  bool ring_matches_ring_only = false;
  bool complete_rings_only = false;
  bool match_fused_rings = false;
  bool match_fused_rings_strict = false;
  bool match_stereo = false;

  bool operator==(const McsBondCompareParameters&) const = default;
};

struct McsParameters {
  bool store_all = false;
  bool maximize_bonds = true;
  double threshold = 1.0;
  // Seconds; 0 is no limit.
  uint32_t timeout = 0;
  bool verbose = false;
  McsAtomCompareParameters atom_compare_parameters;
  McsBondCompareParameters bond_compare_parameters;
  McsAtomComparator atom_comparator = McsAtomComparator::Elements;
  McsBondComparator bond_comparator = McsBondComparator::Order;
  // SMARTS; empty for none.
  std::string initial_seed;

  bool operator==(const McsParameters&) const = default;
};

// Comparators print by their variant names, nested records in their own
// Debug text.
inline std::string_view enum_name(McsAtomComparator c) {
  return kAtomComparatorNames[static_cast<size_t>(c)];
}
inline std::string_view enum_name(McsBondComparator c) {
  return kBondComparatorNames[static_cast<size_t>(c)];
}
void debug_fmt(DebugWriter& w, const McsAtomCompareParameters& p);
void debug_fmt(DebugWriter& w, const McsBondCompareParameters& p);
void debug_fmt(DebugWriter& w, const McsParameters& p);

// One input as the search reads it; borrowed, never changed.
struct McsInputView {
  const model::TopologyBlock* topology = nullptr;
  const model::CoordinateBlock* coordinates = nullptr;
  const rings::RingInfo* ring_info = nullptr;
  const valence::ValenceCache* valences = nullptr;

  size_t atom_count() const { return topology->atom_count(); }
  size_t bond_count() const { return topology->bond_count(); }
};

struct McsResult {
  std::optional<model::query::QueryGraph> query;
  uint64_t atom_count = 0;
  uint64_t bond_count = 0;
  bool completed = true;
  std::string smarts;
  // With `store_all`: one query per distinct SMARTS of the best size.
  std::map<std::string, model::query::QueryGraph> degenerate;
};

// "McsResult(atom_count=6, bond_count=6, completed=true)".
std::string text_form(const McsResult& r);

}  // namespace brevantis::mcs
