// The text of one query atom or bond: a record-derived row from its record,
// an explicit row from its predicate tree, with '!' '&' ',' ';' chosen so
// that the text parses back to the same tree.

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/properties/property_string.hpp"
#include "smarts/write.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::smarts {

namespace {

using Error = SmartsWriteError;
using model::BondDirection;
using model::BondOrder;
using model::query::AtomPredicate;
using model::query::AtomQuery;
using model::query::BondPredicate;
using model::query::BondQuery;
using model::query::PredicateOp;
using model::query::PredicateOrigin;
using model::query::QueryAtom;

// Flags for the operators already present in a written text. SMARTS has no grouping parentheses,
// only precedence ("!" binds tightest, then "&", then ",", then ";"), so a join has to know what
// its operands contain before it picks a separator. kHasLowAnd is only added when an "or" lies
// below, so a text carrying it carries kHasOr as well.
enum : uint8_t { kHasHighAnd = 1, kHasLowAnd = 2, kHasOr = 4 };

// True for atomic number 0 and the elements whose symbol SMARTS accepts without brackets. The two
// callers use it differently: atom_type_text asks whether a symbol can stand bare, carrier_derived
// whether to write "#" and the number in place of the symbol.
bool organic(uint32_t z) {
  return z == 0 || z == 5 || z == 6 || z == 7 || z == 8 || z == 9 || z == 15 || z == 16 || z == 17 ||
         z == 35 || z == 53;
}

template <class T>
std::string debug_of(const T& value) {
  return debug_string(value);
}

// Joins two written operands and merges their flags into `features`. The operator comes from the
// spelling of `label`, and a match at position 0 does not count: "AtomOr" and "BondAnd" work,
// while a bare "Or" or "And" ends in UnknownCombination.
std::expected<std::string, Error> combine_child_smarts(const std::string& left, uint8_t left_features,
                                                       const std::string& right, uint8_t right_features,
                                                       std::string_view label, uint8_t& features) {
  const size_t or_at = label.find("Or");
  const size_t and_at = label.find("And");
  std::string_view separator;
  uint8_t added;
  if (or_at != std::string_view::npos && or_at != 0) {
    // An operand holding both ";" and "," cannot go under another ",". Or(And(Or(A,B),C),D) would
    // come out as "A,B;C,D", which reads as (A or B) and (C or D), so the join is refused rather
    // than written with another meaning.
    const auto mixed = [](uint8_t f) { return (f & kHasLowAnd) && (f & kHasOr); };
    if (mixed(left_features) || mixed(right_features)) return std::unexpected(Error::OrAboveAndBelowAnd{});
    separator = ",";
    added = kHasOr;
  } else if (and_at != std::string_view::npos && and_at != 0) {
    // An "or" on either side forces the loose ";". And(Or(C,N),R) becomes "C,N;R"; with "&" it
    // would be "C,N&R", which reads as C or (N and R). With no "or" below, the tight "&" keeps the
    // text usable under a later ",".
    const bool or_below = ((left_features | right_features) & kHasOr) != 0;
    separator = or_below ? ";" : "&";
    added = or_below ? kHasLowAnd : kHasHighAnd;
  } else {
    return std::unexpected(Error::UnknownCombination{std::string(label)});
  }
  features |= left_features | right_features | added;
  std::string out = left;
  // An operand may be empty, as an atomic number is on an atom with a smilesSymbol. The separator
  // is then dropped, while the flags above are merged all the same.
  if (!left.empty() && !right.empty()) out += separator;
  out += right;
  return out;
}

// And/Or trees of either kind, walked with an explicit stack: each frame
// joins its children's texts left to right. `leaf_text(leaf, symbol_slot)`
// writes one leaf without its '!'.
template <class L, class LeafText>
std::expected<std::string, Error> write_composite(const model::query::Predicate<L>& root, bool negated,
                                                  uint8_t& root_features, std::string_view kind,
                                                  std::string_view and_label, std::string_view or_label,
                                                  LeafText&& leaf_text) {
  using Tree = model::query::Predicate<L>;
  // One And/Or node whose children are still being written. `node` points into the caller's tree,
  // which has to outlive the walk.
  struct Frame {
    const Tree* node = nullptr;
    bool negated = false;
    std::string_view label;
    // Index of the next child to hand out. It is advanced before that child is written, so while
    // the child's text is being joined it equals the number of children reached, the current one
    // included.
    size_t next = 0;
    std::string text;
    uint8_t features = 0;
    // Flags of the first child's text, kept apart from those of all later children in `f1`.
    // `features` is filled by the joins alone, which is enough because `enter` refuses a node with
    // fewer than two children.
    uint8_t f0 = 0;
    uint8_t f1 = 0;
  };
  std::vector<Frame> stack;
  // Opens a frame for an And or Or node. Not must be stripped before this call: a Not or a leaf
  // arriving here is reported as CompositeChildCount, the same as a node with fewer than two
  // children.
  const auto enter = [&](const Tree* node, bool neg) -> std::expected<void, Error> {
    if (node->op() == PredicateOp::Xor) return std::unexpected(Error::XorComposite{});
    if ((node->op() != PredicateOp::And && node->op() != PredicateOp::Or) || node->children().size() < 2) {
      return std::unexpected(Error::CompositeChildCount{std::string(kind)});
    }
    const bool is_and = node->op() == PredicateOp::And;
    Frame frame;
    frame.node = node;
    frame.negated = neg;
    // Negation is pushed down by De Morgan's rule, since SMARTS cannot negate a group: under a
    // negation And takes the "or" label and Or the "and" label, and the children inherit the
    // negation. Not(And(A,B)) is written "!A,!B".
    frame.label = (is_and != neg) ? and_label : or_label;
    stack.push_back(std::move(frame));
    return {};
  };
  // Joins one written child into the frame on top.
  const auto take = [&](Frame& f, std::string text, uint8_t child_features) -> std::expected<void, Error> {
    // `next` was advanced before the child was written, so 1 means this is the first child: its
    // text is stored as it is, with nothing to join yet.
    if (f.next == 1) {
      f.text = std::move(text);
      f.f0 |= child_features;
      return {};
    }
    // Flags of later children accumulate, so once an "or" has been joined every following join in
    // an And uses ";". And(A,Or(B,C),D) grows from "A" to "A;B,C" to "A;B,C;D"; looking at D's
    // flags alone would give "A;B,C&D" and tie D to C.
    f.f1 |= child_features;
    f.text = BV_TRY(combine_child_smarts(f.text, f.f0, text, f.f1, f.label, f.features));
    return {};
  };
  BV_TRY(enter(&root, negated));
  while (true) {
    Frame& f = stack.back();
    const auto kids = f.node->children();
    if (f.next == kids.size()) {
      // The finished frame is moved out before the pop, because its text and flags are still
      // needed: they go to the caller when this was the root, else into the parent, which is then
      // on top.
      Frame done = std::move(stack.back());
      stack.pop_back();
      if (stack.empty()) {
        root_features |= done.features;
        return std::move(done.text);
      }
      BV_TRY(take(stack.back(), std::move(done.text), done.features));
      continue;
    }
    // Marks the first operand of an And node, where atom_type_text may replace the element symbol
    // by "a" or "A". It looks at the node's own operator, so a negated And written with "," still
    // has this slot.
    const bool symbol_slot = f.next == 0 && f.node->op() == PredicateOp::And;
    const Tree* child = &kids[f.next++];
    bool own = false;
    // Nested Nots collapse to their parity, so two in a row cancel out. A Not is taken to have a
    // child at index 0.
    while (child->op() == PredicateOp::Not) {
      own = !own;
      child = &child->children()[0];
    }
    // The child's own negation combined with the one inherited from the frame; two negations
    // cancel. A composite child receives it through `enter`, a leaf as a leading "!".
    const bool flag = own != f.negated;
    if (const L* leaf = child->leaf_value()) {
      std::string text = BV_TRY(leaf_text(*leaf, symbol_slot));
      if (own != f.negated) text.insert(0, 1, '!');
      BV_TRY(take(f, std::move(text), 0));
      continue;
    }
    // This pushes onto `stack` and can move its storage, so `f` must not be used after the call.
    // Its `next` already points past this child, and the loop fetches the top frame anew.
    BV_TRY(enter(child, flag));
  }
}

// A magnitude of 1 is left out: 1 gives "+", -1 gives "-", 2 gives "+2" and -3 gives "-3". Zero
// counts as positive and gives "+0". The 64-bit argument lets any 32-bit charge be negated without
// overflow.
std::string charge_text(int64_t charge) {
  std::string out(charge < 0 ? "-" : "+");
  const int64_t magnitude = charge < 0 ? -charge : charge;
  if (magnitude != 1) out += std::to_string(magnitude);
  return out;
}

// The precision argument is needed because a string_view need not end in a null character. The
// message goes to standard error and does not stop the write.
void warn(std::string_view name) {
  std::fprintf(stderr, "Cannot write SMARTS for query type : %.*s. Ignoring it.\n",
               static_cast<int>(name.size()), name.data());
}

// The name warned about for a leaf no SMARTS text can carry.
std::optional<std::string_view> unwritable_leaf_name(const AtomPredicate::Leaf& leaf) {
  using P = AtomPredicate;
  if (std::holds_alternative<P::NumRadicalElectrons>(leaf)) return "AtomNumRadicalElectrons";
  if (std::holds_alternative<P::HasChiralTag>(leaf)) return "AtomHasChiralTag";
  if (std::holds_alternative<P::MissingChiralTag>(leaf)) return "AtomMissingChiralTag";
  if (std::holds_alternative<P::ImplicitValence>(leaf)) return "AtomImplicitValence";
  if (std::holds_alternative<P::ExplicitValence>(leaf)) return "AtomExplicitValence";
  if (std::holds_alternative<P::HeavyAtomDegree>(leaf)) return "AtomHeavyAtomDegree";
  if (std::holds_alternative<P::IsBridgehead>(leaf)) return "AtomIsBridgehead";
  if (std::holds_alternative<P::RecursiveSmarts>(leaf)) return "RecursiveStructure";
  if (std::holds_alternative<P::HasProperty>(leaf)) return "HasProp";
  if (std::holds_alternative<P::PropertyValue>(leaf)) return "HasPropWithValue";
  return std::nullopt;
}

// The number goes before the dash as the low end, "2-", and in upper_bound_text after it as the
// high end, "-2". The leaf names read the other way round: a LessEqual leaf holds the low end and
// a GreaterEqual leaf the high end, so a DegreeLessEqual of 2 is written "D{2-}" and a
// DegreeGreaterEqual of 2 "D{-2}".
std::string lower_bound_text(int64_t n) { return std::to_string(n) + "-"; }
std::string upper_bound_text(int64_t n) { return "-" + std::to_string(n); }
std::string count_text(std::string_view letter, int64_t n) { return std::string(letter) + std::to_string(n); }
std::string range_text(std::string_view letter, const std::string& bounds) {
  return std::string(letter) + "{" + bounds + "}";
}

std::string range_leaf_text(const model::query::AtomRangeQuery& query) {
  using K = model::query::AtomRangeFunctionKind;
  using B = model::query::AtomRangeBoundsKind;
  const auto& b = query.bounds;
  const int32_t bound = b.kind == B::LessEqual ? b.lower : b.kind == B::GreaterEqual ? b.upper : 0;
  // Indexed by the numeric value of the function kind, so the entries must stay in the order of
  // that enum; a kind added in its middle would shift every letter after it.
  static constexpr std::string_view kLetters[] = {"D", "d", "X", "v", "R", "z", "Z",
                                                  "r", "x", "h", "+", "-", "k"};
  std::string letter(kLetters[static_cast<uint8_t>(query.data_function.kind)]);
  const K kind = query.data_function.kind;
  if ((kind == K::FormalCharge || kind == K::NegativeFormalCharge) && bound < 0) {
    letter = kind == K::FormalCharge ? "-" : "+";
  }
  // A range closed on both sides writes both numbers: 2 to 4 under the letter "D" gives "D{2-4}".
  std::string bounds = b.kind == B::LessEqual      ? lower_bound_text(b.lower)
                       : b.kind == B::GreaterEqual ? upper_bound_text(b.upper)
                                                   : std::to_string(b.lower) + "-" + std::to_string(b.upper);
  return range_text(letter, bounds);
}

// The letter-and-number leaves (counts, bounds, ring and hybridization
// queries); every one of them needs brackets.
std::optional<std::string> counted_leaf(const AtomPredicate::Leaf& leaf) {
  using P = AtomPredicate;
  // The number needs an atom primitive after it, so "*" follows: isotope 13 gives "13*". A Mass
  // leaf takes the same form, so the text does not tell the two apart.
  if (const auto* v = std::get_if<P::Isotope>(&leaf)) return count_text("", v->value) + "*";
  if (const auto* v = std::get_if<P::Mass>(&leaf)) return count_text("", v->value) + "*";
  if (const auto* v = std::get_if<P::HydrogenCount>(&leaf)) return count_text("H", v->value);
  if (std::holds_alternative<P::HasImplicitHydrogen>(leaf)) return "h";
  if (const auto* v = std::get_if<P::ImplicitHydrogenCount>(&leaf)) return count_text("h", v->value);
  if (const auto* v = std::get_if<P::ImplicitHydrogenCountLessEqual>(&leaf))
    return range_text("h", lower_bound_text(v->value));
  if (const auto* v = std::get_if<P::ExplicitDegree>(&leaf)) return count_text("D", v->value);
  if (const auto* v = std::get_if<P::ExplicitDegreeLessEqual>(&leaf))
    return range_text("D", lower_bound_text(v->value));
  if (const auto* v = std::get_if<P::NonHydrogenDegree>(&leaf)) return count_text("d", v->value);
  if (const auto* v = std::get_if<P::NonHydrogenDegreeLessEqual>(&leaf))
    return range_text("d", lower_bound_text(v->value));
  if (const auto* v = std::get_if<P::NonHydrogenDegreeGreaterEqual>(&leaf))
    return range_text("d", upper_bound_text(v->value));
  if (const auto* v = std::get_if<P::NumHeteroatomNeighbors>(&leaf)) return count_text("z", v->value);
  if (std::holds_alternative<P::HasHeteroatomNeighbors>(leaf)) return "z";
  if (const auto* v = std::get_if<P::NumAliphaticHeteroatomNeighbors>(&leaf))
    return count_text("Z", v->value);
  if (std::holds_alternative<P::HasAliphaticHeteroatomNeighbors>(leaf)) return "Z";
  if (const auto* v = std::get_if<P::RingBondCount>(&leaf)) return count_text("x", v->value);
  if (const auto* v = std::get_if<P::RingBondCountLessEqual>(&leaf))
    return range_text("x", lower_bound_text(v->value));
  if (std::holds_alternative<P::HasRingBond>(leaf)) return "x";
  // There is no single letter for this, so it is spelled as a recursive query: an atom with a
  // double, aromatic or triple bond to any neighbour. The commas stay inside "$(...)" and do not
  // mix with the operators around it.
  if (std::holds_alternative<P::IsUnsaturated>(leaf)) return "$(*=,:,#*)";
  if (const auto* v = std::get_if<P::HybridizationMatch>(&leaf)) {
    // Indexed by the numeric value of the hybridization, so it must follow that enum's order; the
    // value 4, for example, gives "^3".
    static constexpr std::string_view kDigits[] = {"", "0", "1", "2", "3", "", "4", "5", ""};
    return "^" + std::string(kDigits[static_cast<uint8_t>(v->value)]);
  }
  if (const auto* v = std::get_if<P::TotalDegree>(&leaf)) return count_text("X", v->value);
  if (const auto* v = std::get_if<P::TotalDegreeLessEqual>(&leaf))
    return range_text("X", lower_bound_text(v->value));
  if (const auto* v = std::get_if<P::TotalDegreeGreaterEqual>(&leaf))
    return range_text("X", upper_bound_text(v->value));
  if (const auto* v = std::get_if<P::TotalValence>(&leaf)) return count_text("v", v->value);
  if (const auto* v = std::get_if<P::TotalValenceLessEqual>(&leaf))
    return range_text("v", lower_bound_text(v->value));
  if (const auto* v = std::get_if<P::TotalValenceGreaterEqual>(&leaf))
    return range_text("v", upper_bound_text(v->value));
  if (std::holds_alternative<P::InRing>(leaf)) return "R";
  if (const auto* v = std::get_if<P::NumAtomRings>(&leaf)) {
    // A negative ring count stands for membership in any ring and writes the bare "R", as InRing
    // does. Zero is an ordinary count and gives "R0".
    return v->value < 0 ? std::string("R") : count_text("R", v->value);
  }
  if (const auto* v = std::get_if<P::InRingOfSize>(&leaf)) return count_text("k", v->value);
  if (const auto* v = std::get_if<P::InRingOfSizeLessEqual>(&leaf))
    return range_text("k", lower_bound_text(v->value));
  if (const auto* v = std::get_if<P::InRingOfSizeGreaterEqual>(&leaf))
    return range_text("k", upper_bound_text(v->value));
  if (const auto* v = std::get_if<P::SmallestRingSize>(&leaf)) return count_text("r", v->value);
  if (const auto* v = std::get_if<P::SmallestRingSizeLessEqual>(&leaf))
    return range_text("r", lower_bound_text(v->value));
  if (const auto* v = std::get_if<P::SmallestRingSizeGreaterEqual>(&leaf))
    return range_text("r", upper_bound_text(v->value));
  if (const auto* v = std::get_if<P::DegreeLessEqual>(&leaf))
    return range_text("D", lower_bound_text(v->value));
  if (const auto* v = std::get_if<P::DegreeGreaterEqual>(&leaf))
    return range_text("D", upper_bound_text(v->value));
  if (const auto* v = std::get_if<P::Range>(&leaf)) return range_leaf_text(v->value);
  return std::nullopt;
}

// Writes one atom for write_atom_smarts and lives only for that call. It holds references, so the
// atom, the parameters and the caller's `chirality_written` must outlive it. That flag is shared
// by all leaves of the atom: the first one to take the chirality mark keeps the others from
// repeating it.
struct AtomWriter {
  const QueryAtom& atom;
  const SmartsWriteParams& params;
  bool& chirality_written;
  bool write_chirality;
  const NestedSmartsTexts* nested_texts;

  bool has_symbol() const { return atom.properties.props.contains("smilesSymbol"); }

  // Appends the atom's own chirality after a leaf, at most once for each atom. For And(C,H1) with
  // a clockwise tag the first leaf takes it, giving "C@@&H1". A tag that is set but not
  // tetrahedral uses up the turn and writes nothing, whereas the two properties checked below
  // suppress the mark without using it up.
  void chirality_suffix(std::string& out, bool& needs_brackets) {
    const auto tag = atom.properties.chiral_tag;
    if (!write_chirality || tag == model::ChiralTag::Unspecified || chirality_written) return;
    const auto& props = atom.properties.props;
    if (props.contains("_qatomHasStereoSet") || props.contains("_brokenChirality")) return;
    chirality_written = true;
    if (tag == model::ChiralTag::TetrahedralCw) {
      out += "@@";
      needs_brackets = true;
    } else if (tag == model::ChiralTag::TetrahedralCcw) {
      out += "@";
      needs_brackets = true;
    }
  }

  std::expected<std::string, Error> recursive(const AtomPredicate::RecursiveSmarts& r) {
    if (!r.value->query_graph) return std::unexpected(Error::MissingRecursiveQueryMolecule{});
    if (nested_texts != nullptr) {
      // The lookup is by the address of the sub-query's graph, so a graph at another address
      // misses and is written below. A failure stored under that address surfaces here, at the
      // primitive that needs the text.
      if (const auto it = nested_texts->find(r.value->query_graph.get()); it != nested_texts->end()) {
        if (!it->second) return std::unexpected(it->second.error());
        return "$(" + *it->second + ")";
      }
    }
    const SmartsWriteOutput nested = BV_TRY(write_query_smarts(*r.value->query_graph, params));
    return "$(" + nested.text + ")";
  }

  // A leaf's text: `needs_brackets` says whether it can stand bare. The
  // chirality mark follows every written leaf but a bare number query on a
  // symbol-carrying atom, a chirality leaf and a leaf that cannot be written
  // (written as "*" with a warning).
  std::expected<std::string, Error> leaf(const AtomPredicate& p, bool& needs_brackets, bool symbol_slot) {
    if (auto name = unwritable_leaf_name(p.leaf)) {
      warn(*name);
      return std::string("*");
    }
    std::string out;
    if (auto counted = counted_leaf(p.leaf)) {
      needs_brackets = true;
      out = std::move(*counted);
    } else {
      const LeafText text = BV_TRY(identity_leaf(p, needs_brackets, symbol_slot));
      if (!text.suffixed) return text.text;
      out = text.text;
    }
    // This has to come after the leaf is written: identity_leaf may set `needs_brackets` to false,
    // and a mark must be able to set it to true again. An aromatic carbon can stand as "c", but
    // with a mark it needs "[c@]".
    chirality_suffix(out, needs_brackets);
    return out;
  }

  // A leaf's text and whether the atom's chirality mark may follow it.
  struct LeafText {
    std::string text;
    bool suffixed = true;
  };

  // Element, aromaticity, charge and chirality leaves.
  std::expected<LeafText, Error> identity_leaf(const AtomPredicate& p, bool& needs_brackets,
                                               bool symbol_slot) {
    using P = AtomPredicate;
    const auto& leaf = p.leaf;
    if (std::holds_alternative<P::Any>(leaf)) {
      needs_brackets = false;
      return LeafText{"*"};
    }
    if (const auto* n = std::get_if<P::AtomicNumber>(&leaf)) {
      // The smilesSymbol text written by explicit_predicate already names the element, so the
      // number adds nothing, not even a place for the chirality mark.
      if (has_symbol()) return LeafText{"", false};
      needs_brackets = true;
      return LeafText{"#" + std::to_string(n->value)};
    }
    if (const auto* t = std::get_if<P::AtomType>(&leaf)) {
      return LeafText{BV_TRY(atom_type_text(*t, needs_brackets, symbol_slot))};
    }
    if (const auto* c = std::get_if<P::FormalCharge>(&leaf)) {
      // INT32_MIN is refused because its magnitude, 2147483648, does not fit a 32-bit integer.
      if (c->value == INT32_MIN) return std::unexpected(Error::ChargeMagnitudeOverflow{c->value});
      needs_brackets = true;
      return LeafText{c->value == 0 ? "+0" : charge_text(c->value)};
    }
    if (const auto* c = std::get_if<P::NegativeFormalCharge>(&leaf)) {
      if (c->value == INT32_MIN) return std::unexpected(Error::ChargeMagnitudeOverflow{c->value});
      needs_brackets = true;
      // The leaf stores the charge with its sign turned, so a value of 2 is written "-2". Zero
      // needs its own case: passed through charge_text it would come out as "+0" and lose the
      // minus that marks this kind of leaf.
      return LeafText{c->value == 0 ? "-0" : charge_text(-static_cast<int64_t>(c->value))};
    }
    if (const auto* m = std::get_if<P::ChiralTagMatch>(&leaf); m && model::is_tetrahedral(m->value)) {
      // The mark as the text gave it; it stands for the atom's chirality,
      // so no suffix follows it.
      needs_brackets = true;
      return LeafText{m->value == model::ChiralTag::TetrahedralCw ? "@@" : "@", false};
    }
    if (const auto* v = std::get_if<P::IsAromatic>(&leaf)) {
      needs_brackets = false;
      return LeafText{v->value ? "a" : "A"};
    }
    // Reached by any leaf that no branch above accepts, including a chiral tag match whose tag is
    // not tetrahedral.
    return std::unexpected(Error::UnsupportedAtomQuery{debug_of(p)});
  }

  std::expected<std::string, Error> atom_type_text(const AtomPredicate::AtomType& t, bool& needs_brackets,
                                                   bool symbol_slot) {
    // Aromaticity and element share one number, with 1000 added for aromatic: aromatic carbon is
    // 1006, which is split again into the aromatic flag and z = 6.
    const uint32_t code = (t.aromatic ? 1000u : 0u) + t.atomic_number;
    const bool aromatic = code > 1000;
    const uint32_t z = code <= 1000 ? code : code - 1000;
    // The atom's smilesSymbol names the element, so this slot only has to say whether it is
    // aromatic.
    if (symbol_slot && has_symbol()) return std::string(aromatic ? "a" : "A");
    const auto symbol = elements::vocabulary::element_symbol(z);
    if (!symbol) return std::unexpected(Error::AtomTypeAtomicNumber{static_cast<int32_t>(z)});
    std::string out(*symbol);
    // Aromatic atoms start with a lower-case letter. Only the first character changes, so "Se"
    // becomes "se".
    if (aromatic) out[0] = static_cast<char>(out[0] - 'A' + 'a');
    // The flag is only ever raised here, so the caller must start it at false for a bare "C" to
    // stay bare.
    if (!organic(z)) needs_brackets = true;
    return out;
  }

  // Writes the atom from its record and ignores the predicate tree. The parts go in a fixed order
  // inside brackets that are always present: isotope, element, chirality with its hydrogen,
  // charge, map. A carbon with isotope 13, charge 1 and map 3 gives "[13#6+:3]".
  std::expected<std::string, Error> carrier_derived() {
    const auto& p = atom.properties;
    std::string out = "[";
    if (p.rare().isotope && *p.rare().isotope != 0) out += std::to_string(*p.rare().isotope);
    const uint32_t z = atom.identity.atomic_number();
    if (const model::properties::PropertyValue* symbol = p.props.get("smilesSymbol")) {
      out += model::properties::property_string::property_value_text(*symbol);
    } else if (organic(z)) {
      // The number is used because a symbol would also ask about aromaticity: "C" matches only
      // aliphatic carbon, "#6" any carbon.
      out += "#" + std::to_string(z);
    } else {
      const auto symbol = elements::vocabulary::element_symbol(z);
      if (!symbol)
        return std::unexpected(
            Error::Valence{valence::ValenceError::PeriodicTableLookup{static_cast<uint8_t>(z), "symbol"}});
      out += *symbol;
    }
    if (write_chirality && p.chiral_tag != model::ChiralTag::Unspecified && !chirality_written &&
        !p.props.contains("_qatomHasStereoSet") && !p.props.contains("_brokenChirality")) {
      chirality_written = true;
      if (model::is_tetrahedral(p.chiral_tag)) {
        out += p.chiral_tag == model::ChiralTag::TetrahedralCw ? "@@" : "@";
        // The hydrogen is written only beside a tetrahedral mark and only when there is exactly
        // one, since it is then one of the neighbours the mark refers to: "[#6@@H]". Other
        // hydrogen counts leave no trace in the text.
        if (p.explicit_hydrogens == 1) out += "H";
      }
    }
    if (p.formal_charge != 0) out += charge_text(p.formal_charge);
    if (p.rare().atom_map) {
      out += ":" + std::to_string(*p.rare().atom_map);
    } else if (const model::properties::PropertyValue* map = p.props.get("molAtomMapNumber")) {
      // The map in the record wins over this property. The property has to convert to a 32-bit
      // integer, else the whole atom fails with its id in the error; explicit_predicate copies the
      // property's text without that check.
      auto value = model::properties::property_numeric::as_i32(*map);
      if (!value) return std::unexpected(Error::AtomMapInt{atom.id, value.error()});
      out += ":" + std::to_string(*value);
    }
    return out + "]";
  }

  // Writes the predicate tree, then adds what surrounds it: the atom map, the smilesSymbol and the
  // brackets. A lone leaf is handled here and an And/Or tree goes to write_composite, with leading
  // Nots reduced to one flag first because write_composite does not accept them at its root.
  std::expected<std::string, Error> explicit_predicate() {
    // A mark in the tree takes the place of the suffix. This has to be set before any leaf is
    // written, or an earlier leaf would take the atom's own mark and chirality would appear twice.
    if (has_chirality_mark(atom.predicate)) chirality_written = true;
    bool needs_brackets = false;
    uint8_t features = 0;
    const AtomQuery* node = &atom.predicate;
    bool negated = false;
    while (node->op() == PredicateOp::Not) {
      negated = !negated;
      node = &node->children()[0];
    }
    std::string expr;
    if (const AtomPredicate* l = node->leaf_value()) {
      if (const auto* r = std::get_if<AtomPredicate::RecursiveSmarts>(&l->leaf)) {
        needs_brackets = true;
        expr = BV_TRY(recursive(*r));
      } else {
        expr = BV_TRY(leaf(*l, needs_brackets, true));
      }
      if (negated) {
        expr.insert(0, 1, '!');
        needs_brackets = true;
      }
    } else {
      expr = BV_TRY(
          write_composite(*node, negated, features, "atom", "AtomAnd", "AtomOr",
                          [&](const AtomPredicate& l, bool symbol_slot) -> std::expected<std::string, Error> {
                            if (const auto* r = std::get_if<AtomPredicate::RecursiveSmarts>(&l.leaf)) {
                              return recursive(*r);
                            }
                            // Whether a single operand could stand bare does not matter inside an
                            // expression, so the answer is thrown away.
                            bool scratch = false;
                            return leaf(l, scratch, symbol_slot);
                          }));
      // Two joined operands make at least three characters. One character or none is left only
      // when an operand wrote nothing, which takes a smilesSymbol, and the branch for that below
      // adds its own brackets.
      needs_brackets = expr.size() != 1;
    }
    if (params.include_atom_maps) {
      const model::properties::PropertyValue* map_property = atom.properties.props.get("molAtomMapNumber");
      if (atom.properties.rare().atom_map) {
        // A map can only be written inside brackets, so a bare "C" with map 7 becomes "[C:7]".
        expr += ":" + std::to_string(*atom.properties.rare().atom_map);
        needs_brackets = true;
      } else if (map_property != nullptr) {
        expr += ":" + model::properties::property_string::property_value_text(*map_property);
        needs_brackets = true;
      }
    }
    if (const model::properties::PropertyValue* symbol = atom.properties.props.get("smilesSymbol")) {
      std::string out = "[" + model::properties::property_string::property_value_text(*symbol);
      // The loose ";" lets the symbol apply to the whole expression. With "&", an expression such
      // as "D2,D3" would have the symbol tied to its first alternative only.
      if (!expr.empty()) out += ";" + expr;
      return out + "]";
    }
    return needs_brackets ? "[" + expr + "]" : expr;
  }
};

// The symbol for a bond order. Direction matters only for single and aromatic bonds, and only when
// isomeric_smiles is set. An order without a symbol gives an empty text, which operand_leaf turns
// into an error where the bond is part of a larger expression.
std::expected<std::string, Error> order_text(BondOrder order, BondDirection direction, size_t begin,
                                             std::optional<size_t> left_atom,
                                             const SmartsWriteParams& params) {
  const bool iso = params.isomeric_smiles;
  switch (order) {
    case BondOrder::Single:
      if (iso && direction == BondDirection::EndUpRight) return "/";
      if (iso && direction == BondDirection::EndDownRight) return "\\";
      return "-";
    case BondOrder::Double:
      return "=";
    case BondOrder::Triple:
      return "#";
    case BondOrder::Quadruple:
      return "$";
    case BondOrder::Aromatic:
      if (iso && direction == BondDirection::EndUpRight) return "/";
      if (iso && direction == BondDirection::EndDownRight) return "\\";
      return ":";
    case BondOrder::Dative:
      if (!params.include_dative_bonds) return "-";
      // The arrow points from the bond's begin atom to its other end, so it depends on which atom
      // the text has just written: for a bond from 3 to 5 it is "->" after atom 3 and "<-" after
      // atom 5. With no left atom given, "<-" is written.
      return left_atom && begin == *left_atom ? "->" : "<-";
    case BondOrder::Zero:
      return "~";
    default:
      return "";
  }
}

// Writes one bond primitive without its "!". A leaf with no SMARTS form is an error here, unlike
// in an atom, where such a leaf becomes "*" with a warning.
std::expected<std::string, Error> bond_leaf(const model::Bond& bond, const BondPredicate& p,
                                            std::optional<size_t> left_atom,
                                            const SmartsWriteParams& params) {
  using B = BondPredicate;
  const auto& leaf = p.leaf;
  const auto refused = [&]() -> std::expected<std::string, Error> {
    return std::unexpected(Error::UnsupportedBondQuery{debug_of(p)});
  };
  const auto unwritable = [](std::string_view d) -> std::expected<std::string, Error> {
    return std::unexpected(Error::UnwritableBondQuery{std::string(d)});
  };
  if (std::holds_alternative<B::Any>(leaf)) return "~";
  if (const auto* o = std::get_if<B::Order>(&leaf)) {
    if (left_atom && *left_atom > INT32_MAX) return std::unexpected(Error::SourceAtomToLeftIndex{*left_atom});
    return order_text(o->order, bond.direction, bond.begin.value, left_atom, params);
  }
  if (const auto* in = std::get_if<B::OrderIn>(&leaf)) {
    using O = BondOrder;
    const auto& v = in->orders;
    // Only the four order lists compared here have a text; any other list is refused.
    if (v == model::query::BondOrderList{O::Double, O::Aromatic}) return "=,:";
    if (v == model::query::BondOrderList{O::Single, O::Double}) return "-,=";
    if (v == model::query::BondOrderList{O::Single, O::Double, O::Aromatic}) return "-,=,:";
    // Leaving the bond out already means "single or aromatic" in SMARTS, so without a direction
    // this list writes nothing.
    if (v == model::query::BondOrderList{O::Single, O::Aromatic}) {
      if (bond.direction == BondDirection::EndUpRight) return "/";
      if (bond.direction == BondDirection::EndDownRight) return "\\";
      return "";
    }
    return refused();
  }
  if (std::holds_alternative<B::IsInRing>(leaf)) return "@";
  if (const auto* d = std::get_if<B::Direction>(&leaf)) {
    if (d->direction == BondDirection::EndDownRight) return "\\";
    if (d->direction == BondDirection::EndUpRight) return "/";
    return std::unexpected(Error::SourceBondDirection{d->direction});
  }
  if (std::holds_alternative<B::HasStereo>(leaf)) return unwritable("BondStereo");
  if (std::holds_alternative<B::NumRingBonds>(leaf)) return unwritable("BondInNRings");
  if (std::holds_alternative<B::InRingOfSize>(leaf)) return unwritable("BondRingSize");
  if (std::holds_alternative<B::MinRingSize>(leaf)) return unwritable("BondMinRingSize");
  if (std::holds_alternative<B::HasProperty>(leaf)) return unwritable("HasProp");
  if (std::holds_alternative<B::PropertyValue>(leaf)) return unwritable("HasPropWithValue");
  return refused();
}

// A leaf that writes nothing stands for the bond written implicitly, which
// only the whole bond expression can be: under "!" or beside another
// primitive the text would drop the leaf (or leave a bare "!"), and the
// reader would refuse or misread it, so it is refused here.
std::expected<std::string, Error> operand_leaf(const model::Bond& bond, const BondPredicate& p,
                                               std::optional<size_t> left_atom,
                                               const SmartsWriteParams& params) {
  std::string text = BV_TRY(bond_leaf(bond, p, left_atom, params));
  if (text.empty()) return std::unexpected(Error::UnsupportedBondQuery{debug_of(p)});
  return text;
}

}  // namespace

void debug_fmt(DebugWriter& w, const SmartsWriteParams& p) {
  debug_record(w, "SmartsWriteParams", "include_atom_maps", p.include_atom_maps, "isomeric_smiles",
               p.isomeric_smiles, "include_dative_bonds", p.include_dative_bonds, "rooted_at_atom",
               p.rooted_at_atom);
}

// Visits every leaf with an explicit stack, so a deep tree does not deepen the call stack. Not
// nodes are walked like any other, so a negated mark counts too. A recursive SMARTS is a single
// leaf here: marks inside its sub-query do not count for the atom that holds it.
bool has_chirality_mark(const AtomQuery& tree) {
  std::vector<const AtomQuery*> stack{&tree};
  while (!stack.empty()) {
    const AtomQuery* node = stack.back();
    stack.pop_back();
    if (const AtomPredicate* l = node->leaf_value()) {
      const auto* m = std::get_if<AtomPredicate::ChiralTagMatch>(&l->leaf);
      if (m != nullptr && model::is_tetrahedral(m->value)) return true;
      continue;
    }
    for (const AtomQuery& child : node->children()) stack.push_back(&child);
  }
  return false;
}

std::expected<std::string, SmartsWriteError> write_atom_smarts(const QueryAtom& atom,
                                                               const SmartsWriteParams& params,
                                                               bool& chirality_written, bool write_chirality,
                                                               const NestedSmartsTexts* nested) {
  AtomWriter writer{atom, params, chirality_written, write_chirality, nested};
  if (atom.predicate_origin == PredicateOrigin::CarrierDerived) return writer.carrier_derived();
  return writer.explicit_predicate();
}

std::expected<std::string, SmartsWriteError> write_bond_smarts(const model::query::QueryBond& qb,
                                                               std::optional<size_t> left_atom,
                                                               const SmartsWriteParams& params) {
  const model::Bond& bond = qb.bond;
  if (qb.predicate_origin == PredicateOrigin::CarrierDerived) {
    // The aromatic flag outranks the stored order, so a bond flagged aromatic is written ":" even
    // when its order says single or double.
    if (bond.is_aromatic) {
      if (params.isomeric_smiles && bond.direction == BondDirection::EndUpRight) return "/";
      if (params.isomeric_smiles && bond.direction == BondDirection::EndDownRight) return "\\";
      return ":";
    }
    if (left_atom && *left_atom > INT32_MAX) return std::unexpected(Error::SourceAtomToLeftIndex{*left_atom});
    return order_text(bond.order, bond.direction, bond.begin.value, left_atom, params);
  }
  const BondQuery* node = &qb.predicate;
  bool negated = false;
  // Only the parity of the Nots matters. A doubly negated leaf counts as plain and may still be
  // written as nothing.
  while (node->op() == PredicateOp::Not) {
    negated = !negated;
    node = &node->children()[0];
  }
  if (const BondPredicate* l = node->leaf_value()) {
    // A lone plain leaf is the whole bond expression, so an empty text is allowed: the bond is
    // then implicit. The negated and composite cases go through operand_leaf, which refuses it.
    if (!negated) return bond_leaf(bond, *l, left_atom, params);
    std::string text = BV_TRY(operand_leaf(bond, *l, left_atom, params));
    text.insert(0, 1, '!');
    return text;
  }
  uint8_t features = 0;
  return write_composite(*node, negated, features, "bond", "BondAnd", "BondOr",
                         [&](const BondPredicate& l, bool) { return operand_leaf(bond, l, left_atom, params); });
}

}  // namespace brevantis::smarts
