#pragma once

// The process-wide element and isotope tables: one row per atomic number
// 0 to 118, parsed from the embedded texts on first use and read-only after.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "diagnostics/debug.hpp"
#include "elements/element.hpp"
#include "elements/periodic_table_errors.hpp"

namespace brevantis::elements {

using elements::Element;

struct IsotopeRow {
  uint16_t mass_number = 0;
  double exact_mass = 0.0;
  double abundance = 0.0;  // natural abundance in percent; 0 when not naturally occurring

  friend bool operator==(const IsotopeRow&, const IsotopeRow&) = default;
};

inline void debug_fmt(DebugWriter& w, const IsotopeRow& r) {
  debug_record(w, "IsotopeRow", "mass_number", r.mass_number, "exact_mass", r.exact_mass, "abundance",
               r.abundance);
}

struct PeriodicTableRow {
  uint8_t period = 0;
  double covalent_radius = 0.0;       // ångström
  double rb0 = 0.0;                   // bond radius, ångström
  double van_der_waals_radius = 0.0;  // ångström
  double atomic_weight = 0.0;
  int32_t outer_electrons = 0;
  uint16_t common_isotope = 0;
  double common_isotope_mass = 0.0;
  std::vector<int32_t> valences;     // table order; -1 stands for any valence
  std::vector<IsotopeRow> isotopes;  // strictly ascending mass numbers

  friend bool operator==(const PeriodicTableRow&, const PeriodicTableRow&) = default;
};

class PeriodicTable {
 public:
  PeriodicTable() = default;
  explicit PeriodicTable(std::vector<PeriodicTableRow> rows) : rows_(std::move(rows)) {}

  std::span<const PeriodicTableRow> rows() const { return rows_; }
  const PeriodicTableRow& row(Element e) const { return rows_[e.atomic_number()]; }
  // The row of a raw atomic number; nullptr outside the table.
  const PeriodicTableRow* find(int64_t atomic_number) const {
    if (atomic_number < 0 || static_cast<uint64_t>(atomic_number) >= rows_.size()) return nullptr;
    return &rows_[static_cast<size_t>(atomic_number)];
  }
  size_t isotope_count() const;

 private:
  std::vector<PeriodicTableRow> rows_;
};

namespace periodic_table {

// Number of rows of the embedded isotope data set.
inline constexpr size_t kIsotopeRowCount = 3094;

// Loads the tables on the first call (concurrent first callers wait for the
// one load) and gives read access to them.
const PeriodicTable& ensure_loaded();

// Parses an element text and an isotope text into a table; the isotope text
// must hold exactly `expected_isotope_rows` rows.
std::expected<PeriodicTable, PeriodicTableLoadError> parse(std::string_view element_text,
                                                           std::string_view isotope_text,
                                                           size_t expected_isotope_rows);

// Atomic weight without a mass number; the exact mass of that isotope with one.
std::expected<double, PeriodicTableError> atom_mass(Element element, std::optional<uint16_t> mass_number);
// The isotope row of a mass number.
std::expected<IsotopeRow, PeriodicTableError> isotope(Element element, uint16_t mass_number);
std::span<const IsotopeRow> isotopes(Element element);

// Mass number of the most common isotope.
uint16_t common_isotope(Element element);
inline uint16_t most_common_isotope(Element element) { return common_isotope(element); }
double common_isotope_mass(Element element);

// Per-element constants by raw atomic number; none outside 0 to 118.
std::optional<double> covalent_radius(int64_t atomic_number);
std::optional<double> row_radius(int64_t atomic_number);  // van der Waals radius
std::optional<double> rb0(int64_t atomic_number);
std::optional<double> atomic_weight(int64_t atomic_number);
std::optional<uint8_t> period(int64_t atomic_number);
// Outer electron counts of every element slot, built once, for perception
// code that reads one per atom.
using OuterElectronCounts = std::array<std::optional<int32_t>, 256>;
OuterElectronCounts build_outer_electron_counts();
inline const OuterElectronCounts& outer_electron_counts() {
  static const OuterElectronCounts counts = build_outer_electron_counts();
  return counts;
}
inline std::optional<int32_t> outer_electrons(int64_t atomic_number) {
  const OuterElectronCounts& counts = outer_electron_counts();
  if (atomic_number >= 0 && atomic_number < static_cast<int64_t>(counts.size())) return counts[atomic_number];
  return std::nullopt;
}
std::optional<std::span<const int32_t>> valences(int64_t atomic_number);

}  // namespace periodic_table
}  // namespace brevantis::elements
