/*
 * Drives run_chemistry_stage over freshly parsed molecules and checks which steps run, in what
 * order, and what they leave behind. The stage changes the topology and properties it is given in
 * place, and returns the valences and rings it perceived or the step that failed. Steps are chosen
 * either by the flags or by a named list, which then takes precedence over them. Several tests run
 * one molecule along two roads and expect the same end, so they parse the text once for each road.
 */
#include "hydrogens/chemistry_stage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "model/coordinates.hpp"
#include "rings/ring_info.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitize_stage.hpp"
#include "smiles/read/parse.hpp"
#include "valence/valence.hpp"

namespace brevantis::hydrogens {
namespace {

// Parsed without any chemistry.
smiles::MoleculeParts read(const std::string& text) {
  auto parsed = smiles::parse_smiles(text, smiles::SmilesParseParams{}, false);
  EXPECT_TRUE(parsed) << text;
  return std::move(*parsed);
}

// The facts a reader could state of the parts as read, each found by
// looking.
ReadFacts facts_of(const smiles::MoleculeParts& parts) {
  const auto& atoms = parts.topology.atoms();
  ReadFacts facts;
  // Only the success of the valence calculation matters here; the valences themselves are thrown
  // away, and the stage has to work from the flag.
  facts.valences_known_valid = valence::update_property_cache(parts.topology, false).has_value();
  facts.hydrogen_free =
      std::none_of(atoms.begin(), atoms.end(), [](const model::Atom& a) { return a.element == 1; });
  return facts;
}

// Runs the stage on the parts in place, so callers look for the changed molecule in parts and for
// the perception in the result. It sets no slots for valences or rings; the tests that need them
// build ReadParts themselves.
std::expected<ChemistryStageResult, ChemistryStageFailure> run(smiles::MoleculeParts& parts,
                                                               const ChemistryStageOptions& options,
                                                               ReadFacts facts) {
  return run_chemistry_stage({parts.topology, parts.coordinates, parts.properties, facts}, options);
}

// Leaves steps unset, so the two flags decide what runs unless a test names its steps afterwards.
ChemistryStageOptions options(bool remove_hs, bool sanitize, bool record_aromatic_count = false) {
  ChemistryStageOptions o;
  o.remove_hs = remove_hs;
  o.sanitize = sanitize;
  o.record_aromatic_count = record_aromatic_count;
  return o;
}

TEST(ChemistryStage, RunsTheStepsTheOptionsChoose) {
  struct Case {
    const char* name;
    const char* smiles;
    ChemistryStageOptions options;
    size_t atoms;
    bool valences;
    // True when the result should hold rings. Removal does not deliver them even with sanitization
    // asked for, as the first row shows.
    bool sanitization_rings;
  };
  // The first molecule has 11 atoms as read: three hydrogens, an oxygen, a carbon and six ring
  // atoms. Removal leaves 8. The second has 6 and keeps 3.
  const Case cases[] = {
      {"removal drops the hydrogens and keeps the valences", "[H]OC([H])([H])c1ccccc1", options(true, true),
       8, true, false},
      {"removal without sanitization still removes", "[H]OC([H])([H])C", options(true, false), 3, true,
       false},
      {"sanitization keeps the hydrogens and perceives rings", "[H]OC([H])([H])c1ccccc1",
       options(false, true), 11, true, true},
      {"neither leaves the parts as read", "[H]OC([H])([H])C", options(false, false), 6, false, false},
  };
  for (const Case& c : cases) {
    smiles::MoleculeParts parts = read(c.smiles);
    // The stage overwrites the parts, so the state as read must be saved first; the row with both
    // flags off is compared against it.
    const model::TopologyBlock before = parts.topology.clone();
    auto perceived = run(parts, c.options, ReadFacts{});
    ASSERT_TRUE(perceived) << c.name;
    EXPECT_EQ(parts.topology.atom_count(), c.atoms) << c.name;
    EXPECT_EQ(perceived->valences.has_value(), c.valences) << c.name;
    EXPECT_EQ(perceived->rings.has_value(), c.sanitization_rings) << c.name;
    if (!c.options.remove_hs && !c.options.sanitize) {
      EXPECT_TRUE(parts.topology == before) << c.name;
    }
  }
}

TEST(ChemistryStage, RecordsTheAromaticCountOnlyWhenAsked) {
  for (bool record : {false, true}) {
    smiles::MoleculeParts parts = read("c1ccccc1C");
    // A computed property planted before the run shows whether the stage cleared the store.
    ASSERT_TRUE(parts.properties.props.set_computed("stale", model::properties::PropertyValue::from_int(1)));
    ASSERT_TRUE(run(parts, options(false, true, record), ReadFacts{}));
    const model::properties::PropertyValue* count = parts.properties.props.get(sanitize::kNumAromKey);
    EXPECT_EQ(count != nullptr, record);
    // Without recording the pointer is null and there is no count to look at.
    if (count != nullptr) {
      EXPECT_GT(*count->as_int(), 0);
    }
    // The computed properties are cleared only with the count.
    EXPECT_EQ(parts.properties.props.contains("stale"), !record);
  }
}

TEST(ChemistryStage, NamesTheStepThatFailed) {
  smiles::MoleculeParts sanitized = read("C(C)(C)(C)(C)C");
  auto failed = run(sanitized, options(false, true), ReadFacts{});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<sanitize::SanitizeError>(failed.error().step));

  // Same overfull carbon, now with a hydrogen to remove. Both flags are on, and the failure must
  // come from the removal and not be reported as a sanitization error.
  smiles::MoleculeParts removed = read("[H]C(C)(C)(C)(C)C");
  auto refused = run(removed, options(true, true), ReadFacts{});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<HydrogenError>(refused.error().step));
}

// The facts a reader hands over only spare work: without them the stage
// finds the same molecule.
TEST(ChemistryStage, ReadFactsChangeNothingTheyDescribe) {
  // The texts vary what the facts could touch: plain and aromatic atoms, a chiral centre, a
  // directed double bond, ions and a bridged ring system.
  for (const char* text : {"CCO", "c1ccccc1O", "OC(=O)[C@@H](N)C", "C/C=C/C", "[Na+].[Cl-]", "C1CC2CCC1C2"}) {
    for (bool remove_hs : {false, true}) {
      smiles::MoleculeParts given = read(text);
      smiles::MoleculeParts found = read(text);
      // The facts describe the parts as read, so they are worked out before the stage starts to
      // change them; the second run gets none and has to find everything itself.
      auto with_facts = run(given, options(remove_hs, true), facts_of(given));
      auto without = run(found, options(remove_hs, true), ReadFacts{});
      ASSERT_TRUE(with_facts && without) << text;
      EXPECT_TRUE(given.topology == found.topology) << text;
      // The valences are copied into plain vectors of one integer type, so that they compare by
      // value and print when they differ.
      EXPECT_EQ(std::vector<int32_t>(with_facts->valences->explicit_valence.begin(),
                                     with_facts->valences->explicit_valence.end()),
                std::vector<int32_t>(without->valences->explicit_valence.begin(),
                                     without->valences->explicit_valence.end()))
          << text;
    }
  }
}

// The stereo step after removal or sanitization reads what that step
// perceived; run on its own, on the slots of a reader, it perceives them
// itself and ends where the stage ends.
TEST(ChemistryStage, TheStereoStepEndsAloneWhereItEndsAfterPerception) {
  // The options refer to a list of steps without owning it, so these arrays are static and outlive
  // every options object that points to them.
  static constexpr ChemistryStep kSanitizeThenStereo[] = {ChemistryStep::Sanitize, ChemistryStep::Stereo};
  static constexpr ChemistryStep kSanitize[] = {ChemistryStep::Sanitize};
  static constexpr ChemistryStep kStereo[] = {ChemistryStep::Stereo};
  for (const char* text :
       {"F[C@H](Cl)Br", "C[C@H]1CC[C@@H](O)CC1", "C/C=C/C", "F[C@H](F)Cl", "[C@@H](C)(O)N.[Na+]"}) {
    smiles::MoleculeParts together = read(text);
    ChemistryStageOptions one_call;
    one_call.steps = kSanitizeThenStereo;
    auto perceived = run(together, one_call, ReadFacts{});
    ASSERT_TRUE(perceived) << text;
    ASSERT_TRUE(perceived->valences && perceived->rings) << text;

    smiles::MoleculeParts apart = read(text);
    // The second road sanitizes in a call of its own and drops what that call perceived, so the
    // stereo step later starts with nothing but the topology and properties.
    ChemistryStageOptions first;
    first.steps = kSanitize;
    ASSERT_TRUE(run(apart, first, ReadFacts{})) << text;
    // Both slots start empty, which tells the stage that nothing is known yet. The stereo step
    // fills the valences, and the check below compares them with those of the single call.
    std::optional<valence::ValenceCache> valences;
    std::optional<rings::RingInfo> rings;
    ReadParts slots{apart.topology, apart.coordinates, apart.properties};
    slots.valences = &valences;
    slots.rings = &rings;
    ChemistryStageOptions second;
    second.steps = kStereo;
    ASSERT_TRUE(run_chemistry_stage(slots, second)) << text;

    EXPECT_TRUE(together.topology == apart.topology) << text;
    EXPECT_EQ(together.properties, apart.properties) << text;
    // The mark is a property of the molecule, so it must be there whether the step ran in the same
    // call or alone.
    EXPECT_TRUE(together.properties.props.contains(kStereochemDoneKey)) << text;
    ASSERT_TRUE(valences) << text;
    EXPECT_EQ(std::vector<int32_t>(valences->explicit_valence.begin(), valences->explicit_valence.end()),
              std::vector<int32_t>(perceived->valences->explicit_valence.begin(),
                                   perceived->valences->explicit_valence.end()))
        << text;
  }
  // A centre that is none loses its tag in either road.
  smiles::MoleculeParts cleaned = read("F[C@H](F)Cl");
  ChemistryStageOptions one_call;
  one_call.steps = kSanitizeThenStereo;
  ASSERT_TRUE(run(cleaned, one_call, ReadFacts{}));
  // Atom 1 is the carbon. Two of its four neighbours are fluorines, so it cannot be a
  // stereocentre, although the text gives it a tag.
  EXPECT_EQ(cleaned.topology.atoms()[1].properties.chiral_tag, model::ChiralTag::Unspecified);
}

// What a reader asks of the stereo step: without the mark, without flags of
// possible stereo; and, whoever asks, a refusal of conformers whose order is
// unknown, told at the step's position.
TEST(ChemistryStage, TheStereoStepDoesWhatItsReaderAsks) {
  static constexpr ChemistryStep kSanitizeThenStereo[] = {ChemistryStep::Sanitize, ChemistryStep::Stereo};
  ChemistryStageOptions unmarked;
  unmarked.steps = kSanitizeThenStereo;
  // Turns off the mark alone: the step still runs, and the genuine centre of this molecule keeps
  // its tag.
  unmarked.stereo.mark_done = false;
  smiles::MoleculeParts parts = read("F[C@H](Cl)Br");
  ASSERT_TRUE(run(parts, unmarked, ReadFacts{}));
  EXPECT_FALSE(parts.properties.props.contains(kStereochemDoneKey));
  EXPECT_EQ(parts.topology.atoms()[1].properties.chiral_tag, model::ChiralTag::TetrahedralCcw);

  ChemistryStageOptions any_reader;
  any_reader.steps = kSanitizeThenStereo;
  // One 2D and one 3D conformer are added without a source order, so nothing says which of them
  // came first.
  smiles::MoleculeParts mixed = read("CC");
  mixed.coordinates.conformers_2d.push_back(model::Conformer2D{0, {{0, 0}, {1, 0}}, {}});
  mixed.coordinates.conformers_3d.push_back(model::Conformer3D{1, true, {{0, 0, 0}, {1, 0, 0}}, {}});
  auto refused = run(mixed, any_reader, ReadFacts{});
  ASSERT_FALSE(refused);
  // Positions count from zero: sanitization at 0 has passed and the stereo step at 1 refuses.
  EXPECT_EQ(refused.error().step_index, 1u);
  // get_if gives null when the variant holds another step's error, so the assertion checks the
  // kind of failure before its details are read.
  const auto* stereo = std::get_if<StereoStepError>(&refused.error().step);
  ASSERT_NE(stereo, nullptr);
  EXPECT_EQ(stereo->kind(), "Coordinates");
}

// A reader that names its steps gets them in its order, and a failure says
// which of them failed.
TEST(ChemistryStage, RunsTheNamedStepsInOrder) {
  static constexpr ChemistryStep kCleanupOnly[] = {ChemistryStep::Cleanup};
  static constexpr ChemistryStep kCleanupThenSanitize[] = {ChemistryStep::Cleanup, ChemistryStep::Sanitize};
  static constexpr ChemistryStep kCleanupThenRemoval[] = {ChemistryStep::Cleanup,
                                                          ChemistryStep::RemoveHydrogens};
  struct Case {
    const char* name;
    const char* smiles;
    std::span<const ChemistryStep> steps;
    size_t atoms;
    bool valences;
    // Charge of atom 1 after the run, counted in the rows that are left, so after a removal it may
    // belong to another atom than in the text.
    int second_atom_charge;
  };
  // In CN(=O)=O atom 1 is the nitrogen, which ends at +1. In [H]N([H])C removal leaves nitrogen
  // and carbon, so atom 1 is then the uncharged carbon.
  const Case cases[] = {
      {"the clean-up alone separates the nitro charges and perceives nothing", "CN(=O)=O", kCleanupOnly, 4,
       false, 1},
      {"the clean-up then sanitization perceives", "CN(=O)=O", kCleanupThenSanitize, 4, true, 1},
      // The flags choose nothing here: the steps run all the same.
      {"removal named overrides the flags", "[H]N([H])C", kCleanupThenRemoval, 2, true, 0},
  };
  for (const Case& c : cases) {
    smiles::MoleculeParts parts = read(c.smiles);
    // The flags ask for sanitization without removal. The named steps below replace that choice,
    // as the last row shows by losing its hydrogens.
    ChemistryStageOptions o = options(false, true);
    o.steps = c.steps;
    auto perceived = run(parts, o, ReadFacts{});
    ASSERT_TRUE(perceived) << c.name;
    EXPECT_EQ(parts.topology.atom_count(), c.atoms) << c.name;
    EXPECT_EQ(perceived->valences.has_value(), c.valences) << c.name;
    EXPECT_EQ(parts.topology.atoms()[1].properties.formal_charge, c.second_atom_charge) << c.name;
  }

  struct Failing {
    const char* smiles;
    std::span<const ChemistryStep> steps;
    size_t index;
    bool hydrogen_error;
  };
  // In both rows the clean-up at position 0 accepts the overfull carbon and the step after it
  // refuses, so the index must be 1 and the error type tells which step stood there.
  const Failing failing[] = {
      {"C(C)(C)(C)(C)C", kCleanupThenSanitize, 1, false},
      {"[H]C(C)(C)(C)(C)C", kCleanupThenRemoval, 1, true},
  };
  for (const Failing& f : failing) {
    smiles::MoleculeParts parts = read(f.smiles);
    ChemistryStageOptions o = options(false, true);
    o.steps = f.steps;
    auto failed = run(parts, o, ReadFacts{});
    ASSERT_FALSE(failed) << f.smiles;
    EXPECT_EQ(failed.error().step_index, f.index) << f.smiles;
    EXPECT_EQ(std::holds_alternative<HydrogenError>(failed.error().step), f.hydrogen_error) << f.smiles;
  }
}

// A mask leaves out the steps it does not name.
TEST(ChemistryStage, SanitizesWithTheOperationsGiven) {
  static constexpr ChemistryStep kSanitizeOnly[] = {ChemistryStep::Sanitize};
  for (bool aromaticity : {false, true}) {
    // Written with alternating double bonds, the ring has no aromatic atom as read, so the flag
    // can only come from the aromaticity step.
    smiles::MoleculeParts parts = read("C1=CC=CC=C1");
    ChemistryStageOptions o;
    o.steps = kSanitizeOnly;
    // Starts from the full mask and clears one bit, so the other sanitization steps still run and
    // the difference is due to that bit alone.
    o.sanitize_operations = sanitize::SanitizeOperations::kAllBits;
    if (!aromaticity)
      o.sanitize_operations &= ~static_cast<uint32_t>(sanitize::SanitizeStage::SetAromaticity);
    ASSERT_TRUE(run(parts, o, ReadFacts{}));
    EXPECT_EQ(parts.topology.atoms()[0].properties.is_aromatic, aromaticity);
  }
}

// A reader hands over its drawing; the stage reads the double bonds' stereo
// from it as the directions of their neighbouring single bonds (the same
// for trans, opposite for cis), keeping the rings its search perceived in
// the reader's slot.
TEST(ChemistryStage, DetectsDoubleBondStereoFromTheDrawing) {
  static constexpr ChemistryStep kDetection[] = {ChemistryStep::DetectBondStereo};
  struct Case {
    const char* name;
    const char* smiles;
    std::vector<model::Point2D> drawing;
    bool directed;
    // Compares the first bond with the last. It is also true where neither has a direction, since
    // None equals None, so it says something only together with directed.
    bool same_directions;
    bool rings;
  };
  // The double bond lies on the x axis from 0 to 1. End atoms at y = 0.87 and -0.87 are on
  // opposite sides, which is trans; both at 0.87 is cis. The first and last bonds are the single
  // bonds beside it.
  const Case cases[] = {
      {"a trans drawing", "CC=CC", {{-0.5, 0.87}, {0, 0}, {1, 0}, {1.5, -0.87}}, true, true, true},
      {"a cis drawing", "CC=CC", {{-0.5, 0.87}, {0, 0}, {1, 0}, {1.5, 0.87}}, true, false, true},
      {"no drawing leaves the bonds and searches no rings", "CC=CC", {}, false, true, false},
      {"a double bond in a small ring has none",
       "C1=CCCCC1",
       {{1, 0}, {0.5, 0.87}, {-0.5, 0.87}, {-1, 0}, {-0.5, -0.87}, {0.5, -0.87}},
       false,
       true,
       true},
  };

  for (const Case& c : cases) {
    smiles::MoleculeParts parts = read(c.smiles);
    // An empty drawing adds no conformer at all, rather than one without points.
    if (!c.drawing.empty()) parts.coordinates.conformers_2d.push_back(model::Conformer2D{0, c.drawing, {}});
    // Stays empty unless the step searches for rings, so it shows whether the search took place.
    std::optional<rings::RingInfo> rings;
    ReadParts slots{parts.topology, parts.coordinates, parts.properties};
    slots.rings = &rings;
    ChemistryStageOptions o;
    o.steps = kDetection;
    ASSERT_TRUE(run_chemistry_stage(slots, o)) << c.name;
    const model::BondDirection first = parts.topology.bonds().front().direction;
    const model::BondDirection last = parts.topology.bonds().back().direction;
    EXPECT_EQ(first != model::BondDirection::None, c.directed) << c.name;
    EXPECT_EQ(first == last, c.same_directions) << c.name;
    EXPECT_EQ(rings.has_value(), c.rings) << c.name;
    // The kind of ring search is checked too, since a later user of the slot depends on which set
    // of rings it holds.
    if (rings) {
      EXPECT_EQ(rings->find_type, rings::RingFindType::SymmetrizedSssr) << c.name;
    }
    EXPECT_FALSE(parts.properties.props.contains(kNeedsDetectBondStereoKey)) << c.name;
  }
}

}  // namespace
}  // namespace brevantis::hydrogens
