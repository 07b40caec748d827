#pragma once

// The archived bond: one record per bond in bond-index order. Its order and
// direction numbers are the archive's own; the tables below convert.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "archive/records/property.hpp"
#include "archive/records/value_codec.hpp"
#include "model/codes.hpp"
#include "model/query/bond_predicate.hpp"

namespace brevantis::archive::records {

// Numbers 0-13, 20 and 21 equal the model's codes; 14-19 hold the dative,
// hydrogen and three-centre orders in another arrangement.
enum class BondOrderRecord : uint8_t {
  Unspecified = 0,
  Single,
  Double,
  Triple,
  Quadruple,
  Quintuple,
  Hextuple,
  OneAndHalf,
  TwoAndHalf,
  ThreeAndHalf,
  FourAndHalf,
  FiveAndHalf,
  Aromatic,
  Ionic,
  Dative,
  DativeOne,
  DativeLeft,
  DativeRight,
  Hydrogen,
  ThreeCenter,
  Other,
  Zero
};
enum class BondStereoRecord : uint8_t { None = 0, Any, Z, E, Cis, Trans, AtropCw, AtropCcw };
// The two end directions trade places against the model's numbering.
enum class BondDirectionRecord : uint8_t {
  None = 0,
  BeginWedge,
  BeginDash,
  EndUpRight,
  EndDownRight,
  EitherDouble,
  Unknown
};

// The query a concrete molecule's bond may hold: any bond ("~" in SMILES).
enum class BondQueryRecord : uint8_t { Any = 0 };

template <>
struct EnumRecordTraits<BondQueryRecord> {
  static constexpr std::string_view name = "BondQueryRecord";
  static constexpr bool valid(uint8_t v) { return v < 1; }
};
template <>
struct EnumRecordTraits<BondOrderRecord> {
  static constexpr std::string_view name = "BondOrderRecord";
  static constexpr bool valid(uint8_t v) { return v < 22; }
};
template <>
struct EnumRecordTraits<BondStereoRecord> {
  static constexpr std::string_view name = "BondStereoRecord";
  static constexpr bool valid(uint8_t v) { return v < 8; }
};
template <>
struct EnumRecordTraits<BondDirectionRecord> {
  static constexpr std::string_view name = "BondDirectionRecord";
  static constexpr bool valid(uint8_t v) { return v < 7; }
};

BondOrderRecord bond_order_record(model::BondOrder order);
model::BondOrder model_bond_order(BondOrderRecord order);
BondDirectionRecord bond_direction_record(model::BondDirection direction);
model::BondDirection model_bond_direction(BondDirectionRecord direction);
// The record of a bond's query, or none for a query the archive cannot hold.
std::optional<BondQueryRecord> bond_query_record(const model::query::BondQuery& query);
model::query::BondQuery model_bond_query(BondQueryRecord query);

struct BondRecord {
  uint64_t begin = 0;
  uint64_t end = 0;
  BondOrderRecord order = BondOrderRecord::Unspecified;
  BondStereoRecord stereo = BondStereoRecord::None;
  BondDirectionRecord direction = BondDirectionRecord::None;
  bool is_aromatic = false;
  bool is_conjugated = false;
  // The stereo atoms when there are exactly two ...
  std::optional<std::array<uint64_t, 2>> stereo_atom_pair;
  bool unknown_stereo = false;
  std::vector<Property> properties;
  uint64_t temporary_flags = 0;
  // ... and when there are one, three or more.
  std::optional<std::vector<uint64_t>> stereo_atom_list;
  // Absent for a bond without a query (every bond but "~" ones).
  std::optional<BondQueryRecord> query;

  // Splits the model's stereo atom list between fields 7 and 11 by length.
  void set_stereo_atoms(const std::vector<uint64_t>& atoms);

  static constexpr std::string_view type_name = "BondRecord";
  static constexpr auto fields() {
    using B = BondRecord;
    return std::tuple{field<&B::begin>(0),
                      field<&B::end>(1),
                      field<&B::order>(2),
                      field<&B::stereo>(3),
                      field<&B::direction>(4),
                      field<&B::is_aromatic>(5),
                      field<&B::is_conjugated>(6),
                      field<&B::stereo_atom_pair>(7),
                      field<&B::unknown_stereo>(8),
                      field<&B::properties>(9),
                      field<&B::temporary_flags>(10),
                      field<&B::stereo_atom_list>(11, Presence::OmittedWhenAbsent),
                      field<&B::query>(12, Presence::OmittedWhenAbsent, Forms::WireOnly)};
  }
  BV_RECORD_CODERS(BondRecord);
  bool operator==(const BondRecord&) const = default;
};

}  // namespace brevantis::archive::records
