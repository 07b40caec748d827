#pragma once

// Reading one SMARTS text, with an optional CX block and name after it, into
// a query graph. Every part of the system that reads SMARTS goes through here.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "diagnostics/debug.hpp"
#include "model/query/query_graph.hpp"
#include "smarts/smarts_errors.hpp"

namespace brevantis::smarts {

struct SmartsParseParams {
  // Split at the first space or tab and read a CX block from the rest.
  bool allow_cxsmiles = true;
  // A CX block that cannot be read or applied is an error, not dropped.
  bool strict_cxsmiles = true;
  // Text after the SMARTS (and after the CX block) becomes the name.
  bool parse_name = true;
  bool merge_hs = false;
  bool skip_cleanup = false;
  // Refused when set: there is no diagnostic trace of the grammar.
  bool debug_parse = false;
  // Substitutions in the SMARTS part, in key order, before anything reads it.
  std::map<std::string, std::string> replacements;

  bool operator==(const SmartsParseParams&) const = default;
};

void debug_fmt(DebugWriter& w, const SmartsParseParams& p);

// The parse's bookkeeping properties on the records, which the clean-up
// removes. Bonds: their CX index and, when written without a symbol, an
// unspecified-order mark, which a CX block reads. Atoms: the fragment-start
// mark and the ring closures' bonds, which nothing after the parse reads.
// Absent, the bonds' are made when the options read a CX block or skip the
// clean-up, the atoms' when they skip the clean-up. A caller that cleans up
// itself passes false for what it does not read.
struct ParseBookkeeping {
  std::optional<bool> bonds;
  std::optional<bool> atoms;
};

std::expected<model::query::QueryGraph, SmartsParseError> from_smarts_with_params(
    std::string_view text, const SmartsParseParams& params, ParseBookkeeping bookkeeping = {});
inline std::expected<model::query::QueryGraph, SmartsParseError> from_smarts(std::string_view text) {
  return from_smarts_with_params(text, SmartsParseParams{});
}

// Equal recursive SMARTS texts get one serial number: "$(...)" becomes
// "$(...)_100", "_101", ... ; the text is returned unchanged when a ')'
// closes nothing.
std::string label_recursive_smarts(std::string_view text);

// The two overflow checks of every read of an extension block: the query
// has too many atoms to be indexed by it, or the reader claims to have
// consumed more than the text held.
inline SmartsParseError cx_atom_count_overflow_error() {
  return SmartsParseError::CxSmiles{"CX atom count exceeds source unsigned32 domain"};
}
inline SmartsParseError cx_cursor_overflow_error() {
  return SmartsParseError::CxSmiles{"CX source cursor exceeds the counted extension"};
}

// `text` without bytes 9-13 and 32 at either end.
std::string_view trim_ascii_whitespace(std::string_view text);

// Cis or Trans on double bonds from the '/' and '\' directions of their
// neighbouring single bonds.
std::expected<void, SmartsParseError> detect_bond_stereo_from_directions(model::query::QueryGraph& graph);

// Removes the parse stages' bookkeeping and marks attachment-point dummies.
std::expected<void, SmartsParseError> cleanup_after_parsing(model::query::QueryGraph& graph);

// Hydrogen atoms hanging on other atoms become hydrogen-count conditions on
// them; the query is rebuilt, or left as it was on failure.
std::expected<void, SmartsParseError> merge_query_hs(model::query::QueryGraph& graph);

}  // namespace brevantis::smarts
