// A query graph laid out as SMARTS text in input order: a concrete carrier
// molecule built from the rows lets the SMILES writer's traversal choose the
// branches and ring closures of each component.

#include "smarts/write.hpp"

#include <string>

#include "model/adjacency.hpp"
#include "model/topology.hpp"
#include "smiles/write/traversal.hpp"
#include "smiles/write/writer_rows.hpp"
#include "support/try.hpp"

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

std::expected<model::TopologyBlock, Error> carrier_of(const QueryGraph& graph) {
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
  return model::TopologyBlock::from_valid_parts(std::move(atoms), std::move(bonds), std::move(*adjacency), {}, {});
}

}  // namespace

std::expected<SmartsWriteOutput, SmartsWriteError> write_query_smarts(const QueryGraph& graph,
                                                                      const SmartsWriteParams& params) {
  SmartsWriteOutput out;
  const size_t n = graph.atoms.size();
  if (params.rooted_at_atom && *params.rooted_at_atom >= n) {
    return std::unexpected(Error::RootedAtomOutOfRange{*params.rooted_at_atom});
  }
  if (n == 0) return out;
  if (n > UINT32_MAX) return std::unexpected(Error::SourceAtomCount{n});
  const bool write_chirality = params.isomeric_smiles || graph.props.contains("_doIsoSmiles");
  const model::TopologyBlock carrier = BV_TRY(carrier_of(graph));
  const auto rows = smiles::writer::WriterRows::from_block(carrier);
  smiles::writer::TraversalState state;
  state.reset(n, graph.bonds.size(), false, true);
  state.ring_bonds.assign(graph.bonds.size(), 0);
  const auto traversal_error = [](const smiles::SmilesError& e) { return Error(Error::CanonicalTraversal{e.message()}); };
  std::vector<uint8_t> before;
  bool first = true;
  while (true) {
    std::optional<size_t> start;
    if (params.rooted_at_atom && state.colors[*params.rooted_at_atom] == 0) start = params.rooted_at_atom;
    // The lowest unvisited atom: from there the walk lists every atom's
    // neighbours in the order the parsed text did, which is the order its
    // chirality marks refer to.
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
    const auto stack = BV_TRY_MAP(smiles::writer::build_traversal_items(rows, *start, state), traversal_error);
    for (const TraversalStackItem& item : stack) {
      switch (item.kind) {
        case TraversalStackItem::Atom: {
          if (item.item >= n) return std::unexpected(Error::FragmentAtomOutOfRange{item.item});
          bool chirality_written = false;
          out.text += BV_TRY(write_atom_smarts(graph.atoms[item.item], params, chirality_written, write_chirality));
          out.atom_output_order.push_back(item.item);
          break;
        }
        case TraversalStackItem::Bond:
          if (item.item >= graph.bonds.size()) return std::unexpected(Error::FragmentBondOutOfRange{item.item});
          out.text += BV_TRY(write_bond_smarts(graph.bonds[item.item], item.from_atom, params));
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
    }
  }
  return out;
}

}  // namespace brevantis::smarts
