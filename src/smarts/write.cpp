// A query graph laid out as SMARTS text in input order: a concrete carrier
// molecule built from the rows lets the SMILES writer's traversal choose the
// branches and ring closures of each component.

#include "smarts/write.hpp"

#include <algorithm>
#include <string>

#include "diagnostics/try.hpp"
#include "model/adjacency.hpp"
#include "model/topology.hpp"
#include "smiles/write/traversal.hpp"
#include "smiles/write/writer_rows.hpp"
#include "smiles/write/writer_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "valence/valence.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsWriteError;
using model::query::QueryGraph;
using smiles::writer::TraversalStackItem;

std::string ring_number_text(uint32_t n) {
  if (n < 10) return std::to_string(n);
  if (n < 100) return "%" + std::to_string(n);
  return "%(" + std::to_string(n) + ")";
}

// A tetrahedral mark in the predicate says what the text it was read from
// said; written elsewhere in the order, it says what the atom's tag says for
// the new order.
void restate_chirality_marks(model::query::AtomQuery& tree, model::ChiralTag tag) {
  if (!model::is_tetrahedral(tag)) return;
  std::vector<model::query::AtomQuery*> stack{&tree};
  while (!stack.empty()) {
    model::query::AtomQuery* node = stack.back();
    stack.pop_back();
    if (auto* leaf = node->mutable_leaf()) {
      auto* mark = std::get_if<model::query::AtomPredicate::ChiralTagMatch>(&leaf->leaf);
      if (mark && model::is_tetrahedral(mark->value)) mark->value = tag;
      continue;
    }
    for (auto& child : node->mutable_children()) stack.push_back(&child);
  }
}

}  // namespace

std::expected<model::TopologyBlock, SmartsWriteError> query_carrier(const QueryGraph& graph,
                                                                    bool with_groups) {
  std::vector<model::Atom> atoms;
  atoms.reserve(graph.atoms.size());
  for (const auto& qa : graph.atoms) {
    auto atom = qa.to_carrier_atom();
    if (!atom) {
      return std::unexpected(Error::CanonicalTraversal{smiles::SmilesError::WriterCanonicalInvariant{
          "query cache identity was not representable after source cache update"}});
    }
    atoms.push_back(std::move(*atom));
  }
  std::vector<model::Bond> bonds;
  bonds.reserve(graph.bonds.size());
  for (const auto& qb : graph.bonds) {
    model::Bond b = qb.bond;
    b.rare_for_edit().query = {};
    bonds.push_back(std::move(b));
  }
  auto adjacency = model::Adjacency::build(atoms.size(), bonds);
  if (!adjacency) {
    return std::unexpected(
        Error::CanonicalTraversal{smiles::SmilesError::WriterCanonicalInvariant{adjacency.error().message()}});
  }
  if (!with_groups) {
    return model::TopologyBlock::from_valid_parts(std::move(atoms), std::move(bonds), std::move(*adjacency),
                                                  {}, {});
  }
  return model::TopologyBlock::from_valid_parts(std::move(atoms), std::move(bonds), std::move(*adjacency),
                                                std::vector<model::SubstanceGroup>(graph.substance_groups),
                                                std::vector<model::StereoGroup>(graph.stereo_groups));
}

namespace {

// Every sub-query of the recursive SMARTS in `graph`, at any depth, each
// after the query that holds it.
std::vector<const QueryGraph*> nested_queries(const QueryGraph& graph) {
  std::vector<const QueryGraph*> found;
  std::vector<const model::query::AtomQuery*> nodes;
  for (size_t g = 0; g <= found.size(); ++g) {
    const QueryGraph& holder = g == 0 ? graph : *found[g - 1];
    for (const auto& atom : holder.atoms) nodes.push_back(&atom.predicate);
    while (!nodes.empty()) {
      const model::query::AtomQuery* node = nodes.back();
      nodes.pop_back();
      for (const auto& child : node->children()) nodes.push_back(&child);
      const model::query::AtomPredicate* leaf = node->leaf_value();
      if (leaf == nullptr) continue;
      const auto* r = std::get_if<model::query::AtomPredicate::RecursiveSmarts>(&leaf->leaf);
      if (r != nullptr && r->value->query_graph) found.push_back(r->value->query_graph.get());
    }
  }
  return found;
}

std::expected<SmartsWriteOutput, SmartsWriteError> write_one_query(const QueryGraph& graph,
                                                                   const SmartsWriteParams& params,
                                                                   const NestedSmartsTexts& nested);

}  // namespace

// Sub-queries are written first, the deepest first, so that writing a query
// never waits on the text of one inside it: nesting does not deepen the call
// stack. A sub-query's failure is reported where its primitive is written.
std::expected<SmartsWriteOutput, SmartsWriteError> write_query_smarts(const QueryGraph& graph,
                                                                      const SmartsWriteParams& params) {
  const std::vector<const QueryGraph*> queries = nested_queries(graph);
  NestedSmartsTexts nested;
  for (auto it = queries.rbegin(); it != queries.rend(); ++it) {
    auto written = write_one_query(**it, params, nested);
    nested.emplace(*it, written ? std::expected<std::string, Error>(std::move(written->text))
                                : std::unexpected(std::move(written).error()));
  }
  return write_one_query(graph, params, nested);
}

namespace {

Error traversal_error(const smiles::SmilesError& e) { return Error(Error::CanonicalTraversal{e}); }

bool has_stereo(const QueryGraph& graph) {
  return std::ranges::any_of(
             graph.atoms,
             [](const auto& a) { return a.properties.chiral_tag != model::ChiralTag::Unspecified; }) ||
         std::ranges::any_of(graph.bonds, [](const auto& b) {
           return b.predicate_origin == model::query::PredicateOrigin::CarrierDerived &&
                  b.bond.stereo != model::BondStereo::None;
         });
}

}  // namespace

bool perception_reads_only_atom_tags(const QueryGraph& graph) {
  return std::ranges::none_of(graph.bonds, [](const auto& b) {
    return b.bond.stereo != model::BondStereo::None || b.bond.direction != model::BondDirection::None;
  });
}

namespace {

// The stereo a query's source has not perceived, perceived on the carrier as
// for a molecule, without cleaning: a double bond marked only by the
// directions beside it takes its configuration from them, and an axis its
// own from the query's one drawing. A query drawn more than once does not
// say which drawing holds.
std::expected<void, Error> perceive_carrier_stereo(const QueryGraph& graph, model::TopologyBlock& carrier) {
  const size_t two_d = graph.conformers_2d.size();
  const size_t three_d = graph.conformers_3d.size();
  std::optional<stereo::ConformerRef> conformer;
  if (two_d == 1 && three_d == 0) {
    conformer = &graph.conformers_2d.front();
  } else if (two_d == 0 && three_d == 1) {
    conformer = &graph.conformers_3d.front();
  } else if (two_d + three_d != 0) {
    return std::unexpected(
        traversal_error(smiles::SmilesError::AmbiguousCoordinateSelection{two_d, three_d}));
  }
  // Of a tag, perception makes a label no text writes; only a bond's marks
  // give it something the walk reads.
  if (perception_reads_only_atom_tags(graph)) return {};
  auto valences = valence::update_property_cache_lenient(carrier);
  if (!valences) return std::unexpected(Error::Valence{std::move(valences).error()});
  // The run finds the rings it needs.
  const rings::RingInfo no_rings;
  std::optional<rings::RingInfo> found;
  std::vector<stereo::ValenceFactUpdate> updates;
  auto assigned = stereo::legacy_stereo::assign_stereochemistry_impl(
      carrier, *valences, no_rings, std::nullopt, conformer, false, false, found, updates);
  if (!assigned) {
    return std::unexpected(
        traversal_error(smiles::SmilesError::WriterLegacyStereo{std::move(assigned).error()}));
  }
  return {};
}

// The root of the next component: the requested root while unwritten, else
// the first unvisited atom without a tetrahedral tag, so that no tag has to
// speak of a neighbour written before its atom, else the first unvisited one.
std::optional<size_t> next_start(const QueryGraph& graph, const SmartsWriteParams& params,
                                 const smiles::writer::TraversalState& state) {
  const size_t n = graph.atoms.size();
  if (params.rooted_at_atom && state.colors[*params.rooted_at_atom] == 0) return params.rooted_at_atom;
  for (size_t a = 0; a < n; ++a) {
    if (state.colors[a] == 0 && !model::is_tetrahedral(graph.atoms[a].properties.chiral_tag)) return a;
  }
  for (size_t a = 0; a < n; ++a) {
    if (state.colors[a] == 0) return a;
  }
  return std::nullopt;
}

// What the walks of one query share.
struct QueryWalk {
  const QueryGraph& graph;
  const SmartsWriteParams& params;
  const NestedSmartsTexts& nested;
  bool write_chirality;
  smiles::writer::WriterRows& rows;
  // Present when chiral tags are re-expressed for the written order.
  const std::optional<valence::ValenceCache>& valences;
  smiles::writer::TraversalState& state;
  smiles::writer::CentreTest& centre_test;
  smiles::writer::StereoWorkTables& work;
  std::vector<uint8_t> before;
  std::vector<size_t> fragment;

  // The walk of the component at `start`, its stereo re-expressed.
  std::expected<std::span<const TraversalStackItem>, Error> walk_component(size_t start) {
    before = state.colors;
    BV_TRY_MAP(smiles::writer::find_ring_closures(rows, start, state), traversal_error);
    state.colors = before;
    state.release_cycles();
    const auto stack = BV_TRY_MAP(smiles::writer::build_traversal_items(rows, start, state), traversal_error);
    if (!valences) return stack;
    fragment.clear();
    for (const TraversalStackItem& item : stack) {
      if (item.kind == TraversalStackItem::Atom && item.item < graph.atoms.size())
        fragment.push_back(item.item);
    }
    work.reset_fragment(rows, fragment);
    BV_TRY_MAP(
        smiles::writer::canonicalize_fragment_stereo(rows, *valences, stack, state, fragment, true,
                                                     /*relative_ring_stereo=*/false, {}, centre_test, work),
        traversal_error);
    return stack;
  }

  std::expected<std::string, Error> atom_text(size_t index) const {
    bool chirality_written = false;
    if (!valences) {
      return write_atom_smarts(graph.atoms[index], params, chirality_written, write_chirality, &nested);
    }
    model::query::QueryAtom atom = graph.atoms[index];
    atom.properties = rows.atoms[index].properties;
    restate_chirality_marks(atom.predicate, atom.properties.chiral_tag);
    return write_atom_smarts(atom, params, chirality_written, write_chirality, &nested);
  }

  std::expected<std::string, Error> bond_text(size_t index, size_t from_atom) const {
    const model::query::QueryBond& bond = graph.bonds[index];
    if (!valences || bond.predicate_origin != model::query::PredicateOrigin::CarrierDerived) {
      return write_bond_smarts(bond, from_atom, params);
    }
    // A molecule's bond takes the "/" or "\" the walk chose for its double
    // bond's configuration.
    model::query::QueryBond written = bond;
    written.bond.direction = rows.direction(index);
    written.bond.begin = rows.bonds[index].begin;
    written.bond.end = rows.bonds[index].end;
    return write_bond_smarts(written, from_atom, params);
  }

  std::expected<void, Error> write_item(const TraversalStackItem& item, SmartsWriteOutput& out) const {
    switch (item.kind) {
      case TraversalStackItem::Atom:
        if (item.item >= graph.atoms.size()) return std::unexpected(Error::FragmentAtomOutOfRange{item.item});
        out.text += BV_TRY(atom_text(item.item));
        out.atom_output_order.push_back(item.item);
        break;
      case TraversalStackItem::Bond:
        if (item.item >= graph.bonds.size()) return std::unexpected(Error::FragmentBondOutOfRange{item.item});
        out.text += BV_TRY(bond_text(item.item, item.from_atom));
        out.bond_output_order.push_back(item.item);
        break;
      case TraversalStackItem::RingClosure:
        out.text += ring_number_text(item.number);
        break;
      case TraversalStackItem::BranchOpen:
        out.text += '(';
        break;
      default:
        out.text += ')';
        break;
    }
    return {};
  }
};

std::expected<SmartsWriteOutput, SmartsWriteError> write_one_query(const QueryGraph& graph,
                                                                   const SmartsWriteParams& params,
                                                                   const NestedSmartsTexts& nested) {
  SmartsWriteOutput out;
  const size_t n = graph.atoms.size();
  if (n == 0) return out;
  if (params.rooted_at_atom && *params.rooted_at_atom >= n) {
    return std::unexpected(Error::RootedAtomOutOfRange{*params.rooted_at_atom});
  }
  if (n > UINT32_MAX) return std::unexpected(Error::SourceAtomCount{n});
  const bool write_chirality = params.isomeric_smiles || graph.props.contains("_doIsoSmiles");
  model::TopologyBlock carrier = BV_TRY(query_carrier(graph, false));
  if (!graph.props.contains("_StereochemDone")) BV_TRY(perceive_carrier_stereo(graph, carrier));
  auto rows = smiles::writer::WriterRows::from_block(carrier);
  // Chiral tags refer to the neighbours in stored order; the text lists them
  // in written order, so tags are re-expressed on the carrier for each walk.
  // A chirality mark of a predicate says what the query matches, so it is
  // re-expressed even where no chirality suffix is written.
  const bool restate =
      write_chirality || std::ranges::any_of(graph.atoms, [](const model::query::QueryAtom& a) {
        return has_chirality_mark(a.predicate);
      });
  std::optional<valence::ValenceCache> valences;
  if (restate && has_stereo(graph)) {
    auto computed = valence::update_property_cache_lenient(rows.view());
    if (!computed) return std::unexpected(Error::Valence{std::move(computed).error()});
    valences = std::move(*computed);
  }
  smiles::writer::TraversalState state;
  // Re-expressing a tag reads the order each atom's bonds were written in.
  state.reset(n, graph.bonds.size(), valences.has_value(), true);
  state.ring_bonds.assign(graph.bonds.size(), 0);
  smiles::writer::CentreTest centre_test{carrier, std::nullopt, false};
  smiles::writer::StereoWorkTables work;
  work.reset(n, graph.bonds.size());
  QueryWalk walk{graph, params, nested, write_chirality, rows, valences, state, centre_test, work, {}, {}};
  bool first = true;
  while (const std::optional<size_t> start = next_start(graph, params, state)) {
    if (!first) out.text += '.';
    first = false;
    for (const TraversalStackItem& item : BV_TRY(walk.walk_component(*start)))
      BV_TRY(walk.write_item(item, out));
  }
  return out;
}

}  // namespace

}  // namespace brevantis::smarts
