/*
 * Exercises the last stereo stage of SMILES reading, which takes raw molecule parts and settles
 * chiral tags, double-bond stereo and the marks that record this work. The tests parse with
 * sanitization and hydrogen removal switched off, adjust the parts by hand and then call the stage
 * themselves. Valence and ring slots travel beside the molecule: the stage checks what is handed
 * in and fills what is empty. Further tests cover conformer lookup, tags taken from 3D
 * coordinates, and ring families handed over from hydrogen removal.
 */
#include "smiles/read/finalize_stereo.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hydrogens/hydrogens_remove.hpp"
#include "parse_fixtures.hpp"
#include "rings/ring_info.hpp"
#include "smiles/read/finalize_stereo_conformers.hpp"
#include "smiles/read/parse.hpp"
#include "smiles/read/parse_pipeline.hpp"
#include "valence/valence.hpp"

namespace brevantis::smiles {
namespace {

using model::ChiralTag;
using model::Conformer2D;
using model::Conformer3D;
using model::CoordinateDimension;
using testing::atom;
using testing::parse_ok;

// Leaves the molecule as the text wrote it, with bracket hydrogens and tags in place, so that a
// test decides what the final stage gets to see.
SmilesParseParams raw_params() {
  SmilesParseParams p;
  p.sanitize = false;
  p.remove_hs = false;
  return p;
}

MoleculeParts raw(std::string_view smiles) { return parse_ok(smiles, raw_params()); }

// Slots and options of one finalisation call.
struct Call {
  // The defaults describe a sanitized molecule whose hydrogens were not removed, with no slots
  // handed over and no conformer asked for.
  bool sanitized = true;
  bool hydrogens_removed = false;
  // The stage writes into these two slots, so a test can inspect them after run. Use a new Call
  // for each independent case, or the results of one run become the input of the next.
  std::optional<valence::ValenceCache> valences;
  std::optional<rings::RingInfo> rings;
  bool conformer_requested = false;
  uint64_t conformer_id = 0;

  std::expected<MoleculeParts, SmilesStereoError> run(MoleculeParts parts) {
    return finalize_stereo::finalize_parsed_stereo(std::move(parts), sanitized, hydrogens_removed, valences,
                                                   rings, conformer_requested, conformer_id);
  }
  // Folds both outcomes into one string, "ok" or "Kind: message", so that tables can hold
  // successes and failures alike.
  std::string message(MoleculeParts parts) {
    auto r = run(std::move(parts));
    return r ? "ok" : std::string(r.error().kind()) + ": " + r.error().message();
  }
};

// The query can itself fail, for instance on a damaged computed list; that counts as not computed.
bool computed(const MoleculeParts& m, std::string_view key) {
  auto is = m.properties.props.is_computed(key);
  return is && *is;
}

// Heights are 0 even when is_3d is true, so the flag alone decides how such a conformer is
// classified.
Conformer3D conformer_3d(uint64_t id, size_t atoms, bool is_3d = true) {
  std::vector<model::Point3D> rows;
  for (size_t i = 0; i < atoms; ++i)
    rows.push_back({1.5 * static_cast<double>(i), 0.1 * static_cast<double>(i % 2), 0});
  return Conformer3D{id, is_3d, rows, {}};
}

Conformer2D conformer_2d(uint64_t id, size_t atoms) {
  std::vector<model::Point2D> rows;
  for (size_t i = 0; i < atoms; ++i)
    rows.push_back({1.5 * static_cast<double>(i), 0.5 * static_cast<double>(i % 2)});
  return Conformer2D{id, rows, {}};
}

TEST(FinalizeStereo, SanitizedMoleculeIsMarkedDoneAndLosesTheDetectionRequest) {
  MoleculeParts m = raw("C/C=C/C");
  ASSERT_TRUE(finalize_stereo::flag_needs_detect_bond_stereo(m.properties));
  // The request is an ordinary property and not listed as computed, unlike the done mark checked
  // further down.
  EXPECT_FALSE(computed(m, kNeedsDetectBondStereoKey));

  Call call;
  auto done = call.run(std::move(m));
  ASSERT_TRUE(done.has_value()) << done.error().message();
  // The request has to go once it is served; the done mark takes its place.
  EXPECT_FALSE(done->properties.props.contains(kNeedsDetectBondStereoKey));
  ASSERT_NE(done->properties.props.get(kStereochemDoneKey), nullptr);
  EXPECT_EQ(*done->properties.props.get(kStereochemDoneKey), model::properties::PropertyValue::from_int(1));
  EXPECT_TRUE(computed(*done, kStereochemDoneKey));
  // Empty slots were filled for the caller.
  ASSERT_TRUE(call.valences.has_value());
  EXPECT_EQ(call.valences->explicit_valence.size(), 4u);
  ASSERT_TRUE(call.rings.has_value());
  EXPECT_TRUE(call.rings->initialized);
}

TEST(FinalizeStereo, WithoutSanitizationOrRemovalOnlyWedgeDirectionsAreCleared) {
  MoleculeParts m = raw("C/C=C/C");
  {
    // Bonds are changed by taking the topology apart and building it again, since the molecule's
    // own view of them is not used for writing.
    auto rows = std::move(m.topology).into_parts();
    rows.bonds[0].direction = model::BondDirection::EndUpRight;
    rows.bonds[2].direction = model::BondDirection::BeginWedge;
    m.topology = *model::TopologyBlock::from_parts(std::move(rows.atoms), std::move(rows.bonds), {}, {});
  }
  Call call;
  call.sanitized = false;
  auto done = call.run(std::move(m));
  ASSERT_TRUE(done.has_value()) << done.error().message();
  // EndUpRight belongs to the slash notation beside a double bond and must survive, while the
  // wedge on the third bond goes.
  EXPECT_EQ(done->topology.bonds()[0].direction, model::BondDirection::EndUpRight);
  EXPECT_EQ(done->topology.bonds()[2].direction, model::BondDirection::None);
}

TEST(FinalizeStereo, WithoutSanitizationOrRemovalNothingIsMarked) {
  MoleculeParts m = raw("CC");
  ASSERT_TRUE(finalize_stereo::flag_needs_detect_bond_stereo(m.properties));
  Call call;
  call.sanitized = false;
  auto done = call.run(std::move(m));
  ASSERT_TRUE(done.has_value());
  EXPECT_TRUE(done->properties.props.contains(kNeedsDetectBondStereoKey));
  EXPECT_FALSE(done->properties.props.contains(kStereochemDoneKey));
  // The empty valence slot shows that the stage did not do the work for which it fills the slots.
  EXPECT_FALSE(call.valences.has_value());
}

TEST(FinalizeStereo, HandedOverSlotsAreChecked) {
  // Builds ring information that has row counts but no rings, which is all the size check looks
  // at.
  const auto ring_slot = [](size_t atom_rows, size_t bond_rows) {
    rings::RingInfo info = rings::RingInfo::new_(rings::RingFindType::Sssr, 0, 0);
    info.atom_members.assign(atom_rows, {});
    info.bond_members.assign(bond_rows, {});
    return info;
  };
  struct Case {
    const char* name;
    std::optional<valence::ValenceCache> valences;
    std::optional<rings::RingInfo> rings;
    std::string expected;
  };
  // CCC has 3 atoms and 2 bonds. Ring rows have an upper limit only, so 5 atom rows fail but 2
  // pass. Valence lists must match the atom count exactly, so 2 entries for 3 atoms fail.
  const std::vector<Case> cases = {
      {"too many atom rows", std::nullopt, ring_slot(5, 0),
       "RingRows: prepared ring atom membership has 5 rows; expected 3"},
      {"too many bond rows", std::nullopt, ring_slot(0, 3),
       "RingRows: prepared ring bond membership has 3 rows; expected 2"},
      {"fewer rows pass", std::nullopt, ring_slot(2, 1), "ok"},
      {"short explicit list", valence::ValenceCache{{4, 4}, {0, 0, 0}}, std::nullopt,
       "ValenceRows: prepared valence field explicit_valence has 2 rows; expected 3"},
      {"short implicit list", valence::ValenceCache{{4, 4, 4}, {0, 0}}, std::nullopt,
       "ValenceRows: prepared valence field implicit_hydrogens has 2 rows; expected 3"},
  };
  for (const Case& c : cases) {
    Call call;
    call.valences = c.valences;
    call.rings = c.rings;
    // The molecule is parsed anew for each row because message consumes the parts it is given.
    EXPECT_EQ(call.message(raw("CCC")), c.expected) << c.name;
  }
}

TEST(FinalizeStereo, DoubleBondStereoComesFromTheRequestedFlatConformer) {
  // Trans and cis 2-butene drawn flat; the text carries no directions.
  const std::vector<model::Point2D> trans{{0, 0}, {1, 0.5}, {2, 0}, {3, 0.5}};
  // Here the double bond runs along y = 0.5 and both methyls lie below it at y = 0, which gives Z.
  // In the trans drawing the bond falls from (1, 0.5) to (2, 0), with atom 0 below its line and
  // atom 3 above it, which gives E.
  const std::vector<model::Point2D> cis{{0, 0}, {1, 0.5}, {2, 0.5}, {3, 0}};
  for (const auto& [rows, expected] :
       {std::pair{trans, model::BondStereo::E}, std::pair{cis, model::BondStereo::Z}}) {
    MoleculeParts m = raw("CC=CC");
    // The ID 3 differs from the list position 0, so the conformer has to be found by ID.
    m.coordinates.conformers_2d.push_back(Conformer2D{3, rows, {}});
    ASSERT_TRUE(finalize_stereo::flag_needs_detect_bond_stereo(m.properties));
    Call call;
    call.conformer_requested = true;
    call.conformer_id = 3;
    auto done = call.run(std::move(m));
    ASSERT_TRUE(done.has_value()) << done.error().message();
    EXPECT_EQ(done->topology.bonds()[1].stereo, expected);
    EXPECT_FALSE(done->properties.props.contains(kNeedsDetectBondStereoKey));
  }
}

TEST(FinalizeStereo, ConformerFailures) {
  // The detection request names a conformer the molecule does not have.
  MoleculeParts missing = raw("C/C=C/C");
  missing.coordinates.conformers_3d.push_back(conformer_3d(0, 4));
  ASSERT_TRUE(finalize_stereo::flag_needs_detect_bond_stereo(missing.properties));
  Call call;
  call.conformer_requested = true;
  call.conformer_id = 7;
  EXPECT_EQ(
      call.message(std::move(missing)),
      "SelectedConformerMissing: source-selected conformer ID 7 was lost during detached transformation");

  // Both kinds of conformer and no record of their order: the first one is
  // unknown, even without a detection request.
  MoleculeParts mixed = raw("CCO");
  mixed.coordinates.conformers_2d.push_back(conformer_2d(0, 3));
  mixed.coordinates.conformers_3d.push_back(conformer_3d(1, 3));
  EXPECT_EQ(Call{}.message(std::move(mixed)),
            "Coordinates: mixed coordinate collections lack their source conformer order");
}

TEST(FinalizeStereo, CentresThatLoseTheirBracketHydrogenGetFreshValences) {
  // Atom 1 is no centre (two methyls): cleaning removes its tag; atom 5 is a
  // real centre and keeps its hydrogen.
  MoleculeParts m = raw("C[C@H](C)C.F[C@H](Cl)Br");
  const size_t n = m.topology.atom_count();
  Call call;
  // No atom has a valence of 99, so entries that the stage recomputes stand out from those it
  // leaves alone.
  call.valences = valence::ValenceCache{std::vector<int32_t>(n, 99), std::vector<int32_t>(n, 99)};
  auto done = call.run(std::move(m));
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_EQ(testing::atom(*done, 1).chiral_tag, ChiralTag::Unspecified);
  EXPECT_NE(testing::atom(*done, 5).chiral_tag, ChiralTag::Unspecified);
  // The real centre keeps its tag and its hydrogen, so its cached counts still hold and stay at
  // 99.
  EXPECT_EQ(testing::atom(*done, 5).explicit_hydrogens, 1);
  EXPECT_EQ(call.valences->explicit_valence[5], 99);
  EXPECT_EQ(testing::atom(*done, 1).explicit_hydrogens, 0);
  // With the bracket hydrogen gone, atom 1 has three single bonds and one implicit hydrogen. The
  // old counts would no longer describe it, so both entries are renewed.
  EXPECT_EQ(call.valences->explicit_valence[1], 3);
  EXPECT_EQ(call.valences->implicit_hydrogens[1], 1);
  EXPECT_EQ(call.valences->implicit_hydrogens[5], 99);
  // The refresh is limited to the changed atom; its neighbour keeps the old entry.
  EXPECT_EQ(call.valences->explicit_valence[0], 99);
}

TEST(FinalizeStereo, ErrorTextsAreSeeThrough) {
  const SmilesStereoError properties =
      SmilesStereoError::Properties{model::properties::PropertyError::EmptyKey{}};
  // This kind passes the inner message on unchanged and reports no cause, so the text does not
  // appear twice along the chain. ParserStereo below does the opposite: it adds a prefix and
  // exposes the stereo error as its cause.
  EXPECT_EQ(properties.message(), "property key must not be empty");
  EXPECT_EQ(properties.cause(), nullptr);
  const SmilesError wrapped = SmilesError::ParserStereo{properties};
  EXPECT_EQ(wrapped.message(), "SMILES final stereo stage failed: property key must not be empty");
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->message(), "property key must not be empty");
}

TEST(FinalizeStereo, ComputedIntegerPropertyIsListedAndDetectionFlagIsNot) {
  model::properties::MoleculeProperties p;
  ASSERT_TRUE(set_computed_int_property(p, "numArom", 2));
  EXPECT_EQ(*p.props.get("numArom"), model::properties::PropertyValue::from_int(2));
  EXPECT_TRUE(*p.props.is_computed("numArom"));
  EXPECT_EQ(set_computed_int_property(p, "", 1).error().message(), "property key must not be empty");

  // A computed list of the wrong kind stops the store before anything is written.
  model::properties::MoleculeProperties broken;
  ASSERT_TRUE(broken.props.insert(model::properties::kComputedPropsKey,
                                  model::properties::PropertyValue::from_int(3)));
  EXPECT_FALSE(set_computed_int_property(broken, "x", 1));
  EXPECT_FALSE(broken.props.contains("x"));
}

TEST(FinalizeStereo, LiftedConformerKeepsIdAndZeroesHeight) {
  Conformer2D flat{9, {{1, 2}, {3, 4}}, {{"k", "v"}}};
  const Conformer3D lifted = finalize_stereo::lift_2d_coordinates(flat);
  // The ID survives, the heights become 0 and is_3d is false. The conformer's own property "k" is
  // not carried over.
  EXPECT_EQ(lifted, (Conformer3D{9, false, {{1, 2, 0}, {3, 4, 0}}, {}}));
}

TEST(ConformerLookup, ByIdAndDefault) {
  model::CoordinateBlock none;
  model::CoordinateBlock one3d;
  one3d.conformers_3d.push_back(conformer_3d(0, 2));
  model::CoordinateBlock mixed;
  mixed.conformers_2d.push_back(conformer_2d(5, 2));
  mixed.conformers_3d.push_back(conformer_3d(6, 2));
  model::CoordinateBlock ordered = mixed;
  // The order lists kinds, not IDs: the first entry refers to the 3D conformer with ID 6, the
  // second to the 2D one with ID 5.
  ordered.source_conformer_order = std::vector{CoordinateDimension::ThreeD, CoordinateDimension::TwoD};
  model::CoordinateBlock short_order = mixed;
  // One entry for two conformers leaves the order incomplete, which counts the same as having
  // none.
  short_order.source_conformer_order = std::vector{CoordinateDimension::TwoD};

  struct Case {
    const char* name;
    const model::CoordinateBlock* block;
    int32_t id;
    std::string expected;  // "2D 5" / "3D 6" or the error message
  };
  // An ID of -1 asks for the first conformer in source order, so "ordered" gives 3D 6. With both
  // kinds present the order is checked before the ID is searched: "mixed" fails for ID 5 although
  // that conformer exists, and the short order is reported instead of the missing ID 1. A single
  // kind needs no order.
  const std::vector<Case> cases = {
      {"no conformers", &none, 0, "invalid detached model: No conformations available on the molecule"},
      {"no conformers, default", &none, -1,
       "invalid detached model: No conformations available on the molecule"},
      {"missing id", &one3d, 4, "invalid detached model: Can't find conformation with ID: 4"},
      {"single kind, default", &one3d, -1, "3D 0"},
      {"mixed without order", &mixed, 5,
       "invalid CX coordinate state: mixed coordinate collections lack their source conformer order"},
      {"mixed default without order", &mixed, -1,
       "invalid CX coordinate state: mixed coordinate collections lack their source conformer order"},
      {"ordered default", &ordered, -1, "3D 6"},
      {"ordered by id", &ordered, 5, "2D 5"},
      {"ordered, missing id", &ordered, 1, "invalid detached model: Can't find conformation with ID: 1"},
      {"order shorter than the lists", &short_order, 1,
       "invalid CX coordinate state: mixed coordinate collections lack their source conformer order"},
  };
  for (const Case& c : cases) {
    auto r = cx_writer::conformer_by_id(*c.block, c.id);
    const std::string got =
        r ? std::string(r->from_2d() ? "2D " : "3D ") + std::to_string(r->id()) : r.error().message();
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(ConformerLookup, StereoConformerPrefersTheFirstFlatOne) {
  model::CoordinateBlock block;
  // Conformer 1 is the only flat one and wins over the earlier conformer 0. The first real 3D
  // conformer is reported beside it, not in its place.
  block.conformers_3d = {conformer_3d(0, 2), conformer_3d(1, 2, false), conformer_3d(2, 2)};
  auto choice = select_stereo_conformer(block);
  ASSERT_TRUE(choice.has_value());
  EXPECT_EQ(choice->requested_id(), 1u);
  ASSERT_NE(choice->first_real_3d, nullptr);
  EXPECT_EQ(choice->first_real_3d->id, 0u);

  block.conformers_3d = {conformer_3d(0, 2)};
  // With no flat conformer the real one is requested by its ID 0. An empty block gives no ID at
  // all, so 0 must not be read as "none".
  EXPECT_EQ(select_stereo_conformer(block)->requested_id(), 0u);
  EXPECT_EQ(select_stereo_conformer(model::CoordinateBlock{})->requested_id(), std::nullopt);
}

// CHFClBr in the R configuration (F0 C1 Cl2 Br3), the carbon's hydrogen along +z.
std::vector<model::Point3D> r_chfclbr() {
  // The halogens stand 120 degrees apart around the z axis, 0.36 below the carbon. That offset
  // gives the centre its handedness; the hydrogen has no row because it is not an atom of the
  // molecule.
  return {{-0.5, -0.866, -0.36}, {0, 0, 0}, {-0.5, 0.866, -0.36}, {1, 0, -0.36}};
}

TEST(ChiralTagsFrom3dConformers, OnlyRealThreeDimensionalConformersRetagAtoms) {
  // The molecules below are written with the opposite tag, @@, so equality with this one proves
  // that the coordinates replaced what the text said.
  const ChiralTag r_tag = atom(raw("F[C@H](Cl)Br"), 1).chiral_tag;
  struct Case {
    const char* name;
    bool is_3d;
    bool add_2d;
    bool retagged;
  };
  // Both negative rows use the same coordinates as the first. They differ in the 3D flag or in an
  // added 2D conformer, and either is enough to keep the tag from the text.
  const std::vector<Case> cases = {
      {"real 3D", true, false, true},
      {"3D flagged flat", false, false, false},
      {"2D conformer too", true, true, false},
  };
  for (const Case& c : cases) {
    MoleculeParts m = raw("F[C@@H](Cl)Br");
    m.coordinates.conformers_3d.push_back(Conformer3D{0, c.is_3d, r_chfclbr(), {}});
    if (c.add_2d) {
      m.coordinates.conformers_2d.push_back(conformer_2d(1, 4));
      // Without this order the mixed block would fail the conformer lookup, and the row would test
      // an error instead of the choice.
      m.coordinates.source_conformer_order =
          std::vector{CoordinateDimension::ThreeD, CoordinateDimension::TwoD};
    }
    // The mark is set beforehand so that its removal can be seen: new tags make the earlier stereo
    // result stale, while an untouched molecule keeps it.
    ASSERT_TRUE(set_computed_int_property(m.properties, kStereochemDoneKey, 1));
    ASSERT_TRUE(chiral_tags_from_3d_conformers(m)) << c.name;
    EXPECT_EQ(atom(m, 1).chiral_tag == r_tag, c.retagged) << c.name;
    EXPECT_EQ(m.properties.props.contains(kStereochemDoneKey), !c.retagged) << c.name;
    if (c.retagged) {
      EXPECT_EQ(atom(m, 1).source_valence_facts, (model::SourceAtomValenceFacts{4, 0})) << c.name;
    }
  }
}

TEST(ChiralTagsFrom3dConformers, LookupFailuresAreReported) {
  MoleculeParts m = raw("CC");
  m.coordinates.conformers_2d.push_back(conformer_2d(0, 2));
  m.coordinates.conformers_3d.push_back(conformer_3d(1, 2));
  // Ethane has no centre to tag, yet the call fails: the conformers are looked up first, and two
  // kinds without a recorded order cannot be resolved.
  auto r = chiral_tags_from_3d_conformers(m);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), "Coordinates");
}

// Hydrogen removal's sanitization hands its symmetrized rings over; the
// stereo assignment reads them instead of perceiving them again, and must
// end exactly where it ends when it perceives them itself.
TEST(FinalizeStereo, HandedOverRingFamiliesGiveWhatPerceptionGives) {
  const char* cases[] = {
      "C[C@H]1CC[C@@H](O)CC1",            // ring stereo
      "C12C3C4C1C5C2C3C45",               // cubane: more smallest rings than needed
      "O[C@H]1C[C@@]2(CC[C@H]2C)C1",      // fused with a ring-fusion centre
      "c1ccc2c(c1)[C@H]1CC[C@@H]2C1",     // bridged, beside an aromatic ring
      "C[C@@H]1CCCC[C@H]1/C=C/c1ccccc1",  // double bond beside
  };
  for (const char* smiles : cases) {
    // Runs the whole path once, from parsing through hydrogen removal to the final stage, and
    // returns the molecule with its rings. The switch changes one thing, whether the ring families
    // are passed on.
    auto finalize = [&](bool hand_over) {
      SmilesParseParams params;
      // The parser's own clean-up is off so that hydrogen removal is called here, where its ring
      // information can be picked up.
      params.sanitize = false;
      params.remove_hs = false;
      MoleculeParts parts = parse_ok(smiles, params);
      hydrogens::RemoveHsParams remove;
      remove.update_explicit_count = true;
      auto removed = hydrogens::remove_hs(std::move(parts.topology), std::move(parts.coordinates),
                                          std::move(parts.properties), remove);
      EXPECT_TRUE(removed.has_value()) << smiles;
      EXPECT_TRUE(removed->ring_info.has_value()) << smiles;
      // The three blocks were moved into remove_hs, so parts has to be rebuilt from the result
      // before it is used again.
      parts = MoleculeParts{std::move(removed->topology), std::move(removed->coordinates),
                            std::move(removed->properties)};
      Call call;
      call.hydrogens_removed = true;
      // The valences are handed over in both runs, but the ring slot stays empty. The stage must
      // fill it either way, and the return below relies on that.
      call.valences = std::move(removed->valences);
      // The stage is called directly because Call::run does not pass ring families. A null pointer
      // makes it perceive the rings; otherwise the pointer refers into removed, which outlives the
      // call.
      auto done =
          finalize_stereo::finalize_parsed_stereo(std::move(parts), true, true, call.valences, call.rings,
                                                  false, 0, hand_over ? &*removed->ring_info : nullptr);
      EXPECT_TRUE(done.has_value()) << smiles;
      return std::make_pair(std::move(*done), std::move(*call.rings));
    };
    const auto [perceived, perceived_rings] = finalize(false);
    const auto [handed, handed_rings] = finalize(true);
    EXPECT_EQ(handed.topology, perceived.topology) << smiles;
    EXPECT_EQ(handed.properties, perceived.properties) << smiles;
    // The handed-over rings must arrive as symmetrized families. A plain smallest set could hold
    // fewer rings for a cage such as cubane and lead to other results.
    EXPECT_EQ(handed_rings.find_type, rings::RingFindType::SymmetrizedSssr) << smiles;
    EXPECT_EQ(handed_rings.atom_rings, perceived_rings.atom_rings) << smiles;
    EXPECT_EQ(handed_rings.bond_rings, perceived_rings.bond_rings) << smiles;
    EXPECT_EQ(handed_rings.atom_members, perceived_rings.atom_members) << smiles;
  }
}

}  // namespace
}  // namespace brevantis::smiles
