// A query graph laid out as SMARTS text in input order: a concrete carrier
// molecule built from the rows lets the SMILES writer's traversal choose the
// branches and ring closures of each component.

#include "smarts/write.hpp"

#include <algorithm>
#include <string>

#include "model/adjacency.hpp"
#include "model/topology.hpp"
#include "smiles/write/traversal.hpp"
#include "smiles/write/writer_rows.hpp"
#include "smiles/write/writer_stereo.hpp"
#include "support/try.hpp"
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
      return std::unexpected(Error::CanonicalTraversal{
          "source canonicalization invariant failed: query cache identity was not representable after source "
          "cache update"});
    }
    atoms.push_back(std::move(*atom));
  }
  std::vector<model::Bond> bonds;
  bonds.reserve(graph.bonds.size());
  for (const auto& qb : graph.bonds) {
    model::Bond b = qb.bond;
    b.query = {};
    bonds.push_back(std::move(b));
  }
  auto adjacency = model::Adjacency::build(atoms.size(), bonds);
  if (!adjacency) return std::unexpected(Error::CanonicalTraversal{adjacency.error().message()});
  if (!with_groups) {
    return model::TopologyBlock::from_valid_parts(std::move(atoms), std::move(bonds), std::move(*adjacency),
                                                  {}, {});
  }
  return model::TopologyBlock::from_valid_parts(std::move(atoms), std::move(bonds), std::move(*adjacency),
                                                graph.substance_groups, graph.stereo_groups);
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
      if (r != nullptr && r->value.query_graph) found.push_back(r->value.query_graph.get());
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
  const model::TopologyBlock carrier = BV_TRY(query_carrier(graph, false));
  auto rows = smiles::writer::WriterRows::from_block(carrier);
  const auto traversal_error = [](const smiles::SmilesError& e) {
    return Error(Error::CanonicalTraversal{e.message()});
  };
  const bool any_stereo =
      std::ranges::any_of(
          graph.atoms,
          [](const auto& a) { return a.properties.chiral_tag != model::ChiralTag::Unspecified; }) ||
      std::ranges::any_of(graph.bonds, [](const auto& b) {
        return b.predicate_origin == model::query::PredicateOrigin::CarrierDerived &&
               b.bond.stereo != model::BondStereo::None;
      });
  // Chiral tags refer to the neighbours in stored order; the text lists them
  // in written order, so tags are re-expressed on the carrier for each walk.
  std::optional<valence::ValenceCache> valences;
  if (write_chirality && any_stereo) {
    auto computed = valence::update_property_cache_lenient(rows.view());
    if (!computed) return std::unexpected(Error::Valence{computed.error().message()});
    valences = std::move(*computed);
  }
  smiles::writer::TraversalState state;
  // Re-expressing a tag reads the order each atom's bonds were written in.
  state.reset(n, graph.bonds.size(), valences.has_value(), true);
  state.ring_bonds.assign(graph.bonds.size(), 0);
  smiles::writer::CentreTest centre_test{carrier, std::nullopt, false};
  smiles::writer::StereoWorkTables work;
  work.reset(n, graph.bonds.size());
  std::vector<uint8_t> before;
  std::vector<size_t> fragment;
  bool first = true;
  while (true) {
    std::optional<size_t> start;
    if (params.rooted_at_atom && state.colors[*params.rooted_at_atom] == 0) start = params.rooted_at_atom;
    // The first unvisited atom without a tetrahedral tag, so that no tag has
    // to speak of a neighbour written before its atom; else the first one.
    for (size_t a = 0; !start && a < n; ++a) {
      if (state.colors[a] == 0 && !model::is_tetrahedral(graph.atoms[a].properties.chiral_tag)) start = a;
    }
    for (size_t a = 0; !start && a < n; ++a) {
      if (state.colors[a] == 0) start = a;
    }
    if (!start) break;
    if (!first) out.text += '.';
    first = false;
    before = state.colors;
    BV_TRY_MAP(smiles::writer::find_ring_closures(rows, *start, state), traversal_error);
    state.colors = before;
    state.release_cycles();
    const auto stack =
        BV_TRY_MAP(smiles::writer::build_traversal_items(rows, *start, state), traversal_error);
    fragment.clear();
    for (const TraversalStackItem& item : stack) {
      if (item.kind == TraversalStackItem::Atom && item.item < n) fragment.push_back(item.item);
    }
    if (valences) {
      work.reset_fragment(rows, fragment);
      BV_TRY_MAP(
          smiles::writer::canonicalize_fragment_stereo(rows, *valences, stack, state, fragment, true,
                                                       /*relative_ring_stereo=*/false, {}, centre_test, work),
          traversal_error);
    }
    for (const TraversalStackItem& item : stack) {
      switch (item.kind) {
        case TraversalStackItem::Atom: {
          if (item.item >= n) return std::unexpected(Error::FragmentAtomOutOfRange{item.item});
          bool chirality_written = false;
          if (valences) {
            model::query::QueryAtom atom = graph.atoms[item.item];
            atom.properties = rows.atoms[item.item].properties;
            restate_chirality_marks(atom.predicate, atom.properties.chiral_tag);
            out.text += BV_TRY(write_atom_smarts(atom, params, chirality_written, write_chirality, &nested));
          } else {
            out.text += BV_TRY(write_atom_smarts(graph.atoms[item.item], params, chirality_written,
                                                 write_chirality, &nested));
          }
          out.atom_output_order.push_back(item.item);
          break;
        }
        case TraversalStackItem::Bond: {
          if (item.item >= graph.bonds.size())
            return std::unexpected(Error::FragmentBondOutOfRange{item.item});
          const model::query::QueryBond& bond = graph.bonds[item.item];
          if (valences && bond.predicate_origin == model::query::PredicateOrigin::CarrierDerived) {
            // A molecule's bond takes the "/" or "\" the walk chose for its
            // double bond's configuration.
            model::query::QueryBond written = bond;
            written.bond.direction = rows.bonds[item.item].direction;
            written.bond.begin = rows.bonds[item.item].begin;
            written.bond.end = rows.bonds[item.item].end;
            out.text += BV_TRY(write_bond_smarts(written, item.from_atom, params));
          } else {
            out.text += BV_TRY(write_bond_smarts(bond, item.from_atom, params));
          }
          out.bond_output_order.push_back(item.item);
          break;
        }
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
    }
  }
  return out;
}

}  // namespace

}  // namespace brevantis::smarts
