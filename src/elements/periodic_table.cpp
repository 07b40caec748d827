/*
 * Turns two embedded texts, one of elements and one of isotopes, into a table indexed by atomic
 * number, and answers per-element queries from it. Text is cut into lines, lines into fields and
 * fields into numbers; the first bad line stops the load with an error that carries its position.
 * Element lines have to be parsed first, because an isotope is attached to a row that already
 * exists. The free query functions share one table through `ensure_loaded`: those given an
 * `Element` index it directly, those given a raw number go through `lookup` and may give none.
 */
#include "elements/periodic_table.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <type_traits>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "elements/table_lines.hpp"

// The sizes travel with the arrays, so the texts need no terminating zero byte.
extern "C" const unsigned char brevantis_element_text[];
extern "C" const size_t brevantis_element_text_size;
extern "C" const unsigned char brevantis_isotope_text[];
extern "C" const size_t brevantis_isotope_text_size;

namespace brevantis::elements {
namespace {

using LoadResult = std::expected<void, PeriodicTableLoadError>;

// `text` points into the line it was cut from, so a token must not outlive the table text. An
// error that keeps the text copies it into a string.
struct Token {
  std::string_view text;
  size_t column;  // 1-based byte column of the token's first byte
};

// A line feed is not listed because the text is split at line feeds before any field is read.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The white-space separated fields of one line, read front to back.
class FieldReader {
 public:
  explicit FieldReader(std::string_view line) : line_(line) {}

  // Skips separators, then takes everything up to the next one, so runs of blanks never make empty
  // fields. For the line "  6 C" the calls give "6" at column 3, "C" at column 5, then none;
  // `end_column` is 6.
  std::optional<Token> next() {
    while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
    if (pos_ == line_.size()) return std::nullopt;
    const size_t start = pos_;
    while (pos_ < line_.size() && !is_separator(line_[pos_])) ++pos_;
    return Token{line_.substr(start, pos_ - start), start + 1};
  }
  // Where a missing field would have started: just past the line's end.
  size_t end_column() const { return line_.size() + 1; }

 private:
  std::string_view line_;
  size_t pos_ = 0;
};

// Calls `visit(line, number)` for each table line of `text`, numbered from
// 1. Stops at the first failure.
template <class Visit>
LoadResult for_each_line(std::string_view text, Visit&& visit) {
  // A blank line inside the text is kept as an empty line, so both line parsers reject it with a
  // missing field at column 1.
  const std::vector<std::string_view> lines = table_lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto r = visit(lines[i], i + 1); !r) return r;
  }
  return {};
}

// Succeeds only when the whole field is consumed and fits `T`. As `uint8_t`, "12" is read, while
// "300" (too large), "-1" (no sign allowed) and "12x" (left-over byte) all give none.
template <class T>
std::optional<T> parse_integer(std::string_view s) {
  T value{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_real(std::string_view s) {
  double value = 0.0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // `from_chars` also accepts "inf" and "nan", so finiteness needs its own test.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Reads the fields of one line, reporting failures at their line and column.
struct LineContext {
  const char* text;  // "element" or "isotope"
  size_t line;
  // Being a reference, it lets the const methods here advance the caller's reader; reading through
  // this context and calling `next` on the reader directly move the same position.
  FieldReader& fields;

  std::expected<Token, PeriodicTableLoadError> field(const char* name) const {
    if (auto token = fields.next()) return *token;
    return std::unexpected(PeriodicTableLoadError::MissingField{text, line, fields.end_column(), name});
  }

  // Separate from `read` so that a caller can keep the token and report its column again when a
  // later check of the value fails.
  template <class T>
  std::expected<T, PeriodicTableLoadError> number(const Token& token, const char* expected) const {
    std::optional<T> value;
    if constexpr (std::is_same_v<T, double>) {
      value = parse_real(token.text);
    } else {
      value = parse_integer<T>(token.text);
    }
    if (value) return *value;
    return std::unexpected(
        PeriodicTableLoadError::InvalidNumber{text, line, token.column, expected, std::string(token.text)});
  }

  template <class T>
  std::expected<T, PeriodicTableLoadError> read(const char* name, const char* expected) const {
    const Token token = BV_TRY(field(name));
    return number<T>(token, expected);
  }
};

// Fields are positional, so the order of the reads is the file format. All fields are parsed
// before the row is compared with its neighbours, hence a malformed field is reported ahead of a
// wrong atomic number or symbol.
LoadResult parse_element_line(std::string_view line, size_t number, std::vector<PeriodicTableRow>& rows) {
  FieldReader fields(line);
  const LineContext cx{"element", number, fields};
  const Token atomic_number_token = BV_TRY(cx.field("atomic number"));
  const uint8_t atomic_number = BV_TRY(cx.number<uint8_t>(atomic_number_token, "u8"));
  const Token symbol = BV_TRY(cx.field("symbol"));
  PeriodicTableRow row;
  row.period = BV_TRY(cx.read<uint8_t>("period", "u8"));
  row.covalent_radius = BV_TRY(cx.read<double>("covalent radius", "f64"));
  row.rb0 = BV_TRY(cx.read<double>("Rb0", "f64"));
  row.van_der_waals_radius = BV_TRY(cx.read<double>("van der Waals radius", "f64"));
  row.atomic_weight = BV_TRY(cx.read<double>("atomic weight", "f64"));
  row.outer_electrons = BV_TRY(cx.read<int32_t>("outer electrons", "i32"));
  row.common_isotope = BV_TRY(cx.read<uint16_t>("common isotope", "u16"));
  row.common_isotope_mass = BV_TRY(cx.read<double>("common isotope mass", "f64"));
  while (auto token = fields.next()) row.valences.push_back(BV_TRY(cx.number<int32_t>(*token, "valence")));
  // The loop above takes every remaining field as a valence, which is why this line format has no
  // check for surplus fields. At least one valence is required.
  if (row.valences.empty()) {
    return std::unexpected(PeriodicTableLoadError::MissingValence{number, fields.end_column()});
  }

  if (atomic_number != rows.size()) {
    return std::unexpected(PeriodicTableLoadError::RowsNotContiguous{number, atomic_number_token.column,
                                                                     atomic_number, rows.size()});
  }
  // Guards the symbol lookup below. A surplus line numbered 119 passes the check above once rows 0
  // to 118 are stored, and would index past the last symbol.
  if (atomic_number > elements::kMaxAtomicNumber) {
    return std::unexpected(
        PeriodicTableLoadError::AtomicNumberOutOfRange{number, atomic_number_token.column, atomic_number});
  }
  const std::string_view expected_symbol = elements::kElementSymbols[atomic_number];
  if (symbol.text != expected_symbol) {
    return std::unexpected(PeriodicTableLoadError::SymbolMismatch{
        number, symbol.column, std::string(symbol.text), std::string(expected_symbol)});
  }
  rows.push_back(std::move(row));
  return {};
}

// Appends one isotope to the row of its element. The atomic number is read as `size_t`, so 300 is
// reported as an isotope without a row rather than as an invalid number.
LoadResult parse_isotope_line(std::string_view line, size_t number, std::vector<PeriodicTableRow>& rows) {
  FieldReader fields(line);
  const LineContext cx{"isotope", number, fields};
  const Token atomic_number_token = BV_TRY(cx.field("isotope atomic number"));
  const size_t atomic_number = BV_TRY(cx.number<size_t>(atomic_number_token, "usize"));
  const Token mass_number_token = BV_TRY(cx.field("isotope mass number"));
  IsotopeRow isotope;
  isotope.mass_number = BV_TRY(cx.number<uint16_t>(mass_number_token, "u16"));
  isotope.exact_mass = BV_TRY(cx.read<double>("isotope mass", "f64"));
  isotope.abundance = BV_TRY(cx.read<double>("isotope abundance", "f64"));
  if (auto extra = fields.next()) {
    return std::unexpected(PeriodicTableLoadError::UnexpectedIsotopeField{number, extra->column});
  }

  if (atomic_number >= rows.size()) {
    return std::unexpected(
        PeriodicTableLoadError::IsotopeWithoutRow{number, atomic_number_token.column, atomic_number});
  }
  std::vector<IsotopeRow>& list = rows[atomic_number].isotopes;
  // Comparing with the last entry is enough to keep the list strictly ascending, which the binary
  // search in `isotope` relies on. After 13, both 12 and a second 13 are refused, while 15 is
  // accepted. Lines of different elements may be interleaved.
  if (!list.empty() && isotope.mass_number <= list.back().mass_number) {
    return std::unexpected(PeriodicTableLoadError::IsotopeOrder{
        number, mass_number_token.column, atomic_number, isotope.mass_number, list.back().mass_number});
  }
  list.push_back(isotope);
  return {};
}

// A field of the row of a raw atomic number; none outside the table.
template <class F>
auto lookup(int64_t atomic_number, F&& get)
    -> std::optional<decltype(get(std::declval<const PeriodicTableRow&>()))> {
  // `get` returns by value, so a getter that hands out a view must point into the table, which is
  // never changed after loading.
  if (const PeriodicTableRow* row = elements::periodic_table::ensure_loaded().find(atomic_number)) return get(*row);
  return std::nullopt;
}

std::string_view embedded(const unsigned char* bytes, size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

// For a table made by `parse` this equals the expected isotope row count, as each accepted line
// adds one entry.
size_t PeriodicTable::isotope_count() const {
  size_t count = 0;
  for (const PeriodicTableRow& row : rows_) count += row.isotopes.size();
  return count;
}

namespace periodic_table {

std::expected<PeriodicTable, PeriodicTableLoadError> parse(std::string_view element_text,
                                                           std::string_view isotope_text,
                                                           size_t expected_isotope_rows) {
  std::vector<PeriodicTableRow> rows;
  rows.reserve(elements::kElementCount);
  BV_TRY(for_each_line(
      element_text, [&rows](std::string_view line, size_t n) { return parse_element_line(line, n, rows); }));
  // Only a short text ends up here, an empty one with 0 rows; surplus lines have already failed in
  // `parse_element_line`.
  if (rows.size() != elements::kElementCount) {
    return std::unexpected(PeriodicTableLoadError::RowCount{rows.size()});
  }
  size_t isotope_rows = 0;
  BV_TRY(for_each_line(isotope_text, [&rows, &isotope_rows](std::string_view line, size_t n) {
    ++isotope_rows;
    return parse_isotope_line(line, n, rows);
  }));
  // Catches an isotope text cut off, or extended, at a line boundary, where every single line
  // still parses.
  if (isotope_rows != expected_isotope_rows) {
    return std::unexpected(PeriodicTableLoadError::IsotopeCount{isotope_rows, expected_isotope_rows});
  }
  return PeriodicTable(std::move(rows));
}

// Nothing called by `parse` may call this function or `lookup`: entering the initialisation of a
// local static again from within itself is undefined behaviour.
const PeriodicTable& ensure_loaded() {
  // A function-local static: the first caller parses, concurrent callers wait.
  static const PeriodicTable table = [] {
    auto parsed = parse(embedded(brevantis_element_text, brevantis_element_text_size),
                        embedded(brevantis_isotope_text, brevantis_isotope_text_size), kIsotopeRowCount);
    if (!parsed) fatal("embedded element data is broken: " + parsed.error().message());
    return std::move(*parsed);
  }();
  return table;
}

std::expected<IsotopeRow, PeriodicTableError> isotope(Element element, uint16_t mass_number) {
  // Indexing without a bounds check holds because an `Element` is at most 118 and `parse` accepts
  // only a full table of 119 rows.
  const std::vector<IsotopeRow>& list = ensure_loaded().row(element).isotopes;
  auto it = std::lower_bound(list.begin(), list.end(), mass_number,
                             [](const IsotopeRow& r, uint16_t m) { return r.mass_number < m; });
  // `lower_bound` gives the first mass number not below the one asked for, which may be a larger
  // one. In a list 12, 13, 14, asking for 11 lands on 12 and is refused here.
  if (it == list.end() || it->mass_number != mass_number) {
    return std::unexpected(PeriodicTableError::UnknownIsotope{element, mass_number});
  }
  return *it;
}

// No mass number and a mass number of 0 differ: 0 is looked up like any other isotope and fails
// unless the table lists it.
std::expected<double, PeriodicTableError> atom_mass(Element element, std::optional<uint16_t> mass_number) {
  if (!mass_number) return ensure_loaded().row(element).atomic_weight;
  return BV_TRY(isotope(element, *mass_number)).exact_mass;
}

std::span<const IsotopeRow> isotopes(Element element) { return ensure_loaded().row(element).isotopes; }

uint16_t common_isotope(Element element) { return ensure_loaded().row(element).common_isotope; }

double common_isotope_mass(Element element) { return ensure_loaded().row(element).common_isotope_mass; }

std::optional<double> covalent_radius(int64_t atomic_number) {
  return lookup(atomic_number, [](const PeriodicTableRow& r) { return r.covalent_radius; });
}
std::optional<double> row_radius(int64_t atomic_number) {
  return lookup(atomic_number, [](const PeriodicTableRow& r) { return r.van_der_waals_radius; });
}
std::optional<double> rb0(int64_t atomic_number) {
  return lookup(atomic_number, [](const PeriodicTableRow& r) { return r.rb0; });
}
std::optional<double> atomic_weight(int64_t atomic_number) {
  return lookup(atomic_number, [](const PeriodicTableRow& r) { return r.atomic_weight; });
}
std::optional<uint8_t> period(int64_t atomic_number) {
  return lookup(atomic_number, [](const PeriodicTableRow& r) { return r.period; });
}
// The array has 256 slots, so any `uint8_t` can index it; slots 119 to 255 stay none because
// `lookup` finds no row for them.
OuterElectronCounts build_outer_electron_counts() {
  OuterElectronCounts out{};
  for (size_t z = 0; z < out.size(); ++z) {
    out[z] = lookup(static_cast<int64_t>(z), [](const PeriodicTableRow& r) { return r.outer_electrons; });
  }
  return out;
}
// The span refers to the shared table's own storage and stays valid without a copy. None means no
// such element; a span that is present is never empty, since the parser demands a valence.
std::optional<std::span<const int32_t>> valences(int64_t atomic_number) {
  return lookup(atomic_number,
                [](const PeriodicTableRow& r) { return std::span<const int32_t>(r.valences); });
}

}  // namespace periodic_table
}  // namespace brevantis::elements
