// PDB structure reading and structure-to-molecule conversion on a written
// poly-alanine-glycine chain of growing length: atoms per second, and a
// rate that stays flat as the chain grows shows reading and proximity
// bonding staying linear.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bio/pdb/read.hpp"
#include "bio/to_molecule.hpp"

namespace {

using namespace brevantis;

struct AtomSpec {
  const char* name;
  const char* residue;
  int offset;  // residue offset within the dipeptide
  double x, y, z;
  const char* element;
};

// One alanyl-glycine unit; consecutive units are shifted along x.
constexpr AtomSpec kUnit[] = {
    {" N", "ALA", 0, 0.000, 0.000, 0.000, "N"},   {" CA", "ALA", 0, 1.458, 0.000, 0.000, "C"},
    {" C", "ALA", 0, 2.005, 0.712, -1.233, "C"},  {" O", "ALA", 0, 1.528, 0.488, -2.346, "O"},
    {" CB", "ALA", 0, 1.994, -1.432, 0.063, "C"}, {" N", "GLY", 1, 3.002, 1.565, -1.024, "N"},
    {" CA", "GLY", 1, 3.614, 2.310, -2.117, "C"}, {" C", "GLY", 1, 4.214, 1.366, -3.154, "C"},
    {" O", "GLY", 1, 4.888, 0.398, -2.801, "O"},
};

std::string chain_text(int units) {
  std::string text;
  char line[128];
  int serial = 1;
  for (int u = 0; u < units; ++u) {
    // Units are laid out on a 10 x 10 grid of rows so the chain stays compact.
    const double dx = 5.2 * (u % 100), dy = 6.0 * ((u / 100) % 100), dz = 7.0 * (u / 10000);
    for (const AtomSpec& a : kUnit) {
      std::snprintf(line, sizeof line,
                    "ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00 10.00           %2s  \n",
                    serial++ % 100000, a.name, a.residue, (2 * u + a.offset) % 10000, a.x + dx, a.y + dy,
                    a.z + dz, a.element);
      text += line;
    }
  }
  return text + "END\n";
}

void BM_BioPdbRead(benchmark::State& state) {
  const std::string text = chain_text(static_cast<int>(state.range(0)));
  size_t atoms = 0;
  for (auto _ : state) {
    auto s = bio::pdb::read_pdb(text, "<bench>", {});
    atoms = s ? s->num_atoms() : 0;
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * atoms));
  state.counters["atoms"] = static_cast<double>(atoms);
}
BENCHMARK(BM_BioPdbRead)->Arg(100)->Arg(1000)->Arg(10000);

void BM_BioStructureToMolecule(benchmark::State& state) {
  auto s = bio::pdb::read_pdb(chain_text(static_cast<int>(state.range(0))), "<bench>", {});
  if (!s) {
    state.SkipWithError("the written chain did not read");
    return;
  }
  bio::BioMoleculeParams params;
  params.sanitize = false;
  for (auto _ : state) {
    auto parts = bio::structure_to_molecule_parts(*s, params);
    benchmark::DoNotOptimize(parts);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s->num_atoms()));
}
BENCHMARK(BM_BioStructureToMolecule)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
