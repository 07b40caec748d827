#pragma once

// A fingerprint of everything one full sanitization of a SMILES line
// produces: the perceived topology, ring information, valence table and
// aromatic ring count in their Debug form, or the error's Debug form. Two runs
// agree exactly when their fingerprints do (up to hash collisions).

#include <cstdint>
#include <string>
#include <string_view>

#include "ringdecomposer/decomposition.hpp"
#include "rings/rdl_state.hpp"
#include "sanitize/sanitize.hpp"
#include "smiles/read/parse.hpp"

namespace brevantis::testing {

// The ring information's Debug form with its decomposition printed whole, as
// computed: the fingerprints were taken when the record kept the graph and
// the families within it, which it now reads from the molecule and from
// itself, so this also checks that those give back what it kept.
inline std::string ring_info_text(const rings::RingInfo& info, const model::TopologyBlock& topology) {
  rings::RingInfo without = info;
  without.decomposition.reset();
  std::string text;
  DebugWriter w(text, false);
  debug_fmt(w, without);
  if (!info.decomposition) return text;
  const auto full = rings::rdl_state::full_decomposition(*info.decomposition, info, topology.bonds());
  std::string whole = "Some(";
  DebugWriter dw(whole, false);
  if (full) {
    debug_fmt(dw, *full);
  } else {
    whole += "no graph of the molecule's bonds";
  }
  whole += ')';
  const std::string none = "decomposition: None";
  const size_t at = text.find(none);
  return text.replace(at + none.size() - 4, 4, whole);
}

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
  if (out->ring_info) text += ring_info_text(*out->ring_info, out->topology);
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
