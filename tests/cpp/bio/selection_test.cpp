/*
 * Runs selection strings against structures and checks which atoms they pick and what a filtered
 * copy keeps. Most cases read the shared PDB fixture, parse a selection with cid and compare atom
 * serial numbers, which stay readable where row indices would not. Structures that PDB text would
 * not easily give, such as residues without an author number, are built row by row in
 * numbered_residues. Two tests then take such rows apart with into_parts, clear one field and
 * rebuild, to see the walk fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bio/pdb/read.hpp"
#include "bio/selection.hpp"
#include "selection_fixture.hpp"

namespace brevantis::bio {
namespace {

// Returns a value, so it cannot use the ASSERT macros, which need a void function; a failed read
// is reported and the dereference still follows.
BioStructure fixture() {
  auto s = pdb::read_pdb(test::selection_fixture_pdb(), "<test>", {});
  EXPECT_TRUE(s) << s.error().message();
  return *s;
}

BioSelection cid(std::string_view text) {
  auto s = BioSelection::from_cid(text);
  EXPECT_TRUE(s) << text;
  return *s;
}

// Atom ids index the atom table, and the serials come out in the order the ids were returned, so
// the expected lists check order as well as membership.
std::vector<int32_t> serials(const BioStructure& s, std::string_view text) {
  auto ids = selected_atom_ids(s, cid(text));
  EXPECT_TRUE(ids) << text;
  std::vector<int32_t> out;
  for (BioAtomId id : *ids) out.push_back(*s.atoms()[id].source.serial);
  return out;
}

// One model of one chain "A" whose residues carry the given author
// numbers (none: no number), one atom each.
BioStructure numbered_residues(std::vector<std::optional<int32_t>> numbers) {
  BioStructureParts parts;
  parts.models.push_back({{0, 1}, 1});
  BioChainRow chain;
  // Spans are a start and a length. The one chain covers all residues, and residue i covers the
  // single atom i, so the tables stay contiguous as from_parts requires.
  chain.residue_span = {0, static_cast<uint32_t>(numbers.size())};
  chain.source.auth_chain_id = PdbChainId::from_ascii("A");
  parts.chains.push_back(chain);
  for (size_t i = 0; i < numbers.size(); ++i) {
    BioResidueRow residue;
    residue.atom_span = {static_cast<uint32_t>(i), 1};
    if (numbers[i]) residue.source.seq_id = PdbSeqId{*numbers[i], std::nullopt};
    parts.residues.push_back(residue);
    BioAtomRow atom;
    atom.residue_id = static_cast<uint32_t>(i);
    atom.source.serial = static_cast<int32_t>(i + 1);
    parts.atoms.push_back(atom);
    // Each atom needs a coordinate row, because validation rejects tables of unequal length.
    parts.coordinates.push_back({0, 0, 0});
  }
  auto s = BioStructure::from_parts(std::move(parts));
  EXPECT_TRUE(s);
  return *s;
}

TEST(Selection, MatchesAtomsInHierarchyOrder) {
  const BioStructure s = fixture();
  using V = std::vector<int32_t>;
  // An inserted residue sorts after its plain number: 10-10 leaves out 10A (serials 12 and 13),
  // while 10-11 takes it in. Deuterium answers to [D] and not to [H]. Selenomethionine counts as
  // polymer although its records are HETATM, so ;!polymer,solvent leaves just the ligand, 20 and
  // 21. In the last case serial 11 drops out because its occupancy is 0.4.
  const std::pair<const char*, V> cases[] = {
      {"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 20, 21, 22, 23, 24, 30, 31, 32, 40, 41}},
      {"B", {30, 31, 32}},
      {"!A", {30, 31, 32, 40, 41}},
      {"/1/C", {40, 41}},
      {"/2", {}},
      {"(GLY)", {6, 7, 30, 31}},
      {"//A/10-10", {8, 9, 10, 11}},
      {"//A/10-11", {8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"//A/10.A-11", {12, 13, 14, 15, 16}},
      {"//A/*-2", {1, 2, 3, 4, 5, 6, 7}},
      {"//A//CA", {2, 7, 9, 13, 15}},
      {"//A//OG:A", {10}},
      {":B", {11}},
      {"[D]", {24}},
      {"[H]", {}},
      {"//A/11/[Se]", {16}},
      {";solvent", {22, 23, 24, 32}},
      {"//A/;!polymer,solvent", {20, 21}},
      {";q<0.5", {11}},
      {";b>30", {5}},
      {"//A//O,OG;q>0.5", {4, 10, 22, 23}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(serials(s, text), expected) << text;
}

// A residue without a number passes the range *-10, which has no lower bound, but fails 1-10.
TEST(Selection, ResiduesWithoutAuthorNumberNeedAnOpenStart) {
  const BioStructure s = numbered_residues({std::nullopt, 5});
  EXPECT_EQ(serials(s, ""), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(serials(s, "//A/*-10"), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(serials(s, "//A/1-10"), (std::vector<int32_t>{2}));
}

TEST(Selection, RowsWithoutSourceIdentityStopTheWalk) {
  BioStructureParts no_number = numbered_residues({1}).into_parts();
  // from_parts accepts a model without a number; the error arises only when a selection walks the
  // rows, even one that accepts everything.
  no_number.models[0].source_model_number.reset();
  auto unnumbered = BioStructure::from_parts(no_number);
  ASSERT_TRUE(unnumbered);
  const BioSelection everything = cid("");
  auto ids = selected_atom_ids(*unnumbered, everything);
  ASSERT_FALSE(ids);
  EXPECT_EQ(ids.error().message(), "model row has no source model number");
  EXPECT_EQ(ids.error().debug_text(), "Model(MissingModelNumber)");
  ASSERT_NE(ids.error().cause(), nullptr);
  EXPECT_EQ(ids.error().cause()->message(), "model row has no source model number");
  auto copy = with_selection(*unnumbered, everything);
  ASSERT_FALSE(copy);
  EXPECT_EQ(copy.error().kind(), "Selection");
  EXPECT_EQ(copy.error().message(), "selection copy failed: model row has no source model number");
  // The copy error reports the traversal error, never the choice holding it.
  const Error* copy_error = copy.error().cause();
  ASSERT_NE(copy_error, nullptr);
  EXPECT_EQ(copy_error->debug_text(), "SelectionCopyError { cause: Traverse(Model(MissingModelNumber)) }");
  ASSERT_NE(copy_error->cause(), nullptr);
  EXPECT_EQ(copy_error->cause()->type_name(), "BioRowTraverseError");

  BioStructureParts no_name = numbered_residues({1}).into_parts();
  no_name.chains[0].source.auth_chain_id.reset();
  auto nameless = BioStructure::from_parts(no_name);
  ASSERT_TRUE(nameless);
  EXPECT_EQ(selected_atom_ids(*nameless, everything).error().message(),
            "chain row has no source chain identity");
  EXPECT_EQ(with_selection(*nameless, everything).error().message(),
            "selection copy failed: chain row has no source chain identity");
}

// Filtering renumbers atoms and spans but shares untouched tables. Dropped atoms leave their
// residues in place, while rejected chains go entirely.
TEST(SelectionCopy, KeepsAcceptedRowsAndSharesTheRest) {
  const BioStructure s = fixture();
  auto copy = with_selection(s, cid("//A//CA"));
  ASSERT_TRUE(copy) << copy.error().message();
  EXPECT_EQ(copy->num_models(), 1u);
  EXPECT_EQ(copy->num_chains(), 1u);
  // Every residue of chain A stays, those without a CA with no atoms.
  EXPECT_EQ(copy->num_residues(), 8u);
  // Row 5 is the ligand: five alpha carbons precede it and it keeps none, so its span is empty but
  // still starts at 5, which keeps the spans contiguous.
  EXPECT_EQ(copy->residues()[5].atom_span, (BioRowSpan{5, 0}));
  ASSERT_EQ(copy->num_atoms(), 5u);
  // The second kept atom is serial 7, which was at index 6 in the source.
  EXPECT_EQ(copy->coordinates()[1], s.coordinates()[6]);
  EXPECT_EQ(*copy->atoms()[4].source.serial, 15);
  for (const BioAtomRow& atom : copy->atoms()) EXPECT_FALSE(atom.pdb_coordinate_text);
  EXPECT_TRUE(copy->source_state().conect_map.empty());
  // Comparing addresses proves that the copy shares these tables and did not duplicate them.
  EXPECT_EQ(&copy->entities(), &s.entities());
  EXPECT_EQ(&copy->connections(), &s.connections());
  EXPECT_EQ(s.num_atoms(), 26u);

  auto nothing = with_selection(s, cid("Z"));
  ASSERT_TRUE(nothing);
  // A selection that matches no chain still succeeds and keeps the model, now empty.
  EXPECT_EQ(nothing->num_models(), 1u);
  EXPECT_EQ(nothing->num_chains(), 0u);
}

}  // namespace
}  // namespace brevantis::bio
