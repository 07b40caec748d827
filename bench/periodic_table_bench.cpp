/*
 * Times three uses of the embedded element and isotope data: parsing both texts, turning symbols
 * into atomic numbers, and reading isotope masses. The parse benchmark builds a table of its own
 * on every pass from the raw bytes, while the mass benchmark calls ensure_loaded before its timed
 * loop, so that loading stays out of the measured time.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "elements/periodic_table.hpp"
#include "elements/element.hpp"

extern "C" const unsigned char brevantis_element_text[];
extern "C" const size_t brevantis_element_text_size;
extern "C" const unsigned char brevantis_isotope_text[];
extern "C" const size_t brevantis_isotope_text_size;

namespace {

using brevantis::elements::periodic_table::kIsotopeRowCount;
namespace periodic_table = brevantis::elements::periodic_table;
namespace vocabulary = brevantis::elements::vocabulary;

// The one-time cost of the first use: parsing both embedded texts.
void BM_ParseEmbeddedTables(benchmark::State& state) {
  // The view takes the separate size symbol, so the length never depends on a terminating zero in
  // the bytes.
  const std::string_view elements(reinterpret_cast<const char*>(brevantis_element_text),
                                  brevantis_element_text_size);
  const std::string_view isotopes(reinterpret_cast<const char*>(brevantis_isotope_text),
                                  brevantis_isotope_text_size);
  for (auto _ : state) {
    auto table = periodic_table::parse(elements, isotopes, kIsotopeRowCount);
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(BM_ParseEmbeddedTables);

// Symbols as a parser meets them: mostly organic, some misses.
void BM_AtomicNumberFromSymbol(benchmark::State& state) {
  constexpr std::array<std::string_view, 16> symbols{"C", "N", "O", "C",  "Cl", "S",   "F",  "Br",
                                                     "c", "P", "I", "Na", "Pt", "Uut", "Xx", "H"};
  for (auto _ : state) {
    for (std::string_view s : symbols) benchmark::DoNotOptimize(vocabulary::atomic_number_from_symbol(s));
  }
  // An item is one symbol, so each pass over the array counts 16.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(symbols.size()));
}
BENCHMARK(BM_AtomicNumberFromSymbol);

void BM_IsotopeMass(benchmark::State& state) {
  periodic_table::ensure_loaded();
  const auto xenon = brevantis::elements::Element::of(54);
  uint16_t mass_number = 110;
  for (auto _ : state) {
    benchmark::DoNotOptimize(periodic_table::atom_mass(xenon, mass_number));
    // Cycles through 110 to 147, 38 mass numbers in all, so that successive lookups do not repeat
    // one isotope; after 147 it returns to 110.
    mass_number = mass_number == 147 ? 110 : mass_number + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IsotopeMass);

}  // namespace
