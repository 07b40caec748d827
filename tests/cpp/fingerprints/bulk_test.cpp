/*
 * Pins down how bulk fingerprint runs spread entries over threads while giving the results and
 * errors of a one-by-one run. Some tests drive run_bulk directly with small callbacks that fail at
 * chosen indices and record which entries were touched. Others go through the Morgan and torsion
 * generators with real molecules. Entries are pointers to sources, with null for an absent one, so
 * molecules and sources have to outlive the run. The error order is the common thread: a
 * preparation failure first, then the computation failure at the lowest index.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "fingerprint_fixtures.hpp"
#include "fingerprints/fingerprint_bulk.hpp"
#include "fingerprints/morgan/morgan_operator.hpp"
#include "fingerprints/torsions/torsion_generator.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace brevantis::fingerprints {
namespace {

using operations::Molecule;

// The first argument is the requested number and the second the number of entries. No entries
// still give one thread. A request of 0 leaves the choice to the function, so only a lower bound
// can be checked, and INT32_MIN is an error.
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
  // Addresses are taken only after sources is complete, since a push_back that reallocates would
  // leave earlier pointers dangling.
  for (const auto& s : sources) entries.push_back(&s);
  entries[2] = nullptr;

  morgan::MorganParams params;
  params.radius = 2;
  auto generator = morgan::MorganFingerprintGenerator::new_(params);
  ASSERT_TRUE(generator.has_value());
  morgan::MorganFingerprintParams single;
  // Both paths must use the same settings, or the comparison below would say nothing about the
  // bulk run.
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
    // Handed over while the run goes on: each entry once, in order, the
    // values the plain run gives.
    std::vector<std::optional<Fingerprint>> handed;
    // The range is half open and indexes the whole run, not a batch. Requiring first to equal the
    // number already taken rules out gaps, repeats and reordering. The push_back has no lock, so
    // calls must not overlap.
    const fingerprint_bulk::EntriesTaker<Fingerprint> take = [&](size_t first, size_t last, auto& out) {
      EXPECT_EQ(first, handed.size()) << threads;
      for (size_t i = first; i < last; ++i) handed.push_back(std::exchange(out[i], std::nullopt));
    };
    ASSERT_TRUE(generator->fingerprints_handed_over(entries, threads, take).has_value());
    // The absent entry is handed over too, as an empty optional at index 2, so both vectors line
    // up.
    EXPECT_EQ(handed, *bits) << threads;
  }
  EXPECT_TRUE(generator->fingerprints({}, 4)->empty());
}

// The index becomes the message, so comparing two errors tells which entry failed.
MorganRunError entry_error(size_t i) {
  return MorganRunError::Generator{
      MorganGeneratorError::Fingerprint{FingerprintError::PreconditionViolation{std::to_string(i)}}};
}
// Passed to run_bulk as the converter that expresses a threading failure in the run's own error
// type.
MorganRunError worker_error(FingerprintWorkerError e) {
  return MorganRunError::Generator{MorganGeneratorError::Worker{std::move(e)}};
}
std::optional<MorganRunError> no_preparation_error(size_t) { return std::nullopt; }
const MorganRunError kUnprepared =
    MorganRunError::Preparation{FingerprintPreparationError::MissingPreparedValence{}};

// With several workers entry 4 may fail before entry 3 does, yet the error must still be that of
// entry 3.
TEST(FingerprintBulk, LowestFailingEntryWins) {
  for (int32_t threads : {1, 2, 4}) {
    // Bytes rather than vector<bool>: workers write neighbouring elements at the same time, and
    // packed bits would share memory and race.
    std::vector<uint8_t> computed(8, 0);
    // The callbacks say, in order, whether an entry is present, whether its preparation fails, and
    // what its result is.
    auto r = fingerprint_bulk::run_bulk<int, MorganRunError>(
        8, threads, [](size_t) { return true; }, no_preparation_error,
        [&](size_t i) -> std::expected<int, MorganRunError> {
          computed[i] = 1;
          if (i == 3 || i == 4) return std::unexpected(entry_error(i));
          return static_cast<int>(i);
        },
        &worker_error);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), entry_error(3));
    // Only the sequential path has a fixed stopping point. With more workers, entry 4 may or may
    // not have been started.
    if (threads == 1) {
      EXPECT_EQ(computed[4], 0);
    }
  }
}

// A run fails as if every entry were prepared before any was computed: a
// preparation failure wins over a computation failure at a lower entry. The
// sequential path only prepares what follows its first computation failure,
// and a thread count that cannot be had prepares every entry first.
TEST(FingerprintBulk, PreparationFailuresOutrankComputationFailures) {
  struct Case {
    const char* name;
    int32_t threads;
    MorganRunError expected;
  };
  const Case cases[] = {
      {"sequential", 1, kUnprepared},
      {"two workers", 2, kUnprepared},
      {"four workers", 4, kUnprepared},
      {"no thread count", INT32_MIN, kUnprepared},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> computed(8, 0);
    std::vector<uint8_t> prepared(8, 0);
    auto r = fingerprint_bulk::run_bulk<int, MorganRunError>(
        8, c.threads, [](size_t i) { return i != 6; },
        [&](size_t i) -> std::optional<MorganRunError> {
          prepared[i] = 1;
          if (i == 5) return kUnprepared;
          return std::nullopt;
        },
        [&](size_t i) -> std::expected<int, MorganRunError> {
          computed[i] = 1;
          // Computing entry 5 reports the same error as its preparation check, so the outcome does
          // not depend on which callback gets there first.
          if (i == 5) return std::unexpected(kUnprepared);
          if (i == 1 || i == 3) return std::unexpected(entry_error(i));
          return static_cast<int>(i);
        },
        &worker_error);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.expected) << c.name;
    // Entry 1 fails its computation, which ends computing after entries 0 and 1. Entries 2 to 5
    // are then only prepared, and the failure at 5 ends the run before 6 and 7.
    if (c.threads == 1) {
      EXPECT_EQ(computed, (std::vector<uint8_t>{1, 1, 0, 0, 0, 0, 0, 0})) << c.name;
      EXPECT_EQ(prepared, (std::vector<uint8_t>{0, 0, 1, 1, 1, 1, 0, 0})) << c.name;
    }
    // Nothing is computed without a thread count, but entries 0 to 5 are still prepared, and the
    // failure at 5 replaces the thread error.
    if (c.threads == INT32_MIN) {
      EXPECT_EQ(computed, std::vector<uint8_t>(8, 0)) << c.name;
      EXPECT_EQ(prepared, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0, 0})) << c.name;
    }
  }
  // Without a preparation failure the lowest computation failure, or the
  // thread count, is the run's error.
  for (int32_t threads : {1, 4, INT32_MIN}) {
    auto r = fingerprint_bulk::run_bulk<int, MorganRunError>(
        8, threads, [](size_t) { return true; }, no_preparation_error,
        [](size_t i) -> std::expected<int, MorganRunError> {
          if (i == 3 || i == 6) return std::unexpected(entry_error(i));
          return static_cast<int>(i);
        },
        &worker_error);
    ASSERT_FALSE(r.has_value());
    if (threads == INT32_MIN) {
      EXPECT_TRUE(r.error().get<MorganRunError::Generator>()->_0->is<MorganGeneratorError::Worker>());
    } else {
      EXPECT_EQ(r.error(), entry_error(3)) << threads;
    }
  }
}

// Real molecules under settings that make every prepared entry fail its
// computation: the unprepared molecule after them decides the error, for
// both generators and every thread count. Folded outputs fail on an empty
// width, unfolded bits on count simulation without bounds, unfolded
// torsion counts on a code wider than 64 bits; the unfolded Morgan counts
// have no computation failure a bulk run can reach.
TEST(FingerprintBulk, UnpreparedMoleculeOutranksFailingComputations) {
  const auto butane = testing::molecule("CCCC");
  const auto phenol = testing::molecule("c1ccccc1O");
  // A clone of the topology with the other parts left empty has no valence assignment, so its
  // preparation fails.
  const auto unprepared = Molecule::from_owned_parts(butane.topology().clone(), {}, {});
  const FingerprintSource good[] = {operations::fingerprint_source(butane),
                                    operations::fingerprint_source(phenol)};
  const FingerprintSource bad = operations::fingerprint_source(unprepared);
  // The unprepared molecule comes last, behind entries that all fail their computation, so
  // reporting the first failure met would give the wrong error.
  const std::vector<const FingerprintSource*> late = {&good[0], nullptr, &good[1], &good[0], &good[1], &bad};
  const std::vector<const FingerprintSource*> computing_only = {&good[0], &good[1], nullptr, &good[0]};
  const std::string valence = "Fingerprint preparation requires a valid prepared valence assignment";

  auto morgan = morgan::MorganFingerprintGenerator::new_(morgan::MorganParams{});
  ASSERT_TRUE(morgan.has_value());
  // Changes made through settings() must reach the generator itself, because the runs below use it
  // and expect these failures.
  auto morgan_settings = morgan->settings();
  ASSERT_TRUE(morgan_settings.set_fp_size(0).has_value());
  ASSERT_TRUE(morgan_settings.set_count_simulation(true).has_value());
  ASSERT_TRUE(morgan_settings.set_count_bounds({}).has_value());
  auto torsion = torsions::TopologicalTorsionFingerprintGenerator::new_();
  ASSERT_TRUE(torsion.has_value());
  ASSERT_TRUE(torsion->settings().set_fp_size(0).has_value());
  // At nine bits an atom code, eight atoms need 72 bits. Neither molecule has eight atoms, so the
  // failure comes from the setting and not from a torsion found.
  ASSERT_TRUE(torsion->settings().set_torsion_atom_count(8).has_value());

  const auto message = [](const auto& r) {
    return r.has_value() ? std::string("success") : r.error().message();
  };
  const auto runs = [&](const std::vector<const FingerprintSource*>& entries, int32_t threads) {
    return std::vector<std::string>{
        message(morgan->fingerprints(entries, threads)),
        message(morgan->counts(entries, threads)),
        message(morgan->sparse_fingerprints(entries, threads)),
        message(torsion->fingerprints(entries, threads)),
        message(torsion->counts(entries, threads)),
        message(torsion->sparse_fingerprints(entries, threads)),
        message(torsion->sparse_counts(entries, threads)),
    };
  };
  // Must match the number of Morgan calls at the front of the list in runs, since the index
  // decides which prefix is expected.
  const size_t morgan_runs = 3;
  // The one-thread messages serve as the reference. They must be failures, and not preparation
  // failures, or the comparison with late would prove nothing.
  const std::vector<std::string> sequential = runs(computing_only, 1);
  for (const std::string& m : sequential) {
    EXPECT_NE(m, "success");
    EXPECT_EQ(m.find("preparation"), std::string::npos) << m;
  }
  for (int32_t threads : {1, 2, 4}) {
    EXPECT_EQ(runs(computing_only, threads), sequential) << threads;
    const std::vector<std::string> got = runs(late, threads);
    for (size_t k = 0; k < got.size(); ++k) {
      const std::string prefix =
          k < morgan_runs ? "Morgan preparation failed: " : "Topological Torsion preparation failed: ";
      EXPECT_EQ(got[k], prefix + valence) << threads << " output " << k;
    }
  }
  // With an impossible thread count the preparation error still wins. Without one, the message
  // must not mention preparation.
  for (const std::string& m : runs(late, INT32_MIN)) EXPECT_NE(m.find(valence), std::string::npos) << m;
  for (const std::string& m : runs(computing_only, INT32_MIN)) {
    EXPECT_EQ(m.find("preparation"), std::string::npos) << m;
  }
}

// A worker that runs out of memory hands the exhaustion to the caller, as
// the sequential path does; any other exception is the worker's fault.
TEST(FingerprintBulk, ExceptionsInWorkers) {
  const auto run = [](int32_t threads, bool out_of_memory) {
    return fingerprint_bulk::run_bulk<int, MorganRunError>(
        40, threads, [](size_t) { return true; }, no_preparation_error,
        [out_of_memory](size_t i) -> std::expected<int, MorganRunError> {
          if (i == 17) {
            if (out_of_memory) throw std::bad_alloc();
            throw std::runtime_error("fault");
          }
          return static_cast<int>(i);
        },
        &worker_error);
  };
  // bad_alloc has to arrive on the calling thread with either thread count. An exception that
  // escapes a std::thread function would end the process, so a worker must catch it and pass it
  // on.
  for (int32_t threads : {1, 4}) EXPECT_THROW((void)run(threads, true), std::bad_alloc) << threads;
  // Any other exception becomes an error value instead of being thrown again, and its text is not
  // kept.
  auto r = run(4, false);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), worker_error(FingerprintWorkerError::Panic{}));
}

}  // namespace
}  // namespace brevantis::fingerprints
