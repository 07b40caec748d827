#pragma once

// Output routines shared by every writer of extension blocks (the CXSMILES
// writer and its field writers, the fragment writer, the query writer):
// escaping, the coordinate number format, bond lists by order, output
// positions, stereo-group write ids, link-node problems and the helpers of
// substance groups. Positions written are output positions: indices into the
// atom and bond orders in which the SMILES writer emitted them.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/bond.hpp"
#include "model/coordinates.hpp"
#include "model/substance_group.hpp"
#include "smiles/smiles_errors.hpp"

namespace brevantis::smiles::cx {

// Bytes besides letters and digits that labels keep unescaped.
inline constexpr std::string_view kLabelSafe = "><\"!@#$%()[]./\\?-+*^_~= ";
// Atom labels: no "$", with "," and ":".
inline constexpr std::string_view kAtomLabelSafe = "><\"!@#%()[]./\\?-+*^_~=,: ";
// Atom values: the label set without "$".
inline constexpr std::string_view kAtomValueSafe = "><\"!@#%()[]./\\?-+*^_~= ";
// Atom-property names: the label set without ".".
inline constexpr std::string_view kPropertyNameSafe = "><\"!@#$%()[]/\\?-+*^_~= ";

// Appends `source` with every byte outside letters, digits and `safe` as "&#N;".
void escape_cx_text(std::string& out, std::string_view source, std::string_view safe);
std::string escape_cx_label(std::string_view source);

// Six significant digits in the style of the C library's "%g".
std::string format_cx_number(double value);

// The coordinate entries in output order, without the parentheses.
std::expected<std::string, SmilesError> write_coordinates(std::span<const model::Point2D> rows,
                                                          std::span<const size_t> atom_order);
std::expected<std::string, SmilesError> write_coordinates(std::span<const model::Point3D> rows, bool is_3d,
                                                          std::span<const size_t> atom_order);

// "<letter>:" and "begin-atom-position.bond-position" items for the bonds of one order.
std::expected<std::string, SmilesError> write_bond_order_list(std::span<const model::Bond> bonds,
                                                              std::span<const size_t> atom_order,
                                                              std::span<const size_t> bond_order,
                                                              model::BondOrder order, char letter);
std::expected<std::string, SmilesError> write_zero_bond_list(std::span<const model::Bond> bonds,
                                                             std::span<const size_t> bond_order);

// One entry per atom: its output position, if it was written.
std::vector<std::optional<size_t>> invert_output_order(std::span<const size_t> atom_order, size_t atom_count);

struct StereoGroupWriteEntry {
  model::StereoGroupKind kind = model::StereoGroupKind::Absolute;
  uint32_t write_id = 0;  // 0: none yet
};
// Makes the write ids of Or and And groups unique within each kind.
void dedupe_stereo_group_ids(std::vector<StereoGroupWriteEntry>& entries);

enum class LinkNodeIssueKind : uint32_t {
  NotUnsigned = 0,
  NotEnoughValues,
  BadCounts,
  NotTwoBonds,
  DifferentStartAtoms,
  AtomNotFound,
  BondNotFound,
};
struct LinkNodeIssue {
  std::string text;
  LinkNodeIssueKind kind = LinkNodeIssueKind::NotUnsigned;
  uint32_t atom = 0;  // only for AtomNotFound
};
std::string link_node_issue_message(const LinkNodeIssue& issue);
void record_link_node_issue(std::vector<LinkNodeIssue>& issues, LinkNodeIssueKind kind, std::string_view text,
                            uint32_t atom = 0);

std::optional<uint32_t> parse_unsigned_text(std::string_view text);

std::expected<std::optional<std::string>, SmilesError> polymer_type_label(const model::SubstanceGroup& group);
bool is_data_sgroup(const model::SubstanceGroup& group);
// "FIELDNAME", "FIELDINFO" or "QUERYOP": the property, else the data block's field.
std::string data_sgroup_field_text(const model::SubstanceGroup& group, std::string_view name);

// Appends a field to a block that starts with "|"; "," before every field
// but the first, nothing for an empty field.
void append_cx_field(std::string field, std::string& block);

}  // namespace brevantis::smiles::cx
