#include "smiles/write/smiles_text.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <type_traits>

#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "smiles/write/writer_helpers.hpp"
#include "smiles/write/writer_props.hpp"
#include "valence/valence.hpp"
#include "valence/valence_rows.hpp"

namespace brevantis::smiles {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::ChiralTag;
using writer::TraversalStackItem;

constexpr bool writes_lower_case(uint8_t element) {
  switch (element) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 14:
    case 15:
    case 16:
    case 33:
    case 34:
    case 52:
      return true;
    default:
      return false;
  }
}

// Element symbols as characters, so that writing one costs no lookup
// through an optional; "*" past the table. Each form is one four-byte word:
// the symbol's up to three characters, then their count, so that a symbol is
// written at a cursor by a single store.
struct SymbolText {
  // As written, and for an aromatic atom: its first letter in lower case for
  // an element that has that form.
  std::array<std::array<char, 4>, 2> forms{};
  size_t size() const { return static_cast<uint8_t>(forms[0][3]); }
};
constexpr std::array<SymbolText, 256> kSymbolText = [] {
  std::array<SymbolText, 256> t{};
  for (size_t z = 0; z < t.size(); ++z) {
    const std::string_view symbol =
        elements::vocabulary::element_symbol(static_cast<int64_t>(z)).value_or("*");
    for (auto& form : t[z].forms) {
      for (size_t i = 0; i < symbol.size(); ++i) form[i] = symbol[i];
      form[3] = static_cast<char>(symbol.size());
    }
    if (writes_lower_case(static_cast<uint8_t>(z))) t[z].forms[1][0] = static_cast<char>(symbol[0] - 'A' + 'a');
  }
  return t;
}();

// The element's symbol at a cursor with room for four characters (the
// word's count lands past the symbol, where the next character goes), its
// first letter in lower case if `aromatic` and the element has that form.
char* put_symbol(char* p, uint8_t element, bool aromatic) {
  const SymbolText& s = kSymbolText[element];
  std::memcpy(p, s.forms[aromatic ? 1 : 0].data(), 4);
  return p + s.size();
}

// A number in decimal at a cursor with room for its ten digits at most.
char* put_decimal(char* p, uint32_t v) { return std::to_chars(p, p + 10, v).ptr; }

// A ring-closure digit at a cursor with room for kMaxItemChars.
char* put_digit(char* p, uint32_t d) {
  if (d < 10) {
    *p++ = static_cast<char>('0' + d);
    return p;
  }
  const bool wide = d >= 100;
  *p++ = '%';
  if (wide) *p++ = '(';
  p = put_decimal(p, d);
  if (wide) *p++ = ')';
  return p;
}

SmilesError not_incident(size_t bond_index, size_t from) {
  return SmilesError::Model{"bond " + std::to_string(bond_index) + " is not incident to atom " +
                            std::to_string(from)};
}

}  // namespace

// The parameters a bond's symbol depends on, taken once per text: a
// writer's character stores may alias the parameters, so read per bond
// they would be loaded again for every bond. Outside the unnamed namespace:
// the followed walk's sink, a member of the writer, holds one.
struct BondSymbolParams {
  bool explicit_all;
  bool directional;
  bool kekule;
  static BondSymbolParams of(const SmilesWriteParams& params) {
    return {params.all_bonds_explicit, params.isomeric_smiles || params.all_bonds_explicit, params.kekule};
  }
};

namespace {

// Where a bond's direction is read: the rows' own (`Kept`, which only a
// walk after the stereo step may find apart from the bond rows), the bond
// row's, or nowhere, for a caller that knows no bond has one (`None`).
enum class Directions : uint8_t { Kept, InBonds, None };

// The symbol (at most two characters) of a bond written from `from` to
// `to`, its two atoms, at the cursor `p`, advanced, with its direction read
// as `kDirections` says.
template <Directions kDirections>
void put_bond_symbol(const writer::WriterRows& rows, size_t bond_index,
                     size_t from, size_t to, BondSymbolParams params,
                     char*& p) {
  const model::Bond& bond = rows.bonds[bond_index];
  auto direction = [&] {
    if constexpr (kDirections == Directions::Kept) return rows.direction(bond_index);
    if constexpr (kDirections == Directions::InBonds) return bond.direction;
    return BondDirection::None;
  };
  const bool explicit_all = params.explicit_all;
  const bool directional = params.directional;
  // Read only where the symbol depends on it: most bonds are written
  // without looking at their atoms. Taken from the ends the caller knows
  // rather than from the bond, as neither end comes first.
  auto aromatic_context = [&] {
    const model::Atom& a = rows.atoms[from];
    const model::Atom& b = rows.atoms[to];
    return !params.kekule &&
           (bond.order == BondOrder::Single || bond.order == BondOrder::Double ||
            bond.order == BondOrder::Aromatic) &&
           a.properties.is_aromatic && b.properties.is_aromatic && !(a.element == 0 && b.element == 0);
  };
  // Most bonds are single or aromatic: tested first, ahead of the jump
  // through the table of the other orders.
  if (bond.order == BondOrder::Single) {
    switch (direction()) {
      case BondDirection::EndDownRight:
        if (directional) *p++ = '\\';
        break;
      case BondDirection::EndUpRight:
        if (directional) *p++ = '/';
        break;
      case BondDirection::BeginWedge:
      case BondDirection::BeginDash:
      case BondDirection::EitherDouble:
        if (explicit_all) *p++ = '-';
        break;
      default:
        if (explicit_all || (!bond.is_aromatic && aromatic_context())) *p++ = '-';
        break;
    }
    return;
  }
  if (bond.order == BondOrder::Aromatic) {
    if (directional && direction() == BondDirection::EndDownRight) {
      *p++ = '\\';
    } else if (directional && direction() == BondDirection::EndUpRight) {
      *p++ = '/';
    } else if (explicit_all || !aromatic_context()) {
      *p++ = ':';
    }
    return;
  }
  switch (bond.order) {
    case BondOrder::Double:
      if (!(bond.is_aromatic && !explicit_all && aromatic_context())) *p++ = '=';
      break;
    case BondOrder::Triple:
      *p++ = '#';
      break;
    case BondOrder::Quadruple:
      *p++ = '$';
      break;
    case BondOrder::Dative:
      *p++ = bond.begin.value == from ? '-' : '<';
      *p++ = bond.begin.value == from ? '>' : '-';
      break;
    default:
      *p++ = '~';
      break;
  }
}

// The same for any bond: false, with nothing written, when the bond does
// not touch `from`.
template <Directions kDirections>
bool put_bond(const writer::WriterRows& rows, size_t bond_index, size_t from,
              BondSymbolParams params, char*& p) {
  const model::Bond& bond = rows.bonds[bond_index];
  if (bond.begin.value != from && bond.end.value != from)
    return false;
  const size_t to = bond.begin.value == from ? bond.end.value : bond.begin.value;
  put_bond_symbol<kDirections>(rows, bond_index, from, to, params, p);
  return true;
}

// How a chiral tag is written: its mark, and for the shapes that take a
// permutation number, the highest one and the shape's name for errors.
struct ChiralMark {
  std::string_view mark;
  uint32_t permutation_max = 0;  // 0: the tag takes no permutation number
  const char* shape_name = "";
};

constexpr ChiralMark chiral_mark(ChiralTag tag) {
  switch (tag) {
    case ChiralTag::TetrahedralCw:
      return {"@@"};
    case ChiralTag::TetrahedralCcw:
      return {"@"};
    case ChiralTag::SquarePlanar:
      return {"@SP", 3, "CHI_SQUAREPLANAR"};
    case ChiralTag::TrigonalBipyramidal:
      return {"@TB", 20, "CHI_TRIGONALBIPYRAMIDAL"};
    case ChiralTag::Octahedral:
      return {"@OH", 30, "CHI_OCTAHEDRAL"};
    default:
      return {};
  }
}

// The tag an atom is written with: the stereo step's where it gives one,
// else the atom's own, turned where the step inverts it.
ChiralTag written_tag(const model::AtomProperties& p, const OutputStereoRecord* stereo) {
  ChiralTag tag = stereo != nullptr && stereo->chiral_tag ? *stereo->chiral_tag : p.chiral_tag;
  if (stereo != nullptr && stereo->invert) {
    if (tag == ChiralTag::TetrahedralCw) {
      tag = ChiralTag::TetrahedralCcw;
    } else if (tag == ChiralTag::TetrahedralCcw) {
      tag = ChiralTag::TetrahedralCw;
    }
  }
  return tag;
}

// The permutation number written after a shape's mark: the stereo step's,
// else the atom's own, refused above the shape's highest.
std::expected<uint32_t, SmilesError> written_permutation(const model::Atom& atom,
                                                         const OutputStereoRecord* stereo,
                                                         const ChiralMark& chirality) {
  uint32_t permutation = 0;
  if (stereo != nullptr && stereo->permutation) {
    permutation = *stereo->permutation;
  } else {
    auto read = writer::atom_chiral_permutation(atom);
    if (!read) return std::unexpected(std::move(read).error());
    permutation = static_cast<uint32_t>(*read);
  }
  if (permutation > chirality.permutation_max) {
    return std::unexpected(SmilesError::WriterStereo{
        "invalid " + std::string(chirality.shape_name) + " permutation " + std::to_string(permutation) +
        "; maximum is " + std::to_string(chirality.permutation_max)});
  }
  return permutation;
}

// A bracket atom's text after its isotope and symbol, up to and with the
// closing bracket, at a cursor with room for it.
char* put_bracket_tail(char* p, const ChiralMark& chirality, uint32_t permutation, uint32_t hydrogens,
                       int8_t formal_charge, model::CompactOptional<uint32_t> atom_map) {
  for (char c : chirality.mark) *p++ = c;
  if (permutation != 0) p = put_decimal(p, permutation);
  if (hydrogens >= 1) {
    *p++ = 'H';
    if (hydrogens >= 2) p = put_decimal(p, hydrogens);
  }
  if (formal_charge != 0) {
    *p++ = formal_charge > 0 ? '+' : '-';
    const auto size = static_cast<uint32_t>(formal_charge > 0 ? formal_charge : -int32_t{formal_charge});
    if (size > 1) p = put_decimal(p, size);
  }
  if (atom_map) {
    *p++ = ':';
    p = put_decimal(p, *atom_map);
  }
  *p++ = ']';
  return p;
}

// Whether a bare atom without hydrogens reads back without them: the reader
// fills its valence up to the lowest listed one at or above its bonds (none
// past the highest; an aromatic one only up to its default), so an
// unsanitized atom short of that needs brackets to keep its count.
bool reads_back_without_hydrogens(uint8_t element, int32_t explicit_valence, int32_t first, bool aromatic) {
  if (explicit_valence == first) return true;
  if (explicit_valence < first) return false;
  if (aromatic) return true;
  for (int32_t v : valence::valence_list_or_empty(element)) {
    if (v < 0) break;
    if (v >= explicit_valence) return v == explicit_valence;
  }
  return true;
}

}  // namespace

inline bool SmilesTextWriter::hydrogens_fit(const writer::WriterRows& rows,
                                            size_t index, int32_t explicit_valence,
                                            int32_t implicit_nonneg, int32_t first,
                                            bool aromatic_written) const {
  const model::Atom& atom = rows.atoms[index];
  const model::AtomProperties& p = atom.properties;
  const uint32_t hydrogens = static_cast<uint32_t>(implicit_nonneg) + p.explicit_hydrogens;
  if (p.radical_electrons != 0 ||
      ((atom.element == 7 || atom.element == 15) && p.explicit_hydrogens > 0 && p.is_aromatic) ||
      (explicit_valence + implicit_nonneg != first &&
       (hydrogens != 0 || !reads_back_without_hydrogens(atom.element, explicit_valence, first,
                                                        aromatic_written && p.is_aromatic)))) {
    return false;
  }
  // Not next to a metal: an element outside the non-metals (elements above
  // 86 count as metals).
  if (has_metal_) {
    for (const auto& e : rows.neighbors(index)) {
      if (elements::is_metal(rows.atoms[e.neighbor.value].element)) return false;
    }
  }
  return true;
}

std::expected<int32_t, SmilesError> SmilesTextWriter::look_up_first_valence(uint8_t element) {
  auto list = valence::valence_list(element);
  if (!list) return std::unexpected(SmilesError::WriterValence{list.error().message()});
  if (list->empty()) {
    return std::unexpected(
        SmilesError::WriterValence{"valence list is empty for atomic number " + std::to_string(element)});
  }
  first_valence_[element] = (*list)[0];
  return (*list)[0];
}

// The text is written through a cursor into a buffer kept between writes.
// Every token but a bracket atom or a caller's text has a short known
// bound, so room for a few of them is made at a time; a longer token makes
// room for itself and for the bounded tokens after it. The buffer grows
// with the text, never with a bound on all the text could hold.
class SmilesTextWriter::Cursor {
 public:
  explicit Cursor(std::vector<char>& buffer) : buffer_(buffer), p_(buffer.data()), end_(p_ + buffer.size()) {}
  // Room for `count` more characters.
  void reserve(size_t count) {
    if (static_cast<size_t>(end_ - p_) < count) grow(count);
  }
  // Where the next characters go, within the room made.
  char*& at() { return p_; }
  // Writes `text`, leaving room for `then` more characters after it.
  void put(std::string_view text, size_t then) {
    reserve(text.size() + then);
    std::copy(text.begin(), text.end(), p_);
    p_ += text.size();
  }
  // Room for `count` more characters after `p`, a position within the room
  // made; `p` moves with the buffer.
  void reserve_at(char*& p, size_t count) {
    if (static_cast<size_t>(end_ - p) >= count) return;
    p_ = p;
    grow(count);
    p = p_;
  }
  size_t size() const { return static_cast<size_t>(p_ - buffer_.data()); }
  // Drops what was written past the first `size` characters.
  void back_to(size_t size) { p_ = buffer_.data() + size; }

 private:
  void grow(size_t count) {
    const size_t used = size();
    buffer_.resize(std::max(used + count, 2 * buffer_.size()));
    p_ = buffer_.data() + used;
    end_ = buffer_.data() + buffer_.size();
  }
  std::vector<char>& buffer_;
  char* p_;
  char* end_;
};

std::expected<void, SmilesError> SmilesTextWriter::put_supplemental_label(const model::Atom& atom,
                                                                          Cursor& cursor, size_t then) {
  if (const model::properties::PropertyValue* v = atom.properties.props.get(kSupplementalLabelKey)) {
    token_.clear();
    if (auto r = writer::append_property_text(token_, *v); !r) {
      return std::unexpected(SmilesError::WriterProperty{std::move(r).error()});
    }
    cursor.put(token_, then);
  }
  return {};
}

std::expected<void, SmilesError> SmilesTextWriter::write_atom(const writer::WriterRows& rows,
                                                              const valence::ValenceCache& valences,
                                                              size_t index, const OutputStereoRecord* stereo,
                                                              const SmilesWriteParams& params, Cursor& cursor,
                                                              size_t then) {
  const model::Atom& atom = rows.atoms[index];
  const model::AtomProperties& p = atom.properties;
  // A store is asked about the keys a token reads only where the caller's
  // scan left it possible that one holds them.
  const bool has_props = token_keys_ && !p.props.empty();
  const bool lower = !params.kekule && p.is_aromatic && writes_lower_case(atom.element);

  // A caller's symbol stands in the element's place, inside brackets.
  const model::properties::PropertyValue* custom = has_props ? p.props.get(kSymbolKey) : nullptr;
  if (custom != nullptr) {
    token_.clear();
    if (auto r = writer::append_property_text(token_, *custom); !r) {
      return std::unexpected(SmilesError::WriterProperty{std::move(r).error()});
    }
    if (lower && !token_.empty() && token_[0] >= 'A' && token_[0] <= 'Z') {
      token_[0] = static_cast<char>(token_[0] - 'A' + 'a');
    }
  }

  ChiralMark chirality;
  if (params.isomeric_smiles && !(has_props && p.props.contains(kBrokenChiralityKey))) {
    chirality = chiral_mark(written_tag(p, stereo));
  }
  uint32_t permutation = 0;
  if (chirality.permutation_max != 0) permutation = BV_TRY(written_permutation(atom, stereo, chirality));

  const int32_t implicit =
      index < valences.implicit_hydrogens.size() ? valences.implicit_hydrogens[index] : 0;
  const int32_t explicit_valence =
      index < valences.explicit_valence.size() ? valences.explicit_valence[index] : 0;
  const int32_t implicit_nonneg = implicit > 0 ? implicit : 0;
  const uint32_t hydrogens = static_cast<uint32_t>(implicit_nonneg) + p.explicit_hydrogens;

  const model::AtomRareFields& rare = p.rare();
  const bool isotope = params.isomeric_smiles && rare.isotope.has_value();
  bool bare = custom == nullptr && !params.all_hydrogens_explicit && kOrganicSubset[atom.element] &&
              p.formal_charge == 0 && !isotope && chirality.mark.empty() && !rare.atom_map.has_value();
  if (bare) {
    int32_t first = first_valence_[atom.element];
    if (first == kNotLookedUp) {
      auto looked_up = look_up_first_valence(atom.element);
      if (!looked_up) return std::unexpected(std::move(looked_up).error());
      first = *looked_up;
    }
    bare = hydrogens_fit(rows, index, explicit_valence, implicit_nonneg, first, !params.kekule);
  }

  const size_t start = cursor.size();
  if (bare) {
    cursor.reserve(kMaxSymbolChars + then);
    cursor.at() = put_symbol(cursor.at(), atom.element, lower);
  } else {
    cursor.reserve(kMaxBracketAtomChars + then);
    char* q = cursor.at();
    *q++ = '[';
    if (isotope) q = put_decimal(q, *rare.isotope);
    if (custom != nullptr) {
      cursor.at() = q;
      cursor.put(token_, kMaxBracketAtomChars + then);
      q = cursor.at();
    } else {
      q = put_symbol(q, atom.element, lower);
    }
    cursor.at() = put_bracket_tail(q, chirality, permutation, hydrogens, p.formal_charge, rare.atom_map);
  }
  if (has_props) {
    if (auto r = put_supplemental_label(atom, cursor, then); !r) {
      cursor.back_to(start);
      return r;
    }
  }
  return {};
}

void SmilesTextWriter::begin_text(const writer::WriterRows& rows, std::optional<bool> metal_atoms,
                                  bool token_keys) {
  token_keys_ = token_keys;
  // Only the numbers the last text opened can still hold digits.
  for (uint32_t r : opened_) digit_of_[r] = 0;
  opened_.clear();
  free_digits_.reset();
  closed_since_atom_.clear();
  if (metal_atoms) {
    has_metal_ = *metal_atoms;
  } else {
    has_metal_ = false;
    for (const model::Atom& atom : rows.atoms) has_metal_ |= elements::is_metal(atom.element);
  }
}

void SmilesTextWriter::put_ring_digit(uint32_t r, char*& p) {
  if (r >= digit_of_.size())
    digit_of_.resize(std::max<size_t>(r + 1, 2 * digit_of_.size()), 0);
  if (digit_of_[r] != 0) {
    p = put_digit(p, digit_of_[r]);
    closed_since_atom_.push_back(r);
  } else {
    // Never 0: there are no more digits in use than numbers open, and the
    // traversal gives no number above the limit.
    const uint32_t d = free_digits_.take();
    digit_of_[r] = d;
    opened_.push_back(r);
    p = put_digit(p, d);
  }
}

std::expected<void, SmilesError> SmilesTextWriter::write(
    const writer::WriterRows& rows, const valence::ValenceCache& valences,
    std::span<const TraversalStackItem> stack, std::span<const OutputStereoRecord> stereo,
    const SmilesWriteParams& params, std::optional<std::span<const std::string>> atom_texts,
    std::optional<std::span<const std::string>> bond_texts, std::string& out, std::optional<bool> metal_atoms,
    OutputOrder order, bool token_keys) {
  begin_text(rows, metal_atoms, token_keys);
  return write_items(rows, valences, stack, stereo, params, atom_texts, bond_texts, out, order);
}

// The loop over the items.
std::expected<void, SmilesError> SmilesTextWriter::write_items(
    const writer::WriterRows& rows, const valence::ValenceCache& valences,
    std::span<const TraversalStackItem> stack, std::span<const OutputStereoRecord> stereo,
    const SmilesWriteParams& params, std::optional<std::span<const std::string>> atom_texts,
    std::optional<std::span<const std::string>> bond_texts, std::string& out, OutputOrder order) {
  Cursor cursor(buffer_);
  auto done = [&] { out.append(buffer_.data(), cursor.size()); };
  const BondSymbolParams bond_params = BondSymbolParams::of(params);
  // Room kept for the bounded token of the next item.
  auto after = [](size_t) { return kMaxItemChars; };
  for (size_t i = 0; i < stack.size(); ++i) {
    cursor.reserve(kMaxItemChars);
    const TraversalStackItem& item = stack[i];
    switch (item.kind) {
      case TraversalStackItem::Atom: {
        release_closed_digits();
        const auto atom = static_cast<size_t>(item.item);
        if (order.atoms != nullptr) order.atoms->push_back(atom);
        if (atom_texts) {
          cursor.put((*atom_texts)[atom], after(i));
          break;
        }
        const OutputStereoRecord* record = stereo.empty() ? nullptr : &stereo[atom];
        if (auto r = write_atom(rows, valences, atom, record, params, cursor, after(i)); !r) {
          done();
          return r;
        }
        break;
      }
      case TraversalStackItem::Bond:
        if (order.bonds != nullptr) order.bonds->push_back(static_cast<size_t>(item.item));
        if (bond_texts) {
          cursor.put((*bond_texts)[item.item], after(i));
        } else if (!put_bond<Directions::Kept>(rows, static_cast<size_t>(item.item),
                                               static_cast<size_t>(item.from_atom), bond_params,
                                               cursor.at())) {
          done();
          return std::unexpected(
              not_incident(static_cast<size_t>(item.item), static_cast<size_t>(item.from_atom)));
        }
        break;
      case TraversalStackItem::RingClosure: {
        const uint32_t r = item.number;
        if (r == 0 || r > writer::kMaxOpenRings) {
          done();
          return std::unexpected(SmilesError::TraversalStateIndex{"ringIds", r, writer::kMaxOpenRings});
        }
        put_ring_digit(r, cursor.at());
        break;
      }
      case TraversalStackItem::BranchOpen:
        *cursor.at()++ = '(';
        break;
      case TraversalStackItem::BranchClose:
        *cursor.at()++ = ')';
        break;
      default:
        break;
    }
  }
  done();
  return {};
}

// The first error of a followed text, with the length of the text and the
// ends of the output order as they stood when it arose.
struct SmilesTextWriter::FollowFailure {
  std::optional<SmilesError> error;
  size_t text = 0;
  size_t* atoms = nullptr;
  size_t* bonds = nullptr;
};

namespace {

// Out of line and given the sink's state by value, so that the sink itself
// never leaves registers.
template <class Failure>
void note_failure(Failure& failure, SmilesError error, size_t text,
                  size_t* atoms, size_t* bonds) {
  if (failure.error) return;
  failure.error = std::move(error);
  failure.text = text;
  failure.atoms = atoms;
  failure.bonds = bonds;
}

}  // namespace

// The text writer as the sink of a followed walk. The write position and
// the next slots of the output order live in the sink, a local of
// `write_followed` that the inlined walk keeps in registers. A followed walk
// from free ring numbers gives each ring the lowest number free, freed once
// the atom closing it is done, just as the text gives digits, so its numbers
// are written as they are. An error of the text notes where the text and the
// order stood; the walk runs on to its end, so that an error of its own comes
// first, and what was written after the note is dropped. Without `kOrder`
// the output order is not written at all; without `kDirections` no bond's
// direction is read, for rows where no bond has one. With `kBareByValence`
// each atom is first offered to `bare_atom`, and the text is in its default
// form: aromatic atoms written so, bonds not all explicit (see
// `bare_by_valence`); every other atom is written by `write_atom`.
template <bool kOrder, bool kDirections, bool kBareByValence>
class SmilesTextWriter::FollowSink {
 public:
  FollowSink(SmilesTextWriter& w, const writer::WriterRows& rows, const valence::ValenceCache& valences,
             const SmilesWriteParams& params, Cursor& cursor, size_t* atoms, size_t* bonds,
             FollowFailure& failure)
      : w_(w),
        rows_(rows),
        valences_(valences),
        params_(params),
        cursor_(cursor),
        failure_(failure),
        p_(cursor.at()),
        atoms_(atoms),
        bonds_(bonds),
        atoms_data_(rows.atoms.data()),
        implicit_(valences.implicit_hydrogens.data()),
        explicit_(valences.explicit_valence.data()),
        bond_params_(BondSymbolParams::of(params)) {}

  void atom(uint32_t atom) {
    if constexpr (kOrder) *atoms_++ = atom;
    if constexpr (kBareByValence) {
      if (bare_atom(atom)) return;
    }
    // An atom that fails leaves the cursor where it stood.
    cursor_.at() = p_;
    auto written = w_.write_atom(rows_, valences_, atom, nullptr, params_, cursor_, kGroupRoom);
    p_ = cursor_.at();
    if (!written) note_failure(failure_, std::move(written).error(), cursor_.size(), atoms_, bonds_);
  }
  // Every bond of a followed walk touches `from`: a tree bond is an entry of
  // its parent's adjacency row, and the walk checks each ring closure
  // before handing it on. After the stereo step the directions are read
  // where it kept them.
  void bond(uint32_t bond, uint32_t from, uint32_t to) {
    if constexpr (kOrder) *bonds_++ = bond;
    const BondSymbolParams params =
        kBareByValence ? BondSymbolParams{false, bond_params_.directional, false} : bond_params_;
    put_bond_symbol<kDirections ? Directions::Kept : Directions::None>(rows_, bond, from, to, params, p_);
  }
  void ring(uint32_t r) {
    if (r < 10) {
      *p_++ = static_cast<char>('0' + r);
    } else {
      p_ = put_digit(p_, r);
    }
    // An atom may close any number of rings.
    cursor_.reserve_at(p_, kGroupRoom);
  }
  // Each mark is written in any case and kept by advancing past it or not:
  // the cursor has room, and what the next token writes covers a mark not
  // kept.
  void branch_marks(bool close, bool open, uint32_t) {
    cursor_.reserve_at(p_, kGroupRoom);
    *p_ = ')';
    p_ += close;
    *p_ = '(';
    p_ += open;
  }
  char* position() const { return p_; }
  size_t* atoms_end() const { return atoms_; }
  size_t* bonds_end() const { return bonds_; }

 private:
  SmilesTextWriter& w_;
  const writer::WriterRows& rows_;
  const valence::ValenceCache& valences_;
  const SmilesWriteParams& params_;
  Cursor& cursor_;
  FollowFailure& failure_;
  char* p_;
  size_t* atoms_;
  size_t* bonds_;
  // The atom written bare by its valence alone, when `bare_by_valence`
  // tells that nothing else can ask for brackets: what `write_atom` writes
  // for an unmarked organic atom whose hydrogens its valence implies. False,
  // with nothing written, when it needs brackets (or its element's valence
  // is not looked up yet).
  bool bare_atom(uint32_t atom) {
    const model::Atom& a = atoms_data_[atom];
    const int32_t first = w_.first_valence_[a.element];
    const int32_t implicit = implicit_[atom] > 0 ? implicit_[atom] : 0;
    if (first == kNotLookedUp ||
        (explicit_[atom] + implicit != first &&
         (implicit != 0 || !reads_back_without_hydrogens(a.element, explicit_[atom], first,
                                                         a.properties.is_aromatic)))) {
      return false;
    }
    p_ = put_symbol(p_, a.element, a.properties.is_aromatic);
    return true;
  }

  // The tables `bare_atom` reads.
  const model::Atom* const atoms_data_;
  const int32_t* const implicit_;
  const int32_t* const explicit_;
  const BondSymbolParams bond_params_;
};

template <bool kOrder, bool kDirections, bool kBareByValence>
std::expected<void, SmilesError> SmilesTextWriter::follow_into(
    const writer::WriterRows& rows, const valence::ValenceCache& valences, writer::TraversalState& state,
    const SmilesWriteParams& params, Cursor& cursor, FollowFailure& failure, FollowEnd& end) {
  FollowSink<kOrder, kDirections, kBareByValence> sink(*this, rows, valences, params, cursor, end.atoms,
                                              end.bonds, failure);
  auto walked = writer::follow_tree<writer::FollowColours::AsFirstPassLeft>(rows, state, sink);
  end = {sink.position(), sink.atoms_end(), sink.bonds_end()};
  return walked;
}

std::expected<void, SmilesError> SmilesTextWriter::write_followed(
    const writer::WriterRows& rows, const valence::ValenceCache& valences, writer::TraversalState& state,
    const SmilesWriteParams& params, std::string& out, std::optional<bool> metal_atoms, OutputOrder order,
    bool unmarked_organic_atoms, bool token_keys, bool bond_directions) {
  begin_text(rows, metal_atoms, token_keys);
  state.release_cycles();
  // The sink keeps room for the next atom's group ahead (see kGroupRoom).
  Cursor cursor(buffer_);
  cursor.reserve(kGroupRoom);
  FollowFailure failure;
  FollowEnd end{nullptr, nullptr, nullptr};
  // Whether `bare_atom` may decide every atom: organic atoms without marks
  // (so no metal either), a valence table covering them all and hydrogens
  // not all written; and the text is in its default form, as most are.
  const bool bare_by_valence = unmarked_organic_atoms && !params.all_hydrogens_explicit && !params.kekule &&
                               !params.all_bonds_explicit &&
                               valences.implicit_hydrogens.size() >= rows.atoms.size() &&
                               valences.explicit_valence.size() >= rows.atoms.size();
  // The walk for this text, with the output order written if `Ordered` holds.
  auto follow_for = [&]<class Ordered>(Ordered) {
    constexpr bool kOrder = Ordered::value;
    if (bond_directions) {
      return bare_by_valence ? &SmilesTextWriter::follow_into<kOrder, true, true>
                             : &SmilesTextWriter::follow_into<kOrder, true, false>;
    }
    return bare_by_valence ? &SmilesTextWriter::follow_into<kOrder, false, true>
                           : &SmilesTextWriter::follow_into<kOrder, false, false>;
  };
  if (order.atoms == nullptr && order.bonds == nullptr) {
    const auto follow = follow_for(std::false_type{});
    BV_TRY((this->*follow)(rows, valences, state, params, cursor, failure, end));
  } else {
    // The walk writes each of its atoms once, and a bond for each atom but
    // the first and for each ring closure; the slots not written are dropped
    // after it. An order not asked for is written to a spare list.
    const size_t slots = state.replay_atoms + state.replay_closures;
    if (order.atoms == nullptr || order.bonds == nullptr) spare_order_.resize(slots);
    std::vector<size_t>& atoms = order.atoms != nullptr ? *order.atoms : spare_order_;
    std::vector<size_t>& bonds = order.bonds != nullptr ? *order.bonds : spare_order_;
    const size_t atoms_size = order.atoms != nullptr ? atoms.size() : 0;
    const size_t bonds_size = order.bonds != nullptr ? bonds.size() : 0;
    if (order.atoms != nullptr) atoms.resize(atoms_size + state.replay_atoms);
    if (order.bonds != nullptr) bonds.resize(bonds_size + slots);
    end.atoms = atoms.data() + atoms_size;
    end.bonds = bonds.data() + bonds_size;
    const auto follow = follow_for(std::true_type{});
    auto walked = (this->*follow)(rows, valences, state, params, cursor, failure, end);
    size_t* const atoms_end = failure.error ? failure.atoms : end.atoms;
    size_t* const bonds_end = failure.error ? failure.bonds : end.bonds;
    if (order.atoms != nullptr) atoms.resize(static_cast<size_t>(atoms_end - atoms.data()));
    if (order.bonds != nullptr) bonds.resize(static_cast<size_t>(bonds_end - bonds.data()));
    if (!walked) return walked;
  }
  out.append(buffer_.data(), failure.error ? failure.text : static_cast<size_t>(end.text - buffer_.data()));
  if (failure.error) return std::unexpected(std::move(*failure.error));
  return {};
}

std::expected<std::string, SmilesError> write_smiles_atoms(
    const writer::WriterRows& rows, const valence::ValenceCache& valences,
    std::span<const TraversalStackItem> stack, std::span<const OutputStereoRecord> stereo,
    const SmilesWriteParams& params, std::optional<std::span<const std::string>> atom_texts,
    std::optional<std::span<const std::string>> bond_texts) {
  SmilesTextWriter w;
  std::string out;
  if (auto r = w.write(rows, valences, stack, stereo, params, atom_texts, bond_texts, out); !r) {
    return std::unexpected(std::move(r).error());
  }
  return out;
}

}  // namespace brevantis::smiles
