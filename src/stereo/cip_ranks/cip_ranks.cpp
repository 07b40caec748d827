#include "stereo/cip_ranks/cip_ranks.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>

#include "containers/pod_buffer.hpp"
#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "elements/periodic_table.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_value.hpp"
#include "model/topology_field_rows.hpp"
#include "scratch/run_room.hpp"
#include "stereo/cip_ranks/deferred_cip_ranks.hpp"
#include "stereo/cip_ranks/entry_sort.hpp"
#include "stereo/cip_ranks/packed_cip_inputs.hpp"
#include "stereo/cip_ranks/rank_symmetry.hpp"
#include "valence/valence_rows.hpp"

namespace brevantis::stereo::cip_ranks {

namespace {

using model::BondOrder;

constexpr std::string_view kCipRankKey = "_CIPRank";

// An implicit hydrogen entry as the valence facts store it: one signed byte.
int8_t implicit_entry(std::span<const int32_t> implicit_hydrogens, size_t atom) {
  return atom < implicit_hydrogens.size() ? static_cast<int8_t>(implicit_hydrogens[atom]) : int8_t{-1};
}

using Slot = CipRankInputs::Slot;

// The atoms in rank order, cut into runs of equal rank. An atom's rank is
// its run's first position: increasing along the order, so comparisons give
// what dense ranks give, and the atoms a pass leaves in their run keep their
// run id while only the run's bounds move. Atoms, positions and run ids all
// number fewer than the atoms, which fit 32 bits.
// A pass reads every rank as the pass found it while it splits one run
// after another, so each run also keeps its first position at the start of
// the pass; only the runs a pass split are brought up to date after it.
struct RunPartition {
  // Per atom, in the ranking's block of atom rows (`RankScratch`).
  std::span<uint32_t> order;
  std::span<uint32_t> position;
  std::span<uint32_t> run_of;
  explicit RunPartition(std::pmr::memory_resource* room)
      : run_start(room), run_end(room), pass_start(room), holes_(room), pieces_(room), moved_(room) {}

  std::pmr::vector<uint32_t> run_start, run_end;  // per run id, end exclusive
  std::pmr::vector<uint32_t> pass_start;          // per run id, at the start of the pass
  size_t distinct = 0;
  size_t tied_runs = 0;

  void reset() {
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
    run_start.clear();
    run_end.clear();
    pass_start.clear();
    moved_.clear();
    distinct = 0;
    tied_runs = 0;
  }

  template <class Equal>
  void start_from_order(Equal equal) {
    for (size_t p = 0; p < order.size(); ++p) {
      position[order[p]] = static_cast<uint32_t>(p);
      if (p == 0 || !equal(order[p], order[run_start.back()])) {
        if (p > 0) close_run(p);
        run_start.push_back(static_cast<uint32_t>(p));
        run_end.push_back(0);
        pass_start.push_back(static_cast<uint32_t>(p));
      }
      run_of[order[p]] = static_cast<uint32_t>(run_start.size() - 1);
    }
    close_run(order.size());
    distinct = run_start.size();
  }

  // The atom's rank as the pass found it.
  uint32_t rank_at_pass_start(size_t atom) const { return pass_start[run_of[atom]]; }
  size_t size(size_t run) const { return run_end[run] - run_start[run]; }
  bool is_tied(size_t atom) const { return size(run_of[atom]) > 1; }

  size_t untouched_member(size_t run, const std::pmr::vector<uint8_t>& touched) const {
    size_t p = run_start[run];
    while (touched[order[p]]) ++p;
    return order[p];
  }

  // Re-sorts one run: `members` (flagged in `touched`) are its re-examined
  // atoms, sorted by entry, each piece of equal entries ending at one of
  // `piece_ends`; the others are equal to each other, stay together and
  // fall where `others_at` says (nullopt when every atom of the run is a
  // member). Work is in the number of members, apart from atoms of a piece
  // that is not the largest, which go to `changed`.
  void split(std::span<const size_t> members, std::optional<StandInPlace> others_at,
             std::span<const uint32_t> piece_ends, const std::pmr::vector<uint8_t>& touched,
             std::pmr::vector<uint32_t>& changed) {
    const size_t run = run_of[members[0]];
    const size_t s = run_start[run];
    const size_t e = run_end[run];
    size_t below = 0;
    size_t equal_end = 0;
    size_t others = 0;
    if (others_at) {
      below = others_at->below;
      equal_end = below + others_at->equal;
      others = (e - s) - members.size();
      // The others take the window after the members below them; others
      // outside it trade places with members inside it.
      const size_t lo = s + below;
      const size_t hi = lo + others;
      std::pmr::vector<uint32_t>& holes = holes_;
      holes.clear();
      for (size_t m : members) {
        if (position[m] >= lo && position[m] < hi) holes.push_back(position[m]);
      }
      size_t k = 0;
      auto fill = [&](size_t from, size_t to) {
        for (size_t q = from; q < to && k < holes.size(); ++q) {
          const size_t atom = order[q];
          if (touched[atom]) continue;
          order[holes[k]] = atom;
          position[atom] = holes[k++];
        }
      };
      fill(s, lo);
      fill(hi, e);
      place(members.subspan(0, below), s);
      place(members.subspan(below), hi);
    } else {
      place(members, s);
    }

    // Pieces as position ranges; the others with the members equal to them
    // form one piece, which keeps the run id.
    std::pmr::vector<Piece>& pieces = pieces_;
    pieces.clear();
    size_t keeper = 0;
    // The pieces of the members from `from` to `to`, each an end of a piece.
    auto group = [&](size_t from, size_t to, size_t first_position) {
      size_t i = from;
      for (const uint32_t end : piece_ends) {
        if (end <= from) continue;
        if (end > to) break;
        pieces.push_back({first_position + (i - from), first_position + (end - from)});
        i = end;
      }
    };
    if (others_at) {
      group(0, below, s);
      keeper = pieces.size();
      pieces.push_back({s + below, s + below + others + (equal_end - below)});
      group(equal_end, members.size(), s + below + others + (equal_end - below));
    } else {
      group(0, members.size(), s);
    }
    if (pieces.size() == 1) return;
    --tied_runs;
    distinct += pieces.size() - 1;
    size_t largest = keeper;
    for (size_t k = 0; k < pieces.size(); ++k) {
      if (pieces[k].last - pieces[k].first > pieces[largest].last - pieces[largest].first) largest = k;
    }
    for (size_t k = 0; k < pieces.size(); ++k) {
      uint32_t id = static_cast<uint32_t>(run);
      if (k != keeper) {
        id = static_cast<uint32_t>(run_start.size());
        const uint32_t found_at = pass_start[run];
        run_start.push_back(0);
        run_end.push_back(0);
        pass_start.push_back(found_at);
        for (size_t q = pieces[k].first; q < pieces[k].last; ++q) run_of[order[q]] = id;
      }
      run_start[id] = static_cast<uint32_t>(pieces[k].first);
      run_end[id] = static_cast<uint32_t>(pieces[k].last);
      moved_.push_back(id);
      if (pieces[k].last - pieces[k].first > 1) ++tied_runs;
      if (k != largest) {
        for (size_t q = pieces[k].first; q < pieces[k].last; ++q) changed.push_back(order[q]);
      }
    }
  }

  // Once every run of the pass is split: the next pass finds the ranks the
  // splits left.
  void end_pass() {
    for (const uint32_t id : moved_) pass_start[id] = run_start[id];
    moved_.clear();
  }

  // Reads no position: `ranks` may be the positions' row.
  void dense_ranks_into(std::vector<uint32_t>& ranks) const {
    ranks.assign(order.size(), 0);
    uint32_t rank = 0;
    for (size_t p = 0; p < order.size(); ++p) {
      if (p > 0 && run_start[run_of[order[p]]] == p) ++rank;
      ranks[order[p]] = rank;
    }
  }

 private:
  struct Piece {
    size_t first, last;
  };
  // Scratch of `split`, kept from one call to the next.
  std::pmr::vector<uint32_t> holes_;
  std::pmr::vector<Piece> pieces_;
  // The runs this pass split, whose first positions moved.
  std::pmr::vector<uint32_t> moved_;

  void close_run(size_t end) {
    run_end.back() = static_cast<uint32_t>(end);
    if (end - run_start.back() > 1) ++tied_runs;
  }
  void place(std::span<const size_t> atoms, size_t first) {
    for (size_t k = 0; k < atoms.size(); ++k) {
      order[first + k] = static_cast<uint32_t>(atoms[k]);
      position[atoms[k]] = static_cast<uint32_t>(first + k);
    }
  }
};

}  // namespace

uint64_t legacy_cip_invariant(const model::Atom& atom) {
  const model::AtomProperties& p = atom.properties;
  uint64_t isotope_field = kNoIsotopeField;
  if (p.rare().isotope) {
    uint16_t common = 0;
    if (auto element = elements::Element::from_atomic_number(atom.element)) {
      common = elements::periodic_table::most_common_isotope(*element);
    }
    int64_t d = static_cast<int64_t>(*p.rare().isotope) - common;
    if (d >= 0) ++d;
    isotope_field = d < -512 ? 0 : static_cast<uint64_t>((d + 512) % 1024);
  }
  const uint64_t map_field =
      p.rare().atom_map ? (static_cast<uint64_t>(*p.rare().atom_map) + 1) % 1024 : kNoAtomMapField;
  return legacy_cip_invariant_of_fields(atom.element, isotope_field, map_field);
}

std::expected<void, CipRankError> validate_cip_inputs(const model::TopologyBlock& topology,
                                                      const valence::ValenceCache& valences) {
  const size_t n = topology.atom_count();
  if (valences.explicit_valence.size() != n) {
    return std::unexpected(
        CipRankError::ValenceRowCount{"explicit_valence", valences.explicit_valence.size(), n});
  }
  if (valences.implicit_hydrogens.size() != n) {
    return std::unexpected(
        CipRankError::ValenceRowCount{"implicit_hydrogens", valences.implicit_hydrogens.size(), n});
  }
  // One walk over the atoms finds the first atom failing each check; the
  // hydrogen check is reported first, whichever atom fails it.
  const model::Atom* const atoms = topology.atoms().data();
  const int32_t* const implicit = valences.implicit_hydrogens.data();
  const model::Adjacency& adjacency = topology.adjacency();
  size_t negative = n;
  size_t refused = n;
  for (size_t i = 0; i < n && negative == n; ++i) {
    const model::AtomProperties& p = atoms[i].properties;
    if (!p.no_implicit) {
      const size_t id = atoms[i].id.value;
      if (implicit_entry(valences.implicit_hydrogens, id) < 0) negative = i;
    }
    if (refused == n) {
      const bool map_out_of_range =
          p.rare().atom_map &&
          *p.rare().atom_map > static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
      if (map_out_of_range || adjacency.neighbors(i).size() > kMaxCipNeighbors) refused = i;
    }
  }
  if (negative < n) {
    const size_t id = atoms[negative].id.value;
    return std::unexpected(
        CipRankError::NegativeImplicitHydrogen{atoms[negative].id, id < n ? implicit[id] : -1});
  }
  for (size_t i = refused; i < n; ++i) {
    const auto& map = atoms[i].properties.rare().atom_map;
    if (map && *map > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
      return std::unexpected(CipRankError::AtomMapOutOfRange{atoms[i].id, *map});
    }
    const size_t degree = adjacency.neighbors(i).size();
    if (degree > kMaxCipNeighbors) {
      return std::unexpected(CipRankError::TooManyNeighbors{atoms[i].id, degree, kMaxCipNeighbors});
    }
  }
  return {};
}

std::expected<std::vector<uint32_t>, CipRankError> rank_atoms_by_cip_invariants(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms) {
  if (auto ok = validate_cip_inputs(topology, valences); !ok) return std::unexpected(std::move(ok).error());
  if (topology.atom_count() == 0) return std::vector<uint32_t>{};
  std::vector<uint64_t> invariants;
  invariants.reserve(topology.atom_count());
  for (const model::Atom& atom : topology.atoms()) invariants.push_back(legacy_cip_invariant(atom));
  return iterate_cip_ranks(topology, valences.implicit_hydrogens, invariants, false, query_atoms);
}

RankedOrder rank_from_sorted_order(std::span<const std::vector<int32_t>> entries,
                                   std::span<const size_t> order, std::span<uint32_t> ranks) {
  RankedOrder out;
  if (order.empty()) return out;
  size_t run_start = 0;
  uint32_t rank = 0;
  ranks[order[0]] = 0;
  for (size_t pos = 1; pos < order.size(); ++pos) {
    if (entries[order[pos]] == entries[order[run_start]]) {
      ranks[order[pos]] = rank;
      continue;
    }
    if (pos - run_start >= 2) out.ties.emplace_back(run_start, pos - 1);
    run_start = pos;
    ranks[order[pos]] = ++rank;
  }
  if (order.size() - run_start >= 2) out.ties.emplace_back(run_start, order.size() - 1);
  out.distinct = static_cast<size_t>(rank) + 1;
  return out;
}

namespace {

// The ranking's working rows. The three rows of one entry per atom share
// one block, made once per ranking (`lay_out`); the entries of a pass are
// held only for the run being sorted (`EntrySortRows`).
// Bytes of the ranking's rows held in place, and what they take per atom.
constexpr size_t kRankRoomBytes = 8192;
constexpr size_t kRankBytesPerAtom = 80;

struct RankScratch {
  RankScratch(std::pmr::memory_resource* room, bool in_room)
      : in_room(in_room),
        atom_rows(room),
        runs(room),
        sort_rows(room),
        touched(room),
        touched_atoms(room),
        changed_atoms(room),
        groups(room) {}

  // Whether the rows are laid out in the ranking's room, which never gives
  // back what a growing row leaves.
  bool in_room;
  std::pmr::vector<uint32_t> atom_rows;
  RunPartition runs;
  EntrySortRows sort_rows;
  std::pmr::vector<uint8_t> touched;
  // Atoms, with their run ids above them while they are sorted.
  std::pmr::vector<size_t> touched_atoms;
  std::pmr::vector<uint32_t> changed_atoms;
  std::pmr::vector<std::pair<uint32_t, uint32_t>> groups;  // [first, last) in touched_atoms

  // Rows for the `n` atoms of `inputs`.
  // The atoms' positions are kept in `ranks`, the list the ranking ends
  // in: the dense ranks are written over them once the positions are done
  // with, so that the ranks take no row of their own while the ranking's
  // rows are held.
  void lay_out(const CipRankInputs& inputs, std::vector<uint32_t>& ranks) {
    const size_t n = inputs.atom_count();
    atom_rows.resize(2 * n);
    uint32_t* const rows = atom_rows.data();
    runs.order = std::span<uint32_t>(rows, n);
    runs.run_of = std::span<uint32_t>(rows + n, n);
    // Lists of about an entry per atom or run at most: sized once, they
    // are not moved entry by entry as the first passes fill them.
    runs.run_start.reserve(n);
    runs.run_end.reserve(n);
    runs.pass_start.reserve(n);
    touched.reserve(n);
    touched_atoms.reserve(n);
    changed_atoms.reserve(n);
    // A tied run holds two atoms or more.
    groups.reserve(n / 2 + 1);
    // Laid out after the working rows, which go first: the ranks stay.
    ranks.resize(n);
    runs.position = std::span<uint32_t>(ranks);
    if (!in_room) return;
    // In the room the sorting rows are sized once for the largest run: a
    // pass extends each atom once at most, so one run's entries never
    // outgrow every atom's entry together.
    size_t values = 0;
    for (const CipRankInputs::Slot& slot : inputs.slots()) values += slot.weight;
    for (const uint16_t hydrogens : inputs.hydrogens()) values += hydrogens;
    sort_rows.values.reserve(values);
    sort_rows.starts.reserve(n + 2);
    sort_rows.piece_ends.reserve(n);
  }
};

// Twice the bond order, a dative bond counting as single at both ends;
// negative for orders the ranking cannot weigh.
int32_t weight_of(BondOrder order) { return valence::half_contribution(order, true); }

// The weight of the slot for `neighbor` across `bond`, whose weight is
// `weight`: a double bond to a phosphorus with three or four neighbours
// weighs as a single one.
uint32_t slot_weight(int32_t weight, const model::Bond& bond, const model::Atom* atoms,
                     const model::Adjacency& adjacency, uint32_t neighbor) {
  if (bond.order == BondOrder::Double && atoms[neighbor].element == 15) {
    const size_t p_degree = adjacency.neighbors(neighbor).size();
    if (p_degree == 3 || p_degree == 4) return 1;
  }
  return static_cast<uint32_t>(weight);
}

// The hydrogens that close atom `i`'s entry: none for a query row stated by
// its source, else the explicit ones and the usable implicit ones.
// `implicit` is the atom's implicit entry, which the one-walk reader has
// read already for its check.
uint32_t hydrogen_entry(const model::Atom& atom, size_t i, int8_t implicit,
                        const std::optional<CipQueryAtoms>& query_atoms) {
  const bool explicit_query_row =
      query_atoms && i < query_atoms->carrier_derived.size() && !query_atoms->carrier_derived[i];
  if (explicit_query_row) return 0;
  const model::AtomProperties& p = atom.properties;
  uint32_t h = p.explicit_hydrogens;
  if (!p.no_implicit) h += static_cast<uint32_t>(std::max<int8_t>(implicit, 0));
  return h;
}

void close_neighbour_table(CipRankInputs& table, size_t atoms, uint32_t filled) {
  table.first_slot()[atoms] = filled;
  table.keep_slots(filled);
  table.symmetry_work_left = kSymmetryWorkPerSlot * (atoms + filled);
  table.later_pass = 0;
  table.proved_sets.clear();
}

std::expected<void, CipRankError> fill_neighbour_table(CipRankInputs& table,
                                                       const model::TopologyBlock& topology,
                                                       std::span<const int32_t> implicit_hydrogens,
                                                       const std::optional<CipQueryAtoms>& query_atoms) {
  const size_t n = topology.atom_count();
  const model::Atom* const atoms = topology.atoms().data();
  const model::Bond* const bonds = topology.bonds().data();
  const auto& adjacency = topology.adjacency();
  // Every row is written in full, one slot per adjacency entry.
  table.lay_out(n, adjacency.entries().size());
  uint32_t* const first_slot = table.first_slot().data();
  Slot* const slots = table.slots().data();
  uint16_t* const hydrogens = table.hydrogens().data();
  uint32_t filled = 0;
  for (size_t i = 0; i < n; ++i) {
    first_slot[i] = filled;
    const std::span<const model::AdjacencyEntry> row = adjacency.neighbors(i);
    if (row.size() > kMaxCipNeighbors) {
      return std::unexpected(CipRankError::TooManyNeighbors{atoms[i].id, row.size(), kMaxCipNeighbors});
    }
    for (const model::AdjacencyEntry& e : row) {
      const model::Bond& bond = bonds[e.bond.value];
      const int32_t weight = weight_of(bond.order);
      if (weight < 0) return std::unexpected(CipRankError::UnsupportedBondOrder{bond.id, bond.order});
      const uint32_t nb = e.neighbor.value;
      slots[filled++] = Slot{static_cast<uint8_t>(slot_weight(weight, bond, atoms, adjacency, nb)), nb};
    }
    hydrogens[i] =
        hydrogen_entry(atoms[i], i, implicit_entry(implicit_hydrogens, atoms[i].id.value), query_atoms);
  }
  close_neighbour_table(table, n, filled);
  return {};
}

// Ranks below this share one store per rank, made once for the process,
// for atoms without properties; higher ranks, seen only in large
// molecules, are stored one atom at a time.
constexpr uint32_t kSharedRankStores = 1024;

using RankOnlyStores = std::array<model::properties::PropertyStore, kSharedRankStores>;

RankOnlyStores make_rank_only_stores() {
  RankOnlyStores stores;
  for (uint32_t rank = 0; rank < kSharedRankStores; ++rank) {
    if (!stores[rank].set_computed(kCipRankKey, model::properties::PropertyValue::from_uint(rank)))
      fatal("rank stores could not be made");
    // Copied onto the atoms of every molecule ranked at once.
    stores[rank].make_lasting();
  }
  return stores;
}

// The store `set_computed` leaves on an empty store for the rank alone.
const model::properties::PropertyStore& rank_only_store(uint32_t rank) {
  // Never freed, as the rows it holds are not: molecules may outlive it.
  static const RankOnlyStores& stores = *new RankOnlyStores(make_rank_only_stores());
  return stores[rank];
}

}  // namespace

CipRankInputs::Block::Block(size_t size, std::pmr::memory_resource* source)
    : bytes(static_cast<std::byte*>(source->allocate(size, alignof(uint64_t))), GiveBackRows{source, size}),
      size(size) {}

CipRankInputs::Block::Block(const Block& other) {
  if (other.size == 0) return;
  *this = Block(other.size, std::pmr::new_delete_resource());
  std::memcpy(bytes.get(), other.bytes.get(), size);
}

CipRankInputs::Block& CipRankInputs::Block::operator=(const Block& other) {
  if (this != &other) *this = Block(other);
  return *this;
}

void CipRankInputs::lay_out(size_t atoms, size_t slots) {
  const size_t kept = std::min(atoms, atoms_);
  atoms_ = atoms;
  slot_room_ = slot_count_ = slots;
  const size_t atom_bytes = atom_bytes_needed();
  const size_t slot_bytes = slot_room_ * sizeof(Slot);
  const bool in_room = room_.resource != nullptr && atom_bytes + slot_bytes <= kRoomBytes;
  std::pmr::memory_resource* const source = in_room ? room_.resource : std::pmr::new_delete_resource();
  if (atom_bytes > atom_block_.size) {
    Block grown(atom_bytes, source);
    if (kept != 0) std::memcpy(grown.bytes.get(), atom_block_.bytes.get(), kept * sizeof(uint32_t));
    atom_block_ = std::move(grown);
  }
  if (slot_bytes > slot_block_.size) slot_block_ = Block(slot_bytes, source);
}

std::unique_ptr<std::byte[], GiveBackRows> CipRankInputs::take_slot_row() {
  if (!slot_block_.bytes || slot_block_.bytes.get_deleter().source != std::pmr::new_delete_resource())
    return nullptr;
  std::unique_ptr<std::byte[], GiveBackRows> row = std::move(slot_block_.bytes);
  slot_block_ = Block();
  slot_room_ = slot_count_ = 0;
  return row;
}

std::expected<void, CipRankError> read_cip_rank_inputs(CipRankInputs& out,
                                                       const model::TopologyBlock& topology,
                                                       std::span<const int32_t> implicit_hydrogens,
                                                       std::span<const uint64_t> invariants,
                                                       const std::optional<CipQueryAtoms>& query_atoms) {
  const size_t n = topology.atom_count();
  const auto& atoms = topology.atoms();
  for (size_t i = 0; i < n; ++i) {
    if (invariants[i] > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      return std::unexpected(
          CipRankError::InvariantOutOfRange{atoms[i].id, static_cast<int64_t>(invariants[i])});
    }
  }
  out.lay_out(n, topology.adjacency().entries().size());
  std::copy(invariants.begin(), invariants.end(), out.invariants().begin());
  return fill_neighbour_table(out, topology, implicit_hydrogens, query_atoms);
}

std::expected<void, CipRankError> read_cip_neighbour_inputs(CipRankInputs& out,
                                                            const model::TopologyBlock& topology,
                                                            std::span<const int32_t> implicit_hydrogens,
                                                            const std::optional<CipQueryAtoms>& query_atoms) {
  return fill_neighbour_table(out, topology, implicit_hydrogens, query_atoms);
}

namespace {

// `weight_of` for every order code a bond may hold, out-of-range codes
// unweighable: one load per slot instead of a range test and the dative
// case. Made on first use: a molecule read while another file is being
// statically initialised finds it filled.
const std::array<int8_t, 256>& slot_weights() {
  static const std::array<int8_t, 256> table = [] {
    std::array<int8_t, 256> weights{};
    for (size_t code = 0; code < weights.size(); ++code)
      weights[code] = static_cast<int8_t>(weight_of(static_cast<BondOrder>(code)));
    return weights;
  }();
  return table;
}

// The atom walk of `read_cip_inputs_with_empty_stores`, made once for inputs with query
// rows and once without, so that the walk does not test at every atom which
// one it reads; and once writing the narrow rows a held molecule keeps, once
// not.
// Sets `phosphorus` when some atom is one, for the slot walk.
template <bool Query, bool Keep>
bool read_atoms_with_empty_stores(CipRankInputs& out, PackedCipInputs::Writer kept, const model::Atom* atoms,
                                  size_t n, const model::AdjacencyOffset* offsets,
                                  std::span<const int32_t> implicit,
                                  const std::optional<CipQueryAtoms>& query_atoms, bool& phosphorus,
                                  bool& narrow) {
  uint32_t* const invariants = out.invariants().data();
  uint32_t* const first_slot = out.first_slot().data();
  uint16_t* const hydrogens = out.hydrogens().data();
  const std::optional<CipQueryAtoms> none;
  const std::optional<CipQueryAtoms>& query = Query ? query_atoms : none;
  bool seen = false;
  uint64_t any_invariant_bits = 0;
  uint64_t all_invariant_bits = ~uint64_t{0};
  uint32_t most_hydrogens = 0;
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& atom = atoms[i];
    const model::AtomProperties& p = atom.properties;
    if (!p.props.empty()) return false;
    // An atom's id is its row in a block, and the caller has checked that
    // the valences hold a row per atom: the entry needs no bounds test.
    const int8_t implicit_hydrogens = static_cast<int8_t>(implicit[i]);
    const model::AdjacencyOffset begin = offsets[i];
    if (offsets[i + 1] - begin > kMaxCipNeighbors) return false;
    uint64_t invariant = 0;
    uint32_t hydrogen = 0;
    // Nearly every atom has no isotope, atom map or suppressed hydrogens:
    // one test answers for the three, and the two rules fold to little for
    // such an atom. The rows are written after both, so that nothing is
    // read again.
    if (!(p.rare().isotope.has_value() | p.rare().atom_map.has_value() | p.no_implicit)) {
      if (implicit_hydrogens < 0) return false;
      invariant = legacy_cip_invariant_without_isotope_or_map(atom.element);
      hydrogen = hydrogen_entry(atom, i, implicit_hydrogens, query);
    } else {
      if (p.rare().atom_map &&
          *p.rare().atom_map > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return false;
      if (!p.no_implicit && implicit_hydrogens < 0) return false;
      invariant = legacy_cip_invariant(atom);
      hydrogen = hydrogen_entry(atom, i, implicit_hydrogens, query);
    }
    first_slot[i] = static_cast<uint32_t>(begin);
    hydrogens[i] = hydrogen;
    invariants[i] = static_cast<uint32_t>(invariant);
    if constexpr (Keep)
      kept.write_atom(i, invariant, hydrogen, static_cast<uint32_t>(offsets[i + 1] - begin));
    any_invariant_bits |= invariant;
    all_invariant_bits &= invariant;
    most_hydrogens |= hydrogen;
    seen |= atom.element == elements::kPhosphorus;
  }
  phosphorus = seen;
  narrow = PackedCipInputs::invariants_fit(any_invariant_bits, all_invariant_bits) &&
           PackedCipInputs::counts_fit(most_hydrogens, 0);
  return true;
}

// The slot walk of `read_cip_inputs_with_empty_stores`; false where some order is
// unweighable, with the slots unspecified. Without a phosphorus atom no
// slot is reweighed (`slot_weight`), so that walk weighs each slot by its
// bond's order alone.
template <bool Phosphorus, bool Keep>
bool read_slots_with_empty_stores(CipRankInputs& out, PackedCipInputs::Writer kept,
                                  const model::TopologyBlock& topology, uint64_t total, bool& narrow) {
  const model::Atom* const atoms = topology.atoms().data();
  const model::Bond* const bonds = topology.bonds().data();
  const model::Adjacency& adjacency = topology.adjacency();
  const model::AdjacencyEntry* const entries = adjacency.entries().data();
  Slot* const slots = out.slots().data();
  // An unweighable order is looked for once, after the walk.
  const int8_t* const weights = slot_weights().data();
  int32_t weights_seen = 0;
  uint32_t widest_weight = 0;
  for (uint64_t k = 0; k < total; ++k) {
    const model::Bond& bond = bonds[entries[k].bond.value];
    const int32_t weight = weights[static_cast<uint8_t>(bond.order)];
    weights_seen |= weight;
    const uint32_t nb = entries[k].neighbor.value;
    const uint32_t weighed =
        Phosphorus ? slot_weight(weight, bond, atoms, adjacency, nb) : static_cast<uint32_t>(weight);
    slots[k] = Slot{static_cast<uint8_t>(weighed), nb};
    if constexpr (Keep) kept.write_slot(k, weighed, nb);
    widest_weight |= weighed;
  }
  narrow = PackedCipInputs::counts_fit(0, widest_weight);
  return weights_seen >= 0;
}

// Both walks, writing the narrow rows into `kept` where `Keep`.
template <bool Keep>
bool read_with_empty_stores(CipRankInputs& out, std::optional<PackedCipInputs>* kept,
                            const model::TopologyBlock& topology, const valence::ValenceCache& valences,
                            const std::optional<CipQueryAtoms>& query_atoms, std::span<uint8_t> kept_room) {
  if constexpr (Keep) kept->reset();
  const size_t n = topology.atom_count();
  const std::span<const int32_t> implicit = valences.implicit_hydrogens;
  const model::Adjacency& adjacency = topology.adjacency();
  if (n == 0 || valences.explicit_valence.size() != n || implicit.size() != n ||
      adjacency.offsets().size() != n + 1)
    return false;
  const model::Atom* const atoms = topology.atoms().data();
  const model::AdjacencyOffset* const offsets = adjacency.offsets().data();
  // The rows follow one another from the first entry, so an atom's slots
  // are its row, in place: the atoms and the slots are read in two flat
  // walks.
  const uint64_t total = offsets[n];
  if (offsets[0] != 0 || total > adjacency.entries().size() || total > std::numeric_limits<uint32_t>::max())
    return false;
  if (n > std::numeric_limits<uint32_t>::max()) return false;
  out.lay_out(n, total);
  std::optional<PackedCipInputs> packed;
  PackedCipInputs::Writer rows{};
  if constexpr (Keep) {
    packed = PackedCipInputs::laid_out(static_cast<uint32_t>(n), static_cast<uint32_t>(total), kept_room);
    rows = packed->writer();
  }
  bool phosphorus = false;
  bool narrow_atoms = false;
  bool narrow_slots = false;
  const bool atoms_read =
      query_atoms ? read_atoms_with_empty_stores<true, Keep>(out, rows, atoms, n, offsets, implicit,
                                                             query_atoms, phosphorus, narrow_atoms)
                  : read_atoms_with_empty_stores<false, Keep>(out, rows, atoms, n, offsets, implicit,
                                                              query_atoms, phosphorus, narrow_atoms);
  if (!atoms_read) return false;
  const bool weighed =
      phosphorus ? read_slots_with_empty_stores<true, Keep>(out, rows, topology, total, narrow_slots)
                 : read_slots_with_empty_stores<false, Keep>(out, rows, topology, total, narrow_slots);
  if (!weighed) return false;
  close_neighbour_table(out, n, static_cast<uint32_t>(total));
  if constexpr (Keep) {
    if (narrow_atoms && narrow_slots) *kept = std::move(packed);
  }
  return true;
}

}  // namespace

bool read_cip_inputs_with_empty_stores(CipRankInputs& out, const model::TopologyBlock& topology,
                                       const valence::ValenceCache& valences,
                                       const std::optional<CipQueryAtoms>& query_atoms) {
  return read_with_empty_stores<false>(out, nullptr, topology, valences, query_atoms, {});
}

bool read_cip_inputs_with_empty_stores(CipRankInputs& out, std::optional<PackedCipInputs>& kept,
                                       const model::TopologyBlock& topology,
                                       const valence::ValenceCache& valences,
                                       const std::optional<CipQueryAtoms>& query_atoms,
                                       std::span<uint8_t> kept_room) {
  return read_with_empty_stores<true>(out, &kept, topology, valences, query_atoms, kept_room);
}

std::expected<void, CipRankError> iterate_cip_ranks_into(const model::TopologyBlock& topology,
                                                         std::span<const int32_t> implicit_hydrogens,
                                                         std::span<const uint64_t> invariants,
                                                         [[maybe_unused]] bool seeded,
                                                         std::optional<CipQueryAtoms> query_atoms,
                                                         std::vector<uint32_t>& ranks) {
  // The base of an entry (the invariant when seeded, else the atomic number
  // and the first rank) is shared by every atom of a run, and atoms of
  // different runs are never compared again, so only the appended neighbour
  // ranks decide; `seeded` does not change the result.
  const size_t n = topology.atom_count();
  if (invariants.size() != n) return std::unexpected(CipRankError::InvariantCount{invariants.size(), n});
  if (n == 0) {
    ranks.clear();
    return {};
  }
  CipRankInputs inputs;
  BV_TRY(read_cip_rank_inputs(inputs, topology, implicit_hydrogens, invariants, query_atoms));
  rank_cip_inputs_into(inputs, ranks);
  return {};
}

std::expected<std::vector<uint32_t>, CipRankError> iterate_cip_ranks(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
    std::span<const uint64_t> invariants, bool seeded, std::optional<CipQueryAtoms> query_atoms) {
  std::vector<uint32_t> ranks;
  BV_TRY(iterate_cip_ranks_into(topology, implicit_hydrogens, invariants, seeded, query_atoms, ranks));
  return ranks;
}

namespace {

// One ranking run over accepted inputs: the partition of the atoms into
// runs of equal rank, refined pass by pass from the neighbours' ranks.
class Refinement {
 public:
  Refinement(const CipRankInputs& inputs, RankScratch& scratch) : inputs_(inputs), s_(scratch) {}

  void run_into(std::vector<uint32_t>& ranks) {
    const size_t n = inputs_.atom_count();
    start_runs();
    s_.touched.assign(n, 0);
    s_.changed_atoms.clear();
    for (size_t pass = 0; s_.runs.tied_runs > 0; ++pass) {
      collect_touched(pass == 0);
      const size_t previous = s_.runs.distinct;
      split_touched_runs();
      if (s_.runs.tied_runs == 0 || pass >= n / 2 || s_.runs.distinct <= previous) break;
    }
    s_.runs.dense_ranks_into(ranks);
  }

 private:
  struct Ranked {
    uint32_t rank;
    uint32_t weight;
  };

  const CipRankInputs& inputs_;
  RankScratch& s_;
  std::array<Ranked, kMaxCipNeighbors + 1> sorted_{};

  // Runs of equal invariant.
  void start_runs() {
    const std::span<const uint32_t> invariants = inputs_.invariants();
    RunPartition& runs = s_.runs;
    runs.reset();
    // Within a run the atoms keep their order, and so do the atoms each pass
    // re-examines: entries are then worked out walking the atoms' rows
    // forward rather than at random across the molecule.
    std::sort(runs.order.begin(), runs.order.end(), [&](size_t a, size_t b) {
      return invariants[a] < invariants[b] || (invariants[a] == invariants[b] && a < b);
    });
    runs.start_from_order([&](size_t a, size_t b) { return invariants[a] == invariants[b]; });
  }

  // The atoms whose entries this pass re-examines, grouped by run. Atoms of
  // a run that is not re-examined stay equal to each other: their
  // neighbours' ranks changed only by a map that keeps their order. Only
  // atoms next to a piece split off a run (all but the largest piece) can
  // leave their run.
  void collect_touched(bool first_pass) {
    RunPartition& runs = s_.runs;
    std::pmr::vector<size_t>& touched_atoms = s_.touched_atoms;
    touched_atoms.clear();
    if (first_pass) {
      // The order holds each run's atoms together: grouped by run already.
      for (size_t atom : runs.order) {
        if (runs.is_tied(atom)) touched_atoms.push_back(atom);
      }
      return;
    }
    for (const uint32_t c : s_.changed_atoms) {
      for (const Slot& slot : inputs_.slots_of(c)) {
        const size_t nb = slot.neighbor;
        if (!s_.touched[nb] && runs.is_tied(nb)) {
          s_.touched[nb] = 1;
          touched_atoms.push_back(nb);
        }
      }
    }
    // By run, then atom, sorted in place as one word each: the run ids are
    // read once per atom rather than once per comparison. Run ids and atoms
    // both number fewer than the atoms, which fit 32 bits.
    static_assert(sizeof(size_t) == sizeof(uint64_t));
    for (size_t& atom : touched_atoms) atom |= static_cast<size_t>(runs.run_of[atom]) << 32;
    std::sort(touched_atoms.begin(), touched_atoms.end());
    for (size_t& key : touched_atoms) key &= 0xffffffffU;
  }

  // Appends the atom's entry for this pass to `values`: per neighbour,
  // highest rank first, its rank + 1 as often as its bond weight, then a
  // zero per hydrogen. Neighbours of equal rank append equal values whatever
  // their order, so the entry does not depend on how ties are sorted. Ranks
  // are read as the pass found them, whichever runs it split already.
  void write_entry(size_t atom, std::pmr::vector<int32_t>& values) {
    std::array<Ranked, kMaxCipNeighbors + 1>& sorted = sorted_;
    const std::span<const Slot> own = inputs_.slots_of(atom);
    const size_t count = own.size();
    const uint32_t hydrogens = inputs_.hydrogens()[atom];
    size_t total = hydrogens;
    for (size_t k = 0; k < count; ++k) {
      const Ranked ranked{s_.runs.rank_at_pass_start(own[k].neighbor), own[k].weight};
      total += ranked.weight;
      size_t j = k;
      for (; j > 0 && sorted[j - 1].rank < ranked.rank; --j) sorted[j] = sorted[j - 1];
      sorted[j] = ranked;
    }
    const size_t first = values.size();
    values.resize(first + total);
    int32_t* out = values.data() + first;
    for (size_t k = 0; k < count; ++k)
      out = std::fill_n(out, sorted[k].weight, static_cast<int32_t>(sorted[k].rank) + 1);
    std::fill_n(out, hydrogens, 0);
  }

  // The touched atoms of each run as [first, last) in `touched_atoms`.
  void group_by_run() {
    const std::pmr::vector<size_t>& touched_atoms = s_.touched_atoms;
    s_.groups.clear();
    for (size_t i = 0; i < touched_atoms.size();) {
      size_t j = i + 1;
      while (j < touched_atoms.size() && s_.runs.run_of[touched_atoms[j]] == s_.runs.run_of[touched_atoms[i]])
        ++j;
      s_.groups.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(j));
      i = j;
    }
  }

  // Re-sorts the touched atoms' runs by their entries, one run after
  // another. A run some of whose atoms are untouched has one of those stand
  // for all of them: they are equal.
  void split_touched_runs() {
    std::pmr::vector<size_t>& touched_atoms = s_.touched_atoms;
    for (size_t a : touched_atoms) s_.touched[a] = 1;
    s_.changed_atoms.clear();
    group_by_run();
    auto write = [&](size_t atom, std::pmr::vector<int32_t>& values) { write_entry(atom, values); };
    for (const auto& [first, last] : s_.groups) {
      const std::span<size_t> members(touched_atoms.data() + first, last - first);
      const size_t run = s_.runs.run_of[members[0]];
      const std::optional<size_t> stand_in =
          s_.runs.size(run) == members.size()
              ? std::nullopt
              : std::optional<size_t>(s_.runs.untouched_member(run, s_.touched));
      const SortedMembers sorted = sort_by_entry(members, stand_in, write, s_.sort_rows);
      s_.runs.split(members, sorted.stand_in, s_.sort_rows.piece_ends, s_.touched, s_.changed_atoms);
    }
    s_.runs.end_pass();
    for (size_t a : touched_atoms) s_.touched[a] = 0;
  }
};

}  // namespace

void rank_cip_inputs_into(const CipRankInputs& inputs, std::vector<uint32_t>& ranks) {
  const size_t n = inputs.atom_count();
  if (n == 0) {
    ranks.clear();
    return;
  }
  // The ranking's rows of a molecule of a few dozen atoms fit in room held
  // here. A larger one lays them out on the heap, where a list that grows
  // gives back the rows it leaves, which the room keeps to its end.
  scratch::RunRoom<kRankRoomBytes> room;
  const bool in_room = n * kRankBytesPerAtom <= kRankRoomBytes;
  RankScratch scratch(in_room ? room.resource() : std::pmr::new_delete_resource(), in_room);
  scratch.lay_out(inputs, ranks);
  Refinement(inputs, scratch).run_into(ranks);
}

std::vector<uint32_t> rank_cip_inputs(const CipRankInputs& inputs) {
  std::vector<uint32_t> ranks;
  rank_cip_inputs_into(inputs, ranks);
  return ranks;
}

namespace {

// Whether the ranks go into one column of the block rather than onto each
// store: a rank past the shared stores costs its atom a row of its own, a
// few hundred bytes, and a large molecule has such ranks on nearly every
// atom, while a column costs a word and a rank per atom. The column holds
// what `set_computed` leaves on an empty store, so only a block whose
// stores are all empty, with a rank for every atom, takes one.
bool ranks_fit_a_column(const model::TopologyBlock& topology, std::span<const uint32_t> ranks) {
  if (ranks.size() != topology.atom_count()) return false;
  // Ranks are dense from zero: fewer atoms than the shared stores have none
  // past them.
  if (ranks.size() <= kSharedRankStores) return false;
  if (std::ranges::none_of(ranks, [](uint32_t rank) { return rank >= kSharedRankStores; })) return false;
  return std::ranges::all_of(topology.atoms(),
                             [](const model::Atom& a) { return a.properties.props.empty(); });
}

}  // namespace

std::expected<void, CipRankPropertyError> store_cip_rank_properties(model::TopologyBlock& topology,
                                                                    std::span<const uint32_t> ranks) {
  const size_t count = std::min(ranks.size(), topology.atom_count());
  if (count == 0) return {};
  if (ranks_fit_a_column(topology, ranks)) {
    std::vector<uint32_t> column(ranks.begin(), ranks.end());
    install_deferred_cip_ranks(topology, std::make_shared<DeferredCipRanks>(std::move(column)));
    return {};
  }
  // Properties take no part in the block's invariants: the rows are edited
  // in place and the block closes without checks.
  model::TopologyFieldRows rows(std::move(topology));
  std::vector<model::Atom>& atoms = rows.atoms();
  std::optional<CipRankPropertyError> failure;
  for (size_t i = 0; i < count && !failure; ++i) {
    model::properties::PropertyStore& props = atoms[i].properties.props;
    const uint32_t rank = ranks[i];
    if (props.empty() && rank < kSharedRankStores) {
      props = rank_only_store(rank);
      continue;
    }
    if (auto set = props.set_computed(kCipRankKey, model::properties::PropertyValue::from_uint(rank)); !set)
      failure = CipRankPropertyError::AtomProperty{model::properties::to_atom_property_error(set.error())};
  }
  // The block is put back whole even when a store refused a key, so the
  // caller keeps it.
  topology = std::move(rows).close_flags();
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

std::expected<std::vector<uint32_t>, CipRankPropertyError> assign_cip_rank_properties(
    model::TopologyBlock& topology, const valence::ValenceCache& valences,
    std::optional<CipQueryAtoms> query_atoms) {
  auto ranks = rank_atoms_by_cip_invariants(topology, valences, query_atoms);
  if (!ranks) return std::unexpected(CipRankPropertyError::CipRank{std::move(ranks).error()});
  if (auto stored = store_cip_rank_properties(topology, *ranks); !stored)
    return std::unexpected(std::move(stored).error());
  return std::move(*ranks);
}

}  // namespace brevantis::stereo::cip_ranks
