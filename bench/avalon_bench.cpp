// The Avalon fingerprint over the first 5,000 lines of the MUV set, one core:
// the whole molecule operation (MOL text written and read back, two passes)
// and the engine's passes alone on records read beforehand.
#include <benchmark/benchmark.h>

#include "avalon/fingerprint.hpp"
#include "avalon/mol_reader.hpp"
#include "data_lines.hpp"
#include "depict/coordinate_2d_params.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "operations/fingerprints/ops_avalon.hpp"
#include "operations/molecule.hpp"
#include "operations/operation_errors.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"

namespace {

using brevantis::operations::Molecule;
namespace av = brevantis::avalon;

// Measures the fingerprint at two depths, on molecules parsed once and on engine records derived
// from them. The first benchmark calls the molecule operation; the second starts from records that
// already went through layout, MOL text and the engine's reader, so the gap between them shows
// what the conversion costs. Molecules that fail at any of these steps are left out, so the two
// sets may differ in size.
const std::vector<Molecule>& molecules() {
  static const auto out = [] {
    std::vector<Molecule> ms;
    for (const auto& line : brevantis::bench::read_data_lines("muv.smi", 5000)) {
      if (auto m = Molecule::from_smiles_with_params(line, {})) ms.push_back(std::move(*m));
    }
    return ms;
  }();
  return out;
}

const std::vector<av::AvalonMolecule>& records() {
  static const auto out = [] {
    std::vector<av::AvalonMolecule> rs;
    for (const Molecule& m : molecules()) {
      auto laid_out = m.with_2d_coordinates_with_params({});
      if (!laid_out) continue;
      // The source only points into `laid_out`, which therefore has to stay alive until the text
      // is written.
      brevantis::formats::mol_write::MolWriteSource source{&laid_out->topology(), &laid_out->coordinates(),
                                                           &laid_out->properties(), nullptr, nullptr};
      auto text = brevantis::formats::mol_write::write_mol_block(source, {});
      if (!text) continue;
      if (auto r = av::read_mol_block(*text)) rs.push_back(std::move(*r));
    }
    return rs;
  }();
  return out;
}

void BM_AvalonOperation(benchmark::State& state) {
  // Forces the parsing to happen here; otherwise the first timed iteration would pay for it.
  molecules();
  const av::AvalonFingerprintParams params{static_cast<uint32_t>(state.range(0)), false,
                                           av::kDefinedFamilies};
  for (auto _ : state) {
    for (const auto& m : molecules()) {
      auto fp = brevantis::operations::fingerprint_avalon_with_params(m, params);
      benchmark::DoNotOptimize(fp);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules().size()));
}
BENCHMARK(BM_AvalonOperation)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

void BM_AvalonPasses(benchmark::State& state) {
  records();
  // The argument 0 or 1 sets the flag that the operation benchmark leaves false, so the run with 0
  // matches its 512 run.
  const av::AvalonFingerprintParams params{512, state.range(0) != 0, av::kDefinedFamilies};
  for (auto _ : state) {
    for (const auto& r : records()) {
      // The shared records are const, so each call gets its own copy to work on. The copying is
      // part of the measured time.
      av::AvalonMolecule m = r;
      auto fp = av::fingerprint_record(m, params);
      benchmark::DoNotOptimize(fp);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * records().size()));
}
BENCHMARK(BM_AvalonPasses)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
