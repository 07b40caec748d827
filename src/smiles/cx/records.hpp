#pragma once

// What the extension-block reader produces: one typed record per field in
// text order, progress checkpoints that let a consumer replay the block
// record by record, and the first syntax error with its byte offset. The
// records say nothing about molecules; each consumer (SMILES, SMARTS,
// reactions) lowers them onto its own graph.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "smiles/cx/cx_errors.hpp"

namespace brevantis::smiles::cx {

// Half-open range of atom indices that belong to the text being read (one
// template of a reaction); indices outside it are read but not applied.
struct CxAtomWindow {
  uint32_t start = 0;
  uint32_t end = 0;
  bool contains(uint64_t atom) const { return atom >= start && atom < end; }
};

struct CxCoordinateRow {
  bool present = false;
  double x = 0.0, y = 0.0, z = 0.0;
  bool operator==(const CxCoordinateRow&) const = default;
};

struct Coordinates {
  std::vector<CxCoordinateRow> rows;
  uint64_t ordinal = 0;  // coordinate fields before this one in the block
  bool is_3d = false;
  bool operator==(const Coordinates&) const = default;
};
struct AtomLabels {
  std::vector<std::optional<std::string>> entries;
  bool operator==(const AtomLabels&) const = default;
};
struct AtomValues {
  std::vector<std::optional<std::string>> entries;
  bool operator==(const AtomValues&) const = default;
};
struct AtomPropertyItem {
  std::string name, value;
  uint64_t atom = 0;
  bool operator==(const AtomPropertyItem&) const = default;
};
struct AtomProperties {
  std::vector<AtomPropertyItem> items;
  bool operator==(const AtomProperties&) const = default;
};
struct AtomBondPair {
  uint64_t atom = 0, bond = 0;
  bool operator==(const AtomBondPair&) const = default;
};
struct CoordinateBonds {
  std::vector<AtomBondPair> pairs;
  uint8_t kind = 0;  // 0 coordinate "C", 1 hydrogen "H"
  bool operator==(const CoordinateBonds&) const = default;
};
struct ZeroBonds {
  std::vector<uint64_t> bonds;
  bool operator==(const ZeroBonds&) const = default;
};
struct EnhancedStereo {
  std::vector<uint64_t> atoms;
  uint32_t number = 0;
  uint8_t kind = 0;  // StereoGroupKind order: 0 Absolute, 1 Or, 2 And
  bool operator==(const EnhancedStereo&) const = default;
};
struct Unsaturation {
  std::vector<uint64_t> atoms;
  bool operator==(const Unsaturation&) const = default;
};
// kind 0 exact count, 1 four or more, 2 as drawn (count carries no value).
struct CountItem {
  uint32_t kind = 0;
  uint32_t count = 0;
  uint64_t atom = 0;
  bool operator==(const CountItem&) const = default;
};
struct RingBondCounts {
  std::vector<CountItem> items;
  bool operator==(const RingBondCounts&) const = default;
};
struct LinkNodeItem {
  bool has_bonds = false;
  uint64_t bond_atom1 = 0, bond_atom2 = 0;
  uint64_t atom = 0, min = 0, max = 0;
  bool operator==(const LinkNodeItem&) const = default;
};
struct LinkNodes {
  std::vector<LinkNodeItem> items;
  bool operator==(const LinkNodes&) const = default;
};
struct DataSGroup {
  std::vector<uint64_t> atoms;
  std::string field_name, data_fields, query_op, field_info, field_tag;
  std::optional<std::string> coords;
  bool operator==(const DataSGroup&) const = default;
};
struct HierarchyItem {
  std::vector<uint64_t> children;
  uint64_t parent = 0;
  bool operator==(const HierarchyItem&) const = default;
};
struct SGroupHierarchy {
  std::vector<HierarchyItem> items;
  bool operator==(const SGroupHierarchy&) const = default;
};
struct PolymerSGroup {
  std::string type_label;
  std::vector<uint64_t> atoms;
  std::string label, connect;
  std::vector<uint64_t> head_crossings, tail_crossings;
  bool operator==(const PolymerSGroup&) const = default;
};
struct SubstitutionCounts {
  std::vector<CountItem> items;
  bool operator==(const SubstitutionCounts&) const = default;
};
struct AttachmentItem {
  std::vector<uint64_t> atoms;
  uint64_t center = 0;
  bool operator==(const AttachmentItem&) const = default;
};
struct VariableAttachments {
  std::vector<AttachmentItem> items;
  bool operator==(const VariableAttachments&) const = default;
};
// cfg is the drawn bond configuration (1 wedge, 2 either, 3 hash); direction
// the BondDirection code (1 begin wedge, 2 begin dash, 0 none).
struct WedgeItem {
  uint64_t atom = 0, bond = 0;
  uint8_t cfg = 0, direction = 0;
  bool operator==(const WedgeItem&) const = default;
};
struct Wedges {
  std::vector<WedgeItem> items;
  bool operator==(const Wedges&) const = default;
};
struct DoubleBondStereo {
  std::vector<uint64_t> bonds;
  uint8_t kind = 0;  // 0 "ctu" unspecified, 1 "c" cis, 2 "t" trans
  bool operator==(const DoubleBondStereo&) const = default;
};
struct RadicalItem {
  uint64_t atom = 0;
  uint8_t electrons = 0;
  bool operator==(const RadicalItem&) const = default;
};
struct Radicals {
  std::vector<RadicalItem> items;
  bool operator==(const Radicals&) const = default;
};
struct Unparsed {
  std::string text;
  bool operator==(const Unparsed&) const = default;
};

// Alternatives in tag order.
using CxRecord = std::variant<Coordinates, AtomLabels, AtomValues, AtomProperties, CoordinateBonds, ZeroBonds,
                              EnhancedStereo, Unsaturation, RingBondCounts, LinkNodes, DataSGroup,
                              SGroupHierarchy, PolymerSGroup, SubstitutionCounts, VariableAttachments, Wedges,
                              DoubleBondStereo, Radicals, Unparsed>;

enum class CxPhase : uint8_t { Opened = 0, ItemDone = 1, Closed = 2 };

struct CxCheckpoint {
  std::optional<uint64_t> item;  // none: the checkpoint is about the record
  size_t record = 0;
  size_t position = 0;
  CxPhase phase = CxPhase::Opened;
  bool operator==(const CxCheckpoint&) const = default;
};

struct CxExtensions {
  std::vector<CxRecord> records;
  std::vector<CxCheckpoint> checkpoints;
  std::optional<CxParseError> error;
  // A line for standard error that goes with the error.
  std::optional<std::string> diagnostic;
  std::optional<uint32_t> duplicate_stereo_atom;
  // Success: the block's length including both bars; failure: where reading stopped.
  size_t consumed = 0;
  bool complete = false;
};

struct CxParsed {
  std::vector<CxRecord> records;
  size_t consumed = 0;
};

}  // namespace brevantis::smiles::cx
