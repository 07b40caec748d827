#include "smiles/read/scanner.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "model/topology.hpp"

namespace brevantis::smiles {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_atom_start(char c) { return is_letter(c) || c == '*' || c == '['; }
constexpr bool is_ring_operand(char c) { return is_digit(c) || c == '%'; }

bool is_bond_char(std::string_view text, size_t pos) {
  switch (text[pos]) {
    case '-':
    case '=':
    case '#':
    case '$':
    case ':':
    case '/':
    case '\\':
    case '~':
      return true;
    case '<':
      return pos + 1 < text.size() && text[pos + 1] == '-';
    default:
      return false;
  }
}

SmilesError syntax(size_t offset, const char* message) { return SmilesError::Syntax{offset, message}; }

// Organic-subset symbols by their first byte; 0xFF marks a byte that is
// none. "B" and "C" also start two-letter symbols.
struct OrganicAtom {
  uint8_t element;
  bool aromatic;
  char second = 0;  // the second letter of a two-letter symbol
  uint8_t second_element = 0;
};
constexpr std::array<OrganicAtom, 256> build_organic() {
  std::array<OrganicAtom, 256> t{};
  for (auto& e : t) e = {0xFF, false};
  t['*'] = {0, false};
  t['B'] = {5, false, 'r', 35};
  t['C'] = {6, false, 'l', 17};
  t['N'] = {7, false};
  t['O'] = {8, false};
  t['P'] = {15, false};
  t['S'] = {16, false};
  t['F'] = {9, false};
  t['I'] = {53, false};
  t['b'] = {5, true};
  t['c'] = {6, true};
  t['n'] = {7, true};
  t['o'] = {8, true};
  t['p'] = {15, true};
  t['s'] = {16, true};
  return t;
}
constexpr std::array<OrganicAtom, 256> kOrganic = build_organic();

std::optional<uint8_t> symbol_number(std::string_view symbol) {
  return elements::vocabulary::atomic_number_from_symbol(symbol);
}

// The element of a bracket atom: a number after '#', '*', or a symbol (an
// aromatic one in lower case).
bool read_bracket_element(std::string_view t, size_t& i, model::Atom& atom) {
  model::AtomProperties& props = atom.properties;
  const size_t left = t.size() - i;
  if (left == 0) return false;
  if (t[i] == '#') {
    ++i;
    const auto n = read_bracket_number(t, i);
    if (!n || *n > elements::kMaxAtomicNumber) return false;
    atom.element = static_cast<uint8_t>(*n);
    return true;
  }
  if (t[i] == '*') {
    atom.element = 0;
    ++i;
    return true;
  }
  std::optional<uint8_t> found;
  if (left >= 3 && (found = symbol_number(t.substr(i, 3)))) {
    i += 3;
  } else if (left >= 2) {
    const std::string_view two = t.substr(i, 2);
    if (two == "as" || two == "se" || two == "te") {
      found = two == "as" ? 33 : two == "se" ? 34 : 52;
      props.is_aromatic = true;
      i += 2;
    } else if ((found = symbol_number(two))) {
      i += 2;
    }
  }
  if (!found) {
    const char c = t[i];
    if (kOrganic[static_cast<unsigned char>(c)].aromatic) {
      found = kOrganic[static_cast<unsigned char>(c)].element;
      props.is_aromatic = true;
    } else {
      found = symbol_number(t.substr(i, 1));
    }
    if (!found) return false;
    ++i;
  }
  atom.element = *found;
  return true;
}

// The chirality after '@': "@@", or '@' with an optional class and
// permutation number.
bool read_bracket_chirality(std::string_view t, size_t& i, model::AtomProperties& props) {
  if (i + 1 < t.size() && t[i + 1] == '@') {
    props.chiral_tag = ChiralTag::TetrahedralCw;
    i += 2;
    return true;
  }
  ++i;
  size_t look = i;
  while (look < t.size() && t[look] == ' ') ++look;
  struct Class {
    std::string_view name;
    ChiralTag tag;
    uint32_t limit;
  };
  static constexpr Class kClasses[] = {{"TH", ChiralTag::Tetrahedral, 2},
                                       {"AL", ChiralTag::Allene, 2},
                                       {"SP", ChiralTag::SquarePlanar, 3},
                                       {"TB", ChiralTag::TrigonalBipyramidal, 20},
                                       {"OH", ChiralTag::Octahedral, 30}};
  const Class* cls = nullptr;
  if (look + 2 <= t.size()) {
    for (const Class& c : kClasses) {
      if (t.substr(look, 2) == c.name) cls = &c;
    }
  }
  if (cls == nullptr) {
    props.chiral_tag = ChiralTag::TetrahedralCcw;
    return true;
  }
  i = look + 2;
  uint32_t permutation = 0;
  if (i < t.size() && is_digit(t[i])) {
    const auto n = read_bracket_number(t, i);
    if (!n || *n == 0 || *n > cls->limit) return false;
    permutation = *n;
  }
  if (cls->tag == ChiralTag::Tetrahedral) {
    props.chiral_tag = permutation == 2 ? ChiralTag::TetrahedralCw : ChiralTag::TetrahedralCcw;
  } else {
    props.chiral_tag = cls->tag;
    props.rare_for_edit().chiral_permutation = permutation;
  }
  return true;
}

// The charge after its sign: "++", "--", or the sign with a number.
bool read_bracket_charge(std::string_view t, size_t& i, model::AtomProperties& props) {
  const char sign = t[i];
  const int32_t unit = sign == '+' ? 1 : -1;
  ++i;
  int32_t charge = unit;
  if (i < t.size() && t[i] == sign) {
    charge = 2 * unit;
    ++i;
  } else if (i < t.size() && is_digit(t[i])) {
    const auto n = read_bracket_number(t, i);
    if (!n || *n > (sign == '+' ? 127u : 128u)) return false;
    charge = unit * static_cast<int32_t>(*n);
  }
  props.formal_charge = static_cast<int8_t>(charge);
  return true;
}

// Reads the text between "[" and "]" into `atom`; false on any fault.
bool read_bracket_atom(std::string_view t, model::Atom& atom) {
  model::AtomProperties& props = atom.properties;
  props.no_implicit = true;
  size_t i = 0;

  if (!t.empty() && is_digit(t[0])) {
    const auto isotope = read_bracket_number(t, i);
    if (!isotope || *isotope > 65535) return false;
    if (*isotope != 0) props.rare_for_edit().isotope = static_cast<uint16_t>(*isotope);
  }
  if (!read_bracket_element(t, i, atom)) return false;
  if (i < t.size() && t[i] == '@' && !read_bracket_chirality(t, i, props)) return false;

  if (i < t.size() && t[i] == 'H') {
    ++i;
    if (i < t.size() && is_digit(t[i])) {
      const auto n = read_bracket_number(t, i);
      if (!n || *n > 255) return false;
      props.explicit_hydrogens = static_cast<uint8_t>(*n);
    } else {
      props.explicit_hydrogens = 1;
    }
  }
  if (i < t.size() && (t[i] == '+' || t[i] == '-') && !read_bracket_charge(t, i, props)) return false;
  if (i < t.size() && t[i] == ':') {
    ++i;
    const auto n = read_bracket_number(t, i);
    if (!n) return false;
    props.rare_for_edit().atom_map = *n;
  }
  return i == t.size();
}

}  // namespace

std::optional<uint32_t> read_bracket_number(std::string_view t, size_t& cursor) {
  if (cursor >= t.size() || !is_digit(t[cursor])) return std::nullopt;
  if (t[cursor] == '0') {
    ++cursor;
    return 0;
  }
  uint32_t value = 0;
  while (cursor < t.size() && is_digit(t[cursor])) {
    if (value > 214748363) return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(t[cursor] - '0');
    ++cursor;
  }
  return value;
}

void set_any_query(model::Bond& bond) {
  bond.rare_for_edit().query = model::query::BondQuery::leaf(model::query::BondPredicate::Any{});
}

uint32_t parse_ring_index_digits(std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<uint32_t>(c - '0');
  return value;
}

namespace {

// What may follow in the text, as bits of a byte's class: each state of the
// scan accepts the bytes whose class shares a bit with its mask.
enum : uint8_t {
  kAtomStart = 1,    // a letter, "*" or "["
  kRingOperand = 2,  // a digit or "%"
  kBondByte = 4,     // a bond or direction symbol ("<" needs its next byte)
  kAnyByte = 8,      // every byte
};
constexpr std::array<uint8_t, 256> build_classes() {
  std::array<uint8_t, 256> t{};
  for (auto& c : t) c = kAnyByte;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kAtomStart;
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kAtomStart;
  t['*'] |= kAtomStart;
  t['['] |= kAtomStart;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kRingOperand;
  t['%'] |= kRingOperand;
  for (char c : std::string_view("-=#$:/\\~")) t[static_cast<unsigned char>(c)] |= kBondByte;
  return t;
}
constexpr std::array<uint8_t, 256> kByteClass = build_classes();

constexpr uint32_t kNoAtom = UINT32_MAX;
// Branches open at once beyond which a text is refused: the walks over the
// molecule need no stack of their own, but such depth is no chemistry.
constexpr size_t kMaxBranchDepth = 10000;

// The masks of the scan's states.
constexpr uint8_t kAfterAtom = kAtomStart | kRingOperand | kBondByte | kAnyByte;  // anything
constexpr uint8_t kFragmentStart = kAtomStart;
// A spare bit of the mask, in no byte's class, tells that the scan is at
// the start of a branch, before the branch's first atom: the bond symbol
// that may stand there cannot be followed by a ring operand. The bit lives
// in the mask rather than in a flag of its own so that the scan keeps one
// less value in its registers; it is set by "(" and cleared by every atom.
constexpr uint8_t kFreshBranch = 16;
constexpr uint8_t kBranchStart = kAtomStart | kBondByte | kFreshBranch;
constexpr uint8_t after_bond(uint8_t accepted) {
  return (accepted & kFreshBranch) != 0 ? kAtomStart | kFreshBranch : kAtomStart | kRingOperand;
}

// Per byte, what it adds to the bounds fresh rows are sized by: one atom for a byte that can start an atom
// token (outside brackets each atom starts with one; inside, a symbol's first letter may count again), one
// ring operand in the high half for a digit or "%".
constexpr std::array<uint64_t, 256> build_row_bounds() {
  std::array<uint64_t, 256> t{};
  for (int c = 0; c < 128; ++c) {
    if (kOrganic[c].element != 0xFF || c == '[') t[c] = 1;
  }
  for (int c = '0'; c <= '9'; ++c) t[c] = uint64_t{1} << 32;
  t['%'] = uint64_t{1} << 32;
  return t;
}
constexpr std::array<uint64_t, 256> kRowBounds = build_row_bounds();

// Above this length, lists with room for the text's length would be much
// larger than they need; a pass over so long a text is cheap next to its
// scan.
constexpr size_t kLongText = 256;

// Room for every atom and bond `text` can make: a chain bond joins an atom
// to an earlier one of its fragment, and two ring operands make at most one
// ring bond. A long text's "." are counted too, each taking one from the
// chain bonds, so that a text of many small fragments keeps no room for a
// bond per fragment that no bond fills; a short one's few are not worth the
// extra work.
void reserve_rows(std::string_view text, std::vector<model::Atom>& atoms, std::vector<model::Bond>& bonds) {
  size_t atom_bound = text.size();
  size_t ring_operand_bound = text.size();
  if (text.size() <= UINT32_MAX) {
    uint64_t bounds = 0;
    for (const char c : text) bounds += kRowBounds[static_cast<unsigned char>(c)];
    atom_bound = static_cast<uint32_t>(bounds);
    ring_operand_bound = bounds >> 32;
  }
  const size_t dots =
      text.size() > kLongText ? static_cast<size_t>(std::count(text.begin(), text.end(), '.')) : 0;
  atoms.reserve(atom_bound);
  bonds.reserve((atom_bound > dots ? atom_bound - dots : 0) + ring_operand_bound / 2);
}

// The bond symbol and the direction mark written since the last atom or
// ring number, packed in one value (the symbol in the low byte, the
// direction in the next) so that the scan keeps one register less; zero
// when nothing waits.
using BondMark = uint32_t;
constexpr BondMark with_token(BondMark mark, BondToken token) {
  return (mark & ~BondMark{0xFF}) | static_cast<uint8_t>(token);
}
constexpr BondMark with_direction(BondMark mark, BondDirection direction) {
  return (mark & BondMark{0xFF}) | (BondMark{static_cast<uint8_t>(direction)} << 8);
}
// The bond symbols of one byte that stand for one bond token alone.
constexpr std::array<BondToken, 256> kOneByteBond = [] {
  std::array<BondToken, 256> t{};
  t['='] = BondToken::Double;
  t['#'] = BondToken::Triple;
  t['$'] = BondToken::Quadruple;
  t[':'] = BondToken::Aromatic;
  t['~'] = BondToken::Any;
  return t;
}();
constexpr BondToken token_of(BondMark mark) { return static_cast<BondToken>(mark & 0xFF); }
constexpr BondDirection direction_of(BondMark mark) { return static_cast<BondDirection>(mark >> 8); }

// Makes room in `out` for the rows of `text`.
void make_room(std::string_view text, ScanResult& out) {
  const size_t n = text.size();
  // Records are made in place as the text creates them, without blank rows
  // made first, in lists that have room for all of them. Each atom takes at
  // least one byte of the text, and so does each bond (a chain bond the
  // byte that starts its second atom, a ring bond its two ring operands):
  // lists that already hold storage get room for `n` rows of each. Fresh
  // storage, and storage for a long text, gets room for what a pass over the
  // text bounds, so that a list made for a molecule that is kept is no
  // larger than it needs. The
  // link and degree rows are working space that only grows; each atom
  // writes its own entries.
  if (out.atoms.capacity() < n || out.bonds.capacity() < n) {
    if (out.atoms.capacity() == 0 || out.bonds.capacity() == 0 || n > kLongText) {
      reserve_rows(text, out.atoms, out.bonds);
    } else {
      out.atoms.reserve(n);
      out.bonds.reserve(n);
    }
  }
  if (out.links.size() < n) {
    out.links.resize(n);
    out.degrees.resize(n);
  }
}

// A ring number after '%' at `pos`: two digits, or one to five in
// parentheses; with the position after it.
std::expected<std::pair<uint32_t, size_t>, SmilesError> read_percent_ring(std::string_view text, size_t pos) {
  const size_t n = text.size();
  if (pos + 1 < n && text[pos + 1] == '(') {
    size_t d = pos + 2;
    while (d < n && is_digit(text[d])) ++d;
    const size_t digits = d - (pos + 2);
    if (digits < 1 || digits > 5 || d >= n || text[d] != ')') {
      return std::unexpected(syntax(pos, "ring index in `%(...)` requires one to five digits"));
    }
    return std::pair{parse_ring_index_digits(text.substr(pos + 2, digits)), d + 1};
  }
  if (pos + 1 >= n || text[pos + 1] < '1' || text[pos + 1] > '9') {
    return std::unexpected(syntax(pos, "two-digit ring index after `%` must start with 1-9"));
  }
  if (pos + 2 >= n || !is_digit(text[pos + 2])) {
    return std::unexpected(syntax(pos, "ring index requires two digits after `%`"));
  }
  return std::pair{parse_ring_index_digits(text.substr(pos + 1, 2)), pos + 3};
}

// A byte the state does not take at once: what may still follow a bond
// symbol, the start of a fragment, or a fresh branch; anything else is a
// syntax error.
std::expected<void, SmilesError> check_unaccepted_byte(std::string_view text, size_t pos, uint8_t accepted,
                                                       bool bond_waits, bool at_fragment_start) {
  const char c = text[pos];
  const bool fresh_branch = (accepted & kFreshBranch) != 0;
  if (bond_waits) {
    if (!is_atom_start(c) && !(is_ring_operand(c) && !fresh_branch)) {
      return std::unexpected(syntax(pos, "expected atom or ring operand"));
    }
  } else if (at_fragment_start) {
    if (!is_atom_start(c)) return std::unexpected(syntax(pos, "expected atom or ring operand"));
  } else if (fresh_branch) {
    if (!is_atom_start(c) && !is_bond_char(text, pos)) {
      return std::unexpected(syntax(pos, "expected atom or ring operand"));
    }
  }
  return {};
}

}  // namespace

// The rows being written, and how many of each are filled. Atom and bond
// records are appended as the text creates them.
struct Scanner::Rows {
  std::vector<model::Atom>& atom_rows;
  std::vector<model::Bond>& bond_rows;
  AtomLinks* links;
  uint32_t* degrees;
  uint32_t atom_count = 0;
  uint32_t bond_count = 0;

  // A blank record for the next atom, with its id.
  model::Atom& new_atom() {
    model::Atom& atom = atom_rows.emplace_back();
    atom.id = AtomId(atom_count);
    return atom;
  }

  // Links the atom just made, and bonds it to `previous` unless it starts a
  // fragment; `both_aromatic` tells whether it and `previous` are aromatic.
  // Returns its id. Inline: it runs once per atom.
  uint32_t link(uint32_t previous, BondMark mark, bool both_aromatic) {
    const uint32_t id = atom_count++;
    if (previous == kNoAtom) {
      links[id] = AtomLinks{id};
      degrees[id] = 0;
      return id;
    }
    links[id] = AtomLinks{previous};
    degrees[id] = 1;
    ++degrees[previous];
    write_bond(bond_rows.emplace_back(), bond_count, token_of(mark), both_aromatic, previous, id,
               direction_of(mark));
    ++bond_count;
    return id;
  }

  // Links the atom just made to `previous`, which it then becomes, and
  // updates the rest of the chain (see Chain). On the chain's fields one
  // by one, so that a loop keeping them in locals keeps them in registers.
  void take_atom(uint32_t& previous, bool& previous_aromatic, BondMark& mark, uint8_t& accepted,
                 bool aromatic) {
    previous = link(previous, mark, aromatic && previous_aromatic);
    previous_aromatic = aromatic;
    mark = 0;
    accepted = kAfterAtom;
  }
};

// A ring number read on atom `x` at `offset`: opens the ring or closes it.
inline void Scanner::ring_number(Rows& rows, ScanResult& out, uint32_t ring, size_t offset, uint32_t x,
                                 BondMark mark) {
  model::AtomProperties& props = rows.atom_rows[x].properties;
  if (is_tetrahedral(props.chiral_tag) && x + 1 != rows.atom_count) {
    // A ring number after a branch stands after the branch's neighbours in
    // the text, but storage order lists ring bonds before later neighbours.
    // The chain bonds of x so far are its bonds less its ring numbers. Each
    // of these left a placeholder, and the placeholders written since x was
    // read, of x and of the atoms after it, are the last ones of an atom
    // from x on.
    uint32_t ring_numbers = 0;
    for (size_t p = out.placeholders.size(); p-- > 0 && out.placeholders[p].atom >= x;) {
      if (out.placeholders[p].atom == x) ++ring_numbers;
    }
    const uint32_t k = rows.degrees[x] - ring_numbers;
    if (k == 1 || (k == 2 && x != 0) || (k == 3 && x == 0)) {
      props.chiral_tag =
          props.chiral_tag == ChiralTag::TetrahedralCw ? ChiralTag::TetrahedralCcw : ChiralTag::TetrahedralCw;
    }
  }
  ++rows.degrees[x];
  uint32_t placeholder = kNoPlaceholder;
  if (props.chiral_tag != ChiralTag::Unspecified) {
    placeholder = static_cast<uint32_t>(out.placeholders.size());
    out.placeholders.push_back(RingPlaceholder{x, ring, std::nullopt});
  }
  const RingBondEnd end{token_of(mark), direction_of(mark), x, offset, placeholder};
  // Bonds are counted in the order the text creates them: chain bonds as
  // their atoms are read, ring bonds as their rings close.
  const auto bond_index = static_cast<uint32_t>(rows.bond_count + out.ring_closures.size());

  if (ring < 100) {
    OpenRing& slot = small_open_[ring];
    if (slot.open) {
      out.ring_closures.push_back(RingClosureRecord{slot.end, end, ring, bond_index});
      slot.open = false;
      --open_count_;
    } else {
      slot.end = end;
      slot.open = true;
      ++open_count_;
    }
    return;
  }
  const auto [it, fresh] = large_open_.try_emplace(ring, end);
  if (fresh) {
    ++open_count_;
    return;
  }
  out.ring_closures.push_back(RingClosureRecord{it->second, end, ring, bond_index});
  large_open_.erase(it);
  --open_count_;
}

namespace {

// The bond symbol at `p` (an order, a dative arrow or a direction mark) into
// the waiting mark; the position after it, or null for a "<" that starts no
// arrow. Inline: it runs once per written bond.
const char* read_bond_symbol(const char* p, const char* last, BondMark& mark) {
  const bool has_next = p + 1 != last;
  switch (*p) {
    case '-':
      if (has_next && p[1] == '>') {
        mark = with_token(mark, BondToken::DativeForward);
        return p + 2;
      }
      mark = with_token(mark, BondToken::Single);
      return p + 1;
    case '<':
      if (has_next && p[1] == '-') {
        mark = with_token(mark, BondToken::DativeBackward);
        return p + 2;
      }
      return nullptr;
    case '/':
      mark = with_direction(mark, BondDirection::EndUpRight);
      return p + 1;
    case '\\':
      mark = with_direction(mark, BondDirection::EndDownRight);
      return p + ((has_next && p[1] == '\\') ? 2 : 1);
    default:
      mark = with_token(mark, kOneByteBond[static_cast<unsigned char>(*p)]);
      return p + 1;
  }
}

// The organic-subset atom at `p`, with its second letter where it has one,
// written into `atom`; the position after it.
const char* read_organic_atom(OrganicAtom organic, const char* p, const char* last, model::Atom& atom) {
  atom.element = organic.element;
  atom.properties.is_aromatic = organic.aromatic;
  ++p;
  if (organic.second != 0 && p != last && *p == organic.second) {
    atom.element = organic.second_element;
    ++p;
  }
  return p;
}

// The end of the bracket atom opening at `pos` (its closing bracket).
std::expected<size_t, SmilesError> bracket_end(std::string_view text, size_t pos) {
  const void* close = std::memchr(text.data() + pos + 1, ']', text.size() - pos - 1);
  if (close == nullptr) return std::unexpected(syntax(pos, "unclosed bracket atom"));
  return static_cast<size_t>(static_cast<const char*>(close) - text.data());
}

}  // namespace

// The atom of the bracket text from `pos` to `end`, read into a new row.
std::expected<std::reference_wrapper<const model::Atom>, SmilesError> Scanner::bracket_atom(
    std::string_view text, size_t pos, size_t end, Rows& rows, ScanResult& out) {
  const std::string_view inner = text.substr(pos + 1, end - pos - 1);
  model::Atom& atom = rows.new_atom();
  if (!read_bracket_atom(inner, atom)) return std::unexpected(SmilesError::Atom{pos, std::string(inner)});
  if (atom.properties.chiral_tag != ChiralTag::Unspecified) out.has_chiral_tags = true;
  return std::cref(atom);
}

inline void Scanner::start(std::string_view text, ScanResult& out) {
  out.clear();
  if (rings_left_open_) {
    for (OpenRing& slot : small_open_) slot.open = false;
    large_open_.clear();
  }
  rings_left_open_ = false;
  open_count_ = 0;
  branches_.clear();
  make_room(text, out);
}

// Whatever way a scan ends, the ring table is clean for the next text only
// when no ring stayed open.
struct Scanner::OpenRingsNoted {
  Scanner& scanner;
  ~OpenRingsNoted() { scanner.rings_left_open_ = scanner.open_count_ != 0; }
};

// The lowest ring number still open.
uint32_t Scanner::lowest_open_ring() const {
  uint32_t lowest = UINT32_MAX;
  for (uint32_t r = 0; r < 100 && lowest == UINT32_MAX; ++r) {
    if (small_open_[r].open) lowest = r;
  }
  for (const auto& [r, slot] : large_open_) {
    if (r < lowest) lowest = r;
  }
  return lowest;
}

// The end of a text of `n` bytes: a non-empty one ends on an atom or ring
// operand, with every ring and branch closed, and has its bond counts noted.
std::expected<void, SmilesError> Scanner::finish(size_t n, bool ends_on_atom, uint32_t chain_bonds,
                                                 ScanResult& out) const {
  if (n == 0) return {};
  if (!ends_on_atom) return std::unexpected(syntax(n, "missing final atom or ring operand"));
  if (open_count_ != 0) return std::unexpected(SmilesError::UnclosedRing{lowest_open_ring()});
  if (!branches_.empty()) return std::unexpected(syntax(n, "unclosed branch"));
  out.chain_bond_count = chain_bonds;
  out.bond_index_counter = static_cast<uint32_t>(chain_bonds + out.ring_closures.size());
  return {};
}

// Where the scan stands between two tokens: the atom the next bond starts
// from and whether it is aromatic, the bond symbol and direction mark
// waiting for it (see BondMark), and the bytes accepted next (kept in step
// with the other three and with whether a branch has just opened, so that
// a common byte is tested once).
struct Scanner::Chain {
  uint32_t previous = kNoAtom;
  bool previous_aromatic = false;
  BondMark mark = 0;
  uint8_t accepted = kFragmentStart;
};

// The tokens most texts are made of: organic-subset atoms (first, as most
// of the bytes), ring digits, branch marks and bond symbols. Out of line,
// with the chain and the row counters in locals, so that its loop keeps
// them in registers; they are handed back at the first byte left to the
// rest of the scan: a bracket atom, a "%" ring number, a dative arrow from
// "<", a dot, or a byte the state does not take (a branch close without a
// branch among them), whose error the rest of the scan reports.
const char* Scanner::common_tokens(const char* first, const char* p, const char* last, Rows& shared,
                                   ScanResult& out, Chain& shared_chain) {
  Rows rows = shared;
  uint32_t previous = shared_chain.previous;
  bool previous_aromatic = shared_chain.previous_aromatic;
  BondMark mark = shared_chain.mark;
  uint8_t accepted = shared_chain.accepted;
  while (p != last) {
    const auto c = static_cast<unsigned char>(*p);
    // Every state takes an atom.
    const OrganicAtom organic = kOrganic[c];
    if (organic.element != 0xFF) {
      p = read_organic_atom(organic, p, last, rows.new_atom());
      rows.take_atom(previous, previous_aromatic, mark, accepted, organic.aromatic);
      continue;
    }
    const uint8_t byte_class = kByteClass[c];
    if ((byte_class & accepted) == 0) break;
    if (is_digit(static_cast<char>(c))) {
      ring_number(rows, out, c - '0', static_cast<size_t>(p - first), previous, mark);
      mark = 0;
      accepted = kAfterAtom;
      ++p;
    } else if (c == '(') {
      if (branches_.size() == kMaxBranchDepth) break;  // the scan reports it
      branches_.push_back(previous);
      accepted = kBranchStart;
      ++p;
    } else if (c == ')') {
      if (branches_.empty()) break;
      previous = branches_.back();
      branches_.pop_back();
      previous_aromatic = previous != kNoAtom && rows.atom_rows[previous].properties.is_aromatic;
      ++p;
    } else if ((byte_class & kBondByte) != 0) {
      p = read_bond_symbol(p, last, mark);
      accepted = after_bond(accepted);
    } else {
      break;
    }
  }
  shared.atom_count = rows.atom_count;
  shared.bond_count = rows.bond_count;
  shared_chain = {previous, previous_aromatic, mark, accepted};
  return p;
}

std::expected<void, SmilesError> Scanner::scan(std::string_view text, ScanResult& out) {
  start(text, out);
  const size_t n = text.size();
  Rows rows{out.atoms, out.bonds, out.links.data(), out.degrees.data()};
  const OpenRingsNoted noted{*this};
  Chain chain;

  const char* const first = text.data();
  const char* const last = first + n;
  const char* p = first;
  while (p != last) {
    p = common_tokens(first, p, last, rows, out, chain);
    if (p == last) break;

    const char c = *p;
    const size_t pos = static_cast<size_t>(p - first);
    if ((kByteClass[static_cast<unsigned char>(c)] & chain.accepted) == 0) {
      BV_TRY(check_unaccepted_byte(text, pos, chain.accepted, chain.mark != 0, chain.previous == kNoAtom));
    }

    switch (c) {
      case '<':
        p = read_bond_symbol(p, last, chain.mark);
        if (p == nullptr) return std::unexpected(SmilesError::Unsupported{TokenChar::at(text, pos), pos});
        chain.accepted = after_bond(chain.accepted);
        break;
      case ')':
        return std::unexpected(syntax(pos, "unmatched branch close"));
      case '(':
        return std::unexpected(syntax(pos, "nesting is deeper than 10000 levels"));
      case '.':
        chain.previous = kNoAtom;
        ++p;
        chain.accepted = kFragmentStart;
        break;
      case '%': {
        const auto [ring, next] = BV_TRY(read_percent_ring(text, pos));
        ring_number(rows, out, ring, pos, chain.previous, chain.mark);
        chain.mark = 0;
        chain.accepted = kAfterAtom;
        p = first + next;
        break;
      }
      case '[': {
        const size_t end = BV_TRY(bracket_end(text, pos));
        const model::Atom& atom = BV_TRY(bracket_atom(text, pos, end, rows, out));
        rows.take_atom(chain.previous, chain.previous_aromatic, chain.mark, chain.accepted,
                       atom.properties.is_aromatic);
        p = first + end + 1;
        break;
      }
      default:
        if (is_letter(c)) return std::unexpected(SmilesError::Atom{pos, std::string(text.substr(pos))});
        return std::unexpected(SmilesError::Unsupported{TokenChar::at(text, pos), pos});
    }
  }

  return finish(n, chain.mark == 0 && chain.previous != kNoAtom, rows.bond_count, out);
}

std::expected<ScanResult, SmilesError> scan_smiles(std::string_view text) {
  Scanner scanner;
  ScanResult result;
  BV_TRY(scanner.scan(text, result));
  return result;
}

}  // namespace brevantis::smiles
