/*
 * Checks adjacency rows, sums bond contributions over them and derives the explicit valence of an
 * atom. The row scanners index atoms and bonds unchecked, so a view without rows_match must pass
 * validate_adjacency_row before they run. calc_explicit_valence tries a quick path first, then
 * validates, scans, picks a valence list by charge-shifted element, rounds aromatic sums and
 * compares the result with the largest permitted valence. Lists come from a table indexed by
 * element, where an empty span means that there is none.
 */
#include "valence/valence.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "diagnostics/try.hpp"
#include "valence/valence_elements.hpp"
#include "valence/valence_rows.hpp"

namespace brevantis::valence {

using model::BondOrder;

std::expected<void, ValenceError> validate_adjacency_row(TopologyRef t, size_t atom) {
  if (t.rows_match) return {};
  const size_t atom_count = t.atoms.size();
  const size_t bond_count = t.bonds.size();
  // Both indices are proven in range before t.bonds[b] is read. The bond may store its two ends in
  // either order, but they must be exactly this atom and the neighbour named by the entry.
  for (const auto& e : t.adjacency.neighbors(atom)) {
    const size_t nb = entry_atom(e);
    const size_t b = entry_bond(e);
    if (nb >= atom_count) {
      return std::unexpected(ValenceError::AdjacencyAtomOutOfRange{AtomId(atom), nb, atom_count});
    }
    if (b >= bond_count) {
      return std::unexpected(ValenceError::AdjacencyBondOutOfRange{AtomId(atom), BondId(b), bond_count});
    }
    const model::Bond& bond = t.bonds[b];
    const size_t begin = bond.begin.index();
    const size_t end = bond.end.index();
    if (!((begin == atom && end == nb) || (begin == nb && end == atom))) {
      return std::unexpected(
          ValenceError::AdjacencyEndpointMismatch{AtomId(atom), nb, BondId(b), bond.begin, bond.end});
    }
  }
  return {};
}

// Stops at the first bond whose order has no contribution and records its position. The sum and
// the aromatic flag then cover only the entries before it, so callers look at undefined_entry
// before using either.
RowValence scan_row_valence(TopologyRef t, size_t atom) {
  RowValence out;
  // Halves are summed as integers: every partial sum is then exactly the
  // one the contributions give as doubles.
  int64_t halves = 0;
  size_t position = 0;
  for (const auto& e : t.adjacency.neighbors(atom)) {
    const model::Bond& bond = t.bonds[entry_bond(e)];
    // The flag says whether this atom is the bond's end, since an order may count differently for
    // its two ends.
    const int32_t c = half_contribution(bond.order, bond.end.index() == atom);
    if (c < 0) {
      out.undefined_entry = position;
      break;
    }
    halves += c;
    out.aromatic_bond = out.aromatic_bond || bond.is_aromatic || bond.order == BondOrder::Aromatic;
    ++position;
  }
  out.sum = static_cast<double>(halves) / 2.0;
  return out;
}

// Does not validate the row itself; callers do that first. The recorded position is turned back
// into the offending bond so that the error can name its id and order.
std::expected<double, ValenceError> bond_valence_sum(TopologyRef t, size_t atom) {
  const RowValence row = scan_row_valence(t, atom);
  if (row.undefined_entry) {
    const auto& e = t.adjacency.neighbors(atom)[*row.undefined_entry];
    return std::unexpected(ValenceError::BadBondType{BondId(entry_bond(e)), t.bonds[entry_bond(e)].order});
  }
  return row.sum;
}

ValenceLists build_valence_lists() {
  ValenceLists out{};
  // An element without a table row keeps its value-initialised empty span, which the readers below
  // report as a failed lookup.
  for (size_t z = 0; z < out.size(); ++z) out[z] = element_valences(static_cast<uint32_t>(z)).value_or(out[z]);
  return out;
}

std::span<const int32_t> valence_list_or_empty(uint8_t element) { return valence_lists()[element]; }

std::expected<std::span<const int32_t>, ValenceError> valence_list_checked(uint32_t atomic_number) {
  // The test must come before the narrowing cast: 262 would wrap to 6 and return carbon's list.
  if (atomic_number > 118) {
    return std::unexpected(
        ValenceError::PeriodicTableLookup{static_cast<uint8_t>(std::min(atomic_number, 255u)), "valences"});
  }
  return valence_list(static_cast<uint8_t>(atomic_number));
}

std::expected<std::span<const int32_t>, ValenceError> valence_list(uint8_t element) {
  const std::span<const int32_t> list = valence_list_or_empty(element);
  if (list.empty()) return std::unexpected(ValenceError::PeriodicTableLookup{element, "valences"});
  return list;
}

std::expected<int32_t, ValenceError> default_valence(uint8_t element) {
  // Taking the front is valid because valence_list turns an empty list into an error, which BV_TRY
  // passes on.
  return BV_TRY(valence_list(element)).front();
}

namespace {

ValenceError effective_out_of_range(const model::Atom& atom, int32_t effective) {
  return ValenceError::InvalidValence{atom.id,
                                      atom.element,
                                      atom.properties.formal_charge,
                                      ValencePhase::EffectiveAtomicNumber,
                                      effective,
                                      "effective atomic number out of range",
                                      "Effective atomic number out of range"};
}

// Signed arithmetic keeps results below zero visible to the range checks: element 1 with charge +3
// gives -2. N+ gives 6 and so is treated like carbon.
int32_t raw_effective(const model::Atom& atom) {
  return static_cast<int32_t>(atom.element) - static_cast<int32_t>(atom.properties.formal_charge);
}

bool is_only_any(std::span<const int32_t> list) { return list.size() == 1 && list[0] == -1; }

// Rounds half away from zero and saturates to the 32-bit range; NaN gives 0.
int32_t round_saturated(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // The limits are tested on the rounded value before the cast, because converting a double
  // outside the integer range is undefined.
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

}  // namespace

// Without probe this cannot fail: element 1 with charge +2 gives -1 and is clamped to 0. With
// probe the error carries the unclamped number.
std::expected<uint8_t, ValenceError> effective_atomic_number(const model::Atom& atom, bool probe) {
  const int32_t e = raw_effective(atom);
  if (e < 0 || e > 118) {
    if (probe) return std::unexpected(effective_out_of_range(atom, e));
    return static_cast<uint8_t>(e < 0 ? 0 : 118);
  }
  return static_cast<uint8_t>(e);
}

std::expected<uint8_t, ValenceError> effective_atomic_number_strict(const model::Atom& atom) {
  const int32_t e = raw_effective(atom);
  if (e < 0 || e > 118) return std::unexpected(effective_out_of_range(atom, e));
  return static_cast<uint8_t>(e);
}

std::expected<bool, ValenceError> is_aromatic_atom(TopologyRef t, size_t atom) {
  if (atom >= t.atoms.size())
    return std::unexpected(ValenceError::AtomOutOfRange{AtomId(atom), t.atoms.size()});
  // Runs before the atom's own flag is read, so a mismatched row is an error even for an atom
  // already marked aromatic.
  if (!t.rows_match) BV_TRY(validate_adjacency_row(t, atom));
  if (t.atoms[atom].properties.is_aromatic) return true;
  for (const auto& e : t.adjacency.neighbors(atom)) {
    const model::Bond& bond = t.bonds[entry_bond(e)];
    if (bond.is_aromatic || bond.order == BondOrder::Aromatic) return true;
  }
  return false;
}

std::expected<int32_t, ValenceError> calc_explicit_valence(TopologyRef t, size_t i, bool strict, bool probe) {
  // Quick path for atoms with nothing to report. When it declines, the steps below start over and
  // produce either the value or the error. Probe calls skip it.
  if (FaultlessExplicit q; !probe && faultless_explicit_valence(t, i, strict, q)) return q.explicit_valence;
  if (i >= t.atoms.size()) return std::unexpected(ValenceError::AtomOutOfRange{AtomId(i), t.atoms.size()});
  if (!t.rows_match) BV_TRY(validate_adjacency_row(t, i));
  const RowValence row = scan_row_valence(t, i);
  // The sum is run again only to build the error; the same scan is known to stop at the same
  // entry.
  if (row.undefined_entry) return std::unexpected(bond_valence_sum(t, i).error());

  const model::Atom& atom = t.atoms[i];
  const ValenceLists& lists = valence_lists();
  const std::span<const int32_t> own = lists[atom.element];
  if (own.empty()) return std::unexpected(ValenceError::PeriodicTableLookup{atom.element, "valences"});
  uint8_t effective = atom.element;
  // An element whose list is a lone -1 keeps its own number whatever its charge. Others read the
  // list of the shifted element, and only probe refuses a shift out of range; strict mode clamps
  // it too.
  if (!is_only_any(own)) {
    const int32_t e = raw_effective(atom);
    if ((e < 0 || e > 118) && probe) return std::unexpected(effective_out_of_range(atom, e));
    effective = static_cast<uint8_t>(std::clamp(e, 0, 118));
  }
  const std::span<const int32_t> list = lists[effective];
  if (list.empty()) return std::unexpected(ValenceError::PeriodicTableLookup{effective, "valences"});

  const int32_t dv = list.front();
  double u = row.sum + static_cast<double>(atom.properties.explicit_hydrogens);
  // An element with no default valence has nothing to round an aromatic sum
  // down to; rounding towards its -1 marker would give a negative valence.
  if (dv >= 0 && u > dv && (atom.properties.is_aromatic || row.aromatic_bond)) {
    // Finds the largest listed valence not above the sum, and accepts it if at most 1.5 is lost.
    // With 2, 4, 6 a sum of 4.5 becomes 4; with only 4, a sum of 6 stays 6 and can still be
    // refused below.
    int32_t kept = dv;
    for (int32_t v : list) {
      if (v == -1 || v > u) break;
      kept = v;
    }
    if (u - kept <= 1.5) u = kept;
  }
  // A remaining half rounds up: 3.5 gives 4.
  const int32_t ev = round_saturated(u + 0.1);
  if (!strict && !probe) return ev;

  int32_t maxv = list.back();
  int64_t offset = 0;
  const uint8_t z = atom.element;
  // For these elements a negative charge would shift the lookup into an unsuitable list, so the
  // own list is used and the charge moves into the comparison. S with charge -1 has effective
  // number 17, and an ev of 5 is compared as 6 with the end of the S list.
  if ((effective > 16 && (z == 15 || z == 16)) || (effective >= 35 && (z == 33 || z == 34))) {
    maxv = own.back();
    offset = -static_cast<int64_t>(atom.properties.formal_charge);
  } else if (z == 1 && atom.properties.formal_charge == -1) {
    // A hydrogen with charge -1 is looked up as element 2, so its limit is set here instead of
    // being read from that list.
    maxv = 2;
  }
  // A trailing -1 in either list lifts the limit. Beyond the limit, strict mode fails even if
  // probe is also set; probe alone returns -1.
  if (maxv >= 0 && own.back() >= 0 && static_cast<int64_t>(ev) + offset > maxv) {
    if (!strict) return -1;
    const std::optional<std::string_view> symbol = element_symbol(z);
    if (!symbol) return std::unexpected(ValenceError::PeriodicTableLookup{z, "symbol"});
    std::string message = "Explicit valence for atom # " + std::to_string(i) + " " + std::string(*symbol) +
                          ", " + std::to_string(ev) + ", is greater than permitted";
    return std::unexpected(ValenceError::InvalidValence{atom.id, z, atom.properties.formal_charge,
                                                        ValencePhase::Explicit, ev, "greater than permitted",
                                                        std::move(message)});
  }
  return ev;
}

}  // namespace brevantis::valence
