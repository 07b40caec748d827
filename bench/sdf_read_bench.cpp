// Reading SDF through the public reader with default options, next to SMILES
// reading with defaults on the same molecules. The SDF is written here from
// the first 20,000 muv molecules with a small V2000 writer of the bench's own,
// and as V3000 by the project's writer.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "data_lines.hpp"
#include "elements/element.hpp"
#include "formats/files/files.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "formats/sdf/dataset.hpp"
#include "formats/sdf/sdf_stream.hpp"
#include "operations/molecule.hpp"
#include "operations/formats/sdf_record.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using brevantis::operations::Molecule;

const std::vector<std::string>& smiles_lines() {
  static const std::vector<std::string> lines = brevantis::bench::read_data_lines("muv.smi", 20000);
  return lines;
}

// A V2000 block of the molecule's Kekulé form with every atom at the origin
// plus a small offset, so that the reader sees real fixed-column text.
std::string v2000_record(const Molecule& m) {
  const auto& t = m.topology();
  std::string out = "bench\n  bench\n\n";
  out += fmt::format("{:3d}{:3d}  0  0  0  0  0  0  0  0999 V2000\n", t.atom_count(), t.bond_count());
  for (const auto& atom : t.atoms()) {
    const auto symbol = brevantis::elements::vocabulary::element_symbol(atom.element).value_or("*");
    const int charge = atom.properties.formal_charge;
    const int code = charge == 0 ? 0 : 4 - charge;
    out += fmt::format("{:10.4f}{:10.4f}{:10.4f} {:<3} 0{:3d}  0  0  0  0  0  0  0  0  0  0\n",
                       0.1 * atom.id.value, 0.0, 0.0, symbol, code >= 0 && code <= 7 ? code : 0);
  }
  for (const auto& bond : t.bonds()) {
    int type = 1;
    switch (bond.order) {
      case brevantis::model::BondOrder::Double: type = 2; break;
      case brevantis::model::BondOrder::Triple: type = 3; break;
      case brevantis::model::BondOrder::Aromatic: type = 4; break;
      default: break;
    }
    out += fmt::format("{:3d}{:3d}{:3d}  0\n", bond.begin.value + 1, bond.end.value + 1, type);
  }
  out += "M  END\n> <id>\n1\n\n$$$$\n";
  return out;
}

// The same molecules as V3000 records of the project's own writer.
std::string v3000_record(const Molecule& m) {
  brevantis::formats::mol_write::MolBlockWriteParams params;
  params.format = brevantis::formats::mol_write::SdfFormat::V3000;
  params.include_stereo = false;
  auto block = brevantis::formats::mol_write::write_mol_block(
      {&m.topology(), &m.coordinates(), &m.properties(), nullptr, nullptr}, params);
  return block ? *block + "> <id>\n1\n\n$$$$\n" : std::string();
}

std::string write_sdf(std::string (*record)(const Molecule&), std::string_view name) {
  std::string text;
  brevantis::smiles::SmilesParseParams params;
  for (const std::string& line : smiles_lines()) {
    auto m = Molecule::from_smiles_with_params(line, params);
    if (m) text += record(*m);
  }
  std::string p = fmt::format("/tmp/brevantis_bench_{}_{}.sdf", name, ::getpid());
  (void)brevantis::formats::files::write_text_file(p, text);
  return p;
}

// A written file, removed when the run ends.
struct BenchFile {
  std::string path;
  ~BenchFile() { ::unlink(path.c_str()); }
};

const std::string& sdf_path(bool v3000) {
  static const BenchFile v2000_file{write_sdf(v2000_record, "v2000")};
  static const BenchFile v3000_file{write_sdf(v3000_record, "v3000")};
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

}  // namespace
