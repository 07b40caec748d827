#pragma once

// The SMILES text of one fragment's traversal stack: atom tokens (bare or
// bracketed), bond symbols, ring-closure digits and branch parentheses.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "elements/element.hpp"
#include "model/codes.hpp"
#include "smiles/smiles_errors.hpp"
#include "smiles/write/traversal.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/write/writer_rows.hpp"
#include "valence/valence_cache.hpp"

namespace brevantis::smiles {

// The elements written without brackets when nothing else asks for them
// (with the dummy atom).
inline constexpr std::array<bool, 256> kOrganicSubset = [] {
  std::array<bool, 256> t{};
  for (int e : {0, 5, 6, 7, 8, 9, 15, 16, 17, 35, 53}) t[e] = true;
  return t;
}();

// Non-zero when one of the atom's own fields may make its token more than
// its element's symbol, whatever its valence: a charge, explicit hydrogen,
// radical, isotope or map. Branch-free, so that a scan over every atom can
// gather it.
inline uint8_t atom_field_marks(const model::AtomProperties& p) {
  return static_cast<uint8_t>(static_cast<uint8_t>(p.formal_charge) | p.explicit_hydrogens |
                              static_cast<uint8_t>(p.radical_electrons) | p.rare().isotope.has_value() |
                              p.rare().atom_map.has_value());
}
// The keys an atom's token reads: a caller's symbol, a broken-chirality
// mark, a supplemental label.
inline constexpr std::string_view kSymbolKey = "smilesSymbol";
inline constexpr std::string_view kBrokenChiralityKey = "_brokenChirality";
inline constexpr std::string_view kSupplementalLabelKey = "_supplementalSmilesLabel";

inline constexpr model::properties::PropertyKeySet kTokenKeys{kSymbolKey, kBrokenChiralityKey,
                                                              kSupplementalLabelKey};

// Whether a non-empty store holds a key an atom's token reads. Other keys,
// such as the ranks every perceived atom carries, leave the token as it is.
// The store's key mask rules the keys out for nearly every store: its one
// inline test comes first, so that the lookups (which the compiler may
// leave out of line) run only when it passes.
inline bool holds_token_keys(const model::properties::PropertyStore& props) {
  if (!props.may_hold_any(kTokenKeys)) return false;
  return props.contains(kSymbolKey) || props.contains(kBrokenChiralityKey) ||
         props.contains(kSupplementalLabelKey);
}

// Whether an atom's token may be more than its bare symbol for a reason
// other than its valence: a field mark, an element outside the organic
// subset, a chirality tag or a token key.
inline bool atom_needs_closer_look(const model::Atom& atom) {
  const model::AtomProperties& p = atom.properties;
  return atom_field_marks(p) != 0 || !kOrganicSubset[atom.element] ||
         p.chiral_tag != model::ChiralTag::Unspecified || (!p.props.empty() && holds_token_keys(p.props));
}

// Per atom: the chirality written in place of the stored one.
struct OutputStereoRecord {
  std::optional<model::ChiralTag> chiral_tag;
  std::optional<uint32_t> permutation;
  bool invert = false;
};

// Where a write also records the atoms and bonds in the order their tokens
// are written; either may be absent.
struct OutputOrder {
  std::vector<size_t>* atoms = nullptr;
  std::vector<size_t>* bonds = nullptr;
};

// Reused across fragments and calls so that writing allocates nothing per atom.
class SmilesTextWriter {
 public:
  // Appends the fragment's text to `out`. `stereo` is empty or one record per
  // atom; `atom_texts` and `bond_texts`, when given, replace the tokens.
  // `metal_atoms`, when the caller knows it, tells whether the rows hold an
  // atom outside the non-metals; otherwise the atoms are looked at. `order`
  // receives the atoms and bonds as they are written. `token_keys` false
  // when the caller knows that no atom holds a key its token reads
  // (`holds_token_keys`).
  std::expected<void, SmilesError> write(
      const writer::WriterRows& rows, const valence::ValenceCache& valences,
      std::span<const writer::TraversalStackItem> stack, std::span<const OutputStereoRecord> stereo,
      const SmilesWriteParams& params, std::optional<std::span<const std::string>> atom_texts,
      std::optional<std::span<const std::string>> bond_texts, std::string& out,
      std::optional<bool> metal_atoms = std::nullopt, OutputOrder order = {}, bool token_keys = true);

  // The same text and output order as `write` gives over the traversal
  // stack of the walk the first pass left in `state`, without stereo records
  // or caller texts, written as the walk reaches each item instead of from a
  // stored stack. Only for a walk that `writer::tree_followable` allows from
  // its start; an error of the walk comes before any error of the text, and
  // leaves `out` as it was. The walk's ring numbers are freed first; the
  // colours are left as the first pass left them.
  // `unmarked_organic_atoms` when no atom of the rows needs a closer look
  // (`atom_needs_closer_look`), so that each atom is bare unless its valence
  // says otherwise. `bond_directions` false when the caller knows that no
  // bond of the rows has a direction, so that none is read.
  std::expected<void, SmilesError> write_followed(
      const writer::WriterRows& rows, const valence::ValenceCache& valences, writer::TraversalState& state,
      const SmilesWriteParams& params, std::string& out, std::optional<bool> metal_atoms = std::nullopt,
      OutputOrder order = {}, bool unmarked_organic_atoms = false, bool token_keys = true,
      bool bond_directions = true);

 private:
  // Clears the digits the last text left and notes whether the rows hold a
  // metal, and whether an atom may hold a token key.
  void begin_text(const writer::WriterRows& rows, std::optional<bool> metal_atoms, bool token_keys);
  // Writes a ring-closure number's digit, giving it one if it has none.
  void put_ring_digit(uint32_t number, char*& p);
  // Frees the digits of the rings closed since the last atom.
  void release_closed_digits() {
    if (closed_since_atom_.empty()) return;
    for (uint32_t r : closed_since_atom_) {
      free_digits_.release(digit_of_[r]);
      digit_of_[r] = 0;
    }
    closed_since_atom_.clear();
  }
  struct FollowFailure;
  template <bool kOrder, bool kDirections, bool kBareByValence>
  class FollowSink;
  std::expected<void, SmilesError> write_items(
      const writer::WriterRows& rows, const valence::ValenceCache& valences,
      std::span<const writer::TraversalStackItem> stack, std::span<const OutputStereoRecord> stereo,
      const SmilesWriteParams& params, std::optional<std::span<const std::string>> atom_texts,
      std::optional<std::span<const std::string>> bond_texts, std::string& out, OutputOrder order);
  class Cursor;
  // The atom's token at the cursor, with room for `then` more characters
  // after it; on an error nothing is written.
  std::expected<void, SmilesError> write_atom(const writer::WriterRows& rows,
                                              const valence::ValenceCache& valences, size_t atom,
                                              const OutputStereoRecord* stereo,
                                              const SmilesWriteParams& params, Cursor& cursor, size_t then);
  // The caller's label written after an atom's token, if it has one.
  std::expected<void, SmilesError> put_supplemental_label(const model::Atom& atom, Cursor& cursor,
                                                          size_t then);

  // For an atom of the organic subset without charge, map or marks: whether
  // its hydrogens need no brackets (no radicals, no hydrogen on an aromatic
  // nitrogen or phosphorus, the default valence or no hydrogens where the
  // reader adds none, no metal neighbour).
  bool hydrogens_fit(const writer::WriterRows& rows, size_t atom, int32_t explicit_valence,
                     int32_t implicit_nonneg, int32_t first, bool aromatic_written) const;

  // The element's default valence from the element table, kept in
  // `first_valence_` so that each element is looked up once per writer (the
  // table does not change while the process runs). Only elements of the
  // organic subset are looked up.
  std::expected<int32_t, SmilesError> look_up_first_valence(uint8_t element);

  static constexpr int32_t kNotLookedUp = INT32_MIN;
  std::array<int32_t, 256> first_valence_ = [] {
    std::array<int32_t, 256> t{};
    t.fill(kNotLookedUp);
    return t;
  }();
  // Ring-closure number -> written digit, 0 when not open (grown to the
  // highest number seen); and the digits not in use.
  std::vector<uint32_t> digit_of_ = std::vector<uint32_t>(64, 0);
  writer::LowestFreeNumbers free_digits_{writer::kMaxOpenRings};
  std::vector<uint32_t> closed_since_atom_;
  // The numbers given a digit since the table was last cleared.
  std::vector<uint32_t> opened_;
  // Whether the rows hold an atom outside the non-metals.
  bool has_metal_ = false;
  // Cleared when the caller's scan found no atom holding a token key, so
  // that no atom's store is asked again.
  bool token_keys_ = true;

  // The longest token of an item other than a bracket atom or a caller's
  // text: a ring-closure number ("%(1024)"); symbols and bonds take at most
  // three characters.
  static constexpr size_t kMaxItemChars = 7;
  // The room a followed walk keeps ahead where an atom's items begin and
  // after each ring number: an atom's branch marks, bond and symbol, and the
  // bond and number of one ring closure, with room to spare.
  static constexpr size_t kGroupRoom = kMaxItemChars * (writer::kTreeItemsPerAtom + 2);
  // The longest symbol word (`put_symbol` stores four characters), and the
  // longest bracket atom but for a caller's text: bracket, isotope, symbol,
  // chirality with its permutation number, hydrogens, charge, map number
  // and closing bracket.
  static constexpr size_t kMaxSymbolChars = 4;
  static constexpr size_t kMaxBracketAtomChars = 1 + 5 + kMaxSymbolChars + 3 + 10 + 11 + 4 + 11 + 1;
  // The followed walk into `cursor`, with the output order written from
  // `end.atoms` and `end.bonds` on if `kOrder`, each atom decided by its
  // valence alone if `kBareByValence`; `end` is left where the text and the
  // order stopped.
  struct FollowEnd {
    char* text;
    size_t* atoms;
    size_t* bonds;
  };
  template <bool kOrder, bool kDirections, bool kBareByValence>
  std::expected<void, SmilesError> follow_into(const writer::WriterRows& rows,
                                               const valence::ValenceCache& valences,
                                               writer::TraversalState& state, const SmilesWriteParams& params,
                                               Cursor& cursor, FollowFailure& failure,
                                               FollowEnd& end);
  // Where a followed walk writes an output order the caller did not ask for.
  std::vector<size_t> spare_order_;
  // The text being written, and a caller's text for one atom.
  std::vector<char> buffer_;
  std::string token_;
};

std::expected<std::string, SmilesError> write_smiles_atoms(
    const writer::WriterRows& rows, const valence::ValenceCache& valences,
    std::span<const writer::TraversalStackItem> stack, std::span<const OutputStereoRecord> stereo,
    const SmilesWriteParams& params, std::optional<std::span<const std::string>> atom_texts = std::nullopt,
    std::optional<std::span<const std::string>> bond_texts = std::nullopt);

}  // namespace brevantis::smiles
