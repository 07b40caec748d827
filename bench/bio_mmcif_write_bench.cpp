// mmCIF writing of a poly-glycine chain of growing length: atoms per
// second, with all categories and with the atom sites alone. A rate that
// stays flat as the chain grows shows the atom-site loop filled in one
// piece rather than grown row by row.

#include <benchmark/benchmark.h>

#include "bio/mmcif_write/mmcif_write.hpp"

namespace {

using namespace brevantis::bio;

// Assembles a one-chain structure directly from its rows and times turning it into mmCIF text.
// Models, chains, residues and atoms refer to each other by position, so the rows have to be added
// in step. Both benchmarks share one timing function and differ only in the write parameters they
// pass.
BioStructure glycine_chain(int residues) {
  BioStructureParts parts;
  parts.input_format = BioCoordinateFormat::Mmcif;
  parts.source_state.name = "bench";
  parts.models.push_back({{0, 1}, 1});
  BioChainRow chain;
  chain.residue_span = {0, static_cast<uint32_t>(residues)};
  chain.source.auth_chain_id = PdbChainId::from_ascii("A");
  parts.chains.push_back(chain);
  constexpr struct {
    const char* name;
    uint8_t element;
    double x, y, z;
  } kAtoms[] = {{"N", 7, 0.0, 0.0, 0.0},
                {"CA", 6, 1.458, 0.0, 0.0},
                {"C", 6, 2.005, 0.712, -1.233},
                {"O", 8, 1.528, 0.488, -2.346}};
  for (int r = 0; r < residues; ++r) {
    BioResidueRow residue;
    // Start and length of the residue's atoms. The start is taken before they are added, so
    // residue 5 gets {20, 4}, and the 4 must match the number of entries in kAtoms.
    residue.atom_span = {static_cast<uint32_t>(parts.atoms.size()), 4};
    residue.name = *ResidueName::from_ascii("GLY");
    residue.entity_kind = EntityKind::Polymer;
    // Sequence numbers start at 1, while residue_id below is the position in the residue list and
    // starts at 0.
    residue.source.seq_id = PdbSeqId{r + 1, std::nullopt};
    residue.source.label_seq_id = r + 1;
    residue.source.subchain_id = "A";
    parts.residues.push_back(residue);
    for (const auto& a : kAtoms) {
      BioAtomRow atom;
      atom.residue_id = static_cast<uint32_t>(r);
      atom.name = *AtomName::from_ascii(a.name);
      atom.element = a.element;
      atom.occupancy = 1.0;
      atom.b_iso = 12.5;
      parts.atoms.push_back(atom);
      // Coordinates sit in their own list, so each atom adds exactly one entry at the same index.
      // Residues are shifted by 3.8 along x.
      parts.coordinates.push_back({a.x + 3.8 * r, a.y, a.z});
    }
  }
  return *BioStructure::from_parts(std::move(parts));
}

// The structure is built outside the loop; only the writing is timed.
void run(benchmark::State& state, const mmcif_write::BioMmcifWriteParams& params) {
  const BioStructure s = glycine_chain(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto text = mmcif_write::write_mmcif_text(s, params);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.num_atoms()));
}

void BM_BioMmcifWrite(benchmark::State& state) { run(state, {}); }
BENCHMARK(BM_BioMmcifWrite)->Arg(100)->Arg(1000)->Arg(10000);

void BM_BioMmcifWriteAtomSites(benchmark::State& state) {
  mmcif_write::BioMmcifWriteParams params;
  // All groups are switched off first, then atom sites back on; the other order would lose the
  // setting.
  mmcif_write::set_all_groups(params, false);
  params.atoms = true;
  run(state, params);
}
BENCHMARK(BM_BioMmcifWriteAtomSites)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace
