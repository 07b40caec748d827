/*
 * Turns atom types and bonds of a typed molecule into MMFF parameters. The free functions search
 * one table each, with keys put into the table's canonical order, and the angle, out-of-plane and
 * torsion searches step from specific to coarser equivalent types. The member functions sit on
 * top: they load the tables, derive the bond, angle or torsion class from the topology, and, for
 * bonds and angles, fall back on empirical rules. An angle fallback needs the two bond lengths, so
 * it runs the bond lookup first. Throughout, an empty optional means that nothing applies or
 * matches, while an error means bad indices, unusable tables or missing type data.
 */
#include <algorithm>
#include <cmath>
#include <tuple>

#include "diagnostics/try.hpp"
#include "mmff/mol_properties.hpp"
#include "mmff/param_lookup.hpp"

namespace brevantis::mmff {
namespace {

MmffMolPropertiesError out_of_range(size_t index, size_t atoms) {
  return MmffMolPropertiesError::AtomIndexOutOfRange{index, atoms};
}

// Loads a table or gives its stored parse error as the lookups report it.
template <class T>
std::expected<const T*, MmffMolPropertiesError> loaded(const std::expected<T, MmffParamParseError>& table) {
  // The pointer handed back aims into the argument, so the table must outlive every use of it.
  if (!table) return std::unexpected(table_error(table.error()));
  return &*table;
}

// `angle` only selects the wrapper that tells the caller which kind of term failed; the lookup
// error itself is carried along unchanged.
MmffMolPropertiesError lookup_error(MmffParamLookupError e, bool angle) {
  return MmffMolPropertiesError::Params{angle ? MmffParamsError(MmffParamsError::Angle{std::move(e)})
                                              : MmffParamsError(MmffParamsError::Oop{std::move(e)})};
}

}  // namespace

namespace params {

// The centre keeps its own type at all four levels; only the outer types are replaced by their
// equivalents. The first hit wins, so the order of levels is the order of preference. A returned
// row may still have a zero force constant, which `angle_bend_params` treats as a request for the
// empirical rule.
std::expected<std::optional<MmffAngleParams>, MmffParamLookupError> find_angle_params(
    const MmffAngleTable& table, const MmffDefinitionTable& definitions, uint8_t angle_type, uint8_t ti, uint8_t tj,
    uint8_t tk) {
  // Tested before the definitions, so a centre without rows gives an empty result even if an outer
  // type has no definition.
  if (key_range(table, tj).empty()) return std::nullopt;
  const auto* di = definitions.row(ti);
  if (di == nullptr) return std::unexpected(MmffParamLookupError::MissingDefinition{ti});
  const auto* dk = definitions.row(tk);
  if (dk == nullptr) return std::unexpected(MmffParamLookupError::MissingDefinition{tk});
  for (size_t level = 0; level < 4; ++level) {
    const uint8_t a = (*di)[level];
    const uint8_t c = (*dk)[level];
    // Outer types are ordered anew at each level, because two equivalents can compare the other
    // way round than the types they replace.
    if (const auto* row = find_row(table, tj, std::min(a, c), std::max(a, c), angle_type)) return *row;
  }
  return std::nullopt;
}

// Bonds have no equivalence levels: the exact pair matches, in either order, or
// `bond_stretch_params` goes to the empirical rule.
std::optional<MmffBondParams> find_bond_params(const MmffBondTable& table, uint8_t bond_type, uint8_t ti,
                                               uint8_t tj) {
  const auto* row = find_row(table, std::min(ti, tj), std::max(ti, tj), bond_type);
  if (row == nullptr) return std::nullopt;
  return *row;
}

// Gives the period of the element, with transition metals moved to rows of their own by a factor
// of ten: potassium (19) is in row 4, iron (26) in row 40. Hydrogen is row 0 and helium row 1,
// unlike in `periodic_table_row`, so the two numberings must not be mixed.
uint8_t herschbach_laurie_row(uint8_t z) {
  uint8_t row = z == 2 ? 1 : z >= 3 && z <= 10 ? 2 : z >= 11 && z <= 18 ? 3 : z >= 19 && z <= 36 ? 4
                         : z >= 37 && z <= 54 ? 5 : 0;
  if ((z >= 21 && z <= 30) || (z >= 39 && z <= 48)) row = static_cast<uint8_t>(row * 10);
  return row;
}

std::optional<MmffHerschbachLaurieRow> find_herschbach_laurie_params(const MmffHerschbachLaurieTable& table,
                                                                     uint8_t row_i, uint8_t row_j) {
  const auto* row = find_row(table, std::min(row_i, row_j), std::max(row_i, row_j));
  if (row == nullptr) return std::nullopt;
  return *row;
}

// Builds a bond row from the elements alone; the atom types are checked but do not enter the
// numbers. The length comes first since both force constant formulas depend on it.
std::expected<MmffBondParams, MmffMolPropertiesError> empirical_bond_params(const MmffMolProperties& properties,
                                                                          size_t i, size_t j) {
  const size_t n = properties.atom_count();
  if (i >= n) return std::unexpected(out_of_range(i, n));
  if (j >= n) return std::unexpected(out_of_range(j, n));
  const uint8_t zi = properties.topology().atoms()[i].element;
  const uint8_t zj = properties.topology().atoms()[j].element;
  const MmffBondDefaultTable* bndk = BV_TRY(loaded(mmff_bond_default_table()));
  // May be null without harm: a pair with no reference row takes the second formula below. A
  // missing radius, by contrast, ends the lookup, as no length can be computed.
  const MmffBondDefaultRow* ref = find_row(*bndk, std::min(zi, zj), std::max(zi, zj));
  const MmffCovRadPauEleTable* radii = BV_TRY(loaded(mmff_covrad_pauele_table()));
  const MmffCovRadPauEleRow* ri = find_row(*radii, zi);
  if (!ri) {
    return std::unexpected(MmffMolPropertiesError::Params{
        MmffParamsError::MissingDefaultData{"defaultMMFFCovRadPauEle atom 1"}});
  }
  const MmffCovRadPauEleRow* rj = find_row(*radii, zj);
  if (!rj) {
    return std::unexpected(MmffMolPropertiesError::Params{
        MmffParamsError::MissingDefaultData{"defaultMMFFCovRadPauEle atom 2"}});
  }
  // Called only for their errors: an atom type without a property row fails here, although its
  // values are not used.
  BV_TRY(properties.atom_type_properties(i));
  BV_TRY(properties.atom_type_properties(j));
  const double c = (zi == 1 || zj == 1) ? 0.05 : 0.085;
  MmffBondParams out;
  // Sum of the covalent radii, shortened by the electronegativity difference. Equal values shorten
  // nothing; a difference of 1 takes off 0.085, or 0.05 when either atom is hydrogen.
  out.r0 = ri->cov_rad + rj->cov_rad - c * std::pow(std::abs(ri->pau_ele - rj->pau_ele), 1.4);
  if (ref != nullptr) {
    // Inverse sixth power scaling from the reference bond: a length 2 percent above the reference
    // lowers `kb` by about 11 percent.
    out.kb = ref->kb_ref * std::pow(ref->r0_ref / out.r0, 6);
    return out;
  }
  const MmffHerschbachLaurieTable* badger = BV_TRY(loaded(mmff_herschbach_laurie_table()));
  const auto hl = find_herschbach_laurie_params(*badger, herschbach_laurie_row(zi), herschbach_laurie_row(zj));
  if (!hl) {
    return std::unexpected(MmffMolPropertiesError::Params{
        MmffParamsError::MissingDefaultData{"defaultMMFFHerschbachLaurie row pair"}});
  }
  // At `r0` equal to `a_ij` this gives 1, and each further `d_ij` of length divides it by ten.
  out.kb = std::pow(10.0, -(out.r0 - hl->a_ij) / hl->d_ij);
  return out;
}

// Splits the angle types that have exactly one bond of type 1 by which bond that is. `a` is false
// only when the first bond type is 0 and the second is not, so angle type 1 gives 1 for bonds (1,
// 0) and 2 for (0, 1). The numbering is not monotonic: angle type 3 maps to 5 and 4 maps to 4.
uint8_t stretch_bend_type(uint8_t angle_type, uint8_t first_bond_type, uint8_t second_bond_type) {
  const bool a = first_bond_type != 0 || second_bond_type == 0;
  switch (angle_type) {
    case 1: return a ? 1 : 2;
    case 2: return 3;
    case 3: return 5;
    case 4: return 4;
    case 5: return a ? 6 : 7;
    case 6: return 8;
    case 7: return a ? 9 : 10;
    case 8: return 11;
    default: return 0;
  }
}

// Rows are stored with the smaller outer type first. The flag tells the caller that i and k are
// reversed relative to that order, which matters because the two stretch-bend constants belong to
// different bonds. It is set even when no row is found, so that the caller can still see the
// direction.
std::pair<bool, std::optional<MmffStretchBendParams>> stretch_bend_params(const MmffStretchBendTable& table,
                                                                          uint8_t stretch_bend_type,
                                                                          uint8_t bond_type_ij,
                                                                          uint8_t bond_type_jk, uint8_t ti,
                                                                          uint8_t tj, uint8_t tk) {
  // With equal outer types the bond types break the tie: (0, 1) counts as swapped, (1, 0) and
  // equal bonds do not.
  const bool swapped = tk < ti || (ti == tk && bond_type_ij < bond_type_jk);
  const auto* row = find_row(table, tj, std::min(ti, tk), std::max(ti, tk), stretch_bend_type);
  if (row == nullptr) return {swapped, std::nullopt};
  return {swapped, *row};
}

// Hydrogen and helium share row 0 here and carbon is row 1; transition metals stay in their
// period.
uint8_t periodic_table_row(uint8_t z) {
  return z >= 3 && z <= 10 ? 1 : z >= 11 && z <= 18 ? 2 : z >= 19 && z <= 36 ? 3 : z >= 37 && z <= 54 ? 4 : 0;
}

// Fallback keyed by periodic rows instead of atom types. The outer rows are ordered and the middle
// one is the second key: rows 2, 1, 0 are found under 0, 1, 2 with the flag set.
std::pair<bool, std::optional<MmffStretchBendParams>> default_stretch_bend_params(
    const MmffDefaultStretchBendTable& table, uint32_t row_i, uint32_t row_j, uint32_t row_k) {
  const bool swapped = row_k < row_i;
  const auto a = table.rows.find(std::min(row_i, row_k));
  if (a == table.rows.end()) return {swapped, std::nullopt};
  const auto b = a->second.find(row_j);
  if (b == a->second.end()) return {swapped, std::nullopt};
  const auto c = b->second.find(std::max(row_i, row_k));
  if (c == b->second.end()) return {swapped, std::nullopt};
  return {swapped, c->second};
}

// `tj` is the central atom and the other three are interchangeable, so their equivalents are
// sorted at each level: 5, 1, 3 is looked up as 1, 3, 5. As for angles, a centre without rows
// returns before the definitions are needed.
std::expected<std::optional<double>, MmffParamLookupError> oop_params(const MmffOopTable& table,
                                                                      const MmffDefinitionTable& definitions,
                                                                      uint8_t ti, uint8_t tj, uint8_t tk,
                                                                      uint8_t tl) {
  if (key_range(table, tj).empty()) return std::nullopt;
  const std::array<uint8_t, 4>* rows[3];
  const uint8_t outer[3] = {ti, tk, tl};
  for (size_t n = 0; n < 3; ++n) {
    rows[n] = definitions.row(outer[n]);
    if (rows[n] == nullptr) return std::unexpected(MmffParamLookupError::MissingDefinition{outer[n]});
  }
  for (size_t level = 0; level < 4; ++level) {
    std::array<uint8_t, 3> key{(*rows[0])[level], (*rows[1])[level], (*rows[2])[level]};
    std::sort(key.begin(), key.end());
    if (const double* koop = find_row(table, tj, key[0], key[1], key[2])) return *koop;
  }
  return std::nullopt;
}

// One step of the search made by `torsion_params`. The central types are never generalised; a
// stage only decides how coarse each end is. Stages 1 and 2 are mirror images, with one end at
// entry 1 and the other at entry 3.
std::expected<std::optional<MmffTorsionParams>, MmffTorsionParamError> torsion_stage(
    const MmffTorsionTable& table, const MmffDefinitionTable& definitions, size_t stage, uint8_t torsion_type,
    uint8_t ti, uint8_t tj, uint8_t tk, uint8_t tl) {
  // (level of i, level of l) by stage, as 0-based entries of the rows.
  constexpr std::array<std::pair<size_t, size_t>, 4> kStages{{{0, 0}, {1, 3}, {3, 1}, {3, 3}}};
  if (stage >= kStages.size()) return std::unexpected(MmffTorsionParamError::InvalidEquivalentLevel{stage});
  const auto* di = definitions.row(ti);
  if (di == nullptr) return std::unexpected(MmffTorsionParamError::MissingDefinition{ti});
  const auto* dl = definitions.row(tl);
  if (dl == nullptr) return std::unexpected(MmffTorsionParamError::MissingDefinition{tl});
  const uint8_t i = (*di)[kStages[stage].first];
  const uint8_t l = (*dl)[kStages[stage].second];
  std::array<uint8_t, 4> key;
  // A torsion reads the same from both ends, so the key puts the smaller central type first and
  // must then reverse the ends too: central types 2, 1 with ends 5, 3 become 1, 2, 3, 5.
  // Exchanging only the centres would describe another torsion. Equal central types leave the
  // direction open, and the ends are sorted instead.
  if (tj < tk) {
    key = {tj, tk, i, l};
  } else if (tj > tk) {
    key = {tk, tj, l, i};
  } else {
    key = {tj, tk, std::min(i, l), std::max(i, l)};
  }
  const auto* row = find_row(table, key[0], key[1], key[2], key[3], torsion_type);
  if (row == nullptr) return std::nullopt;
  return *row;
}

// Runs all four stages for the main type, then all four for the alternative, and returns the type
// together with the row. An empty row means that neither type matched, which leaves the empirical
// torsion rule to the caller.
std::expected<std::pair<uint8_t, std::optional<MmffTorsionParams>>, MmffTorsionParamError> torsion_params(
    const MmffTorsionTable& table, const MmffDefinitionTable& definitions, uint8_t torsion_type,
    uint8_t alternative_type, uint8_t ti, uint8_t tj, uint8_t tk, uint8_t tl) {
  if (definitions.row(ti) == nullptr) return std::unexpected(MmffTorsionParamError::MissingDefinition{ti});
  if (definitions.row(tl) == nullptr) return std::unexpected(MmffTorsionParamError::MissingDefinition{tl});
  std::optional<MmffTorsionParams> carried;
  for (size_t stage = 0; stage < 4; ++stage) {
    const auto row = BV_TRY(torsion_stage(table, definitions, stage, torsion_type, ti, tj, tk, tl));
    if (!row) continue;
    // A type-5 row found only by the coarsest stage yields to the
    // alternative type's rows, and is kept in case they have none.
    if (stage == 3 && torsion_type == 5 && alternative_type != 0) {
      carried = row;
      break;
    }
    return std::pair{torsion_type, row};
  }
  for (size_t stage = 0; stage < 4; ++stage) {
    const auto row = BV_TRY(torsion_stage(table, definitions, stage, alternative_type, ti, tj, tk, tl));
    if (row) return std::pair{alternative_type, row};
  }
  // Reached when the alternative type has no row; `carried` is empty unless the type-5 case above
  // filled it.
  return std::pair{alternative_type, carried};
}

}  // namespace params

// The pointer refers into the topology's own bond list and is valid only as long as that list is
// unchanged. Null stands both for atoms that are not bonded and for an adjacency entry whose bond
// index lies past the list.
const model::Bond* MmffMolProperties::bond_between(size_t a, size_t b) const {
  for (const AdjacencyEntry& e : topology_.adjacency().neighbors(a)) {
    if (e.neighbor.value != b) continue;
    if (e.bond.value >= topology_.bond_count()) return nullptr;
    return &topology_.bonds()[e.bond.value];
  }
  return nullptr;
}

std::expected<MmffPropRow, MmffMolPropertiesError> MmffMolProperties::atom_type_properties(size_t atom) const {
  if (atom >= atoms_.size()) return std::unexpected(out_of_range(atom, atoms_.size()));
  const MmffPropTable* prop = BV_TRY(loaded(params::mmff_prop_table()));
  const MmffPropRow* row = params::find_row(*prop, atoms_[atom].atom_type);
  if (!row) return std::unexpected(MmffMolPropertiesError::AtomTypePropertiesMissing{atoms_[atom].atom_type});
  return *row;
}

// Unbonded atoms or an invalid typing give an empty result, not an error. For a bonded pair there
// is always either a row or an error, as the empirical rule takes over when the table has no
// entry.
std::expected<MmffBondLookup, MmffMolPropertiesError> MmffMolProperties::bond_stretch_params(size_t i,
                                                                                           size_t j) const {
  const MmffBondTable* bonds = BV_TRY(loaded(params::mmff_bond_table()));
  const MmffPropTable* prop = BV_TRY(loaded(params::mmff_prop_table()));
  if (!valid_) return std::nullopt;
  if (i >= atoms_.size()) return std::unexpected(out_of_range(i, atoms_.size()));
  if (j >= atoms_.size()) return std::unexpected(out_of_range(j, atoms_.size()));
  const model::Bond* bond = bond_between(i, j);
  if (bond == nullptr) return std::nullopt;
  const uint8_t bt = BV_TRY(bond_type(atoms_, *bond, *prop));
  if (const auto row = params::find_bond_params(*bonds, bt, atoms_[i].atom_type, atoms_[j].atom_type)) {
    return std::pair{bt, *row};
  }
  return std::pair{bt, BV_TRY(params::empirical_bond_params(*this, i, j))};
}

// Recognises only rings of three and four, the sizes that have angle types of their own; an angle
// in a larger ring is reported like an open one. The test for three comes first, so it wins where
// both fit.
std::optional<uint8_t> MmffMolProperties::angle_ring_size(size_t i, size_t j, size_t k) const {
  if (bond_between(i, j) == nullptr || bond_between(j, k) == nullptr) return std::nullopt;
  if (bond_between(k, i) != nullptr) return 3;
  for (const AdjacencyEntry& ei : topology_.adjacency().neighbors(i)) {
    const size_t a = ei.neighbor.value;
    // `j` is a neighbour of both ends by definition and would make every angle look like a
    // four-membered ring.
    if (a == j) continue;
    for (const AdjacencyEntry& ek : topology_.adjacency().neighbors(k)) {
      if (ek.neighbor.value == a) return 4;
    }
  }
  return std::nullopt;
}

std::expected<MmffAngleLookup, MmffMolPropertiesError> MmffMolProperties::angle_bend_params(size_t i, size_t j,
                                                                                          size_t k) const {
  if (!valid_) return std::nullopt;
  const model::Bond* bij = bond_between(i, j);
  const model::Bond* bjk = bond_between(j, k);
  if (bij == nullptr || bjk == nullptr) return std::nullopt;
  const MmffAngleTable* angles = BV_TRY(loaded(params::mmff_angle_table()));
  const MmffPropTable* prop = BV_TRY(loaded(params::mmff_prop_table()));
  const MmffDefinitionTable* defs = BV_TRY(loaded(params::mmff_definition_table()));
  const uint8_t sum = BV_TRY(bond_type(atoms_, *bij, *prop)) + BV_TRY(bond_type(atoms_, *bjk, *prop));
  uint8_t angle_type = sum;
  if (const auto ring = angle_ring_size(i, j, k)) {
    // With bond types of 0 or 1, open angles keep the sum 0 to 2. Rings without a type-1 bond use
    // their size, 3 or 4; otherwise a three-membered ring gives 5 or 6 and a four-membered one 7
    // or 8, as in 1 + 2 * 4 - 2 = 7.
    angle_type = sum == 0 ? *ring : static_cast<uint8_t>(sum + 2 * *ring - 2);
  }
  for (const size_t a : {i, j, k}) {
    if (a >= atoms_.size()) return std::unexpected(out_of_range(a, atoms_.size()));
  }
  auto found = params::find_angle_params(*angles, *defs, angle_type, atoms_[i].atom_type, atoms_[j].atom_type,
                                         atoms_[k].atom_type);
  if (!found) return std::unexpected(lookup_error(std::move(found).error(), true));
  const MmffPropRow* centre = params::find_row(*prop, atoms_[j].atom_type);
  if (!centre) return std::unexpected(MmffMolPropertiesError::AtomTypePropertiesMissing{atoms_[j].atom_type});
  // A row with a force constant of practically zero supplies just the angle. It is passed on below
  // so that the empirical rule keeps that angle and computes only `ka`.
  if (*found && std::abs((*found)->ka) >= 1e-10) return std::pair{angle_type, **found};
  const MmffBondLookup first = BV_TRY(bond_stretch_params(i, j));
  if (!first) return std::nullopt;
  const MmffBondLookup second = BV_TRY(bond_stretch_params(j, k));
  if (!second) return std::nullopt;
  return std::pair{angle_type, mol_properties::empirical_angle_params(*this, *found, *centre, i, j, k,
                                                                      first->second.r0, second->second.r0)};
}

// Finds four-membered rings by a bond l-i and five-membered ones by an atom bonded to both ends.
// The shared atom must be neither `j` nor `k`, since a cross bond would otherwise pass for a
// larger ring.
std::optional<uint8_t> MmffMolProperties::torsion_ring_size(size_t i, size_t j, size_t k, size_t l) const {
  if (bond_between(i, j) == nullptr || bond_between(j, k) == nullptr || bond_between(k, l) == nullptr)
    return std::nullopt;
  if (bond_between(l, i) != nullptr) return 4;
  for (const AdjacencyEntry& ei : topology_.adjacency().neighbors(i)) {
    const size_t a = ei.neighbor.value;
    if (a == j) continue;
    for (const AdjacencyEntry& el : topology_.adjacency().neighbors(l)) {
      if (el.neighbor.value != k && el.neighbor.value == a) return 5;
    }
  }
  return std::nullopt;
}

// The pair is the main and the alternative type that `torsion_params` takes. An alternative of 0
// means there is no special ring class to step back from.
std::expected<std::pair<uint8_t, uint8_t>, MmffMolPropertiesError> MmffMolProperties::torsion_type(
    size_t i, size_t j, size_t k, size_t l) const {
  const std::pair<uint8_t, uint8_t> none{0, 0};
  const model::Bond* bjk = bond_between(j, k);
  if (bjk == nullptr) return none;
  const model::Bond* bij = bond_between(i, j);
  if (bij == nullptr) return none;
  const MmffPropTable* prop = BV_TRY(loaded(params::mmff_prop_table()));
  const uint8_t bt_ij = BV_TRY(bond_type(atoms_, *bij, *prop));
  const uint8_t bt_jk = BV_TRY(bond_type(atoms_, *bjk, *prop));
  const model::Bond* bkl = bond_between(k, l);
  if (bkl == nullptr) return none;
  const uint8_t bt_kl = BV_TRY(bond_type(atoms_, *bkl, *prop));
  uint8_t v = 0;
  // The central bond takes precedence: an outer bond of type 1 counts only when the central one is
  // a formal single bond and not itself of type 1.
  if (bt_jk == 1) {
    v = 1;
  } else if (bjk->order == model::BondOrder::Single && (bt_ij == 1 || bt_kl == 1)) {
    v = 2;
  }
  const auto ring = torsion_ring_size(i, j, k, l);
  if (!ring) return std::pair<uint8_t, uint8_t>{v, 0};
  if (*ring == 4) {
    // A bond across the four atoms means that three of them form a three-membered ring, and the
    // ordinary type is kept.
    if (bond_between(i, k) == nullptr && bond_between(j, l) == nullptr) return std::pair<uint8_t, uint8_t>{4, v};
    return std::pair<uint8_t, uint8_t>{v, 0};
  }
  for (const size_t a : {i, j, k, l}) {
    if (a >= atoms_.size()) return std::unexpected(out_of_range(a, atoms_.size()));
    // One atom of type 1 among the four is enough for type 5. Cyclopentane gives (5, 0), while a
    // five-membered ring whose four torsion atoms all have other types keeps its ordinary type.
    if (atoms_[a].atom_type == 1) return std::pair<uint8_t, uint8_t>{5, v};
  }
  return std::pair<uint8_t, uint8_t>{v, 0};
}

}  // namespace brevantis::mmff
