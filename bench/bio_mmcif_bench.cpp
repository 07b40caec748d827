// mmCIF structure reading on a written poly-alanine-glycine chain of growing
// length: atoms per second, and a rate that stays flat as the chain grows
// shows the atom-site staging and materialisation staying linear.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bio/read/read_structure.hpp"

namespace {

using namespace brevantis;

// Writes a synthetic mmCIF text and times reading it back from memory. A fixed table of nine
// atoms, one alanine and one glycine, is repeated for each unit with a shifted position and
// running numbers, so the text grows linearly with the argument. The text is built before the
// timing loop.
struct AtomSpec {
  const char* name;
  const char* residue;
  int offset;  // residue offset within the dipeptide
  double x, y, z;
  const char* element;
};

constexpr AtomSpec kUnit[] = {
    {"N", "ALA", 0, 0.000, 0.000, 0.000, "N"},   {"CA", "ALA", 0, 1.458, 0.000, 0.000, "C"},
    {"C", "ALA", 0, 2.005, 0.712, -1.233, "C"},  {"O", "ALA", 0, 1.528, 0.488, -2.346, "O"},
    {"CB", "ALA", 0, 1.994, -1.432, 0.063, "C"}, {"N", "GLY", 1, 3.002, 1.565, -1.024, "N"},
    {"CA", "GLY", 1, 3.614, 2.310, -2.117, "C"}, {"C", "GLY", 1, 4.214, 1.366, -3.154, "C"},
    {"O", "GLY", 1, 4.888, 0.398, -2.801, "O"},
};

std::string chain_text(int units) {
  // The order of these 17 columns must match the values in the row format below.
  std::string text =
      "data_bench\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n_atom_site.label_atom_id\n"
      "_atom_site.label_alt_id\n_atom_site.label_comp_id\n_atom_site.label_asym_id\n_atom_site.label_entity_id\n"
      "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
      "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n_atom_site.auth_asym_id\n"
      "_atom_site.pdbx_PDB_model_num\n";
  char line[160];
  int serial = 1;
  for (int u = 0; u < units; ++u) {
    // Units fill a grid, 100 along x, then 100 rows along y, then a new layer in z. Unit 250 is
    // shifted by 260, 12 and 0.
    const double dx = 5.2 * (u % 100), dy = 6.0 * ((u / 100) % 100), dz = 7.0 * (u / 10000);
    for (const AtomSpec& a : kUnit) {
      // Two residues per unit, numbered from 1: the glycine of unit 3 gets 2 * 3 + 1 + 1 = 8.
      const int seq = 2 * u + a.offset + 1;
      std::snprintf(line, sizeof line, "ATOM %d %s %s . %s A 1 %d %.3f %.3f %.3f 1.00 10.00 %d A 1\n", serial++,
                    a.element, a.name, a.residue, seq, a.x + dx, a.y + dy, a.z + dz, seq);
      text += line;
    }
  }
  return text;
}

void BM_BioMmcifRead(benchmark::State& state) {
  const std::string text = chain_text(static_cast<int>(state.range(0)));
  size_t atoms = 0;
  for (auto _ : state) {
    auto s = bio::read::read_mmcif_str(text);
    // A failed read leaves 0 atoms, so the item rate drops to zero instead of counting work not
    // done.
    atoms = s ? s->num_atoms() : 0;
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * atoms));
  state.counters["atoms"] = static_cast<double>(atoms);
}
BENCHMARK(BM_BioMmcifRead)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
