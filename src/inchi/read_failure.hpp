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
  struct ToolkitStep {
    ToolkitFailure failure;
  };
  struct CleanupFailed {
    CleanupError error;
  };
  // A record of the engine's output that breaks what reading relies on.
  struct Invariant {
    std::string_view text;
  };
  struct BondDirections {
    BondIndexRangeError error;
  };
  std::variant<LibraryLayer, ToolkitStep, CleanupFailed, Invariant, BondDirections> value;

  InchiReadFailure(LibraryLayer v) : value(v) {}
  InchiReadFailure(ToolkitFailure f) : value(ToolkitStep{std::move(f)}) {}
  InchiReadFailure(CleanupError e) : value(CleanupFailed{std::move(e)}) {}
  InchiReadFailure(Invariant v) : value(v) {}
  InchiReadFailure(BondIndexRangeError e) : value(BondDirections{std::move(e)}) {}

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
