/*
 * Lays out substance groups for the archive as plain data, with each struct's fields() table tying
 * its members to numeric tags. SGroup is the root: it embeds the display and data records as
 * optionals and holds attachment points and crossing-bond states as lists. Enumerations come in
 * two forms, some with a text for their last variant and one as a bare number. Nothing here checks
 * that atom, bond or parent numbers refer to something that exists.
 */
#pragma once

// One substance group as archived, with its detail records: display
// geometry, data-field description, attachment points and crossing-bond
// states. Texts are unchecked byte lists.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "archive/records/property.hpp"
#include "archive/records/text_enum.hpp"
#include "archive/records/value_codec.hpp"

namespace brevantis::archive::records {

// The variants member is a count and not the highest number, so 15 admits 0 to 14. A further kind
// needs the count raised, and would move the text-bearing variant if that is to stay last.
struct SGroupKindTraits {
  static constexpr std::string_view name = "SGroupKindRecord";
  // 0 Data ... 13 Formulation, 14 Generic with its text.
  static constexpr uint8_t variants = 15;
};
// Unknown is number 3, the last of the four.
struct ConnectionTraits {
  static constexpr std::string_view name = "ConnectionRecord";
  // HeadToHead, HeadToTail, Either, Unknown with its text.
  static constexpr uint8_t variants = 4;
};
struct BracketTraits {
  static constexpr std::string_view name = "BracketRecord";
  // Bracket, Parenthesis, None, Unknown with its text.
  static constexpr uint8_t variants = 4;
};
using SGroupKindRecord = TextEnum<SGroupKindTraits>;
using ConnectionRecord = TextEnum<ConnectionTraits>;
using BracketRecord = TextEnum<BracketTraits>;

// Has no text for unknown roles, unlike the enumerations above, so an unlisted number has nothing
// to be kept in.
enum class BondRoleRecord : uint8_t { Crossing = 0, Contained };

template <>
struct EnumRecordTraits<BondRoleRecord> {
  static constexpr std::string_view name = "BondRoleRecord";
  // Admits 0 and 1; a new enumerator needs this bound raised with it.
  static constexpr bool valid(uint8_t v) { return v < 2; }
};

using Point3 = std::array<double, 3>;

struct GroupDisplay {
  // Three points of three coordinates for each bracket, so two brackets hold 18 doubles.
  std::vector<std::array<Point3, 3>> brackets;
  std::optional<std::array<double, 2>> field_position;
  std::optional<Bytes> display_tag;

  static constexpr std::string_view type_name = "GroupDisplay";
  static constexpr auto fields() {
    return std::tuple{field<&GroupDisplay::brackets>(0), field<&GroupDisplay::field_position>(1),
                      field<&GroupDisplay::display_tag>(2)};
  }
  BV_RECORD_CODERS(GroupDisplay);
  // Coordinates compare as ordinary doubles, unlike property values: 0.0 equals -0.0, and a
  // display with a NaN coordinate is not even equal to itself.
  bool operator==(const GroupDisplay&) const = default;
};

// The optionals keep a text that is absent apart from one that is present but empty; values needs
// none, as an empty list says there are none.
struct GroupData {
  std::optional<Bytes> field_name;
  std::optional<Bytes> field_type;
  std::optional<Bytes> field_info;
  std::optional<Bytes> field_display;
  std::optional<Bytes> units;
  std::optional<Bytes> query_type;
  std::optional<Bytes> query_op;
  std::vector<Bytes> values;

  static constexpr std::string_view type_name = "GroupData";
  static constexpr auto fields() {
    using D = GroupData;
    return std::tuple{field<&D::field_name>(0), field<&D::field_type>(1),    field<&D::field_info>(2),
                      field<&D::field_display>(3), field<&D::units>(4),     field<&D::query_type>(5),
                      field<&D::query_op>(6),      field<&D::values>(7)};
  }
  BV_RECORD_CODERS(GroupData);
  bool operator==(const GroupData&) const = default;
};

// Only atom has to be present. An empty leaving_atom means there is none, which a plain 0 could
// not express.
struct AttachPoint {
  uint64_t atom = 0;
  std::optional<uint64_t> leaving_atom;
  std::optional<Bytes> label;
  std::optional<uint32_t> order;

  static constexpr std::string_view type_name = "AttachPoint";
  static constexpr auto fields() {
    return std::tuple{field<&AttachPoint::atom>(0), field<&AttachPoint::leaving_atom>(1),
                      field<&AttachPoint::label>(2), field<&AttachPoint::order>(3)};
  }
  BV_RECORD_CODERS(AttachPoint);
  bool operator==(const AttachPoint&) const = default;
};

struct CState {
  uint64_t bond = 0;
  // The braces zero the three coordinates; without them a default-made record would hold
  // indeterminate doubles.
  Point3 vector{};

  static constexpr std::string_view type_name = "CState";
  static constexpr auto fields() { return std::tuple{field<&CState::bond>(0), field<&CState::vector>(1)}; }
  BV_RECORD_CODERS(CState);
  bool operator==(const CState&) const = default;
};

// Ties the detail records together. Members that may be missing are optionals, while lists use
// emptiness for the same purpose.
struct SGroup {
  uint64_t id = 0;
  std::optional<uint32_t> sequence_id;
  std::optional<uint32_t> external_id;
  SGroupKindRecord kind;
  std::vector<uint64_t> atoms;
  std::vector<uint64_t> bonds;
  // Pairs a bond number with its role; the list stands beside bonds, and nothing in this type
  // keeps the two in step.
  std::vector<std::pair<uint64_t, BondRoleRecord>> bond_roles;
  std::vector<uint64_t> parent_atoms;
  std::optional<uint64_t> parent;
  std::optional<Bytes> label;
  std::optional<ConnectionRecord> connection;
  std::optional<Bytes> subtype;
  std::optional<BracketRecord> bracket_style;
  std::optional<Bytes> expansion_state;
  // The trailing underscore only avoids the C++ keyword; the archive knows the member by tag 15.
  std::optional<Bytes> class_;
  std::optional<uint32_t> component_number;
  std::optional<GroupDisplay> display;
  std::optional<GroupData> data;
  std::vector<AttachPoint> attach_points;
  std::vector<CState> cstates;
  // Pairs carry no computed mark, so these cannot be exchanged with a molecule's Property records
  // without settling that flag.
  std::vector<PropertyPair> props;
  std::vector<Bytes> data_fields;
  std::vector<uint64_t> head_crossing_bonds;
  std::vector<uint64_t> crossing_bond_correspondence;

  static constexpr std::string_view type_name = "SGroup";
  // Tag 4 is not used.
  static constexpr auto fields() {
    using S = SGroup;
    // A tag is not the position in this tuple: after the gap, atoms is the fifth entry with tag 5,
    // and the 24th and last entry has tag 24. Members can be reordered in the struct, but changing
    // a tag changes what archived data means.
    return std::tuple{field<&S::id>(0),
                      field<&S::sequence_id>(1),
                      field<&S::external_id>(2),
                      field<&S::kind>(3),
                      field<&S::atoms>(5),
                      field<&S::bonds>(6),
                      field<&S::bond_roles>(7),
                      field<&S::parent_atoms>(8),
                      field<&S::parent>(9),
                      field<&S::label>(10),
                      field<&S::connection>(11),
                      field<&S::subtype>(12),
                      field<&S::bracket_style>(13),
                      field<&S::expansion_state>(14),
                      field<&S::class_>(15),
                      field<&S::component_number>(16),
                      field<&S::display>(17),
                      field<&S::data>(18),
                      field<&S::attach_points>(19),
                      field<&S::cstates>(20),
                      field<&S::props>(21),
                      field<&S::data_fields>(22),
                      field<&S::head_crossing_bonds>(23),
                      field<&S::crossing_bond_correspondence>(24)};
  }
  BV_RECORD_CODERS(SGroup);
  static void encode_wire_list(WireWriter& w, const std::vector<SGroup>& groups);
  // Compares every member in turn, so list order counts, and the rules for doubles differ by
  // place: bit patterns within props, ordinary comparison within display and cstates.
  bool operator==(const SGroup&) const = default;
};

}  // namespace brevantis::archive::records
