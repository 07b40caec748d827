#include "kekulize/kekulize_search.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "support/pod_buffer.hpp"
#include "valence/valence_rows.hpp"
#include "support/scratch_lease.hpp"

namespace brevantis::kekulize {
namespace {

using model::BondDirection;
using model::BondOrder;

// Questions are enumerated as subsets; the count is bounded so that a
// molecule full of dummy atoms cannot make the search run for ever.
constexpr uint32_t kQuestionCounterBits = 16;

// Molecules with fewer atoms than this sort their visit order on one
// integer key: wedge-end flag, rank, index.
constexpr size_t kKeyedAtoms = size_t{1} << 31;
// Systems up to this many atoms look for the next atom to visit by scanning.
constexpr size_t kScannedSystem = 32;

bool is_aromatic_bond(const model::Bond& b) { return b.is_aromatic || b.order == BondOrder::Aromatic; }

bool is_wedged(const model::Bond& b) {
  return b.direction == BondDirection::BeginWedge || b.direction == BondDirection::BeginDash;
}

std::optional<size_t> bond_between(const KekulizeRows& rows, size_t a, size_t b) {
  for (const auto& e : rows.adjacency.neighbors(a)) {
    if (e.neighbor.value == b) return e.bond.value;
  }
  return std::nullopt;
}

bool has_aromatic_bond(const KekulizeRows& rows, size_t atom) {
  for (const auto& e : rows.adjacency.neighbors(atom)) {
    if (is_aromatic_bond(rows.bonds[e.bond.value])) return true;
  }
  return false;
}

// A non-dummy atom that is neither aromatic nor on an aromatic bond needs no
// work in a fused system. Read live: a run may turn an aromatic-order bond to
// a dummy atom into a plain one.
bool is_plain_atom(const KekuleSearch& s, size_t atom) {
  return !s.dummy[atom] && !s.rows.atoms[atom].properties.is_aromatic && !has_aromatic_bond(s.rows, atom);
}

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

// 32-bit arithmetic that reports the first sum leaving the range, naming
// the quantity being computed.
class Overflow {
 public:
  explicit Overflow(size_t atom) : atom_(atom) {}
  // Adds `b` to `a` unless the sum leaves the 32-bit range.
  static bool add_to(int32_t& a, int64_t b) {
    const int64_t r = static_cast<int64_t>(a) + b;
    if (r < INT32_MIN || r > INT32_MAX) return false;
    a = static_cast<int32_t>(r);
    return true;
  }
  [[gnu::cold, gnu::noinline]] KekulizeError overflow(const char* field) const {
    return KekulizeError::IntegerOverflow{AtomId(atom_), field};
  }

 private:
  size_t atom_;
};

// An empty link in the scratch's chains.
constexpr size_t kNoEntry = SIZE_MAX;

// Appends to the back, takes from the front and, when the search steps
// back, puts atoms in front again; the live entries are items[head..).
struct AtomQueue {
  std::vector<size_t> items;
  size_t head = 0;

  bool empty() const { return head == items.size(); }
  void clear() {
    items.clear();
    head = 0;
  }
  size_t pop_front() {
    const size_t atom = items[head++];
    if (head == items.size()) clear();
    return atom;
  }
  void push_back(size_t atom) { items.push_back(atom); }
  // The atoms of `front`, in that order, ahead of the live entries.
  void prepend(std::span<const size_t> front) {
    if (front.size() <= head) {
      head -= front.size();
      std::copy(front.begin(), front.end(), items.begin() + static_cast<std::ptrdiff_t>(head));
    } else {
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(head), front.begin(), front.end());
    }
  }
};

// Per-atom and per-bond working flags shared by every step of one search.
// Each step sets and clears only the entries of its own fused system, so a
// molecule with many small ring systems costs time in proportion to its size;
// every flag is clear again between searches, so the buffers serve the next
// molecule as they are.
struct SearchScratch {
  void size_for(size_t n, size_t m) {
    if (n <= sized_atoms && m <= sized_bonds) return;
    sized_atoms = std::max(n, sized_atoms);
    sized_bonds = std::max(m, sized_bonds);
    for (auto* flags : {&in_system, &state, &processed, &marked, &working})
      if (flags->size() < n) flags->resize(n, 0);
    if (option_begin.size() < n) option_begin.resize(n, 0);
    if (option_end.size() < n) option_end.resize(n, 0);
    if (added.size() < m) added.resize(m, 0);
    if (added_in_run.size() < m) added_in_run.resize(m, 0);
    if (bond_head.size() < m) bond_head.resize(m, kNoEntry);
    if (bond_owner.size() < m) bond_owner.resize(m, 0);
    if (candidate_bonds.size() < 2 * m) candidate_bonds.resize(2 * m);
  }

  // The atom and bond counts the per-atom and per-bond rows below hold.
  size_t sized_atoms = 0;
  size_t sized_bonds = 0;
  std::vector<uint8_t> in_system;
  std::vector<uint8_t> state;  // the bits of a matching run
  std::vector<uint8_t> processed;
  std::vector<uint8_t> marked;   // candidate flags of the current system
  std::vector<uint8_t> working;  // a run's own copy of the candidate flags
  std::vector<uint8_t> added;
  std::vector<uint8_t> added_in_run;

  // Rings taken for the search, in compressed rows.
  std::vector<size_t> ring_atoms;
  std::vector<size_t> ring_bonds;
  support::detail::PodBuffer<size_t> ring_start;
  // The ring atoms and bonds the systems are read from: the rows above, or
  // the ring record's own tables where those serve as they are.
  std::span<const size_t> ring_atom_view;
  std::span<const size_t> ring_bond_view;
  std::vector<size_t> front_rings;  // rings holding a wedge's begin atom, in the order met
  std::vector<size_t> back_rings;

  // Fused systems: rings holding each bond, rings sharing a bond with each
  // ring, the depth-first walk over them, and the systems' atoms.
  std::vector<size_t> bond_head;
  // The first ring met with each bond in one grouping of `plain_systems`,
  // as `owner_base` plus its index; entries below the base are from earlier
  // groupings, so the row is never cleared. The base moves past every
  // ring index a grouping used.
  std::vector<size_t> bond_owner;
  size_t owner_base = 1;
  std::vector<size_t> bond_ring_next;
  std::vector<size_t> bond_ring_list;
  std::vector<size_t> neighbor_start;
  std::vector<size_t> neighbor_list;
  std::vector<uint8_t> ring_seen;
  std::vector<std::pair<size_t, size_t>> walk;
  std::vector<size_t> ring_order;
  std::vector<size_t> system_atoms;
  std::vector<size_t> system_start;
  std::vector<size_t> system_ring;  // the one ring of a system, or none
  std::vector<uint8_t> flagged;
  // Union-find over collected rings (each root its component's lowest ring),
  // each component's rings chained from its root, and which rings hold an
  // aromatic atom.
  support::detail::PodBuffer<size_t> ring_root;
  support::detail::PodBuffer<size_t> ring_next;
  support::detail::PodBuffer<size_t> ring_tail;
  support::detail::PodBuffer<uint8_t> ring_aromatic;
  // The search's per-atom aromatic flags where they stay valid for the whole
  // search (no dummy atoms), else null and read from the rows.
  const uint8_t* aromatic = nullptr;

  // One system's marks.
  // The first `candidate_count` entries: the aromatic candidate bonds met
  // from the system's atoms (twice where both ends are in it), as the rows
  // themselves so that setting them single needs no index arithmetic.
  std::vector<model::Bond*> candidate_bonds;
  size_t candidate_count = 0;
  // Some atom of the system has a bond of an order that adds no plain
  // weight (ignored, dative or rejected orders): such a bond may be no edge
  // of the graph the rings were found in.
  bool odd_bonds = false;
  std::vector<size_t> questions;
  std::vector<size_t> marked_done;
  std::vector<size_t> switched_off;

  // One matching run.
  std::vector<size_t> done;
  std::vector<size_t> added_bonds;
  std::vector<size_t> marked_system;
  std::vector<size_t> run_bonds;
  std::vector<size_t> visit_order;
  AtomQueue queue;
  // The options an atom still has when it is visited again, as a range of
  // `option_pool`, valid while the atom's has-options bit is set.
  std::vector<size_t> option_begin;
  std::vector<size_t> option_end;
  std::vector<size_t> option_pool;
  std::vector<size_t> anchors;
  // Rows grown to the largest degree met; a visit uses their front.
  std::vector<std::pair<size_t, size_t>> neighbors;  // (atom, bond)
  std::vector<size_t> options;
  std::vector<size_t> option_bonds;
};

// Rings that hold no aromatic atom belonging to that ring alone.
void flag_rings(const KekuleSearch& s, std::vector<uint8_t>& flagged) {
  const rings::RingInfo& rings = s.rings;
  flagged.assign(rings.atom_rings.size(), 1);
  for (size_t r = 0; r < rings.atom_rings.size(); ++r) {
    for (size_t atom : rings.atom_rings[r]) {
      if (atom >= s.rows.atoms.size()) continue;
      const bool aromatic = s.rows.atoms[atom].properties.is_aromatic || has_aromatic_bond(s.rows, atom);
      if (aromatic && rings.num_atom_rings(atom) == 1) {
        flagged[r] = 0;
        break;
      }
    }
  }
}

[[gnu::cold, gnu::noinline]] KekulizeError uninitialized_entry(size_t atom, bool is_explicit) {
  if (is_explicit)
    return KekulizeError::Valence{valence::ValenceError::ExplicitValenceCacheNotInitialized{AtomId(atom)}};
  return KekulizeError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(atom)}};
}

// Slots hold 32-bit values read as signed 8-bit numbers; -1 past the end.
inline int32_t cache_value(const std::vector<int32_t>& values, size_t atom) {
  return atom < values.size() ? static_cast<int8_t>(values[atom]) : -1;
}

// The formal charge as it moves an element's target valence.
inline int32_t target_charge(const model::Atom& a) {
  int32_t charge = a.properties.formal_charge;
  if (charge_is_negated(a.element)) charge = -charge;
  if (a.element == 6) charge = -std::abs(charge);
  return charge;
}

// The first valence of the element's list, moved by the charge, that covers
// `total_valence` (the list ends at its first entry of zero or less), with
// the name of the first step that left the 32-bit range, if any.
struct TargetValence {
  int64_t value = 0;
  const char* overflow = nullptr;
};
inline TargetValence target_valence(std::span<const int32_t> list, int32_t charge, int32_t total_valence) {
  const auto out_of_range = [](int64_t v) { return v < INT32_MIN || v > INT32_MAX; };
  TargetValence t{int64_t{list[0]} + charge};
  if (out_of_range(t.value)) t.overflow = "charged default valence";
  for (size_t k = 1; k < list.size() && total_valence > t.value && t.overflow == nullptr; ++k) {
    if (list[k] <= 0) break;
    t.value = int64_t{list[k]} + charge;
    if (out_of_range(t.value)) t.overflow = "charged alternate valence";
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
[[gnu::always_inline]] inline bool is_candidate(CandidateCounts c) {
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

std::expected<bool, KekulizeError> is_candidate_atom(const KekuleSearch& s,
                                                     const valence::ValenceLists& lists, size_t atom,
                                                     int32_t bond_sum, int32_t ignored) {
  const model::Atom& a = s.rows.atoms[atom];
  const auto& p = a.properties;
  const Overflow checked(atom);
  CandidateCounts c;
  c.element = a.element;
  c.no_implicit = p.no_implicit;
  c.radicals = p.radical_electrons;
  c.charge = target_charge(a);
  const int32_t implicit_count = static_cast<int8_t>(s.valences.implicit_hydrogens[atom]);
  c.total_h = p.explicit_hydrogens;
  if (!Overflow::add_to(c.total_h, implicit_count)) [[unlikely]]
    return std::unexpected(checked.overflow("total hydrogen count"));
  c.sum = bond_sum;
  if (!Overflow::add_to(c.sum, c.total_h)) [[unlikely]]
    return std::unexpected(checked.overflow("candidate bond-order and hydrogen sum"));
  const int32_t ev = cache_value(s.valences.explicit_valence, atom);
  if (ev < 0) [[unlikely]]
    return std::unexpected(uninitialized_entry(atom, true));
  int32_t iv = 0;
  if (!p.no_implicit) {
    iv = cache_value(s.valences.implicit_hydrogens, atom);
    if (iv < 0) [[unlikely]]
      return std::unexpected(uninitialized_entry(atom, false));
  }
  c.total_valence = ev + iv;
  const std::span<const int32_t> list = lists[a.element];
  if (list.empty()) [[unlikely]]
    return std::unexpected(
        KekulizeError::Valence{valence::ValenceError::PeriodicTableLookup{a.element, "valences"}});
  const TargetValence target = target_valence(list, c.charge, c.total_valence);
  if (target.overflow != nullptr) [[unlikely]]
    return std::unexpected(checked.overflow(target.overflow));
  c.target = target.value;
  const int64_t degree = static_cast<int64_t>(s.rows.adjacency.neighbors(atom).size());
  c.total_degree = static_cast<int32_t>(std::min<int64_t>(degree, INT32_MAX));
  if (!Overflow::add_to(c.total_degree, implicit_count) ||
      !Overflow::add_to(c.total_degree, -int64_t{ignored})) [[unlikely]]
    return std::unexpected(checked.overflow("total degree"));
  return is_candidate(c);
}

// Raw views of what the candidate marking reads, taken once per system:
// through the vectors themselves every byte-flag store would make the
// compiler load their buffers again.
struct AdjacencyView {
  explicit AdjacencyView(const model::Adjacency& adjacency)
      : offsets(adjacency.offsets().data()),
        offset_count(adjacency.offsets().size()),
        entries(adjacency.entries().data()) {}

  // As `Adjacency::neighbors`.
  std::span<const model::AdjacencyEntry> neighbors(size_t atom) const {
    if (atom + 1 >= offset_count) return {};
    return std::span<const model::AdjacencyEntry>(entries + offsets[atom], offsets[atom + 1] - offsets[atom]);
  }

  const uint64_t* offsets;
  size_t offset_count;
  const model::AdjacencyEntry* entries;
};

struct CandidateRows {
  explicit CandidateRows(const KekuleSearch& s)
      : atoms(s.rows.atoms.data()),
        bonds(s.rows.bonds.data()),
        adjacency(s.rows.adjacency),
        explicit_row(s.valences.explicit_valence.data()),
        explicit_size(s.valences.explicit_valence.size()),
        implicit_row(s.valences.implicit_hydrogens.data()),
        implicit_size(s.valences.implicit_hydrogens.size()) {}

  std::span<const model::AdjacencyEntry> neighbors(size_t atom) const { return adjacency.neighbors(atom); }

  const model::Atom* atoms;
  const model::Bond* bonds;
  AdjacencyView adjacency;
  const int32_t* explicit_row;
  size_t explicit_size;
  const int32_t* implicit_row;
  size_t implicit_size;
};

// Per element: its valence list is non-empty and every entry lies within
// 2^24 of zero, so that adding a formal charge cannot leave the 32-bit range.
const std::array<uint8_t, 256>& small_valence_lists() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> small{};
    const valence::ValenceLists& lists = valence::valence_lists();
    constexpr int32_t kBound = int32_t{1} << 24;
    for (size_t z = 0; z < small.size(); ++z) {
      const std::span<const int32_t> list = lists[z];
      small[z] = !list.empty() && std::all_of(list.begin(), list.end(),
                                              [](int32_t v) { return v > -kBound && v < kBound; });
    }
    return small;
  }();
  return table;
}

// Atoms whose adjacency row is shorter than this have a bond sum (each bond
// adds at most 6) and a degree below 2^28, so no sum of them with narrow atom
// fields leaves the 32-bit range.
constexpr size_t kQuickRow = size_t{1} << 25;

// Per element: the one target valence of a small valence list that has no
// alternate entry (a single entry, or a second one of zero or less, which
// ends the list), or `kNoSingleTarget`.
constexpr int32_t kNoSingleTarget = INT32_MIN;
const std::array<int32_t, 256>& single_targets() {
  static const std::array<int32_t, 256> table = [] {
    std::array<int32_t, 256> targets{};
    const valence::ValenceLists& lists = valence::valence_lists();
    const uint8_t* const small = small_valence_lists().data();
    for (size_t z = 0; z < targets.size(); ++z) {
      const std::span<const int32_t> list = lists[z];
      targets[z] = small[z] && (list.size() == 1 || list[1] <= 0) ? list[0] : kNoSingleTarget;
    }
    return targets;
  }();
  return table;
}

// The candidate test of `is_candidate_atom` in plain 32-bit arithmetic: 1 or
// 0, or -1 to leave the answer to the checked test (an unfilled cache slot).
// The caller makes sure that the cache slots cover the atom, that its row is
// shorter than `kQuickRow` and that its element's valence list is small.
// `single_target`: the element's one target valence (`single_targets`) when
// the atom is neutral, which spares the walk along its list, or
// `kNoSingleTarget`.
[[gnu::always_inline]] inline int narrow_candidate(const CandidateRows& rows, const valence::ValenceLists& lists,
                                                   size_t atom, size_t row_size, int32_t bond_sum, int32_t ignored,
                                                   int32_t single_target) {
  const model::Atom& a = rows.atoms[atom];
  const auto& p = a.properties;
  const int32_t ev = static_cast<int8_t>(rows.explicit_row[atom]);
  const int32_t implicit_count = static_cast<int8_t>(rows.implicit_row[atom]);
  if (ev < 0 || (!p.no_implicit && implicit_count < 0)) return -1;
  CandidateCounts c;
  c.element = a.element;
  c.no_implicit = p.no_implicit;
  c.radicals = p.radical_electrons;
  c.total_h = p.explicit_hydrogens + implicit_count;
  c.sum = bond_sum + c.total_h;
  c.total_valence = ev + (p.no_implicit ? 0 : implicit_count);
  c.total_degree = static_cast<int32_t>(row_size) + implicit_count - ignored;
  if (single_target != kNoSingleTarget) {
    c.target = single_target;
  } else {
    c.charge = target_charge(a);
    c.target = target_valence(lists[a.element], c.charge, c.total_valence).value;
  }
  return is_candidate(c) ? 1 : 0;
}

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

// What the bonds of an atom's row add up to.
struct RowSums {
  int32_t bond_sum = 0;
  int32_t ignored = 0;
  // A dative bond was met at its end atom.
  bool odd_bonds = false;
};

// Sums the bonds of `atom`'s row into `sums` and collects its aromatic
// candidate bonds. `kNarrow`: the row is shorter than 2^28, so that neither
// count (no bond adds more than 6) can leave the 32-bit range unchecked.
template <bool kNarrow>
[[gnu::always_inline]] inline std::expected<void, KekulizeError> sum_row(
    std::span<const model::AdjacencyEntry> row, size_t atom, model::Bond* bond_rows,
    model::Bond** candidate_bonds, size_t& candidate_count, RowSums& sums) {
  const Overflow checked(atom);
  for (const auto& e : row) {
    model::Bond& bond = bond_rows[e.bond.value];
    const uint8_t code = static_cast<uint8_t>(bond.order);
    int32_t contribution = 1;
    bool is_ignored = false;
    if (bond.is_aromatic && kCandidateOrder[code]) {
      candidate_bonds[candidate_count++] = &bond;
    } else {
      const int8_t weight = kBondWeight[code];
      if (weight >= 0) {
        contribution = weight;
      } else if (weight == kIgnoredBond || (weight == kDativeBond && bond.end.value != atom)) {
        contribution = 0;
        is_ignored = true;
      } else if (weight == kRejectedBond) [[unlikely]] {
        return std::unexpected(
            KekulizeError::Valence{valence::ValenceError::BadBondType{std::optional<BondId>(e.bond), bond.order}});
      } else {
        sums.odd_bonds = true;
      }
    }
    if constexpr (kNarrow) {
      sums.bond_sum += contribution;
      sums.ignored += is_ignored;
    } else {
      if (!checked.add_to(sums.bond_sum, contribution)) [[unlikely]]
        return std::unexpected(checked.overflow("candidate bond-order sum"));
      if (is_ignored && !checked.add_to(sums.ignored, 1)) [[unlikely]]
        return std::unexpected(checked.overflow("ignored-neighbor count"));
    }
  }
  return {};
}

// Marks the system's candidates in `scratch.marked` (the caller clears
// them) and fills the scratch's candidate bonds, questions and done atoms.
// `kKnownAromatic`: the scratch holds the aromatic flags, so no atom is a
// dummy (the common case, compiled without the tests for either).
template <bool kKnownAromatic>
std::expected<void, KekulizeError> mark_candidates(const KekuleSearch& s, std::span<const size_t> system,
                                                   SearchScratch& scratch, bool may_have_dummies) {
  const bool dummies = !kKnownAromatic && may_have_dummies;
  scratch.candidate_count = 0;
  scratch.questions.clear();
  scratch.marked_done.clear();
  // Only dummy atoms ask which atoms were processed before them.
  std::vector<uint8_t>& processed = scratch.processed;
  struct ClearProcessed {
    std::vector<uint8_t>& flags;
    std::span<const size_t> atoms;
    ~ClearProcessed() {
      for (size_t a : atoms) flags[a] = 0;
    }
  } clear_processed{processed, dummies ? system : std::span<const size_t>()};
  const valence::ValenceLists& lists = valence::valence_lists();
  const CandidateRows rows(s);
  const uint8_t* const small_lists = small_valence_lists().data();
  const int32_t* const targets = single_targets().data();
  // System atoms are in range, so slots this long cover each of them.
  const bool slots_cover =
      rows.explicit_size >= s.rows.atoms.size() && rows.implicit_size >= s.rows.atoms.size();
  const uint8_t* const aromatic = scratch.aromatic;
  uint8_t* const marked = scratch.marked.data();
  // Sized for every bond from both ends.
  model::Bond** const candidate_bonds = scratch.candidate_bonds.data();
  model::Bond* const bond_rows = s.rows.bonds.data();
  size_t candidate_count = 0;
  bool odd_bonds = false;
  size_t ignored_total = 0;
  for (size_t atom : system) {
    if (dummies) processed[atom] = 1;
    if (kKnownAromatic || aromatic != nullptr ? aromatic[atom] == 0 : is_plain_atom(s, atom)) {
      scratch.marked_done.push_back(atom);
      continue;
    }
    RowSums sums;
    const auto row = rows.neighbors(atom);
    if (auto summed = row.size() < (size_t{1} << 28)
                          ? sum_row<true>(row, atom, bond_rows, candidate_bonds, candidate_count, sums)
                          : sum_row<false>(row, atom, bond_rows, candidate_bonds, candidate_count, sums);
        !summed) [[unlikely]]
      return std::unexpected(std::move(summed).error());
    const int32_t bond_sum = sums.bond_sum;
    const int32_t ignored = sums.ignored;
    odd_bonds = odd_bonds || sums.odd_bonds;
    // Ignored neighbours are bonds of odd orders too; the counts are never
    // negative, so their sum is zero only where every count is.
    ignored_total += static_cast<size_t>(ignored);
    if (dummies && s.dummy[atom]) {
      uint32_t processed_neighbors = 0;
      for (const auto& e : s.rows.adjacency.neighbors(atom)) {
        const size_t nb = e.neighbor.value;
        if (!s.dummy[nb] && !s.rows.atoms[nb].properties.is_aromatic && processed[nb]) ++processed_neighbors;
      }
      // Filled before the search whenever the molecule has a dummy atom.
      const std::vector<uint8_t>& flagged = scratch.flagged;
      const auto rings_of = s.rings.atom_rings_of(atom);
      size_t flagged_rings = 0;
      for (size_t r : rings_of) flagged_rings += (r < flagged.size() && flagged[r]) ? 1 : 0;
      if (processed_neighbors < rings_of.size() && flagged_rings < rings_of.size()) {
        marked[atom] = 1;
        scratch.questions.push_back(atom);
        continue;
      }
    }
    int candidate = -1;
    const model::Atom& a = rows.atoms[atom];
    if (slots_cover && row.size() < kQuickRow) [[likely]] {
      const int32_t target = targets[a.element];
      if (target != kNoSingleTarget && a.properties.formal_charge == 0 && a.properties.radical_electrons == 0)
        candidate = narrow_candidate(rows, lists, atom, row.size(), bond_sum, ignored, target);
      else if (small_lists[a.element])
        candidate = narrow_candidate(rows, lists, atom, row.size(), bond_sum, ignored, kNoSingleTarget);
    }
    if (candidate < 0) [[unlikely]] {
      auto checked = is_candidate_atom(s, lists, atom, bond_sum, ignored);
      if (!checked) return std::unexpected(std::move(checked).error());
      candidate = *checked ? 1 : 0;
    }
    if (candidate) marked[atom] = 1;
  }
  scratch.candidate_count = candidate_count;
  scratch.odd_bonds = odd_bonds || ignored_total != 0;
  return {};
}

// The selected rings with at least one real atom, those holding a wedge's
// begin atom first (rotated to start there, the last met first), each with
// its bonds; rings with an unselected bond are left out.
std::expected<void, KekulizeError> collect_rings(const KekuleSearch& s, SearchScratch& scratch) {
  const size_t n = s.rows.atoms.size();
  const size_t m = s.rows.bonds.size();
  const rings::RingLists& source = s.rings.atom_rings;
  const rings::RingLists& source_bonds = s.rings.bond_rings;
  scratch.front_rings.clear();
  scratch.back_rings.clear();
  scratch.ring_atoms.clear();
  scratch.ring_bonds.clear();
  scratch.ring_start.clear();
  scratch.ring_start.push_back(0);
  for (size_t r = 0; r < source.size(); ++r) {
    const std::span<const size_t> ring = source[r];
    bool all_selected = !ring.empty();
    bool any_real = false;
    for (size_t atom : ring) {
      if (atom >= n || !s.atom_selection[atom]) {
        all_selected = false;
        break;
      }
      if (!s.dummy[atom]) any_real = true;
    }
    if (!all_selected || !any_real) continue;
    const bool wedged = s.may_have_wedges && std::any_of(ring.begin(), ring.end(), [&](size_t atom) {
                          return s.wedge_begin[atom] != 0;
                        });
    (wedged ? scratch.front_rings : scratch.back_rings).push_back(r);
  }
  const auto take = [&](size_t r, bool rotate) -> std::expected<void, KekulizeError> {
    const std::span<const size_t> ring = source[r];
    const size_t first_atom = scratch.ring_atoms.size();
    auto start = ring.begin();
    if (rotate)
      start = std::find_if(ring.begin(), ring.end(), [&](size_t atom) { return s.wedge_begin[atom] != 0; });
    scratch.ring_atoms.insert(scratch.ring_atoms.end(), start, ring.end());
    if (start != ring.begin()) scratch.ring_atoms.insert(scratch.ring_atoms.end(), ring.begin(), start);
    const std::span<const size_t> atoms(scratch.ring_atoms.data() + first_atom, ring.size());
    // The ring's own bond list names the bond of each step when it has the
    // same length; a listed bond that joins the step's atoms is the one
    // bond between them.
    const size_t offset = static_cast<size_t>(start - ring.begin());
    const std::span<const size_t> listed = r < source_bonds.size() && source_bonds[r].size() == ring.size()
                                               ? std::span<const size_t>(source_bonds[r])
                                               : std::span<const size_t>();
    bool all_bonds_selected = true;
    for (size_t k = 0; k < atoms.size(); ++k) {
      const size_t a = atoms[k];
      const size_t b = k + 1 < atoms.size() ? atoms[k + 1] : atoms[0];
      std::optional<size_t> bond;
      if (!listed.empty()) {
        const size_t at = offset + k < atoms.size() ? offset + k : offset + k - atoms.size();
        const size_t id = listed[at];
        if (id < m) {
          const model::Bond& found = s.rows.bonds[id];
          if ((found.begin.value == a && found.end.value == b) ||
              (found.begin.value == b && found.end.value == a))
            bond = id;
        }
      }
      if (!bond) bond = bond_between(s.rows, a, b);
      if (!bond) {
        return std::unexpected(
            KekulizeError::RingFinding{rings::RingFindingError::ExpectedBondNotFound{AtomId(a), AtomId(b)}});
      }
      scratch.ring_bonds.push_back(*bond);
      if (!s.bond_selection[*bond]) all_bonds_selected = false;
    }
    if (all_bonds_selected) {
      scratch.ring_start.push_back(scratch.ring_atoms.size());
    } else {
      scratch.ring_atoms.resize(first_atom);
      scratch.ring_bonds.resize(first_atom);
    }
    return {};
  };
  for (size_t k = scratch.front_rings.size(); k-- > 0;) {
    if (auto r = take(scratch.front_rings[k], true); !r) return r;
  }
  for (size_t r : scratch.back_rings) {
    if (auto t = take(r, false); !t) return t;
  }
  return {};
}

// Fused systems: rings sharing a bond, collected depth-first from the
// lowest-numbered free ring; each system's atoms in order of first
// appearance.
void fused_systems(SearchScratch& sc, size_t bond_count) {
  const size_t ring_count = sc.ring_start.size() - 1;
  const auto ring_bonds = [&](size_t r) {
    return std::span<const size_t>(sc.ring_bonds)
        .subspan(sc.ring_start[r], sc.ring_start[r + 1] - sc.ring_start[r]);
  };
  const auto ring_atoms = [&](size_t r) {
    return std::span<const size_t>(sc.ring_atoms)
        .subspan(sc.ring_start[r], sc.ring_start[r + 1] - sc.ring_start[r]);
  };
  // The rings holding each ring bond, as chains through `bond_ring_next`
  // from `bond_head` (whose entries are none between searches).
  sc.bond_ring_list.clear();
  sc.bond_ring_next.clear();
  for (size_t r = 0; r < ring_count; ++r) {
    for (size_t b : ring_bonds(r)) {
      if (b >= bond_count) continue;
      sc.bond_ring_next.push_back(sc.bond_head[b]);
      sc.bond_ring_list.push_back(r);
      sc.bond_head[b] = sc.bond_ring_list.size() - 1;
    }
  }
  // Rings sharing a bond with each ring, ascending and without repeats.
  sc.neighbor_start.assign(1, 0);
  sc.neighbor_list.clear();
  for (size_t r = 0; r < ring_count; ++r) {
    const size_t first = sc.neighbor_list.size();
    for (size_t b : ring_bonds(r)) {
      if (b >= bond_count) continue;
      for (size_t k = sc.bond_head[b]; k != kNoEntry; k = sc.bond_ring_next[k]) {
        if (sc.bond_ring_list[k] != r) sc.neighbor_list.push_back(sc.bond_ring_list[k]);
      }
    }
    if (sc.neighbor_list.size() - first > 1) {
      const auto begin = sc.neighbor_list.begin() + static_cast<std::ptrdiff_t>(first);
      std::sort(begin, sc.neighbor_list.end());
      sc.neighbor_list.erase(std::unique(begin, sc.neighbor_list.end()), sc.neighbor_list.end());
    }
    sc.neighbor_start.push_back(sc.neighbor_list.size());
  }
  for (size_t b : sc.ring_bonds) {
    if (b < bond_count) sc.bond_head[b] = kNoEntry;
  }
  sc.ring_seen.assign(ring_count, 0);
  sc.system_atoms.clear();
  sc.system_start.assign(1, 0);
  sc.system_ring.clear();
  for (size_t start = 0; start < ring_count; ++start) {
    if (sc.ring_seen[start]) continue;
    sc.ring_order.clear();
    sc.walk.assign(1, {start, sc.neighbor_start[start]});
    sc.ring_seen[start] = 1;
    sc.ring_order.push_back(start);
    while (!sc.walk.empty()) {
      auto& [ring, next] = sc.walk.back();
      if (next == sc.neighbor_start[ring + 1]) {
        sc.walk.pop_back();
        continue;
      }
      const size_t nb = sc.neighbor_list[next++];
      if (sc.ring_seen[nb]) continue;
      sc.ring_seen[nb] = 1;
      sc.ring_order.push_back(nb);
      sc.walk.emplace_back(nb, sc.neighbor_start[nb]);
    }
    const size_t first = sc.system_atoms.size();
    for (size_t r : sc.ring_order) {
      for (size_t atom : ring_atoms(r)) {
        if (sc.in_system[atom]) continue;
        sc.in_system[atom] = 1;
        sc.system_atoms.push_back(atom);
      }
    }
    for (size_t k = first; k < sc.system_atoms.size(); ++k) sc.in_system[sc.system_atoms[k]] = 0;
    sc.system_start.push_back(sc.system_atoms.size());
    sc.system_ring.push_back(sc.ring_order.size() == 1 ? start : kNoEntry);
  }
}

// What `collect_rings` and `fused_systems` give together where every atom
// and bond is selected, no atom is a dummy and no bond is wedged, with the
// atom lists of systems without an aromatic atom left empty (the search
// skips those systems either way). Rings are then taken in their own order
// and unrotated; a system's atoms come ring by ring in ring order, which the
// matching run does not depend on (it sorts its visit order, and without
// dummy atoms nothing else reads the order).
std::expected<void, KekulizeError> plain_systems(const KekuleSearch& s, SearchScratch& sc) {
  const size_t n = s.rows.atoms.size();
  const size_t m = s.rows.bonds.size();
  const rings::RingLists& source = s.rings.atom_rings;
  const rings::RingLists& source_bonds = s.rings.bond_rings;
  const uint8_t* const aromatic = sc.aromatic;
  const model::Bond* const bonds = s.rows.bonds.data();
  sc.ring_atoms.clear();
  sc.ring_bonds.clear();
  sc.ring_start.clear();
  sc.ring_start.push_back(0);
  sc.ring_aromatic.clear();
  const std::span<const size_t> all_atoms = source.values_from(0);
  const std::span<const size_t> all_bonds = source_bonds.values_from(0);
  // Rings found here are taken whole: the search reads the record's tables
  // where they lie, which stay unchanged while it runs.
  const bool take_whole =
      s.rings_consistent && source_bonds.size() == source.size() && all_bonds.size() == all_atoms.size();
  if (take_whole) {
    sc.ring_atom_view = all_atoms;
    sc.ring_bond_view = all_bonds;
    // Every entry is written below.
    sc.ring_start.resize_for_overwrite(source.size() + 1);
    sc.ring_aromatic.resize_for_overwrite(source.size());
    size_t end = 0;
    for (size_t r = 0; r < source.size(); ++r) {
      const size_t begin = end;
      end += source[r].size();
      sc.ring_start[r + 1] = end;
      uint8_t any_aromatic = 0;
      for (size_t at = begin; at < end && !any_aromatic; ++at) any_aromatic = aromatic[all_atoms[at]];
      sc.ring_aromatic[r] = any_aromatic;
    }
  }
  for (size_t r = 0; r < source.size() && !take_whole; ++r) {
    const std::span<const size_t> ring = source[r];
    const size_t k = ring.size();
    if (k == 0) continue;
    bool in_range = true;
    uint8_t any_aromatic = 0;
    for (size_t atom : ring) {
      if (atom >= n) {
        in_range = false;
        break;
      }
      any_aromatic |= aromatic[atom];
    }
    if (!in_range) continue;
    const std::span<const size_t> listed = r < source_bonds.size() && source_bonds[r].size() == k
                                               ? std::span<const size_t>(source_bonds[r])
                                               : std::span<const size_t>();
    const size_t first = sc.ring_bonds.size();
    sc.ring_bonds.resize(first + k);
    size_t* const out = sc.ring_bonds.data() + first;
    for (size_t i = 0; i < k; ++i) {
      const size_t a = ring[i];
      const size_t b = i + 1 < k ? ring[i + 1] : ring[0];
      size_t id = listed.empty() ? m : listed[i];
      if (id >= m || !((bonds[id].begin.value == a && bonds[id].end.value == b) ||
                       (bonds[id].begin.value == b && bonds[id].end.value == a))) {
        const std::optional<size_t> found = bond_between(s.rows, a, b);
        if (!found) {
          return std::unexpected(
              KekulizeError::RingFinding{rings::RingFindingError::ExpectedBondNotFound{AtomId(a), AtomId(b)}});
        }
        id = *found;
      }
      out[i] = id;
    }
    sc.ring_atoms.insert(sc.ring_atoms.end(), ring.begin(), ring.end());
    sc.ring_start.push_back(sc.ring_atoms.size());
    sc.ring_aromatic.push_back(any_aromatic);
  }
  if (!take_whole) {
    sc.ring_atom_view = sc.ring_atoms;
    sc.ring_bond_view = sc.ring_bonds;
  }
  const size_t* const ring_atoms = sc.ring_atom_view.data();
  const size_t* const ring_bonds = sc.ring_bond_view.data();

  // Rings sharing a bond join one component; `bond_owner` names the first
  // ring met with each bond.
  const size_t ring_count = sc.ring_start.size() - 1;
  sc.ring_root.resize_for_overwrite(ring_count);
  for (size_t r = 0; r < ring_count; ++r) sc.ring_root[r] = r;
  size_t* const root = sc.ring_root.data();
  const auto find = [root](size_t r) {
    while (root[r] != r) {
      root[r] = root[root[r]];
      r = root[r];
    }
    return r;
  };
  // Plain pointers: through the scratch's members every store into these
  // rows would make the compiler load the row bounds again.
  size_t* const bond_owner = sc.bond_owner.data();
  const size_t base = sc.owner_base;
  sc.owner_base = base + ring_count;
  const size_t* const starts = sc.ring_start.data();
  for (size_t r = 0; r < ring_count; ++r) {
    const size_t ring_end = starts[r + 1];
    for (size_t at = starts[r]; at < ring_end; ++at) {
      const size_t b = ring_bonds[at];
      const size_t owner = bond_owner[b];
      if (owner < base) {
        bond_owner[b] = base + r;
        continue;
      }
      const size_t x = find(r);
      const size_t y = find(owner - base);
      if (x < y) {
        root[y] = x;
      } else if (y < x) {
        root[x] = y;
      }
    }
  }

  // Chain each component's rings from its root, ascending, and carry the
  // aromatic flag to the root.
  sc.ring_next.resize_for_overwrite(ring_count);
  std::fill(sc.ring_next.begin(), sc.ring_next.end(), kNoEntry);
  // A root is met before the other rings of its component, so its tail is
  // written before it is read.
  sc.ring_tail.resize_for_overwrite(ring_count);
  size_t* const next = sc.ring_next.data();
  size_t* const tail = sc.ring_tail.data();
  uint8_t* const ring_aromatic = sc.ring_aromatic.data();
  for (size_t r = 0; r < ring_count; ++r) {
    const size_t top = find(r);
    if (top == r) {
      tail[r] = r;
      continue;
    }
    next[tail[top]] = r;
    tail[top] = r;
    ring_aromatic[top] |= ring_aromatic[r];
  }
  sc.system_atoms.clear();
  sc.system_start.assign(1, 0);
  sc.system_ring.clear();
  for (size_t r = 0; r < ring_count; ++r) {
    if (root[r] != r) continue;
    if (ring_aromatic[r] && take_whole && next[r] == kNoEntry) {
      // A lone ring found here holds each atom once.
      sc.system_atoms.insert(sc.system_atoms.end(), ring_atoms + starts[r], ring_atoms + starts[r + 1]);
    } else if (ring_aromatic[r]) {
      const size_t first = sc.system_atoms.size();
      uint8_t* const in_system = sc.in_system.data();
      const size_t* const ring_start = starts;
      for (size_t q = r; q != kNoEntry; q = next[q]) {
        for (size_t at = ring_start[q]; at < ring_start[q + 1]; ++at) {
          const size_t atom = ring_atoms[at];
          if (in_system[atom]) continue;
          in_system[atom] = 1;
          sc.system_atoms.push_back(atom);
        }
      }
      // The bound taken once: each flag store would make it be read again.
      const size_t* const gathered = sc.system_atoms.data();
      const size_t gathered_end = sc.system_atoms.size();
      for (size_t k = first; k < gathered_end; ++k) in_system[gathered[k]] = 0;
    }
    sc.system_start.push_back(sc.system_atoms.size());
    sc.system_ring.push_back(next[r] == kNoEntry ? r : kNoEntry);
  }
  return {};
}

// A system of one ring whose atoms are joined by aromatic ring bonds and by
// no other bond among them has a Kekule form the matching run finds without
// running it:
// - with every atom a candidate and an even count, the two fronts of the
//   run's breadth-first walk from its first atom pair the atoms in one
//   alternation, the one holding the bond from the first atom to its
//   neighbour ranked first;
// - otherwise the candidates form arcs between non-candidates, and with
//   every arc even each arc has one pairing, from either end. Only the first
//   atom can hold two options, so the run steps back at most once and ends
//   with that pairing; a bond it tries and takes back would lose its
//   direction, so ring bonds with one are left to the run.
// Sets the form and returns true, or returns false with nothing changed.
// Without wedged bonds and dummy atoms only.
[[gnu::noinline]] bool single_ring_form(const KekuleSearch& s, SearchScratch& sc, size_t ring, std::span<const size_t> system) {
  const size_t k = system.size();
  if (sc.ring_start[ring + 1] - sc.ring_start[ring] != k) return false;
  // Plain pointers: through the vectors every store below would make the
  // compiler load their buffers again.
  const size_t* const ring_bonds = sc.ring_bond_view.data() + sc.ring_start[ring];
  const size_t* const atoms = system.data();
  model::Bond* const bonds = s.rows.bonds.data();
  const uint8_t* const marked = sc.marked.data();
  size_t candidates = 0;
  // Direction codes ORed: None is 0.
  uint8_t directions = 0;
  for (size_t i = 0; i < k; ++i) {
    const model::Bond& b = bonds[ring_bonds[i]];
    if (!b.is_aromatic) return false;
    directions |= static_cast<uint8_t>(b.direction);
    candidates += marked[atoms[i]];
  }
  if (candidates == 0 || (candidates < k && directions != 0)) return false;
  // Arcs must be even; a cycle of candidates too.
  size_t break_at = k;  // a non-candidate, where arcs are read from
  if (candidates == k) {
    if (k % 2 != 0) return false;
  } else {
    for (size_t i = 0; i < k && break_at == k; ++i) {
      if (!marked[atoms[i]]) break_at = i;
    }
    size_t run = 0;
    for (size_t t = 1; t <= k; ++t) {
      const size_t i = break_at + t < k ? break_at + t : break_at + t - k;
      if (marked[atoms[i]]) {
        ++run;
      } else {
        if (run % 2 != 0) return false;
        run = 0;
      }
    }
  }
  // Each ring bond joins its two atoms, so every atom's row holds both ring
  // neighbours; only a third neighbour can be a chord. Rings found for these
  // rows are relevant cycles of the graph without the odd orders, and a
  // chord would split such a ring into two shorter ones: where no atom of
  // the ring has an odd bond, it has none. Otherwise small rings look it up
  // among their atoms, large ones mark them.
  const AdjacencyView adjacency(s.rows.adjacency);
  bool chordless = true;
  if (s.rings_consistent && !sc.odd_bonds) {
    // Chordless as found.
  } else if (k <= 16) {
    size_t previous = atoms[k - 1];
    for (size_t i = 0; i < k && chordless; ++i) {
      const size_t atom = atoms[i];
      const auto row = adjacency.neighbors(atom);
      if (row.size() > 2) {
        const size_t next = atoms[i + 1 == k ? 0 : i + 1];
        for (const auto& e : row) {
          const size_t nb = e.neighbor.value;
          if (nb == previous || nb == next) continue;
          if (std::find(atoms, atoms + k, nb) != atoms + k) {
            chordless = false;
            break;
          }
        }
      }
      previous = atom;
    }
  } else {
    uint8_t* const in_system = sc.in_system.data();
    for (size_t atom : system) in_system[atom] = 1;
    for (size_t atom : system) {
      size_t inside = 0;
      for (const auto& e : adjacency.neighbors(atom)) inside += in_system[e.neighbor.value];
      chordless = chordless && inside == 2;
    }
    for (size_t atom : system) in_system[atom] = 0;
  }
  if (!chordless) return false;
  const auto set_double = [&](size_t position) {
    model::Bond& b = bonds[ring_bonds[position]];
    b.order = BondOrder::Double;
    if (b.direction != BondDirection::None) b.direction = BondDirection::None;
  };
  if (candidates < k) {
    // Bond i joins ring atoms i and i + 1; each arc pairs from its start.
    bool open = false;
    for (size_t t = 1; t < k; ++t) {
      const size_t i = break_at + t < k ? break_at + t : break_at + t - k;
      if (!marked[atoms[i]]) {
        open = false;
      } else if (open) {
        open = false;
      } else {
        set_double(i);
        open = true;
      }
    }
    return true;
  }
  const uint32_t* const ranks = s.ranks.empty() ? nullptr : s.ranks.data();
  const auto before = [ranks](size_t a, size_t b) {
    const uint64_t ra = ranks == nullptr ? a : ranks[a];
    const uint64_t rb = ranks == nullptr ? b : ranks[b];
    return ra != rb ? ra < rb : a < b;
  };
  size_t first = 0;
  if (ranks == nullptr) {
    // Ranked by index: the lowest atom, the atoms being distinct.
    size_t lowest = atoms[0];
    for (size_t i = 1; i < k; ++i) {
      if (atoms[i] < lowest) {
        lowest = atoms[i];
        first = i;
      }
    }
  } else {
    for (size_t i = 1; i < k; ++i) {
      if (before(atoms[i], atoms[first])) first = i;
    }
  }
  const size_t previous = first == 0 ? k - 1 : first - 1;
  const size_t next = first + 1 == k ? 0 : first + 1;
  size_t at = before(atoms[next], atoms[previous]) ? first : previous;
  for (size_t t = 0; t < k / 2; ++t) {
    set_double(at);
    at = at + 2 < k ? at + 2 : at + 2 - k;
  }
  return true;
}

void reset_system_bonds_to_single(KekulizeRows rows, std::span<const size_t> system, SearchScratch& scratch) {
  for (size_t atom : system) scratch.in_system[atom] = 1;
  for (size_t atom : system) {
    for (const auto& e : rows.adjacency.neighbors(atom)) {
      model::Bond& bond = rows.bonds[e.bond.value];
      if (bond.is_aromatic && bond.order != BondOrder::Single && scratch.in_system[bond.begin.value] &&
          scratch.in_system[bond.end.value]) {
        bond.order = BondOrder::Single;
      }
    }
  }
  for (size_t atom : system) scratch.in_system[atom] = 0;
}

}  // namespace

std::expected<std::vector<KekuleRing>, KekulizeError> collect_kekule_rings(const KekuleSearch& s) {
  ScratchLease<SearchScratch> lease(std::max(s.rows.atoms.size(), s.rows.bonds.size()));
  SearchScratch& sc = lease.get();
  sc.size_for(s.rows.atoms.size(), s.rows.bonds.size());
  if (auto r = collect_rings(s, sc); !r) return std::unexpected(std::move(r).error());
  std::vector<KekuleRing> out;
  for (size_t r = 0; r + 1 < sc.ring_start.size(); ++r) {
    const auto from = static_cast<std::ptrdiff_t>(sc.ring_start[r]);
    const auto to = static_cast<std::ptrdiff_t>(sc.ring_start[r + 1]);
    out.push_back(KekuleRing{{sc.ring_atoms.begin() + from, sc.ring_atoms.begin() + to},
                             {sc.ring_bonds.begin() + from, sc.ring_bonds.begin() + to}});
  }
  return out;
}

namespace {

// Per-atom bits of one matching run.
constexpr uint8_t kInSystem = 1;
constexpr uint8_t kDone = 2;
constexpr uint8_t kOnStack = 4;
constexpr uint8_t kWedgeEnd = 8;
constexpr uint8_t kHasOptions = 16;

// One matching run. `candidates` is the run's own copy of the flags (only
// system atoms are read or written); the bond-added flags are those of the
// scratch, with `added` listing the bonds whose flag is set. All scratch
// flags of the system are clear again when the run returns. Without
// `may_have_wedges` no bond is wedged. `kByIndex` ranks atoms by their
// index (and `ranks` is not read).
template <bool kByIndex>
std::expected<bool, KekulizeError> run_worker(KekulizeRows rows, std::span<const size_t> system,
                                              std::span<uint8_t> candidates, std::vector<size_t>& added,
                                              std::vector<size_t>& done, std::span<const uint32_t> ranks,
                                              uint32_t max_backtracks, SearchScratch& s, uint32_t& backtracks,
                                              bool may_have_wedges) {
  const size_t n = rows.atoms.size();
  std::vector<size_t>& marked_system = s.marked_system;  // system atoms whose in-system bit is set
  std::vector<size_t>& run_bonds = s.run_bonds;          // bonds made double in this run
  uint8_t* const state = s.state.data();
  // Plain pointers for the rows read on every step: the byte stores of the
  // run would otherwise make each vector's buffer be loaded again.
  model::Bond* const bonds = rows.bonds.data();
  const model::Atom* const atoms = rows.atoms.data();
  uint8_t* const added_flags = s.added.data();
  uint8_t* const added_in_run = s.added_in_run.data();
  const AdjacencyView adjacency(rows.adjacency);
  marked_system.clear();
  run_bonds.clear();
  s.queue.clear();
  s.option_pool.clear();
  // Atoms the run adds to `done` are system atoms, so only done atoms given
  // from outside the system need clearing apart from the system's.
  struct Cleanup {
    SearchScratch& s;
    std::vector<size_t>& done;
    bool done_outside = true;
    ~Cleanup() {
      for (size_t a : s.marked_system) s.state[a] = 0;
      for (size_t a : done_outside ? std::span<const size_t>(done) : std::span<const size_t>()) {
        if (a < s.state.size()) s.state[a] = 0;
      }
      for (size_t b : s.run_bonds) s.added_in_run[b] = 0;
    }
  } cleanup{s, done};
  const auto rank = [&](size_t atom) -> uint64_t {
    if constexpr (kByIndex) {
      return atom;
    } else {
      return ranks[atom];
    }
  };

  for (size_t atom : system) {
    if (atom >= n) return std::unexpected(KekulizeError::CandidateAtomOutOfRange{AtomId(atom), n});
    if (state[atom] & kInSystem) return std::unexpected(KekulizeError::DuplicateCandidateAtom{AtomId(atom)});
    state[atom] = kInSystem;
    marked_system.push_back(atom);
  }
  uint8_t in_system = kInSystem;
  for (size_t atom : done) {
    if (atom >= n) return std::unexpected(KekulizeError::CandidateAtomOutOfRange{AtomId(atom), n});
    if (state[atom] & kDone) return std::unexpected(KekulizeError::DuplicateDoneAtom{AtomId(atom)});
    in_system &= state[atom];
    state[atom] |= kDone;
  }
  cleanup.done_outside = in_system == 0;
  bool wedge_ends = false;
  for (size_t atom : system) {
    if (!may_have_wedges) break;
    for (const auto& e : adjacency.neighbors(atom)) {
      const model::Bond& bond = bonds[e.bond.value];
      if (is_wedged(bond) && bond.end.value == atom) {
        state[atom] |= kWedgeEnd;
        wedge_ends = true;
      }
    }
  }
  // Atoms are distinct, so the index decides every tie and the order is
  // total: wedge ends first, then by rank, then by index. Where it fits,
  // the criteria fold into one integer key.
  // The next atom in that order is always the first one not done (a step
  // back only clears done flags and starts the order again), so ranked by
  // index alone a small system finds it by scanning instead: the order is
  // asked for once per connected part, and scanning a few atoms costs less
  // than sorting them.
  const bool scan_for_next = kByIndex && !wedge_ends && system.size() <= kScannedSystem;
  std::vector<size_t>& visit_order = s.visit_order;
  static_assert(sizeof(size_t) == sizeof(uint64_t));
  if (scan_for_next) {
    visit_order.clear();
  } else if (kByIndex && !wedge_ends) {
    visit_order.assign(system.begin(), system.end());
    std::sort(visit_order.begin(), visit_order.end());
  } else if (kByIndex || n <= kKeyedAtoms) {
    visit_order.assign(system.begin(), system.end());
    const unsigned shift = kByIndex ? 0 : 31;
    for (size_t& atom : visit_order) {
      atom |= (uint64_t{(state[atom] & kWedgeEnd) == 0} << 63) | (rank(atom) << shift);
    }
    std::sort(visit_order.begin(), visit_order.end());
    const uint64_t mask = kByIndex ? ~(uint64_t{1} << 63) : kKeyedAtoms - 1;
    for (size_t& key : visit_order) key &= mask;
  } else {
    visit_order.assign(system.begin(), system.end());
    std::sort(visit_order.begin(), visit_order.end(), [&](size_t a, size_t b) {
      const bool wa = (state[a] & kWedgeEnd) != 0;
      const bool wb = (state[b] & kWedgeEnd) != 0;
      if (wa != wb) return wa;
      if (rank(a) != rank(b)) return rank(a) < rank(b);
      return a < b;
    });
  }

  AtomQueue& queue = s.queue;
  std::vector<size_t>& anchors = s.anchors;
  anchors.clear();
  auto& neighbors = s.neighbors;
  std::vector<size_t>& options = s.options;
  std::vector<size_t>& option_bonds = s.option_bonds;
  size_t option_count = 0;
  size_t visit_cursor = 0;

  while (done.size() < system.size() || !queue.empty()) {
    size_t current = 0;
    if (!queue.empty()) {
      current = queue.pop_front();
      state[current] &= static_cast<uint8_t>(~kOnStack);
    } else if (scan_for_next) {
      current = n;
      for (size_t atom : system) {
        if (!(state[atom] & kDone) && atom < current) current = atom;
      }
      if (current == n) break;
    } else {
      while (visit_cursor < visit_order.size() && (state[visit_order[visit_cursor]] & kDone)) ++visit_cursor;
      if (visit_cursor == visit_order.size()) break;
      current = visit_order[visit_cursor];
    }
    done.push_back(current);
    const uint8_t current_state = state[current];
    state[current] = current_state | kDone;

    const bool had_options = (current_state & kHasOptions) != 0;
    if (!had_options) {
      const auto row = adjacency.neighbors(current);
      if (neighbors.size() < row.size()) neighbors.resize(row.size());
      size_t count = 0;
      for (const auto& e : row) {
        const size_t nb = e.neighbor.value;
        if ((state[nb] & (kInSystem | kDone)) == kInSystem) neighbors[count++] = {nb, e.bond.value};
      }
      // An atom pair has one bond, so ties fall to the atom index alone. The
      // lists are a few entries long.
      for (size_t k = 1; k < count; ++k) {
        const auto entry = neighbors[k];
        const uint64_t r = rank(entry.first);
        size_t at = k;
        for (; at > 0; --at) {
          const auto& before = neighbors[at - 1];
          const uint64_t before_rank = rank(before.first);
          if (before_rank < r || (before_rank == r && before.first < entry.first)) break;
          neighbors[at] = before;
        }
        neighbors[at] = entry;
      }
      if (options.size() < count) {
        options.resize(count);
        option_bonds.resize(count);
      }
      option_count = 0;
      size_t wedged_count = 0;
      const bool current_candidate = candidates[current] != 0;
      const bool current_dummy = atoms[current].element == 0;
      for (size_t k = 0; k < count; ++k) {
        const auto [nb, bond] = neighbors[k];
        if (!(state[nb] & kOnStack)) {
          queue.push_back(nb);
          state[nb] |= kOnStack;
        }
        const model::Bond& b = bonds[bond];
        if (current_candidate && candidates[nb] &&
            (b.is_aromatic || current_dummy || atoms[nb].element == 0)) {
          if (may_have_wedges && is_wedged(b)) {
            // Wedged options go last, in their own order; they gather at
            // the back of the neighbour rows already read.
            neighbors[wedged_count++] = {nb, bond};
          } else {
            options[option_count] = nb;
            option_bonds[option_count++] = bond;
          }
        }
      }
      for (size_t k = 0; k < wedged_count; ++k) {
        options[option_count] = neighbors[k].first;
        option_bonds[option_count++] = neighbors[k].second;
      }
    }

    if (!candidates[current]) continue;
    size_t partner = 0;
    size_t bond = 0;
    if (had_options) {
      // A stored range is never empty.
      const size_t at = s.option_begin[current];
      partner = s.option_pool[at];
      bond = *bond_between(rows, current, partner);
    } else if (option_count != 0) {
      partner = options[0];
      bond = option_bonds[0];
    } else {
      if (atoms[current].element == 0) continue;
      if (!anchors.empty() && backtracks < max_backtracks) {
        const size_t anchor = anchors.back();
        const auto at = std::find(done.begin(), done.end(), anchor);
        if (at == done.end()) return std::unexpected(KekulizeError::MissingBacktrackAnchor{AtomId(anchor)});
        const size_t k = static_cast<size_t>(at - done.begin());
        for (size_t pos = k; pos < done.size(); ++pos) {
          state[done[pos]] = static_cast<uint8_t>((state[done[pos]] & ~kDone) | kOnStack);
        }
        queue.prepend(std::span<const size_t>(done).subspan(k));
        done.resize(k);
        size_t kept = 0;
        for (size_t b : added) {
          const size_t x = bonds[b].begin.value;
          const size_t y = bonds[b].end.value;
          if ((state[x] & kDone) || (state[y] & kDone)) {
            added[kept++] = b;
            continue;
          }
          added_flags[b] = 0;
          bonds[b].order = BondOrder::Single;
          candidates[x] = 1;
          candidates[y] = 1;
        }
        added.resize(kept);
        ++backtracks;
        visit_cursor = 0;
        continue;
      }
      for (size_t b : run_bonds) bonds[b].order = BondOrder::Single;
      return false;
    }

    model::Bond& b = bonds[bond];
    b.order = BondOrder::Double;
    if (b.direction != BondDirection::None) b.direction = BondDirection::None;
    candidates[current] = 0;
    candidates[partner] = 0;
    if (!added_flags[bond]) {
      added_flags[bond] = 1;
      added.push_back(bond);
    }
    if (!added_in_run[bond]) {
      added_in_run[bond] = 1;
      run_bonds.push_back(bond);
    }
    if (had_options) {
      if (++s.option_begin[current] == s.option_end[current]) {
        state[current] &= static_cast<uint8_t>(~kHasOptions);
        if (!anchors.empty()) anchors.pop_back();
      }
    } else if (option_count > 1) {
      // The other options stay for when the search steps back to this atom.
      s.option_begin[current] = s.option_pool.size();
      s.option_pool.insert(s.option_pool.end(), options.begin() + 1,
                           options.begin() + static_cast<std::ptrdiff_t>(option_count));
      s.option_end[current] = s.option_pool.size();
      state[current] |= kHasOptions;
      anchors.push_back(current);
    }
  }
  return true;
}

std::expected<bool, KekulizeError> run_worker(KekulizeRows rows, std::span<const size_t> system,
                                              std::span<uint8_t> candidates, std::vector<size_t>& added,
                                              std::vector<size_t>& done, std::span<const uint32_t> ranks,
                                              uint32_t max_backtracks, SearchScratch& s, uint32_t& backtracks,
                                              bool may_have_wedges) {
  if (ranks.empty()) {
    return run_worker<true>(rows, system, candidates, added, done, ranks, max_backtracks, s, backtracks,
                            may_have_wedges);
  }
  return run_worker<false>(rows, system, candidates, added, done, ranks, max_backtracks, s, backtracks,
                           may_have_wedges);
}

// The matching run's first pass over a system of at most `kScannedSystem`
// atoms ranked by index, with no wedged bond and no dummy atom and with the
// marked flags as its candidates, for as long as it never has to step back:
// the same breadth-first walk with the same choices, kept in fixed rows and
// in the atoms' state bits. It sets the bonds it made double and returns
// true where the run would succeed without stepping back; where a candidate
// finds no partner (the run would step back or fail) it returns false with
// nothing changed, and the run takes the system from the start. The system's
// done atoms are its unmarked ones, `scratch.marked_done`.
bool quick_run(KekulizeRows rows, std::span<const size_t> system, SearchScratch& sc) {
  constexpr uint8_t kCandidate = 32;
  const size_t k = system.size();
  uint8_t* const state = sc.state.data();
  const uint8_t* const marked = sc.marked.data();
  const model::Bond* const bonds = rows.bonds.data();
  const AdjacencyView adjacency(rows.adjacency);
  for (size_t atom : system) state[atom] = static_cast<uint8_t>(kInSystem | (marked[atom] ? kCandidate : 0));
  for (size_t atom : sc.marked_done) state[atom] |= kDone;
  size_t done_count = sc.marked_done.size();
  // Each atom enters the queue once and leaves it done, and each double
  // bond takes two candidates.
  std::array<size_t, kScannedSystem> queue;
  std::array<size_t, kScannedSystem / 2> chosen;
  // Written before read; a row of pairs would be cleared on every call.
  struct Neighbor {
    size_t atom;
    size_t bond;
  };
  std::array<Neighbor, kScannedSystem> neighbors;
  size_t head = 0;
  size_t tail = 0;
  size_t chosen_count = 0;
  bool matched = true;
  while (done_count < k || head != tail) {
    size_t current = SIZE_MAX;
    if (head != tail) {
      current = queue[head++];
      state[current] &= static_cast<uint8_t>(~kOnStack);
    } else {
      for (size_t atom : system) {
        if (!(state[atom] & kDone) && atom < current) current = atom;
      }
      if (current == SIZE_MAX) break;
    }
    ++done_count;
    const uint8_t current_state = state[current];
    state[current] = current_state | kDone;
    // A row longer than the neighbour slots (many bonds to one atom) is left
    // to the run.
    const auto row = adjacency.neighbors(current);
    if (row.size() > neighbors.size()) {
      matched = false;
      break;
    }
    size_t count = 0;
    for (const auto& e : row) {
      const size_t nb = e.neighbor.value;
      if ((state[nb] & (kInSystem | kDone)) == kInSystem) neighbors[count++] = {nb, e.bond.value};
    }
    for (size_t i = 1; i < count; ++i) {
      const auto entry = neighbors[i];
      size_t at = i;
      // As the run sorts: an entry goes ahead of the same atom met earlier.
      for (; at > 0 && neighbors[at - 1].atom >= entry.atom; --at) neighbors[at] = neighbors[at - 1];
      neighbors[at] = entry;
    }
    const bool candidate = (current_state & kCandidate) != 0;
    size_t partner = SIZE_MAX;
    size_t bond = 0;
    for (size_t i = 0; i < count; ++i) {
      const auto [nb, b] = neighbors[i];
      if (!(state[nb] & kOnStack)) {
        queue[tail++] = nb;
        state[nb] |= kOnStack;
      }
      if (candidate && partner == SIZE_MAX && (state[nb] & kCandidate) && bonds[b].is_aromatic) {
        partner = nb;
        bond = b;
      }
    }
    if (!candidate) continue;
    if (partner == SIZE_MAX) {
      matched = false;
      break;
    }
    chosen[chosen_count++] = bond;
    state[current] &= static_cast<uint8_t>(~kCandidate);
    state[partner] &= static_cast<uint8_t>(~kCandidate);
  }
  for (size_t atom : system) state[atom] = 0;
  if (!matched) return false;
  for (size_t i = 0; i < chosen_count; ++i) {
    model::Bond& b = rows.bonds[chosen[i]];
    b.order = BondOrder::Double;
    if (b.direction != BondDirection::None) b.direction = BondDirection::None;
  }
  return true;
}

}  // namespace

std::expected<WorkerRun, KekulizeError> kekulize_worker(KekulizeRows rows, std::span<const size_t> system,
                                                        std::vector<uint8_t> candidates,
                                                        std::vector<uint8_t> bonds_added,
                                                        std::vector<size_t> done,
                                                        std::span<const uint32_t> ranks,
                                                        uint32_t max_backtracks) {
  const size_t n = rows.atoms.size();
  const size_t m = rows.bonds.size();
  if (candidates.size() != n) {
    return std::unexpected(
        KekulizeError::MatchingStateLength{"double-bond candidates", n, candidates.size()});
  }
  if (bonds_added.size() != m) {
    return std::unexpected(KekulizeError::MatchingStateLength{"double bonds added", m, bonds_added.size()});
  }
  if (ranks.size() != n)
    return std::unexpected(KekulizeError::MatchingStateLength{"atom ranks", n, ranks.size()});
  SearchScratch scratch;
  scratch.size_for(n, m);
  std::vector<size_t> added;
  for (size_t b = 0; b < m; ++b) {
    if (bonds_added[b]) {
      scratch.added[b] = 1;
      added.push_back(b);
    }
  }
  WorkerRun run;
  auto ok =
      run_worker(rows, system, candidates, added, done, ranks, max_backtracks, scratch, run.backtracks, true);
  if (!ok) return std::unexpected(std::move(ok).error());
  run.success = *ok;
  if (!run.success) {
    for (size_t atom : system) {
      if (candidates[atom]) run.remaining.push_back(AtomId(atom));
    }
  }
  run.candidates = std::move(candidates);
  run.bonds_added = std::move(scratch.added);
  run.done = std::move(done);
  return run;
}

CandidateAnswers candidate_answers(KekulizeRows rows, const valence::ValenceCache& valences, size_t atom,
                                   int32_t bond_sum, int32_t ignored) {
  const rings::RingInfo rings;
  const KekuleSearch s{rows, rings, {}, {}, {}, {}, valences, {}};
  const CandidateRows view(s);
  const valence::ValenceLists& lists = valence::valence_lists();
  const size_t n = rows.atoms.size();
  const size_t row_size = view.neighbors(atom).size();
  CandidateAnswers out;
  if (view.explicit_size >= n && view.implicit_size >= n && row_size < kQuickRow) {
    const model::Atom& a = rows.atoms[atom];
    const int32_t target = single_targets()[a.element];
    if (target != kNoSingleTarget && a.properties.formal_charge == 0 && a.properties.radical_electrons == 0)
      out.single_target = narrow_candidate(view, lists, atom, row_size, bond_sum, ignored, target);
    if (small_valence_lists()[a.element])
      out.small_list = narrow_candidate(view, lists, atom, row_size, bond_sum, ignored, kNoSingleTarget);
  }
  out.general = is_candidate_atom(s, lists, atom, bond_sum, ignored);
  return out;
}

std::expected<KekuleSearchResult, KekulizeError> assign_kekule_bonds(const KekuleSearch& s) {
  const size_t n = s.rows.atoms.size();
  ScratchLease<SearchScratch> lease(std::max(n, s.rows.bonds.size()));
  SearchScratch& scratch = lease.get();
  scratch.size_for(n, s.rows.bonds.size());
  const bool dummies =
      s.may_have_dummies && std::any_of(s.dummy.begin(), s.dummy.end(), [](uint8_t d) { return d != 0; });
  // Runs only ever clear a bond's wedge, so without one now none appears.
  const bool may_have_wedges =
      s.may_have_wedges && std::any_of(s.rows.bonds.begin(), s.rows.bonds.end(),
                                       [](const model::Bond& b) { return is_wedged(b); });
  // Without dummy atoms a run changes the order only of bonds flagged
  // aromatic, so which atoms are aromatic or on an aromatic bond holds
  // throughout.
  scratch.aromatic = !dummies && s.aromatic.size() == n ? s.aromatic.data() : nullptr;
  if (scratch.aromatic != nullptr && s.all_selected && !may_have_wedges) {
    if (auto r = plain_systems(s, scratch); !r) return std::unexpected(std::move(r).error());
  } else {
    if (auto r = collect_rings(s, scratch); !r) return std::unexpected(std::move(r).error());
    fused_systems(scratch, s.rows.bonds.size());
    scratch.ring_atom_view = scratch.ring_atoms;
    scratch.ring_bond_view = scratch.ring_bonds;
  }
  // Only dummy atoms ask which rings are flagged.
  if (dummies) {
    flag_rings(s, scratch.flagged);
  } else {
    scratch.flagged.clear();
  }
  // Ring shapes decide the form only where no atom is a dummy and no bond is
  // wedged.
  const bool plain_shapes = !dummies && !may_have_wedges;
  // One run on the system with the marked flags minus the switched-off atoms,
  // starting from `done`; leaves the scratch's bond-added flags clear.
  const auto run = [&](std::span<const size_t> system, std::span<const size_t> switched_off,
                       std::span<const size_t> done) -> std::expected<bool, KekulizeError> {
    uint8_t* const working = scratch.working.data();
    const uint8_t* const marked = scratch.marked.data();
    for (size_t atom : system) working[atom] = marked[atom];
    for (size_t atom : switched_off) working[atom] = 0;
    scratch.added_bonds.clear();
    scratch.done.assign(done.begin(), done.end());
    uint32_t backtracks = 0;
    auto ok = run_worker(s.rows, system, scratch.working, scratch.added_bonds, scratch.done, s.ranks,
                         s.max_backtracks, scratch, backtracks, may_have_wedges);
    for (size_t bond : scratch.added_bonds) scratch.added[bond] = 0;
    return ok;
  };
  const size_t system_count = scratch.system_start.size() - 1;
  for (size_t index = 0; index < system_count; ++index) {
    const std::span<const size_t> system =
        std::span<const size_t>(scratch.system_atoms)
            .subspan(scratch.system_start[index],
                     scratch.system_start[index + 1] - scratch.system_start[index]);
    // Collected rings hold atoms in range only, so the systems do too.
    if (scratch.aromatic != nullptr) {
      if (std::none_of(system.begin(), system.end(),
                       [&](size_t atom) { return scratch.aromatic[atom] != 0; }))
        continue;
    } else if (std::all_of(system.begin(), system.end(),
                           [&](size_t atom) { return is_plain_atom(s, atom); })) {
      continue;
    }
    struct ClearMarks {
      std::vector<uint8_t>& marked;
      std::span<const size_t> atoms;
      ~ClearMarks() {
        uint8_t* const flags = marked.data();
        for (size_t a : atoms) flags[a] = 0;
      }
    } clear_marks{scratch.marked, system};
    if (auto marks = scratch.aromatic != nullptr ? mark_candidates<true>(s, system, scratch, dummies)
                                                 : mark_candidates<false>(s, system, scratch, dummies);
        !marks)
      return std::unexpected(std::move(marks).error());
    {
      // Through the vectors each order store would load their buffers again.
      model::Bond* const* const candidate_bonds = scratch.candidate_bonds.data();
      const size_t candidate_count = scratch.candidate_count;
      for (size_t k = 0; k < candidate_count; ++k) candidate_bonds[k]->order = BondOrder::Single;
    }
    if (plain_shapes && scratch.system_ring[index] != kNoEntry &&
        single_ring_form(s, scratch, scratch.system_ring[index], system))
      continue;
    if (plain_shapes && s.ranks.empty() && system.size() <= kScannedSystem &&
        quick_run(s.rows, system, scratch))
      continue;
    auto first = run(system, {}, scratch.marked_done);
    if (!first) return std::unexpected(std::move(first).error());
    if (*first) continue;
    const auto problem = [&] {
      std::vector<AtomId> out;
      for (size_t atom : system) {
        if (scratch.marked[atom]) out.push_back(AtomId(atom));
      }
      std::sort(out.begin(), out.end());
      return KekuleSearchResult{false, std::move(out)};
    };
    const size_t q = scratch.questions.size();
    if (q == 0) return problem();
    if (q > kQuestionCounterBits) {
      return std::unexpected(KekulizeError::QuestionSubsetOverflow{q, kQuestionCounterBits});
    }
    bool solved = false;
    std::vector<size_t>& switched_off = scratch.switched_off;
    const uint32_t subsets = (1u << q) - 1;
    for (uint32_t counter = 1; counter <= subsets && !solved; ++counter) {
      reset_system_bonds_to_single(s.rows, system, scratch);
      switched_off.clear();
      for (size_t i = 0; i < q; ++i) {
        if (counter & (1u << i)) switched_off.push_back(scratch.questions[i]);
      }
      auto ok = run(system, switched_off, {});
      if (!ok) return std::unexpected(std::move(ok).error());
      solved = *ok;
    }
    if (!solved) return problem();
  }
  return KekuleSearchResult{};
}

}  // namespace brevantis::kekulize
