/*
 * Checks that an SDF file can be indexed once and its records then read by number, with the same
 * cuts and failures as reading it front to back. Small records are built as strings, written to a
 * temporary file and opened as a dataset. The first test also runs the indexer and the record
 * stream over that file and compares the three. The others cover reading out of order, files that
 * change after indexing, and failures on opening.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "formats/sdf/dataset.hpp"
#include "formats/sdf/sdf_stream.hpp"
#include "mol_fixtures.hpp"
#include "operations/formats/sdf_dataset.hpp"

namespace brevantis::formats {
namespace {

using testing::mol_block;
using testing::TempFile;

// Swaps the block's first line for `title`, keeping the line feed that ended it, so an empty title
// gives a blank first line. The result has 10 lines: 3 header lines, the counts, 3 atoms, 2 bonds
// and the end line.
std::string ethanol(const std::string& title = "title") {
  std::string block = mol_block({{0, 0, 0, "C"}, {1.5, 0, 0, "C"}, {3, 0, 0, "O"}}, {{1, 2, 1}, {2, 3, 1}});
  return title + block.substr(block.find('\n'));
}

// One atom whose element is unknown. The title line is still readable, so the row has the title
// "bad" though the record fails.
const std::string kBadBlock =
    "bad\n\n\n  1  0  0  0  0  0  0  0  0  0999 V2000\n    0.0000    0.0000    0.0000 Xx  0  0\nM  END\n";

// Reads as a block, then fails in sanitization.
std::string pentavalent_carbon() {
  // Atom 1, the carbon, is in all five single bonds, one more than its valence of four allows.
  return mol_block({{0, 0, 0, "C"}, {1, 0, 0, "F"}, {-1, 0, 0, "F"}, {0, 1, 0, "F"}, {0, -1, 0, "F"}, {1, 1, 0, "F"}},
                   {{1, 2, 1}, {1, 3, 1}, {1, 4, 1}, {1, 5, 1}, {1, 6, 1}});
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The indexer cuts records where the stream does; every row's extent is the
// stream's count for that record.
TEST(SdfDataset, RowsAreTheStreamsRecords) {
  struct Case {
    const char* name;
    std::vector<std::string> records;  // the file is their concatenation
    // One entry for each record; nullopt stands for an empty title line, while a title of spaces
    // is kept as it is.
    std::vector<std::optional<std::string>> titles;
    std::string tail = "\n\n";  // empty lines after the last record
  };
  // A "$$$$" line inside a data value is text until the empty line that closes the value: in ">
  // <v>\nx\n$$$$\n\n$$$$\n" the second one ends the record. The cut must fall there even when the
  // block before it fails, or the next row would start in the middle of a record.
  const Case cases[] = {
      {"empty file", {}, {}, ""},
      {"only empty lines", {}, {}, "\n\r\n\n"},
      {"two records", {ethanol("a") + "> <id>\n1\n\n$$$$\n", ethanol("b") + "$$$$\n"}, {"a", "b"}},
      {"a last record without terminator", {ethanol("a") + "$$$$\n", ethanol("b") + "> <id>\n2\n"}, {"a", "b"}},
      {"a terminator inside a value", {ethanol("a") + "> <v>\nx\n$$$$\n\n$$$$\n", ethanol("b") + "$$$$\n"},
       {"a", "b"}},
      {"text after the terminator", {ethanol("a") + "$$$$ x\n", ethanol("  ") + "$$$$\n"}, {"a", "  "}},
      {"carriage returns", {with_crlf(ethanol("a") + "$$$$\n")}, {"a"}},
      {"an empty title and a bad block", {ethanol("") + "$$$$\n", kBadBlock + "$$$$\n", ethanol("c")},
       {std::nullopt, "bad", "c"}},
      {"a bad block with a terminator inside a value",
       {kBadBlock + "> <v>\nx\n$$$$\n\n$$$$\n", ethanol("b") + "$$$$\n"}, {"bad", "b"}},
      {"a block that fails sanitization with a terminator inside a value",
       {pentavalent_carbon() + "> <v>\n$$$$\ny\n\n$$$$\n", ethanol("b") + "$$$$\n"}, {"title", "b"}},
      {"a bad block whose data fail", {kBadBlock + "stray\n$$$$\n", ethanol("b") + "$$$$\n"}, {"bad", "b"}},
  };
  for (const Case& c : cases) {
    std::string content;
    for (const std::string& r : c.records) content += r;
    TempFile file(content + c.tail);
    auto index = sdf::index_sdf_file(file.path(), {});
    ASSERT_TRUE(index.has_value()) << c.name << ": " << index.error().message();
    ASSERT_EQ(index->rows.size(), c.records.size()) << c.name;

    auto stream = sdf::SdfRecordStream::open_with_params(file.path(), {});
    ASSERT_TRUE(stream.has_value());
    auto dataset = operations::SdfDataset::open_with_params(file.path(), {});
    ASSERT_TRUE(dataset.has_value());
    // Sums of the extents so far: each row must start where the one before it ended, the first at
    // 0.
    uint64_t offset = 0, line = 0;
    for (size_t i = 0; i < c.records.size(); ++i) {
      const sdf::SdfRecordMetadata& row = index->rows[i];
      // Called once for each row, before the counts are compared, since it moves the stream on. A
      // record that fails is consumed too, so the totals below hold for bad records as well.
      const bool streamed = stream->next_record().has_value();
      EXPECT_EQ(dataset->record(i).has_value(), streamed) << c.name << " " << i;
      EXPECT_EQ(row.title, c.titles[i]) << c.name << " " << i;
      EXPECT_EQ(row.index, i);
      EXPECT_EQ(row.byte_offset, offset) << c.name << " " << i;
      EXPECT_EQ(row.line_offset, line) << c.name << " " << i;
      // The stream's counts run from the start of the file, so they are compared with the row's
      // end, not its length.
      EXPECT_EQ(row.byte_offset + row.byte_len, stream->bytes_consumed()) << c.name << " " << i;
      EXPECT_EQ(row.line_offset + row.line_count, stream->lines_consumed()) << c.name << " " << i;
      offset += row.byte_len;
      line += row.line_count;
    }
  }
}

TEST(SdfDataset, RecordsAreReadByIndexAndABadOneLeavesTheRestReadable) {
  const std::string first = ethanol("a") + "> <id>\n1\n\n$$$$\n";
  const std::string bad = kBadBlock + "> <id>\n2\n\n$$$$\n";
  const std::string third = ethanol("c") + "> <id>\n3\n\n> <id>\n4\n\n$$$$\n";
  TempFile file(first + bad + third);
  auto dataset = operations::SdfDataset::open_with_params(file.path(), {});
  ASSERT_TRUE(dataset.has_value());
  ASSERT_EQ(dataset->size(), 3u);

  // The last record is read first, so no read depends on those before it.
  auto r2 = dataset->record(2);
  ASSERT_TRUE(r2.has_value()) << r2.error().message();
  EXPECT_EQ(r2->index, 2u);
  EXPECT_EQ(r2->title, "c");
  // Of two items with the same name the first is returned, though both are kept.
  EXPECT_EQ(r2->data_field("id"), "3");
  EXPECT_EQ(r2->data_fields().size(), 2u);

  auto r1 = dataset->record(1);
  ASSERT_FALSE(r1.has_value());
  EXPECT_EQ(r1.error().message(),
            fmt::format("SDF reading failed: SDF record 1 at byte {}, line 14 failed: Element 'Xx' not found",
                        first.size()));
  EXPECT_TRUE(dataset->record(0).has_value());
  // The text comes back unparsed, so a record that cannot be read can still be looked at.
  EXPECT_EQ(dataset->record_text(1).value(), bad);

  const char* out_of_range =
      "SDF reading failed: ERROR: Index error (idx = 3) :  we do not have enough mol blocks (3 records)";
  // With 3 records, index 3 is the first one out of range.
  EXPECT_EQ(dataset->record(3).error().message(), out_of_range);
  EXPECT_EQ(dataset->record_text(3).error().message(), out_of_range);

  // Strict reading refuses a stray line among the items; lenient reading
  // passes it over.
  TempFile stray(ethanol("s") + "stray\n> <id>\n9\n\n$$$$\n");
  // The stray line does not stop the file from being indexed; it fails only when the record is
  // read.
  auto strays = operations::SdfDataset::open_with_params(stray.path(), {});
  ASSERT_TRUE(strays.has_value());
  EXPECT_EQ(strays->record(0).error().message(),
            "SDF reading failed: SDF record 0 at byte 0, line 0 failed: Problems encountered parsing data fields");
  mol_read::SdfReadParams lenient;
  lenient.strict_parsing = false;
  // The parameters given here apply to this read, in place of those the dataset was opened with.
  EXPECT_EQ(strays->record_with_params(0, lenient).value().data_field("id"), "9");
}

TEST(SdfDataset, AFileChangedAfterIndexingIsRefused) {
  TempFile file(ethanol("a") + "$$$$\n" + ethanol("b") + "$$$$\n");
  auto dataset = operations::SdfDataset::open_with_params(file.path(), {});
  ASSERT_TRUE(dataset.has_value());
  {
    // The inner scope closes the stream, which flushes the appended record to disk before the
    // dataset is read again.
    std::ofstream out(file.path(), std::ios::app);
    out << ethanol("c") << "$$$$\n";
  }
  const std::string changed = "SDF reading failed: SDF file changed after it was indexed; open the dataset again";
  // Record 0 is refused although the append left its bytes as they were: the check is on the whole
  // file.
  EXPECT_EQ(dataset->record(0).error().message(), changed);
  EXPECT_EQ(dataset->record_text(1).error().message(), changed);
}

TEST(SdfDataset, OpeningFailures) {
  EXPECT_EQ(operations::SdfDataset::open_with_params("/nonexistent/x.sdf", {}).error().message(),
            "/nonexistent/x.sdf: No such file or directory (os error 2)");
  // The byte 0xff occurs nowhere in valid UTF-8. It fails the opening itself, even with a good
  // record before it, unlike a bad block, which fails only its own record.
  TempFile bad(ethanol("a") + "$$$$\nt\xff\n");
  EXPECT_EQ(operations::SdfDataset::open_with_params(bad.path(), {}).error().message(),
            "SDF reading failed: stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace brevantis::formats
