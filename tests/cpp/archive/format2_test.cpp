/*
 * Tests the format-2 molecule archive from whole molecules down to single records. Round trips
 * write a molecule, read it back and compare its blocks, canonical SMILES and derived results. The
 * writer tests fix the framing bytes and the order in which refusals are judged. The reader tests
 * go the other way: container wraps hand-made block payloads, and each case spoils one detail of a
 * valid three-atom state or its framing. The last group skips the container and turns ring records
 * back into ring results directly, where the stored decomposition must agree with the molecule's
 * own graph.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../rings/ring_test_molecules.hpp"
#include "archive/format2.hpp"
#include "archive/records/derived_state.hpp"
#include "archive/records/molecule_state.hpp"
#include "archive/records/ring.hpp"
#include "archive/ring_restore.hpp"
#include "archive/sections.hpp"
#include "model/stereo_group.hpp"
#include "operations/formats/molecule_archive.hpp"
#include "operations/perception/ops_perception.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "ringdecomposer/kept_decomposition.hpp"
#include "ringdecomposer/shortest_paths.hpp"
#include "rings/ring_families.hpp"
#include "rings/ring_graph_view.hpp"
#include "rings/ring_info.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::archive {
namespace {

using operations::Molecule;
using records::Bytes;

Molecule parse(const std::string& smiles) {
  auto m = Molecule::from_smiles_with_params(smiles, smiles::SmilesParseParams{});
  EXPECT_TRUE(m.has_value()) << smiles << ": " << (m ? "" : m.error().message());
  return std::move(*m);
}

// A failed write becomes text instead of ending the test, so two molecules that the writer refuses
// for the same reason still compare equal.
std::string canonical(const Molecule& m) {
  auto s = m.to_smiles_with_params(smiles::SmilesWriteParams{});
  return s ? *s : "error: " + s.error().message();
}

// Uses the same two entry points as callers of the library. The error text is streamed just when
// the expectation fails, so error() is not touched on a result that holds a value.
Molecule round_trip(const Molecule& m) {
  auto bytes = operations::molecule_to_binary(m);
  EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
  auto back = operations::molecule_from_binary(*bytes);
  EXPECT_TRUE(back.has_value()) << back.error().message();
  return std::move(*back);
}

// Topology, coordinates and properties are compared directly. Ring slots are compared through
// their records, because a decomposition may be missing on the reading side.
void expect_same(const Molecule& a, const Molecule& b, const std::string& label) {
  EXPECT_EQ(canonical(a), canonical(b)) << label;
  EXPECT_TRUE(a.topology() == b.topology()) << label;
  EXPECT_TRUE(a.coordinates() == b.coordinates()) << label;
  EXPECT_TRUE(a.properties() == b.properties()) << label;
  const auto& x = a.derived_cache();
  const auto& y = b.derived_cache();
  EXPECT_EQ(x.validity, y.validity) << label;
  EXPECT_EQ(x.valence_cache, y.valence_cache) << label;
  // Everything a ring slot keeps; a decomposition memo that its slot's own
  // family tables do not describe is not written.
  const auto same_slot = [&](const auto& p, const auto& q) {
    // The assertion returns from the lambda alone, so a mismatch in the first slot does not keep
    // the second from being compared.
    ASSERT_EQ(p.has_value(), q.has_value()) << label;
    if (!p) return;
    auto written = records::RingRecord::from_ring_info(*p, a.topology().bonds());
    const auto read = records::RingRecord::from_ring_info(*q, b.topology().bonds());
    // The allowance runs one way: a decomposition missing after reading is forgiven, but one that
    // appears from nowhere, or differs, still fails the comparison.
    if (!read.decomposition) written.decomposition.reset();
    EXPECT_TRUE(written == read) << label;
  };
  same_slot(x.ring_info_a, y.ring_info_a);
  same_slot(x.ring_info_b, y.ring_info_b);
}

model::properties::PropertyValue texts(std::vector<std::string_view> v) { return model::properties::PropertyValue::from_strings(v); }

// The parsed molecule with everything else a molecule can carry: properties
// of every kind on atoms, bonds and the molecule (one of them computed), a
// data group with its fields, planar and spatial conformers, SDF data.
Molecule decorated(const Molecule& m) {
  // The edits are made on these lists, and a new topology is then built from them, leaving the
  // source molecule as it was.
  auto atoms = m.topology().atoms();
  auto bonds = m.topology().bonds();
  auto groups = m.topology().substance_groups();
  const size_t n = atoms.size();
  EXPECT_TRUE(atoms[0].properties.props.insert("label", model::properties::PropertyValue::from_str("first")));
  EXPECT_TRUE(atoms[0].properties.props.set_computed("charge", model::properties::PropertyValue::from_double(-0.25)));
  // In a molecule of one atom, n - 1 is 0 and the first atom gets everything. The keys differ from
  // those set above, so no insert collides. The function needs at least one atom.
  atoms[n - 1].properties.props.insert("ints", model::properties::PropertyValue::from_int_vector({1, -2, 3})).value();
  atoms[n - 1].properties.rare_for_edit().atom_map = 7;
  atoms[n - 1].properties.rare_for_edit().tracked_isotopic_hydrogens = {2};
  model::AtomPdbResidueInfo pdb;
  // The spaces around the name are part of the value and have to survive the round trip.
  pdb.atom_name = model::properties::PropertyText(" CA ");
  pdb.residue_name = model::properties::PropertyText("GLY");
  pdb.occupancy = 0.5;
  atoms[0].properties.rare_for_edit().pdb_residue_info = pdb;
  // Molecules such as "C" have no bonds to decorate.
  if (!bonds.empty()) {
    bonds[0].properties.insert("w", model::properties::PropertyValue::from_uint(9)).value();
    bonds[0].properties.insert("flag", model::properties::PropertyValue::from_bool(true)).value();
  }
  // The id continues after the groups already there: with one existing group the new one gets id
  // 1.
  auto g = model::SubstanceGroup::new_(SubstanceGroupId(groups.size()), model::SubstanceGroupKind::of(
                                                                            model::SubstanceGroupKindCode::Data));
  g.atoms = {AtomId(0)};
  model::SGroupData data;
  data.field_name = model::properties::PropertyText("pKa");
  data.values = {model::properties::PropertyText("4.2")};
  g.data = data;
  g.props.insert("note", model::properties::PropertyValue::from_int(-4)).value();
  g.data_fields = {model::properties::PropertyText("x")};
  groups.push_back(std::move(g));
  // Stereo groups are passed on unchanged, which works because the atoms keep their number and
  // order.
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), std::move(groups),
                                                   m.topology().stereo_groups());
  EXPECT_TRUE(topology.has_value()) << topology.error().message();

  model::CoordinateBlock coordinates;
  // The ids 4, 7 and 3 are neither consecutive nor sorted, so a reader that renumbered or sorted
  // the conformers would be noticed.
  model::Conformer2D flat{4, {}, {{"source", "hand"}}};
  model::Conformer3D a{7, true, {}, {}};
  model::Conformer3D b{3, false, {}, {{"e", "-1.5"}}};
  for (size_t i = 0; i < n; ++i) {
    // Neither 0.1 nor a third is exact in binary, so a detour through rounded text or single
    // precision would change them.
    flat.coords.push_back({0.1 * double(i), -1.0 / 3.0});
    a.coordinates.push_back({double(i), 0.0, -0.0});
    // Both 1e-300 and 1e300 lie outside the range of a 32-bit float, which would turn them into
    // zero and infinity.
    b.coordinates.push_back({1e-300, 1e300, 2.5});
  }
  coordinates.conformers_2d = {flat};
  coordinates.conformers_3d = {a, b};
  // Has one entry per conformer, two spatial and one planar, to match the lists above. The planar
  // one sits in the middle, an order that the two separate lists could not give back on their own.
  coordinates.source_conformer_order =
      std::vector{model::CoordinateDimension::ThreeD, model::CoordinateDimension::TwoD,
                  model::CoordinateDimension::ThreeD};
  coordinates.source_coordinate_dim = model::CoordinateDimension::ThreeD;

  auto properties = m.properties();
  properties.name = model::properties::PropertyText("decorated");
  properties.props.set_computed("mw", model::properties::PropertyValue::from_double(180.16)).value();
  properties.props.insert("tags", texts({"a", "", "c"})).value();
  properties.props.insert("count", model::properties::PropertyValue::from_int(-3)).value();
  // Two fields share the name "ID" on purpose: these are an ordered list, not a map, and both must
  // come back.
  properties.sdf_data_fields = {{model::properties::PropertyText("ID"), model::properties::PropertyText("1")},
                                {model::properties::PropertyText("ID"), model::properties::PropertyText("2")}};
  model::properties::SdfPropertyList list;
  list.name = model::properties::PropertyText("shift");
  for (size_t i = 0; i < n; ++i) {
    // Every atom gets a slot, but the one at index 1 stays empty, so a gap inside the list has to
    // be kept as a gap. With a single atom there is no gap.
    list.values.emplace_back();
    if (i != 1) list.values.back() = model::properties::PropertyValue::from_double(double(i));
  }
  properties.sdf_property_lists = {list};

  operations::MoleculeBlocks blocks;
  blocks.topology = std::make_shared<const model::TopologyBlock>(std::move(*topology));
  blocks.coordinates = std::make_shared<const model::CoordinateBlock>(std::move(coordinates));
  blocks.properties = std::make_shared<const model::properties::MoleculeProperties>(std::move(properties));
  // The ring and valence results of the source molecule are reused. They still fit because the
  // decorations add no atoms or bonds.
  blocks.derived_cache = m.blocks().derived_cache;
  return Molecule::from_block_set(std::move(blocks));
}

TEST(Archive2RoundTrip, MoleculesOfEveryKindComeBackTheSame) {
  const std::vector<std::string> table = {
      "C",
      "[NH4+].[O-]C(=O)C",
      "[13CH4].[2H]O[2H]",
      "[CH2]C.[CH3]",
      "F/C=C/Cl",
      "C[C@H](N)C(=O)O",
      "C[C@H](O)[C@@H](C)Cl |o1:1,&1:3|",
      "c1ccc2ccccc2c1",
      "C1CC2CCC1CC2",
      "[Fe+2].[Cl-].[Cl-]",
      "*CC(*)c1ccccc1 |Sg:n:1,2::ht|",
      "CCO |(0,0,0;1.5,0,0;2.2,1.2,0)|",
      // Bonds of any order ("~"), the one query a read molecule holds.
      "C~C",
      "C1CC~1",
  };
  // Each entry makes the trip three times: as parsed, with the decorations, and with ring families
  // assigned, which fills derived results that plain parsing may leave out.
  for (const auto& smiles : table) {
    const Molecule m = parse(smiles);
    expect_same(m, round_trip(m), smiles);
    const Molecule rich = decorated(m);
    expect_same(rich, round_trip(rich), smiles + " decorated");
    auto families = m.with_assigned_ring_families_with_params({});
    ASSERT_TRUE(families.has_value()) << smiles;
    expect_same(*families, round_trip(*families), smiles + " with ring families");
  }
}

TEST(Archive2RoundTrip, ScreeningCollectionLines) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/muv.smi");
  ASSERT_TRUE(in);
  std::string line;
  for (int i = 0; i < 2000 && std::getline(in, line); ++i) {
    // The SMILES ends at the first space or tab. On a line without either, find_first_of gives
    // npos and substr takes the whole line. Reading stops after 2000 lines or at the end of the
    // data.
    const std::string text = line.substr(0, line.find_first_of(" \t"));
    const Molecule m = parse(text);
    expect_same(m, round_trip(m), text);
  }
}

TEST(Archive2Writer, WritesTheFixedFraming) {
  // An empty molecule leaves the derived block at its defaults, so its bytes can be spelled out in
  // full.
  const auto bytes = operations::molecule_to_binary(Molecule::from_owned_parts(model::TopologyBlock::empty(), {}, {}));
  ASSERT_TRUE(bytes.has_value());
  // Fourteen bytes come before the first block: eight of magic, then the major version 2, the
  // minor version 0 and the block count 3, each in two bytes with the low one first. The string
  // needs its explicit length because it contains zero bytes.
  const std::string head(bytes->begin(), bytes->begin() + 14);
  EXPECT_EQ(head, std::string("BREVAN\0\0\2\0\0\0\3\0", 14));
  const auto parsed = parse_sections(*bytes, kFormat2Magic);
  ASSERT_TRUE(parsed.has_value());
  ASSERT_EQ(parsed->sections.size(), 3u);
  const Bytes metadata(parsed->sections[0].payload.begin(), parsed->sections[0].payload.end());
  // 0x88 is eight items, so four tag and value pairs. Text is 0x40 plus its length, here 10,
  // followed by the characters; a producer version of another length changes that byte as well.
  // Tags 2 and 3 both hold 1.
  Bytes expected{0x88, 0xC0, 0x40 + 10};
  for (char c : std::string_view("0.5.1-rc.4")) expected.push_back(uint8_t(c));
  expected.push_back(0xC1);
  expected.push_back(0x40 + 10);
  for (char c : std::string_view("bv-wire-v1")) expected.push_back(uint8_t(c));
  for (uint8_t b : {0xC2, 0xC1, 0xC3, 0xC1}) expected.push_back(b);
  EXPECT_EQ(metadata, expected);
  const Bytes derived(parsed->sections[2].payload.begin(), parsed->sections[2].payload.end());
  // Four pairs again: a validity of 0 under tag 0 and three absent values.
  EXPECT_EQ(derived, (Bytes{0x88, 0xC0, 0xC0, 0xC1, 0x80, 0xC2, 0x80, 0xC3, 0x80}));
  for (size_t k = 0; k < 3; ++k) {
    // Blocks are written in the order of their kinds, metadata 1, state 2 and derived 3, each
    // marked required and using codec 3.
    EXPECT_EQ(parsed->sections[k].kind, k + 1);
    EXPECT_EQ(parsed->sections[k].flags, 1);
    EXPECT_EQ(parsed->sections[k].codec, 3);
  }
  EXPECT_EQ(operations::molecule_from_binary(*bytes)->topology().atom_count(), 0u);
}

// Validity and the two legacy flags are set independently, which lets a test hand over
// combinations that contradict each other.
std::string write_error(const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
                        uint16_t validity, bool flag3 = false, bool flag4 = false) {
  const model::properties::MoleculeProperties properties;
  ArchiveWriteInput in{topology, coordinates, properties};
  in.validity = validity;
  in.legacy_flag_3 = flag3;
  in.legacy_flag_4 = flag4;
  auto r = write_archive2(in);
  return r ? "ok" : r.error().message();
}

TEST(Archive2Writer, RefusesWhatItCouldNotReadBack) {
  const Molecule m = parse("CCCCCC");
  model::CoordinateBlock short_rows;
  short_rows.conformers_2d.push_back({0, std::vector<model::Point2D>(5), {}});
  EXPECT_EQ(write_error(m.topology(), short_rows, 0),
            "invalid molecule state after unpickling: 2D conformer 0 has 5 coordinate rows, expected 6");
  // 256 is bit 8, which has no meaning here. 8 sets the bit for the first legacy flag while that
  // flag is false, and 24 (8 + 16) passes once both flags are true.
  EXPECT_EQ(write_error(m.topology(), {}, 256), "invalid archive: unknown native derived-validity bits");
  EXPECT_EQ(write_error(m.topology(), {}, 8), "invalid archive: native and legacy validity flags disagree");
  EXPECT_EQ(write_error(m.topology(), {}, 24, true, true), "ok");
  // Of the bond queries only "any bond" has a record.
  auto parts = parse("C~C").topology().clone().into_parts();
  // Swaps the "any bond" query that came from "~" for one that lists two orders, a form that
  // cannot be recorded.
  parts.bonds[0].rare_for_edit().query = model::query::BondQuery::leaf(
      model::query::BondPredicate::OrderIn{{model::BondOrder::Single, model::BondOrder::Double}});
  const auto other_query =
      model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  ASSERT_TRUE(other_query.has_value());
  EXPECT_EQ(write_error(*other_query, {}, 0),
            "invalid molecule state after unpickling: query state in concrete molecule archive");
}

// The row limit is judged from the counts, after the checks that come
// before it and before any record is built.
TEST(Archive2Writer, RefusesMoleculesPastTheRowLimit) {
  const auto topology = [](size_t atoms, size_t extra_bonds) {
    std::vector<model::Atom> a;
    for (size_t i = 0; i < atoms; ++i) a.push_back(model::Atom::new_(AtomId(i), 6));
    std::vector<model::Bond> b;
    // A chain, then bonds from the first atom to atoms further along.
    for (size_t i = 0; i + 1 < atoms; ++i) {
      b.push_back(model::Bond::new_(BondId(b.size()), AtomId(i), AtomId(i + 1), model::BondOrder::Single));
    }
    for (size_t i = 0; i < extra_bonds; ++i) {
      // Starts at atom 2 because the chain already joins atoms 0 and 1, and a second bond between
      // them would be a duplicate.
      b.push_back(model::Bond::new_(BondId(b.size()), AtomId(0), AtomId(i + 2), model::BondOrder::Single));
    }
    auto block = model::TopologyBlock::from_parts(std::move(a), std::move(b), {}, {});
    EXPECT_TRUE(block.has_value());
    return std::move(*block);
  };
  const std::string refused = "invalid archive: archive 2 row limit exceeded";
  // This has 1,000,001 atoms. The next call has 1,000,000 atoms, whose chain gives 999,999 bonds,
  // and two extra bonds bring it to 1,000,001.
  const auto many_atoms = topology(1'000'001, 0);
  EXPECT_EQ(write_error(many_atoms, {}, 0), refused);
  EXPECT_EQ(write_error(topology(1'000'000, 2), {}, 0), refused);
  model::CoordinateBlock short_rows;
  short_rows.conformers_2d.push_back({0, std::vector<model::Point2D>(5), {}});
  // The same oversized topology with a second fault: the reported message shows which check ran
  // first. Both the conformer rows and the validity bits are judged ahead of the row limit.
  EXPECT_EQ(
      write_error(many_atoms, short_rows, 0),
      "invalid molecule state after unpickling: 2D conformer 0 has 5 coordinate rows, expected 1000001");
  EXPECT_EQ(write_error(many_atoms, {}, 256), "invalid archive: unknown native derived-validity bits");
}

// A format-2 container around the given block payloads, each with its header
// fields.
struct Block {
  uint16_t kind;
  Bytes payload;
  // 1 marks the block as required and 0 as optional. An optional block of unknown kind is skipped,
  // an unknown required one is refused, and the known kinds must carry 1.
  uint8_t flags = 1;
  uint8_t codec = 3;
  uint16_t version = 1;
};

// Writes whatever it is given without checking, so that malformed containers can be built. After
// the magic, version and count, a block has a ten-byte header: kind and version in two bytes each,
// flags and codec in one each, and the length in four. An optional block of kind 7 with payload 01
// 02 becomes 07 00 01 00 00 03 02 00 00 00 01 02.
Bytes container(const std::vector<Block>& blocks, uint16_t minor = 0) {
  Bytes out(kFormat2Magic.begin(), kFormat2Magic.end());
  auto le = [&](uint64_t v, int w) {
    for (int i = 0; i < w; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  le(2, 2);
  le(minor, 2);
  le(blocks.size(), 2);
  for (const auto& b : blocks) {
    le(b.kind, 2);
    le(b.version, 2);
    out.push_back(b.flags);
    out.push_back(b.codec);
    le(b.payload.size(), 4);
    out.insert(out.end(), b.payload.begin(), b.payload.end());
  }
  return out;
}

// The block is always encoded in the wire form, whatever codec it names. Metadata naming another
// codec therefore still decodes and reaches the check that compares the name with the block.
Bytes wire_metadata(std::string_view codec = records::kWireCodec) {
  auto meta = records::Metadata::for_writer(kProducerVersion);
  meta.codec = std::string(codec);
  return records::encode_wire_block(meta);
}

// Three carbons in a row, 0-1-2, joined by single bonds. It is accepted as it stands, so an error
// in a test comes from that test's own edit.
records::MoleculeState three_atoms() {
  records::MoleculeState s;
  s.atoms.resize(3);
  for (auto& a : s.atoms) a.element = 6;
  s.bonds.resize(2);
  for (uint64_t i = 0; i < 2; ++i) {
    s.bonds[i].begin = i;
    s.bonds[i].end = i + 1;
    s.bonds[i].order = records::BondOrderRecord::Single;
  }
  return s;
}

std::string read_outcome(const Bytes& bytes) {
  auto r = operations::molecule_from_binary(bytes);
  return r ? "ok" : r.error().message();
}

// Wraps a state and its derived results in otherwise correct framing, so the answer depends on the
// contents of the records alone.
std::string state_outcome(records::MoleculeState s, records::DerivedState d = {}) {
  return read_outcome(container({{1, wire_metadata()},
                                 {2, records::MoleculeState::encode_block(s)},
                                 {3, records::encode_wire_block(d)}}));
}

TEST(Archive2Reader, BlockRules) {
  const Bytes meta = wire_metadata();
  const Bytes state = records::MoleculeState::encode_block(three_atoms());
  const Bytes derived = records::encode_wire_block(records::DerivedState{});
  struct Case {
    std::string label;
    Bytes bytes;
    std::string expected;
  };
  // The extra byte follows a complete metadata record, so the record decodes and the leftover is
  // what gets reported.
  Bytes extra_meta = meta;
  extra_meta.push_back(0xC0);
  // Several cases leave out required blocks and still expect another message: a duplicate, a wrong
  // flag, codec or version and leftover input are all reported before a missing block is.
  const std::vector<Case> cases = {
      {"any order, optional unknown block", container({{3, derived}, {7, {1, 2}, 0}, {2, state}, {1, meta}}), "ok"},
      {"minor 1", container({{1, meta}, {2, state}, {3, derived}}, 1), "unsupported archive version: 2.1"},
      {"duplicate optional block", container({{7, {}, 0}, {7, {}, 0}, {1, meta}}), "duplicate archive section: 7"},
      {"unknown required", container({{9, {}, 1}}), "unknown required archive section: 9"},
      {"flag absent", container({{1, meta, 0}}), "invalid archive: archive 2 required block flag absent"},
      {"codec mismatch", container({{1, meta}, {2, state, 1, 2}}), "invalid archive: archive 2 block codec mismatch"},
      {"codec 1", container({{1, meta, 1, 1}}), "invalid archive: archive 2 block codec mismatch"},
      {"block version", container({{2, state, 1, 3, 2}}), "unsupported archive section 2 version: 2"},
      {"metadata codec", container({{1, wire_metadata(records::kStorageCodec)}, {2, state}, {3, derived}}),
       "invalid archive: archive 2 metadata disagrees with block contract"},
      {"trailing input", container({{1, extra_meta}}), "invalid archive: archive 2 wire decode: Trailing input"},
      {"no metadata", container({{2, state}, {3, derived}}), "missing required archive section: 1"},
      {"no state", container({{1, meta}, {3, derived}}), "missing required archive section: 2"},
      {"no derived", container({{1, meta}, {2, state}}), "missing required archive section: 3"},
      {"other generation", Bytes{0x04, 0x00}, "unexpected end of data while reading pickle"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_outcome(c.bytes), c.expected) << c.label;
  Bytes huge = container({{1, meta}, {2, state}, {3, derived}});
  // Pads with zeros to one byte past the limit. The message shows that the size is judged before
  // the padding is looked at.
  huge.resize(kFormat2ByteLimit + 1);
  EXPECT_EQ(read_outcome(huge), "invalid archive: archive 2 byte limit exceeded");
}

TEST(Archive2Reader, StateRules) {
  struct Case {
    std::string label;
    std::function<void(records::MoleculeState&, records::DerivedState&)> edit;
    std::string expected;
  };
  // Used twice, or beside another property with the same key "k" but a different value. In both
  // cases the repeated key is what is refused, not the value.
  const records::Property dup{{'k'}, {int32_t{1}}, false};
  // The edits step just past a limit where there is one: element 119 after 118, bond end 3 with
  // atoms 0 to 2, two conformer rows or four valence rows for three atoms. An empty expected text
  // means the read has to fail but its message is not fixed.
  const std::vector<Case> cases = {
      {"element 118", [](auto& s, auto&) { s.atoms[0].element = 118; }, "ok"},
      {"element 119", [](auto& s, auto&) { s.atoms[0].element = 119; }, "invalid enum value: 119 for Element"},
      {"duplicate atom property", [&](auto& s, auto&) { s.atoms[1].props = {dup, {{'k'}, {true}, true}}; },
       "invalid archive: duplicate property key"},
      {"empty atom key", [](auto& s, auto&) { s.atoms[1].props = {{{}, {true}, false}}; },
       "invalid molecule state after unpickling: atom property key cannot be empty"},
      {"empty bond key", [](auto& s, auto&) { s.bonds[1].properties = {{{}, {true}, false}}; },
       "invalid molecule state after unpickling: bond property key cannot be empty"},
      {"duplicate molecule property", [&](auto& s, auto&) { s.props = {dup, dup}; },
       "invalid archive: duplicate molecule property"},
      {"both stereo forms",
       [](auto& s, auto&) {
         // The two atoms of a pair and the free list are alternative ways to store the same
         // references, so a bond that has both is ambiguous.
         s.bonds[0].stereo_atom_pair = std::array<uint64_t, 2>{0, 2};
         s.bonds[0].stereo_atom_list = std::vector<uint64_t>{2};
       },
       "invalid molecule state after unpickling: conflicting bond stereo reference representations"},
      {"bond endpoint", [](auto& s, auto&) { s.bonds[1].end = 3; }, ""},
      {"conformer rows", [](auto& s, auto&) { s.conformers_2d.push_back({0, {{0, 0}, {1, 1}}, {}}); },
       "data length mismatch: expected 3, got 2"},
      {"conformer keys",
       [](auto& s, auto&) { s.conformers_3d.push_back({0, std::vector<std::array<double, 3>>(3), true, {{{'a'}, {}}, {{'a'}, {}}}}); },
       "invalid archive: duplicate text property key"},
      {"stereo group atom twice",
       [](auto& s, auto&) { s.stereo_groups.push_back({std::nullopt, 0, records::StereoGroupKindRecord::Or, {1, 1}, {}}); },
       "Duplicate atom in StereoGroup"},
      {"sgroup role outside its bonds",
       [](auto& s, auto&) {
         // Bond 1 exists in the molecule, but the group holds bond 0 alone, and a role may name
         // just the group's own bonds.
         records::SGroup g;
         g.atoms = {0};
         g.bonds = {0};
         g.bond_roles = {{1, records::BondRoleRecord::Crossing}};
         s.substance_groups.push_back(g);
       },
       "invalid archive: invalid or duplicate SGroup role"},
      {"valence rows",
       [](auto&, auto& d) { d.valence = records::ValenceRecord{{4, 4, 4, 4}, {3, 2, 2, 3}}; },
       "invalid archive: valence cache row count differs from topology"},
      {"validity 0x100", [](auto&, auto& d) { d.validity = 0x100; },
       "invalid archive: invalid native derived-validity metadata"},
      {"ring extents",
       [](auto&, auto& d) {
         // The record claims four atoms where the topology has three.
         records::RingRecord r;
         r.initialized = true;
         r.atom_count = 4;
         d.ring_info = r;
       },
       "invalid archive: ring cache extents exceed topology"},
  };
  for (const auto& c : cases) {
    // A fresh state for each case keeps one edit from leaking into the next.
    auto s = three_atoms();
    records::DerivedState d;
    c.edit(s, d);
    const std::string got = state_outcome(std::move(s), std::move(d));
    if (c.expected.empty()) {
      EXPECT_NE(got, "ok") << c.label;
    } else {
      EXPECT_EQ(got, c.expected) << c.label;
    }
  }
}

TEST(Archive2Reader, StoredZeroIsotopeAndComputedOrder) {
  auto s = three_atoms();
  // A stored isotope of 0 is read as no isotope at all, while 13 comes through unchanged.
  s.atoms[0].isotope = 0;
  s.atoms[1].isotope = 13;
  // "b" is marked as computed, so reading adds the "__computedProps" entry ahead of the
  // properties. The two then keep their stored order, b before a, and are not sorted by key.
  s.props = {{{'b'}, {int32_t{1}}, true}, {{'a'}, {int32_t{2}}, false}};
  const Bytes bytes = container({{1, wire_metadata()},
                                 {2, records::MoleculeState::encode_block(s)},
                                 {3, records::encode_wire_block(records::DerivedState{})}});
  auto m = operations::molecule_from_binary(bytes);
  ASSERT_TRUE(m.has_value()) << m.error().message();
  EXPECT_FALSE(m->topology().atoms()[0].properties.rare().isotope.has_value());
  EXPECT_EQ(m->topology().atoms()[1].properties.rare().isotope, 13);
  std::vector<std::string> keys;
  for (const auto& e : m->properties().props.entries()) keys.emplace_back(e.key.view());
  EXPECT_EQ(keys, (std::vector<std::string>{"__computedProps", "b", "a"}));
}

TEST(Archive2Reader, TruncatedAndCorruptedArchivesFail) {
  const Molecule m = decorated(parse("C[C@H](O)c1ccccc1 |o1:1|").with_assigned_ring_families_with_params({}).value());
  const auto bytes = operations::molecule_to_binary(m).value();
  // Covers every proper prefix, down to no bytes at all. None may pass as a shorter valid archive.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(operations::molecule_from_binary(std::span(bytes.data(), n)).has_value()) << n;
  }
  // Every single-byte change either fails or reads a molecule; none crashes.
  for (size_t i = 14; i < bytes.size(); ++i) {
    Bytes changed = bytes;
    changed[i] ^= 0x5A;
    (void)operations::molecule_from_binary(changed);
  }
}

template <class T>
std::string outcome(const ArchiveResult<T>& r) {
  return r ? "ok" : r.error().message();
}

TEST(RingRecordRestore, BoundsAndDecomposition) {
  records::RingRecord r;
  r.initialized = true;
  r.atom_count = 12;
  // A record for 12 atoms is too large for 10 but is accepted for 14, so the extent may be smaller
  // than the topology.
  EXPECT_EQ(outcome(ring_info_from_record(r, 10, {})), "invalid archive: ring cache extents exceed topology");
  EXPECT_EQ(outcome(ring_info_from_record(r, 14, {})), "ok");
  // The added rings are all empty; their number alone, one past kMaxElements, is enough to be
  // refused.
  r.atom_rings.resize(kMaxElements + 1);
  EXPECT_EQ(outcome(ring_info_from_record(r, 14, {})), "invalid archive: archive 2 row limit exceeded");

  records::RdlRecord d;
  d.graph.node_count = 1;
  // One node for zero atoms is not refused for its extent, while two nodes are. The check leaves
  // open whether that record fails for some other reason.
  EXPECT_NE(outcome(decomposition_from_record(d, 0)),
            "invalid molecule state after unpickling: RDL graph extent exceeds topology");
  d.graph.node_count = 2;
  EXPECT_EQ(outcome(decomposition_from_record(d, 0)),
            "invalid molecule state after unpickling: RDL graph extent exceeds topology");
  // Three families of nodes against four of edges. The extent is now fine, with two nodes for two
  // atoms, so the table lengths are what gets judged.
  d.urf_nodes.resize(3);
  d.urf_edges.resize(4);
  EXPECT_EQ(outcome(decomposition_from_record(d, 2)),
            "invalid molecule state after unpickling: RDL family table length mismatch");
  d.urf_edges.resize(3);
  // With the table lengths equal again, the edge listed twice is the next fault to be found.
  d.graph.edges = {{0, 1}, {0, 1}};
  EXPECT_EQ(outcome(decomposition_from_record(d, 2)),
            "invalid molecule state after unpickling: duplicate edge between 0 and 1");
}

// A decomposition is archived only for ring systems small enough that its
// tables (each system's size squared) stay within the molecule's own size;
// without it the slot reads back with the same rings and families.
TEST(Archive2Writer, LargeRingSystemsLeaveTheirDecompositionOut) {
  // One size on each side of the limit: a ring of 20 keeps its decomposition, a ring of 400 loses
  // it.
  for (const size_t n : {size_t{20}, size_t{400}}) {
    const model::TopologyBlock m = ::brevantis::testing::cycle(n);
    rings::RingInfo info = rings::RingInfo::new_(rings::RingFindType::Other, m.atom_count(), m.bond_count());
    ASSERT_TRUE(rings::find_ring_families(rings::RingGraphView::of_topology(m), info, true, false));
    const model::CoordinateBlock coordinates;
    const model::properties::MoleculeProperties properties;
    ArchiveWriteInput in{m, coordinates, properties};
    in.ring_info_a = &info;
    const auto bytes = write_archive2(in);
    ASSERT_TRUE(bytes) << bytes.error().message();
    // Reads the archive state itself rather than a molecule, which gives direct access to the ring
    // slot and its decomposition.
    const auto state = read_archive2(*bytes);
    ASSERT_TRUE(state) << state.error().message();
    const auto& back = state->derived.ring_info_a;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->decomposition != nullptr, n == 20) << n;
    EXPECT_TRUE(std::ranges::equal(back->atom_ring_families[0], info.atom_ring_families[0])) << n;
    EXPECT_TRUE(std::ranges::equal(back->atom_rings[0], info.atom_rings[0])) << n;
    if (n > 20) {
      // For 400 atoms the bound is 40,000 bytes. A table of 400 x 400 has 160,000 entries, so one
      // that was written after all would break it even at a byte an entry.
      EXPECT_LT(bytes->size(), 100 * n);
    }
  }
}

// A long cycle's decomposition keeps the directed paths of its family's
// root alone; its record still holds every root's, as the full search gives
// them, and reads back to the same decomposition.
TEST(RingRecordRestore, LongCycleDecompositionRoundTrips) {
  // Tied to the constant, so the ring stays past the long-cycle threshold if that value is
  // changed.
  const size_t n = ringdecomposer::kLongCycle + 15;
  const model::TopologyBlock m = ::brevantis::testing::cycle(n);
  rings::RingInfo info = rings::RingInfo::new_(rings::RingFindType::Other, m.atom_count(), m.bond_count());
  ASSERT_TRUE(rings::find_ring_families(rings::RingGraphView::of_topology(m), info, true, false));
  const ringdecomposer::RingComponent& c = info.decomposition->components.at(0);
  ringdecomposer::ComponentOrder order;
  order.assign(c.graph());
  // Runs the full search on the same graph to get the paths from every root, as a reference for
  // what the record must hold.
  const ringdecomposer::DirectedPaths full =
      ringdecomposer::cycle_family_prototypes(c.graph(), order).directed_paths;
  const records::RingRecord r = records::RingRecord::from_ring_info(info, m.bonds());
  const auto& stored = r.decomposition.value().components.at(0).directed_paths;
  ASSERT_EQ(stored.size(), n);
  // Compares all n x n lists, since the record has to supply the roots that the kept decomposition
  // does not store.
  for (size_t root = 0; root < n; ++root) {
    for (size_t v = 0; v < n; ++v) {
      const auto want = full.list(root, v);
      ASSERT_TRUE(std::ranges::equal(stored[root][v], want)) << root << " " << v;
    }
  }
  auto back = ring_info_from_record(r, m.atom_count(), m.bonds());
  ASSERT_TRUE(back) << outcome(back);
  // Compares the decompositions behind the pointers, as the one read back is a separate object.
  EXPECT_EQ(*back->decomposition, *info.decomposition);
}

// A kept decomposition reads its graph from the molecule and its families
// from the ring record: a stored one is taken only where it is the
// molecule's own graph (dative bonds included where the families took them
// in) with the record's family bonds as its family edges.
TEST(RingRecordRestore, DecompositionMustBeOfTheMoleculesOwnGraph) {
  // The first two molecules both have six atoms and six bonds: a ring of six, and a triangle with
  // a tail of three. Counts cannot tell them apart, so the bonds themselves must be compared. The
  // third is a ring of four closed by a dative bond, with one atom attached.
  const model::TopologyBlock ring = ::brevantis::testing::cycle(6);
  const model::TopologyBlock other =
      ::brevantis::testing::molecule(6, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}});
  const model::TopologyBlock dative =
      ::brevantis::testing::molecule(5, {{0, 1}, {1, 2}, {2, 3}, {3, 0, model::BondOrder::Dative}, {3, 4}});
  const auto record_of = [](const model::TopologyBlock& m, bool include_dative) {
    rings::RingInfo info = rings::RingInfo::new_(rings::RingFindType::Other, m.atom_count(), m.bond_count());
    EXPECT_TRUE(rings::find_ring_families(rings::RingGraphView::of_topology(m), info, true, include_dative));
    return std::pair(records::RingRecord::from_ring_info(info, m.bonds()), info);
  };
  const auto [own, own_info] = record_of(ring, false);
  records::RingRecord other_edges = own;
  // Index 1 is a real edge of the six-ring, so a range check would accept it. The list just stops
  // matching the bonds that the ring record gives for the family.
  other_edges.decomposition.value().urf_edges.at(0).at(0) = 1;
  const auto [with_dative, dative_info] = record_of(dative, true);
  // Asks for dative bonds in a ring that has none. The graph is the same either way, so the record
  // has to be accepted.
  const auto [asked_dative, asked_info] = record_of(ring, true);
  const std::string refused =
      "invalid molecule state after unpickling: persisted RDL state does not match ring-family results";
  // The references and pointers refer to the locals above, which outlive the loop. same_as is null
  // for the cases that must be refused.
  const struct {
    const char* name;
    const records::RingRecord& record;
    const model::TopologyBlock& molecule;
    const rings::RingInfo* same_as;
    std::string outcome;
  } cases[] = {
      {"its own molecule", own, ring, &own_info, "ok"},
      {"another graph of as many atoms and bonds", own, other, nullptr, refused},
      {"family edges other than the family bonds", other_edges, ring, nullptr, refused},
      {"families through a dative bond", with_dative, dative, &dative_info, "ok"},
      {"dative bonds asked for where there are none", asked_dative, ring, &asked_info, "ok"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.record.decomposition) << c.name;
    const auto back = ring_info_from_record(c.record, c.molecule.atom_count(), c.molecule.bonds());
    EXPECT_EQ(outcome(back), c.outcome) << c.name;
    if (!back || c.same_as == nullptr) continue;
    ASSERT_TRUE(back->decomposition) << c.name;
    EXPECT_EQ(*back->decomposition, *c.same_as->decomposition) << c.name;
    // Turning the restored ring results into a record again must reproduce the input, so nothing
    // was lost or filled in differently on the way.
    EXPECT_TRUE(records::RingRecord::from_ring_info(*back, c.molecule.bonds()) == c.record) << c.name;
  }
}

// A family index past 32 bits is refused, not wrapped onto a node or edge of
// the graph.
TEST(RingRecordRestore, RefusesFamilyIndicesPastThirtyTwoBits) {
  const model::TopologyBlock m = ::brevantis::testing::cycle(6);
  rings::RingInfo info = rings::RingInfo::new_(rings::RingFindType::Other, m.atom_count(), m.bond_count());
  ASSERT_TRUE(rings::find_ring_families(rings::RingGraphView::of_topology(m), info, true, false));
  const records::RingRecord r = records::RingRecord::from_ring_info(info, m.bonds());
  // The unedited record must pass first, so the refusals below can be put down to the changed
  // index.
  ASSERT_EQ(outcome(decomposition_from_record(r.decomposition.value(), m.atom_count())), "ok");
  for (const bool nodes : {true, false}) {
    records::RdlRecord d = r.decomposition.value();
    std::vector<uint64_t>& row = nodes ? d.urf_nodes.at(0) : d.urf_edges.at(0);
    // Adding 2^32 leaves the low 32 bits as they were: index 0 becomes 4294967296, which cut to 32
    // bits would be 0 again and look valid. The loop tries this once on a node index and once on
    // an edge index, each time on a fresh copy of the record.
    row.at(0) += uint64_t{1} << 32;
    EXPECT_EQ(outcome(decomposition_from_record(d, m.atom_count())),
              "invalid molecule state after unpickling: RDL family index out of range")
        << nodes;
  }
}

}  // namespace
}  // namespace brevantis::archive
