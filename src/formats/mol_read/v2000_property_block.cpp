/*
 * Applies the lines that follow the bond table, up to "M  END", to atoms and bonds that are
 * already filled in, and returns molecule-level text and finished substance groups. A block that
 * ends at once takes a short way; otherwise one loop walks the lines, picks a reader by first
 * letter or six-byte prefix and hands it the shared block state. Atom and bond numbers in the
 * lines count from 1, and the readers here check them before indexing a row. Substance group lines
 * only collect state until "M  END" closes the groups, so that line has to be reached for a
 * result.
 */
#include <fmt/format.h>

#include "diagnostics/try.hpp"
#include "formats/mol_read/fields.hpp"
#include "formats/mol_read/query_lines.hpp"
#include "formats/mol_read/v2000_lines.hpp"
#include "formats/mol_read/v2000_sgroups.hpp"

namespace brevantis::formats::mol_read {
namespace {

// Two cases share this text: the lines run out, or a "$$$$" line comes before "M  END".
constexpr std::string_view kEndMissing = "Problems encountered parsing Mol data, M  END missing";

// `substr` cuts the length at the end of `s`, so a line shorter than the prefix compares unequal
// and nothing is read past it.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Entry columns of the count-driven lines: atom at 10+8k, value at 14+8k.
constexpr size_t entry_column(size_t k) { return 9 + 8 * k; }

// An entry's optional 4-byte value field: present when the line reaches its
// last column and it is not blank.
bool value_present(std::string_view line, size_t column) {
  // The length test has to come first, since `substr` throws when its start lies past the end. The
  // first entry's value starts at byte 13, so the line needs 17 bytes; with 16 the value counts as
  // absent.
  return line.size() >= column + 4 && line.substr(column, 4) != "    ";
}

// Walks the (number, value) entries of a counted line strictly: the count,
// then each entry's number; `visit` gets the number and the entry's column.
template <class Visit>
std::expected<void, MolReadError> for_each_entry(std::string_view line, size_t n_line, Visit visit) {
  // The count sits in bytes 6 to 8, and a zero or negative count visits nothing. `visit` gets the
  // column of the number, so the value stands 4 bytes further on. The first failure ends the walk,
  // with the earlier entries already applied.
  const int64_t n = BV_TRY(parse_strict_int_field(line, 6, 3, n_line));
  for (int64_t k = 0; k < n; ++k) {
    const size_t c = entry_column(static_cast<size_t>(k));
    const int64_t number = BV_TRY(parse_strict_int_field(line, c, 4, n_line));
    BV_TRY(visit(number, c));
  }
  return {};
}

std::expected<ParsedMolAtomRef, MolReadError> atom_by_number(int64_t number, ParsedMolAtoms& atoms,
                                                             size_t line_number) {
  // With 5 atoms, number 5 gives row 4, while 0 and 6 are refused. Numbers below 1 are caught
  // before the cast to unsigned.
  if (number < 1 || static_cast<uint64_t>(number) > atoms.size()) {
    return std::unexpected(parse_error(fmt::format("Atom index {} out of range on line {}", number, line_number)));
  }
  return atoms[static_cast<size_t>(number - 1)];
}

// What the readers of one block share. It holds references, so changes land directly in the
// caller's atoms and bonds and stay there when a later line fails. `read_property_lines` fills it
// by position, so a new or moved member needs a change there too.
struct BlockState {
  ParsedMolAtoms& atoms;
  ParsedMolBonds& bonds;
  bool strict;
  // CHG and RAD lines share this flag; the first line of either kind clears it.
  bool first_charge_line = true;
  PropertyBlockResult result;
  SGroupReadState sgroups;
  // Each atom's bond rows, counted when a line first asks for them.
  std::optional<std::vector<int32_t>> degree_as_drawn;
};

// The first CHG or RAD line replaces the charges set before it, so an atom it does not list ends
// with charge 0. This includes charges from an earlier ZCH line. The callers clear the flag after
// reading their count; without that, a second CHG line would wipe out the first.
void reset_charges_once(BlockState& s) {
  if (!s.first_charge_line) return;
  for (model::Atom& a : s.atoms.rows) a.properties.formal_charge = 0;
}

std::expected<void, MolReadError> read_charges(BlockState& s, std::string_view line, size_t n_line) {
  reset_charges_once(s);
  const int32_t n = BV_TRY(parse_int_field(line, 6, 3, n_line));
  s.first_charge_line = false;
  for (int32_t k = 0; k < n; ++k) {
    const size_t c = entry_column(static_cast<size_t>(k));
    const int32_t number = BV_TRY(parse_int_field(line, c, 4, n_line));
    const int32_t value = BV_TRY(parse_int_field(line, c + 4, 4, n_line));
    // The range must be checked before the narrowing to int8_t, where 128 would turn into -128. An
    // atom listed twice keeps its last value.
    if (value < -128 || value > 127) {
      return std::unexpected(MolReadError::Unsupported{"V2000 CHG charge outside the detached i8 charge model"});
    }
    const ParsedMolAtomRef atom = BV_TRY(atom_by_number(number, s.atoms, n_line));
    atom.properties.formal_charge = static_cast<int8_t>(value);
  }
  return {};
}

std::expected<void, MolReadError> read_radicals(BlockState& s, std::string_view line, size_t n_line) {
  // A RAD line sets no charge itself, yet it clears the earlier ones when it comes before any CHG
  // line.
  reset_charges_once(s);
  const int32_t n = BV_TRY(parse_int_field(line, 6, 3, n_line));
  s.first_charge_line = false;
  for (int32_t k = 0; k < n; ++k) {
    const size_t c = entry_column(static_cast<size_t>(k));
    const int32_t number = BV_TRY(parse_int_field(line, c, 4, n_line));
    const int32_t value = BV_TRY(parse_int_field(line, c + 4, 4, n_line));
    // The value indexes the table below, so it must be 0 to 3 from here on. The message counts the
    // atom from 0, unlike the line.
    if (value < 0 || value > 3) {
      return std::unexpected(parse_error(fmt::format("Unrecognized radical value {} for atom {} on line {}", value,
                                                     int64_t{number} - 1, n_line)));
    }
    const ParsedMolAtomRef atom = BV_TRY(atom_by_number(number, s.atoms, n_line));
    // Electron counts by radical code: code 2 gives one, codes 1 and 3 give two.
    static constexpr int8_t kElectrons[] = {0, 2, 1, 2};
    atom.properties.radical_electrons = kElectrons[value];
  }
  return {};
}

std::expected<void, MolReadError> read_isotopes(BlockState& s, std::string_view line, size_t n_line) {
  return for_each_entry(line, n_line, [&](int64_t number, size_t c) -> std::expected<void, MolReadError> {
    const ParsedMolAtomRef atom = BV_TRY(atom_by_number(number, s.atoms, n_line));
    // A missing or negative value leaves the isotope as it is. The atom number has been checked by
    // then, so a bad number fails the read even without a value.
    if (!value_present(line, c + 4)) return {};
    const int32_t value = BV_TRY(parse_int_field(line, c + 4, 4, n_line));
    if (value < 0) return {};
    if (value > 65535) {
      return std::unexpected(MolReadError::Unsupported{"V2000 isotope outside the detached u16 isotope model"});
    }
    // A written 0 removes an isotope set earlier, which a blank field does not do.
    if (value == 0) {
      atom.properties.set_rare(&model::AtomRareFields::isotope, std::nullopt);
    } else {
      atom.properties.rare_for_edit().isotope = static_cast<uint16_t>(value);
    }
    return {};
  });
}

std::expected<void, MolReadError> read_zero_order_bonds(BlockState& s, std::string_view line, size_t n_line) {
  return for_each_entry(line, n_line, [&](int64_t number, size_t c) -> std::expected<void, MolReadError> {
    // The entry's number names a bond here, not an atom, and a missing value counts as type 0.
    int64_t type = 0;
    if (value_present(line, c + 4)) type = BV_TRY(parse_strict_int_field(line, c + 4, 4, n_line));
    if (number < 1 || static_cast<uint64_t>(number) > s.bonds.size()) {
      return std::unexpected(parse_error(fmt::format("Bad ZBO specification on line {}", n_line)));
    }
    if (type < 0 || type > 21) {
      return std::unexpected(
          MolReadError::Unsupported{"V2000 ZBO bond type outside the detached BondOrder model"});
    }
    // Type 0 is mapped by name, but 1 to 21 are cast directly, so the numeric values of
    // `BondOrder` must keep matching the codes in the line.
    s.bonds.rows[static_cast<size_t>(number - 1)].order =
        type == 0 ? model::BondOrder::Zero : static_cast<model::BondOrder>(type);
    return {};
  });
}

std::expected<void, MolReadError> read_zero_order_charges(BlockState& s, std::string_view line, size_t n_line) {
  return for_each_entry(line, n_line, [&](int64_t number, size_t c) -> std::expected<void, MolReadError> {
    // A missing value sets the charge to 0. Unlike a CHG line, this one resets no other atom and
    // leaves `first_charge_line` alone.
    int32_t value = 0;
    if (value_present(line, c + 4)) value = BV_TRY(parse_int_field(line, c + 4, 4, n_line));
    if (value < -128 || value > 127) {
      return std::unexpected(MolReadError::Unsupported{"V2000 ZCH charge outside the detached i8 charge model"});
    }
    const ParsedMolAtomRef atom = BV_TRY(atom_by_number(number, s.atoms, n_line));
    atom.properties.formal_charge = static_cast<int8_t>(value);
    return {};
  });
}

std::expected<void, MolReadError> read_hydrogens(BlockState& s, std::string_view line, size_t n_line) {
  return for_each_entry(line, n_line, [&](int64_t number, size_t c) -> std::expected<void, MolReadError> {
    // -1 stands for a missing value and leaves the atom untouched, while a written 0 sets the
    // explicit hydrogens to 0 and marks the atom with "_ZBO_H".
    int32_t value = -1;
    if (value_present(line, c + 4)) value = BV_TRY(parse_int_field(line, c + 4, 4, n_line));
    const ParsedMolAtomRef atom = BV_TRY(atom_by_number(number, s.atoms, n_line));
    if (value < 0) return {};
    if (value > 255) {
      return std::unexpected(
          MolReadError::Unsupported{"V2000 HYD count outside the detached u8 explicit-hydrogen model"});
    }
    BV_TRY(set_atom_property(atom, "_ZBO_H", "1"));
    atom.properties.explicit_hydrogens = static_cast<uint8_t>(value);
    return {};
  });
}

std::expected<void, MolReadError> read_attachment_points(BlockState& s, std::string_view line, size_t n_line) {
  return for_each_entry(line, n_line, [&](int64_t number, size_t c) -> std::expected<void, MolReadError> {
    int32_t value = 0;
    if (value_present(line, c + 4)) value = BV_TRY(parse_int_field(line, c + 4, 4, n_line));
    const ParsedMolAtomRef atom = BV_TRY(atom_by_number(number, s.atoms, n_line));
    if (value < 0 || value > 3) {
      return std::unexpected(
          parse_error(fmt::format("Value {} from APO specification on line {} is invalid", value, n_line)));
    }
    // A 0 returns before the duplicate test, so it is accepted even for an atom that already has
    // an attachment point.
    if (value == 0) return {};
    // Strict reading fails on a repeated point; lenient reading keeps the first value and goes on
    // with the next entry.
    if (atom.properties.props.contains("molAttachPoint")) {
      if (s.strict) {
        return std::unexpected(
            parse_error(fmt::format("Multiple ATTCHPT values for atom {} on line {}", number, n_line)));
      }
      return {};
    }
    // Values 1 and 2 are stored as written, 3 as "-1".
    BV_TRY(set_atom_property(atom, "molAttachPoint", value == 3 ? "-1" : fmt::format("{}", value)));
    return {};
  });
}

std::expected<void, MolReadError> read_link_nodes(BlockState& s, std::string_view line, size_t n_line) {
  // An entry takes 16 bytes here: atom, repeat count and two substituents, 4 bytes each. The
  // 8-byte step of `for_each_entry` does not fit, so the line has its own loop.
  const int64_t n = BV_TRY(parse_strict_int_field(line, 6, 3, n_line));
  std::string joined;
  const auto atom_count = static_cast<int64_t>(s.atoms.size());
  for (int64_t k = 0; k < n; ++k) {
    const size_t c = 9 + 16 * static_cast<size_t>(k);
    const int64_t atom = BV_TRY(parse_strict_int_field(line, c, 4, n_line));
    if (atom < 1 || atom > atom_count) {
      return std::unexpected(parse_error(fmt::format("LIN specification has bad atom idx on line {}", n_line)));
    }
    if (!value_present(line, c + 4)) {
      return std::unexpected(
          parse_error(fmt::format("LIN specification missing repeat count on line {}", n_line)));
    }
    const int64_t repeat = BV_TRY(parse_strict_int_field(line, c + 4, 4, n_line));
    if (repeat < 2) {
      return std::unexpected(
          parse_error(fmt::format("LIN specification: repeat count must be >=2 on line {}", n_line)));
    }
    int64_t first = 0;
    int64_t second = 0;
    if (value_present(line, c + 8)) first = BV_TRY(parse_strict_int_field(line, c + 8, 4, n_line));
    if (value_present(line, c + 12)) second = BV_TRY(parse_strict_int_field(line, c + 12, 4, n_line));
    // The first substituent must be a real atom, so a blank one, read as 0, is refused. The second
    // may be 0, which selects the short form below.
    if (first <= 0 || first > atom_count || second < 0 || second > atom_count) {
      return std::unexpected(
          parse_error(fmt::format("LIN specification has bad substituent idx on line {}", n_line)));
    }
    if (!joined.empty()) joined += '|';
    // Atom 3 with repeat count 4 and substituents 2 and 5 gives "1 4 2 3 2 3 5"; without the 5 it
    // gives "1 4 1 3 2".
    if (second == 0) {
      joined += fmt::format("1 {} 1 {} {}", repeat, atom, first);
    } else {
      joined += fmt::format("1 {} 2 {} {} {} {}", repeat, atom, first, atom, second);
    }
  }
  // Stored only once the whole line has been read, so a failing line sets nothing. A second LIN
  // line replaces the text of the first.
  s.result.text_properties["_molLinkNodes"] = std::move(joined);
  return {};
}

// The lines after the bond table, with the reading position over them.
struct PropertyLines {
  std::span<const std::string_view> lines;
  // Counts from 0, while line numbers in messages are `i` + 1.
  size_t i = 0;
  MolLineCursor& cursor;

  size_t count() const { return lines.size(); }
  void reach(size_t n) { cursor.raise(std::min(n, lines.size())); }
  std::unexpected<MolReadError> ran_out() {
    cursor.raise(lines.size());
    cursor.at_end = true;
    return std::unexpected(parse_error(std::string(kEndMissing)));
  }
};

// One blank line may stand before the properties; strict reading refuses it.
std::expected<void, MolReadError> skip_leading_blank(PropertyLines& p, bool strict) {
  // Reads the line at `i` unchecked, so the caller must know that there is one. Blank lines
  // further down are passed over by the main loop in strict reading too.
  if (!without_cr(p.lines[p.i]).empty()) return {};
  if (strict) {
    return std::unexpected(parse_error(fmt::format(
        "Problems encountered parsing Mol data, unexpected blank line found at line {}", p.i + 1)));
  }
  ++p.i;
  return {};
}

// Only the first property line can be an old-style atom list.
std::expected<void, MolReadError> read_leading_atom_list(PropertyLines& p, ParsedMolAtoms& atoms) {
  if (p.i >= p.count()) return {};
  const std::string_view line = without_cr(p.lines[p.i]);
  // Lines with these first letters are left to the main loop, and anything else is taken as an
  // atom list. A line of that form further down matches no prefix and is passed over.
  if (line.empty() || line[0] == '$' || line[0] == 'A' || line[0] == 'G' || line[0] == 'M' || line[0] == 'S' ||
      line[0] == 'V') {
    return {};
  }
  p.reach(p.i + 1);
  BV_TRY(read_old_style_atom_list(line, p.i + 1, atoms));
  ++p.i;
  return {};
}

std::span<const int32_t> degrees_as_drawn(BlockState& s) {
  // Counted at the first call and kept in the state, which the returned span points into. Every
  // bond row adds one to both of its ends whatever its order, so a ZBO line read in between
  // changes nothing.
  if (!s.degree_as_drawn) {
    std::vector<int32_t>& degree = s.degree_as_drawn.emplace(s.atoms.size(), 0);
    for (const model::Bond& b : s.bonds.rows) {
      ++degree[b.begin.value];
      ++degree[b.end.value];
    }
  }
  return *s.degree_as_drawn;
}

// An "A" line names an atom whose alias is the next line; a "G" line and the
// line after it are skipped.
std::expected<void, MolReadError> read_two_line_entry(PropertyLines& p, std::string_view line,
                                                      ParsedMolAtoms& atoms) {
  if (p.i + 1 >= p.count()) {
    p.cursor.at_end = true;
    return std::unexpected(parse_error(line[0] == 'A' ? "EOF hit while reading atom alias line"
                                                       : "EOF hit while skipping deprecated group abbreviation"));
  }
  // The cursor moves onto the second line before anything is parsed, and errors in the atom number
  // name that second line as well.
  p.reach(p.i + 2);
  if (line[0] == 'A') {
    const int64_t number = BV_TRY(parse_strict_int_field(line, 3, 3, p.i + 2));
    const ParsedMolAtomRef atom = BV_TRY(atom_by_number(number, atoms, p.i + 2));
    BV_TRY(set_atom_property(atom, "molFileAlias", std::string(without_cr(p.lines[p.i + 1]))));
  }
  // Steps over both lines, so the alias text is not taken for a property line, even when it spells
  // "M  END".
  p.i += 2;
  return {};
}

std::expected<void, MolReadError> read_atom_value(std::string_view line, size_t n_line,
                                                  ParsedMolAtoms& atoms) {
  const int64_t number = BV_TRY(parse_strict_int_field(line, 3, 3, n_line));
  const ParsedMolAtomRef atom = BV_TRY(atom_by_number(number, atoms, n_line));
  // The text starts at byte 7, after one separator byte. A line of 7 bytes or fewer stores an
  // empty value.
  return set_atom_property(atom, "molFileValue", std::string(line.size() > 7 ? line.substr(7) : ""));
}

std::expected<void, MolReadError> read_pxa(std::string_view line, size_t n_line, ParsedMolAtoms& atoms) {
  const int64_t number = BV_TRY(parse_strict_int_field(line, 7, 3, n_line));
  const ParsedMolAtomRef atom = BV_TRY(atom_by_number(number, atoms, n_line));
  return set_atom_property(atom, "_MolFile_PXA", std::string(line.size() > 10 ? line.substr(10) : ""));
}

// One property line by its six-byte prefix; lines of unknown prefixes are
// passed over.
std::expected<void, MolReadError> read_prefixed_line(BlockState& s, std::string_view prefix, std::string_view line,
                                                     size_t n_line) {
  ParsedMolAtoms& atoms = s.atoms;
  if (prefix == "M  CHG") return read_charges(s, line, n_line);
  if (prefix == "M  RAD") return read_radicals(s, line, n_line);
  if (prefix == "M  ISO") return read_isotopes(s, line, n_line);
  if (is_substance_group_prefix(prefix)) return parse_v2000_sgroup_line(s.sgroups, line, n_line, atoms.size(), s.bonds.rows);
  if (prefix == "M  CRS") {
    // Refused in lenient reading too, while a prefix unknown to this function is passed over.
    return std::unexpected(parse_error(fmt::format("Unsupported SGroup subtype 'M  CRS' on line {}", n_line)));
  }
  if (prefix == "M  ALS") return read_atom_list_line(line, n_line, atoms);
  if (prefix == "M  RGP") return read_rgroup_line(line, n_line, atoms);
  if (prefix == "M  RBC" || prefix == "M  SUB" || prefix == "M  UNS") {
    // Bond rows are counted just for these three kinds of line. Once set, the flag stays set for
    // the rest of the block.
    if (BV_TRY(read_atom_count_query_line(line, n_line, atoms, degrees_as_drawn(s)))) s.result.needs_query_scan = true;
    return {};
  }
  if (prefix == "M  MRV") return read_mrv_smarts_line(line, n_line, atoms);
  if (prefix == "M  PXA") return read_pxa(line, n_line, atoms);
  if (prefix == "M  ZBO") return read_zero_order_bonds(s, line, n_line);
  if (prefix == "M  ZCH") return read_zero_order_charges(s, line, n_line);
  if (prefix == "M  HYD") return read_hydrogens(s, line, n_line);
  if (prefix == "M  APO") return read_attachment_points(s, line, n_line);
  if (prefix == "M  LIN") return read_link_nodes(s, line, n_line);
  return {};
}

}  // namespace

// A blank line before "M  END", or no line at all, goes the long way, where strict reading refuses
// the blank and the missing end is reported.
std::expected<PropertyBlockResult, MolReadError> parse_property_block(std::span<const std::string_view> lines,
                                                                      size_t first,
                                                                      ParsedMolAtoms& atoms,
                                                                      ParsedMolBonds& bonds, bool strict,
                                                                      MolLineCursor& cursor) {
  // Nearly every block ends right after its bonds, and an "M  END" line
  // there sets nothing: such a block needs none of the state the other lines
  // are read with.
  if (first < lines.size() && starts_with(without_cr(lines[first]), "M  END")) {
    cursor.raise(first + 1);
    PropertyBlockResult nothing;
    nothing.ended_at_once = true;
    return nothing;
  }
  return read_property_lines(lines, first, atoms, bonds, strict, cursor);
}

std::expected<PropertyBlockResult, MolReadError> read_property_lines(std::span<const std::string_view> lines,
                                                                     size_t first, ParsedMolAtoms& atoms,
                                                                     ParsedMolBonds& bonds, bool strict,
                                                                     MolLineCursor& cursor) {
  BlockState s{atoms, bonds, strict, true, {}, {}, std::nullopt};
  // The substance group code sees only its own state, so it needs its own copy of the mode.
  s.sgroups.strict = strict;
  PropertyLines p{lines, first, cursor};
  // This test must come before `skip_leading_blank`, which reads the first line without checking.
  if (first >= p.count()) return p.ran_out();
  p.reach(first + 1);
  BV_TRY(skip_leading_blank(p, strict));
  BV_TRY(read_leading_atom_list(p, atoms));
  while (p.i < p.count()) {
    // Raised before the line is read, so that a failure leaves the cursor on the line that failed.
    p.reach(p.i + 1);
    const std::string_view line = without_cr(lines[p.i]);
    const size_t n_line = p.i + 1;
    if (line.empty()) {
      ++p.i;
      continue;
    }
    if (starts_with(line, "M  END")) {
      // Groups are closed only here because parent links and short attachment entries can depend
      // on lines that come later in the block.
      s.result.substance_groups = BV_TRY(close_substance_groups(std::move(s.sgroups), bonds.rows));
      // The move is written out because `s.result` is a member, which a plain return would copy.
      return std::move(s.result);
    }
    if (starts_with(line, "$$$$")) return std::unexpected(parse_error(std::string(kEndMissing)));
    if (line[0] == 'A' || line[0] == 'G') {
      // This reader advances the position itself, so the step at the end of the loop must be left
      // out.
      BV_TRY(read_two_line_entry(p, line, atoms));
      continue;
    }
    if (line[0] == 'V') {
      BV_TRY(read_atom_value(line, n_line, atoms));
    } else if (starts_with(line, "S  SKP")) {
      const int32_t n = BV_TRY(parse_int_field(line, 6, 3, n_line));
      if (n < 0) return std::unexpected(parse_error(fmt::format("negative skip value {} on line {}", n, n_line)));
      // The skipped lines are not examined, except that a record's "$$$$"
      // line is never skipped: the block then ends without "M  END", and a
      // file's index, which splits records at every such line, agrees with
      // the records the stream reads.
      for (int32_t k = 0; k < n && p.i + 1 < p.count() && !starts_with(without_cr(lines[p.i + 1]), "$$$$"); ++k) {
        // With the SKP line at index 10 and n = 2, `i` becomes 12 here and 13 at the end of the
        // loop. A count that is too large stops at the last line, after which the loop ends in
        // `ran_out`.
        ++p.i;
      }
    } else if (line.size() >= 6) {
      BV_TRY(read_prefixed_line(s, line.substr(0, 6), line, n_line));
    }
    ++p.i;
  }
  return p.ran_out();
}

}  // namespace brevantis::formats::mol_read
