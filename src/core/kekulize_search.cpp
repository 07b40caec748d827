/*
 * Turns the aromatic rings of a molecule into alternating single and double bonds by finding a
 * partner for each atom that lacks one bond order. assign_kekule_bonds collects the selected
 * rings, groups them into fused systems, marks the atoms that want a double bond and runs a
 * backtracking matcher on one system at a time. If the first run fails and the system holds dummy
 * atoms of uncertain role, it tries again with subsets of them switched off. Bond orders are
 * rewritten in place, and the shared Scratch flags must be clear again between runs.
 */
#include "core/kekulize_search.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>

namespace brevantis::core::kekulize {
namespace {

using model::BondDirection;
using model::BondOrder;

// Questions are enumerated as subsets; the count is bounded so that a
// molecule full of dummy atoms cannot make the search run for ever.
constexpr uint32_t kQuestionCounterBits = 16;

// The search rewrites the order of flagged bonds to Single or Double but leaves the flag alone, so
// such a bond still counts as aromatic here.
bool is_aromatic_bond(const model::Bond& b) { return b.is_aromatic || b.order == BondOrder::Aromatic; }

bool is_wedged(const model::Bond& b) {
  return b.direction == BondDirection::BeginWedge || b.direction == BondDirection::BeginDash;
}

// Scans the neighbors of `a`, so the cost grows with its degree; nullopt means the two atoms share
// no bond.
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
// work in a fused system.
bool is_plain_atom(const KekuleSearch& s, size_t atom) {
  // A dummy does not pass, so a fused system that contains one is still searched even if its other
  // atoms are plain.
  return !s.dummy[atom] && !s.rows.atoms[atom].properties.is_aromatic && !has_aromatic_bond(s.rows, atom);
}

// Elements whose formal charge moves their target valence the other way.
bool charge_is_negated(uint8_t z) {
  return z == 3 || z == 4 || z == 5 || (z >= 11 && z <= 13) || (z >= 19 && z <= 22) || (z >= 30 && z <= 32) ||
         (z >= 37 && z <= 41) || (z >= 48 && z <= 51) || (z >= 55 && z <= 61) || z == 72 || z == 73 ||
         (z >= 80 && z <= 83) || (z >= 87 && z <= 93) || z >= 104;
}

class Overflow {
 public:
  explicit Overflow(size_t atom) : atom_(atom) {}
  // The sum is formed in 64 bits and then range-checked, so INT32_MAX + 1 comes back as an
  // IntegerOverflow naming the atom and `field` instead of wrapping.
  std::expected<int32_t, KekulizeError> add(int32_t a, int64_t b, const char* field) const {
    const int64_t r = static_cast<int64_t>(a) + b;
    if (r < INT32_MIN || r > INT32_MAX) {
      return std::unexpected(KekulizeError::IntegerOverflow{AtomId(atom_), field});
    }
    return static_cast<int32_t>(r);
  }

 private:
  size_t atom_;
};

// Per-atom and per-bond working flags shared by every step of one search.
// Each step sets and clears only the entries of its own fused system, so a
// molecule with many small ring systems costs time in proportion to its size.
struct Scratch {
  Scratch(size_t n, size_t m)
      : in_system(n, 0),
        in_done(n, 0),
        on_stack(n, 0),
        wedge_end(n, 0),
        processed(n, 0),
        marked(n, 0),
        working(n, 0),
        added(m, 0),
        added_in_run(m, 0) {}
  // Byte flags rather than vector<bool>, since run_worker takes its candidate flags as a span of
  // uint8_t.
  std::vector<uint8_t> in_system;
  std::vector<uint8_t> in_done;
  std::vector<uint8_t> on_stack;
  std::vector<uint8_t> wedge_end;
  std::vector<uint8_t> processed;
  std::vector<uint8_t> marked;   // candidate flags of the current system
  std::vector<uint8_t> working;  // a run's own copy of the candidate flags
  // Bonds that are double at this moment of the search; backtracking clears the entry of a bond it
  // undoes.
  std::vector<uint8_t> added;
  // Bonds made double at some point of the run, kept through backtracking so that a failed run can
  // set them all back to single.
  std::vector<uint8_t> added_in_run;
};

struct SystemMarks {
  // A bond inside the system is listed once from each end; setting its order twice does no harm.
  std::vector<size_t> candidate_bonds;
  // Dummy atoms that may or may not take a double bond; their position here is their bit in the
  // subset counter.
  std::vector<size_t> questions;
  // Plain atoms, which count as finished before the first run starts.
  std::vector<size_t> done;
};

// Rings that hold no aromatic atom belonging to that ring alone.
std::vector<uint8_t> flag_rings(const KekuleSearch& s) {
  const RingInfo& rings = s.rings;
  std::vector<uint8_t> flagged(rings.atom_rings.size(), 1);
  for (size_t r = 0; r < rings.atom_rings.size(); ++r) {
    for (size_t atom : rings.atom_rings[r]) {
      if (atom >= s.rows.atoms.size()) continue;
      const bool aromatic = s.rows.atoms[atom].properties.is_aromatic || has_aromatic_bond(s.rows, atom);
      // One aromatic atom found in this ring alone clears the flag. In naphthalene each ring has
      // four such atoms, so both rings end at 0.
      if (aromatic && rings.num_atom_rings(atom) == 1) {
        flagged[r] = 0;
        break;
      }
    }
  }
  return flagged;
}

std::expected<int32_t, KekulizeError> cache_entry(const std::vector<int32_t>& values, size_t atom,
                                                  bool is_explicit) {
  // Slots hold 32-bit values read as signed 8-bit numbers.
  const int32_t v = atom < values.size() ? static_cast<int8_t>(values[atom]) : -1;
  // A stored 255 reads as -1 and counts as unset, just like an atom past the end of the table;
  // `is_explicit` only selects which of the two errors is reported.
  if (v < 0) {
    if (is_explicit)
      return std::unexpected(
          KekulizeError::Valence{ValenceError::ExplicitValenceCacheNotInitialized{AtomId(atom)}});
    return std::unexpected(
        KekulizeError::Valence{ValenceError::ImplicitValenceCacheNotInitialized{AtomId(atom)}});
  }
  return v;
}

// True if the atom is short of a bond order that a double bond can supply. A benzene carbon has
// two ring bonds counted as 1 each plus one hydrogen, so its sum is 3; against a target of 4 it is
// a candidate. A ring nitrogen with a hydrogen also reaches 3, but its target is 3, so it is not.
std::expected<bool, KekulizeError> is_candidate_atom(const KekuleSearch& s, size_t atom, int32_t bond_sum,
                                                     int32_t ignored) {
  const model::Atom& a = s.rows.atoms[atom];
  const auto& p = a.properties;
  const Overflow checked(atom);
  const int32_t implicit_count = static_cast<int8_t>(s.valences.implicit_hydrogens[atom]);
  auto total_h = checked.add(p.explicit_hydrogens, implicit_count, "total hydrogen count");
  if (!total_h) return std::unexpected(std::move(total_h).error());
  auto sum = checked.add(bond_sum, *total_h, "candidate bond-order and hydrogen sum");
  if (!sum) return std::unexpected(std::move(sum).error());
  int32_t charge = p.formal_charge;
  // For these elements a negative charge raises the target: boron with charge -1 and a default
  // valence of 3 gets a target of 4.
  if (charge_is_negated(a.element)) charge = -charge;
  // On carbon either sign of charge costs a bond, so both +1 and -1 turn a default valence of 4
  // into 3.
  if (a.element == 6) charge = -std::abs(charge);
  auto ev = cache_entry(s.valences.explicit_valence, atom, true);
  if (!ev) return std::unexpected(std::move(ev).error());
  int32_t iv = 0;
  // Without implicit hydrogens the implicit count stays 0 and an unset cache slot is not an error.
  if (!p.no_implicit) {
    auto entry = cache_entry(s.valences.implicit_hydrogens, atom, false);
    if (!entry) return std::unexpected(std::move(entry).error());
    iv = *entry;
  }
  const int32_t total_valence = *ev + iv;
  auto list = valence::valence_list(a.element);
  if (!list) return std::unexpected(KekulizeError::Valence{std::move(list).error()});
  auto target = checked.add((*list)[0], charge, "charged default valence");
  if (!target) return std::unexpected(std::move(target).error());
  // Moves up the valence list until the target covers the valence in use. With the list 2, 4, 6,
  // no charge and a total valence of 4, the target goes from 2 to 4 and stops. A non-positive
  // entry ends the climb.
  for (size_t k = 1; k < list->size() && total_valence > *target; ++k) {
    if ((*list)[k] <= 0) break;
    target = checked.add((*list)[k], charge, "charged alternate valence");
    if (!target) return std::unexpected(std::move(target).error());
  }
  const int64_t degree = static_cast<int64_t>(s.rows.adjacency.neighbors(atom).size());
  auto total_degree =
      checked.add(static_cast<int32_t>(std::min<int64_t>(degree, INT32_MAX)), implicit_count, "total degree");
  if (!total_degree) return std::unexpected(std::move(total_degree).error());
  // Neighbors behind bonds that add nothing to the bond sum must not fill the degree either, or
  // the test below would see too little room for a double bond.
  total_degree = checked.add(*total_degree, -static_cast<int64_t>(ignored), "total degree");
  if (!total_degree) return std::unexpected(std::move(total_degree).error());
  const int32_t radicals = p.radical_electrons;
  // An N-oxide style atom written with an aromatic ring and a double bond out
  // of it takes its higher valence.
  if (total_valence == 5 && *sum == 4 && *target == 3 && radicals == 0 && *total_degree == 3 && charge == 0 &&
      *total_h == 0 && (a.element == 7 || a.element == 15 || a.element == 33)) {
    // For such a nitrogen the bonds add up to 1 + 1 + 2 = 4 and the degree is 3. A target of 3
    // would fail the next test, whereas 5 passes it and equals 4 + 0 + 1, which makes the atom a
    // candidate.
    target = 5;
  }
  // Neighbors and radicals already use up the target, so no bond can be raised to double.
  if (static_cast<int64_t>(*total_degree) + radicals >= *target) return false;
  if (*target == static_cast<int64_t>(*sum) + radicals + 1) return true;
  // An atom barred from implicit hydrogens may be two short and still qualify: sum 2 against
  // target 4 passes if it has no radicals.
  return radicals == 0 && p.no_implicit && *target == static_cast<int64_t>(*sum) + 2;
}

// Marks the system's candidates in `scratch.marked`; the caller clears them.
std::expected<SystemMarks, KekulizeError> mark_candidates(const KekuleSearch& s,
                                                          std::span<const size_t> system,
                                                          const std::vector<uint8_t>& flagged,
                                                          Scratch& scratch) {
  SystemMarks marks;
  std::vector<uint8_t>& processed = scratch.processed;
  // Runs on every return, errors included, since the next system may share an atom with this one
  // and expects its flag to be clear.
  struct ClearProcessed {
    std::vector<uint8_t>& flags;
    std::span<const size_t> atoms;
    ~ClearProcessed() {
      for (size_t a : atoms) flags[a] = 0;
    }
  } clear_processed{processed, system};
  for (size_t atom : system) {
    // Set before the neighbors are read, so the count below depends on the order of atoms in the
    // system: a neighbor that comes later is not counted yet.
    processed[atom] = 1;
    if (is_plain_atom(s, atom)) {
      // Its bonds are not looked at and it stays unmarked.
      marks.done.push_back(atom);
      continue;
    }
    const Overflow checked(atom);
    int32_t bond_sum = 0;
    int32_t ignored = 0;
    uint32_t processed_neighbors = 0;
    for (const auto& e : s.rows.adjacency.neighbors(atom)) {
      const size_t nb = e.neighbor.value;
      if (!s.dummy[nb] && !s.rows.atoms[nb].properties.is_aromatic && processed[nb]) ++processed_neighbors;
      const model::Bond& bond = s.rows.bonds[e.bond.value];
      int32_t contribution = 0;
      bool is_ignored = false;
      // A flagged bond counts as its single-bond part, whichever of these orders it has now; the
      // matching decides later whether it becomes double. It is recorded so that the caller can
      // set it to Single first.
      if (bond.is_aromatic && (bond.order == BondOrder::Single || bond.order == BondOrder::Double ||
                               bond.order == BondOrder::Aromatic)) {
        contribution = 1;
        marks.candidate_bonds.push_back(e.bond.value);
      } else {
        // Half orders round up, so OneAndHalf counts 2 and TwoAndHalf counts 3. An Aromatic order
        // without the aromatic flag also lands here and counts 2.
        switch (bond.order) {
          case BondOrder::Unspecified:
          case BondOrder::Ionic:
          case BondOrder::Hydrogen:
          case BondOrder::Zero:
            is_ignored = true;
            break;
          case BondOrder::Single:
            contribution = 1;
            break;
          case BondOrder::Double:
          case BondOrder::OneAndHalf:
          case BondOrder::Aromatic:
            contribution = 2;
            break;
          case BondOrder::Triple:
          case BondOrder::TwoAndHalf:
            contribution = 3;
            break;
          case BondOrder::Quadruple:
          case BondOrder::ThreeAndHalf:
            contribution = 4;
            break;
          case BondOrder::Quintuple:
          case BondOrder::FourAndHalf:
            contribution = 5;
            break;
          case BondOrder::Hextuple:
          case BondOrder::FiveAndHalf:
            contribution = 6;
            break;
          case BondOrder::DativeOne:
          case BondOrder::Dative:
            // A dative bond uses valence at its end atom alone; at the begin atom it is ignored
            // and later taken off the degree.
            if (bond.end.value == atom) {
              contribution = 1;
            } else {
              is_ignored = true;
            }
            break;
          case BondOrder::ThreeCenter:
          case BondOrder::DativeLeft:
          case BondOrder::DativeRight:
          case BondOrder::Other:
            // These types have no defined contribution, so one of them on a non-plain atom stops
            // the whole search with an error.
            return std::unexpected(
                KekulizeError::Valence{ValenceError::BadBondType{std::optional<BondId>(e.bond), bond.order}});
        }
      }
      auto next = checked.add(bond_sum, contribution, "candidate bond-order sum");
      if (!next) return std::unexpected(std::move(next).error());
      bond_sum = *next;
      if (is_ignored) {
        auto count = checked.add(ignored, 1, "ignored-neighbor count");
        if (!count) return std::unexpected(std::move(count).error());
        ignored = *count;
      }
    }
    if (s.dummy[atom]) {
      const auto rings_of = s.rings.atom_rings_of(atom);
      size_t flagged_rings = 0;
      for (size_t r : rings_of) flagged_rings += (r < flagged.size() && flagged[r]) ? 1 : 0;
      // A dummy is left open while it has fewer processed non-aromatic neighbors than rings and at
      // least one of its rings is not flagged. In a single unflagged ring with no such neighbor, 0
      // < 1 holds twice and it becomes a question; if that ring is flagged, 1 < 1 fails and the
      // valence test decides instead.
      if (processed_neighbors < rings_of.size() && flagged_rings < rings_of.size()) {
        // Marked as well as listed: the first run lets the dummy take a double bond, and later
        // runs may switch it off.
        scratch.marked[atom] = 1;
        marks.questions.push_back(atom);
        continue;
      }
    }
    auto candidate = is_candidate_atom(s, atom, bond_sum, ignored);
    if (!candidate) return std::unexpected(std::move(candidate).error());
    if (*candidate) scratch.marked[atom] = 1;
  }
  return marks;
}

// Fused systems: rings sharing a bond, collected depth-first from the
// lowest-numbered free ring; each system's atoms in order of first
// appearance.
std::vector<std::vector<size_t>> fused_systems(const std::vector<KekuleRing>& rings, size_t bond_count) {
  // Grown on demand, because the atom count is not passed in.
  std::vector<uint8_t> in_system;
  std::vector<std::vector<size_t>> rings_of_bond(bond_count);
  for (size_t r = 0; r < rings.size(); ++r) {
    for (size_t b : rings[r].bonds) {
      if (b < bond_count) rings_of_bond[b].push_back(r);
    }
  }
  std::vector<std::vector<size_t>> neighbors(rings.size());
  for (const auto& holders : rings_of_bond) {
    for (size_t x : holders) {
      for (size_t y : holders) {
        // Rings that share just an atom, as in a spiro compound, get no link and end up in
        // separate systems.
        if (x != y) neighbors[x].push_back(y);
      }
    }
  }
  for (auto& list : neighbors) {
    // Two rings sharing several bonds were linked once for each of them. Sorting allows unique to
    // drop the repeats and makes the walk visit lower-numbered rings first.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  std::vector<uint8_t> seen(rings.size(), 0);
  std::vector<std::vector<size_t>> systems;
  for (size_t start = 0; start < rings.size(); ++start) {
    if (seen[start]) continue;
    std::vector<size_t> ring_order;
    std::vector<std::pair<size_t, size_t>> stack{{start, 0}};
    seen[start] = 1;
    ring_order.push_back(start);
    while (!stack.empty()) {
      auto& [ring, next] = stack.back();
      if (next == neighbors[ring].size()) {
        stack.pop_back();
        continue;
      }
      // `ring` and `next` refer into the stack's top entry, so the position must be advanced
      // before emplace_back, which may move the entries and leave both references dangling.
      const size_t nb = neighbors[ring][next++];
      if (seen[nb]) continue;
      seen[nb] = 1;
      ring_order.push_back(nb);
      stack.emplace_back(nb, 0);
    }
    std::vector<size_t> atoms;
    for (size_t r : ring_order) {
      for (size_t atom : rings[r].atoms) {
        if (atom >= in_system.size()) in_system.resize(atom + 1, 0);
        if (in_system[atom]) continue;
        in_system[atom] = 1;
        atoms.push_back(atom);
      }
    }
    // Flags are dropped after each system so that an atom shared by two systems is listed in both.
    for (size_t atom : atoms) in_system[atom] = 0;
    systems.push_back(std::move(atoms));
  }
  return systems;
}

// Restores the starting bond orders before another subset is tried. Bonds leaving the system and
// bonds without the aromatic flag, such as a double bond to an outside oxygen, keep their order.
void reset_system_bonds_to_single(KekulizeRows rows, std::span<const size_t> system, Scratch& scratch) {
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
  // run_worker uses the same flags and reports an atom whose flag is already set as a duplicate,
  // so they must be clear before it starts.
  for (size_t atom : system) scratch.in_system[atom] = 0;
}

}  // namespace

std::expected<std::vector<KekuleRing>, KekulizeError> collect_kekule_rings(const KekuleSearch& s) {
  const size_t n = s.rows.atoms.size();
  std::deque<KekuleRing> taken;
  for (const auto& ring : s.rings.atom_rings) {
    // An empty ring is rejected from the outset, and a ring made up of dummies alone fails the
    // `any_real` test below.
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
    auto wedge =
        std::find_if(ring.begin(), ring.end(), [&](size_t atom) { return s.wedge_begin[atom] != 0; });
    // The ring is turned to start at its first wedge atom: 5, 6, 7, 8 with the wedge at 7 becomes
    // 7, 8, 5, 6. It goes to the front of the deque, so wedge rings lead the list, the last one
    // found first.
    if (wedge != ring.end()) {
      KekuleRing rotated;
      rotated.atoms.assign(wedge, ring.end());
      rotated.atoms.insert(rotated.atoms.end(), ring.begin(), wedge);
      taken.push_front(std::move(rotated));
    } else {
      taken.push_back(KekuleRing{ring, {}});
    }
  }
  std::vector<KekuleRing> out;
  for (KekuleRing& ring : taken) {
    bool all_bonds_selected = true;
    for (size_t k = 0; k < ring.atoms.size(); ++k) {
      const size_t a = ring.atoms[k];
      // The modulo pairs the last atom with the first and closes the ring, so bonds[k] joins atoms
      // k and k + 1.
      const size_t b = ring.atoms[(k + 1) % ring.atoms.size()];
      auto bond = bond_between(s.rows, a, b);
      if (!bond) {
        return std::unexpected(
            KekulizeError::RingFinding{RingFindingError::ExpectedBondNotFound{AtomId(a), AtomId(b)}});
      }
      ring.bonds.push_back(*bond);
      // The loop goes on after an unselected bond, so a pair of ring atoms with no bond between
      // them is still reported as an error rather than dropped with the ring.
      if (!s.bond_selection[*bond]) all_bonds_selected = false;
    }
    if (all_bonds_selected) out.push_back(std::move(ring));
  }
  return out;
}

namespace {

// One matching run. `candidates` is the run's own copy of the flags (only
// system atoms are read or written); the bond-added flags are those of the
// scratch, with `added` listing the bonds whose flag is set. All scratch
// flags of the system are clear again when the run returns.
std::expected<bool, KekulizeError> run_worker(KekulizeRows rows, std::span<const size_t> system,
                                              std::span<uint8_t> candidates, std::vector<size_t>& added,
                                              std::vector<size_t>& done, std::span<const uint32_t> ranks,
                                              uint32_t max_backtracks, Scratch& s, uint32_t& backtracks) {
  const size_t n = rows.atoms.size();
  std::vector<size_t> marked_system;  // system atoms whose in_system flag is set, for clearing
  std::vector<size_t> run_bonds;      // bonds made double in this run
  // Declared after the lists it refers to, so it is destroyed before them. It clears just the
  // entries recorded there, which keeps a run's cost tied to its system; the `added` flags are
  // left to the caller.
  struct Cleanup {
    Scratch& s;
    std::vector<size_t>& system_atoms;
    std::vector<size_t>& done;
    std::vector<size_t>& run_bonds;
    ~Cleanup() {
      for (size_t a : system_atoms) {
        s.in_system[a] = 0;
        s.on_stack[a] = 0;
        s.wedge_end[a] = 0;
      }
      for (size_t a : done) {
        // `done` comes from the caller and may hold the out-of-range atom that caused the error
        // return.
        if (a < s.in_done.size()) s.in_done[a] = 0;
      }
      for (size_t b : run_bonds) s.added_in_run[b] = 0;
    }
  } cleanup{s, marked_system, done, run_bonds};

  for (size_t atom : system) {
    if (atom >= n) return std::unexpected(KekulizeError::CandidateAtomOutOfRange{AtomId(atom), n});
    if (s.in_system[atom]) return std::unexpected(KekulizeError::DuplicateCandidateAtom{AtomId(atom)});
    s.in_system[atom] = 1;
    marked_system.push_back(atom);
  }
  for (size_t atom : done) {
    if (atom >= n) return std::unexpected(KekulizeError::CandidateAtomOutOfRange{AtomId(atom), n});
    if (s.in_done[atom]) return std::unexpected(KekulizeError::DuplicateDoneAtom{AtomId(atom)});
    s.in_done[atom] = 1;
  }
  for (size_t atom : system) {
    for (const auto& e : rows.adjacency.neighbors(atom)) {
      const model::Bond& bond = rows.bonds[e.bond.value];
      if (is_wedged(bond) && bond.end.value == atom) s.wedge_end[atom] = 1;
    }
  }
  std::vector<size_t> visit_order(system.begin(), system.end());
  std::stable_sort(visit_order.begin(), visit_order.end(), [&](size_t a, size_t b) {
    // Atoms at the end of a wedge or dash start first, while most of their other neighbors are
    // still free as partners; then rank decides, and the index breaks ties.
    if (s.wedge_end[a] != s.wedge_end[b]) return s.wedge_end[a] > s.wedge_end[b];
    if (ranks[a] != ranks[b]) return ranks[a] < ranks[b];
    return a < b;
  });

  std::deque<size_t> stack;
  // Partners not yet tried, for each atom that had more than one. Its keys are the atoms in
  // `anchors`, whose last entry is the place to return to on a dead end.
  std::map<size_t, std::vector<size_t>> options_of;
  std::vector<size_t> anchors;
  std::optional<size_t> last_anchor;
  std::vector<size_t> neighbors;
  std::vector<size_t> queued;
  std::vector<size_t> options;
  std::vector<size_t> wedged_options;
  size_t visit_cursor = 0;

  while (done.size() < system.size() || !stack.empty()) {
    size_t current = 0;
    if (!stack.empty()) {
      // New atoms join at the back and are taken from the front, so the search spreads
      // breadth-first; backtracking puts atoms back at the front.
      current = stack.front();
      stack.pop_front();
      s.on_stack[current] = 0;
    } else {
      while (visit_cursor < visit_order.size() && s.in_done[visit_order[visit_cursor]]) ++visit_cursor;
      if (visit_cursor == visit_order.size()) break;
      // With an empty stack, the search starts again from the first unfinished atom in visit
      // order, which also reaches parts cut off by finished atoms.
      current = visit_order[visit_cursor];
    }
    done.push_back(current);
    s.in_done[current] = 1;

    const auto stored = options_of.find(current);
    const bool had_options = stored != options_of.end();
    if (had_options) {
      // A revisited anchor goes on with its untried partners. Its neighbors need no queueing,
      // since they are still on the stack or were put back there by the backtrack.
      options = stored->second;
    } else {
      neighbors.clear();
      for (const auto& e : rows.adjacency.neighbors(current)) {
        const size_t nb = e.neighbor.value;
        if (s.in_system[nb] && !s.in_done[nb]) neighbors.push_back(nb);
      }
      std::sort(neighbors.begin(), neighbors.end(), [&](size_t a, size_t b) {
        if (ranks[a] != ranks[b]) return ranks[a] < ranks[b];
        return a < b;
      });
      queued.clear();
      options.clear();
      wedged_options.clear();
      for (size_t nb : neighbors) {
        auto bond = bond_between(rows, current, nb);
        if (!bond) return std::unexpected(KekulizeError::MissingCandidateBond{AtomId(current), AtomId(nb)});
        // Every unfinished neighbor is queued, partner or not, so that the search also passes
        // through atoms that take no double bond.
        if (!s.on_stack[nb]) queued.push_back(nb);
        const model::Bond& b = rows.bonds[*bond];
        const bool dummy_end = rows.atoms[current].element == 0 || rows.atoms[nb].element == 0;
        if (candidates[current] && candidates[nb] && (b.is_aromatic || dummy_end)) {
          (is_wedged(b) ? wedged_options : options).push_back(nb);
        }
      }
      // Wedged bonds come last, so one turns double only after the other choices at this atom have
      // been used up.
      options.insert(options.end(), wedged_options.begin(), wedged_options.end());
      for (size_t nb : queued) {
        stack.push_back(nb);
        s.on_stack[nb] = 1;
      }
    }

    // The atom needs no double bond, or an earlier neighbor chose it as partner and cleared its
    // flag.
    if (!candidates[current]) continue;
    if (!options.empty()) {
      const size_t partner = options.front();
      const size_t bond = *bond_between(rows, current, partner);
      model::Bond& b = rows.bonds[bond];
      b.order = BondOrder::Double;
      if (b.direction != BondDirection::None) b.direction = BondDirection::None;
      candidates[current] = 0;
      candidates[partner] = 0;
      if (!s.added[bond]) {
        s.added[bond] = 1;
        added.push_back(bond);
      }
      if (!s.added_in_run[bond]) {
        s.added_in_run[bond] = 1;
        run_bonds.push_back(bond);
      }
      // What remains are the alternatives to this choice. Once the last is taken the anchor is
      // dropped, so a later dead end goes back to the anchor before it.
      options.erase(options.begin());
      if (had_options) {
        if (options.empty()) {
          options_of.erase(current);
          if (!anchors.empty()) anchors.pop_back();
          last_anchor = anchors.empty() ? std::nullopt : std::optional<size_t>(anchors.back());
        } else {
          options_of[current] = options;
        }
      } else if (!options.empty()) {
        options_of[current] = options;
        anchors.push_back(current);
        last_anchor = current;
      }
      continue;
    }
    // A dummy may stay without a double bond, so finding no partner is not a dead end for it.
    if (rows.atoms[current].element == 0) continue;
    if (last_anchor && backtracks < max_backtracks) {
      const auto at = std::find(done.begin(), done.end(), *last_anchor);
      if (at == done.end())
        return std::unexpected(KekulizeError::MissingBacktrackAnchor{AtomId(*last_anchor)});
      const size_t k = static_cast<size_t>(at - done.begin());
      // Walking backwards while pushing to the front keeps the old order and leaves the anchor on
      // top: with A, x, y finished since the anchor A, the stack begins A, x, y and A is handled
      // next.
      for (size_t pos = done.size(); pos-- > k;) {
        stack.push_front(done[pos]);
        s.on_stack[done[pos]] = 1;
        s.in_done[done[pos]] = 0;
      }
      done.resize(k);
      size_t kept = 0;
      for (size_t bond : added) {
        const size_t a = rows.bonds[bond].begin.value;
        const size_t b = rows.bonds[bond].end.value;
        // A bond with an end that is still finished belongs to a choice made before the anchor and
        // stays double; the others become single and free both atoms again.
        if (s.in_done[a] || s.in_done[b]) {
          added[kept++] = bond;
          continue;
        }
        s.added[bond] = 0;
        rows.bonds[bond].order = BondOrder::Single;
        candidates[a] = 1;
        candidates[b] = 1;
      }
      added.resize(kept);
      ++backtracks;
      // Atoms before the cursor may be unfinished again, so the scan has to restart.
      visit_cursor = 0;
      continue;
    }
    // Covers bonds already undone by backtracking too, for which the write changes nothing. The
    // candidate flags stay as they are, showing which atoms were left without a partner.
    for (size_t bond : run_bonds) rows.bonds[bond].order = BondOrder::Single;
    return false;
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
  // The lengths are checked first because run_worker indexes these arrays by atom or bond number
  // without testing them.
  if (candidates.size() != n) {
    return std::unexpected(
        KekulizeError::MatchingStateLength{"double-bond candidates", n, candidates.size()});
  }
  if (bonds_added.size() != m) {
    return std::unexpected(KekulizeError::MatchingStateLength{"double bonds added", m, bonds_added.size()});
  }
  if (ranks.size() != n)
    return std::unexpected(KekulizeError::MatchingStateLength{"atom ranks", n, ranks.size()});
  Scratch scratch(n, m);
  std::vector<size_t> added;
  for (size_t b = 0; b < m; ++b) {
    if (bonds_added[b]) {
      // Bonds passed in as already added go into the list too, so backtracking can undo them along
      // with the new ones.
      scratch.added[b] = 1;
      added.push_back(b);
    }
  }
  WorkerRun run;
  auto ok = run_worker(rows, system, candidates, added, done, ranks, max_backtracks, scratch, run.backtracks);
  if (!ok) return std::unexpected(std::move(ok).error());
  run.success = *ok;
  // Has to be read before `candidates` is moved into the result below.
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

std::expected<KekuleSearchResult, KekulizeError> assign_kekule_bonds(const KekuleSearch& s) {
  auto rings = collect_kekule_rings(s);
  if (!rings) return std::unexpected(std::move(rings).error());
  const size_t n = s.rows.atoms.size();
  const auto systems = fused_systems(*rings, s.rows.bonds.size());
  const std::vector<uint8_t> flagged = flag_rings(s);
  Scratch scratch(n, s.rows.bonds.size());
  // One run on the system with the marked flags minus the switched-off atoms;
  // leaves the scratch's bond-added flags clear.
  const auto run = [&](std::span<const size_t> system, std::span<const size_t> switched_off,
                       std::vector<size_t> done) -> std::expected<bool, KekulizeError> {
    // A copy is needed because a run clears flags as it pairs atoms, while `marked` must survive
    // for the next subset and for the problem list.
    for (size_t atom : system) scratch.working[atom] = scratch.marked[atom];
    for (size_t atom : switched_off) scratch.working[atom] = 0;
    std::vector<size_t> added;
    uint32_t backtracks = 0;
    auto ok = run_worker(s.rows, system, scratch.working, added, done, s.ranks, s.max_backtracks, scratch,
                         backtracks);
    // Also done after a failure. A flag left set would keep the next run from listing that bond,
    // and backtracking could then not undo it.
    for (size_t bond : added) scratch.added[bond] = 0;
    return ok;
  };
  for (const auto& system : systems) {
    for (size_t atom : system) {
      if (atom >= n) return std::unexpected(KekulizeError::CandidateAtomOutOfRange{AtomId(atom), n});
    }
    if (std::all_of(system.begin(), system.end(), [&](size_t atom) { return is_plain_atom(s, atom); }))
      continue;
    // mark_candidates sets flags but does not clear them, so a flag left on an atom shared with a
    // later system would make it a candidate there.
    struct ClearMarks {
      std::vector<uint8_t>& marked;
      std::span<const size_t> atoms;
      ~ClearMarks() {
        for (size_t a : atoms) marked[a] = 0;
      }
    } clear_marks{scratch.marked, system};
    auto marks = mark_candidates(s, system, flagged, scratch);
    if (!marks) return std::unexpected(std::move(marks).error());
    // Matching starts with every recorded bond single and raises the chosen ones, so orders from
    // the input cannot survive as stray double bonds.
    for (size_t bond : marks->candidate_bonds) s.rows.bonds[bond].order = BondOrder::Single;
    auto first = run(system, {}, marks->done);
    if (!first) return std::unexpected(std::move(first).error());
    if (*first) continue;
    // Reports the atoms marked at the start, in ascending order, and not just those that found no
    // partner.
    const auto problem = [&] {
      std::vector<AtomId> out;
      for (size_t atom : system) {
        if (scratch.marked[atom]) out.push_back(AtomId(atom));
      }
      std::sort(out.begin(), out.end());
      return KekuleSearchResult{false, std::move(out)};
    };
    const size_t q = marks->questions.size();
    if (q == 0) return problem();
    // 16 questions already mean 65535 further runs; with more the search returns an error instead
    // of a partial answer.
    if (q > kQuestionCounterBits) {
      return std::unexpected(KekulizeError::QuestionSubsetOverflow{q, kQuestionCounterBits});
    }
    bool solved = false;
    std::vector<size_t> switched_off;
    const uint32_t subsets = (1u << q) - 1;
    // Each bit stands for one question: with three of them, counter 5 (binary 101) switches off
    // the first and the third. Counting starts at 1 because the first run already covered the
    // empty subset.
    for (uint32_t counter = 1; counter <= subsets && !solved; ++counter) {
      reset_system_bonds_to_single(s.rows, system, scratch);
      switched_off.clear();
      for (size_t i = 0; i < q; ++i) {
        if (counter & (1u << i)) switched_off.push_back(marks->questions[i]);
      }
      // Plain atoms are not preset as finished here; being unmarked, they are passed over when
      // visited.
      auto ok = run(system, switched_off, {});
      if (!ok) return std::unexpected(std::move(ok).error());
      solved = *ok;
    }
    if (!solved) return problem();
  }
  return KekuleSearchResult{};
}

}  // namespace brevantis::core::kekulize
