#include <algorithm>
#include <array>
#include <optional>

#include "diagnostics/fatal.hpp"
#include "kekulize/candidate_rows.hpp"
#include "kekulize/kekulize_search.hpp"
#include "kekulize/search_scratch.hpp"
#include "valence/valence_rows.hpp"

// The candidate rule: which aromatic atoms of a fused system are to take a
// double bond, from their valences and the bond orders around them.

namespace brevantis::kekulize {
namespace detail {
namespace {

using model::BondOrder;

// Elements whose formal charge moves their target valence the other way,
// by atomic number.
constexpr std::array<bool, 256> kChargeNegated = [] {
  std::array<bool, 256> table{};
  for (int z = 0; z < 256; ++z) {
    table[z] = z == 3 || z == 4 || z == 5 || (z >= 11 && z <= 13) || (z >= 19 && z <= 22) ||
               (z >= 30 && z <= 32) || (z >= 37 && z <= 41) || (z >= 48 && z <= 51) || (z >= 55 && z <= 61) ||
               z == 72 || z == 73 || (z >= 80 && z <= 83) || (z >= 87 && z <= 93) || z >= 104;
  }
  return table;
}();

bool charge_is_negated(uint8_t z) { return kChargeNegated[z]; }

// Adds `b` to `a` unless the sum leaves the 32-bit range.
bool add_in_range(int32_t& a, int64_t b) {
  const int64_t r = static_cast<int64_t>(a) + b;
  if (r < INT32_MIN || r > INT32_MAX) return false;
  a = static_cast<int32_t>(r);
  return true;
}

// Why the marking stops at an atom. The marking's steps hand these codes
// back in place of error values, which are many times their size and would
// be built and copied for every atom; the one error is made from its code
// where the marking stops.
enum class Fault : uint8_t {
  None,
  RejectedBond,
  BondSumOverflow,
  IgnoredCountOverflow,
  HydrogenCountOverflow,
  HydrogenSumOverflow,
  ExplicitSlotUnfilled,
  ImplicitSlotUnfilled,
  NoValenceList,
  DefaultValenceOverflow,
  AlternateValenceOverflow,
  DegreeOverflow,
};

// The error of a fault met at `atom`, of element `element`; `bond` and
// `order` name a rejected bond.
KekulizeError fault_error(Fault fault, size_t atom, uint8_t element, BondId bond = BondId(),
                          model::BondOrder order = model::BondOrder::Single) {
  const auto overflow = [atom](const char* field) {
    return KekulizeError::IntegerOverflow{AtomId(atom), field};
  };
  switch (fault) {
    case Fault::RejectedBond:
      return KekulizeError::Valence{valence::ValenceError::BadBondType{std::optional<BondId>(bond), order}};
    case Fault::BondSumOverflow:
      return overflow("candidate bond-order sum");
    case Fault::IgnoredCountOverflow:
      return overflow("ignored-neighbor count");
    case Fault::HydrogenCountOverflow:
      return overflow("total hydrogen count");
    case Fault::HydrogenSumOverflow:
      return overflow("candidate bond-order and hydrogen sum");
    case Fault::ExplicitSlotUnfilled:
      return KekulizeError::Valence{valence::ValenceError::ExplicitValenceCacheNotInitialized{AtomId(atom)}};
    case Fault::ImplicitSlotUnfilled:
      return KekulizeError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(atom)}};
    case Fault::NoValenceList:
      return KekulizeError::Valence{valence::ValenceError::PeriodicTableLookup{element, "valences"}};
    case Fault::DefaultValenceOverflow:
      return overflow("charged default valence");
    case Fault::AlternateValenceOverflow:
      return overflow("charged alternate valence");
    case Fault::DegreeOverflow:
      return overflow("total degree");
    case Fault::None:
      break;
  }
  fatal("kekulize: an error asked for a candidate test that met no fault");
}

// The formal charge as it moves an element's target valence.
int32_t target_charge(const model::Atom& a) {
  int32_t charge = a.properties.formal_charge;
  if (charge_is_negated(a.element)) charge = -charge;
  if (a.element == 6) charge = -std::abs(charge);
  return charge;
}

// The first valence of the element's list, moved by the charge, that covers
// `total_valence` (the list ends at its first entry of zero or less), with
// the fault of the first step that left the 32-bit range, if any.
struct TargetValence {
  int64_t value = 0;
  Fault fault = Fault::None;
};
TargetValence target_valence(std::span<const int32_t> list, int32_t charge, int32_t total_valence) {
  const auto out_of_range = [](int64_t v) { return v < INT32_MIN || v > INT32_MAX; };
  TargetValence t{int64_t{list[0]} + charge};
  if (out_of_range(t.value)) t.fault = Fault::DefaultValenceOverflow;
  for (size_t k = 1; k < list.size() && total_valence > t.value && t.fault == Fault::None; ++k) {
    if (list[k] <= 0) break;
    t.value = int64_t{list[k]} + charge;
    if (out_of_range(t.value)) t.fault = Fault::AlternateValenceOverflow;
  }
  return t;
}

// What the candidate decision reads of an atom.
struct CandidateCounts {
  int32_t total_valence = 0;  // explicit plus implicit valence
  int32_t sum = 0;            // bond orders plus hydrogens
  int64_t target = 0;
  int32_t total_degree = 0;
  int32_t total_h = 0;
  int32_t charge = 0;
  int32_t radicals = 0;
  uint8_t element = 0;
  bool no_implicit = false;
};

// Whether an aromatic atom with these counts is to take a double bond.
bool is_candidate(CandidateCounts c) {
  // An N-oxide style atom written with an aromatic ring and a double bond out
  // of it takes its higher valence.
  if (c.total_valence == 5 && c.sum == 4 && c.target == 3 && c.radicals == 0 && c.total_degree == 3 &&
      c.charge == 0 && c.total_h == 0 && (c.element == 7 || c.element == 15 || c.element == 33)) {
    c.target = 5;
  }
  if (int64_t{c.total_degree} + c.radicals >= c.target) return false;
  if (c.target == int64_t{c.sum} + c.radicals + 1) return true;
  return c.radicals == 0 && c.no_implicit && c.target == int64_t{c.sum} + 2;
}

// The candidate test of one aromatic atom: whether it is a candidate, or
// the first fault met on the way. `row_size`: its adjacency row's length.
struct Verdict {
  bool candidate = false;
  Fault fault = Fault::None;
};
Verdict is_candidate_atom(const CandidateRows& rows, size_t atom, size_t row_size, int32_t bond_sum,
                          int32_t ignored) {
  const model::Atom& a = rows.atoms[atom];
  const auto& p = a.properties;
  const auto fault = [](Fault f) { return Verdict{false, f}; };
  CandidateCounts c;
  c.element = a.element;
  c.no_implicit = p.no_implicit;
  c.radicals = p.radical_electrons;
  c.charge = target_charge(a);
  const int32_t implicit_count = rows.implicit_slot(atom);
  c.total_h = p.explicit_hydrogens;
  if (!add_in_range(c.total_h, implicit_count)) return fault(Fault::HydrogenCountOverflow);
  c.sum = bond_sum;
  if (rows.short_rows) {
    c.sum += c.total_h;
  } else if (!add_in_range(c.sum, c.total_h)) {
    return fault(Fault::HydrogenSumOverflow);
  }
  const int32_t ev = rows.explicit_slot(atom);
  if (ev < 0) return fault(Fault::ExplicitSlotUnfilled);
  int32_t iv = 0;
  if (!p.no_implicit) {
    iv = implicit_count;
    if (iv < 0) return fault(Fault::ImplicitSlotUnfilled);
  }
  c.total_valence = ev + iv;
  const std::span<const int32_t> list = (*rows.lists)[a.element];
  if (list.empty()) return fault(Fault::NoValenceList);
  const TargetValence target = target_valence(list, c.charge, c.total_valence);
  if (target.fault != Fault::None) return fault(target.fault);
  c.target = target.value;
  if (rows.short_rows) {
    c.total_degree = static_cast<int32_t>(row_size) + implicit_count - ignored;
  } else {
    c.total_degree = static_cast<int32_t>(std::min<size_t>(row_size, INT32_MAX));
    if (!add_in_range(c.total_degree, implicit_count) || !add_in_range(c.total_degree, -int64_t{ignored}))
      return fault(Fault::DegreeOverflow);
  }
  return Verdict{is_candidate(c), Fault::None};
}

}  // namespace

CandidateRows::CandidateRows(const KekuleSearch& s, std::vector<int32_t>& padded_slots)
    : atoms(s.rows.atoms.data()),
      offsets(s.rows.adjacency.offsets().data()),
      offset_count(s.rows.adjacency.offsets().size()),
      entries(s.rows.adjacency.entries().data()),
      lists(&valence::valence_lists()),
      short_rows(s.rows.adjacency.entries().size() < kShortRowBound) {
  const size_t n = s.rows.atoms.size();
  const std::vector<int32_t>& ev = s.valences.explicit_valence;
  const std::vector<int32_t>& ih = s.valences.implicit_hydrogens;
  if (ev.size() >= n && ih.size() >= n) {
    explicit_valence = ev.data();
    implicit_hydrogens = ih.data();
    return;
  }
  // Slots that end before the atoms read as unfilled past their end.
  padded_slots.assign(2 * n, -1);
  std::copy_n(ev.begin(), std::min(ev.size(), n), padded_slots.begin());
  std::copy_n(ih.begin(), std::min(ih.size(), n), padded_slots.begin() + static_cast<std::ptrdiff_t>(n));
  explicit_valence = padded_slots.data();
  implicit_hydrogens = padded_slots.data() + n;
}

namespace {

// What a bond adds to an atom's bond-order sum unless it is an aromatic
// candidate bond, by order code: its valence rounded up; the negative codes
// mark bonds counted as ignored neighbours (orders that add no valence),
// dative bonds (one at their end atom, ignored at their begin atom) and
// orders no valence sum accepts. Codes past the last order add nothing.
constexpr int8_t kIgnoredBond = -1;
constexpr int8_t kDativeBond = -2;
constexpr int8_t kRejectedBond = -3;
constexpr std::array<int8_t, 256> kBondWeight = [] {
  std::array<int8_t, 256> weight{};
  for (size_t code = 0; code < valence::kHalfContribution.size(); ++code) {
    const int8_t halves = valence::kHalfContribution[code];
    if (halves == valence::kNoHalfContribution) {
      weight[code] = kRejectedBond;
    } else if (halves == valence::kDativeHalves) {
      weight[code] = kDativeBond;
    } else {
      weight[code] = halves == 0 ? kIgnoredBond : static_cast<int8_t>((halves + 1) / 2);
    }
  }
  return weight;
}();

// The orders an aromatic-flagged bond may carry and still be a candidate,
// by order code.
constexpr std::array<bool, 256> kCandidateOrder = [] {
  std::array<bool, 256> candidate{};
  for (BondOrder o : {BondOrder::Single, BondOrder::Double, BondOrder::Aromatic})
    candidate[static_cast<uint8_t>(o)] = true;
  return candidate;
}();

// What the bonds of an atom's row add up to, with the end of the candidate
// bonds collected and the fault that stopped the sum, if any.
struct RowSums {
  model::Bond** candidates_end = nullptr;
  int32_t bond_sum = 0;
  int32_t ignored = 0;
  // A dative bond was met at its end atom.
  bool odd_bonds = false;
  Fault fault = Fault::None;
  // The rejected bond and its order, for `Fault::RejectedBond`.
  BondId rejected;
  BondOrder rejected_order = BondOrder::Single;
};

// Sums the bonds of `atom`'s row and collects its aromatic candidate bonds
// from `candidates` on. `short_rows`: as `CandidateRows::short_rows`, so
// that no count needs checking.
RowSums sum_row(std::span<const model::AdjacencyEntry> row, size_t atom, model::Bond* bond_rows,
                model::Bond** candidates, bool short_rows) {
  int32_t bond_sum = 0;
  int32_t ignored = 0;
  bool odd_bonds = false;
  const auto stop = [&](Fault fault, BondId bond = BondId(), BondOrder order = BondOrder::Single) {
    return RowSums{candidates, bond_sum, ignored, odd_bonds, fault, bond, order};
  };
  for (const auto& e : row) {
    model::Bond& bond = bond_rows[e.bond.value];
    const uint8_t code = static_cast<uint8_t>(bond.order);
    int32_t contribution = 1;
    bool is_ignored = false;
    if (bond.is_aromatic && kCandidateOrder[code]) {
      *candidates++ = &bond;
    } else {
      const int8_t weight = kBondWeight[code];
      if (weight >= 0) {
        contribution = weight;
      } else if (weight == kIgnoredBond || (weight == kDativeBond && bond.end.value != atom)) {
        contribution = 0;
        is_ignored = true;
      } else if (weight == kRejectedBond) {
        return stop(Fault::RejectedBond, e.bond, bond.order);
      } else {
        odd_bonds = true;
      }
    }
    if (short_rows) {
      bond_sum += contribution;
      ignored += is_ignored;
    } else {
      if (!add_in_range(bond_sum, contribution)) return stop(Fault::BondSumOverflow);
      if (is_ignored && !add_in_range(ignored, 1)) return stop(Fault::IgnoredCountOverflow);
    }
  }
  return stop(Fault::None);
}

// Whether dummy atom `atom` is a question: an atom the run may have to
// leave out, because fewer of its neighbours were processed before it, and
// fewer of its rings are flagged, than it has rings.
bool asks_question(const KekuleSearch& s, const SearchScratch& scratch, size_t atom) {
  uint32_t processed_neighbors = 0;
  for (const auto& e : s.rows.adjacency.neighbors(atom)) {
    const size_t nb = e.neighbor.value;
    if (!is_set(s.dummy[nb]) && !s.rows.atoms[nb].properties.is_aromatic && is_set(scratch.processed[nb]))
      ++processed_neighbors;
  }
  // Filled before the search whenever the molecule has a dummy atom.
  const std::vector<uint8_t>& flagged = scratch.flagged;
  const auto rings_of = s.rings.atom_rings_of(atom);
  size_t flagged_rings = 0;
  for (size_t r : rings_of) flagged_rings += (r < flagged.size() && flagged[r]) ? 1 : 0;
  return processed_neighbors < rings_of.size() && flagged_rings < rings_of.size();
}

}  // namespace

// Marks the system's candidates in `scratch.marked` (the caller clears
// them) and fills the scratch's candidate bonds, questions and done atoms.
std::expected<void, KekulizeError> mark_candidates(const KekuleSearch& s, rings::RingRow system,
                                                   SearchScratch& scratch, bool may_have_dummies) {
  // Taken when the search started.
  const CandidateRows rows = *scratch.candidate_rows;
  // Without the search's aromatic flags an atom may be a dummy, and is
  // tested live.
  const uint8_t* const aromatic = scratch.aromatic;
  const bool dummies = aromatic == nullptr && may_have_dummies;
  scratch.candidate_count = 0;
  scratch.questions.clear();
  scratch.marked_done.clear();
  // Only dummy atoms ask which atoms were processed before them.
  struct ClearProcessed {
    std::vector<Flag>& flags;
    rings::RingRow atoms;
    ~ClearProcessed() {
      for (size_t a : atoms) flags[a] = Flag::Clear;
    }
  } clear_processed{scratch.processed, dummies ? system : rings::RingRow()};
  // Sized for every bond from both ends.
  model::Bond** const candidate_bonds = scratch.candidate_bonds.data();
  model::Bond* const bond_rows = s.rows.bonds.data();
  size_t candidate_count = 0;
  bool odd_bonds = false;
  size_t ignored_total = 0;
  for (size_t atom : system) {
    if (dummies) scratch.processed[atom] = Flag::Set;
    if (aromatic != nullptr ? aromatic[atom] == 0 : needs_no_kekule_work(s, atom)) {
      scratch.marked_done.push_back(atom);
      continue;
    }
    const auto row = rows.neighbors(atom);
    const RowSums sums = sum_row(row, atom, bond_rows, candidate_bonds + candidate_count, rows.short_rows);
    if (sums.fault != Fault::None)
      return std::unexpected(
          fault_error(sums.fault, atom, rows.atoms[atom].element, sums.rejected, sums.rejected_order));
    candidate_count = static_cast<size_t>(sums.candidates_end - candidate_bonds);
    odd_bonds = odd_bonds || sums.odd_bonds;
    // Ignored neighbours are bonds of odd orders too; the counts are never
    // negative, so their sum is zero only where every count is.
    ignored_total += static_cast<size_t>(sums.ignored);
    if (dummies && is_set(s.dummy[atom]) && asks_question(s, scratch, atom)) {
      scratch.marked[atom] = Flag::Set;
      scratch.questions.push_back(atom);
      continue;
    }
    const Verdict verdict = is_candidate_atom(rows, atom, row.size(), sums.bond_sum, sums.ignored);
    if (verdict.fault != Fault::None)
      return std::unexpected(fault_error(verdict.fault, atom, rows.atoms[atom].element));
    if (verdict.candidate) scratch.marked[atom] = Flag::Set;
  }
  scratch.candidate_count = candidate_count;
  scratch.odd_bonds = odd_bonds || ignored_total != 0;
  return {};
}

}  // namespace detail

}  // namespace brevantis::kekulize
