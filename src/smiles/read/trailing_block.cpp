/*
 * Reads what follows the SMILES body and applies it to the molecule parts. Text without a leading
 * "|" is a name, an error or ignored, depending on the parameters; otherwise the block is parsed
 * into records. A block that repeats a stereo atom is lowered from its closed checkpoints, and
 * other blocks are lowered from their full record list. In strict mode a failure is returned,
 * while in lenient mode it leaves an empty or partial "_CXSMILES_Data" and the read goes on.
 */
#include "smiles/read/trailing_block.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <span>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "smiles/cx/lowering.hpp"
#include "smiles/cx/parse.hpp"
#include "smiles/read/text_trim.hpp"

namespace brevantis::smiles {

namespace {

std::expected<void, SmilesError> set_cxsmiles_data(model::properties::MoleculeProperties& properties,
                                                   std::string_view text) {
  auto stored = properties.props.insert("_CXSMILES_Data", model::properties::PropertyValue::from_str(text));
  if (!stored) return std::unexpected(SmilesError::Model{stored.error().message()});
  return {};
}

SmilesError cx_error(const cx::CxParseError& error) { return SmilesError::Cx{error.message()}; }

// Lowers the records the parse closed, one by one with their offsets: a block
// whose stereo groups repeat an atom is applied up to the point of failure.
std::expected<void, SmilesError> lower_cx_checkpoints(MoleculeParts& parts, const cx::CxExtensions& ext,
                                                      bool& lowering_failed) {
  std::vector<cx::CxRecord> records;
  std::vector<size_t> offsets;
  for (const auto& c : ext.checkpoints) {
    // Records and offsets grow together, so entry i of one belongs to entry i of the other.
    // Checkpoints in another phase are left out.
    if (c.phase != cx::CxPhase::Closed) continue;
    records.push_back(ext.records[c.record]);
    offsets.push_back(c.position);
  }
  size_t slot = 0;
  auto lowered = cx::lower_cxsmiles_extensions(parts, records, std::span<const size_t>(offsets), slot);
  if (!lowered) {
    // Tells the caller which kind of failure this was. In lenient mode a failed lowering stores an
    // empty string, while a parse that stopped early still stores the text it consumed.
    lowering_failed = true;
    return lowered;
  }
  if (!ext.complete) {
    if (ext.diagnostic) cx::write_stderr_line(*ext.diagnostic);
    if (!ext.error) return std::unexpected(SmilesError::Cx{"failure parsing CXSMILES extensions"});
    return std::unexpected(cx_error(*ext.error));
  }
  return {};
}

std::expected<void, SmilesError> apply_cx_records(MoleculeParts& parts, std::span<const cx::CxRecord> records,
                                                  bool strict) {
  size_t slot = 0;
  if (strict) return cx::lower_cxsmiles_extensions(parts, records, std::nullopt, slot);
  // A lenient caller carries on after a failure, so the records are lowered onto a copy that
  // replaces the parts only on success. Strict mode can work on the parts directly, because its
  // caller returns the error.
  MoleculeParts copy{parts.topology.clone(), parts.coordinates, parts.properties.clone()};
  BV_TRY(cx::lower_cxsmiles_extensions(copy, records, std::nullopt, slot));
  parts = std::move(copy);
  return {};
}

}  // namespace

bool cx_needs_checkpoint_lowering(const cx::CxExtensions& ext, size_t atom_count) {
  if (ext.duplicate_stereo_atom) return true;
  // Whether an atom comes again in a later record of the same (kind,
  // number). Each group gets a slot; a (slot, atom) pair remembers the
  // record that listed it first, so one pass over the records answers.
  std::map<std::pair<uint8_t, uint32_t>, uint64_t> slots;
  std::unordered_map<uint64_t, size_t> first_record;
  for (size_t r = 0; r < ext.records.size(); ++r) {
    const auto* group = std::get_if<cx::EnhancedStereo>(&ext.records[r]);
    if (!group) continue;
    // A new (kind, number) pair gets the count of pairs so far, giving 0, 1, 2 and so on; a known
    // pair keeps the slot it has.
    const uint64_t slot = slots.try_emplace({group->kind, group->number}, slots.size()).first->second;
    for (const uint64_t a : group->atoms) {
      if (a >= atom_count) continue;
      // The slot fills the high 32 bits and the atom the low 32, so slot 1 with atom 5 becomes
      // 0x100000005. The atom must fit in 32 bits, which holds because it is below atom_count and
      // read_trailing_block bounds that count.
      const auto [it, added] = first_record.try_emplace((slot << 32) | a, r);
      // Only a repeat from a different record counts here; a repeat within one record is left to
      // the duplicate_stereo_atom flag tested at the top.
      if (!added && it->second != r) return true;
    }
  }
  return false;
}

std::expected<std::optional<std::string>, SmilesError> read_trailing_block(MoleculeParts& parts,
                                                                           std::string_view trailing,
                                                                           const SmilesParseParams& params) {
  if (trailing.empty()) return std::nullopt;
  if (trailing.front() != '|') {
    // The name option is tested before strictness, so with both set a plain word is returned as
    // the name and is not an error.
    if (params.parse_name) return std::string(trailing);
    if (params.strict_cxsmiles) {
      return std::unexpected(SmilesError::Cx{"CXSMILES extension does not start with | and parseName=false"});
    }
    return std::nullopt;
  }
  // read_cx_block narrows the atom count to 32 bits for the parser's atom window, so a larger
  // count has to stop here.
  if (parts.topology.atom_count() > UINT32_MAX) {
    return std::unexpected(SmilesError::Cx{"CX atom count exceeds source unsigned32 domain"});
  }
  return read_cx_block(parts, trailing, params);
}

std::expected<std::optional<std::string>, SmilesError> read_cx_block(MoleculeParts& parts,
                                                                     std::string_view trailing,
                                                                     const SmilesParseParams& params) {
  const size_t atom_count = parts.topology.atom_count();
  cx::CxExtensions ext =
      cx::parse_cx_extensions(trailing, cx::CxAtomWindow{0, static_cast<uint32_t>(atom_count)});

  // This must be decided before anything is lowered, since the two paths change the parts
  // differently: this one works on them directly, even in lenient mode.
  if (cx_needs_checkpoint_lowering(ext, atom_count)) {
    bool lowering_failed = false;
    auto lowered = lower_cx_checkpoints(parts, ext, lowering_failed);
    if (!lowered && params.strict_cxsmiles) return std::unexpected(std::move(lowered).error());
    const size_t consumed = std::min(ext.consumed, trailing.size());
    BV_TRY(set_cxsmiles_data(parts.properties, lowering_failed ? "" : trailing.substr(0, consumed)));
    return std::nullopt;
  }

  if (ext.diagnostic) cx::write_stderr_line(*ext.diagnostic);
  if (!ext.complete) {
    const cx::CxParseError error =
        ext.error ? *ext.error : cx::CxParseError{ext.consumed, "failure parsing CXSMILES extensions"};
    if (params.strict_cxsmiles) return std::unexpected(cx_error(error));
    // The empty value replaces the block's text, and the parts get none of its records.
    BV_TRY(set_cxsmiles_data(parts.properties, ""));
    return std::nullopt;
  }
  auto applied = apply_cx_records(parts, ext.records, params.strict_cxsmiles);
  if (!applied) {
    if (params.strict_cxsmiles) return std::unexpected(std::move(applied).error());
    BV_TRY(set_cxsmiles_data(parts.properties, ""));
    return std::nullopt;
  }
  BV_TRY(set_cxsmiles_data(parts.properties, trailing.substr(0, ext.consumed)));
  if (params.parse_name) {
    // Text after the block that is only white space counts as no name.
    const std::string_view rest = trim_unicode_whitespace(trailing.substr(ext.consumed));
    if (!rest.empty()) return std::string(rest);
  }
  return std::nullopt;
}

}  // namespace brevantis::smiles
