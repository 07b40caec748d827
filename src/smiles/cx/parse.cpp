/*
 * Turns the text between two bars into a list of typed records, stopping at the first failure.
 * parse_cx_extensions drives a single CxReader over the text: at each field start read_field asks
 * classify_cx_field for the kind and hands control to the matching reader. The readers share the
 * reader's position and its result, so each must leave the position on the first byte it does not
 * own. Link nodes, substance groups and variable attachments are read by CxReader's own methods.
 * finish_cx_parse then reduces the result to records or an error.
 */
#include "smiles/cx/parse.hpp"

#include <cmath>

#include "smiles/cx/parse_state.hpp"
#include "strings/hex_float.hpp"

namespace brevantis::smiles::cx {

using detail::CxReader;
using detail::is_digit;

// Decides from a short prefix only and consumes nothing, so a kind returned here does not mean
// that the field is well formed. The readers check the rest of the prefix themselves: "Zx" is
// classified as zero bonds and then fails in read_zero_bonds for lack of a colon.
CxFieldKind classify_cx_field(std::string_view text, size_t position) {
  const size_t remaining = text.size() - position;
  const std::string_view rest = text.substr(position);
  const char b = text[position];
  const char next = remaining > 1 ? text[position + 1] : '\0';
  switch (b) {
    case '(':
      return CxFieldKind::Coordinates;
    case '$':
      return CxFieldKind::AtomLabels;
    case 'a':
      // More than nine bytes must remain, so "atomProp:" at the very end of the text falls through
      // to the stereo kind.
      if (remaining > 9 && rest.starts_with("atomProp:")) return CxFieldKind::AtomProperties;
      return CxFieldKind::EnhancedStereo;
    case 'o':
      return CxFieldKind::EnhancedStereo;
    case '&':
      // "&#" begins an escaped character, not a stereo group, so it must not reach
      // read_enhanced_stereo.
      return remaining > 1 && next != '#' ? CxFieldKind::EnhancedStereo : CxFieldKind::Unrecognised;
    case 'C':
    case 'H':
      return CxFieldKind::CoordinateBonds;
    case 'Z':
      return CxFieldKind::ZeroBonds;
    case '^':
      return CxFieldKind::Radicals;
    case 'r':
      return next == 'b' ? CxFieldKind::RingBondCounts : CxFieldKind::Unrecognised;
    case 'L':
      return next == 'N' ? CxFieldKind::LinkNodes : CxFieldKind::Unrecognised;
    case 'S':
      // The three-byte prefixes have to be tested before the bare "Sg", which would match data and
      // hierarchy groups as well.
      if (remaining > 2 && rest.starts_with("SgD")) return CxFieldKind::DataSGroup;
      if (remaining > 2 && rest.starts_with("SgH")) return CxFieldKind::SGroupHierarchy;
      return next == 'g' ? CxFieldKind::PolymerSGroup : CxFieldKind::Unrecognised;
    case 'u':
      return CxFieldKind::Unsaturation;
    case 's':
      return CxFieldKind::SubstitutionCounts;
    case 'm':
      return CxFieldKind::VariableAttachments;
    case 'w':
      return CxFieldKind::Wedges;
    case 'c':
      // "ctu" also starts with "c", so the longer prefix is tested first.
      return rest.starts_with("ctu") ? CxFieldKind::DoubleBondUnknown : CxFieldKind::DoubleBondCis;
    case 't':
      return CxFieldKind::DoubleBondTrans;
    default:
      return CxFieldKind::Unrecognised;
  }
}

namespace {

double read_number(std::string_view s) {
  return strings::hex_float::parse_hex_float(s.data(), s.size()).value;
}

// Splits at the first `,`; the part after it is empty when there is none.
std::pair<std::string_view, std::optional<std::string_view>> split_comma(std::string_view s) {
  const size_t comma = s.find(',');
  if (comma == std::string_view::npos) return {s, std::nullopt};
  return {s.substr(0, comma), s.substr(comma + 1)};
}

// Reads "(x,y,z;x,y,z)" into one row per entry. The ordinal is the number of coordinate records
// already read, so the first block gets 0 and the second 1. Failures for a missing ")" point at
// the opening parenthesis, not at the end of the text.
bool read_coordinates(CxReader& r) {
  const size_t open_at = r.pos;
  uint64_t ordinal = 0;
  for (const auto& rec : r.out.records) ordinal += std::holds_alternative<Coordinates>(rec) ? 1 : 0;
  r.open(Coordinates{{}, ordinal, false});
  ++r.pos;
  r.checkpoint(CxPhase::Opened);
  if (r.at_end()) return r.fail(open_at, "unterminated CX coordinate record");
  bool any_z_text = false, any_z_large = false;
  if (!r.at(')')) {
    for (uint64_t entry = 0;; ++entry) {
      std::string text;
      if (!r.read_text(text, ";)")) return false;
      CxCoordinateRow row;
      // An empty entry, or one outside the window, still adds a row with its default values, so
      // that the row index stays equal to the entry number.
      if (!text.empty() && r.in_window(entry)) {
        row.present = true;
        auto [x, after_x] = split_comma(text);
        row.x = read_number(x);
        if (after_x) {
          auto [y, after_y] = split_comma(*after_x);
          row.y = read_number(y);
          if (after_y) {
            const std::string_view z = split_comma(*after_y).first;
            if (!z.empty()) {
              any_z_text = true;
              row.z = read_number(z);
            }
          }
        }
        if (std::fabs(row.z) > 0.001) any_z_large = true;
      }
      std::get<Coordinates>(r.out.records.back()).rows.push_back(row);
      r.item_done(entry);
      // The separator is skipped before the test for ")", so a trailing ";" adds no row: "(0,0;)"
      // gives one row, while "(;0,0)" gives two.
      if (r.at(';')) ++r.pos;
      if (r.at_end()) return r.fail(open_at, "unterminated CX coordinate record");
      if (r.at(')')) break;
    }
  }
  // Three dimensions need a z text and a z above 0.001 in magnitude. "(0,0,;1.5,0,0.5)" is 3D
  // because of its second row, whereas "(0,0,0.0005)" stays flat. This is known only after the
  // last row, hence the record is opened with false.
  std::get<Coordinates>(r.out.records.back()).is_3d = any_z_text && any_z_large;
  ++r.pos;
  r.closed();
  return true;
}

// Labels and values have the same entry syntax and differ only in prefix and record type. The
// pointer refers into the record just opened, and no other record is opened before the return.
bool read_atom_texts(CxReader& r) {
  const bool values = r.starts_with("$_AV:");
  std::vector<std::optional<std::string>>* entries;
  if (values) {
    r.pos += 5;
    entries = &r.open(AtomValues{}).entries;
  } else {
    ++r.pos;
    entries = &r.open(AtomLabels{}).entries;
  }
  for (uint64_t entry = 0;; ++entry) {
    if (r.at_end()) return r.fail(r.pos, "unterminated CX atom record");
    std::string text;
    if (!r.read_text(text, ";$")) return false;
    if (r.at_end()) return r.fail(r.pos, "unterminated CX atom record");
    // Empty entries hold the place of their atom but get no item checkpoint: "$A;;B$" stores A,
    // nothing, B and reports items 0 and 2. "$$" stores a single empty entry.
    if (text.empty()) {
      entries->push_back(std::nullopt);
    } else {
      entries->push_back(std::move(text));
      r.item_done(entry);
    }
    if (r.at(';')) {
      ++r.pos;
      continue;
    }
    ++r.pos;  // the closing "$"
    r.closed();
    return true;
  }
}

// Items have the form "atom.name.value" and are joined by ":", so "atomProp:0.p.v:1.q.w" yields
// two. A comma ends the field and is consumed.
bool read_atom_properties(CxReader& r) {
  r.pos += 9;
  if (r.at_end()) return r.fail(r.pos, "empty CX atomProp record");
  auto& rec = r.open(AtomProperties{});
  while (true) {
    if (r.at_end()) return r.fail(r.pos, "unterminated CX atomProp record");
    if (r.at(',')) {
      ++r.pos;
      break;
    }
    // The closing bar is left in place, because parse_cx_extensions has to see it to mark the
    // block complete.
    if (r.at('|')) break;
    if (!r.at_digit()) {
      ++r.pos;
      continue;
    }
    uint32_t atom = 0;
    if (!r.read_uint(atom) || !r.require('.')) return false;
    AtomPropertyItem item;
    item.atom = atom;
    if (!r.read_text(item.name, ".") || !r.require('.') || !r.read_text(item.value, ":|,")) return false;
    // Items with an empty name or value are dropped, and the checkpoint index counts only those
    // kept.
    if (!item.name.empty() && !item.value.empty()) {
      rec.items.push_back(std::move(item));
      r.item_done(rec.items.size() - 1);
    }
    if (!r.at_end() && !r.at(',') && !r.at('|')) ++r.pos;
  }
  r.closed();
  return true;
}

// Kind 0 stands for "C" and 1 for "H". The pairs are "N.N", and a comma after the last pair is
// consumed even when it separates this field from the next.
bool read_coordinate_bonds(CxReader& r) {
  const uint8_t kind = r.at('C') ? 0 : 1;
  if (!r.at('C') && !r.at('H')) return r.fail(r.pos, "invalid CX coordinate bond");
  ++r.pos;
  if (!r.require(':')) return false;
  auto& rec = r.open(CoordinateBonds{{}, kind});
  while (r.at_digit()) {
    auto pair = scan::read_cx_index_pair(r.text, r.pos);
    if (!pair) return r.fail(std::move(pair).error());
    rec.pairs.push_back({pair->first, pair->second});
    r.item_done(rec.pairs.size() - 1);
    if (r.at(',')) ++r.pos;
  }
  r.closed();
  return true;
}

// Integers while the byte is a digit, each with its checkpoint and one
// optional ","; `max` bounds the reading (the end of a wedge field).
bool read_index_list(CxReader& r, std::vector<uint64_t>& list, size_t bound) {
  while (r.pos < bound && r.at_digit()) {
    uint32_t v = 0;
    if (!r.read_uint(v)) return false;
    list.push_back(v);
    r.item_done(list.size() - 1);
    // The comma may equally be the separator before the next field; in "Z:1,2,w:0.1" the loop
    // takes it and stops at "w".
    if (r.at(',')) ++r.pos;
  }
  return true;
}

bool read_zero_bonds(CxReader& r) {
  if (!r.require('Z') || !r.require(':')) return false;
  auto& rec = r.open(ZeroBonds{});
  if (!read_index_list(r, rec.bonds, r.text.size())) return false;
  r.closed();
  return true;
}

// Adjacent markers are gathered in one record: "^1:0,2,^2:3" gives atoms 0 and 2 one electron and
// atom 3 two. Markers 2 to 4 all store 2, and 5 to 7 all store 3, so the exact marker cannot be
// recovered from the record.
bool read_radicals(CxReader& r) {
  auto& rec = r.open(Radicals{});
  while (r.at('^')) {
    ++r.pos;
    uint8_t electrons = 0;
    switch (r.peek()) {
      case '1':
        electrons = 1;
        break;
      case '2':
      case '3':
      case '4':
        electrons = 2;
        break;
      case '5':
      case '6':
      case '7':
        electrons = 3;
        break;
      default:
        return r.fail(r.pos, "invalid CX radical marker");
    }
    ++r.pos;
    if (!r.require(':')) return false;
    uint32_t atom = 0;
    if (!r.read_uint(atom)) return false;
    rec.items.push_back({atom, electrons});
    r.item_done(rec.items.size() - 1);
    while (r.at(',')) {
      ++r.pos;
      // After a comma, a byte that is no digit starts either another "^" group, which the outer
      // loop takes up, or a different field, which ends this one.
      if (!r.at_end() && !r.at_digit()) break;
      if (!r.read_uint(atom)) return false;
      rec.items.push_back({atom, electrons});
      r.item_done(rec.items.size() - 1);
    }
    if (r.at_end()) return r.fail(r.pos, "unterminated CX radical record");
  }
  r.closed();
  return true;
}

// Kind is 0 for "a", 1 for "o" and 2 for "&". The group number is optional and stays 0 when left
// out: "&1:3,5" is kind 2, number 1, with atoms 3 and 5.
bool read_enhanced_stereo(CxReader& r) {
  uint8_t kind = 0;
  uint32_t number = 0;
  if (r.at('a')) {
    ++r.pos;
  } else if (r.at('o') || r.at('&')) {
    kind = r.at('o') ? 1 : 2;
    ++r.pos;
    if (r.at_digit() && !r.read_uint(number)) return false;
  } else {
    return r.fail(r.pos, "invalid CX stereo group");
  }
  if (!r.require(':')) return false;
  auto& rec = r.open(EnhancedStereo{{}, number, kind});
  r.checkpoint(CxPhase::Opened);
  while (r.at_digit()) {
    uint32_t atom = 0;
    if (!r.read_uint(atom)) return false;
    // Duplicates are rejected only for atoms inside the window; outside it a repeated index is
    // stored again. The failure leaves both a diagnostic for finish_cx_parse to print and the
    // atom's index in the result.
    if (r.in_window(atom)) {
      for (uint64_t seen : rec.atoms) {
        if (seen == atom) {
          r.out.diagnostic =
              "Atom " + std::to_string(atom) + " appears more than once in stereo group specification!";
          r.out.duplicate_stereo_atom = atom;
          return r.fail(r.pos, "failure parsing CXSMILES extensions");
        }
      }
    }
    rec.atoms.push_back(atom);
    r.item_done(rec.atoms.size() - 1);
    if (r.at(',')) ++r.pos;
  }
  r.closed();
  return true;
}

bool read_unsaturation(CxReader& r) {
  if (r.pos + 1 == r.text.size()) return r.fail(r.pos, "unterminated CX index list");
  if (!r.require('u') || !r.require(':')) return false;
  auto& rec = r.open(Unsaturation{});
  r.checkpoint(CxPhase::Opened);
  if (!read_index_list(r, rec.atoms, r.text.size())) return false;
  r.closed();
  return true;
}

// Ring-bond ("rb:") and substitution ("s:") counts share their item form.
bool read_counts(CxReader& r, bool ring_bonds) {
  const std::string_view prefix = ring_bonds ? "rb:" : "s:";
  if (!r.starts_with(prefix))
    return r.fail(r.pos, ring_bonds ? "invalid CX ring-bond record" : "invalid CX substitution record");
  r.pos += prefix.size();
  // Item kind 0 is a plain count, 1 marks a ring-bond count of 4 and 2 marks "*", whose count
  // stays 0. "rb:0:*,3:2" gives atom 0 kind 2 and atom 3 kind 0 with count 2.
  std::vector<CountItem>* items;
  if (ring_bonds) {
    items = &r.open(RingBondCounts{}).items;
  } else {
    items = &r.open(SubstitutionCounts{}).items;
  }
  r.checkpoint(CxPhase::Opened);
  while (r.at_digit()) {
    uint32_t atom = 0;
    if (!r.read_uint(atom)) return false;
    // Two bytes are the least that can follow, the colon and one byte of the count.
    if (r.text.size() - r.pos < 2) {
      return r.fail(r.pos, ring_bonds ? "expected ':' before CX ring-bond count"
                                      : "expected ':' before CX substitution count");
    }
    if (!r.require(':')) return false;
    CountItem item{0, 0, atom};
    if (r.at('*')) {
      ++r.pos;
      item.kind = 2;
    } else {
      uint32_t n = 0;
      if (!r.read_uint(n)) return false;
      // Ring-bond counts are limited to 0, 2, 3 and 4, while substitution counts take whatever
      // number was read.
      if (ring_bonds) {
        if (n == 4) {
          item.kind = 1;
        } else if (n != 0 && n != 2 && n != 3) {
          r.out.diagnostic = "unrecognized rb value: " + std::to_string(n);
          return r.fail(r.pos, "unrecognized CX ring-bond count");
        }
      }
      item.count = n;
    }
    items->push_back(item);
    r.item_done(items->size() - 1);
    if (r.at(',')) ++r.pos;
  }
  r.closed();
  return true;
}

// The letter after "w" sets both codes for the whole field: "wU" gives configuration 1 and
// direction 1, "wD" 3 and 2, and a plain "w" 2 and 0. The next bar bounds the field, so text
// behind the block is not taken for wedges.
bool read_wedges(CxReader& r) {
  const size_t bar = r.text.find('|', r.pos);
  const size_t bound = bar == std::string_view::npos ? r.text.size() : bar;
  ++r.pos;  // "w"
  if (r.pos >= bound) return r.fail(r.pos, "invalid CX wedge record");
  uint8_t cfg = 2, direction = 0;
  if (r.at('D') || r.at('U')) {
    const bool up = r.at('U');
    cfg = up ? 1 : 3;
    direction = up ? 1 : 2;
    ++r.pos;
    if (r.pos >= bound || !r.at(':')) return r.fail(r.pos, "invalid CX wedge record");
  } else if (!r.at(':')) {
    return r.fail(r.pos, "invalid CX wedge marker");
  }
  ++r.pos;
  if (r.pos >= bound) return r.fail(r.pos, "invalid CX wedge record");
  auto& rec = r.open(Wedges{});
  r.checkpoint(CxPhase::Opened);
  while (r.pos < bound && r.at_digit()) {
    auto pair = scan::read_cx_index_pair(r.text, r.pos);
    if (!pair) return r.fail(std::move(pair).error());
    rec.items.push_back({pair->first, pair->second, cfg, direction});
    r.item_done(rec.items.size() - 1);
    if (r.at(',')) ++r.pos;
  }
  r.closed();
  return true;
}

bool read_double_bond_stereo(CxReader& r, uint8_t kind) {
  const size_t bar = r.text.find('|', r.pos);
  const size_t bound = bar == std::string_view::npos ? r.text.size() : bar;
  // Cutting at the bar keeps a colon after the block from being found. The cut starts at offset 0,
  // so the result is still a position in the whole text. The letters before the colon are skipped,
  // which lets "c:", "t:" and "ctu:" share this reader.
  const size_t colon = r.text.substr(0, bound).find(':', r.pos);
  if (colon == std::string_view::npos) return r.fail(r.pos, "invalid CX double-bond stereo record");
  r.pos = colon + 1;
  auto& rec = r.open(DoubleBondStereo{{}, kind});
  r.checkpoint(CxPhase::Opened);
  if (!read_index_list(r, rec.bonds, bound)) return false;
  r.closed();
  return true;
}

// The first byte is taken without a test, which guarantees progress in the main loop. The run ends
// at the first byte that could start a known field, so "x1,Z:0" leaves "x1," as raw text followed
// by zero bonds. Separators that no reader consumed, such as the comma after ")", end up in such
// records too.
void read_unrecognised(CxReader& r) {
  const size_t start = r.pos;
  ++r.pos;
  while (!r.at_end() && !r.at('|') && classify_cx_field(r.text, r.pos) == CxFieldKind::Unrecognised) ++r.pos;
  r.out.records.emplace_back(Unparsed{std::string(r.text.substr(start, r.pos - start))});
}

// False stops the whole parse. The literal arguments select the variant: true for ring bonds, and
// 0, 1 or 2 as the stored double-bond kind.
bool read_field(CxReader& r) {
  switch (classify_cx_field(r.text, r.pos)) {
    case CxFieldKind::Coordinates:
      return read_coordinates(r);
    case CxFieldKind::AtomLabels:
      return read_atom_texts(r);
    case CxFieldKind::AtomProperties:
      return read_atom_properties(r);
    case CxFieldKind::EnhancedStereo:
      return read_enhanced_stereo(r);
    case CxFieldKind::CoordinateBonds:
      return read_coordinate_bonds(r);
    case CxFieldKind::ZeroBonds:
      return read_zero_bonds(r);
    case CxFieldKind::Radicals:
      return read_radicals(r);
    case CxFieldKind::RingBondCounts:
      return read_counts(r, true);
    case CxFieldKind::SubstitutionCounts:
      return read_counts(r, false);
    case CxFieldKind::LinkNodes:
      return r.read_link_nodes();
    case CxFieldKind::DataSGroup:
      return r.read_data_sgroup();
    case CxFieldKind::SGroupHierarchy:
      return r.read_sgroup_hierarchy();
    case CxFieldKind::PolymerSGroup:
      return r.read_polymer_sgroup();
    case CxFieldKind::Unsaturation:
      return read_unsaturation(r);
    case CxFieldKind::VariableAttachments:
      return r.read_variable_attachments();
    case CxFieldKind::Wedges:
      return read_wedges(r);
    case CxFieldKind::DoubleBondUnknown:
      return read_double_bond_stereo(r, 0);
    case CxFieldKind::DoubleBondCis:
      return read_double_bond_stereo(r, 1);
    case CxFieldKind::DoubleBondTrans:
      return read_double_bond_stereo(r, 2);
    case CxFieldKind::Unrecognised:
      read_unrecognised(r);
      return true;
  }
  return true;
}

}  // namespace

// The loop ends because a field reader either moves the position forward or fails. Only the
// closing bar sets complete, and consumed then counts that bar, so "||" gives 2 and no records.
// After a failure consumed is the position where reading stopped.
CxExtensions parse_cx_extensions(std::string_view text, std::optional<CxAtomWindow> window) {
  CxReader r{text, window, 0, {}};
  if (text.empty() || text.front() != '|') {
    r.out.error = CxParseError{0, "CXSMILES extension does not start with |"};
    return std::move(r.out);
  }
  r.pos = 1;
  while (true) {
    if (r.at_end()) {
      r.fail(r.pos, "failure parsing CXSMILES extensions");
      break;
    }
    if (r.at('|')) {
      r.out.consumed = r.pos + 1;
      r.out.complete = true;
      return std::move(r.out);
    }
    if (!read_field(r)) break;
  }
  r.out.consumed = r.pos;
  return std::move(r.out);
}

// The diagnostic is printed before success is tested, so it appears whatever the outcome.
std::expected<CxParsed, CxParseError> finish_cx_parse(CxExtensions extensions) {
  if (extensions.diagnostic) write_stderr_line(*extensions.diagnostic);
  if (!extensions.complete) {
    if (extensions.error) return std::unexpected(std::move(*extensions.error));
    // Covers an incomplete result that carries no error of its own, using the consumed length as
    // the offset.
    return std::unexpected(CxParseError{extensions.consumed, "failure parsing CXSMILES extensions"});
  }
  return CxParsed{std::move(extensions.records), extensions.consumed};
}

}  // namespace brevantis::smiles::cx
