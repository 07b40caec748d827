#pragma once

// The refiner's state and its steps: the first sort by invariants, the
// sorts of one class by records (keyed for keys-only runs, which compare
// nothing but the packed invariants and the records' order keys, tracked
// for large ones, the merge sort otherwise), tie breaking, and the driver
// that runs them pass by pass. Each step lives in its own file.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "canon/refine/branch_free.hpp"
#include "canon/canon_atom.hpp"
#include "canon/canon_errors.hpp"
#include "canon/refine/canon_words.hpp"
#include "canon/refine/class_tracker.hpp"
#include "canon/refine/keyed_sort.hpp"

namespace brevantis::canon::refining {

// Not on the stack is all one bits, so that a whole row is set so at once.
constexpr int32_t kNotOnStack = -1;
constexpr int32_t kStackBottom = -2;

// One atom's place in the first sort: its packed invariants, its records'
// codes, and the atom itself (ties keep atom order).
struct FirstSortKey {
  uint64_t invariants0;
  uint64_t invariants1;
  uint64_t records;
  uint32_t atom;
  auto operator<=>(const FirstSortKey&) const = default;
};

using WordEntry = KeyedEntry<uint64_t>;

// The records of an atom of a molecule too large for one-word keys: up to
// four (bond type, neighbour class) pairs of 32 bits, greatest first.
struct WideKey {
  uint64_t high;
  uint64_t low;
  auto operator<=>(const WideKey&) const = default;
};
using WideEntry = KeyedEntry<WideKey>;

// The key of a tracked atom whose comparison reads its chirality: that
// comes first (see `Refiner::chirality_key`), its records after.
struct ChiralWideKey {
  uint32_t chirality;
  WideKey records;
  auto operator<=>(const ChiralWideKey&) const = default;
};
using ChiralWideEntry = KeyedEntry<ChiralWideKey>;

// Classes are ordered by positions below 2^27 in a wide key's fields, the
// bond type above them.
constexpr uint32_t kWideClassBits = 27;

// From this size on a keys-only run keeps a `ClassTracker`: below it, sorting a
// whole class costs less than the bookkeeping.
constexpr uint32_t kTrackedAtoms = 2048;
// The most distinct first-sort keys `Refiner::sort_by_distinct_keys` takes.
constexpr uint32_t kMostDistinctFirstKeys = 4096;
constexpr uint32_t kTrackAfterSorts = 16;

// The refiner's per-atom arrays. Each thread keeps one set from one ranking
// to the next, so that ranking many molecules does not allocate them anew;
// a set grown for a very large molecule is released afterwards.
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
  std::vector<WordEntry> word_entries;
  std::vector<WordEntry> word_spare;
  std::vector<WideEntry> wide_entries;
  std::vector<WideEntry> wide_spare;
  std::vector<ChiralWideEntry> chiral_entries;
  std::vector<ChiralWideEntry> chiral_spare;
  std::vector<uint64_t> word_keys;
  // The first sort's words in order, after a leading 0 (see
  // `sort_words_by_top_field`).
  std::vector<uint64_t> sorted_words;
  // The same for keys in two words (see `sort_by_key_pairs`).
  std::vector<WordPair> key_pairs;
  std::vector<WordPair> sorted_pairs;
  std::vector<uint32_t> first_class_neighbors;
  std::vector<uint8_t> keyed_atoms;
  std::vector<uint8_t> tied;
  // By neighbour slot, the rank of the slot's record's (bond type, stereo
  // code) among those of the molecule, for a run whose stereo records the
  // tracked sorts key (see `Refiner::stereo_records_keyed`).
  std::vector<uint8_t> record_codes;
  // The tracked sorts' buffers, which only large keys-only runs use.
  struct TrackedSortBuffers {
    std::vector<ClassTracker::Part> parts;
    std::vector<uint32_t> pending_members;
    std::vector<uint32_t> leaving;
    std::vector<uint32_t> mixed_classes;
    std::vector<WideEntry> below;
    std::vector<WideEntry> above;
    std::vector<ChiralWideEntry> chiral_below;
    std::vector<ChiralWideEntry> chiral_above;
  };
  TrackedSortBuffers tracked;
};

class Refiner {
 public:
  Refiner(CanonGraph& graph, const AtomComparisonSettings& settings, std::vector<uint32_t>& order,
          RefineArrays& arrays);
  Refiner(const Refiner&) = delete;
  Refiner& operator=(const Refiner&) = delete;
  ~Refiner();

  // The packed invariants and the first sort's words in one pass over the
  // atoms, for a run that `pack_invariants` would mark as reading the keys
  // alone and whose every atom's key fits one word (see
  // `sort_all_by_one_word`). Below 2048 atoms every later sort by
  // invariants goes by record words, so the words serve the whole run.
  // False, with nothing marked packed, when anything does not fit.
  bool pack_first_words();

  // Refines by invariants, then the special passes the classes call for,
  // then breaks the remaining ties if asked.
  std::expected<void, CanonicalRankError> run(bool break_ties, bool special_chirality);

 private:
  using Part = ClassTracker::Part;

  int32_t& index(uint32_t atom) { return atoms_[atom].index; }

  // The start of the atom's class. While the tracker runs it holds the
  // starts: the members of the part a split leaves largest keep their old
  // `index` until it stops, so that a class shedding a few atoms at its
  // front costs in proportion to those atoms.
  int32_t class_start(uint32_t atom) const {
    return tracking_ ? static_cast<int32_t>(tracker_->class_start(atom)) : atoms_[atom].index;
  }

  void push(uint32_t atom) {
    next_[atom] = top_;
    top_ = static_cast<int32_t>(atom);
  }
  // The same when `pushed`, without a branch, onto a stack whose top a loop
  // keeps in `top`: which touched classes are pushed follows no pattern.
  static void push_if(bool pushed, uint32_t atom, int32_t* next, int32_t& top) {
    const auto below = static_cast<uint32_t>(top);
    next[atom] = static_cast<int32_t>(choose(pushed, below, static_cast<uint32_t>(next[atom])));
    top = static_cast<int32_t>(choose(pushed, atom, below));
  }

  // Every change of a class, and every change of comparison mode, goes
  // through here so that neighbour records are refreshed when next compared.
  void classes_changed() { ++graph_.class_epoch; }

  // The atom's records under the current classes, greatest first, the first
  // in the top bits: comparing two such words compares the records of two
  // atoms of equal degree (up to four) one by one. A record is 16 bits that
  // order as its order key does when it has no stereo code: bond type above
  // the neighbour's class (fewer than 2048 atoms).
  uint64_t word_records_key(uint32_t atom) const {
    return word_records_key_of_degree(atom, atoms_[atom].degree);
  }
  // The same for an atom of the given degree: a class's members share theirs,
  // and a sort of one class by a fixed degree picks the packing once.
  template <uint32_t Degree>
  uint64_t word_records_key_of(uint32_t atom) const {
    return word_records_key_of_degree(atom, Degree);
  }
  uint64_t word_records_key_of_degree(uint32_t atom, uint32_t degree) const {
    const CanonAtom& a = atoms_[atom];
    const uint32_t* const neighbors = neighbor_slots_ + a.run_start;
    const uint8_t* const codes = slot_codes_ + a.run_start;
    const CanonAtom* const atoms = atoms_;
    return pack_descending<16>(degree, [&](uint32_t k) -> uint32_t {
      return (uint32_t{codes[k]} << 11) | static_cast<uint32_t>(atoms[neighbors[k]].index);
    });
  }

  // The same records in a wide key, for a molecule of 2048 atoms or more:
  // each record 32 bits, bond type above the neighbour's class.
  WideKey wide_records_key(uint32_t atom) const {
    const CanonAtom& a = atoms_[atom];
    uint32_t r[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < a.degree; ++k) r[k] = wide_record(a, k);
    // The unused fields hold zeros, which sort last.
    order_descending(r[0], r[1]);
    if (a.degree > 2) {
      order_descending(r[2], r[3]);
      order_descending(r[0], r[2]);
      order_descending(r[1], r[3]);
      order_descending(r[1], r[2]);
    }
    return {(uint64_t{r[0]} << 32) | r[1], (uint64_t{r[2]} << 32) | r[3]};
  }
  // The first word of `wide_records_key` for an atom of at most two
  // records, whose second word is 0: atoms of such a class order by it.
  uint64_t wide_records_first_word(uint32_t atom) const {
    const CanonAtom& a = atoms_[atom];
    uint32_t r[2] = {0, 0};
    for (uint32_t k = 0; k < a.degree; ++k) r[k] = wide_record(a, k);
    order_descending(r[0], r[1]);
    return (uint64_t{r[0]} << 32) | r[1];
  }
  // One record of a wide key: the bond type above the neighbour's class.
  uint32_t wide_record(const CanonAtom& a, uint32_t k) const {
    const uint32_t neighbor = neighbor_slots_[a.run_start + k];
    const int32_t neighbor_class = tracking_ ? class_start(neighbor) : atoms_[neighbor].index;
    return (uint32_t{slot_codes_[a.run_start + k]} << kWideClassBits) | static_cast<uint32_t>(neighbor_class);
  }

  // Driver (canon_refine.cpp).
  // After the atom's class changed: its neighbours need sorting and their
  // records refreshing, and their classes are marked for re-sorting.
  // `Small` is whether the molecule has at most 64 atoms.
  template <bool Small>
  void mark_neighbors(uint32_t atom);
  // Marks the neighbours of the atoms that moved and pushes their classes.
  void mark_moved(const uint32_t* moved, uint32_t count);
  // The same for one atom split off its class, out of line.
  void mark_split_off(uint32_t atom);
  // Pushes every class of two or more and marks every atom changed; with
  // `first_sort_sets_flags` (the first sort by keys, of all atoms in one
  // class, is what comes next) the marks are left to that sort, which
  // reads none and sets them all.
  void activate(bool first_sort_sets_flags = false);
  bool ties_remain() const;
  // Flags the atoms whose class holds others: a pass compares no other atom.
  std::span<const uint8_t> tied_atoms();
  // Whether the symmetry pass may leave the ring-symmetry lists out: the
  // tied atoms are many, and their classes are orbits (`tied_classes_are_orbits`).
  bool symmetry_lists_spared(std::span<const uint8_t> tied) const;
  // Counts the rings if the records wait for them and some atom has a
  // chiral tag: the chirality pass reads whether an atom next to a tagged
  // one is a ring atom, and nothing else of the rings.
  std::expected<void, CanonicalRankError> rings_for_chirality_pass();
  // Counts the rings if the records wait for them and an atom may lie in
  // two rings.
  std::expected<bool, CanonicalRankError> needs_symmetry_pass();
  // Whether the first member of some class of three or more may be a ring
  // atom: the pass's test reads a class there.
  bool ring_class_of_three() const;
  // A molecule of up to 64 atoms keeps its touched positions as bits, which
  // come out in ascending order.
  void push_touched_bits();
  // Pushes the touched classes in ascending position order; the list keeps
  // this linear in the touched positions rather than in the atom count.
  void push_touched();
  // Sorts the classes on the stack until none is left, pushing the classes
  // next to every atom that moved.
  std::expected<void, CanonicalRankError> refine(ComparisonMode mode);
  // The same, compiled for a keys-only run below the tracker's size refined by
  // invariants (`UntrackedRun`), where every class is sorted by its records and
  // no tracker runs, or for any other.
  template <bool UntrackedRun>
  std::expected<void, CanonicalRankError> refine_as(ComparisonMode mode);

  // First sort (refine_first_sort.cpp).
  // What marking the neighbours of every moved atom and pushing the touched
  // classes gives after the first sort, class by class in ascending
  // position: an atom is marked when a neighbour left class 0, which is
  // nearly every atom. An atom has a neighbour that moved when not all its
  // neighbours are in the first class, which is small: its atoms count
  // their neighbours in, and only their neighbours and atoms without
  // neighbours (whole classes, as the degree is part of every class's key)
  // can be unmarked. Marking leaves the records stale, as they all are
  // before the first sort.
  void mark_after_first_sort();
  // The same for a keys-only run below the tracker's size, marking every atom
  // and pushing every class of atoms with neighbours: an atom whose
  // neighbours all stayed in the first class has the records of every other
  // such atom of its class, so sorting it as marked splits nothing that
  // leaving it unmarked would not, and a class of such atoms only sorts into
  // itself. Finding the few such atoms costs more than their sorts.
  void mark_all_after_first_sort();
  // Whether the first sort, of all atoms in one class with every class 0,
  // compares nothing but the packed invariants and the records' order keys
  // (no stereo records, no chirality read). A molecule too large for first
  // words is still keys-only by this, and only a keys-only run may use the
  // class tracker, which keeps the ranking of large molecules near linear.
  bool first_sort_reads_keys_only() const { return graph_.packed_invariants && graph_.packed_keys_only; }
  // Whether the first sort, of all atoms in one class with every class 0,
  // compares nothing but the packed invariants and the records' type and
  // stereo codes, stereo records allowed: with every class 0 no
  // configuration flips, so records of one code compare equal. That
  // comparison is a fixed total preorder, so the merge sort's result is the
  // stable sort by it.
  bool first_sort_reads_codes_only() const { return graph_.packed_invariants && graph_.packed_codes_only; }
  // For a run that is not keys-only but compares packed invariants: flags the
  // atoms whose comparison within a class reads nothing but their records'
  // bond types and neighbours' classes (no stereo records, chirality,
  // ring-stereo code or ylidene side), so that a class of such atoms only
  // is sorted as a keys-only run's is (`keyed_class`).
  void flag_keyed_atoms();
  bool keyed_class(const uint32_t* members, uint32_t len) const {
    if (keyed_atoms_ == nullptr) return false;
    for (uint32_t k = 0; k < len; ++k) {
      if (keyed_atoms_[members[k]] == 0) return false;
    }
    return true;
  }
  // The order of atoms `x` and `y` in that first sort; the records are as
  // built, each holding class 0.
  std::strong_ordering key_order(uint32_t x, uint32_t y) const;
  // The atom's records' (type, stereo) codes in one word, greatest first,
  // 16 bits each from the top, as the first sort reads them (class 0): from
  // the bond records where built, else from the slots, so that a keys-only run
  // need not build the records for this sort alone. Degree at most 4.
  uint64_t first_sort_records(uint32_t atom) const;
  // The classes of the first sort by `arrays_.first_keys`, sorted: the
  // members in key order with the class counts, ties being equal keys but
  // for the atom.
  void count_keyed_classes(uint32_t* members);
  // The first sort as the stable sort by keys (the members start in atom
  // order, so ties fall back to it), with the class counts it leaves.
  // True when it also gave every atom its class (the sorts by words and by
  // key pairs do, in their own pass; the changed flags are left to the
  // marking after the first sort, which sets them all).
  bool sort_all_by_keys(uint32_t* members);
  // The first sort with each atom's whole key in one word, when every field
  // fits its bits: degree, element, isotope, hydrogens, charge and chiral
  // presence in the order the packed invariants hold them, the records' bond
  // types, and last the atom for the ties. False when something does not
  // fit (an atom map, a large isotope, more than four bonds, ...).
  bool sort_all_by_one_word(uint32_t* members);
  // The first sort by the keys in `arrays_.first_keys` (by member, each
  // atom's records fitting one word), when every key fits two words: the
  // degree, element, isotope, hydrogens, the rest of the packed invariants'
  // low 16 bits, the records, and last the atom for the ties. Sorted as the
  // words are, with the class counts, and in the same pass each atom takes
  // the start of its class. False when something does not fit (an atom
  // map, a large isotope, 16 hydrogens or more, more than 4096 atoms).
  bool sort_by_key_pairs(uint32_t* members);
  // The first sort by keys for a molecule past 4096 atoms, when every atom
  // has at most four records and the molecule has at most
  // `kMostDistinctFirstKeys` distinct keys (its atoms are mostly alike):
  // the distinct keys sorted, and the atoms laid out by their key's place,
  // in atom order within a key, which is the order and the classes sorting
  // a key per atom gives, with room for the distinct keys only. False, with
  // the counts of atoms overwritten, when the keys are more or a degree is
  // larger.
  bool sort_by_distinct_keys(uint32_t* members);
  // The first sort of the words in `words_`, one per atom, with the
  // class counts it leaves; in the same pass each atom takes the start of
  // its class and its changed flag is cleared. The members are read from
  // the words alone, so they need not start in atom order.
  void sort_by_words(uint32_t* members);

  // Keyed sorts of one class (refine_record_sort.cpp).
  // A class of a keys-only run sorted by its members' records. Within a class
  // the packed invariants are alike, and members unchanged since the class
  // was last sorted have alike records (no neighbour of theirs moved), so
  // the merge sort's result is the stable sort by the records. Declines
  // (false) when the records do not fit the keys. In the pass that lays the
  // sorted members out it also clears their changed flags and gives the
  // members past the first part their part's start, as the driver does
  // after the other sorts.
  bool sort_class_by_records(uint32_t* members, uint32_t len);
  // Whether the class whose member is `atom` has one-word record keys
  // (`word_records_key`): up to four records, in a molecule whose classes
  // fit their fields. Members of a class share their degree.
  bool word_records_fit(uint32_t atom) const {
    return n_ < kWordRecordAtoms && atoms_[atom].degree <= 4;
  }
  // `sort_class_by_records`, with a class of two, the most frequent, sorted
  // by its packed record keys.
  bool sort_pair_or_class_by_records(uint32_t* members, uint32_t len) {
    if (len == 2 && word_records_fit(members[0])) {
      // The members share their degree: the keys are packed for it.
      switch (atoms_[members[0]].degree) {
        case 1:
          sort_pair_by_key<&Refiner::word_records_key_of<1>>(members);
          break;
        case 2:
          sort_pair_by_key<&Refiner::word_records_key_of<2>>(members);
          break;
        case 3:
          sort_pair_by_key<&Refiner::word_records_key_of<3>>(members);
          break;
        default:
          sort_pair_by_key<&Refiner::word_records_key>(members);
          break;
      }
      return true;
    }
    return sort_class_by_records(members, len);
  }
  // A class of two sorted by the members' keys, as `sort_class_by_key`
  // sorts one: members unchanged since the class was last sorted keep it.
  template <auto MakeKey>
  void sort_pair_by_key(uint32_t* members) {
    uint8_t* const changed = changed_;
    uint32_t* const count = count_;
    const uint32_t x = members[0];
    const uint32_t y = members[1];
    if (changed[x] != 0 || changed[y] != 0) {
      const auto kx = (this->*MakeKey)(x);
      const auto ky = (this->*MakeKey)(y);
      if (kx != ky) {
        const uint32_t first = ky < kx ? y : x;
        const uint32_t second = ky < kx ? x : y;
        members[0] = first;
        members[1] = second;
        count[first] = 1;
        count[second] = 1;
        changed[x] = 0;
        changed[y] = 0;
        atoms_[second].index = static_cast<int32_t>(members - order_.data()) + 1;
        return;
      }
    }
    // One class as it stands.
    count[x] = 2;
    count[y] = 0;
    changed[x] = 0;
    changed[y] = 0;
  }
  bool sort_wide_class_by_records(uint32_t* members, uint32_t len);
  // The same by `chiral_records_key`, for a tracked class whose members read
  // their chirality.
  bool sort_chiral_class_by_records(uint32_t* members, uint32_t len);
  // The sort of `sort_class_by_records` with the keys `MakeKey` builds.
  template <auto MakeKey, class Entry>
  bool sort_class_by_key(uint32_t* members, uint32_t len,
                         std::vector<Entry>& entry_buffer, std::vector<Entry>& spare);
  // Its two steps: the entries of a class of more than two, with how many
  // members changed, and the class split by them.
  template <auto MakeKey, class Entry>
  uint32_t key_entries(const uint32_t* members, uint32_t len, Entry* entries);
  template <class Entry>
  bool sort_keyed_entries(uint32_t* members, uint32_t len, Entry* entries, uint32_t changed,
                          std::vector<Entry>& spare);

  // Only the full comparison reads which records are stale, or when atoms
  // with stereo records were refreshed: from the first merge sort of a run
  // on the graph holds both, every record stale at first, and marking
  // goes on in them. Before, marks go to a buffer nothing reads (keys-only runs
  // never sort so), and the comparison would refresh every record.
  void track_refreshes();

  // The merge sort by the full comparison (refine_merge_sort.cpp).
  // The sort keeps the first comparison error aside and unwinds, so that its
  // recursion passes plain values.
  std::strong_ordering compare(uint32_t a, uint32_t b, ComparisonMode mode);
  std::expected<void, CanonicalRankError> hanoi_sort(uint32_t* run, uint32_t len, ComparisonMode mode);
  // Sorts `base[0..len)` into sub-classes; returns whether the result ended
  // in `temp`. Recursion depth is logarithmic in the run length.
  bool hanoi(uint32_t* base, uint32_t* temp, uint32_t first, uint32_t len, ComparisonMode mode);

  // Tracked sorts of large keys-only runs (refine_tracked.cpp).
  // Whether a run that compares packed invariants and stereo records
  // (`first_sort_reads_codes_only`, or chirality as `chirality_keyed` allows)
  // orders the members of a class as a keys-only run does, by their
  // records' type and stereo codes with the neighbours' classes, after
  // `chirality_key` for a class whose members read their chirality: no
  // cis/trans record has an end with two neighbours, so none flips as
  // classes change, no ring-stereo code is read, and the molecule's
  // distinct (type, stereo) codes fit the keys' code fields. When so,
  // `arrays_.record_codes` holds the codes' ranks, which order as the codes
  // do, and the tracked sorts read them in place of the slots' type codes.
  bool stereo_records_keyed();
  // Whether the chirality comparison of two atoms of one class reads
  // nothing but each atom's own configuration under its neighbours'
  // classes, so that it orders them as `chirality_key` does: no ylidene
  // sides, and stereo groups never compared by the classes of all their
  // members. Two atoms of one class are in groups of one kind, so this holds
  // when each kind has one group, which two atoms of it share, or groups of
  // one atom only, whose sets of classes are their classes, alike within a
  // class. Groups of one kind holding several atoms each are not keyed: the
  // full comparison orders them by their members' classes when it compares
  // a member whose neighbours moved, but leaves together members whose
  // groups' order changed since they were last compared, which no key per
  // atom reproduces.
  bool chirality_keyed() const;
  // Whether the atom's comparison reads its chirality: within a class all
  // members do or none, as the first sort compares that.
  bool reads_chirality(uint32_t atom) const {
    return settings_.chirality &&
           (graph_.stereo_group(atom) != 0 || atoms_[atom].chiral_tag != model::ChiralTag::Unspecified);
  }
  // The chirality comparison of `compare_chirality` for two members of one
  // class as a key, where `chirality_keyed` holds: the configuration under
  // the neighbours' current classes; for a member of an "or" or "and"
  // group its side of the group's relative configuration; none for a
  // member of an absolute group of one atom, which only meets members of
  // other groups.
  uint32_t chirality_key(uint32_t atom) const;
  // The atom's parity code (`chirality_code_of`) under the current classes,
  // read from the tracker while it runs.
  int parity_under_classes(uint32_t atom) const;
  ChiralWideKey chiral_records_key(uint32_t atom) const {
    return {chirality_key(atom), wide_records_key(atom)};
  }

  // The tracker starts from the partition as refined so far, its changed
  // atoms pending; while it runs, `changed_` stays clear but for the
  // members of the class being sorted, and nothing marks records stale.
  void start_tracking();
  // Lets go of the buffers a run sized for the whole molecule before the
  // tracker started and that a tracked run no longer reads, so that the
  // tracker's own take their place.
  void release_untracked_buffers();
  // The sort entries of wide keys and first words and their spares, grown
  // to the largest class sorted whole since they were last let go.
  void release_sort_entries();
  // The classes the tracker kept become the atoms' `index` again.
  void drop_tracker();
  // The same, for good: the tracker and its buffers go, and the run goes on
  // as a keys-only run below the tracker's size does. Once no class holds more
  // than two atoms the tracker spares no work (a class of two sorts in a
  // step), while the tie breaks ahead would leave its edge counts a pair
  // per bond, as every class is split into atoms of their own.
  void stop_tracking();
  // Puts the members of every class the tracker marks mixed back in the
  // order they had when tracking began, as the sorts would have kept them.
  void restore_sequence();
  // The same for the class at `offset`, whose mark the caller clears.
  void put_in_sequence(uint32_t offset);
  // Puts the class of `atom` in sequence, as tie breaking reads it from its
  // end, and returns its first member (`atom` itself unless tracking).
  uint32_t tied_class_head(uint32_t atom);
  // Most molecules are refined after sorting each atom a few times; the
  // tracker's bookkeeping pays only where classes are sorted over and over
  // (a long chain, refined one layer a step), so it starts once the sorted
  // members add up to a few times the atom count. It can start at any step:
  // the changed flags say what is pending.
  bool tracked_from_here(uint32_t len);
  // Whether a tracked sort of a class of `len` with `pending` members
  // pending sorts the class whole: with many pending, moving them one by
  // one costs more.
  static bool sorted_whole_when_tracked(uint32_t pending, uint32_t len) {
    return pending * uint64_t{4} > len;
  }
  // How many of the members have their changed flag set.
  uint32_t changed_members(const uint32_t* members, uint32_t len) const;
  // A tracked sort of a whole class, by its records: the members laid out,
  // their changed flags cleared and the parts in `arrays_.tracked.parts`.
  void sort_class_whole(uint32_t* members, uint32_t len);
  // Starts the tracker after `sort_class_whole` of the class `members`
  // sorted before it started, as though it had started before the sort.
  void start_tracking_before_parts(uint32_t* members, uint32_t len);
  bool touch(uint32_t pos);
  // Sorts the class at `offset` as `sort_class_by_records` would, from its
  // pending members: the others share one key. A class with few pending
  // members keeps the rest in place and moves those whose key differs.
  void sort_tracked_class(uint32_t offset, uint32_t len);
  // The few pending members whose key differs from the others' leave the
  // class: those below it to the front and those above to the back, each
  // side sorted by key with ties in sequence, the rest between them. Only
  // the leaving members and those whose places they take move, so the rest
  // may stand out of sequence: `mixed_part` is then their part's index.
  // Fills `arrays_.tracked.parts`; false when nothing differs.
  bool move_differing_members(uint32_t* members, uint32_t len, uint32_t offset, uint32_t class_id,
                              size_t& mixed_part);
  // The same with the keys `MakeKey` builds, the sides kept in `below` and
  // `above`.
  template <auto MakeKey, class Entry>
  bool move_differing_members_by(uint32_t* members, uint32_t len, uint32_t offset, uint32_t class_id,
                                 size_t& mixed_part, std::vector<Entry>& below, std::vector<Entry>& above);
  // The last member has left the tied class of `p`. After a complete
  // refinement nothing pending in that class can differ: it is dropped.
  void split_off_tied(uint32_t p);

  // Tie breaking (refine_ties.cpp): the last member of the first tied class
  // takes a class of its own, and refinement follows, until none is tied.
  std::expected<void, CanonicalRankError> break_all_ties();
  // The same from the current classes, the last member of each tied class
  // first.
  std::expected<void, CanonicalRankError> break_ties_in_turn();
  // Puts the member of the tied class headed by `head` that the caller's
  // tie preference favours last, to be split off; its head after that.
  uint32_t put_preferred_last(uint32_t head);

  // Stereo groups in the sorts and at tie breaking
  // (refine_stereo_group_ties.cpp). Refinement sorts a class again only
  // when a neighbour's class changed, so two members of different groups
  // may stay tied after their groups' classes came to differ, and members
  // of one "or" or "and" group compare by their sides, which are only told
  // once refinement stalls.

  // Whether some group has two or more members or is an "or" or "and" group.
  bool stereo_groups_read_at_ties() const;
  // Whether two groups may be compared by their sets: there are two or
  // more, one of two or more members.
  bool groups_compare_by_sets() const;
  // Two unchanged members of a class are taken as equal by the merge sort,
  // as their neighbours' classes are; the sets of their groups may have
  // changed all the same. Where the members are of two or more groups,
  // those in groups are marked changed.
  void mark_members_of_several_groups(uint32_t* members, uint32_t len);
  // Gives each member of the group its side under the current classes.
  void assign_relative_configuration_sides(const std::vector<uint32_t>& members);
  // Gives the members of "or" and "and" groups their sides; where members
  // of one class now compare unequal by group or side, every class is
  // sorted again and refined (true).
  std::expected<bool, CanonicalRankError> separate_by_stereo_groups();
  // Which member of a tied class takes a class of its own decides, with
  // "or" and "and" groups, how the groups' configurations read against the
  // ranks: two choices can give two texts of one molecule. Each tie is
  // broken by each member of its class in turn, the ties after it alike,
  // and the choices whose ranked configurations and groups read least
  // (`ranked_stereo_reading`) are kept; past `kMostTieChoices` tries in all
  // the remaining ties are broken in turn.
  std::expected<void, CanonicalRankError> break_ties_by_stereo_groups();
  // The search: from the current classes, the least reading with the
  // choices that give it appended to `path`. `settled` tells whether the
  // classes are left as that reading's, with every tie broken (no choice
  // tried, or the last one tried read least); else they are left as found.
  std::expected<std::vector<uint32_t>, CanonicalRankError> least_reading_ties(uint32_t& choices_left,
                                                                              std::vector<uint32_t>& path,
                                                                              bool& settled);
  // Separates by stereo groups until nothing splits, then gives the
  // position of the first tied class (the atom count for none).
  std::expected<uint32_t, CanonicalRankError> first_tie_by_stereo_groups();
  // The member `atom` of the class at `offset` takes a class of its own at
  // the class's end, and refinement follows.
  std::expected<void, CanonicalRankError> split_off_member(uint32_t atom, uint32_t offset);
  // By rank, once no tie is left: the place of the atom's group among the
  // groups by their lowest-ranked member (0 for none) and the atom's parity,
  // that of an "or" or "and" group's member read against its group's
  // lowest-ranked member with a parity.
  std::vector<uint32_t> ranked_stereo_reading();
  // The classes at a tie, to try each choice from.
  struct TieState {
    std::vector<uint32_t> order;
    std::vector<uint32_t> count;
    std::vector<uint8_t> changed;
    std::vector<uint8_t> sides;
    std::vector<int32_t> indices;
  };
  TieState save_ties();
  void restore_ties(const TieState& state);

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
  // The graph's neighbour slots and their bond codes, built before ranking.
  const uint32_t* neighbor_slots_ = nullptr;
  const uint8_t* slot_codes_ = nullptr;
  // Kept by the caller between rankings; one reference spares a run the
  // setting up of one per array.
  RefineArrays& arrays_;
  std::optional<CanonicalRankError> sort_error_;
  bool first_by_keys_ = false;
  bool words_ready_ = false;   // `words_` holds the first sort's words
  // Set when the sort by words pushed the classes a keys-only run's marking
  // after the first sort pushes.
  bool first_classes_pushed_ = false;
  uint64_t* words_ = nullptr;  // in `arrays_.word_keys` or the graph's
  // Set for a keys-only run: one whose invariant comparison reads nothing
  // but the packed invariants and the records' order keys (as for the first
  // sort), whether or not its first sort went by words (`words_ready_`).
  bool compares_keys_only_ = false;
  uint8_t* stale_marks_ = nullptr;  // where marking writes (see `track_refreshes`)
  bool refreshes_tracked_ = false;
  // Set by `flag_keyed_atoms`.
  const uint8_t* keyed_atoms_ = nullptr;
  // A large keys-only run, or one keyed as such (`stereo_records_keyed`):
  // see `ClassTracker`.
  bool tracking_allowed_ = false;
  // Set when the tracked sorts key stereo records (`stereo_records_keyed`).
  bool stereo_keyed_ = false;
  // Set while tie breaking separates by stereo groups first.
  bool separates_by_groups_ = false;
  bool groups_compare_by_sets_ = false;
  bool tracking_ = false;          // `tracker_` holds the current partition
  uint64_t sorted_members_ = 0;    // members of classes sorted before tracking
  std::unique_ptr<ClassTracker> tracker_;
  int32_t top_ = kStackBottom;
  uint64_t touched_bits_ = 0;  // touched positions of a molecule of up to 64 atoms
};

}  // namespace brevantis::canon::refining
