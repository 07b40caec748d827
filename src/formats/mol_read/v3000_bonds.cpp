#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/query_lines.hpp"
#include "formats/mol_read/v3000_block.hpp"
#include "formats/mol_read/v3000_lines.hpp"
#include "model/properties/property_errors.hpp"
#include "support/try.hpp"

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

}  // namespace

std::expected<void, MolReadError> read_v3000_bonds(V3000BondBlock block, uint32_t bond_count,
                                                   ParsedMolBonds& bonds, NumberIndex& bond_bookmarks,
                                                   bool& saw_wedge) {
  const V3000Line begin = BV_TRY(read_v3000_line(block.lines, block.index, block.cursor));
  if (!begin.text.starts_with("BEGIN BOND")) return std::unexpected(parse_error("BEGIN BOND line not found"));
  // Atom pairs already bonded, keyed by both positions.
  NumberIndex bonded;
  bonded.reserve(std::min<size_t>(bond_count, block.lines.size() - std::min(block.index, block.lines.size())));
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
      if (!r) return std::unexpected(MolReadError::BondValue{std::move(r).error()});
    }
    if (first == second) {
      return std::unexpected(parse_error(fmt::format("attempt to add self-bond on line {}", line.line)));
    }
    const std::pair pair{std::min(first, second), std::max(first, second)};
    const uint64_t pair_key = (uint64_t{pair.first} << 32) | pair.second;
    // One lookup for the new pair; the earlier bond is looked up only to
    // name it in the error.
    if (!bonded.insert(pair_key, q)) {
      return std::unexpected(
          parse_error(fmt::format("bond already exists between atom rows {} and {} (first bond {}, line {})",
                                  pair.first, pair.second, *bonded.find(pair_key), line.line)));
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
