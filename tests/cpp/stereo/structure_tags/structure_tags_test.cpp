/*
 * Exercises the cleanup that takes away chiral tags which an atom's hybridization or ligand count
 * cannot support, and the trimming of stereo groups that goes with it. Molecules are put together
 * with the Mol fixture, built into a topology and passed in with a valence table that needs one
 * entry per atom. Losing a tetrahedral tag sets off the trimming of groups, while losing a
 * non-tetrahedral one does not. Fixed cases pin down the limits, a random run checks the same
 * rules as invariants, and the last tests fix the error texts and the causes chained behind them.
 */
#include "model/properties/property_errors.hpp"
#include "stereo/structure_tags/structure_tags.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <vector>

#include "../stereo_fixtures.hpp"
#include "model/properties/property_read_errors.hpp"
#include "stereo/atropisomer/atropisomer_errors.hpp"
#include "stereo/stereo_errors.hpp"

namespace brevantis::stereo::structure_tags {
namespace {

using atropisomer::AtropisomerError;
using model::ChiralTag;
using model::Hybridization;
using testing::Mol;

valence::ValenceCache zero_valences(size_t n) {
  return valence::ValenceCache{std::vector<int32_t>(n, 0), std::vector<int32_t>(n, 0)};
}

// The error text is read only when the expectation fails, since the streamed part of a passing
// EXPECT is not evaluated.
model::TopologyBlock cleaned(const Mol& mol, const valence::ValenceCache& v) {
  auto out = cleanup_chirality(mol.build(), v);
  EXPECT_TRUE(out.has_value()) << out.error().message();
  return std::move(*out);
}

// With all hydrogen counts at zero, the ligand count of an atom comes down to its bonds plus its
// explicit hydrogens.
model::TopologyBlock cleaned(const Mol& mol) { return cleaned(mol, zero_valences(mol.atoms.size())); }

// Both sp2 atoms lose their tags and both sp3 atoms keep theirs. The three groups then cover the
// possible outcomes: one is rebuilt with fewer members, one is dropped and one is left alone.
TEST(CleanupChirality, RemovesTetrahedralTagsFromNonSp3AtomsAndCleansGroups) {
  Mol mol;
  const size_t flat = mol.atom(6, Hybridization::Sp2, ChiralTag::TetrahedralCw);
  const size_t kept = mol.atom(6, Hybridization::Sp3, ChiralTag::TetrahedralCcw);
  const size_t also_kept = mol.atom(6, Hybridization::Sp3, ChiralTag::TetrahedralCw);
  const size_t aromatic = mol.atom(6, Hybridization::Sp2, ChiralTag::TetrahedralCcw);
  const size_t plain = mol.bond(flat, kept);
  const size_t axis = mol.bond(also_kept, aromatic, model::BondStereo::AtropCw);
  mol.group({kept, flat}, {plain}, 5, 3);           // loses an atom and a plain bond
  mol.group({flat, aromatic}, {axis}, 6, 4);        // no atom left: dropped despite its bond
  mol.group({also_kept}, {axis}, std::nullopt, 2);  // untouched

  const model::TopologyBlock t = cleaned(mol);
  EXPECT_EQ(t.atom(AtomId(flat)).properties.chiral_tag, ChiralTag::Unspecified);
  EXPECT_EQ(t.atom(AtomId(kept)).properties.chiral_tag, ChiralTag::TetrahedralCcw);
  EXPECT_EQ(t.atom(AtomId(also_kept)).properties.chiral_tag, ChiralTag::TetrahedralCw);
  EXPECT_EQ(t.atom(AtomId(aromatic)).properties.chiral_tag, ChiralTag::Unspecified);

  ASSERT_EQ(t.stereo_groups().size(), 2u);
  // The rebuilt group keeps its id 5, but its write_id goes from 3 back to 0. The untouched group
  // must compare equal as a whole, write_id included.
  const model::StereoGroup& rebuilt = t.stereo_groups()[0];
  EXPECT_EQ(rebuilt.atoms, std::vector<AtomId>{AtomId(kept)});
  EXPECT_TRUE(rebuilt.bonds.empty());
  EXPECT_EQ(rebuilt.id, std::optional<uint32_t>(5));
  EXPECT_EQ(rebuilt.write_id, 0u);
  EXPECT_EQ(rebuilt.kind, model::StereoGroupKind::And);
  EXPECT_EQ(t.stereo_groups()[1], mol.groups[2]);
}

// The ligand count is bonds plus explicit hydrogens plus implicit ones, and a tag stays when the
// count lies between 2 and the number of positions of its shape. One bond and one explicit
// hydrogen make 2, so that square is kept; four bonds and two implicit hydrogens make 6, too many
// for a trigonal bipyramid.
TEST(CleanupChirality, KeepsOrDropsNonTetrahedralTagsByLigandCount) {
  struct Case {
    const char* name;
    ChiralTag tag;
    size_t neighbors;
    int32_t implicit_hs;
    uint8_t explicit_hs;
    // When set, the implicit count from the valence table is left out. This is what separates the
    // last two cases: 4 + 3 = 7 exceeds the six octahedral positions, while 4 alone fits.
    bool no_implicit;
    bool kept;
  };
  const Case cases[] = {
      {"square planar, three ligands and an implicit hydrogen", ChiralTag::SquarePlanar, 3, 1, 0, false,
       true},
      {"square planar, five ligands", ChiralTag::SquarePlanar, 5, 0, 0, false, false},
      {"square planar, one ligand", ChiralTag::SquarePlanar, 1, 0, 0, false, false},
      {"square planar, one ligand and an explicit hydrogen", ChiralTag::SquarePlanar, 1, 0, 1, false, true},
      {"trigonal bipyramidal, five ligands", ChiralTag::TrigonalBipyramidal, 5, 0, 0, false, true},
      {"trigonal bipyramidal, six ligands", ChiralTag::TrigonalBipyramidal, 4, 2, 0, false, false},
      {"octahedral, implicit hydrogens counted", ChiralTag::Octahedral, 4, 3, 0, false, false},
      {"octahedral, implicit hydrogens ignored when none are implied", ChiralTag::Octahedral, 4, 3, 0, true,
       true},
  };
  for (const Case& c : cases) {
    Mol mol;
    const size_t center = mol.atom(78, Hybridization::Other, c.tag, 1);
    mol.atoms[center].properties.explicit_hydrogens = c.explicit_hs;
    mol.atoms[center].properties.no_implicit = c.no_implicit;
    mol.ligands(center, c.neighbors);
    const size_t chiral = mol.atom(6, Hybridization::Sp3, ChiralTag::TetrahedralCw);
    // The centre shares a group with an atom that keeps its tag. Had the groups been trimmed, a
    // centre without a tag would have been taken out, and the comparison at the end of the loop
    // would show it.
    mol.group({center, chiral}, {}, 1, 7);
    // The table is sized from the atom list, so it has to be made after the last atom has been
    // added.
    valence::ValenceCache v = zero_valences(mol.atoms.size());
    v.implicit_hydrogens[center] = c.implicit_hs;

    const model::TopologyBlock t = cleaned(mol, v);
    EXPECT_EQ(t.atom(AtomId(center)).properties.chiral_tag, c.kept ? c.tag : ChiralTag::Unspecified)
        << c.name;
    // A removed non-tetrahedral tag leaves the groups as they were.
    EXPECT_EQ(t.stereo_groups(), mol.groups) << c.name;
  }
}

// The highest numbers allowed are 3 for square planar, 20 for trigonal bipyramidal, 30 for
// octahedral and 2 for generic tetrahedral. A larger number is set to 0 while the tag itself
// stays.
TEST(CleanupChirality, ResetsPermutationsOutOfRangeForTheShape) {
  struct Case {
    const char* name;
    ChiralTag tag;
    size_t neighbors;
    uint32_t permutation;
    bool reset;
  };
  const Case cases[] = {
      {"trigonal bipyramidal 25", ChiralTag::TrigonalBipyramidal, 5, 25, true},
      {"trigonal bipyramidal 20", ChiralTag::TrigonalBipyramidal, 5, 20, false},
      {"square planar 4", ChiralTag::SquarePlanar, 4, 4, true},
      {"square planar 3", ChiralTag::SquarePlanar, 4, 3, false},
      {"octahedral 31", ChiralTag::Octahedral, 6, 31, true},
      {"octahedral 30", ChiralTag::Octahedral, 6, 30, false},
      {"generic tetrahedral 3", ChiralTag::Tetrahedral, 4, 3, true},
      {"generic tetrahedral 2", ChiralTag::Tetrahedral, 4, 2, false},
  };
  for (const Case& c : cases) {
    Mol mol;
    const size_t center =
        mol.atom(c.tag == ChiralTag::Tetrahedral ? 6 : 78, Hybridization::Sp3, c.tag, c.permutation);
    mol.ligands(center, c.neighbors);
    const model::TopologyBlock t = cleaned(mol);
    const model::AtomProperties& p = t.atom(AtomId(center)).properties;
    EXPECT_EQ(p.chiral_tag, c.tag) << c.name;
    EXPECT_EQ(p.rare().chiral_permutation, std::optional<uint32_t>(c.reset ? 0 : c.permutation)) << c.name;
    const model::properties::PropertyValue* stored = p.props.get(kChiralPermutationKey);
    // A reset also writes the property, as the string "0" and not as an integer. An accepted
    // number writes no property, so its absence shows that the atom was left alone.
    if (c.reset) {
      ASSERT_NE(stored, nullptr) << c.name;
      EXPECT_EQ(*stored, model::properties::PropertyValue::from_str("0")) << c.name;
    } else {
      EXPECT_EQ(stored, nullptr) << c.name;
    }
  }
}

// The sp2 centre loses its tag, but its number 5 stays although it is above the limit of 2, so the
// range check is not applied to a tag that is removed. The loss counts as tetrahedral, which sets
// off the group trimming; the group is left without atoms and disappears.
TEST(CleanupChirality, GenericTetrahedralTagOnNonSp3AtomCountsAsRemoved) {
  Mol mol;
  const size_t center = mol.atom(6, Hybridization::Sp2, ChiralTag::Tetrahedral, 5);
  mol.ligands(center, 3);
  mol.group({center});
  const model::TopologyBlock t = cleaned(mol);
  EXPECT_EQ(t.atom(AtomId(center)).properties.chiral_tag, ChiralTag::Unspecified);
  EXPECT_EQ(t.atom(AtomId(center)).properties.rare().chiral_permutation, std::optional<uint32_t>(5));
  EXPECT_TRUE(t.stereo_groups().empty());
}

TEST(CleanupChirality, LeavesACleanMoleculeAsItWas) {
  Mol mol;
  const size_t center = mol.atom(6, Hybridization::Sp3, ChiralTag::TetrahedralCw);
  mol.ligands(center, 4);
  // Allene and Other tags are outside the cleanup and must survive, even on an atom marked sp2
  // like the second one here.
  mol.atoms[1].properties.chiral_tag = ChiralTag::Allene;
  mol.atoms[2].properties.hybridization = Hybridization::Sp2;
  mol.atoms[2].properties.chiral_tag = ChiralTag::Other;
  // The nonzero write_id helps to show that nothing was rebuilt, because trimming would have set
  // it to 0.
  mol.group({center, 1}, {}, 4, 9);
  EXPECT_EQ(cleaned(mol), mol.build());

  // An empty molecule with an empty table is valid input, as both lengths are 0.
  auto empty = cleanup_chirality(model::TopologyBlock::empty(), valence::ValenceCache{});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(*empty, model::TopologyBlock::empty());
}

TEST(CleanupChirality, RejectsUnusableValenceTables) {
  Mol mol;
  mol.bond(mol.atom(6), mol.atom(6));  // no tags at all: the table is checked regardless
  struct Case {
    const char* name;
    valence::ValenceCache valences;
    const char* message;
  };
  // The last case has two faults: atom 0 has a bad implicit count and atom 1 a bad explicit
  // valence. The explicit one is reported, so the table is checked field by field and not atom by
  // atom.
  const Case cases[] = {
      {"short explicit list", {{0}, {0}}, "valence field explicit_valence has 1 rows, expected 2"},
      {"long implicit list", {{0, 0}, {0, 0, 0}}, "valence field implicit_hydrogens has 3 rows, expected 2"},
      {"negative explicit entry",
       {{0, -1}, {0, 0}},
       "valence field explicit_valence has invalid value -1 for atom 1"},
      {"negative implicit entry",
       {{0, 0}, {-1, 0}},
       "valence field implicit_hydrogens has invalid value -1 for atom 0"},
      {"explicit entries first",
       {{0, -2}, {-1, 0}},
       "valence field explicit_valence has invalid value -2 for atom 1"},
  };
  for (const Case& c : cases) {
    auto out = cleanup_chirality(mol.build(), c.valences);
    ASSERT_FALSE(out.has_value()) << c.name;
    EXPECT_EQ(out.error().message(), c.message) << c.name;
  }
  auto short_list = cleanup_chirality(mol.build(), {{0}, {0}});
  EXPECT_EQ(short_list.error().debug_text(),
            "InvalidValence { field: \"explicit_valence\", actual: 1, atom_count: 2 }");
}

// A count of 200 is neither negative nor part of a list of the wrong length, so it gets past the
// rules of the previous test and has to be refused for its size. It is reported with the same
// wording as a negative value.
TEST(CleanupChirality, RejectsAnImplicitCountThatDoesNotFitItsByte) {
  Mol mol;
  const size_t center = mol.atom(78, Hybridization::Other, ChiralTag::SquarePlanar, 1);
  mol.ligands(center, 2);
  valence::ValenceCache v = zero_valences(mol.atoms.size());
  v.implicit_hydrogens[center] = 200;
  auto out = cleanup_chirality(mol.build(), v);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message(), "valence field implicit_hydrogens has invalid value 200 for atom 0");
}

TEST(CleanupChirality, RandomMoleculesKeepOnlySupportedTags) {
  // The fixed seed makes the run repeatable, and the round number in the last check helps to find
  // a failing molecule again. Sizes run from 1 to 40 atoms and then start over.
  std::mt19937 rng(20261216);
  for (size_t round = 0; round < 300; ++round) {
    const Mol mol = testing::random_stereo_molecule(rng, 1 + round % 40);
    const size_t n = mol.atoms.size();
    valence::ValenceCache v = zero_valences(n);
    for (size_t i = 0; i < n; ++i) v.implicit_hydrogens[i] = static_cast<int32_t>(rng() % 4);
    const model::TopologyBlock before = mol.build();
    const model::TopologyBlock after = cleaned(mol, v);

    bool removed_tetrahedral = false;
    for (size_t i = 0; i < n; ++i) {
      const model::AtomProperties& old = before.atoms()[i].properties;
      const model::AtomProperties& now = after.atoms()[i].properties;
      // Recomputes the hydrogen count independently, by the rule of the ligand count cases: a
      // no_implicit atom ignores its table entry, which is between 0 and 3 here.
      const size_t hs = now.explicit_hydrogens + (now.no_implicit ? 0 : v.implicit_hydrogens[i]);
      const size_t total = after.adjacency().degree(AtomId(i)) + hs;
      switch (now.chiral_tag) {
        case ChiralTag::TetrahedralCw:
        case ChiralTag::TetrahedralCcw:
          EXPECT_EQ(now.hybridization, Hybridization::Sp3);
          break;
        case ChiralTag::Tetrahedral:
          EXPECT_EQ(now.hybridization, Hybridization::Sp3);
          EXPECT_LT(now.rare().chiral_permutation.value_or(0), 3u);
          break;
        case ChiralTag::SquarePlanar:
        case ChiralTag::TrigonalBipyramidal:
        case ChiralTag::Octahedral: {
          // Turns the tag into its number of positions and relies on the numeric order of the
          // enum. The three shapes must come out as 4, 5 and 6, which then index the limits 3, 20
          // and 30; inserting an enumerator before them would break this.
          const size_t positions = static_cast<size_t>(now.chiral_tag) - 2;
          EXPECT_GE(total, 2u);
          EXPECT_LE(total, positions);
          EXPECT_LE(now.rare().chiral_permutation.value_or(0),
                    (std::array<uint32_t, 3>{3, 20, 30})[positions - 4]);
          break;
        }
        default:
          break;
      }
      // A tag may either stay or become Unspecified; it is never exchanged for another one. What
      // kind of tag was lost is remembered, because it decides below how the groups may have
      // changed.
      if (now.chiral_tag != old.chiral_tag) {
        EXPECT_EQ(now.chiral_tag, ChiralTag::Unspecified);
        const bool tetrahedral = old.chiral_tag == ChiralTag::TetrahedralCw ||
                                 old.chiral_tag == ChiralTag::TetrahedralCcw ||
                                 old.chiral_tag == ChiralTag::Tetrahedral;
        removed_tetrahedral = removed_tetrahedral || tetrahedral;
      }
    }
    EXPECT_EQ(after.bonds(), before.bonds());
    // One lost tetrahedral tag anywhere in the molecule is enough for all groups to be trimmed.
    // After that no group may hold an untagged atom, including one that lost a non-tetrahedral
    // tag. Without such a loss the groups must be exactly the same, untagged members included.
    if (removed_tetrahedral) {
      for (const model::StereoGroup& g : after.stereo_groups()) {
        for (AtomId a : g.atoms) EXPECT_NE(after.atom(a).properties.chiral_tag, ChiralTag::Unspecified);
      }
    } else {
      EXPECT_EQ(after.stereo_groups(), before.stereo_groups());
    }
    // A second run must change nothing, so whatever the first one leaves, such as a number reset
    // to 0, has to be acceptable input.
    auto again = cleanup_chirality(after, v);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, after) << "round " << round;
  }
}

// Atom b has no tag and leaves the first group, together with the plain bond. The axis bond stays
// because of its own stereo mark, although b is one of its ends. The group holding b alone
// disappears, and the third, which had nothing to lose, keeps its write_id.
TEST(CleanStereoGroups, DropsMembersWithoutStereoInPlace) {
  Mol mol;
  const size_t a = mol.atom(6, Hybridization::Sp3, ChiralTag::TetrahedralCw);
  const size_t b = mol.atom(6);
  const size_t c = mol.atom(6, Hybridization::Sp3, ChiralTag::TetrahedralCcw);
  const size_t axis = mol.bond(a, b, model::BondStereo::AtropCcw);
  const size_t plain = mol.bond(b, c);
  mol.group({a, b}, {axis, plain}, std::nullopt, 8);
  mol.group({b});
  mol.group({c}, {}, 2, 2);
  model::TopologyBlock t = mol.build();
  ASSERT_TRUE(clean_stereo_groups(t).has_value());
  ASSERT_EQ(t.stereo_groups().size(), 2u);
  EXPECT_EQ(t.stereo_groups()[0].atoms, std::vector<AtomId>{AtomId(a)});
  EXPECT_EQ(t.stereo_groups()[0].bonds, std::vector<BondId>{BondId(axis)});
  EXPECT_EQ(t.stereo_groups()[0].id, std::nullopt);
  EXPECT_EQ(t.stereo_groups()[0].write_id, 0u);
  EXPECT_EQ(t.stereo_groups()[1], mol.groups[2]);
  EXPECT_EQ(t.atoms(), mol.atoms);
}

// Compares three views of each error: the message for users, the debug text and the kind of the
// error chained behind it. An error that wraps another one may pass on its message unchanged, as
// the stereo group case does, or put its own words in front, as the atom property case does.
TEST(StereoNormalizationError, MessagesDebugTextsAndCauses) {
  struct Case {
    StereoNormalizationError error;
    const char* message;
    const char* debug;
    const char* cause_kind;  // nullptr: no cause
  };
  const Case cases[] = {
      {StereoNormalizationError::ConformerNotFound{-1}, "cannot find conformer with id -1",
       "ConformerNotFound { requested: -1 }", nullptr},
      {StereoNormalizationError::InvalidValenceValue{"implicit_hydrogens", AtomId(3), -4},
       "valence field implicit_hydrogens has invalid value -4 for atom 3",
       "InvalidValenceValue { field: \"implicit_hydrogens\", atom: AtomId(3), value: -4 }", nullptr},
      {StereoNormalizationError::ZeroLengthVector{AtomId(1), AtomId(2)},
       "cannot normalize zero-length vector from atom 1 to atom 2",
       "ZeroLengthVector { center: AtomId(1), neighbor: AtomId(2) }", nullptr},
      {StereoNormalizationError::StereoGroup{model::StereoGroupError::DuplicateBond{}},
       "Duplicate bond in StereoGroup", "StereoGroup(DuplicateBond)", "DuplicateBond"},
      {StereoNormalizationError::AtomProperty{model::properties::AtomPropertyError::EmptyKey{}},
       "atom property update failed: atom property key cannot be empty", "AtomProperty(EmptyKey)",
       "EmptyKey"},
      {StereoNormalizationError::Atropisomer{
           AtropisomerError::BondUpdate{BondId(2), model::properties::BondPropertyError::StereoAtomsRequired{}}},
       "failed to clear atropisomer stereo from bond 2: CIS/TRANS bond stereo requires two reference atoms",
       "Atropisomer(BondUpdate { bond: BondId(2), source: StereoAtomsRequired })", "StereoAtomsRequired"},
      {StereoNormalizationError::StereoOrder{StereoOrderError::DuplicateBondLigand{2, BondId(7)}},
       "stereo-order input is invalid: bond 7 is duplicated at tetrahedral ligand position 2",
       "StereoOrder(DuplicateBondLigand { position: 2, bond: BondId(7) })", "DuplicateBondLigand"},
      {StereoNormalizationError::UnknownStereoProperty{
           BondId(4), model::properties::IntegerPropertyError::UnsignedOverflow{3000000000u}},
       "bond 4 property _UnknownStereo cannot be read as int: unsigned value 3000000000 causes "
       "positive_overflow "
       "converting to signed int",
       "UnknownStereoProperty { bond: BondId(4), source: UnsignedOverflow { value: 3000000000 } }",
       "UnsignedOverflow"},
      {StereoNormalizationError::Atropisomer{AtropisomerError::RingInfoNotSssr{}},
       "ring information must be SSSR or better", "Atropisomer(RingInfoNotSssr)", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_text(), c.debug);
    // The cause is not always the directly wrapped error. For the failed bond update it is the
    // inner StereoAtomsRequired, so the atropisomer level is skipped, and RingInfoNotSssr, which
    // has nothing inside, gives no cause at all. A wrapped stereo-order error, in contrast, is
    // itself the cause.
    if (c.cause_kind == nullptr) {
      EXPECT_EQ(c.error.cause(), nullptr) << c.message;
    } else {
      ASSERT_NE(c.error.cause(), nullptr) << c.message;
      EXPECT_EQ(c.error.cause()->kind(), c.cause_kind);
    }
  }
}

TEST(StereoOrderError, MessagesAndCauses) {
  const StereoOrderError tag = StereoOrderError::UnsupportedTetrahedralTag{model::ChiralTag::Tetrahedral};
  EXPECT_EQ(tag.message(), "chiral tag Tetrahedral is not a supported explicit tetrahedral CW/CCW tag");
  EXPECT_EQ(tag.debug_text(), "UnsupportedTetrahedralTag { tag: Tetrahedral }");
  // The topology error is shown but not chained here, unlike in StereoNormalizationError.
  const StereoOrderError topology =
      StereoOrderError::InvalidTopology{model::TopologyError::AdjacencyMismatch{}};
  EXPECT_EQ(topology.message(), "invalid topology: adjacency does not match topology");
  EXPECT_EQ(topology.cause(), nullptr);
  // The same topology error wrapped by the other type does appear as a cause, so code that walks
  // the chain sees it from here but not from StereoOrderError.
  const StereoNormalizationError wrapped =
      StereoNormalizationError::InvalidTopology{model::TopologyError::AdjacencyMismatch{}};
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->kind(), "AdjacencyMismatch");
  // The first number is the length of the reference order and the second that of the probe, so
  // swapping the arguments would give a misleading message.
  const StereoOrderError lengths = StereoOrderError::PermutationLength{4, 3};
  EXPECT_EQ(lengths.message(), "reference order has 4 entries but probe order has 3");
}

}  // namespace
}  // namespace brevantis::stereo::structure_tags
