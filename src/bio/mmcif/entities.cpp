/*
 * Builds the staged entities of a block in four passes over one vector. read_entity_rows creates
 * the entities, and the later passes find them by id to attach sequences, database references and
 * subchains, so it has to run first. Rows that name an unknown entity are skipped, whereas an
 * unreadable number or a reference alignment without its parent row fails the whole read. The
 * staged models are consulted just for subchains, and then only if the block has no rows that
 * assign them.
 */
#include "bio/mmcif/entities.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "bio/mmcif/rows.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmcif {
namespace {

// The match is exact and case-sensitive. Unknown also covers a missing type, which
// read_entity_rows may still resolve from the polymer table.
EntityKind entity_kind_of(std::string_view type) {
  if (type == "polymer") return EntityKind::Polymer;
  if (type == "non-polymer") return EntityKind::NonPolymer;
  if (type == "branched") return EntityKind::Branched;
  if (type == "water") return EntityKind::Water;
  return EntityKind::Unknown;
}

// Unlisted text gives Unknown, which is distinct from Other, the kind for files that literally say
// "other".
PolymerKind polymer_kind_of(std::string_view type) {
  static constexpr std::pair<std::string_view, PolymerKind> kKinds[] = {
      {"polypeptide(L)", PolymerKind::PeptideL},
      {"polypeptide(D)", PolymerKind::PeptideD},
      {"polydeoxyribonucleotide", PolymerKind::Dna},
      {"polyribonucleotide", PolymerKind::Rna},
      {"polydeoxyribonucleotide/polyribonucleotide hybrid", PolymerKind::DnaRnaHybrid},
      {"polysaccharide(D)", PolymerKind::SaccharideD},
      {"polysaccharide(L)", PolymerKind::SaccharideL},
      {"peptide nucleic acid", PolymerKind::Pna},
      {"cyclic-pseudo-peptide", PolymerKind::CyclicPseudoPeptide},
      {"other", PolymerKind::Other},
  };
  for (const auto& [text, kind] : kKinds) {
    if (text == type) return kind;
  }
  return PolymerKind::Unknown;
}

SiftsReadError cif_error(CifReadError e) { return SiftsReadError::Cif{std::move(e)}; }

std::expected<std::vector<MmcifStagedEntity>, SiftsReadError> read_entity_rows(const cif::Block& block) {
  const CifTagTable poly = BV_TRY_MAP(cif::find_values(block, "_entity_poly.", {"entity_id", "type"}), cif_error);
  const CifTagTable entity = BV_TRY_MAP(cif::find_values(block, "_entity.", {"id", "?type"}), cif_error);
  std::vector<MmcifStagedEntity> entities;
  for (size_t row = 0; row < entity.row_count(); ++row) {
    MmcifStagedEntity e;
    e.id = unquoted_value(entity, row, 0);
    e.kind = entity_kind_of(unquoted_value(entity, row, 1));
    if (poly.row_count() > 0) {
      // An entity absent from the polymer table is normal, so a failed search is ignored here and
      // the polymer kind keeps its default.
      if (auto found = poly.find_row(e.id)) {
        e.polymer_kind = polymer_kind_of(unquoted_value(poly, *found, 1));
        // Being listed as a polymer settles an undecided kind, but does not override a stated one:
        // an entity marked "branched" stays Branched.
        if (e.kind == EntityKind::Unknown) e.kind = EntityKind::Polymer;
      }
    }
    entities.push_back(std::move(e));
  }
  return entities;
}

// Fills each sequence by its one-based number, with alternatives at one position joined by commas.
// Rows 1 ALA, 2 GLY, 2 SER, 3 VAL give "ALA", "GLY,SER", "VAL".
std::expected<void, SiftsReadError> read_full_sequences(const cif::Block& block,
                                                        std::vector<MmcifStagedEntity>& entities) {
  const CifTagTable seq =
      BV_TRY_MAP(cif::find_values(block, "_entity_poly_seq.", {"entity_id", "num", "mon_id"}), cif_error);
  for (size_t row = 0; row < seq.row_count(); ++row) {
    MmcifStagedEntity* e = find_entity(entities, unquoted_value(seq, row, 0));
    if (!e) continue;
    const auto num = BV_TRY_MAP(optional_int(seq, row, 1), cif_error);
    if (!num) continue;
    // Widened before subtracting, because the smallest 32-bit number minus one would overflow.
    const int64_t p = int64_t{*num} - 1;
    const auto n = static_cast<int64_t>(e->full_sequence.size());
    // Only the next free position extends the sequence. A number below 1, or one that would leave
    // a gap, such as 5 when three residues are held, matches neither branch and its row is
    // dropped.
    if (p == n) {
      e->full_sequence.push_back(unquoted_value(seq, row, 2));
    } else if (p >= 0 && p < n) {
      e->full_sequence[static_cast<size_t>(p)] += "," + unquoted_value(seq, row, 2);
    }
  }
  return {};
}

// Both columns are optional in the lookup. No number column means no author numbering and gives an
// empty result, but a number that is present and does not parse is an error.
std::expected<std::optional<PdbSeqId>, SiftsReadError> reference_end(const CifTagTable& t, size_t row,
                                                                      size_t number, size_t ins) {
  if (number >= t.columns.size() || !t.columns[number].first) return std::nullopt;
  std::optional<std::string> code;
  if (t.columns[ins].first) code = raw_value(t, row, ins);
  auto seq = parse_sequence_id(unquoted_value(t, row, number), code);
  if (!seq) return std::unexpected(SiftsReadError::SequenceId{std::move(seq).error()});
  return *seq;
}

std::expected<void, SiftsReadError> read_references(const cif::Block& block,
                                                    std::vector<MmcifStagedEntity>& entities) {
  const CifTagTable ref = BV_TRY_MAP(cif::find_values(block, "_struct_ref.",
                                                      {"id", "entity_id", "db_name", "db_code",
                                                       "?pdbx_db_accession", "?pdbx_db_isoform"}),
                                     cif_error);
  const CifTagTable seq = BV_TRY_MAP(
      cif::find_values(block, "_struct_ref_seq.",
                       {"ref_id", "seq_align_beg", "seq_align_end", "db_align_beg", "db_align_end",
                        "?pdbx_auth_seq_align_beg", "?pdbx_seq_align_beg_ins_code", "?pdbx_auth_seq_align_end",
                        "?pdbx_seq_align_end_ins_code"}),
      cif_error);
  // Alignment rows may repeat, so a row counts as new only if its reference id and four alignment
  // bounds differ from those seen. The author numbering is not part of the key: of two rows
  // differing only there, the first is kept.
  std::set<std::string> seen;
  for (size_t row = 0; row < seq.row_count(); ++row) {
    std::string key = raw_value(seq, row, 0);
    // The tab separates the cells, so that "1" followed by "12" and "11" followed by "2" give
    // different keys.
    for (size_t k = 1; k < 5; ++k) key += "\t" + raw_value(seq, row, k);
    if (!seen.insert(key).second) continue;
    // Unlike an unknown entity, a reference id without a row in the parent table ends the read
    // with an error.
    const size_t ref_row = BV_TRY_MAP(ref.find_row(unquoted_value(seq, row, 0)), cif_error);
    MmcifStagedEntity* e = find_entity(entities, unquoted_value(ref, ref_row, 1));
    if (!e) continue;
    BioEntityDbRef db;
    db.db_name = unquoted_value(ref, ref_row, 2);
    db.id_code = unquoted_value(ref, ref_row, 3);
    db.accession_code = unquoted_value(ref, ref_row, 4);
    db.isoform = unquoted_value(ref, ref_row, 5);
    std::optional<int32_t>* label_ends[2] = {&db.label_seq_begin, &db.label_seq_end};
    // Columns 1 and 2 are the ends in the entity sequence and may stay empty. Columns 3 and 4 are
    // the ends in the database sequence, set only when they hold a number and without an insertion
    // code.
    for (size_t k = 0; k < 4; ++k) {
      const auto v = BV_TRY_MAP(optional_int(seq, row, k + 1), cif_error);
      if (k < 2) {
        *label_ends[k] = v;
      } else if (v) {
        (k == 2 ? db.db_begin : db.db_end) = PdbSeqId{*v, std::nullopt};
      }
    }
    db.seq_begin = BV_TRY(reference_end(seq, row, 5, 6));
    db.seq_end = BV_TRY(reference_end(seq, row, 7, 8));
    e->dbrefs.push_back(std::move(db));
  }
  return {};
}

std::expected<void, SiftsReadError> read_subchains(const cif::Block& block, const std::vector<MmcifStagedModel>& models,
                                                   std::vector<MmcifStagedEntity>& entities) {
  const CifTagTable asym = BV_TRY_MAP(cif::find_values(block, "_struct_asym.", {"id", "entity_id"}), cif_error);
  // An explicit table takes precedence over the atoms, even if none of its rows names a known
  // entity.
  if (asym.row_count() > 0) {
    for (size_t row = 0; row < asym.row_count(); ++row) {
      if (MmcifStagedEntity* e = find_entity(entities, unquoted_value(asym, row, 1))) {
        e->subchains.push_back(unquoted_value(asym, row, 0));
      }
    }
    return {};
  }
  if (models.empty()) return {};
  for (const MmcifStagedChain& chain : models.front().chains) {
    // Points at the subchain id of the current run of residues and starts afresh in each chain, so
    // a run is handled once, at its first residue.
    const std::string* run = nullptr;
    for (const MmcifStagedResidue& residue : chain.residues) {
      // Static because run keeps its address across loop iterations; a local string would be gone
      // by the next comparison.
      static const std::string kEmpty;
      const std::string& subchain = residue.source.subchain_id ? *residue.source.subchain_id : kEmpty;
      if (run && *run == subchain) continue;
      // Moved before the entity checks, so the first residue decides for its run: if it has no
      // entity id, the rest of the run is passed over too.
      run = &subchain;
      if (!residue.source.label_entity_id) continue;
      MmcifStagedEntity* e = find_entity(entities, *residue.source.label_entity_id);
      // The same subchain can come back after another run, for example A, B, A, and must be listed
      // once.
      if (e && std::find(e->subchains.begin(), e->subchains.end(), subchain) == e->subchains.end()) {
        e->subchains.push_back(subchain);
      }
    }
  }
  return {};
}

}  // namespace

std::expected<std::vector<MmcifStagedEntity>, SiftsReadError> read_entities(
    const cif::Block& block, const std::vector<MmcifStagedModel>& models) {
  std::vector<MmcifStagedEntity> entities = BV_TRY(read_entity_rows(block));
  BV_TRY(read_full_sequences(block, entities));
  BV_TRY(read_references(block, entities));
  BV_TRY(read_subchains(block, models, entities));
  return entities;
}

}  // namespace brevantis::bio::mmcif
