// Atom items of SMARTS: bare atoms, and bracket atoms with their map number,
// hydrogen-atom forms, primitives and the operators that join them.

#include <fmt/format.h>
#include <algorithm>
#include <string>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "model/query/combine.hpp"
#include "smarts/grammar.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsParseError;
using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::JoinOp;
using model::query::QueryAtomIdentity;

using P = AtomPredicate;
using Found = std::expected<std::pair<AtomOperand, size_t>, Error>;

// Wraps one primitive as a one-node query tree. Larger trees grow out of these leaves through
// and_of, the fold functions and negation.
AtomQuery leaf(AtomPredicate p) { return AtomQuery::leaf(std::move(p)); }

Error invalid(size_t position, std::string detail) {
  return Error::InvalidAtomPrimitive{position, std::move(detail)};
}

// The limit test comes first, so an index at or past the end gives false and callers can look
// ahead without a check of their own.
bool is_digit(std::string_view t, size_t i, size_t limit) { return i < limit && t[i] >= '0' && t[i] <= '9'; }
bool is_lower(std::string_view t, size_t i, size_t limit) { return i < limit && t[i] >= 'a' && t[i] <= 'z'; }

// A number that matches no element keeps its bare value as the identity, so the atom can still be
// built from it.
QueryAtomIdentity identity_of(uint8_t z) {
  if (auto e = elements::Element::from_atomic_number(z)) return QueryAtomIdentity::element(*e);
  return QueryAtomIdentity::atomic_number_only(z);
}

// The leaf of a symbol, with the carrier's aromatic flag and atomic number.
struct SymbolLeaf {
  AtomPredicate leaf;
  bool aromatic;
  uint8_t atomic_number;
};

// Exact match against the symbols allowed outside brackets. Wildcards come after the table and
// carry atomic number 0, because they name no element. Inside brackets the same lookup serves
// aromatic tokens and one-letter symbols.
std::optional<SymbolLeaf> lookup_simple_atom(std::string_view text) {
  struct Entry {
    std::string_view symbol;
    uint8_t z;
    bool aromatic;
  };
  static constexpr Entry kTable[] = {{"B", 5, false},   {"C", 6, false},  {"N", 7, false},  {"O", 8, false},
                                     {"F", 9, false},   {"P", 15, false}, {"S", 16, false}, {"Cl", 17, false},
                                     {"Br", 35, false}, {"I", 53, false}, {"b", 5, true},   {"c", 6, true},
                                     {"n", 7, true},    {"o", 8, true},   {"p", 15, true},  {"s", 16, true},
                                     {"si", 14, true},  {"as", 33, true}, {"se", 34, true}, {"te", 52, true}};
  for (const Entry& e : kTable) {
    if (e.symbol == text) return SymbolLeaf{P::AtomType{e.z, e.aromatic}, e.aromatic, e.z};
  }
  if (text == "*") return SymbolLeaf{P::Any{}, false, 0};
  if (text == "A") return SymbolLeaf{P::IsAromatic{false}, false, 0};
  if (text == "a") return SymbolLeaf{P::IsAromatic{true}, true, 0};
  return std::nullopt;
}

// Decides how strict a bracket symbol is. Symbols from the simple table test element and
// aromaticity together, so "C" gives AtomType{6, false}. Others, such as "Na", give
// AtomicNumber{11} and leave aromaticity open.
std::optional<SymbolLeaf> lookup_bracket_element(std::string_view text) {
  if (text.size() == 1) {
    // These one-letter elements are missing from the simple table, so they are resolved through
    // the vocabulary and match by atomic number alone.
    if (text == "H" || text == "K" || text == "V" || text == "Y" || text == "W" || text == "U") {
      const uint8_t z = *elements::vocabulary::atomic_number_from_symbol(text);
      return SymbolLeaf{P::AtomicNumber{z}, false, z};
    }
    if (text == "Cl" || text == "Br") return std::nullopt;
    return lookup_simple_atom(text);
  }
  // These pairs must go to the simple table before the general two-letter branch, which would drop
  // the aromaticity test from their leaf.
  if (text == "Cl" || text == "Br" || text == "si" || text == "as" || text == "se" || text == "te") {
    return lookup_simple_atom(text);
  }
  if (text.size() == 2 || text == "Uut" || text == "Uup") {
    if (auto z = elements::vocabulary::atomic_number_from_symbol(text); z && *z > 0) {
      return SymbolLeaf{P::AtomicNumber{*z}, false, *z};
    }
  }
  return std::nullopt;
}

// The carrier holds 16 bits and has no stored form for zero: "[0C]" leaves the isotope empty here,
// while its predicate still tests Isotope{0}.
void set_isotope(model::AtomProperties& p, int32_t n) {
  const auto low = static_cast<uint16_t>(static_cast<uint32_t>(n) & 0xFFFFu);
  p.rare_for_edit().isotope = low != 0 ? std::optional<uint16_t>(low) : std::nullopt;
}

AtomOperand operand(AtomQuery predicate) {
  AtomOperand op;
  op.atom.predicate = std::move(predicate);
  return op;
}

// Fills predicate and carrier from the same symbol so that they agree: "n" tests aromatic nitrogen
// and also sets identity 7 and the aromatic flag.
AtomOperand element_operand(const SymbolLeaf& s) {
  AtomOperand op = operand(leaf(s.leaf));
  op.atom.identity = identity_of(s.atomic_number);
  op.atom.properties.is_aromatic = s.aromatic;
  return op;
}

// Takes both trees by value and combines into the left one, so operand order is kept in the
// result.
AtomQuery and_of(AtomQuery left, AtomQuery right) {
  model::query::combine_atom_predicates(left, std::move(right), JoinOp::And);
  return left;
}

// Giving a count also turns implicit hydrogens off on the carrier. The flag records that the count
// was written, which lets fold_term tell a written zero from no count.
void set_hydrogens(AtomOperand& op, int32_t count) {
  op.atom.properties.explicit_hydrogens = static_cast<uint8_t>(count);
  op.atom.properties.no_implicit = true;
  op.hydrogens_given = true;
}

void set_charge(AtomOperand& op, int32_t charge) {
  // The casts keep the low byte and read it as signed: -1 becomes 0xFF and comes back as -1. The
  // predicate, built by the caller, keeps the full int32_t.
  op.atom.properties.formal_charge = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(charge)));
  op.charge_given = true;
}

// Reads a number if a digit stands at pos. Otherwise it returns the fallback with pos unchanged,
// so a caller can compare positions to learn whether a number was written.
std::expected<std::pair<int32_t, size_t>, Error> optional_number(std::string_view t, size_t limit, size_t pos,
                                                                 int32_t fallback) {
  if (!is_digit(t, pos, limit)) return std::pair{fallback, pos};
  return parse_number(t, limit, pos);
}

// A recursive SMARTS "$(...)" with its optional serial number "_n". Its body
// was parsed before this bracket atom (see `find_recursive_bodies`); errors of
// the body are reported here, where the primitive stands.
Found parse_recursive(std::string_view t, size_t limit, size_t i, SmartsItemCursor& cursor) {
  if (i + 1 >= limit || t[i + 1] != '(') return std::unexpected(invalid(i, "expected '(' after '$'"));
  // The returned index is one past the closing parenthesis. For "$(C)_5" with i = 0 it is 4, where
  // the optional "_" stands.
  const std::optional<size_t> closed = recursive_body_end(t, limit, i);
  if (!closed) return std::unexpected(Error::UnclosedParenthesis{i + 1});
  const size_t e = *closed;
  // "$()" closes exactly three bytes after its start. This test has to precede the body lookup,
  // because find_recursive_bodies records no entry for an empty body.
  if (e == i + 3) return std::unexpected(invalid(i, "recursive SMARTS requires a molecule"));
  // Zero stands for "no serial written". That is why a written serial may not begin with 0, which
  // rules out "_0" and "_01" alike.
  int32_t serial = 0;
  size_t end = e;
  if (e < limit && t[e] == '_') {
    if (!(is_digit(t, e + 1, limit) && t[e + 1] != '0')) {
      return std::unexpected(invalid(e + 1, "recursive SMARTS serial number must be nonzero"));
    }
    std::tie(serial, end) = BV_TRY(parse_number(t, limit, e + 1));
  }
  // Bodies are keyed by the offset of their '$' in the bracket content. The expression text is a
  // prefix of that content, so i can be compared directly.
  const auto body = std::find_if(cursor.bodies.begin(), cursor.bodies.end(),
                                 [&](const RecursiveBody& b) { return b.position == i; });
  if (body == cursor.bodies.end() || !body->query)
    fatal("a recursive SMARTS body was not parsed before its atom");
  if (!*body->query) return std::unexpected(invalid(i, body->query->error().message()));
  model::query::RecursiveStructureQuery rq;
  // The graph is moved out of the cursor's entry, so a body can be consumed only once.
  rq.query_graph = std::make_unique<model::query::QueryGraph>(std::move(**body->query));
  rq.serial_number = static_cast<uint32_t>(serial);
  // The stored source runs from '$' through the closing parenthesis and leaves out the serial
  // suffix.
  rq.source_smarts = std::string(t.substr(i, e - i));
  return std::pair{operand(leaf(P::RecursiveSmarts{std::move(rq)})), end};
}

// Reads a letter followed by "{low-high}", where either bound may be missing but not both. The
// caller has already seen the '{', so reading starts two bytes on. "D{2-4}" gives lower 2, upper 4
// and ends after the '}'.
Found parse_range(std::string_view t, size_t limit, size_t i) {
  const char letter = t[i];
  size_t p = i + 2;
  std::optional<int32_t> lower;
  std::optional<int32_t> upper;
  if (is_digit(t, p, limit)) {
    auto [v, next] = BV_TRY(parse_number(t, limit, p));
    lower = v;
    p = next;
  }
  // The dash is required even with a single bound, so "D{3}" is rejected here.
  if (p >= limit || t[p] != '-') return std::unexpected(invalid(i, "expected '-' in atom range"));
  ++p;
  if (is_digit(t, p, limit)) {
    auto [v, next] = BV_TRY(parse_number(t, limit, p));
    upper = v;
    p = next;
  }
  if (p >= limit || t[p] != '}') return std::unexpected(invalid(i, "expected '}' to close atom range"));
  ++p;
  using model::query::AtomRangeBounds;
  using model::query::AtomRangeFunction;
  using K = model::query::AtomRangeFunctionKind;
  AtomRangeBounds bounds;
  if (lower && upper) {
    bounds = AtomRangeBounds::inclusive(*lower, *upper, false, false);
  } else if (lower) {
    bounds = AtomRangeBounds::less_equal(*lower);
  } else if (upper) {
    bounds = AtomRangeBounds::greater_equal(*upper);
  } else {
    return std::unexpected(invalid(i, "empty atom range"));
  }
  AtomRangeFunction function;
  switch (letter) {
    case 'D':
      function = AtomRangeFunction::of(K::ExplicitDegree);
      break;
    case 'd':
      function = AtomRangeFunction::of(K::NonHydrogenDegree);
      break;
    case 'X':
      function = AtomRangeFunction::of(K::TotalDegree);
      break;
    case 'v':
      function = AtomRangeFunction::of(K::TotalValence);
      break;
    case 'R':
      function = AtomRangeFunction::of(K::NumAtomRings);
      break;
    case 'z':
      function = AtomRangeFunction::of(K::NumHeteroatomNeighbors);
      break;
    case 'Z':
      function = AtomRangeFunction::of(K::NumAliphaticHeteroatomNeighbors);
      break;
    case 'r':
      function = AtomRangeFunction::of(K::MinRingSize);
      break;
    case 'x':
      function = AtomRangeFunction::of(K::RingBondCount);
      break;
    case 'h':
      function = AtomRangeFunction::of(K::ImplicitHydrogenCount);
      break;
    case '+':
      function = AtomRangeFunction::of(K::FormalCharge);
      break;
    // parse_number reads digits only, so bounds are never negative. The sign is expressed by a
    // separate function for '-'.
    case '-':
      function = AtomRangeFunction::of(K::NegativeFormalCharge);
      break;
    // The only letter that gets here is 'k', since the others admitted by parse_primitive have a
    // case above. Its function takes the bounds itself, with -1 for an open end.
    default:
      function = AtomRangeFunction::atom_ring_size(lower.value_or(-1), upper.value_or(-1), false, false);
  }
  AtomOperand op = operand(leaf(P::Range{{bounds, function}}));
  // The charge rule reads the sign too, so the carrier takes its unit charge.
  if (letter == '+' || letter == '-') set_charge(op, letter == '+' ? 1 : -1);
  return std::pair{std::move(op), p};
}

// Tries the longest forms first: "@@", then "@" with a two-letter class and optional permutation,
// then the lone "@". "@SP2" gives SquarePlanar with permutation 2. In "@H2" the pair "H2" is no
// class, so only "@" is consumed and "H2" is left for the next primitive.
Found parse_chirality(std::string_view t, size_t limit, size_t i) {
  using model::ChiralTag;
  AtomOperand op;
  if (i + 1 < limit && t[i + 1] == '@') {
    op = operand(leaf(P::ChiralTagMatch{ChiralTag::TetrahedralCw}));
    op.atom.properties.chiral_tag = ChiralTag::TetrahedralCw;
    return std::pair{std::move(op), i + 2};
  }
  if (i + 3 <= limit) {
    const std::string_view pair = t.substr(i + 1, 2);
    std::optional<ChiralTag> tag;
    if (pair == "TH") tag = ChiralTag::Tetrahedral;
    if (pair == "AL") tag = ChiralTag::Allene;
    if (pair == "SP") tag = ChiralTag::SquarePlanar;
    if (pair == "TB") tag = ChiralTag::TrigonalBipyramidal;
    if (pair == "OH") tag = ChiralTag::Octahedral;
    if (tag) {
      // A missing permutation becomes 0, which is why a written zero is refused: the two could not
      // be told apart later.
      auto [p, end] = BV_TRY(optional_number(t, limit, i + 3, 0));
      if (end != i + 3 && p == 0) return std::unexpected(invalid(i + 3, "chiral permutation cannot be zero"));
      op = operand(
          and_of(leaf(P::ChiralTagMatch{*tag}), leaf(P::ChiralPermutationMatch{static_cast<uint32_t>(p)})));
      op.atom.properties.chiral_tag = *tag;
      op.atom.properties.rare_for_edit().chiral_permutation = static_cast<uint32_t>(p);
      return std::pair{std::move(op), end};
    }
  }
  op = operand(leaf(P::ChiralTagMatch{ChiralTag::TetrahedralCcw}));
  op.atom.properties.chiral_tag = ChiralTag::TetrahedralCcw;
  return std::pair{std::move(op), i + 1};
}

// An element symbol at i (two bytes when the pair is one), or none.
std::optional<std::pair<SymbolLeaf, size_t>> element_at(std::string_view t, size_t limit, size_t i,
                                                        bool allow_h) {
  if (is_lower(t, i + 1, limit)) {
    if (auto s = lookup_bracket_element(t.substr(i, 2))) return std::pair{*s, i + 2};
  }
  // Without allow_h a lone 'H' is declined so that parse_primitive can read it as a hydrogen
  // count. Pairs such as "Hg" have already been matched by then.
  if (!allow_h && t[i] == 'H') return std::nullopt;
  if (auto s = lookup_bracket_element(t.substr(i, 1))) return std::pair{*s, i + 1};
  return std::nullopt;
}

// A leading number is a mass that may bind to what follows it. "13C" tests element and isotope,
// "12#6" tests atomic number 6 and isotope 12, and a number followed by none of these forms stands
// as a bare isotope test.
Found parse_isotope(std::string_view t, size_t limit, size_t i) {
  auto [m, j] = BV_TRY(parse_number(t, limit, i));
  AtomOperand op;
  // A plain "[2H]" never gets here, because parse_bracket_atom takes it as a hydrogen atom. In a
  // longer expression the H is a count: "2H3" means isotope 2 and three hydrogens.
  if (j < limit && t[j] == 'H') {
    auto [k, end] = BV_TRY(optional_number(t, limit, j + 1, 1));
    op = operand(and_of(leaf(P::Isotope{m}), leaf(P::HydrogenCount{k})));
    set_isotope(op.atom.properties, m);
    set_hydrogens(op, k);
    return std::pair{std::move(op), end};
  }
  if (j < limit && t[j] == '#') {
    auto [z, end] = BV_TRY(parse_number(t, limit, j + 1));
    // The leaf and the identity store the number in a uint8_t, so larger values must be refused
    // before the casts.
    if (z > 255) return std::unexpected(invalid(j + 1, "atomic number is out of range"));
    op = operand(and_of(leaf(P::AtomicNumber{static_cast<uint8_t>(z)}), leaf(P::Isotope{m})));
    op.atom.identity = identity_of(static_cast<uint8_t>(z));
    set_isotope(op.atom.properties, m);
    return std::pair{std::move(op), end};
  }
  if (j < limit) {
    if (auto found = element_at(t, limit, j, true)) {
      op = element_operand(found->first);
      op.atom.predicate = and_of(std::move(op.atom.predicate), leaf(P::Isotope{m}));
      set_isotope(op.atom.properties, m);
      return std::pair{std::move(op), found->second};
    }
  }
  return std::pair{operand(leaf(P::Isotope{m})), j};
}

// Reads one primitive at i and returns it with the index after it. The order of the tests settles
// shared first letters: ranges, then scanner tokens, then elements, and single-letter counts last.
Found parse_primitive(const SmartsItem& item, std::string_view t, size_t limit, size_t i,
                      SmartsItemCursor& cursor) {
  const char c = t[i];
  // This must come before the other tests, or "D{2-3}" would be read as a bare D with a stray '{'
  // after it, and "+{1-2}" as a charge of 1.
  if (std::string_view("DdXvRzZrxhk+-").find(c) != std::string_view::npos && i + 1 < limit &&
      t[i + 1] == '{') {
    return parse_range(t, limit, i);
  }
  // The tokens stand at text positions; `i` counts from the byte after "[".
  const size_t content_start = item.start + 1;
  // A lowercase letter counts as an aromatic symbol only where the scanner marked it so. Without a
  // token at this offset the letter goes on to the switch below.
  for (const ScannedToken& tok : cursor.items->tokens_of(item)) {
    if (tok.start - content_start != i) continue;
    if (tok.kind == TokenKind::AromaticElement) {
      const std::string_view name = token_text(tok, cursor.text);
      auto s = lookup_simple_atom(name);
      if (!s) return std::unexpected(invalid(i, "invalid aromatic simple atom '" + std::string(name) + "'"));
      return std::pair{element_operand(*s), tok.end - content_start};
    }
    if (tok.kind == TokenKind::SimpleAtomQuery && tok.byte == 'a') {
      return std::pair{element_operand(*lookup_simple_atom("a")), i + 1};
    }
  }
  if (c == '#') {
    auto [n, end] = BV_TRY(parse_number(t, limit, i + 1));
    if (n > 255)
      return std::unexpected(invalid(i + 1, "atomic number is outside the parser carrier's u8 range"));
    AtomOperand op = operand(leaf(P::AtomicNumber{static_cast<uint8_t>(n)}));
    op.atom.identity = identity_of(static_cast<uint8_t>(n));
    return std::pair{std::move(op), end};
  }
  if (c == '$') return parse_recursive(t, limit, i, cursor);
  // An empty result without an error means there is no sign at i, and the search goes on. Only a
  // malformed number ends the parse here.
  if (auto charge = BV_TRY(parse_charge(t, limit, i))) {
    AtomOperand op = operand(leaf(P::FormalCharge{charge->first}));
    set_charge(op, charge->first);
    return std::pair{std::move(op), charge->second};
  }
  if (c == '@') return parse_chirality(t, limit, i);
  if (c >= 'A' && c <= 'Z') {
    // Three-letter symbols are checked first because element_at looks at two bytes at most and
    // could settle for the "U" alone.
    if (i + 3 <= limit && (t.substr(i, 3) == "Uut" || t.substr(i, 3) == "Uup")) {
      return std::pair{element_operand(*lookup_bracket_element(t.substr(i, 3))), i + 3};
    }
    // Elements win over count letters: "Dy", "Xe" and "Zn" are symbols, while a D, X or Z that
    // begins no symbol falls through to the switch.
    if (auto found = element_at(t, limit, i, false))
      return std::pair{element_operand(found->first), found->second};
  }
  // Chooses between the bare and the numbered form by whether the end moved, not by the value. "D"
  // gives ExplicitDegree{1}, "D3" gives 3 and "D0" gives 0. The fallback -1 therefore never
  // reaches make_counted.
  const auto counted = [&](auto make_uncounted, auto make_counted) -> Found {
    auto [n, end] = BV_TRY(optional_number(t, limit, i + 1, -1));
    return std::pair{operand(end == i + 1 ? leaf(make_uncounted()) : leaf(make_counted(n))), end};
  };
  switch (c) {
    case 'D':
      return counted([] { return P::ExplicitDegree{1}; }, [](int32_t n) { return P::ExplicitDegree{n}; });
    case 'H': {
      // A bare H means exactly one, the same as "H1", and the count is copied to the carrier as
      // well.
      auto [n, end] = BV_TRY(optional_number(t, limit, i + 1, 1));
      AtomOperand op = operand(leaf(P::HydrogenCount{n}));
      set_hydrogens(op, n);
      return std::pair{std::move(op), end};
    }
    case 'R':
      // The bare form passes -1, a value parse_number cannot return, so "R" stays distinct from
      // "R0".
      return counted([] { return P::NumAtomRings{-1}; }, [](int32_t n) { return P::NumAtomRings{n}; });
    case 'X':
      return counted([] { return P::TotalDegree{1}; }, [](int32_t n) { return P::TotalDegree{n}; });
    case 'Z':
      return counted([] { return P::HasAliphaticHeteroatomNeighbors{}; },
                     [](int32_t n) { return P::NumAliphaticHeteroatomNeighbors{n}; });
    case 'd':
      return counted([] { return P::NonHydrogenDegree{1}; },
                     [](int32_t n) { return P::NonHydrogenDegree{static_cast<uint32_t>(n)}; });
    case 'h':
      return counted([] { return P::HasImplicitHydrogen{}; },
                     [](int32_t n) { return P::ImplicitHydrogenCount{n}; });
    case 'k':
      return counted([] { return P::InRing{}; }, [](int32_t n) { return P::InRingOfSize{n}; });
    case 'r':
      return counted([] { return P::InRing{}; }, [](int32_t n) { return P::SmallestRingSize{n}; });
    case 'v':
      return counted([] { return P::TotalValence{1}; }, [](int32_t n) { return P::TotalValence{n}; });
    case 'x':
      return counted([] { return P::HasRingBond{}; }, [](int32_t n) { return P::RingBondCount{n}; });
    case 'z':
      return counted([] { return P::HasHeteroatomNeighbors{}; },
                     [](int32_t n) { return P::NumHeteroatomNeighbors{n}; });
    case '^': {
      auto [n, end] = BV_TRY(parse_number(t, limit, i + 1));
      // The code indexes a table of six entries, so this bound must hold before the lookup below.
      if (n > 5) return std::unexpected(invalid(i, "hybridization must be in ^0..^5"));
      static constexpr model::Hybridization kCodes[] = {
          model::Hybridization::S,   model::Hybridization::Sp,   model::Hybridization::Sp2,
          model::Hybridization::Sp3, model::Hybridization::Sp3d, model::Hybridization::Sp3d2};
      return std::pair{operand(leaf(P::HybridizationMatch{kCodes[n]})), end};
    }
    case '*':
      return std::pair{operand(leaf(P::Any{})), i + 1};
    default:
      break;
  }
  if (c >= '0' && c <= '9') return parse_isotope(t, limit, i);
  return std::unexpected(invalid(i, std::string("unexpected character '") + c + "'"));
}

// Left folds of the operand lists, with the carrier rule of each level.
AtomOperand fold_term(std::vector<AtomOperand>& list) {
  AtomOperand acc = std::move(list.front());
  for (size_t k = 1; k < list.size(); ++k) {
    AtomOperand& r = list[k];
    auto& a = acc.atom.properties;
    const auto& b = r.atom.properties;
    // The first chiral mark wins. Its permutation travels with it, so tag and permutation come
    // from the same operand.
    if (a.chiral_tag == model::ChiralTag::Unspecified) {
      a.chiral_tag = b.chiral_tag;
      if (b.rare().chiral_permutation) a.rare_for_edit().chiral_permutation = b.rare().chiral_permutation;
    }
    if (r.hydrogens_given) {
      if (!acc.hydrogens_given) {
        a.explicit_hydrogens = b.explicit_hydrogens;
        a.no_implicit = true;
        acc.hydrogens_given = true;
      } else if (a.explicit_hydrogens != b.explicit_hydrogens) {
        a.explicit_hydrogens = 0;
      }
    }
    if (r.charge_given) {
      if (!acc.charge_given) {
        a.formal_charge = b.formal_charge;
        acc.charge_given = true;
      } else if (a.formal_charge != b.formal_charge) {
        a.formal_charge = 0;
      }
    }
    model::query::combine_atom_predicates(acc.atom.predicate, std::move(r.atom.predicate), JoinOp::And);
  }
  // The caller's list is reused for the next group, so the moved-from operands must go.
  list.clear();
  return acc;
}

// Serves both ',' and ';' lists. With one operand the loop does not run and the carrier passes
// through whole, so "[C+]" keeps its charge. With two or more, isotope, charge and hydrogen count
// are cleared and live on in the predicate only.
AtomOperand fold_clause(std::vector<AtomOperand>& list, JoinOp op) {
  AtomOperand acc = std::move(list.front());
  for (size_t k = 1; k < list.size(); ++k) {
    AtomOperand& r = list[k];
    auto& a = acc.atom.properties;
    if (a.chiral_tag == model::ChiralTag::Unspecified) a.chiral_tag = r.atom.properties.chiral_tag;
    a.rare_for_edit().isotope.reset();
    a.formal_charge = 0;
    a.explicit_hydrogens = 0;
    // Alternatives share no single element, so the carrier becomes element 0: "[C,N]" is neither
    // carbon nor nitrogen. Under And the first operand's identity stays.
    if (op == JoinOp::Or) acc.atom.identity = QueryAtomIdentity::element(elements::Element::of(0));
    model::query::combine_atom_predicates(acc.atom.predicate, std::move(r.atom.predicate), op);
  }
  list.clear();
  return acc;
}

// Three levels give the operators their precedence: '&' and adjacency bind tightest, then ',',
// then ';'. For "C,N;+" the comma moves C to alternatives, the semicolon folds C or N into one
// clause, and the end adds '+' as a second clause.
struct OperandLists {
  std::vector<AtomOperand> term;
  std::vector<AtomOperand> alternatives;
  std::vector<AtomOperand> clauses;

  void close_term() { alternatives.push_back(fold_term(term)); }
  // The open term has to be closed first, or the last alternative before the ';' would be missing
  // from the clause.
  void close_clause() {
    close_term();
    clauses.push_back(fold_clause(alternatives, JoinOp::Or));
  }
};

// Alternates between one operand and one optional operator. The text must not be empty, since its
// first byte is read unchecked; parse_bracket_atom ensures this.
std::expected<AtomOperand, Error> parse_bracket_expression(const SmartsItem& item, std::string_view t,
                                                           SmartsItemCursor& cursor) {
  const size_t limit = t.size();
  OperandLists lists;
  size_t p = 0;
  while (true) {
    // An operand has to start here, so this catches an operator at the front as well as a doubled
    // one, as in "C,,N".
    if (t[p] == '&' || t[p] == ',' || t[p] == ';') {
      return std::unexpected(invalid(p, fmt::format("operator '{}' has no left operand", t[p])));
    }
    size_t bangs = 0;
    while (p + bangs < limit && t[p + bangs] == '!') ++bangs;
    if (p + bangs == limit) return std::unexpected(invalid(p, "NOT has no point query"));
    auto [op, end] = BV_TRY(parse_primitive(item, t, limit, p + bangs, cursor));
    // Pairs of '!' cancel, so "!!C" keeps its predicate and "!!!C" is negated once.
    if (bangs % 2 == 1) {
      model::query::toggle_atom_negation(op.atom.predicate);
      // A negated mark asks for an atom that is no stereocentre.
      op.atom.properties.chiral_tag = model::ChiralTag::Unspecified;
      op.atom.properties.set_rare(&model::AtomRareFields::chiral_permutation, std::nullopt);
    }
    // Any '!' clears the carrier, even an even number of them, so "!!C" matches carbon but carries
    // element 0.
    if (bangs > 0) {
      op.atom.identity = QueryAtomIdentity::element(elements::Element::of(0));
      op.atom.properties.set_rare(&model::AtomRareFields::isotope, std::nullopt);
      op.atom.properties.formal_charge = 0;
      op.atom.properties.explicit_hydrogens = 0;
    }
    lists.term.push_back(std::move(op));
    p = end;
    if (p >= limit) break;
    const char c = t[p];
    // No operator means an implicit And. The position is not advanced, because this byte already
    // begins the next operand: in "C+" the loop comes round to read '+'.
    if (c != '&' && c != ',' && c != ';') continue;
    if (c == ',') lists.close_term();
    if (c == ';') lists.close_clause();
    ++p;
    // Here limit - 1 is the index of the dangling operator, as in "C;".
    if (p >= limit) return std::unexpected(invalid(limit - 1, "atom expression ends without an operand"));
  }
  // The loop ends right after an operand was pushed, so the open term is never empty when it is
  // folded here.
  lists.close_clause();
  AtomOperand result = fold_clause(lists.clauses, JoinOp::And);
  return result;
}

std::expected<ParsedAtom, Error> parse_bracket_atom(const SmartsItem& item, SmartsItemCursor& cursor) {
  const std::string_view content = cursor.text_of(item);
  const std::string_view t = bracket_expression_text(content);
  ParsedAtom parsed;
  // A shorter expression text means a map number was split off. For "C:12" the text is "C", so the
  // digits start at index 2, past the colon.
  if (t.size() < content.size()) {
    const size_t first = t.size() + 1;
    uint64_t value = 0;
    for (size_t k = first; k < content.size(); ++k) {
      value = value * 10 + static_cast<uint64_t>(content[k] - '0');
      // Checking after every digit keeps value small enough that the next multiplication cannot
      // overflow 64 bits.
      if (value > UINT32_MAX) return std::unexpected(invalid(first, "atom map number is out of range"));
    }
    parsed.atom_map = static_cast<uint32_t>(value);
  }
  // Reached for empty brackets and also for a lone map number such as ":5".
  if (t.empty()) return std::unexpected(invalid(0, "empty atom expression"));
  const size_t limit = t.size();

  // [digits] H [charge] is a hydrogen atom, not a hydrogen count.
  size_t j = 0;
  std::optional<int32_t> mass;
  if (is_digit(t, 0, limit)) {
    auto [m, next] = BV_TRY(parse_number(t, limit, 0));
    mass = m;
    j = next;
  }
  if (j < limit && t[j] == 'H') {
    std::optional<int32_t> charge;
    size_t end = j + 1;
    if (auto c = BV_TRY(parse_charge(t, limit, j + 1))) {
      charge = c->first;
      end = c->second;
    }
    // The hydrogen reading holds only if nothing is left over. "[2H+]" becomes atomic number 1,
    // isotope 2, charge 1. "[H2]" leaves the 2 unread, so the whole text is parsed again from the
    // start as an expression, with H as a count.
    if (end == limit) {
      AtomOperand op = operand(leaf(P::AtomicNumber{1}));
      op.atom.identity = identity_of(1);
      if (mass) {
        op.atom.predicate = and_of(std::move(op.atom.predicate), leaf(P::Isotope{*mass}));
        set_isotope(op.atom.properties, *mass);
      }
      if (charge) {
        op.atom.predicate = and_of(std::move(op.atom.predicate), leaf(P::FormalCharge{*charge}));
        set_charge(op, *charge);
      }
      parsed.atom = std::move(op.atom);
      return parsed;
    }
  }
  AtomOperand op = BV_TRY(parse_bracket_expression(item, t, cursor));
  parsed.atom = std::move(op.atom);
  return parsed;
}

}  // namespace

// Cuts a trailing ":digits" off the bracket content. Digits without a colon before them belong to
// the expression, so "C:12" gives "C" but "#6" stays whole. The result is a prefix, so offsets
// into it are valid in the full content too.
std::string_view bracket_expression_text(std::string_view content) {
  size_t digits = 0;
  while (digits < content.size() && is_digit(content, content.size() - 1 - digits, content.size())) ++digits;
  if (digits > 0 && digits < content.size() && content[content.size() - 1 - digits] == ':') {
    return content.substr(0, content.size() - digits - 1);
  }
  return content;
}

// Returns the index one past the parenthesis that closes the "$(" at dollar, or nothing if it
// stays open. Depth starts at 1 for that opening one, so branches nest: "$(C(C)N)" from 0 gives 8.
std::optional<size_t> recursive_body_end(std::string_view text, size_t limit, size_t dollar) {
  size_t depth = 1;
  size_t e = dollar + 2;
  for (; e < limit && depth > 0; ++e) {
    if (text[e] == '(') ++depth;
    if (text[e] == ')') --depth;
  }
  if (depth != 0) return std::nullopt;
  return e;
}

// Every "$(" outside the bodies already found is one the primitives meet:
// no other primitive holds a '$' or a '(' byte.
std::vector<RecursiveBody> find_recursive_bodies(std::string_view content) {
  std::vector<RecursiveBody> bodies;
  const std::string_view t = bracket_expression_text(content);
  size_t i = 0;
  while (i + 1 < t.size()) {
    if (t[i] != '$' || t[i + 1] != '(') {
      ++i;
      continue;
    }
    const std::optional<size_t> e = recursive_body_end(t, t.size(), i);
    // An unclosed body ends the search without an error here; parse_recursive reports it when it
    // reaches the '$'.
    if (!e) break;
    // The slice drops "$(" and the closing parenthesis: "$(CO)" at 0 ends at 5 and yields two
    // bytes from index 2. The empty query marks a body not parsed yet, which parse_recursive
    // treats as fatal.
    if (*e != i + 3) bodies.push_back(RecursiveBody{i, t.substr(i + 2, *e - 1 - (i + 2)), std::nullopt});
    // Jumping past the end skips any "$(" nested in this body, which belongs to the body's own
    // text.
    i = *e;
  }
  return bodies;
}

std::expected<std::pair<int32_t, size_t>, SmartsParseError> parse_number(std::string_view text, size_t limit,
                                                                         size_t pos) {
  if (!is_digit(text, pos, limit)) return std::unexpected(Error::UnexpectedEnd{"expected number"});
  // A leading zero is a complete number, so "012" gives 0 and leaves "12" for the caller.
  if (text[pos] == '0') return std::pair{0, pos + 1};
  int32_t value = 0;
  size_t p = pos;
  while (is_digit(text, p, limit)) {
    // Tested before the multiplication to keep it within int32_t: the largest value let through,
    // 214748363, can grow to at most 2147483639.
    if (value > 214748363) return std::unexpected(invalid(pos, "number too large"));
    value = value * 10 + (text[p] - '0');
    ++p;
  }
  return std::pair{value, p};
}

// Reads a sign, a doubled sign or a sign with digits: "-" is -1, "--" is -2 and "+3" is 3. At most
// two signs are taken, so a third in "+++" is left for the caller. No sign at pos is an empty
// result, not an error.
std::expected<std::optional<std::pair<int32_t, size_t>>, SmartsParseError> parse_charge(std::string_view text,
                                                                                        size_t limit,
                                                                                        size_t pos) {
  if (pos >= limit || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  const int32_t sign = text[pos] == '+' ? 1 : -1;
  if (pos + 1 < limit && text[pos + 1] == text[pos]) return std::pair{2 * sign, pos + 2};
  if (is_digit(text, pos + 1, limit)) {
    auto [n, end] = BV_TRY(parse_number(text, limit, pos + 1));
    return std::pair{sign * n, end};
  }
  return std::pair{sign, pos + 1};
}

SmartsParseError expected_item_error(const SmartsItemCursor& cursor, std::string_view context) {
  const SmartsItem& item = cursor.current();
  if (item.kind == ItemKind::End) return Error::UnexpectedEnd{std::string(context)};
  const size_t at = item.start;
  // An item may start past the text, so the byte falls back to 0 instead of being read out of
  // range.
  const auto byte = at < cursor.text.size() ? static_cast<uint8_t>(cursor.text[at]) : uint8_t{0};
  return unexpected_character(cursor.span(item), byte, std::string(context));
}

// Parses the atom at the cursor and steps past it only on success, so after an error the cursor
// still points at the offending item. For a bracket atom with recursive parts, cursor.bodies must
// already hold their parsed queries.
std::expected<ParsedAtom, SmartsParseError> parse_atom_expression(SmartsItemCursor& cursor) {
  const SmartsItem& item = cursor.current();
  ParsedAtom parsed;
  switch (item.kind) {
    case ItemKind::Symbol:
    case ItemKind::AromaticSymbol: {
      auto s = lookup_simple_atom(cursor.text_of(item));
      if (!s) return std::unexpected(expected_item_error(cursor, "expected atom expression"));
      parsed.atom = element_operand(*s).atom;
      break;
    }
    case ItemKind::Wildcard:
      // The lookup result is dereferenced without a test, so a Wildcard item must carry a byte
      // that lookup_simple_atom knows.
      parsed.atom = element_operand(*lookup_simple_atom(std::string(1, static_cast<char>(item.byte)))).atom;
      break;
    case ItemKind::BracketAtom:
      parsed = BV_TRY(parse_bracket_atom(item, cursor));
      break;
    case ItemKind::Unexpected:
      return std::unexpected(
          unexpected_character(cursor.span(item), item.byte, "unexpected character in SMARTS string"));
    case ItemKind::End:
      return std::unexpected(Error::UnexpectedEnd{"expected atom but reached end"});
    default:
      return std::unexpected(expected_item_error(cursor, "expected atom expression"));
  }
  ++cursor.position;
  return parsed;
}

}  // namespace brevantis::smarts
