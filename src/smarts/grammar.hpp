#pragma once

// The SMARTS grammar: atom expressions (bracket atoms and their primitives),
// bond expressions, and the molecule structure (chains, branches, '.'
// components and ring closures) that collects them into a parser graph.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "model/codes.hpp"
#include "model/query/query_graph.hpp"
#include "smarts/scanner.hpp"
#include "smarts/smarts_errors.hpp"

namespace brevantis::smarts {

struct ParsedBond {
  model::query::BondQuery predicate = model::query::BondQuery::leaf(model::query::BondPredicate::Any{});
  model::BondOrder order = model::BondOrder::Unspecified;
  bool unspecified_order = false;
};

// One operand of a bracket expression: its predicate and the carrier facts it
// pins down, with whether it gave a hydrogen count or a charge.
struct AtomOperand {
  model::query::QueryAtom atom;
  bool hydrogens_given = false;
  bool charge_given = false;
};

struct ParsedAtom {
  model::query::QueryAtom atom;
  std::optional<uint32_t> atom_map;
};

// A ring-closure digit whose ring number has not been closed again yet.
// Slots are places in the parser graph's ring closures; a bond written at a
// digit is kept in the cursor's list of written ring bonds.
struct OpenRingDigit {
  uint32_t slot = 0;
  int32_t written_bond = -1;  // none: the digit has no bond of its own
  model::BondDirection direction = model::BondDirection::None;
  bool open = false;
};

// Two digits that close a ring, kept until the rings are resolved at the end
// of the parse: the digit whose bond the ring bond takes (the first digit's
// when it was written with one), the other, the ring bond's CX index, and its
// direction.
struct RingClosurePair {
  uint32_t chosen_slot = 0;
  uint32_t other_slot = 0;
  int32_t cx_index = 0;
  int32_t written_bond = -1;  // none: the implicit single-or-aromatic bond
  model::BondDirection direction = model::BondDirection::None;

  uint32_t closing_slot() const { return std::max(chosen_slot, other_slot); }
  uint32_t opening_slot() const { return std::min(chosen_slot, other_slot); }
};

// One recursive SMARTS "$(...)" of a bracket atom: where its "$" stands in
// the bracket expression, the text between its parentheses, and the body's
// query once it has been parsed (or the failure the primitive reports).
struct RecursiveBody {
  size_t position = 0;
  std::string_view inner;
  std::optional<std::expected<model::query::QueryGraph, SmartsParseError>> query;
};

struct SmartsItemCursor {
  const SmartsItems* items = nullptr;
  std::string_view text;  // the scanned text: the bytes of the items, and those errors report
  // Shared with the cursors of nested recursive SMARTS: bonds of every level
  // take their CX index from one count.
  std::shared_ptr<int32_t> cx_counter = std::make_shared<int32_t>(0);
  size_t position = 0;
  // The level's ring-closure digits: the open one of each ring number
  // (indexed by it), the pairs closed so far in text order, and the bonds
  // written at digits.
  std::vector<OpenRingDigit> open_rings;
  std::vector<RingClosurePair> ring_pairs;
  std::vector<ParsedBond> ring_bonds;
  // The bodies of the bracket atom at item `bodies_item`, parsed before the
  // atom itself so that nesting never deepens the call stack.
  std::optional<size_t> bodies_item;
  std::vector<RecursiveBody> bodies;
  size_t next_body = 0;

  const SmartsItem& current() const { return items->items[position]; }
  const SmartsItem& at(size_t p) const { return items->items[p]; }
  TokenSpan span(const SmartsItem& item) const { return items->span(item); }
  std::string_view text_of(const SmartsItem& item) const { return items->text_of(item, text); }
  uint32_t ring_number(const SmartsItem& item) const { return items->ring_number(item, text); }
};

SmartsItemCursor new_item_cursor(const SmartsItems& items, std::string_view text);

struct SmartsParserGraph {
  std::vector<model::query::QueryAtom> atoms;
  // The rows the query will hold, made once: a long text's bonds are not
  // built twice. Their endpoints are checked when the graph is assembled.
  std::vector<model::query::QueryBond> bonds;
  // Per bond, its CX index and whether it was written without a symbol;
  // kept only for the bonds' bookkeeping properties.
  bool keeps_bond_bookkeeping = true;
  std::vector<uint32_t> cx_bond_indices;
  std::vector<uint8_t> unspecified_order;
  // Facts of the atoms that only the parse reads, kept beside the rows so
  // that no atom's record grows for them: the atoms that start a fragment,
  // ascending, and every ring closure as (atom, bond) in text order, its bond
  // the complement of the ring number until the ring closes. Without the
  // atoms' bookkeeping, only the chirality of atoms reads them, so fragment
  // starts are kept for chiral atoms alone.
  bool keeps_atom_bookkeeping = true;
  std::vector<uint32_t> fragment_starts;
  std::vector<std::pair<uint32_t, int32_t>> ring_closures;

  // A bond written without a symbol is aromatic between aromatic atoms and
  // single otherwise.
  void add_bond(size_t begin, size_t end, ParsedBond bond, model::BondDirection direction, uint32_t cx_index);
};

// Decimal numbers of bracket expressions: at most 2147483639.
std::expected<std::pair<int32_t, size_t>, SmartsParseError> parse_number(std::string_view text, size_t limit,
                                                                         size_t pos);
std::expected<std::optional<std::pair<int32_t, size_t>>, SmartsParseError> parse_charge(std::string_view text,
                                                                                        size_t limit,
                                                                                        size_t pos);

SmartsParseError expected_item_error(const SmartsItemCursor& cursor, std::string_view context);

// The atom item at the cursor; the cursor moves past it.
std::expected<ParsedAtom, SmartsParseError> parse_atom_expression(SmartsItemCursor& cursor);
std::expected<ParsedBond, SmartsParseError> parse_bond_expression(SmartsItemCursor& cursor);

// The graph of the items of `text`. The items are let go as soon as the
// chain is read: rings are resolved without them.
std::expected<SmartsParserGraph, SmartsParseError> parse_molecule_smarts(SmartsItems items,
                                                                         std::string_view text,
                                                                         bool bond_bookkeeping = true,
                                                                         bool atom_bookkeeping = true);

// A bracket atom's content without its trailing ":digits" atom map.
std::string_view bracket_expression_text(std::string_view content);
// One past the ')' that closes the "$(" at `dollar`, or none when the text
// ends first.
std::optional<size_t> recursive_body_end(std::string_view text, size_t limit, size_t dollar);
// The recursive SMARTS of a bracket atom's content, in the order its
// primitives meet them.
std::vector<RecursiveBody> find_recursive_bodies(std::string_view content);

// The items of the text inside a recursive SMARTS (blanks trimmed at both ends).
std::expected<SmartsItems, SmartsParseError> tokenize_recursive_smarts(std::string_view inner);

// Bookkeeping keys of the parse stages, put on the records for callers that
// skip the clean-up; the clean-up after parsing removes them.
inline constexpr std::string_view kRingClosuresKey = "_RingClosures";
inline constexpr std::string_view kSmilesStartKey = "_SmilesStart";
inline constexpr std::string_view kCxBondIndexKey = "_cxsmilesBondIdx";
inline constexpr std::string_view kUnspecifiedOrderKey = "_unspecifiedOrder";

}  // namespace brevantis::smarts
