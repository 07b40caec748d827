/*
 * Reads the atom table of an mmCIF block into staged models, chains, residues and atoms.
 * find_atom_site_table fetches the columns in a fixed order, and read_atom_sites walks the rows
 * once, carrying the current model and chain from row to row and finding the residue by its
 * address. Atoms go into one flat list in row order, and residues refer to them by index.
 * check_atom_site_columns looks at the block itself for required columns, and read_anisotropic_u
 * reads the separate anisotropic table, keyed by atom id text.
 */
#include "bio/mmcif/atom_sites.hpp"

#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "bio/mmcif/rows.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmcif {
namespace {

// Positions in kAtomSiteTags. The two lists must keep the same order and length, because a column
// is fetched by tag but read by this number; an entry put into one alone shifts every later field
// without a compile error.
enum Column : size_t {
  kId,
  kGroupPdb,
  kTypeSymbol,
  kLabelAtomId,
  kLabelAltId,
  kLabelCompId,
  kLabelAsymId,
  kLabelEntityId,
  kLabelSeqId,
  kInsCode,
  kX,
  kY,
  kZ,
  kOccupancy,
  kBIso,
  kFormalCharge,
  kAuthSeqId,
  kAuthCompId,
  kAuthAsymId,
  kAuthAtomId,
  kModelNum,
  kCalcFlag,
  kTlsGroupId,
  kDeuteriumFraction,
};

// A leading '?' marks a column that may be absent. check_atom_site_columns insists on the others:
// the id, type symbol, alternate id, label chain id and the three coordinates.
const std::vector<std::string> kAtomSiteTags = {
    "id",           "?group_PDB",        "type_symbol",   "?label_atom_id",   "label_alt_id",
    "?label_comp_id", "label_asym_id",   "?label_entity_id", "?label_seq_id",  "?pdbx_PDB_ins_code",
    "Cartn_x",      "Cartn_y",           "Cartn_z",       "?occupancy",       "?B_iso_or_equiv",
    "?pdbx_formal_charge", "?auth_seq_id", "?auth_comp_id", "?auth_asym_id",  "?auth_atom_id",
    "?pdbx_PDB_model_num", "?calc_flag", "?pdbx_tls_group_id", "?ccp4_deuterium_fraction",
};

// The bounds test comes first so that a table with no columns, or fewer than expected, reads as
// absent instead of being indexed past its end.
bool present(const CifTagTable& t, size_t column) { return column < t.columns.size() && t.columns[column].first; }

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Settles which column supplies an identifier. With both present, the primary is used and the
// fallback is recorded as available; with the fallback alone, it takes the primary's place and has
// no further fallback. An empty optional means that neither exists, and the caller chooses the
// error.
std::expected<std::optional<IdentityColumns>, AtomSiteError> identity(const CifTagTable& t, size_t primary,
                                                                       size_t fallback) {
  if (present(t, primary)) return IdentityColumns{primary, fallback, present(t, fallback)};
  if (present(t, fallback)) return IdentityColumns{fallback, fallback, false};
  return std::nullopt;
}

// Blanks, an optional sign, then digits up to the first other byte.
std::optional<int64_t> leading_integer(std::string_view text, bool allow_sign) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  // The sign is consumed whether it is plus or minus, and just the minus sets the flag.
  if (allow_sign && i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // One above the 32-bit maximum is let through because "-2147483648" needs that magnitude
    // before it is negated. The range test after the loop then refuses the same digits without a
    // minus. An empty result therefore means out of range; text without digits gives 0.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
  }
  value = negative ? -value : value;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return value;
}

// Goes by the first letters alone: "dum" is Dummy, "d" is Determined, and anything starting with
// "c" is Calculated. The match is case-sensitive.
BioCalcFlag calc_flag_of(std::string_view raw) {
  if (raw.empty()) return BioCalcFlag::NotSet;
  if (raw[0] == 'd') return raw.size() > 1 && raw[1] == 'u' ? BioCalcFlag::Dummy : BioCalcFlag::Determined;
  if (raw[0] == 'c') return BioCalcFlag::Calculated;
  return BioCalcFlag::NotSet;
}

// Changes ASCII letters only and does not depend on the locale.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

struct GroupLetter {
  uint8_t letter = 0;
  bool recognised = false;
};

// Reduces the record name to one letter. The second character is tried first, which finds the A of
// a quoted 'ATOM' behind its quote mark; unquoted ATOM has T there and falls through to its first
// letter, as HETATM does with H. Any other text keeps its first letter, upper-cased, but is marked
// as not recognised.
std::expected<GroupLetter, AtomSiteError> group_letter(std::string_view raw) {
  if (raw.empty()) return std::unexpected(AtomSiteError::UndefinedGroupPdbIndex{std::string(raw), 1, 0});
  // A single character has no second one to look at, so it gives letter 0, still marked as
  // recognised.
  if (raw.size() == 1) return GroupLetter{0, true};
  const char c0 = upper(raw[0]), c1 = upper(raw[1]);
  if (c1 == '\0' || c1 == 'A' || c1 == 'H') return GroupLetter{static_cast<uint8_t>(c1), true};
  return GroupLetter{static_cast<uint8_t>(c0), c0 == '\0' || c0 == 'A' || c0 == 'H'};
}

AtomSiteError scalar(MmcifNumberError e) { return AtomSiteError::AtomScalar{std::move(e)}; }

// The fallback stands in for a field without a value, not for a bad one: text that is present but
// not a number is still an error.
std::expected<float, AtomSiteError> real_or(const CifTagTable& t, size_t row, size_t column, float fallback) {
  if (!has_value(t, row, column)) return fallback;
  auto v = read_real(t, row, column);
  if (!v) return std::unexpected(scalar(MmcifNumberError::CifNumber{std::move(v).error()}));
  return static_cast<float>(*v);
}

struct Identities {
  IdentityColumns chain, residue_name, residue_number, atom_name;
};

// Prefers the auth columns and falls back to the label ones. The choice depends on which columns
// the table has, not on a row, so it is made once before the rows are walked. The first identifier
// lacking both columns decides the error.
std::expected<Identities, AtomSiteError> choose_identities(const CifTagTable& t) {
  using Missing = MissingAtomSiteIdentityField;
  auto chain = BV_TRY(identity(t, kAuthAsymId, kLabelAsymId));
  if (!chain) return std::unexpected(AtomSiteError::IdentityField{Missing::AsymId{}});
  auto name = BV_TRY(identity(t, kAuthCompId, kLabelCompId));
  if (!name) return std::unexpected(AtomSiteError::IdentityField{Missing::CompId{}});
  auto atom = BV_TRY(identity(t, kAuthAtomId, kLabelAtomId));
  if (!atom) return std::unexpected(AtomSiteError::IdentityField{Missing::AtomId{}});
  auto number = BV_TRY(identity(t, kAuthSeqId, kLabelSeqId));
  if (!number) return std::unexpected(AtomSiteError::IdentityField{Missing::SeqId{}});
  // The members share one type and are filled by position, so a swapped pair would still compile.
  // Note that the number comes before the atom name here, though it is looked up last.
  return Identities{*chain, *name, *number, *atom};
}

// A new residue of the chain, with its source identifiers.
std::expected<MmcifStagedResidue, AtomSiteError> new_residue(const CifTagTable& t, size_t row,
                                                             const ResidueAddress& address, const PdbSeqId& seq) {
  // Runs for the first row of a residue only. The label number, entity, subchain and record letter
  // thus come from that row, and later rows that join the residue are not compared with it.
  MmcifStagedResidue residue;
  residue.address = address;
  if (has_value(t, row, kLabelSeqId)) {
    auto n = cif::as_int(raw_value(t, row, kLabelSeqId));
    if (!n) return std::unexpected(AtomSiteError::LabelSequenceNumber{std::move(n).error()});
    residue.source.label_seq_id = *n;
  }
  if (has_value(t, row, kLabelEntityId)) residue.source.label_entity_id = unquoted_value(t, row, kLabelEntityId);
  residue.source.subchain_id = unquoted_value(t, row, kLabelAsymId);
  residue.source.seq_id = seq;
  if (has_value(t, row, kGroupPdb)) {
    const GroupLetter g = BV_TRY(group_letter(raw_value(t, row, kGroupPdb)));
    residue.record_letter = g.letter;
    residue.record_recognised = g.recognised;
  }
  return residue;
}

std::expected<MmcifStagedAtom, AtomSiteError> read_atom(const CifTagTable& t, size_t row, const Identities& ids,
                                                        bool deuterium) {
  MmcifStagedAtom atom;
  const std::string name = cif::unquote_value(value_with_fallback(ids.atom_name, t, row));
  auto atom_name = AtomName::from_ascii(name);
  if (!atom_name) return std::unexpected(AtomSiteError::AtomNameNotRepresentable{name});
  atom.name = *atom_name;
  // An alternate id without a value becomes the NUL character, which stands for no alternate
  // location.
  auto alt = cif::as_char(raw_value(t, row, kLabelAltId), '\0');
  if (!alt) return std::unexpected(scalar(MmcifNumberError::CifCharacter{std::move(alt).error()}));
  atom.altloc = static_cast<uint8_t>(*alt);
  if (has_value(t, row, kFormalCharge)) {
    auto charge = cif::as_int(raw_value(t, row, kFormalCharge));
    if (!charge) return std::unexpected(scalar(MmcifNumberError::CifInteger{std::move(charge).error()}));
    // A charge beyond 8 bits would be stored as another charge.
    if (*charge < std::numeric_limits<int8_t>::min() || *charge > std::numeric_limits<int8_t>::max()) {
      return std::unexpected(scalar(MmcifNumberError::CifInteger{
          CifReadError(CifErrorKind::OutOfRange, "cif-value", 1, 1,
                       "formal charge outside the 8-bit range: " + std::to_string(*charge))}));
    }
    atom.formal_charge = static_cast<int8_t>(*charge);
  }
  // At most two bytes of the symbol are used, with 0 standing in for a missing one, so an empty
  // symbol is passed on as two zeros and a third letter has no effect.
  const std::string symbol = unquoted_value(t, row, kTypeSymbol);
  atom.element = pdb::element_from_symbol(symbol.empty() ? 0 : static_cast<uint8_t>(symbol[0]),
                                          symbol.size() > 1 ? static_cast<uint8_t>(symbol[1]) : 0);
  // The text is kept beside the number because the number holds less: an id such as "A12" has no
  // leading digits and gives serial 0. The raw text has the same form as the keys made by
  // read_anisotropic_u.
  atom.id_text = raw_value(t, row, kId);
  auto serial = leading_integer(atom.id_text, true);
  if (!serial) return std::unexpected(scalar(MmcifNumberError::SerialOutsideSourceDefinedRange{atom.id_text}));
  atom.serial = static_cast<int32_t>(*serial);
  if (deuterium) {
    if (has_value(t, row, kDeuteriumFraction)) {
      auto f = read_real(t, row, kDeuteriumFraction);
      if (!f) return std::unexpected(scalar(MmcifNumberError::CifNumber{std::move(f).error()}));
      atom.fraction = static_cast<float>(*f);
    }
  }
  if (has_value(t, row, kCalcFlag)) atom.calc_flag = calc_flag_of(raw_value(t, row, kCalcFlag));
  if (has_value(t, row, kTlsGroupId)) {
    const std::string raw = raw_value(t, row, kTlsGroupId);
    // Text starting with anything but a blank or digit leaves the group unset and is no error, so
    // "-1" and "A" are both passed over. "32768" does get parsed and is refused below.
    if (!raw.empty() && (is_blank(raw[0]) || is_digit(raw[0]))) {
      auto group = leading_integer(raw, false);
      // The group is kept in 16 bits; a larger number is refused, not cut.
      if (!group || *group > std::numeric_limits<int16_t>::max()) {
        return std::unexpected(scalar(MmcifNumberError::TlsOutsideSourceDefinedRange{raw}));
      }
      atom.tls_group_id = static_cast<int16_t>(*group);
    }
  }
  // Coordinates are stored in double precision and have no default, unlike the occupancy and B
  // value below, which become 1 and 20 when the field has no value.
  const size_t axes[3] = {kX, kY, kZ};
  double* out[3] = {&atom.x, &atom.y, &atom.z};
  for (size_t k = 0; k < 3; ++k) {
    auto v = read_real(t, row, axes[k]);
    if (!v) return std::unexpected(scalar(MmcifNumberError::CifNumber{std::move(v).error()}));
    *out[k] = *v;
  }
  atom.occupancy = BV_TRY(real_or(t, row, kOccupancy, 1.0f));
  atom.b_iso = BV_TRY(real_or(t, row, kBIso, 20.0f));
  return atom;
}

// Finds the model with this number or appends an empty one, so a model whose rows are split up in
// the table is continued, not duplicated. The reference is good only until the next append, which
// may move the vector's contents.
MmcifStagedModel& model_numbered(std::vector<MmcifStagedModel>& models, int32_t number) {
  for (auto& m : models) {
    if (m.number == number) return m;
  }
  models.push_back(MmcifStagedModel{number, {}});
  return models.back();
}

}  // namespace

std::expected<MmcifAnisotropicTable, CifReadError> read_anisotropic_u(const cif::Block& block) {
  const CifTagTable t = BV_TRY(cif::find_values(
      block, "_atom_site_anisotrop.", {"id", "U[1][1]", "U[2][2]", "U[3][3]", "U[1][2]", "U[1][3]", "U[2][3]"}));
  MmcifAnisotropicTable table;
  for (size_t row = 0; row < t.row_count(); ++row) {
    std::array<float, 6> u{};
    // Column 0 holds the id, hence k + 1. The six values keep the order of the tags above: the
    // three diagonal terms, then 12, 13 and 23.
    for (size_t k = 0; k < 6; ++k) u[k] = static_cast<float>(BV_TRY(read_real(t, row, k + 1)));
    table.emplace(raw_value(t, row, 0), u);
  }
  return table;
}

// The table must come from this tag list, since the functions that take it index its columns by
// Column.
std::expected<CifTagTable, CifReadError> find_atom_site_table(const cif::Block& block) {
  return cif::find_values(block, "_atom_site.", kAtomSiteTags);
}

std::expected<void, AtomSiteError> check_atom_site_columns(const cif::Block& block) {
  // The closing dot is part of the prefix, which keeps tags of the _atom_site_anisotrop category
  // from counting as atom sites.
  const std::string_view prefix = "_atom_site.";
  const auto in_category = [&](std::string_view tag) {
    return tag.size() > prefix.size() && cif::tags_equal(tag.substr(0, prefix.size()), prefix);
  };
  bool holds_values = false;
  for (const cif::Item& item : block.items) {
    if (const cif::Pair* p = item.pair(); p && in_category(p->tag)) holds_values = true;
    // A loop that has headers but no rows holds no values, so it does not bring the column
    // requirements into force.
    if (const cif::Loop* l = item.loop(); l && l->row_count() > 0) {
      for (const std::string& tag : l->tags) holds_values = holds_values || in_category(tag);
    }
  }
  // A block without atom sites is valid and passes. Columns are demanded only once the category
  // holds something.
  if (!holds_values) return {};
  for (const std::string& tag : kAtomSiteTags) {
    if (tag.starts_with('?')) continue;
    const std::string full = std::string(prefix) + tag;
    if (!cif::find_column(block, full)) return std::unexpected(AtomSiteError::MissingColumn{full});
  }
  return {};
}

// Tells that the column exists, not that a row has a value in it; read_atom tests the single field
// again.
bool has_deuterium_fraction(const CifTagTable& table) {
  return table.row_count() > 0 && present(table, kDeuteriumFraction);
}

// Stages the rows in table order. A row passes through three steps that build on one another:
// choose the model, then the chain within it, then the residue within that chain. A table without
// rows gives an empty result, with no model and no complaint about identifier columns.
std::expected<MmcifStagedAtomSites, AtomSiteError> read_atom_sites(const CifTagTable& t, bool deuterium) {
  MmcifStagedAtomSites staged;
  const size_t rows = t.row_count();
  if (rows == 0) return staged;
  const Identities ids = BV_TRY(choose_identities(t));
  const bool model_column = present(t, kModelNum);
  std::optional<size_t> current;  // index of the current model
  // Without a model column all rows belong to one model, numbered 1.
  if (!model_column) {
    staged.models.push_back(MmcifStagedModel{1, {}});
    current = 0;
  }
  std::string previous_model_text;
  bool new_chain = true;
  // The residues of the current chain by address: a row rejoins a residue
  // seen earlier in the chain without a scan of the chain.
  std::unordered_map<ResidueAddress, size_t, ResidueAddressHash> residue_index;
  for (size_t row = 0; row < rows; ++row) {
    if (model_column) {
      const std::string text = raw_value(t, row, kModelNum);
      // Comparing the text spares parsing the number again on each row. Texts that differ but mean
      // the same number, such as "1" and "01", lead back to the same model, though a new chain is
      // begun there.
      if (text != previous_model_text) {
        int32_t number = 0;
        // A null model number counts as model 0.
        if (!cif::is_null_text(text)) {
          auto n = cif::as_int(text);
          if (!n) return std::unexpected(AtomSiteError::ModelNumber{std::move(n).error()});
          number = *n;
        }
        MmcifStagedModel& m = model_numbered(staged.models, number);
        // An index is kept in place of the reference because appending another model may move the
        // vector's storage.
        current = static_cast<size_t>(&m - staged.models.data());
        previous_model_text = text;
        // Needed even when the model returned to ends in a chain with the same key: residue_index
        // still describes the chain of the model just left, and its positions would be wrong here.
        new_chain = true;
      } else if (!current) {
        return std::unexpected(AtomSiteError::MissingActiveModel{row});
      }
    }
    MmcifStagedModel& model = staged.models[*current];
    const std::string key = cif::unquote_value(value_with_fallback(ids.chain, t, row));
    // Only the last chain is compared, so rows keyed A, B, A give three chains, the third separate
    // from the first.
    if (new_chain || model.chains.empty() || model.chains.back().key != key) {
      MmcifStagedChain chain;
      chain.key = key;
      if (has_value(t, row, kAuthAsymId)) {
        const std::string auth = unquoted_value(t, row, kAuthAsymId);
        auto id = PdbChainId::from_ascii(auth);
        if (!id) return std::unexpected(AtomSiteError::AuthorChainIdNotRepresentable{auth});
        chain.auth_chain_id = *id;
      }
      chain.label_asym_id = unquoted_value(t, row, kLabelAsymId);
      model.chains.push_back(std::move(chain));
      // The map holds positions in the previous chain's residue vector, so it must be emptied
      // whenever a chain is added.
      residue_index.clear();
      new_chain = false;
    }
    MmcifStagedChain& chain = model.chains.back();
    const std::string name_text = cif::unquote_value(value_with_fallback(ids.residue_name, t, row));
    auto name = ResidueName::from_ascii(name_text);
    if (!name) return std::unexpected(AtomSiteError::ResidueNameNotRepresentable{name_text});
    std::optional<std::string> ins;
    // With the column present the raw field is passed on even if it is null; an empty optional
    // means that there is no such column.
    if (present(t, kInsCode)) ins = raw_value(t, row, kInsCode);
    auto seq = parse_sequence_id(cif::unquote_value(value_with_fallback(ids.residue_number, t, row)), ins);
    if (!seq) return std::unexpected(AtomSiteError::SequenceId{std::move(seq).error()});
    ResidueAddress address;
    set_sequence(address, *seq);
    // The name is part of the address, so two residue names at one sequence number become two
    // residues.
    address.name = *name;
    // The size before the append is the position the new residue will take. For a known address
    // try_emplace leaves the map alone and returns the earlier position, so rows A, B, A of one
    // chain give two residues, the first with two atoms.
    auto [found, inserted] = residue_index.try_emplace(address, chain.residues.size());
    if (inserted) chain.residues.push_back(BV_TRY(new_residue(t, row, address, *seq)));
    // The index is recorded before the atom is appended, when the size of the list equals the
    // position the atom is about to get. Swapping these two lines would make it one too high.
    chain.residues[found->second].atoms.push_back(staged.atoms.size());
    staged.atoms.push_back(BV_TRY(read_atom(t, row, ids, deuterium)));
  }
  return staged;
}

}  // namespace brevantis::bio::mmcif
