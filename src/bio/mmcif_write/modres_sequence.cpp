/*
 * Writes the modified residues, the fractional transform, the atom types and the polymer
 * sequences. The four writers do not depend on one another: each reads the structure, adds to the
 * block it is given and returns the first error.
 */
#include <array>

#include "bio/mmcif_write/block.hpp"
#include "bio/mmcif_write/categories.hpp"
#include "bio/mmcif_write/values.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The slot after the last element, 118. The marks in write_atom_types thus need 120 places: 0 for
// no element, 1 to 118 for the elements and 119 for deuterium.
constexpr size_t kDeuteriumMark = 119;

// Symbols of the `_atom_type` rows: "X" for no element, the elements in
// upper case, "D" for deuterium.
std::string atom_type_symbol(size_t index) {
  if (index == 0) return "X";
  if (index == kDeuteriumMark) return "D";
  return upper_symbol(static_cast<uint8_t>(index));
}

}  // namespace

WriteResult write_mod_residues(cif::Block& block, const BioStructure& s) {
  const auto& mods = s.mod_residues();
  if (mods.empty()) return {};
  bool ccp4 = false;
  // A first pass over the residues, because the tags must be settled before any row is built. The
  // same flag adds the extra tag and the extra cell, which keeps rows and tags equally long.
  for (const BioModRes& m : mods) ccp4 = ccp4 || !m.mod_id.empty();
  std::vector<std::string_view> tags = {"id",           "auth_asym_id",  "auth_seq_id",    "PDB_ins_code",
                                        "auth_comp_id", "label_comp_id", "parent_comp_id", "details"};
  if (ccp4) tags.push_back("ccp4_mod_id");
  Rows rows;
  for (const BioModRes& m : mods) {
    // The one name fills both the author and the label column; the two differ only in the helper
    // that handles an empty name.
    const std::string name = m.res_id.name.as_str(s.input_format());
    std::vector<std::string> row{
        int_text(int64_t(rows.size() + 1)),  quoted(m.chain_name.as_str()), int_or(m.res_id.sequence_number),
        char_or(m.res_id.insertion_code),    quoted_or_dot(name),           quoted_or_unknown(name),
        quoted_or_unknown(m.parent_comp_id), quoted_or_unknown(m.details)};
    if (ccp4) row.push_back(quoted_or_unknown(m.mod_id));
    rows.push_back(std::move(row));
  }
  return cif_result(write_loop(block, "_pdbx_struct_mod_residue", tags, std::move(rows)));
}

WriteResult write_atom_sites(cif::Block& block, const BioStructure& s, std::string_view entry_id,
                             bool origx) {
  const auto& crystal = s.crystal();
  // The transform is written only if the caller found an original-coordinate transform or the
  // crystal came with explicit matrices.
  if (!origx && !(crystal && crystal->explicit_matrices)) return {};
  // Without a crystal, which can happen here only when `origx` is set, the identity is written.
  const BioTransform t = crystal ? crystal->fractional : BioTransform::identity();
  constexpr std::string_view kCategory = "_atom_sites";
  set_pair(block, kCategory, "_atom_sites.entry_id", std::string(entry_id));
  for (size_t i = 0; i < 3; ++i) {
    const std::string row = int_text(int64_t(i + 1));
    for (size_t j = 0; j < 3; ++j) {
      // Indexes in the tags count from 1: matrix[0][2] goes to "[1][3]". Each matrix row is
      // followed by its vector component.
      auto v = transform_cell(t.matrix[i][j], "_atom_sites.fract_transf_matrix");
      if (!v) return std::unexpected(std::move(v).error());
      set_pair(block, kCategory,
               "_atom_sites.fract_transf_matrix[" + row + "][" + int_text(int64_t(j + 1)) + "]",
               std::move(*v));
    }
    auto v = transform_cell(t.translation[i], "_atom_sites.fract_transf_vector");
    if (!v) return std::unexpected(std::move(v).error());
    set_pair(block, kCategory, "_atom_sites.fract_transf_vector[" + row + "]", std::move(*v));
  }
  return {};
}

WriteResult write_atom_types(cif::Block& block, const BioStructure& s) {
  std::array<bool, 120> marks{};
  for (const BioAtomRow& a : s.atoms()) {
    const bool deuterium = a.element == 1 && a.isotope_mass_number == 2;
    // Deuterium is hydrogen with mass number 2 and has its own mark, so a structure with no other
    // hydrogen lists "D" but not "H". An element number of 119 or more counts as no element and
    // gives "X", which also keeps the index within the array.
    marks[deuterium ? kDeuteriumMark : (a.element < kDeuteriumMark ? a.element : 0)] = true;
  }
  Rows rows;
  // Going through the marks gives each symbol once, in order of atomic number with "D" last,
  // whatever the order of the atoms.
  for (size_t i = 0; i < marks.size(); ++i) {
    if (marks[i]) rows.push_back({atom_type_symbol(i)});
  }
  return cif_result(write_loop(block, "_atom_type", {"symbol"}, std::move(rows)));
}

// Writes a row for each monomer of each position. If position 5 holds "SER,THR", both names get a
// row with number 5 and the flag "y".
WriteResult write_entity_poly_seq(cif::Block& block, const BioStructure& s) {
  Rows rows;
  for (const BioEntityRow& e : s.entities()) {
    if (e.kind != EntityKind::Polymer) continue;
    const std::string id = quoted(e.source_entity_id);
    for (size_t p = 0; p < e.full_sequence.size(); ++p) {
      const std::string_view position = e.full_sequence[p];
      const bool hetero = position.find(',') != std::string_view::npos;
      // A single name proves a position uniform, "n", only if the entity is marked as reflecting
      // microheterogeneity; otherwise the flag stays "?".
      const std::string flag = hetero ? "y" : e.reflects_microhetero ? "n" : "?";
      size_t begin = 0;
      for (;;) {
        const size_t cut = position.find(',', begin);
        // For the last name `cut` is npos, so the length is larger than what is left and substr
        // stops at the end of the text.
        rows.push_back({id, int_text(int64_t(p + 1)), as_stored(position.substr(begin, cut - begin)), flag});
        if (cut == std::string_view::npos) break;
        begin = cut + 1;
      }
    }
  }
  return cif_result(
      write_loop(block, "_entity_poly_seq", {"entity_id", "num", "mon_id", "hetero"}, std::move(rows)));
}

}  // namespace brevantis::bio::mmcif_write
