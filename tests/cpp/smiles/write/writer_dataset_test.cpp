#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "model/properties/property_errors.hpp"
#include "rings/ring_families.hpp"
#include "rings/rings_sssr.hpp"
#include "smiles/cx/write.hpp"
#include "smiles/write/writer_helpers.hpp"
#include "valence/valence.hpp"
#include "writer_fixtures.hpp"

namespace brevantis::smiles {
namespace {

// Every molecule of a real collection is written or fails with an error
// value, and its canonical text does not depend on the order its atoms and
// bonds are stored in; written text parses again.
void write_every_molecule(const std::string& file, size_t stride) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
  ASSERT_TRUE(in) << file;
  SmilesParser parser;
  SmilesParseParams params;
  params.allow_cxsmiles = false;
  params.parse_name = false;
  std::mt19937 rng(7);
  std::string line;
  size_t index = 0;
  size_t written = 0;
  while (std::getline(in, line)) {
    if (index++ % stride != 0) continue;
    auto parsed = parser.parse(line.substr(0, line.find_first_of(" \t")), params, false);
    if (!parsed) continue;
    const model::TopologyBlock& t = parsed->topology;
    auto out = writer::write_detached_smiles(DetachedMoleculeView{t}, {}, false);
    if (!out) {
      EXPECT_FALSE(out.error().message().empty()) << line;
      continue;
    }
    ++written;
    EXPECT_EQ(testing::write(testing::shuffled(t, rng)), out->smiles) << line;
    EXPECT_TRUE(parser.parse(out->smiles, params, false)) << line << " -> " << out->smiles;
  }
  EXPECT_GT(written, 500u) << file;
}

// A writer handed the molecule's own valence table writes what it writes
// when it computes the table itself, in every form.
void write_with_given_valences(const std::string& file, size_t stride) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
  ASSERT_TRUE(in) << file;
  SmilesParser parser;
  SmilesParseParams params;
  params.allow_cxsmiles = false;
  params.parse_name = false;
  SmilesWriteParams kekule;
  kekule.kekule = true;
  SmilesWriteParams explicit_all;
  explicit_all.all_bonds_explicit = true;
  explicit_all.all_hydrogens_explicit = true;
  SmilesWriteParams non_isomeric;
  non_isomeric.isomeric_smiles = false;
  const SmilesWriteParams forms[] = {{}, testing::non_canonical(), kekule, explicit_all, non_isomeric};
  std::string line;
  size_t index = 0;
  size_t compared = 0;
  while (std::getline(in, line)) {
    if (index++ % stride != 0) continue;
    auto parsed = parser.parse(line.substr(0, line.find_first_of(" \t")), params, false);
    if (!parsed) continue;
    const model::TopologyBlock& t = parsed->topology;
    auto valences = valence::update_property_cache(valence::TopologyRef(t), true);
    if (!valences) continue;
    for (const SmilesWriteParams& form : forms) {
      auto computed = writer::write_detached_smiles(DetachedMoleculeView{t}, form, false);
      auto given =
          writer::write_detached_smiles(DetachedMoleculeView{t, nullptr, nullptr, &*valences}, form, false);
      ASSERT_EQ(computed.has_value(), given.has_value()) << line;
      if (computed) {
        EXPECT_EQ(computed->smiles, given->smiles) << line;
      }
    }
    ++compared;
  }
  EXPECT_GT(compared, 500u) << file;
}

// A writer handed the molecule's smallest rings, as a molecule read with
// defaults holds them, writes what it writes when it searches the rings
// itself, in every form, random texts included.
void write_with_given_smallest_rings(const std::string& file, size_t stride) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
  ASSERT_TRUE(in) << file;
  SmilesParser parser;
  SmilesParseParams params;
  params.allow_cxsmiles = false;
  params.parse_name = false;
  SmilesWriteParams kekule;
  kekule.kekule = true;
  SmilesWriteParams non_isomeric;
  non_isomeric.isomeric_smiles = false;
  const SmilesWriteParams forms[] = {{}, testing::non_canonical(), kekule, non_isomeric};
  std::string line;
  size_t index = 0;
  size_t compared = 0;
  while (std::getline(in, line)) {
    if (index++ % stride != 0) continue;
    auto parsed = parser.parse(line.substr(0, line.find_first_of(" \t")), params, false);
    if (!parsed) continue;
    const model::TopologyBlock& t = parsed->topology;
    const auto graph = rings::RingGraphView::of_topology(t);
    rings::RingInfo families = rings::RingInfo::new_(rings::RingFindType::Other, t.atom_count(), t.bond_count());
    rings::RingInfo smallest;
    if (!rings::find_ring_families(graph, families, false, false) ||
        !rings::assign_sssr_from_families(graph, families, smallest)) {
      continue;
    }
    const DetachedMoleculeView searched{t, &parsed->properties};
    const DetachedMoleculeView given{t, &parsed->properties, &smallest};
    for (const SmilesWriteParams& form : forms) {
      auto computed = writer::write_detached_smiles(searched, form, false);
      auto from_record = writer::write_detached_smiles(given, form, false);
      ASSERT_EQ(computed.has_value(), from_record.has_value()) << line;
      if (computed) {
        EXPECT_EQ(computed->smiles, from_record->smiles) << line;
      }
    }
    auto random = to_random_smiles_with_params(searched, 3, 11, {});
    auto random_given = to_random_smiles_with_params(given, 3, 11, {});
    ASSERT_EQ(random.has_value(), random_given.has_value()) << line;
    if (random) {
      EXPECT_EQ(*random, *random_given) << line;
    }
    ++compared;
  }
  EXPECT_GT(compared, 500u) << file;
}

TEST(SmilesWriterCollections, GivenSmallestRingsWriteTheSame) {
  write_with_given_smallest_rings("muv.smi", 37);
  write_with_given_smallest_rings("hiv.smi", 17);
}

// Where the ring record's count of smallest rings tells that the molecule
// is connected, the writer takes every atom as one fragment without
// searching; a record that misses a ring of a caged fragment while still
// covering every ring bond makes the count say so of a molecule of two
// fragments, and the writer still writes what it writes without the record,
// also where the stereo step splits the molecule before the walk.
TEST(SmilesWriterCollections, RingCountThatMissesARingWritesTheSearchedFragments) {
  const char* texts[] = {"C12C3C4C1C5C2C3C45.C", "[Na+].C12C3C4C1C5C2C3C45", "OC12C3C4C1C5C2C3C45N.OCC",
                         "F/C=C/C12C3C4C1C5C2C3C45.C/C=C\\C", "C[C@H](O)C12C3C4C1C5C2C3C45.N[C@@H](C)F"};
  SmilesParser parser;
  for (const char* text : texts) {
    auto parsed = parser.parse(text, SmilesParseParams{}, false);
    ASSERT_TRUE(parsed) << text;
    const model::TopologyBlock& t = parsed->topology;
    const auto graph = rings::RingGraphView::of_topology(t);
    rings::RingInfo families = rings::RingInfo::new_(rings::RingFindType::Other, t.atom_count(), t.bond_count());
    rings::RingInfo smallest;
    ASSERT_TRUE(rings::find_ring_families(graph, families, false, false) &&
                rings::assign_sssr_from_families(graph, families, smallest))
        << text;
    const rings::IndexTable atom_rings = smallest.atom_rings.to_table();
    const rings::IndexTable bond_rings = smallest.bond_rings.to_table();
    // A ring each of whose bonds lies on another ring too.
    std::optional<size_t> dropped;
    for (size_t r = 0; r < bond_rings.size() && !dropped; ++r) {
      bool covered = true;
      for (size_t b : bond_rings[r]) covered &= smallest.num_bond_rings(b) > 1;
      if (covered) dropped = r;
    }
    ASSERT_TRUE(dropped) << text;
    rings::RingInfo missing = rings::RingInfo::new_(rings::RingFindType::Sssr, t.atom_count(), t.bond_count());
    for (size_t r = 0; r < atom_rings.size(); ++r) {
      if (r == *dropped) continue;
      ASSERT_TRUE(missing.add_ring(atom_rings[r], bond_rings[r])) << text;
    }
    ASSERT_TRUE(writer::ring_record_says_connected(&missing, t.atom_count(), t.bond_count())) << text;
    ASSERT_FALSE(writer::ring_record_says_connected(&smallest, t.atom_count(), t.bond_count())) << text;

    const DetachedMoleculeView searched{t, &parsed->properties};
    const DetachedMoleculeView given{t, &parsed->properties, &missing};
    for (const SmilesWriteParams& form : {SmilesWriteParams{}, testing::non_canonical()}) {
      auto computed = writer::write_detached_smiles(searched, form, false);
      auto from_record = writer::write_detached_smiles(given, form, false);
      ASSERT_TRUE(computed && from_record) << text;
      EXPECT_EQ(from_record->smiles, computed->smiles) << text;
      EXPECT_EQ(from_record->atom_output_order, computed->atom_output_order) << text;
      auto text_only = writer::write_detached_text(given, form);
      ASSERT_TRUE(text_only) << text;
      EXPECT_EQ(*text_only, computed->smiles) << text;
    }
    auto random = to_random_smiles_with_params(searched, 3, 11, {});
    auto random_given = to_random_smiles_with_params(given, 3, 11, {});
    ASSERT_TRUE(random && random_given) << text;
    EXPECT_EQ(*random_given, *random) << text;
  }
}

TEST(SmilesWriterCollections, GivenValenceTableWritesTheSame) {
  write_with_given_valences("muv.smi", 37);
  write_with_given_valences("hiv.smi", 17);
}

// A writer handed the ring families writes what it writes when it searches
// the rings itself, also where the extension block turns dative bonds into
// single ones that the families never saw as edges.
TEST(SmilesWriterCollections, GivenRingFamiliesWriteTheSame) {
  const char* texts[] = {
      "C1C[N+]23CCC[N+]4(CC[S-]5->[Fe+2]24(<-[S-]2CC[N+]46CCC[N+]7(CCC4)CC[SH+][Fe+2]<-5<-276)[SH+]CC3)C1",
      "C1CN->2CCN->[Cu]2<-1",
      "c1ccc2ccccc2c1",
      "C12C3C4C1C5C2C3C45",
  };
  SmilesParser parser;
  const model::CoordinateBlock no_coordinates;
  for (const char* text : texts) {
    auto parsed = parser.parse(text, SmilesParseParams{}, false);
    ASSERT_TRUE(parsed) << text;
    const model::TopologyBlock& t = parsed->topology;
    auto families = rings::ring_info_with_families(t, false);
    ASSERT_TRUE(families) << text;
    const DetachedMoleculeView searched{t, &parsed->properties};
    const DetachedMoleculeView given{t, &parsed->properties, &*families};
    auto plain = writer::write_detached_smiles(searched, {}, false);
    auto plain_given = writer::write_detached_smiles(given, {}, false);
    ASSERT_TRUE(plain && plain_given) << text;
    EXPECT_EQ(plain_given->smiles, plain->smiles) << text;
    auto cx = to_cx_smiles_with_params(searched, no_coordinates, {});
    auto cx_given = to_cx_smiles_with_params(given, no_coordinates, {});
    ASSERT_TRUE(cx && cx_given) << text;
    EXPECT_EQ(*cx_given, *cx) << text;
  }
}

TEST(SmilesWriterCollections, DrugLikeScreeningSet) { write_every_molecule("muv.smi", 29); }
TEST(SmilesWriterCollections, InorganicAndOrganometallicSet) { write_every_molecule("hiv.smi", 13); }

}  // namespace
}  // namespace brevantis::smiles
