// Reading SDF through the public reader with default options, next to SMILES
// reading with defaults on the same molecules. The SDF files are written by
// the project's writer with default options from the first 20,000 muv
// molecules, each drawn on a circle so that the records carry coordinates
// and wedges, once as V2000 and once as V3000.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "circle_layout.hpp"
#include "data_lines.hpp"
#include "formats/files/files.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "formats/sdf/dataset.hpp"
#include "formats/sdf/sdf_stream.hpp"
#include "operations/molecule.hpp"
#include "operations/formats/sdf_record.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using brevantis::formats::mol_write::SdfFormat;
using brevantis::operations::Molecule;

constexpr size_t kMolecules = 20000;

const std::vector<std::string>& smiles_lines() {
  static const std::vector<std::string> lines = brevantis::bench::read_data_lines("muv.smi", kMolecules);
  return lines;
}

// The SDF record of the molecule with one data item, as a user writes it.
std::string sdf_record(const Molecule& m, SdfFormat format) {
  brevantis::formats::mol_write::MolBlockWriteParams params;
  params.format = format;
  const brevantis::model::CoordinateBlock layout = brevantis::bench::circle_layout(m.topology().atom_count());
  auto block = brevantis::formats::mol_write::write_mol_block(
      {&m.topology(), &layout, &m.properties(), m.derived_cache().valid_valence_cache(),
       m.derived_cache().valid_ring_info_a()},
      params);
  return block ? *block + "> <id>\n1\n\n$$$$\n" : std::string();
}

// The first `count` molecules as an SDF file.
std::string write_sdf(SdfFormat format, size_t count) {
  std::string text;
  brevantis::smiles::SmilesParseParams params;
  const auto& lines = smiles_lines();
  for (size_t i = 0; i < std::min(count, lines.size()); ++i) {
    auto m = Molecule::from_smiles_with_params(lines[i], params);
    if (m) text += sdf_record(*m, format);
  }
  std::string p = fmt::format("/tmp/brevantis_bench_{}_{}_{}.sdf", format == SdfFormat::V3000 ? "v3000" : "v2000",
                              count, ::getpid());
  (void)brevantis::formats::files::write_text_file(p, text);
  return p;
}

// A written file, removed when the run ends.
struct BenchFile {
  std::string path;
  ~BenchFile() { ::unlink(path.c_str()); }
};

const std::string& sdf_path(bool v3000) {
  static const BenchFile v2000_file{write_sdf(SdfFormat::V2000, kMolecules)};
  static const BenchFile v3000_file{write_sdf(SdfFormat::V3000, kMolecules)};
  return v3000 ? v3000_file.path : v2000_file.path;
}

// state.range(0): 1 for the V3000 file.
void BM_ReadSdfStream(benchmark::State& state) {
  const std::string& path = sdf_path(state.range(0) == 1);
  size_t records = 0;
  for (auto _ : state) {
    auto stream = brevantis::formats::sdf::SdfRecordStream::open_with_params(path, {});
    records = 0;
    while (true) {
      auto next = stream->next_record();
      if (next && !*next) break;
      if (next) {
        auto record = brevantis::operations::SdfRecord::from_parsed_record(std::move(**next), records);
        benchmark::DoNotOptimize(record);
      }
      ++records;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records));
}
BENCHMARK(BM_ReadSdfStream)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FromSmilesSameMolecules(benchmark::State& state) {
  const auto& lines = smiles_lines();
  const brevantis::smiles::SmilesParseParams params;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      auto m = Molecule::from_smiles_with_params(line, params);
      benchmark::DoNotOptimize(m);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_FromSmilesSameMolecules)->Unit(benchmark::kMillisecond);

// Indexing the file for random access: one pass, no record parsed.
void BM_IndexSdfDataset(benchmark::State& state) {
  const std::string& path = sdf_path(false);
  uint64_t bytes = 0;
  for (auto _ : state) {
    auto index = brevantis::formats::sdf::index_sdf_file(path, {});
    bytes = index->rows.empty() ? 0 : index->rows.back().byte_offset + index->rows.back().byte_len;
    benchmark::DoNotOptimize(index);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_IndexSdfDataset)->Unit(benchmark::kMillisecond);

// Heap bytes in use, from the allocator's own books.
size_t heap_in_use() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The highest heap use above the start while a stream reads the whole file,
// for a file of a quarter of the molecules and one of all of them: a stream
// holds one record at a time, so the two peaks stay alike.
void BM_StreamReadPeakHeap(benchmark::State& state) {
  static const BenchFile quarter{write_sdf(SdfFormat::V2000, kMolecules / 4)};
  const std::string& path = state.range(0) == 0 ? quarter.path : sdf_path(false);
  size_t peak = 0;
  for (auto _ : state) {
    const size_t base = heap_in_use();
    auto stream = brevantis::formats::sdf::SdfRecordStream::open_with_params(path, {});
    size_t records = 0;
    while (true) {
      auto next = stream->next_record();
      if (next && !*next) break;
      if (next) {
        auto record = brevantis::operations::SdfRecord::from_parsed_record(std::move(**next), records);
        peak = std::max(peak, heap_in_use() - std::min(base, heap_in_use()));
        benchmark::DoNotOptimize(record);
      }
      ++records;
    }
  }
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_StreamReadPeakHeap)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
