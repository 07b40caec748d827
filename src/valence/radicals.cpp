/*
 * Computes an unpaired electron count per atom from outer electrons, formal charge, bond sum and
 * explicit hydrogens. The result starts as a copy of the stored counts, and only atoms with
 * no_implicit set and a nonzero element are recomputed. For those, the adjacency row is checked
 * first, then summed through bond_valence_sum. The first error ends the whole computation, so no
 * partial vector is returned.
 */
#include "valence/radicals.hpp"

#include <cmath>
#include <limits>

#include "diagnostics/try.hpp"
#include "valence/valence_elements.hpp"
#include "valence/valence_rows.hpp"

namespace brevantis::valence {

namespace {

RadicalError radical_error(ValenceError e) { return RadicalError::Valence{std::move(e)}; }

// Truncates towards zero and saturates to the 32-bit range.
int32_t truncate_saturated(double v) {
  // Tested first because NaN fails both comparisons below, and casting it to an integer is
  // undefined.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

std::expected<std::vector<uint8_t>, RadicalError> assign_radicals(TopologyRef t) {
  const size_t n = t.atoms.size();
  std::vector<uint8_t> counts;
  counts.reserve(n);
  for (const model::Atom& atom : t.atoms)
    counts.push_back(static_cast<uint8_t>(atom.properties.radical_electrons));

  for (size_t i = 0; i < n; ++i) {
    const model::Atom& atom = t.atoms[i];
    if (!atom.properties.no_implicit || atom.element == 0) continue;
    const int64_t q = atom.properties.formal_charge;
    const std::optional<std::span<const int32_t>> list = element_valences(atom.element);
    const std::optional<int32_t> outer_electrons = element_outer_electrons(atom.element);
    if (!list || list->empty() || !outer_electrons) {
      return std::unexpected(RadicalError::PeriodicTableLookup{atom.element, "valences"});
    }
    const int64_t outer = *outer_electrons;

    int64_t count;
    // A lone -1 gives no valence to fill, so a bonded atom gets 0 and a bare one the parity of its
    // remaining electrons: outer 2 with charge +1 leaves 1.
    if (list->size() == 1 && (*list)[0] == -1) {
      if (!t.adjacency.neighbors(i).empty()) {
        count = 0;
      } else {
        const int64_t free = outer - q;
        count = free < 0 ? 0 : free % 2;
      }
    } else {
      const size_t id = atom.id.index();
      if (id >= n) return std::unexpected(radical_error(ValenceError::AtomOutOfRange{atom.id, n}));
      BV_TRY_MAP(validate_adjacency_row(t, i), radical_error);
      const double sum = BV_TRY_MAP(bond_valence_sum(t, i), radical_error);
      // The 0.1 is added before truncation, so a half is dropped: 4.5 becomes 4.6, then 4.
      const int64_t v =
          truncate_saturated(static_cast<double>(atom.properties.explicit_hydrogens) + sum + 0.1);
      const int64_t base = (atom.element == 1 || atom.element == 2) ? 2 : 8;
      // p counts the electrons still missing from the shell. Carbon with three single bonds gives
      // 0 + 8 - 4 - 3 = 1.
      int64_t p = q + base - outer - v;
      if (p < 0) {
        if (list->size() < 2) {
          p = 0;
        } else {
          p = 0;
          // Past the octet, the first listed valence that holds v takes over: with 2, 4, 6, q = 0
          // and v = 5, w = 6 gives p = 1.
          for (int32_t w : *list) {
            if (q - v + w >= 0) {
              p = q - v + w;
              break;
            }
          }
        }
      }
      // r is what the atom has left to offer, and the smaller of r and p wins. Boron with two
      // single bonds has p = 3 but r = 1, so 1.
      const int64_t r = outer - q - v;
      count = (r >= 0 && r < p) ? r : p;
    }
    if (count > 255) {
      return std::unexpected(RadicalError::RadicalCountOutOfRange{
          atom.id, static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()))});
    }
    counts[atom.id.index() < n ? atom.id.index() : i] = static_cast<uint8_t>(count);
  }
  return counts;
}

}  // namespace brevantis::valence
