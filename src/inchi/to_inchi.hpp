#pragma once

// Molecule to InChI text and InChIKey through the InChI engine, and the
// InChIKey of given InChI text.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "inchi/adapter_graph.hpp"
#include "inchi/inchi_errors.hpp"

namespace brevantis::inchi {

// The adapter's failure before it becomes an InchiError.
struct InchiWriteFailure {
  struct LibraryLayer {
    uint32_t code = 0;
  };
  struct InvalidOptionBytes {};
  struct ConformerRowCountMismatch {};
  struct ElementSymbolField {};
  std::variant<LibraryLayer, ToolkitFailure, InvalidOptionBytes, ConformerRowCountMismatch,
               ElementSymbolField>
      value;

  InchiError into_inchi_error(std::string_view operation) const;
};

// The option text's bytes followed by one NUL byte.
std::expected<std::vector<char>, InchiError> options_buffer(std::string_view options);

enum class CopyOptionsOutcome : uint8_t { Copied, NoNul, DoesNotFit };
// Copies the bytes before the first NUL into `destination`, every "/" as "-",
// and ends them with a NUL.
CopyOptionsOutcome copy_options_text(std::span<const char> source, std::span<char> destination);

// The total hydrogen count the engine is given for an atom.
std::expected<uint32_t, ToolkitFailure> total_hydrogen_count(const std::vector<AdapterAtom>& atoms,
                                                             size_t atom);

// The identifier bytes of the graph (empty when the engine made none). The
// conversion works on the graph it is given: a caller that keeps its graph
// passes a copy.
std::expected<std::string, InchiWriteFailure> mol_to_inchi(AdapterGraph graph,
                                                           const std::vector<char>* options);

std::expected<std::string, InchiError> identifier_text(std::string bytes, std::string_view operation);

// The InChIKey of InChI text; `first` names the engine step, `second` the
// check of its result.
std::expected<std::string, InchiError> inchi_key_from_text(std::string_view inchi, std::string_view first,
                                                           std::string_view second);

InchiError inchi_error(InchiErrorKind kind, std::string_view operation, std::string detail);
// A failure of the engine's layer by its name: allocation, unsupported
// behaviour, or anything else.
InchiError library_layer_error(std::string_view name, std::string_view operation);
// The failure's name, a colon and its message; kind `SanitizeFailed` for
// sanitization, `Toolkit` for every other step.
InchiError toolkit_failure_error(const ToolkitFailure& f, std::string_view operation);

}  // namespace brevantis::inchi
