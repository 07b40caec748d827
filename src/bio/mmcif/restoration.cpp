/*
 * Attaches UniProt positions from the SIFTS table to staged residues, and replaces placeholder
 * component names by their codes. The mapping walks the table once per model; an entity gathers
 * the accessions its rows name, and a residue stores only an index into that list. Restoration
 * takes two steps: read_chem_comp_codes collects the pairs, then restore_entity_sequences looks up
 * the names held in the read state. Both jobs edit their arguments in place, so a failure leaves
 * behind the edits made before it.
 */
#include "bio/mmcif/restoration.hpp"

#include <string>
#include <unordered_map>

#include "bio/mmcif/rows.hpp"
#include "diagnostics/try.hpp"
#include "strings/utf8.hpp"

namespace brevantis::bio::mmcif {
namespace {

// A run of residues of one subchain: chain and residue positions.
struct Run {
  // Points into the model's chain vector, so a run is usable only while no chain is added or
  // removed.
  MmcifStagedChain* chain = nullptr;
  // The run covers begin up to but not including end; cursor is where the next table row is
  // expected to match.
  size_t begin = 0, end = 0, cursor = 0;
};

// Returns the first matching run in chain order, with the cursor at its start. A residue without a
// subchain id compares as the empty text. A returned run holds at least one residue, so its begin
// can be read unchecked.
std::optional<Run> find_run(MmcifStagedModel& model, const std::string& asym) {
  for (auto& chain : model.chains) {
    auto& rs = chain.residues;
    for (size_t r = 0; r < rs.size(); ++r) {
      if (rs[r].source.subchain_id.value_or("") != asym) continue;
      size_t end = r + 1;
      while (end < rs.size() && rs[end].source.subchain_id.value_or("") == asym) ++end;
      return Run{&chain, r, end, r};
    }
  }
  return std::nullopt;
}

// Entity, accession and run are carried from row to row, so a lookup is repeated only when its
// text changes. Accessions added for an earlier model are already in the entity's list, so later
// models get the same indices.
std::expected<void, EntityReadError> apply_sifts(const CifTagTable& t, std::vector<MmcifStagedEntity>& entities,
                                                 MmcifStagedModel& model) {
  auto cif_error = [](CifReadError e) { return EntityReadError::Cif{std::move(e)}; };
  std::optional<size_t> entity;
  std::optional<Run> run;
  std::string previous_acc;
  size_t accession = 0;
  for (size_t row = 0; row < t.row_count(); ++row) {
    const std::string observed = raw_value(t, row, 4);
    // A row counts only when its ordinal is 1, observed starts with y, and accession and number
    // are both non-null. The skip comes before the lookups, so a row left out cannot fail on an
    // unknown entity or subchain.
    if (raw_value(t, row, 2) != "1" || observed.empty() || observed[0] != 'y' || !has_value(t, row, 7) ||
        !has_value(t, row, 6)) {
      continue;
    }
    const std::string entity_id = raw_value(t, row, 0);
    if (!entity || entities[*entity].id != entity_id) {
      entity.reset();
      for (size_t e = 0; e < entities.size() && !entity; ++e) {
        if (entities[e].id == entity_id) entity = e;
      }
      if (!entity) return std::unexpected(EntityReadError::EntityNotFound{entity_id});
      // The accession index belongs to one entity's list, so a change of entity must force a new
      // search even if the accession text stays the same.
      previous_acc.clear();
    }
    MmcifStagedEntity& ent = entities[*entity];
    const std::string raw_acc = raw_value(t, row, 7);
    // This test compares raw texts, the search below unquoted ones, so a quoted and a bare
    // spelling of one accession share an index.
    if (raw_acc != previous_acc || ent.sifts_unp_accessions.empty()) {
      const std::string acc = cif::unquote_value(raw_acc);
      size_t k = 0;
      while (k < ent.sifts_unp_accessions.size() && ent.sifts_unp_accessions[k] != acc) ++k;
      if (k == ent.sifts_unp_accessions.size()) {
        // The index has 8 bits; a 257th accession cannot be named.
        if (k > 255) return std::unexpected(EntityReadError::StagingInvariant{"accession index exceeds 8 bits"});
        ent.sifts_unp_accessions.push_back(acc);
      }
      accession = k;
      previous_acc = raw_acc;
    }
    const std::string asym = raw_value(t, row, 1);
    if (!run || run->chain->residues[run->begin].source.subchain_id.value_or("") != asym) {
      run = find_run(model, asym);
      if (!run) return std::unexpected(EntityReadError::SubchainNotFound{asym});
    }
    const std::string seq_text = raw_value(t, row, 3);
    const int32_t seq = BV_TRY_MAP(cif::as_int(seq_text), cif_error);
    auto& rs = run->chain->residues;
    // Rows in sequence order match at the cursor; otherwise the run is searched from its start.
    // With ids 5, 5, 6 a row for 5 fills the first two residues and leaves the cursor on 6, where
    // a row for 6 matches at once. A cursor that reached the end goes back to begin, which keeps
    // the read inside the run.
    size_t at = run->cursor < run->end ? run->cursor : run->begin;
    if (rs[at].source.label_seq_id != seq) {
      at = run->begin;
      while (at < run->end && rs[at].source.label_seq_id != seq) ++at;
      if (at == run->end) return std::unexpected(EntityReadError::SequenceNotFound{seq_text});
    }
    const char letter = BV_TRY_MAP(cif::as_char(raw_value(t, row, 5), '\0'), cif_error);
    const std::string num_text = raw_value(t, row, 6);
    const int32_t num = BV_TRY_MAP(cif::as_int(num_text), cif_error);
    // The number is stored in 16 bits: 65535 passes, and 65536 fails here instead of wrapping to 0
    // in the cast.
    if (num < 0 || num > 65535) return std::unexpected(EntityReadError::NumberOutsideU16{num_text});
    BioSiftsUnpResidue mapping;
    if (letter != '\0') mapping.residue = static_cast<uint8_t>(letter);
    mapping.accession_index = static_cast<uint8_t>(accession);
    mapping.number = static_cast<uint16_t>(num);
    while (at < run->end && rs[at].source.label_seq_id == seq) rs[at++].sifts_unp = mapping;
    run->cursor = at;
  }
  return {};
}

// The byte test runs before the width test, so a long code with a non-ASCII byte reports the byte.
// Width counts bytes: "ABCD" passes and "ABCDE" fails with 5.
std::expected<void, SequenceReadError> checked_code(const std::string& code) {
  for (char c : code) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return std::unexpected(
          SequenceReadError::Residue{ResidueAddressError::ResidueNameNotAscii{static_cast<uint8_t>(c)}});
    }
  }
  if (code.size() > 4) {
    return std::unexpected(SequenceReadError::Residue{ResidueAddressError::ResidueNameTooWide{code.size()}});
  }
  return {};
}

// The code of each placeholder id, the first pair of an id deciding: codes
// never begin with "~", so no replaced name is the id of a later pair, and
// one pass gives what applying the pairs one after the other gives.
using CodeMap = std::unordered_map<std::string, const MmcifPlaceholderCode*>;

// Replaces the name when it is a placeholder whose code fits a name. A code
// that does not fit is remembered instead: when several are met, the error
// is that of the earliest pair, as applying the pairs in order would give.
void restore(ResidueName& name, const CodeMap& codes, const MmcifPlaceholderCode*& unfit) {
  auto it = codes.find(std::string(name.raw()));
  if (it == codes.end()) return;
  if (checked_code(it->second->three_letter_code)) {
    // The dereference relies on from_ascii accepting whatever checked_code lets through, so the
    // two must keep the same limits.
    name = *ResidueName::from_ascii(it->second->three_letter_code);
  } else if (unfit == nullptr || it->second < unfit) {
    // The pairs lie in one vector, so the lower address is the earlier pair.
    unfit = it->second;
  }
}

// Rebuilds a comma-separated list, keeping empty items. If ~A1 stands for ABCDE, "GLY,~A1" becomes
// "GLY,ABCDE": the four-byte limit of residue names does not apply here. The entry is overwritten
// only after the joined text passes the UTF-8 test.
std::expected<void, SequenceReadError> restore_sequence(std::string& entry, const CodeMap& codes) {
  std::string out;
  bool changed = false;
  for (size_t start = 0;;) {
    const size_t comma = entry.find(',', start);
    const std::string item = entry.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (start > 0) out += ',';
    if (auto it = codes.find(item); it != codes.end()) {
      out += it->second->three_letter_code;
      changed = true;
    } else {
      out += item;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (!changed) return {};
  const size_t valid = strings::utf8_valid_up_to(out);
  if (valid != out.size()) return std::unexpected(SequenceReadError::SequenceUtf8{valid, std::nullopt});
  entry = std::move(out);
  return {};
}

// An unfit code is reported only at the end, since the earliest pair is not known until the names
// have been visited. A sequence failing its UTF-8 test returns at once and so takes precedence
// over an unfit code.
std::expected<void, SequenceReadError> restore_all(const CodeMap& codes, MmcifReadState& s) {
  const MmcifPlaceholderCode* unfit = nullptr;
  for (auto& c : s.connections) {
    restore(c.partner1.residue.name, codes, unfit);
    restore(c.partner2.residue.name, codes, unfit);
  }
  for (auto& c : s.cispeps) {
    restore(c.partner_c.residue.name, codes, unfit);
    restore(c.partner_n.residue.name, codes, unfit);
  }
  for (auto& h : s.helices) {
    restore(h.start.residue.name, codes, unfit);
    restore(h.end.residue.name, codes, unfit);
  }
  for (auto& sheet : s.sheets) {
    for (auto& st : sheet.strands) {
      for (AtomAddress* a : {&st.start, &st.end, &st.hbond_atom2, &st.hbond_atom1}) {
        restore(a->residue.name, codes, unfit);
      }
    }
  }
  for (auto& m : s.mod_residues) restore(m.res_id.name, codes, unfit);
  for (auto& e : s.entities) {
    for (auto& entry : e.full_sequence) BV_TRY(restore_sequence(entry, codes));
  }
  for (auto& model : s.sites.models) {
    for (auto& chain : model.chains) {
      for (auto& residue : chain.residues) restore(residue.address.name, codes, unfit);
    }
  }
  // This code has failed checked_code before; the second call produces the error to return.
  if (unfit != nullptr) return checked_code(unfit->three_letter_code);
  return {};
}

}  // namespace

std::expected<void, EntityReadError> read_sifts_xref(const cif::Block& block,
                                                     std::vector<MmcifStagedEntity>& entities,
                                                     std::vector<MmcifStagedModel>& models) {
  // The tag order sets the column numbers used in apply_sifts: 0 is entity_id, 4 is observed, 7 is
  // unp_acc.
  const CifTagTable t = BV_TRY_MAP(
      cif::find_values(block, "_pdbx_sifts_xref_db.",
                       {"entity_id", "asym_id", "seq_id_ordinal", "seq_id", "observed", "unp_res", "unp_num",
                        "unp_acc"}),
      [](CifReadError e) { return EntityReadError::Cif{std::move(e)}; });
  if (t.row_count() == 0) return {};
  for (auto& model : models) BV_TRY(apply_sifts(t, entities, model));
  return {};
}

std::expected<std::vector<MmcifPlaceholderCode>, CifReadError> read_chem_comp_codes(const cif::Block& block) {
  const CifTagTable t = BV_TRY(cif::find_values(block, "_chem_comp.", {"id", "three_letter_code"}));
  std::vector<MmcifPlaceholderCode> codes;
  for (size_t row = 0; row < t.row_count(); ++row) {
    std::string id = unquoted_value(t, row, 0), code = unquoted_value(t, row, 1);
    // Leaving out codes that start with "~" upholds what CodeMap relies on, and leaving out empty
    // codes keeps a name from being erased.
    if (id.empty() || id[0] != '~' || code.empty() || code[0] == '~' || code[0] == '\0') continue;
    codes.push_back(MmcifPlaceholderCode{std::move(code), std::move(id)});
  }
  return codes;
}

std::expected<void, SequenceReadError> restore_entity_sequences(const std::vector<MmcifPlaceholderCode>& codes,
                                                                MmcifReadState& state) {
  if (codes.empty()) return {};
  CodeMap map;
  // The map points into codes, which must not change before restore_all returns. try_emplace
  // leaves an existing key alone; plain assignment would let the last pair of an id win.
  for (const auto& code : codes) map.try_emplace(code.id, &code);
  return restore_all(map, state);
}

}  // namespace brevantis::bio::mmcif
