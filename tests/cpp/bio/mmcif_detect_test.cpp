/*
 * Checks how a structure text or file gets its format and its reader, and how single mmCIF strings
 * turn into sequence ids, transform tags and operator selections. Texts go in either with a
 * requested format or for detection by content, and the tests compare the resulting input format
 * or the message, kind and cause of the error. The file tests write real files through TempFile,
 * which removes them when it leaves scope. The MmcifRows tests call the row helpers directly,
 * without a document around them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bio/cif/document.hpp"
#include "bio/mmcif/assemblies.hpp"
#include "bio/mmcif/rows.hpp"
#include "bio/read/detect.hpp"
#include "bio/read/read_structure.hpp"
#include "diagnostics/io_errors.hpp"
#include "mmcif_text.hpp"
#include "pdb_text.hpp"

namespace brevantis::bio::read {
namespace {

TEST(StructureDetection, FirstSignificantCharactersDecide) {
  struct Case {
    const char* text;
    DetectedFormat format;
  };
  // "data_" matches in any case but needs more behind it: "data_abc" stays Unknown while
  // "data_abcd" is Cif. Blank lines and comments are skipped before the length counts, so
  // "data_ab" after five blanks is still Unknown. A byte-order mark is not skipped and leads to
  // Pdb. Its literal is split in two because the "da" that follows would otherwise be read as
  // further hex digits of the escape.
  const Case cases[] = {
      {"", DetectedFormat::Unknown},
      {"data_abc", DetectedFormat::Unknown},
      {"data_abcd", DetectedFormat::Cif},
      {"DATA_abcd", DetectedFormat::Cif},
      {"Data_abcd", DetectedFormat::Cif},
      {"  \n# note\ndata_abcd", DetectedFormat::Cif},
      {"\n\n\n  data_ab", DetectedFormat::Unknown},
      {"# a comment line only", DetectedFormat::Unknown},
      {"data abcdef", DetectedFormat::Pdb},
      {"data-abcdef", DetectedFormat::Pdb},
      {"{ not json at all", DetectedFormat::Mmjson},
      {"\xEF\xBB\xBF" "data_abcd", DetectedFormat::Pdb},
      {"HEADER    x", DetectedFormat::Pdb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detect_format(c.text), c.format);
  }
}

// The EXPECT does not stop the test, so a failed parse hands back an empty document instead of
// dereferencing a missing one.
cif::Document parse(const std::string& text) {
  auto doc = cif::parse_document(text, "t");
  EXPECT_TRUE(doc.has_value());
  return doc ? *doc : cif::Document{};
}

TEST(StructureDetection, ChemicalComponentBlocks) {
  // Index 0 is a valid hit, so hits are compared by value and misses are tested as an empty
  // result. A lone component block stops counting once it also holds _atom_site or _cell items.
  EXPECT_EQ(find_chem_comp_block(parse("data_c\n_chem_comp_atom.atom_id C1\n").blocks), 0u);
  EXPECT_FALSE(find_chem_comp_block(parse("data_c\n_chem_comp_atom.atom_id C1\n_atom_site.id 1\n").blocks));
  EXPECT_FALSE(find_chem_comp_block(parse("data_c\n_chem_comp_atom.atom_id C1\n_cell.length_a 1\n").blocks));
  // After a "comp_list" block the next block is taken. That name is compared with its case, so
  // "COMP_LIST" finds nothing, and a leading global_ block takes index 0, which moves the
  // component to 2.
  EXPECT_EQ(find_chem_comp_block(parse("data_comp_list\n_x.y 1\ndata_comp_ABC\n_x.y 2\n").blocks), 1u);
  EXPECT_FALSE(find_chem_comp_block(parse("data_COMP_LIST\n_x.y 1\ndata_comp_ABC\n_x.y 2\n").blocks));
  EXPECT_EQ(find_chem_comp_block(parse("global_\n_x.y 0\ndata_comp_list\n_x.y 1\ndata_c\n_x.y 2\n").blocks), 2u);
}

// Returns an empty string on unexpected success, so the caller's message comparison fails as well.
std::string message_of(const std::string& text, BioReadParams params = {}) {
  auto s = read_structure_text(text, params);
  EXPECT_FALSE(s.has_value());
  return s ? std::string() : s.error().message();
}

TEST(StructureText, ReadsByRequestOrByContent) {
  const std::string cif = test::fixture_text("peptide_ligand.cif");
  auto detected = read_structure_text(cif, {});
  ASSERT_TRUE(detected.has_value()) << detected.error().message();
  EXPECT_EQ(detected->input_format(), BioCoordinateFormat::Mmcif);
  auto pdb = read_structure_text(test::dipeptide(), {});
  ASSERT_TRUE(pdb.has_value()) << pdb.error().message();
  EXPECT_EQ(pdb->input_format(), BioCoordinateFormat::Pdb);
  EXPECT_EQ(message_of(""), "wrong format of coordinate file <string>: Unknown");
  EXPECT_EQ(message_of("x", {BioCoordinateFormat::Detect, "<string>"}),
            "wrong format of coordinate file <string>: Unknown");
  // Valid CIF text does not help here: a ChemComp request is refused for what was requested.
  EXPECT_EQ(message_of(cif, {BioCoordinateFormat::ChemComp, "x.cif"}),
            "wrong format of coordinate file x.cif: ChemComp");
  // rfind with position 0 is a prefix test: the parse error must begin with the source name given
  // in the parameters.
  EXPECT_EQ(message_of("data_x\n_a.b\n", {BioCoordinateFormat::Mmcif, "m.cif"}).rfind("m.cif:", 0), 0u);
  // CIF text forced through the PDB reader may fail or yield no atoms; either outcome passes.
  auto wrong = read_structure_text(cif, {BioCoordinateFormat::Pdb, "<string>"});
  EXPECT_TRUE(!wrong || wrong->num_atoms() == 0);
  auto json = read_structure_text("{\"data_x\": {}}", {});
  ASSERT_TRUE(json.has_value()) << json.error().message();
  EXPECT_EQ(json->num_atoms(), 0u);
  EXPECT_EQ(message_of("{\"data_x\": [}"), "<string>:1 error: expected value");
}

TEST(StructureText, MmcifFailureKeepsItsStage) {
  auto s = read_structure_text(test::atom_block("1 C . A ABCDE CA 1 0 0 0\n"), {});
  ASSERT_FALSE(s.has_value());
  // get returns null when the error holds another alternative, so this also proves that the mmCIF
  // error arrives unflattened, with its stage.
  const auto* mmcif = s.error().get<StructureReadError::Mmcif>();
  ASSERT_NE(mmcif, nullptr);
  EXPECT_EQ(mmcif->_0->stage, mmcif::BioMmcifReadStage::AtomSites);
}

struct TempFile {
  std::string path;
  TempFile(const std::string& name, const std::string& text) {
    path = testing::TempDir() + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a test opens the path.
    std::ofstream(path) << text;
  }
  ~TempFile() { std::remove(path.c_str()); }
};

TEST(StructureFile, FormatFromEndingOrRequest) {
  const TempFile pdb("dipeptide.PDB", test::dipeptide());
  // Unknown means choosing by file ending, without regard to case, as ".PDB" and ".MMCIF" show.
  auto read = read_structure_file(pdb.path, BioCoordinateFormat::Unknown);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->input_format(), BioCoordinateFormat::Pdb);
  const TempFile cif("structure.MMCIF", test::fixture_text("peptide_ligand.cif"));
  auto cif_read = read_structure_file(cif.path, BioCoordinateFormat::Unknown);
  ASSERT_TRUE(cif_read.has_value()) << cif_read.error().message();
  EXPECT_EQ(cif_read->num_atoms(), 24u);
  auto detected = read_structure_file(pdb.path, BioCoordinateFormat::Detect);
  ASSERT_TRUE(detected.has_value());
  // An explicit request overrides the ending. The failure may come from the CIF parser or from the
  // mmCIF reader behind it.
  auto forced = read_structure_file(pdb.path, BioCoordinateFormat::Mmcif);
  ASSERT_FALSE(forced.has_value());
  EXPECT_TRUE(forced.error().is<StructureReadError::Cif>() || forced.error().is<StructureReadError::Mmcif>());
}

TEST(StructureFile, Failures) {
  // The ending is judged before the file is opened, so a missing .xyz file reports its format,
  // while a missing .pdb file reports ENOENT.
  auto unknown = read_structure_file("/nonexistent/x.xyz", BioCoordinateFormat::Unknown);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().message(), "Unknown format of /nonexistent/x.xyz.");
  auto missing = read_structure_file("/nonexistent/x.pdb", BioCoordinateFormat::Unknown);
  ASSERT_FALSE(missing.has_value());
  ASSERT_TRUE(missing.error().is<StructureReadError::Io>());
  EXPECT_EQ(missing.error().get<StructureReadError::Io>()->source->code, ENOENT);
  // "ATOM " fills bytes 0 to 4, so the fault is at index 5: 0xC3 opens a two-byte sequence that
  // 0x28 cannot continue. The later file ends inside a three-byte sequence and is reported as
  // incomplete instead.
  const TempFile bad("bad.pdb", "ATOM \xC3\x28 bad bytes\n");
  auto not_utf8 = read_structure_file(bad.path, BioCoordinateFormat::Unknown);
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_EQ(not_utf8.error().message(),
            bad.path + ": coordinate text is not UTF-8: invalid utf-8 sequence of 1 bytes from index 5");
  ASSERT_NE(not_utf8.error().cause(), nullptr);
  EXPECT_EQ(not_utf8.error().cause()->type_name(), "FromUtf8Error");
  const TempFile cut("not_utf8_to_the_end.pdb", "ATOM \xE2\x82");
  EXPECT_EQ(read_structure_file(cut.path, BioCoordinateFormat::Unknown).error().message(),
            cut.path + ": coordinate text is not UTF-8: incomplete utf-8 byte sequence from index 5");
}

}  // namespace
}  // namespace brevantis::bio::read

namespace brevantis::bio::mmcif {
namespace {

TEST(MmcifRows, SequenceIdentifiers) {
  struct Case {
    const char* number;
    std::optional<const char*> code;
    int32_t seq;
    std::optional<uint8_t> ins;
  };
  // The insertion code may trail the number, stand in its own column, or both if they agree; "?"
  // counts as absent. "A" has no digits and yields kNoSequenceNumber with code 'A'.
  const Case good[] = {
      {"12", std::nullopt, 12, std::nullopt}, {"12A", std::nullopt, 12, 'A'}, {"12A", "A", 12, 'A'},
      {"A", std::nullopt, kNoSequenceNumber, 'A'}, {"12", "?", 12, std::nullopt}, {"-3", "B", -3, 'B'},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.number);
    auto seq = parse_sequence_id(c.number, c.code ? std::optional<std::string_view>(*c.code) : std::nullopt);
    ASSERT_TRUE(seq.has_value()) << seq.error().message();
    EXPECT_EQ(seq->seq_num, c.seq);
    EXPECT_EQ(seq->ins_code, c.ins);
  }
  auto inconsistent = parse_sequence_id("12A", "B");
  ASSERT_FALSE(inconsistent.has_value());
  EXPECT_EQ(inconsistent.error().message(), "Inconsistent insertion code in 12A");
  // A mismatch between two readable codes has no underlying error, unlike "x2" below, where the
  // number itself fails to parse.
  EXPECT_EQ(inconsistent.error().cause(), nullptr);
  auto bad_number = parse_sequence_id("x2", std::nullopt);
  ASSERT_FALSE(bad_number.has_value());
  EXPECT_TRUE(bad_number.error().is<InsertionCodeError::InvalidSequenceNumber>());
  EXPECT_NE(bad_number.error().cause(), nullptr);
  EXPECT_TRUE(parse_sequence_id("1", "AB").error().is<InsertionCodeError::InvalidInsertionCode>());
}

TEST(MmcifRows, TransformTags) {
  const auto tags = transform_tags("origx", "origx_vector");
  // Three rows of three matrix tags, each row followed by its vector tag, give 12; the vector tags
  // therefore sit at 3, 7 and 11.
  ASSERT_EQ(tags.size(), 12u);
  EXPECT_EQ(tags[0], "origx[1][1]");
  EXPECT_EQ(tags[3], "origx_vector[1]");
  EXPECT_EQ(tags[11], "origx_vector[3]");
}

std::vector<std::string> selected(std::string_view expression) {
  std::vector<BioAssemblyOperator> ops;
  // The list has no "4" and holds "2" twice: names that are missing are skipped, and a repeated
  // one is selected once.
  for (const char* name : {"1", "2", "3", "5", "0", "A", "60", "2"}) ops.push_back({name, "t", {}});
  auto s = select_operators(expression, ops);
  EXPECT_TRUE(s.has_value());
  std::vector<std::string> names;
  if (s) {
    for (const auto& op : *s) names.push_back(op.name);
  }
  return names;
}

TEST(MmcifRows, OperatorExpressions) {
  using V = std::vector<std::string>;
  EXPECT_EQ(selected("1-3"), (V{"1", "2", "3"}));
  EXPECT_EQ(selected("(1-60)"), (V{"1", "2", "3", "5", "60"}));
  EXPECT_EQ(selected("1,3,5"), (V{"1", "3", "5"}));
  // Only the first parenthesised group selects operators, so "3" is left out.
  EXPECT_EQ(selected("(1,2)(3)"), (V{"1", "2"}));
  EXPECT_EQ(selected("5-2"), V{});
  // Range ends that are not numbers count as 0, so "A-C" becomes 0-0 and picks operator "0".
  EXPECT_EQ(selected("A-C"), V{"0"});
  EXPECT_EQ(selected("A,7"), V{"A"});
  // A range as wide as the integers costs only the operators it names.
  EXPECT_EQ(selected("1-2147483646"), (V{"1", "2", "3", "5", "60"}));
  // The limit is checked even with no operators to select from. An end of 2147483647 is refused,
  // one below it is accepted, and 2147483648 gives the same kind of error.
  EXPECT_EQ(select_operators("1-2147483647", {}).error().message(),
            "assembly operation range reaches the source-defined undefined signed increment");
  EXPECT_TRUE(select_operators("1-2147483648", {}).error().is<AssemblyOperationRangeError::SourceUndefinedIntegerOverflow>());
}

}  // namespace
}  // namespace brevantis::bio::mmcif
