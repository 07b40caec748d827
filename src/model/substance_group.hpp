/*
 * Holds plain value records for annotated parts of a molecule. SubstanceGroup is the root record
 * and refers to atoms, bonds and a parent group by id rather than owning them. Kinds, connections
 * and bracket styles pair a small code with a text for what the codes cannot express. The records
 * tie no fields together themselves: TopologyBlock::from_parts checks groups against the atom and
 * bond counts, and apply_edit has them renumbered when rows move. Equality is memberwise
 * throughout, so ids, list order and those texts all count.
 */
#pragma once

// Substance groups: annotated parts of a structure (data fields, superatoms,
// polymer repeat units, mixtures, ...) with their brackets and attachments.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

#include "ids/ids.hpp"
#include "model/properties/property_store.hpp"
#include "model/properties/property_text.hpp"

namespace brevantis::model {

// The values run without gaps from 0, because enum_name uses them as an index; Generic, the last,
// is 14. A new enumerator needs its name at the same position below.
enum class SubstanceGroupKindCode : uint8_t {
  Data = 0,
  Superatom,
  MultipleGroup,
  StructuralRepeatUnit,
  Monomer,
  Copolymer,
  Crosslink,
  Graft,
  Modification,
  Mer,
  AnyPolymer,
  MixtureComponent,
  Mixture,
  Formulation,
  Generic,
};
// Runs parallel to the enum: position 3 is StructuralRepeatUnit in both. The size is spelled out,
// so a sixteenth name does not compile, but a missing one only leaves the last entry an empty
// view.
inline constexpr std::array<std::string_view, 15> kSubstanceGroupKindNames{
    "Data",       "Superatom",        "MultipleGroup", "StructuralRepeatUnit", "Monomer",
    "Copolymer",  "Crosslink",        "Graft",         "Modification",         "Mer",
    "AnyPolymer", "MixtureComponent", "Mixture",       "Formulation",          "Generic"};
// Precondition: k is a declared enumerator, since the index is not bounds-checked.
constexpr std::string_view enum_name(SubstanceGroupKindCode k) {
  return kSubstanceGroupKindNames[static_cast<uint8_t>(k)];
}

// A group type; `Generic` keeps the text of a type that is none of the others.
struct SubstanceGroupKind {
  SubstanceGroupKindCode code = SubstanceGroupKindCode::Data;
  properties::PropertyText generic;  // only for Generic

  // Leaves the text empty, so of(Generic) gives a generic kind without its wording; generic_text
  // supplies it.
  static SubstanceGroupKind of(SubstanceGroupKindCode c) { return {c, {}}; }
  static SubstanceGroupKind generic_text(properties::PropertyText text) {
    return {SubstanceGroupKindCode::Generic, std::move(text)};
  }
  // Compares the text whatever the code is: two Data kinds differ if one of them still carries
  // text.
  bool operator==(const SubstanceGroupKind&) const = default;
};

enum class SGroupBondRole : uint8_t { Crossing = 0, Contained };
constexpr std::string_view enum_name(SGroupBondRole r) {
  return r == SGroupBondRole::Crossing ? "Crossing" : "Contained";
}

enum class SGroupConnectionCode : uint8_t { HeadToHead = 0, HeadToTail, Either, Unknown };
constexpr std::string_view enum_name(SGroupConnectionCode c) {
  // Same order as the enumerators: HeadToTail is 1 and picks names[1].
  constexpr std::string_view names[] = {"HeadToHead", "HeadToTail", "Either", "Unknown"};
  return names[static_cast<uint8_t>(c)];
}
struct SGroupConnection {
  SGroupConnectionCode code = SGroupConnectionCode::HeadToHead;
  properties::PropertyText unknown;  // the text as read, only for Unknown
  bool operator==(const SGroupConnection&) const = default;
};

// None is a value of its own. It is not the same as an unset bracket_style in SubstanceGroup, and
// the two compare unequal.
enum class SGroupBracketStyleCode : uint8_t { Bracket = 0, Parenthesis, None, Unknown };
constexpr std::string_view enum_name(SGroupBracketStyleCode c) {
  constexpr std::string_view names[] = {"Bracket", "Parenthesis", "None", "Unknown"};
  return names[static_cast<uint8_t>(c)];
}
struct SGroupBracketStyle {
  SGroupBracketStyleCode code = SGroupBracketStyleCode::Bracket;
  properties::PropertyText unknown;  // the text as read, only for Unknown
  bool operator==(const SGroupBracketStyle&) const = default;
};

using Point3 = std::array<double, 3>;

// Coordinates are compared exactly as doubles, and a NaN makes a bracket unequal to its own copy.
struct SGroupBracket {
  std::vector<Point3> points;
  bool operator==(const SGroupBracket&) const = default;
};

struct SGroupDisplay {
  std::vector<SGroupBracket> brackets;
  std::optional<Point3> field_position;
  std::optional<properties::PropertyText> display_tag;
  bool operator==(const SGroupDisplay&) const = default;
};

// An unset field and a field set to empty text are different states and compare unequal.
struct SGroupData {
  std::optional<properties::PropertyText> field_name;
  std::optional<properties::PropertyText> field_type;
  std::optional<properties::PropertyText> field_info;
  std::optional<properties::PropertyText> field_display;
  std::optional<properties::PropertyText> units;
  std::optional<properties::PropertyText> query_type;
  std::optional<properties::PropertyText> query_op;
  std::vector<properties::PropertyText> values;
  bool operator==(const SGroupData&) const = default;
};

struct SGroupAttachPoint {
  AtomId atom;
  std::optional<AtomId> leaving_atom;
  std::optional<properties::PropertyText> label;
  std::optional<uint32_t> order;
  bool operator==(const SGroupAttachPoint&) const = default;
};

struct SGroupCState {
  BondId bond;
  Point3 vector{};
  bool operator==(const SGroupCState&) const = default;
};

struct SubstanceGroup {
  SubstanceGroupId id;
  std::optional<uint32_t> sequence_id;
  std::optional<uint32_t> external_id;
  SubstanceGroupKind kind;
  std::vector<AtomId> atoms;
  std::vector<BondId> bonds;
  // Holds at most one role per bond and iterates in BondId order. Assigning to bonds directly
  // leaves this map as it was, so use set_bonds to replace the list.
  std::map<BondId, SGroupBondRole> bond_roles;
  std::vector<BondId> head_crossing_bonds;
  std::vector<BondId> crossing_bond_correspondence;
  std::vector<AtomId> parent_atoms;
  std::optional<SubstanceGroupId> parent;
  std::optional<properties::PropertyText> label;
  std::optional<SGroupConnection> connection;
  std::optional<properties::PropertyText> subtype;
  std::optional<SGroupBracketStyle> bracket_style;
  std::optional<properties::PropertyText> expansion_state;
  std::optional<properties::PropertyText> class_;
  std::optional<uint32_t> component_number;
  std::optional<SGroupDisplay> display;
  // Independent of kind: nothing here makes a Data group carry it, so test the optional before
  // reading.
  std::optional<SGroupData> data;
  std::vector<SGroupAttachPoint> attach_points;
  std::vector<SGroupCState> cstates;
  properties::PropertyStore props;
  std::vector<properties::PropertyText> data_fields;

  // Everything except id and kind stays unset or empty. The kind is moved in, so its text is not
  // copied a second time.
  static SubstanceGroup new_(SubstanceGroupId id, SubstanceGroupKind kind) {
    SubstanceGroup g;
    g.id = id;
    g.kind = std::move(kind);
    return g;
  }

  // Replaces the bond list; roles of bonds no longer listed are dropped.
  void set_bonds(std::vector<BondId> new_bonds);

  bool operator==(const SubstanceGroup&) const = default;
};

void debug_fmt(DebugWriter& w, const SubstanceGroupKind& k);
void debug_fmt(DebugWriter& w, const SGroupConnection& c);
void debug_fmt(DebugWriter& w, const SGroupBracketStyle& s);
void debug_fmt(DebugWriter& w, const SGroupBracket& b);
void debug_fmt(DebugWriter& w, const SGroupDisplay& d);
void debug_fmt(DebugWriter& w, const SGroupData& d);
void debug_fmt(DebugWriter& w, const SGroupAttachPoint& a);
void debug_fmt(DebugWriter& w, const SGroupCState& c);
void debug_fmt(DebugWriter& w, const SubstanceGroup& g);

}  // namespace brevantis::model
