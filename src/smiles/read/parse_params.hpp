#pragma once

#include <map>
#include <string>

#include "diagnostics/debug.hpp"

namespace brevantis::smiles {

// Options of SMILES parsing; the defaults are part of the interface.
struct SmilesParseParams {
  // Substitutions applied to the SMILES part before it is scanned; keys are
  // visited in byte order.
  std::map<std::string, std::string> replacements;
  bool sanitize = true;
  // The text after the first space or tab may be a CXSMILES block.
  bool allow_cxsmiles = true;
  // A malformed or inapplicable CXSMILES block is an error, not dropped.
  bool strict_cxsmiles = true;
  // Trailing text becomes the molecule name.
  bool parse_name = true;
  bool remove_hs = true;
  bool skip_cleanup = false;
  // Kept with the options; parsing does not read it.
  bool debug_parse = false;

  bool operator==(const SmilesParseParams&) const = default;
};

inline void debug_fmt(DebugWriter& w, const SmilesParseParams& p) {
  debug_record(w, "SmilesParseParams", "replacements", p.replacements, "sanitize", p.sanitize,
               "allow_cxsmiles", p.allow_cxsmiles, "strict_cxsmiles", p.strict_cxsmiles, "parse_name",
               p.parse_name, "remove_hs", p.remove_hs, "skip_cleanup", p.skip_cleanup, "debug_parse",
               p.debug_parse);
}

}  // namespace brevantis::smiles
