#pragma once

// The failures of reading InChI into a molecule before they become an
// InchiError, and the warnings collected on the way.

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "inchi/adapter_graph.hpp"
#include "inchi/inchi_errors.hpp"

namespace brevantis::inchi {

struct InchiReadFailure {
  // A failure of the engine's layer itself, by name.
  struct LibraryLayer {
    std::string_view name;
  };
  // A record of the engine's output that breaks what reading relies on.
  struct Invariant {
    std::string_view text;
  };
  std::variant<LibraryLayer, ToolkitFailure, CleanupError, Invariant, BondIndexRangeError> value;

  // Under operation "mol_from_inchi".
  InchiError into_inchi_error() const;
};

// What a conversion notes without stopping: text and level. No caller reads
// them; tests do.
struct ReadDiagnostics {
  enum class Level : uint8_t { Warning, Error };
  std::vector<std::pair<std::string, Level>> entries;

  void warn(std::string text) { entries.emplace_back(std::move(text), Level::Warning); }
  void error(std::string text) { entries.emplace_back(std::move(text), Level::Error); }
};

}  // namespace brevantis::inchi
