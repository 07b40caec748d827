// Bond expressions and the molecule structure of SMARTS.

#include "smarts/grammar.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/query/combine.hpp"
#include "smarts/finish.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsParseError;
using model::BondDirection;
using model::BondOrder;
using model::query::BondPredicate;
using model::query::BondQuery;
using model::query::JoinOp;

BondQuery single_or_aromatic() {
  return BondQuery::leaf(BondPredicate::OrderIn{{BondOrder::Single, BondOrder::Aromatic}});
}

// "->" and "<-" are one dative bond, stored in the direction of the arrow:
// the bond and its test become plain Dative, whichever way the arrow was
// written, and the caller puts the arrow's source atom first. Returns
// whether the arrow pointed left, or nothing for any other bond.
std::optional<bool> settle_dative(ParsedBond& bond) {
  const bool left = bond.order == BondOrder::DativeLeft;
  if (!left && bond.order != BondOrder::DativeRight) return std::nullopt;
  bond.order = BondOrder::Dative;
  bond.predicate = BondQuery::leaf(BondPredicate::Order{BondOrder::Dative});
  return left;
}

std::expected<ParsedBond, Error> parse_bond_primitive(SmartsItemCursor& cursor) {
  size_t nots = 0;
  while (cursor.current().kind == ItemKind::Not) {
    ++nots;
    ++cursor.position;
  }
  const SmartsItem& item = cursor.current();
  if (item.kind == ItemKind::Unexpected) {
    return std::unexpected(
        unexpected_character(cursor.span(item), item.byte, "unexpected character in SMARTS string"));
  }
  if (item.kind != ItemKind::Bond)
    return std::unexpected(expected_item_error(cursor, "expected bond query primitive"));
  ParsedBond bond;
  const auto order = [&](BondOrder o) {
    bond.order = o;
    bond.predicate = BondQuery::leaf(BondPredicate::Order{o});
  };
  if (item.bond == BondItemKind::DativeRight) {
    order(BondOrder::DativeRight);
  } else if (item.bond == BondItemKind::DativeLeft) {
    order(BondOrder::DativeLeft);
  } else {
    switch (item.byte) {
      case '-':
        order(BondOrder::Single);
        break;
      case '=':
        order(BondOrder::Double);
        break;
      case '#':
        order(BondOrder::Triple);
        break;
      case '$':
        order(BondOrder::Quadruple);
        break;
      case ':':
        order(BondOrder::Aromatic);
        break;
      case '~':
        bond.order = BondOrder::Unspecified;
        break;
      case '@':
        bond.order = BondOrder::Unspecified;
        bond.predicate = BondQuery::leaf(BondPredicate::IsInRing{true});
        break;
      default:  // '/' and '\'
        bond.order = BondOrder::Single;
        bond.predicate = single_or_aromatic();
        break;
    }
  }
  ++cursor.position;
  for (size_t k = 0; k < nots; ++k) model::query::toggle_bond_negation(bond.predicate);
  return bond;
}

bool starts_unary(ItemKind k) { return k == ItemKind::Bond || k == ItemKind::Not; }

// One precedence level: operands of the next tighter level joined by `sep`
// (adjacency when `sep` is End).
template <class Next>
std::expected<ParsedBond, Error> bond_level(SmartsItemCursor& cursor, ItemKind sep, JoinOp op, Next next) {
  ParsedBond first = BV_TRY(next(cursor));
  while (true) {
    const ItemKind k = cursor.current().kind;
    if (sep == ItemKind::End ? !starts_unary(k) : k != sep) break;
    if (sep != ItemKind::End) ++cursor.position;
    ParsedBond more = BV_TRY(next(cursor));
    model::query::combine_bond_predicates(first.predicate, std::move(more.predicate), op);
  }
  return first;
}

BondDirection direction_ahead(const SmartsItemCursor& cursor) {
  size_t p = cursor.position;
  while (cursor.at(p).kind == ItemKind::Not) ++p;
  const SmartsItem& item = cursor.at(p);
  if (item.kind != ItemKind::Bond || item.bond != BondItemKind::Char) return BondDirection::None;
  if (item.byte == '/') return BondDirection::EndUpRight;
  if (item.byte == '\\') return BondDirection::EndDownRight;
  return BondDirection::None;
}

uint32_t next_cx_index(SmartsItemCursor& cursor) { return static_cast<uint32_t>((*cursor.cx_counter)++); }

// The bond between atoms, or at a ring-closure digit, when none was
// written: single or aromatic, its order settled by its atoms.
ParsedBond implicit_bond() {
  ParsedBond bond;
  bond.predicate = single_or_aromatic();
  bond.unspecified_order = true;
  return bond;
}

BondDirection swapped(BondDirection d) {
  if (d == BondDirection::EndUpRight) return BondDirection::EndDownRight;
  if (d == BondDirection::EndDownRight) return BondDirection::EndUpRight;
  return d;
}

// A ring-closure digit at `atom`, with the bond written before it, if any.
// The second digit of a ring number closes it: the pair keeps the first
// digit's bond when it has one, else the second's. The closing digit counts
// the CX index the ring bond takes; an opening digit counts one only when a
// bond was written at it.
void record_ring_closure(SmartsItemCursor& cursor, SmartsParserGraph& graph, uint32_t ring, size_t atom,
                         std::optional<ParsedBond> written, BondDirection direction) {
  if (ring >= cursor.open_rings.size()) cursor.open_rings.resize(size_t{ring} + 1);
  const auto slot = static_cast<uint32_t>(graph.ring_closures.size());
  graph.ring_closures.emplace_back(static_cast<uint32_t>(atom), static_cast<int32_t>(~ring));
  const auto keep = [&](ParsedBond bond) {
    cursor.ring_bonds.push_back(std::move(bond));
    return static_cast<int32_t>(cursor.ring_bonds.size() - 1);
  };
  OpenRingDigit& open = cursor.open_rings[ring];
  if (!open.open) {
    if (written) next_cx_index(cursor);
    open = OpenRingDigit{slot, written ? keep(std::move(*written)) : -1, direction, true};
    return;
  }
  RingClosurePair pair;
  pair.cx_index = static_cast<int32_t>(next_cx_index(cursor));
  BondDirection other_direction;
  if (open.written_bond >= 0) {
    pair.chosen_slot = open.slot;
    pair.other_slot = slot;
    pair.written_bond = open.written_bond;
    pair.direction = open.direction;
    other_direction = direction;
  } else {
    pair.chosen_slot = slot;
    pair.other_slot = open.slot;
    pair.written_bond = written ? keep(std::move(*written)) : -1;
    pair.direction = direction;
    other_direction = open.direction;
  }
  if (pair.direction == BondDirection::None) pair.direction = swapped(other_direction);
  cursor.ring_pairs.push_back(pair);
  open.open = false;
}

uint32_t ring_of(const SmartsParserGraph& graph, uint32_t slot) {
  return ~static_cast<uint32_t>(graph.ring_closures[slot].second);
}

uint32_t atom_of(const SmartsParserGraph& graph, uint32_t slot) { return graph.ring_closures[slot].first; }

// For each ring closure, in the order they are resolved, whether its atoms
// are bonded already: by a chain bond or by an earlier closure. Only the
// pairs that close rings are looked up, so a text of few rings and many
// bonds sorts few pairs.
std::vector<uint8_t> duplicate_ring_bonds(const std::vector<RingClosurePair>& pairs,
                                          const SmartsParserGraph& graph) {
  using Key = std::pair<uint32_t, uint32_t>;
  const auto key = [](size_t a, size_t b) {
    return Key(static_cast<uint32_t>(std::min(a, b)), static_cast<uint32_t>(std::max(a, b)));
  };
  std::vector<std::pair<Key, uint32_t>> closures;  // (atoms, place in resolving order)
  closures.reserve(pairs.size());
  for (const RingClosurePair& p : pairs) {
    closures.emplace_back(key(atom_of(graph, p.chosen_slot), atom_of(graph, p.other_slot)),
                          static_cast<uint32_t>(closures.size()));
  }
  std::sort(closures.begin(), closures.end());
  std::vector<uint8_t> chain_bonded(closures.size(), 0);
  for (const model::query::QueryBond& bond : graph.bonds) {
    const Key k = key(bond.bond.begin.value, bond.bond.end.value);
    const auto at = std::lower_bound(closures.begin(), closures.end(), std::pair(k, uint32_t{0}));
    if (at != closures.end() && at->first == k) chain_bonded[static_cast<size_t>(at - closures.begin())] = 1;
  }
  std::vector<uint8_t> duplicate(closures.size(), 0);
  for (size_t i = 0; i < closures.size(); ++i) {
    const bool first_of_pair = i == 0 || closures[i - 1].first != closures[i].first;
    duplicate[closures[i].second] = first_of_pair ? chain_bonded[i] : 1;
  }
  return duplicate;
}

// Ring bonds follow the chain's, ring numbers ascending and each number's
// closures in text order; the first failure in that order is reported, an
// odd count of digits at its number's place.
std::expected<void, Error> resolve_rings(SmartsItemCursor& cursor, SmartsParserGraph& graph) {
  std::vector<RingClosurePair>& pairs = cursor.ring_pairs;
  std::optional<uint32_t> unclosed;
  for (size_t r = 0; r < cursor.open_rings.size() && !unclosed; ++r) {
    if (cursor.open_rings[r].open) unclosed = static_cast<uint32_t>(r);
  }
  const auto unclosed_error = [] { return std::unexpected(Error::Parse{"unclosed ring"}); };
  const auto place = [&](const RingClosurePair& p) {
    return std::pair(ring_of(graph, p.chosen_slot), p.closing_slot());
  };
  std::sort(pairs.begin(), pairs.end(),
            [&](const RingClosurePair& x, const RingClosurePair& y) { return place(x) < place(y); });
  const std::vector<uint8_t> duplicate = duplicate_ring_bonds(pairs, graph);
  for (size_t k = 0; k < pairs.size(); ++k) {
    const RingClosurePair& p = pairs[k];
    const uint32_t ring = ring_of(graph, p.chosen_slot);
    if (unclosed && ring >= *unclosed) return unclosed_error();
    const uint32_t first = atom_of(graph, p.opening_slot());
    const uint32_t second = atom_of(graph, p.closing_slot());
    if (first == second) return std::unexpected(Error::SelfRingClosure{ring, first});
    if (duplicate[k] != 0) return std::unexpected(Error::DuplicateRingBond{ring, first, second});
    size_t begin = atom_of(graph, p.chosen_slot);
    size_t end = atom_of(graph, p.other_slot);
    ParsedBond bond = p.written_bond >= 0 ? std::move(cursor.ring_bonds[static_cast<size_t>(p.written_bond)])
                                          : implicit_bond();
    if (const auto left = settle_dative(bond); left && *left) std::swap(begin, end);
    const size_t index = graph.bonds.size();
    if (index > INT32_MAX)
      return std::unexpected(Error::Parse{"ring bond index exceeds the source signed carrier"});
    graph.add_bond(begin, end, std::move(bond), p.direction, static_cast<uint32_t>(p.cx_index));
    graph.ring_closures[p.chosen_slot].second = static_cast<int32_t>(index);
    graph.ring_closures[p.other_slot].second = static_cast<int32_t>(index);
  }
  if (unclosed) return unclosed_error();
  cursor.open_rings = {};
  cursor.ring_pairs = {};
  cursor.ring_bonds = {};
  return {};
}

// The bodies of its recursive SMARTS are parsed before a bracket atom: when
// they have not been, the atom is not added and none is returned.
std::expected<std::optional<size_t>, Error> add_atom(SmartsItemCursor& cursor, SmartsParserGraph& graph,
                                                     bool start) {
  if (cursor.bodies_item != cursor.position) {
    const SmartsItem& item = cursor.current();
    std::vector<RecursiveBody> bodies;
    if (item.kind == ItemKind::BracketAtom) bodies = find_recursive_bodies(cursor.text_of(item));
    if (!bodies.empty()) {
      cursor.bodies_item = cursor.position;
      cursor.bodies = std::move(bodies);
      cursor.next_body = 0;
      return std::nullopt;
    }
  }
  ParsedAtom parsed = BV_TRY(parse_atom_expression(cursor));
  const size_t index = graph.atoms.size();
  parsed.atom.id = AtomId(static_cast<uint32_t>(index));
  parsed.atom.properties.set_rare(&model::AtomRareFields::atom_map, parsed.atom_map);
  const bool chiral = parsed.atom.properties.chiral_tag != model::ChiralTag::Unspecified;
  if (start && (graph.keeps_atom_bookkeeping || chiral))
    graph.fragment_starts.push_back(static_cast<uint32_t>(index));
  graph.atoms.push_back(std::move(parsed.atom));
  return index;
}

bool is_ring_number(ItemKind k) { return k == ItemKind::RingDigit || k == ItemKind::RingNumber; }

// Where the chain of one level stands; it lives across the pauses in which
// the recursive SMARTS of the next bracket atom are parsed.
struct ChainState {
  bool started = false;
  size_t prev = 0;
  std::vector<size_t> branch_roots;
};

// The chain of one level, from where it stopped. Returns false when it
// stopped again before a bracket atom whose recursive SMARTS are to be parsed
// first; the step is then taken again from its start. Branches are kept on an
// explicit stack so that deep nesting does not deepen the call stack.
std::expected<bool, Error> parse_chain(SmartsItemCursor& cursor, SmartsParserGraph& graph,
                                       ChainState& chain) {
  if (!chain.started) {
    const std::optional<size_t> first = BV_TRY(add_atom(cursor, graph, true));
    if (!first) return false;
    chain.started = true;
  }
  size_t& prev = chain.prev;
  std::vector<size_t>& branch_roots = chain.branch_roots;
  while (true) {
    const size_t step_start = cursor.position;
    const auto pause = [&] {
      cursor.position = step_start;
      return false;
    };
    const SmartsItem& item = cursor.current();
    switch (item.kind) {
      case ItemKind::End:
      case ItemKind::BranchClose:
        if (branch_roots.empty()) return true;
        if (item.kind != ItemKind::BranchClose) {
          return std::unexpected(expected_item_error(cursor, "expected close parenthesis"));
        }
        ++cursor.position;
        prev = branch_roots.back();
        branch_roots.pop_back();
        break;
      case ItemKind::Symbol:
      case ItemKind::AromaticSymbol:
      case ItemKind::Wildcard:
      case ItemKind::BracketAtom:
      case ItemKind::Unexpected:
      case ItemKind::Or: {
        const std::optional<size_t> atom = BV_TRY(add_atom(cursor, graph, false));
        if (!atom) return pause();
        graph.add_bond(prev, *atom, implicit_bond(), BondDirection::None, next_cx_index(cursor));
        prev = *atom;
        break;
      }
      case ItemKind::Bond:
      case ItemKind::Not:
      case ItemKind::AndHigh:
      case ItemKind::AndLow: {
        const BondDirection direction = direction_ahead(cursor);
        ParsedBond bond = BV_TRY(parse_bond_expression(cursor));
        const SmartsItem& next = cursor.current();
        if (is_ring_number(next.kind)) {
          ++cursor.position;
          record_ring_closure(cursor, graph, cursor.ring_number(next), prev, std::move(bond), direction);
          break;
        }
        const bool left = settle_dative(bond).value_or(false);
        const std::optional<size_t> atom = BV_TRY(add_atom(cursor, graph, false));
        if (!atom) return pause();
        if (left) {
          graph.add_bond(*atom, prev, std::move(bond), direction, next_cx_index(cursor));
        } else {
          graph.add_bond(prev, *atom, std::move(bond), direction, next_cx_index(cursor));
        }
        prev = *atom;
        break;
      }
      case ItemKind::RingDigit:
      case ItemKind::RingNumber: {
        const uint32_t ring = cursor.ring_number(item);
        ++cursor.position;
        record_ring_closure(cursor, graph, ring, prev, std::nullopt, BondDirection::None);
        break;
      }
      case ItemKind::BranchOpen: {
        ++cursor.position;
        const ItemKind k = cursor.current().kind;
        if (k == ItemKind::BranchOpen || k == ItemKind::BranchClose || is_ring_number(k) ||
            k == ItemKind::Dot || k == ItemKind::End) {
          return std::unexpected(expected_item_error(cursor, "expected atom expression"));
        }
        branch_roots.push_back(prev);
        break;
      }
      case ItemKind::Dot: {
        ++cursor.position;
        const std::optional<size_t> atom = BV_TRY(add_atom(cursor, graph, true));
        if (!atom) return pause();
        prev = *atom;
        break;
      }
    }
  }
}

// One level of the parse: the whole text, or the body of one recursive SMARTS.
struct SmartsLevel {
  SmartsItems items;
  SmartsItemCursor cursor;
  SmartsParserGraph graph;
  ChainState chain;
};

// Room for the atoms and bonds the level's items can give, so that the rows
// of a long text are not left with up to twice the room they need.
void reserve_rows(SmartsLevel& level) {
  const SmartsItems& items = *level.cursor.items;
  SmartsParserGraph& graph = level.graph;
  size_t atoms = 0, ring_numbers = 0, dots = 0;
  for (const SmartsItem& item : items.items) {
    switch (item.kind) {
      case ItemKind::Symbol:
      case ItemKind::AromaticSymbol:
      case ItemKind::Wildcard:
      case ItemKind::BracketAtom:
        ++atoms;
        break;
      case ItemKind::RingDigit:
      case ItemKind::RingNumber:
        ++ring_numbers;
        break;
      case ItemKind::Dot:
        ++dots;
        break;
      default:
        break;
    }
  }
  // Each component's first atom has no bond to the one before it.
  const size_t components = dots + 1;
  const size_t bonds = (atoms > components ? atoms - components : 0) + ring_numbers / 2;
  graph.atoms.reserve(atoms);
  graph.bonds.reserve(bonds);
  if (graph.keeps_bond_bookkeeping) {
    graph.cx_bond_indices.reserve(bonds);
    graph.unspecified_order.reserve(bonds);
  }
  graph.ring_closures.reserve(ring_numbers);
  level.cursor.ring_pairs.reserve(ring_numbers / 2);
}

std::unique_ptr<SmartsLevel> new_level(SmartsItems items, std::string_view text, bool bond_bookkeeping,
                                       bool atom_bookkeeping, std::shared_ptr<int32_t> cx_counter) {
  auto level = std::make_unique<SmartsLevel>();
  level->items = std::move(items);
  level->cursor = new_item_cursor(level->items, text);
  level->cursor.cx_counter = std::move(cx_counter);
  level->graph.keeps_bond_bookkeeping = bond_bookkeeping;
  level->graph.keeps_atom_bookkeeping = atom_bookkeeping;
  reserve_rows(*level);
  return level;
}

// Runs the level's chain on; true once the level is complete, false when it
// paused for the bodies of a bracket atom.
std::expected<bool, Error> advance_level(SmartsLevel& level) {
  SmartsItemCursor& cursor = level.cursor;
  if (!BV_TRY(parse_chain(cursor, level.graph, level.chain))) return false;
  const SmartsItem& item = cursor.current();
  if (item.kind == ItemKind::Unexpected) {
    return std::unexpected(
        unexpected_character(cursor.span(item), item.byte, "unexpected character in SMARTS string"));
  }
  if (item.kind != ItemKind::End) {
    return std::unexpected(expected_item_error(cursor, "unexpected trailing token in molecule SMARTS"));
  }
  // Nothing after the chain reads the items, and a long text's are many.
  level.items = SmartsItems{};
  cursor.items = nullptr;
  BV_TRY(resolve_rings(cursor, level.graph));
  return true;
}

}  // namespace

SmartsItemCursor new_item_cursor(const SmartsItems& items, std::string_view text) {
  SmartsItemCursor cursor;
  cursor.items = &items;
  cursor.text = text;
  return cursor;
}

void SmartsParserGraph::add_bond(size_t begin, size_t end, ParsedBond bond, BondDirection direction,
                                 uint32_t cx_index) {
  model::query::QueryBond row;
  row.bond =
      model::Bond::new_(BondId(static_cast<uint32_t>(bonds.size())), AtomId(static_cast<uint32_t>(begin)),
                        AtomId(static_cast<uint32_t>(end)), bond.order);
  if (bond.unspecified_order) {
    const bool aromatic = atoms[begin].properties.is_aromatic && atoms[end].properties.is_aromatic;
    row.bond.order = aromatic ? BondOrder::Aromatic : BondOrder::Single;
    row.bond.is_aromatic = aromatic;
  }
  row.bond.direction = direction;
  row.predicate = std::move(bond.predicate);
  bonds.push_back(std::move(row));
  if (!keeps_bond_bookkeeping) return;
  cx_bond_indices.push_back(cx_index);
  unspecified_order.push_back(bond.unspecified_order ? 1 : 0);
}

std::expected<ParsedBond, SmartsParseError> parse_bond_expression(SmartsItemCursor& cursor) {
  const auto and_term = [](SmartsItemCursor& c) {
    return bond_level(c, ItemKind::End, JoinOp::And, parse_bond_primitive);
  };
  const auto or_term = [&](SmartsItemCursor& c) {
    return bond_level(c, ItemKind::AndHigh, JoinOp::And, and_term);
  };
  const auto group = [&](SmartsItemCursor& c) { return bond_level(c, ItemKind::Or, JoinOp::Or, or_term); };
  return bond_level(cursor, ItemKind::AndLow, JoinOp::And, group);
}

// Recursive SMARTS nest levels on an explicit stack: a level pauses before a
// bracket atom with "$(...)" primitives, each body is parsed as a level of its
// own, and the level resumes with their queries in hand. Bodies are parsed in
// the text order the primitives meet them, so bond CX indices and the first
// error reported are those of a left-to-right reading.
std::expected<SmartsParserGraph, SmartsParseError> parse_molecule_smarts(SmartsItems items,
                                                                         std::string_view text,
                                                                         bool bond_bookkeeping,
                                                                         bool atom_bookkeeping) {
  std::vector<std::unique_ptr<SmartsLevel>> levels;
  levels.push_back(
      new_level(std::move(items), text, bond_bookkeeping, atom_bookkeeping, std::make_shared<int32_t>(0)));
  while (true) {
    SmartsLevel& level = *levels.back();
    SmartsItemCursor& at = level.cursor;
    if (at.next_body < at.bodies.size()) {
      RecursiveBody& body = at.bodies[at.next_body];
      auto body_items = tokenize_recursive_smarts(body.inner);
      if (!body_items) {
        body.query = std::unexpected(std::move(body_items).error());
        ++at.next_body;
        continue;
      }
      // A body is finished as a whole query, with all of its bookkeeping.
      levels.push_back(new_level(std::move(*body_items), body.inner, true, true, at.cx_counter));
      continue;
    }
    const std::expected<bool, Error> advanced = advance_level(level);
    if (advanced && !*advanced) continue;
    if (levels.size() == 1) {
      if (!advanced) return std::unexpected(advanced.error());
      return std::move(level.graph);
    }
    // Finished like a whole query: its chirality marks speak of the text's
    // neighbour order too, and are matched in stored order.
    std::expected<model::query::QueryGraph, Error> query =
        advanced ? finish_query_graph(std::move(level.graph)) : std::unexpected(advanced.error());
    levels.pop_back();
    SmartsItemCursor& outer = levels.back()->cursor;
    outer.bodies[outer.next_body++].query = std::move(query);
  }
}

std::expected<SmartsItems, SmartsParseError> tokenize_recursive_smarts(std::string_view inner) {
  const SmartsScanner scanner = scanner_for(std::string(inner));
  auto tokens = BV_TRY(scan_smarts(scanner));
  return parse_token_stream(scanner, tokens);
}

}  // namespace brevantis::smarts
