/*
 * Writes the atom table and, from the same walk, the anisotropic factors. write_atom_site first
 * scans the atoms to settle the optional columns, then goes through models, chains, residues and
 * atoms, pushing cells into one flat list. Columns and site_tags describe the layout that this
 * list must follow cell by cell. Atoms with anisotropic factors are noted with the id just given
 * to them, and write_anisotrop uses those notes so that both tables agree.
 */
#include <cstdint>
#include <limits>

#include "bio/mmcif_write/block.hpp"
#include "bio/mmcif_write/categories.hpp"
#include "bio/mmcif_write/values.hpp"
#include "bio/residue.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

using Error = BioMmcifWriteError;

// Decides from the strongest evidence down: the stored flag, then a known entity kind, then the
// residue table. A residue flagged 'A' is thus not a HETATM even if its entity is not a polymer.
bool is_hetatm(const BioResidueRow& r, BioCoordinateFormat format) {
  if (r.het_flag == 'A') return false;
  if (r.het_flag == 'H') return true;
  if (r.entity_kind != EntityKind::Unknown && r.entity_kind != EntityKind::Polymer) return true;
  // Reached by polymers and residues of unknown kind. An upper-case one-letter code means ATOM;
  // any other character, a lower-case letter included, means HETATM.
  const char code = RESIDUE_TABLE[find_residue_info_index(r.name.as_str(format))].one_letter_code;
  return !(code >= 'A' && code <= 'Z');
}

// Tries three sources in turn: the entity that lists the residue's subchain, the entity the
// residue points to, and the label entity id kept from the source. The subchain comes first, which
// matches how _struct_asym picks its entity.
std::string entity_text(const BioStructure& s, const BioResidueRow& r) {
  if (r.source.subchain_id && !r.source.subchain_id->empty()) {
    for (const BioEntityRow& e : s.entities()) {
      for (const std::string& sub : e.subchains) {
        if (sub == *r.source.subchain_id) return quoted(e.source_entity_id);
      }
    }
  }
  // The index is checked against the entity count before use, and an entity with an empty source
  // id falls through to the next source.
  if (r.entity_id && *r.entity_id < s.num_entities()) {
    const std::string& own = s.entities()[*r.entity_id].source_entity_id;
    if (!own.empty()) return quoted(own);
  }
  if (r.source.label_entity_id && !r.source.label_entity_id->empty())
    return quoted(*r.source.label_entity_id);
  return ".";
}

std::string_view calc_flag_text(BioCalcFlag f) {
  switch (f) {
    case BioCalcFlag::Determined:
      return "d";
    case BioCalcFlag::Calculated:
      return "c";
    case BioCalcFlag::Dummy:
      return "dum";
    // These two flags have no text of their own. They also do not switch the calc_flag column on
    // in write_atom_site, so the two places must change together.
    case BioCalcFlag::NotSet:
    case BioCalcFlag::NoHydrogen:
      break;
  }
  return ".";
}

// Six zeros mean that the atom has no anisotropic factors. The negated comparison makes a NaN
// count as present, so it reaches finite_real instead of being dropped here.
bool has_anisou(const BioAtomRow& a) {
  for (double u : a.anisou) {
    if (!(u == 0.0)) return true;
  }
  return false;
}

// The atom is an index into s.atoms(); serial and model are the texts already written in its
// _atom_site row, which ties the two tables together.
struct AnisoRecord {
  size_t atom;
  std::string serial, model;
};

// Both tables take the symbol from here, so an atom without a known symbol shows "*" in each.
std::string type_symbol(const BioAtomRow& a) {
  const std::string symbol = upper_symbol(a.element);
  return symbol.empty() ? "*" : symbol;
}

struct Columns {
  bool group_pdb, auth_all, calc_flag = false, tls = false, fraction = false;
  size_t count() const {
    // The 18 are the 15 leading tags and the three author and model tags of site_tags that have no
    // condition. With all options on the sum is 18 + 1 + 2 + 1 + 1 + 1 = 24. A new column needs a
    // change here, in site_tags and in the atom loop.
    return 18 + size_t{group_pdb} + 2 * size_t{auth_all} + size_t{calc_flag} + size_t{tls} + size_t{fraction};
  }
};

// The order of these tags must equal the order of the push_back calls in write_atom_site. A swap
// there would go unnoticed, because set_string_values checks just the number of values.
std::vector<std::string_view> site_tags(const Columns& c) {
  std::vector<std::string_view> tags;
  if (c.group_pdb) tags.push_back("group_PDB");
  for (std::string_view t :
       {"id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id", "label_asym_id",
        "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y", "Cartn_z", "occupancy",
        "B_iso_or_equiv", "pdbx_formal_charge"}) {
    tags.push_back(t);
  }
  if (c.auth_all) tags.insert(tags.end(), {"auth_atom_id", "auth_comp_id"});
  tags.insert(tags.end(), {"auth_seq_id", "auth_asym_id", "pdbx_PDB_model_num"});
  if (c.calc_flag) tags.push_back("calc_flag");
  if (c.tls) tags.push_back("pdbx_tls_group_id");
  if (c.fraction) tags.push_back("ccp4_deuterium_fraction");
  return tags;
}

WriteResult write_anisotrop(cif::Block& block, const BioStructure& s,
                            const std::vector<AnisoRecord>& records) {
  // Clears what the block already held for this category, since old rows would refer to atom ids
  // that have just been given out anew.
  if (records.empty()) {
    remove_category_items(block, "_atom_site_anisotrop.");
    return {};
  }
  std::vector<std::string_view> tags = {"id",      "type_symbol", "U[1][1]", "U[2][2]",
                                        "U[3][3]", "U[1][2]",     "U[1][3]", "U[2][3]"};
  // A single model needs no model column. The same flag guards the cell in each row, giving 8 or 9
  // cells per record.
  const bool models = s.num_models() >= 2;
  if (models) tags.push_back("pdbx_PDB_model_num");
  std::vector<std::string> values;
  values.reserve(records.size() * tags.size());
  for (const AnisoRecord& r : records) {
    const BioAtomRow& a = s.atoms()[r.atom];
    values.push_back(r.serial);
    values.push_back(type_symbol(a));
    // The six factors are pushed as stored, so the array must hold them in the tag order: U11,
    // U22, U33, U12, U13, U23.
    for (double u : a.anisou) {
      auto v = finite_real(u, "_atom_site_anisotrop.U", real_f32);
      if (!v) return std::unexpected(std::move(v).error());
      values.push_back(std::move(*v));
    }
    if (models) values.push_back(r.model);
  }
  auto loop = init_loop(block, "_atom_site_anisotrop", tags);
  if (!loop) return std::unexpected(cif_error(std::move(loop).error()));
  return cif_result(set_string_values(**loop, std::move(values)));
}

}  // namespace

WriteResult write_atom_site(cif::Block& block, const BioStructure& s, bool group_pdb, bool auth_all) {
  // Keeps every atom id within a signed 32-bit integer, as serial counts up to the number of
  // atoms.
  if (s.num_atoms() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return std::unexpected(
        structure_error(BioStructureError::RowIndexTooLarge{std::numeric_limits<uint64_t>::max()}));
  }
  Columns columns{group_pdb, auth_all};
  // A loop has the same columns in each row, so one atom with a TLS group is enough to add that
  // column for all; the others then show "?". This must be settled before the first cell is
  // pushed.
  for (const BioAtomRow& a : s.atoms()) {
    columns.calc_flag = columns.calc_flag || a.calc_flag == BioCalcFlag::Determined ||
                        a.calc_flag == BioCalcFlag::Calculated || a.calc_flag == BioCalcFlag::Dummy;
    columns.tls = columns.tls || a.tls_group_id >= 0;
  }
  columns.fraction = s.source_state().has_d_fraction;
  const BioCoordinateFormat format = s.input_format();
  std::vector<std::string> values;
  values.reserve(s.num_atoms() * columns.count());
  std::vector<AnisoRecord> aniso;
  // Counts on across models and is not reset: with two models of 100 atoms, the second begins at
  // id 101.
  int64_t serial = 0;
  for (size_t m = 0; m < s.num_models(); ++m) {
    const std::string model = int_text(s.models()[m].source_model_number.value_or(0));
    auto chains = model_chains(s, m);
    if (!chains) return std::unexpected(std::move(chains).error());
    for (const BioChainRow& chain : *chains) {
      const std::string auth_asym = quoted(chain_auth_text(chain));
      auto residues = chain_residues(s, chain);
      if (!residues) return std::unexpected(std::move(residues).error());
      for (const BioResidueRow& r : *residues) {
        // Checked before the atom loop, which indexes atoms and coordinates without a bounds
        // check.
        if (r.atom_span.end() > s.num_atoms()) {
          return std::unexpected(structure_error(
              BioStructureError::RowSpanOutOfBounds{r.atom_span.start, r.atom_span.len, s.num_atoms()}));
        }
        // These texts are the same for all atoms of the residue, so they are built once and copied
        // into each row.
        const std::string group = is_hetatm(r, format) ? "HETATM" : "ATOM";
        const std::string comp = quoted(r.name.as_str(format));
        const std::string asym = quoted_or_dot(r.source.subchain_id.value_or(""));
        const std::string entity = entity_text(s, r);
        const std::string label_seq = int_or(r.source.label_seq_id, ".");
        const std::string ins = char_or(insertion_code(r));
        const std::string auth_seq = int_or(author_seq_num(r));
        for (uint64_t i = r.atom_span.start; i < r.atom_span.end(); ++i) {
          const BioAtomRow& a = s.atoms()[i];
          const auto& xyz = s.coordinates()[i];
          const std::string id = int_text(++serial);
          const std::string name = quoted(a.name.as_str(format));
          if (columns.group_pdb) values.push_back(group);
          values.push_back(id);
          values.push_back(type_symbol(a));
          values.push_back(name);
          values.push_back(char_or(a.altloc, "."));
          values.push_back(comp);
          values.push_back(asym);
          values.push_back(entity);
          values.push_back(label_seq);
          values.push_back(ins);
          static constexpr std::string_view kAxes[] = {"_atom_site.Cartn_x", "_atom_site.Cartn_y",
                                                       "_atom_site.Cartn_z"};
          for (size_t k = 0; k < 3; ++k) {
            auto v = finite_real(xyz[k], kAxes[k]);
            if (!v) return std::unexpected(std::move(v).error());
            values.push_back(std::move(*v));
          }
          auto occupancy = finite_real(a.occupancy, "_atom_site.occupancy", real_f32);
          if (!occupancy) return std::unexpected(std::move(occupancy).error());
          values.push_back(std::move(*occupancy));
          auto b = finite_real(a.b_iso, "_atom_site.B_iso_or_equiv", real_f32);
          if (!b) return std::unexpected(std::move(b).error());
          values.push_back(std::move(*b));
          // A charge of zero is written as "?", so the output does not tell a neutral atom from
          // one whose charge is unknown.
          values.push_back(a.formal_charge == 0 ? "?" : int_text(a.formal_charge));
          // The author names repeat the label names, because both come from the same atom and
          // residue rows.
          if (columns.auth_all) {
            values.push_back(name);
            values.push_back(comp);
          }
          values.push_back(auth_seq);
          values.push_back(auth_asym);
          values.push_back(model);
          if (columns.calc_flag) values.push_back(std::string(calc_flag_text(a.calc_flag)));
          if (columns.tls) values.push_back(a.tls_group_id >= 0 ? int_text(a.tls_group_id) : "?");
          if (columns.fraction) {
            auto f = finite_real(a.fraction, "_atom_site.ccp4_deuterium_fraction", real_f32);
            if (!f) return std::unexpected(std::move(f).error());
            values.push_back(std::move(*f));
          }
          if (has_anisou(a)) aniso.push_back({static_cast<size_t>(i), id, model});
        }
      }
    }
  }
  // The block is first touched here, after all cells have been spelled, so a bad number or span
  // leaves it unchanged. The loop pointer must be used up before write_anisotrop, which may insert
  // or erase items.
  auto loop = init_loop(block, "_atom_site", site_tags(columns));
  if (!loop) return std::unexpected(cif_error(std::move(loop).error()));
  if (auto r = cif_result(set_string_values(**loop, std::move(values))); !r) return r;
  return write_anisotrop(block, s, aniso);
}

}  // namespace brevantis::bio::mmcif_write
