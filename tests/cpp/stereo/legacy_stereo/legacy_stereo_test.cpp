#include "model/properties/property_errors.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo_internal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rings/rings_sssr.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitize_operations.hpp"
#include "smiles/read/parse.hpp"
#include "valence/valence.hpp"
#include "model/topology_field_rows.hpp"

namespace brevantis::stereo::legacy_stereo {
namespace {

using sanitize::SanitizeOperations;
using model::BondStereo;
using model::ChiralTag;

// A parsed and sanitized molecule, as callers hand it to the assignment.
struct Prepared {
  model::TopologyBlock topology = model::TopologyBlock::empty();
  valence::ValenceCache valences;
  rings::RingInfo rings;
};

Prepared prepare(std::string_view smiles, SanitizeOperations ops = SanitizeOperations::ALL) {
  smiles::SmilesParseParams params;
  params.sanitize = false;
  params.remove_hs = false;
  auto parsed = smiles::parse_smiles(smiles, params, false);
  if (!parsed) {
    ADD_FAILURE() << smiles << ": " << parsed.error().message();
    return {};
  }
  auto sanitized = sanitize::sanitize_mol(std::move(parsed->topology), ops.bits);
  if (!sanitized) {
    ADD_FAILURE() << smiles << ": " << sanitized.error().message();
    return {};
  }
  Prepared p;
  p.valences = sanitized->valences();
  if (sanitized->ring_info) p.rings = *sanitized->ring_info;
  p.topology = std::move(sanitized->topology);
  return p;
}

StereoAssignment run(const Prepared& p, bool clean, bool flag_possible) {
  auto result = assign_stereochemistry(p.topology.clone(), p.valences, p.rings, clean, flag_possible);
  if (!result) {
    ADD_FAILURE() << result.error().message();
    return StereoAssignment{std::nullopt, model::TopologyBlock::empty(), {}};
  }
  return std::move(*result);
}

// The atom's label, "" without one.
std::string cip_code(const model::TopologyBlock& t, size_t atom) {
  const model::properties::PropertyValue* v = t.atoms()[atom].properties.props.get("_CIPCode");
  if (!v) return "";
  auto text = v->as_string();
  return text ? std::string((*text)->view()) : "?";
}

// The atoms flagged as possible centres.
std::vector<size_t> possible_centres(const model::TopologyBlock& t) {
  std::vector<size_t> out;
  for (size_t i = 0; i < t.atom_count(); ++i) {
    if (t.atoms()[i].properties.props.contains("_ChiralityPossible")) out.push_back(i);
  }
  return out;
}

TEST(LegacyStereo, LabelsTetrahedralCentres) {
  struct Case {
    std::string_view name;
    std::string_view smiles;
    size_t centre;
    std::string_view code;
  };
  const Case cases[] = {
      {"L-alanine", "N[C@@H](C)C(=O)O", 1, "S"},
      {"D-alanine", "N[C@H](C)C(=O)O", 1, "R"},
      {"(R)-2-butanol", "C[C@@H](O)CC", 1, "R"},
      {"(R)-2-butanol written from the ethyl end", "CC[C@@H](C)O", 2, "R"},
      {"(S)-2-butanol", "C[C@H](O)CC", 1, "S"},
      {"(R)-lactic acid", "C[C@@H](O)C(=O)O", 1, "R"},
      {"L-lactic acid", "C[C@H](O)C(=O)O", 1, "S"},
      {"four heavy neighbours", "F[C@](Cl)(Br)I", 1, "S"},
      {"four heavy neighbours, two swapped", "F[C@](Br)(Cl)I", 1, "R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run(prepare(c.smiles), false, false);
    EXPECT_EQ(cip_code(result.topology, c.centre), c.code);
  }
}

TEST(LegacyStereo, MesoTartaricAcidHasOneCentreOfEachSense) {
  const auto meso = run(prepare("O[C@@H](C(=O)O)[C@H](O)C(=O)O"), true, true);
  EXPECT_EQ(cip_code(meso.topology, 1), "R");
  EXPECT_EQ(cip_code(meso.topology, 5), "S");
  EXPECT_EQ(possible_centres(meso.topology), (std::vector<size_t>{1, 5}));
  EXPECT_EQ(meso.topology.atoms()[1].properties.chiral_tag, ChiralTag::TetrahedralCw);
  EXPECT_EQ(meso.topology.atoms()[5].properties.chiral_tag, ChiralTag::TetrahedralCcw);

  const auto chiral = run(prepare("O[C@@H](C(=O)O)[C@@H](O)C(=O)O"), true, true);
  EXPECT_EQ(cip_code(chiral.topology, 1), "R");
  EXPECT_EQ(cip_code(chiral.topology, 5), "R");
}

TEST(LegacyStereo, LabelsFromOnePassSeparateNeighboursInTheNext) {
  // The middle carbon of a trihydroxyglutaric acid has two constitutionally
  // equal neighbours; only their labels tell them apart.
  const auto unlike = run(prepare("OC(=O)[C@H](O)[C@H](O)[C@H](O)C(=O)O"), true, true);
  EXPECT_EQ(cip_code(unlike.topology, 3), "R");
  EXPECT_EQ(cip_code(unlike.topology, 7), "S");
  EXPECT_NE(cip_code(unlike.topology, 5), "");
  EXPECT_EQ(possible_centres(unlike.topology), (std::vector<size_t>{3, 5, 7}));

  const auto like = run(prepare("OC(=O)[C@H](O)[C@H](O)[C@@H](O)C(=O)O"), true, true);
  EXPECT_EQ(cip_code(like.topology, 3), "R");
  EXPECT_EQ(cip_code(like.topology, 7), "R");
  EXPECT_EQ(cip_code(like.topology, 5), "");
  EXPECT_EQ(like.topology.atoms()[5].properties.chiral_tag, ChiralTag::Unspecified);
  EXPECT_EQ(possible_centres(like.topology), (std::vector<size_t>{3, 7}));
}

// A run ranks into a list its thread keeps from one molecule to the next:
// larger and smaller molecules after one another, ranked at once, from
// deferred ranks and refined between passes, end as each does on a thread
// of its own.
TEST(LegacyStereo, RanksKeptPerThreadServeTheNextMoleculeAsNew) {
  const std::vector<std::string_view> molecules{
      "OC(=O)[C@H](O)[C@H](O)[C@H](O)C(=O)O", "C[C@H](O)F", "F/C=C/C(/C=C/F)[C@@H](Cl)CC", "CC(F)Cl",
      "O[C@@H](C(=O)O)[C@H](O)C(=O)O", "C/C=C/C"};
  auto assigned = [&](std::string_view smiles) { return run(prepare(smiles), true, true).topology; };
  std::vector<model::TopologyBlock> alone;
  for (std::string_view smiles : molecules) {
    std::thread fresh([&] { alone.push_back(assigned(smiles)); });
    fresh.join();
  }
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < molecules.size(); ++i) EXPECT_EQ(assigned(molecules[i]), alone[i]) << molecules[i];
  }
}

TEST(LegacyStereo, AssignsDoubleBondStereoFromDirections) {
  struct Case {
    std::string_view name;
    std::string_view smiles;
    std::vector<std::pair<size_t, BondStereo>> expected;  // (bond, stereo)
  };
  const Case cases[] = {
      {"trans-difluoroethene", "F/C=C/F", {{1, BondStereo::E}}},
      {"cis-difluoroethene", "F/C=C\\F", {{1, BondStereo::Z}}},
      {"(E)-2-butene", "C/C=C/C", {{1, BondStereo::E}}},
      {"(Z)-2-butene", "C/C=C\\C", {{1, BondStereo::Z}}},
      {"(2E,4E)-hexadiene", "C/C=C/C=C/C", {{1, BondStereo::E}, {3, BondStereo::E}}},
      {"(2E,4Z)-hexadiene", "C/C=C/C=C\\C", {{1, BondStereo::E}, {3, BondStereo::Z}}},
      {"terminal CH2 has no stereo", "C/C=C", {{1, BondStereo::None}}},
      {"double bond in a seven-membered ring", "C1CC/C=C/CC1", {{3, BondStereo::None}}},
      {"double bond in an eight-membered ring", "C1CCC/C=C/CC1", {{4, BondStereo::E}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool clean : {false, true}) {
      const auto result = run(prepare(c.smiles), clean, false);
      for (const auto& [bond, stereo] : c.expected) {
        EXPECT_EQ(result.topology.bonds()[bond].stereo, stereo) << "bond " << bond << " clean " << clean;
      }
    }
  }
  // The stereo atoms are the neighbours that carried the directions.
  const auto e = run(prepare("F/C=C/F"), false, false);
  EXPECT_EQ(e.topology.bonds()[1].stereo_atoms, (std::vector<AtomId>{AtomId(0), AtomId(3)}));
}

TEST(LegacyStereo, UnknownStereoAtAnEndGivesAny) {
  const Prepared p = prepare("F/C=C/F");
  auto parts = p.topology.clone().into_parts();
  parts.atoms[2].properties.unknown_stereo = true;
  auto marked = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  ASSERT_TRUE(marked.has_value());
  auto result = assign_stereochemistry(std::move(*marked), p.valences, p.rings, false, false);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->topology.bonds()[1].stereo, BondStereo::Any);
  EXPECT_EQ(result->topology.bonds()[1].stereo_atoms, (std::vector<AtomId>{AtomId(0), AtomId(3)}));
}

TEST(LegacyStereo, ChoosesTheHigherRankedNeighbourAsStereoAtom) {
  // Chlorine outranks the methyl on the first carbon.
  const auto result = run(prepare("C/C(/Cl)=C/F"), false, false);
  const model::Bond& bond = result.topology.bonds()[2];
  EXPECT_EQ(bond.stereo, BondStereo::Z);
  EXPECT_EQ(bond.stereo_atoms, (std::vector<AtomId>{AtomId(2), AtomId(4)}));
}

TEST(LegacyStereo, ConflictingDirectionsGiveNoStereoAndAreDropped) {
  // Both substituents of the first carbon point the same way.
  const auto result = run(prepare("F/C(\\Cl)=C/F"), false, false);
  const auto& bonds = result.topology.bonds();
  EXPECT_EQ(bonds[2].stereo, BondStereo::None);
  EXPECT_EQ(bonds[0].direction, model::BondDirection::None);
  EXPECT_EQ(bonds[1].direction, model::BondDirection::None);
  EXPECT_NE(bonds[3].direction, model::BondDirection::None);
}

TEST(LegacyStereo, CleaningKeepsRingStereoAndDropsUnsupportedTags) {
  for (std::string_view smiles : {"C[C@H]1CC[C@@H](C)CC1", "C[C@H]1CC[C@H](C)CC1"}) {
    SCOPED_TRACE(smiles);
    const auto result = run(prepare(smiles), true, true);
    const auto& atoms = result.topology.atoms();
    EXPECT_NE(atoms[1].properties.chiral_tag, ChiralTag::Unspecified);
    EXPECT_NE(atoms[4].properties.chiral_tag, ChiralTag::Unspecified);
    EXPECT_EQ(cip_code(result.topology, 1), "");
    const model::properties::PropertyValue* partners = atoms[1].properties.props.get("_ringStereoAtoms");
    ASSERT_NE(partners, nullptr);
    const bool same_tag = atoms[1].properties.chiral_tag == atoms[4].properties.chiral_tag;
    EXPECT_EQ(**partners->as_int_vector(), (std::vector<int32_t>{same_tag ? 5 : -5}));
  }
  // One substituted ring atom has no partner.
  const auto single = run(prepare("C[C@H]1CCCCC1"), true, true);
  EXPECT_EQ(single.topology.atoms()[1].properties.chiral_tag, ChiralTag::Unspecified);
}

// A tag no pass ranks for still reaches the ring analysis, which reads
// ranks: cleaning must make them rather than fail.
TEST(LegacyStereo, CleaningRingAtomsTaggedOtherRanksForTheRingAnalysis) {
  const Prepared p = prepare("C1=CCCCC1");
  auto parts = p.topology.clone().into_parts();
  parts.atoms[3].properties.chiral_tag = ChiralTag::Other;
  auto tagged = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  ASSERT_TRUE(tagged.has_value());
  for (const bool flag_possible : {false, true}) {
    SCOPED_TRACE(flag_possible);
    auto result = assign_stereochemistry(tagged->clone(), p.valences, p.rings, true, flag_possible);
    ASSERT_TRUE(result.has_value()) << result.error().message();
    EXPECT_EQ(cip_code(result->topology, 3), "");
    EXPECT_NE(result->topology.atoms()[3].properties.props.get("_CIPRank"), nullptr);
  }
}

TEST(LegacyStereo, CleaningRemovesTagsFromAtomsThatAreNoCentres) {
  struct Case {
    std::string_view name;
    std::string_view smiles;
    size_t atom;
    uint8_t explicit_hydrogens;  // after cleaning
    bool updated;                // a valence record was appended
    bool find_radicals = true;
  };
  const Case cases[] = {
      {"two equal methyls; the marking hydrogen goes", "C[C@H](C)O", 1, 0, true},
      {"a CH2 cannot be a centre", "C[C@H2]O", 1, 2, false},
      {"a charged atom keeps its hydrogen", "C[N@H+](C)C", 1, 1, false},
      // Dropped, the valence would fill in two hydrogens.
      {"an atom short of its valence keeps its hydrogen", "F[C@H]Cl", 1, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SanitizeOperations ops = SanitizeOperations::ALL & ~SanitizeOperations::CLEANUP_CHIRALITY;
    if (!c.find_radicals) ops = ops & ~SanitizeOperations::FIND_RADICALS;
    const Prepared p = prepare(c.smiles, ops);
    ASSERT_NE(p.topology.atoms()[c.atom].properties.chiral_tag, ChiralTag::Unspecified);
    const auto result = run(p, true, true);
    const model::AtomProperties& atom = result.topology.atoms()[c.atom].properties;
    EXPECT_EQ(atom.chiral_tag, ChiralTag::Unspecified);
    EXPECT_EQ(atom.explicit_hydrogens, c.explicit_hydrogens);
    EXPECT_EQ(cip_code(result.topology, c.atom), "");
    EXPECT_EQ(possible_centres(result.topology), std::vector<size_t>{});
    if (c.updated) {
      EXPECT_FALSE(atom.no_implicit);
      ASSERT_EQ(result.valence_updates.size(), 1u);
      EXPECT_EQ(result.valence_updates[0], (ValenceFactUpdate{AtomId(c.atom), 3, 1}));
      EXPECT_EQ(atom.source_valence_facts.implicit_valence, 1);
    } else {
      EXPECT_TRUE(result.valence_updates.empty());
    }
    // In place, the caller's table follows the topology: a stale entry would
    // count the dropped hydrogen as gone from the atom altogether.
    model::TopologyBlock in_place = p.topology.clone();
    valence::ValenceCache table = p.valences;
    ASSERT_TRUE(
        assign_stereochemistry_cleaning_in_place(in_place, table, p.rings, std::nullopt, std::nullopt, true));
    EXPECT_EQ(in_place, result.topology);
    const auto fresh = valence::update_property_cache(in_place, false);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(table, *fresh);
  }
  // Without cleaning the tag stays.
  const auto kept = run(
      prepare("C[C@H](C)O", SanitizeOperations::ALL & ~SanitizeOperations::CLEANUP_CHIRALITY), false, false);
  EXPECT_EQ(kept.topology.atoms()[1].properties.chiral_tag, ChiralTag::TetrahedralCcw);
}

TEST(LegacyStereo, FlagsPossibleCentres) {
  struct Case {
    std::string_view name;
    std::string_view smiles;
    std::vector<size_t> possible;
  };
  const Case cases[] = {
      {"untagged 2-butanol", "CC(O)CC", {1}},
      {"isopropanol", "CC(C)O", {}},
      {"sulfoxide", "CS(=O)CC", {1}},
      {"sulfonium", "C[S+](CC)CCC", {1}},
      {"thioether", "CSCC", {}},
      {"open-chain tertiary amine", "CN(CC)CCC", {}},
      {"aziridine nitrogen and its substituted carbon", "CCN1CC1C", {2, 4}},
      {"phosphine", "CP(CC)CCC", {1}},
      {"deuterium makes a centre", "[2H]C(C)O", {1}},
      {"a tag on an atom that is no centre, before one that is", "C[C@@H](C)CC(O)CC", {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run(prepare(c.smiles), true, true);
    EXPECT_EQ(possible_centres(result.topology), c.possible);
    for (size_t atom : c.possible) EXPECT_EQ(cip_code(result.topology, atom), "");
  }
}

TEST(LegacyStereo, ChiralityPossibleTest) {
  struct Case {
    std::string_view smiles;
    size_t atom;
    bool possible;
  };
  const Case cases[] = {
      {"[H]C(C)(O)CC", 1, true}, {"[H][CH](C)O", 1, false}, {"[2H][CH](C)O", 1, true},
      {"CC(O)CC", 1, true},      {"CCC", 1, false},         {"C[P](C)C", 1, true},
      {"CP(C)(C)=O", 1, true},   {"CC(=O)N(C)C", 3, false}, {"C1CN2CCC1CC2", 2, true},
      // Bridgehead nitrogens whose smallest rings keep, of two equal rings,
      // one that hides the bridge.
      {"C1C2CC3C1C1CN3C21", 7, true},
      {"CCC1CC2CC3c4[nH]c5ccccc5c4CCN(C2)C13", 18, true},
      {"C1CCN2CCCCC2C1", 3, false},
      // Three-bonded nitrogens: only an sp3 one held by its rings; the walks
      // answer the sp2 ones inline.
      {"CN1CC1", 1, true},       {"CN(C)c1ccccc1", 1, false}, {"Cn1cccc1", 1, false},
      // At most two bonds: a centre only on phosphorus and arsenic.
      {"C[PH]C", 1, true},       {"C[AsH]C", 1, true},      {"C[SiH2]C", 1, false},
      {"CC(C)O", 3, false},      {"C[NH]C", 1, false},
      // Three bonds and no hydrogens: a centre only on the elements that
      // hold a lone pair in place.
      {"Cc1ccccc1", 1, false},   {"CC(=O)C", 1, false},     {"C[C](C)C", 1, false},
      {"CB(C)C", 1, false},      {"C[S+](C)C", 1, true},    {"C[Se+](C)C", 1, true},
      {"CC(C)=[N+](C)C", 3, false}, {"C[As](C)C", 1, true},
      // Atoms without bonds, and the last atom's row.
      {"[Na+].[Cl-]", 1, false}, {"C.CC(C)(F)Cl", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.smiles);
    const Prepared p = prepare(c.smiles);
    const auto possible = is_chirality_possible(p.topology, p.valences, p.rings, c.atom);
    ASSERT_TRUE(possible.has_value()) << possible.error().message();
    EXPECT_EQ(*possible, c.possible);
    // The smallest rings, as a reader hands them over, give the same answer.
    const auto sssr = rings::ring_info_with_sssr(p.topology.atom_count(), p.topology.bonds(),
                                                 p.topology.bond_count(), p.topology.adjacency());
    ASSERT_TRUE(sssr.has_value());
    const auto again = is_chirality_possible(p.topology, p.valences, *sssr, c.atom);
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(*again, c.possible);
  }
}

TEST(LegacyStereo, ReportsMissingValences) {
  const Prepared butanol = prepare("CC(O)CC");
  const auto implicit = is_chirality_possible(butanol.topology, valence::ValenceCache{}, butanol.rings, 1);
  ASSERT_FALSE(implicit.has_value());
  EXPECT_TRUE(implicit.error().is<StereoError::Valence>());
  EXPECT_EQ(implicit.error().message(), "implicit valence is not available for atom 1");
  // An atom with fewer bonds still needs its hydrogens known.
  const auto terminal = is_chirality_possible(butanol.topology, valence::ValenceCache{}, butanol.rings, 0);
  ASSERT_FALSE(terminal.has_value());
  EXPECT_EQ(terminal.error().message(), "implicit valence is not available for atom 0");

  // A bracket atom needs no implicit count, but sulfur needs its valence.
  const Prepared sulfoxide = prepare("C[S@@](=O)CC");
  const auto explicit_ = is_chirality_possible(sulfoxide.topology, valence::ValenceCache{}, sulfoxide.rings, 1);
  ASSERT_FALSE(explicit_.has_value());
  EXPECT_EQ(explicit_.error().message(), "explicit valence is not available for atom 1");
}

TEST(LegacyStereo, ErrorsReadAsTheStageErrorTheyHold) {
  // Every stage error shows through, its own cause included; only a stereo
  // group error is reported as the cause itself.
  const StereoError valence = StereoError::Valence{valence::ValenceError::AtomOutOfRange{AtomId(7), 3}};
  EXPECT_EQ(valence.message(), "atom 7 is out of range for 3 atoms");
  EXPECT_EQ(valence.cause(), nullptr);
  EXPECT_EQ(valence.kind(), "Valence");

  const StereoError group = StereoError::StereoGroup{model::StereoGroupError::DuplicateAtom{}};
  EXPECT_EQ(group.message(), "Duplicate atom in StereoGroup");
  ASSERT_NE(group.cause(), nullptr);
  EXPECT_EQ(group.cause()->message(), "Duplicate atom in StereoGroup");

  model::TopologyBlock empty = model::TopologyBlock::empty();
  const auto out_of_range = recompute_atom_valences(empty, 0);
  ASSERT_FALSE(out_of_range.has_value());
  EXPECT_EQ(out_of_range.error().message(), "atom 0 is out of range for 0 atoms");
}

TEST(LegacyStereo, RejectsRingRowsOfAnotherMolecule) {
  const Prepared p = prepare("ClC/C=C/CCl");
  const rings::RingInfo foreign = rings::RingInfo::new_(rings::RingFindType::Sssr, 2, 1);
  auto result = assign_stereochemistry(p.topology.clone(), p.valences, foreign, false, false);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().is<StereoError::DoubleBond>());
  EXPECT_EQ(result.error().message(), "ring atom rows have length 2, expected 6");
}

TEST(LegacyStereo, RerunWithoutCleaningKeepsLabels) {
  const auto first = run(prepare("C[C@@H](O)CC"), false, false);
  ASSERT_EQ(cip_code(first.topology, 1), "R");
  // The tag is inverted behind the label's back: a plain rerun keeps "R",
  // a cleaning rerun relabels.
  auto parts = first.topology.clone().into_parts();
  parts.atoms[1].properties.chiral_tag = ChiralTag::TetrahedralCcw;
  auto inverted = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  ASSERT_TRUE(inverted.has_value());
  const Prepared p = prepare("C[C@@H](O)CC");
  auto kept = assign_stereochemistry(inverted->clone(), p.valences, p.rings, false, false);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(cip_code(kept->topology, 1), "R");
  auto relabelled = assign_stereochemistry(std::move(*inverted), p.valences, p.rings, true, false);
  ASSERT_TRUE(relabelled.has_value());
  EXPECT_EQ(cip_code(relabelled->topology, 1), "S");
}

TEST(LegacyStereo, LeavesMoleculesWithoutStereoMarksUnchanged) {
  Prepared p = prepare("CCOCC");
  const auto plain = run(p, false, false);
  EXPECT_EQ(plain.topology, p.topology);
  EXPECT_FALSE(plain.ring_info.has_value());
  // Cleaning still perceives ring families where the caller had none.
  p.rings = rings::RingInfo{};
  const auto cleaned = run(p, true, false);
  EXPECT_EQ(cleaned.topology, p.topology);
  ASSERT_TRUE(cleaned.ring_info.has_value());
  EXPECT_EQ(cleaned.ring_info->find_type, rings::RingFindType::SymmetrizedSssr);
}

TEST(LegacyStereo, CleansBondDirections) {
  // A wedge between two untagged atoms, and an end direction next to a
  // double bond that cannot carry stereo.
  const Prepared p = prepare("CC(C)/C=C");
  auto parts = p.topology.clone().into_parts();
  parts.bonds[0].direction = model::BondDirection::BeginWedge;
  auto t = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  ASSERT_NE(t.bonds()[2].direction, model::BondDirection::None);
  clean_bond_directions(t);
  for (const model::Bond& b : t.bonds()) EXPECT_EQ(b.direction, model::BondDirection::None) << b.id.value;
}

TEST(LegacyStereo, CleaningDropsStereoFromAromaticRingBonds) {
  // Aromatic bonds of a small ring keep no stereo and no either-double mark;
  // the untouched ones keep what they hold.
  const Prepared p = prepare("c1ccccc1C");
  auto parts = p.topology.clone().into_parts();
  ASSERT_TRUE(parts.bonds[0].is_aromatic && parts.bonds[2].is_aromatic);
  parts.bonds[0].stereo = BondStereo::Any;
  parts.bonds[2].direction = model::BondDirection::EitherDouble;
  Prepared marked = p;
  marked.topology = *model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  const auto cleaned = run(marked, true, false);
  EXPECT_EQ(cleaned.topology, p.topology);
}

// A caller that perceived the symmetrized rings already hands them over; the
// assignment, given smallest rings to label with, must come out as it does
// when it perceives the symmetrized rings itself.
TEST(LegacyStereo, HandedOverRingFamiliesActAsPerceivedOnes) {
  const char* cases[] = {
      "C[C@H]1CC[C@@H](O)CC1",         // ring stereo across a ring
      "C[C@]12CC[C@H](C1)C2",          // bridged
      "O[C@H]1C[C@@]2(CC[C@H]2C)C1",   // fused with a ring-fusion centre
      "F/C=C/[C@H]1CC[C@@H](Cl)CC1",   // with a double bond beside
      "C[C@H]1C[C@@H]2CC[C@H]1C2",     // norbornane-like
  };
  for (const char* smiles : cases) {
    const Prepared p = prepare(smiles);
    ASSERT_TRUE(p.rings.initialized) << smiles;
    const auto& t = p.topology;
    auto sssr = rings::ring_info_with_sssr(t.atom_count(), t.bonds(), t.bond_count(), t.adjacency());
    ASSERT_TRUE(sssr.has_value()) << smiles;
    auto perceived = assign_stereochemistry_cleaning(t.clone(), p.valences, *sssr, std::nullopt, std::nullopt,
                                                     true);
    auto handed = assign_stereochemistry_cleaning(t.clone(), p.valences, *sssr, std::nullopt, std::nullopt,
                                                  true, &p.rings);
    ASSERT_TRUE(perceived.has_value() && handed.has_value()) << smiles;
    EXPECT_EQ(handed->topology, perceived->topology) << smiles;
    EXPECT_FALSE(handed->ring_info.has_value()) << smiles;
  }
}

// Atoms without properties skip the removal of earlier labels, bonds without
// properties or stereo the bond clean-up; a store
// holding an unrelated key takes the removal, and both must label alike.
// Atoms without properties take deferred ranks, and steps that need no rank
// (ring pairs the early order rules out among them) leave them unranked; an
// atom with a property sends the run down the path that stores ranks at
// once. Both must end alike.
TEST(LegacyStereo, CleaningAtomsWithoutPropertiesMatchesTheRemovalPath) {
  for (std::string_view smiles :
       {"C[C@H](N)O", "F/C=C/[C@@H](Cl)Br", "C1CC[C@H]2CCCC[C@@H]2C1", "CC(=O)O", "c1ccccc1O", "CC(N)CC",
        "C/C=N/O", "O=C1CCC(/C=C/C)CC1", "C[C@H]1CC/C(=C/F)CC1", "C[C@H]1CC[C@@H](C)CC1", "CC(C)C(=O)N",
        // Neighbours told apart or tied before any ranking: twins, arms
        // that differ two bonds out, rings tied by symmetry.
        "CC(C)(C)[C@H](F)C(F)(F)F", "CC(CCO)CCN", "CC1CCC(C(F)(F)F)CC1", "OC(C(C)C)C(C)(C)C",
        "CC(C)C/C=C/C(C)C",
        // Labels made while a double bond stays open: the ranks are refined
        // over the deferred ones, on labelled atoms and the others.
        "C[C@H](F)CC=CCC", "O[C@@H](C)C/C=C/CC(C)C=CC", "C[C@H](Cl)[C@@H](F)C=CC(C)CC=CC",
        // Labels of one pass tell atoms apart in the next, twice over, with a
        // double bond open throughout: refined again over labelled atoms.
        "OC(=O)[C@H](O)[C@H](O)[C@H](O)C(=O)O.CC=CC", "OC(=O)[C@H](O)[C@H](O)[C@H](O)C(=O)OC(C)C=CC",
        // Ties proved by symmetry, and double-bond ends read without ranking.
        "OC(c1ccccc1)c1ccccc1", "CC1CCNCC1", "F/C=C(/C)CC", "C/C=C(/CCCCCO)CCCCCN",
        "c1ccccc1/C=C/C(c1ccccc1)c1ccccc1", "C/C=C1/CCNCC1", "F/C=C/C1CCCCC1",
        // Ring pairs found, and ring neighbours told apart before ranking.
        "C/C=C1/CC/C(=C/C)CC1", "C/C=C1/CCCC(C)C1", "C/C=C1\\CCC(Cl)CC1",
        // Many double-bond ends read at once: sorted rather than compared
        // pair by pair.
        "C/C(CC)=C/C(CO)=C/C(CN)=C/C(CF)=C/C(CCl)=C/C(C)=C/C", "C/C(C)=C/C(C)=C/C(C)=C/C(C)=C/C(C)=C/C",
        // Symmetric branches at many centres, proved until the budget is
        // spent and ranked after.
        "OC(C(CCCC)CCCC)(C(CCCC)CCCC)CC(C(CCCC)CCCC)(C(CCCC)CCCC)CC(C(CCCC)CCCC)C(CCCC)CCCC"}) {
    const Prepared p = prepare(smiles);
    for (const model::Atom& atom : p.topology.atoms()) ASSERT_TRUE(atom.properties.props.empty()) << smiles;
    model::TopologyFieldRows rows(p.topology.clone());
    ASSERT_TRUE(rows.atoms()[0].properties.props.insert("note", model::properties::PropertyValue::from_int(1)));
    const model::TopologyBlock marked = std::move(rows).close_flags();
    auto plain = assign_stereochemistry_cleaning(p.topology.clone(), p.valences, p.rings, std::nullopt,
                                                 std::nullopt, true);
    auto general =
        assign_stereochemistry_cleaning(marked.clone(), p.valences, p.rings, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(plain.has_value() && general.has_value()) << smiles;
    model::TopologyFieldRows back(std::move(general->topology));
    ASSERT_TRUE(back.atoms()[0].properties.props.remove("note"));
    EXPECT_EQ(std::move(back).close_flags(), plain->topology) << smiles;

    // A bond with a property the clean-up leaves alone comes out as it went
    // in, the property aside.
    if (p.topology.bond_count() == 0) continue;
    model::TopologyFieldRows bond_rows(p.topology.clone());
    ASSERT_TRUE(bond_rows.bonds()[0].properties.insert("note", model::properties::PropertyValue::from_int(1)));
    auto cleaned = assign_stereochemistry_cleaning(std::move(bond_rows).close_flags(), p.valences, p.rings,
                                                   std::nullopt, std::nullopt, true);
    ASSERT_TRUE(cleaned.has_value()) << smiles;
    model::TopologyFieldRows bond_back(std::move(cleaned->topology));
    ASSERT_TRUE(bond_back.bonds()[0].properties.remove("note"));
    EXPECT_EQ(std::move(bond_back).close_flags(), plain->topology) << smiles;
  }
}

}  // namespace
}  // namespace brevantis::stereo::legacy_stereo

namespace brevantis::stereo::legacy_stereo {
namespace {

// With flag_possible the survey tests every atom for the atom part, which
// then visits only what it lists: the list must be what testing each atom
// finds, and the flags that decide the passes those of the survey that
// stops at the first possible atom.
TEST(LegacyStereoSurvey, CollectedCentresAreThoseEachAtomsTestFinds) {
  for (std::string_view smiles : {"CCOCC", "CC(F)Cl", "[C@H](F)(Cl)CC(C)(F)Cl", "CC(F)(Cl)C[C@@H](O)N",
                                  "C[S@](=O)CC", "C1CN1C", "C[C@H]1CC[C@@H](C)CC1", "OC(c1ccccc1)c1ccccc1",
                                  "CC(N)C(O)C(F)C", "P(C)(CC)CCC", "c1ccccc1", "FC(Cl)(Br)[C@@H](C)O",
                                  "O=[C@H]CC(F)(Cl)C[C@@H](O)N"}) {
    const Prepared p = prepare(smiles);
    HeldNitrogenRings held;
    HeldNitrogenRings plain_held;
    auto collected = detail::survey_atoms(p.topology, p.valences, p.rings, held, true);
    auto plain = detail::survey_atoms(p.topology, p.valences, p.rings, plain_held, false);
    ASSERT_TRUE(collected.has_value() && plain.has_value()) << smiles;
    EXPECT_EQ(collected->has_specified_atom, plain->has_specified_atom) << smiles;
    EXPECT_EQ(collected->possible_atom, plain->possible_atom) << smiles;
    EXPECT_EQ(collected->untested, plain->untested) << smiles;
    std::vector<size_t> each;
    for (size_t i = 0; i < p.topology.atom_count(); ++i) {
      if (*is_chirality_possible(p.topology, p.valences, p.rings, i)) each.push_back(i);
    }
    if (!plain->possible_atom) {
      EXPECT_TRUE(collected->centres.empty()) << smiles;
      continue;
    }
    EXPECT_EQ(collected->tested_up_to, p.topology.atom_count()) << smiles;
    // The first specified atom is not a tested one; the atom part tests it.
    std::vector<size_t> listed(collected->centres.begin(), collected->centres.end());
    if (collected->untested && std::find(each.begin(), each.end(), *collected->untested) != each.end())
      listed.insert(std::lower_bound(listed.begin(), listed.end(), *collected->untested),
                    *collected->untested);
    EXPECT_EQ(listed, each) << smiles;
  }
}

// A test that fails past the first possible atom ends the collecting there
// without failing the survey: the run fails where the atom part would, on
// the rank request that comes before its first test.
TEST(LegacyStereoSurvey, CollectingStopsAtAFailingTest) {
  Prepared p = prepare("CC(F)(Cl)CCC");
  p.valences.implicit_hydrogens[4] = -1;
  HeldNitrogenRings held;
  auto survey = detail::survey_atoms(p.topology, p.valences, p.rings, held, true);
  ASSERT_TRUE(survey.has_value());
  EXPECT_EQ(survey->centres, std::pmr::vector<uint32_t>{1});
  EXPECT_EQ(survey->tested_up_to, 4u);
  auto failed = assign_stereochemistry(p.topology.clone(), p.valences, p.rings, true, true);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "implicit hydrogen value for atom 4 must be nonnegative, got -1");
}

// The bond part visits only the bonds the survey lists: every bond it
// would take looking at all of them.
TEST(LegacyStereoSurvey, ListsEveryStereoBondCandidate) {
  for (std::string_view smiles : {"F/C=C/F", "C=C", "CC(C)=O", "C1=CCCCC1", "C/C=C1/CCCCCCC1", "C/C=C/C=C/C",
                                  "CC=C(C)C", "C/C=N/O", "O=C1CCC(/C=C/C)CC1", "c1ccccc1/C=C/C"}) {
    const Prepared p = prepare(smiles);
    detail::Survey survey;
    detail::survey_bonds(p.topology, p.rings, survey);
    std::pmr::vector<size_t> each;
    for (const model::Bond& bond : p.topology.bonds()) {
      if (detail::is_stereo_bond_candidate(p.topology, p.rings, bond)) each.push_back(bond.id.value);
    }
    EXPECT_EQ(survey.stereo_bonds, each) << smiles;
  }
}

// The bond survey answers for the bond clean-up and for the clean-up after
// the passes: its two flags must be what testing each bond finds, whatever
// marks and stores the bonds carry, and surveying again must replace what
// the first survey left.
TEST(LegacyStereoSurvey, BondFlagsAreThoseEachBondsTestsFind) {
  using model::properties::PropertyValue;
  enum class Edit { None, EitherDouble, Label, Note, Unknown, StaleAtoms, Stereo, Computed };
  struct Case {
    const char* smiles;
    size_t bond;
    Edit edit;
  };
  for (const Case& c : {Case{"CCOCC", 0, Edit::None}, Case{"F/C=C/F", 1, Edit::None},
                        Case{"CC=CC", 1, Edit::EitherDouble}, Case{"C1=CCCCC1", 0, Edit::EitherDouble},
                        Case{"CC=CC", 1, Edit::Label}, Case{"CCO", 0, Edit::Label},
                        Case{"CC(=O)OC", 1, Edit::Note}, Case{"CC=CC", 0, Edit::Unknown},
                        Case{"CC=CC", 1, Edit::StaleAtoms}, Case{"c1ccccc1C", 0, Edit::Stereo},
                        Case{"CC=CC", 1, Edit::Stereo}, Case{"CCC", 1, Edit::Stereo},
                        Case{"CC=CC", 1, Edit::Computed}}) {
    const Prepared p = prepare(c.smiles);
    model::TopologyFieldRows rows(p.topology.clone());
    model::Bond& bond = rows.bonds()[c.bond];
    switch (c.edit) {
      case Edit::None:
        break;
      case Edit::EitherDouble:
        bond.direction = model::BondDirection::EitherDouble;
        break;
      case Edit::Label:
        ASSERT_TRUE(bond.properties.insert("_CIPCode", PropertyValue::from_str("E")));
        break;
      case Edit::Note:
        ASSERT_TRUE(bond.properties.insert("_MolFileBondStereo", PropertyValue::from_str("0")));
        break;
      case Edit::Unknown:
        ASSERT_TRUE(bond.properties.insert(double_stereo::kUnknownStereoKey, PropertyValue::from_int(1)));
        break;
      case Edit::StaleAtoms:
        bond.stereo_atoms = {AtomId(0), AtomId(3)};
        break;
      case Edit::Stereo:
        bond.stereo = BondStereo::Any;
        break;
      case Edit::Computed:
        ASSERT_TRUE(bond.properties.set_computed("_note", PropertyValue::from_int(1)));
        break;
    }
    // Every other bond carries a note, as a file reader leaves them.
    for (model::Bond& other : rows.bonds()) {
      if (other.id.value != c.bond) {
        ASSERT_TRUE(other.properties.insert("_MolFileBondStereo", PropertyValue::from_str("0")));
      }
    }
    const model::TopologyBlock t = std::move(rows).close_flags();
    const auto& bonds = t.bonds();
    detail::Survey survey;
    detail::survey_bonds(t, p.rings, survey);
    EXPECT_EQ(survey.bond_to_clean, std::any_of(bonds.begin(), bonds.end(), detail::may_need_bond_cleaning))
        << c.smiles;
    EXPECT_EQ(survey.bond_marked, std::any_of(bonds.begin(), bonds.end(), detail::has_bond_stereo_mark))
        << c.smiles;
    EXPECT_EQ(detail::has_stereo_marks(t), survey.bond_marked || detail::has_atom_stereo_marks(t)) << c.smiles;
    // The survey's screen passes by a bond only where both tests fail.
    for (const model::Bond& b : bonds) {
      if (detail::may_need_bond_survey(b)) continue;
      EXPECT_FALSE(detail::may_need_bond_cleaning(b)) << c.smiles << " bond " << b.id.value;
      EXPECT_FALSE(detail::has_bond_stereo_mark(b)) << c.smiles << " bond " << b.id.value;
    }
    detail::Survey again = survey;
    again.stereo_bonds.push_back(bonds.size());
    again.has_directional_double = again.possible_double = again.has_unspecified_double = true;
    detail::survey_bonds(t, p.rings, again);
    EXPECT_EQ(again.stereo_bonds, survey.stereo_bonds) << c.smiles;
    EXPECT_EQ(again.has_directional_double, survey.has_directional_double) << c.smiles;
    EXPECT_EQ(again.possible_double, survey.possible_double) << c.smiles;
    EXPECT_EQ(again.has_unspecified_double, survey.has_unspecified_double) << c.smiles;
  }
}

// The bond survey reads the direction flags off the double bonds alone where
// no bond carries an end direction: they must be what walking each double
// bond's rows finds, with directions before, beside and after the double
// bonds, far from them, or of the either-double kind.
TEST(LegacyStereoSurvey, DirectionFlagsAreThoseOfTheWalk) {
  struct Case {
    const char* smiles;
    // A bond given an end direction (or, with `either`, the either-double
    // one) before the survey.
    std::optional<size_t> directed = std::nullopt;
    bool either = false;
  };
  for (const Case& c : {Case{"CCOCC"}, Case{"CC=CC"}, Case{"C1=CCCCC1"}, Case{"CC(C)=O"}, Case{"F/C=C/F"},
                        Case{"F/C=C/C=C/F"}, Case{"O=C1CCC(/C=C/C)CC1"}, Case{"C/C=C1/CCCCCCC1"},
                        Case{"C1=CC1C/C=C/C"}, Case{"CC=CCCCCC", 6}, Case{"CCCCCC=CC", 0},
                        Case{"C1=CCCCC1CC", 6}, Case{"CC=CC", 1, true}, Case{"c1ccccc1/C=C/C"}}) {
    const Prepared p = prepare(c.smiles);
    model::TopologyFieldRows rows(p.topology.clone());
    if (c.directed)
      rows.bonds()[*c.directed].direction =
          c.either ? model::BondDirection::EitherDouble : model::BondDirection::EndUpRight;
    const model::TopologyBlock t = std::move(rows).close_flags();
    detail::Survey survey;
    survey.has_directional_double = survey.possible_double = true;
    detail::survey_bonds(t, p.rings, survey);
    bool directional = true;
    bool possible = true;
    detail::directional_double_flags(t, p.rings, directional, possible);
    EXPECT_EQ(survey.has_directional_double, directional) << c.smiles;
    EXPECT_EQ(survey.possible_double, possible) << c.smiles;
  }
}

// The assignment reuses one survey from molecule to molecule: surveying into
// one another molecule's survey left must give what a fresh survey gives.
TEST(LegacyStereoSurvey, SurveyIntoAUsedSurveyIsAFreshSurvey) {
  const std::vector<std::string_view> molecules{"[C@H](F)(Cl)CC(C)(F)Cl", "CCOCC", "CC(F)Cl",
                                                "O=[C@H]CC(F)(Cl)C[C@@H](O)N", "c1ccccc1", "C1CN1C"};
  detail::Survey used;
  for (std::string_view smiles : molecules) {
    const Prepared p = prepare(smiles);
    for (const bool collect : {true, false}) {
      HeldNitrogenRings held;
      HeldNitrogenRings fresh_held;
      ASSERT_TRUE(detail::survey_atoms_into(used, p.topology, p.valences, p.rings, held, collect)) << smiles;
      auto fresh = detail::survey_atoms(p.topology, p.valences, p.rings, fresh_held, collect);
      ASSERT_TRUE(fresh.has_value()) << smiles;
      EXPECT_EQ(used.has_specified_atom, fresh->has_specified_atom) << smiles;
      EXPECT_EQ(used.possible_atom, fresh->possible_atom) << smiles;
      EXPECT_EQ(used.tested_up_to, fresh->tested_up_to) << smiles;
      EXPECT_EQ(used.untested, fresh->untested) << smiles;
      EXPECT_EQ(used.centres, fresh->centres) << smiles;
    }
  }
}

// Double-bond stereo set before a cleaning run is reset by the clean-up and
// given again from the directions: the passes must see the cleaned bonds,
// so the run ends as it does from the bonds without that stereo.
TEST(LegacyStereoSurvey, CleaningRunsSurveyTheCleanedBonds) {
  for (std::string_view smiles : {"F/C=C/F", "F/C=C\\F", "C/C=C/C=C/C", "CC=CC"}) {
    const Prepared p = prepare(smiles);
    model::TopologyFieldRows rows(p.topology.clone());
    for (model::Bond& bond : rows.bonds()) {
      if (bond.order != model::BondOrder::Double) continue;
      bond.stereo = BondStereo::Z;
      bond.stereo_atoms = {rows.bonds()[bond.id.value - 1].begin, rows.bonds()[bond.id.value + 1].end};
    }
    const Prepared preset{std::move(rows).close_flags(), p.valences, p.rings};
    const StereoAssignment plain = run(p, true, true);
    const StereoAssignment from_preset = run(preset, true, true);
    EXPECT_EQ(from_preset.topology, plain.topology) << smiles;
  }
}

// A double bond without stereo keeps no stereo atoms once the bond part has
// run, in a ring or not; the survey notes every such bond, so that the part
// looks for them only where the survey saw one.
TEST(LegacyStereoSurvey, BondPartClearsStereoAtomsOfBondsWithoutStereo) {
  struct Case {
    const char* smiles;
    size_t bond;
  };
  for (const Case& c : {Case{"CC=CC", 1}, Case{"CC=CC1CC=CCC1", 5}, Case{"F/C=C/F.CC=CC", 4}}) {
    const Prepared p = prepare(c.smiles);
    detail::Survey plain;
    detail::survey_bonds(p.topology, p.rings, plain);
    EXPECT_FALSE(plain.has_stale_stereo_atoms) << c.smiles;
    model::TopologyFieldRows rows(p.topology.clone());
    ASSERT_EQ(rows.bonds()[c.bond].order, model::BondOrder::Double) << c.smiles;
    rows.bonds()[c.bond].stereo_atoms = {rows.bonds()[c.bond - 1].begin, rows.bonds()[c.bond + 1].end};
    Prepared stale{std::move(rows).close_flags(), p.valences, p.rings};
    detail::Survey survey;
    detail::survey_bonds(stale.topology, stale.rings, survey);
    EXPECT_TRUE(survey.has_stale_stereo_atoms) << c.smiles;
    for (const bool clean : {false, true}) {
      const StereoAssignment out = run(stale, clean, true);
      EXPECT_TRUE(out.topology.bonds()[c.bond].stereo_atoms.empty()) << c.smiles << " clean " << clean;
    }
  }
}

// An atom without a tetrahedral tag asks only whether its neighbours tie;
// the answer must be the one its counted neighbours' ranks give, whether the
// early order finds a tie, tells all apart or leaves a pair to ranking. A
// dative bond out of the centre does not count.
TEST(LegacyStereoSurvey, TiedNeighboursAreThoseTheRanksTie) {
  for (std::string_view smiles : {"CC(F)Cl", "CC(C)O", "CC(CC)(CC)C", "CC(CCO)CCN", "OC(c1ccccc1)c1ccccc1",
                                  "CC1CCC(C)CC1", "CC(C)(C)C(F)C(F)(F)F", "OC(C(C)C)C(C)(C)C", "C[S](=O)CC",
                                  "CC1CCNCC1", "C1CC2CCC1C2", "CC(CCCCCC)CCCCCO", "CC(F)(O)->C",
                                  "OC(C)(C)->[Fe]"}) {
    const Prepared p = prepare(smiles);
    for (size_t atom = 0; atom < p.topology.atom_count(); ++atom) {
      if (!*is_chirality_possible(p.topology, p.valences, p.rings, atom)) continue;
      model::TopologyBlock early_topology = p.topology.clone();
      detail::RunRows early_rows;
      detail::Run early{early_topology, p.valences, std::nullopt, true, early_rows.ranks, nullptr, nullptr,
                        nullptr, early_rows.cip_inputs, early_rows.edited_since_deferral};
      ASSERT_TRUE(detail::request_ranks(early).has_value()) << smiles;
      auto tied = detail::has_tied_neighbours(early, atom);
      ASSERT_TRUE(tied.has_value()) << smiles;

      model::TopologyBlock ranked_topology = p.topology.clone();
      detail::RunRows ranked_rows;
      detail::Run ranked{ranked_topology, p.valences, std::nullopt, true, ranked_rows.ranks, nullptr, nullptr,
                         nullptr, ranked_rows.cip_inputs, ranked_rows.edited_since_deferral};
      ASSERT_TRUE(detail::ensure_ranks(ranked).has_value()) << smiles;
      std::vector<uint32_t> around;
      for (const model::AdjacencyEntry& e : p.topology.adjacency().neighbors(atom)) {
        if (detail::is_counted_bond(p.topology.bond(e.bond), AtomId(atom)))
          around.push_back(ranked.ranks[e.neighbor.value]);
      }
      std::sort(around.begin(), around.end());
      const bool ties = std::adjacent_find(around.begin(), around.end()) != around.end();
      EXPECT_EQ(*tied, ties) << smiles << " atom " << atom;
    }
  }
}

// A molecule without tags, directions, bond stereo or an unknown-stereo mark
// on a bond skips the clean-up after the passes, with a conformer or without
// (then only the conformer's rows are checked). Such a mark, reading as
// "known", sends it down that clean-up; once the mark is taken off again
// both must be alike, and the skip must be taken exactly where no mark is
// left. The notes a file reader keeps on every bond are no marks.
TEST(LegacyStereoSurvey, MoleculesWithoutMarksSkipTheCleanUpAlike) {
  using model::properties::PropertyValue;
  for (std::string_view smiles :
       {"CCOCC", "CC(F)Cl", "CC(=O)O", "C/C=C/C", "C[C@H]1CC[C@@H](C)CC1", "C1CC2CCC1C2", "CC1CCC(C)CC1",
        "OC(c1ccccc1)c1ccccc1", "C=C1CCC(C)CC1", "CC=C1CCC(C)CC1", "O=C1CCC(C)CC1", "C[S](=O)CC",
        "C1CN1C", "Cc1ccccc1-c1ccccc1C"}) {
    const Prepared p = prepare(smiles);
    if (p.topology.bond_count() == 0) continue;
    model::Conformer2D flat;
    flat.coords.assign(p.topology.atom_count(), model::Point2D{0.0, 0.0});
    model::Conformer2D short_rows;
    short_rows.coords.assign(p.topology.atom_count() - 1, model::Point2D{0.0, 0.0});
    for (const std::optional<ConformerRef> conformer :
         {std::optional<ConformerRef>(), std::optional<ConformerRef>(&flat),
          std::optional<ConformerRef>(&short_rows)}) {
      SCOPED_TRACE(std::string(smiles) + (conformer ? " with a conformer" : ""));
      auto plain = assign_stereochemistry_cleaning(p.topology.clone(), p.valences, p.rings, std::nullopt,
                                                   conformer, true);
      model::TopologyFieldRows rows(p.topology.clone());
      ASSERT_TRUE(rows.bonds()[0].properties.insert(double_stereo::kUnknownStereoKey, PropertyValue::from_int(0)));
      model::TopologyBlock marked = std::move(rows).close_flags();
      EXPECT_TRUE(detail::has_stereo_marks(marked));
      auto general = assign_stereochemistry_cleaning(std::move(marked), p.valences, p.rings, std::nullopt,
                                                     conformer, true);
      ASSERT_EQ(plain.has_value(), general.has_value());
      if (!plain) {
        EXPECT_EQ(plain.error().message(), general.error().message());
        continue;
      }
      model::TopologyFieldRows back(std::move(general->topology));
      ASSERT_TRUE(back.bonds()[0].properties.remove(double_stereo::kUnknownStereoKey));
      EXPECT_EQ(std::move(back).close_flags(), plain->topology);
      EXPECT_EQ(general->valence_updates, plain->valence_updates);
    }
  }
  EXPECT_FALSE(detail::has_stereo_marks(prepare("CC(=O)OC1CCCCC1").topology));
  EXPECT_TRUE(detail::has_stereo_marks(prepare("C[C@H](O)CC").topology));
  EXPECT_TRUE(detail::has_stereo_marks(prepare("C/C=C/C").topology));
  model::TopologyFieldRows noted(prepare("CC(=O)OC").topology);
  for (model::Bond& bond : noted.bonds())
    ASSERT_TRUE(bond.properties.insert("_MolFileBondType", PropertyValue::from_int(1)));
  EXPECT_FALSE(detail::has_stereo_marks(std::move(noted).close_flags()));
}

}  // namespace
}  // namespace brevantis::stereo::legacy_stereo

namespace brevantis::stereo::legacy_stereo {
namespace {

using model::properties::PropertyStore;
using model::properties::PropertyValue;

// The bond clean-up passes by a store that cannot hold the label: taking the
// label off such a store changes nothing and cannot fail. Stores that may
// hold it go the general way, with its failures; a run over a molecule
// whose bonds carry both kinds agrees with the removal on every bond.
TEST(LegacyStereoCleaning, BondStoresWithoutLabelsAreLeftAsRemovalLeavesThem) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, PropertyValue>> plain;
    const char* computed;  // a key set as computed, or null
  };
  const std::vector<Case> cases = {
      {"empty", {}, nullptr},
      {"a file reader's note", {{"_MolFileBondStereo", PropertyValue::from_str("0")}}, nullptr},
      {"the label", {{"_CIPCode", PropertyValue::from_str("E")}}, nullptr},
      {"the label, computed", {}, "_CIPCode"},
      {"another computed key", {}, "_note"},
      {"a computed list of the wrong kind", {{"__computedProps", PropertyValue::from_int(1)}}, nullptr},
  };
  size_t passed_by = 0;
  for (const Case& c : cases) {
    PropertyStore store;
    for (const auto& [key, value] : c.plain) ASSERT_TRUE(store.insert(key, value)) << c.what;
    if (c.computed) {
      ASSERT_TRUE(store.set_computed(c.computed, PropertyValue::from_str("R"))) << c.what;
    }
    PropertyStore removed = store;
    const auto result = removed.remove("_CIPCode");
    if (detail::may_hold_bond_label(store)) continue;
    ++passed_by;
    EXPECT_TRUE(result.has_value()) << c.what;
    EXPECT_EQ(removed, store) << c.what;
  }
  EXPECT_EQ(passed_by, 2u);

  const Prepared p = prepare("CC=CCO");
  model::TopologyFieldRows rows(p.topology.clone());
  ASSERT_TRUE(rows.bonds()[0].properties.insert("_MolFileBondStereo", PropertyValue::from_str("0")));
  ASSERT_TRUE(rows.bonds()[2].properties.insert("_MolFileBondStereo", PropertyValue::from_str("0")));
  ASSERT_TRUE(rows.bonds()[2].properties.insert("_CIPCode", PropertyValue::from_str("R")));
  auto cleaned = assign_stereochemistry_cleaning(std::move(rows).close_flags(), p.valences, p.rings,
                                                 std::nullopt, std::nullopt, true);
  ASSERT_TRUE(cleaned.has_value());
  for (const size_t b : {size_t{0}, size_t{2}}) {
    const PropertyStore& props = cleaned->topology.bonds()[b].properties;
    EXPECT_FALSE(props.contains("_CIPCode")) << b;
    EXPECT_TRUE(props.contains("_MolFileBondStereo")) << b;
  }

  model::TopologyFieldRows wrong(p.topology.clone());
  ASSERT_TRUE(wrong.bonds()[1].properties.insert("__computedProps", PropertyValue::from_int(1)));
  auto failed = assign_stereochemistry_cleaning(std::move(wrong).close_flags(), p.valences, p.rings,
                                                std::nullopt, std::nullopt, true);
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(failed.error().get<StereoError::BondValue>(), nullptr);
}

}  // namespace
}  // namespace brevantis::stereo::legacy_stereo
