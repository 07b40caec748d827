#pragma once

// The typed MMFF view of a molecule: a kekulized, MMFF94-aromatized working
// copy of its topology with ring information, every atom's MMFF type and its
// formal and partial charges, for MMFF94 or MMFF94s. Input of every
// parameter lookup and of force-field construction.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mmff/mmff_errors.hpp"
#include "mmff/param_table.hpp"
#include "mmff/params.hpp"
#include "model/topology.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::mmff {

struct MmffAtomProperties {
  double formal_charge = 0.0;  // units of the elementary charge
  double partial_charge = 0.0;
  uint8_t atom_type = 0;  // MMFF type 1-99; 0 means untyped
  bool operator==(const MmffAtomProperties&) const = default;
};

// Which terms a force field built from the properties includes.
struct MmffTermSwitches {
  bool bond = true;
  bool angle = true;
  bool stretch_bend = true;
  bool oop = true;
  bool torsion = true;
  bool vdw = true;
  bool electrostatic = true;
};

// Options of MMFF typing: the variant's name, checked when typing runs.
struct MmffPropertiesParams {
  std::string mmff_variant = "MMFF94";
  bool operator==(const MmffPropertiesParams&) const = default;
};

// (MMFF class, parameters) of a bonded pair or angle.
using MmffBondLookup = std::optional<std::pair<uint8_t, MmffBondParams>>;
using MmffAngleLookup = std::optional<std::pair<uint8_t, MmffAngleParams>>;

class MmffMolProperties {
 public:
  // Types and charges the molecule. `variant` must be exactly "MMFF94" or
  // "MMFF94s". `already_sanitized` skips kekulization of aromatic input;
  // `ring_info`, the molecule's cached rings, is used (extended over atoms
  // added since) instead of a new perception. A molecule some atom of which
  // gets no type is no error: the result is not valid and has zero charges.
  static std::expected<MmffMolProperties, MmffMolPropertiesError> new_(const model::TopologyBlock& topology,
                                                                       bool already_sanitized,
                                                                       std::string_view variant,
                                                                       const rings::RingInfo* ring_info = nullptr);

  const model::TopologyBlock& topology() const { return topology_; }
  const rings::RingInfo& ring_info() const { return ring_info_; }
  const std::vector<MmffAtomProperties>& atoms() const { return atoms_; }
  size_t atom_count() const { return atoms_.size(); }
  bool is_valid() const { return valid_; }
  // Why the typing is not valid: the first atom without an MMFF type, with
  // the count of such atoms; none when every atom is typed.
  std::optional<MmffMolPropertiesError> untyped_atom() const;
  MmffVariant variant() const { return mmff94s_ ? MmffVariant::Mmff94s : MmffVariant::Mmff94; }
  bool mmff94s() const { return mmff94s_; }
  uint64_t aromatic_ring_count() const { return aromatic_ring_count_; }
  double dielectric_constant() const { return 1.0; }
  // 1 constant, 2 distance-dependent.
  uint8_t dielectric_code() const { return 1; }
  const MmffTermSwitches& switches() const { return switches_; }

  std::expected<uint8_t, MmffMolPropertiesError> atom_type(size_t atom) const;
  // The symbolic MMFF type ("CR", "NPYL", "HOR", ...): the first symbol the
  // definition table lists for the atom's type; empty for an untyped atom.
  std::expected<std::string, MmffMolPropertiesError> atom_symbol(size_t atom) const;
  std::expected<double, MmffMolPropertiesError> formal_charge(size_t atom) const;
  std::expected<double, MmffMolPropertiesError> partial_charge(size_t atom) const;

  // The MMFF bond type of a bond: 1 for a single bond between two atoms
  // whose types both have sbmb set or both arom set, else 0.
  static std::expected<uint8_t, MmffMolPropertiesError> bond_type(std::span<const MmffAtomProperties> atoms,
                                                                  const model::Bond& bond,
                                                                  const MmffPropTable& prop);

  // ---- parameter lookups; none is the answer when no parameters apply ----

  std::expected<MmffPropRow, MmffMolPropertiesError> atom_type_properties(size_t atom) const;
  // Table row by (bond type, types), else the empirical bond rule.
  std::expected<MmffBondLookup, MmffMolPropertiesError> bond_stretch_params(size_t i, size_t j) const;
  // Table row by (angle type, types) over the equivalence levels, else the
  // empirical angle rule.
  std::expected<MmffAngleLookup, MmffMolPropertiesError> angle_bend_params(size_t i, size_t j, size_t k) const;
  // (torsion type, alternative type to search when the first finds no row).
  std::expected<std::pair<uint8_t, uint8_t>, MmffMolPropertiesError> torsion_type(size_t i, size_t j, size_t k,
                                                                                  size_t l) const;
  // 3 or 4 when the angle i-j-k lies in a ring of that size.
  std::optional<uint8_t> angle_ring_size(size_t i, size_t j, size_t k) const;
  // 4 or 5 when the torsion i-j-k-l closes a ring of that size.
  std::optional<uint8_t> torsion_ring_size(size_t i, size_t j, size_t k, size_t l) const;
  // The bond joining two atoms, if any.
  const model::Bond* bond_between(size_t a, size_t b) const;
  // V1 = 0 and V2, V3 from the central atoms' properties and elements, for
  // torsions the table has no row for.
  std::expected<MmffTorsionParams, MmffMolPropertiesError> empirical_torsion_params(size_t j, size_t k) const;

 private:
  MmffMolProperties() = default;

  model::TopologyBlock topology_ = model::TopologyBlock::empty();
  rings::RingInfo ring_info_;
  std::vector<MmffAtomProperties> atoms_;
  uint64_t aromatic_ring_count_ = 0;
  bool valid_ = false;
  bool mmff94s_ = false;
  MmffTermSwitches switches_;
};

// The table errors as the lookups report them.
MmffMolPropertiesError table_error(const MmffParamParseError& e);

namespace params {

// The row of the angle table for the central type and the outer types'
// equivalents at levels 1 to 4, in that order; the central type and the
// angle type are never relaxed.
std::expected<std::optional<MmffAngleParams>, MmffParamLookupError> find_angle_params(
    const MmffAngleTable& table, const MmffDefinitionTable& definitions, uint8_t angle_type, uint8_t ti, uint8_t tj,
    uint8_t tk);

std::optional<MmffBondParams> find_bond_params(const MmffBondTable& table, uint8_t bond_type, uint8_t ti,
                                               uint8_t tj);

// r0 from covalent radii and electronegativities; kb from the bond
// default-rule table or else Badger's rule.
std::expected<MmffBondParams, MmffMolPropertiesError> empirical_bond_params(const MmffMolProperties& properties,
                                                                          size_t i, size_t j);

// The periodic-table row as Badger's-rule table counts it (transition metals
// 40 and 50).
uint8_t herschbach_laurie_row(uint8_t atomic_number);
std::optional<MmffHerschbachLaurieRow> find_herschbach_laurie_params(const MmffHerschbachLaurieTable& table,
                                                                     uint8_t row_i, uint8_t row_j);

// The stretch-bend class of an angle from its angle type and the bond types
// of its two bonds (in the order of the outer atoms' types).
uint8_t stretch_bend_type(uint8_t angle_type, uint8_t first_bond_type, uint8_t second_bond_type);
// (swapped, row): when swapped the caller exchanges kba_ijk and kba_kji.
std::pair<bool, std::optional<MmffStretchBendParams>> stretch_bend_params(const MmffStretchBendTable& table,
                                                                          uint8_t stretch_bend_type,
                                                                          uint8_t bond_type_ij,
                                                                          uint8_t bond_type_jk, uint8_t ti,
                                                                          uint8_t tj, uint8_t tk);
// Periodic-table row of the default stretch-bend table: 1 for Li-Ne, 2 for
// Na-Ar, 3 for K-Kr, 4 for Rb-Xe, else 0.
uint8_t periodic_table_row(uint8_t atomic_number);
std::pair<bool, std::optional<MmffStretchBendParams>> default_stretch_bend_params(
    const MmffDefaultStretchBendTable& table, uint32_t row_i, uint32_t row_j, uint32_t row_k);

// koop of the out-of-plane bend of l against the plane i-j-k (j central).
std::expected<std::optional<double>, MmffParamLookupError> oop_params(const MmffOopTable& table,
                                                                      const MmffDefinitionTable& definitions,
                                                                      uint8_t ti, uint8_t tj, uint8_t tk,
                                                                      uint8_t tl);

// (torsion type used, row): the four-stage step-down of the outer types with
// type `torsion_type`, then with `alternative_type`.
std::expected<std::pair<uint8_t, std::optional<MmffTorsionParams>>, MmffTorsionParamError> torsion_params(
    const MmffTorsionTable& table, const MmffDefinitionTable& definitions, uint8_t torsion_type,
    uint8_t alternative_type, uint8_t ti, uint8_t tj, uint8_t tk, uint8_t tl);
// One stage of that search; stages outside 0-3 are an error.
std::expected<std::optional<MmffTorsionParams>, MmffTorsionParamError> torsion_stage(
    const MmffTorsionTable& table, const MmffDefinitionTable& definitions, size_t stage, uint8_t torsion_type,
    uint8_t ti, uint8_t tj, uint8_t tk, uint8_t tl);

}  // namespace params

namespace mol_properties {

// ka and theta0 of an angle without a usable table row; `row` is the table
// row found (a default row gives theta0), r1 and r2 the rest lengths of the
// bonds i-j and j-k. Atoms must be valid indices.
MmffAngleParams empirical_angle_params(const MmffMolProperties& properties, std::optional<MmffAngleParams> row,
                                       const MmffPropRow& centre, size_t i, size_t j, size_t k, double r1,
                                       double r2);

}  // namespace mol_properties
}  // namespace brevantis::mmff
