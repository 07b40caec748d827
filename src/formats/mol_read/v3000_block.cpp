/*
 * Reads the V3000 form of a mol block, from its three header lines to the closing M  END, and
 * hands the pieces to assemble_mol_block. One reading position, a line index plus a cursor, is
 * shared by reference through every step, so the steps must run in the order the text is laid out.
 * Atoms come first because they build the table from written atom numbers to row positions, which
 * the bond and S-group readers receive. Link nodes and the trailing blocks pass along a `current`
 * line that has been read but not yet handled. Strict mode turns several tolerated irregularities
 * into errors, and the first error ends the whole read.
 */
#include "formats/mol_read/v3000_block.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/mol_block.hpp"
#include "formats/mol_read/v2000_lines.hpp"
#include "formats/mol_read/v3000_lines.hpp"

namespace brevantis::formats::mol_read {
namespace {


// One stereo-group line taken apart but not yet checked. `list` is a view into the string given to
// match_stereo_group, so that string must outlive this value.
struct StereoGroupLine {
  model::StereoGroupKind kind = model::StereoGroupKind::Absolute;
  uint32_t number = 0;
  uint32_t atom_count = 0;
  std::string_view list;
};

// "MDLV30/STE" kind [digits] spaces "ATOMS=(" count spaces list ")" [spaces];
// nullopt for any other collection line. The kind is checked by the caller.
std::optional<std::pair<StereoGroupLine, std::string_view>> match_stereo_group(std::string_view u) {
  // Worked example: in "MDLV30/STERAC1 ATOMS=(2 3 4)" the head takes 10 characters, the kind is
  // "RAC", the number 1, the atom count 2 and the list "3 4".
  constexpr std::string_view kHead = "MDLV30/STE";
  // The size test guarantees three characters for the kind, so the fixed offsets below stay inside
  // the string.
  if (!u.starts_with(kHead) || u.size() < kHead.size() + 3) return std::nullopt;
  StereoGroupLine out;
  const std::string_view kind = u.substr(kHead.size(), 3);
  size_t i = kHead.size() + 3;
  const size_t digits_start = i;
  while (i < u.size() && is_digit(u[i])) ++i;
  // A number field that the parser rejects becomes 0 and does not fail the match.
  out.number = parse_unsigned_field(u.substr(digits_start, i - digits_start)).value_or(0);
  const size_t spaces = i;
  while (i < u.size() && u[i] == ' ') ++i;
  if (i == spaces || !u.substr(i).starts_with("ATOMS=(")) return std::nullopt;
  i += 7;
  const size_t count_start = i;
  while (i < u.size() && is_digit(u[i])) ++i;
  if (i == count_start) return std::nullopt;
  out.atom_count = parse_unsigned_field(u.substr(count_start, i - count_start)).value_or(0);
  const size_t after_count = i;
  while (i < u.size() && u[i] == ' ') ++i;
  // At least one space must follow the count, so "ATOMS=(2)" does not match and its line is
  // skipped by the caller, while "ATOMS=(2 )" matches with an empty list.
  if (i == after_count) return std::nullopt;
  // The last parenthesis on the line closes the list, and nothing but spaces may follow it. A
  // parenthesis found before the list start means the list was left open.
  const size_t close = u.rfind(')');
  if (close == std::string_view::npos || close < i) return std::nullopt;
  if (u.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
  out.list = u.substr(i, close - i);
  return std::pair{out, kind};
}

// Reads the atom positions of one stereo-group line. A list shorter than its
// count repeats its last atom once (a repeat, refused in strict mode); the
// rest of the count is not read, so a large count costs nothing.
std::expected<std::vector<AtomId>, MolReadError> stereo_group_atoms(const StereoGroupLine& g, size_t atom_count,
                                                                   size_t line_number, bool strict) {
  std::vector<AtomId> atoms;
  std::string_view rest = g.list;
  // The last index read, used when the list runs out. It is empty until one index has been read,
  // so a nonzero count with an empty list is an error.
  std::optional<uint32_t> remembered;
  bool stop = false;
  // The count also limits the read: for count 1 and list "3 4", atom 3 is taken and the 4 is
  // ignored. For count 4 and the same list, the third pass repeats 4, which is reported as a
  // duplicate, and the loop ends with atoms 3 and 4.
  for (uint32_t k = 0; k < g.atom_count; ++k) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    const bool repeat = rest.empty() || stop;
    uint32_t value = 0;
    if (repeat) {
      if (!remembered) {
        return std::unexpected(
            parse_error(fmt::format("Stereo group has no initialized atom index on line {}", line_number)));
      }
      value = *remembered;
    } else {
      bool negative = false;
      if (rest.front() == '+' || rest.front() == '-') {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
      }
      uint64_t v = 0;
      size_t digits = 0;
      while (digits < rest.size() && is_digit(rest[digits])) {
        v = v * 10 + static_cast<uint64_t>(rest[digits] - '0');
        ++digits;
        // Stopping as soon as the value passes 32 bits keeps the 64-bit sum from overflowing,
        // however many digits follow.
        if (v > 0xFFFFFFFFull) break;
      }
      rest.remove_prefix(digits);
      if (digits == 0 || v > 0xFFFFFFFFull) {
        stop = true;
        // Text that is not a number becomes 0, which the range check below refuses, so "3,4" fails
        // at the comma once 3 has been read.
        value = digits == 0 ? 0 : 0xFFFFFFFFu;
      } else {
        // Negation wraps in unsigned arithmetic: -1 becomes 4294967295 and is then refused by the
        // range check, and the message shows that wrapped value.
        value = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
      }
      remembered = value;
    }
    if (value < 1 || value > atom_count) {
      return std::unexpected(
          parse_error(fmt::format("Stereo group atom index {} out of range on line {}", value, line_number)));
    }
    // Written indices start at 1 and AtomId at 0, so a written 3 becomes AtomId 2. The range check
    // above must come first, as 0 would wrap here.
    const AtomId atom(value - 1);
    if (std::find(atoms.begin(), atoms.end(), atom) != atoms.end()) {
      const std::string message = fmt::format(
          "Atom {} appears more than once in stereo group specification on line {}!", value, line_number);
      // Strict mode refuses a duplicate. Otherwise it is reported on stderr and left out, so the
      // result holds distinct atoms in the order they were first written.
      if (strict) return std::unexpected(parse_error(message));
      std::fprintf(stderr, "%s\n", message.c_str());
    } else {
      atoms.push_back(atom);
    }
    if (repeat) break;
  }
  return atoms;
}

// The numbers of the COUNTS line. Fields missing after the first two stay 0, so "COUNTS 3 2" gives
// 3 atoms, 2 bonds and zeros for the rest.
struct V3000Counts {
  uint32_t atoms = 0;
  uint32_t bonds = 0;
  uint32_t sgroups = 0;
  uint32_t constraints = 0;
  uint32_t chiral_flag = 0;
};

// Splits the line after "COUNTS " into tokens and converts up to five of them in order. The result
// holds plain numbers, so it does not depend on the line afterwards.
std::expected<V3000Counts, MolReadError> read_counts(const V3000Line& line) {
  if (!starts_with_upper(line.text, "COUNTS ")) return std::unexpected(MolReadError::Counts{});
  // Only the first five tokens are read; the rest are counted.
  std::string_view tokens[5];
  size_t token_count = 0;
  std::string_view rest = std::string_view(line.text).substr(7);
  while (true) {
    rest = trim_white(rest);
    if (rest.empty()) break;
    // When no white space follows, `end` is npos: the token then takes all that is left and the
    // loop stops after counting it.
    const size_t end = rest.find_first_of(" \t\n\v\f\r");
    if (token_count < 5) tokens[token_count] = rest.substr(0, end);
    ++token_count;
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  if (token_count < 2) return std::unexpected(MolReadError::Counts{});
  static constexpr std::string_view kFields[] = {"atom count", "bond count", "SGroup count", "3D constraint count",
                                                 "chiral flag"};
  uint32_t values[5] = {};
  for (size_t k = 0; k < 5 && k < token_count; ++k) {
    auto value = parse_v3000_count(tokens[k], kFields[k], line.line);
    // The message quotes the token upper-cased, as the line is read without
    // regard to case.
    if (!value) return std::unexpected(parse_v3000_count(ascii_upper(tokens[k]), kFields[k], line.line).error());
    values[k] = *value;
  }
  return V3000Counts{values[0], values[1], values[2], values[3], values[4]};
}

// What the atom block yields. `bookmarks` maps the number written on each atom line to the row
// position in `atoms`; the two can differ, since written numbers need not be consecutive or start
// at 1.
struct AtomBlockResult {
  ParsedMolAtoms atoms;
  NumberIndex bookmarks;
  bool needs_query_scan = false;
  // The current line's tokens, kept from line to line.
  std::vector<std::string_view> tokens;
};

// Token order is number, type, x, y, z, atom map, then keywords. In "7 C 0 1.5 0 0 CHG=1" the
// written number is 7, while `position` is the row the atom takes in the list. The row is filled
// through `atom` as the tokens are read.
std::expected<void, MolReadError> read_atom_line(const V3000Line& line, size_t position, bool strict,
                                                 AtomBlockResult& block) {
  std::vector<std::string_view>& tokens = block.tokens;
  tokenize_v3000_line(trim_white(line.body), tokens);
  auto bad_line = [&] {
    return std::unexpected(parse_error(fmt::format("Bad atom line : '{}' on line {}", line.body, line.line)));
  };
  if (tokens.size() < 2) return bad_line();
  const uint32_t number = leading_digits(tokens[0]);
  // Built in place, as the topology takes the rows over: a failure discards
  // the whole list.
  const ParsedMolAtomRef atom = block.atoms.append(0.0, 0.0, 0.0);
  BV_TRY(parse_v3000_atom_type(tokens[1], line.line, strict, atom));
  // The type is parsed before this length check, so a short line with a bad type reports the type
  // error first.
  if (tokens.size() < 6) return bad_line();
  double coordinates[3];
  for (size_t k = 0; k < 3; ++k) {
    // read_decimal_text is the fallback for text that read_written_decimal does not accept.
    if (!read_written_decimal(tokens[2 + k], coordinates[k])) coordinates[k] = read_decimal_text(tokens[2 + k]);
    // Infinities and NaN would poison every geometric step after reading.
    if (!std::isfinite(coordinates[k])) {
      return std::unexpected(parse_error(fmt::format("Cannot process coordinates on line {}", line.line)));
    }
  }
  // Replaces the origin that was stored when the row was appended, now that all three coordinates
  // are known to be finite.
  block.atoms.place_last(coordinates[0], coordinates[1], coordinates[2]);
  // A map number of zero or less leaves the atom unmapped. A positive one is stored twice, as a
  // number and as a text property, and the two must agree.
  if (const int32_t map = parse_v3000_atom_map(tokens[5]); map > 0) {
    atom.properties.rare_for_edit().atom_map = static_cast<uint32_t>(map);
    BV_TRY(set_atom_property(atom, "molAtomMapNumber", fmt::format("{}", map)));
  }
  if (BV_TRY(parse_v3000_atom_keywords(atom, std::span(tokens).subspan(6), position, line.line, strict))) {
    block.needs_query_scan = true;
  }
  // The insert must stay on the left of the test so that it runs in both modes. A repeated number
  // is an error in strict mode; otherwise reading goes on and the atom row is kept.
  if (!block.bookmarks.insert(number, static_cast<uint32_t>(position)) && strict) {
    return std::unexpected(parse_error(fmt::format("duplicate V3000 atom index {} on line {}", number, line.line)));
  }
  return {};
}

}  // namespace

// Reads lines up to and including the first that starts with END, moving the caller's `index` and
// `cursor` along. The caller must already have consumed the BEGIN line. Lines that are not stereo
// groups are passed over.
std::expected<std::vector<model::StereoGroup>, MolReadError> read_v3000_collection(
    std::span<const std::string_view> lines, size_t& index, MolLineCursor& cursor, size_t atom_count, bool strict) {
  std::vector<model::StereoGroup> groups;
  size_t absolute_groups = 0;
  while (true) {
    const V3000Line line = BV_TRY(read_v3000_line(lines, index, cursor));
    // Must live for the whole pass, since both the matched kind and the atom list are views into
    // it.
    const std::string upper = ascii_upper(line.text);
    if (upper.starts_with("END")) return groups;
    const auto matched = match_stereo_group(upper);
    if (!matched) continue;
    StereoGroupLine g = matched->first;
    const std::string_view kind = matched->second;
    model::StereoGroupKind group_kind;
    if (kind == "ABS") {
      group_kind = model::StereoGroupKind::Absolute;
      // Absolute groups carry no number, so any digits written after ABS are dropped and the id
      // becomes 0.
      g.number = 0;
    } else if (kind == "REL") {
      group_kind = model::StereoGroupKind::Or;
    } else if (kind == "RAC") {
      group_kind = model::StereoGroupKind::And;
    } else {
      return std::unexpected(
          parse_error(fmt::format("Unrecognized stereogroup type : '{}' on line{}", upper, line.line)));
    }
    std::vector<AtomId> atoms = BV_TRY(stereo_group_atoms(g, atom_count, line.line, strict));
    auto group = model::StereoGroup::new_(group_kind, std::move(atoms), {});
    if (!group) return std::unexpected(MolReadError::StereoGroup{std::move(group).error()});
    group->id = g.number;
    // The increment sits after the kind test, so other kinds are not counted. Outside strict mode
    // further ABS groups are kept as separate groups.
    if (group_kind == model::StereoGroupKind::Absolute && ++absolute_groups > 1 && strict) {
      return std::unexpected(parse_error(fmt::format("Seen a second ABS stereo group on line {}\n", line.line)));
    }
    groups.push_back(std::move(*group));
  }
}

namespace {

// The lines of the block and the reading position, shared by its steps.
struct V3000Reader {
  std::span<const std::string_view> lines;
  size_t index = 4;
  MolLineCursor& cursor;
  bool strict = false;

  std::expected<V3000Line, MolReadError> next() { return read_v3000_line(lines, index, cursor); }
};

// The three header lines and the V2000 counts line, which must declare nothing.
std::expected<MolBlockHeader, MolReadError> read_header_lines(V3000Reader& r) {
  MolBlockHeader header;
  r.cursor.raise(1);
  header.name = without_cr(r.lines[0]);
  r.cursor.raise(2);
  header.info = without_cr(r.lines[1]);
  r.cursor.raise(3);
  header.comments = without_cr(r.lines[2]);
  r.cursor.raise(4);
  const std::string_view counts_line = without_cr(r.lines[3]);
  if (counts_line.size() < 6) return std::unexpected(MolReadError::Counts{});
  const uint32_t v2000_atoms = BV_TRY(parse_counts_field(counts_line, 0, 4));
  const uint32_t v2000_bonds = BV_TRY(parse_counts_field(counts_line, 3, 4));
  // Both fields must parse in either mode, but nonzero values are refused only in strict mode;
  // otherwise they are dropped and the COUNTS line decides.
  if (r.strict && (v2000_atoms != 0 || v2000_bonds != 0)) {
    return std::unexpected(parse_error("V3000 mol blocks should have 0s in the initial counts line. (line: 4)"));
  }
  return header;
}

// Consumes exactly two logical lines, BEGIN CTAB and COUNTS, leaving the reader at the atom block.
std::expected<V3000Counts, MolReadError> read_ctab_start(V3000Reader& r) {
  const V3000Line begin = BV_TRY(r.next());
  if (!starts_with_upper(begin.text, "BEGIN CTAB")) {
    return std::unexpected(parse_error("BEGIN CTAB line not found"));
  }
  return read_counts(BV_TRY(r.next()));
}

std::expected<AtomBlockResult, MolReadError> read_atom_block(V3000Reader& r, uint32_t atom_count) {
  AtomBlockResult atom_block;
  // Declared counts are outside input: reserve no more than the lines left could hold.
  const size_t atom_room = std::min<size_t>(atom_count, r.lines.size() - r.index);
  atom_block.atoms.start(atom_room);
  atom_block.bookmarks.reserve(atom_room);
  // No line is consumed for a zero count. If an empty BEGIN ATOM block is present all the same,
  // read_trailing_blocks later skips it like any other block it does not know.
  if (atom_count == 0) return atom_block;
  if (!BV_TRY(r.next()).text.starts_with("BEGIN ATOM")) {
    return std::unexpected(parse_error("BEGIN ATOM line not found"));
  }
  V3000Line line;
  // The declared count drives the loop, so a block with more rows than declared fails at the END
  // ATOM check below.
  for (uint32_t p = 0; p < atom_count; ++p) {
    BV_TRY(read_v3000_line_into(r.lines, r.index, r.cursor, line));
    BV_TRY(read_atom_line(line, p, r.strict, atom_block));
  }
  const V3000Line end = BV_TRY(r.next());
  if (!end.text.starts_with("END ATOM")) {
    return std::unexpected(parse_error(fmt::format("END ATOM line not found on line {}", end.line)));
  }
  return atom_block;
}

// `bookmarks` is the bond counterpart of the atom table and is passed on to the S-group reader.
// `wedge` becomes the caller's saw_bond_direction.
struct BondBlockResult {
  ParsedMolBonds bonds;
  NumberIndex bookmarks;
  bool wedge = false;
};

std::expected<BondBlockResult, MolReadError> read_bond_block(V3000Reader& r, uint32_t bond_count,
                                                             const AtomBlockResult& atom_block) {
  BondBlockResult out;
  // The inner min keeps the unsigned subtraction from wrapping to a huge value if the index is
  // past the last line.
  const size_t bond_room = std::min<size_t>(bond_count, r.lines.size() - std::min(r.index, r.lines.size()));
  out.bonds.start(bond_room);
  out.bookmarks.reserve(bond_room);
  if (bond_count > 0) {
    BV_TRY(read_v3000_bonds({r.lines, r.index, r.cursor, atom_block.bookmarks, atom_block.atoms}, bond_count,
                            out.bonds, out.bookmarks, out.wedge));
  }
  return out;
}

// The LINKNODE lines from `current` on, joined by "|"; `current` is left at
// the first other line.
std::expected<std::string, MolReadError> read_link_nodes(V3000Reader& r, V3000Line& current) {
  std::string link_nodes;
  while (true) {
    if (!starts_with_upper(current.text, "LINKNODE")) return link_nodes;
    const std::string upper = ascii_upper(current.text);
    // Nine is the keyword's eight letters plus one separator, so "LINKNODE 1 3 2" contributes "1 3
    // 2". A bare keyword is consumed and adds nothing.
    if (upper.size() > 9) {
      std::string_view tail = std::string_view(upper).substr(9);
      // A character cut in two by the keyword's length is dropped whole.
      while (!tail.empty() && (static_cast<unsigned char>(tail.front()) & 0xC0) == 0x80) tail.remove_prefix(1);
      if (!link_nodes.empty()) link_nodes += '|';
      link_nodes += tail;
    }
    current = BV_TRY(r.next());
  }
}

struct TrailingBlocks {
  std::vector<model::StereoGroup> stereo_groups;
  std::vector<model::SubstanceGroup> substance_groups;
  bool sgroup_block_seen = false;
  bool obj3d_block_seen = false;
};

// Strict mode wants the block to have been declared on the COUNTS line; in both modes a second
// block is an error.
std::expected<void, MolReadError> read_sgroup_block(V3000Reader& r, const V3000Line& current,
                                                    const V3000Counts& counts, const V3000SGroupBlock& table,
                                                    TrailingBlocks& out) {
  if (out.sgroup_block_seen) {
    return std::unexpected(parse_error(fmt::format("BEGIN SGROUP found more than once on line {}", current.line)));
  }
  if (r.strict && counts.sgroups == 0) {
    return std::unexpected(
        parse_error(fmt::format("BEGIN SGROUP found but Sgroups NOT expected on line {}", current.line)));
  }
  // Zero gets here only outside strict mode, where the undeclared block is given the largest
  // 32-bit number as its expected count.
  const uint64_t expected = counts.sgroups == 0 ? uint64_t{UINT32_MAX} : counts.sgroups;
  out.substance_groups = BV_TRY(read_v3000_sgroup_block(table, r.lines, r.index, r.cursor, expected, r.strict));
  out.sgroup_block_seen = true;
  return {};
}

// The constraint lines are not kept: only their framing is checked.
std::expected<void, MolReadError> skip_obj3d_block(V3000Reader& r, const V3000Line& current,
                                                   const V3000Counts& counts, TrailingBlocks& out) {
  if (out.obj3d_block_seen) {
    return std::unexpected(parse_error(fmt::format("BEGIN OBJ3D found more than once on line {}", current.line)));
  }
  if (r.strict && counts.constraints == 0) {
    return std::unexpected(
        parse_error(fmt::format("BEGIN OBJ3D found but 3n3DConstraints NOT expected on line {}", current.line)));
  }
  // The declared number of lines is read and dropped, and the next one is taken as the end. With 3
  // constraints the fourth line must be END OBJ3D in strict mode; otherwise it is consumed
  // whatever it says.
  for (uint32_t k = 0; k < counts.constraints; ++k) BV_TRY(r.next());
  const V3000Line end = BV_TRY(r.next());
  if (r.strict && !starts_with_upper(end.text, "END OBJ3D")) {
    return std::unexpected(parse_error(fmt::format("END OBJ3D line not found on line {}", end.line)));
  }
  out.obj3d_block_seen = true;
  return {};
}

// The BEGIN ... END blocks from `current` on; `current` is left at the first
// line that begins none.
std::expected<TrailingBlocks, MolReadError> read_trailing_blocks(V3000Reader& r, V3000Line& current,
                                                                 const V3000Counts& counts, size_t atom_count,
                                                                 const V3000SGroupBlock& table) {
  TrailingBlocks out;
  while (true) {
    if (!starts_with_upper(current.text, "BEGIN")) return out;
    const std::string upper = ascii_upper(current.text);
    if (upper.starts_with("BEGIN SGROUP")) {
      BV_TRY(read_sgroup_block(r, current, counts, table, out));
    } else if (upper.size() >= 16 && std::string_view(upper).substr(6, 10) == "COLLECTION") {
      std::vector<model::StereoGroup> groups =
          BV_TRY(read_v3000_collection(r.lines, r.index, r.cursor, atom_count, r.strict));
      // A later collection with groups replaces the earlier ones instead of adding to them, while
      // one without groups leaves them in place.
      if (!groups.empty()) out.stereo_groups = std::move(groups);
    } else if (upper.starts_with("BEGIN OBJ3D")) {
      BV_TRY(skip_obj3d_block(r, current, counts, out));
    } else {
      // R-group, template and other blocks are skipped to their first END line.
      while (!BV_TRY(r.next()).text.starts_with("END")) {
      }
    }
    // Each branch above has consumed its block's end line, so this fetches the first line after
    // the block, the next one to be tested for BEGIN.
    current = BV_TRY(r.next());
  }
}

// In strict mode every declared block must have been there, and the table
// must close with END CTAB.
std::expected<void, MolReadError> check_ctab_end(const V3000Reader& r, const V3000Line& current,
                                                 const V3000Counts& counts, const TrailingBlocks& blocks) {
  if (!r.strict) return {};
  // Missing blocks are reported before the closing line is examined, so a table that declares
  // S-groups but goes straight to END CTAB gets the BEGIN SGROUP message.
  if (counts.sgroups > 0 && !blocks.sgroup_block_seen) {
    return std::unexpected(parse_error(fmt::format("BEGIN SGROUP line not found on line {}", current.line)));
  }
  if (counts.constraints > 0 && !blocks.obj3d_block_seen) {
    return std::unexpected(parse_error(fmt::format("BEGIN OBJ3D line not found on line {}", current.line)));
  }
  if (!starts_with_upper(current.text, "END CTAB")) {
    return std::unexpected(parse_error(fmt::format("END CTAB line not found on line {}", current.line)));
  }
  return {};
}

// Runs in both modes, and looks at the raw line instead of calling next(), since M  END lies
// outside the V3000 table.
std::expected<void, MolReadError> check_m_end(V3000Reader& r) {
  r.cursor.raise(std::min(r.index + 1, r.lines.size()));
  if (r.index >= r.lines.size()) r.cursor.at_end = true;
  // Past the last line an empty view stands in, which fails the test below and gives the same
  // error as a wrong line.
  const std::string_view end_line = r.index < r.lines.size() ? without_cr(r.lines[r.index]) : std::string_view();
  if (end_line.size() < 6 || !end_line.starts_with("M  END")) {
    return std::unexpected(parse_error(fmt::format("M  END line not found on line {}", r.index + 1)));
  }
  return {};
}

}  // namespace

std::expected<void, MolReadError> parse_v3000_block(std::span<const std::string_view> lines, bool strict,
                                                    bool& saw_bond_direction, MolLineCursor& cursor,
                                                    ParsedMolBlock& block) {
  if (lines.size() < 4) {
    cursor.raise(lines.size());
    cursor.at_end = true;
    return std::unexpected(MolReadError::Empty{});
  }
  V3000Reader r{lines, 4, cursor, strict};
  MolBlockHeader header = BV_TRY(read_header_lines(r));
  const V3000Counts counts = BV_TRY(read_ctab_start(r));
  header.chiral_flag = counts.chiral_flag;
  AtomBlockResult atom_block = BV_TRY(read_atom_block(r, counts.atoms));
  header.needs_query_scan = atom_block.needs_query_scan;
  BondBlockResult bond_block = BV_TRY(read_bond_block(r, counts.bonds, atom_block));

  V3000Line current = BV_TRY(r.next());
  std::string link_nodes = BV_TRY(read_link_nodes(r, current));
  TrailingBlocks blocks = BV_TRY(read_trailing_blocks(r, current, counts, atom_block.atoms.size(),
                                                      {atom_block.bookmarks, bond_block.bookmarks, bond_block.bonds}));
  BV_TRY(check_ctab_end(r, current, counts, blocks));
  BV_TRY(check_m_end(r));
  // Set once the whole text has been read; an earlier failure leaves the caller's value untouched.
  saw_bond_direction = bond_block.wedge;

  std::map<std::string, std::string> text_properties;
  // The property is added only when a link node had content, so its absence means that there was
  // none.
  if (!link_nodes.empty()) text_properties.emplace("_molLinkNodes", std::move(link_nodes));
  return assemble_mol_block(header, atom_block.atoms, bond_block.bonds,
                            std::move(blocks.substance_groups), std::move(blocks.stereo_groups), text_properties,
                            bond_block.wedge, false, nullptr, block);
}

}  // namespace brevantis::formats::mol_read
