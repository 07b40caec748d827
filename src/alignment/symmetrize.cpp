/*
 * Searches a molecule for terminal O or N atoms of conjugated groups and loosens the query rows
 * that belong to them. Each match gives a terminal and a central atom, the adjacency list supplies
 * the bond between them, and the atom and bond rows with those indices are rewritten. A failure is
 * returned instead of the half-changed query.
 */
#include "alignment/symmetrize.hpp"

#include <utility>

#include "alignment/matching.hpp"
#include "search/search_errors.hpp"
#include "smarts/parse.hpp"

namespace brevantis::alignment {

const std::expected<model::query::QueryGraph, smarts::SmartsParseError>& terminal_group_query() {
  // A terminal O or N (one explicit neighbour) whose central atom carries a
  // second one across a bond of the other order.
  static const auto query = [] {
    smarts::SmartsParseParams params;
    params.replacements.emplace("{atomPattern}", "O,N;D1");
    // Once filled in, the first atom reads O or N, and one neighbour, and either environment,
    // because a comma binds tighter than a semicolon.
    return smarts::from_smarts_with_params(
        "[{atomPattern};$([{atomPattern}]-[*]=[{atomPattern}]),$([{atomPattern}]=[*]-[{atomPattern}])]~[*]",
        params);
  }();
  return query;
}

std::expected<model::query::QueryGraph, AlignmentError> symmetrize_terminal_groups(
    model::query::QueryGraph query, const MoleculeView& molecule) {
  const auto& pattern = terminal_group_query();
  if (!pattern) return std::unexpected(AlignmentError::QueryParse{pattern.error()});
  search::SubstructMatchParams params;
  params.max_matches = 1000;
  params.max_recursive_matches = 1000;
  params.uniquify = true;
  params.recursion_possible = true;
  auto matches = find_matches(molecule, *pattern, params);
  if (!matches) return std::unexpected(std::move(matches).error());

  const model::TopologyBlock& topology = *molecule.topology;
  for (const search::MatchResult& match : *matches) {
    // Only the two atoms outside the recursive parts are mapped, so a carboxylate gives two
    // matches: C-O through the first environment, C=O through the second.
    const size_t terminal = static_cast<size_t>(match.atom_mapping[0]);
    const size_t central = static_cast<size_t>(match.atom_mapping[1]);
    std::optional<BondId> bond;
    for (const AdjacencyEntry& entry : topology.adjacency().neighbors(terminal)) {
      if (entry.neighbor.value == central && entry.bond.value < topology.bond_count()) {
        bond = entry.bond;
        break;
      }
    }
    if (!bond || terminal >= query.atoms.size() || bond->value >= query.bonds.size()) {
      return std::unexpected(
          AlignmentError::TerminalGroupSymmetrization{"could not find expected terminal bond"});
    }
    query.atoms[terminal].properties.formal_charge = 0;
    const model::Bond& source = topology.bond(*bond);
    // Replaces the old predicate whole; the order stays Unspecified and the accepted orders sit in
    // the predicate.
    model::query::QueryBond row;
    row.bond = model::Bond::new_(source.id, source.begin, source.end, model::BondOrder::Unspecified);
    row.predicate = model::query::BondQuery::leaf(
        model::query::BondPredicate::OrderIn{{model::BondOrder::Single, model::BondOrder::Double}});
    row.predicate_origin = model::query::PredicateOrigin::Explicit;
    query.bonds[bond->value] = std::move(row);
  }
  return query;
}

}  // namespace brevantis::alignment
