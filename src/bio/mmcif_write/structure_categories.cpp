/*
 * Writes the categories that describe a structure as a whole: assemblies, connections and cis
 * peptides are built here, and the remaining ones are delegated to other writers.
 * write_structure_categories is the entry point; it goes through the option flags in a fixed order
 * and returns the first error. Connections and cis peptides share resolve, which looks up an atom
 * address, and partner_values, which turns the result into cells. Rows are collected as finished
 * text, so their cell order must follow the tag lists.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "bio/decimal.hpp"
#include "bio/mmcif_write/block.hpp"
#include "bio/mmcif_write/categories.hpp"
#include "bio/mmcif_write/values.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

using Error = BioMmcifWriteError;
using Rows = std::vector<std::vector<std::string>>;

// The determination flags come first; special_kind counts only when neither is set. Texts with
// spaces bring their own quotes because the result goes into the row without further quoting.
std::string assembly_details(const BioAssembly& a) {
  if (a.author_determined && a.software_determined) return "author_and_software_defined_assembly";
  if (a.author_determined) return "author_defined_assembly";
  if (a.software_determined) return "software_defined_assembly";
  switch (a.special_kind) {
    case BioAssemblySpecialKind::CompleteIcosahedral:
      return "'complete icosahedral assembly'";
    case BioAssemblySpecialKind::RepresentativeHelical:
      return "'representative helical assembly'";
    case BioAssemblySpecialKind::CompletePoint:
      return "'complete point assembly'";
    case BioAssemblySpecialKind::NotApplicable:
      break;
  }
  return "?";
}

// "tetrameric" gives 4 (a prefix and five more bytes); "12-mer" gives 12.
int64_t oligomer_count(std::string_view details) {
  // The position in the list is the count: "tetra" has index 3 and gives 4.
  static constexpr std::string_view kPrefixes[] = {
      "mono",      "di",       "tri",       "tetra",    "penta",    "hexa",    "hepta",
      "octa",      "nona",     "deca",      "undeca",   "dodeca",   "trideca", "tetradeca",
      "pentadeca", "hexadeca", "heptadeca", "octadeca", "nonadeca", "eicosa"};
  for (size_t k = 0; k < std::size(kPrefixes); ++k) {
    // Comparing the full length keeps prefixes that begin alike apart. "tetradecameric" has 14
    // bytes, so "tetra" (5 + 5) fails and "tetradeca" (9 + 5) matches, giving 14. The last five
    // bytes themselves aren't compared.
    if (details.size() == kPrefixes[k].size() + 5 && details.starts_with(kPrefixes[k])) return int64_t(k + 1);
  }
  size_t i = 0;
  while (i < details.size() && (details[i] == ' ' || (details[i] >= '\t' && details[i] <= '\r'))) ++i;
  // Stays 0 if no digit follows the leading white space, and the caller writes 0 as "?".
  int64_t count = 0;
  for (; i < details.size() && details[i] >= '0' && details[i] <= '9'; ++i) {
    count = count * 10 + (details[i] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the number is. A
    // count that is too large is treated as unknown.
    if (count > INT32_MAX) return 0;
  }
  return count;
}

// Compares element by element with a tolerance of 1e-9. The negated form makes a NaN count as a
// difference, so an operator that contains one doesn't even match itself.
bool same_operator(const BioTransform& a, const BioTransform& b) {
  for (size_t i = 0; i < 3; ++i) {
    if (!(std::fabs(a.translation[i] - b.translation[i]) <= 1e-9)) return false;
    for (size_t j = 0; j < 3; ++j) {
      if (!(std::fabs(a.matrix[i][j] - b.matrix[i][j]) <= 1e-9)) return false;
    }
  }
  return true;
}

// Subchains named by the generator are used directly. Otherwise its chain names are expanded to
// the subchains of those chains in the first model, in the order of the structure and not of the
// generator's list.
std::expected<std::string, Error> asym_id_list(const BioStructure& s, const BioAssemblyGenerator& g) {
  if (!g.subchains.empty()) {
    std::vector<std::string> subs;
    for (const std::string& sub : g.subchains) subs.push_back(as_stored(sub));
    return joined(subs);
  }
  std::vector<std::string> parts;
  auto chains = model_chains(s, 0);
  if (!chains) return std::unexpected(std::move(chains).error());
  for (const BioChainRow& chain : *chains) {
    if (!chain.source.auth_chain_id) continue;
    const std::string name = chain.source.auth_chain_id->as_str();
    if (std::find(g.chains.begin(), g.chains.end(), name) == g.chains.end()) continue;
    auto residues = chain_residues(s, chain);
    if (!residues) return std::unexpected(std::move(residues).error());
    // Holds the id of the residue before, so a run of residues adds its subchain once. An id that
    // returns after another one is listed again.
    std::optional<std::string> previous;
    for (const BioResidueRow& r : *residues) {
      const std::string sub = r.source.subchain_id.value_or("");
      if (!sub.empty() && previous != sub) parts.push_back(as_stored(sub));
      previous = sub;
    }
  }
  // None of the named chains was found with a subchain id.
  if (parts.empty()) return std::string("?");
  return joined(parts);
}

// Builds four linked tables in one walk over the assemblies. Operators are shared: one used by
// several assemblies is listed once and referred to by its number.
WriteResult write_assemblies(cif::Block& block, const BioStructure& s) {
  if (s.assemblies().empty()) return {};
  struct Listed {
    // Points into the assemblies of the structure, which must not change until the operator rows
    // are built.
    const BioAssemblyOperator* op;
    // Taken from the assembly that brought the operator in first; later users of the operator
    // don't change it.
    bool determined;
  };
  std::vector<Listed> listed;
  Rows assemblies, props, gens, opers;
  for (const BioAssembly& a : s.assemblies()) {
    const std::string name = as_stored(a.name);
    // Lower case is needed for oligomer_count, whose prefixes are all lower case, and it is also
    // the form that is written.
    const std::string details = ascii_lower(a.oligomeric_details);
    // A stored count outranks the one read from the text; 0 means that none was stored.
    const int64_t count = a.oligomeric_count != 0 ? a.oligomeric_count : oligomer_count(details);
    assemblies.push_back({name, assembly_details(a), quoted_or_unknown(a.software_name),
                          quoted_or_unknown(details), count == 0 ? "?" : int_text(count)});
    // Properties that are NaN get no row, so an assembly can have between zero and three.
    if (!std::isnan(a.buried_surface_area))
      props.push_back({name, "'ABSA (A^2)'", real9(a.buried_surface_area)});
    if (!std::isnan(a.surface_area)) props.push_back({name, "'SSA (A^2)'", real9(a.surface_area)});
    if (!std::isnan(a.solvent_free_energy_change))
      props.push_back({name, "MORE", real9(a.solvent_free_energy_change)});
    for (const BioAssemblyGenerator& g : a.generators) {
      std::vector<std::string> ids;
      for (const BioAssemblyOperator& op : g.operators) {
        // A linear search for an equal operator. If there is none, k equals the old size, which is
        // the index of the entry pushed next, so k + 1 is the right id either way. An identity, a
        // rotation and the identity again get 1, 2 and 1.
        size_t k = 0;
        while (k < listed.size() && !same_operator(listed[k].op->transform, op.transform)) ++k;
        if (k == listed.size()) listed.push_back({&op, a.author_determined || a.software_determined});
        ids.push_back(int_text(int64_t(k + 1)));
      }
      auto asyms = asym_id_list(s, g);
      if (!asyms) return std::unexpected(std::move(asyms).error());
      gens.push_back({name, ids.empty() ? "." : joined(ids), std::move(*asyms)});
    }
  }
  // An operator's own type wins, then the identity is recognised, and only then does the
  // assembly's origin count. "." remains if none of these applies.
  for (size_t k = 0; k < listed.size(); ++k) {
    const BioAssemblyOperator& op = *listed[k].op;
    std::string type = ".";
    if (!op.operator_type.empty()) {
      type = quoted(op.operator_type);
    } else if (op.transform == BioTransform::identity()) {
      type = "'identity operation'";
    } else if (listed[k].determined) {
      type = "'crystal symmetry operation'";
    }
    std::vector<std::string> row{int_text(int64_t(k + 1)), std::move(type)};
    // Adds the 12 cells that transform_tags names after "id" and "type".
    if (auto r = append_transform(row, op.transform, "_pdbx_struct_oper_list.matrix"); !r) return r;
    opers.push_back(std::move(row));
  }
  // Writing begins only when all rows exist, so a failed chain lookup or matrix value leaves the
  // block without assembly tables.
  if (auto r =
          cif_result(write_loop(block, "_pdbx_struct_assembly",
                                {"id", "details", "method_details", "oligomeric_details", "oligomeric_count"},
                                std::move(assemblies)));
      !r) {
    return r;
  }
  if (auto r = cif_result(
          write_loop(block, "_pdbx_struct_assembly_prop", {"biol_id", "type", "value"}, std::move(props)));
      !r) {
    return r;
  }
  if (auto r = cif_result(write_loop(block, "_pdbx_struct_assembly_gen",
                                     {"assembly_id", "oper_expression", "asym_id_list"}, std::move(gens)));
      !r) {
    return r;
  }
  return cif_result(
      write_loop(block, "_pdbx_struct_oper_list", transform_tags({"id", "type"}), std::move(opers)));
}

// Both pointers refer to rows inside the structure and are valid only as long as its tables stay
// in place.
struct Partner {
  const BioResidueRow* residue;
  const BioAtomRow* atom;  // null when the address names no atom found
};

// Has three outcomes: an error if the lookup itself fails, no value if the address matches
// nothing, and otherwise a residue whose atom may still be null.
std::expected<std::optional<Partner>, Error> resolve(const BioStructure& s, size_t model,
                                                     const AtomAddress& address) {
  auto found = s.resolve_atom_address(static_cast<BioModelId>(model), address, true);
  if (!found) return std::unexpected(structure_error(std::move(found).error()));
  if (!*found) return std::nullopt;
  const BioAtomRow* atom = (*found)->atom ? &s.atoms()[*(*found)->atom] : nullptr;
  return Partner{&s.residues()[(*found)->residue], atom};
}

// The eight cells follow the ptnr columns of the connection table: label chain, residue name,
// label number, atom, altloc, author chain, author number and insertion code. The author chain and
// insertion code come from the address, the rest from the rows found. write_cis_peptides picks
// cells by index, so a new order here must be carried over there.
std::array<std::string, 8> partner_values(const BioStructure& s, const Partner& p,
                                          const AtomAddress& address) {
  const BioCoordinateFormat format = s.input_format();
  return {quoted_or_dot(p.residue->source.subchain_id.value_or("")),
          as_stored(p.residue->name.as_str(format)),
          int_or(p.residue->source.label_seq_id, "."),
          p.atom ? quoted(p.atom->name.as_str(format)) : "?",
          p.atom ? char_or(p.atom->altloc) : "?",
          quoted(address.chain_name.as_str()),
          int_or(author_seq_num(*p.residue)),
          char_or(address.residue.insertion_code)};
}

std::string_view connection_type(BioConnectionKind k) {
  switch (k) {
    case BioConnectionKind::Covale:
      return "covale";
    case BioConnectionKind::Disulf:
      return "disulf";
    case BioConnectionKind::Hydrog:
      return "hydrog";
    case BioConnectionKind::MetalC:
      return "metalc";
    case BioConnectionKind::Unknown:
      break;
  }
  return ".";
}

// Operations count from 1 and a shift of zero is written as 5. Image 0 without a shift gives
// "1_555", and image 2 with the shift -1, 0, 1 gives "3_456".
std::string symmetry_code(const NearestImage& image) {
  const int64_t op = int64_t{image.image} + 1;
  const int64_t t[3] = {5 + int64_t{image.shift[0]}, 5 + int64_t{image.shift[1]},
                        5 + int64_t{image.shift[2]}};
  const bool digits = t[0] >= 0 && t[0] <= 9 && t[1] >= 0 && t[1] <= 9 && t[2] >= 0 && t[2] <= 9;
  if (digits) return int_text(op) + "_" + int_text(t[0]) + int_text(t[1]) + int_text(t[2]);
  // Once a shifted value is not a single digit, separators keep the three numbers apart: the shift
  // 5, 0, 0 gives "1_10_5_5".
  return int_text(op) + "_" + int_text(t[0]) + "_" + int_text(t[1]) + "_" + int_text(t[2]);
}

// The symmetry code a reader found for partner 2: operation and shift; "?"
// when it named none.
std::string reported_symmetry(const BioConnection& c) {
  const int16_t op = c.reported_sym[0];
  // A code is given only for a connection to a different asymmetric unit with an operation from 1
  // to 98.
  if (c.asu != BioAsu::Different || op < 1 || op >= 99) return "?";
  // symmetry_code counts images from zero and adds one, hence op - 1. It doesn't read the
  // distance, so 0.0 only fills the first member.
  return symmetry_code({0.0, {c.reported_sym[1], c.reported_sym[2], c.reported_sym[3]}, op - 1});
}

// Writes one row for each connection whose two partners are found in the first model, then the
// list of the kinds that occurred.
WriteResult write_connections(cif::Block& block, const BioStructure& s) {
  // The link column appears if at least one connection has a link id, and this must be known
  // before the first row is built.
  bool link = false;
  for (const BioConnection& c : s.connections()) link = link || !c.link_id.empty();
  // Stands in when the structure has no crystal. It is a named local so that the reference below
  // stays valid for the whole function.
  const BioCrystalInfo default_crystal;
  const BioCrystalInfo& crystal = s.crystal() ? *s.crystal() : default_crystal;
  bool kinds[4] = {false, false, false, false};
  Rows rows;
  for (const BioConnection& c : s.connections()) {
    auto p1 = resolve(s, 0, c.partner1);
    if (!p1) return std::unexpected(std::move(p1).error());
    auto p2 = resolve(s, 0, c.partner2);
    if (!p2) return std::unexpected(std::move(p2).error());
    // Skipped before its kind is marked, so the type table lists no kind that lacks a row.
    if (!*p1 || !*p2) continue;
    std::string symmetry = "?", distance = "?";
    if ((*p1)->atom && (*p2)->atom) {
      // The distance from the start of the atom table is the atom's index, which also selects its
      // coordinates. This holds because resolve returns pointers into that same table.
      const size_t a1 = static_cast<size_t>((*p1)->atom - s.atoms().data());
      const size_t a2 = static_cast<size_t>((*p2)->atom - s.atoms().data());
      const NearestImage image =
          crystal.nearest_image(s.coordinates()[a1], s.coordinates()[a2], static_cast<int>(c.asu));
      if (std::isfinite(image.distance_sq)) {
        symmetry = symmetry_code(image);
        const double d = std::sqrt(image.distance_sq);
        // Four decimals suit ordinary distances; from 1e8 on, the general format avoids very long
        // digit strings.
        distance = std::fabs(d) < 1e8 ? cif::write_float_fixed(d, 4) : cif::write_float_general(d, 6);
      } else {
        // No symmetry copy of the crystal qualifies (no known space group):
        // the text the connection was read with stands, as far as it is known.
        symmetry = reported_symmetry(c);
        if (std::isfinite(c.reported_distance)) distance = cif::write_float_fixed(c.reported_distance, 4);
      }
    }
    std::vector<std::string> row{quoted_or_unknown(c.name), std::string(connection_type(c.kind))};
    for (std::string& v : partner_values(s, **p1, c.partner1)) row.push_back(std::move(v));
    // Partner 1 is the reference and sits at the identity position, so the computed code describes
    // partner 2 alone.
    row.push_back("1_555");
    for (std::string& v : partner_values(s, **p2, c.partner2)) row.push_back(std::move(v));
    row.push_back(std::move(symmetry));
    row.push_back("?");
    row.push_back(std::move(distance));
    if (link) row.push_back(quoted_or_unknown(c.link_id));
    rows.push_back(std::move(row));
    // Uses the enum value as an index, which relies on the four named kinds having the values 0 to
    // 3. A further kind needs a larger array and a longer loop below.
    if (c.kind != BioConnectionKind::Unknown) kinds[static_cast<size_t>(c.kind)] = true;
  }
  std::vector<std::string_view> tags = {"id",
                                        "conn_type_id",
                                        "ptnr1_label_asym_id",
                                        "ptnr1_label_comp_id",
                                        "ptnr1_label_seq_id",
                                        "ptnr1_label_atom_id",
                                        "pdbx_ptnr1_label_alt_id",
                                        "ptnr1_auth_asym_id",
                                        "ptnr1_auth_seq_id",
                                        "pdbx_ptnr1_PDB_ins_code",
                                        "ptnr1_symmetry",
                                        "ptnr2_label_asym_id",
                                        "ptnr2_label_comp_id",
                                        "ptnr2_label_seq_id",
                                        "ptnr2_label_atom_id",
                                        "pdbx_ptnr2_label_alt_id",
                                        "ptnr2_auth_asym_id",
                                        "ptnr2_auth_seq_id",
                                        "pdbx_ptnr2_PDB_ins_code",
                                        "ptnr2_symmetry",
                                        "details",
                                        "pdbx_dist_value"};
  if (link) tags.push_back("ccp4_link_id");
  if (auto r = cif_result(write_loop(block, "_struct_conn", tags, std::move(rows))); !r) return r;
  Rows types;
  // Lists the kinds in enum order, not in the order in which they were met.
  for (size_t k = 0; k < 4; ++k) {
    if (kinds[k]) types.push_back({std::string(connection_type(static_cast<BioConnectionKind>(k)))});
  }
  return cif_result(write_loop(block, "_struct_conn_type", {"id"}, std::move(types)));
}

// Finds the model of each cis peptide, resolves its two residues and writes them side by side in
// one row.
WriteResult write_cis_peptides(cif::Block& block, const BioStructure& s) {
  Rows rows;
  for (const BioCisPep& cis : s.cispeps()) {
    std::optional<size_t> model;
    // With fewer than two models the recorded model number is ignored. Otherwise the first model
    // with that number is taken, and the peptide is skipped if there is none.
    if (s.num_models() < 2) {
      model = 0;
    } else {
      for (size_t m = 0; m < s.num_models(); ++m) {
        if (s.models()[m].source_model_number == cis.model_num) {
          model = m;
          break;
        }
      }
    }
    if (!model) continue;
    auto c = resolve(s, *model, cis.partner_c);
    if (!c) return std::unexpected(std::move(c).error());
    auto n = resolve(s, *model, cis.partner_n);
    if (!n) return std::unexpected(std::move(n).error());
    if (!*c || !*n) continue;
    // Numbered by the rows written, so skipped peptides leave no gap: if the second of three is
    // dropped, the third becomes 2.
    std::vector<std::string> row{int_text(int64_t(rows.size() + 1)),
                                 int_text(s.models()[*model].source_model_number.value_or(0))};
    for (const auto& [partner, address] : {std::pair{**c, &cis.partner_c}, std::pair{**n, &cis.partner_n}}) {
      auto v = partner_values(s, partner, *address);
      // Reorders the cells for this table, which has the label number before the residue name. The
      // author number is taken from the address, so v[6], which comes from the residue found, is
      // not used.
      row.insert(row.end(), {v[0], v[2], v[1], v[5], int_or(address->residue.sequence_number), v[7]});
    }
    // Zero means that the peptide isn't tied to one alternate location.
    row.push_back(cis.only_altloc == 0 ? "." : char_text(cis.only_altloc));
    row.push_back(real_or(cis.reported_angle));
    rows.push_back(std::move(row));
  }
  if (rows.empty()) return {};
  return cif_result(
      write_loop(block, "_struct_mon_prot_cis",
                 {"pdbx_id", "pdbx_PDB_model_num", "label_asym_id", "label_seq_id", "label_comp_id",
                  "auth_asym_id", "auth_seq_id", "pdbx_PDB_ins_code", "pdbx_label_asym_id_2",
                  "pdbx_label_seq_id_2", "pdbx_label_comp_id_2", "pdbx_auth_asym_id_2", "pdbx_auth_seq_id_2",
                  "pdbx_PDB_ins_code_2", "label_alt_id", "pdbx_omega_angle"},
                 std::move(rows)));
}

}  // namespace

// A failure ends the function at once, so the categories after it aren't attempted and the ones
// before it remain in the block.
WriteResult write_structure_categories(cif::Block& block, const BioStructure& s,
                                       const BioMmcifWriteParams& params, std::string_view entry_id,
                                       bool origx) {
  const BioMetadata& m = s.metadata();
  // Needs both the flag and a text; the fixed id "1" goes with the single description.
  if (params.struct_biol && !m.remark_300_detail.empty()) {
    set_pair(block, "_struct_biol", "_struct_biol.id", "1");
    set_pair(block, "_struct_biol", "_struct_biol.details", quoted(m.remark_300_detail));
  }
  if (params.assembly) {
    if (auto r = write_assemblies(block, s); !r) return r;
  }
  if (params.conn) {
    if (auto r = write_connections(block, s); !r) return r;
  }
  if (params.cis) {
    if (auto r = write_cis_peptides(block, s); !r) return r;
  }
  if (params.modres) {
    if (auto r = write_mod_residues(block, s); !r) return r;
  }
  if (params.scale) {
    if (auto r = write_atom_sites(block, s, entry_id, origx); !r) return r;
  }
  if (params.atom_type) {
    if (auto r = write_atom_types(block, s); !r) return r;
  }
  if (params.entity_poly_seq) {
    if (auto r = write_entity_poly_seq(block, s); !r) return r;
  }
  if (params.atoms) {
    // group_pdb and auth_all are only passed on to the atom table, so they have no effect in this
    // function when atoms is off.
    if (auto r = write_atom_site(block, s, params.group_pdb, params.auth_all); !r) return r;
  }
  if (params.tls) {
    if (auto r = write_tls(block, m); !r) return r;
  }
  // The last step, so its result can be returned directly.
  if (params.software) return write_software(block, m);
  return {};
}

}  // namespace brevantis::bio::mmcif_write
