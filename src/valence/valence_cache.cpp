#include <algorithm>
#include <array>

#include "diagnostics/try.hpp"
#include "valence/explicit_valence_table.hpp"
#include "valence/lenient_cache.hpp"
#include "valence/valence.hpp"
#include "valence/valence_rows.hpp"
#include "valence/valence_table.hpp"

namespace brevantis::valence {

namespace {

// The cells are 8-bit; a (physically meaningless) valence beyond their range
// saturates rather than wrapping into a negative "not computed" marker.
int8_t to_cell(int32_t v) { return static_cast<int8_t>(std::clamp<int32_t>(v, INT8_MIN, INT8_MAX)); }

// Whether the element takes its valence list from its own row even when
// charged (heavier p-block atoms whose charge would carry them past a row).
bool keeps_own_list(uint8_t z, uint8_t effective) {
  return (effective > 16 && (z == 15 || z == 16)) || (effective > 34 && (z == 33 || z == 34));
}

// The implicit hydrogen count that follows from a faultless explicit valence
// `q` of the atom, as the implicit computation gives it; false where that
// computation would report an error.
bool faultless_implicit(const model::Atom& atom, const FaultlessExplicit& q,
                        bool strict, int32_t& h_out) {
  const model::AtomProperties& p = atom.properties;
  const uint8_t z = atom.element;
  const int32_t charge = p.formal_charge;
  const int32_t ev = q.explicit_valence;
  const uint8_t effective = q.effective;
  const int32_t dv = q.list.front();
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
    if (q.aromatic) {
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
  h_out = h;
  return true;
}

// Both valences of an atom of a block in one pass over its row, as the
// explicit and implicit computations give them one after the other. Covers
// the atoms of ordinary molecules: nothing is found for a bond that carries
// a query or has no valence contribution, an element without a valence
// list, or a value that would be refused; the full computations take those
// over and report what they find.
bool faultless_atom_valences(const TopologyRef& t, size_t i, bool strict, int32_t& ev_out, int32_t& h_out) {
  FaultlessExplicit q;
  if (!faultless_explicit_valence(t, i, strict, q) || q.bond_query) return false;
  if (!faultless_implicit(t.atoms[i], q, strict, h_out)) return false;
  ev_out = q.explicit_valence;
  return true;
}

}  // namespace

std::expected<std::pair<int32_t, int32_t>, ValenceError> calc_atom_valences(
    TopologyRef t, size_t atom, model::SourceAtomValenceFacts& cells, bool strict) {
  // The common atom's values are the table's, read through its row; they
  // fit the cells as they are.
  if (int32_t neutral_ev = 0, neutral_h = 0; neutral_atom_valences(t, atom, strict, neutral_ev, neutral_h)) {
    cells.explicit_valence = static_cast<int8_t>(neutral_ev);
    cells.implicit_valence = static_cast<int8_t>(neutral_h);
    return std::pair<int32_t, int32_t>{neutral_ev, neutral_h};
  }
  if (int32_t faultless_ev = 0, faultless_h = 0;
      faultless_atom_valences(t, atom, strict, faultless_ev, faultless_h)) {
    cells.explicit_valence = to_cell(faultless_ev);
    cells.implicit_valence = to_cell(faultless_h);
    return std::pair<int32_t, int32_t>{cells.explicit_valence, cells.implicit_valence};
  }
  const int32_t ev = BV_TRY(calc_explicit_valence(t, atom, strict, false));
  cells.explicit_valence = to_cell(ev);
  const int32_t h = BV_TRY(calc_implicit_valence(t, atom, ev, strict, false));
  cells.implicit_valence = to_cell(h);
  return std::pair<int32_t, int32_t>{cells.explicit_valence, cells.implicit_valence};
}

namespace {

using namespace table_detail;

constexpr size_t neutral_valence_index(uint8_t z, bool aromatic, bool no_implicit, int32_t u2) {
  return (size_t{z} << 6) | (size_t{aromatic} << 5) | (size_t{no_implicit} << 4) | static_cast<size_t>(u2);
}

}  // namespace

namespace table_detail {

NeutralValenceTable build_neutral_valence_table(bool strict) {
  NeutralValenceTable out;
  out.fill(kNoNeutralValence);
  for (size_t z = 0; z < kNeutralValenceElements; ++z) {
    for (const bool aromatic : {false, true}) {
      for (const bool no_implicit : {false, true}) {
        model::Atom atom = model::Atom::new_(AtomId(0), static_cast<uint8_t>(z));
        atom.properties.no_implicit = no_implicit;
        for (int32_t u2 = 0; u2 < static_cast<int32_t>(kNeutralValenceSums); ++u2) {
          FaultlessExplicit q;
          int32_t h = 0;
          if (!faultless_explicit_from_sum(atom, u2, aromatic, false, strict, q) ||
              !faultless_implicit(atom, q, strict, h) || q.explicit_valence > 15 || h > 7) {
            continue;
          }
          out[neutral_valence_index(static_cast<uint8_t>(z), aromatic, no_implicit, u2)] =
              static_cast<uint8_t>(q.explicit_valence | (h << 4));
        }
      }
    }
  }
  return out;
}

size_t marked_atoms(const TopologyRef& t, bool strict, bool cells, int32_t* halves, int32_t* seen) {
  size_t left_out = 0;
  for (size_t i = 0; i < t.atoms.size(); ++i) {
    if (seen[i] < static_cast<int32_t>(kOtherAtom)) continue;
    const uint32_t flags = static_cast<uint32_t>(seen[i]);
    const model::Atom& atom = t.atoms[i];
    FaultlessExplicit q;
    int32_t h = 0;
    if (faultless_explicit_from_sum(atom, halves[i], (flags & kAromaticBond) != 0, false, strict, q) &&
        faultless_implicit(atom, q, strict, h)) {
      halves[i] = cells ? to_cell(q.explicit_valence) : q.explicit_valence;
      seen[i] = cells ? to_cell(h) : h;
    } else {
      halves[i] = -1;
      seen[i] = -1;
      ++left_out;
    }
  }
  return left_out;
}

}  // namespace table_detail

size_t faultless_valence_table(const TopologyRef& t, bool strict, bool cells,
                               std::vector<int32_t>& explicit_valence,
                               std::vector<int32_t>& implicit_hydrogens) {
  auto no_bond = [](size_t, const model::Bond&) {};
  auto no_atom = [](size_t, const model::Atom&, bool) {};
  return faultless_valence_table_visiting(t, strict, cells, explicit_valence, implicit_hydrogens, no_bond,
                                          no_atom)
      .left_out;
}

std::expected<void, ValenceError> complete_left_out_atoms(const TopologyRef& t, bool strict, size_t left_out,
                                                          ValenceCache& table) {
  model::SourceAtomValenceFacts scratch{-1, -1};
  for (size_t i = 0; left_out > 0; ++i) {
    if (table.explicit_valence[i] >= 0) continue;
    const auto [ev, h] = BV_TRY(calc_atom_valences(t, i, scratch, strict));
    table.explicit_valence[i] = ev;
    table.implicit_hydrogens[i] = h;
    --left_out;
  }
  return {};
}

std::expected<void, ValenceError> lenient_explicit_valences(TopologyRef t, std::vector<int32_t>& out) {
  // The raw values, not 8-bit cells: the callers store them as they like.
  // A lenient explicit valence is never negative, so -1 marks the atoms the
  // table leaves out.
  std::vector<int32_t> implicit_hydrogens;
  const size_t left_out = faultless_valence_table(t, false, false, out, implicit_hydrogens);
  for (size_t i = 0, left = left_out; left > 0; ++i) {
    if (out[i] >= 0) continue;
    out[i] = BV_TRY(calc_explicit_valence(t, i, false, false));
    --left;
  }
  return {};
}

std::expected<ValenceCache, ValenceError> update_property_cache(TopologyRef t, bool strict) {
  ValenceCache cache;
  const size_t left_out =
      faultless_valence_table(t, strict, true, cache.explicit_valence, cache.implicit_hydrogens);
  BV_TRY(complete_valence_table(t, strict, left_out, cache));
  return cache;
}

namespace {

// What an element slot's valence lists leave to check, as bits: the slot
// has none (lenient computation fails), or reads the slot of its
// charge-shifted element when charged (every list but a lone "any").
constexpr uint8_t kMissingList = 1;
constexpr uint8_t kShiftedList = 2;

struct LenientTables {
  std::array<uint8_t, 256> defined_order{};
  std::array<uint8_t, 256> list_bits{};
};

LenientTables build_lenient_tables() {
  LenientTables out;
  for (size_t code = 0; code < out.defined_order.size(); ++code) {
    const auto order = static_cast<model::BondOrder>(code);
    out.defined_order[code] = half_contribution(order, false) >= 0 && half_contribution(order, true) >= 0;
  }
  const ValenceLists& lists = valence_lists();
  for (size_t z = 0; z < lists.size(); ++z) {
    const std::span<const int32_t> own = lists[z];
    out.list_bits[z] = own.empty() ? kMissingList : own.size() == 1 && own[0] == -1 ? 0 : kShiftedList;
  }
  return out;
}

const LenientTables& lenient_tables() {
  static const LenientTables tables = build_lenient_tables();
  return tables;
}

bool atom_listed(const LenientTables& tables, uint8_t element, int8_t formal_charge) {
  const uint8_t bits = tables.list_bits[element];
  if ((bits & kMissingList) != 0) return false;
  if ((bits & kShiftedList) == 0 || formal_charge == 0) return true;
  // Lenient computation clamps the shifted element into the table.
  const int32_t effective = std::clamp(int32_t{element} - int32_t{formal_charge}, 0, 118);
  return !valence_lists()[static_cast<size_t>(effective)].empty();
}

}  // namespace

bool lenient_atom_listed(uint8_t element, int8_t formal_charge) {
  return atom_listed(lenient_tables(), element, formal_charge);
}

bool valences_cannot_fail(TopologyRef t) {
  if (!t.rows_match) return false;
  const LenientTables& tables = lenient_tables();
  uint8_t defined = 1;
  for (const model::Bond& b : t.bonds) defined &= tables.defined_order[static_cast<uint8_t>(b.order)];
  if (defined == 0) return false;
  // Uncharged, the shifted element is the atom's own, whose list is there:
  // only charged atoms keep the shifted bit.
  uint8_t bits = 0;
  for (const model::Atom& a : t.atoms) {
    const uint8_t keep = a.properties.formal_charge != 0 ? kMissingList | kShiftedList : kMissingList;
    bits |= tables.list_bits[a.element] & keep;
  }
  if ((bits & kMissingList) != 0) return false;
  if (bits == 0) return true;
  for (const model::Atom& a : t.atoms) {
    if (a.properties.formal_charge != 0 && !atom_listed(tables, a.element, a.properties.formal_charge))
      return false;
  }
  return true;
}

}  // namespace brevantis::valence
