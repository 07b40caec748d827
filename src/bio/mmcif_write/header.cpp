/*
 * Fills the first part of the data block, from the block name and entry identifier to the
 * reflection shells, then calls the refinement and title writers. The function at the end runs the
 * helpers in a fixed order, guarded by flags of the params, and the first error ends the run with
 * the categories added so far still in the block. It quotes the entry identifier once and passes
 * it down, so the helpers put it in their cells as it is. A single map from subchain to strand
 * name is built before the polymer and reference categories and serves both. The loop helpers
 * collect whole rows first and hand them over in one call, so the cells of a row must keep the
 * order of the tags.
 */
#include <cmath>
#include <set>

#include "bio/mmcif_write/block.hpp"
#include "bio/mmcif_write/categories.hpp"
#include "bio/mmcif_write/values.hpp"
#include "bio/selection_residue_span.hpp"
#include "bio/residue.hpp"
#include "bio/spacegroup.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

using Error = BioMmcifWriteError;
using Rows = std::vector<std::vector<std::string>>;

// The name follows "data_" with no quoting, so it is kept only if every byte lies in 0x21 to 0x7E,
// which is printable ASCII without the space. "1ABC" stays as it is; "my model" holds 0x20 and
// becomes "model", as does an empty name.
std::string block_name(const std::string& name) {
  if (name.empty()) return "model";
  for (char c : name) {
    // As an unsigned byte, each part of a multi-byte UTF-8 character is 0x80 or more and so fails
    // the upper bound.
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x21 || b > 0x7E) return "model";
  }
  return name;
}

// The texts hold no spaces, so write_entities puts them in its rows without quoting. A new kind
// must keep to that or be quoted there.
std::string_view entity_type(EntityKind kind) {
  switch (kind) {
    case EntityKind::Polymer:
      return "polymer";
    case EntityKind::NonPolymer:
      return "non-polymer";
    case EntityKind::Branched:
      return "branched";
    case EntityKind::Water:
      return "water";
    // Unknown leaves the switch for the "?" below. With no default label, a compiler that checks
    // switches can point out an enumerator that has no case.
    case EntityKind::Unknown:
      break;
  }
  return "?";
}

struct PolymerType {
  // Already in CIF form: the names with spaces carry their own single quotes, because
  // write_entity_poly puts this text in the row without quoting it.
  std::string_view text;
  ResidueInfoKind letters;  // the monomer kind whose one-letter codes the sequence shows
};

PolymerType polymer_type(PolymerKind kind) {
  using K = ResidueInfoKind;
  switch (kind) {
    case PolymerKind::PeptideL:
      return {"polypeptide(L)", K::AA};
    case PolymerKind::PeptideD:
      return {"polypeptide(D)", K::AA};
    case PolymerKind::Dna:
      return {"polydeoxyribonucleotide", K::DNA};
    case PolymerKind::Rna:
      return {"polyribonucleotide", K::RNA};
    // A hybrid takes its letters from the RNA monomers, so one_letter_sequence writes a DNA
    // monomer in it by name, in parentheses.
    case PolymerKind::DnaRnaHybrid:
      return {"'polydeoxyribonucleotide/polyribonucleotide hybrid'", K::RNA};
    case PolymerKind::SaccharideD:
      return {"polysaccharide(D)", K::AA};
    case PolymerKind::SaccharideL:
      return {"polysaccharide(L)", K::AA};
    case PolymerKind::Pna:
      return {"'peptide nucleic acid'", K::AA};
    case PolymerKind::CyclicPseudoPeptide:
      return {"cyclic-pseudo-peptide", K::AA};
    case PolymerKind::Other:
      return {"other", K::AA};
    case PolymerKind::Unknown:
      break;
  }
  // The caller skips Unknown before it asks for the type, so this empty text does not reach a
  // cell.
  return {"", K::UNKNOWN};
}

// Uses one name for each position, the first of its list, so alternatives at a position do not
// lengthen the sequence. A monomer of the wanted kind with an upper-case code adds that letter;
// the rest add their full name in parentheses, so "A", a monomer XYZ of another kind and "G" give
// "A(XYZ)G".
std::string one_letter_sequence(const BioEntityRow& entity, ResidueInfoKind letters) {
  std::string out;
  for (const std::string& position : entity.full_sequence) {
    const std::string_view name = first_list_item(position);
    const ResidueInfo& info = find_residue_info(name);
    // 0x20 is the ASCII case bit: 'A' (0x41) has it clear, while 'a' (0x61) and a space (0x20)
    // have it set. A lower-case or blank code therefore sends the monomer to the parentheses.
    if (info.kind == letters && (static_cast<uint8_t>(info.one_letter_code) & 0x20) == 0) {
      out.push_back(info.one_letter_code);
    } else {
      out += "(";
      out += name;
      out += ")";
    }
  }
  return out;
}

// The reader takes an unknown angle ("?") as NaN, so NaN angles are written
// as "?"; an edge it cannot read back is an error.
WriteResult write_cell(const BioStructure& s, cif::Block& block, const std::string& entry_id) {
  // The category is written even without a crystal, from the values of a default-constructed cell.
  const BioCrystalCell cell = s.crystal() ? s.crystal()->cell : BioCrystalCell{};
  set_pair(block, "_cell", "_cell.entry_id", entry_id);
  for (const auto& [tag, value] : {std::pair{"_cell.length_a", cell.a}, std::pair{"_cell.length_b", cell.b},
                                   std::pair{"_cell.length_c", cell.c}}) {
    auto text = finite_real(value, tag);
    if (!text) return std::unexpected(std::move(text).error());
    set_pair(block, "_cell", tag, std::move(*text));
  }
  for (const auto& [tag, value] : {std::pair{"_cell.angle_alpha", cell.alpha},
                                   std::pair{"_cell.angle_beta", cell.beta},
                                   std::pair{"_cell.angle_gamma", cell.gamma}}) {
    auto text = std::isnan(value) ? std::expected<std::string, Error>("?") : finite_real(value, tag);
    if (!text) return std::unexpected(std::move(text).error());
    set_pair(block, "_cell", tag, std::move(*text));
  }
  // An absent Z value leaves the pair out altogether, unlike an unknown angle, which keeps its tag
  // with "?".
  if (s.crystal() && s.crystal()->z_pdb)
    set_pair(block, "_cell", "_cell.Z_PDB", as_stored(*s.crystal()->z_pdb));
  return {};
}

// The name pair is written in every case, from an empty string when there is no crystal or no
// name. The table number is added only if the lookup finds a group for the crystal; otherwise its
// pair is left out.
void write_symmetry(const BioStructure& s, cif::Block& block, const std::string& entry_id) {
  const auto& crystal = s.crystal();
  set_pair(block, "_symmetry", "_symmetry.entry_id", entry_id);
  set_pair(block, "_symmetry", "_symmetry.space_group_name_H-M",
           quoted(crystal && crystal->space_group_hm ? *crystal->space_group_hm : std::string()));
  if (!crystal) return;
  if (const auto* group = spacegroup::find_space_group(*crystal))
    set_pair(block, "_symmetry", "_symmetry.Int_Tables_number", int_text(group->number));
}

// Every entity gets a row, also one of unknown kind, so that the identifiers used by the polymer
// and reference categories can be found here.
WriteResult write_entities(const BioStructure& s, cif::Block& block) {
  Rows rows;
  for (const BioEntityRow& e : s.entities())
    rows.push_back({quoted(e.source_entity_id), std::string(entity_type(e.kind))});
  return cif_result(write_loop(block, "_entity", {"id", "type"}, std::move(rows)));
}

// The strand names come from looking up each subchain of the entity in `strands`, which covers the
// first model only. A subchain that is not there is passed over, and two subchains with the same
// strand name list it twice.
WriteResult write_entity_poly(const BioStructure& s, cif::Block& block,
                              const std::map<std::string, std::string>& strands) {
  Rows rows;
  for (const BioEntityRow& e : s.entities()) {
    // polymer_type has no text for an Unknown polymer, so such an entity appears in `_entity` but
    // gets no row here.
    if (e.kind != EntityKind::Polymer || e.polymer_kind == PolymerKind::Unknown) continue;
    const PolymerType type = polymer_type(e.polymer_kind);
    std::vector<std::string> chains;
    for (const std::string& sub : e.subchains) {
      if (auto it = strands.find(sub); it != strands.end()) chains.push_back(it->second);
    }
    rows.push_back({quoted(e.source_entity_id), std::string(type.text), quoted_or_unknown(joined(chains)),
                    quoted_or_unknown(one_letter_sequence(e, type.letters))});
  }
  return cif_result(write_loop(block, "_entity_poly",
                               {"entity_id", "type", "pdbx_strand_id", "pdbx_seq_one_letter_code"},
                               std::move(rows)));
}

// The residues of model 0 that carry the subchain: from the first one, while
// the same chain goes on with it.
std::expected<std::vector<const BioResidueRow*>, Error> subchain_run(const BioStructure& s,
                                                                     std::string_view sub) {
  std::vector<const BioResidueRow*> run;
  auto chains = model_chains(s, 0);
  if (!chains) return std::unexpected(std::move(chains).error());
  for (const BioChainRow& chain : *chains) {
    auto residues = chain_residues(s, chain);
    if (!residues) return std::unexpected(std::move(residues).error());
    for (const BioResidueRow& r : *residues) {
      const bool carries = r.source.subchain_id && *r.source.subchain_id == sub;
      if (carries) {
        // The run holds pointers into the structure's residue table, so it is valid only while the
        // structure lives and its residues stay in place.
        run.push_back(&r);
      } else if (!run.empty()) {
        // The first residue without the subchain closes the run: with subchains A, A, B, A in one
        // chain, only the first two residues are returned.
        return run;
      }
    }
    // The run ends with its chain, even if the next chain begins with the same subchain.
    if (!run.empty()) return run;
  }
  // Reached with an empty run when no residue carries the subchain. That is not an error;
  // write_struct_ref then leaves the label range unset.
  return run;
}

// The polymer residues of the first model-0 chain named `strand`, from its
// first polymer residue while they keep its subchain.
std::expected<std::vector<const BioResidueRow*>, Error> strand_polymer_run(const BioStructure& s,
                                                                           std::string_view strand) {
  std::vector<const BioResidueRow*> run;
  auto chains = model_chains(s, 0);
  if (!chains) return std::unexpected(std::move(chains).error());
  for (const BioChainRow& chain : *chains) {
    if (chain_auth_text(chain) != strand) continue;
    auto residues = chain_residues(s, chain);
    if (!residues) return std::unexpected(std::move(residues).error());
    for (const BioResidueRow& r : *residues) {
      // Residues that are not polymer are skipped ahead of the run but end it once it has begun,
      // so waters or ligands listed after the polymer stay out.
      if (r.entity_kind != EntityKind::Polymer) {
        if (!run.empty()) break;
        continue;
      }
      // This compares optionals, so residues that both lack a subchain count as having the same
      // one.
      if (!run.empty() && r.source.subchain_id != run.front()->source.subchain_id) break;
      run.push_back(&r);
    }
    // Only the first chain with the name is used, even if it gave no polymer residues; a later
    // chain of the same name is not tried.
    return run;
  }
  return run;
}

std::string seq_num_or(const std::optional<PdbSeqId>& seq) { return seq ? int_text(seq->seq_num) : "?"; }
// A blank insertion code is how PDB records say there is none, so ' ' and an absent code both give
// "?".
std::string ins_or(const std::optional<PdbSeqId>& seq) {
  return seq && seq->ins_code && *seq->ins_code != ' ' ? char_text(*seq->ins_code) : "?";
}

// Writes one `_struct_ref` row for each database reference and one `_struct_ref_seq` row for each
// pair of a reference and a subchain with a known strand. An entity with one reference and two
// such subchains, coming first, gives reference 1 and alignments 1 and 2, both pointing to
// reference 1. Ranges missing from the reference are worked out from the residues of the first
// model.
WriteResult write_struct_ref(const BioStructure& s, cif::Block& block,
                             const std::map<std::string, std::string>& strands, const std::string& entry_id) {
  Rows refs, seqs;
  size_t ref_number = 0;
  for (const BioEntityRow& e : s.entities()) {
    for (const BioEntityDbRef& ref : e.dbrefs) {
      // Counts across all entities and before the subchain loop, so a reference keeps its number
      // and its row even if none of its subchains has a strand. The alignment rows repeat the
      // number as their ref_id.
      ++ref_number;
      refs.push_back({int_text(static_cast<int64_t>(ref_number)), quoted(e.source_entity_id),
                      quoted_or_dot(ref.db_name), quoted_or_dot(ref.id_code),
                      quoted_or_unknown(ref.accession_code), quoted_or_unknown(ref.isoform)});
      for (const std::string& sub : e.subchains) {
        auto strand = strands.find(sub);
        if (strand == strands.end()) continue;
        std::optional<int32_t> label_begin = ref.label_seq_begin,
                               label_end = ref.label_seq_end;
        // A stored label range counts only when both ends are there. With a begin of 5 and no end,
        // the 5 is dropped and both ends are looked up from the author numbers, so the two ends do
        // not come from different sources.
        if (!label_begin || !label_end) {
          // Clears the end that may be set, so that an empty run leaves both ends unset and not
          // just one.
          label_begin = label_end = std::nullopt;
          auto run = subchain_run(s, sub);
          if (!run) return std::unexpected(std::move(run).error());
          if (!run->empty()) {
            auto b = auth_seq_id_to_label<const BioResidueRow*>(*run, ref.seq_begin);
            if (!b) return std::unexpected(structure_error(std::move(b).error()));
            auto en = auth_seq_id_to_label<const BioResidueRow*>(*run, ref.seq_end);
            if (!en) return std::unexpected(structure_error(std::move(en).error()));
            label_begin = *b;
            label_end = *en;
          }
        }
        std::optional<PdbSeqId> auth_begin = ref.seq_begin, auth_end = ref.seq_end;
        // The same rule in the other direction: a missing author range is looked up from label
        // numbers, here among the polymer residues of the chain found by its author name and not
        // by subchain. The lookup starts from the label numbers stored in the reference, not from
        // the ones worked out above.
        if (!auth_begin || !auth_end) {
          auth_begin = auth_end = std::nullopt;
          auto run = strand_polymer_run(s, strand->second);
          if (!run) return std::unexpected(std::move(run).error());
          if (!run->empty()) {
            auto b = label_seq_id_to_auth<const BioResidueRow*>(*run, ref.label_seq_begin);
            if (!b) return std::unexpected(structure_error(std::move(b).error()));
            auto en = label_seq_id_to_auth<const BioResidueRow*>(*run, ref.label_seq_end);
            if (!en) return std::unexpected(structure_error(std::move(en).error()));
            auth_begin = *b;
            auth_end = *en;
          }
        }
        // The number is taken before the row is added, so alignments count from 1 and run on over
        // references and entities.
        seqs.push_back({int_text(static_cast<int64_t>(seqs.size() + 1)),
                        int_text(static_cast<int64_t>(ref_number)), as_stored(strand->second), entry_id,
                        int_or(label_begin), int_or(label_end), quoted_or_unknown(ref.accession_code),
                        seq_num_or(ref.db_begin), seq_num_or(ref.db_end), seq_num_or(auth_begin),
                        ins_or(auth_begin), seq_num_or(auth_end), ins_or(auth_end)});
      }
    }
  }
  if (auto r = cif_result(
          write_loop(block, "_struct_ref",
                     {"id", "entity_id", "db_name", "db_code", "pdbx_db_accession", "pdbx_db_isoform"},
                     std::move(refs)));
      !r) {
    return r;
  }
  return cif_result(write_loop(
      block, "_struct_ref_seq",
      {"align_id", "ref_id", "pdbx_strand_id", "pdbx_PDB_id_code", "seq_align_beg", "seq_align_end",
       "pdbx_db_accession", "db_align_beg", "db_align_end", "pdbx_auth_seq_align_beg",
       "pdbx_seq_align_beg_ins_code", "pdbx_auth_seq_align_end", "pdbx_seq_align_end_ins_code"},
      std::move(seqs)));
}

// The set removes duplicates and puts the names in byte order, so the loop does not depend on the
// order of the residues. Residues of all models count, and the sequences add monomers that have no
// residue in the model.
WriteResult write_chem_comp(const BioStructure& s, cif::Block& block) {
  std::set<std::string> names;
  for (const BioResidueRow& r : s.residues()) names.insert(r.name.as_str(s.input_format()));
  for (const BioEntityRow& e : s.entities()) {
    // Only the first name of a position is added; an alternative gets a row only if it occurs as a
    // residue or is the first name elsewhere.
    for (const std::string& position : e.full_sequence) names.insert(std::string(first_list_item(position)));
  }
  Rows rows;
  // "." is the CIF mark for a value that does not apply; the type column is the same for every
  // monomer.
  for (const std::string& name : names) rows.push_back({quoted(name), "."});
  return cif_result(write_loop(block, "_chem_comp", {"id", "type"}, std::move(rows)));
}

// Takes the methods from the experiment records if there are any, and otherwise from the stored
// `_exptl.method` text, which brings no crystal counts and so gives a loop without that column.
// The crystal loops follow in either case.
WriteResult write_exptl(const BioStructure& s, cif::Block& block, const std::string& entry_id) {
  const BioMetadata& m = s.metadata();
  const auto& info = s.source_state().info;
  if (!m.experiments.empty()) {
    Rows rows;
    for (const BioExperimentInfo& x : m.experiments) {
      // A negative number of crystals stands for an unknown one and is written as "?"; 0 is
      // written as a number.
      rows.push_back(
          {entry_id, quoted(x.method), x.number_of_crystals >= 0 ? int_text(x.number_of_crystals) : "?"});
    }
    if (auto r = cif_result(
            write_loop(block, "_exptl", {"entry_id", "method", "crystals_number"}, std::move(rows)));
        !r)
      return r;
  } else if (auto method = info.find("_exptl.method"); method != info.end()) {
    Rows rows;
    std::string_view rest = method->second;
    // Splits the text at "; ", so "X-RAY DIFFRACTION; NEUTRON DIFFRACTION" gives two rows. The row
    // is added before the test for the end, so a text without a separator, even an empty one,
    // still gives one row.
    for (;;) {
      const size_t cut = rest.find("; ");
      rows.push_back({entry_id, quoted(rest.substr(0, cut))});
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 2);
    }
    if (auto r = cif_result(write_loop(block, "_exptl", {"entry_id", "method"}, std::move(rows))); !r)
      return r;
  }
  if (m.crystals.empty()) return {};
  Rows crystals, grow;
  bool any_grow = false;
  for (const BioExperimentalCrystalInfo& c : m.crystals) {
    crystals.push_back({as_stored(c.id), quoted_or_unknown(c.description)});
    grow.push_back({as_stored(c.id), real_or(c.ph), quoted_or_unknown(c.ph_range)});
    // NaN marks an unset pH. One crystal with a pH or a range is enough for the growth loop, which
    // then has a row for every crystal, also those without either.
    any_grow = any_grow || !c.ph_range.empty() || !std::isnan(c.ph);
  }
  if (auto r = cif_result(write_loop(block, "_exptl_crystal", {"id", "description"}, std::move(crystals)));
      !r)
    return r;
  if (!any_grow) return {};
  return cif_result(
      write_loop(block, "_exptl_crystal_grow", {"crystal_id", "pH", "pdbx_pH_range"}, std::move(grow)));
}

// Fills four loops side by side, one row in each for every diffraction set, tied together by the
// same identifier. They are therefore all empty or all filled, and the one test of `diffrn` below
// stands for the four.
WriteResult write_diffrn(const BioStructure& s, cif::Block& block) {
  Rows diffrn, detector, radiation, source;
  for (const BioExperimentalCrystalInfo& c : s.metadata().crystals) {
    for (const BioDiffractionInfo& d : c.diffractions) {
      const std::string id = as_stored(d.id);
      diffrn.push_back({id, as_stored(c.id), real_or(d.temperature)});
      detector.push_back({id, quoted_or_unknown(d.collection_date), quoted_or_unknown(d.detector),
                          quoted_or_unknown(d.detector_make), quoted_or_unknown(d.optics)});
      // A zero character means that the choice between monochromatic and Laue was not set.
      radiation.push_back({id, quoted_or_unknown(d.scattering_type),
                           d.mono_or_laue == 0 ? "?" : char_text(d.mono_or_laue),
                           quoted_or_unknown(d.monochromator)});
      source.push_back({id, quoted_or_unknown(d.source), quoted_or_unknown(d.source_type),
                        quoted_or_unknown(d.synchrotron), quoted_or_unknown(d.beamline),
                        quoted_or_unknown(d.wavelengths)});
    }
  }
  if (diffrn.empty()) return {};
  if (auto r =
          cif_result(write_loop(block, "_diffrn", {"id", "crystal_id", "ambient_temp"}, std::move(diffrn)));
      !r)
    return r;
  if (auto r = cif_result(write_loop(block, "_diffrn_detector",
                                     {"diffrn_id", "pdbx_collection_date", "detector", "type", "details"},
                                     std::move(detector)));
      !r) {
    return r;
  }
  if (auto r = cif_result(
          write_loop(block, "_diffrn_radiation",
                     {"diffrn_id", "pdbx_scattering_type", "pdbx_monochromatic_or_laue_m_l", "monochromator"},
                     std::move(radiation)));
      !r) {
    return r;
  }
  return cif_result(write_loop(block, "_diffrn_source",
                               {"diffrn_id", "source", "type", "pdbx_synchrotron_site",
                                "pdbx_synchrotron_beamline", "pdbx_wavelength_list"},
                               std::move(source)));
}

// Adds seven cells whose order must match the last seven tags of both `_reflns` and
// `_reflns_shell`. A value added here needs a tag at the same place in both lists.
void append_reflections(std::vector<std::string>& row, const BioReflectionsInfo& r) {
  for (double v : {r.resolution_high, r.resolution_low, r.completeness, r.redundancy, r.r_merge, r.r_sym,
                   r.mean_i_over_sigma}) {
    row.push_back(real_or(v));
  }
}

// Writes one `_reflns` row for each experiment and gathers the shells of all of them in a second
// loop, which is left out if there are none.
WriteResult write_reflns(const BioStructure& s, cif::Block& block, const std::string& entry_id) {
  const auto& experiments = s.metadata().experiments;
  if (experiments.empty()) return {};
  Rows reflns, shells;
  for (size_t i = 0; i < experiments.size(); ++i) {
    const BioExperimentInfo& x = experiments[i];
    // Worked out once per experiment, since its shells repeat the same diffraction identifiers.
    const std::string ids = quoted_or_dot(joined(x.diffraction_ids));
    std::vector<std::string> row{entry_id, int_text(static_cast<int64_t>(i + 1)), ids,
                                 x.unique_reflections >= 0 ? int_text(x.unique_reflections) : "?"};
    append_reflections(row, x.reflections);
    reflns.push_back(std::move(row));
    for (const BioReflectionsInfo& shell : x.shells) {
      // Shells are numbered in one run over all experiments: if the first has 10 shells, the
      // second starts at 11.
      std::vector<std::string> srow{int_text(static_cast<int64_t>(shells.size() + 1)), ids};
      append_reflections(srow, shell);
      shells.push_back(std::move(srow));
    }
  }
  if (auto r = cif_result(
          write_loop(block, "_reflns",
                     {"entry_id", "pdbx_ordinal", "pdbx_diffrn_id", "number_obs", "d_resolution_high",
                      "d_resolution_low", "percent_possible_obs", "pdbx_redundancy", "pdbx_Rmerge_I_obs",
                      "pdbx_Rsym_value", "pdbx_netI_over_sigmaI"},
                     std::move(reflns)));
      !r) {
    return r;
  }
  if (shells.empty()) return {};
  return cif_result(
      write_loop(block, "_reflns_shell",
                 {"pdbx_ordinal", "pdbx_diffrn_id", "d_res_high", "d_res_low", "percent_possible_all",
                  "pdbx_redundancy", "Rmerge_I_obs", "pdbx_Rsym_value", "meanI_over_sigI_obs"},
                 std::move(shells)));
}

}  // namespace

std::expected<std::string, BioMmcifWriteError> write_header_categories(const BioStructure& s,
                                                                       cif::Block& block,
                                                                       const BioMmcifWriteParams& params) {
  // This must come first, because the entry identifier below falls back on the block name.
  if (params.block_name) block.name = block_name(s.name());
  const auto& info = s.source_state().info;
  auto entry = info.find("_entry.id");
  // Needed even when `_entry` itself is switched off, since later categories and the caller use
  // it. It is quoted here and must not be quoted again.
  const std::string entry_id = quoted(entry != info.end() ? entry->second : block.name);
  if (params.entry) set_pair(block, "", "_entry.id", entry_id);
  if (params.database_status) {
    const std::string key = "_pdbx_database_status.recvd_initial_deposition_date";
    // The key in the stored info is also the tag to write. Without a date the whole category is
    // left out, its entry_id included.
    if (auto date = info.find(key); date != info.end() && !date->second.empty()) {
      set_pair(block, "_pdbx_database_status", "_pdbx_database_status.entry_id", entry_id);
      set_pair(block, "_pdbx_database_status", key, as_stored(date->second));
    }
  }
  if (params.author && !s.metadata().authors.empty()) {
    Rows rows;
    for (const std::string& name : s.metadata().authors)
      rows.push_back({int_text(static_cast<int64_t>(rows.size() + 1)), quoted(name)});
    if (auto r = cif_result(write_loop(block, "_audit_author", {"pdbx_ordinal", "name"}, std::move(rows)));
        !r)
      return std::unexpected(r.error());
  }
  if (params.cell) {
    if (auto r = write_cell(s, block, entry_id); !r) return std::unexpected(r.error());
  }
  if (params.symmetry) write_symmetry(s, block, entry_id);
  if (params.entity) {
    if (auto r = write_entities(s, block); !r) return std::unexpected(r.error());
  }
  std::map<std::string, std::string> strands;
  // Built only if one of its two users is switched on, so an error from the chain and residue
  // tables cannot come from this step when both are off.
  if (params.entity_poly || params.struct_ref) {
    auto map = subchain_strands(s);
    if (!map) return std::unexpected(std::move(map).error());
    strands = std::move(*map);
  }
  if (params.entity_poly) {
    if (auto r = write_entity_poly(s, block, strands); !r) return std::unexpected(r.error());
  }
  if (params.struct_ref) {
    if (auto r = write_struct_ref(s, block, strands, entry_id); !r) return std::unexpected(r.error());
  }
  if (params.chem_comp) {
    if (auto r = write_chem_comp(s, block); !r) return std::unexpected(r.error());
  }
  if (params.exptl) {
    if (auto r = write_exptl(s, block, entry_id); !r) return std::unexpected(r.error());
  }
  if (params.diffrn) {
    if (auto r = write_diffrn(s, block); !r) return std::unexpected(r.error());
  }
  if (params.reflns) {
    if (auto r = write_reflns(s, block, entry_id); !r) return std::unexpected(r.error());
  }
  // Called whatever the flag says; `refine` is handed on for the callee to apply.
  if (auto r = write_refine_categories(block, s.metadata(), params.refine, entry_id); !r)
    return std::unexpected(r.error());
  if (params.title_keywords) write_struct_title_keywords(info, entry_id, block);
  return entry_id;
}

}  // namespace brevantis::bio::mmcif_write
