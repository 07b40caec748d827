#include "smiles/parse.hpp"

#include <optional>
#include <string>
#include <utility>

#include "model/bond_predicate.hpp"
#include "smiles/cleanup.hpp"
#include "smiles/finalize_stereo_conformers.hpp"
#include "smiles/parse_pipeline.hpp"
#include "smiles/replacements.hpp"
#include "smiles/text_trim.hpp"
#include "smiles/trailing_block.hpp"
#include "support/try.hpp"

namespace brevantis::smiles {
namespace {

// Rows are filled in place: they are large, and moving them costs as much
// as filling them.
void fill_atom(model::Atom& atom, uint32_t id, const ParsedAtom& p) {
  atom.id = AtomId(id);
  atom.element = p.element;
  model::AtomProperties& props = atom.properties;
  props.is_aromatic = p.is_aromatic;
  if (p.no_implicit) {
    props.no_implicit = true;
    if (p.isotope != 0) props.isotope = p.isotope;
    props.chiral_tag = p.chiral_tag;
    props.chiral_permutation = p.chiral_permutation;
    props.explicit_hydrogens = p.explicit_hydrogens;
    props.formal_charge = p.formal_charge;
    props.atom_map = p.atom_map;
  }
}

void fill_bond(model::Bond& bond, uint32_t id, const ParsedBond& p) {
  bond.id = BondId(id);
  bond.begin = AtomId(p.begin);
  bond.end = AtomId(p.end);
  bond.order = p.order;
  bond.is_aromatic = p.is_aromatic();
  bond.direction = p.direction;
  if (p.any_query) bond.query = model::BondQuery::leaf(model::BondPredicate::Any{});
}

}  // namespace

std::expected<model::TopologyBlock, SmilesError> SmilesParser::build_topology(std::string_view smiles,
                                                                              bool keep_ring_indices) {
  BV_TRY(scanner_.scan(smiles, scan_));
  BV_TRY(resolve_ring_closures(scan_, ring_work_));

  // Blank rows are made in storage already reserved, where value
  // initialisation is a few stores per row (copying a blank row runs every
  // member's copy).
  std::vector<model::Bond> bonds = model::TopologyBlock::bond_rows(scan_.bonds.size());
  bonds.resize(scan_.bonds.size());
  for (uint32_t i = 0; i < scan_.bonds.size(); ++i) fill_bond(bonds[i], i, scan_.bonds[i]);
  if (keep_ring_indices) {
    // The CX lowering counts bonds in text order; a ring bond's place there
    // differs from its id whenever it closed before later chain bonds.
    for (size_t k = 0; k < scan_.ring_bond_index.size(); ++k) {
      auto stored = bonds[scan_.chain_bond_count + k].properties.insert(
          "_cxsmilesBondIdx", model::PropertyValue::from_uint(scan_.ring_bond_index[k]));
      if (!stored)
        return std::unexpected(SmilesError::BondProperty{model::to_bond_property_error(stored.error())});
    }
  }
  // Ends are atoms of the text, ids are positions, and the ring-closure
  // resolution refused every bond of an atom to itself and every repeated
  // pair.
  model::Adjacency adjacency = model::Adjacency::build_trusted(scan_.atoms.size(), bonds);
  BV_TRY(adjust_chirality_to_storage_order(scan_, adjacency, ring_work_));

  std::vector<model::Atom> atoms = model::TopologyBlock::atom_rows(scan_.atoms.size());
  atoms.resize(scan_.atoms.size());
  for (uint32_t i = 0; i < scan_.atoms.size(); ++i) fill_atom(atoms[i], i, scan_.atoms[i]);
  return model::TopologyBlock::from_valid_parts(std::move(atoms), std::move(bonds), std::move(adjacency), {},
                                                {});
}

std::expected<MoleculeParts, SmilesError> SmilesParser::parse(std::string_view text,
                                                              const SmilesParseParams& params,
                                                              bool run_pipeline) {
  std::string_view smiles = text;
  std::string_view trailing;
  std::optional<std::string> name;
  // A plain scan: the two-byte set search of the standard string costs a
  // library call per byte of the text.
  size_t split = std::string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' || text[i] == '\t') {
      split = i;
      break;
    }
  }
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
  model::TopologyBlock topology = BV_TRY(build_topology(smiles, cx_block || params.skip_cleanup));
  MoleculeParts parts{std::move(topology), {}, {}};

  if (!trailing.empty()) {
    if (auto trailing_name = BV_TRY(read_trailing_block(parts, trailing, params)))
      name = std::move(trailing_name);
  }
  BV_TRY(chiral_tags_from_3d_conformers(parts));
  if (run_pipeline) BV_TRY(run_parse_pipeline(parts, params));
  if (!params.skip_cleanup) BV_TRY(cleanup_after_parsing(parts, run_pipeline));
  if (name && !name->empty()) parts.properties.name = model::PropertyText(std::move(*name));
  return parts;
}

std::expected<MoleculeParts, SmilesError> parse_smiles(std::string_view text, const SmilesParseParams& params,
                                                       bool run_pipeline) {
  thread_local SmilesParser parser;
  return parser.parse(text, params, run_pipeline);
}

}  // namespace brevantis::smiles
