// Hydrogen atoms of a query that hang on other atoms become "at least k
// hydrogens" conditions on those atoms.

#include <algorithm>
#include <deque>
#include <string>

#include "diagnostics/try.hpp"
#include "model/query/combine.hpp"
#include "smarts/parse.hpp"
#include "smarts/query_remap.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsParseError;
using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::PredicateOp;
using model::query::QueryGraph;

// Both ways of naming an element count here: a bare atomic number and an atom type whose atomic
// number is 1. The caller below is stricter for an atom that is one single leaf, where only the
// atomic number form qualifies.
bool is_hydrogen_leaf(const AtomPredicate& p) {
  if (const auto* n = std::get_if<AtomPredicate::AtomicNumber>(&p.leaf)) return n->value == 1;
  if (const auto* t = std::get_if<AtomPredicate::AtomType>(&p.leaf)) return t->atomic_number == 1;
  return false;
}

// (found, reached through an Or) for the first hydrogen leaf among the
// children of an And, Or or Xor node; an Or child ends the walk.
std::pair<bool, bool> predicate_has_hydrogen_leaf(const AtomQuery& node, bool inside_or) {
  // The walk goes down by loop, one Or at a time. And or Xor children are stepped over without
  // being opened, and once an Or child is met its later siblings are not looked at. For And(Or(#6,
  // #1), x) the first pass moves into the Or and sets inside_or, and the second finds #1 and gives
  // {true, true}.
  const AtomQuery* current = &node;
  while (true) {
    const PredicateOp op = current->op();
    if (op != PredicateOp::And && op != PredicateOp::Or && op != PredicateOp::Xor) return {false, false};
    const AtomQuery* next = nullptr;
    for (const AtomQuery& child : current->children()) {
      if (const AtomPredicate* leaf = child.leaf_value()) {
        if (is_hydrogen_leaf(*leaf)) return {true, inside_or};
        continue;
      }
      if (child.op() == PredicateOp::Or) {
        next = &child;
        break;
      }
    }
    if (next == nullptr) return {false, false};
    current = next;
    inside_or = true;
  }
}

// A predicate that is just atomic number 1 qualifies at any degree. A compound one must be an And
// on an atom with at most one neighbour, with a hydrogen leaf that was not reached through an Or:
// an atom that may be carbon or hydrogen cannot be turned into a hydrogen count.
bool is_mergeable_hydrogen(const QueryGraph& g, size_t a) {
  const AtomQuery& p = g.atoms[a].predicate;
  if (const AtomPredicate* leaf = p.leaf_value()) {
    const auto* n = std::get_if<AtomPredicate::AtomicNumber>(&leaf->leaf);
    return n != nullptr && n->value == 1;
  }
  const size_t degree = a < g.adjacency.size() ? g.adjacency[a].size() : 0;
  if (degree > 1 || p.op() != PredicateOp::And) return false;
  const auto [found, through_or] = predicate_has_hydrogen_leaf(p, false);
  return found && !through_or;
}

// Merges the hydrogens of every recursive sub-query inside `tree`.
std::expected<void, Error> merge_recursive(AtomQuery& tree) {
  // Breadth-first walk that collects the recursive leaves before any of them is changed. The
  // pointers stay good because the second loop replaces sub-queries and leaves the nodes of the
  // tree in place.
  std::deque<const AtomQuery*> queue{&tree};
  std::vector<const AtomPredicate*> leaves;
  while (!queue.empty()) {
    const AtomQuery* node = queue.front();
    queue.pop_front();
    if (const AtomPredicate* leaf = node->leaf_value()) {
      if (std::holds_alternative<AtomPredicate::RecursiveSmarts>(leaf->leaf)) leaves.push_back(leaf);
      continue;
    }
    for (const AtomQuery& child : node->children()) queue.push_back(&child);
  }
  for (const AtomPredicate* leaf : leaves) {
    // The tree owns its leaves; only the sub-query behind the pointer changes.
    auto& rq = const_cast<AtomPredicate::RecursiveSmarts&>(std::get<AtomPredicate::RecursiveSmarts>(leaf->leaf));
    if (!rq.value->query_graph) return std::unexpected(Error::MissingRecursiveQueryGraph{});
    // The merge works on a copy, so a sub-query that fails to merge keeps its old graph. As
    // merge_query_hs calls back into this function for its own atoms, deeper levels are merged by
    // the same route.
    QueryGraph copy = QueryGraph::clone_graph(*rq.value->query_graph, false);
    BV_TRY(merge_query_hs(copy));
    *rq.value->query_graph = std::move(copy);
  }
  return {};
}

}  // namespace

// Works in two phases: it first decides from the untouched graph which hydrogens go and how many
// each atom loses, then builds a second graph with dense new ids. Everything that refers to an
// atom or bond by index has to go through atom_map or bond_map, where an empty entry means
// removed.
std::expected<void, SmartsParseError> merge_query_hs(QueryGraph& graph) {
  const size_t n = graph.atoms.size();
  std::vector<bool> hydrogen(n);
  for (size_t a = 0; a < n; ++a) hydrogen[a] = is_mergeable_hydrogen(graph, a);
  std::vector<bool> removed(n, false);
  std::vector<int32_t> merged(n, 0);
  for (size_t x = 0; x < n; ++x) {
    // Only atoms that are not hydrogens themselves absorb neighbours, so the atoms of [H][H] and a
    // lone hydrogen stay in the query.
    if (hydrogen[x] || x >= graph.adjacency.size()) continue;
    for (const auto& [h, bond] : graph.adjacency[x]) {
      if (!hydrogen[h]) continue;
      const auto& isotope = graph.atoms[h].properties.rare().isotope;
      // A hydrogen with a nonzero isotope stays an atom, since a hydrogen count could not express
      // the isotope.
      if (isotope && *isotope != 0) continue;
      removed[h] = true;
      // Counted per neighbour: a hydrogen bonded to two other atoms is removed once but adds one
      // to the count of both.
      ++merged[x];
    }
  }
  std::vector<std::optional<AtomId>> atom_map(n);
  std::vector<std::optional<size_t>> bond_map(graph.bonds.size());
  size_t next = 0;
  for (size_t a = 0; a < n; ++a) {
    if (!removed[a]) atom_map[a] = AtomId(static_cast<uint32_t>(next++));
  }
  next = 0;
  for (size_t b = 0; b < graph.bonds.size(); ++b) {
    const auto& bond = graph.bonds[b].bond;
    // A bond survives only when both its ends do, which makes the atom_map lookups of its ends
    // further down valid.
    if (!removed[bond.begin.value] && !removed[bond.end.value]) bond_map[b] = next++;
  }

  QueryGraph out;
  for (size_t a = 0; a < n; ++a) {
    if (removed[a]) continue;
    model::query::QueryAtom atom = graph.atoms[a];
    atom.id = *atom_map[a];
    // "At least k" is spelled as k exclusions. An atom that lost two hydrogens gets "not 0" and
    // "not 1" added to its predicate with And, which leaves two or more; an atom that lost none is
    // unchanged.
    for (int32_t j = 0; j < merged[a]; ++j) {
      model::query::combine_atom_predicates(
          atom.predicate, AtomQuery::not_(AtomQuery::leaf(AtomPredicate::HydrogenCount{j})),
          model::query::JoinOp::And);
    }
    if (!hydrogen[a]) BV_TRY(merge_recursive(atom.predicate));
    // The attachment order names atoms by their old ids, so it needs the finished map, including
    // entries for atoms that come later in this loop.
    if (auto r = atom.properties.remap_template_attachment_order(atom_map); !r) {
      return std::unexpected(Error::TemplateAttachmentRemap{a, std::move(r).error()});
    }
    out.atoms.push_back(std::move(atom));
  }
  for (size_t b = 0; b < graph.bonds.size(); ++b) {
    if (!bond_map[b]) continue;
    model::query::QueryBond qb = graph.bonds[b];
    qb.bond.id = BondId(static_cast<uint32_t>(*bond_map[b]));
    qb.bond.begin = *atom_map[qb.bond.begin.value];
    qb.bond.end = *atom_map[qb.bond.end.value];
    auto& stereo_atoms = qb.bond.stereo_atoms;
    // The two stereo atoms are kept as a pair or not at all: if either was a removed hydrogen,
    // both references are dropped.
    if (stereo_atoms.size() == 2 && atom_map[stereo_atoms[0].value] && atom_map[stereo_atoms[1].value]) {
      stereo_atoms = {*atom_map[stereo_atoms[0].value], *atom_map[stereo_atoms[1].value]};
    } else {
      stereo_atoms.clear();
    }
    out.bonds.push_back(std::move(qb));
  }
  QueryIndexMap index_map;
  index_map.atoms = atom_map;
  index_map.bonds.resize(bond_map.size());
  for (size_t b = 0; b < bond_map.size(); ++b) {
    if (bond_map[b]) index_map.bonds[b] = BondId(static_cast<uint32_t>(*bond_map[b]));
  }
  out.stereo_groups = BV_TRY(remap_query_stereo_groups(graph.stereo_groups, index_map));
  // Picks the coordinate rows of the surviving atoms in their old order. New ids were handed out
  // in that same order, so row i still belongs to new atom i.
  const auto keep_rows = [&](const auto& rows) {
    std::remove_cvref_t<decltype(rows)> kept;
    for (size_t a = 0; a < rows.size() && a < n; ++a) {
      if (!removed[a]) kept.push_back(rows[a]);
    }
    return kept;
  };
  for (const auto& c : graph.conformers_2d) {
    out.conformers_2d.push_back({c.id, keep_rows(c.coords), c.props});
  }
  for (const auto& c : graph.conformers_3d) {
    out.conformers_3d.push_back({c.id, c.is_3d, keep_rows(c.coordinates), c.props});
  }
  out.source_conformer_order = graph.source_conformer_order;
  // Built from the renumbered bonds, because the old adjacency still holds the old indices.
  out.adjacency = model::query::adjacency_of_bonds(out.atoms.size(), out.bonds);
  out.props = graph.props;
  BV_TRY_MAP(QueryGraph::validate(out), [](model::query::QueryGraphError e) { return Error(Error::Parse{e.message()}); });
  // Substance groups that touched a removed hydrogen go; the rest must
  // still be valid for the rebuilt rows.
  auto groups = remap_query_substance_groups(graph.substance_groups, index_map);
  if (!groups.empty()) {
    BV_TRY_MAP(QueryGraph::set_substance_groups(out, std::move(groups)),
               [](model::query::QueryGraphError e) { return Error(Error::Parse{e.message()}); });
  }
  // The caller's rows are replaced only here, after the last check that can fail.
  graph = std::move(out);
  return {};
}

}  // namespace brevantis::smarts
