/*
 * Validates and renumbers an atom's template attachment order, and writes the atom records as
 * debug text. Renumbering changes a copy of the stored entries and passes it through the same
 * check that builds a new order, so the result again has no repeated target or label. The debug
 * writers reach the seldom-set fields through the read-only accessor, so printing an atom never
 * makes a box for them.
 */
#include "model/atom.hpp"

#include <string_view>
#include <unordered_map>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::model {

std::expected<TemplateAttachmentOrder, TemplateAttachmentOrderError> TemplateAttachmentOrder::new_(
    std::vector<TemplateAttachment> entries) {
  if (entries.empty()) return std::unexpected(TemplateAttachmentOrderError::Empty{});
  // Each entry is checked against the earlier ones, its target before its
  // label, so the first offending entry decides which error is reported.
  std::unordered_map<AtomId, size_t> targets;
  // The keys are views into the labels of `entries`, so `entries` must not be changed or moved
  // from until the loop is done.
  std::unordered_map<std::string_view, size_t> labels;
  for (size_t i = 0; i < entries.size(); ++i) {
    // `emplace` keeps an existing key's value, so on a repeat `target->second` is the index of the
    // earlier entry. Targets 4, 7, 4 report DuplicateTarget with positions 0 and 2 and atom 4.
    auto [target, fresh_target] = targets.emplace(entries[i].target, i);
    if (!fresh_target) {
      return std::unexpected(TemplateAttachmentOrderError::DuplicateTarget{target->second, i, entries[i].target});
    }
    auto [label, fresh_label] = labels.emplace(entries[i].label, i);
    if (!fresh_label) {
      return std::unexpected(TemplateAttachmentOrderError::DuplicateLabel{label->second, i, entries[i].label});
    }
  }
  return TemplateAttachmentOrder{std::move(entries)};
}

std::expected<void, TemplateAttachmentOrderError> AtomProperties::remap_template_attachment_order(
    std::span<const std::optional<AtomId>> mapping) {
  // An atom without an order succeeds whatever `mapping` holds, even when it is empty.
  if (!rare().template_attachment_order) return {};
  std::vector<TemplateAttachment> remapped = rare().template_attachment_order->entries;
  for (size_t i = 0; i < remapped.size(); ++i) {
    AtomId target = remapped[i].target;
    if (target.value >= mapping.size()) {
      return std::unexpected(
          TemplateAttachmentOrderError::MappingTargetOutOfRange{i, target, mapping.size()});
    }
    // With a mapping of {0, nothing, 1}, target 2 becomes 1, target 1 fails as removed, and target
    // 3 has already failed as out of range.
    const std::optional<AtomId>& to = mapping[target.value];
    if (!to) return std::unexpected(TemplateAttachmentOrderError::TargetRemoved{i, target});
    remapped[i].target = *to;
  }
  // The check is repeated because a mapping may send two old atoms to the same new one, which is
  // then reported as DuplicateTarget. The stored order is assigned only after it passes.
  rare_for_edit().template_attachment_order = BV_TRY(TemplateAttachmentOrder::new_(std::move(remapped)));
  return {};
}

// The pairs hold pointers, not copies, so what they point to must outlive their use.
std::expected<std::vector<std::pair<const properties::PropertyText*, const properties::PropertyValue*>>,
              properties::PropertyValueError>
Atom::user_property_entries() const {
  return properties.props.user_entries();
}

void debug_fmt(DebugWriter& w, const SourceAtomValenceFacts& f) {
  debug_record(w, "SourceAtomValenceFacts", "explicit_valence", f.explicit_valence, "implicit_valence",
               f.implicit_valence);
}

void debug_fmt(DebugWriter& w, const AtomPdbResidueInfo& r) {
  debug_record(w, "AtomPdbResidueInfo", "atom_name", r.atom_name, "serial_number", r.serial_number, "alt_loc",
               r.alt_loc, "residue_name", r.residue_name, "residue_number", r.residue_number, "chain_id",
               r.chain_id, "insertion_code", r.insertion_code, "occupancy", r.occupancy, "temp_factor",
               r.temp_factor, "is_hetero_atom", r.is_hetero_atom, "secondary_structure",
               r.secondary_structure, "segment_number", r.segment_number, "monomer_class", r.monomer_class);
}

void debug_fmt(DebugWriter& w, const TemplateAttachment& a) {
  debug_record(w, "TemplateAttachment", "target", a.target, "label", a.label);
}

void debug_fmt(DebugWriter& w, const TemplateAttachmentOrder& o) {
  debug_record(w, "TemplateAttachmentOrder", "entries", o.entries);
}

// Boxed and unboxed fields are printed as one flat record, so the text does not show whether the
// atom has a box; without one, the blank values appear.
void debug_fmt(DebugWriter& w, const AtomProperties& p) {
  const AtomRareFields& rare = p.rare();
  debug_record(w, "AtomProperties", "formal_charge", p.formal_charge, "explicit_hydrogens",
               p.explicit_hydrogens, "chiral_tag", p.chiral_tag, "chiral_permutation",
               rare.chiral_permutation, "unknown_stereo", p.unknown_stereo, "mol_parity", rare.mol_parity,
               "mol_inversion_flag", rare.mol_inversion_flag, "implicit_hydrogen", p.implicit_hydrogen,
               "tracked_isotopic_hydrogens", rare.tracked_isotopic_hydrogens, "is_aromatic", p.is_aromatic,
               "isotope", rare.isotope, "atom_map", rare.atom_map, "no_implicit", p.no_implicit,
               "radical_electrons", p.radical_electrons, "hybridization", p.hybridization,
               "source_valence_facts", p.source_valence_facts, "temporary_flags", rare.temporary_flags,
               "props", p.props, "pdb_residue_info", rare.pdb_residue_info, "template_attachment_order",
               rare.template_attachment_order);
}

void debug_fmt(DebugWriter& w, const Atom& a) {
  debug_record(w, "Atom", "properties", a.properties, "id", a.id, "element", a.element);
}

}  // namespace brevantis::model
