/*
 * Checks the parts that batch operations are built from: the error values, the rule for the worker
 * count, the indexed thread pool, the progress line, and the names and reports of exported files.
 * Many expectations are exact strings, so a changed word in a message, a report or a bar fails
 * here. The one test that touches the disk works in a temporary directory with the process id in
 * its name and deletes it before and after use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "batch/error_mode.hpp"
#include "batch/export_files.hpp"
#include "batch/pool.hpp"
#include "batch/progress.hpp"

namespace brevantis::batch {
namespace {

TEST(BatchErrors, MessagesCountAllFailuresAndQuoteTheFirst) {
  std::vector<BatchError> errors;
  errors.emplace_back(3, "batch.sanitize", "bad valence", std::nullopt);
  errors.emplace_back(7, "batch.sanitize", "other", std::nullopt);
  const BatchValidationError e = validation_error_from_errors(errors);
  EXPECT_EQ(e.errors, 2u);
  EXPECT_EQ(e.message(), "batch validation failed with 2 errors; first error at batch.sanitize: bad valence");
  // The wrapped errors stay in input order and keep the index of their record, 3 and 7, not their
  // place in the list.
  EXPECT_EQ(e.record_errors[0]->index, 3u);
  EXPECT_EQ(e.record_errors[1]->index, 7u);
  EXPECT_EQ(errors[0].message(), "batch.sanitize at 3: bad valence");
  EXPECT_EQ(errors[0].cause(), nullptr);
  EXPECT_EQ(
      errors[0].debug_text(),
      "BatchRecordError { index: 3, operation: \"batch.sanitize\", message: \"bad valence\", source: None }");
  EXPECT_EQ(validation_error_from_errors({}).message(), "batch validation failed with 0 errors");
}

TEST(BatchErrors, SourceIsTheCauseAndSharedByCopies) {
  BatchError e(4, "batch.with_hydrogens", "m", SharedError::of(BatchIoError("p", "disk full")));
  const BatchError copy = e;
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause(), copy.cause());
  EXPECT_EQ(e.cause()->message(), "disk full");
  EXPECT_EQ(single_error("batch.with_hydrogens", "m").message(),
            "batch validation failed with 1 errors; first error at batch.with_hydrogens: m");
}

TEST(BatchErrors, ModesAndWorkerCountRule) {
  std::vector<BatchError> one;
  one.emplace_back(0, "x", "y", std::nullopt);
  // validate answers whether the batch must fail, which takes both Strict mode and at least one
  // error.
  EXPECT_FALSE(validate(one, BatchErrorMode::Keep));
  EXPECT_TRUE(validate(one, BatchErrorMode::Strict));
  EXPECT_FALSE(validate({}, BatchErrorMode::Strict));

  // The worker count of the call wins over that of the batch, then the batch's is used, then 1.
  // With 3 and 8 the result is 3.
  EXPECT_EQ(*resolve_jobs(3, 8), 3u);
  EXPECT_EQ(*resolve_jobs(std::nullopt, 8), 8u);
  EXPECT_EQ(*resolve_jobs(std::nullopt, std::nullopt), 1u);
  // Zero is refused from either source. In the second pair the call gives nothing, so the batch's
  // 0 is the one that fails.
  for (auto [call, batch] :
       {std::pair<std::optional<uint64_t>, std::optional<uint64_t>>{0, 4}, {std::nullopt, 0}}) {
    auto r = resolve_jobs(call, batch);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "batch validation failed with 1 errors; first error at n_jobs: n_jobs must be >= 1");
  }
}

TEST(BatchPool, ResultsKeepIndexOrderForEveryWorkerCount) {
  std::vector<size_t> expected(1000);
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = i * i;
  for (uint64_t jobs : {1, 2, 4, 100'000}) {
    EXPECT_EQ(map_indexed<size_t>(jobs, expected.size(), [](size_t i) { return i * i; }), expected) << jobs;
  }
  EXPECT_TRUE(map_indexed<int>(4, 0, [](size_t) { return 1; }).empty());
}

TEST(BatchPool, WorkIsSharedBetweenThreads) {
  std::mutex mutex;
  std::set<std::thread::id> seen;
  run_indexed(4, 64, [&](size_t) {
    // The sleep stands outside the lock. Inside it the workers would wait for one another, and
    // without it one thread could finish the 64 items before the others start.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(mutex);
    seen.insert(std::this_thread::get_id());
  });
  EXPECT_GT(seen.size(), 1u);
  EXPECT_LE(seen.size(), 4u);
}

// A batch call made from inside a worker of another finishes with every
// record in place.
TEST(BatchPool, NestedCallsFinish) {
  std::vector<std::vector<size_t>> rows(6);
  run_indexed(3, rows.size(), [&](size_t r) {
    // Each outer call writes its own slot of a vector sized beforehand, so no lock is needed. The
    // value names both row and column, so a misplaced result shows: row 2, item 7 is 207.
    rows[r] = map_indexed<size_t>(4, 50, [r](size_t i) { return r * 100 + i; });
  });
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 50u);
    for (size_t i = 0; i < 50; ++i) EXPECT_EQ(rows[r][i], r * 100 + i);
  }
}

TEST(BatchProgress, TemplateRendersEveryPlaceholder) {
  auto parts = parse_progress_template(
      "{spinner:.green} {msg} [{elapsed_precise}] [{wide_bar:.cyan/blue}] {pos}/{len}");
  ASSERT_TRUE(parts);
  ProgressState s;
  s.position = 5;
  s.length = 10;
  s.message = "Parsing SMILES";
  s.elapsed = std::chrono::seconds(3725);
  s.width = 50;
  s.colour = false;
  // At 5 of 10, half of the 15 bar columns would be 7.5, so 7 are filled and 8 stay light.
  const std::string line = render_progress(*parts, s);
  // 1 + 1 + 14 + " [01:02:05] [" (13) + "] 5/10" (6) = 35 columns, so the bar takes 15.
  EXPECT_EQ(line, "⠁ Parsing SMILES [01:02:05] [███████░░░░░░░░] 5/10");
  s.colour = true;
  EXPECT_NE(render_progress(*parts, s).find("\x1b[36m"), std::string::npos);

  EXPECT_FALSE(parse_progress_template("{nope}"));
  EXPECT_FALSE(parse_progress_template("{pos"));
  // Doubled braces print as single ones, so x is not looked up as a placeholder.
  auto literal = parse_progress_template("{{x}} {pos}");
  ASSERT_TRUE(literal);
  EXPECT_EQ(render_progress(*literal, s), "{x} 5");
}

TEST(BatchProgress, AHiddenBarCountsAndFinishesAtItsLength) {
  ProgressBar bar(0, "Parsing SMILES", false);
  bar.finish();
  EXPECT_EQ(bar.position(), 0u);
  ProgressBar three(3, "x", false);
  three.inc();
  EXPECT_EQ(three.position(), 1u);
  // finish moves the position to the length, here from 1 to 3; with a length of 0 above it stays
  // at 0.
  three.finish();
  EXPECT_EQ(three.position(), 3u);
  EXPECT_TRUE(three.finished());
}

TEST(BatchExport, ReportFormatFollowsTheFileExtension) {
  struct Case {
    const char* path;
    std::optional<std::string> ext;
  };
  // The last dot of the last path component decides. A name that starts with its only dot has no
  // extension, while a trailing dot gives an empty one, which is not the same as none. Case is
  // kept and a trailing slash is ignored.
  for (const Case& c :
       {Case{"r.csv", "csv"}, Case{"d/r.CSV", "CSV"}, Case{"r", std::nullopt}, Case{".csv", std::nullopt},
        Case{"r.csv.gz", "gz"}, Case{"r.", ""}, Case{"..", std::nullopt}, Case{"a/b.json/", "json"}}) {
    EXPECT_EQ(file_extension(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(report_text(3, 1, true), "written,failed\n3,1\n");
  EXPECT_EQ(report_text(3, 1, false), "{\n  \"written\": 3,\n  \"failed\": 1\n}\n");

  const auto dir =
      std::filesystem::temp_directory_path() / ("brevantis_batch_report_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  BatchExportReport report{{}, 3, 1};
  // The extension is compared without regard to case, and the other names give JSON: r.csv.gz ends
  // in gz, so it is JSON too.
  for (auto [name, csv] : {std::pair{"r.CSV", true}, {"r", false}, {"r.csv.gz", false}}) {
    const auto path = (dir / name).string();
    ASSERT_TRUE(report.write_report(path));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), report_text(3, 1, csv)) << name;
  }
  auto missing = report.write_report((dir / "no" / "r.csv").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().record_errors[0]->operation, "write error report");
  std::filesystem::remove_all(dir);
}

TEST(BatchExport, OutputNamesAreCheckedAndCompleted) {
  struct Case {
    std::string given;
    std::string result;  // the path, or the error message
  };
  // Blanks around a name are trimmed, and the extension is added where there is none. The name
  // .sdf counts as one without extension and becomes .sdf.sdf. An extension in other case is
  // accepted and kept as given.
  const Case cases[] = {
      {" a ", "d/a.sdf"},
      {"a.SDF", "d/a.SDF"},
      {".sdf", "d/.sdf.sdf"},
      {"a..b", "filename extension '.b' does not match expected '.sdf'"},
      {"a.txt", "filename extension '.txt' does not match expected '.sdf'"},
      {"a.", "filename extension '.' does not match expected '.sdf'"},
      {"  ", "filename must not be empty"},
      {"/x", "filename must be relative to the output directory"},
      {"a/b", "filename must not include path separators or '..'"},
      {"a/", "filename must not include path separators or '..'"},
      {"..", "filename must not include path separators or '..'"},
  };
  for (const Case& c : cases) {
    // Record 0 has no name and falls back to mol_0.sdf; the case under test belongs to record 1,
    // hence the error index of 1.
    FileNames names{std::nullopt, c.given};
    auto paths = sdf_export::output_paths("d", 2, "sdf", names);
    if (paths) {
      EXPECT_EQ((*paths)[0], "d/mol_0.sdf");
      EXPECT_EQ((*paths)[1], c.result) << c.given;
    } else {
      const BatchError& e = *paths.error().record_errors[0];
      EXPECT_EQ(e.text, c.result) << c.given;
      EXPECT_EQ(e.index, 1u);
      EXPECT_EQ(e.operation, "batch.output_paths");
    }
  }
  // Duplicates are looked for after names are completed: x becomes x.sdf, and in the second list
  // the default name of record 1 meets the name given to record 0.
  for (const FileNames& names : {FileNames{"x", "x.sdf"}, FileNames{"mol_1.sdf", std::nullopt}}) {
    auto dup = sdf_export::output_paths("d/", 2, "sdf", names);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().record_errors[0]->text, "duplicate output filename");
    EXPECT_EQ(dup.error().record_errors[0]->index, 0u);
  }
  // Names that differ in case count as different, and an empty directory adds no leading slash.
  auto distinct = sdf_export::output_paths("", 2, "sdf", FileNames{"A.sdf", "a.sdf"});
  ASSERT_TRUE(distinct);
  EXPECT_EQ((*distinct)[0], "A.sdf");
  auto defaults = sdf_export::output_paths("out", 3, "png", std::nullopt);
  ASSERT_TRUE(defaults);
  EXPECT_EQ((*defaults)[2], "out/mol_2.png");
}

}  // namespace
}  // namespace brevantis::batch
