// What the ring record of a held molecule costs on the heap: the records of
// the first MUV molecules are perceived as a parsed molecule's are, trimmed
// as a molecule trims the record it keeps, and held together; the counters
// give the heap bytes held per record (the allocator's chunks in use, as it
// reports them), for the whole record and for its ring decomposition alone
// (the bytes freed when every record lets go of it), and the allocations
// made per record while perceiving it, those let go again included. The
// decomposition's bytes are split by what holds them, as counted from the
// records' sizes and capacities: the kept record itself, its component
// records, and the ids of those holding more than fit in place.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstddef>
#include <vector>

#include "allocation_count.hpp"
#include "muv_molecules.hpp"
#include "operations/molecule.hpp"
#include "ringdecomposer/kept_decomposition.hpp"
#include "rings/ring_families.hpp"

namespace {

using brevantis::operations::Molecule;
namespace rings = brevantis::rings;

double heap_in_use() { return static_cast<double>(mallinfo2().uordblks); }

namespace rd = brevantis::ringdecomposer;

// The heap bytes a list of ids holds beyond its record.
size_t id_bytes(const rd::IdList& ids) {
  return ids.capacity() > rd::IdList::kInPlace ? ids.capacity() * sizeof(uint32_t) : 0;
}

void BM_HeldRingRecords(benchmark::State& state) {
  const std::vector<Molecule>& molecules = brevantis::bench::muv_molecules<3000>();
  std::vector<rings::RingInfo> held;
  double record_bytes = 0, decomposition_bytes = 0, allocations = 0;
  double components = 0, component_bytes = 0, id_list_bytes = 0;
  for (auto _ : state) {
    held.clear();
    held.reserve(molecules.size());
    // One record made and dropped first, so that storage kept per thread is
    // not counted per record.
    (void)rings::ring_info_with_families(molecules.front().topology(), false);
    const double before = heap_in_use();
    const uint64_t calls_before = brevantis::bench::allocations_so_far();
    for (const Molecule& m : molecules) {
      auto info = rings::ring_info_with_families(m.topology(), false);
      if (!info) {
        state.SkipWithError("ring perception failed");
        return;
      }
      info->fit_storage();
      held.push_back(std::move(*info));
    }
    const double with_records = heap_in_use();
    allocations = static_cast<double>(brevantis::bench::allocations_so_far() - calls_before);
    components = 0;
    component_bytes = 0;
    id_list_bytes = 0;
    for (const rings::RingInfo& info : held) {
      if (!info.decomposition) continue;
      components += static_cast<double>(info.decomposition->components.size());
      component_bytes +=
          static_cast<double>(info.decomposition->components.capacity() * sizeof(rd::RingComponent));
      for (const rd::RingComponent& c : info.decomposition->components)
        id_list_bytes += static_cast<double>(id_bytes(c.original_nodes) + id_bytes(c.original_edges));
    }
    for (rings::RingInfo& info : held) info.decomposition.reset();
    decomposition_bytes = with_records - heap_in_use();
    record_bytes = with_records - before;
  }
  const double n = static_cast<double>(molecules.size());
  state.counters["B_per_record"] = record_bytes / n;
  state.counters["B_decomposition"] = decomposition_bytes / n;
  state.counters["allocs_made"] = allocations / n;
  state.counters["components"] = components / n;
  state.counters["B_kept_record"] = static_cast<double>(sizeof(rd::KeptDecomposition));
  state.counters["B_component_records"] = component_bytes / n;
  state.counters["B_component_ids"] = id_list_bytes / n;
}
BENCHMARK(BM_HeldRingRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
