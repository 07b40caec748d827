/*
 * Checks the records for ring data, valence, derived state and metadata against fixed bytes, and
 * their refusal of malformed input. Fields may come in any order; wire skips unknown tags and
 * storage refuses them. One test runs a real ring search on naphthalene, copies the result into a
 * record and compares it with a decomposition computed afresh from the bonds. That record then
 * goes through a whole derived-state block and back.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "../rings/ring_test_molecules.hpp"
#include "archive/records/derived_state.hpp"
#include "archive_test_util.hpp"
#include "ringdecomposer/compute.hpp"
#include "ringdecomposer/kept_decomposition.hpp"
#include "rings/ring_families.hpp"
#include "rings/ring_graph_view.hpp"
#include "rings/ring_info.hpp"

namespace brevantis::archive::records {
namespace {

using namespace testing;

using Cases = std::vector<std::pair<std::string, std::string>>;

// The checks are non-fatal, so one wrong row does not hide the rows after it.
void expect_all(const Cases& cases) {
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(RingDecompositionCodec, HasItsBytesAndJudgesItsFields) {
  // 84 holds two pairs: tag 0 with node count 3, and tag 1 with 83, three edges of two ends each.
  const RdlGraph triangle{3, {{0, 1}, {1, 2}, {0, 2}}};
  EXPECT_EQ(wire_hex(triangle), "84 C0 C3 C1 83 82 C0 C1 82 C1 C2 82 C0 C2");
  EXPECT_EQ(read_wire<RdlGraph>(hex("84 C1 83 82 C0 C1 82 C1 C2 82 C0 C2 C0 C3")).value(), triangle);
  const RdlFamily family{3, 2, 0, 1, std::nullopt, {true, true, true}, true};
  EXPECT_EQ(wire_hex(family), "8E C0 C3 C1 C2 C2 C0 C3 C1 C4 80 C5 83 C1 C1 C1 C6 C1");
  // The input below has tag 4 twice, first 80 for absent and then 81 C5 for 5. The later value
  // replaces the earlier, so x is 5.
  RdlFamily even = family;
  even.x = 5;
  EXPECT_EQ(read_wire<RdlFamily>(hex("90 C0 C3 C1 C2 C2 C0 C3 C1 C4 80 C5 83 C1 C1 C1 C6 C1 C4 81 C5")).value(), even);
  EXPECT_EQ(read_wire<RdlFamily>(hex("90 C0 C3 C1 C2 C2 C0 C3 C1 C4 80 C5 83 C1 C1 C1 C6 C1 C9 82 C0 C0")).value(),
            family);
  // The edge 2, 0 keeps its direction; decoding does not put the smaller end first.
  EXPECT_EQ(read_wire<RdlGraph>(hex("84 C0 C3 C1 81 82 C2 C0")).value(), (RdlGraph{3, {{2, 0}}}));
  RdlRecord count_one;
  count_one.relevant_cycle_count = 1;
  EXPECT_EQ(read_wire<RdlRecord>(hex("8A C0 84 C0 C0 C1 80 C1 80 C2 80 C3 C1 C4 80")).value(), count_one);
  EXPECT_EQ(read_wire<RdlComponent>(hex(wire_hex(RdlComponent{}))).value(), RdlComponent{});
  // An optional field may be empty but not left out: without tag 4 the family is refused. An edge
  // needs exactly two ends, so one and three both fail. In the last row the length bytes 80 80 80
  // 80 80 20 mean 32 * 2^35 = 2^40 edges with three present. The outcome must be plain end of
  // data, not a failed attempt to make room for that many.
  expect_all({
      {wire_outcome<RdlRecord>("86 C0 84 C0 C0 C1 80 C1 80 C2 80"), "Type RdlRecord expected tag 3"},
      {storage_outcome<RdlFamily>("08 00 03 01 02 02 00 03 01 04 00 05 00 06 01 07 00"),
       "Type RdlFamily is missing invalid field tag 7"},
      {storage_outcome<RdlFamily>("07 00 03 01 02 02 00 03 01 04 07 05 00 06 01"), "ok"},
      {wire_outcome<RdlFamily>("8C C0 C3 C1 C2 C2 C0 C3 C1 C5 80 C6 C1"), "Type RdlFamily expected tag 4"},
      {wire_outcome<RdlGraph>("84 C0 C3 C1 81 81 C0"), "Array with length 1 does not have the expected 2 number of elements"},
      {wire_outcome<RdlGraph>("84 C0 C3 C1 81 83 C0 C1 C2"), "Out of capacity when constructing array"},
      {wire_outcome<RdlGraph>("84 C0 C3 C1 BF 80 80 80 80 80 20 82 C0 C1 82 C0 C1 82 C0 C1"),
       "Tried to read 1 bytes from slice, with 0 byte remaining"},
  });
}

// 81 marks a present record and 9C its 28 items, 14 tag and value pairs. Tags CC and CD hold 81
// 80, a present but empty list, which is not the same as 80 for absent.
constexpr std::string_view kSssrWire =
    "81 9C C0 C1 C1 C1 C2 C0 C3 C0 C4 80 C5 80 C6 80 C7 80 C8 80 C9 80 CA 80 CB 80 CC 81 80 CD 81 80";
// The same record with 0E for 14 fields, counted as pairs; 0C 01 00 is again present but empty.
constexpr std::string_view kSssrStorage =
    "01 0E 00 01 01 01 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0A 00 0B 00 0C 01 00 0D 01 00";

RingRecord empty_sssr() {
  RingRecord r;
  r.initialized = true;
  // The members are set to empty rows on purpose, since a default record leaves them absent and
  // would not equal the decoded one.
  r.find_type = RingFindRecord{1};
  r.atom_members = IndexRows{};
  r.bond_members = IndexRows{};
  return r;
}

TEST(RingRecordCodec, HasItsBytesInBothEncodings) {
  using Slot = std::optional<RingRecord>;
  EXPECT_EQ(wire_hex(Slot(empty_sssr())), kSssrWire);
  EXPECT_EQ(read_wire<Slot>(hex(kSssrWire)).value(), empty_sssr());
  EXPECT_EQ(read_storage<Slot>(hex(kSssrStorage)).value(), empty_sssr());
  EXPECT_EQ(read_wire<Slot>(hex("80")).value(), std::nullopt);
  // In storage 02 is not an error but an absent record, while the wire header 82 in the same place
  // is refused below.
  EXPECT_EQ(read_storage<Slot>(hex("02")).value(), std::nullopt);
  // Pairs in reverse tag order.
  const Bytes fwd = hex(kSssrWire);
  std::string reversed = "81 9C";
  std::vector<std::string> entries;
  for (size_t i = 2; i < fwd.size();) {
    // Only the entries tagged CC and CD have a two-byte value. The test looks at tag positions
    // alone, as i moves by whole entries; the header 81 9C is kept in front and not reversed.
    const size_t len = fwd[i] >= 0xCC ? 3 : 2;
    std::string e;
    for (size_t k = 0; k < len; ++k) e += fmt::format(" {:02X}", fwd[i + k]);
    entries.push_back(e);
    i += len;
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) reversed += *it;
  EXPECT_EQ(read_wire<Slot>(hex(reversed)).value(), empty_sssr());
  // The input below stops at tag 0A. Tags 0B, 0C and 0D may be left out and then read as absent,
  // so both member lists must be reset for the comparison.
  RingRecord short_form = empty_sssr();
  short_form.atom_members.reset();
  short_form.bond_members.reset();
  EXPECT_EQ(read_wire<Slot>(hex("81 96 C0 C1 C1 C1 C2 C0 C3 C0 C4 80 C5 80 C6 80 C7 80 C8 80 C9 80 CA 80")).value(),
            short_form);
  // Leaving out tag 8 is an error, unlike the last three tags. In the row that gives "ok",
  // substr(5) drops the text "81 9C", and 9E makes room for one more pair, the unknown tag CE,
  // which is skipped with its nested value.
  expect_all({
      {wire_outcome<Slot>("81 94 C0 C1 C1 C1 C2 C0 C3 C0 C4 80 C5 80 C6 80 C7 80 C9 80 CA 80"), "Type RingRecord expected tag 8"},
      {wire_outcome<Slot>("81 84 C1 C1 C2 C0"), "Type RingRecord expected tag 0"},
      {wire_outcome<Slot>("81 82 C1 C4"), "Type RingFindRecord received invalid variant tag 4"},
      {storage_outcome<Slot>("01 01 01 04"), "Type RingFindRecord received invalid variant tag 4"},
      {wire_outcome<Slot>(std::string("81 9E") + std::string(kSssrWire.substr(5)) + " CE 81 81 81 80"), "ok"},
      {storage_outcome<Slot>("01 01 0E 00"), "Type RingRecord is missing invalid field tag 14"},
      {wire_outcome<Slot>("81 9B"), "Expected even length for pair sequence, but got 27"},
      {wire_outcome<Slot>("82"), "Expected zero-to-single sequence, was Tag { kind: Sequence, data: Some(2) }"},
  });
}

TEST(RingRecordCodec, CopiesRingInformationWithItsDecomposition) {
  const model::TopologyBlock m = ::brevantis::testing::naphthalene();
  // The info starts as Other; after the search the record made from it must say SymmetrizedSssr.
  rings::RingInfo info = rings::RingInfo::new_(rings::RingFindType::Other, m.atom_count(), m.bond_count());
  ASSERT_TRUE(rings::find_ring_families(rings::RingGraphView::of_topology(m), info, true, false));
  ASSERT_TRUE(info.decomposition);
  const RingRecord r = RingRecord::from_ring_info(info, m.bonds());
  EXPECT_TRUE(r.initialized);
  EXPECT_EQ(r.find_type, RingFindRecord::SymmetrizedSssr);
  EXPECT_EQ(r.atom_count, m.atom_count());
  EXPECT_EQ(r.bond_count, m.bond_count());
  // Sizes are asserted before the loop because a shorter list would be indexed past its end; the
  // same holds for the edges and families below.
  ASSERT_EQ(r.atom_rings.size(), info.num_rings());
  for (size_t i = 0; i < info.num_rings(); ++i) {
    EXPECT_TRUE(std::ranges::equal(r.atom_rings[i], info.atom_rings[i]));
    EXPECT_TRUE(std::ranges::equal(r.bond_rings[i], info.bond_rings[i]));
  }
  ASSERT_TRUE(r.atom_members && r.decomposition);
  EXPECT_EQ(r.atom_members->size(), m.atom_count());
  const auto& d = *info.decomposition;
  // The record's graph and families are read from the molecule and the ring
  // record, not kept with the decomposition: they are the ones its
  // computation had.
  ringdecomposer::RingGraph graph(m.atom_count());
  // Bonds are added in the molecule's order, so that edges can be compared index by index with
  // those in the record.
  for (const model::Bond& b : m.bonds()) ASSERT_TRUE(graph.add_edge(b.begin.value, b.end.value));
  const auto computed = ringdecomposer::compute(graph);
  ASSERT_TRUE(computed);
  EXPECT_EQ(r.decomposition->graph.node_count, computed->graph.node_count());
  ASSERT_EQ(r.decomposition->graph.edges.size(), computed->graph.edge_count());
  for (size_t e = 0; e < computed->graph.edge_count(); ++e) {
    const EdgeEnds want{computed->graph.edge(e).from, computed->graph.edge(e).to};
    EXPECT_EQ(r.decomposition->graph.edges[e], want) << e;
  }
  ASSERT_EQ(r.decomposition->urf_nodes.size(), computed->urfs.size());
  for (size_t f = 0; f < computed->urfs.size(); ++f) {
    EXPECT_TRUE(std::ranges::equal(r.decomposition->urf_nodes[f], computed->urfs[f].nodes)) << f;
    EXPECT_TRUE(std::ranges::equal(r.decomposition->urf_edges[f], computed->urfs[f].edges)) << f;
  }
  // The record holds the 64 raw bits of this count. A numeric conversion could give a different
  // integer.
  EXPECT_EQ(r.decomposition->relevant_cycle_count, std::bit_cast<uint64_t>(d.relevant_cycle_count));
  ASSERT_EQ(r.decomposition->components.size(), d.components.size());
  const RdlComponent& c = r.decomposition->components[0];
  const size_t n = d.components[0].graph().node_count();
  EXPECT_EQ(c.predecessor.size(), n);
  EXPECT_EQ(c.directed_paths.size(), n);
  EXPECT_EQ(c.cycle_families.size(), d.components[0].cycle_families().size());
  // Each node is at distance zero from itself, a property that holds whatever order the search
  // visited the nodes in.
  for (size_t r0 = 0; r0 < n; ++r0) EXPECT_EQ(c.distance[r0][r0], 0u);

  DerivedState state;
  state.validity = 0b101;
  state.ring_info = r;
  state.valence = ValenceRecord{std::vector<int32_t>(10, 4), std::vector<int32_t>(10, 1)};
  // Equality after the round trip covers the nested ring record and its decomposition, which are
  // far larger here than in the hand-written cases.
  const Bytes block = encode_wire_block(state);
  EXPECT_EQ(DerivedState::decode_wire_block(block).value(), state);
}

TEST(DerivedStateCodec, MetadataDerivedStateAndValenceHaveTheirBytes) {
  // for_writer fills in the format name and both trailing numbers. Strings are packs: 4A is ten
  // bytes of text with no inner length, unlike property keys, which are sequences of numbers.
  const Metadata meta = Metadata::for_writer("0.5.1-rc.4");
  const std::string meta_hex = to_hex(encode_wire_block(meta));
  EXPECT_EQ(meta_hex, "88 C0 4A 30 2E 35 2E 31 2D 72 63 2E 34 C1 4A 62 76 2D 77 69 72 65 2D 76 31 C2 C1 C3 C1");
  EXPECT_EQ(Metadata::decode_wire_block(hex(meta_hex)).value(), meta);
  EXPECT_EQ(Metadata::decode_wire_block(hex("88 C3 C1 C2 C1 C1 4A 62 76 2D 77 69 72 65 2D 76 31 C0 4A 30 2E 35 2E 31 2D "
                                            "72 63 2E 34"))
                .value(),
            meta);
  // The storage form has its own format name, 13 characters long, hence the length byte 0D.
  const Metadata storage_meta{"0.5.1-rc.4", "bv-storage-v1", 1, 1};
  EXPECT_EQ(Metadata::decode_storage_block(hex("04 00 0A 30 2E 35 2E 31 2D 72 63 2E 34 01 0D 62 76 2D 73 74 6F 72 61 67 "
                                               "65 2D 76 31 02 01 03 01"))
                .value(),
            storage_meta);

  EXPECT_EQ(to_hex(encode_wire_block(DerivedState{})), "88 C0 C0 C1 80 C2 80 C3 80");
  EXPECT_EQ(DerivedState::decode_storage_block(hex("04 00 00 01 00 02 00 03 00")).value(), DerivedState{});
  // In the bytes below, 03 01 says that valence is present and 02 that it has two fields. The
  // numbers are zigzag coded: 08 06 gives 4 and 3, and 00 02 gives 0 and 1.
  DerivedState valence;
  valence.valence = ValenceRecord{{4, 3}, {0, 1}};
  EXPECT_EQ(DerivedState::decode_storage_block(hex("04 00 00 01 00 02 00 03 01 02 00 02 08 06 01 02 00 02")).value(),
            valence);
  // Zigzag sends 4 to 8, which fits the short form as C8, and -40 to 79, which does not and
  // becomes FF 4F.
  EXPECT_EQ(wire_hex(std::vector<int32_t>{0, -1, 1, 4, -40}), "85 C0 C1 C2 C8 FF 4F");
  // The smallest int32 is written as a subtraction because 2147483648 does not fit an int, and its
  // negation would have a wider type.
  const ValenceRecord extremes{{-1, 2147483647, -2147483647 - 1}, {}};
  EXPECT_EQ(read_wire<ValenceRecord>(hex(wire_hex(extremes))).value(), extremes);
  EXPECT_EQ(read_storage<std::vector<int32_t>>(hex("02 01 FE FF FF FF 0F")).value(), (std::vector<int32_t>{-1, 2147483647}));
  // Tag 0 comes twice, with lists holding 1 and then 2. The second list replaces the first instead
  // of being added to it.
  EXPECT_EQ(read_wire<ValenceRecord>(hex("86 C0 81 C2 C1 80 C0 81 C4")).value(), (ValenceRecord{{2}, {}}));
  // 00, 02 and FF all leave valence absent; 01, used above, makes the reader go on to a record.
  for (const char* slot : {"00", "02", "FF"}) {
    EXPECT_EQ(DerivedState::decode_storage_block(hex(std::string("04 00 00 01 00 02 00 03 ") + slot)).value(),
              DerivedState{});
  }
  // Errors inside a nested record name the inner type: valence without its second list reports
  // ValenceRecord, not DerivedState. The last row packs the single byte FF as a string, which
  // cannot occur in UTF-8.
  expect_all({
      {outcome(Metadata::decode_wire_block(hex("86 C0 40 C1 40 C2 C1"))), "Type Metadata expected tag 3"},
      {outcome(Metadata::decode_wire_block(hex("84 C0 40 C2 C1"))), "Type Metadata expected tag 1"},
      {outcome(Metadata::decode_wire_block(hex("8A C0 40 C1 40 C2 C1 C3 C1 C7 41 61"))), "ok"},
      {outcome(Metadata::decode_storage_block(hex("05 00 00 01 00 02 01 03 01 07 01 61"))),
       "Type Metadata is missing invalid field tag 7"},
      {outcome(DerivedState::decode_wire_block(hex("86 C0 C0 C1 80 C2 80"))), "Type DerivedState expected tag 3"},
      {outcome(DerivedState::decode_wire_block(hex("87"))), "Expected even length for pair sequence, but got 7"},
      {outcome(DerivedState::decode_wire_block(hex("88 C0 C0 C1 80 C2 80 C3 81 82 C0 80"))),
       "Type ValenceRecord expected tag 1"},
      {outcome(DerivedState::decode_storage_block(hex("04 00 00 01 00 02 00 03 01 01 02 00"))),
       "Type ValenceRecord is missing invalid field tag 2"},
      {outcome(Metadata::decode_wire_block(hex("88 C0 41 FF C1 40 C2 C1 C3 C1"))),
       "invalid utf-8 sequence of 1 bytes from index 0"},
  });
}

}  // namespace
}  // namespace brevantis::archive::records
