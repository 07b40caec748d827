/*
 * Checks the derived-state payload of an archive, the consistency check on a whole archive state,
 * and the merging of computed property names. The round-trip test takes ring and valence results
 * from a parsed molecule, encodes them, decodes them with the molecule's atom and bond counts and
 * encodes the result again. Malformed payloads are assembled byte by byte so that decoding stops
 * at a chosen field. The state check starts from one valid state and breaks one rule at a time, so
 * the order of the edits matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/derived1.hpp"
#include "operations/molecule.hpp"
#include "operations/perception/ops_perception.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::archive {
namespace {

using Bytes = std::vector<uint8_t>;

template <class T>
std::string outcome(const ArchiveResult<T>& r) {
  return r ? "ok" : r.error().message();
}

// Collects the parts of a molecule that has ring families assigned. The second ring slot is copied
// just when it is filled. The explicit validity is left empty, the first legacy flag is true and
// the second false, so a swap of the two flags would show after decoding.
ArchiveState state_of(const std::string& smiles) {
  auto m = operations::Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{})
               ->with_assigned_ring_families_with_params({})
               .value();
  const auto& cache = m.derived_cache();
  std::optional<rings::RingInfo> families;
  if (cache.ring_info_b) families = *cache.ring_info_b;
  ArchiveDerived derived{cache.ring_info_a, std::move(families), cache.valence_cache, std::nullopt, true, false};
  return ArchiveState{m.topology(), m.coordinates(), m.properties(), std::move(derived)};
}

// Appends the low byte first, so 5 becomes 05 00 00 00.
void le32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

TEST(Derived1, EncodesAndDecodesRingSlotsValenceAndFlags) {
  // The molecules are a chain without rings, two fused rings, and a bridged system beside a
  // separate ring. Even the chain must have its first ring slot filled, as the assertion below
  // demands.
  for (const std::string smiles : {"CCO", "c1ccc2ccccc2c1", "C1CC2CC1C2.c1ccncc1"}) {
    const ArchiveState state = state_of(smiles);
    ASSERT_TRUE(state.derived.ring_info_a && state.derived.valence_cache) << smiles;
    const auto bytes = encode_derived1(state);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    const auto back = decode_derived1(*bytes, state.topology.atom_count(), state.topology.bond_count());
    ASSERT_TRUE(back.has_value()) << smiles << ": " << back.error().message();
    // Pairs of pointers let one loop body compare both ring slots without copying them.
    for (const auto& [a, b] : {std::pair{&state.derived.ring_info_a, &back->ring_info_a},
                               std::pair{&state.derived.ring_info_b, &back->ring_info_b}}) {
      ASSERT_EQ(a->has_value(), b->has_value()) << smiles;
      if (!*a) continue;
      EXPECT_EQ((*a)->atom_rings.size(), (*b)->atom_rings.size()) << smiles;
      EXPECT_TRUE((*a)->atom_members == (*b)->atom_members.to_table()) << smiles;
      EXPECT_TRUE((*a)->atom_ring_families == (*b)->atom_ring_families) << smiles;
      EXPECT_EQ((*a)->relevant_cycle_count, (*b)->relevant_cycle_count) << smiles;
      EXPECT_EQ((*a)->find_type, (*b)->find_type) << smiles;
    }
    EXPECT_EQ(back->valence_cache, state.derived.valence_cache) << smiles;
    EXPECT_TRUE(back->legacy_flag_3 && !back->legacy_flag_4 && !back->explicit_validity) << smiles;
    ArchiveState again{state.topology, state.coordinates, state.properties, *back};
    // Encoding the decoded state must give identical bytes, which covers encoded content that the
    // field comparisons above don't look at.
    EXPECT_EQ(encode_derived1(again), bytes) << smiles;
  }
}

TEST(Derived1, MalformedPayloads) {
  // Two absent ring slots, a present valence cache, a row count of 4 and 16 zero bytes. The
  // decoder is told there are 5 atoms, so the row count itself is refused.
  Bytes short_valence{0, 0, 1};
  le32(short_valence, 4);
  short_valence.resize(short_valence.size() + 16);
  // The third byte is the find type, as the "find type" case shows with 4. Then come one ring, its
  // length 1 and atom index 5, while 5 atoms allow indices 0 to 4.
  Bytes bad_ring{1, 1, 0};
  le32(bad_ring, 1);
  le32(bad_ring, 1);
  le32(bad_ring, 5);
  // Empty tables lead up to a one by one matrix whose single cell is 2, which is no boolean.
  Bytes bad_fused{1, 1, 0};
  for (int i = 0; i < 4; ++i) le32(bad_fused, 0);
  bad_fused.push_back(0);
  le32(bad_fused, 1);
  le32(bad_fused, 1);
  bad_fused.push_back(2);
  struct Case {
    std::string label;
    Bytes bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"all absent", {0, 0, 0, 0, 0}, "ok"},
      {"empty", {}, "unexpected end of data while reading pickle"},
      {"no legacy flags", {0, 0, 0}, "unexpected end of data while reading pickle"},
      {"flag 2", {2}, "invalid enum value: 2 for bool"},
      {"valence rows", short_valence, "invalid archive: explicit valence rows 4 do not match atom count 5"},
      {"trailing", {0, 0, 0, 0, 0, 0}, "invalid archive: trailing bytes after derived state: 1"},
      {"find type", {1, 1, 4}, "invalid enum value: 4 for RingFindType"},
      {"ring atom index", bad_ring, "invalid archive: atom rings atom index 5 is out of range for 5 atoms"},
      {"fused matrix cell", bad_fused, "invalid enum value: 2 for bool"},
  };
  // With 5 atoms and 4 bonds, the shortest accepted payload is five zero bytes: three absent parts
  // and two legacy flags. Three bytes end too early and a sixth counts as trailing.
  for (const auto& c : cases) {
    const auto r = decode_derived1(c.bytes, 5, 4);
    EXPECT_EQ(outcome(r), c.expected) << c.label;
    if (r) {
      EXPECT_TRUE(!r->ring_info_a && !r->valence_cache && !r->legacy_flag_3 && !r->explicit_validity);
    }
  }
}

TEST(ArchiveStateCheck, ConformerOrderAndValidity) {
  ArchiveState state = state_of("CC");
  // Clears the ring and valence results so that the first checks concern coordinates alone.
  state.derived = {};
  for (int i = 0; i < 3; ++i) {
    if (i == 0) {
      state.coordinates.conformers_2d.push_back({0, std::vector<model::Point2D>(2), {}});
    } else {
      state.coordinates.conformers_3d.push_back({uint64_t(i), true, std::vector<model::Point3D>(2), {}});
    }
  }
  using D = model::CoordinateDimension;
  state.coordinates.source_conformer_order = std::vector{D::TwoD, D::ThreeD, D::ThreeD};
  EXPECT_EQ(outcome(check_archive_state(state)), "ok");
  state.coordinates.conformers_2d.push_back({1, std::vector<model::Point2D>(2), {}});
  EXPECT_EQ(outcome(check_archive_state(state)),
            "invalid molecule state after unpickling: source conformer order contains 1 2D and 2 3D entries; "
            "expected 2 and 2");
  // Dropping the order removes the mismatch left by the previous step, so the short row list
  // becomes the reported fault. The message says conformer 2 because it gives the id, not the
  // index 1.
  state.coordinates.source_conformer_order.reset();
  state.coordinates.conformers_3d[1].coordinates.pop_back();
  EXPECT_EQ(outcome(check_archive_state(state)),
            "invalid molecule state after unpickling: 3D conformer 2 has 1 coordinate rows, expected 2");
  state.coordinates = {};
  state.derived.explicit_validity = 0x100;
  EXPECT_EQ(outcome(check_archive_state(state)), "invalid archive: invalid native derived-validity metadata");
  // 0x18 is bits 3 and 4, which repeat the two legacy flags. Both flags are still false here, so
  // the value is refused; setting them makes the same value pass.
  state.derived.explicit_validity = 0x18;
  EXPECT_EQ(outcome(check_archive_state(state)), "invalid archive: invalid native derived-validity metadata");
  state.derived.legacy_flag_3 = state.derived.legacy_flag_4 = true;
  EXPECT_EQ(outcome(check_archive_state(state)), "ok");
  EXPECT_EQ(state.derived.validity_bits(), 0x18);
  // Without an explicit value the bits follow from what is present: one ring slot and a valence
  // cache give 0x06.
  state.derived = {};
  state.derived.ring_info_b = rings::RingInfo::new_(rings::RingFindType::Fast, 2, 1);
  state.derived.valence_cache = valence::ValenceCache{};
  EXPECT_EQ(state.derived.validity_bits(), 0x06);
}

TEST(ComputedPropNames, MergesTheStoredList) {
  using Props = std::vector<std::pair<std::string, model::properties::PropertyValue>>;
  const auto old_list = model::properties::PropertyValue::from_strings(std::vector<std::string_view>{"old"});
  const Props with_entry{{"a", model::properties::PropertyValue::from_int(1)}, {"__computedProps", old_list}};
  const Props without{{"a", model::properties::PropertyValue::from_int(1)}};

  // An existing entry keeps its place in the list but now holds an empty list, while its former
  // value is handed back in previous.
  const auto replaced = attach_computed_prop_names(with_entry, {"x", "y"}, 7);
  EXPECT_TRUE(replaced.found && replaced.previous == old_list && replaced.extra == 7);
  EXPECT_TRUE(replaced.props[1].second == model::properties::PropertyValue::from_texts({}));

  // With no names to add, the stored entry stays as it was and previous is empty.
  const auto kept = attach_computed_prop_names(with_entry, {}, 0);
  EXPECT_TRUE(kept.found && !kept.previous && kept.props == with_entry);

  // Without a stored entry a new one goes at the end; the last check shows that no empty entry is
  // made when there are no names either.
  const auto appended = attach_computed_prop_names(without, {"x"}, 0);
  ASSERT_EQ(appended.props.size(), 2u);
  EXPECT_EQ(appended.props[1].first, "__computedProps");
  EXPECT_TRUE(appended.props[1].second == model::properties::PropertyValue::from_strings(std::vector<std::string_view>{"x"}));
  EXPECT_FALSE(appended.found);

  EXPECT_TRUE(attach_computed_prop_names(without, {}, 0).props == without);
}

}  // namespace
}  // namespace brevantis::archive
