#pragma once

// The top record of a molecule's state block: the whole molecule as stored.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/records/atom.hpp"
#include "archive/records/bond.hpp"
#include "archive/records/conformer.hpp"
#include "archive/records/property.hpp"
#include "archive/records/sgroup.hpp"
#include "archive/records/stereo_group.hpp"
#include "archive/records/value_codec.hpp"

namespace brevantis::archive::records {

struct MoleculeState {
  std::vector<AtomRecord> atoms;
  std::vector<BondRecord> bonds;
  std::vector<Conformer2> conformers_2d;
  std::vector<Conformer3> conformers_3d;
  // Required as an entry although its value may be absent.
  std::optional<DimensionRecord> source_coordinate_dim;
  std::optional<std::vector<DimensionRecord>> source_conformer_order;
  std::vector<SGroup> substance_groups;
  std::vector<StereoRecord> stereo_groups;
  std::optional<Bytes> name;
  std::vector<Property> props;
  std::vector<TextPair> sdf_data_fields;
  std::vector<PropertyList> sdf_property_lists;

  static constexpr std::string_view type_name = "MoleculeState";
  static constexpr auto fields() {
    using M = MoleculeState;
    return std::tuple{field<&M::atoms>(0),
                      field<&M::bonds>(1),
                      field<&M::conformers_2d>(2),
                      field<&M::conformers_3d>(3),
                      field<&M::source_coordinate_dim>(4),
                      field<&M::source_conformer_order>(5, Presence::Defaulted),
                      field<&M::substance_groups>(6),
                      field<&M::stereo_groups>(7),
                      field<&M::name>(8),
                      field<&M::props>(9),
                      field<&M::sdf_data_fields>(10),
                      field<&M::sdf_property_lists>(11)};
  }

  // The twelve entries, after the caller has written the map header 0x98.
  static void encode_wire(WireWriter& w, const MoleculeState& state);
  static Result<MoleculeState> decode_wire(WireReader& rd, uint64_t entries);
  static Result<MoleculeState> decode_storage(StorageReader& rd, uint64_t entries);

  // A whole block: header and record, then no byte more.
  static Bytes encode_block(const MoleculeState& state);
  static Result<MoleculeState> decode_wire_block(std::span<const uint8_t> bytes);
  static Result<MoleculeState> decode_storage_block(std::span<const uint8_t> bytes);

  bool operator==(const MoleculeState&) const = default;
};

}  // namespace brevantis::archive::records
