// The fingerprint sources of a bulk run, read on the run's workers.

#include "python/fingerprints/fingerprint_classes.hpp"
#include "threads/worker_pool.hpp"

namespace brevantis::py {

// Each worker writes to its own index, so no lock is needed. The returned pointers point into
// sources, so the caller must keep that vector alive and must not resize it while they are in use.
std::vector<const ::brevantis::fingerprints::FingerprintSource*> bulk_sources(
    std::span<const operations::Molecule* const> molecules, int32_t num_threads,
    std::vector<::brevantis::fingerprints::FingerprintSource>& sources) {
  namespace pool = threads::worker_pool;
  sources.resize(molecules.size());
  std::vector<const ::brevantis::fingerprints::FingerprintSource*> entries(molecules.size());
  const size_t workers = pool::workers_for(num_threads, molecules.size()).value_or(1);
  pool::for_each_index(workers, molecules.size(), [&](size_t i) {
    // The entry stays null and keeps its position.
    if (molecules[i] == nullptr) return;
    sources[i] = operations::fingerprint_source(*molecules[i]);
    entries[i] = &sources[i];
  });
  return entries;
}

}  // namespace brevantis::py
