// Property stores of 10, 100 and 10,000 keys (an SDF record may carry that
// many data items): filling, looking every key up, and marking every key
// computed and clearing them. The cost per key should not grow with the size.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/properties/property_errors.hpp"
#include "model/properties/property_store.hpp"

namespace {

using namespace brevantis::model;

// The names are built before any timed loop, so string formatting is not measured. The index makes
// them distinct: n = 3 gives data_item_0, data_item_1 and data_item_2, and n = 0 gives an empty
// list.
std::vector<std::string> key_names(size_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out.push_back("data_item_" + std::to_string(i));
  return out;
}

void BM_PropertyStoreFill(benchmark::State& state) {
  const std::vector<std::string> keys = key_names(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // A fresh store on each pass makes every insert add a new key; its construction and
    // destruction are therefore timed too.
    properties::PropertyStore s;
    for (size_t i = 0; i < keys.size(); ++i) (void)s.insert(keys[i], properties::PropertyValue::from_int(static_cast<int32_t>(i)));
    benchmark::DoNotOptimize(s);
  }
  // Counts keys rather than passes, so rates compare across sizes: 3 passes at 100 keys are 300
  // items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PropertyStoreFill)->Arg(10)->Arg(100)->Arg(10000);

void BM_PropertyStoreLookup(benchmark::State& state) {
  const std::vector<std::string> keys = key_names(static_cast<size_t>(state.range(0)));
  // Filled once outside the loop, so only get is timed, and every key looked up was inserted here.
  properties::PropertyStore s;
  for (size_t i = 0; i < keys.size(); ++i) (void)s.insert(keys[i], properties::PropertyValue::from_int(static_cast<int32_t>(i)));
  for (auto _ : state) {
    for (const std::string& key : keys) benchmark::DoNotOptimize(s.get(key));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PropertyStoreLookup)->Arg(10)->Arg(100)->Arg(10000);

// One item covers a set_computed call plus that key's share of the single clear_computed call that
// follows the whole fill.
void BM_PropertyStoreComputed(benchmark::State& state) {
  const std::vector<std::string> keys = key_names(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    properties::PropertyStore s;
    for (size_t i = 0; i < keys.size(); ++i) {
      (void)s.set_computed(keys[i], properties::PropertyValue::from_int(static_cast<int32_t>(i)));
    }
    (void)s.clear_computed();
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PropertyStoreComputed)->Arg(10)->Arg(100)->Arg(10000);

}  // namespace
