#pragma once

// One-word keys of the canonical ranking's keys-only sorts, shared by the
// records' builder and the refiner so that both lay them out alike.

#include <algorithm>
#include <array>
#include <cstdint>

#include "canon/refine/branch_free.hpp"
#include "canon/canon_atom.hpp"

namespace brevantis::canon {

// Values `value(0)` to `value(degree - 1)` (at most four) greatest first,
// each in a field of `Bits` bits with the first in the top field and zeros
// after the last: such words compare as the sorted lists do.
template <int Bits, class Value>
inline uint64_t pack_descending(uint32_t degree, Value value) {
  switch (degree) {
    case 0:
      return 0;
    case 1:
      return uint64_t{value(0)} << (3 * Bits);
    case 2: {
      uint32_t a = value(0);
      uint32_t b = value(1);
      order_descending(a, b);
      return (uint64_t{a} << (3 * Bits)) | (uint64_t{b} << (2 * Bits));
    }
    case 3: {
      uint32_t a = value(0);
      uint32_t b = value(1);
      uint32_t c = value(2);
      order_descending(a, b);
      order_descending(b, c);
      order_descending(a, b);
      return (uint64_t{a} << (3 * Bits)) | (uint64_t{b} << (2 * Bits)) | (uint64_t{c} << Bits);
    }
    default: {
      uint32_t a = value(0);
      uint32_t b = value(1);
      uint32_t c = value(2);
      uint32_t d = value(3);
      order_descending(a, b);
      order_descending(c, d);
      order_descending(a, c);
      order_descending(b, d);
      order_descending(b, c);
      return (uint64_t{a} << (3 * Bits)) | (uint64_t{b} << (2 * Bits)) | (uint64_t{c} << Bits) | d;
    }
  }
}

// Below this many atoms a record's neighbour class fits the 11 bits of a
// one-word record key (and the atom the 12 bits of a first-sort word).
inline constexpr uint32_t kWordRecordAtoms = 2048;

// The first sort's word of an atom holds, from the top, its degree (3 bits),
// element (7), isotope (9), hydrogens (4), charge byte (8), chiral presence
// (1), its records' bond types (20, see `first_word_record`) and the atom
// (12) for the ties: the fields of the packed invariants and records in
// their order. These are its label fields and its count fields.
constexpr uint64_t first_word_labels(uint64_t element, uint64_t isotope, uint64_t charge, uint64_t chiral) {
  return (element << 54) | (isotope << 45) | (charge << 33) | (chiral << 32);
}
// The bond type codes the records' field of a first-sort word counts, from
// its top: dative, aromatic, triple, double and single bonds, each in a
// field of 3 bits, below a field counting the records of types that do not
// fit (their words are void). A record of type 0 counts in none: the degree
// above the field tells how many there are.
inline constexpr std::array<uint8_t, 5> kFirstWordCountedCodes{17, 12, 3, 2, 1};
inline constexpr int kFirstWordUnfitShift = 3 * static_cast<int>(kFirstWordCountedCodes.size());

// What one record of type `code` adds to the records' field. With the
// degree equal, comparing the fields orders as comparing the records' types
// sorted greatest first: at the first type that differs the list with the
// greater one has more of it and as many of every greater type. Counts add
// up, so a field is built bond by bond in any order.
inline constexpr std::array<uint32_t, 256> kFirstWordRecord = [] {
  std::array<uint32_t, 256> inc{};
  inc.fill(uint32_t{1} << kFirstWordUnfitShift);
  inc[0] = 0;
  for (size_t k = 0; k < kFirstWordCountedCodes.size(); ++k) {
    inc[kFirstWordCountedCodes[k]] = uint32_t{1} << (3 * (kFirstWordCountedCodes.size() - 1 - k));
  }
  return inc;
}();
inline uint32_t first_word_record(uint8_t code) { return kFirstWordRecord[code]; }

// Whether a records' field summed from up to four records (see
// `first_word_record`) has only types that fit.
constexpr bool first_word_records_fit(uint64_t records) { return (records >> kFirstWordUnfitShift) == 0; }

constexpr uint64_t first_word_counts(uint64_t degree, uint64_t hydrogens, uint64_t records) {
  return (degree << 61) | (hydrogens << 41) | (records << 12);
}

// A first-sort key too wide for one word: the high word first.
struct WordPair {
  uint64_t high;
  uint64_t low;
  friend auto operator<=>(const WordPair&, const WordPair&) = default;
};

// The top field (3 bits) of a key by which `sort_by_top_field` counts.
constexpr uint32_t top_field(uint64_t word) { return static_cast<uint32_t>(word >> 61); }
constexpr uint32_t top_field(const WordPair& key) { return top_field(key.high); }

// Sorts the distinct keys `keys[0..n)` in ascending order into
// `out[1..n]`, as `std::sort` would; `out[0]` is left zero. The keys are
// counted by their top field (the degree in a first-sort key) and each is
// inserted into its field's run as it is placed: the runs are short, so few
// keys move. `out` holds at least `n + 1` keys.
template <class Key>
void sort_by_top_field(const Key* keys, uint32_t n, Key* out) {
  constexpr uint32_t kFields = 8;
  uint32_t counts[kFields] = {};
  for (uint32_t k = 0; k < n; ++k) ++counts[top_field(keys[k])];
  // Where each field's run goes on, after `out[0]`. The key before a run's
  // first place is zero or a key of a lower run, smaller than any of the
  // run's: the insertion stops there without a bound.
  Key* next[kFields];
  Key* at = out + 1;
  for (uint32_t f = 0; f < kFields; ++f) {
    at[-1] = Key{};
    next[f] = at;
    at += counts[f];
  }
  for (uint32_t k = 0; k < n; ++k) {
    const Key w = keys[k];
    Key* p = next[top_field(w)]++;
    for (; p[-1] > w; --p) *p = p[-1];
    *p = w;
  }
}

// `sort_by_top_field` of one-word keys.
void sort_words_by_top_field(const uint64_t* words, uint32_t n, uint64_t* out);

// The settings the first sort's words depend on, as bits.
constexpr uint8_t first_word_flags(const AtomComparisonSettings& s) {
  return static_cast<uint8_t>((s.isotopes ? 1 : 0) | (s.atom_maps ? 2 : 0) | (s.atom_maps_on_dummies ? 4 : 0) |
                              (s.chirality ? 8 : 0) | (s.chiral_presence ? 16 : 0));
}

// Whether the settings let the first sort go by one word per atom at all.
constexpr bool first_words_allowed(const AtomComparisonSettings& s) {
  return !s.external_keys && !s.non_stereo_ranks && !s.bond_symbols;
}

}  // namespace brevantis::canon
