// Drawing drug-like molecules of the screening collection as SVG text and as
// PNG images, with their 2D layouts computed beforehand; reports molecules
// drawn per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data_lines.hpp"
#include "depict/compute_2d.hpp"
#include "diagnostics/fatal.hpp"
#include "draw/prepare.hpp"
#include "smiles/read/parse.hpp"

namespace {

using namespace brevantis;

// Parses and lays out the molecules once, on the first call, and hands the same list to both
// benchmarks. `run` fetches that list before its timed loop, so only the drawing is measured. The
// two benchmarks differ only in the function passed as `Draw`.
const std::vector<smiles::MoleculeParts>& laid_out_molecules() {
  static const std::vector<smiles::MoleculeParts> molecules = [] {
    std::vector<smiles::MoleculeParts> out;
    for (const std::string& line : bench::read_data_lines("muv.smi", 500)) {
      // Keeps the text before the first space; with no space, `find` gives `npos` and the whole
      // line is parsed.
      auto parsed = smiles::parse_smiles(line.substr(0, line.find(' ')), {}, true);
      if (!parsed) continue;
      auto layout = depict::compute_2d_coords(parsed->topology, parsed->properties, {});
      if (!layout) continue;
      parsed->coordinates.conformers_2d.push_back(std::move(*layout));
      out.push_back(std::move(*parsed));
    }
    // An empty list would otherwise time loops that draw nothing.
    if (out.empty()) fatal("no benchmark molecules in muv.smi");
    return out;
  }();
  return molecules;
}

template <auto Draw>
void run(benchmark::State& state) {
  const auto& molecules = laid_out_molecules();
  for (auto _ : state) {
    for (const auto& m : molecules) {
      auto drawn = Draw(draw::DrawingSource{m.topology, m.coordinates, m.properties}, 300, 300);
      benchmark::DoNotOptimize(drawn);
    }
  }
  // Counts molecules kept, not lines read: 480 kept over 3 iterations give 1,440 items.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}

void BM_DrawSvgScreening(benchmark::State& state) { run<draw::to_svg>(state); }
void BM_DrawPngScreening(benchmark::State& state) { run<draw::render_png>(state); }
BENCHMARK(BM_DrawSvgScreening)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawPngScreening)->Unit(benchmark::kMillisecond);

}  // namespace
