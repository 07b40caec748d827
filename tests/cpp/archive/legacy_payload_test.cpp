/*
 * Builds old binary payloads byte by byte and checks that they read into archive state, encode
 * back to the same bytes, and are refused when malformed. read_legacy_payload returns the state
 * with a list of computed records, and encode_legacy_payload takes both to restore the input.
 * apply_canonical_state lays a second byte stream over that state and must find the same shape.
 * The last test wraps both streams in a sectioned container and reads them through
 * molecule_from_binary. Numbers are little-endian, and the payload layout depends on its version
 * byte.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "archive/canonical_state.hpp"
#include "archive/legacy_payload.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_string.hpp"
#include "operations/formats/molecule_archive.hpp"
#include "operations/molecule.hpp"

namespace brevantis::archive {
namespace {

using Bytes = std::vector<uint8_t>;

// Byte builder whose methods append to b and return the builder for chaining. Many chains start
// from a temporary, so b has to be copied or used before the full expression ends.
struct Build {
  Bytes b;
  Build& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Writes the low n bytes of v, least significant first: le(0x0102, 2) gives 02 01. n must not
  // exceed 8, since shifting a 64-bit value by 64 or more is undefined.
  Build& le(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Build& u16(uint16_t v) { return le(v, 2); }
  Build& u32(uint32_t v) { return le(v, 4); }
  Build& u64(uint64_t v) { return le(v, 8); }
  Build& f64(double v) { return le(std::bit_cast<uint64_t>(v), 8); }
  Build& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  // The length counts bytes and no terminator follows, so embedded zeros are allowed.
  Build& text(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Build& raw(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

// Reduces a result to one string, so that success and a given failure can be checked with the same
// comparison.
template <class T>
std::string outcome(const ArchiveResult<T>& r) {
  return r ? "ok" : r.error().message();
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Entries keep the given order, duplicates included. An empty list still writes its count, four
// zero bytes.
Bytes text_map(const Entries& entries) {
  Build out;
  out.u32(static_cast<uint32_t>(entries.size()));
  for (const auto& [k, v] : entries) out.text(k).text(v);
  return out.b;
}

// Below version 3 the name list does not exist, so nothing is written; a zero count there would
// shift the following fields by four bytes.
Bytes names(uint8_t version, const std::vector<std::string>& list) {
  if (version < 3) return {};
  Build out;
  out.u32(static_cast<uint32_t>(list.size()));
  for (const auto& n : list) out.text(n);
  return out.b;
}

// isotope is passed as raw bytes: {0} is the absent flag, and a present one is 1 followed by a
// u32. With no properties the atom takes 25 bytes, or 29 in version 3 because of the name count.
Bytes atom(uint8_t version, uint8_t element, const Entries& props = {},
           const std::vector<std::string>& computed = {}, const Bytes& isotope = {0}) {
  return Build()
      .u8(element)
      .u8(0)
      .raw(isotope)
      .zeros(12)
      .u32(0)
      .u8(0)
      .raw(text_map(props))
      .raw(names(version, computed))
      .u8(0)
      .b;
}

// stereo_atoms is a flag byte, followed when set by two u32 atom indices, as in the second ethanol
// bond: 1, 0, 2.
Bytes bond(uint8_t version, uint32_t begin, uint32_t end, uint8_t order = 1,
           const Bytes& stereo_atoms = {0}) {
  return Build()
      .u32(begin)
      .u32(end)
      .u8(order)
      .zeros(4)
      .raw(stereo_atoms)
      .u8(0)
      .u8(0)
      .raw(text_map({}))
      .raw(names(version, {}))
      .b;
}

// groups has to bring its own count, and conformers its whole block. Leaving conformers empty
// writes six zero bytes, the block for no conformers.
Bytes payload(uint8_t version, const std::vector<Bytes>& atoms, const std::vector<Bytes>& bonds,
              const Bytes& groups = Build().u32(0).b, const Entries& props = {},
              const Bytes& conformers = {}) {
  Build out;
  out.u8(version).u32(static_cast<uint32_t>(atoms.size()));
  for (const auto& a : atoms) out.raw(a);
  out.u32(static_cast<uint32_t>(bonds.size()));
  for (const auto& b : bonds) out.raw(b);
  if (conformers.empty()) {
    out.u8(0).u32(0).u8(0);
  } else {
    out.raw(conformers);
  }
  // From version 2 on, one more byte stands between conformers and groups.
  if (version >= 2) out.u8(1);
  out.raw(groups).u32(0).u8(1).text("mol").raw(text_map(props)).raw(names(version, {})).u32(0).u32(0);
  return out.b;
}

// Ethanol with a computed property on the oxygen, a dative bond code and a
// contained bond in a data group.
Bytes ethanol(uint8_t version) {
  // The display holds four doubles, which are two x, y points without z; the reader gives (3, 4,
  // 0) for the second. Style code 4 with its text reads as Unknown.
  const Bytes group = Build()
                          .u32(1)
                          .u32(0)
                          .u8(0)
                          .u8(0)
                          .u8(0)
                          .u32(1)
                          .u32(2)
                          .u32(2)
                          .u32(0)
                          .u32(1)
                          .u32(1)
                          .u32(1)
                          .u32(0)
                          .u8(0)
                          .u8(0)
                          .u8(0)
                          .u8(0)
                          .u8(4)
                          .text("odd")
                          .zeros(3)
                          .u8(1)
                          .u32(1)
                          .f64(1)
                          .f64(2)
                          .f64(3)
                          .f64(4)
                          .u8(0)
                          .u8(0)
                          .u8(0)
                          .u32(0)
                          .u32(1)
                          .u32(0)
                          .f64(0.5)
                          .f64(-0.5)
                          .raw(text_map({{"k", "v"}}))
                          .u32(0)
                          .b;
  // Only version 3 can store computed names. There a is computed and b is not, so both cases occur
  // on one atom.
  const std::vector<std::string> computed =
      version == 3 ? std::vector<std::string>{"a"} : std::vector<std::string>{};
  return payload(
      version, {atom(version, 6), atom(version, 6), atom(version, 8, {{"a", "x"}, {"b", "y"}}, computed)},
      {bond(version, 0, 1, 14), bond(version, 1, 2, 1, Build().u8(1).u32(0).u32(2).b)}, group, {{"p", "q"}});
}

TEST(LegacyRawPayload, ReadsEveryVersionAndEncodesItBack) {
  for (uint8_t version : {1, 2, 3}) {
    const Bytes bytes = ethanol(version);
    auto read = read_legacy_payload(bytes);
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // good result.
    ASSERT_TRUE(read.has_value()) << int(version) << ": " << read.error().message();
    const auto& t = read->state.topology;
    ASSERT_EQ(t.atom_count(), 3u);
    EXPECT_EQ(t.atoms()[2].element, 8);
    EXPECT_EQ(t.bonds()[0].order, model::BondOrder::Dative);
    EXPECT_EQ(t.bonds()[1].stereo_atoms, (std::vector{AtomId(0), AtomId(2)}));
    const auto& g = t.substance_groups().at(0);
    EXPECT_EQ(g.bond_roles.at(BondId(1)), model::SGroupBondRole::Contained);
    EXPECT_EQ(g.bracket_style->code, model::SGroupBracketStyleCode::Unknown);
    EXPECT_EQ(g.display->brackets.at(0).points.at(1), (model::Point3{3, 4, 0}));
    EXPECT_EQ(g.cstates.at(0).vector, (model::Point3{0.5, -0.5, 0}));
    const auto& props = t.atoms()[2].properties.props;
    std::vector<std::string> keys;
    for (const auto& e : props.entries()) keys.emplace_back(e.key.view());
    // The version 3 reader turns the stored names into an added __computedProps entry, placed
    // after the payload's own a and b.
    EXPECT_EQ(keys, version == 3 ? (std::vector<std::string>{"a", "b", "__computedProps"})
                                 : (std::vector<std::string>{"a", "b"}));
    // Three atoms, two bonds and the molecule give six records: index 2 is the oxygen and index 5
    // the molecule.
    ASSERT_EQ(read->computed.size(), 6u);
    EXPECT_EQ(read->computed[2].label, fmt::format("raw{} atom 2", version));
    EXPECT_EQ(read->computed[5].label, fmt::format("raw{} molecule", version));
    EXPECT_EQ(read->state.properties.name, model::properties::PropertyText("mol"));
    // Comparing the outcome first shows the message if encoding fails. The next check demands the
    // input bytes, so nothing the reader adds, such as z or __computedProps, may reach the output.
    EXPECT_EQ(outcome(encode_legacy_payload(read->state, version, read->computed)), "ok");
    EXPECT_EQ(encode_legacy_payload(read->state, version, read->computed), bytes) << int(version);
  }
}

TEST(LegacyRawPayload, ComputedPropertyEntries) {
  // The payload's own "__computedProps" entry stays a text without names;
  // with names it is emptied and its text kept for the companion check.
  auto own = read_legacy_payload(payload(3, {atom(3, 6, {{"__computedProps", "t"}, {"a", "1"}}, {"a"})}, {}));
  ASSERT_TRUE(own.has_value()) << own.error().message();
  const auto& record = own->computed[0];
  EXPECT_TRUE(record.own_entry);
  EXPECT_EQ(record.saved, model::properties::PropertyValue::from_str("t"));
  EXPECT_EQ(*own->state.topology.atoms()[0].properties.props.get("__computedProps"),
            model::properties::PropertyValue::from_texts({}));
  // The state now holds only an empty list under __computedProps, so the text t has to come back
  // from the saved record.
  EXPECT_EQ(encode_legacy_payload(own->state, 3, own->computed),
            payload(3, {atom(3, 6, {{"__computedProps", "t"}, {"a", "1"}}, {"a"})}, {}));

  auto plain = read_legacy_payload(payload(3, {atom(3, 6, {{"a", "1"}}, {"a"})}, {}));
  ASSERT_TRUE(plain.has_value());
  ArchiveState changed = plain->state;
  auto atoms = changed.topology.atoms();
  // The records from reading know only a as computed. Making b computed as well puts the state out
  // of step with them, and the encoder refuses with the label of the record concerned.
  atoms[0].properties.props.set_computed("b", model::properties::PropertyValue::from_int(5)).value();
  changed.topology = model::TopologyBlock::from_parts(atoms, {}, {}, {}).value();
  EXPECT_EQ(outcome(encode_legacy_payload(changed, 3, plain->computed)),
            "invalid archive: canonical computed membership disagrees with old wire in raw3 atom 0");
  // With the reserved name holding an integer, the entry is refused for its kind, as a list of
  // texts belongs there.
  atoms[0].properties.props = {};
  atoms[0].properties.props.insert("__computedProps", model::properties::PropertyValue::from_int(1)).value();
  changed.topology = model::TopologyBlock::from_parts(atoms, {}, {}, {}).value();
  EXPECT_EQ(outcome(encode_legacy_payload(changed, 3, plain->computed)),
            "invalid molecule state after unpickling: property value has kind Int, expected StringVector");
}

TEST(LegacyRawPayload, Failures) {
  // A case below keeps the first 10 bytes of this: version, atom count and five bytes of the atom.
  // Its error is about missing data, which shows that element 200 is judged only once the record
  // has been read.
  const Bytes bad_element = payload(1, {atom(1, 200)}, {});
  // An empty expected string accepts any failure. Without its extra byte, version 2 fails late:
  // the first zero of the group count is taken for that byte, the rest moves up by one, and the
  // end comes one byte too soon. A count of 3 with two bytes left is refused as a count. Isotope
  // 65536 fits the stored u32 but is one past the 16-bit range.
  const struct {
    const char* name;
    Bytes bytes;
    std::string expected;
  } cases[] = {
      {"version byte alone", {1}, "unexpected end of data while reading pickle"},
      {"version 4", {4, 0, 0, 0, 0}, "unsupported pickle version: 4"},
      {"version 2 layout without trust byte",
       Build().u8(2).u32(0).u32(0).u8(0).u32(0).u8(0).u32(0).u32(0).u8(0).u32(0).u32(0).u32(0).b,
       "unexpected end of data while reading pickle"},
      {"atom count past the bytes", Build().u8(1).u32(3).u16(0).b,
       "invalid archive: invalid bounded count: 3"},
      {"isotope 65536", payload(1, {atom(1, 6, {}, {}, Build().u8(1).u32(65536).b)}, {}),
       "invalid molecule state after unpickling: number too large to fit in target type"},
      {"element checked after the record", Bytes(bad_element.begin(), bad_element.begin() + 10),
       "unexpected end of data while reading pickle"},
      {"computed name without value", payload(3, {atom(3, 6, {}, {"x"})}, {}),
       "invalid archive: computed property name without value"},
      {"bond to a missing atom", payload(1, {atom(1, 6)}, {bond(1, 0, 4)}), ""},
      {"conformer shorter than the atoms",
       payload(1, {atom(1, 6), atom(1, 6)}, {}, Build().u32(0).b, {},
               Build().u8(1).u32(1).f64(0).f64(0).u32(0).u8(0).b),
       ""},
      {"trailing byte", Build().raw(payload(1, {}, {})).u8(0).b,
       "invalid archive: trailing raw molecule bytes"},
  };
  for (const auto& c : cases) {
    const auto r = read_legacy_payload(c.bytes);
    if (c.expected.empty()) {
      EXPECT_FALSE(r.has_value()) << c.name;
    } else {
      EXPECT_EQ(outcome(r), c.expected) << c.name;
    }
  }
  // An isotope stored as present with 0 reads as none and writes back absent.
  const Bytes zero = payload(1, {atom(1, 6, {}, {}, Build().u8(1).u32(0).b)}, {});
  auto read = read_legacy_payload(zero);
  ASSERT_TRUE(read.has_value());
  EXPECT_FALSE(read->state.topology.atoms()[0].properties.rare().isotope.has_value());
  // The written form has the single flag byte 0 where the input has 1 and a u32, so it is four
  // bytes shorter.
  EXPECT_NE(encode_legacy_payload(read->state, 1, read->computed), zero);
}

// The canonical state of the legacy ethanol: atom "a" typed and computed.
Bytes canonical(uint16_t version, const Bytes& oxygen_list, const Bytes& tail = {}) {
  // The validity u16 comes first, then the atom count. An atom entry is a property list, a u64 and
  // two bytes; the two carbons have empty lists and the oxygen takes the caller's.
  Build out;
  out.u16(0).u32(3);
  out.u32(0).u64(0).u8(0).u8(0);
  out.u32(0).u64(0).u8(0).u8(0);
  out.raw(oxygen_list).u64(0).u8(0).u8(0);
  out.u32(2).u32(0).u64(0).u32(0).u64(0);
  out.u32(0).u32(0);  // conformers
  // One group with its display flag set. The bracket has three points of three doubles, 72 bytes:
  // five doubles are spelled out, and zeros(32) fills the z of the second point and the whole
  // third point.
  out.u32(1)
      .u8(1)
      .u32(1)
      .f64(1)
      .f64(2)
      .f64(0)
      .f64(3)
      .f64(4)
      .zeros(32)
      .u32(1)
      .u32(0)
      .f64(0.5)
      .f64(-0.5)
      .f64(0)
      .u32(0)
      .u32(0);
  out.u32(0).u32(0);  // stereo groups, SDF property lists
  // Version 2 ends with a flag for the source conformer order; 0 means that none follows.
  if (version == 2) out.u8(0);
  return out.raw(tail).b;
}

// The argument is the value's tag byte and its encoding. The 1 after it marks a as computed and
// the final 0 leaves b plain, in agreement with the version 3 ethanol.
Bytes oxygen(const std::string& a_value_tag_and_value) {
  Bytes v(a_value_tag_and_value.begin(), a_value_tag_and_value.end());
  return Build().u32(2).text("a").raw(v).u8(1).text("b").u8(0).text("y").u8(0).b;
}

TEST(CanonicalStateCompanion, AppliedOntoTheLegacyStateAndCheckedAgainstIt) {
  const Bytes legacy = ethanol(3);
  // The explicit length 6 is needed because the string begins with a zero byte, where the
  // constructor would otherwise stop. The bytes are tag 0, the u32 length 1 and x.
  const std::string text_x = std::string("\x00\x01\x00\x00\x00x", 6);
  for (uint16_t version : {1, 2}) {
    auto read = read_legacy_payload(legacy);
    ASSERT_TRUE(read.has_value());
    // With a value present beforehand, the check below shows that applying the stream clears it,
    // even in version 1, which has no such field.
    read->state.coordinates.source_conformer_order = std::vector<model::CoordinateDimension>{};
    EXPECT_EQ(outcome(apply_canonical_state(canonical(version, oxygen(text_x)), version, read->state)), "ok");
    EXPECT_FALSE(read->state.coordinates.source_conformer_order.has_value());
    EXPECT_EQ(read->state.derived.explicit_validity, std::optional<uint16_t>(0));
    // The legacy bracket has two points and the canonical stream brings a third. The legacy
    // encoder still has to give back the two-point bytes.
    EXPECT_EQ(read->state.topology.substance_groups()[0].display->brackets[0].points.size(), 3u);
    EXPECT_EQ(outcome(encode_legacy_payload(read->state, 3, read->computed)), "ok");
    EXPECT_EQ(encode_legacy_payload(read->state, 3, read->computed), legacy);
  }
  // An integer where the legacy payload holds "x" writes back as "5".
  auto read = read_legacy_payload(legacy);
  const std::string int_5 = std::string("\x01\x05\x00\x00\x00", 5);
  ASSERT_EQ(outcome(apply_canonical_state(canonical(1, oxygen(int_5)), 1, read->state)), "ok");
  EXPECT_NE(encode_legacy_payload(read->state, 3, read->computed), legacy);

  // The legacy payload is read anew for each call, because apply_canonical_state changes the state
  // it is given and one case must not affect the next.
  const auto apply = [&](const Bytes& bytes, uint16_t version = 1) {
    auto state = read_legacy_payload(legacy);
    return outcome(apply_canonical_state(bytes, version, state->state));
  };
  const Bytes good = canonical(1, oxygen(text_x));
  Bytes wrong_atoms = good;
  // Byte 2 is the low byte of the atom count, right after the two validity bytes.
  wrong_atoms[2] = 2;
  // The list stops after the second name, since a repeated name is refused before its value is
  // read.
  const Bytes duplicate = Build().u32(2).text("a").u8(5).u8(1).u8(0).text("a").b;
  EXPECT_EQ(apply({0}), "unexpected end of data while reading pickle");
  EXPECT_EQ(apply(wrong_atoms), "data length mismatch: expected 3, got 2");
  EXPECT_EQ(apply(canonical(1, duplicate)), "invalid archive: empty or duplicate ordered property name");
  EXPECT_EQ(apply(canonical(1, Build().u32(1).text("a").u8(6).b)), "invalid enum value: 6 for PropertyValue");
  EXPECT_EQ(apply(canonical(1, oxygen(text_x), {0})), "invalid archive: trailing canonical state bytes");
  // This adds the version 2 tail by hand: flag 1, one entry, and the dimension 0.
  EXPECT_EQ(apply(Build().raw(canonical(1, oxygen(text_x))).u8(1).u32(1).u8(0).b, 2),
            "invalid enum value: 0 for CoordinateDimension");
  Bytes validity = good;
  validity[0] = 8;
  EXPECT_EQ(apply(validity), "invalid archive: invalid native derived-validity metadata");
  // The group's display flag, 124 bytes before the end, must say what the
  // legacy state holds.
  Bytes no_display = good;
  // After the flag come 76 bytes of bracket with its count, 32 of cstate with its count, and four
  // u32 counts, 124 in all. If that layout changes, the assertion stops the test before a wrong
  // byte is patched.
  ASSERT_EQ(no_display[good.size() - 125], 1);
  no_display[good.size() - 125] = 0;
  EXPECT_EQ(apply(no_display), "invalid archive: display presence mismatch");

  // Ring extents are read only for the slots the state holds; an
  // uninitialized slot takes (0, 0) alone.
  const auto with_slot_b = [&](uint32_t atoms, uint32_t bonds) {
    auto state = read_legacy_payload(legacy);
    // A default RingInfo fills the slot but is uninitialized, so the stream must carry extents for
    // it.
    state->state.derived.ring_info_b = rings::RingInfo{};
    Bytes bytes = Build().u16(0).u32(atoms).u32(bonds).b;
    // The copy skips the first two bytes of good, as the validity was already written in front of
    // the extents.
    bytes.insert(bytes.end(), good.begin() + 2, good.end());
    return outcome(apply_canonical_state(bytes, 1, state->state));
  };
  EXPECT_EQ(with_slot_b(0, 0), "ok");
  // One atom is within the topology's three, so the uninitialized slot is what refuses it.
  EXPECT_EQ(with_slot_b(1, 0), "invalid archive: ring cache extents exceed topology or uninitialized state");
  EXPECT_EQ(with_slot_b(4, 0), "invalid archive: ring cache extents exceed topology or uninitialized state");
}

// A sectioned container: a manifest, then (kind, version, flags, codec,
// payload) sections.
Bytes container(uint16_t minor,
                const std::vector<std::tuple<uint16_t, uint16_t, uint8_t, uint8_t, Bytes>>& sections) {
  // The section count includes the manifest, hence the + 1. A section is a ten-byte header, ending
  // in the u32 data length, and then its data.
  Build out;
  out.raw(Bytes{'B', 'R', 'V', 'N', 'T', 'P', 'K', 'L'})
      .u16(1)
      .u16(minor)
      .u16(static_cast<uint16_t>(sections.size() + 1));
  const Bytes manifest{3, 'b', 'r', 'v', 1, 1};
  out.u16(1).u16(1).u8(0).u8(1).u32(static_cast<uint32_t>(manifest.size())).raw(manifest);
  for (const auto& [kind, version, flags, codec, data] : sections) {
    out.u16(kind).u16(version).u8(flags).u8(codec).u32(static_cast<uint32_t>(data.size())).raw(data);
  }
  return out.b;
}

// The state envelope; its length as a two-byte varint (payloads below 16 KiB).
Bytes envelope(uint8_t version, const Bytes& payload) {
  // The first byte keeps the low seven bits of the size with the continuation bit set, and the
  // second the bits above: 300 gives AC 02. A size of 5 would also take two bytes, 85 00.
  return Build().u8(0).u8(version).le(payload.size() | 0x80, 1).le(payload.size() >> 7, 1).raw(payload).b;
}

TEST(LegacyGenerations, ReadIntoMolecules) {
  // A payload without a container goes through the same entry point.
  auto bare = operations::molecule_from_binary(ethanol(3));
  ASSERT_TRUE(bare.has_value()) << bare.error().message();
  EXPECT_EQ(bare->topology().atom_count(), 3u);
  EXPECT_EQ(bare->properties().name, model::properties::PropertyText("mol"));

  const Bytes legacy = ethanol(3);
  const Bytes derived(5, 0);
  const std::string text_x = std::string("\x00\x01\x00\x00\x00x", 6);
  // Minor 0 holds the envelope alone, while minor 2 adds sections of kind 3 and 4. The version of
  // section 4 is the one canonical() was built for: 2 here, 1 in the last case.
  const Bytes v1_0 = container(0, {{2, 1, 1, 1, envelope(3, legacy)}});
  const Bytes v1_2 = container(
      2,
      {{2, 1, 1, 1, envelope(3, legacy)}, {3, 1, 1, 0, derived}, {4, 2, 1, 0, canonical(2, oxygen(text_x))}});
  for (const auto& bytes : {v1_0, v1_2}) {
    auto m = operations::molecule_from_binary(bytes);
    ASSERT_TRUE(m.has_value()) << m.error().message();
    EXPECT_EQ(m->topology().atoms()[2].element, 8);
    EXPECT_EQ(m->topology().substance_groups().size(), 1u);
  }
  const std::string int_5 = std::string("\x01\x05\x00\x00\x00", 5);
  // The canonical section says integer 5 where the payload has the text x. Either section reads
  // well alone, but together they fail the whole read.
  const Bytes disagreeing = container(
      2,
      {{2, 1, 1, 1, envelope(3, legacy)}, {3, 1, 1, 0, derived}, {4, 1, 1, 0, canonical(1, oxygen(int_5))}});
  EXPECT_EQ(outcome(operations::molecule_from_binary(disagreeing)),
            "invalid archive: canonical state disagrees with legacy companion");
}

}  // namespace
}  // namespace brevantis::archive
