/*
 * Checks the NativeStateV2 payload codec from both sides: bytes laid out by hand go through the
 * decoder, and states made from SMILES go through encoder and decoder. Build writes little-endian
 * fields, and small helpers combine them into minimal payloads, so a test can spoil one section
 * while the rest stays well formed. Refusals are compared by their full message, which ties the
 * tests to the wording and to which check comes first. Accepted states are encoded again and must
 * give the same bytes. The bare form, a leading 4 before the same payload, goes through
 * molecule_from_binary, which is stricter than decode_state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "archive/native_state_v2/native_state_v2.hpp"
#include "operations/formats/molecule_archive.hpp"
#include "operations/molecule.hpp"
#include "operations/perception/ops_perception.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::archive::native_state_v2 {
namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian payload bytes written by hand.
struct Build {
  Bytes b;
  // The writing methods append and return the same object, so a chain reads in payload order. A
  // chain on a temporary ends in .b, which copies the bytes out before the temporary is gone.
  Build& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Appends the n lowest bytes of v, lowest first, so le(0x0102, 2) gives 02 and then 01. n must
  // not exceed 8, because shifting a 64-bit value by 64 is undefined.
  Build& le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Build& u32(uint32_t v) { return le(v, 4); }
  Build& u64(uint64_t v) { return le(v, 8); }
  // Writes the bit pattern itself, so the sign of a zero is kept.
  Build& f64(double v) { return le(std::bit_cast<uint64_t>(v), 8); }
  Build& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  // A text is a four-byte length and then its raw bytes without a terminator, so k becomes 01 00
  // 00 00 6B.
  Build& bytes(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Build& raw(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// A success becomes ok and its value is dropped; a failure becomes its message.
template <class T>
std::string outcome(const ArchiveResult<T>& r) {
  return r ? "ok" : r.error().message();
}

// Everything of an empty state after the atom, bond and adjacency counts.
Bytes empty_tail() { return Bytes(37, 0); }

// One carbon with every option absent: 43 bytes.
Build carbon_atom(Build out, uint64_t id = 0) {
  // The builder comes in by value, so the caller's object stays unchanged and the result has to be
  // assigned back. The sizes add up as 8 + 1 + 14 + 4 + 2 + 8 + 4 + 2 = 43.
  return out.u64(id).u8(6).zeros(14).u32(0).zeros(2).u64(0).u32(0).zeros(2);
}

Bytes one_carbon() {
  Build p;
  p.u32(1);
  p = carbon_atom(p);
  // There are no bonds and one adjacency row of length 0, since an atom needs a row even without
  // neighbours. The total is 4 + 43 + 12 + 37 = 96 bytes.
  return p.u32(0).u32(1).u32(0).raw(empty_tail()).b;
}

TEST(NativeStateV2Decode, EmptyStateAndOneCarbonByHand) {
  // Three four-byte counts and the 37-byte tail make 49 bytes, all zero.
  const Bytes empty(49, 0);
  auto state = decode_state(empty);
  ASSERT_TRUE(state.has_value()) << state.error().message();
  EXPECT_EQ(state->topology.atom_count(), 0u);
  EXPECT_FALSE(state->derived.explicit_validity.has_value());
  EXPECT_EQ(encode_state(*state), empty);

  // The payload must be consumed exactly: one byte more is trailing data, one byte fewer is an
  // early end.
  Bytes longer = empty;
  longer.push_back(0);
  EXPECT_EQ(outcome(decode_state(longer)), "invalid archive: trailing NativeStateV2 bytes");
  EXPECT_EQ(outcome(decode_state(Bytes(48, 0))), "unexpected end of data while reading pickle");

  const Bytes carbon = one_carbon();
  ASSERT_EQ(carbon.size(), 96u);
  auto one = decode_state(carbon);
  ASSERT_TRUE(one.has_value()) << one.error().message();
  ASSERT_EQ(one->topology.atom_count(), 1u);
  EXPECT_EQ(one->topology.atoms()[0].element, 6);
  EXPECT_FALSE(one->topology.atoms()[0].properties.rare().isotope.has_value());
  EXPECT_EQ(encode_state(*one), carbon);
}

TEST(NativeStateV2Decode, MalformedPayloads) {
  // Puts one atom record, good or spoiled, into an otherwise valid payload. Passing 0 for rows
  // leaves the atom without its adjacency row, so the row count itself is wrong.
  const auto with_atom = [](const std::function<Build(Build)>& atom, uint32_t rows = 1) {
    Build p;
    p.u32(1);
    p = atom(p);
    p.u32(0).u32(rows);
    for (uint32_t r = 0; r < rows; ++r) p.u32(0);
    return p.raw(empty_tail()).b;
  };
  // Two carbons joined by one bond, with the adjacency rows given.
  const auto ethane = [](const Bytes& rows) {
    Build p;
    p.u32(2);
    p = carbon_atom(p, 0);
    p = carbon_atom(p, 1);
    // The bond has id 0, end atoms 0 and 1 and order code 1; its other fields are zero.
    p.u32(1).u64(0).u64(0).u64(1).u8(1).zeros(6).u64(0).u32(0);
    return p.raw(rows).raw(empty_tail()).b;
  };
  // Each row is a length followed by pairs of neighbour atom and bond. Atom 0 lists atom 1 and
  // atom 1 lists atom 0, both through bond 0.
  const Bytes good_rows = Build().u32(2).u32(1).u64(1).u64(0).u32(1).u64(0).u64(0).b;
  // Here each atom lists itself. The row count and lengths are still right, so only a comparison
  // with the bond can find the error.
  const Bytes swapped_rows = Build().u32(2).u32(1).u64(0).u64(0).u32(1).u64(1).u64(0).b;
  // An empty state whose coordinate section is given.
  const auto with_coordinates = [](const Bytes& coordinates) {
    // An empty coordinate section takes 10 bytes: two list counts and two presence bytes. It
    // follows the 12 bytes of counts, and 12 + 10 + 27 gives the 49 bytes of an empty state.
    return Build().zeros(12).raw(coordinates).zeros(27).b;
  };
  // The property keys are written as b and then a. Requiring ascending keys lets one check refuse
  // both wrong order and duplicates.
  const Bytes map_conformer =
      Build().u32(1).u64(0).u32(0).u32(2).bytes("b").bytes("1").bytes("a").bytes("2").u32(0).zeros(2).b;
  // The lists hold one conformer in all, while the occurrence order names two.
  const Bytes order_conformer = Build().u32(1).u64(0).u32(0).u32(0).u32(0).u8(0).u8(1).u32(2).u8(0).u8(1).b;

  // In an empty state the derived section is the last six bytes, from offset 43: presence bytes
  // for the validity value, two ring records and the valence rows, then two flags. The ring and
  // valence cases each claim a size of 1 against a topology without atoms. The count of 50 is
  // refused before an atom is read; otherwise the first 43 zero bytes would be taken as a record
  // and the message would differ.
  const struct {
    const char* name;
    Bytes payload;
    std::string expected;
  } cases[] = {
      {"element 119",
       with_atom([](Build p) { return p.u64(0).u8(119).zeros(14).u32(0).zeros(2).u64(0).u32(0).zeros(2); }),
       "invalid enum value: 119 for Element"},
      {"presence byte 2", with_atom([](Build p) {
         // The 14 bytes after the element are split so that the second one, a presence byte, is 2.
         // Taking any nonzero byte as true would let different payloads stand for the same state.
         return p.u64(0).u8(6).u8(0).u8(2).zeros(12).u32(0).zeros(2).u64(0).u32(0).zeros(2);
       }),
       "invalid enum value: 2 for bool"},
      {"atom count beyond the limit", Build().u32(1'000'001).zeros(2'000'000).b,
       "invalid archive: invalid bounded count: 1000001"},
      {"atom count beyond the bytes", Build().u32(50).zeros(45).b,
       "invalid archive: invalid bounded count: 50"},
      {"duplicate atom property key", with_atom([](Build p) {
         // Both entries are well formed and their values differ, so the repeated key is the only
         // thing to refuse.
         return p.u64(0)
             .u8(6)
             .zeros(14)
             .u32(0)
             .zeros(2)
             .u64(0)
             .u32(2)
             .bytes("k")
             .u8(1)
             .u32(1)
             .bytes("k")
             .u8(1)
             .u32(2)
             .zeros(2);
       }),
       "invalid archive: empty or duplicate native property key"},
      {"property tag 7", with_atom([](Build p) {
         return p.u64(0).u8(6).zeros(14).u32(0).zeros(2).u64(0).u32(1).bytes("k").u8(7).u32(1).zeros(2);
       }),
       "invalid enum value: 7 for PropertyValue"},
      {"empty template attachment order", with_atom([](Build p) {
         // The last presence byte is 1 but the list has no entries. An absent order is valid, a
         // present and empty one is not.
         return p.u64(0).u8(6).zeros(14).u32(0).zeros(2).u64(0).u32(0).u8(0).u8(1).u32(0);
       }),
       "invalid molecule state after unpickling: template attachment order must contain at least one entry"},
      {"no adjacency row", with_atom([](Build p) { return carbon_atom(p); }, 0),
       "invalid archive: native adjacency row count disagreement"},
      {"adjacency rows in the wrong order", ethane(swapped_rows),
       "invalid archive: native adjacency disagrees with validated topology"},
      {"unordered conformer map", with_coordinates(map_conformer),
       "invalid archive: unordered or duplicate native scalar map key"},
      {"occurrence order against the lists", with_coordinates(order_conformer),
       "invalid archive: native conformer occurrence order disagreement"},
      {"ring extent beyond the atoms", Build().zeros(43).u8(0).u8(1).u32(1).u32(0).b,
       "invalid archive: native ring extent exceeds topology"},
      {"valence rows against the atoms",
       Build().zeros(43).u8(0).zeros(2).u8(1).u32(1).u32(0).u32(0).zeros(2).b,
       "invalid archive: native valence row count disagreement"},
  };
  // The payload with correct rows has to pass first, or the swapped rows could be failing for some
  // other reason.
  ASSERT_EQ(outcome(decode_state(ethane(good_rows))), "ok");
  for (const auto& c : cases) EXPECT_EQ(outcome(decode_state(c.payload)), c.expected) << c.name;
}

// One substance-group record with the given middle parts.
Bytes group_record(const Bytes& kind, const std::vector<uint64_t>& bonds,
                   const std::vector<std::pair<uint64_t, uint8_t>>& roles, const Bytes& connection = {0},
                   const Bytes& label = {0}, const Bytes& display = {0}) {
  Build p;
  p.u64(3).u8(0).u8(0).raw(kind).u32(0).u32(static_cast<uint32_t>(bonds.size()));
  for (uint64_t b : bonds) p.u64(b);
  p.u32(static_cast<uint32_t>(roles.size()));
  for (const auto& [bond, role] : roles) p.u64(bond).u8(role);
  // The label is written before the connection, although the parameters are declared the other way
  // round. A default of {0} is a single zero byte, which marks an absent option.
  p.u32(0).u32(0).u32(0).u8(0).raw(label).raw(connection).u8(0).u8(0).u8(0).u8(0).u8(0).raw(display).u8(0);
  return p.u32(0).u32(0).u32(0).u32(0).b;
}

ArchiveResult<model::SubstanceGroup> read_group(const Bytes& bytes) {
  PayloadReader reader(bytes);
  auto g = read_substance_group(reader);
  // read_substance_group reads one record and does not insist on the end of the input. Without
  // this check, a reader that left out the last fields would still pass.
  if (g && !reader.at_end()) return std::unexpected(invalid_archive("record left bytes"));
  return g;
}

TEST(NativeStateV2Groups, RecordFieldsAndFailures) {
  // Kind 14 is followed by its own text, while kind 0 in the records below has none.
  auto generic = read_group(group_record(Build().u8(14).bytes("abc").b, {}, {}));
  ASSERT_TRUE(generic.has_value()) << generic.error().message();
  EXPECT_EQ(generic->kind, model::SubstanceGroupKind::generic_text(model::properties::PropertyText("abc")));

  // Member bonds may come as 5, 2, but roles must ascend by bond id. Connection code 3 carries the
  // text xx. The label FF FE is not valid UTF-8 and must come back byte for byte. The display is
  // present with no brackets, which is different from an absent one.
  auto roles = read_group(group_record({0}, {5, 2}, {{2, 0}, {5, 1}}, Build().u8(1).u8(3).bytes("xx").b,
                                       Build().u8(1).bytes("\xff\xfe").b, Bytes{1, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(roles.has_value()) << roles.error().message();
  EXPECT_EQ(roles->bond_roles.at(BondId(2)), model::SGroupBondRole::Crossing);
  EXPECT_EQ(roles->bond_roles.at(BondId(5)), model::SGroupBondRole::Contained);
  EXPECT_EQ(roles->connection,
            (model::SGroupConnection{model::SGroupConnectionCode::Unknown, model::properties::PropertyText("xx")}));
  EXPECT_EQ(roles->label, model::properties::PropertyText("\xff\xfe"));
  ASSERT_TRUE(roles->display.has_value());
  EXPECT_TRUE(roles->display->brackets.empty());

  // A role takes nine bytes, so a count of 2 needs 18; with 17 left it is refused at the count,
  // before a role is read.
  const struct {
    const char* name;
    Bytes record;
    std::string expected;
  } cases[] = {
      {"kind 15", group_record({15}, {}, {}), "invalid enum value: 15 for SubstanceGroupKind"},
      {"roles descending", group_record({0}, {5, 2}, {{5, 1}, {2, 0}}),
       "invalid archive: invalid native sparse role record"},
      {"role for a bond outside the group", group_record({0}, {5, 2}, {{7, 0}}),
       "invalid archive: invalid native sparse role record"},
      {"role code 2", group_record({0}, {5}, {{5, 2}}), "invalid enum value: 2 for SGroupBondRole"},
      {"connection code 4", group_record({0}, {}, {}, {1, 4}), "invalid enum value: 4 for SGroupConnection"},
      {"role count beyond the bytes", Build().u64(3).u8(0).u8(0).u8(0).u32(0).u32(0).u32(2).zeros(17).b,
       "invalid archive: invalid bounded count: 2"},
      {"id cut short", Bytes(7, 0), "unexpected end of data while reading pickle"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(read_group(c.record)), c.expected) << c.name;
}

// Builds an archive state from a parsed molecule. Ring families are assigned before the caches are
// copied, and the validity value is left absent.
ArchiveState state_of(const std::string& smiles) {
  auto m = operations::Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{})
               ->with_assigned_ring_families_with_params({})
               .value();
  const auto& cache = m.derived_cache();
  std::optional<rings::RingInfo> families;
  // A missing family cache is passed on as absent. A present one is copied, because the cache
  // belongs to m, which ends with this function.
  if (cache.ring_info_b) families = *cache.ring_info_b;
  ArchiveDerived derived{
      cache.ring_info_a, std::move(families), cache.valence_cache, std::nullopt, true, false};
  return ArchiveState{m.topology(), m.coordinates(), m.properties(), std::move(derived)};
}

// Adds a group holding every optional field, conformers, and properties of
// every kind.
ArchiveState decorated(ArchiveState s) {
  // The lists are copied, edited and built into a new topology, so from_parts judges the finished
  // set. The indexes used below need at least two atoms and two bonds. No atom or bond is added,
  // so the ring and valence data already in s still fit in size.
  auto atoms = s.topology.atoms();
  auto bonds = s.topology.bonds();
  auto groups = s.topology.substance_groups();
  atoms[0].properties.props.insert("label", model::properties::PropertyValue::from_str("first")).value();
  atoms[0].properties.props.set_computed("charge", model::properties::PropertyValue::from_double(-0.25)).value();
  atoms[0].properties.rare_for_edit().isotope = 13;
  atoms[0].properties.source_valence_facts = {4, 0};
  atoms[1].properties.rare_for_edit().tracked_isotopic_hydrogens = {2, 3};
  atoms[1].properties.props.insert("ints", model::properties::PropertyValue::from_int_vector({1, -2})).value();
  bonds[0].properties.insert("w", model::properties::PropertyValue::from_uint(9)).value();
  bonds[0].properties.insert("b", model::properties::PropertyValue::from_bool(true)).value();
  bonds[0].direction = model::BondDirection::EndUpRight;
  bonds[0].order = model::BondOrder::Dative;
  auto g = model::SubstanceGroup::new_(SubstanceGroupId(0),
                                       model::SubstanceGroupKind::generic_text(model::properties::PropertyText("G")));
  g.atoms = {AtomId(0), AtomId(1)};
  g.set_bonds({BondId(1), BondId(0)});
  g.bond_roles[BondId(1)] = model::SGroupBondRole::Contained;
  g.sequence_id = 2;
  g.label = model::properties::PropertyText("lab");
  g.connection = model::SGroupConnection{model::SGroupConnectionCode::HeadToTail, {}};
  g.bracket_style =
      model::SGroupBracketStyle{model::SGroupBracketStyleCode::Unknown, model::properties::PropertyText("q")};
  g.component_number = 4;
  model::SGroupDisplay display;
  display.brackets.push_back({{{1, 2, 0}, {3, 4, 0}, {0, 0, 0}}});
  display.field_position = model::Point3{0.5, 1.5, 0};
  g.display = display;
  model::SGroupData data;
  data.field_name = model::properties::PropertyText("pKa");
  data.values = {model::properties::PropertyText("4.2")};
  g.data = data;
  g.attach_points.push_back({AtomId(0), AtomId(1), model::properties::PropertyText("1"), 2});
  g.cstates.push_back({BondId(0), {1, 0, 0}});
  g.props.insert("tags", model::properties::PropertyValue::from_texts({model::properties::PropertyText("a")})).value();
  g.data_fields = {model::properties::PropertyText("x")};
  groups.push_back(std::move(g));
  auto stereo = model::StereoGroup::new_(model::StereoGroupKind::Or, {AtomId(1)}, {}).value();
  stereo.write_id = 5;
  auto topology =
      model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), std::move(groups), {stereo});
  EXPECT_TRUE(topology.has_value()) << topology.error().message();
  s.topology = std::move(*topology);
  const size_t n = s.topology.atom_count();
  // The property key is empty on purpose. encode_state refuses it, so a test that wants bytes must
  // replace or clear these props first.
  model::Conformer2D flat{4, {}, {{"", "empty key"}}};
  model::Conformer3D spatial{7, true, {}, {{"e", "-1.5"}}};
  // Both conformers get one point per atom. A zero with a lost sign still compares equal as a
  // number, so the comparison of encoded bytes is what can reveal it.
  for (size_t i = 0; i < n; ++i) {
    flat.coords.push_back({0.1 * double(i), -1.0 / 3.0});
    spatial.coordinates.push_back({double(i), 0.0, -0.0});
  }
  s.coordinates.conformers_2d = {flat};
  s.coordinates.conformers_3d = {spatial};
  // There is one entry for each conformer in the two lists. The encoder refuses an order whose
  // tally per dimension differs from them.
  s.coordinates.source_conformer_order =
      std::vector{model::CoordinateDimension::ThreeD, model::CoordinateDimension::TwoD};
  s.coordinates.source_coordinate_dim = model::CoordinateDimension::ThreeD;
  s.properties.name = model::properties::PropertyText("decorated");
  s.properties.props.insert("count", model::properties::PropertyValue::from_int(-3)).value();
  s.properties.sdf_data_fields = {{model::properties::PropertyText("ID"), model::properties::PropertyText("1")}};
  model::properties::SdfPropertyList list;
  list.target = model::properties::SdfPropertyListTarget::Bond;
  list.name = model::properties::PropertyText("shift");
  list.values = {model::properties::PropertyValue::from_double(1.5), std::nullopt};
  s.properties.sdf_property_lists = {list};
  // state_of leaves this absent, but the bare form needs a value, so the last part of the
  // round-trip test depends on it.
  s.derived.explicit_validity = 8;
  return s;
}

TEST(NativeStateV2RoundTrip, EncodedStatesDecodeToThemselves) {
  // The inputs cover a chain without rings, two fused rings, a bridged ring system beside a second
  // component, and an isotope next to a stereocentre.
  for (const std::string smiles : {"CCO", "c1ccc2ccccc2c1", "C1CC2CC1C2.c1ccncc1", "[13CH3][C@H](N)C(=O)O"}) {
    const ArchiveState state = state_of(smiles);
    const auto bytes = encode_state(state);
    ASSERT_TRUE(bytes.has_value()) << smiles << ": " << bytes.error().message();
    auto back = decode_state(*bytes);
    ASSERT_TRUE(back.has_value()) << smiles << ": " << back.error().message();
    EXPECT_TRUE(back->topology == state.topology) << smiles;
    EXPECT_EQ(back->derived.valence_cache, state.derived.valence_cache) << smiles;
    // Equal states could still be written in different ways, so the second encoding must match the
    // first byte for byte.
    EXPECT_EQ(encode_state(*back), bytes) << smiles;
  }
  ArchiveState rich = decorated(state_of("CC(N)O"));
  // The empty conformer key is refused by the encoder.
  EXPECT_EQ(outcome(encode_state(rich)), "invalid archive: empty native property key");
  rich.coordinates.conformers_2d[0].props = {{"k", "v"}};
  const auto bytes = encode_state(rich);
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
  auto back = decode_state(*bytes);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_TRUE(back->topology == rich.topology);
  EXPECT_TRUE(back->coordinates == rich.coordinates);
  EXPECT_TRUE(back->properties == rich.properties);
  EXPECT_EQ(back->derived.explicit_validity, std::optional<uint16_t>(8));
  EXPECT_EQ(encode_state(*back), bytes);

  // The bare form is the byte 4 followed directly by the payload.
  Bytes bare{4};
  bare.insert(bare.end(), bytes->begin(), bytes->end());
  auto molecule = operations::molecule_from_binary(bare);
  ASSERT_TRUE(molecule.has_value()) << molecule.error().message();
  EXPECT_TRUE(molecule->topology() == rich.topology);
  EXPECT_TRUE(molecule->properties() == rich.properties);
}

TEST(NativeStateV2Encode, CanonicalFormAndRefusals) {
  // Roles are written once per distinct member bond, ascending; a role for a
  // bond outside the group is not written.
  auto g = model::SubstanceGroup::new_(SubstanceGroupId(0),
                                       model::SubstanceGroupKind::of(model::SubstanceGroupKindCode::Data));
  // Bond 5 is a member twice but has no role, and bond 7 has a role but is no member. Only bond 2
  // has both, which leaves a count of 1, bond 2 and code 0.
  g.set_bonds({BondId(5), BondId(2), BondId(5)});
  g.bond_roles = {{BondId(2), model::SGroupBondRole::Crossing},
                  {BondId(7), model::SGroupBondRole::Contained}};
  PayloadWriter w;
  write_substance_group(w, g);
  const Bytes record = std::move(w).finish().value();
  const Bytes roles = Build().u32(1).u64(2).u8(0).b;
  // Looking for these 13 bytes anywhere in the record keeps the check independent of where the
  // other fields lie.
  EXPECT_NE(std::search(record.begin(), record.end(), roles.begin(), roles.end()), record.end());
  auto back = read_group(record);
  ASSERT_TRUE(back.has_value()) << back.error().message();
  EXPECT_EQ(back->bond_roles.size(), 1u);

  ArchiveState unordered = decorated(state_of("CC(N)O"));
  unordered.coordinates.conformers_2d[0].props = {};
  // Two entries match the two conformers in total, but the lists hold one of each dimension. The
  // mismatch shows only when each dimension is counted separately.
  unordered.coordinates.source_conformer_order =
      std::vector{model::CoordinateDimension::TwoD, model::CoordinateDimension::TwoD};
  EXPECT_EQ(outcome(encode_state(unordered)),
            "invalid archive: native conformer occurrence order disagreement");

  // A present isotope of 0 reads as none, so the bare archive is refused.
  Bytes bare{4};
  Build p;
  // The isotope is marked present and followed by a two-byte 0, which makes this atom record 45
  // bytes long instead of 43.
  p.u32(1).u64(0).u8(6).u8(0).u8(1).le(0, 2).zeros(12).u32(0).zeros(2).u64(0).u32(0).zeros(2);
  // A validity value is supplied, presence 1 and then two zero bytes, so the isotope is the only
  // reason left for the refusal.
  p.u32(0).u32(1).u32(0).zeros(31).u8(1).zeros(7);
  bare.insert(bare.end(), p.b.begin(), p.b.end());
  EXPECT_EQ(outcome(operations::molecule_from_binary(bare)),
            "invalid archive: raw4 disagrees with validated native state");
  // The bare form always carries a validity value.
  bare = {4};
  // decode_state accepts this payload as it is, so the refusal below belongs to the bare form
  // alone.
  Bytes carbon = one_carbon();
  bare.insert(bare.end(), carbon.begin(), carbon.end());
  EXPECT_EQ(outcome(operations::molecule_from_binary(bare)),
            "invalid archive: raw4 disagrees with validated native state");
  // Cuts the six derived bytes and writes eight: the validity value as present and 0, then five
  // zero bytes for the remaining fields. The payload grows from 96 to 98 bytes.
  bare.resize(bare.size() - 6);
  for (uint8_t b : {1, 0, 0, 0, 0, 0, 0, 0}) bare.push_back(b);
  EXPECT_EQ(outcome(operations::molecule_from_binary(bare)), "ok");
}

}  // namespace
}  // namespace brevantis::archive::native_state_v2
