#include "conformers/torsion_preferences/preference_cache.hpp"

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "conformers/conformers_errors.hpp"
#include "diagnostics/fatal.hpp"
#include "smarts/parse.hpp"
#include "smarts/smarts_errors.hpp"
#include "threads/poison_guard.hpp"

namespace brevantis::conformers::torsion_preferences {

namespace {

struct Cache {
  PoisonableMutex mutex;
  std::map<std::string, PreferenceList, std::less<>> lists;
};

Cache& cache() {
  static Cache c;
  return c;
}

// The stored list of `text`, if any; the lock is held for the lookup alone.
PreferenceList find_stored(Cache& c, std::string_view text) {
  PoisonGuard guard(c.mutex);
  if (guard.poisoned()) fatal("torsion parameter cache poisoned");
  auto it = c.lists.find(text);
  return it == c.lists.end() ? nullptr : it->second;
}

void compile_one(TorsionPreference& line) {
  line.map_slots = {};
  auto graph = smarts::from_smarts_with_params(line.smarts, smarts::SmartsParseParams{});
  if (!graph) {
    line.query = std::unexpected(graph.error().message());
    return;
  }
  for (size_t a = 0; a < graph->atoms.size(); ++a) {
    const auto map_number = graph->atoms[a].properties.rare().atom_map;
    if (map_number && *map_number >= 1 && *map_number <= 4) line.map_slots[*map_number - 1] = a;
  }
  line.query = std::move(*graph);
}

}  // namespace

void compile_preferences(std::span<TorsionPreference> lines) {
  for (auto& line : lines) compile_one(line);
}

std::expected<PreferenceList, TorsionPreferencesError> cached_preferences(std::string_view text) {
  Cache& c = cache();
  if (auto stored = find_stored(c, text)) return stored;
  // Read and compiled without the lock: two callers may build the same list
  // at once, and the first to store it wins.
  auto lines = parse_table_text(text);
  if (!lines) return std::unexpected(std::move(lines).error());
  compile_preferences(*lines);
  auto built = std::make_shared<const std::vector<TorsionPreference>>(std::move(*lines));
  PoisonGuard guard(c.mutex);
  if (guard.poisoned()) fatal("torsion parameter cache poisoned");
  // A list stored meanwhile by another caller is kept; this one is dropped.
  return c.lists.try_emplace(std::string(text), std::move(built)).first->second;
}

}  // namespace brevantis::conformers::torsion_preferences
