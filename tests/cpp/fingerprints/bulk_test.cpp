#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <stdexcept>
#include <string>

#include "fingerprint_fixtures.hpp"
#include "fingerprints/fingerprint_bulk.hpp"
#include "fingerprints/morgan/morgan_operator.hpp"
#include "operations/molecule.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::fingerprints {
namespace {

using operations::Molecule;

TEST(FingerprintBulk, ThreadsAreCappedAtTheEntries) {
  EXPECT_EQ(*fingerprint_bulk::thread_count(8, 3), 3u);
  EXPECT_EQ(*fingerprint_bulk::thread_count(8, 0), 1u);
  EXPECT_EQ(*fingerprint_bulk::thread_count(2, 100), 2u);
  EXPECT_GE(*fingerprint_bulk::thread_count(0, 100), 1u);
  EXPECT_FALSE(fingerprint_bulk::thread_count(INT32_MIN, 100).has_value());
}

// Every thread count gives the single-molecule results in input order; an
// absent entry stays absent.
TEST(FingerprintBulk, BulkEqualsSingleInInputOrder) {
  const auto molecules = testing::muv_molecules(200);
  std::vector<FingerprintSource> sources;
  for (const auto& m : molecules) sources.push_back(operations::fingerprint_source(m));
  std::vector<const FingerprintSource*> entries;
  for (const auto& s : sources) entries.push_back(&s);
  entries[2] = nullptr;

  morgan::MorganParams params;
  params.radius = 2;
  auto generator = morgan::MorganFingerprintGenerator::new_(params);
  ASSERT_TRUE(generator.has_value());
  morgan::MorganFingerprintParams single;
  single.generator = params;
  for (int32_t threads : {1, 2, 0}) {
    auto bits = generator->fingerprints(entries, threads);
    auto counts = generator->sparse_counts(entries, threads);
    ASSERT_TRUE(bits.has_value() && counts.has_value());
    ASSERT_EQ(bits->size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i == 2) {
        EXPECT_FALSE((*bits)[i].has_value());
        continue;
      }
      EXPECT_EQ(*(*bits)[i], *morgan::fingerprint_morgan(sources[i], single)) << i;
      EXPECT_EQ(*(*counts)[i], *morgan::fingerprint_morgan_sparse_count(sources[i], single)) << i;
    }
  }
  EXPECT_TRUE(generator->fingerprints({}, 4)->empty());
}

MorganRunError entry_error(size_t i) {
  return MorganRunError::Generator{
      MorganGeneratorError::Fingerprint{FingerprintError::PreconditionViolation{std::to_string(i)}}};
}
MorganRunError worker_error(FingerprintWorkerError e) {
  return MorganRunError::Generator{MorganGeneratorError::Worker{std::move(e)}};
}

TEST(FingerprintBulk, LowestFailingEntryWins) {
  for (int32_t threads : {1, 2, 4}) {
    std::vector<uint8_t> computed(8, 0);
    auto r = fingerprint_bulk::run_bulk<int, MorganRunError>(
        8, threads, [](size_t) { return true; },
        [&](size_t i) -> std::expected<int, MorganRunError> {
          computed[i] = 1;
          if (i == 3 || i == 4) return std::unexpected(entry_error(i));
          return static_cast<int>(i);
        },
        &worker_error);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), entry_error(3));
    if (threads == 1) {
      EXPECT_EQ(computed[4], 0);
    }
  }
}

// A worker that runs out of memory hands the exhaustion to the caller, as
// the sequential path does; any other exception is the worker's fault.
TEST(FingerprintBulk, ExceptionsInWorkers) {
  const auto run = [](int32_t threads, bool out_of_memory) {
    return fingerprint_bulk::run_bulk<int, MorganRunError>(
        40, threads, [](size_t) { return true; },
        [out_of_memory](size_t i) -> std::expected<int, MorganRunError> {
          if (i == 17) {
            if (out_of_memory) throw std::bad_alloc();
            throw std::runtime_error("fault");
          }
          return static_cast<int>(i);
        },
        &worker_error);
  };
  for (int32_t threads : {1, 4}) EXPECT_THROW((void)run(threads, true), std::bad_alloc) << threads;
  auto r = run(4, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), worker_error(FingerprintWorkerError::Panic{}));
}

}  // namespace
}  // namespace brevantis::fingerprints
