/*
 * Turns the MMFF parameter texts linked into the program into read-only column tables, each parsed
 * on first use and then kept for the life of the process. An accessor asks its once-cell for the
 * table; the first call views the embedded bytes as text and runs the matching parser, which has
 * read_rows walk the lines and fill the columns through a row callback. Errors travel back as
 * values carrying table, line and column, and a failed outcome is stored just like a good one. The
 * parsers neither sort nor check the row order, so the texts themselves must be in the order the
 * tables' key columns state, because equal_range searches them by bisection.
 */
#include "mmff/params.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

#include "diagnostics/try.hpp"
#include "mmff/params_text.hpp"

extern "C" {
// The arrays are declared without a bound, so sizeof cannot give their length here; each text
// therefore comes with its own size symbol. C linkage keeps both names unmangled so that they
// match the embedded data.
#define BREVANTIS_MMFF_TEXT(name)                  \
  extern const unsigned char brevantis_##name##_text[]; \
  extern const size_t brevantis_##name##_text_size;
BREVANTIS_MMFF_TEXT(mmff_vdw)
BREVANTIS_MMFF_TEXT(mmff_def)
BREVANTIS_MMFF_TEXT(mmff_prop)
BREVANTIS_MMFF_TEXT(mmff_pbci)
BREVANTIS_MMFF_TEXT(mmff_chg)
BREVANTIS_MMFF_TEXT(mmff_bond)
BREVANTIS_MMFF_TEXT(mmff_bndk)
BREVANTIS_MMFF_TEXT(mmff_angle)
BREVANTIS_MMFF_TEXT(mmff_stbn)
BREVANTIS_MMFF_TEXT(mmff_dfsb)
BREVANTIS_MMFF_TEXT(mmff_herschbach_laurie)
BREVANTIS_MMFF_TEXT(mmff_covrad_pauele)
BREVANTIS_MMFF_TEXT(mmff94_tor)
BREVANTIS_MMFF_TEXT(mmff94s_tor)
BREVANTIS_MMFF_TEXT(mmff94_oop)
BREVANTIS_MMFF_TEXT(mmff94s_oop)
#undef BREVANTIS_MMFF_TEXT
}

namespace brevantis::mmff {

namespace params {
namespace {

using ParseResult = std::expected<void, MmffParamParseError>;

// The cells of one data line, read by position.
struct Cells {
  MmffParamTable table;
  size_t line;
  // A reference to the vector that read_rows refills for the next line, so a Cells object is only
  // good during the row callback it is passed to.
  const std::vector<std::string_view>& cells;

  // The column is the zero-based cell position, while lines count from 1.
  MmffParamParseError fail(size_t column, MmffTokenError cause) const {
    return MmffParamParseError(table, line, column, std::move(cause));
  }
  // The other readers go through this bounds check, so a short line gives MissingToken at the
  // first absent column instead of reading past the vector. Cells beyond those a parser asks for
  // are ignored.
  std::expected<std::string_view, MmffParamParseError> text(size_t column) const {
    if (column >= cells.size()) return std::unexpected(fail(column, MmffTokenError::MissingToken{}));
    return cells[column];
  }
  std::expected<uint32_t, MmffParamParseError> u32(size_t column) const {
    const std::string_view cell = BV_TRY(text(column));
    const auto value = params_text::parse_unsigned(cell);
    // The offending cell is copied into a string, so the error does not depend on the text it came
    // from.
    if (!value) return std::unexpected(fail(column, MmffTokenError::InvalidUnsigned{std::string(cell)}));
    return *value;
  }
  // Key columns keep the low eight bits; every type in the texts fits.
  std::expected<uint8_t, MmffParamParseError> key(size_t column) const {
    // A larger number would wrap without an error: 300 would be stored as 44.
    return static_cast<uint8_t>(BV_TRY(u32(column)));
  }
  std::expected<double, MmffParamParseError> f64(size_t column) const {
    const std::string_view cell = BV_TRY(text(column));
    const auto value = params_text::parse_float(cell);
    if (!value) return std::unexpected(fail(column, MmffTokenError::InvalidFloat{std::string(cell)}));
    return *value;
  }
};

// How a line of only tabs is reported: the tables differ in this.
enum class TabsOnly : uint8_t { EmptyLine, MissingToken };

// Runs `on_row` on every data line in order; comment lines ('*' first) are
// skipped but counted, so errors carry physical line numbers.
template <class OnRow>
ParseResult read_rows(std::string_view text, MmffParamTable table, TabsOnly tabs_only, OnRow&& on_row) {
  // One vector serves the whole text, so its storage can be reused from line to line.
  std::vector<std::string_view> cells;
  size_t line_number = 0;
  while (const auto line = params_text::processed_lines(text)) {
    ++line_number;
    if (!line->empty() && (*line)[0] == '*') continue;
    params_text::split_fields(*line, cells);
    if (cells.empty()) {
      // A truly empty line gives EmptyProcessedLine in every table; only a line that has
      // characters but no cells follows the table's TabsOnly choice. Two tabs alone are thus
      // MissingToken in the Chg text and EmptyProcessedLine in the Bond text. Either way the parse
      // ends: blank lines are not skipped as comments are.
      MmffTokenError cause = line->empty() || tabs_only == TabsOnly::EmptyLine
                                 ? MmffTokenError(MmffTokenError::EmptyProcessedLine{})
                                 : MmffTokenError(MmffTokenError::MissingToken{});
      return std::unexpected(MmffParamParseError(table, line_number, 0, std::move(cause)));
    }
    // The first row that fails stops the loop, and its error becomes the result of the whole read.
    BV_TRY(on_row(Cells{table, line_number, cells}));
  }
  return {};
}

// Only a view is made; the bytes have static storage, so it stays valid while the program runs.
std::string_view embedded(const unsigned char* bytes, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(bytes), size);
}

// A stored outcome filled once; `loaded` tells whether the parse has run.
template <class T>
class OnceCell {
 public:
  // Concurrent first callers wait until one of them has run `make`. An error returned by `make` is
  // a value and is kept, so it is not retried; if `make` throws instead, the flag stays unset and
  // the next caller runs it again.
  template <class Make>
  const T& get(Make&& make) {
    std::call_once(flag_, [&] {
      value_.emplace(make());
      // Set after the value is in place, with release order, so a thread that sees true in
      // loaded() also sees the finished value.
      loaded_.store(true, std::memory_order_release);
    });
    return *value_;
  }
  // Neither waits nor starts a parse: while another thread is still parsing, this returns false.
  bool loaded() const { return loaded_.load(std::memory_order_acquire); }

 private:
  // A once_flag can be neither copied nor moved, which pins the cell in place and keeps references
  // from get() valid as long as the cell lives.
  std::once_flag flag_;
  std::optional<T> value_;
  std::atomic<bool> loaded_{false};
};

}  // namespace

// The first data line holds the five constants and every later one an atom type. The order
// matters, as r_star of each row needs the power read from that first line.
std::expected<MmffVdwTable, MmffTableError> parse_vdw_table(std::string_view text) {
  MmffVdwTable table;
  bool have_constants = false;
  auto read = read_rows(text, MmffParamTable::VdW, TabsOnly::EmptyLine, [&](const Cells& c) -> ParseResult {
    // The flag lives outside the callback, so it carries over from row to row; comment lines never
    // reach this point and may stand before the constants.
    if (!have_constants) {
      table.power = BV_TRY(c.f64(0));
      table.b = BV_TRY(c.f64(1));
      table.beta = BV_TRY(c.f64(2));
      table.darad = BV_TRY(c.f64(3));
      table.daeps = BV_TRY(c.f64(4));
      have_constants = true;
      return {};
    }
    const uint8_t type = BV_TRY(c.key(0));
    MmffVdwParams row;
    row.alpha_i = BV_TRY(c.f64(1));
    row.n_i = BV_TRY(c.f64(2));
    row.a_i = BV_TRY(c.f64(3));
    row.g_i = BV_TRY(c.f64(4));
    // Only the first character of the cell is kept.
    row.da = BV_TRY(c.text(5))[0];
    // For example, with power 0.25, alpha_i 16 and a_i 3 this gives 3 * 2 = 6. Computing it here
    // spares the power call at each use.
    row.r_star = row.a_i * std::pow(row.alpha_i, table.power);
    // Types and rows are parallel: position n of one belongs to position n of the other, so both
    // must grow together.
    table.atom_types.push_back(type);
    table.rows.push_back(row);
    return {};
  });
  // The row error has to be wrapped in the wider MmffTableError, which can also report missing
  // constants.
  if (!read) return std::unexpected(MmffTableError::Table{std::move(read).error()});
  // Reached for a text without any data line. Constants with no atom rows after them are accepted
  // and give an empty table.
  if (!have_constants) return std::unexpected(MmffTableError::MissingHeader{});
  return table;
}

// The cells come as type, i, j, k, l, but searches start with the central pair j, k and end with
// the type. Lines must therefore ascend by (j, k, i, l, type), not by their own cell order; a line
// out of place could make a search miss existing rows.
std::expected<MmffTorsionTable, MmffParamParseError> parse_torsion_table(std::string_view text) {
  MmffTorsionTable t;
  BV_TRY(read_rows(text, MmffParamTable::Tor, TabsOnly::EmptyLine, [&](const Cells& c) -> ParseResult {
    const uint8_t type = BV_TRY(c.key(0));
    const uint8_t i = BV_TRY(c.key(1));
    const uint8_t j = BV_TRY(c.key(2));
    const uint8_t k = BV_TRY(c.key(3));
    const uint8_t l = BV_TRY(c.key(4));
    MmffTorsionParams p;
    p.v1 = BV_TRY(c.f64(5));
    p.v2 = BV_TRY(c.f64(6));
    p.v3 = BV_TRY(c.f64(7));
    t.torsion_type.push_back(type);
    t.i.push_back(i);
    t.j.push_back(j);
    t.k.push_back(k);
    t.l.push_back(l);
    t.rows.push_back(p);
    return {};
  }));
  return t;
}

std::expected<MmffDefinitionTable, MmffParamParseError> parse_definition_table(std::string_view text) {
  MmffDefinitionTable t;
  // Only the line just before is compared, so the lines of one type must stand together. For types
  // 5, 5, 6 the second 5 is dropped; for 5, 6, 5 the last line would overwrite the first.
  uint8_t previous = 0;
  BV_TRY(read_rows(text, MmffParamTable::Def, TabsOnly::EmptyLine, [&](const Cells& c) -> ParseResult {
    const std::string_view symbol = BV_TRY(c.text(0));
    const uint8_t type = BV_TRY(c.key(1));
    // The levels are read before the repeat test, so a bad cell in a dropped line still fails the
    // parse.
    std::array<uint8_t, 4> levels{};
    for (size_t n = 0; n < 4; ++n) levels[n] = BV_TRY(c.key(2 + n));
    // Later lines of one type name sub-cases; the first one defines it.
    if (type == previous) return {};
    previous = type;
    t.present[type] = 1;
    t.levels[type] = levels;
    // Copied, so the table holds no view into the text.
    t.symbols[type] = std::string(symbol);
    return {};
  }));
  return t;
}

// The central atom j is the second cell of a line but the first key searched, so lines ascend by j
// before i, k and l.
std::expected<MmffOopTable, MmffParamParseError> parse_oop_table(std::string_view text) {
  MmffOopTable t;
  BV_TRY(read_rows(text, MmffParamTable::Oop, TabsOnly::EmptyLine, [&](const Cells& c) -> ParseResult {
    const uint8_t i = BV_TRY(c.key(0));
    const uint8_t j = BV_TRY(c.key(1));
    const uint8_t k = BV_TRY(c.key(2));
    const uint8_t l = BV_TRY(c.key(3));
    const double koop = BV_TRY(c.f64(4));
    t.i.push_back(i);
    t.j.push_back(j);
    t.k.push_back(k);
    t.l.push_back(l);
    t.koop.push_back(koop);
    return {};
  }));
  return t;
}

std::expected<MmffPropTable, MmffParamParseError> parse_prop_table(std::string_view text) {
  MmffPropTable t;
  BV_TRY(read_rows(text, MmffParamTable::Prop, TabsOnly::EmptyLine, [&](const Cells& c) -> ParseResult {
    const uint8_t type = BV_TRY(c.key(0));
    MmffPropRow r;
    r.aspec = BV_TRY(c.key(1));
    r.crd = BV_TRY(c.key(2));
    r.val = BV_TRY(c.key(3));
    r.pilp = BV_TRY(c.key(4));
    r.mltb = BV_TRY(c.key(5));
    r.arom = BV_TRY(c.key(6));
    r.lin = BV_TRY(c.key(7));
    r.sbmb = BV_TRY(c.key(8));
    t.atom_types.push_back(type);
    t.rows.push_back(r);
    return {};
  }));
  return t;
}

// With no key column, one line too many or too few shifts every later type: the third data line is
// type 3 whatever its second cell says.
std::expected<MmffPbciTable, MmffParamParseError> parse_pbci_table(std::string_view text) {
  MmffPbciTable t;
  BV_TRY(read_rows(text, MmffParamTable::PBCI, TabsOnly::MissingToken, [&](const Cells& c) -> ParseResult {
    // The first two cells (a flag and the type) are only required to exist:
    // the row's position gives the type.
    BV_TRY(c.text(0));
    BV_TRY(c.text(1));
    MmffPbciRow r;
    r.pbci = BV_TRY(c.f64(2));
    r.fcadj = BV_TRY(c.f64(3));
    t.rows.push_back(r);
    return {};
  }));
  return t;
}

// The bond type is the first cell but the last key, so all bond types of one (i, j) pair stand
// next to each other. The bond table is laid out the same way.
std::expected<MmffBondChargeTable, MmffParamParseError> parse_bond_charge_table(std::string_view text) {
  MmffBondChargeTable t;
  BV_TRY(read_rows(text, MmffParamTable::Chg, TabsOnly::MissingToken, [&](const Cells& c) -> ParseResult {
    const uint8_t bt = BV_TRY(c.key(0));
    const uint8_t i = BV_TRY(c.key(1));
    const uint8_t j = BV_TRY(c.key(2));
    const double bci = BV_TRY(c.f64(3));
    t.bond_type.push_back(bt);
    t.i.push_back(i);
    t.j.push_back(j);
    t.bci.push_back(bci);
    return {};
  }));
  return t;
}

std::expected<MmffBondTable, MmffParamParseError> parse_bond_table(std::string_view text) {
  MmffBondTable t;
  BV_TRY(read_rows(text, MmffParamTable::Bond, TabsOnly::EmptyLine, [&](const Cells& c) -> ParseResult {
    const uint8_t bt = BV_TRY(c.key(0));
    const uint8_t i = BV_TRY(c.key(1));
    const uint8_t j = BV_TRY(c.key(2));
    // Force constant first, then length; the default bond text has these two the other way round.
    MmffBondParams p;
    p.kb = BV_TRY(c.f64(3));
    p.r0 = BV_TRY(c.f64(4));
    t.bond_type.push_back(bt);
    t.i.push_back(i);
    t.j.push_back(j);
    t.rows.push_back(p);
    return {};
  }));
  return t;
}

std::expected<MmffBondDefaultTable, MmffParamParseError> parse_bond_default_table(std::string_view text) {
  MmffBondDefaultTable t;
  BV_TRY(read_rows(text, MmffParamTable::Bndk, TabsOnly::EmptyLine, [&](const Cells& c) -> ParseResult {
    const uint8_t i = BV_TRY(c.key(0));
    const uint8_t j = BV_TRY(c.key(1));
    MmffBondDefaultRow r;
    // The reference length comes before the force constant here, unlike in the bond text.
    r.r0_ref = BV_TRY(c.f64(2));
    r.kb_ref = BV_TRY(c.f64(3));
    t.i.push_back(i);
    t.j.push_back(j);
    t.rows.push_back(r);
    return {};
  }));
  return t;
}

// The angle type leads the line but is searched last, after j, i and k, so one atom triple keeps
// its angle types in adjacent rows.
std::expected<MmffAngleTable, MmffParamParseError> parse_angle_table(std::string_view text) {
  MmffAngleTable t;
  BV_TRY(read_rows(text, MmffParamTable::Angle, TabsOnly::EmptyLine, [&](const Cells& c) -> ParseResult {
    const uint8_t at = BV_TRY(c.key(0));
    const uint8_t i = BV_TRY(c.key(1));
    const uint8_t j = BV_TRY(c.key(2));
    const uint8_t k = BV_TRY(c.key(3));
    MmffAngleParams p;
    p.ka = BV_TRY(c.f64(4));
    p.theta0 = BV_TRY(c.f64(5));
    t.angle_type.push_back(at);
    t.i.push_back(i);
    t.j.push_back(j);
    t.k.push_back(k);
    t.rows.push_back(p);
    return {};
  }));
  return t;
}

std::expected<MmffStretchBendTable, MmffParamParseError> parse_stretch_bend_table(std::string_view text) {
  MmffStretchBendTable t;
  BV_TRY(read_rows(text, MmffParamTable::Stbn, TabsOnly::MissingToken, [&](const Cells& c) -> ParseResult {
    const uint8_t sbt = BV_TRY(c.key(0));
    const uint8_t i = BV_TRY(c.key(1));
    const uint8_t j = BV_TRY(c.key(2));
    const uint8_t k = BV_TRY(c.key(3));
    MmffStretchBendParams p;
    p.kba_ijk = BV_TRY(c.f64(4));
    p.kba_kji = BV_TRY(c.f64(5));
    t.stretch_bend_type.push_back(sbt);
    t.i.push_back(i);
    t.j.push_back(j);
    t.k.push_back(k);
    t.rows.push_back(p);
    return {};
  }));
  return t;
}

std::expected<MmffDefaultStretchBendTable, MmffParamParseError> parse_default_stretch_bend_table(
    std::string_view text) {
  MmffDefaultStretchBendTable t;
  BV_TRY(read_rows(text, MmffParamTable::Dfsb, TabsOnly::MissingToken, [&](const Cells& c) -> ParseResult {
    // Read as full 32-bit numbers rather than through key(), since they index maps and not 8-bit
    // columns.
    const uint32_t ir = BV_TRY(c.u32(0));
    const uint32_t jr = BV_TRY(c.u32(1));
    const uint32_t kr = BV_TRY(c.u32(2));
    MmffStretchBendParams p;
    p.kba_ijk = BV_TRY(c.f64(3));
    p.kba_kji = BV_TRY(c.f64(4));
    // The subscripts create the nested maps as needed, so line order does not matter here, except
    // that the later of two equal keys wins.
    t.rows[ir][jr][kr] = p;
    return {};
  }));
  return t;
}

std::expected<MmffHerschbachLaurieTable, MmffParamParseError> parse_herschbach_laurie_table(
    std::string_view text) {
  MmffHerschbachLaurieTable t;
  BV_TRY(read_rows(text, MmffParamTable::HerschbachLaurie, TabsOnly::MissingToken,
                   [&](const Cells& c) -> ParseResult {
                     const uint8_t i = BV_TRY(c.key(0));
                     const uint8_t j = BV_TRY(c.key(1));
                     MmffHerschbachLaurieRow r;
                     r.a_ij = BV_TRY(c.f64(2));
                     r.d_ij = BV_TRY(c.f64(3));
                     r.dp_ij = BV_TRY(c.f64(4));
                     t.i.push_back(i);
                     t.j.push_back(j);
                     t.rows.push_back(r);
                     return {};
                   }));
  return t;
}

std::expected<MmffCovRadPauEleTable, MmffParamParseError> parse_covrad_pauele_table(std::string_view text) {
  MmffCovRadPauEleTable t;
  BV_TRY(read_rows(text, MmffParamTable::CovRadPauEle, TabsOnly::MissingToken, [&](const Cells& c) -> ParseResult {
    const uint8_t z = BV_TRY(c.key(0));
    MmffCovRadPauEleRow r;
    r.cov_rad = BV_TRY(c.f64(1));
    r.pau_ele = BV_TRY(c.f64(2));
    t.atomic_numbers.push_back(z);
    t.rows.push_back(r);
    return {};
  }));
  return t;
}

namespace {

// Indexed by the value of MmffVariant, 0 for Mmff94 and 1 for Mmff94s. They stand outside the
// accessors so that the loaded queries can look at them without starting a parse.
OnceCell<std::expected<MmffTorsionTable, MmffParamParseError>> torsion_cells[2];
OnceCell<std::expected<MmffOopTable, MmffParamParseError>> oop_cells[2];

}  // namespace

// Defines an accessor around its own static cell. The size symbol is formed by appending _size to
// the text name, so that name must be one of the arrays declared at the top.
#define BREVANTIS_MMFF_ACCESSOR(Type, Error, accessor, parser, text)            \
  const std::expected<Type, Error>& accessor() {                                \
    static OnceCell<std::expected<Type, Error>> cell;                           \
    return cell.get([] { return parser(embedded(text, text##_size)); });        \
  }
BREVANTIS_MMFF_ACCESSOR(MmffVdwTable, MmffTableError, mmff_vdw_table, parse_vdw_table, brevantis_mmff_vdw_text)
BREVANTIS_MMFF_ACCESSOR(MmffDefinitionTable, MmffParamParseError, mmff_definition_table, parse_definition_table,
                        brevantis_mmff_def_text)
BREVANTIS_MMFF_ACCESSOR(MmffPropTable, MmffParamParseError, mmff_prop_table, parse_prop_table,
                        brevantis_mmff_prop_text)
BREVANTIS_MMFF_ACCESSOR(MmffPbciTable, MmffParamParseError, mmff_pbci_table, parse_pbci_table,
                        brevantis_mmff_pbci_text)
BREVANTIS_MMFF_ACCESSOR(MmffBondChargeTable, MmffParamParseError, mmff_bond_charge_table, parse_bond_charge_table,
                        brevantis_mmff_chg_text)
BREVANTIS_MMFF_ACCESSOR(MmffBondTable, MmffParamParseError, mmff_bond_table, parse_bond_table,
                        brevantis_mmff_bond_text)
BREVANTIS_MMFF_ACCESSOR(MmffBondDefaultTable, MmffParamParseError, mmff_bond_default_table,
                        parse_bond_default_table, brevantis_mmff_bndk_text)
BREVANTIS_MMFF_ACCESSOR(MmffAngleTable, MmffParamParseError, mmff_angle_table, parse_angle_table,
                        brevantis_mmff_angle_text)
BREVANTIS_MMFF_ACCESSOR(MmffStretchBendTable, MmffParamParseError, mmff_stretch_bend_table,
                        parse_stretch_bend_table, brevantis_mmff_stbn_text)
BREVANTIS_MMFF_ACCESSOR(MmffDefaultStretchBendTable, MmffParamParseError, mmff_default_stretch_bend_table,
                        parse_default_stretch_bend_table, brevantis_mmff_dfsb_text)
BREVANTIS_MMFF_ACCESSOR(MmffHerschbachLaurieTable, MmffParamParseError, mmff_herschbach_laurie_table,
                        parse_herschbach_laurie_table, brevantis_mmff_herschbach_laurie_text)
BREVANTIS_MMFF_ACCESSOR(MmffCovRadPauEleTable, MmffParamParseError, mmff_covrad_pauele_table,
                        parse_covrad_pauele_table, brevantis_mmff_covrad_pauele_text)
#undef BREVANTIS_MMFF_ACCESSOR

const std::expected<MmffTorsionTable, MmffParamParseError>& mmff_torsion_table(MmffVariant variant) {
  // Only the variant asked for is parsed; the other one's cell stays untouched until its own first
  // call.
  if (variant == MmffVariant::Mmff94s) {
    return torsion_cells[1].get(
        [] { return parse_torsion_table(embedded(brevantis_mmff94s_tor_text, brevantis_mmff94s_tor_text_size)); });
  }
  return torsion_cells[0].get(
      [] { return parse_torsion_table(embedded(brevantis_mmff94_tor_text, brevantis_mmff94_tor_text_size)); });
}

const std::expected<MmffOopTable, MmffParamParseError>& mmff_oop_table(MmffVariant variant) {
  if (variant == MmffVariant::Mmff94s) {
    return oop_cells[1].get(
        [] { return parse_oop_table(embedded(brevantis_mmff94s_oop_text, brevantis_mmff94s_oop_text_size)); });
  }
  return oop_cells[0].get(
      [] { return parse_oop_table(embedded(brevantis_mmff94_oop_text, brevantis_mmff94_oop_text_size)); });
}

// True once the parse has finished, even if it ended in an error. The cast relies on the enum
// values matching the slots used by the accessor.
bool torsion_table_loaded(MmffVariant variant) { return torsion_cells[static_cast<uint8_t>(variant)].loaded(); }
bool oop_table_loaded(MmffVariant variant) { return oop_cells[static_cast<uint8_t>(variant)].loaded(); }

std::pair<size_t, size_t> equal_range(std::span<const uint8_t> column, size_t start, size_t end, uint8_t value) {
  // The end is clamped first, then the start against it, so bounds past the column or in reverse
  // order give an empty range instead of invalid iterators.
  end = std::min(end, column.size());
  start = std::min(start, end);
  const auto first = column.begin() + static_cast<std::ptrdiff_t>(start);
  const auto last = column.begin() + static_cast<std::ptrdiff_t>(end);
  // Only the rows inside the bounds need to ascend. A later key column is sorted just within the
  // rows that share the earlier keys, which is why each search must stay in the range of the one
  // before.
  const auto [lo, hi] = std::equal_range(first, last, value);
  // Positions count from the start of the column, not of the range, so they can bound the search
  // in the next column. In {1, 3, 3, 5} searched from 0 to 4, value 3 gives {1, 3} and the absent
  // 4 gives {3, 3}.
  return {static_cast<size_t>(lo - column.begin()), static_cast<size_t>(hi - column.begin())};
}

}  // namespace params
}  // namespace brevantis::mmff
