/*
 * Tests a structure's models, chains, residues and atoms against a selection and reports the
 * accepted rows to a visitor. A row that fails its own test is skipped with everything below it,
 * so a visitor has been told of a row's parents before it hears of the row itself. Missing model
 * numbers and chain names end the walk with an error, by which time the visitor may already have
 * received rows. The list of matched atom ids is this walk run with a visitor that just collects.
 */
#include "bio/selection.hpp"

#include "bio/selection_walk.hpp"

namespace brevantis::bio {
namespace {

// A kind beyond the end of the table is rejected, not read out of bounds.
bool entity_accepted(const BioSelection& s, EntityKind kind) {
  if (s.entity_types.all) return true;
  const auto index = static_cast<size_t>(kind);
  return index < s.entity_kinds.size() && s.entity_kinds[index];
}

// The comparison with `negate` flips the answer for an excluding list: with the text "ALA,GLY" and
// `negate` set, ALA gives true != true and is rejected, while SER gives false != true and is
// accepted.
bool name_accepted(const BioSelection& s, const BioResidueRow& residue, BioCoordinateFormat format) {
  if (s.residue_names.all) return true;
  return name_in_list(residue.name.as_str(format), s.residue_names.text) != s.residue_names.negate;
}

BioAtomFilter atom_filter_of(const BioSelection& s) {
  return BioAtomFilter{s.atom_names, s.elements, s.altlocs, s.atom_flags, s.conditions};
}

// Deuterium is element 119 in selection element tables.
uint8_t selection_element(const BioAtomRow& atom) {
  if (atom.element == 1 && atom.isotope_mass_number == 2) return 119;
  return atom.element;
}

}  // namespace

// Insertion codes count only when the number equals a bound. For a range from 10 'A' to 12 ' ',
// residue 10 without a code fails because ' ' sorts before 'A', 10B and any 11 pass, and 12A fails
// because 'A' sorts after ' '.
bool residue_in_range(const BioSelection& selection, const std::optional<PdbSeqId>& seq_id) {
  // A residue without a number takes the lowest value, so it passes the default open start and
  // fails a start with a real number.
  int32_t number = kSeqOpenBelow;
  uint8_t code = ' ';
  if (seq_id) {
    number = seq_id->seq_num;
    code = seq_id->ins_code.value_or(' ');
  }
  const CidSeqBound& start = selection.residue_start;
  const CidSeqBound& end = selection.residue_end;
  const bool after_start =
      number == start.seq_num ? start.icode == '*' || code >= start.icode : number > start.seq_num;
  if (!after_start) return false;
  return number == end.seq_num ? end.icode == '*' || code <= end.icode : number < end.seq_num;
}

std::expected<void, BioRowTraverseError> walk_selection(const BioStructure& structure,
                                                        const BioSelection& selection,
                                                        SelectionVisitor& visitor) {
  const BioCoordinateFormat format = structure.input_format();
  const auto& models = structure.models();
  const auto& chains = structure.chains();
  const auto& residues = structure.residues();
  const auto& atoms = structure.atoms();
  const BioAtomFilter filter = atom_filter_of(selection);
  for (size_t m = 0; m < models.size(); ++m) {
    const auto number = models[m].source_model_number;
    // This check comes before the model filter, so a model without a number is an error even when
    // the selection asks for another model.
    if (!number) return std::unexpected(BioRowTraverseError::Model{BioRowModelError::MissingModelNumber{}});
    // The selection names a model by its source number, not by its row index.
    if (selection.model != 0 && selection.model != *number) continue;
    visitor.model(static_cast<BioModelId>(m));
    const BioRowSpan chain_span = models[m].chain_span;
    for (uint64_t c = chain_span.start; c < chain_span.end(); ++c) {
      const auto chain_ok = chain_filter_matches(selection.chains, chains[c], format);
      // An empty result is a failure to test the chain; a plain rejection is a held false, handled
      // next.
      if (!chain_ok) {
        return std::unexpected(BioRowTraverseError::Chain{BioRowChainError::MissingCanonicalChainName{}});
      }
      if (!*chain_ok) continue;
      visitor.chain(static_cast<BioChainId>(c));
      const BioRowSpan residue_span = chains[c].residue_span;
      for (uint64_t r = residue_span.start; r < residue_span.end(); ++r) {
        const BioResidueRow& residue = residues[r];
        if (!entity_accepted(selection, residue.entity_kind) || !name_accepted(selection, residue, format) ||
            !residue_in_range(selection, residue.source.seq_id)) {
          continue;
        }
        visitor.residue(static_cast<BioResidueId>(r));
        const BioRowSpan atom_span = residue.atom_span;
        for (uint64_t a = atom_span.start; a < atom_span.end(); ++a) {
          const BioAtomRow& atom = atoms[a];
          // The local string keeps the name's text alive until the filter has run.
          const std::string name = atom.name.as_str(format);
          const BioAtomRecordView view{name,
                                       static_cast<float>(atom.occupancy),
                                       static_cast<float>(atom.b_iso),
                                       selection_element(atom),
                                       atom.altloc.value_or(0),
                                       0};
          if (atom_filter_matches(filter, view)) visitor.atom(static_cast<BioAtomId>(a));
        }
      }
    }
  }
  return {};
}

std::expected<std::vector<BioAtomId>, BioRowTraverseError> selected_atom_ids(const BioStructure& structure,
                                                                             const BioSelection& selection) {
  struct Collect final : SelectionVisitor {
    std::vector<BioAtomId> ids;
    void atom(BioAtomId id) override { ids.push_back(id); }
  } collect;
  if (auto walked = walk_selection(structure, selection, collect); !walked) {
    return std::unexpected(std::move(walked).error());
  }
  // A member of a local object is not moved implicitly on return, so without the move the vector
  // would be copied.
  return std::move(collect.ids);
}

}  // namespace brevantis::bio
