#include "canon/canon_refine.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>

#include "canon/canon_bond_holder.hpp"
#include "canon/canon_compare.hpp"
#include "canon/canon_words.hpp"
#include "canon/canon_symmetry.hpp"
#include "canon/class_tracker.hpp"
#include "canon/keyed_sort.hpp"
#include "support/scratch_lease.hpp"

namespace brevantis::canon {
namespace {

constexpr int32_t kNotOnStack = -2;
constexpr int32_t kStackBottom = -1;

// The refiner's per-atom arrays. Each thread keeps one set from one ranking
// to the next, so that ranking many molecules does not allocate them anew;
// a set grown for a very large molecule is released afterwards.
// One atom's place in the first sort: its packed invariants, its records'
// codes, and the atom itself (ties keep atom order).
struct FirstSortKey {
  uint64_t invariants0;
  uint64_t invariants1;
  uint64_t records;
  uint32_t atom;
  auto operator<=>(const FirstSortKey&) const = default;
};

using PlainEntry = KeyedEntry<uint64_t>;

// The records of an atom of a molecule too large for one-word keys: up to
// four (bond type, neighbour class) pairs of 32 bits, greatest first.
struct WideKey {
  uint64_t high;
  uint64_t low;
  auto operator<=>(const WideKey&) const = default;
};
using WideEntry = KeyedEntry<WideKey>;

// Classes are ordered by positions below 2^27 in a wide key's fields, the
// bond type above them.
constexpr uint32_t kWideClassBits = 27;

// From this size on a plain run keeps a `ClassTracker`: below it, sorting a
// whole class costs less than the bookkeeping.
constexpr uint32_t kTrackedAtoms = 2048;
constexpr uint32_t kTrackAfterSorts = 16;

struct RefineArrays {
  std::vector<uint32_t> count;
  std::vector<int32_t> next;
  std::vector<uint8_t> changed;
  std::vector<uint8_t> touched;
  std::vector<uint32_t> touched_list;
  std::vector<uint32_t> scratch;
  std::vector<uint32_t> changed_before;
  std::vector<uint64_t> refreshed_at;
  std::vector<uint8_t> stale;
  std::vector<FirstSortKey> first_keys;
  std::vector<PlainEntry> plain_entries;
  std::vector<PlainEntry> plain_spare;
  std::vector<WideEntry> wide_entries;
  std::vector<WideEntry> wide_spare;
  std::vector<uint64_t> word_keys;
  std::vector<uint32_t> first_class_neighbors;
};

class Refiner {
 public:
  Refiner(CanonGraph& graph, const AtomComparisonSettings& settings, std::vector<uint32_t>& order,
          RefineArrays& arrays)
      : graph_(graph),
        settings_(settings),
        n_(static_cast<uint32_t>(graph.atoms.size())),
        order_(order),
        touched_(arrays.touched),
        touched_list_(arrays.touched_list),
        scratch_(arrays.scratch),
        changed_before_(arrays.changed_before),
        first_keys_(arrays.first_keys),
        plain_entries_(arrays.plain_entries),
        plain_spare_(arrays.plain_spare),
        wide_entries_(arrays.wide_entries),
        wide_spare_(arrays.wide_spare),
        word_keys_(arrays.word_keys),
        first_class_neighbors_(arrays.first_class_neighbors) {
    plain_entries_.resize(n_);
    arrays.count.assign(n_, 0);
    // Filled by `activate`, which every run starts with.
    arrays.next.resize(n_);
    arrays.changed.resize(n_);
    count_ = arrays.count.data();
    next_ = arrays.next.data();
    changed_ = arrays.changed.data();
    atoms_ = graph_.atoms.data();
    // Only a molecule of more than 64 atoms keeps its touched positions as
    // flags (a smaller one as bits); the merge sort's buffers are sized at
    // its first use, as plain runs rarely need it.
    if (n_ > 64) touched_.assign(n_, 0);
    touched_list_.clear();
    arrays.refreshed_at.assign(n_, 0);
    arrays.stale.assign(n_, 1);
    graph_.refreshed_at = arrays.refreshed_at;
    graph_.stale = arrays.stale;
  }
  Refiner(const Refiner&) = delete;
  Refiner& operator=(const Refiner&) = delete;
  ~Refiner() {
    graph_.refreshed_at = {};
    graph_.stale = {};
  }

  // The packed invariants and the first sort's words in one pass over the
  // atoms, for a run that `pack_invariants` would mark as reading the keys
  // alone and whose every atom's key fits one word (see
  // `sort_all_by_one_word`). Below 2048 atoms every later sort by
  // invariants goes by record words, so the words serve the whole run.
  // False, with nothing marked packed, when anything does not fit.
  bool pack_first_words() {
    const AtomComparisonSettings& s = settings_;
    const bool built = graph_.first_words_ready;
    graph_.first_words_ready = false;  // sorted in place below
    if (n_ == 0 || n_ >= 2048 || !first_words_allowed(s) || graph_.holder_symbols) return false;
    if (built && graph_.first_words_flags == first_word_flags(s) && graph_.first_words.size() == n_) {
      // Built with the records. The invariants are left unpacked: every
      // later sort of this run by invariants goes by record words, so
      // nothing would read them.
      words_ = graph_.first_words.data();
      words_ready_ = true;
      return true;
    }
    word_keys_.resize(n_);
    words_ = word_keys_.data();
    CanonAtom* const atoms = atoms_;
    const uint8_t* const codes = graph_.slot_codes.data();
    uint64_t* const words = word_keys_.data();
    // The settings as locals: the stores below could alias them otherwise.
    const bool chirality = s.chirality;
    const bool atom_maps = s.atom_maps;
    const bool maps_on_dummies = s.atom_maps_on_dummies;
    const bool isotopes = s.isotopes;
    const bool chiral_presence = s.chiral_presence;
    for (uint32_t x = 0; x < n_; ++x) {
      CanonAtom& a = atoms[x];
      const bool tagged = a.chiral_tag != model::ChiralTag::Unspecified;
      if (!a.in_play || a.symbol || a.stereo_holders || a.degree > 4 ||
          (chirality && (tagged || a.stereo_group != 0))) {
        return false;
      }
      const bool mapped = atom_maps || (maps_on_dummies && a.atomic_number == 0);
      const uint64_t isotope = isotopes ? a.isotope : 0;
      if ((mapped && a.atom_map != 0) || a.atomic_number >= 128 || isotope >= 512 ||
          a.total_hydrogens >= 16) {
        return false;
      }
      const uint64_t element = a.atomic_number;
      const uint64_t hydrogens = a.total_hydrogens;
      const uint64_t charge = static_cast<uint8_t>(a.formal_charge);
      const uint64_t chiral = chiral_presence && tagged ? 1 : 0;
      a.invariant_key[0] = a.degree;
      a.invariant_key[1] = (element << 56) | (isotope << 40) | (hydrogens << 16) | (charge << 8) | chiral;
      // The records' bond types, greatest first (their order as sorted
      // with every neighbour in class 0).
      const uint8_t* const own = codes + a.run_start;
      const uint64_t records = pack_descending<5>(a.degree, [&](uint32_t k) -> uint32_t { return own[k]; });
      words[x] = first_word_counts(a.degree, hydrogens, records) |
                 first_word_labels(element, isotope, charge, chiral) | x;
    }
    graph_.packed_invariants = true;
    graph_.packed_keys_only = true;
    words_ready_ = true;
    return true;
  }

  std::expected<void, CanonicalRankError> run(bool break_ties, bool special_chirality) {
    order_.resize(n_);
    {
      CanonAtom* const atoms = atoms_;
      uint32_t* const order = order_.data();
      const uint32_t n = n_;
      for (uint32_t a = 0; a < n; ++a) {
        atoms[a].index = 0;
        order[a] = a;
      }
    }
    classes_changed();
    if (n_ == 0) return {};
    count_[0] = n_;
    first_by_keys_ = words_ready_ || first_sort_reads_keys_only();
    plain_ = first_by_keys_;
    tracking_allowed_ = plain_ && n_ >= kTrackedAtoms && n_ < (uint32_t{1} << kWideClassBits) &&
                        std::all_of(atoms_, atoms_ + n_, [](const CanonAtom& a) { return a.degree <= 4; });
    activate();
    if (auto r = refine(ComparisonMode::AtomInvariants); !r) return r;
    // With neither chiral tags nor stereo records (what `plain_` implies when
    // chirality is read) the chirality pass compares the records alone, and
    // after refinement those are alike within every class: it would split
    // nothing.
    if (!plain_ && ties_remain() && special_chirality && settings_.chirality) {
      ensure_bond_holders(graph_);
      activate();
      if (auto r = refine(ComparisonMode::SpecialChirality); !r) return r;
    }
    if (needs_symmetry_pass()) {
      build_symmetry_lists(graph_, tied_atoms());
      ensure_bond_holders(graph_);
      activate();
      if (auto r = refine(ComparisonMode::SpecialSymmetry); !r) return r;
    }
    if (break_ties) {
      if (auto r = break_all_ties(); !r) return r;
    }
    drop_tracker();
    return {};
  }

 private:
  int32_t& index(uint32_t atom) { return atoms_[atom].index; }

  // The start of the atom's class. While the tracker runs it holds the
  // starts: the members of the part a split leaves largest keep their old
  // `index` until it stops, so that a class shedding a few atoms at its
  // front costs in proportion to those atoms.
  [[gnu::always_inline]] int32_t class_start(uint32_t atom) const {
    return tracking_ ? static_cast<int32_t>(tracker_->start(tracker_->id(atom))) : atoms_[atom].index;
  }

  void push(uint32_t atom) {
    next_[atom] = top_;
    top_ = static_cast<int32_t>(atom);
  }

  // Every change of a class, and every change of comparison mode, goes
  // through here so that neighbour records are refreshed when next compared.
  void classes_changed() { ++graph_.class_epoch; }

  // After the atom's class changed: its neighbours need sorting and their
  // records refreshing, and their classes are marked for re-sorting.
  // `Small` is whether the molecule has at most 64 atoms.
  template <bool Small>
  void mark_neighbors(uint32_t atom) {
    const CanonAtom* atoms = atoms_;
    uint8_t* changed = changed_;
    uint8_t* stale = graph_.stale.data();
    const uint32_t* neighbors = graph_.neighbor_buffer.data() + atoms[atom].run_start;
    const uint32_t degree = atoms[atom].degree;
    uint64_t bits = 0;
    for (uint32_t k = 0; k < degree; ++k) {
      const uint32_t nb = neighbors[k];
      changed[nb] = 1;
      stale[nb] = 1;
      const auto pos = static_cast<uint32_t>(atoms[nb].index);
      if (pos >= n_) continue;  // a negative class too
      if constexpr (Small) {
        bits |= uint64_t{1} << pos;
      } else if (!touched_[pos]) {
        touched_[pos] = 1;
        touched_list_.push_back(pos);
      }
    }
    if constexpr (Small) touched_bits_ |= bits;
  }

  void mark_neighbors(uint32_t atom) {
    if (n_ <= 64) {
      mark_neighbors<true>(atom);
    } else {
      mark_neighbors<false>(atom);
    }
  }

  void activate() {
    drop_tracker();
    std::fill(next_, next_ + n_, kNotOnStack);
    top_ = kStackBottom;
    for (uint32_t pos = 0; pos < n_;) {
      const uint32_t a = order_[pos];
      if (count_[a] > 1) {
        push(a);
        pos += count_[a];
      } else {
        ++pos;
      }
    }
    std::fill(changed_, changed_ + n_, 1);
  }

  bool ties_remain() const {
    return std::any_of(order_.begin(), order_.end(), [&](uint32_t a) { return count_[a] == 0; });
  }

  // Flags the atoms whose class holds others: a pass compares no other atom.
  std::span<const uint8_t> tied_atoms() {
    tied_.assign(n_, 0);
    for (uint32_t pos = 0; pos < n_;) {
      const uint32_t len = std::max<uint32_t>(count_[order_[pos]], 1);
      if (len > 1) {
        for (uint32_t k = pos; k < pos + len; ++k) tied_[order_[k]] = 1;
      }
      pos += len;
    }
    return tied_;
  }

  bool needs_symmetry_pass() const {
    // Without an atom in two rings no ring atom is branching.
    if (!graph_.multi_ring_atoms || !ties_remain()) return false;
    uint32_t ring_atoms = 0;
    uint64_t symmetric = 0;
    bool branching = false;
    for (uint32_t a = 0; a < n_; ++a) {
      const CanonAtom& atom = atoms_[a];
      if (atom.ring_count == 0) continue;
      ++ring_atoms;
      if (count_[a] >= 3) symmetric += count_[a];
      if (atom.ring_count >= 2 && count_[a] >= 2) branching = true;
    }
    if (ring_atoms == 0 || !branching) return false;
    return static_cast<float>(symmetric) / static_cast<float>(ring_atoms) > 0.5f;
  }

  // A molecule of up to 64 atoms keeps its touched positions as bits, which
  // come out in ascending order.
  [[gnu::always_inline]] void push_touched_bits() {
    const uint32_t* const order = order_.data();
    const uint32_t* const count = count_;
    int32_t* const next = next_;
    int32_t top = top_;
    for (uint64_t bits = touched_bits_; bits != 0; bits &= bits - 1) {
      const uint32_t q = order[static_cast<uint32_t>(std::countr_zero(bits))];
      if (count[q] > 1 && next[q] == kNotOnStack) {
        next[q] = top;
        top = static_cast<int32_t>(q);
      }
    }
    top_ = top;
    touched_bits_ = 0;
  }

  // Pushes the touched classes in ascending position order; the list keeps
  // this linear in the touched positions rather than in the atom count.
  void push_touched() {
    if (n_ <= 64) {
      push_touched_bits();
      return;
    }
    if (touched_list_.size() <= 16) {
      for (size_t i = 1; i < touched_list_.size(); ++i) {
        const uint32_t v = touched_list_[i];
        size_t j = i;
        for (; j > 0 && touched_list_[j - 1] > v; --j) touched_list_[j] = touched_list_[j - 1];
        touched_list_[j] = v;
      }
    } else {
      std::sort(touched_list_.begin(), touched_list_.end());
    }
    for (uint32_t pos : touched_list_) {
      const uint32_t q = order_[pos];
      if (count_[q] > 1 && next_[q] == kNotOnStack) push(q);
      touched_[pos] = 0;
    }
    touched_list_.clear();
  }

  std::expected<void, CanonicalRankError> refine(ComparisonMode mode) {
    classes_changed();
    while (top_ != kStackBottom) {
      const auto p = static_cast<uint32_t>(top_);
      top_ = next_[p];
      next_[p] = kNotOnStack;
      const auto offset = static_cast<uint32_t>(class_start(p));
      const uint32_t len = count_[p];
      uint32_t* members = order_.data() + offset;
      bool whole = false;
      if (first_by_keys_) {
        first_by_keys_ = false;
        whole = true;
        sort_all_by_keys(members);
      } else if (mode == ComparisonMode::AtomInvariants && tracking_allowed_ && tracked_from_here(len)) {
        sort_tracked_class(offset, len);
        continue;
      } else if (mode == ComparisonMode::AtomInvariants && plain_ && sort_plain_class(members, len)) {
        // sorted by record keys
      } else if (auto r = hanoi_sort(members, len, mode); !r) {
        return r;
      }
      // Plain pointers: the byte stores would have the members reloaded.
      uint8_t* const changed = changed_;
      const uint32_t* const count = count_;
      CanonAtom* const atoms = atoms_;
      const uint32_t first = count[members[0]];
      for (uint32_t k = 0; k < first; ++k) changed[members[k]] = 0;
      int32_t start = static_cast<int32_t>(offset);
      for (uint32_t k = first; k < len; ++k) {
        const uint32_t a = members[k];
        changed[a] = 0;
        if (count[a] != 0) start = static_cast<int32_t>(offset + k);
        atoms[a].index = start;
      }
      // One class change per atom that moved, as the epoch counts them.
      if (first < len) graph_.class_epoch += len - first;
      if (whole) {
        mark_after_first_sort();
        continue;
      }
      if (n_ <= 64) {
        // `mark_neighbors<true>` for each moved atom, its loads hoisted.
        const uint32_t* const neighbor_buffer = graph_.neighbor_buffer.data();
        uint8_t* const stale = graph_.stale.data();
        const uint32_t n = n_;
        uint64_t bits = 0;
        for (uint32_t k = first; k < len; ++k) {
          const CanonAtom& moved = atoms[members[k]];
          const uint32_t* const neighbors = neighbor_buffer + moved.run_start;
          const uint32_t degree = moved.degree;
          for (uint32_t j = 0; j < degree; ++j) {
            const uint32_t nb = neighbors[j];
            changed[nb] = 1;
            stale[nb] = 1;
            const auto pos = static_cast<uint32_t>(atoms[nb].index);
            if (pos < n) bits |= uint64_t{1} << pos;  // a negative class is skipped too
          }
        }
        touched_bits_ |= bits;
        push_touched_bits();
        continue;
      }
      for (uint32_t k = first; k < len; ++k) mark_neighbors<false>(members[k]);
      push_touched();
    }
    return {};
  }

  // What marking the neighbours of every moved atom and pushing the touched
  // classes gives after the first sort, in one pass over the order: an atom
  // is marked when a neighbour left class 0, and the classes come up in
  // ascending position by themselves. An atom has a neighbour that moved
  // when not all its neighbours are in the first class, which is small: its
  // atoms count their neighbours in.
  void mark_after_first_sort() {
    const uint32_t first_len = count_[order_[0]];
    first_class_neighbors_.assign(n_, 0);
    uint32_t* const in_first = first_class_neighbors_.data();
    for (uint32_t pos = 0; pos < first_len; ++pos) {
      for (uint32_t nb : graph_.neighbors(order_[pos])) ++in_first[nb];
    }
    // Plain pointers: the byte stores would have the vectors reloaded.
    const CanonAtom* const atoms = atoms_;
    const uint32_t* const order = order_.data();
    const uint32_t* const count = count_;
    uint8_t* const changed = changed_;
    uint8_t* const stale = graph_.stale.data();
    uint32_t last_class = n_;
    for (uint32_t pos = 0; pos < n_; ++pos) {
      const uint32_t x = order[pos];
      if (atoms[x].degree == in_first[x]) continue;
      changed[x] = 1;
      stale[x] = 1;
      const auto cls = static_cast<uint32_t>(atoms[x].index);
      if (cls == last_class) continue;
      last_class = cls;
      const uint32_t q = order[cls];
      if (count[q] > 1 && next_[q] == kNotOnStack) push(q);
    }
  }

  // Whether the first sort, of all atoms in one class with every class 0,
  // compares nothing but the packed invariants and the records' order keys
  // (no stereo records, no chirality read). That comparison is a fixed
  // total preorder, so the merge sort's result is the stable sort by it.
  bool first_sort_reads_keys_only() const { return graph_.packed_invariants && graph_.packed_keys_only; }

  // The order of atoms `x` and `y` in that first sort; the records are as
  // built, each holding class 0.
  std::strong_ordering key_order(uint32_t x, uint32_t y) const {
    const CanonAtom& a = atoms_[x];
    const CanonAtom& b = atoms_[y];
    if (auto c = a.invariant_key[0] <=> b.invariant_key[0]; c != 0) return c;
    if (auto c = a.invariant_key[1] <=> b.invariant_key[1]; c != 0) return c;
    const BondHolder* hx = graph_.holder_buffer.data() + a.run_start;
    const BondHolder* hy = graph_.holder_buffer.data() + b.run_start;
    for (uint32_t k = 0; k < a.degree; ++k) {  // equal degrees: part of the key
      if (auto c = hx[k].order_key <=> hy[k].order_key; c != 0) return c;
    }
    return std::strong_ordering::equal;
  }

  // The first sort as the stable sort by keys (the members start in atom
  // order, so ties fall back to it), with the class counts it leaves.
  void sort_all_by_keys(uint32_t* members) {
    if (words_ready_) {
      sort_by_words(members);
      return;
    }
    if (sort_all_by_one_word(members)) return;
    // Up to four records fit one word, their (type, stereo) codes (class 0)
    // in order: equal degrees make the word order the record order.
    bool fits = true;
    first_keys_.resize(n_);
    for (uint32_t k = 0; k < n_ && fits; ++k) {
      const uint32_t x = members[k];
      const CanonAtom& a = atoms_[x];
      fits = a.degree <= 4;
      uint64_t records = 0;
      const BondHolder* h = graph_.holder_buffer.data() + a.run_start;
      for (uint32_t r = 0; r < a.degree && fits; ++r) records |= (h[r].order_key >> 32) << (48 - 16 * r);
      first_keys_[k] = {a.invariant_key[0], a.invariant_key[1], records, x};
    }
    if (fits) {
      std::sort(first_keys_.begin(), first_keys_.end());
      for (uint32_t k = 0; k < n_; ++k) members[k] = first_keys_[k].atom;
    } else {
      std::sort(members, members + n_, [&](uint32_t x, uint32_t y) {
        const std::strong_ordering c = key_order(x, y);
        return c != 0 ? c < 0 : x < y;
      });
    }
    uint32_t head = members[0];
    count_[head] = 1;
    for (uint32_t k = 1; k < n_; ++k) {
      const uint32_t a = members[k];
      if (key_order(head, a) != 0) {
        head = a;
        count_[a] = 1;
      } else {
        count_[a] = 0;
        ++count_[head];
      }
    }
  }

  // The first sort with each atom's whole key in one word, when every field
  // fits its bits: degree, element, isotope, hydrogens, charge and chiral
  // presence in the order the packed invariants hold them, the records' bond
  // types, and last the atom for the ties. False when something does not
  // fit (an atom map, a large isotope, more than four bonds, ...).
  bool sort_all_by_one_word(uint32_t* members) {
    if (n_ > 4096) return false;
    word_keys_.resize(n_);
    for (uint32_t k = 0; k < n_; ++k) {
      const uint32_t x = members[k];
      const CanonAtom& a = atoms_[x];
      const uint64_t inv0 = a.invariant_key[0];
      const uint64_t inv1 = a.invariant_key[1];
      const uint64_t degree = inv0;  // with no atom map above it
      // Bits of an element from 128, an isotope from 512, 16 hydrogens or
      // more, and chiral presence codes other than 0 and 1.
      constexpr uint64_t kTooLarge =
          (uint64_t{1} << 63) | (uint64_t{0x7F} << 49) | (uint64_t{0xFFFFF} << 20) | (uint64_t{0x7F} << 1);
      if (degree > 4 || (inv1 & kTooLarge) != 0) return false;
      const uint64_t element = inv1 >> 56;
      const uint64_t isotope = (inv1 >> 40) & 0x1FF;
      const uint64_t hydrogens = (inv1 >> 16) & 0xF;
      const uint64_t charge = (inv1 >> 8) & 0xFF;
      const uint64_t chiral = inv1 & 1;
      // Records without stereo codes (no atom has any in a plain run): the
      // bond types alone, class 0 in all.
      uint64_t records = 0;
      const BondHolder* h = graph_.holder_buffer.data() + a.run_start;
      for (uint32_t r = 0; r < degree; ++r) records |= (h[r].order_key >> 40) << (15 - 5 * r);
      word_keys_[k] = first_word_counts(degree, hydrogens, records) |
                      first_word_labels(element, isotope, charge, chiral) | x;
    }
    words_ = word_keys_.data();
    sort_by_words(members);
    return true;
  }

  // The first sort of the words in `words_`, one per atom, with the
  // class counts it leaves.
  void sort_by_words(uint32_t* members) {
    uint64_t* const words = words_;
    std::sort(words, words + n_);
    uint32_t head = 0;
    for (uint32_t k = 0; k < n_; ++k) {
      members[k] = static_cast<uint32_t>(words[k] & 0xFFF);
      if (k > 0 && (words[k] >> 12) == (words[head] >> 12)) {
        count_[members[k]] = 0;
      } else {
        if (k > 0) count_[members[head]] = k - head;
        head = k;
      }
    }
    count_[members[head]] = n_ - head;
  }

  // The atom's records under the current classes, greatest first, the first
  // in the top bits: comparing two such words compares the records of two
  // atoms of equal degree (up to four) one by one. A record is 16 bits that
  // order as its order key does when it has no stereo code: bond type above
  // the neighbour's class (fewer than 2048 atoms).
  [[gnu::always_inline]] uint64_t plain_records_key(uint32_t atom) const {
    const CanonAtom& a = atoms_[atom];
    const uint32_t* const neighbors = graph_.neighbor_buffer.data() + a.run_start;
    const uint8_t* const codes = graph_.slot_codes.data() + a.run_start;
    const CanonAtom* const atoms = atoms_;
    return pack_descending<16>(a.degree, [&](uint32_t k) -> uint32_t {
      return (uint32_t{codes[k]} << 11) | static_cast<uint32_t>(atoms[neighbors[k]].index);
    });
  }

  // The same records in a wide key, for a molecule of 2048 atoms or more:
  // each record 32 bits, bond type above the neighbour's class.
  [[gnu::always_inline]] WideKey wide_records_key(uint32_t atom) const {
    const CanonAtom& a = atoms_[atom];
    const uint32_t* const neighbors = graph_.neighbor_buffer.data() + a.run_start;
    const uint8_t* const codes = graph_.slot_codes.data() + a.run_start;
    const CanonAtom* const atoms = atoms_;
    uint32_t r[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < a.degree; ++k) {
      const int32_t neighbor_class = tracking_ ? class_start(neighbors[k]) : atoms[neighbors[k]].index;
      r[k] = (uint32_t{codes[k]} << kWideClassBits) | static_cast<uint32_t>(neighbor_class);
    }
    const auto order = [](uint32_t& x, uint32_t& y) {
      const uint32_t hi = std::max(x, y);
      y = std::min(x, y);
      x = hi;
    };
    // The unused fields hold zeros, which sort last.
    order(r[0], r[1]);
    if (a.degree > 2) {
      order(r[2], r[3]);
      order(r[0], r[2]);
      order(r[1], r[3]);
      order(r[1], r[2]);
    }
    return {(uint64_t{r[0]} << 32) | r[1], (uint64_t{r[2]} << 32) | r[3]};
  }

  // A class of a plain run sorted by its members' records. Within a class
  // the packed invariants are alike, and members unchanged since the class
  // was last sorted have alike records (no neighbour of theirs moved), so
  // the merge sort's result is the stable sort by the records. Declines
  // (false) when the records do not fit the keys.
  [[gnu::always_inline]] bool sort_plain_class(uint32_t* members, uint32_t len) {
    if (atoms_[members[0]].degree > 4) return false;
    if (n_ < 2048) {
      return sort_class_by_key<&Refiner::plain_records_key>(members, len, plain_entries_, plain_spare_);
    }
    return sort_wide_plain_class(members, len);
  }

  // Out of line: most molecules are small.
  [[gnu::noinline]] bool sort_wide_plain_class(uint32_t* members, uint32_t len) {
    if (n_ >= (uint32_t{1} << kWideClassBits)) return false;
    if (wide_entries_.size() < n_) wide_entries_.resize(n_);
    return sort_class_by_key<&Refiner::wide_records_key>(members, len, wide_entries_, wide_spare_);
  }

  // The sort of `sort_plain_class` with the keys `MakeKey` builds.
  template <auto MakeKey, class Entry>
  [[gnu::always_inline]] bool sort_class_by_key(uint32_t* members, uint32_t len, std::vector<Entry>& entry_buffer,
                         std::vector<Entry>& spare) {
    uint32_t changed = 0;
    for (uint32_t k = 0; k < len; ++k) changed += changed_[members[k]];
    if (changed == 0) {
      // One class as it stands (what the merge sort makes of it too).
      count_[members[0]] = len;
      for (uint32_t k = 1; k < len; ++k) count_[members[k]] = 0;
      return true;
    }
    if (len == 2) {
      const auto k0 = (this->*MakeKey)(members[0]);
      const auto k1 = (this->*MakeKey)(members[1]);
      if (k0 == k1) {
        count_[members[0]] = 2;
        count_[members[1]] = 0;
        return true;
      }
      if (k1 < k0) std::swap(members[0], members[1]);
      count_[members[0]] = 1;
      count_[members[1]] = 1;
      return true;
    }
    // The unchanged members share one key: work it out once.
    Entry* entries = entry_buffer.data();
    decltype((this->*MakeKey)(0)) unchanged_key{};
    bool unchanged_seen = false;
    for (uint32_t k = 0; k < len; ++k) {
      const uint32_t m = members[k];
      if (changed_[m]) {
        entries[k] = {(this->*MakeKey)(m), k, m};
      } else {
        if (!unchanged_seen) unchanged_key = (this->*MakeKey)(m);
        unchanged_seen = true;
        entries[k] = {unchanged_key, k, m};
      }
    }
    stable_sort_entries(entries, len, spare);
    uint32_t head = 0;
    for (uint32_t k = 0; k < len; ++k) {
      members[k] = entries[k].atom;
      if (k > 0 && entries[k].key == entries[head].key) {
        count_[members[k]] = 0;
      } else {
        if (k > 0) count_[members[head]] = k - head;
        head = k;
      }
    }
    count_[members[head]] = len - head;
    return true;
  }

  // The sort keeps the first comparison error aside and unwinds, so that its
  // recursion passes plain values.
  std::strong_ordering compare(uint32_t a, uint32_t b, ComparisonMode mode) {
    if (!changed_[a] && !changed_[b]) return std::strong_ordering::equal;
    if (mode == ComparisonMode::AtomInvariants && graph_.packed_invariants) {
      return compare_packed_invariants(graph_, a, b, settings_);
    }
    auto c = compare_canon_atoms(graph_, a, b, mode, settings_);
    if (c) return *c;
    sort_error_.emplace(std::move(c).error());
    return std::strong_ordering::equal;
  }

  std::expected<void, CanonicalRankError> hanoi_sort(uint32_t* run, uint32_t len, ComparisonMode mode) {
    ensure_bond_holders(graph_);
    if (scratch_.size() < n_) scratch_.resize(n_);
    if (changed_before_.size() < n_ + 1) changed_before_.resize(n_ + 1);
    if (scratch_.size() < len) return std::unexpected(CanonicalRankError::HanoiScratchTooSmall{});
    // Changed members before each position, taken before anything moves: a
    // stretch without any is one class already, whatever its length.
    changed_before_[0] = 0;
    for (uint32_t k = 0; k < len; ++k) changed_before_[k + 1] = changed_before_[k] + changed_[run[k]];
    const bool in_scratch = hanoi(run, scratch_.data(), 0, len, mode);
    if (sort_error_) {
      CanonicalRankError e = std::move(*sort_error_);
      sort_error_.reset();
      return std::unexpected(std::move(e));
    }
    if (in_scratch) std::copy(scratch_.data(), scratch_.data() + len, run);
    return {};
  }

  // Sorts `base[0..len)` into sub-classes; returns whether the result ended
  // in `temp`. Recursion depth is logarithmic in the run length.
  bool hanoi(uint32_t* base, uint32_t* temp, uint32_t first, uint32_t len, ComparisonMode mode) {
    if (len == 1) {
      count_[base[0]] = 1;
      return false;
    }
    // Unchanged members all compare equal, so sorting them would keep their
    // order and make them one class: do that directly. This keeps a long run
    // with a few changed members (tie breaking around a large ring) from
    // costing a full sort each time.
    if (changed_before_[first + len] == changed_before_[first]) {
      count_[base[0]] = len;
      for (uint32_t k = 1; k < len; ++k) count_[base[k]] = 0;
      return false;
    }
    if (len == 2) {
      const uint32_t a = base[0];
      const uint32_t b = base[1];
      const std::strong_ordering c = compare(a, b, mode);
      if (sort_error_) return false;
      if (c == 0) {
        count_[a] = 2;
        count_[b] = 0;
      } else {
        count_[a] = 1;
        count_[b] = 1;
        if (c > 0) std::swap(base[0], base[1]);
      }
      return false;
    }
    const uint32_t n1 = len / 2;
    const uint32_t n2 = len - n1;
    const bool s1 = hanoi(base, temp, first, n1, mode);
    if (sort_error_) return false;
    const bool s2 = hanoi(base + n1, temp + n1, first + n1, n2, mode);
    if (sort_error_) return false;
    uint32_t* left = s1 ? temp : base;
    uint32_t* right = s2 ? temp + n1 : base + n1;
    uint32_t* out = s1 ? base : temp;
    const bool result_in_temp = !s1;
    uint32_t l = 0;
    uint32_t r = 0;
    while (l < n1 && r < n2) {
      const uint32_t la = left[l];
      const uint32_t ra = right[r];
      const std::strong_ordering c = compare(la, ra, mode);
      if (sort_error_) return false;
      if (c == 0) {
        const uint32_t lc = count_[la];
        const uint32_t rc = count_[ra];
        count_[la] = lc + rc;
        count_[ra] = 0;
        for (uint32_t k = 0; k < lc; ++k) *out++ = left[l++];
        for (uint32_t k = 0; k < rc; ++k) *out++ = right[r++];
      } else if (c < 0) {
        const uint32_t lc = count_[la];
        for (uint32_t k = 0; k < lc; ++k) *out++ = left[l++];
      } else {
        const uint32_t rc = count_[ra];
        for (uint32_t k = 0; k < rc; ++k) *out++ = right[r++];
      }
    }
    while (l < n1) *out++ = left[l++];
    while (r < n2) *out++ = right[r++];
    return result_in_temp;
  }

  // The tracker starts from the partition as refined so far, its changed
  // atoms pending; while it runs, `changed_` stays clear but for the
  // members of the class being sorted, and nothing marks records stale.
  void start_tracking() {
    if (!tracker_) tracker_ = std::make_unique<ClassTracker>();
    tracker_->reset(graph_, order_, count_, changed_);
    std::fill(changed_, changed_ + n_, 0);
    tracking_ = true;
  }

  // The classes the tracker kept become the atoms' `index` again.
  void drop_tracker() {
    if (!tracking_) return;
    for (uint32_t a = 0; a < n_; ++a) atoms_[a].index = class_start(a);
    tracking_ = false;
    std::fill(graph_.stale.begin(), graph_.stale.end(), 1);
  }

  // Most molecules are refined after sorting each atom a few times; the
  // tracker's bookkeeping pays only where classes are sorted over and over
  // (a long chain, refined one layer a step), so it starts once the sorted
  // members add up to a few times the atom count. It can start at any step:
  // the changed flags say what is pending.
  bool tracked_from_here(uint32_t len) {
    if (tracking_ || sorted_members_ >= uint64_t{kTrackAfterSorts} * n_) return true;
    sorted_members_ += len;
    return false;
  }

  bool touch(uint32_t pos) {
    if (touched_[pos]) return false;
    touched_[pos] = 1;
    touched_list_.push_back(pos);
    return true;
  }

  // Sorts the class at `offset` as `sort_plain_class` would, from its
  // pending members: the others share one key. A class with few pending
  // members keeps the rest in place and moves those whose key differs.
  void sort_tracked_class(uint32_t offset, uint32_t len) {
    if (!tracking_) start_tracking();
    uint32_t* const members = order_.data() + offset;
    const uint32_t class_id = tracker_->id(members[0]);
    tracker_->take_pending(class_id, pending_members_);
    if (pending_members_.empty()) return;
    for (uint32_t x : pending_members_) changed_[x] = 1;
    parts_.clear();
    uint32_t moved_from = 0;
    if (pending_members_.size() * 4 > len) {
      sort_wide_plain_class(members, len);
      for (uint32_t k = 0; k < len; ++k) changed_[members[k]] = 0;
      for (uint32_t k = 0; k < len; ++k) {
        if (count_[members[k]] != 0) parts_.push_back({k, count_[members[k]]});
      }
    } else if (!move_differing_members(members, len, offset, moved_from)) {
      return;
    }
    for (uint32_t k = moved_from; k < len; ++k) tracker_->set_where(members[k], offset + k);
    const uint32_t first = parts_[0].length;
    // The largest part's members read their start from the tracker; the
    // first part's may hold a start from before an earlier split.
    const size_t largest = ClassTracker::largest_part(parts_);
    for (size_t i = 0; i < parts_.size(); ++i) {
      if (i == largest) continue;
      const auto start = static_cast<int32_t>(offset + parts_[i].start);
      for (uint32_t k = parts_[i].start; k < parts_[i].start + parts_[i].length; ++k) atoms_[members[k]].index = start;
    }
    if (first < len) graph_.class_epoch += len - first;
    if (parts_.size() == 1) return;
    tracker_->split(graph_, class_id, offset, members, parts_, [this](uint32_t pos) { return touch(pos); });
    push_touched();
  }

  // The few pending members whose key differs from the others' leave the
  // class: those below it to the front and those above to the back, each
  // side sorted by key with ties in position order, the rest keeping their
  // order between them. Fills `parts_` and the first position whose atom
  // may have changed; false when nothing differs.
  bool move_differing_members(uint32_t* members, uint32_t len, uint32_t offset, uint32_t& moved_from) {
    uint32_t representative = 0;
    while (changed_[members[representative]]) ++representative;
    const WideKey common = wide_records_key(members[representative]);
    below_.clear();
    above_.clear();
    for (uint32_t x : pending_members_) {
      changed_[x] = 0;
      const WideKey key = wide_records_key(x);
      const uint32_t pos = tracker_->where(x) - offset;
      if (key < common) {
        below_.push_back({key, pos, x});
      } else if (common < key) {
        above_.push_back({key, pos, x});
      }
    }
    if (below_.empty() && above_.empty()) return false;
    const auto before = [](const WideEntry& x, const WideEntry& y) {
      return x.key != y.key ? x.key < y.key : x.position < y.position;
    };
    std::sort(below_.begin(), below_.end(), before);
    std::sort(above_.begin(), above_.end(), before);
    leaving_.clear();
    for (const WideEntry& e : below_) leaving_.push_back(e.position);
    for (const WideEntry& e : above_) leaving_.push_back(e.position);
    std::sort(leaving_.begin(), leaving_.end());
    if (scratch_.size() < len) scratch_.resize(len);
    uint32_t* const out = scratch_.data();
    uint32_t w = 0;
    const auto add_sorted = [&](const std::vector<WideEntry>& side) {
      for (size_t i = 0; i < side.size(); ++i) {
        const bool head = i == 0 || side[i].key != side[i - 1].key;
        if (head) parts_.push_back({w, 0});
        ++parts_.back().length;
        count_[side[i].atom] = 0;
        out[w++] = side[i].atom;
      }
    };
    add_sorted(below_);
    const uint32_t common_start = w;
    uint32_t from = 0;
    for (uint32_t pos : leaving_) {
      std::copy(members + from, members + pos, out + w);
      w += pos - from;
      from = pos + 1;
    }
    std::copy(members + from, members + len, out + w);
    w += len - from;
    parts_.push_back({common_start, w - common_start});
    add_sorted(above_);
    for (const Part& part : parts_) count_[out[part.start]] = part.length;
    std::copy(out, out + len, members);
    moved_from = below_.empty() ? leaving_.front() : 0;
    return true;
  }

  // The last member has left the tied class of `p`. After a complete
  // refinement nothing pending in that class can differ: it is dropped.
  void split_off_tied(uint32_t p) {
    const uint32_t class_id = tracker_->id(p);
    tracker_->take_pending(class_id, pending_members_);
    const auto offset = static_cast<uint32_t>(class_start(p));
    const Part parts[] = {{0, count_[p]}, {count_[p], 1}};
    tracker_->split(graph_, class_id, offset, order_.data() + offset, parts,
                    [this](uint32_t pos) { return touch(pos); });
    push_touched();
  }

  std::expected<void, CanonicalRankError> break_all_ties() {
    for (uint32_t f = 0; f < n_;) {
      {
        // Past the classes of one atom in a tight loop.
        const uint32_t* const order = order_.data();
        const uint32_t* const count = count_;
        const uint32_t n = n_;
        while (f < n && count[order[f]] < 2) ++f;
        if (f == n) break;
      }
      const uint32_t p = order_[f];
      const int32_t old = class_start(p);
      while (count_[p] > 1) {
        const uint32_t pos = static_cast<uint32_t>(class_start(p)) + count_[p] - 1;
        const uint32_t q = order_[pos];
        index(q) = static_cast<int32_t>(pos);
        classes_changed();
        count_[p] -= 1;
        count_[q] = 1;
        if (tracking_) {
          split_off_tied(p);
          if (atoms_[q].degree == 0) continue;
        } else {
          if (atoms_[q].degree == 0) continue;
          mark_neighbors(q);
          push_touched();
        }
        if (auto r = refine(ComparisonMode::AtomInvariants); !r) return r;
      }
      if (class_start(p) == old) {
        ++f;
      } else if (f > 0) {
        --f;
      }
    }
    return {};
  }

  CanonGraph& graph_;
  const AtomComparisonSettings& settings_;
  uint32_t n_;
  std::vector<uint32_t>& order_;
  // The arrays sized for this run, as plain pointers: the byte stores of the
  // sorts would have the vectors' data pointers reloaded otherwise.
  uint32_t* count_ = nullptr;
  int32_t* next_ = nullptr;
  uint8_t* changed_ = nullptr;
  CanonAtom* atoms_ = nullptr;  // the graph's atoms, never resized while ranking
  std::vector<uint8_t>& touched_;
  std::vector<uint32_t>& touched_list_;
  std::vector<uint32_t>& scratch_;
  std::vector<uint32_t>& changed_before_;
  std::optional<CanonicalRankError> sort_error_;
  bool first_by_keys_ = false;
  bool words_ready_ = false;  // `words_` holds the first sort's words
  uint64_t* words_ = nullptr;  // in `word_keys_` or the graph's
  // Set for a run whose invariant comparison reads nothing but the packed
  // invariants and the records' order keys (as for the first sort).
  bool plain_ = false;
  std::vector<FirstSortKey>& first_keys_;
  std::vector<PlainEntry>& plain_entries_;
  std::vector<PlainEntry>& plain_spare_;
  std::vector<WideEntry>& wide_entries_;
  std::vector<WideEntry>& wide_spare_;
  std::vector<uint64_t>& word_keys_;
  std::vector<uint32_t>& first_class_neighbors_;
  bool tracking_allowed_ = false;  // a large plain run: see `ClassTracker`
  bool tracking_ = false;          // `tracker_` holds the current partition
  uint64_t sorted_members_ = 0;    // members of classes sorted before tracking
  std::unique_ptr<ClassTracker> tracker_;
  using Part = ClassTracker::Part;
  std::vector<Part> parts_;
  std::vector<uint32_t> pending_members_;
  std::vector<uint32_t> leaving_;
  std::vector<WideEntry> below_;
  std::vector<WideEntry> above_;
  std::vector<uint8_t> tied_;
  int32_t top_ = kStackBottom;
  uint64_t touched_bits_ = 0;  // touched positions of a molecule of up to 64 atoms
};

}  // namespace

std::expected<void, CanonicalRankError> rank_with_comparator(CanonGraph& graph, bool break_ties,
                                                             bool special_chirality,
                                                             const AtomComparisonSettings& settings,
                                                             std::vector<uint32_t>& order) {
  ScratchLease<RefineArrays> lease(graph.atoms.size());
  Refiner refiner(graph, settings, order, lease.get());
  if (!refiner.pack_first_words()) {
    ensure_bond_holders(graph);
    pack_invariants(graph, settings);
  }
  auto result = refiner.run(break_ties, special_chirality);
  // The packed keys belong to these settings only.
  graph.packed_invariants = false;
  return result;
}

}  // namespace brevantis::canon
