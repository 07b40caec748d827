#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "../mol_fixtures.hpp"
#include "diagnostics/debug.hpp"
#include "formats/mol_finalize/finalize.hpp"
#include "formats/mol_read/mol_block.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "hydrogens/hydrogens_add.hpp"
#include "model/properties/property_errors.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "rings/ring_families.hpp"
#include "sanitize/cleanup.hpp"
#include "smiles/read/finalize_stereo.hpp"
#include "smiles/read/parse_params.hpp"
#include "stereo/double_stereo/double_stereo.hpp"
#include "valence/valence.hpp"

namespace brevantis::formats {
namespace {

std::string debug_text(const rings::RingInfo& info) {
  std::string text;
  DebugWriter w(text, false);
  debug_fmt(w, info);
  return text;
}

// The atoms on a circle: a drawing the writer accepts, with no layout run.
model::CoordinateBlock circle_layout(size_t atom_count) {
  model::Conformer2D circle;
  for (size_t i = 0; i < atom_count; ++i) {
    const double angle = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(atom_count);
    circle.coords.push_back({5.0 * std::cos(angle), 5.0 * std::sin(angle)});
  }
  model::CoordinateBlock layout;
  layout.conformers_2d.push_back(std::move(circle));
  return layout;
}

// The molecules of `lines` (a SMILES text first on each) written by the
// writer, with every hydrogen drawn as an atom on every other one, so that
// the readers' hydrogen removal has work to do.
std::vector<std::string> blocks_of_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> blocks;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    auto mol = operations::Molecule::from_smiles_with_params(line.substr(0, line.find_first_of(" \t")),
                                                             smiles::SmilesParseParams{});
    if (!mol) continue;
    model::TopologyBlock topology = mol->topology().clone();
    model::CoordinateBlock coordinates;
    if (n % 2 == 0) {
      auto added = hydrogens::add_hs_checked(std::move(topology), std::move(coordinates), mol->properties(),
                                             hydrogens::AddHsParams{});
      if (!added) continue;
      topology = std::move(added->topology);
    }
    coordinates = circle_layout(topology.atom_count());
    auto block =
        mol_write::write_mol_block({&topology, &coordinates, &mol->properties(), nullptr, nullptr, false},
                                   mol_write::MolBlockWriteParams{});
    EXPECT_TRUE(block.has_value()) << line << ": " << block.error().message();
    if (block) blocks.push_back(std::move(*block));
  }
  return blocks;
}

// The first `count` molecules of one of the collections, as above.
std::vector<std::string> blocks_of_real_molecules(const char* file, size_t count) {
  std::ifstream in(std::string(BREVANTIS_TEST_DATA) + "/" + file);
  EXPECT_TRUE(in) << file;
  std::vector<std::string> lines;
  for (std::string line; lines.size() < count && std::getline(in, line);) lines.push_back(std::move(line));
  return blocks_of_lines(lines);
}

std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> read_with(
    const std::string& text, const mol_finalize::MolPostOptions& options) {
  bool saw = false;
  mol_read::MolLineCursor cursor;
  auto parsed = mol_read::parse_mol_block(text, true, saw, cursor);
  if (!parsed) return std::unexpected(std::move(parsed).error());
  return mol_finalize::finalize_mol_block(std::move(*parsed), saw, mol_read::SdfCoordinateMode::Preserve,
                                          options);
}

std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> read_with_defaults(const std::string& text) {
  return read_with(text, mol_finalize::MolPostOptions{});
}

// The record keeps the rings and valences the hydrogen removal's
// sanitization found instead of finding them again; they are what fresh
// perception and a strict valence pass find on the finished molecule.
TEST(MolReadChemistry, RingsAndValencesKeptFromHydrogenRemovalAreThoseOfTheFinishedMolecule) {
  size_t compared = 0;
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    for (const std::string& block : blocks_of_real_molecules(file, 600)) {
      auto record = read_with_defaults(block);
      if (!record || record->query_graph) continue;
      ASSERT_TRUE(record->ring_info.has_value()) << block;
      auto fresh = rings::ring_info_with_families(record->block.topology, false);
      ASSERT_TRUE(fresh.has_value()) << block;
      EXPECT_EQ(debug_text(*record->ring_info), debug_text(*fresh)) << block;
      ASSERT_TRUE(record->valence_cache.has_value()) << block;
      auto valences = valence::update_property_cache(record->block.topology, true);
      ASSERT_TRUE(valences.has_value()) << block;
      EXPECT_TRUE(*record->valence_cache == *valences) << block;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000u);
}

// A Kekulé block's rings turn aromatic, so most atoms change between the
// valences computed first and the final strict table, some keeping their
// counts and some not. Every atom's values are those a full strict pass
// gives, over rings with charged and hetero atoms, hydrogen-bearing
// nitrogen and phosphorus, boron, fused rings and exocyclic double bonds.
TEST(MolReadChemistry, StrictValencesOfAromaticRingsReadInKekuleFormAreThoseOfAFullPass) {
  const std::vector<std::string> rings = {
      "c1cc[nH]c1",
      "c1cc[nH+]cc1",
      "C[n+]1ccccc1",
      "[O-][n+]1ccccc1",
      "c1ccsc1",
      "c1cc[se]c1",
      "c1cc[pH]c1",
      "c1ccoc1",
      "c1ccc2ccccc2c1",
      "c1ccc2cc3ccccc3cc2c1",
      "O=c1cccc[nH]1",
      "O=c1ccoc2ccccc12",
      "c1ncc[nH]1",
      "c1nn[nH]n1",
      "c1ccc2[nH]ccc2c1",
      "c1ncc2nc[nH]c2n1",
      "[cH-]1cccc1",
      "[cH+]1cccccc1",
      "c1cc[b-]cc1",
      "Cc1cc[bH-]cc1",
      "B1C=CC=C1",
      "c1cc[n-]c1",
      "C[n+]1cc[nH]c1",
      "c1ccc2ccccc2[n+]1[O-]",
      "O=C1C=CC(=O)C=C1",
      "C=C1C=CC=C1",
      "c1ccc-2c(c1)-c1ccccc-21",
      "[CH]1C=Cc2ccccc21",
      "O=S1(=O)C=CC=C1",
      "c1ccs(=O)c1",
      "Oc1ccc(N)cc1[N+](=O)[O-]",
  };
  const std::vector<std::string> blocks = blocks_of_lines(rings);
  EXPECT_EQ(blocks.size(), rings.size());
  size_t compared = 0;
  for (const std::string& block : blocks) {
    auto record = read_with_defaults(block);
    if (!record || record->query_graph) continue;
    ASSERT_TRUE(record->valence_cache.has_value()) << block;
    auto valences = valence::update_property_cache(record->block.topology, true);
    ASSERT_TRUE(valences.has_value()) << block;
    EXPECT_EQ(record->valence_cache->explicit_valence, valences->explicit_valence) << block;
    EXPECT_EQ(record->valence_cache->implicit_hydrogens, valences->implicit_hydrogens) << block;
    ++compared;
  }
  EXPECT_EQ(compared, blocks.size());
}

// Bonds of one type share the store holding their type texts; writing to
// one bond's store leaves the others as they were.
TEST(MolReadChemistry, BondTypeTextsAreEachBondsOwn) {
  auto record = read_with_defaults(
      "title\n  test      2D\n\n"
      "  3  2  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    2.0000    0.0000    0.0000 O   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "  1  2  1  0\n"
      "  2  3  1  0\n"
      "M  END\n");
  ASSERT_TRUE(record.has_value()) << record.error().message();
  auto parts = record->block.topology.clone().into_parts();
  ASSERT_EQ(parts.bonds.size(), 2u);
  ASSERT_TRUE(parts.bonds[0].properties.insert("note", model::properties::PropertyValue::from_str("x")));
  ASSERT_TRUE(
      parts.bonds[1].properties.insert("_MolFileBondType", model::properties::PropertyValue::from_str("2")));
  for (size_t b = 0; b < 2; ++b) {
    const auto* type = parts.bonds[b].properties.get("_MolFileBondType");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ((*type->as_string())->view(), b == 0 ? "1" : "2");
  }
  EXPECT_EQ(parts.bonds[0].properties.size(), 2u);
  EXPECT_EQ(parts.bonds[1].properties.size(), 1u);
  auto again = read_with_defaults(
      "title\n  test      2D\n\n"
      "  2  1  0  0  0  0  0  0  0  0999 V2000\n"
      "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "    1.0000    0.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
      "  1  2  1  0\n"
      "M  END\n");
  ASSERT_TRUE(again.has_value());
  const auto& store = again->block.topology.bonds()[0].properties;
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ((*store.get("_MolFileBondType")->as_string())->view(), "1");
}

// The reader skips double-bond detection when no bond may carry double-bond
// stereo; what it reads is what the detection run directly gives, and the
// drawn molecules hold both kinds: some the detection changes nothing on,
// some it has work on. Among the latter are molecules whose first bond that
// may carry it before the rings are known lies in a small ring, ahead of the
// one that does (the reader looks for that one from the first on).
TEST(MolReadChemistry, DoubleBondDetectionIsSkippedOnlyWhereItChangesNothing) {
  namespace double_stereo = stereo::double_stereo;
  size_t skipped = 0;
  size_t detected = 0;
  size_t found_past_a_ring_bond = 0;
  for (const std::string& block : blocks_of_real_molecules("muv.smi", 400)) {
    bool saw = false;
    mol_read::MolLineCursor cursor;
    auto parsed = mol_read::parse_mol_block(block, true, saw, cursor);
    ASSERT_TRUE(parsed.has_value()) << block;
    auto cleared = double_stereo::clear_single_bond_dir_flags(parsed->topology.clone(), false);
    ASSERT_TRUE(cleared.has_value()) << block;
    const model::TopologyBlock topology = std::move(*cleared);
    auto rings = rings::ring_info_with_families(topology, false);
    ASSERT_TRUE(rings.has_value()) << block;
    ASSERT_EQ(parsed->coordinates.conformers_2d.size(), 1u) << block;
    const model::Conformer3D drawing =
        smiles::finalize_stereo::lift_2d_coordinates(parsed->coordinates.conformers_2d.front());
    auto direct = double_stereo::detect_bond_stereochemistry(topology.clone(), *rings, &drawing);
    ASSERT_TRUE(direct.has_value()) << block;

    // Without sanitization the reader's chemistry ends with the detection.
    auto record =
        mol_finalize::finalize_mol_block(std::move(*parsed), saw, mol_read::SdfCoordinateMode::Preserve,
                                         mol_finalize::MolPostOptions{false, false, false});
    ASSERT_TRUE(record.has_value()) << block;
    const model::TopologyBlock& read = record->block.topology;
    EXPECT_EQ(record->block.properties.props.contains(smiles::kNeedsDetectBondStereoKey),
              direct->stereo_any_set)
        << block;
    ASSERT_EQ(read.bond_count(), direct->topology.bond_count()) << block;
    for (size_t b = 0; b < read.bond_count(); ++b) {
      EXPECT_EQ(read.bonds()[b].stereo, direct->topology.bonds()[b].stereo) << block;
      EXPECT_EQ(read.bonds()[b].direction, direct->topology.bonds()[b].direction) << block;
    }

    const auto candidate_from = [&](const rings::RingInfo* known) {
      return std::ranges::find_if(topology.bonds(), [&](const model::Bond& b) {
        return double_stereo::may_carry_double_stereo(topology, b, known);
      });
    };
    const auto candidate = candidate_from(&*rings);
    if (candidate != topology.bonds().end()) {
      ++detected;
      if (candidate_from(nullptr) < candidate) ++found_past_a_ring_bond;
      continue;
    }
    ++skipped;
    EXPECT_FALSE(direct->stereo_any_set) << block;
    for (size_t b = 0; b < topology.bond_count(); ++b) {
      EXPECT_EQ(direct->topology.bonds()[b].stereo, topology.bonds()[b].stereo) << block;
      EXPECT_EQ(direct->topology.bonds()[b].direction, topology.bonds()[b].direction) << block;
    }
  }
  EXPECT_GT(skipped, 100u);
  EXPECT_GT(detected, 10u);
  EXPECT_GT(found_past_a_ring_bond, 0u);
}

// The explicit valences a record keeps are those of the topology as the
// chemistry receives it, whether they are computed then or handed over by
// the steps that compute them anyway (the removal then knows there is no
// hydrogen and does not look for one): every record reads the same either
// way, a clean-up that rewrites the drawing included.
TEST(MolReadChemistry, ExplicitValencesHandedOverAreThoseComputedFirst) {
  using testing::mol_block;
  // A neutral five-valent nitrogen, which the clean-up makes charge-separated.
  const std::string nitro = mol_block({{0, 0}, {1.5, 0, 0, "N"}, {3, 0, 0, "O"}, {1.5, 1.5, 0, "O"}},
                                      {{1, 2, 1}, {2, 3, 2}, {2, 4, 2}});
  auto record = read_with_defaults(nitro);
  ASSERT_TRUE(record.has_value()) << record.error().message();
  std::vector<int> kept;
  for (const model::Atom& atom : record->block.topology.atoms())
    kept.push_back(atom.properties.source_valence_facts.explicit_valence);
  EXPECT_EQ(kept, (std::vector<int>{1, 5, 2, 2}));

  mol_finalize::MolPostOptions general;
  general.explicit_valences_from_removal = false;
  // A four-valent neutral amine on a metal, whose bond the organometallic
  // clean-up of the full sanitization makes dative.
  const std::string amine_on_metal =
      mol_block({{0, 0, 0, "N"}, {1.5, 0}, {-1.5, 0}, {0, 1.5}, {0, -1.5, 0, "Pt"}, {1.5, -1.5, 0, "Cl"}},
                {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {5, 6, 1}});
  std::vector<std::string> blocks{nitro, amine_on_metal};
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    for (std::string& block : blocks_of_real_molecules(file, 600)) blocks.push_back(std::move(block));
  }
  size_t compared = 0;
  for (const std::string& block : blocks) {
    auto handed_over = read_with_defaults(block);
    auto computed_first = read_with(block, general);
    ASSERT_EQ(handed_over.has_value(), computed_first.has_value()) << block;
    if (!handed_over) {
      EXPECT_EQ(handed_over.error().message(), computed_first.error().message()) << block;
      continue;
    }
    if (handed_over->query_graph) continue;
    std::string expected, found;
    DebugWriter expected_writer(expected, false), found_writer(found, false);
    debug_fmt(expected_writer, computed_first->block.topology);
    debug_fmt(found_writer, handed_over->block.topology);
    EXPECT_EQ(found, expected) << block;
    ++compared;
  }
  EXPECT_GT(compared, 1000u);
}

}  // namespace
}  // namespace brevantis::formats

namespace brevantis::formats {
namespace {

std::string debug_text_of_record(const mol_read::ParsedSdfRecord& record) {
  std::string text;
  DebugWriter w(text, false);
  debug_fmt(w, record.block.topology);
  debug_fmt(w, record.block.properties);
  if (record.query_graph) debug_fmt(w, *record.query_graph);
  return text;
}

// Reads every block with the default options and with `general`, which
// turns one shortcut off, and checks that both give the same record or the
// same error; `check_rows` looks at the rows the lines gave first. Returns
// how many records were compared.
template <class CheckRows>
size_t compare_with_general(const std::vector<std::string>& blocks, const mol_finalize::MolPostOptions& general,
                            CheckRows check_rows) {
  size_t compared = 0;
  for (const std::string& block : blocks) {
    bool saw = false;
    mol_read::MolLineCursor cursor;
    auto parsed = mol_read::parse_mol_block(block, true, saw, cursor);
    EXPECT_TRUE(parsed.has_value()) << block;
    if (!parsed) continue;
    check_rows(*parsed, block);
    auto shortcut = read_with_defaults(block);
    auto general_path = read_with(block, general);
    EXPECT_EQ(shortcut.has_value(), general_path.has_value()) << block;
    if (!shortcut || !general_path) {
      if (!shortcut && !general_path) {
        EXPECT_EQ(shortcut.error().message(), general_path.error().message()) << block;
      }
      continue;
    }
    EXPECT_EQ(debug_text_of_record(*shortcut), debug_text_of_record(*general_path)) << block;
    ++compared;
  }
  return compared;
}

// A block read written plain holds no atom property, no group and no bond
// direction, so the chemistry looks for none of the steps they would ask
// for, and its elements alone tell whether the explicit valences wait for
// the hydrogen removal: every record reads as it does when it looks at it
// all, over blocks with and without hydrogen atoms, blocks broken out
// of that form by a total valence, an atom value, a charge line, a wedge, a
// wavy bond and a query bond, and real molecules, most of them written
// plain.
TEST(MolReadChemistry, BlocksWithoutSpecialFeaturesReadAsWhenTheirStepsAreLookedFor) {
  using testing::mol_block;
  const std::vector<testing::AtomLine> chain = {{0, 0}, {1.5, 0}, {1.5, 1.5, 0, "O"}, {3, 0, 0, "N"}};
  const std::vector<testing::BondLine> bonds = {{1, 2, 1}, {2, 3, 1}, {2, 4, 1}};
  std::vector<std::string> blocks = {
      mol_block(chain, bonds),
      mol_block(chain, bonds),
      mol_block(chain, bonds, {"V    1 first"}),
      mol_block(chain, bonds, {"M  CHG  1   4   1"}),
      mol_block(chain, {{1, 2, 1}, {2, 3, 1, 1}, {2, 4, 1}}),
      mol_block(chain, {{1, 2, 1}, {2, 3, 1, 4}, {2, 4, 1}}),
      mol_block(chain, {{1, 2, 1}, {2, 3, 1}, {2, 4, 5}}),
  };
  // A total valence asked of the first atom.
  blocks[1].replace(blocks[1].find(" 0  0  0  0  0  0  0  0  0  0  0  0"), 35,
                    " 0  0  0  0  0  4  0  0  0  0  0  0");
  for (const char* file : {"muv.smi", "hiv.smi"}) {
    for (std::string& block : blocks_of_real_molecules(file, 300)) blocks.push_back(std::move(block));
  }
  mol_finalize::MolPostOptions general;
  general.trust_reader_no_special_features = false;
  size_t plain = 0;
  const auto check_rows = [&](const auto& parsed, const std::string& block) {
    if (!parsed.without_special_features) return;
    ++plain;
    EXPECT_TRUE(parsed.topology.substance_groups().empty()) << block;
    for (const model::Atom& atom : parsed.topology.atoms())
      EXPECT_TRUE(atom.properties.props.empty()) << block;
    for (const model::Bond& bond : parsed.topology.bonds())
      EXPECT_EQ(bond.direction, model::BondDirection::None) << block;
  };
  const size_t compared = compare_with_general(blocks, general, check_rows);
  EXPECT_GT(compared, 500u);
  EXPECT_GT(plain, 300u);
  EXPECT_LT(plain, compared);
}

// A block without special features has only neutral atoms, whose clean-up
// is mostly seen to change nothing at one look at them and left out: every record reads as
// it does when the clean-up runs, over blocks in that form whose clean-up
// changes something (nitro with two double bonds, next to a drawn double
// bond or not, an azide with a triple bond, an oxo acid of chlorine, a
// phosphorus ylide oxide, an amine on a metal), the nitro group charged
// and real molecules.
TEST(MolReadChemistry, CleanupLeftOutOnNeutralAtomsReadsAsWhenItRuns) {
  using testing::mol_block;
  const std::vector<testing::AtomLine> nitro_ene = {
      {0, 0}, {1.5, 0}, {2.25, 1.3}, {3.75, 1.3, 0, "N"}, {4.5, 0, 0, "O"}, {4.5, 2.6, 0, "O"}};
  const std::vector<testing::BondLine> nitro_ene_bonds = {{1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 2}, {4, 6, 2}};
  const std::vector<std::string> plain = {
      mol_block(nitro_ene, nitro_ene_bonds),
      mol_block({{0, 0}, {1.5, 0, 0, "N"}, {3, 0, 0, "O"}, {1.5, 1.5, 0, "O"}}, {{1, 2, 1}, {2, 3, 2}, {2, 4, 2}}),
      mol_block({{0, 0}, {1.5, 0, 0, "N"}, {3, 0, 0, "N"}, {4.5, 0, 0, "N"}}, {{1, 2, 1}, {2, 3, 2}, {3, 4, 3}}),
      mol_block({{0, 0, 0, "Cl"}, {1.5, 0, 0, "O"}, {0, 1.5, 0, "O"}, {-1.5, 0, 0, "O"}},
                {{1, 2, 2}, {1, 3, 2}, {1, 4, 1}}),
      mol_block({{0, 0, 0, "P"}, {1.5, 0, 0, "O"}, {0, 1.5}, {0, 3}, {-1.5, 0}},
                {{1, 2, 2}, {1, 3, 2}, {3, 4, 1}, {1, 5, 1}}),
      mol_block({{0, 0, 0, "N"}, {1.5, 0}, {-1.5, 0}, {0, 1.5}, {0, -1.5, 0, "Pt"}, {1.5, -1.5, 0, "Cl"}},
                {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {5, 6, 1}}),
  };
  std::vector<std::string> blocks = plain;
  blocks.push_back(mol_block(nitro_ene, {{1, 2, 1}, {2, 3, 2}, {3, 4, 1}, {4, 5, 1}, {4, 6, 2}},
                             {"M  CHG  2   4   1   5  -1"}));
  for (std::string& block : blocks_of_real_molecules("muv.smi", 300)) blocks.push_back(std::move(block));
  // An amine and an alcohol, which the look finds unchanged.
  const std::string unchanged_form =
      mol_block({{0, 0}, {1.5, 0, 0, "N"}, {3, 0}, {4.5, 0, 0, "O"}}, {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}});
  blocks.push_back(unchanged_form);
  const std::array<uint8_t, 256> kNoMarks{};
  const auto looks_unchanged = [&](const std::string& block) {
    bool saw = false;
    mol_read::MolLineCursor cursor;
    auto parsed = mol_read::parse_mol_block(block, true, saw, cursor);
    EXPECT_TRUE(parsed.has_value()) << block;
    if (!parsed || !parsed->without_special_features) return false;
    return sanitize::cleanup::cleanup_no_change_and_marks(valence::TopologyRef(parsed->topology), kNoMarks)
        .cleanup_changes_nothing;
  };
  for (const std::string& block : plain) {
    bool saw = false;
    mol_read::MolLineCursor cursor;
    auto parsed = mol_read::parse_mol_block(block, true, saw, cursor);
    ASSERT_TRUE(parsed.has_value()) << block;
    EXPECT_TRUE(parsed->without_special_features) << block;
    EXPECT_FALSE(looks_unchanged(block)) << block;
  }
  // The shortcut is taken: the unchanged form and most real molecules are
  // seen unchanged, so the comparison below covers records read without the run.
  EXPECT_TRUE(looks_unchanged(unchanged_form));
  size_t seen_unchanged = 0;
  for (const std::string& block : blocks) seen_unchanged += looks_unchanged(block);
  EXPECT_GT(seen_unchanged, 150u);
  mol_finalize::MolPostOptions general;
  general.trust_reader_no_special_features = false;
  const size_t compared = compare_with_general(blocks, general, [](const auto&, const std::string&) {});
  EXPECT_GT(compared, 300u);
}

}  // namespace
}  // namespace brevantis::formats
