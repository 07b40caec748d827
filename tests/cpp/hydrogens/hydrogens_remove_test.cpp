/*
 * Checks that folding hydrogen atoms back into their neighbours leaves a consistent molecule:
 * counts, chirality, double-bond stereo, bond directions, coordinates, properties, query rows and
 * the old-to-new mapping. The build helper makes the input, removed runs remove_hs and unwraps the
 * result, and unsanitized turns off the sanitization that otherwise follows the removal. Several
 * tests run an input twice, with and without a shortcut, lent rings or a promise about the input,
 * and demand the same output through output_text. Others reuse one RemovalResults across calls or
 * compare with a table computed afresh. The last tests cover failures and their messages.
 */
#include "hydrogens/hydrogens_remove.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diagnostics/debug.hpp"
#include "kekulize/kekulize_errors.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology_field_rows.hpp"
#include "rings/ring_families.hpp"
#include "valence/valence.hpp"

namespace brevantis::hydrogens {
namespace {

using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;

// An isotope of 0 means none, so {1} is a plain hydrogen and {1, 2} a deuterium.
struct At {
  uint8_t z;
  uint16_t isotope = 0;
  ChiralTag tag = ChiralTag::Unspecified;
};
struct Bd {
  size_t begin, end;
  BondOrder order = BondOrder::Single;
};

model::TopologyBlock build(std::vector<At> atoms, std::vector<Bd> bonds) {
  std::vector<model::Atom> rows;
  for (const At& a : atoms) {
    model::Atom atom = model::Atom::new_(AtomId(rows.size()), a.z);
    // The isotope is written only when there is one, so atoms without it keep the field unset and
    // compare equal to untouched atoms.
    if (a.isotope != 0) atom.properties.rare_for_edit().isotope = a.isotope;
    atom.properties.chiral_tag = a.tag;
    rows.push_back(std::move(atom));
  }
  std::vector<model::Bond> bond_rows;
  for (const Bd& b : bonds) {
    bond_rows.push_back(model::Bond::new_(BondId(bond_rows.size()), AtomId(b.begin), AtomId(b.end), b.order));
  }
  return *model::TopologyBlock::from_parts(std::move(rows), std::move(bond_rows), {}, {});
}

// Six carbons written with aromatic bonds, as a reader hands them over.
model::TopologyBlock aromatic_six_ring() {
  // Only the bond orders are aromatic here. The is_aromatic flags stay as new_ leaves them, unlike
  // in the pyrrole ring below, which sets them by hand.
  return build({{6}, {6}, {6}, {6}, {6}, {6}},
               {{0, 1, BondOrder::Aromatic},
                {1, 2, BondOrder::Aromatic},
                {2, 3, BondOrder::Aromatic},
                {3, 4, BondOrder::Aromatic},
                {4, 5, BondOrder::Aromatic},
                {5, 0, BondOrder::Aromatic}});
}

// For removals that must succeed. With the default parameters sanitization runs as well, so a test
// of the bare removal passes unsanitized().
HydrogenRemovalOutput removed(model::TopologyBlock t, const RemoveHsParams& params = {},
                              model::CoordinateBlock coordinates = {}) {
  auto r = remove_hs(std::move(t), std::move(coordinates), model::properties::MoleculeProperties{}, params);
  EXPECT_TRUE(r.has_value()) << r.error().message();
  return std::move(*r);
}

// Used where a test looks at the removal alone, so that sanitization can neither alter the result
// nor reject an unusual molecule.
RemoveHsParams unsanitized() {
  RemoveHsParams p;
  p.sanitize = false;
  return p;
}

TEST(RemoveHydrogens, MethaneKeepsOneAtomItsCoordinatesAndHydrogenCount) {
  const auto methane = build({{6}, {1}, {1}, {1}, {1}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
  model::CoordinateBlock coords;
  // Five rows, one for each atom; after the removal just the carbon's (1, 2, 3) may remain. The
  // distinct x values would show if a wrong row were kept.
  coords.conformers_3d.push_back(
      model::Conformer3D{7, true, {{1, 2, 3}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}}, {}});

  const auto out = removed(methane.clone(), RemoveHsParams{}, coords);
  ASSERT_EQ(out.topology.atom_count(), 1u);
  EXPECT_EQ(out.topology.bond_count(), 0u);
  // The four hydrogens are not stored on the carbon: they return as its implicit count in the
  // valence table. With update_explicit_count, further down, the same four are stored instead.
  EXPECT_EQ(out.topology.atoms()[0].properties.explicit_hydrogens, 0);
  EXPECT_EQ(out.valences.implicit_hydrogens, std::vector<int32_t>{4});
  ASSERT_EQ(out.coordinates.conformers_3d.size(), 1u);
  EXPECT_EQ(out.coordinates.conformers_3d[0].coordinates, (std::vector<model::Point3D>{{1, 2, 3}}));
  // Old atom 0 stays row 0 and the four hydrogens have no new row; the reverse map therefore has a
  // single entry.
  EXPECT_EQ(out.mapping.rows().atom_old_to_new,
            (model::topology::RowMap{0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(out.mapping.rows().atom_new_to_old, (model::topology::RowMap{0}));
  EXPECT_TRUE(out.warnings.empty());
  // Sanitized: the ring count is stored.
  EXPECT_NE(out.properties.props.get("numArom"), nullptr);

  RemoveHsParams counted;
  counted.update_explicit_count = true;
  EXPECT_EQ(removed(methane.clone(), counted).topology.atoms()[0].properties.explicit_hydrogens, 4);
}

TEST(RemoveHydrogens, ChiralCentreFlipsByTheBondsThatFollowTheHydrogen) {
  struct Case {
    const char* name;
    std::vector<Bd> bonds;  // atom 1 is the hydrogen
    ChiralTag expected;
  };
  // A chiral tag is read against the order of the centre's bonds. Taking the hydrogen out acts
  // like moving its bond to the end, one swap for each bond after it, so an odd number flips the
  // tag: none keeps clockwise, one turns it round, two cancel out.
  const std::vector<Case> cases{
      {"hydrogen bond last", {{0, 2}, {0, 3}, {0, 4}, {0, 1}}, ChiralTag::TetrahedralCw},
      {"one bond after it", {{0, 2}, {0, 3}, {0, 1}, {0, 4}}, ChiralTag::TetrahedralCcw},
      {"two bonds after it", {{0, 2}, {0, 1}, {0, 3}, {0, 4}}, ChiralTag::TetrahedralCw},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The other three neighbours are different elements, so the centre stays a real stereocentre
    // once sanitization looks at it.
    const auto t = build({{6, 0, ChiralTag::TetrahedralCw}, {1}, {9}, {17}, {35}}, c.bonds);
    for (const RemoveHsParams& p : {RemoveHsParams{}, unsanitized()}) {
      const auto out = removed(t.clone(), p);
      ASSERT_EQ(out.topology.atom_count(), 4u);
      EXPECT_EQ(out.topology.atoms()[0].properties.chiral_tag, c.expected);
      // A chiral centre keeps its hydrogen as an explicit count.
      EXPECT_EQ(out.topology.atoms()[0].properties.explicit_hydrogens, 1);
    }
  }
}

TEST(RemoveHydrogens, ChiralCentreLeftWithTwoExplicitHydrogensGetsNone) {
  const auto t =
      build({{6, 0, ChiralTag::TetrahedralCw}, {1}, {1}, {9}, {17}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
  const auto out = removed(t.clone(), unsanitized());
  // One removed hydrogen would be kept as a count on a tagged centre, but here there are two. The
  // stored count is set back to 0, the tag is left alone, and the two appear as implicit
  // hydrogens.
  EXPECT_EQ(out.topology.atoms()[0].properties.explicit_hydrogens, 0);
  EXPECT_EQ(out.topology.atoms()[0].properties.chiral_tag, ChiralTag::TetrahedralCw);
  EXPECT_EQ(out.valences.implicit_hydrogens[0], 2);
}

// The flag against the table computed afresh: a sanitizing removal hands
// on the strict table unless an atom was reset after it; without
// sanitization the flag stays clear.
TEST(RemoveHydrogens, ValencesMarkedStrictAreTheStrictTableOfTheOutput) {
  struct Case {
    const char* name;
    model::TopologyBlock topology;
    RemoveHsParams params;
    bool strict;
  };
  // The chiral centre is the one sanitized case expected to be false: its count is reset after
  // sanitization has built the table, so the table is no longer sure to be the strict one.
  Case cases[] = {
      {"methane", build({{6}, {1}, {1}, {1}, {1}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}), {}, true},
      {"nothing to remove", build({{6}, {8}}, {{0, 1, BondOrder::Double}}), {}, true},
      {"empty", build({}, {}), {}, true},
      {"chiral centre reset",
       build({{6, 0, ChiralTag::TetrahedralCw}, {1}, {1}, {9}, {17}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}),
       {},
       false},
      {"unsanitized", build({{6}, {1}, {8}}, {{0, 1}, {0, 2}}), unsanitized(), false},
  };
  for (Case& c : cases) {
    const auto out = removed(c.topology.clone(), c.params);
    EXPECT_EQ(out.valences_strict, c.strict) << c.name;
    // A clear flag promises nothing about the table, so there is nothing to compare it with.
    if (!out.valences_strict) continue;
    const auto fresh = valence::update_property_cache(out.topology, true);
    ASSERT_TRUE(fresh.has_value()) << c.name;
    EXPECT_EQ(out.valences, *fresh) << c.name;
  }
}

TEST(RemoveHydrogens, HydrogenNamedByDoubleBondStereoIsReplacedByTheOtherSubstituent) {
  // H0-C1(Cl4)=C2-F3 with the stereo referring to H0 and F3.
  for (BondStereo stereo : {BondStereo::Cis, BondStereo::Trans, BondStereo::E}) {
    SCOPED_TRACE(std::string(model::enum_name(stereo)));
    auto parts =
        build({{1}, {6}, {6}, {9}, {17}}, {{0, 1}, {1, 2, BondOrder::Double}, {2, 3}, {1, 4}}).into_parts();
    parts.bonds[1].stereo = stereo;
    // The stereo is expressed relative to these two atoms. One of them is about to vanish, so a
    // replacement has to be found at the same end of the double bond.
    parts.bonds[1].stereo_atoms = {AtomId(0), AtomId(3)};
    auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
    const auto out = removed(std::move(t), unsanitized());
    ASSERT_EQ(out.topology.atom_count(), 4u);
    // Old atoms 1..4 are now 0..3: Cl is 3, F is 2.
    const model::Bond& db = out.topology.bonds()[0];
    ASSERT_EQ(db.order, BondOrder::Double);
    // The chlorine, old atom 4, takes the hydrogen's place and is now 3; the fluorine moves from 3
    // to 2.
    EXPECT_EQ(db.stereo_atoms, (std::vector<AtomId>{AtomId(3), AtomId(2)}));
    // Cis and Trans describe the side on which the reference atoms lie. The chlorine sits across
    // from the hydrogen on the same carbon, so switching to it swaps the two labels. E does not
    // depend on the chosen reference atoms and stays.
    const BondStereo expected = stereo == BondStereo::Cis     ? BondStereo::Trans
                                : stereo == BondStereo::Trans ? BondStereo::Cis
                                                              : stereo;
    EXPECT_EQ(db.stereo, expected);
  }
}

// With no atom removed the mapping's rows are not built, yet the result is
// the one an identity mapping gives: the same rows, conformers still checked
// against the atom count and property lists still sized to it.
TEST(RemoveHydrogens, NothingRemovedActsAsTheIdentityMapping) {
  const auto ethanol = build({{6}, {6}, {8}}, {{0, 1}, {1, 2}});
  // Three atoms and two bonds, the size of the heavy-atom ethanol; with no hydrogen atoms there is
  // nothing to take out.
  const auto identity = model::topology::TopologyMapping::identity(3, 2);

  const auto plain = removed(ethanol.clone());
  EXPECT_TRUE(plain.mapping.is_identity());
  EXPECT_EQ(plain.mapping.rows(), identity);
  // Converting the mapping, here from a copy, must also produce the full identity rows although
  // none were stored.
  EXPECT_EQ(model::topology::TopologyMapping(RemovalMapping(plain.mapping)), identity);

  // Tracking isotopes removes the plain hydrogens in a first pass; the
  // second, removing nothing, leaves that pass's mapping as it is.
  RemoveHsParams track;
  track.remove_and_track_isotopes = true;
  const auto methane = removed(build({{6}, {1}, {1}}, {{0, 1}, {0, 2}}), track);
  EXPECT_FALSE(methane.mapping.is_identity());
  // The map leads from the original input to the final molecule, so the first pass stays visible
  // even though the second did nothing.
  EXPECT_EQ(methane.mapping.rows().atom_old_to_new, (model::topology::RowMap{0, std::nullopt, std::nullopt}));
  EXPECT_EQ(methane.mapping.rows().bond_new_to_old, model::topology::RowMap{});

  model::properties::MoleculeProperties listed;
  // The list has one value for three atoms. Its length must come out as 3, which shows that the
  // resizing is not skipped along with the renumbering.
  listed.sdf_property_lists.push_back({model::properties::SdfPropertyListTarget::Atom, {}, {std::nullopt}});
  auto sized = remove_hs(ethanol.clone(), {}, listed, RemoveHsParams{});
  ASSERT_TRUE(sized.has_value());
  EXPECT_EQ(sized->properties.sdf_property_lists[0].values.size(), 3u);

  model::CoordinateBlock short_rows;
  // Two rows for three atoms: the conformer check has to run even though no row would be moved.
  short_rows.conformers_2d.push_back(model::Conformer2D{1, {{0, 0}, {1, 0}}, {}});
  auto checked = remove_hs(ethanol.clone(), short_rows, {}, RemoveHsParams{});
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().kind(), "InvalidCoordinates");
}

// The shortcut that skips copying the rows of an unchanged molecule must
// answer yes only where the general carry succeeds and changes nothing.
TEST(RemoveHydrogens, IdentityKeepsCoordinatesOnlyWhereTheGeneralCarryChangesNothing) {
  using model::CoordinateDimension;
  const model::Conformer2D planar{7, {{0, 0}, {1, 0}, {2, 0}}, {}};
  const model::Conformer3D spatial{2, true, {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}}, {}};
  model::Conformer2D short_planar = planar;
  short_planar.coords.pop_back();
  model::Conformer3D long_spatial = spatial;
  long_spatial.coordinates.push_back({3, 0, 0});
  // The order argument is unset by default, which differs from an order that is present but empty;
  // both occur among the cases.
  auto block = [](std::vector<model::Conformer2D> two, std::vector<model::Conformer3D> three,
                  std::optional<std::vector<CoordinateDimension>> order = std::nullopt) {
    model::CoordinateBlock b;
    b.conformers_2d = std::move(two);
    b.conformers_3d = std::move(three);
    b.source_conformer_order = std::move(order);
    return b;
  };
  // An order naming one conformer of each dimension. It fits a block holding one of each and
  // contradicts a block that lacks the spatial one.
  const std::vector<CoordinateDimension> both{CoordinateDimension::ThreeD, CoordinateDimension::TwoD};
  struct Case {
    const char* name;
    model::CoordinateBlock block;
    bool keeps;
  };
  const std::vector<Case> cases{
      {"no conformer", block({}, {}), true},
      {"empty order", block({}, {}, std::vector<CoordinateDimension>{}), true},
      {"one planar", block({planar}, {}), true},
      {"planar and spatial in order", block({planar}, {spatial}, both), true},
      {"two spatial", block({}, {spatial, spatial}), true},
      {"a row short", block({planar, short_planar}, {}), false},
      {"a row too many", block({}, {long_spatial}), false},
      {"mixed without order", block({planar}, {spatial}), false},
      {"order names a missing conformer", block({planar}, {}, both), false},
      {"order without conformers", block({}, {}, std::vector{CoordinateDimension::TwoD}), false},
  };
  const auto identity = model::topology::TopologyMapping::identity(3, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(identity_keeps_coordinates(c.block, 3), c.keeps);
    // The general carry edits its block in place, so it works on a copy and the original remains
    // for the comparison.
    model::CoordinateBlock carried = c.block;
    const bool ok = carried.subset_rows(identity.atom_old_to_new, 3).has_value();
    if (c.keeps) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(carried, c.block);
    } else {
      // For a block the shortcut declines, the carry may either fail or succeed with a changed
      // block. What must not happen is success without a change, as the shortcut would then have
      // been too strict.
      EXPECT_FALSE(ok && carried == c.block);
    }
  }
}

TEST(RemoveHydrogens, ResultsReusedForAnotherRemovalHoldOnlyThatRemoval) {
  // Sanitized, two passes, a warning and rings: everything the results can
  // hold, which the next removal into them must not inherit.
  RemoveHsParams track;
  track.remove_and_track_isotopes = true;
  // A three-membered carbon ring carrying a plain hydrogen (atom 3) and a deuterium (atom 5), plus
  // a hydrogen with no bond at all (atom 4). The ring gives ring data to leave behind, and
  // tracking takes in the deuterium as well.
  auto ring = build({{6}, {6}, {6}, {1}, {1}, {1, 2}}, {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 5}});
  model::CoordinateBlock no_coordinates;
  model::properties::MoleculeProperties properties;
  RemovalResults results;
  ASSERT_TRUE(remove_hs_in_place(ring, no_coordinates, properties, track, results).has_value());
  // These checks guard the test itself: if the first removal left the results empty, the second
  // would have nothing to overwrite and the comparison would prove nothing.
  ASSERT_TRUE(results.ring_info.has_value());
  ASSERT_FALSE(results.warnings.empty());
  ASSERT_FALSE(results.mapping.is_identity());

  const auto chain = build({{6}, {6}, {8}}, {{0, 1}, {1, 2}});
  auto edited = chain.clone();
  model::properties::MoleculeProperties chain_properties;
  // The second call writes into the results of the first. It runs without sanitization and removes
  // nothing, so ring data, warnings or a mapping seen afterwards could only be left over from the
  // ring.
  ASSERT_TRUE(
      remove_hs_in_place(edited, no_coordinates, chain_properties, unsanitized(), results).has_value());
  const auto fresh = removed(chain.clone(), unsanitized());
  EXPECT_EQ(edited.atom_count(), fresh.topology.atom_count());
  EXPECT_EQ(results.mapping.rows(), fresh.mapping.rows());
  EXPECT_TRUE(results.warnings.empty());
  EXPECT_FALSE(results.ring_info.has_value());
  EXPECT_EQ(results.valences, fresh.valences);
  EXPECT_EQ(results.valences_strict, fresh.valences_strict);
}

// What a removal gives, in Debug form.
std::string output_text(const HydrogenRemovalOutput& out) {
  std::string text;
  DebugWriter w(text, false);
  debug_fmt(w, out.topology);
  text += '|';
  // Absent rings leave nothing between the two bars, so a result without ring data differs from
  // one with it.
  if (out.ring_info) debug_fmt(w, *out.ring_info);
  text += '|';
  debug_fmt(w, out.valences.explicit_valence);
  debug_fmt(w, out.valences.implicit_hydrogens);
  text += out.valences_strict ? "|strict" : "|lenient";
  return text;
}

// Rings lent for the input serve the sanitization when nothing is removed
// and are set aside when an atom goes (they describe the graph before the
// renumbering); either way the removal is the one made without them, also
// when they lie in the caller's own slot for the output's rings, or that
// slot is given empty.
TEST(RemoveHydrogens, RingsLentForTheInputGiveTheRemovalWithout) {
  // The first molecule has no hydrogen atom, so the lent rings can be used. In the other two a
  // hydrogen goes; in the last it sits in the middle of the atom list, so later atoms are
  // renumbered and the lent atom ids would be wrong.
  const struct {
    const char* name;
    model::TopologyBlock topology;
  } cases[] = {
      {"Kekule benzene, nothing removed",
       build({{6}, {6}, {6}, {6}, {6}, {6}},
             {{0, 1, BondOrder::Double}, {1, 2}, {2, 3, BondOrder::Double}, {3, 4}, {4, 5, BondOrder::Double},
              {5, 0}})},
      {"cyclopropane losing a hydrogen atom", build({{6}, {6}, {6}, {1}}, {{0, 1}, {1, 2}, {2, 0}, {0, 3}})},
      {"fused rings with a hydrogen atom in the middle",
       build({{6}, {6}, {6}, {6}, {1}, {6}, {6}}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {1, 4}, {2, 5}, {5, 6}, {6, 1}})},
  };
  for (const auto& c : cases) {
    auto lent = rings::ring_info_with_families(c.topology, false);
    ASSERT_TRUE(lent.has_value()) << c.name;
    const auto without = remove_hs(c.topology.clone(), {}, {}, RemoveHsParams{});
    // The argument before the rings is the query, which is absent here.
    const auto with = remove_hs(c.topology.clone(), {}, {}, RemoveHsParams{}, nullptr, &*lent);
    ASSERT_TRUE(without.has_value()) << c.name;
    ASSERT_TRUE(with.has_value()) << c.name;
    EXPECT_EQ(output_text(*with), output_text(*without)) << c.name;
    EXPECT_EQ(with->mapping.rows(), without->mapping.rows()) << c.name;
    for (bool lent_in_slot : {true, false}) {
      std::optional<rings::RingInfo> slot;
      // With the slot filled, the same object is both the lent input and the place for the output,
      // so the rings must be read before they are overwritten.
      if (lent_in_slot) slot.emplace(*rings::ring_info_with_families(c.topology, false));
      HydrogenRemovalOutput in_slot{RemovalResults{}, c.topology.clone(), {}, {}};
      // Directs the output rings into the caller's slot; in_slot.ring_info must then stay empty,
      // as is checked after the call.
      in_slot.rings_into = &slot;
      ASSERT_TRUE(remove_hs_in_place(in_slot.topology, in_slot.coordinates, in_slot.properties, RemoveHsParams{},
                                     in_slot, nullptr, slot ? &*slot : nullptr)
                      .has_value())
          << c.name;
      EXPECT_FALSE(in_slot.ring_info.has_value()) << c.name;
      // Moves the rings from the slot to where output_text looks for them. Without this the text
      // would lack its ring part and could not equal the one made without lending.
      in_slot.ring_info = std::move(slot);
      EXPECT_EQ(output_text(in_slot), output_text(*without)) << c.name << (lent_in_slot ? ", lent" : ", empty");
    }
  }
}

// A caller's word on the input (that the clean-ups leave it as it is, or
// that its lenient valence table is computed without failure) spares the
// work it guarantees when nothing is removed, and is dropped when an atom
// goes; either way the removal is the one made without it, and the word is
// not kept past the call.
TEST(RemoveHydrogens, WordOnTheInputGivesTheRemovalWithout) {
  // The first two inputs have no hydrogen atom, so the word can be used. The third has one on its
  // oxygen, where the word has to be dropped because it described the molecule before the removal.
  const model::TopologyBlock inputs[] = {
      build({{6}, {6}, {8}}, {{0, 1}, {1, 2}}),
      aromatic_six_ring(),
      build({{6}, {6}, {8}, {1}}, {{0, 1}, {1, 2}, {2, 3}}),
  };
  for (bool settled : {true, false}) {
    for (const model::TopologyBlock& input : inputs) {
      model::TopologyBlock topology = input.clone();
      model::CoordinateBlock coordinates;
      model::properties::MoleculeProperties properties;
      RemovalResults told;
      // One of the two promises is given in each round, so an error in either shows up by itself.
      told.input_cleanup_settled = settled;
      told.input_valences_known_valid = !settled;
      ASSERT_TRUE(remove_hs_in_place(topology, coordinates, properties, RemoveHsParams{}, told).has_value());
      // The word must be cleared by the call: the same results may serve a different molecule
      // next, about which nothing was promised.
      EXPECT_FALSE(told.input_cleanup_settled);
      EXPECT_FALSE(told.input_valences_known_valid);
      // The output of the call made without the word, holding this call's.
      HydrogenRemovalOutput as_told = removed(input.clone());
      // The reference text is taken first, because the next two statements overwrite this very
      // object with the results and topology of the other call.
      const std::string fresh = output_text(as_told);
      // Replaces the RemovalResults base of the output and leaves its other members; the topology
      // follows separately, since the in-place call edits it outside the results.
      static_cast<RemovalResults&>(as_told) = std::move(told);
      as_told.topology = std::move(topology);
      EXPECT_EQ(output_text(as_told), fresh);
    }
  }
}

TEST(RemoveHydrogens, HydrogenFreeWordGivesTheRemovalWithout) {
  // The word is given where it holds: no hydrogen atom.
  const model::TopologyBlock inputs[] = {
      build({{6}, {6}, {8}}, {{0, 1}, {1, 2}}),
      build({{6, 0, ChiralTag::TetrahedralCw}, {9}, {17}, {35}, {8}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}),
      build({{6}, {6}, {8}, {1}}, {{0, 1}, {1, 2}, {2, 3}}),
      aromatic_six_ring(),
  };
  for (const RemoveHsParams& params : {RemoveHsParams{}, unsanitized()}) {
    for (const model::TopologyBlock& input : inputs) {
      const auto& atoms = input.atoms();
      model::TopologyBlock topology = input.clone();
      model::CoordinateBlock coordinates;
      model::properties::MoleculeProperties properties;
      RemovalResults told;
      // The flag is computed from the atoms and not simply set, so the third input, which has a
      // hydrogen, gets false and goes through the ordinary path.
      told.input_hydrogen_free =
          std::none_of(atoms.begin(), atoms.end(), [](const model::Atom& a) { return a.element == 1; });
      ASSERT_TRUE(remove_hs_in_place(topology, coordinates, properties, params, told).has_value());
      // As with the other promises, this one holds for a single call and is cleared by it.
      EXPECT_FALSE(told.input_hydrogen_free);
      HydrogenRemovalOutput as_told = removed(input.clone(), params);
      const std::string fresh = output_text(as_told);
      static_cast<RemovalResults&>(as_told) = std::move(told);
      as_told.topology = std::move(topology);
      EXPECT_EQ(output_text(as_told), fresh);
    }
  }
}

TEST(RemoveHydrogens, IsotopicAndBridgingHydrogensStayUnlessAsked) {
  // CH2D with a bridging hydrogen between two borons elsewhere.
  const auto t = build({{6}, {1}, {1}, {1, 2}, {5}, {1}, {5}}, {{0, 1}, {0, 2}, {0, 3}, {4, 5}, {5, 6}});
  const auto out = removed(t.clone(), unsanitized());
  // The plain hydrogens go, while the deuterium and the bridging hydrogen stay; the latter has two
  // neighbours, so no single atom could take it over as a count.
  EXPECT_EQ(out.mapping.rows().atom_new_to_old, (model::topology::RowMap{0, 3, 4, 5, 6}));
  EXPECT_TRUE(out.topology.atoms()[0].properties.rare().tracked_isotopic_hydrogens.empty());

  RemoveHsParams track = unsanitized();
  track.remove_and_track_isotopes = true;
  const auto tracked = removed(t.clone(), track);
  // Tracking removes the deuterium too and writes its isotope to the carbon, from where add_hs can
  // restore it. The bridging hydrogen stays even now.
  EXPECT_EQ(tracked.mapping.rows().atom_new_to_old, (model::topology::RowMap{0, 4, 5, 6}));
  EXPECT_EQ(tracked.topology.atoms()[0].properties.rare().tracked_isotopic_hydrogens,
            std::vector<uint16_t>{2});
  // Two passes took part, yet the map must be composed into one from original to final rows: boron
  // 4 becomes row 1, not the row it had between the passes.
  EXPECT_EQ(tracked.mapping.rows().atom_old_to_new,
            (model::topology::RowMap{0, std::nullopt, std::nullopt, std::nullopt, 1, 2, 3}));
}

TEST(RemoveHydrogens, NeighboursKeepTheHydrogenAsACountWhenTheirValenceNeedsIt) {
  struct Case {
    const char* name;
    model::TopologyBlock topology;  // the hydrogen is the last atom, its neighbour atom 0
    uint8_t expected;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"sulfur at valence 4", build({{16}, {8}, {6}, {1}}, {{0, 1, BondOrder::Double}, {0, 2}, {0, 3}}), 1});
  // Here 1 + 1 = 2 is sulfur's default, so the hydrogen can be inferred again and nothing is
  // stored.
  cases.push_back({"sulfur at its default valence", build({{16}, {6}, {1}}, {{0, 1}, {0, 2}}), 0});
  {
    // A pyrrole ring written with aromatic bonds; the hydrogen sits on N.
    auto parts = build({{7}, {6}, {6}, {6}, {6}, {1}}, {{0, 1, BondOrder::Aromatic},
                                                        {1, 2, BondOrder::Aromatic},
                                                        {2, 3, BondOrder::Aromatic},
                                                        {3, 4, BondOrder::Aromatic},
                                                        {4, 0, BondOrder::Aromatic},
                                                        {0, 5}})
                     .into_parts();
    // Atoms and bonds 0 to 4 form the ring; atom 5 and bond 5 are the hydrogen and stay unflagged.
    // An aromatic nitrogen may or may not carry a hydrogen, and the bonds alone do not tell which,
    // so its count must be stored.
    for (size_t i = 0; i < 5; ++i) parts.atoms[i].properties.is_aromatic = true;
    for (size_t i = 0; i < 5; ++i) parts.bonds[i].is_aromatic = true;
    cases.push_back(
        {"pyrrole nitrogen",
         *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {}), 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(removed(c.topology.clone(), unsanitized()).topology.atoms()[0].properties.explicit_hydrogens,
              c.expected);
  }
}

TEST(RemoveHydrogens, DirectionMarksPassToAnotherSingleBond) {
  using model::BondDirection;
  // C1(-H0)(-C3)=C2, the hydrogen bond drawn from C1.
  struct Case {
    const char* name;
    Bd other;
    BondDirection other_direction;
    BondDirection expected;
  };
  // The hydrogen's mark says it lies up as seen from the carbon, so the other substituent lies
  // down. Drawn away from the carbon, that is EndDownRight; drawn towards it, the same geometry
  // reads EndUpRight. A bond that already has a direction keeps it.
  const std::vector<Case> cases{
      {"other bond begins at the carbon", {1, 3}, BondDirection::None, BondDirection::EndDownRight},
      {"other bond ends at the carbon", {3, 1}, BondDirection::None, BondDirection::EndUpRight},
      {"other bond already directed", {1, 3}, BondDirection::EndDownRight, BondDirection::EndDownRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parts = build({{1}, {6}, {6}, {6}}, {{1, 0}, {1, 2, BondOrder::Double}, c.other}).into_parts();
    parts.bonds[0].direction = BondDirection::EndUpRight;
    parts.bonds[2].direction = c.other_direction;
    auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
    const auto out = removed(std::move(t), unsanitized());
    ASSERT_EQ(out.topology.bond_count(), 2u);
    // The hydrogen's bond was row 0, so the double bond is now row 0 and the other single bond row
    // 1.
    EXPECT_EQ(out.topology.bonds()[1].direction, c.expected);
  }

  auto parts = build({{1}, {6}, {6}}, {{1, 0}, {1, 2}}).into_parts();
  // An unknown direction is not passed to a neighbouring bond. It becomes a flag on the carbon,
  // which is atom 0 once the hydrogen in front of it has gone.
  parts.bonds[0].direction = BondDirection::Unknown;
  auto wavy = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  EXPECT_TRUE(removed(std::move(wavy), unsanitized()).topology.atoms()[0].properties.unknown_stereo);
}

TEST(RemoveHydrogens, EmptyMoleculeOnlyClearsMoleculeProperties) {
  model::properties::MoleculeProperties props;
  ASSERT_TRUE(props.props.set_computed("x", model::properties::PropertyValue::from_int(1)));
  // Sanitization is on by default, but numArom does not appear afterwards, so for an empty
  // molecule the clearing of computed entries is all that takes place.
  auto r = remove_hs(model::TopologyBlock::empty(), {}, std::move(props), RemoveHsParams{});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->topology.atom_count(), 0u);
  EXPECT_FALSE(r->properties.props.contains("x"));
  EXPECT_FALSE(r->properties.props.contains("numArom"));
}

TEST(RemoveHydrogens, FailuresOfTheNeighbourUpdateAndOfSanitization) {
  auto parts = build({{6}, {1}}, {{0, 1}}).into_parts();
  // With no_implicit set, the removed hydrogen can survive only as part of the stored count, and
  // 255 leaves no room for one more. An error is returned so that the count does not wrap round.
  parts.atoms[0].properties.explicit_hydrogens = 255;
  parts.atoms[0].properties.no_implicit = true;
  auto full = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  auto r = remove_hs(std::move(full), {}, {}, unsanitized());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "removing hydrogen would overflow atom 0 explicit-H count 255");

  // Five aromatic carbons cannot be kekulized once their hydrogen is gone.
  std::vector<model::Atom> atoms;
  // Atoms 0 to 4 are the aromatic carbons and atom 5 is the hydrogen.
  for (size_t i = 0; i < 6; ++i) {
    atoms.push_back(model::Atom::new_(AtomId(i), i == 5 ? 1 : 6));
    atoms.back().properties.is_aromatic = i < 5;
    atoms.back().properties.no_implicit = i < 5;
  }
  std::vector<model::Bond> bonds;
  for (size_t i = 0; i < 5; ++i) {
    // The remainder closes the ring: for i = 4 the end is 5 % 5 = 0.
    bonds.push_back(model::Bond::new_(BondId(i), AtomId(i), AtomId((i + 1) % 5), BondOrder::Aromatic));
    bonds.back().is_aromatic = true;
  }
  bonds.push_back(model::Bond::new_(BondId(5), AtomId(0), AtomId(5), BondOrder::Single));
  auto ring = *model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  // A double bond uses up two ring atoms, so five of them cannot all be paired. The removal itself
  // succeeds, and the error comes from the sanitization after it, under its own error kind with
  // the failing step in the message.
  auto s = remove_hs(std::move(ring), {}, {}, RemoveHsParams{});
  ASSERT_FALSE(s.has_value());
  const auto* v = s.error().get<HydrogenError::Sanitize>();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(
      s.error().message().starts_with("hydrogen-removal sanitize failed: sanitization failed at Kekulize: "))
      << s.error().message();
  // The sanitizer's text is already part of the message, and no separate cause object is attached.
  EXPECT_EQ(s.error().cause(), nullptr);
}

// The molecule's store leaves a removal as its own clearing leaves it: data
// items stay, computed entries go, and a broken computed list fails the
// pass, with sanitization or without.
TEST(RemoveHydrogens, MoleculeStoreIsClearedAsItsOwnClearingLeavesIt) {
  using model::properties::PropertyValue;
  struct Case {
    const char* name;
    bool computed;
    bool broken;
  };
  // Three stores: one with a plain data item, one with a computed entry added, and one whose list
  // of computed names has been overwritten.
  for (const Case& c : {Case{"data item only", false, false}, Case{"data item and computed entry", true, false},
                        Case{"broken computed list", false, true}}) {
    model::properties::MoleculeProperties props;
    ASSERT_TRUE(props.props.insert("id", PropertyValue::from_str("1")).has_value());
    if (c.computed) {
      ASSERT_TRUE(props.props.set_computed("score", PropertyValue::from_int(3)).has_value());
    }
    if (c.broken) {
      // The store keeps the names of its computed entries under this key. An integer there cannot
      // be read as such a list, so clearing has to fail.
      ASSERT_TRUE(props.props.insert("__computedProps", PropertyValue::from_int(1)).has_value());
    }
    // The expectation is not written out by hand: a copy is cleared by the store's own method, and
    // the removal must succeed, fail and keep entries exactly as that does.
    model::properties::PropertyStore expected = props.props;
    const auto cleared = expected.clear_computed();
    for (const RemoveHsParams& params : {RemoveHsParams{}, unsanitized()}) {
      auto r = remove_hs(build({{6}, {8}}, {{0, 1}}), {}, props, params);
      ASSERT_EQ(r.has_value(), cleared.has_value()) << c.name;
      if (!r) {
        EXPECT_NE(r.error().get<HydrogenError::InvalidProperty>(), nullptr) << c.name;
        continue;
      }
      EXPECT_EQ(r->properties.props.contains("id"), expected.contains("id")) << c.name;
      EXPECT_EQ(r->properties.props.contains("score"), expected.contains("score")) << c.name;
      // The whole store can be compared only without sanitization, which adds entries of its own
      // such as numArom.
      if (!params.sanitize) {
        EXPECT_EQ(r->properties.props, expected) << c.name;
      }
    }
  }
}

// With nothing to remove, a broken computed list on an atom or a bond is the
// pass's own failure, whether the pass clears the rows itself (without
// sanitization) or leaves that to the sanitization that follows.
TEST(RemoveHydrogens, BrokenComputedListFailsThePassWithOrWithoutSanitization) {
  for (const bool on_bond : {false, true}) {
    auto parts = build({{6}, {8}}, {{0, 1}}).into_parts();
    // Atoms and bonds keep their stores in different places: a bond's properties member is the
    // store, an atom's is one level deeper.
    model::properties::PropertyStore& store =
        on_bond ? parts.bonds[0].properties : parts.atoms[1].properties.props;
    ASSERT_TRUE(store.insert("__computedProps", model::properties::PropertyValue::from_int(1)).has_value());
    const auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
    auto sanitized = remove_hs(t.clone(), {}, {}, RemoveHsParams{});
    auto alone = remove_hs(t.clone(), {}, {}, unsanitized());
    ASSERT_FALSE(sanitized.has_value() || alone.has_value()) << on_bond;
    // The kind tells whether the atom or the bond was at fault. It must not turn into a
    // sanitization error merely because sanitization did the clearing.
    EXPECT_EQ(sanitized.error().kind(), on_bond ? std::string("BondProperty") : std::string("AtomProperty"));
    EXPECT_EQ(sanitized.error().message(), alone.error().message());
  }
}

// With nothing to remove the snapshot is read only for its failure, which
// still comes first, ahead of sanitization's own.
TEST(RemoveHydrogens, ValenceSnapshotFailsFirstWithNothingToRemove) {
  // Neither input has a hydrogen atom. The first has a bond order that no valence can be computed
  // for, the second an atomic number beyond the periodic table.
  for (const auto& t : {build({{6}, {6}}, {{0, 1, BondOrder::ThreeCenter}}), build({{200}, {6}}, {{0, 1}})}) {
    auto r = remove_hs(t.clone(), {}, {}, RemoveHsParams{});
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().get<HydrogenError::Valence>(), nullptr) << r.error().message();
    // The tail of the message is taken from the non-strict valence computation on the same input,
    // which ties the failure to that snapshot and not to the later strict check.
    EXPECT_EQ(r.error().message(),
              "valence assignment failed: " + valence::update_property_cache(t, false).error().message());
  }
}

TEST(RemoveHydrogens, PermutationCentreKeepsItsStoredPermutationInStep) {
  // The hydrogen's bond comes first, three bonds follow it: the centre is mirrored.
  auto centre = [](std::optional<uint32_t> typed, uint32_t stored) {
    auto parts =
        build({{6, 0, ChiralTag::Tetrahedral}, {1}, {9}, {17}, {35}}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}})
            .into_parts();
    // The permutation is held twice, as a typed field and as a raw property. The helper sets them
    // independently, so a test can make them agree or differ.
    parts.atoms[0].properties.rare_for_edit().chiral_permutation = typed;
    EXPECT_TRUE(parts.atoms[0].properties.props.insert("_chiralPermutation",
                                                       model::properties::PropertyValue::from_uint(stored)));
    return *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  };
  // The two values agree on 1. An odd number of bonds follows the hydrogen's, so the centre is
  // mirrored and 1 becomes 2, in the typed field and in the property alike; updating one alone
  // would produce the very conflict tested next.
  const auto out = removed(centre(1, 1), unsanitized());
  const auto& p = out.topology.atoms()[0].properties;
  EXPECT_EQ(p.rare().chiral_permutation, 2u);
  EXPECT_EQ(*p.props.get("_chiralPermutation"), model::properties::PropertyValue::from_uint(2));

  // With 2 in one place and 1 in the other, there is no telling which to mirror, so the removal
  // fails and names both values. The underlying stereo error remains available as the cause.
  auto conflict = remove_hs(centre(2, 1), {}, {}, unsanitized());
  ASSERT_FALSE(conflict.has_value());
  EXPECT_EQ(
      conflict.error().message(),
      "hydrogen-removal stereo order failed: atom 0 has conflicting typed (2) and raw (1) chiral permutation "
      "projections");
  ASSERT_NE(conflict.error().cause(), nullptr);
  EXPECT_EQ(conflict.error().cause()->kind(), "ConflictingChiralPermutation");
}

// The carrier-derived query of a molecule.
model::query::QueryGraph query_of(const model::TopologyBlock& t) {
  auto parts = t.clone().into_parts();
  return model::query::QueryGraph::from_molecule_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {},
                                                       {}, std::nullopt, {}, {}, {})
      .value();
}

TEST(RemoveHydrogens, QueryRowsFollowTheRemoval) {
  // Ethanol with its hydroxyl hydrogen (atom 3) stated by the query.
  const auto t = build({{6}, {6}, {8}, {1}, {1}, {1}}, {{0, 1}, {1, 2}, {2, 3}, {0, 4}, {0, 5}});
  model::query::QueryGraph query = query_of(t);
  // An explicit origin marks this hydrogen as something the query itself demands. Removing it
  // would drop that condition, so by default it is protected, while atoms 4 and 5 are derived from
  // the molecule and may go.
  query.atoms[3].predicate = model::query::AtomQuery::leaf(model::query::AtomPredicate::HydrogenCount{0});
  query.atoms[3].predicate_origin = model::query::PredicateOrigin::Explicit;
  // The oxygen also gets its own predicate, to show that the query rows of remaining atoms come
  // through unchanged.
  query.atoms[2].predicate =
      model::query::AtomQuery::leaf(model::query::AtomPredicate::AtomicNumberIn{{7, 8}});
  query.atoms[2].predicate_origin = model::query::PredicateOrigin::Explicit;

  for (const RemoveHsParams& p : {RemoveHsParams{}, unsanitized()}) {
    auto r = remove_hs(t.clone(), {}, {}, p, &query);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    ASSERT_EQ(r->topology.atom_count(), 4u);  // the stated hydrogen stays
    ASSERT_TRUE(r->query_state);
    const model::query::QueryRows& rows = *r->query_state;
    // Query and topology rows must still pair up after atoms are removed, and also after
    // sanitization has changed atom properties.
    EXPECT_TRUE(model::query::QueryGraph::check_state_alignment(rows.atoms, rows.bonds, r->topology));
    EXPECT_EQ(rows.atoms[2].predicate, query.atoms[2].predicate);
    EXPECT_EQ(rows.atoms[3].predicate, query.atoms[3].predicate);
    // The carbon has no predicate of its own, so its row must show the properties the atom has
    // now, not those from before the removal.
    EXPECT_EQ(rows.atoms[0].properties, r->topology.atoms()[0].properties);
  }

  RemoveHsParams with_query;
  // Lifts the protection: the stated hydrogen goes too, leaving 6 - 3 = 3 atoms and as many query
  // rows.
  with_query.remove_with_query = true;
  auto all = remove_hs(t.clone(), {}, {}, with_query, &query);
  ASSERT_TRUE(all.has_value()) << all.error().message();
  EXPECT_EQ(all->topology.atom_count(), 3u);
  EXPECT_EQ(all->query_state->atoms.size(), 3u);
  EXPECT_FALSE(removed(t.clone()).query_state);

  model::query::QueryGraph short_query = query;
  // Five query rows for six atoms cannot be paired, so the call fails before any result is
  // produced.
  short_query.atoms.pop_back();
  auto bad = remove_hs(t.clone(), {}, {}, RemoveHsParams{}, &short_query);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(),
            "invalid detached hydrogen query state: query atom state has 5 rows, expected 6");
  EXPECT_EQ(bad.error().cause(), nullptr);
}

TEST(HydrogenError, MessagesWithTheirOwnLogic) {
  EXPECT_EQ(HydrogenError(HydrogenError::InvalidAdditionPlan{2, "r"}).message(),
            "invalid hydrogen addition row 2: r");
  // Without an index the message speaks of the plan as a whole instead of a row.
  EXPECT_EQ(HydrogenError(HydrogenError::InvalidAdditionPlan{std::nullopt, "r"}).message(),
            "invalid hydrogen addition plan: r");
  EXPECT_EQ(HydrogenError(HydrogenError::InvalidAdditionPlan{3, "r"}).debug_text(),
            "InvalidAdditionPlan { addition: Some(3), reason: \"r\" }");
  // The expected count comes first in the fields and second in the message: {5, 3} reads as 3 rows
  // where 5 were expected. The name is printed in debug form as its bytes, 97 and 98 being a and
  // b.
  const HydrogenError list(HydrogenError::InvalidPropertyList{model::properties::SdfPropertyListTarget::Bond,
                                                              model::properties::PropertyText("ab"), 5, 3});
  EXPECT_EQ(list.message(), "SDF bond property list PropertyText([97, 98]) has 3 rows; expected 5");
  EXPECT_EQ(HydrogenError(HydrogenError::CoordinatePlacement{1, 0, "3D", "r"}).message(),
            "cannot place hydrogen addition 1 in 3D conformer 0: r");
  // The same order applies here: 4 is the expected length and 3 the actual one.
  EXPECT_EQ(HydrogenError(HydrogenError::ValenceAssignmentLength{"explicit_valence", 4, 3}).message(),
            "hydrogen-removal valence field explicit_valence has 3 rows; expected 4");
}

}  // namespace
}  // namespace brevantis::hydrogens
