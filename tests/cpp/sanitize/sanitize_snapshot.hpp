#pragma once

// A fingerprint of everything one full sanitization of a SMILES line
// produces: the perceived topology, ring information, valence table and
// aromatic ring count in their Debug form, or the error's Debug form. Two runs
// agree exactly when their fingerprints do (up to hash collisions).

#include <cstdint>
#include <string>
#include <string_view>

#include "sanitize/sanitize.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::testing {

inline std::string sanitize_snapshot_text(std::string_view line) {
  smiles::SmilesParser parser;
  const smiles::SmilesParseParams params;
  auto parsed = parser.parse(line, params, false);
  if (!parsed) return "parse error";
  auto out = sanitize::sanitize_mol(std::move(parsed->topology), sanitize::SanitizeOperations::ALL.bits);
  if (!out) return "error " + out.error().debug_text(false);
  std::string text;
  DebugWriter w(text, false);
  debug_fmt(w, out->topology);
  text += '|';
  if (out->ring_info) debug_fmt(w, *out->ring_info);
  text += '|';
  debug_fmt(w, out->valences().explicit_valence);
  debug_fmt(w, out->valences().implicit_hydrogens);
  text += out->strict_valences ? "|strict|" : "|lenient|";
  if (out->aromatic_ring_count) text += std::to_string(*out->aromatic_ring_count);
  return text;
}

// 64-bit FNV-1a.
inline uint64_t snapshot_hash(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace brevantis::testing
