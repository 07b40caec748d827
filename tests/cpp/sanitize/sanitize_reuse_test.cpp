#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "aromaticity/conjugation.hpp"
#include "valence/hcount.hpp"
#include "rings/ring_families.hpp"
#include "sanitize/cleanup.hpp"
#include "sanitize/kekulization_changes_nothing.hpp"
#include "sanitize/known_valences.hpp"
#include "sanitize/sanitize.hpp"
#include "sanitize/sanitize_valence_reuse.hpp"
#include "sanitize/sanitized_topology.hpp"
#include "valence/explicit_valence_table.hpp"
#include "valence/valence.hpp"
#include "valence/valence_table.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology_field_rows.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::sanitize {
namespace {

using Ops = SanitizeOperations;

// Molecules whose valence inputs change between the steps in different
// ways: ring bonds kekulized and put back, Kekulé input turned aromatic,
// charges and bonds rewritten by the clean-up, dative bonds to a metal,
// atoms without implicit hydrogens, rings that lose their aromatic flags.
const char* const kMolecules[] = {
    "c1ccccc1",
    "C1=CC=CC=C1",
    "c1ccc2ccccc2c1",
    "c1cc[nH]c1",
    "O=c1cc[nH]cc1",
    "C[n+]1ccccc1",
    "[O-][n+]1ccccc1",
    "c1cc2ccc3cccc4ccc(c1)c2c34",
    "O=C1C=CC(=O)C=C1",
    "CN(=O)=O",
    "N(=O)(=O)c1ccc(cc1)N=[N+]=[N-]",
    "O=Cl(=O)(=O)[O-]",
    "CN(C)(C)[Pt]",
    "[CH2]C",
    "c1ccc1",
    "C1=CC=CC=CC=C1",
    // Written aromatic, kekulized for good beside a ring that stays
    // aromatic: the run kekulizes the input again in canonical order.
    "c1ccccccc1-c1ccccc1",
    "c1cc[se]c1",
    "[nH]1cccc1-c1ccccn1",
    "c1cc[pH]c1",
    "C[n+]1cc[nH]c1",
    "c1cc[n-]c1",
    "*c1ccccc1",
    "c1cc*cc1",
    "[CH]1C=Cc2ccccc21",
    "C1=Cc2cc[nH]c2C1",
    // Kekulé input whose rings turn aromatic, so that many atoms change:
    // plain, with a charged atom, and with hydrogens the adjustment adds.
    "C1=CC=C2C=CC=CC2=C1",
    "C[N+]1=CC=CC=C1",
    "C1=CNC=C1",
    "CC1=CC=C(C=C1)S(=O)(=O)N1C=CC=C1",
    // Kekule input whose adjusted hydrogens sit beside atoms that keep
    // theirs: the table read before the adjustment serves the others.
    "C1=CC=C2C(=C1)C=CN2",
    "O=C1C=CNC=C1",
    // A few changed atoms in a long chain: computed one by one.
    "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC1=CC=C[NH+]=C1",
};

model::TopologyBlock parse(const std::string& text) {
  smiles::SmilesParser parser;
  auto parsed = parser.parse(text, smiles::SmilesParseParams{}, false);
  EXPECT_TRUE(parsed.has_value()) << text;
  return std::move(parsed->topology);
}

// Orders of bonds in the ring graph, as the ring-graph test sees them.
const std::array<uint8_t, 256>& ring_graph_classes() {
  static const std::array<uint8_t, 256> classes = [] {
    std::array<uint8_t, 256> out{};
    out[static_cast<uint8_t>(model::BondOrder::Single)] = 1;
    out[static_cast<uint8_t>(model::BondOrder::Double)] = 1;
    out[static_cast<uint8_t>(model::BondOrder::Aromatic)] = 1;
    return out;
  }();
  return classes;
}

TEST(SanitizeValenceReuse, FinalStrictTableIsTheOneComputedAfresh) {
  for (const char* text : kMolecules) {
    auto out = sanitize::sanitize_mol(parse(text), Ops::ALL.bits);
    ASSERT_TRUE(out.has_value()) << text << ": " << out.error().message();
    ASSERT_TRUE(out->strict_valences.has_value()) << text;
    auto fresh = sanitize::refresh_property_cache(out->topology);
    ASSERT_TRUE(fresh.has_value()) << text;
    EXPECT_EQ(*out->strict_valences, *fresh) << text;
  }
}

// The hydrogen adjustment inside the pipeline, which takes the valences it
// can from the start of the run, against the adjustment run on its own over
// the state the earlier steps leave.
TEST(SanitizeValenceReuse, HydrogenAdjustmentMatchesTheStandaloneStep) {
  const uint32_t lenient = Ops::ALL.bits & ~Ops::PROPERTIES.bits;
  for (const char* text : kMolecules) {
    const model::TopologyBlock input = parse(text);
    auto whole = sanitize::sanitize_mol(input.clone(), lenient);
    auto before = sanitize::sanitize_mol(input.clone(), lenient & ~Ops::ADJUST_HS.bits);
    ASSERT_TRUE(whole.has_value() && before.has_value()) << text;
    AromaticAtomMask mask = AromaticAtomMask::new_(input.atom_count());
    sanitize::mark_aromatic_atoms(input, mask);
    sanitize::mark_aromatic_atoms(before->topology, mask);
    auto alone = valence::hcount::adjust_hs(before->topology.clone(), *before->lenient_valences,
                                   std::span<const uint64_t>(mask.words));
    ASSERT_TRUE(alone.has_value()) << text;
    EXPECT_EQ(whole->topology, alone->topology) << text;
    EXPECT_EQ(*whole->lenient_valences, alone->valences) << text;
  }
}

// The valence table the hydrogen adjustment and the final strict table start
// from is read in the comparison after aromaticity, and kept unless a step
// before the adjustment may have changed its inputs: the run against its
// steps taken apart (the adjustment on its own over what the earlier steps
// leave, the strict table computed afresh), with the atropisomer clean-up
// running between the two where hybridization is not perceived.
TEST(SanitizeValenceReuse, TableReadAfterAromaticityGivesTheStepsTakenApart) {
  const uint32_t lenient = Ops::ALL.bits & ~Ops::PROPERTIES.bits;
  const uint32_t selections[] = {lenient, lenient & ~Ops::SET_HYBRIDIZATION.bits,
                                 lenient & ~(Ops::SET_CONJUGATION | Ops::SET_HYBRIDIZATION).bits};
  for (const uint32_t ops : selections) {
    for (const char* text : kMolecules) {
      const model::TopologyBlock input = parse(text);
      auto before = sanitize::sanitize_mol(input.clone(), ops & ~Ops::ADJUST_HS.bits);
      ASSERT_TRUE(before.has_value()) << text;
      AromaticAtomMask mask = AromaticAtomMask::new_(input.atom_count());
      sanitize::mark_aromatic_atoms(input, mask);
      sanitize::mark_aromatic_atoms(before->topology, mask);
      auto alone = valence::hcount::adjust_hs(before->topology.clone(), *before->lenient_valences,
                                              std::span<const uint64_t>(mask.words));
      ASSERT_TRUE(alone.has_value()) << text;
      auto fresh = sanitize::refresh_property_cache(alone->topology);
      auto whole = sanitize::sanitize_mol(input.clone(), ops | Ops::PROPERTIES.bits);
      ASSERT_EQ(whole.has_value(), fresh.has_value()) << text << " ops " << ops;
      if (!whole) continue;
      EXPECT_EQ(whole->topology, alone->topology) << text << " ops " << ops;
      EXPECT_EQ(*whole->strict_valences, *fresh) << text << " ops " << ops;
    }
  }
}

// Whether the ring graph kept its bonds is read from the recorded bond
// orders: an order may change within its class but not across it, and a
// bond more or less is a different graph.
TEST(SanitizeValenceReuse, BondClassesCompareWithTheRecordedOrders) {
  using model::BondOrder;
  const std::array<uint8_t, 256>& in_ring_graph = ring_graph_classes();
  const model::TopologyBlock input = parse("c1ccccc1CN");
  const auto valences = valence::update_property_cache(input, false);
  ASSERT_TRUE(valences.has_value());
  sanitize::ValenceInputs inputs;
  inputs.record(input, *valences);

  struct Case {
    const char* name;
    size_t bond;
    BondOrder order;
    bool drop_last;
    bool same;
  };
  const Case cases[] = {
      {"unchanged", 0, BondOrder::Aromatic, false, true},
      {"aromatic bond made double", 0, BondOrder::Double, false, true},
      {"a bond made dative", 6, BondOrder::Dative, false, false},
      {"a bond made a hydrogen bond", 2, BondOrder::Hydrogen, false, false},
      {"last bond removed", 0, BondOrder::Aromatic, true, false},
  };
  for (const Case& c : cases) {
    std::vector<model::Bond> bonds = input.bonds();
    bonds[c.bond].order = c.order;
    if (c.drop_last) bonds.pop_back();
    auto changed = model::TopologyBlock::from_parts(input.atoms(), std::move(bonds), {}, {});
    ASSERT_TRUE(changed.has_value()) << c.name;
    EXPECT_EQ(inputs.same_bond_classes(*changed, in_ring_graph), c.same) << c.name;
  }
}

// The narrow record of the usual molecule flags the same atoms as the full
// record for every change kekulization and aromaticity can make to it, and
// declines a molecule with an aromatic bond of another order.
TEST(SanitizeValenceReuse, NarrowRecordFlagsWhatTheFullRecordFlags) {
  using model::BondOrder;
  const model::TopologyBlock input = parse("c1cc[nH]c1CC=C");
  const auto valences = valence::update_property_cache(input, false);
  ASSERT_TRUE(valences.has_value());
  sanitize::ValenceInputs full;
  full.record(input, *valences);
  sanitize::AromaticInputs narrow;
  auto none = [](size_t, const auto&) {};
  ASSERT_TRUE(narrow.record(input, *valences, none, none));

  struct Case {
    const char* name;
    void (*change)(std::vector<model::Atom>&, std::vector<model::Bond>&);
  };
  const Case cases[] = {
      {"unchanged", [](auto&, auto&) {}},
      {"ring kekulized",
       [](auto& atoms, auto& bonds) {
         for (auto& a : atoms) a.properties.is_aromatic = false;
         for (size_t k = 0; k < bonds.size(); ++k) {
           if (!bonds[k].is_aromatic) continue;
           bonds[k].is_aromatic = false;
           bonds[k].order = k % 2 == 0 ? BondOrder::Double : BondOrder::Single;
         }
       }},
      {"flag cleared, order kept", [](auto&, auto& bonds) { bonds[1].is_aromatic = false; }},
      {"order changed, flag kept", [](auto&, auto& bonds) { bonds[1].order = BondOrder::Double; }},
      {"hydrogen taken off the nitrogen",
       [](auto& atoms, auto&) {
         atoms[3].properties.explicit_hydrogens = 0;
         atoms[3].properties.no_implicit = false;
       }},
      {"chain bond marked aromatic",
       [](auto& atoms, auto& bonds) {
         bonds[6].is_aromatic = true;
         bonds[6].order = BondOrder::Aromatic;
         atoms[6].properties.is_aromatic = true;
         atoms[7].properties.is_aromatic = true;
       }},
      {"double bond flagged, order kept", [](auto&, auto& bonds) { bonds[6].is_aromatic = true; }},
      {"chain atom flagged", [](auto& atoms, auto&) { atoms[5].properties.is_aromatic = true; }},
  };
  for (const Case& c : cases) {
    std::vector<model::Atom> atoms = input.atoms();
    std::vector<model::Bond> bonds = input.bonds();
    c.change(atoms, bonds);
    auto changed = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
    ASSERT_TRUE(changed.has_value()) << c.name;
    sanitize::FlagRow expected, got;
    const bool all_expected = full.unchanged_atoms(*changed, expected);
    const bool all_got = narrow.unchanged_atoms(*changed, got, none, none);
    EXPECT_EQ(got, expected) << c.name;
    EXPECT_EQ(all_got, all_expected) << c.name;
    EXPECT_EQ(narrow.same_bond_classes(*changed, ring_graph_classes()),
              full.same_bond_classes(*changed, ring_graph_classes()))
        << c.name;
  }

  std::vector<model::Bond> bonds = input.bonds();
  bonds[6].is_aromatic = true;
  auto flagged = model::TopologyBlock::from_parts(input.atoms(), std::move(bonds), {}, {});
  ASSERT_TRUE(flagged.has_value());
  EXPECT_FALSE(narrow.record(*flagged, *valences, none, none));
}

// After the Kekulé step, whose rewritten orders the ring graph keeps, the
// narrow record's answer known without reading the bonds is the one read
// from them, on every molecule of the table (dummy atoms, charges and
// hydrogens moved off aromatic nitrogen among them) and on a Kekulé form
// of eight atoms that stays kekulized.
TEST(SanitizeValenceReuse, BondClassesAfterKekulizationNeedNoSweep) {
  std::vector<std::string> texts(std::begin(kMolecules), std::end(kMolecules));
  texts.push_back("c1ccccccc1");
  size_t compared = 0;
  for (const std::string& text : texts) {
    model::TopologyBlock topology = parse(text);
    valence::ValenceCache table;
    sanitize::AromaticInputs recorded;
    const auto narrow = recorded.compute_and_record(topology, false, table, [](size_t, const auto&, bool) {});
    if (!narrow || !*narrow) continue;
    std::optional<rings::RingInfo> ring_slot;
    if (!kekulize::kekulize_sanitize_step(topology, table, ring_slot, std::nullopt, true, false)) continue;
    EXPECT_TRUE(recorded.same_bond_classes_after_kekulization(topology, ring_graph_classes())) << text;
    EXPECT_TRUE(recorded.same_bond_classes(topology, ring_graph_classes())) << text;
    ++compared;
  }
  EXPECT_GT(compared, texts.size() / 2);
}

// The Kekulé step is passed over only where it would change nothing: on
// every molecule the test says it changes nothing, the step itself succeeds and leaves
// the topology, the table and an empty ring slot as they were. Each way of
// holding something aromatic (an atom's flag, a bond's flag, the aromatic
// order alone), a table cell the step would compute again and query rows
// make the molecule one the step must see.
TEST(SanitizeValenceReuse, KekulizationChangesNothingWhereTheShortcutSaysSo) {
  using model::BondOrder;
  struct Case {
    const char* name;
    const char* text;
    void (*change)(std::vector<model::Atom>&, std::vector<model::Bond>&);
    bool changes_nothing;
  };
  auto same = [](auto&, auto&) {};
  const Case cases[] = {
      {"Kekulé ring", "C1=CC=CC=C1", same, true},
      {"chain", "CC(=O)N", same, true},
      {"charged atoms", "C[N+](C)(C)C.[Cl-]", same, true},
      {"no atoms", "", same, true},
      {"aromatic input", "c1ccccc1", same, false},
      {"atom flagged", "C1=CC=CC=C1",
       [](auto& atoms, auto&) { atoms[2].properties.is_aromatic = true; }, false},
      {"bond flagged", "C1=CC=CC=C1", [](auto&, auto& bonds) { bonds[1].is_aromatic = true; }, false},
      {"aromatic order without the flag", "C1=CC=CC=C1",
       [](auto&, auto& bonds) { bonds[3].order = BondOrder::Aromatic; }, false},
  };
  for (const Case& c : cases) {
    const model::TopologyBlock parsed = parse(c.text);
    std::vector<model::Atom> atoms = parsed.atoms();
    std::vector<model::Bond> bonds = parsed.bonds();
    c.change(atoms, bonds);
    auto input = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
    ASSERT_TRUE(input.has_value()) << c.name;
    const auto valences = valence::update_property_cache(*input, true);
    ASSERT_TRUE(valences.has_value()) << c.name;
    AromaticAtomMask marks = AromaticAtomMask::new_(input->atom_count());
    sanitize::mark_aromatic_atoms(*input, marks);
    const bool changes_nothing = kekulization_changes_nothing(*input, *valences, marks.words, std::nullopt);
    EXPECT_EQ(changes_nothing, c.changes_nothing) << c.name;
    // The recording step's words that the table is small and that no bond
    // is aromatic spare the sweeps.
    valence::ValenceCache recorded_table;
    sanitize::AromaticInputs recorded;
    ASSERT_TRUE(recorded.compute_and_record(*input, true, recorded_table, [](size_t, const auto&, bool) {}))
        << c.name;
    const bool aromatic_bond = std::ranges::any_of(input->bonds(), [](const model::Bond& b) {
      return b.is_aromatic || b.order == BondOrder::Aromatic;
    });
    EXPECT_EQ(recorded.no_aromatic_bond(), !aromatic_bond) << c.name;
    EXPECT_EQ(kekulization_changes_nothing(*input, recorded_table, marks.words, std::nullopt, recorded.values_small(),
                                recorded.no_aromatic_bond()),
              changes_nothing)
        << c.name;
    if (!changes_nothing) continue;
    model::TopologyBlock topology = input->clone();
    valence::ValenceCache table = *valences;
    std::optional<rings::RingInfo> ring_slot;
    ASSERT_TRUE(kekulize::kekulize_sanitize_step(topology, table, ring_slot, std::nullopt, true, false))
        << c.name;
    EXPECT_EQ(topology, *input) << c.name;
    EXPECT_EQ(table, *valences) << c.name;
    EXPECT_FALSE(ring_slot.has_value()) << c.name;

    // A cell the step reads as not filled, and query rows, whose length the
    // step checks, are the step's to see.
    valence::ValenceCache unfilled = *valences;
    if (!unfilled.implicit_hydrogens.empty()) {
      unfilled.implicit_hydrogens[0] = INT8_MAX;
      EXPECT_FALSE(kekulization_changes_nothing(*input, unfilled, marks.words, std::nullopt)) << c.name;
    }
    const std::vector<kekulize::KekulizeQueryBond> rows(input->bond_count());
    EXPECT_FALSE(kekulization_changes_nothing(*input, *valences, marks.words, std::span(rows))) << c.name;
  }
}

// The table the hydrogen adjustment starts from, read after kekulization
// and aromaticity: copied whole from an exact record it is the table read
// atom by atom, the changed atoms' rows summed by one sweep over the bonds
// give the table read row by row, and every value it holds is the one
// computed afresh.
TEST(SanitizeValenceReuse, KnownTableCopiedWholeIsTheOneReadAtomByAtom) {
  size_t changed_atoms = 0;
  size_t left_out_atoms = 0;
  for (const char* text : kMolecules) {
    const model::TopologyBlock input = parse(text);
    valence::ValenceCache recorded_table;
    AromaticInputs recorded;
    const auto first =
        recorded.compute_and_record(input, true, recorded_table, [](size_t, const auto&, bool) {});
    // Molecules whose strict table fails before the clean-up have none.
    if (!first || !*first || !recorded.values_exact()) continue;
    auto after = sanitize::sanitize_mol(input.clone(), (Ops::KEKULIZE | Ops::SET_AROMATICITY).bits);
    ASSERT_TRUE(after.has_value()) << text;
    const model::TopologyBlock& topology = after->topology;
    FlagRow unchanged;
    auto none = [](size_t, const auto&) {};
    recorded.unchanged_atoms(topology, unchanged, none, none);
    valence::ValenceCache copied;
    valence::ValenceCache read;
    const size_t copied_left_out = known_valences(topology, recorded_table, unchanged, true, copied);
    const size_t read_left_out = known_valences(topology, recorded_table, unchanged, false, read);
    EXPECT_EQ(copied_left_out, read_left_out) << text;
    EXPECT_EQ(copied, read) << text;
    for (const bool exact : {true, false}) {
      valence::ValenceCache swept;
      const size_t swept_left_out = known_valences(topology, recorded_table, unchanged, exact, swept, true);
      EXPECT_EQ(swept_left_out, read_left_out) << text << " exact " << exact;
      EXPECT_EQ(swept, read) << text << " exact " << exact;
    }
    const auto fresh = sanitize::refresh_property_cache(topology);
    ASSERT_TRUE(fresh.has_value()) << text;
    for (size_t i = 0; i < topology.atom_count(); ++i) {
      changed_atoms += is_set(unchanged[i]) ? 0 : 1;
      if (copied.explicit_valence[i] < 0) {
        ++left_out_atoms;
        continue;
      }
      EXPECT_EQ(copied.explicit_valence[i], fresh->explicit_valence[i]) << text << " atom " << i;
      EXPECT_EQ(copied.implicit_hydrogens[i], fresh->implicit_hydrogens[i]) << text << " atom " << i;
    }
  }
  EXPECT_GT(changed_atoms, 0u);
  EXPECT_GT(left_out_atoms, 0u);
}

// A table read before the hydrogen adjustment, with the atoms whose counts
// it changed left out and then computed, is the table computed afresh (or
// fails as it does): an extra hydrogen on an aliphatic carbon, on atoms of
// rings read from their Kekule forms, on a charged atom that then fails the
// strict check, and none.
TEST(SanitizeValenceReuse, TableLeavesOutTheAtomsWhoseHydrogensChanged) {
  struct Case {
    const char* text;
    std::vector<size_t> atoms;
  };
  const Case cases[] = {
      {"CCO", {0}},      {"C1=CNC=C1", {1, 3}}, {"C1=CC=C2C(=C1)C=CN2", {6}},
      {"CC[NH3+]", {2}}, {"C1=CNC=C1", {}},
  };
  for (const Case& c : cases) {
    const model::TopologyBlock input = parse(c.text);
    valence::ValenceCache table;
    AromaticInputs recorded;
    ASSERT_TRUE(recorded.compute_and_record(input, true, table, [](size_t, const auto&, bool) {})) << c.text;
    model::TopologyFieldRows rows(input.clone());
    for (const size_t i : c.atoms) rows.atoms()[i].properties.explicit_hydrogens += 1;
    auto closed = std::move(rows).close();
    ASSERT_TRUE(closed.has_value()) << c.text;
    const model::TopologyBlock& changed = *closed;
    valence::ValenceCache known = table;
    const size_t left_out = recorded.forget_rehydrogenated(changed, known);
    EXPECT_EQ(left_out, c.atoms.size()) << c.text;
    for (size_t i = 0; i < changed.atom_count(); ++i) {
      const bool kept = std::find(c.atoms.begin(), c.atoms.end(), i) == c.atoms.end();
      const int32_t expected = kept ? table.explicit_valence[i] : -1;
      EXPECT_EQ(known.explicit_valence[i], expected) << c.text << " atom " << i;
    }
    const auto completed =
        valence::complete_valence_table(valence::TopologyRef(changed), true, left_out, known);
    const auto fresh = valence::update_property_cache(changed, true);
    ASSERT_EQ(completed.has_value(), fresh.has_value()) << c.text;
    if (fresh) {
      EXPECT_EQ(known, *fresh) << c.text;
    }
  }
}

// The comparison and the table read in the same sweeps are the comparison
// followed by the table read by one sweep over the bonds: for records made
// on the input (mostly aromatic, most atoms as they were afterwards) and on
// its Kekule form (the rings aromaticity marks all changed).
TEST(SanitizeValenceReuse, TableReadWhileComparingIsTheOneReadAfterwards) {
  size_t changed_atoms = 0;
  size_t unchanged_atoms = 0;
  for (const char* text : kMolecules) {
    const model::TopologyBlock input = parse(text);
    auto kekulized = sanitize::sanitize_mol(input.clone(), Ops::KEKULIZE.bits);
    if (!kekulized) continue;
    const model::TopologyBlock& kekule = kekulized->topology;
    for (const model::TopologyBlock* form : std::array{&input, &kekule}) {
      valence::ValenceCache recorded_table;
      AromaticInputs recorded;
      const auto first =
          recorded.compute_and_record(*form, true, recorded_table, [](size_t, const auto&, bool) {});
      if (!first || !*first) continue;
      auto after = sanitize::sanitize_mol(form->clone(), (Ops::KEKULIZE | Ops::SET_AROMATICITY).bits);
      ASSERT_TRUE(after.has_value()) << text;
      const model::TopologyBlock& topology = after->topology;
      auto none = [](size_t, const auto&) {};
      for (const bool exact : {true, false}) {
        if (exact && !recorded.values_exact()) continue;
        FlagRow expected_flags;
        const bool expected_all = recorded.unchanged_atoms(topology, expected_flags, none, none);
        valence::ValenceCache expected;
        const size_t expected_left_out =
            known_valences(topology, recorded_table, expected_flags, exact, expected, true);
        FlagRow flags;
        bool all = !expected_all;
        valence::ValenceCache got;
        const size_t left_out =
            compare_and_know_valences(recorded, topology, recorded_table, exact, flags, all, got);
        EXPECT_EQ(all, expected_all) << text;
        EXPECT_EQ(std::vector<Flag>(flags.begin(), flags.end()),
                  std::vector<Flag>(expected_flags.begin(), expected_flags.end()))
            << text;
        EXPECT_EQ(left_out, expected_left_out) << text;
        EXPECT_EQ(got, expected) << text;
        for (const Flag f : flags) (is_set(f) ? unchanged_atoms : changed_atoms) += 1;
      }
    }
  }
  EXPECT_GT(changed_atoms, 0u);
  EXPECT_GT(unchanged_atoms, 0u);
}

// A record with nothing flagged aromatic is compared without being read:
// an atom has changed exactly when it is aromatic or on a bond flagged
// aromatic. Kekule forms whose rings aromaticity then marks, and the same
// with a bond flagged aromatic between atoms that are not (as perception
// leaves a ring bond it cannot give the aromatic order), give what the
// comparison with the record gives.
TEST(SanitizeValenceReuse, UnflaggedRecordIsComparedWithoutReadingIt) {
  size_t changed_atoms = 0;
  size_t unchanged_atoms = 0;
  size_t flagged_only = 0;
  for (const char* text : kMolecules) {
    auto kekulized = sanitize::sanitize_mol(parse(text), Ops::KEKULIZE.bits);
    if (!kekulized) continue;
    const model::TopologyBlock& kekule = kekulized->topology;
    if (std::ranges::any_of(kekule.atoms(), [](const model::Atom& a) { return a.properties.is_aromatic; }) ||
        std::ranges::any_of(kekule.bonds(), [](const model::Bond& b) { return b.is_aromatic; }))
      continue;
    valence::ValenceCache recorded_table;
    AromaticInputs recorded;
    const auto first =
        recorded.compute_and_record(kekule, true, recorded_table, [](size_t, const auto&, bool) {});
    if (!first || !*first) continue;
    ASSERT_TRUE(recorded.no_aromatic_bond()) << text;
    auto after = sanitize::sanitize_mol(kekule.clone(), Ops::SET_AROMATICITY.bits);
    ASSERT_TRUE(after.has_value()) << text;
    model::TopologyFieldRows rows(after->topology.clone());
    for (model::Bond& b : rows.bonds()) {
      const auto& atoms = rows.atoms();
      if (atoms[b.begin.index()].properties.is_aromatic || atoms[b.end.index()].properties.is_aromatic)
        continue;
      b.is_aromatic = true;
      ++flagged_only;
      break;
    }
    const model::TopologyBlock flagged = std::move(rows).close_flags();
    const std::array<const model::TopologyBlock*, 2> forms{&after->topology, &flagged};
    for (const model::TopologyBlock* topology : forms) {
      for (const bool exact : {true, false}) {
        if (exact && !recorded.values_exact()) continue;
        FlagRow expected_flags;
        bool expected_all = false;
        valence::ValenceCache expected;
        const size_t expected_left_out = compare_and_know_valences(recorded, *topology, recorded_table, exact,
                                                                   expected_flags, expected_all, expected);
        // The unflagged comparison takes its own path only where the sweeps
        // serve the record; elsewhere it would give the general answer.
        ASSERT_TRUE(known_detail::sweeps_compare(recorded, *topology, recorded_table)) << text;
        FlagRow flags;
        bool all = !expected_all;
        valence::ValenceCache got;
        const size_t left_out =
            compare_unflagged_and_know_valences(recorded, *topology, recorded_table, exact, flags, all, got);
        EXPECT_EQ(all, expected_all) << text;
        EXPECT_EQ(std::vector<Flag>(flags.begin(), flags.end()),
                  std::vector<Flag>(expected_flags.begin(), expected_flags.end()))
            << text;
        EXPECT_EQ(left_out, expected_left_out) << text;
        EXPECT_EQ(got, expected) << text;
        for (const Flag f : flags) (is_set(f) ? unchanged_atoms : changed_atoms) += 1;
      }
    }
  }
  EXPECT_GT(changed_atoms, 0u);
  EXPECT_GT(unchanged_atoms, 0u);
  EXPECT_GT(flagged_only, 0u);
}

// What the recording step tells of the bonds' orders is the one-pass
// conjugation's own test of each bond: for every order code, and for a
// molecule given a bond of each order.
TEST(SanitizeValenceReuse, RecordedOrdersAreTheOnesTheOnePassFormTakes) {
  using namespace valence::table_detail;
  for (size_t code = 0; code < kOrderHalves.size(); ++code) {
    const bool outside = (kOrderHalves[code].flags & kOutsideOrder) != 0;
    EXPECT_EQ(outside, !aromaticity::conjugation::ordinary_bond_order(static_cast<model::BondOrder>(code)))
        << code;
  }
  const model::TopologyBlock input = parse("C1=CC=CC=C1CN");
  size_t recorded_molecules = 0;
  for (size_t code = 0; code < model::kBondOrderNames.size(); ++code) {
    model::TopologyFieldRows rows(input.clone());
    rows.bonds().back().order = static_cast<model::BondOrder>(code);
    const model::TopologyBlock changed = std::move(rows).close_flags();
    valence::ValenceCache table;
    AromaticInputs recorded;
    if (!recorded.compute_and_record(changed, false, table, [](size_t, const auto&, bool) {})) continue;
    ++recorded_molecules;
    const bool plain = std::ranges::all_of(changed.bonds(), [](const model::Bond& b) {
      return aromaticity::conjugation::ordinary_bond_order(b.order);
    });
    EXPECT_EQ(recorded.orders_single_to_aromatic(), plain) << code;
  }
  EXPECT_GT(recorded_molecules, 12u);
}

// The valence table computed in the sweeps that record the inputs, against
// the table computed on its own and recorded after it: the same values or
// error, the same record and the same aromatic atoms. The molecules add
// atoms the table of plain atoms does not serve, a valence that fails the
// strict check, one too large for an 8-bit cell, and aromatic orders and
// flags that part ways.
TEST(SanitizeValenceReuse, TableComputedWhileRecordingIsTheOneComputedAlone) {
  std::vector<model::TopologyBlock> molecules;
  for (const char* text : kMolecules) molecules.push_back(parse(text));
  molecules.push_back(parse("CC(C)(C)(C)C"));
  molecules.push_back(parse("[CH3][Fe+3]([OH2])[Cl-]"));
  {
    std::vector<model::Atom> atoms{model::Atom::new_(AtomId(0), 6)};
    std::vector<model::Bond> bonds;
    for (uint32_t i = 1; i <= 130; ++i) {
      atoms.push_back(model::Atom::new_(AtomId(i), 1));
      bonds.push_back(model::Bond::new_(BondId(i - 1), AtomId(0), AtomId(i), model::BondOrder::Single));
    }
    molecules.push_back(*model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {}));
  }
  const model::TopologyBlock ring = parse("c1ccccc1C=C");
  for (const auto change : {+[](model::Bond& b) { b.is_aromatic = false; },
                            +[](model::Bond& b) { b.order = model::BondOrder::Double; }}) {
    std::vector<model::Bond> bonds = ring.bonds();
    change(bonds[2]);
    bonds[6].is_aromatic = true;
    molecules.push_back(*model::TopologyBlock::from_parts(ring.atoms(), std::move(bonds), {}, {}));
  }

  size_t small_tables = 0;
  for (const model::TopologyBlock& t : molecules) {
    for (const bool strict : {false, true}) {
      const auto alone = valence::update_property_cache(t, strict);
      valence::ValenceCache table;
      sanitize::AromaticInputs recorded;
      AromaticAtomMask mask = AromaticAtomMask::new_(t.atom_count());
      const auto together = recorded.compute_and_record(t, strict, table, [&](size_t i, const model::Atom& a,
                                                                              bool flagged) {
        if (a.properties.is_aromatic || flagged) mask.set(i);
      });
      ASSERT_EQ(together.has_value(), alone.has_value()) << t.atom_count() << " atoms, strict " << strict;
      if (!alone) {
        EXPECT_EQ(together.error().message(), alone.error().message());
        continue;
      }
      EXPECT_EQ(table, *alone);
      sanitize::AromaticInputs reference;
      auto none = [](size_t, const auto&) {};
      EXPECT_EQ(*together, reference.record(t, *alone, none, none));
      EXPECT_EQ(recorded, reference);
      AromaticAtomMask expected_mask = AromaticAtomMask::new_(t.atom_count());
      sanitize::mark_aromatic_atoms(t, expected_mask);
      EXPECT_EQ(mask, expected_mask);
      // A table told small is one the Kekulé step reads as complete.
      if (recorded.values_small()) {
        EXPECT_TRUE(kekulize::cached_valences_complete(table, t.atom_count()));
      }
      small_tables += recorded.values_small() ? 1 : 0;
    }
  }
  EXPECT_GT(small_tables, 0u);
}

// The range test runs four atoms at a time and the rest one by one: an
// edge value is placed at every position of tables that end on and off a
// group of four, in either column, and the result compared with the plain
// per-value test.
TEST(SanitizeValenceReuse, RangeTestOfTheTableAtEveryPosition) {
  const int32_t edges[] = {INT32_MIN, -129, -128, -127, 0, 126, 127, 128, INT32_MAX};
  for (size_t n = 1; n <= 9; ++n) {
    for (size_t at = 0; at < n; ++at) {
      for (int32_t v : edges) {
        for (int column = 0; column < 2; ++column) {
          valence::ValenceCache t{std::vector<int32_t>(n, 4), std::vector<int32_t>(n, 1)};
          (column == 0 ? t.explicit_valence : t.implicit_hydrogens)[at] = v;
          const bool expected = v > -128 && v < 127;
          EXPECT_EQ(sanitize::reuse_detail::values_inside(t), expected) << "n=" << n << " at=" << at << " v=" << v;
        }
      }
    }
  }
  EXPECT_TRUE(sanitize::reuse_detail::values_inside(valence::ValenceCache{}));
  EXPECT_FALSE(sanitize::reuse_detail::values_inside(valence::ValenceCache{{1, 2}, {0}}));
}

// Everything a run gives, in Debug form.
std::string results_text(const model::TopologyBlock& topology, const std::optional<rings::RingInfo>& ring_info,
                         const valence::ValenceCache& valences, std::optional<uint64_t> aromatic_ring_count) {
  std::string text;
  DebugWriter w(text, false);
  debug_fmt(w, topology);
  text += '|';
  if (ring_info) debug_fmt(w, *ring_info);
  text += '|';
  debug_fmt(w, valences.explicit_valence);
  debug_fmt(w, valences.implicit_hydrogens);
  if (aromatic_ring_count) text += std::to_string(*aromatic_ring_count);
  return text;
}

std::string outcome_text(const std::expected<SanitizeOutcome, SanitizeError>& out) {
  if (!out) return "error " + out.error().debug_text(false);
  return results_text(out->topology, out->ring_info, out->valences(), out->aromatic_ring_count);
}

// The run in the caller's storage, whose slots start out holding what an
// earlier molecule left, in the form of `outcome_text`.
std::string in_place_text(const model::TopologyBlock& topology, rings::RingInfo* known_rings,
                          bool cleanup_settled = false, bool rings_perceived = false) {
  model::TopologyBlock block = topology.clone();
  std::optional<uint64_t> aromatic_ring_count = 7;
  std::optional<rings::RingInfo> ring_info = rings::RingInfo::new_(rings::RingFindType::Sssr, 2, 1);
  std::optional<valence::ValenceCache> strict;
  std::optional<valence::ValenceCache> lenient = valence::ValenceCache{{4, 4}, {0, 0}};
  const SanitizeTargets targets{block, aromatic_ring_count, ring_info, strict, lenient};
  const Ops operations =
      cleanup_settled ? Ops::ALL & ~(Ops::CLEANUP | Ops::CLEANUP_ORGANOMETALLICS) : Ops::ALL;
  if (auto r = sanitize_in_place(targets, operations.bits, std::nullopt, known_rings, rings_perceived); !r)
    return "error " + r.error().debug_text(false);
  if (lenient) return "a lenient table beside the strict one";
  return results_text(block, ring_info, *strict, aromatic_ring_count);
}

// Rings perceived by the caller on the topology as handed over leave the
// run as it is without them, also where the clean-up turns ring bonds into
// dative ones (the chelate) and where nothing is aromatic to kekulize; run
// in the caller's storage, with or without them, it is the same run, and
// the same again when the caller says perception made them (so that they
// are read as the run's own).
TEST(SanitizeValenceReuse, RingsHandedInGiveTheRunWithout) {
  std::vector<std::string> texts(std::begin(kMolecules), std::end(kMolecules));
  texts.push_back("C1CN(C)(C)[Pt]N1(C)C");
  texts.push_back("C1CCC2CCCCC2C1");
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    for (size_t n = 0; n < 1500 && std::getline(in, line); ++n)
      texts.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  size_t seeded = 0;
  for (const std::string& text : texts) {
    smiles::SmilesParser parser;
    auto parsed = parser.parse(text, smiles::SmilesParseParams{}, false);
    if (!parsed) continue;
    const model::TopologyBlock& topology = parsed->topology;
    auto rings = rings::ring_info_with_families(topology, false);
    ASSERT_TRUE(rings.has_value()) << text;
    const std::string expected = outcome_text(sanitize::sanitize_mol(topology.clone(), Ops::ALL.bits));
    EXPECT_EQ(in_place_text(topology, nullptr), expected) << text;
    auto known = rings::ring_info_with_families(topology, false);
    ASSERT_TRUE(known.has_value()) << text;
    EXPECT_EQ(in_place_text(topology, &*known), expected) << text;
    auto perceived = rings::ring_info_with_families(topology, false);
    ASSERT_TRUE(perceived.has_value()) << text;
    EXPECT_EQ(in_place_text(topology, &*perceived, false, true), expected) << text;
    EXPECT_EQ(outcome_text(sanitize::sanitize_mol_with_rings(topology.clone(), Ops::ALL.bits, std::nullopt,
                                                             std::move(*rings))),
              expected)
        << text;
    ++seeded;
  }
  EXPECT_GT(seeded, 2900u);
}

// The thread's buffers keep the tables of one run for the next: a run's
// result does not depend on the molecule they served before, whether the
// tables were handed out (every atom as recorded, or the table read after
// aromaticity) or left behind. The molecules run forward, backward and each
// after a long chain, in the caller's storage with rings handed in and as a
// plain run.
TEST(SanitizeValenceReuse, RunDoesNotDependOnTheMoleculeBefore) {
  const std::vector<std::string> texts(std::begin(kMolecules), std::end(kMolecules));
  const std::string chain = texts.back();
  auto both_runs = [](const std::string& text) {
    const model::TopologyBlock topology = parse(text);
    auto rings = rings::ring_info_with_families(topology, false);
    EXPECT_TRUE(rings.has_value()) << text;
    return outcome_text(sanitize::sanitize_mol(topology.clone(), Ops::ALL.bits)) + "#" +
           in_place_text(topology, &*rings);
  };
  std::vector<std::string> forward;
  for (const std::string& text : texts) forward.push_back(both_runs(text));
  for (size_t k = texts.size(); k-- > 0;) EXPECT_EQ(both_runs(texts[k]), forward[k]) << texts[k];
  for (size_t k = 0; k < texts.size(); ++k) {
    both_runs(chain);
    EXPECT_EQ(both_runs(texts[k]), forward[k]) << texts[k];
  }
}

// The clean-up alone tells that the clean-ups settled the topology only when
// the standard rules ran, nothing changed, whichever rule would have
// applied, and no metal is there for the organometallic rules.
TEST(SanitizeValenceReuse, CleanupSettlesOnlyWhatItLeavesAsItWas) {
  struct Case {
    const char* smiles;
    uint32_t operations;
    bool settled;
  };
  const Case cases[] = {
      {"c1ccccc1", Ops::CLEANUP.bits, true},
      {"CN(=O)=O", Ops::CLEANUP.bits, false},
      {"O=Cl(=O)(=O)[O-]", Ops::CLEANUP.bits, false},
      {"CN(C)(C)[Pt]", Ops::CLEANUP.bits, false},
      {"CC[Mg]", Ops::CLEANUP.bits, false},
      {"CN(C)(C)[Pt]", (Ops::CLEANUP | Ops::CLEANUP_ORGANOMETALLICS).bits, false},
      {"c1ccccc1", Ops::CLEANUP_ORGANOMETALLICS.bits, false},
      {"c1ccccc1", Ops::ALL.bits, false},
  };
  for (const Case& c : cases) {
    smiles::SmilesParser parser;
    auto parsed = parser.parse(c.smiles, smiles::SmilesParseParams{}, false);
    ASSERT_TRUE(parsed.has_value()) << c.smiles;
    CleanupOutcome outcome;
    outcome.settled = !c.settled;
    ASSERT_TRUE(
        sanitized_topology(parsed->topology.clone(), c.operations, std::nullopt, outcome).has_value());
    EXPECT_EQ(outcome.settled, c.settled) << c.smiles << " " << c.operations;
  }
}

// A topology the clean-ups settled gives the same full run when the run is
// told so.
TEST(SanitizeValenceReuse, SettledCleanupGivesTheRunThatRepeatsIt) {
  std::vector<std::string> texts(std::begin(kMolecules), std::end(kMolecules));
  texts.push_back("C1CN(C)(C)[Pt]N1(C)C");
  texts.push_back("[CH3][Mg]Br");
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    for (size_t n = 0; n < 1500 && std::getline(in, line); ++n)
      texts.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  size_t settled_count = 0;
  for (const std::string& text : texts) {
    smiles::SmilesParser parser;
    auto parsed = parser.parse(text, smiles::SmilesParseParams{}, false);
    if (!parsed) continue;
    CleanupOutcome outcome;
    auto cleaned = sanitized_topology(parsed->topology.clone(), Ops::CLEANUP.bits, std::nullopt, outcome);
    if (!cleaned || !outcome.settled) continue;
    EXPECT_EQ(in_place_text(*cleaned, nullptr, true), in_place_text(*cleaned, nullptr)) << text;
    ++settled_count;
  }
  EXPECT_GT(settled_count, 2500u);
}

// A caller's word that the lenient valence table of the input succeeds
// gives the clean-up made without it, whether a clean-up changes the input
// or not.
TEST(SanitizeValenceReuse, WordOnTheLenientTableGivesTheCleanupWithout) {
  std::vector<std::string> texts(std::begin(kMolecules), std::end(kMolecules));
  texts.push_back("CN(=O)=O");
  texts.push_back("C1CN(C)(C)[Pt]N1(C)C");
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    for (size_t n = 0; n < 1500 && std::getline(in, line); ++n)
      texts.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  auto rows_of = [](const model::TopologyBlock& t) {
    std::vector<int> out;
    for (const model::Atom& a : t.atoms()) out.push_back(a.properties.formal_charge);
    for (const model::Bond& b : t.bonds()) out.push_back(static_cast<int>(b.order));
    return out;
  };
  size_t compared = 0, changed = 0;
  for (const std::string& text : texts) {
    smiles::SmilesParser parser;
    auto parsed = parser.parse(text, smiles::SmilesParseParams{}, false);
    if (!parsed || !valence::update_property_cache(parsed->topology, false)) continue;
    for (uint32_t operations : {Ops::CLEANUP.bits, (Ops::CLEANUP | Ops::CLEANUP_ORGANOMETALLICS).bits}) {
      CleanupOutcome told, fresh;
      told.input_valences_known_valid = true;
      auto with = sanitized_topology(parsed->topology.clone(), operations, std::nullopt, told);
      auto without = sanitized_topology(parsed->topology.clone(), operations, std::nullopt, fresh);
      ASSERT_EQ(with.has_value(), without.has_value()) << text;
      if (!with) {
        EXPECT_EQ(with.error().message(), without.error().message()) << text;
        continue;
      }
      EXPECT_EQ(rows_of(*with), rows_of(*without)) << text;
      EXPECT_EQ(told.changed, fresh.changed) << text;
      EXPECT_EQ(told.settled, fresh.settled) << text;
      changed += fresh.changed;
      ++compared;
    }
  }
  EXPECT_GT(compared, 5000u);
  EXPECT_GT(changed, 0u);
}

// A caller's word that the clean-ups change nothing settles the outcome as the
// run it leaves out does, for every selection of them and with the rows
// guaranteed or cleared first, on the molecules where the look at the
// atoms finds that they change nothing.
TEST(SanitizeValenceReuse, WordThatTheCleanupChangesNothingTellsAsItsRun) {
  std::vector<std::string> texts(std::begin(kMolecules), std::end(kMolecules));
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/muv.smi");
  ASSERT_TRUE(in);
  std::string line;
  for (size_t n = 0; n < 300 && std::getline(in, line); ++n)
    texts.push_back(line.substr(0, line.find_first_of(" \t")));
  const std::array<uint8_t, 256> kNoMarks{};
  size_t unchanged = 0;
  for (const std::string& text : texts) {
    smiles::SmilesParser parser;
    auto parsed = parser.parse(text, smiles::SmilesParseParams{}, false);
    if (!parsed || !valence::update_property_cache_lenient(parsed->topology)) continue;
    if (!cleanup::cleanup_no_change_and_marks(valence::TopologyRef(parsed->topology), kNoMarks).cleanup_changes_nothing)
      continue;
    ++unchanged;
    for (uint32_t operations : {Ops::CLEANUP.bits, Ops::CLEANUP_ORGANOMETALLICS.bits,
                                (Ops::CLEANUP | Ops::CLEANUP_ORGANOMETALLICS).bits}) {
      CleanupOutcome told, run;
      told.input_valences_known_valid = run.input_valences_known_valid = true;
      told.input_unchanged_by_cleanup = true;
      auto with = sanitized_topology(parsed->topology.clone(), operations, std::nullopt, told);
      auto without = sanitized_topology(parsed->topology.clone(), operations, std::nullopt, run);
      ASSERT_TRUE(with.has_value() && without.has_value()) << text;
      EXPECT_EQ(*with, *without) << text;
      EXPECT_EQ(told.changed, run.changed) << text << " " << operations;
      EXPECT_EQ(told.settled, run.settled) << text << " " << operations;
      EXPECT_EQ(told.rows_without_computed, run.rows_without_computed) << text << " " << operations;
    }
  }
  EXPECT_GT(unchanged, 100u);
}

// The clean-up hands over the explicit valences of what it was given only
// when it changes something, taken before its first change.
TEST(SanitizeValenceReuse, CleanupHandsOverTheValencesItChanges) {
  struct Case {
    const char* smiles;
    std::vector<int32_t> handed_over;
  };
  const Case cases[] = {
      {"c1ccccc1", {-7}},
      {"CN(=O)=O", {1, 5, 2, 2}},
      {"CN(=O)=O.O=Cl(=O)(=O)O", {1, 5, 2, 2, 2, 7, 2, 2, 1}},
  };
  for (const Case& c : cases) {
    smiles::SmilesParser parser;
    auto parsed = parser.parse(c.smiles, smiles::SmilesParseParams{}, false);
    ASSERT_TRUE(parsed.has_value()) << c.smiles;
    std::vector<int32_t> handed_over{-7};
    CleanupOutcome outcome;
    outcome.explicit_valences_before_change = &handed_over;
    ASSERT_TRUE(
        sanitized_topology(parsed->topology.clone(), Ops::CLEANUP.bits, std::nullopt, outcome).has_value());
    EXPECT_EQ(outcome.changed, c.handed_over.size() > 1) << c.smiles;
    EXPECT_EQ(handed_over, c.handed_over) << c.smiles;
  }
}

// The explicit valences the steps first compute, handed back, are those the
// lenient computation gives on the topology the clean-ups leave.
TEST(SanitizeValenceReuse, FirstExplicitValencesAreThoseOfTheCleanedTopology) {
  std::vector<std::string> texts(std::begin(kMolecules), std::end(kMolecules));
  texts.push_back("CN(=O)=O");
  texts.push_back("C1CN(C)(C)[Pt]N1(C)C");
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    for (size_t n = 0; n < 1500 && std::getline(in, line); ++n)
      texts.push_back(line.substr(0, line.find_first_of(" \t")));
  }
  size_t compared = 0;
  for (const std::string& text : texts) {
    smiles::SmilesParser parser;
    auto parsed = parser.parse(text, smiles::SmilesParseParams{}, false);
    if (!parsed) continue;
    model::TopologyBlock block = parsed->topology.clone();
    std::optional<uint64_t> aromatic_ring_count;
    std::optional<rings::RingInfo> ring_info;
    std::optional<valence::ValenceCache> strict;
    std::optional<valence::ValenceCache> lenient;
    std::vector<int32_t> first;
    const SanitizeTargets targets{block, aromatic_ring_count, ring_info, strict, lenient, &first};
    if (!sanitize_in_place(targets, Ops::ALL.bits, std::nullopt)) continue;
    const Ops cleanups = Ops::CLEANUP | Ops::CLEANUP_ORGANOMETALLICS;
    auto cleaned = sanitized_topology(parsed->topology.clone(), cleanups.bits);
    ASSERT_TRUE(cleaned.has_value()) << text;
    std::vector<int32_t> expected;
    ASSERT_TRUE(valence::lenient_explicit_valences(valence::TopologyRef(*cleaned), expected).has_value())
        << text;
    EXPECT_EQ(first, expected) << text;
    ++compared;
  }
  EXPECT_GT(compared, 2900u);
}

// A clean-up-only run leaves no computed property on a row, whether the
// input's rows held some or not (nor whether every row holds a property of
// the user's, which the rows' key masks tell apart from a computed one), and
// a full run told so gives the run that clears them itself.
TEST(SanitizeValenceReuse, RowsLeftWithoutComputedGiveTheRunThatClearsThem) {
  enum class Stores { None, UserEverywhere, Computed, ComputedAmongUser };
  for (const char* text : {"c1ccccc1O", "CN(=O)=O", "C1CN(C)(C)[Pt]N1(C)C", "C/C=C/[C@H](F)Cl"}) {
    for (Stores stores : {Stores::None, Stores::UserEverywhere, Stores::Computed, Stores::ComputedAmongUser}) {
      smiles::SmilesParser parser;
      auto parsed = parser.parse(text, smiles::SmilesParseParams{}, false);
      ASSERT_TRUE(parsed.has_value()) << text;
      model::TopologyBlock input = parsed->topology.clone();
      if (stores != Stores::None) {
        model::TopologyFieldRows rows(std::move(input));
        const auto one = model::properties::PropertyValue::from_int(1);
        if (stores != Stores::Computed) {
          for (model::Atom& a : rows.atoms()) ASSERT_TRUE(a.properties.props.insert("note", one));
          for (model::Bond& b : rows.bonds()) ASSERT_TRUE(b.properties.insert("note", one));
        }
        if (stores != Stores::UserEverywhere) {
          ASSERT_TRUE(rows.atoms()[1].properties.props.set_computed("atomMark", one));
          ASSERT_TRUE(rows.bonds()[0].properties.set_computed("bondMark", one));
        }
        auto closed = std::move(rows).close();
        ASSERT_TRUE(closed.has_value()) << text;
        input = std::move(*closed);
      }
      CleanupOutcome outcome;
      auto cleaned = sanitized_topology(std::move(input), Ops::CLEANUP.bits, std::nullopt, outcome);
      ASSERT_TRUE(cleaned.has_value()) << text;
      ASSERT_TRUE(outcome.rows_without_computed) << text;
      auto none_computed = [](const model::properties::PropertyStore& store) {
        auto names = store.computed_names();
        return names.has_value() && names->empty();
      };
      const bool user = stores == Stores::UserEverywhere || stores == Stores::ComputedAmongUser;
      for (const model::Atom& a : cleaned->atoms()) {
        EXPECT_TRUE(none_computed(a.properties.props)) << text;
        EXPECT_EQ(a.properties.props.contains("note"), user) << text;
      }
      for (const model::Bond& b : cleaned->bonds()) {
        EXPECT_TRUE(none_computed(b.properties)) << text;
        EXPECT_EQ(b.properties.contains("note"), user) << text;
      }
      std::array<model::TopologyBlock, 2> blocks{cleaned->clone(), cleaned->clone()};
      std::array<std::optional<uint64_t>, 2> counts;
      std::array<std::optional<rings::RingInfo>, 2> ring_infos;
      std::array<std::optional<valence::ValenceCache>, 2> stricts, lenients;
      for (size_t k = 0; k < 2; ++k) {
        const SanitizeTargets targets{blocks[k], counts[k], ring_infos[k], stricts[k], lenients[k], nullptr, k == 1};
        ASSERT_TRUE(sanitize_in_place(targets, Ops::ALL.bits, std::nullopt).has_value()) << text;
      }
      EXPECT_EQ(blocks[0], blocks[1]) << text;
      EXPECT_EQ(counts[0], counts[1]) << text;
      EXPECT_EQ(stricts[0], stricts[1]) << text;
    }
  }
}

}  // namespace
}  // namespace brevantis::sanitize
