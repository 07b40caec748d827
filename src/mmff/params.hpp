#pragma once

// The MMFF94 and MMFF94s parameter tables, each parsed once per process from
// its embedded text into a read-only column store. Key columns are 8-bit atom
// (or bond, angle, torsion) types in the texts' sorted order, so a lookup is a
// chain of binary searches, one key column inside the range of the previous.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "mmff/mmff_errors.hpp"
#include "mmff/param_table.hpp"

namespace brevantis::mmff {

struct MmffVdwParams {
  double alpha_i = 0.0;
  double n_i = 0.0;
  double a_i = 0.0;
  double g_i = 0.0;
  // A_i * alpha_i^power, with the power of the constants record.
  double r_star = 0.0;
  // '-', 'A' (acceptor) or 'D' (donor).
  char da = '-';
};

struct MmffVdwTable {
  double power = 0.0;
  double b = 0.0;
  double beta = 0.0;
  double darad = 0.0;
  double daeps = 0.0;
  std::vector<uint8_t> atom_types;
  std::vector<MmffVdwParams> rows;

  static constexpr auto key_columns() { return std::tuple{&MmffVdwTable::atom_types}; }
  static constexpr auto value_column() { return &MmffVdwTable::rows; }
};

struct MmffTorsionParams {
  double v1 = 0.0;
  double v2 = 0.0;
  double v3 = 0.0;
  bool operator==(const MmffTorsionParams&) const = default;
};

// Rows ascending by (j, k, i, l, torsion type).
struct MmffTorsionTable {
  std::vector<uint8_t> torsion_type;
  std::vector<uint8_t> i;
  std::vector<uint8_t> j;
  std::vector<uint8_t> k;
  std::vector<uint8_t> l;
  std::vector<MmffTorsionParams> rows;

  static constexpr auto key_columns() {
    return std::tuple{&MmffTorsionTable::j, &MmffTorsionTable::k, &MmffTorsionTable::i, &MmffTorsionTable::l,
                      &MmffTorsionTable::torsion_type};
  }
  static constexpr auto value_column() { return &MmffTorsionTable::rows; }
};

// Per atom type its four equivalence levels (level 1 is the type itself, the
// last usually the wildcard 0) and the first symbol listed for it.
struct MmffDefinitionTable {
  std::array<uint8_t, 256> present{};
  std::array<std::array<uint8_t, 4>, 256> levels{};
  std::array<std::string, 256> symbols;

  const std::array<uint8_t, 4>* row(uint8_t atom_type) const {
    return present[atom_type] != 0 ? &levels[atom_type] : nullptr;
  }
};

// Rows ascending by (j, i, k, l), j the central atom and i <= k <= l.
struct MmffOopTable {
  std::vector<uint8_t> i;
  std::vector<uint8_t> j;
  std::vector<uint8_t> k;
  std::vector<uint8_t> l;
  std::vector<double> koop;

  static constexpr auto key_columns() {
    return std::tuple{&MmffOopTable::j, &MmffOopTable::i, &MmffOopTable::k, &MmffOopTable::l};
  }
  static constexpr auto value_column() { return &MmffOopTable::koop; }
};

struct MmffPropRow {
  uint8_t aspec = 0;  // atomic number of the type's element
  uint8_t crd = 0;    // coordination number
  uint8_t val = 0;
  uint8_t pilp = 0;  // has a pi lone pair
  uint8_t mltb = 0;  // multiple-bond class
  uint8_t arom = 0;
  uint8_t lin = 0;  // linear centre
  uint8_t sbmb = 0;
  bool operator==(const MmffPropRow&) const = default;
};

struct MmffPropTable {
  std::vector<uint8_t> atom_types;
  std::vector<MmffPropRow> rows;

  static constexpr auto key_columns() { return std::tuple{&MmffPropTable::atom_types}; }
  static constexpr auto value_column() { return &MmffPropTable::rows; }
};

struct MmffPbciRow {
  double pbci = 0.0;
  double fcadj = 0.0;
};

// The row of type t stands at position t - 1.
struct MmffPbciTable {
  std::vector<MmffPbciRow> rows;
};

// Rows ascending by (i, j, bond type), i <= j.
struct MmffBondChargeTable {
  std::vector<uint8_t> bond_type;
  std::vector<uint8_t> i;
  std::vector<uint8_t> j;
  std::vector<double> bci;

  static constexpr auto key_columns() {
    return std::tuple{&MmffBondChargeTable::i, &MmffBondChargeTable::j, &MmffBondChargeTable::bond_type};
  }
  static constexpr auto value_column() { return &MmffBondChargeTable::bci; }
};

struct MmffBondParams {
  double kb = 0.0;
  double r0 = 0.0;  // Å
  bool operator==(const MmffBondParams&) const = default;
};

// Rows ascending by (i, j, bond type), i <= j.
struct MmffBondTable {
  std::vector<uint8_t> bond_type;
  std::vector<uint8_t> i;
  std::vector<uint8_t> j;
  std::vector<MmffBondParams> rows;

  static constexpr auto key_columns() {
    return std::tuple{&MmffBondTable::i, &MmffBondTable::j, &MmffBondTable::bond_type};
  }
  static constexpr auto value_column() { return &MmffBondTable::rows; }
};

struct MmffBondDefaultRow {
  double r0_ref = 0.0;
  double kb_ref = 0.0;
};

// Keyed by atomic numbers, ascending (i, j), i <= j.
struct MmffBondDefaultTable {
  std::vector<uint8_t> i;
  std::vector<uint8_t> j;
  std::vector<MmffBondDefaultRow> rows;

  static constexpr auto key_columns() {
    return std::tuple{&MmffBondDefaultTable::i, &MmffBondDefaultTable::j};
  }
  static constexpr auto value_column() { return &MmffBondDefaultTable::rows; }
};

struct MmffAngleParams {
  double ka = 0.0;
  double theta0 = 0.0;  // degrees
  bool operator==(const MmffAngleParams&) const = default;
};

// Rows ascending by (j, i, k, angle type), i <= k.
struct MmffAngleTable {
  std::vector<uint8_t> angle_type;
  std::vector<uint8_t> i;
  std::vector<uint8_t> j;
  std::vector<uint8_t> k;
  std::vector<MmffAngleParams> rows;

  static constexpr auto key_columns() {
    return std::tuple{&MmffAngleTable::j, &MmffAngleTable::i, &MmffAngleTable::k,
                      &MmffAngleTable::angle_type};
  }
  static constexpr auto value_column() { return &MmffAngleTable::rows; }
};

struct MmffStretchBendParams {
  double kba_ijk = 0.0;
  double kba_kji = 0.0;
  bool operator==(const MmffStretchBendParams&) const = default;
};

// Rows ascending by (j, i, k, stretch-bend type), i <= k.
struct MmffStretchBendTable {
  std::vector<uint8_t> stretch_bend_type;
  std::vector<uint8_t> i;
  std::vector<uint8_t> j;
  std::vector<uint8_t> k;
  std::vector<MmffStretchBendParams> rows;

  static constexpr auto key_columns() {
    return std::tuple{&MmffStretchBendTable::j, &MmffStretchBendTable::i, &MmffStretchBendTable::k,
                      &MmffStretchBendTable::stretch_bend_type};
  }
  static constexpr auto value_column() { return &MmffStretchBendTable::rows; }
};

// Periodic-table rows (IR, JR, KR), IR <= KR; a repeated key replaces.
struct MmffDefaultStretchBendTable {
  std::map<uint32_t, std::map<uint32_t, std::map<uint32_t, MmffStretchBendParams>>> rows;
};

struct MmffHerschbachLaurieRow {
  double a_ij = 0.0;
  double d_ij = 0.0;
  double dp_ij = 0.0;
};

// Keyed by the rows of `params::herschbach_laurie_row`, ascending (i, j).
struct MmffHerschbachLaurieTable {
  std::vector<uint8_t> i;
  std::vector<uint8_t> j;
  std::vector<MmffHerschbachLaurieRow> rows;

  static constexpr auto key_columns() {
    return std::tuple{&MmffHerschbachLaurieTable::i, &MmffHerschbachLaurieTable::j};
  }
  static constexpr auto value_column() { return &MmffHerschbachLaurieTable::rows; }
};

struct MmffCovRadPauEleRow {
  double cov_rad = 0.0;  // Å
  double pau_ele = 0.0;
};

struct MmffCovRadPauEleTable {
  std::vector<uint8_t> atomic_numbers;
  std::vector<MmffCovRadPauEleRow> rows;

  static constexpr auto key_columns() { return std::tuple{&MmffCovRadPauEleTable::atomic_numbers}; }
  static constexpr auto value_column() { return &MmffCovRadPauEleTable::rows; }
};

namespace params {

// Parsers of one text each (the accessors below run them on the embedded
// texts; tests give their own). The first bad token ends the parse.
std::expected<MmffVdwTable, MmffTableError> parse_vdw_table(std::string_view text);
std::expected<MmffTorsionTable, MmffParamParseError> parse_torsion_table(std::string_view text);
std::expected<MmffDefinitionTable, MmffParamParseError> parse_definition_table(std::string_view text);
std::expected<MmffOopTable, MmffParamParseError> parse_oop_table(std::string_view text);
std::expected<MmffPropTable, MmffParamParseError> parse_prop_table(std::string_view text);
std::expected<MmffPbciTable, MmffParamParseError> parse_pbci_table(std::string_view text);
std::expected<MmffBondChargeTable, MmffParamParseError> parse_bond_charge_table(std::string_view text);
std::expected<MmffBondTable, MmffParamParseError> parse_bond_table(std::string_view text);
std::expected<MmffBondDefaultTable, MmffParamParseError> parse_bond_default_table(std::string_view text);
std::expected<MmffAngleTable, MmffParamParseError> parse_angle_table(std::string_view text);
std::expected<MmffStretchBendTable, MmffParamParseError> parse_stretch_bend_table(std::string_view text);
std::expected<MmffDefaultStretchBendTable, MmffParamParseError> parse_default_stretch_bend_table(
    std::string_view text);
std::expected<MmffHerschbachLaurieTable, MmffParamParseError> parse_herschbach_laurie_table(std::string_view text);
std::expected<MmffCovRadPauEleTable, MmffParamParseError> parse_covrad_pauele_table(std::string_view text);

// The process-wide tables: parsed on the first call, the outcome (table or
// error) kept and handed out by reference to every later caller.
const std::expected<MmffVdwTable, MmffTableError>& mmff_vdw_table();
const std::expected<MmffTorsionTable, MmffParamParseError>& mmff_torsion_table(MmffVariant variant);
const std::expected<MmffDefinitionTable, MmffParamParseError>& mmff_definition_table();
const std::expected<MmffOopTable, MmffParamParseError>& mmff_oop_table(MmffVariant variant);
const std::expected<MmffPropTable, MmffParamParseError>& mmff_prop_table();
const std::expected<MmffPbciTable, MmffParamParseError>& mmff_pbci_table();
const std::expected<MmffBondChargeTable, MmffParamParseError>& mmff_bond_charge_table();
const std::expected<MmffBondTable, MmffParamParseError>& mmff_bond_table();
const std::expected<MmffBondDefaultTable, MmffParamParseError>& mmff_bond_default_table();
const std::expected<MmffAngleTable, MmffParamParseError>& mmff_angle_table();
const std::expected<MmffStretchBendTable, MmffParamParseError>& mmff_stretch_bend_table();
const std::expected<MmffDefaultStretchBendTable, MmffParamParseError>& mmff_default_stretch_bend_table();
const std::expected<MmffHerschbachLaurieTable, MmffParamParseError>& mmff_herschbach_laurie_table();
const std::expected<MmffCovRadPauEleTable, MmffParamParseError>& mmff_covrad_pauele_table();

// Whether the torsion or out-of-plane text of a variant has been parsed.
bool torsion_table_loaded(MmffVariant variant);
bool oop_table_loaded(MmffVariant variant);

// Within [start, end) of an ascending column: the first position whose value
// is not below `value` and the first above it (equal means no match).
std::pair<size_t, size_t> equal_range(std::span<const uint8_t> column, size_t start, size_t end, uint8_t value);

}  // namespace params
}  // namespace brevantis::mmff
