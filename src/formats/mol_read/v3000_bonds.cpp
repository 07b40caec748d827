#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>
#include <utility>

#include "containers/flat_index.hpp"
#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/query_lines.hpp"
#include "formats/mol_read/v3000_block.hpp"
#include "formats/mol_read/v3000_lines.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_store.hpp"

namespace brevantis::formats::mol_read {
namespace {

using model::BondDirection;

// The keywords of one bond line; true when a wedge or hash was drawn.
std::expected<bool, MolReadError> bond_keywords(ParsedMolBondRef parsed, uint32_t type,
                                                std::span<const std::string_view> tokens, size_t line_number) {
  model::Bond& bond = parsed.bond;
  bool wedge = false;
  for (const std::string_view token : tokens) {
    auto split = split_v3000_keyword(token);
    if (!split) {
      return std::unexpected(parse_error(fmt::format("bad bond property '{}' on line {}", token, line_number)));
    }
    const std::string& key = split->first;
    std::string& value = split->second;
    if (key == "CFG") {
      const uint32_t cfg = leading_digits(value);
      if (cfg > 3) return std::unexpected(parse_error(fmt::format("bad bond CFG {}' on line {}", value, line_number)));
      if (cfg == 1) bond.direction = BondDirection::BeginWedge;
      if (cfg == 3) bond.direction = BondDirection::BeginDash;
      if (cfg == 2 && type == 1) bond.direction = BondDirection::Unknown;
      if (cfg == 2 && type == 2) {
        bond.direction = BondDirection::EitherDouble;
        bond.stereo = model::BondStereo::Any;
      }
      wedge = wedge || cfg == 1 || cfg == 3;
      BV_TRY(set_bond_text(bond, "_MolFileBondCfg", std::to_string(cfg)));
    } else if (key == "TOPO") {
      if (value != "0" && value != "1" && value != "2") {
        return std::unexpected(parse_error(fmt::format("bad bond TOPO {}' on line {}", value, line_number)));
      }
      if (value != "0") {
        add_bond_topology(parsed, value == "1");
      }
    } else if (key == "RXCTR") {
      const int32_t status = BV_TRY(parse_v3000_int_value(value, "V3000 bond reaction status", line_number));
      BV_TRY(set_bond_text(bond, "molReactStatus", std::to_string(status)));
    } else if (key == "STBOX") {
      BV_TRY(set_bond_text(bond, "molStereoCare", std::move(value)));
    } else if (key == "ENDPTS") {
      BV_TRY(set_bond_text(bond, "_MolFileBondEndPts", std::move(value)));
    } else if (key == "ATTACH") {
      BV_TRY(set_bond_text(bond, "_MolFileBondAttach", std::move(value)));
    }
  }
  return wedge;
}

// The atom pairs a block's bonds join, and the first bond of each. While no
// two neighbours of an atom share a bit of its filter (bit k for a
// neighbour whose position is k mod 64), a pair whose bit is clear is a new
// one, so nearly every block finds its pairs new without hashing; the first
// pair whose bit is set moves the pairs of the bonds before it into the
// table, which answers from then on.
class BondedPairs {
 public:
  // For the positions of `atom_count` atoms; `room` bounds the bonds the
  // table may have to hold.
  BondedPairs(size_t atom_count, size_t room) : filter_(atom_count, 0), room_(room) {}

  // Records bond `bond` between positions `low` < `high` unless the pair
  // has one; returns whether it was recorded. `earlier` holds the bonds
  // before it, each recorded.
  bool insert(uint32_t low, uint32_t high, uint32_t bond, std::span<const model::Bond> earlier) {
    if (filtering_) {
      const uint64_t bit = uint64_t{1} << (high & 63);
      if ((filter_[low] & bit) == 0) {
        filter_[low] |= bit;
        return true;
      }
      filtering_ = false;
      table_.reserve(room_);
      for (size_t j = 0; j < earlier.size(); ++j)
        table_.insert(key(earlier[j].begin.value, earlier[j].end.value), static_cast<uint32_t>(j));
    }
    return table_.insert(key(low, high), bond);
  }
  // The first bond of a pair that `insert` found recorded.
  std::optional<uint32_t> find(uint32_t low, uint32_t high) const { return table_.find(key(low, high)); }

 private:
  static uint64_t key(uint32_t a, uint32_t b) {
    return (uint64_t{std::min(a, b)} << 32) | std::max(a, b);
  }

  std::vector<uint64_t> filter_;
  size_t room_;
  bool filtering_ = true;
  containers::FlatIndex table_;
};

}  // namespace

std::expected<void, MolReadError> read_v3000_bonds(V3000BondBlock block, uint32_t bond_count,
                                                   ParsedMolBonds& bonds, NumberIndex& bond_bookmarks,
                                                   bool& saw_wedge) {
  const V3000Line begin = BV_TRY(read_v3000_line(block.lines, block.index, block.cursor));
  if (!begin.text.starts_with("BEGIN BOND")) return std::unexpected(parse_error("BEGIN BOND line not found"));
  // Atom pairs already bonded.
  BondedPairs bonded(block.atoms.size(),
                     std::min<size_t>(bond_count, block.lines.size() - std::min(block.index, block.lines.size())));
  V3000Line line;
  std::vector<std::string_view> tokens;
  for (uint32_t q = 0; q < bond_count; ++q) {
    BV_TRY(read_v3000_line_into(block.lines, block.index, block.cursor, line));
    tokenize_v3000_line(trim_white(line.body), tokens);
    if (tokens.size() < 4) {
      return std::unexpected(parse_error(fmt::format("bond line {} is too short", line.line)));
    }
    const uint32_t number = leading_digits(tokens[0]);
    const uint32_t type = leading_digits(tokens[1]);
    auto endpoint = [&](std::string_view token, std::string_view kind) -> std::expected<size_t, MolReadError> {
      const std::optional<uint32_t> found = block.atom_bookmarks.find(leading_digits(token));
      if (!found) {
        return std::unexpected(MolReadError::Field{std::string(kind), line.line, std::string(token)});
      }
      return size_t{*found};
    };
    const size_t first = BV_TRY(endpoint(tokens[2], "bond begin atom bookmark"));
    const size_t second = BV_TRY(endpoint(tokens[3], "bond end atom bookmark"));

    // Read into the block's rows where the topology takes them over; a
    // failure discards the whole list.
    const ParsedMolBondRef parsed = bonds.append();
    BV_TRY(fill_bond_of_type(parsed, q, static_cast<uint32_t>(first), static_cast<uint32_t>(second), type,
                             true));
    model::Bond& bond = parsed.bond;
    if (BV_TRY(bond_keywords(parsed, type, std::span(tokens).subspan(4), line.line))) saw_wedge = true;

    // The atoms are asked first: they rarely hold any property, while every
    // bond holds its type.
    const model::properties::PropertyValue* a = block.atoms.rows[first].properties.props.get("molStereoCare");
    const model::properties::PropertyValue* b =
        a ? block.atoms.rows[second].properties.props.get("molStereoCare") : nullptr;
    if (a != nullptr && b != nullptr && *a == *b && !bond.properties.contains("molStereoCare")) {
      auto r = bond.properties.insert("molStereoCare", *a);
      if (!r) return std::unexpected(MolReadError::BondValue{model::properties::to_bond_property_error(r.error())});
    }
    if (first == second) {
      return std::unexpected(parse_error(fmt::format("attempt to add self-bond on line {}", line.line)));
    }
    const auto low = static_cast<uint32_t>(std::min(first, second));
    const auto high = static_cast<uint32_t>(std::max(first, second));
    // One lookup for the new pair; the earlier bond is looked up only to
    // name it in the error.
    if (!bonded.insert(low, high, q, std::span<const model::Bond>(bonds.rows.data(), q))) {
      return std::unexpected(
          parse_error(fmt::format("bond already exists between atom rows {} and {} (first bond {}, line {})", low,
                                  high, *bonded.find(low, high), line.line)));
    }
    if (!bond_bookmarks.insert(number, q)) {
      return std::unexpected(parse_error(fmt::format("duplicate V3000 bond index {} on line {}", number, line.line)));
    }
  }
  const V3000Line end = BV_TRY(read_v3000_line(block.lines, block.index, block.cursor));
  if (!end.text.starts_with("END BOND")) {
    return std::unexpected(parse_error(fmt::format("END BOND line not found at line {}", end.line)));
  }
  return {};
}

}  // namespace brevantis::formats::mol_read
