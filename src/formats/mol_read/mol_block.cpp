#include "formats/mol_read/mol_block.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory_resource>

#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/v2000_lines.hpp"
#include "formats/mol_read/v3000_block.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology.hpp"
#include "model/topology_checks.hpp"
#include "scratch/run_room.hpp"
#include "scratch/scratch_lease.hpp"

namespace brevantis::formats::mol_read {
namespace {

// Bytes per line below which a block's lines seldom average: atom lines
// take 69, bond lines 12 or more, header and end lines a few. A list sized
// by it from the text's length takes its room once instead of doubling
// through copies each left behind in the room; a text of shorter lines
// grows the list as usual.
constexpr size_t kBytesPerLineAtLeast = 16;

std::expected<void, MolReadError> set_text(model::properties::MoleculeProperties& properties, std::string_view key,
                                           std::string_view value) {
  auto r = properties.props.insert(key, model::properties::PropertyValue::from_text(model::properties::PropertyText(value)));
  if (!r) return std::unexpected(MolReadError::MoleculeProperty{std::move(r).error()});
  return {};
}

// Grows a list as its lines are read, but never reserves more than the lines
// that are there could fill.
size_t bounded_reserve(uint32_t declared, size_t lines_left) { return std::min<size_t>(declared, lines_left); }

// The atom and bond records of a V2000 block, kept on the thread from block
// to block so that the lists beside the rows cost no allocation once grown;
// they are empty whenever no block is being read. The rows and the flat
// conformer's list are the block's own, taken over by its result. The bond
// ends counted are the V2000 reader's alone: the records the V3000 reader
// builds and moves from step to step do not carry them.
struct V2000Records {
  ParsedMolAtoms atoms;
  ParsedMolBonds bonds;
  BondEndCounts ends;
  size_t held_bytes() const {
    return atoms.queries.capacity() * sizeof(ParsedAtomQuery) + atoms.z.capacity() * sizeof(double) +
           bonds.queries.capacity() * sizeof(ParsedMolBonds::QueryMark);
  }
};

class V2000RecordsBuffer {
 public:
  explicit V2000RecordsBuffer(size_t lines) : scratch_(lines) {}
  V2000RecordsBuffer(const V2000RecordsBuffer&) = delete;
  V2000RecordsBuffer& operator=(const V2000RecordsBuffer&) = delete;
  // The rows and the conformer's list are dropped (a block that read has
  // handed them over, one that failed leaves them) by assigning empty lists:
  // `= {}` would pick the element-wise assignment from an empty list.
  ~V2000RecordsBuffer() {
    ParsedMolAtoms& atoms = scratch_.get().atoms;
    atoms.rows = std::vector<model::Atom>();
    atoms.xy = std::vector<model::Point2D>();
    atoms.queries.clear();
    atoms.z.clear();
    scratch_.get().bonds.rows = std::vector<model::Bond>();
    scratch_.get().bonds.queries.clear();
  }
  V2000Records& get() { return scratch_.get(); }

 private:
  ScratchLease<V2000Records> scratch_;
};

// Whether the block takes the query form. A query feature this reader
// cannot express as a predicate yet leaves the block unreadable in either
// form. The records reach no further than the last atom and bond asked for.
std::expected<bool, MolReadError> query_form(const ParsedMolAtoms& atoms, const ParsedMolBonds& bonds) {
  bool query = false;
  for (const ParsedAtomQuery& a : atoms.queries) {
    if (a.query && !a.predicate) return std::unexpected(MolReadError::QueryRecord{});
    query |= a.query;
  }
  for (size_t j = 0; j < bonds.queries.size(); ++j) {
    if (bonds.queries[j].query && !bonds.rows[j].rare().query)
      return std::unexpected(MolReadError::QueryRecord{});
    query |= bonds.queries[j].query;
  }
  return query;
}

}  // namespace

std::vector<std::string_view> collect_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  collect_lines_into(text, lines);
  return lines;
}

bool detect_3d(std::string_view info_line, std::span<const double> z, bool saw_bond_direction) {
  for (const double v : z) {
    if (std::fabs(v) > 0.001) return true;
  }
  if (info_line.size() >= 22) {
    const std::string_view tag = info_line.substr(20, 2);
    if (tag == "3D" || tag == "3d") return !saw_bond_direction;
  }
  return false;
}

BlockLines::BlockLines(std::string_view text) : lines_(room_.resource()) {
  lines_.reserve(text.size() / kBytesPerLineAtLeast + 4);
  collect_lines_into(text, lines_);
}

std::expected<ParsedMolBlock, MolReadError> parse_mol_block(std::string_view text, bool strict,
                                                            bool& saw_bond_direction, MolLineCursor& cursor) {
  const BlockLines lines(text);
  return parse_mol_lines(lines.lines(), strict, saw_bond_direction, cursor);
}

std::expected<ParsedMolBlock, MolReadError> parse_mol_lines(std::span<const std::string_view> lines, bool strict,
                                                            bool& saw_bond_direction, MolLineCursor& cursor) {
  // Built where it is returned, every return naming it.
  std::expected<ParsedMolBlock, MolReadError> result(std::in_place);
  if (auto r = parse_mol_lines_into(lines, strict, saw_bond_direction, cursor, *result); !r)
    result = std::unexpected(std::move(r).error());
  return result;
}

std::expected<void, MolReadError> parse_mol_lines_into(std::span<const std::string_view> lines, bool strict,
                                                       bool& saw_bond_direction, MolLineCursor& cursor,
                                                       ParsedMolBlock& block) {
  block.without_special_features = false;
  if (lines.size() < 4) {
    cursor.raise(lines.size());
    cursor.at_end = true;
    return std::unexpected(MolReadError::Empty{});
  }
  cursor.raise(1);
  const std::string_view name = without_cr(lines[0]);
  cursor.raise(2);
  const std::string_view info = without_cr(lines[1]);
  cursor.raise(3);
  const std::string_view comments = without_cr(lines[2]);
  cursor.raise(4);

  const std::string_view counts = lines[3];
  if (counts.size() < 6) return std::unexpected(MolReadError::Counts{});
  if (counts.size() >= 36) {
    if (counts.size() < 39 || counts[34] != 'V') {
      if (strict) return std::unexpected(parse_error("CTAB version string invalid at line 4"));
    } else {
      const std::string_view version = counts.substr(34, 5);
      if (version == "V3000") return parse_v3000_block(lines, strict, saw_bond_direction, cursor, block);
      if (version != "V2000" && strict) {
        return std::unexpected(parse_error(fmt::format("Unsupported CTAB version: '{}' at line 4", version)));
      }
    }
  }
  const uint32_t atom_count = BV_TRY(parse_counts_field(counts, 0, 4));
  const uint32_t bond_count = BV_TRY(parse_counts_field(counts, 3, 4));
  uint32_t chiral_flag = 0;
  if (counts.size() >= 15) {
    const std::string_view field = counts.substr(12, 3);
    chiral_flag = right_aligned_count(field).or_else([&] { return parse_unsigned_field(field); }).value_or(0);
  }

  V2000RecordsBuffer records(lines.size());
  ParsedMolAtoms& atoms = records.get().atoms;
  atoms.start(bounded_reserve(atom_count, lines.size() - 4));
  bool atoms_by_fields = false;
  BV_TRY(read_v2000_atom_lines(lines, 4, atom_count, strict, atoms, cursor, atoms_by_fields));
  ParsedMolBonds& bonds = records.get().bonds;
  const size_t bond_start = 4 + size_t{atom_count};
  bonds.start(bounded_reserve(bond_count, lines.size() - std::min(bond_start, lines.size())));
  BondEndCounts& ends = records.get().ends;
  bool bonds_other = false;
  BV_TRY(read_v2000_bond_lines(lines, bond_start, bond_count, atoms, bonds, ends, saw_bond_direction, cursor,
                               atoms_by_fields, bonds_other));
  PropertyBlockResult property_block =
      BV_TRY(parse_property_block(lines, bond_start + bond_count, atoms, bonds, strict, cursor));
  block.without_special_features = !atoms_by_fields && !bonds_other && property_block.ended_at_once;

  MolBlockHeader header{name, info, comments, chiral_flag, property_block.needs_query_scan};
  return assemble_mol_block(header, atoms, bonds, std::move(property_block.substance_groups), {},
                            property_block.text_properties, saw_bond_direction, true, &ends, block);
}

namespace {

// `topology_of_read_rows` into `out`, which keeps what it held on failure:
// the block a record is read into takes its topology where it stands.
std::expected<void, model::TopologyError> topology_of_read_rows_into(
    std::vector<model::Atom>&& atoms, std::vector<model::Bond>&& bonds,
    std::vector<model::SubstanceGroup>&& substance_groups, std::vector<model::StereoGroup>&& stereo_groups,
    bool atom_value_rows, const BondEndCounts* counted, model::TopologyBlock& out) {
  if (atom_value_rows && substance_groups.empty() && stereo_groups.empty()) {
    const std::optional<std::span<const uint32_t>> degrees =
        counted != nullptr ? counted->trusted(atoms.size(), bonds.size()) : std::nullopt;
    if (degrees) {
      if (auto adjacency = model::Adjacency::build_counted(*degrees, bonds)) {
        out = model::TopologyBlock::from_valid_parts(std::move(atoms), std::move(bonds),
                                                     std::move(*adjacency), {}, {});
        return {};
      }
    }
    // Bonds that fail are named by the general path, which checks them first.
    if (std::optional<model::Adjacency> adjacency = model::detail::adjacency_of_valid_bonds(bonds, atoms.size())) {
      out = model::TopologyBlock::from_valid_parts(std::move(atoms), std::move(bonds), std::move(*adjacency), {},
                                                   {});
      return {};
    }
  }
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), std::move(substance_groups),
                                                   std::move(stereo_groups));
  if (!topology) return std::unexpected(std::move(topology).error());
  out = std::move(*topology);
  return {};
}

}  // namespace

std::expected<model::TopologyBlock, model::TopologyError> topology_of_read_rows(
    std::vector<model::Atom> atoms, std::vector<model::Bond> bonds,
    std::vector<model::SubstanceGroup> substance_groups, std::vector<model::StereoGroup> stereo_groups,
    bool atom_value_rows, const BondEndCounts* counted) {
  std::expected<model::TopologyBlock, model::TopologyError> result(std::in_place, model::TopologyBlock::empty());
  if (auto r = topology_of_read_rows_into(std::move(atoms), std::move(bonds), std::move(substance_groups),
                                          std::move(stereo_groups), atom_value_rows, counted, *result);
      !r)
    result = std::unexpected(std::move(r).error());
  return result;
}

std::expected<void, MolReadError> assemble_mol_block(const MolBlockHeader& header, ParsedMolAtoms& atoms,
                                                     ParsedMolBonds& bonds,
                                                     std::vector<model::SubstanceGroup>&& substance_groups,
                                                     std::vector<model::StereoGroup>&& stereo_groups,
                                                     const std::map<std::string, std::string>& text_properties,
                                                     bool saw_bond_direction, bool atom_value_rows,
                                                     const BondEndCounts* counted, ParsedMolBlock& block) {
  if (BV_TRY(query_form(atoms, bonds))) {
    atoms.cover_queries();
    block.atom_queries.emplace();
    block.atom_queries->reserve(atoms.queries.size());
    for (ParsedAtomQuery& a : atoms.queries) block.atom_queries->push_back(std::move(a.predicate));
  }
  const bool is_3d = detect_3d(header.info, atoms.z, saw_bond_direction);
  if (!is_3d && atoms.plane()) {
    // Room for the one conformer made first, in a dropped block's storage:
    // growing a list from nothing takes the general path.
    block.coordinates.conformers_2d = model::CoordinateBlock::conformer_2d_rows(1);
    model::Conformer2D& conformer = block.coordinates.conformers_2d.emplace_back();
    conformer.id = 0;
    conformer.coords = std::move(atoms.xy);
  } else {
    model::Conformer3D& conformer = block.coordinates.conformers_3d.emplace_back();
    conformer.id = 0;
    conformer.is_3d = is_3d;
    conformer.coordinates.reserve(atoms.size());
    for (size_t i = 0; i < atoms.size(); ++i)
      conformer.coordinates.push_back({atoms.xy[i][0], atoms.xy[i][1], atoms.z_of(i)});
  }

  model::properties::MoleculeProperties& properties = block.properties;
  properties.name = model::properties::PropertyText(header.name);
  // The header's keys go onto the fresh store at once.
  using Entry = model::properties::PropertyStore::Entry;
  const auto text_entry = [](std::string_view key, std::string_view value) {
    return Entry{model::properties::PropertyText(key),
                 model::properties::PropertyValue::from_text(model::properties::PropertyText(value))};
  };
  std::array<Entry, 3> header_entries{text_entry(kMolFileInfoKey, header.info),
                                      text_entry(kMolFileCommentsKey, header.comments),
                                      text_entry(kMolFileChiralFlagKey, std::to_string(header.chiral_flag))};
  if (auto r = properties.props.insert_all(header_entries); !r)
    return std::unexpected(MolReadError::MoleculeProperty{std::move(r).error()});
  if (header.needs_query_scan) BV_TRY(set_text(properties, kNeedsQueryScanKey, "1"));
  for (const auto& [key, value] : text_properties) BV_TRY(set_text(properties, key, value));

  if (auto r = topology_of_read_rows_into(std::move(atoms.rows), std::move(bonds.rows), std::move(substance_groups),
                                          std::move(stereo_groups), atom_value_rows, counted, block.topology);
      !r)
    return std::unexpected(MolReadError::Topology{std::move(r).error()});
  return {};
}

}  // namespace brevantis::formats::mol_read
