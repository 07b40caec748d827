#include "smiles/read/parse.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/query/bond_predicate.hpp"
#include "scratch/scratch_lease.hpp"
#include "smiles/read/cleanup.hpp"
#include "smiles/read/finalize_stereo_conformers.hpp"
#include "smiles/read/parse_pipeline.hpp"
#include "smiles/read/replacements.hpp"
#include "smiles/read/text_trim.hpp"
#include "smiles/read/trailing_block.hpp"
#include "smiles/read/wedge_stereo.hpp"

namespace brevantis::smiles {

std::expected<void, SmilesError> SmilesParser::build_topology(std::string_view smiles, bool keep_ring_indices,
                                                              model::TopologyBlock& out) {
  // The scan writes the atom and chain-bond records in place and the
  // ring-closure resolution appends the ring bonds; the block takes the rows.
  BV_TRY(scanner_.scan(smiles, scan_));
  BV_TRY(resolve_ring_closures(scan_, ring_work_));
  if (keep_ring_indices) {
    // The CX lowering counts bonds in text order; a ring bond's place there
    // differs from its id whenever it closed before later chain bonds.
    for (size_t k = 0; k < scan_.ring_bond_index.size(); ++k) {
      auto stored = scan_.bonds[scan_.chain_bond_count + k].properties.insert(
          "_cxsmilesBondIdx", model::properties::PropertyValue::from_uint(scan_.ring_bond_index[k]));
      if (!stored)
        return std::unexpected(SmilesError::BondProperty{model::properties::to_bond_property_error(stored.error())});
    }
  }
  // Ends are atoms of the text, ids are positions, the scan counted every
  // atom's bonds, and the ring-closure resolution refused every bond of an
  // atom to itself and every repeated pair.
  model::Adjacency adjacency =
      BV_TRY_MAP(model::Adjacency::build_counted(scan_.atom_degrees(), scan_.bonds),
                 [](const model::AdjacencyError& e) { return SmilesError::Model{e.message()}; });
  BV_TRY(adjust_chirality_to_storage_order(scan_, adjacency, ring_work_));
  out = model::TopologyBlock::from_valid_parts(std::move(scan_.atoms), std::move(scan_.bonds),
                                               std::move(adjacency), {}, {});
  return {};
}

std::expected<MoleculeParts, SmilesError> SmilesParser::parse(std::string_view text,
                                                              const SmilesParseParams& params,
                                                              bool run_pipeline) {
  // Built where the caller receives them, every return naming them: the
  // parts are large records.
  std::expected<MoleculeParts, SmilesError> result(std::in_place);
  if (auto r = parse_into(text, params, run_pipeline, *result); !r) result = std::unexpected(std::move(r).error());
  return result;
}

std::expected<void, SmilesError> SmilesParser::parse_into(std::string_view text, const SmilesParseParams& params,
                                                          bool run_pipeline, MoleculeParts& parts) {
  std::string_view smiles = text;
  std::string_view trailing;
  std::optional<std::string> name;
  const size_t split = text.find_first_of(" \t");
  if (split != std::string_view::npos && split != 0 && (params.allow_cxsmiles || params.parse_name)) {
    smiles = text.substr(0, split);
    const std::string_view rest = trim_unicode_whitespace(text.substr(split));
    if (params.allow_cxsmiles) {
      trailing = rest;
    } else {
      name = std::string(rest);
    }
  }

  std::string replaced;
  if (!params.replacements.empty()) {
    replaced = BV_TRY(apply_replacements(smiles, params.replacements));
    smiles = replaced;
  }
  smiles = trim_unicode_whitespace(smiles);

  const bool cx_block = !trailing.empty() && trailing.front() == '|';
  BV_TRY(build_topology(smiles, cx_block || params.skip_cleanup, parts.topology));

  if (!trailing.empty()) {
    if (auto trailing_name = BV_TRY(read_trailing_block(parts, trailing, params)))
      name = std::move(trailing_name);
  }
  BV_TRY(detect_atom_stereo_from_wedges(parts));
  BV_TRY(chiral_tags_from_3d_conformers(parts));
  if (run_pipeline) BV_TRY(run_parse_pipeline(parts, params));
  // Only an extension block or the pipeline gives the records properties or
  // asks for stereo to be dropped; without them the clean-up finds nothing.
  if (!params.skip_cleanup && (run_pipeline || !trailing.empty()))
    BV_TRY(cleanup_after_parsing(parts, run_pipeline));
  if (name && !name->empty()) parts.properties.name = model::properties::PropertyText(std::move(*name));
  return {};
}

std::expected<MoleculeParts, SmilesError> parse_smiles(std::string_view text, const SmilesParseParams& params,
                                                       bool run_pipeline) {
  ScratchLease<SmilesParser> parser(text.size());
  return parser.get().parse(text, params, run_pipeline);
}

}  // namespace brevantis::smiles
