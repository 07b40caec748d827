/*
 * Joins each atom's graph degree with its cached valences and hydrogen counts into one row per
 * atom. The rows follow the topology's atom order, while cache entries are looked up by atom id.
 * The first failing atom ends the call with an error, so no partial list is returned.
 */
#include "valence/valence_metadata.hpp"

#include <algorithm>
#include <limits>

namespace brevantis::valence {

namespace {

// A negative entry means not computed, and an index past the column's end is treated alike; 0 is a
// real value.
std::optional<int32_t> cached(const std::vector<int32_t>& column, size_t atom) {
  if (atom >= column.size() || column[atom] < 0) return std::nullopt;
  return column[atom];
}

}  // namespace

std::expected<std::vector<AtomMetadata>, ValenceError> AtomMetadata::rows(
    const model::TopologyBlock& topology, const ValenceCache* valences) {
  std::vector<AtomMetadata> out;
  const size_t n = topology.atom_count();
  // Precedes the null test, which reads atom 0 to name it in the error.
  if (n == 0) return out;
  if (valences == nullptr) {
    return std::unexpected(ValenceError::ExplicitValenceCacheNotInitialized{topology.atoms()[0].id});
  }
  out.reserve(n);
  for (const model::Atom& atom : topology.atoms()) {
    const size_t i = atom.id.index();
    const std::optional<int32_t> ev = cached(valences->explicit_valence, i);
    if (!ev) return std::unexpected(ValenceError::ExplicitValenceCacheNotInitialized{atom.id});
    if (i >= n) return std::unexpected(ValenceError::AtomOutOfRange{atom.id, n});
    int32_t implicit = 0;
    if (!atom.properties.no_implicit) {
      const std::optional<int32_t> h = cached(valences->implicit_hydrogens, i);
      if (!h) return std::unexpected(ValenceError::ImplicitValenceCacheNotInitialized{atom.id});
      implicit = *h;
    }
    const int64_t hydrogens = int64_t{implicit} + atom.properties.explicit_hydrogens;
    if (hydrogens > std::numeric_limits<int32_t>::max()) {
      return std::unexpected(ValenceError::HydrogenCountOverflow{atom.id, atom.properties.explicit_hydrogens,
                                                                 static_cast<uint32_t>(implicit), 0});
    }
    // Both terms are non-negative, so only the upper bound can be crossed.
    const int64_t total = std::min<int64_t>(int64_t{*ev} + implicit, std::numeric_limits<int32_t>::max());
    // Explicit hydrogens are already part of the explicit valence, so total_valence adds just the
    // implicit ones: one single bond, one explicit and two implicit hydrogens give 2, 3 hydrogens
    // and 4.
    out.push_back({topology.adjacency().neighbors(i).size(), *ev, implicit, static_cast<int32_t>(hydrogens),
                   static_cast<int32_t>(total)});
  }
  return out;
}

}  // namespace brevantis::valence
