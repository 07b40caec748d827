/*
 * Follows MoleculeBatch through its uses: parsing SMILES, transforming, querying, selecting, and
 * writing and reading SDF whole, by index or as a stream. Each record is a variant that holds
 * either a molecule or a BatchError, so a failure keeps its slot; the error mode decides whether
 * it stays there (Keep) or fails the whole call (Strict). Tests build a small batch with parse(),
 * run an operation and compare molecules as SMILES through smiles_of(). Those that need files work
 * in a temporary directory with the process id in its name, removed at start and end.
 */
#include <gtest/gtest.h>

#include <span>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "formats/mol_read/read_params.hpp"
#include "hydrogens/hydrogens_add.hpp"
#include "operations/batch/molecule_batch.hpp"
#include "operations/batch/sdf_batch_iterator.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"

namespace brevantis::operations {
namespace {

// Record 2 has a pentavalent carbon: it parses without sanitization and
// fails when sanitized.
const std::vector<std::string> kTexts = {"CCO", "c1ccccc1", "C(C)(C)(C)(C)C", "CC(=O)O", "N#N"};

// With params left empty a record that fails makes the whole call fail, so lists with bad records
// need Keep, or sanitize off where only sanitization would refuse them.
MoleculeBatch parse(std::vector<std::string> texts, BatchParams params = {}, bool sanitize = true) {
  smiles::SmilesParseParams parse;
  parse.sanitize = sanitize;
  auto batch = MoleculeBatch::from_smiles_list_with_params(texts, parse, params);
  EXPECT_TRUE(batch) << (batch ? "" : batch.error().message());
  return std::move(*batch);
}

// A failed query prints its error and gives an empty list, so comparisons with the expected rows
// fail instead of reading an absent value.
std::vector<std::optional<std::string>> smiles_of(const MoleculeBatch& batch, BatchQueryParams params = {}) {
  auto rows = batch.to_smiles_list_with_params(smiles::SmilesWriteParams{}, params);
  EXPECT_TRUE(rows) << (rows ? "" : rows.error().message());
  return rows ? *rows : std::vector<std::optional<std::string>>{};
}

BatchExportParams export_params(std::optional<BatchErrorMode> errors, std::optional<uint64_t> n_jobs = {}) {
  BatchExportParams p;
  p.errors = errors;
  p.n_jobs = n_jobs;
  return p;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(MoleculeBatch, SmilesListKeepsFailuresInTheirSlotsOrFailsTheCall) {
  const std::vector<std::string> texts = {"CCO", "C1CC", "c1ccccc1", "C1CC"};
  smiles::SmilesParseParams defaults;
  auto strict = MoleculeBatch::from_smiles_list_with_params(texts, defaults, {});
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().errors, 2u);
  EXPECT_TRUE(
      strict.error().message().starts_with("batch validation failed with 2 errors; first error at "
                                           "batch.from_smiles_list: SMILES parsing failed: "));
  // The index is the position in the input list: the two unclosed rings stand at 1 and 3.
  EXPECT_EQ(strict.error().record_errors[1]->index, 3u);

  MoleculeBatch kept = parse(texts, {BatchErrorMode::Keep, std::nullopt, std::nullopt});
  ASSERT_EQ(kept.records.size(), 4u);
  EXPECT_EQ(kept.valid_count(), 2u);
  const auto* failed = std::get_if<BatchError>(&kept.records[1]);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->index, 1u);
  EXPECT_EQ(failed->operation, "batch.from_smiles_list");
  ASSERT_NE(failed->cause(), nullptr);
  EXPECT_EQ(failed->cause()->type_name(), "SmilesMoleculeError");
  // The batch remembers the error mode it was made with, and later transforms fall back on it.
  EXPECT_EQ(kept.error_mode, BatchErrorMode::Keep);
  EXPECT_EQ(kept.parallel_jobs, std::nullopt);

  // The texts hold two bad entries, yet one error is reported: the worker count is checked before
  // any record failure can count.
  auto zero = MoleculeBatch::from_smiles_list_with_params(texts, defaults, {std::nullopt, 0, true});
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().message(),
            "batch validation failed with 1 errors; first error at n_jobs: n_jobs must be >= 1");

  auto empty = MoleculeBatch::from_smiles_list_with_params(std::span<const std::string>{}, defaults, {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->records.empty());
}

TEST(MoleculeBatch, ResultsAreTheSameForOneTwoAndFourWorkers) {
  std::vector<std::string> texts;
  // The five texts and seven chain lengths combine to 35 different inputs, and neighbours differ,
  // so rows in the wrong order would show. Item 9 is N#N.CCC. Sanitizing stays off below because
  // the list has a pentavalent carbon.
  for (int i = 0; i < 40; ++i) texts.push_back(kTexts[i % kTexts.size()] + "." + std::string(i % 7 + 1, 'C'));
  // BatchParams takes the error mode first and the worker count second, but BatchQueryParams
  // begins with the worker count.
  const auto one =
      smiles_of(parse(texts, {std::nullopt, 1, std::nullopt}, false), {1, std::nullopt, nullptr});
  ASSERT_EQ(one.size(), texts.size());
  for (uint64_t jobs : {2, 4}) {
    MoleculeBatch batch = parse(texts, {std::nullopt, jobs, std::nullopt}, false);
    EXPECT_EQ(smiles_of(batch, {jobs, std::nullopt, nullptr}), one) << jobs;
    auto hs = batch.with_hydrogens_with_params(hydrogens::AddHsParams{}, {std::nullopt, jobs, std::nullopt});
    ASSERT_TRUE(hs);
    auto hs_one = batch.with_hydrogens_with_params(hydrogens::AddHsParams{}, {std::nullopt, 1, std::nullopt});
    ASSERT_TRUE(hs_one);
    EXPECT_EQ(smiles_of(*hs), smiles_of(*hs_one)) << jobs;
  }
}

TEST(MoleculeBatch, TransformsCarryOldFailuresAndApplyTheirMode) {
  MoleculeBatch source = parse(kTexts, {}, false);
  source.parallel_jobs = 8;
  source.progress_bar = false;
  source.error_mode = BatchErrorMode::Keep;

  // The 3 workers serve this call alone; the result takes over the source's 8. The call names no
  // error mode, so the source's Keep applies and the bad record does not fail it.
  auto kept = source.sanitize_with_params(0x0FFFFFFF, {std::nullopt, 3, std::nullopt});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->parallel_jobs, 8u);
  EXPECT_EQ(kept->progress_bar, false);
  EXPECT_EQ(kept->error_mode, BatchErrorMode::Keep);
  const auto* failed = std::get_if<BatchError>(&kept->records[2]);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->operation, "batch.sanitize");
  EXPECT_EQ(failed->index, 2u);
  EXPECT_EQ(kept->valid_count(), 4u);

  // The kept failure fails a later transform under Strict, though nothing
  // new fails, and is reported with its old operation.
  auto strict = kept->with_hydrogens_with_params(hydrogens::AddHsParams{}, {BatchErrorMode::Strict, {}, {}});
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().errors, 1u);
  EXPECT_EQ(strict.error().record_errors[0]->operation, "batch.sanitize");

  auto kept_again = kept->with_hydrogens_with_params(hydrogens::AddHsParams{}, {});
  ASSERT_TRUE(kept_again);
  EXPECT_TRUE(std::holds_alternative<BatchError>(kept_again->records[2]));
  // The failure is passed on unchanged, not renamed after the transform that skipped it.
  EXPECT_EQ(std::get<BatchError>(kept_again->records[2]).operation, "batch.sanitize");

  // The source is unchanged.
  EXPECT_EQ(source.valid_count(), 5u);
}

TEST(MoleculeBatch, QueriesGiveNothingForOldFailuresAndCallTheCallbackPerRecord) {
  MoleculeBatch batch = parse({"CCO", "C1CC", "N", "C1CC", "O"}, {BatchErrorMode::Keep, {}, {}});
  std::atomic<int> calls{0};
  // The counter is atomic because two workers run the query and the callback may be reached from
  // both.
  BatchQueryParams params{2, std::nullopt, std::make_shared<const ProgressCallback>([&] { ++calls; })};
  const auto rows = smiles_of(batch, params);
  // All five records are counted, the two failed ones included.
  EXPECT_EQ(calls.load(), 5);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "CCO");
  EXPECT_EQ(rows[1], std::nullopt);
  EXPECT_EQ(rows[3], std::nullopt);
  EXPECT_EQ(rows[4], "O");

  auto zero = batch.to_smiles_list_with_params({}, {0, std::nullopt, nullptr});
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().record_errors[0]->operation, "n_jobs");
  // An old failure gives an empty row here too, and does not fail the call.
  auto svg = batch.to_svg_list_with_params(300, 300, {});
  ASSERT_TRUE(svg);
  EXPECT_TRUE((*svg)[0].has_value());
  EXPECT_EQ((*svg)[1], std::nullopt);
}

TEST(MoleculeBatch, SelectRecordsCopiesWithTheSourceSettings) {
  MoleculeBatch batch = parse({"CCO", "C1CC", "N"}, {BatchErrorMode::Keep, {}, {}});
  batch.parallel_jobs = 4;
  // Positions may come in any order and repeat: the result is N, then the failed record twice.
  const size_t positions[] = {2, 1, 1};
  MoleculeBatch picked = batch.select_records(positions);
  ASSERT_EQ(picked.records.size(), 3u);
  EXPECT_EQ(std::get<BatchError>(picked.records[1]).index, 1u);
  EXPECT_EQ(picked.parallel_jobs, 4u);
  EXPECT_EQ(smiles_of(picked)[0], "N");
}

TEST(MoleculeBatch, SdfTextSplitsIntoRecords) {
  EXPECT_TRUE(split_sdf_records("").empty());
  EXPECT_TRUE(split_sdf_records(" \n\n").empty());
  // A line that starts with $$$$ ends a record even with blanks after it; with a blank before it,
  // it is plain text, so b and c stay in one record. Line ends become single newlines, and the
  // last line gets one though the input ends without.
  const auto parts = split_sdf_records("a\r\n$$$$  \r\nb\n $$$$\nc");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], "a\n$$$$  \n");
  EXPECT_EQ(parts[1], "b\n $$$$\nc\n");
}

TEST(MoleculeBatch, SdfExportReadsBack) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("brevantis_batch_sdf_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  MoleculeBatch batch = parse({"CCO", "C1CC", "c1ccccc1", "CC(=O)O"}, {BatchErrorMode::Keep, {}, {}});
  const std::string path = (dir / "sub" / "out.sdf").string();

  // Strict refuses the export before the file is created, since record 1 failed when it was
  // parsed.
  auto strict = batch.write_sdf_with_params(path, export_params(BatchErrorMode::Strict), std::nullopt);
  ASSERT_FALSE(strict);
  EXPECT_FALSE(std::filesystem::exists(path));

  // The call creates the sub directory; the failed record is left out and counted, and the report
  // keeps its first operation.
  auto report =
      batch.write_sdf_with_params(path, export_params(std::nullopt, 2), (dir / "report.csv").string());
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->written, 3u);
  EXPECT_EQ(report->failed, 1u);
  EXPECT_EQ(report->errors[0].operation, "batch.from_smiles_list");
  EXPECT_EQ(read_file(dir / "report.csv"), "written,failed\n3,1\n");
  const std::string text = read_file(path);
  EXPECT_TRUE(text.ends_with("$$$$\n"));

  auto back = MoleculeBatch::from_sdf_records_with_params(text, formats::mol_read::SdfReadParams{},
                                                          BatchErrorMode::Strict, 2);
  ASSERT_TRUE(back) << back.error().message();
  std::vector<std::optional<std::string>> expected = smiles_of(batch);
  // The failed record was not written, so its slot is gone from what is read back.
  expected.erase(expected.begin() + 1);
  EXPECT_EQ(smiles_of(*back), expected);

  auto file = MoleculeBatch::read_sdf_with_params(path, formats::mol_read::SdfReadParams{},
                                                  BatchErrorMode::Strict, std::nullopt, false);
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(smiles_of(*file), expected);
  // The last argument picks another way to read the file, with its own operation name for
  // failures; the molecules must be the same.
  auto indexed = MoleculeBatch::read_sdf_with_params(path, formats::mol_read::SdfReadParams{},
                                                     BatchErrorMode::Strict, 4, true);
  ASSERT_TRUE(indexed) << indexed.error().message();
  EXPECT_EQ(smiles_of(*indexed), expected);

  // CRLF line ends read the same molecules.
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  auto from_crlf =
      MoleculeBatch::from_sdf_records_with_params(crlf, {}, BatchErrorMode::Strict, std::nullopt);
  ASSERT_TRUE(from_crlf);
  EXPECT_EQ(smiles_of(*from_crlf), expected);

  // An empty batch writes an empty file over an existing one.
  MoleculeBatch empty;
  auto none = empty.write_sdf_with_params(path, {}, std::nullopt);
  ASSERT_TRUE(none);
  EXPECT_EQ(read_file(path), "");
  std::filesystem::remove_all(dir);
}

TEST(MoleculeBatch, SdfReadingKeepsBadRecordsInTheirSlots) {
  MoleculeBatch good = parse({"CCO", "N"});
  const auto dir =
      std::filesystem::temp_directory_path() / ("brevantis_batch_read_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string path = (dir / "in.sdf").string();
  ASSERT_TRUE(good.write_sdf_with_params(path, {}, std::nullopt));
  const std::string valid = read_file(path);
  // The delimiter with its newline is five characters, so find() + 5 is the start of record 1. The
  // junk goes in there and pushes the second molecule to slot 2.
  const std::string text = valid.substr(0, valid.find("$$$$\n") + 5) +
                           "junk\nmore\nlines\nthan\nthree\n$$$$\n" + valid.substr(valid.find("$$$$\n") + 5);
  auto strict = MoleculeBatch::from_sdf_records_with_params(text, {}, BatchErrorMode::Strict, std::nullopt);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error().record_errors[0]->operation, "batch.read_sdf_records_from_str");
  EXPECT_EQ(strict.error().record_errors[0]->index, 1u);

  auto kept = MoleculeBatch::from_sdf_records_with_params(text, {}, BatchErrorMode::Keep, std::nullopt);
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->records.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<BatchError>(kept->records[1]));

  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the reads below.
  std::ofstream(path) << text;
  for (bool progress : {false, true}) {
    auto file = MoleculeBatch::read_sdf_with_params(path, {}, BatchErrorMode::Keep, 2, progress);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->records.size(), 3u) << progress;
    const auto* e = std::get_if<BatchError>(&file->records[1]);
    ASSERT_NE(e, nullptr) << progress;
    EXPECT_EQ(e->operation, progress ? "batch.read_sdf_dataset" : "read_sdf");
    EXPECT_EQ(smiles_of(*file)[2], "N");
  }
  // Keep covers records, not the file: a path that cannot be opened fails the call.
  auto missing = MoleculeBatch::read_sdf_with_params((dir / "none.sdf").string(), {}, BatchErrorMode::Keep,
                                                     std::nullopt, false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().record_errors[0]->operation, "read_sdf");
  // The path does not exist here either, but the error names n_jobs, so the worker count is
  // checked before the file is opened.
  auto zero =
      MoleculeBatch::read_sdf_with_params((dir / "none.sdf").string(), {}, BatchErrorMode::Keep, 0, false);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().record_errors[0]->operation, "n_jobs");
  std::filesystem::remove_all(dir);
}

TEST(MoleculeBatch, IndexedSdfRecordsByChoiceAndInConsecutiveBatches) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("brevantis_batch_dataset_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string path = (dir / "five.sdf").string();
  MoleculeBatch five = parse({"C", "CC", "CCC", "CCCC", "CCCCC"});
  ASSERT_TRUE(five.write_sdf_with_params(path, {}, std::nullopt));
  auto dataset = SdfDataset::open_with_params(path, {});
  ASSERT_TRUE(dataset);

  // Index 4 is asked for twice and 7 lies past the five records.
  const uint64_t indices[] = {4, 1, 7, 4};
  auto picked = MoleculeBatch::from_dataset_indices(*dataset, indices, BatchErrorMode::Keep);
  ASSERT_TRUE(picked);
  EXPECT_EQ(smiles_of(*picked),
            (std::vector<std::optional<std::string>>{"CCCCC", "CC", std::nullopt, "CCCCC"}));
  const auto& past = std::get<BatchError>(picked->records[2]);
  // The error carries the index that was asked for, 7, not its slot, 2.
  EXPECT_EQ(past.index, 7u);
  EXPECT_EQ(past.operation, "read_sdf");
  EXPECT_FALSE(MoleculeBatch::from_dataset_indices(*dataset, indices, BatchErrorMode::Strict));

  SdfBatchIterator batches(*dataset, 2, BatchErrorMode::Strict, 3, false);
  std::vector<size_t> sizes;
  std::vector<std::optional<std::string>> all;
  while (true) {
    auto next = batches.next_batch();
    ASSERT_TRUE(next);
    // next_batch has three outcomes: an error, an empty optional at the end, or a batch.
    if (!*next) break;
    EXPECT_EQ((*next)->parallel_jobs, 3u);
    sizes.push_back((*next)->records.size());
    for (auto& s : smiles_of(**next)) all.push_back(s);
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 2, 1}));
  EXPECT_EQ(all, smiles_of(five));
  // Asking again after the end still gives an empty optional, not an error.
  auto after = batches.next_batch();
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
  std::filesystem::remove_all(dir);
}

TEST(MoleculeBatch, StreamedSdfBatchesKeepFilePositions) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("brevantis_batch_stream_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string path = (dir / "seven.sdf").string();
  MoleculeBatch six = parse({"C", "CC", "CCC", "N", "O", "S"});
  ASSERT_TRUE(six.write_sdf_with_params(path, {}, std::nullopt));
  // Record 3 of the file cannot be read.
  std::string text = read_file(path);
  size_t at = 0;
  // Each search starts behind the delimiter just found, so after three rounds at is the start of
  // record 3, where the junk goes in.
  for (int k = 0; k < 3; ++k) at = text.find("$$$$\n", at) + 5;
  text.insert(at, "junk\nmore\nlines\nthan\nthree\n$$$$\n");
  std::ofstream(path) << text;

  auto stream = formats::sdf::SdfRecordStream::open_with_params(path, {});
  ASSERT_TRUE(stream);
  SdfReaderBatchIterator batches(std::move(*stream), 3, BatchErrorMode::Keep, std::nullopt);
  std::vector<size_t> sizes;
  std::vector<size_t> failed;
  size_t seen = 0;
  while (true) {
    auto next = batches.read_next_batch();
    ASSERT_TRUE(next);
    if (!*next) break;
    sizes.push_back((*next)->records.size());
    for (const auto& r : (*next)->records) {
      if (const auto* e = std::get_if<BatchError>(&r)) {
        // The index counts from the start of the file: the bad record is first in the second
        // batch, yet reports 3.
        failed.push_back(e->index);
        EXPECT_EQ(e->operation, "read_sdf");
      }
      ++seen;
    }
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{3, 3, 1}));
  EXPECT_EQ(failed, std::vector<size_t>{3});
  EXPECT_EQ(seen, 7u);
  auto after = batches.read_next_batch();
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);

  auto strict_stream = formats::sdf::SdfRecordStream::open_with_params(path, {});
  ASSERT_TRUE(strict_stream);
  // The first batch of 4 takes records 0 to 3 and fails on the bad one. Those records are used up,
  // so the next call goes on with 4 to 6 and returns 3 records.
  SdfReaderBatchIterator strict(std::move(*strict_stream), 4, BatchErrorMode::Strict, 2);
  EXPECT_FALSE(strict.read_next_batch());
  auto rest = strict.read_next_batch();
  ASSERT_TRUE(rest && *rest);
  EXPECT_EQ((*rest)->records.size(), 3u);
  EXPECT_EQ((*rest)->parallel_jobs, 2u);
  std::filesystem::remove_all(dir);
}

TEST(MoleculeBatch, SdfFilesPerRecord) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("brevantis_batch_files_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  MoleculeBatch batch = parse({"CCO", "C1CC", "N"}, {BatchErrorMode::Keep, {}, {}});
  // One name for three records is refused before the directory is created. A nullopt entry, as
  // used below, still counts towards the length.
  auto short_list = batch.write_sdf_files_with_params(dir.string(), {}, batch::FileNames{"a"}, std::nullopt);
  ASSERT_FALSE(short_list);
  EXPECT_EQ(short_list.error().record_errors[0]->text,
            "filenames length must match batch length: expected 3, got 1");
  EXPECT_FALSE(std::filesystem::exists(dir));

  // Unlike the single-file export, Strict here still writes the valid records before it reports
  // the failure. Record 1 would have been mol_1.sdf, but it has no molecule to write.
  auto strict = batch.write_sdf_files_with_params(dir.string(), export_params(BatchErrorMode::Strict),
                                                  batch::FileNames{"a", std::nullopt, "b.SDF"}, std::nullopt);
  ASSERT_FALSE(strict);
  // The records that could be written were.
  EXPECT_TRUE(std::filesystem::exists(dir / "a.sdf"));
  EXPECT_TRUE(std::filesystem::exists(dir / "b.SDF"));
  EXPECT_FALSE(std::filesystem::exists(dir / "mol_1.sdf"));

  // Default names use the record's position, so the files are mol_0.sdf and mol_2.sdf, with a gap
  // for the failed record.
  auto kept = batch.write_sdf_files_with_params(dir.string(), {}, std::nullopt, (dir / "r.json").string());
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->written, 2u);
  EXPECT_EQ(read_file(dir / "r.json"), "{\n  \"written\": 2,\n  \"failed\": 1\n}\n");
  auto back = MoleculeBatch::read_sdf_with_params((dir / "mol_2.sdf").string(), {}, BatchErrorMode::Strict,
                                                  std::nullopt, false);
  ASSERT_TRUE(back);
  EXPECT_EQ(smiles_of(*back)[0], "N");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brevantis::operations
