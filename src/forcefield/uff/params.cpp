/*
 * Turns tab-separated text into a map from atom label to constants and keeps one shared copy of
 * the built-in table for the process. The embedded bytes pass through line and field splitting to
 * a strict number reader, and the first bad line ends the parse with its line number. The finished
 * table is immutable and held by shared pointer, so callers read it without a lock; the lock
 * guards only the map that hands it out.
 */
#include "forcefield/uff/params.hpp"

#include <array>
#include <charconv>
#include <mutex>
#include <numbers>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "elements/table_lines.hpp"

// Embedded by the build from src/forcefield/uff/data/uff_parameters.txt.
extern "C" const unsigned char brevantis_uff_parameter_text[];
extern "C" const size_t brevantis_uff_parameter_text_size;

namespace brevantis::forcefield::uff {

namespace {

// Name c belongs to token c + 1 of a line, and the order also matches the members of
// `UffAtomParams`, which are filled by position, so a change to one means changing all three. The
// names serve error messages only.
constexpr std::array<std::string_view, 11> kColumnNames{
    "r1", "theta0", "x1", "D1", "zeta", "Z1", "V1", "U1", "GMP_Xi", "GMP_Hardness", "GMP_Radius"};

// True for an empty view, which lets read_decimal accept ".5" and "5."; a caller that needs at
// least one digit tests for it separately.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A plain decimal: optional sign, digits with an optional fraction (at
// least one digit in all), an optional exponent; no blanks, no words like
// "inf" or "nan".
std::optional<double> read_decimal(std::string_view token) {
  std::string_view rest = token;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
  const size_t exp_at = rest.find_first_of("eE");
  const std::string_view mantissa = rest.substr(0, exp_at);
  const size_t dot = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, dot);
  const std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
  // "-1.5e3" splits into whole "1", fraction "5" and exponent "3". A second dot or sign ends up
  // inside one of these parts and fails as a non-digit, so "1.2.3" and "+-5" are refused.
  if (whole.size() + fraction.size() == 0 || !all_digits(whole) || !all_digits(fraction)) return std::nullopt;
  if (exp_at != std::string_view::npos) {
    std::string_view exponent = rest.substr(exp_at + 1);
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) exponent.remove_prefix(1);
    if (exponent.empty() || !all_digits(exponent)) return std::nullopt;
  }
  // from_chars takes no leading "+".
  const std::string_view body = token[0] == '+' ? token.substr(1) : token;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (end != body.data() + body.size()) return std::nullopt;
  // A magnitude beyond the range of a double is no value of the table.
  if (ec == std::errc::result_out_of_range) return std::nullopt;
  return value;
}

struct Cache {
  std::shared_mutex mutex;
  std::map<std::string, std::shared_ptr<const UffParamTable>, std::less<>> tables;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

std::string_view builtin_parameter_text() {
  return std::string_view(reinterpret_cast<const char*>(brevantis_uff_parameter_text),
                          brevantis_uff_parameter_text_size);
}

std::expected<UffParamTable, UffParameterTableError> parse_parameter_table(std::string_view text) {
  UffParamTable table;
  std::vector<std::string_view> tokens;
  const std::vector<std::string_view> lines = elements::table_lines(text);
  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    const size_t line_number = index + 1;
    if (line.empty()) return std::unexpected(UffParameterTableError::EmptyLine{line_number});
    if (line[0] == '#') continue;
    tokens.clear();
    size_t start = 0;
    for (;;) {
      // Adjacent tabs yield an empty field instead of being merged, which keeps later columns in
      // place; the number reader then refuses a blank among the eleven values.
      const size_t tab = line.find('\t', start);
      tokens.push_back(
          line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    if (tokens.size() < 12)
      return std::unexpected(UffParameterTableError::MalformedLine{line_number, tokens.size()});
    std::array<double, 11> v{};
    for (size_t c = 0; c < 11; ++c) {
      auto value = read_decimal(tokens[c + 1]);
      if (!value) {
        return std::unexpected(UffParameterTableError::ParseFloat{line_number, std::string(kColumnNames[c]),
                                                                  std::string(tokens[c + 1])});
      }
      v[c] = *value;
    }
    // The angle turns from degrees into radians here, 180 becoming about 3.1416; the other columns
    // are stored as read.
    const UffAtomParams row{
        v[0], v[1] * std::numbers::pi / 180.0, v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]};
    table.insert_or_assign(std::string(tokens[0]), row);
  }
  return table;
}

std::expected<std::shared_ptr<const UffParamTable>, UffParameterTableError> load_parameter_table() {
  Cache& c = cache();
  {
    std::shared_lock lock(c.mutex);
    if (auto it = c.tables.find(""); it != c.tables.end()) return it->second;
  }
  // The shared lock is released first because a shared_mutex cannot be upgraded. Another thread
  // may have stored the table between the two locks, hence the second lookup; without it the text
  // could be parsed twice.
  std::unique_lock lock(c.mutex);
  if (auto it = c.tables.find(""); it != c.tables.end()) return it->second;
  auto parsed = parse_parameter_table(builtin_parameter_text());
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto shared = std::make_shared<const UffParamTable>(std::move(*parsed));
  c.tables.insert_or_assign(std::string(), shared);
  return shared;
}

}  // namespace brevantis::forcefield::uff
