/*
 * Turns one component block into a structure in which each coordinate set that holds values
 * becomes its own model. read_chem_comp owns a single BioStructureParts and hands it to read_model
 * once per usable set; that call loads the atom table, appends the atoms, then the residue, chain
 * and model rows that span them. Rows refer to one another by index into those shared vectors, so
 * the indices are taken from the vector sizes before anything is appended. The first failure ends
 * the whole read and comes back as a ChemCompError.
 */
#include "bio/chemcomp/read_chem_comp.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "bio/cif/values.hpp"
#include "bio/pdb/fields.hpp"
#include "bio/residue.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::chemcomp {
namespace {

// x_tag is the full tag that has_values looks up, while items holds bare names, because atom_table
// passes the "_chem_comp_atom." prefix separately.
struct CoordinateSet {
  std::string_view x_tag;
  std::array<const char*, 3> items;
};

// The order here is the order of the models. A skipped set takes no number, so a block with only
// plain and ideal coordinates gets models 1 and 2.
constexpr std::array<CoordinateSet, 3> kCoordinateSets{{
    {"_chem_comp_atom.x", {"x", "y", "z"}},
    {"_chem_comp_atom.model_Cartn_x", {"model_Cartn_x", "model_Cartn_y", "model_Cartn_z"}},
    {"_chem_comp_atom.pdbx_model_Cartn_x_ideal",
     {"pdbx_model_Cartn_x_ideal", "pdbx_model_Cartn_y_ideal", "pdbx_model_Cartn_z_ideal"}},
}};

// Columns of the atom table, by position.
enum Column : size_t { AtomId, TypeSymbol, Charge, X, Y, Z };

// A set is skipped when its x column is absent or holds only null values.
bool has_values(const cif::Block& block, std::string_view x_tag) {
  // Only the x column is tested, and one non-null value is enough; y and z are checked cell by
  // cell in read_position. The loop has no row count and ends when column_value returns nothing.
  const auto cursor = cif::find_column(block, x_tag);
  if (!cursor) return false;
  for (int64_t row = 0;; ++row) {
    const auto value = cif::column_value(*cursor, row);
    if (!value) return false;
    if (!cif::is_null_text(value->text)) return true;
  }
}

// The first "comp_id" value as written, else the block name without a
// leading "comp_".
std::string residue_name_text(const cif::Block& block) {
  // Row 0 names the whole component. A comp_id column without rows falls through to the block
  // name, where "comp_ALA" gives "ALA".
  if (const auto cursor = cif::find_column(block, "_chem_comp_atom.comp_id")) {
    if (const auto value = cif::column_value(*cursor, 0)) return value->text;
  }
  const std::string_view name = block.name;
  return std::string(name.starts_with("comp_") ? name.substr(5) : name);
}

std::expected<CifTagTable, ChemCompError> atom_table(const cif::Block& block, const CoordinateSet& set) {
  // The order must match Column, because the row readers address cells by those positions. Charge
  // is the one column that may be absent: read_charge accepts a missing cell, and the error below
  // does not list it.
  const std::vector<std::string> tags{"atom_id",    "type_symbol", "?charge",
                                      set.items[0], set.items[1],  set.items[2]};
  CifTagTable table = BV_TRY_MAP(cif::find_values(block, "_chem_comp_atom.", tags),
                                 [](CifReadError e) { return ChemCompError::Table{std::move(e)}; });
  // The lookup gives an empty table when a required column is missing; a
  // component without its atoms is refused rather than read as empty.
  if (table.columns.empty()) {
    return std::unexpected(ChemCompError::Table{
        CifReadError(CifErrorKind::MissingValue, "cif", block.line, 1,
                     "_chem_comp_atom lacks one of atom_id, type_symbol, " + std::string(set.items[0]) +
                         ", " + set.items[1] + ", " + set.items[2])});
  }
  return table;
}

// An absent column or a null value counts as charge 0 rather than as an error.
std::expected<int8_t, CifValueError> read_charge(const CifTagTable& table, size_t row) {
  const auto cell = table.cell(row, Charge);
  if (!cell || cif::is_null_text(cell->text)) return 0;
  const double value = BV_TRY_MAP(cif::as_real(cell->text),
                                  [](CifReadError e) { return CifValueError::Number{std::move(e)}; });
  const double rounded = std::round(value);
  // Tested after rounding and before the cast, since converting a double that int8_t cannot hold
  // is undefined. std::round takes halves away from zero: 127.4 becomes 127 and passes, 127.5
  // becomes 128 and is refused, -128.4 becomes -128 and passes.
  if (!std::isfinite(rounded) || rounded < -128 || rounded > 127) {
    return std::unexpected(CifValueError::ChargeOutsideSourceDefinedRange{row, cell->text});
  }
  return static_cast<int8_t>(rounded);
}

std::expected<BioPosition, CifValueError> read_position(const CifTagTable& table, size_t row) {
  BioPosition position{};
  for (size_t axis = 0; axis < 3; ++axis) {
    // Relies on X, Y and Z being consecutive in Column: axis 2 gives 3 + 2 = 5, which is Z.
    const size_t column = X + axis;
    const auto cell = table.cell(row, column);
    if (!cell) return std::unexpected(CifValueError::MissingValue{row, column});
    position[axis] = BV_TRY_MAP(cif::as_real(cell->text),
                                [](CifReadError e) { return CifValueError::Number{std::move(e)}; });
  }
  return position;
}

// The atom and its position are appended together, after every check has passed, so a refused row
// adds to neither vector and index i in parts.coordinates stays the position of atom i.
std::expected<void, CifValueError> read_atom(const CifTagTable& table, size_t row, BioResidueId residue,
                                             BioStructureParts& parts) {
  const auto name_text = table.unquoted(row, AtomId);
  if (!name_text) return std::unexpected(CifValueError::MissingValue{row, AtomId});
  const auto name = AtomName::from_ascii(*name_text);
  if (!name) return std::unexpected(CifValueError::NameOutsideCanonicalBoundary{row, *name_text});
  const auto symbol = table.unquoted(row, TypeSymbol);
  if (!symbol) return std::unexpected(CifValueError::MissingValue{row, TypeSymbol});
  // A short symbol is padded with zero bytes, so "C" is looked up as 'C' and 0.
  auto byte = [&](size_t i) { return i < symbol->size() ? static_cast<uint8_t>((*symbol)[i]) : uint8_t{0}; };
  const pdb::ElementResult element = pdb::element_from_symbol(byte(0), byte(1));
  BioAtomRow atom;
  atom.residue_id = residue;
  atom.name = *name;
  atom.element = element.element;
  if (element.deuterium) atom.isotope_mass_number = 2;
  atom.formal_charge = BV_TRY(read_charge(table, row));
  const BioPosition position = BV_TRY(read_position(table, row));
  // Neither value is read from the table; every atom gets these constants.
  atom.occupancy = 1.0;
  atom.b_iso = 20.0;
  parts.atoms.push_back(atom);
  parts.coordinates.push_back(position);
  return {};
}

// Both values are checked alone first, so the casts lose nothing and the 64-bit sum cannot wrap.
// The sum may reach 2^32, one past the last index: start 4294967295 with len 1 passes, with len 2
// it is a RowSpanOverflow.
std::expected<BioRowSpan, BioStructureError> span_of(size_t start, size_t len) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  if (start > kMax) return std::unexpected(BioStructureError::RowIndexTooLarge{start});
  if (len > kMax) return std::unexpected(BioStructureError::RowIndexTooLarge{len});
  if (uint64_t{start} + len > kMax + 1) {
    return std::unexpected(
        BioStructureError::RowSpanOverflow{static_cast<uint32_t>(start), static_cast<uint32_t>(len)});
  }
  return BioRowSpan{static_cast<uint32_t>(start), static_cast<uint32_t>(len)};
}

ChemCompError hierarchy_error(BioStructureError e) { return ChemCompError::Hierarchy{std::move(e)}; }

// One coordinate set as a model with one chain and one residue.
std::expected<void, ChemCompError> read_model(const cif::Block& block, const CoordinateSet& set,
                                              BioStructureParts& parts) {
  const CifTagTable table = BV_TRY(atom_table(block, set));
  // Taken before any row is appended, since the atoms already carry the id of a residue that is
  // pushed only after them. For a second set following one of 10 atoms, model, chain and residue
  // ids are all 1 and first_atom is 10.
  const auto model_id = static_cast<BioModelId>(parts.models.size());
  const size_t chain_id = parts.chains.size(), residue_id = parts.residues.size();
  const size_t first_atom = parts.atoms.size();
  for (size_t row = 0; row < table.row_count(); ++row) {
    BV_TRY_MAP(read_atom(table, row, static_cast<BioResidueId>(residue_id), parts),
               [](CifValueError e) { return ChemCompError::Atom{std::move(e)}; });
  }
  const std::string name_text = residue_name_text(block);
  const auto name = ResidueName::from_ascii(name_text);
  // The atoms are already in parts at this point; read_chem_comp drops parts together with the
  // error.
  if (!name) return std::unexpected(ChemCompError::ResidueName{name_text});

  BioResidueRow residue;
  residue.chain_id = static_cast<BioChainId>(chain_id);
  residue.atom_span = BV_TRY_MAP(span_of(first_atom, parts.atoms.size() - first_atom), hierarchy_error);
  residue.name = *name;
  residue.residue_info_kind = find_residue_info(name_text).kind;
  residue.kind = residue_kind_of(residue.residue_info_kind);
  residue.het_flag = 0;
  residue.source.seq_id = PdbSeqId{1, std::nullopt};
  parts.residues.push_back(std::move(residue));

  BioChainRow chain;
  chain.model_id = model_id;
  chain.residue_span = BV_TRY_MAP(span_of(residue_id, 1), hierarchy_error);
  parts.chains.push_back(std::move(chain));

  BioModelRow model;
  model.chain_span = BV_TRY_MAP(span_of(chain_id, 1), hierarchy_error);
  // Model ids count from 0, source numbers from 1.
  model.source_model_number = static_cast<int32_t>(model_id + 1);
  parts.models.push_back(model);
  return {};
}

}  // namespace

std::expected<BioStructure, ChemCompError> read_chem_comp(const cif::Block& block) {
  BioStructureParts parts;
  parts.input_format = BioCoordinateFormat::ChemComp;
  if (const auto id = cif::find_item(block.items, "_chem_comp.id")) parts.source_state.name = id->text;
  for (const CoordinateSet& set : kCoordinateSets) {
    if (has_values(block, set.x_tag)) BV_TRY(read_model(block, set, parts));
  }
  // When no set holds values, from_parts receives tables without a single model, chain, residue or
  // atom.
  return BV_TRY_MAP(BioStructure::from_parts(std::move(parts)), hierarchy_error);
}

}  // namespace brevantis::bio::chemcomp
