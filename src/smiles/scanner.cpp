/*
 * Scans a SMILES text once from left to right and fills a ScanResult with atoms, chain bonds and
 * ring closures in text order. The scan keeps the previous atom, a pending bond and direction, and
 * a stack of branch points; a mask derived from them says which bytes may come next. Atoms go
 * through push_atom, which bonds them to the previous atom, and ring numbers go through
 * ring_number, which opens or closes a ring. Bonds and closures draw on one index counter. The
 * ring table lives in the Scanner between calls, so scan must reset whatever an earlier text left
 * open.
 */
#include "smiles/scanner.hpp"

#include <array>
#include <cstring>
#include <string>

#include "support/try.hpp"
#include "types/element.hpp"

namespace brevantis::smiles {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_atom_start(char c) { return is_letter(c) || c == '*' || c == '['; }
constexpr bool is_ring_operand(char c) { return is_digit(c) || c == '%'; }

// "<" counts only when "-" follows. The byte class table sees a single byte and cannot tell, so
// the scan asks here when its mask has refused a byte at the start of a branch.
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

// Organic-subset symbols by their byte; 0xFF marks a byte that is none.
struct OrganicAtom {
  uint8_t element;
  bool aromatic;
};
constexpr std::array<OrganicAtom, 128> build_organic() {
  std::array<OrganicAtom, 128> t{};
  // The filler cannot be 0, because "*" is a valid entry with element 0.
  for (auto& e : t) e = {0xFF, false};
  t['*'] = {0, false};
  t['B'] = {5, false};
  t['C'] = {6, false};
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
constexpr std::array<OrganicAtom, 128> kOrganic = build_organic();

std::optional<uint8_t> symbol_number(std::string_view symbol) {
  return types::vocabulary::atomic_number_from_symbol(symbol);
}

// Reads the text between "[" and "]" into `atom`; false on any fault.
bool read_bracket_atom(std::string_view t, ParsedAtom& atom) {
  atom.no_implicit = true;
  size_t i = 0;

  // A leading digit can only be an isotope here, as in "13CH4", where 13 is read and i stops at
  // "C". The bound of 65535 keeps the value within the 16-bit field.
  if (!t.empty() && is_digit(t[0])) {
    const auto isotope = read_bracket_number(t, i);
    if (!isotope || *isotope > 65535) return false;
    atom.isotope = static_cast<uint16_t>(*isotope);
  }

  const size_t left = t.size() - i;
  if (left == 0) return false;
  if (t[i] == '#') {
    ++i;
    const auto n = read_bracket_number(t, i);
    if (!n || *n > types::kMaxAtomicNumber) return false;
    atom.element = static_cast<uint8_t>(*n);
  } else if (t[i] == '*') {
    atom.element = 0;
    ++i;
  } else {
    std::optional<uint8_t> found;
    // Longer symbols are tried before shorter ones, so "Cl" is not taken as "C" with a stray "l"
    // behind it. The length tests on left keep a short text from matching a symbol it does not
    // hold in full.
    if (left >= 3 && (found = symbol_number(t.substr(i, 3)))) {
      i += 3;
    } else if (left >= 2) {
      const std::string_view two = t.substr(i, 2);
      // These three lower-case pairs are the two-letter aromatic symbols taken here. They set the
      // aromatic flag, which a match from the symbol table does not.
      if (two == "as" || two == "se" || two == "te") {
        found = two == "as" ? 33 : two == "se" ? 34 : 52;
        atom.is_aromatic = true;
        i += 2;
      } else if ((found = symbol_number(two))) {
        i += 2;
      }
    }
    if (!found) {
      const char c = t[i];
      // One-letter aromatic symbols come from the organic table. The test against 128 comes first
      // because char may be signed and the table has 128 entries. In "nH", once no longer symbol
      // has matched, "n" gives aromatic nitrogen and "H" is left for the hydrogen count.
      if (static_cast<unsigned char>(c) < 128 && kOrganic[c].aromatic) {
        found = kOrganic[c].element;
        atom.is_aromatic = true;
      } else {
        found = symbol_number(t.substr(i, 1));
      }
      if (!found) return false;
      ++i;
    }
    atom.element = *found;
  }

  if (i < t.size() && t[i] == '@') {
    if (i + 1 < t.size() && t[i + 1] == '@') {
      atom.chiral_tag = ChiralTag::TetrahedralCw;
      i += 2;
    } else {
      ++i;
      // A separate cursor looks past spaces for a class name. If none is found, i still stands
      // right after "@", so a space there makes the final length check fail.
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
        atom.chiral_tag = ChiralTag::TetrahedralCcw;
      } else {
        i = look + 2;
        // Zero means that no permutation was written, which is why an explicit 0 is refused below.
        // "@SP3" passes with 3 and "@SP4" fails against the limit of 3.
        uint32_t permutation = 0;
        if (i < t.size() && is_digit(t[i])) {
          const auto n = read_bracket_number(t, i);
          if (!n || *n == 0 || *n > cls->limit) return false;
          permutation = *n;
        }
        if (cls->tag == ChiralTag::Tetrahedral) {
          // The tetrahedral class folds into the two plain tags: "@TH2" equals "@@", while "@TH1"
          // and a bare "@TH" equal "@". The other classes keep their own tag and the number.
          atom.chiral_tag = permutation == 2 ? ChiralTag::TetrahedralCw : ChiralTag::TetrahedralCcw;
        } else {
          atom.chiral_tag = cls->tag;
          atom.chiral_permutation = permutation;
        }
      }
    }
  }

  // Runs after the element has been read, so the "H" of "[H]" is the atom itself and not a count.
  // A bare "H" means one hydrogen, and "H0" gives zero.
  if (i < t.size() && t[i] == 'H') {
    ++i;
    if (i < t.size() && is_digit(t[i])) {
      const auto n = read_bracket_number(t, i);
      if (!n || *n > 255) return false;
      atom.explicit_hydrogens = static_cast<uint8_t>(*n);
    } else {
      atom.explicit_hydrogens = 1;
    }
  }

  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    const char sign = t[i];
    const int32_t unit = sign == '+' ? 1 : -1;
    ++i;
    int32_t charge = unit;
    // A doubled sign means a charge of two. A third sign is not consumed, so "+++" is refused by
    // the final length check.
    if (i < t.size() && t[i] == sign) {
      charge = 2 * unit;
      ++i;
    } else if (i < t.size() && is_digit(t[i])) {
      const auto n = read_bracket_number(t, i);
      // The limits are those of a signed 8-bit charge, -128 to 127, so the cast below cannot lose
      // anything.
      if (!n || *n > (sign == '+' ? 127u : 128u)) return false;
      charge = unit * static_cast<int32_t>(*n);
    }
    atom.formal_charge = static_cast<int8_t>(charge);
  }

  if (i < t.size() && t[i] == ':') {
    // A colon must be followed by a number; "C:" fails as a whole.
    ++i;
    const auto n = read_bracket_number(t, i);
    if (!n) return false;
    atom.atom_map = *n;
  }

  // Text left over after the last part is a fault. The parts are tried in a fixed order, so "C+H"
  // stops at "H" and is refused.
  return i == t.size();
}

}  // namespace

// Scanner::scan fills whatever object the caller hands in, so a field added to ScanResult has to
// be reset here as well.
void ScanResult::clear() {
  atoms.clear();
  bonds.clear();
  ring_closures.clear();
  placeholders.clear();
  links.clear();
  bond_index_counter = 0;
  chain_bond_count = 0;
  ring_bond_index.clear();
}

// Reads a decimal number at the cursor and moves the cursor past it, or returns nothing if no
// digit stands there or the value grows too large. On overflow the cursor stays partway through
// the digits, so callers give up at that point.
std::optional<uint32_t> read_bracket_number(std::string_view t, size_t& cursor) {
  if (cursor >= t.size() || !is_digit(t[cursor])) return std::nullopt;
  // A leading zero is a complete number. In "013C" the isotope is 0 and the cursor stops at "1",
  // which then fails as an element.
  if (t[cursor] == '0') {
    ++cursor;
    return 0;
  }
  uint32_t value = 0;
  while (cursor < t.size() && is_digit(t[cursor])) {
    // Tested before the multiplication, so the result stays below 2^31: 214748363 may still take a
    // digit, up to 2147483639, while 214748364 may not.
    if (value > 214748363) return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(t[cursor] - '0');
    ++cursor;
  }
  return value;
}

// There is no overflow test, so callers must pass few digits; the scan passes at most five, or
// 99999. Leading zeros have no effect, so "%(05)" names the same ring as "5".
uint32_t parse_ring_index_digits(std::string_view digits) {
  uint32_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<uint32_t>(c - '0');
  return value;
}

// Opens the ring if its number is free and closes it if it is open, so a number can be used again
// after its closure. The previous atom must exist; the scan ensures this by refusing ring numbers
// at the start of a fragment.
void Scanner::ring_number(ScanResult& out, uint32_t ring, size_t offset, uint32_t previous, BondToken pending,
                          BondDirection direction) {
  const uint32_t x = previous;
  // The previous atom is not the newest one only when the scan has returned to it from a branch.
  if (x + 1 != out.atoms.size()) {
    // A ring number after a branch stands after the branch's neighbours in
    // the text, but storage order lists ring bonds before later neighbours.
    ParsedAtom& atom = out.atoms[x];
    // Moving the ring bond ahead of one neighbour is one swap, which reverses the winding. In
    // "N[C@](F)1" the centre is atom 1 with k = 2, from N and F, so counter-clockwise becomes
    // clockwise. On atom 0 with two branches the bond passes two neighbours, and the tag stays.
    const uint32_t k = out.links[x].chain_bonds;
    if (k == 1 || (k == 2 && x != 0) || (k == 3 && x == 0)) {
      if (atom.chiral_tag == ChiralTag::TetrahedralCw) {
        atom.chiral_tag = ChiralTag::TetrahedralCcw;
      } else if (atom.chiral_tag == ChiralTag::TetrahedralCcw) {
        atom.chiral_tag = ChiralTag::TetrahedralCw;
      }
    }
  }
  const auto placeholder = static_cast<uint32_t>(out.placeholders.size());
  out.placeholders.push_back(RingPlaceholder{x, ring, std::nullopt});
  const RingBondEnd end{pending, direction, x, offset, placeholder};

  // A slot holds the index in open_ends_ plus one, so that zero can mean closed. Looking up a
  // large ring number that is not there creates its entry with zero, which reads as closed too.
  uint32_t* slot = ring < 100 ? &small_open_[ring] : &large_open_[ring];
  if (*slot != 0) {
    const uint32_t index = *slot - 1;
    // The closure takes its bond index now, when the second end is met, so ring bonds are numbered
    // among the chain bonds by where they close.
    out.ring_closures.push_back(RingClosureRecord{open_ends_[index], end, ring, out.bond_index_counter});
    ++out.bond_index_counter;
    // The freed entry serves the next ring that opens, so open_ends_ grows only to the largest
    // number of rings open at once.
    free_ends_.push_back(index);
    *slot = 0;
    // Must follow the write through slot, which points into this map. Erasing closed rings also
    // means that the entries left at the end of the scan are the open ones.
    if (ring >= 100) large_open_.erase(ring);
    --open_count_;
  } else {
    uint32_t index;
    if (!free_ends_.empty()) {
      index = free_ends_.back();
      free_ends_.pop_back();
      open_ends_[index] = end;
    } else {
      index = static_cast<uint32_t>(open_ends_.size());
      open_ends_.push_back(end);
    }
    *slot = index + 1;
    ++open_count_;
  }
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

// The masks of the scan's states.
constexpr uint8_t kAfterAtom = kAtomStart | kRingOperand | kBondByte | kAnyByte;  // anything
constexpr uint8_t kFragmentStart = kAtomStart;
constexpr uint8_t kBranchStart = kAtomStart | kBondByte;
// A ring number may follow a bond symbol, as in "C=1", but not when the bond opens a branch, as in
// "C(=1".
constexpr uint8_t after_bond(bool fresh_branch) { return fresh_branch ? kAtomStart : kAtomStart | kRingOperand; }

// Appends an atom, and the chain bond to `previous` unless it starts a
// fragment. Inline: it runs once per atom.
[[gnu::always_inline]] inline void push_atom(ScanResult& out, const ParsedAtom& atom, uint32_t previous,
                                             BondToken pending, BondDirection direction) {
  const auto id = static_cast<uint32_t>(out.atoms.size());
  out.atoms.push_back(atom);
  // A fragment's first atom links to itself and has no chain bond.
  if (previous == kNoAtom) {
    out.links.push_back(AtomLinks{id, 0});
    return;
  }
  out.links.push_back(AtomLinks{previous, 1});
  // Both ends count the bond: the new atom starts at 1 and the previous one goes up by one.
  // ring_number relies on this count to place a ring bond among the neighbours.
  ++out.links[previous].chain_bonds;
  // The new atom must already be in out.atoms, because the bond is built from the list and both
  // indices.
  out.bonds.push_back(make_bond_spec(pending, out.atoms, previous, id, direction));
  ++out.bond_index_counter;
}

}  // namespace

std::expected<void, SmilesError> Scanner::scan(std::string_view text, ScanResult& out) {
  out.clear();
  // A closed ring puts its own slot back to zero, so the hundred small slots need clearing only
  // after a scan that left a ring open.
  if (rings_left_open_) {
    for (uint32_t& slot : small_open_) slot = 0;
    large_open_.clear();
  }
  rings_left_open_ = false;
  open_count_ = 0;
  open_ends_.clear();
  free_ends_.clear();
  branches_.clear();
  // Whatever way the scan ends, the ring table is clean for the next text
  // only when no ring stayed open.
  struct OpenRings {
    Scanner& scanner;
    // Being a destructor, this runs on the error returns as well, where rings are often still
    // open.
    ~OpenRings() { scanner.rings_left_open_ = scanner.open_count_ != 0; }
  } open_rings{*this};

  const size_t n = text.size();
  // Every atom takes at least one byte, and so does every bond but the
  // first of a ring-closure pair.
  out.atoms.reserve(n);
  out.links.reserve(n);
  out.bonds.reserve(n);

  BondToken pending = BondToken::None;
  BondDirection direction = BondDirection::None;
  uint32_t previous = kNoAtom;
  bool fresh_branch = false;
  // The bytes the scan accepts next; kept in step with the four fields
  // above, so that the common byte is tested once.
  uint8_t accepted = kFragmentStart;

  size_t pos = 0;
  while (pos < n) {
    const char c = text[pos];

    // The mask settles the common case in one test, and the checks below run only for a byte it
    // refuses. One such byte can still pass: a "<" that begins "<-" directly after "(", which the
    // table does not class as a bond.
    if ((kByteClass[static_cast<unsigned char>(c)] & accepted) == 0) {
      if (pending != BondToken::None || direction != BondDirection::None) {
        if (!is_atom_start(c) && !(is_ring_operand(c) && !fresh_branch)) {
          return std::unexpected(syntax(pos, "expected atom or ring operand"));
        }
      } else if (previous == kNoAtom) {
        if (!is_atom_start(c)) return std::unexpected(syntax(pos, "expected atom or ring operand"));
      } else if (fresh_branch) {
        if (!is_atom_start(c) && !is_bond_char(text, pos)) {
          return std::unexpected(syntax(pos, "expected atom or ring operand"));
        }
      }
    }

    switch (c) {
      case '-':
        if (pos + 1 < n && text[pos + 1] == '>') {
          pending = BondToken::DativeForward;
          pos += 2;
        } else {
          pending = BondToken::Single;
          ++pos;
        }
        accepted = after_bond(fresh_branch);
        break;
      case '<':
        if (pos + 1 < n && text[pos + 1] == '-') {
          pending = BondToken::DativeBackward;
          pos += 2;
        } else {
          // Reached after an atom, where the mask accepts any byte, when "<" is not followed by
          // "-".
          return std::unexpected(SmilesError::Unsupported{TokenChar::at(text, pos), pos});
        }
        accepted = after_bond(fresh_branch);
        break;
      case '=':
        pending = BondToken::Double;
        ++pos;
        accepted = after_bond(fresh_branch);
        break;
      case '#':
        pending = BondToken::Triple;
        ++pos;
        accepted = after_bond(fresh_branch);
        break;
      case '$':
        pending = BondToken::Quadruple;
        ++pos;
        accepted = after_bond(fresh_branch);
        break;
      case ':':
        pending = BondToken::Aromatic;
        ++pos;
        accepted = after_bond(fresh_branch);
        break;
      case '~':
        pending = BondToken::Any;
        ++pos;
        accepted = after_bond(fresh_branch);
        break;
      case '/':
        direction = BondDirection::EndUpRight;
        ++pos;
        accepted = after_bond(fresh_branch);
        break;
      case '\\':
        direction = BondDirection::EndDownRight;
        // A doubled backslash is read as one direction mark, so a text with escaped backslashes
        // gives the same result.
        pos += (pos + 1 < n && text[pos + 1] == '\\') ? 2 : 1;
        accepted = after_bond(fresh_branch);
        break;
      case '(':
        // The previous atom is both saved and kept, so the first atom in the branch bonds to it.
        branches_.push_back(previous);
        fresh_branch = true;
        ++pos;
        accepted = kBranchStart;
        break;
      case ')':
        if (branches_.empty()) return std::unexpected(syntax(pos, "unmatched branch close"));
        // The mask needs no change here: ")" gets past the check only when the state is already
        // the one after an atom, and the scan returns to an atom.
        previous = branches_.back();
        branches_.pop_back();
        ++pos;
        break;
      case '.':
        // Open rings and branches outlive the dot, so "C1.C1" bonds its two atoms through ring 1.
        previous = kNoAtom;
        ++pos;
        accepted = kFragmentStart;
        break;
      case '%': {
        uint32_t ring = 0;
        size_t next = 0;
        if (pos + 1 < n && text[pos + 1] == '(') {
          size_t d = pos + 2;
          while (d < n && is_digit(text[d])) ++d;
          // The digits are all walked before they are counted, so a run of six is refused as a
          // whole and not cut to five.
          const size_t digits = d - (pos + 2);
          if (digits < 1 || digits > 5 || d >= n || text[d] != ')') {
            return std::unexpected(syntax(pos, "ring index in `%(...)` requires one to five digits"));
          }
          ring = parse_ring_index_digits(text.substr(pos + 2, digits));
          next = d + 1;
        } else {
          // The short form takes exactly two digits and no leading zero: "%12" is ring 12 and
          // "%05" is refused, while "%123" is ring 12 followed by ring 3.
          if (pos + 1 >= n || text[pos + 1] < '1' || text[pos + 1] > '9') {
            return std::unexpected(syntax(pos, "two-digit ring index after `%` must start with 1-9"));
          }
          if (pos + 2 >= n || !is_digit(text[pos + 2])) {
            return std::unexpected(syntax(pos, "ring index requires two digits after `%`"));
          }
          ring = parse_ring_index_digits(text.substr(pos + 1, 2));
          next = pos + 3;
        }
        ring_number(out, ring, pos, previous, pending, direction);
        pending = BondToken::None;
        direction = BondDirection::None;
        accepted = kAfterAtom;
        pos = next;
        break;
      }
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        ring_number(out, static_cast<uint32_t>(c - '0'), pos, previous, pending, direction);
        pending = BondToken::None;
        direction = BondDirection::None;
        accepted = kAfterAtom;
        ++pos;
        break;
      case '[': {
        // The first "]" ends the atom, so the inner text cannot hold one. When "[" is the last
        // byte the search length is zero and nothing is found.
        const void* close = std::memchr(text.data() + pos + 1, ']', n - pos - 1);
        if (close == nullptr) return std::unexpected(syntax(pos, "unclosed bracket atom"));
        const size_t end = static_cast<size_t>(static_cast<const char*>(close) - text.data());
        const std::string_view inner = text.substr(pos + 1, end - pos - 1);
        ParsedAtom atom;
        if (!read_bracket_atom(inner, atom))
          return std::unexpected(SmilesError::Atom{pos, std::string(inner)});
        push_atom(out, atom, previous, pending, direction);
        previous = static_cast<uint32_t>(out.atoms.size() - 1);
        pending = BondToken::None;
        direction = BondDirection::None;
        fresh_branch = false;
        accepted = kAfterAtom;
        pos = end + 1;
        break;
      }
      default: {
        // Masking the byte keeps the index inside the table. It also maps bytes of 128 and above
        // onto ASCII entries, so the second half of the next test has to refuse them.
        const OrganicAtom organic = kOrganic[static_cast<unsigned char>(c) & 0x7F];
        if (organic.element == 0xFF || static_cast<unsigned char>(c) >= 128) {
          if (is_letter(c)) return std::unexpected(SmilesError::Atom{pos, std::string(text.substr(pos))});
          return std::unexpected(SmilesError::Unsupported{TokenChar::at(text, pos), pos});
        }
        ParsedAtom atom;
        atom.element = organic.element;
        atom.is_aromatic = organic.aromatic;
        size_t len = 1;
        // Chlorine and bromine are the only two-letter symbols read outside brackets. In "Cl" the
        // atom becomes element 17 and two bytes are consumed; "Cn" is a carbon and then an
        // aromatic nitrogen.
        if (pos + 1 < n && ((c == 'C' && text[pos + 1] == 'l') || (c == 'B' && text[pos + 1] == 'r'))) {
          atom.element = c == 'C' ? 17 : 35;
          len = 2;
        }
        push_atom(out, atom, previous, pending, direction);
        previous = static_cast<uint32_t>(out.atoms.size() - 1);
        pending = BondToken::None;
        direction = BondDirection::None;
        fresh_branch = false;
        accepted = kAfterAtom;
        pos += len;
      }
    }
  }

  if (n == 0) return {};
  // A bond symbol or a dot promises another atom, so "C=" and "C." both fail here. An empty text
  // has already returned as a valid, empty result.
  if (pending != BondToken::None || direction != BondDirection::None || previous == kNoAtom) {
    return std::unexpected(syntax(n, "missing final atom or ring operand"));
  }
  // Open rings are reported before open branches, so "C1(C" names ring 1. The lowest number is
  // chosen, which makes the error independent of the order in which the rings were opened.
  if (open_count_ != 0) {
    uint32_t lowest = UINT32_MAX;
    for (uint32_t r = 0; r < 100 && lowest == UINT32_MAX; ++r) {
      if (small_open_[r] != 0) lowest = r;
    }
    for (const auto& [r, slot] : large_open_) {
      if (r < lowest) lowest = r;
    }
    return std::unexpected(SmilesError::UnclosedRing{lowest});
  }
  if (!branches_.empty()) return std::unexpected(syntax(n, "unclosed branch"));
  return {};
}

// Convenience for a single text. Callers with many texts can keep a Scanner and a ScanResult and
// call scan repeatedly, since it resets both.
std::expected<ScanResult, SmilesError> scan_smiles(std::string_view text) {
  Scanner scanner;
  ScanResult result;
  BV_TRY(scanner.scan(text, result));
  return result;
}

}  // namespace brevantis::smiles
