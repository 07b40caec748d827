#pragma once

// The option records every reaction operation takes. Their defaults are part
// of the interface.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "smiles/write/output_params.hpp"

namespace brevantis::reactions {

// Which stored coordinates of an input molecule a run or a write uses.
struct ReactionCoordinateSelection {
  // Auto resolves the choice itself; an ambiguous case is the consumer's
  // error.
  enum class Kind : uint8_t { Auto = 0, TwoD, ThreeD };
  Kind kind = Kind::Auto;
  uint64_t id = 0;  // for TwoD and ThreeD

  static ReactionCoordinateSelection auto_() { return {}; }
  static ReactionCoordinateSelection two_d(uint64_t id) { return {Kind::TwoD, id}; }
  static ReactionCoordinateSelection three_d(uint64_t id) { return {Kind::ThreeD, id}; }
  std::optional<uint64_t> selected_id() const {
    return kind == Kind::Auto ? std::nullopt : std::optional<uint64_t>(id);
  }
  bool is_auto() const { return kind == Kind::Auto; }
  bool is_2d() const { return kind == Kind::TwoD; }
  bool is_3d() const { return kind == Kind::ThreeD; }
  bool operator==(const ReactionCoordinateSelection& o) const {
    return kind == o.kind && (kind == Kind::Auto || id == o.id);
  }
};

struct ReactionParseParams {
  // Components are read as SMILES rather than SMARTS.
  bool use_smiles = false;
  // Only the SMILES reader of components sanitizes.
  bool sanitize = false;
  // Empty means no replacements.
  std::map<std::string, std::string> replacements;
  bool allow_cxsmiles = true;
  // Kept for symmetry with the molecule readers: a malformed extension block
  // of a reaction is always an error.
  bool strict_cxsmiles = true;
  bool operator==(const ReactionParseParams&) const = default;
};

struct ReactionWriteParams {
  // The template texts of each side are sorted.
  bool canonical = false;
  bool isomeric_smiles = true;
  std::optional<size_t> rooted_at_atom;
  bool include_dative_bonds = true;
  // Carried only: the write operation chosen decides about the block.
  bool include_cx = false;
  // The fields of a write with an extension block.
  smiles::CxSmilesFields cx_fields;
  // One per template in text order; carried, not consulted by writing.
  std::vector<ReactionCoordinateSelection> coordinate_selections;
  bool operator==(const ReactionWriteParams&) const = default;
};

struct ReactionRunParams {
  // Limit of reactant-match combinations and of matches per template; 0 is
  // no limit.
  uint32_t max_products = 1000;
  // Empty selects Auto for every reactant; otherwise one per reactant.
  std::vector<ReactionCoordinateSelection> coordinate_selections;
  bool copy_atom_properties = false;
  bool operator==(const ReactionRunParams&) const = default;
};

struct ReactionApplyParams {
  bool remove_unmatched_atoms = true;
  bool operator==(const ReactionApplyParams&) const = default;
};

struct ReactionSingleRunParams {
  // The molecule's coordinates the products take.
  ReactionCoordinateSelection coordinate_selection;
  bool operator==(const ReactionSingleRunParams&) const = default;
};

struct ReactionValidationParams {
  bool silent = false;
  bool operator==(const ReactionValidationParams&) const = default;
};

struct ReactionTemplateRemovalParams {
  // A template stays when mapped atoms / heavy atoms reach this value.
  double threshold_unmapped_atoms = 0.2;
  bool move_to_agent_templates = true;
  bool operator==(const ReactionTemplateRemovalParams&) const = default;
};

}  // namespace brevantis::reactions
