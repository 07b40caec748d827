/*
 * Converts bond orders, directions and queries between the model's codes and the archive's
 * numbers, and files stereo atoms by count. Orders go through a table and its computed inverse, so
 * only one table is maintained by hand.
 */
#include "archive/records/bond.hpp"

#include <array>

namespace brevantis::archive::records {

namespace {

// Record number -> model code.
constexpr std::array<uint8_t, 22> kModelOrderOfRecord{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                      11, 12, 13, 17, 16, 18, 19, 14, 15, 20, 21};

// Inverts the table at compile time: record 14 maps to model 17, so out[17] becomes 14. The table
// must hold each code from 0 to 21 once.
constexpr std::array<uint8_t, 22> record_order_of_model() {
  std::array<uint8_t, 22> out{};
  for (uint8_t r = 0; r < 22; ++r) out[kModelOrderOfRecord[r]] = r;
  return out;
}
constexpr std::array<uint8_t, 22> kRecordOrderOfModel = record_order_of_model();

// Swapping 3 and 4 is its own inverse, so one function serves both directions.
constexpr uint8_t swap_end_directions(uint8_t d) { return d == 3 ? 4 : d == 4 ? 3 : d; }

}  // namespace

BondOrderRecord bond_order_record(model::BondOrder order) {
  // The code indexes the table unchecked and must be below 22.
  return static_cast<BondOrderRecord>(kRecordOrderOfModel[static_cast<uint8_t>(order)]);
}

model::BondOrder model_bond_order(BondOrderRecord order) {
  return static_cast<model::BondOrder>(kModelOrderOfRecord[static_cast<uint8_t>(order)]);
}

BondDirectionRecord bond_direction_record(model::BondDirection direction) {
  return static_cast<BondDirectionRecord>(swap_end_directions(static_cast<uint8_t>(direction)));
}

model::BondDirection model_bond_direction(BondDirectionRecord direction) {
  return static_cast<model::BondDirection>(swap_end_directions(static_cast<uint8_t>(direction)));
}

std::optional<BondQueryRecord> bond_query_record(const model::query::BondQuery& query) {
  const model::query::BondPredicate* leaf = query.leaf_value();
  // Only a single leaf holding Any qualifies; anything else yields no record.
  if (leaf == nullptr || !std::holds_alternative<model::query::BondPredicate::Any>(leaf->leaf))
    return std::nullopt;
  return BondQueryRecord::Any;
}

// The argument is ignored because the enum has one member.
model::query::BondQuery model_bond_query(BondQueryRecord) {
  return model::query::BondQuery::leaf(model::query::BondPredicate::Any{});
}

void BondRecord::set_stereo_atoms(const std::vector<uint64_t>& atoms) {
  // Clearing both first keeps at most one form set when a record is reused; an empty list leaves
  // both absent.
  stereo_atom_pair.reset();
  stereo_atom_list.reset();
  if (atoms.size() == 2) {
    stereo_atom_pair = std::array<uint64_t, 2>{atoms[0], atoms[1]};
  } else if (!atoms.empty()) {
    stereo_atom_list = atoms;
  }
}

BV_RECORD_CODERS_DEFINE(BondRecord)

}  // namespace brevantis::archive::records
