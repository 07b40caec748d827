#include <algorithm>

#include "core/valence.hpp"
#include "core/valence_rows.hpp"
#include "support/try.hpp"

namespace brevantis::core::valence {

namespace {

// The cells are 8-bit; a (physically meaningless) valence beyond their range
// saturates rather than wrapping into a negative "not computed" marker.
int8_t to_cell(int32_t v) { return static_cast<int8_t>(std::clamp<int32_t>(v, INT8_MIN, INT8_MAX)); }

// Whether the element takes its valence list from its own row even when
// charged (heavier p-block atoms whose charge would carry them past a row).
bool keeps_own_list(uint8_t z, uint8_t effective) {
  return (effective > 16 && (z == 15 || z == 16)) || (effective > 34 && (z == 33 || z == 34));
}

// Both valences of an atom of a block in one pass over its row, as the
// explicit and implicit computations give them one after the other. Covers
// the atoms of ordinary molecules: nothing is found for a bond that carries
// a query or has no valence contribution, an element without a valence
// list, or a value that would be refused; the full computations take those
// over and report what they find.
bool quick_atom_valences(const TopologyRef& t, size_t i, bool strict, int32_t& ev_out, int32_t& h_out) {
  QuickExplicit q;
  if (!quick_explicit_valence(t, i, strict, q) || q.bond_query) return false;
  const model::AtomProperties& p = t.atoms[i].properties;
  const uint8_t z = t.atoms[i].element;
  const int32_t charge = p.formal_charge;
  const int32_t ev = q.explicit_valence;
  const uint8_t effective = q.effective;
  const int32_t dv = q.list.front();
  const bool aromatic = q.aromatic;
  const std::span<const int32_t> own = q.own;
  const std::span<const int32_t> list = q.list;

  int32_t h = 0;
  const int32_t radicals = p.radical_electrons;
  if (p.no_implicit || z == 0) {
    h = 0;
  } else if (ev == 0 && radicals == 0 && z == 1) {
    if (charge == 0) {
      h = 1;
    } else if (charge == 1 || charge == -1) {
      h = 0;
    } else if (strict) {
      return false;
    }
  } else if (effective != 0 && dv != -1) {
    int64_t e = int64_t{ev} + radicals;
    std::span<const int32_t> allowed = list;
    if (keeps_own_list(z, effective)) {
      allowed = own;
      e -= charge;
    }
    if (aromatic) {
      if (dv >= e) {
        h = static_cast<int32_t>(dv - e);
      } else {
        bool accepted = false;
        for (int32_t v : allowed) {
          if (v <= 0) break;
          if (v == e) {
            accepted = true;
            break;
          }
        }
        if (!accepted && strict) return false;
      }
    } else {
      bool fits = false;
      for (int32_t v : allowed) {
        if (v < 0) break;
        if (v >= e) {
          h = static_cast<int32_t>(v - e);
          fits = true;
          break;
        }
      }
      if (!fits && strict && allowed.back() != -1 && own.back() > 0) return false;
    }
  }
  ev_out = ev;
  h_out = h;
  return true;
}

}  // namespace

std::expected<std::pair<int32_t, int32_t>, ValenceError> calc_atom_valences(
    TopologyRef t, size_t atom, model::SourceAtomValenceFacts& cells, bool strict) {
  if (int32_t quick_ev = 0, quick_h = 0; quick_atom_valences(t, atom, strict, quick_ev, quick_h)) {
    cells.explicit_valence = to_cell(quick_ev);
    cells.implicit_valence = to_cell(quick_h);
    return std::pair<int32_t, int32_t>{cells.explicit_valence, cells.implicit_valence};
  }
  const int32_t ev = BV_TRY(calc_explicit_valence(t, atom, strict, false));
  cells.explicit_valence = to_cell(ev);
  const int32_t h = BV_TRY(calc_implicit_valence(t, atom, ev, strict, false));
  cells.implicit_valence = to_cell(h);
  return std::pair<int32_t, int32_t>{cells.explicit_valence, cells.implicit_valence};
}

std::expected<ValenceCache, ValenceError> update_property_cache(TopologyRef t, bool strict) {
  ValenceCache cache;
  cache.explicit_valence.reserve(t.atoms.size());
  cache.implicit_hydrogens.reserve(t.atoms.size());
  model::SourceAtomValenceFacts scratch{-1, -1};
  for (size_t i = 0; i < t.atoms.size(); ++i) {
    const auto [ev, h] = BV_TRY(calc_atom_valences(t, i, scratch, strict));
    cache.explicit_valence.push_back(ev);
    cache.implicit_hydrogens.push_back(h);
  }
  return cache;
}

}  // namespace brevantis::core::valence
