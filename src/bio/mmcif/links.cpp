/*
 * Turns three mmCIF categories into lists of connections, cis-peptides and modified residues, one
 * entry for each row. The readers ask for their tags as one fixed list, and the numbers used as
 * columns are positions in that list, so list and numbers must change together. A connection may
 * name its partners by label identifiers, which are looked up in the staged models, so the atom
 * sites have to be read first. The other two readers share one template for a residue end and need
 * no models. The first row that fails ends its reader with an error, and no partial list comes
 * back.
 */
#include "bio/mmcif/links.hpp"

#include <limits>
#include <string>

#include "bio/mmcif/rows.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmcif {
namespace {

// Asks about the column as a whole, so the answer is the same for every row; has_value is the test
// for a single row. The bound is checked first, so an index past the table counts as absent.
bool present(const CifTagTable& t, size_t column) { return column < t.columns.size() && t.columns[column].first; }

// nullopt means that the table has no such column. With the column there, the row's text goes on
// as raw_value gives it, without unquoting.
std::optional<std::string> insertion_value(const CifTagTable& t, size_t row, size_t column) {
  if (!present(t, column)) return std::nullopt;
  return raw_value(t, row, column);
}

// The match is exact and case-sensitive: "covale_base" or "DISULF" gives Unknown, which is not an
// error.
BioConnectionKind connection_kind(std::string_view text) {
  if (text == "covale") return BioConnectionKind::Covale;
  if (text == "disulf") return BioConnectionKind::Disulf;
  if (text == "hydrog") return BioConnectionKind::Hydrog;
  if (text == "metalc") return BioConnectionKind::MetalC;
  return BioConnectionKind::Unknown;
}

// The three characters after the first underscore of a symmetry text.
std::optional<std::string_view> translation_code(std::string_view text) {
  // "1_555" has its underscore at 1 and 5 - 1 - 1 = 3 characters after it, so the result is "555".
  // "1_5555" and "555" give nullopt. The view points into the caller's text, which must outlive
  // it.
  const size_t u = text.find('_');
  if (u == std::string_view::npos || text.size() - u - 1 != 3) return std::nullopt;
  return text.substr(u + 1);
}

// Fills `asu` and `reported_sym` from the two symmetry texts. `reported_sym` holds the operator
// number and then three translation differences, second partner minus first. "1_555" with "3_655"
// gives {3, 1, 0, 0}.
std::expected<void, MmcifStructureError> read_symmetry(const CifTagTable& t, size_t row, BioConnection& c) {
  // Positions of the two symmetry tags in the list that read_struct_conn asks for.
  enum { kSym1 = 18, kSym2 = 19 };
  c.asu = BioAsu::Any;
  c.reported_sym = {0, 0, 0, 0};
  if (!has_value(t, row, kSym1) || !has_value(t, row, kSym2)) return {};
  const std::string s1 = unquoted_value(t, row, kSym1), s2 = unquoted_value(t, row, kSym2);
  // The texts are compared whole, so equal texts mean Same even when they are not in the
  // operator_translation form, and the operator stays zero.
  if (s1 == s2) {
    c.asu = BioAsu::Same;
    return {};
  }
  // Set before the codes are parsed: texts that differ but have no three-character code still
  // count as Different, with `reported_sym` left at zeros.
  c.asu = BioAsu::Different;
  const auto t1 = translation_code(s1), t2 = translation_code(s2);
  if (!t1 || !t2) return {};
  // The second partner's operator number is used only if the first partner is under operator 1.
  // "2_555" with "3_555" keeps 99.
  int64_t op = 99;
  if (s1.starts_with("1_")) {
    size_t i = 0;
    while (i < s2.size() && (s2[i] == ' ' || (s2[i] >= '\t' && s2[i] <= '\r'))) ++i;
    // From here the number is read as leading digits after optional white space. A text without
    // digits there gives operator 0.
    op = 0;
    for (; i < s2.size() && s2[i] >= '0' && s2[i] <= '9'; ++i) {
      op = op * 10 + (s2[i] - '0');
      // Testing after each digit keeps `op` small enough that the next multiplication by ten
      // cannot overflow 64 bits. It also makes the int32_t cast in the error below exact.
      if (op > std::numeric_limits<int32_t>::max()) {
        return std::unexpected(MmcifStructureError::SymmetryOperatorOutsideSourceDefinedRange{s2});
      }
    }
    // Two limits give two errors: 3000000000 already failed in the loop, while 40000 gets here and
    // fails because the field is 16 bits wide.
    if (op > std::numeric_limits<int16_t>::max()) {
      return std::unexpected(MmcifStructureError::SymmetryOperatorNotRepresentable{static_cast<int32_t>(op)});
    }
  }
  c.reported_sym[0] = static_cast<int16_t>(op);
  for (size_t k = 0; k < 3; ++k) {
    // Digits have consecutive character codes, so '6' - '5' is 1 and '4' - '5' is -1. Going
    // through signed char gives the same result whether plain char is signed or not, and the
    // difference always fits 16 bits.
    c.reported_sym[k + 1] =
        static_cast<int16_t>(static_cast<signed char>((*t2)[k]) - static_cast<signed char>((*t1)[k]));
  }
  return {};
}

// Column positions for one partner, so that the same code serves both. The initializers in
// read_struct_conn depend on this member order.
struct PartnerColumns {
  size_t auth_asym, label_asym, comp, atom, alt, auth_seq, label_seq, ins;
};

// A partner named by label identifiers, found in the first staged model.
std::expected<void, MmcifStructureError> label_address(const CifTagTable& t, size_t row, const PartnerColumns& c,
                                                       uint64_t partner, const std::vector<MmcifStagedModel>& models,
                                                       AtomAddress& out) {
  // Reached when an author column is absent, so without both label columns there is nothing left
  // to identify the residue by. `partner` is 1 or 2 and only goes into the error.
  if (!present(t, c.label_asym) || !present(t, c.label_seq)) {
    return std::unexpected(MmcifStructureError::MissingAddressIdentifiers{partner});
  }
  if (models.empty()) return std::unexpected(MmcifStructureError::NoStructuralModels{});
  const std::string asym = unquoted_value(t, row, c.label_asym);
  // Stays empty if the row has no label number, and is then compared as such with the residues'
  // own optional numbers.
  std::optional<int32_t> wanted;
  if (has_value(t, row, c.label_seq)) {
    auto n = cif::as_int(raw_value(t, row, c.label_seq));
    if (!n) {
      return std::unexpected(
          MmcifStructureError::LabelAddress{LabelSequenceError::LabelSequenceId{std::move(n).error()}});
    }
    wanted = *n;
  }
  const std::string* last_chain = nullptr;
  // In each chain only the first unbroken run of residues with this subchain is searched. Chains
  // without the subchain are skipped, and the first matching residue ends the search.
  for (const MmcifStagedChain& chain : models.front().chains) {
    size_t r = 0;
    while (r < chain.residues.size() && chain.residues[r].source.subchain_id != asym) ++r;
    if (r == chain.residues.size()) continue;
    // Remembered for the case where the subchain exists but the residue does not.
    last_chain = &chain.key;
    for (; r < chain.residues.size() && chain.residues[r].source.subchain_id == asym; ++r) {
      const MmcifStagedResidue& residue = chain.residues[r];
      // A partner without a label sequence number is the first residue without one.
      if (residue.source.label_seq_id != wanted) continue;
      auto name = PdbChainId::from_ascii(chain.key);
      if (!name) {
        return std::unexpected(
            MmcifStructureError::LabelAddress{LabelSequenceError::ChainNameNotRepresentable{chain.key}});
      }
      out.chain_name = *name;
      // The search goes by label number, but the address gets the staged residue's own sequence
      // number and insertion code.
      out.residue.sequence_number = residue.address.sequence_number;
      out.residue.insertion_code = residue.address.insertion_code;
      return {};
    }
  }
  // No residue matched. The chain name is still filled in, from the last chain that had the
  // subchain, and the sequence number keeps its default. If no chain had it, `out` is unchanged;
  // neither case is an error.
  if (last_chain) {
    auto name = PdbChainId::from_ascii(*last_chain);
    if (!name) {
      return std::unexpected(
          MmcifStructureError::LabelAddress{LabelSequenceError::ChainNameNotRepresentable{*last_chain}});
    }
    out.chain_name = *name;
  }
  return {};
}

std::expected<AtomAddress, MmcifStructureError> partner_address(const CifTagTable& t, size_t row,
                                                                const PartnerColumns& c, uint64_t partner,
                                                                const std::vector<MmcifStagedModel>& models) {
  AtomAddress out;
  // The choice is made by column, not by row: once both author columns exist, label identifiers
  // are not consulted, even for a row whose author values are null.
  if (present(t, c.auth_asym) && present(t, c.auth_seq)) {
    const std::string chain = unquoted_value(t, row, c.auth_asym);
    auto id = PdbChainId::from_ascii(chain);
    if (!id) return std::unexpected(MmcifStructureError::ChainNameNotRepresentable{partner, chain});
    out.chain_name = *id;
    auto seq = parse_sequence_id(unquoted_value(t, row, c.auth_seq), insertion_value(t, row, c.ins));
    if (!seq) return std::unexpected(MmcifStructureError::SequenceId{std::move(seq).error()});
    set_sequence(out.residue, *seq);
  } else {
    BV_TRY(label_address(t, row, c, partner, models, out));
  }
  // The residue name comes from the file on both paths; label_address sets only the chain and the
  // numbering.
  const std::string comp = unquoted_value(t, row, c.comp);
  auto name = ResidueName::from_ascii(comp);
  if (!name) return std::unexpected(MmcifStructureError::ResidueNameNotRepresentable{partner, comp});
  out.residue.name = *name;
  out.logical_atom_name = unquoted_value(t, row, c.atom);
  if (has_value(t, row, c.alt)) {
    auto alt = cif::as_char(raw_value(t, row, c.alt), '\0');
    if (!alt) return std::unexpected(MmcifStructureError::Cif{std::move(alt).error()});
    out.altloc = static_cast<uint8_t>(*alt);
  }
  return out;
}

// Chain, residue number and name of a cis-peptide or modified-residue end;
// `Errors` gives the category's error values.
template <class E, class Errors>
std::expected<AtomAddress, E> residue_end(const CifTagTable& t, size_t row, std::optional<size_t> chain_column,
                                          std::optional<size_t> seq_column, size_t ins_column, size_t name_column,
                                          size_t name_fallback, const Errors& errors) {
  AtomAddress out;
  // A missing chain or sequence column is no error here; that part of the address keeps its
  // default.
  if (chain_column && present(t, *chain_column)) {
    const std::string chain = unquoted_value(t, row, *chain_column);
    auto id = PdbChainId::from_ascii(chain);
    if (!id) return std::unexpected(errors.chain(chain));
    out.chain_name = *id;
  }
  if (seq_column && present(t, *seq_column)) {
    auto seq = parse_sequence_id(unquoted_value(t, row, *seq_column), insertion_value(t, row, ins_column));
    if (!seq) return std::unexpected(errors.sequence(std::move(seq).error()));
    set_sequence(out.residue, *seq);
  }
  std::string name;
  // The first name column wins if this row has a value in it, otherwise the fallback is tried.
  // With neither, an empty name goes to from_ascii, and its answer decides.
  if (has_value(t, row, name_column)) {
    name = unquoted_value(t, row, name_column);
  } else if (has_value(t, row, name_fallback)) {
    name = unquoted_value(t, row, name_fallback);
  }
  auto residue_name = ResidueName::from_ascii(name);
  if (!residue_name) return std::unexpected(errors.residue(name));
  out.residue.name = *residue_name;
  return out;
}

// Error factory for residue_end; `partner` says which end of the peptide bond, "C" or "N", failed.
struct CisErrors {
  std::string partner;
  MmcifCisPeptideError chain(std::string v) const {
    return MmcifCisPeptideError::ChainNameNotRepresentable{partner, std::move(v)};
  }
  MmcifCisPeptideError residue(std::string v) const {
    return MmcifCisPeptideError::ResidueNameNotRepresentable{partner, std::move(v)};
  }
  MmcifCisPeptideError sequence(InsertionCodeError e) const {
    return MmcifCisPeptideError::SequenceId{partner, std::move(e)};
  }
};

// The same three members as CisErrors, as residue_end calls them by name, but a modified residue
// has one end and so needs no partner label.
struct ModResErrors {
  MmcifAddressError chain(std::string v) const { return MmcifAddressError::ChainNameNotRepresentable{std::move(v)}; }
  MmcifAddressError residue(std::string v) const {
    return MmcifAddressError::ResidueNameNotRepresentable{std::move(v)};
  }
  MmcifAddressError sequence(InsertionCodeError e) const { return MmcifAddressError::SequenceId{std::move(e)}; }
};

}  // namespace

std::expected<std::vector<BioConnection>, MmcifStructureError> read_struct_conn(
    const cif::Block& block, const std::vector<MmcifStagedModel>& models) {
  const CifTagTable t = BV_TRY_MAP(
      cif::find_values(block, "_struct_conn.",
                       {"id", "conn_type_id", "?ptnr1_auth_asym_id", "?ptnr2_auth_asym_id", "?ptnr1_label_asym_id",
                        "?ptnr2_label_asym_id", "ptnr1_label_comp_id", "ptnr2_label_comp_id", "ptnr1_label_atom_id",
                        "ptnr2_label_atom_id", "?pdbx_ptnr1_label_alt_id", "?pdbx_ptnr2_label_alt_id",
                        "?ptnr1_auth_seq_id", "?ptnr2_auth_seq_id", "?ptnr1_label_seq_id", "?ptnr2_label_seq_id",
                        "?pdbx_ptnr1_PDB_ins_code", "?pdbx_ptnr2_PDB_ins_code", "?ptnr1_symmetry",
                        "?ptnr2_symmetry", "?pdbx_dist_value", "?ccp4_link_id"}),
      [](CifReadError e) { return MmcifStructureError::Cif{std::move(e)}; });
  // Partner 1 has the even positions and partner 2 the odd ones, since the tag list above names
  // them in pairs.
  const PartnerColumns p1{2, 4, 6, 8, 10, 12, 14, 16}, p2{3, 5, 7, 9, 11, 13, 15, 17};
  std::vector<BioConnection> connections;
  for (size_t row = 0; row < t.row_count(); ++row) {
    BioConnection c;
    c.name = unquoted_value(t, row, 0);
    c.link_id = unquoted_value(t, row, 21);
    c.kind = connection_kind(unquoted_value(t, row, 1));
    BV_TRY(read_symmetry(t, row, c));
    // NaN means that no distance was reported. It is unequal even to itself, so it has to be
    // tested with std::isnan.
    c.reported_distance = std::numeric_limits<double>::quiet_NaN();
    if (has_value(t, row, 20)) {
      c.reported_distance = BV_TRY_MAP(read_real(t, row, 20),
                                       [](CifReadError e) { return MmcifStructureError::Cif{std::move(e)}; });
    }
    c.partner1 = BV_TRY(partner_address(t, row, p1, 1, models));
    c.partner2 = BV_TRY(partner_address(t, row, p2, 2, models));
    connections.push_back(std::move(c));
  }
  return connections;
}

std::expected<std::vector<BioCisPep>, MmcifCisPeptideError> read_struct_mon_prot_cis(const cif::Block& block) {
  auto cif_error = [](CifReadError e) { return MmcifCisPeptideError::Cif{std::move(e)}; };
  const CifTagTable t = BV_TRY_MAP(
      cif::find_values(block, "_struct_mon_prot_cis.",
                       {"pdbx_PDB_model_num", "auth_asym_id", "auth_seq_id", "?pdbx_PDB_ins_code", "?label_comp_id",
                        "?auth_comp_id", "?pdbx_auth_asym_id_2", "?pdbx_auth_seq_id_2", "?pdbx_PDB_ins_code_2",
                        "?pdbx_label_comp_id_2", "?pdbx_auth_comp_id_2", "?label_alt_id", "?pdbx_omega_angle"}),
      cif_error);
  std::vector<BioCisPep> cispeps;
  for (size_t row = 0; row < t.row_count(); ++row) {
    BioCisPep c;
    if (has_value(t, row, 0)) c.model_num = BV_TRY_MAP(cif::as_int(raw_value(t, row, 0)), cif_error);
    // Chain, sequence and insertion code columns come first, then the author residue name with the
    // label name as fallback.
    c.partner_c = BV_TRY((residue_end<MmcifCisPeptideError>(t, row, 1, 2, 3, 5, 4, CisErrors{"C"})));
    c.partner_n = BV_TRY((residue_end<MmcifCisPeptideError>(t, row, 6, 7, 8, 10, 9, CisErrors{"N"})));
    // Tested by column only, so a null in the row also goes to as_char, with '\0' as the second
    // argument.
    if (present(t, 11)) {
      c.only_altloc = static_cast<uint8_t>(BV_TRY_MAP(cif::as_char(raw_value(t, row, 11), '\0'), cif_error));
    }
    c.reported_angle = std::numeric_limits<double>::quiet_NaN();
    if (has_value(t, row, 12)) c.reported_angle = BV_TRY_MAP(read_real(t, row, 12), cif_error);
    cispeps.push_back(std::move(c));
  }
  return cispeps;
}

std::expected<std::vector<BioModRes>, MmcifAddressError> read_pdbx_struct_mod_residue(const cif::Block& block) {
  const CifTagTable t = BV_TRY_MAP(
      cif::find_values(block, "_pdbx_struct_mod_residue.",
                       {"auth_asym_id", "auth_seq_id", "?PDB_ins_code", "?auth_comp_id", "?label_comp_id",
                        "?parent_comp_id", "?details", "?ccp4_mod_id"}),
      [](CifReadError e) { return MmcifAddressError::Cif{std::move(e)}; });
  std::vector<BioModRes> mods;
  for (size_t row = 0; row < t.row_count(); ++row) {
    // An AtomAddress serves as carrier here: only its chain name and residue part are kept.
    const AtomAddress end = BV_TRY((residue_end<MmcifAddressError>(t, row, 0, 1, 2, 3, 4, ModResErrors{})));
    BioModRes m;
    m.chain_name = end.chain_name;
    m.res_id = end.residue;
    m.parent_comp_id = unquoted_value(t, row, 5);
    m.details = unquoted_value(t, row, 6);
    m.mod_id = unquoted_value(t, row, 7);
    mods.push_back(std::move(m));
  }
  return mods;
}

}  // namespace brevantis::bio::mmcif
