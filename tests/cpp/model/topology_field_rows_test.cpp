/*
 * Edits the atom and bond rows of a block through TopologyFieldRows and checks that closing them
 * gives the block, or the error, that building from the same rows gives. Each comparison opens
 * rows on a block, changes them, takes the expected result from a copy of the rows and only then
 * closes, because closing consumes them. close checks the rows and can fail, while close_flags
 * returns a block without a check and is used here just for fields that no invariant depends on.
 * Valence cells can also be written in the block itself, which has to come to the same result.
 */
#include "model/topology_field_rows.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "fixtures.hpp"

namespace brevantis::model {
namespace {

using testing::atoms;
using testing::bonds;

// A ring of four atoms with a tail: 0-1-2-3-0, 3-4, and one stereo group.
TopologyBlock ring_with_tail() {
  StereoGroup group;
  group.atoms = {AtomId(1)};
  auto block = TopologyBlock::from_parts(atoms(5), bonds({{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 4}}), {},
                                         {std::move(group)});
  // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that returns
  // void.
  EXPECT_TRUE(block.has_value());
  return std::move(*block);
}

// Closing edited rows gives exactly what building a block from the same rows
// gives: the same block (adjacency included) or the same first error.
TEST(TopologyFieldRows, CloseAgreesWithBuildingFromParts) {
  // An edit sees only atoms and bonds; the stereo group on atom 1 goes along unchanged and has to
  // survive the close.
  struct Case {
    const char* what;
    std::function<void(std::vector<Atom>&, std::vector<Bond>&)> edit;
  };
  const Case cases[] = {
      {"no change", [](auto&, auto&) {}},
      {"fields of atoms and bonds",
       [](auto& a, auto& b) {
         a[2].properties.formal_charge = -1;
         a[4].properties.explicit_hydrogens = 3;
         b[1].order = BondOrder::Double;
         b[4].is_conjugated = true;
       }},
      {"a bond's ends swapped", [](auto&, auto& b) { std::swap(b[3].begin, b[3].end); }},
      {"a bond moved to other atoms", [](auto&, auto& b) { b[4].end = AtomId(1); }},
      {"a bond's lower atom moved", [](auto&, auto& b) { b[4].begin = AtomId(1); }},
      {"a bond moved onto an existing pair", [](auto&, auto& b) { b[4] = testing::bond(4, 2, 1); }},
      {"a bond made a self loop", [](auto&, auto& b) { b[2].end = AtomId(2); }},
      {"a bond pointing past the atoms", [](auto&, auto& b) { b[0].end = AtomId(9); }},
      {"a bond starting past the atoms", [](auto&, auto& b) { b[1].begin = AtomId(9); }},
      {"two bonds trading their atoms",
       [](auto&, auto& b) {
         // Bond 0 becomes 3-4 and bond 4 becomes 0-1 while the ids stay at their positions. The
         // rows are valid, but the adjacency of the opened block no longer fits them.
         std::swap(b[0].begin, b[4].begin);
         std::swap(b[0].end, b[4].end);
       }},
      {"bond ids swapped", [](auto&, auto& b) { std::swap(b[0].id, b[1].id); }},
      {"an atom id changed", [](auto& a, auto&) { a[3].id = AtomId(0); }},
      {"an attachment order naming a missing atom",
       [](auto& a, auto&) {
         // The block has atoms 0 to 4, so the first entry is fine and the second, naming atom 6,
         // is the one to be reported.
         a[1].properties.rare_for_edit().template_attachment_order =
             TemplateAttachmentOrder::new_({{AtomId(0), "A"}, {AtomId(6), "B"}}).value();
       }},
      {"an attachment order within the atoms",
       [](auto& a, auto&) {
         a[1].properties.rare_for_edit().template_attachment_order =
             TemplateAttachmentOrder::new_({{AtomId(4), "A"}}).value();
       }},
      {"cis stereo without reference atoms", [](auto&, auto& b) { b[1].stereo = BondStereo::Cis; }},
      {"a stereo reference past the atoms", [](auto&, auto& b) { b[2].stereo_atoms = {AtomId(7)}; }},
      {"trans stereo with its references",
       [](auto&, auto& b) {
         // Bond 1 is 1-2; atom 0 is a neighbour of 1 and atom 3 a neighbour of 2, so this is a
         // complete Trans bond.
         b[1].stereo = BondStereo::Trans;
         b[1].stereo_atoms = {AtomId(0), AtomId(3)};
       }},
      {"one of two stereo references past the atoms",
       [](auto&, auto& b) { b[1].stereo_atoms = {AtomId(0), AtomId(8)}; }},
      {"stereo references emptied, their storage kept",
       [](auto&, auto& b) {
         // After clear() the list is empty but keeps its capacity, so a close that looked at
         // storage instead of size would take it for a list with references.
         b[3].stereo_atoms = {AtomId(0), AtomId(2)};
         b[3].stereo_atoms.clear();
       }},
      {"an atom added", [](auto& a, auto&) { a.push_back(Atom::new_(AtomId(5), 6)); }},
      {"a bond removed", [](auto&, auto& b) { b.pop_back(); }},
  };
  for (const Case& c : cases) {
    TopologyFieldRows rows(ring_with_tail());
    c.edit(rows.atoms(), rows.bonds());
    // Must come before close: the rows are copied here and moved from there.
    auto expected =
        TopologyBlock::from_parts(rows.atoms(), rows.bonds(), rows.substance_groups(), rows.stereo_groups());
    auto closed = std::move(rows).close();
    ASSERT_EQ(closed.has_value(), expected.has_value()) << c.what;
    if (expected) {
      EXPECT_EQ(*closed, *expected) << c.what;
    } else {
      // Rows with a fault have to give the same error with the same details, not just fail in both
      // ways.
      EXPECT_EQ(closed.error().debug_text(), expected.error().debug_text()) << c.what;
    }
  }
}

// Changes of the fields no invariant reads close without a check to the
// block the checked close gives.
TEST(TopologyFieldRows, ClosingFieldChangesUncheckedAgreesWithClose) {
  // Only flags, orders, charges, hydrogen and radical counts and directions are changed. Ids, bond
  // ends, references and attachment orders are left alone, since close_flags would not notice if
  // they became invalid.
  const std::function<void(std::vector<Atom>&, std::vector<Bond>&)> edits[] = {
      [](auto& a, auto& b) {
        a[0].properties.is_aromatic = true;
        a[1].properties.hybridization = Hybridization::Sp2;
        b[0].is_aromatic = true;
        b[1].is_conjugated = true;
        b[2].order = BondOrder::Aromatic;
      },
      [](auto& a, auto&) {
        a[2].properties.formal_charge = 1;
        a[3].properties.explicit_hydrogens = 2;
        a[3].properties.no_implicit = true;
        a[4].properties.radical_electrons = 1;
      },
      [](auto&, auto& b) {
        b[3].direction = BondDirection::EndUpRight;
        b[4].direction = BondDirection::BeginWedge;
      },
  };
  for (size_t k = 0; k < std::size(edits); ++k) {
    TopologyFieldRows checked(ring_with_tail());
    TopologyFieldRows unchecked(ring_with_tail());
    // The same edit goes to two separate sets of rows, because each way of closing uses up its
    // own.
    edits[k](checked.atoms(), checked.bonds());
    edits[k](unchecked.atoms(), unchecked.bonds());
    auto closed = std::move(checked).close();
    ASSERT_TRUE(closed.has_value()) << "edit " << k;
    EXPECT_EQ(std::move(unchecked).close_flags(), *closed) << "edit " << k;
  }
}

// Valence cells written where the block lies give the block that writing
// them through the rows gives.
TEST(TopologyFieldRows, ValenceCellsWrittenInPlaceAgreeWithTheRows) {
  TopologyFieldRows rows(ring_with_tail());
  TopologyBlock in_place = ring_with_tail();
  // One value per atom, with -1 and 0 among them, so that a cell left unwritten or read as
  // unsigned would show.
  const int8_t values[] = {4, -1, 0, 3, 1};
  for (size_t i = 0; i < std::size(values); ++i) {
    rows.atoms()[i].properties.source_valence_facts.explicit_valence = values[i];
    in_place.source_valence_facts_for_edit(i).explicit_valence = values[i];
  }
  // Atom 2 gets both valences, which checks that writing one leaves the other in place.
  in_place.source_valence_facts_for_edit(2).implicit_valence = 2;
  rows.atoms()[2].properties.source_valence_facts.implicit_valence = 2;
  EXPECT_EQ(in_place, std::move(rows).close_flags());
  // Equality alone would also hold if both ways had ignored the writes; values[3] is 3, so the
  // write is known to have arrived.
  EXPECT_EQ(in_place.atom(AtomId(3)).properties.source_valence_facts.explicit_valence, 3);
}

// Rows opened and closed again and again keep agreeing with a block built
// from the same rows, also after a close that kept the adjacency although
// a bond's ends had traded places.
TEST(TopologyFieldRows, RepeatedClosesFollowEachEdit) {
  // The edits build on each other. The first turns 3-0 into 0-3, which leaves the bonded pairs as
  // they were, and the third turns it back. The fourth moves the tail bond to 3-1, which changes
  // the adjacency, and the last makes bond 0 a self loop, which must fail.
  const std::function<void(std::vector<Bond>&)> edits[] = {
      [](auto& b) { std::swap(b[3].begin, b[3].end); },
      [](auto& b) { b[1].order = BondOrder::Double; },
      [](auto& b) { std::swap(b[3].begin, b[3].end); },
      [](auto& b) { b[4].end = AtomId(1); },
      [](auto& b) { b[2].is_aromatic = true; },
      [](auto& b) { b[0].end = AtomId(0); },
  };
  TopologyBlock block = ring_with_tail();
  for (size_t k = 0; k < std::size(edits); ++k) {
    TopologyFieldRows rows(std::move(block));
    edits[k](rows.bonds());
    auto expected =
        TopologyBlock::from_parts(rows.atoms(), rows.bonds(), rows.substance_groups(), rows.stereo_groups());
    auto closed = std::move(rows).close();
    ASSERT_EQ(closed.has_value(), expected.has_value()) << "edit " << k;
    if (!expected) {
      EXPECT_EQ(closed.error().debug_text(), expected.error().debug_text()) << "edit " << k;
      // The block was moved into the rows, so after a failed close there is nothing left to go on
      // with.
      break;
    }
    EXPECT_EQ(*closed, *expected) << "edit " << k;
    block = std::move(*closed);
  }
}

}  // namespace
}  // namespace brevantis::model
