#pragma once

// What the clean-up rules of each element share: valences that fail with
// the clean-up's error, the three ways of toggling a path's bonds, and the
// nitrogen rules, which live in their own file.

#include <cstdint>
#include <expected>
#include <vector>

#include "diagnostics/try.hpp"
#include "inchi/adapter_bond_order.hpp"
#include "inchi/adapter_graph.hpp"
#include "inchi/inchi_errors.hpp"

namespace brevantis::inchi::cleanup_rules {

inline std::expected<int32_t, CleanupError> valence(AdapterGraph& g, uint32_t atom) {
  auto v = g.calc_explicit_valence(atom);
  if (!v) return std::unexpected(CleanupError(CleanupError::Valence{std::move(v).error()}));
  return *v;
}

inline std::expected<void, CleanupError> recompute(AdapterGraph& g, uint32_t atom) {
  auto v = valence(g, atom);
  if (!v) return std::unexpected(std::move(v).error());
  return {};
}

// T1: double becomes single, any other type double.
inline void toggle_t1(AdapterGraph& g, const std::vector<uint32_t>& bonds) {
  for (const uint32_t b : bonds) g.bonds[b].order = g.bonds[b].order == kDouble ? kSingle : kDouble;
}
// T2: single becomes double, any other type single.
inline void toggle_t2(AdapterGraph& g, const std::vector<uint32_t>& bonds) {
  for (const uint32_t b : bonds) g.bonds[b].order = g.bonds[b].order == kSingle ? kDouble : kSingle;
}
// T3: single and double swap, triple becomes double, others stay.
inline void toggle_t3(AdapterGraph& g, const std::vector<uint32_t>& bonds) {
  for (const uint32_t b : bonds) {
    uint8_t& o = g.bonds[b].order;
    o = o == kSingle ? kDouble : o == kDouble ? kSingle : o == kTriple ? kDouble : o;
  }
}

inline uint32_t far_end(const AdapterGraph& g, uint32_t bond, uint32_t atom) {
  const AdapterBond& b = g.bonds[bond];
  return b.begin == atom ? b.end : b.begin;
}

// The rules for a nitrogen atom of valence `v`.
std::expected<void, CleanupError> nitrogen(AdapterGraph& g, uint32_t atom, int32_t v);

}  // namespace brevantis::inchi::cleanup_rules
