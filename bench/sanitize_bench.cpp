// The full sanitization pipeline on a set of drug-like molecules written by
// hand in a small line notation (organic-subset atoms, lower-case aromatic
// atoms, bracket atoms with hydrogens and charges, bonds - = #, branches and
// ring-closure digits), on molecules of the screening collection read
// through the SMILES parser, and on reading and sanitizing those together, in
// molecules per second.

#include <benchmark/benchmark.h>
#include "data_lines.hpp"

#include <cctype>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/fatal.hpp"
#include "elements/element.hpp"
#include "model/topology.hpp"
#include "sanitize/sanitize.hpp"
#include "smiles/read/parse.hpp"

namespace {

using namespace brevantis;
using model::BondOrder;

// Stops the program on an unknown symbol, so a typing error in the molecule list cannot go
// unnoticed.
uint8_t element(std::string_view symbol) {
  auto z = elements::vocabulary::atomic_number_from_symbol(symbol);
  if (!z) fatal("benchmark molecule has an unknown element");
  return *z;
}

// Builds the topology in one pass from left to right. prev is the atom the next one bonds to (-1
// before the first), and order is the bond symbol read since then, if there was one. Branches and
// ring digits work by changing or remembering prev. The text must be well formed, with balanced
// brackets and parentheses.
model::TopologyBlock parse(std::string_view text) {
  std::vector<model::Atom> atoms;
  std::vector<model::Bond> bonds;
  // For each ring digit, the index of the atom waiting for its partner, or -1 when the digit is
  // free. Single digits need just ten slots, and open_order keeps the bond symbol written at the
  // opening.
  std::vector<long> open(10, -1);
  std::vector<BondOrder> open_order(10, BondOrder::Unspecified);
  std::vector<long> branches;
  long prev = -1;
  BondOrder order = BondOrder::Unspecified;
  // An unwritten bond is aromatic between two aromatic atoms and single otherwise. That is why a
  // single bond joining two aromatic rings has to be written out, as in "n1)-c1cccnc1".
  auto bond_order = [&](size_t a, size_t b, BondOrder o) {
    if (o != BondOrder::Unspecified) return o;
    return atoms[a].properties.is_aromatic && atoms[b].properties.is_aromatic ? BondOrder::Aromatic
                                                                              : BondOrder::Single;
  };
  auto add_bond = [&](size_t a, size_t b, BondOrder o) {
    model::Bond bond = model::Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b), bond_order(a, b, o));
    // The flag is derived from the resolved order, so the two agree for unwritten bonds as well.
    bond.is_aromatic = bond.order == BondOrder::Aromatic;
    bonds.push_back(std::move(bond));
  };
  auto add_atom = [&](model::Atom atom) {
    // Callers pass a placeholder id; the real one is the atom's position in the list, which bonds
    // refer to.
    atom.id = AtomId(atoms.size());
    atoms.push_back(std::move(atom));
    // The atom must already be in the list here, since bond_order reads the aromatic flags of both
    // ends. Clearing order afterwards keeps a bond symbol from reaching the atom after this one.
    if (prev >= 0) add_bond(static_cast<size_t>(prev), atoms.size() - 1, order);
    prev = static_cast<long>(atoms.size() - 1);
    order = BondOrder::Unspecified;
  };
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '-' || c == '=' || c == '#') {
      order = c == '-' ? BondOrder::Single : c == '=' ? BondOrder::Double : BondOrder::Triple;
      ++i;
    } else if (c == '(') {
      // Saves the branch point, and the closing parenthesis restores it. In "CC(C)C" atom 1 is
      // pushed, atom 2 bonds to it, and after the restore atom 3 bonds to atom 1 too. The stack
      // lets branches nest.
      branches.push_back(prev);
      ++i;
    } else if (c == ')') {
      prev = branches.back();
      branches.pop_back();
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      const size_t d = static_cast<size_t>(c - '0');
      // The first use of a digit opens a ring and the second closes it. In "C1CC1" digit 1 stores
      // atom 0, and its second use bonds atom 0 to atom 2. A bond symbol at the closing digit
      // takes precedence over one at the opening. The slot is then freed, so the digit can be used
      // again.
      if (open[d] < 0) {
        open[d] = prev;
        open_order[d] = order;
      } else {
        add_bond(static_cast<size_t>(open[d]), static_cast<size_t>(prev),
                 order != BondOrder::Unspecified ? order : open_order[d]);
        open[d] = -1;
      }
      order = BondOrder::Unspecified;
      ++i;
    } else if (c == '[') {
      // The body is read in a fixed order: element, hydrogens, charge. "[nH]" gives an aromatic
      // nitrogen with one hydrogen, and "[O-]" an oxygen with charge -1.
      const size_t close = text.find(']', i);
      std::string_view body = text.substr(i + 1, close - i - 1);
      const bool aromatic = std::islower(static_cast<unsigned char>(body[0])) != 0;
      std::string symbol(1, static_cast<char>(std::toupper(static_cast<unsigned char>(body[0]))));
      size_t k = 1;
      // A lower-case second letter belongs to the symbol; the upper-case H of "nH" does not, and
      // is left for the hydrogen step.
      if (k < body.size() && std::islower(static_cast<unsigned char>(body[k]))) symbol += body[k++];
      model::Atom atom = model::Atom::new_(AtomId(0), element(symbol));
      atom.properties.no_implicit = true;
      atom.properties.is_aromatic = aromatic;
      if (k < body.size() && body[k] == 'H') {
        ++k;
        atom.properties.explicit_hydrogens = 1;
        if (k < body.size() && std::isdigit(static_cast<unsigned char>(body[k]))) {
          atom.properties.explicit_hydrogens = static_cast<uint8_t>(body[k++] - '0');
        }
      }
      // Charges in this notation are single units: a plus sign gives +1 and any other remaining
      // character gives -1.
      if (k < body.size()) atom.properties.formal_charge = body[k] == '+' ? 1 : -1;
      add_atom(std::move(atom));
      i = close + 1;
    } else {
      size_t len = 1;
      // Outside brackets Cl and Br are the two-letter symbols, so "Clc1" starts with chlorine and
      // not with carbon.
      if (i + 1 < text.size() && ((c == 'C' && text[i + 1] == 'l') || (c == 'B' && text[i + 1] == 'r')))
        len = 2;
      const bool aromatic = std::islower(static_cast<unsigned char>(c)) != 0;
      std::string symbol(text.substr(i, len));
      symbol[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[0])));
      model::Atom atom = model::Atom::new_(AtomId(0), element(symbol));
      atom.properties.is_aromatic = aromatic;
      add_atom(std::move(atom));
      i += len;
    }
  }
  auto topology = model::TopologyBlock::from_parts(std::move(atoms), std::move(bonds), {}, {});
  if (!topology) fatal("benchmark molecule is invalid");
  return std::move(*topology);
}

// Drug-like structures of common classes: analgesics, stimulants, beta
// blockers, antihistamines, antibiotics, kinase-inhibitor-like heteroaryls.
constexpr std::string_view kMolecules[] = {
    "CC(=O)Oc1ccccc1C(=O)O",
    "CN1C(=O)N(C)c2ncn(C)c2C1=O",
    "CC(C)Cc1ccc(cc1)C(C)C(=O)O",
    "CC(=O)Nc1ccc(O)cc1",
    "CC(C)NCC(O)COc1cccc2ccccc12",
    "CN(C)CCOC(c1ccccc1)c1ccccc1",
    "COc1ccc2[nH]cc(CCNC(C)=O)c2c1",
    "CC1(C)SC2C(NC(=O)Cc3ccccc3)C(=O)N2C1C(=O)O",
    "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(n1)-c1cccnc1",
    "O=C(O)c1cn(C2CC2)c2cc(N3CCNCC3)c(F)cc2c1=O",
    "CN1CCC(CC1)=C1c2ccccc2CCc2cccnc12",
    "Clc1ccc(cc1)C(c1ccccc1)N1CCN(CCOCC(=O)O)CC1",
    "CC(C)(C)NCC(O)c1ccc(O)c(CO)c1",
    "O=[N+]([O-])c1ccc(cc1)S(=O)(=O)N",
    "Cc1onc(c1C(=O)NC1C2SC(C)(C)C(N2C1=O)C(=O)O)-c1ccccc1",
    "COc1cc2ncnc(Nc3ccc(F)c(Cl)c3)c2cc1OCCCN1CCOCC1",
};

void BM_SanitizeDrugLike(benchmark::State& state) {
  std::vector<model::TopologyBlock> molecules;
  for (std::string_view text : kMolecules) molecules.push_back(parse(text));
  // A trial run outside the timing proves that every molecule passes all steps, so the loop never
  // measures an early failure.
  for (const auto& m : molecules) {
    auto check = sanitize::sanitize_topology(m, sanitize::SanitizeOperations::ALL.bits);
    if (!check) fatal("benchmark molecule does not sanitize: " + check.error().message());
  }
  for (auto _ : state) {
    for (const auto& m : molecules) {
      auto out = sanitize::sanitize_topology(m, sanitize::SanitizeOperations::ALL.bits);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_SanitizeDrugLike);

// The first molecules of the screening collection, parsed without the
// parser's own chemistry; those that fail to parse or to sanitize are left out.
void BM_SanitizeMuv(benchmark::State& state) {
  // BREVANTIS_BENCH_DATA must be a string literal, as it is joined to the file name at compile
  // time. If the file cannot be opened, no line is read and the empty check below stops the
  // program.
  std::ifstream in(BREVANTIS_BENCH_DATA "/muv.smi");
  std::vector<model::TopologyBlock> molecules;
  smiles::SmilesParser parser;
  const smiles::SmilesParseParams params;
  std::string line;
  while (molecules.size() < 2000 && std::getline(in, line)) {
    auto parts = parser.parse(line, params, false);
    if (!parts) continue;
    // The trial result is thrown away and the topology as parsed is kept, so the timed loop has
    // the whole pipeline to run on each molecule.
    if (!sanitize::sanitize_topology(parts->topology, sanitize::SanitizeOperations::ALL.bits)) continue;
    molecules.push_back(std::move(parts->topology));
  }
  if (molecules.empty()) fatal("no benchmark molecules in muv.smi");
  for (auto _ : state) {
    for (const auto& m : molecules) {
      auto out = sanitize::sanitize_topology(m, sanitize::SanitizeOperations::ALL.bits);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * molecules.size()));
}
BENCHMARK(BM_SanitizeMuv)->Unit(benchmark::kMillisecond);

// Reading and perceiving together, the way a file is loaded: each of the
// first lines of the screening collection is parsed and its topology
// sanitized with every step. Lines that fail either stage still count.
void BM_ParseAndSanitizeMuv(benchmark::State& state) {
  const std::vector<std::string> lines = brevantis::bench::read_data_lines("muv.smi", 5000);
  if (lines.empty()) fatal("no benchmark molecules in muv.smi");
  smiles::SmilesParser parser;
  const smiles::SmilesParseParams params;
  for (auto _ : state) {
    for (const auto& text : lines) {
      // The parser is reused for all lines, but parts is new for each, so its topology can be
      // moved into sanitize_mol; the next pass parses the line again.
      auto parts = parser.parse(text, params, false);
      if (!parts) continue;
      auto out = sanitize::sanitize_mol(std::move(parts->topology), sanitize::SanitizeOperations::ALL.bits);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_ParseAndSanitizeMuv)->Unit(benchmark::kMillisecond);

}  // namespace
