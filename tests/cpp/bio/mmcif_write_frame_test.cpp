/*
 * Pins down the exact text the mmCIF writer produces: the data line, the blank or hash lines
 * between groups, pair alignment, file replacement, and the values it refuses. Tests start from a
 * structure, usually the small_protein fixture altered through its parts, and pass it through
 * mmcif_text or the write functions. only_groups takes pointers to the boolean members of
 * BioMmcifWriteParams, so a test can print just the groups it compares. Text is compared byte for
 * byte where layout matters, and parsed back into a block where only the values do.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "mmcif_write_fixtures.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

using test::column;
using test::mmcif_text;
using test::only_groups;
using test::parsed_block;
using test::small_protein;

// Runs of blank lines are part of the comparison, so a change in spacing fails here even if the
// parsed values stay the same. A missing entity id is written as ? in _struct_asym but as . in
// _atom_site, and numbers carry no padding: 1, 2.5, 3.
TEST(MmcifFrame, SmallProteinWithDefaultOptions) {
  const std::string expected =
      "data_test\n"
      "_entry.id test\n"
      "\n"
      "_cell.entry_id test\n"
      "_cell.length_a 1\n"
      "_cell.length_b 1\n"
      "_cell.length_c 1\n"
      "_cell.angle_alpha 90\n"
      "_cell.angle_beta 90\n"
      "_cell.angle_gamma 90\n"
      "\n"
      "_symmetry.entry_id test\n"
      "_symmetry.space_group_name_H-M ''\n"
      "\n\n\n\n\n"
      "loop_\n_chem_comp.id\n_chem_comp.type\nALA .\nGLY .\n"
      "\n"
      "loop_\n_struct_asym.id\n_struct_asym.entity_id\nA ?\n"
      "\n\n\n"
      "loop_\n_atom_type.symbol\nC\nN\n"
      "\n\n"
      "loop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_entity_"
      "id\n"
      "_atom_site.label_seq_id\n_atom_site.pdbx_PDB_ins_code\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n"
      "_atom_site.Cartn_z\n_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.pdbx_formal_charge\n"
      "_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n"
      "ATOM 1 N N . ALA A . 1 ? 1 2 3 1 20 ? 1 A 1\n"
      "ATOM 2 C CA . ALA A . 1 ? 2.5 2 3 1 20 ? 1 A 1\n"
      "ATOM 3 N N . GLY A . 2 ? 3 3 3 1 20 ? 2 A 1\n";
  const std::string text = mmcif_text(small_protein().build());
  EXPECT_EQ(text, expected);
  // Reading the text back shows that the layout above is also valid input for the CIF parser.
  const cif::Block block = parsed_block(text);
  EXPECT_EQ(block.name, "test");
  EXPECT_EQ(column(block, "_atom_site.Cartn_x"), (std::vector<std::string>{"1", "2.5", "3"}));
  EXPECT_EQ(column(block, "_cell.length_a"), (std::vector<std::string>{"1"}));
}

// Without models the output stops after the data line although the default groups are on. The
// data_model fallback for an empty name does not appear either. With misuse_hash, one hash line
// follows the data line and another closes the text.
TEST(MmcifFrame, StructureWithoutModelsIsTheBareDataLine) {
  const BioStructure empty = *BioStructure::from_parts({});
  BioMmcifWriteParams hash;
  hash.misuse_hash = true;
  EXPECT_EQ(mmcif_text(empty), "data_\n");
  EXPECT_EQ(mmcif_text(empty, hash), "data_\n#\n#\n");
}

TEST(MmcifFrame, BlockNameAndEntryIdentifier) {
  // A name that is empty, contains a blank or has bytes outside ASCII cannot stand after data_, so
  // the writer falls back to model.
  const std::pair<std::string, std::string> names[] = {
      {"1abc", "data_1abc"}, {"", "data_model"}, {"my file", "data_model"}, {"caf\xC3\xA9", "data_model"}};
  for (const auto& [name, line] : names) {
    auto b = small_protein();
    b.parts.source_state.name = name;
    const std::string text = mmcif_text(b.build(), only_groups({&BioMmcifWriteParams::block_name}));
    EXPECT_EQ(text, line + "\n") << name;
  }
  auto b = small_protein();
  // With block_name left out the data line stays bare, and the entry ids in the other groups
  // become the empty quoted string.
  const std::string text =
      mmcif_text(b.build(), only_groups({&BioMmcifWriteParams::entry, &BioMmcifWriteParams::cell}));
  EXPECT_TRUE(text.starts_with("data_\n_entry.id ''\n\n_cell.entry_id ''\n")) << text;
  // An _entry.id in the source info takes precedence over the structure name for that item, while
  // the data line keeps the name.
  b.parts.source_state.info["_entry.id"] = "1ABC";
  EXPECT_TRUE(mmcif_text(b.build()).starts_with("data_test\n_entry.id 1ABC\n")) << text;
}

// By default a blank line separates two groups. With misuse_hash a hash line takes its place, plus
// one after the data line and one at the end. Adding compact drops the separators between groups
// but keeps the first and last hash.
TEST(MmcifFrame, SeparatorsCompactAndHashLines) {
  const BioStructure s = small_protein().build();
  const auto groups = only_groups(
      {&BioMmcifWriteParams::entry, &BioMmcifWriteParams::symmetry, &BioMmcifWriteParams::atom_type});
  struct Case {
    bool compact, hash;
    std::string text;
  };
  const Case cases[] = {
      {false, false,
       "data_\n_entry.id ''\n\n_symmetry.entry_id ''\n_symmetry.space_group_name_H-M "
       "''\n\nloop_\n_atom_type.symbol\nC\nN\n"},
      {false, true,
       "data_\n#\n_entry.id ''\n#\n_symmetry.entry_id ''\n_symmetry.space_group_name_H-M ''\n#\nloop_\n"
       "_atom_type.symbol\nC\nN\n#\n"},
      {true, true,
       "data_\n#\n_entry.id ''\n_symmetry.entry_id ''\n_symmetry.space_group_name_H-M ''\nloop_\n"
       "_atom_type.symbol\nC\nN\n#\n"},
  };
  for (const Case& c : cases) {
    BioMmcifWriteParams p = groups;
    p.compact = c.compact;
    p.misuse_hash = c.hash;
    EXPECT_EQ(mmcif_text(s, p), c.text);
  }
  EXPECT_EQ(mmcif_text(s, only_groups({})), "data_\n");
}

TEST(MmcifFrame, OneRowLoopsAsPairsAndAlignment) {
  auto b = small_protein();
  BioExperimentInfo x;
  x.method = "X-RAY DIFFRACTION";
  x.number_of_crystals = 1;
  b.parts.metadata.experiments.push_back(x);
  BioMmcifWriteParams p = only_groups(
      {&BioMmcifWriteParams::block_name, &BioMmcifWriteParams::exptl, &BioMmcifWriteParams::chem_comp});
  p.prefer_pairs = true;
  p.align_pairs = 24;  // the tag column is 24 wide, then one blank
  p.align_loops = 5;
  // _exptl has one row and turns into pairs, while _chem_comp has two and stays a loop. The tag
  // _exptl.entry_id has 15 characters, so 10 blanks follow it and the value starts after 25. The 5
  // in align_loops is no fixed width: the three-letter ids are followed by a single blank.
  EXPECT_EQ(mmcif_text(b.build(), p),
            "data_test\nloop_\n_chem_comp.id\n_chem_comp.type\nALA .\nGLY .\n\n"
            "_exptl.entry_id          test\n_exptl.method            'X-RAY DIFFRACTION'\n"
            "_exptl.crystals_number   1\n");
}

TEST(MmcifFrame, FileIsReplacedWholeAndAFailedWriteNamesThePath) {
  // The process id in the directory name keeps test processes running at the same time from
  // sharing files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("brevantis_mmcif_write_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "out.cif").string();
  {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the writer opens it. The old text is longer than the new one, so a write without
    // truncation would leave a visible tail.
    std::ofstream(path) << "old content that is longer than the new text\n";
  }
  const BioStructure s = small_protein().build();
  ASSERT_TRUE(write_mmcif_file(s, path, only_groups({&BioMmcifWriteParams::block_name})));
  std::stringstream read;
  read << std::ifstream(path).rdbuf();
  EXPECT_EQ(read.str(), "data_test\n");

  // The parent directory does not exist, so the file cannot be opened. Only the start of the
  // message is compared, up to the colon after the path.
  const std::string missing = (dir / "no_such_dir" / "out.cif").string();
  auto failed = write_mmcif_file(s, missing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), "FileWrite");
  EXPECT_TRUE(failed.error().message().starts_with("failed to write mmCIF file " + missing + ": "))
      << failed.error().message();
  std::filesystem::remove_all(dir);
}

TEST(MmcifFrame, ValuesThatCannotBeReadBackAreRefused) {
  auto nan = small_protein();
  // Index 1 is the second atom and 2 its z coordinate, which is why the message names Cartn_z.
  nan.parts.coordinates[1][2] = std::nan("");
  auto r = write_mmcif_text(nan.build());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "mmCIF cannot represent the value of _atom_site.Cartn_z: NaN");

  auto text_field = small_protein();
  // A line starting with a semicolon ends a CIF text field, so this value would be cut short when
  // read back.
  text_field.parts.metadata.authors = {"one\n;two"};
  auto t = write_mmcif_text(text_field.build());
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error().kind(), "UnwritableValue");

  auto bad_utf8 = small_protein();
  bad_utf8.parts.metadata.authors = {"\xFF"};
  auto u = write_mmcif_text(bad_utf8.build());
  ASSERT_FALSE(u);
  EXPECT_EQ(u.error().message(), "invalid UTF-8 in _audit_author.name");

  auto multiline = small_protein();
  // A plain line break is fine: the value is written as a text field, and unquote_value restores
  // it unchanged.
  multiline.parts.metadata.authors = {"one\ntwo"};
  const cif::Block block = parsed_block(mmcif_text(multiline.build()));
  EXPECT_EQ(cif::unquote_value(column(block, "_audit_author.name").at(0)), "one\ntwo");
}

}  // namespace
}  // namespace brevantis::bio::mmcif_write
