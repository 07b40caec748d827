/*
 * Query graphs made from SMILES are edited in place, then either written as a MolBlock or asked
 * for their bond codes. query_of supplies the graph, a test swaps in a predicate or identity, and
 * write takes it through a record source to text. Both tests that write expect a refusal and
 * compare its message or kind; the last one calls the bond functions directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/mol_write/mol_block.hpp"
#include "formats/mol_write/query_form.hpp"
#include "formats/mol_write/query_source.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::formats::mol_write {
namespace {

using model::BondOrder;
using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::BondPredicate;
using model::query::BondQuery;

// The query of a molecule read from SMILES, every row stating its own
// predicate.
model::query::QueryGraph query_of(const char* smiles) {
  auto mol = operations::Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
  // The SMILES must parse: EXPECT_TRUE records a failure and carries on to the dereference, since
  // ASSERT_TRUE cannot be used in a function that returns a value.
  EXPECT_TRUE(mol.has_value());
  const model::TopologyBlock& t = mol->topology();
  auto graph = model::query::QueryGraph::from_molecule_parts({t.atoms().begin(), t.atoms().end()},
                                                             {t.bonds().begin(), t.bonds().end()}, {}, {}, {},
                                                             std::nullopt, {}, {}, {});
  EXPECT_TRUE(graph.has_value());
  // Tests later assign only the predicate or identity, so the origin set here still holds for the
  // rows they change.
  for (auto& atom : graph->atoms) atom.predicate_origin = model::query::PredicateOrigin::Explicit;
  for (auto& bond : graph->bonds) bond.predicate_origin = model::query::PredicateOrigin::Explicit;
  return std::move(*graph);
}

// Building the source and writing the block fail with the same error type, so a caller sees a
// refusal from either step alike.
std::expected<std::string, MolWriteError> write(const model::query::QueryGraph& query, SdfFormat format) {
  static const model::properties::MoleculeProperties kProperties;
  auto source = query_record_source(query, nullptr, kProperties, std::nullopt, true);
  if (!source) return std::unexpected(std::move(source).error());
  MolBlockWriteParams params;
  params.format = format;
  return write_mol_block(source->view, params);
}

TEST(QueryWrite, AListOfAnUnknownElementIsRefusedInBothForms) {
  model::query::QueryGraph query = query_of("CO");
  // Carbon, 6, is a known element, while 120 lies past the last named one, 118; one bad entry is
  // enough to refuse the whole list.
  query.atoms[0].predicate = AtomQuery::leaf(AtomPredicate::AtomicNumberIn{{6, 120}});
  for (const SdfFormat format : {SdfFormat::V2000, SdfFormat::V3000}) {
    auto text = write(query, format);
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().message(), "MolBlock writing failed: Atomic number not found");
  }
}

TEST(QueryWrite, RowsThatCannotStandForTheTopologyAreRefused) {
  model::query::QueryGraph query = query_of("CO");
  query.atoms[1].identity = model::query::QueryAtomIdentity::atomic_number_only(120);
  auto text = write(query, SdfFormat::V2000);
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().kind(), "QueryAtom");

  // A view whose query rows are fewer than its atoms.
  model::query::QueryGraph rows = query_of("CO");
  const model::query::QueryGraph shorter = query_of("C");
  auto source = query_record_source(rows, nullptr, {}, std::nullopt, true);
  ASSERT_TRUE(source.has_value());
  // The source was built from two rows and still describes two atoms; pointing its view at the
  // one-row graph of "C" makes the counts disagree after the source's own checks have run.
  source->view.query = &shorter;
  auto mismatched = write_mol_block(source->view, {});
  ASSERT_FALSE(mismatched.has_value());
  EXPECT_EQ(mismatched.error().kind(), "QueryState");
}

TEST(QueryWrite, BondTypesOfOrderAlternatives) {
  const auto either = [](BondOrder a, BondOrder b) {
    BondQuery::Children kids;
    kids.push_back(BondQuery::leaf(BondPredicate::Order{a}));
    kids.push_back(BondQuery::leaf(BondPredicate::Order{b}));
    return BondQuery::or_(std::move(kids));
  };
  const auto ring = [](BondQuery order, bool in_ring) {
    BondQuery::Children kids;
    kids.push_back(std::move(order));
    kids.push_back(BondQuery::leaf(BondPredicate::IsInRing{in_ring}));
    return BondQuery::and_(std::move(kids));
  };
  // Type 0 means the predicate asks for no query type, and an empty topology means it sets no ring
  // condition; 1 stands for a ring and 2 for a chain.
  struct Case {
    const char* what;
    BondQuery predicate;
    int type;
    std::optional<int> topology;
  };
  // The pairs come in either order and as both an or of leaves and an OrderIn list, so the type
  // must not depend on how the alternatives are spelled. A ring condition with no order beside it
  // still needs a type, so it gives 8.
  const Case cases[] = {
      {"its own order", BondQuery::leaf(BondPredicate::Order{BondOrder::Double}), 0, std::nullopt},
      {"single or double", either(BondOrder::Double, BondOrder::Single), 5, std::nullopt},
      {"single or aromatic", either(BondOrder::Single, BondOrder::Aromatic), 6, std::nullopt},
      {"double or aromatic",
       BondQuery::leaf(BondPredicate::OrderIn{{BondOrder::Aromatic, BondOrder::Double}}), 7, std::nullopt},
      {"another pair", either(BondOrder::Single, BondOrder::Triple), 8, std::nullopt},
      {"any", BondQuery::leaf(BondPredicate::Any{}), 8, std::nullopt},
      {"order in a ring", ring(BondQuery::leaf(BondPredicate::Order{BondOrder::Single}), true), 0, 1},
      {"alternative in a chain", ring(either(BondOrder::Single, BondOrder::Double), false), 5, 2},
      {"any bond not in a ring", BondQuery::not_(BondQuery::leaf(BondPredicate::IsInRing{true})), 8, 2},
  };
  // "CC" has exactly one bond, which is reused with a new predicate for each case.
  model::query::QueryGraph query = query_of("CC");
  for (const Case& c : cases) {
    query.bonds[0].predicate = c.predicate;
    EXPECT_EQ(query_bond_type(&query.bonds[0]), c.type) << c.what;
    EXPECT_EQ(query_bond_topology(query.bonds[0]), c.topology) << c.what;
  }
}

}  // namespace
}  // namespace brevantis::formats::mol_write
