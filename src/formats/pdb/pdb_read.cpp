/*
 * Reads PDB text into atoms, one 3D conformer and bonds, stopping at the first malformed atom or
 * bond record with an error that carries its line number. BlockReader walks the lines once: atom
 * records fill the atom list and the serial lookup, and CONECT records, which must come after the
 * atoms they name, count how often each partner is listed. Bonds are made from those counts only
 * in finish(), once both directions of a pair are known.
 */
#include "formats/pdb/pdb_read.hpp"

#include <charconv>
#include <map>
#include <string>

#include "elements/element.hpp"
#include "support/try.hpp"

namespace brevantis::formats::pdb {
namespace {

std::unexpected<BioPdbReadError> failure(size_t line, std::string stage, std::string cause) {
  return std::unexpected<BioPdbReadError>(
      BioPdbReadError::AtLine{static_cast<uint32_t>(line), std::move(stage), std::move(cause)});
}

// Columns `first` to `last` (1-based, inclusive), cut at the line's end.
std::string_view columns(std::string_view line, size_t first, size_t last) {
  // A start past the line's end gives an empty field, where substr could throw. On a 20-byte line,
  // columns 18 to 22 give bytes 18 to 20.
  if (line.size() < first) return {};
  return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

// Only spaces are cut, so a tab stays in the field and makes number() fail.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

template <class T>
std::optional<T> number(std::string_view field) {
  field = trim(field);
  // from_chars accepts neither leading blanks nor a plus sign, so both are removed first.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The whole field must be used up: "12A" gives none rather than 12, and so does a value out of
  // range for T.
  if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// The element from columns 77-78, else from the atom name's letters.
std::optional<uint8_t> element_of(std::string_view line) {
  std::string symbol(trim(columns(line, 77, 78)));
  if (symbol.empty()) {
    for (char c : trim(columns(line, 13, 16))) {
      if (!std::isalpha(static_cast<unsigned char>(c))) break;
      symbol += c;
    }
    // The fallback keeps one letter, so the name " CA " with a blank element column reads as "C".
    if (symbol.size() > 1) symbol.resize(1);
  }
  if (symbol.empty()) return std::nullopt;
  if (symbol == "*") return 0;
  // Letters after the first are lowered before the lookup, so "CL" is looked up as "Cl".
  for (size_t i = 1; i < symbol.size(); ++i)
    symbol[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(symbol[i])));
  return elements::vocabulary::atomic_number_from_symbol(symbol);
}

std::optional<int8_t> charge_of(std::string_view field) {
  if (trim(field).empty()) return 0;
  // The form is one digit from 1 to 9 and then the sign: "2-" gives -2, while "+2" and "0+" give
  // none. A blank field, or one past the line's end, has already read as 0.
  if (field.size() != 2 || field[0] < '1' || field[0] > '9' || (field[1] != '+' && field[1] != '-')) {
    return std::nullopt;
  }
  const int8_t magnitude = static_cast<int8_t>(field[0] - '0');
  return field[1] == '+' ? magnitude : static_cast<int8_t>(-magnitude);
}

model::properties::PropertyText text(std::string_view s) { return model::properties::PropertyText(s); }

struct AtomFields {
  int32_t serial = 0;
  int32_t residue = 0;
  model::Point3D position{};
  double occupancy = 1.0;
  double temp = 0.0;
  uint8_t element = 0;
  int8_t charge = 0;
};

// The numbers, element and charge of an ATOM or HETATM line; blank
// occupancy and temperature factor read as 1 and 0.
std::expected<AtomFields, BioPdbReadError> atom_fields(std::string_view line, size_t line_number) {
  // 54 is the last column of z. The fields after it may be missing, since columns() then returns
  // an empty text that reads as blank.
  if (line.size() < 54) return failure(line_number, "atom record", "line ends before the coordinates");
  const std::optional<int32_t> serial = number<int32_t>(columns(line, 7, 11));
  const std::optional<int32_t> residue = number<int32_t>(columns(line, 23, 26));
  const std::optional<double> x = number<double>(columns(line, 31, 38));
  const std::optional<double> y = number<double>(columns(line, 39, 46));
  const std::optional<double> z = number<double>(columns(line, 47, 54));
  if (!serial) return failure(line_number, "atom record", "invalid serial number");
  if (!residue) return failure(line_number, "atom record", "invalid residue number");
  if (!x || !y || !z) return failure(line_number, "atom record", "invalid coordinates");
  const std::string_view occupancy_field = columns(line, 55, 60);
  const std::string_view temp_field = columns(line, 61, 66);
  // A blank field takes the default, but a malformed one stays none and fails the line below.
  const std::optional<double> occupancy =
      trim(occupancy_field).empty() ? 1.0 : number<double>(occupancy_field);
  const std::optional<double> temp = trim(temp_field).empty() ? 0.0 : number<double>(temp_field);
  if (!occupancy || !temp)
    return failure(line_number, "atom record", "invalid occupancy or temperature factor");
  const std::optional<uint8_t> element = element_of(line);
  if (!element) return failure(line_number, "atom record", "unknown element");
  const std::optional<int8_t> charge = charge_of(columns(line, 79, 80));
  if (!charge) return failure(line_number, "atom record", "invalid charge field");
  // The values are matched by position, so their order must follow the declaration of AtomFields.
  return AtomFields{*serial, *residue, {*x, *y, *z}, *occupancy, *temp, *element, *charge};
}

model::AtomPdbResidueInfo residue_info(std::string_view line, const AtomFields& f, bool hetero) {
  model::AtomPdbResidueInfo info;
  // The name keeps its padding, unlike the texts below, because the padding tells " CA " from "CA
  // ".
  info.atom_name = text(columns(line, 13, 16));
  info.serial_number = f.serial;
  info.alt_loc = text(trim(columns(line, 17, 17)));
  info.residue_name = text(trim(columns(line, 18, 20)));
  info.residue_number = f.residue;
  info.chain_id = text(trim(columns(line, 22, 22)));
  info.insertion_code = text(trim(columns(line, 27, 27)));
  info.occupancy = f.occupancy;
  info.temp_factor = f.temp;
  info.is_hetero_atom = hetero;
  return info;
}

// Four or more listings give a quadruple bond; a count has no upper limit.
model::BondOrder order_of_listing(uint32_t times) {
  return times >= 4   ? model::BondOrder::Quadruple
         : times == 3 ? model::BondOrder::Triple
         : times == 2 ? model::BondOrder::Double
                      : model::BondOrder::Single;
}

// `rows_` and `listed_` run parallel to the atom list, so an atom's index addresses all three.
// Call read() once and then finish(), which moves the contents out.
class BlockReader {
 public:
  // Everything up to END, with the atoms of the first model only.
  std::expected<void, BioPdbReadError> read(std::string_view input) {
    size_t cursor = 0;
    size_t line_number = 0;
    bool model_done = false;
    while (cursor < input.size()) {
      const size_t lf = input.find('\n', cursor);
      std::string_view line =
          input.substr(cursor, lf == std::string_view::npos ? std::string_view::npos : lf - cursor);
      cursor = lf == std::string_view::npos ? input.size() : lf + 1;
      ++line_number;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      const std::string_view record = columns(line, 1, 6);
      // The record is trimmed because "END" may be padded to six columns; "ENDMDL" does not match
      // and is handled below.
      if (record == "END" || trim(record) == "END") break;
      if (record == "ENDMDL") {
        // The loop goes on after the first model so that CONECT records behind the models are
        // still read.
        model_done = true;
      } else if (record == "COMPND" && parts_.atoms.empty()) {
        // Each COMPND line before the first atom replaces the name, so the last of them stays.
        compound(line);
      } else if ((record == "ATOM  " || record == "HETATM") && !model_done) {
        BV_TRY(atom(line, line_number, record == "HETATM"));
      } else if (record == "CONECT") {
        BV_TRY(conect(line, line_number));
      }
    }
    return {};
  }

  // The bonds the CONECT records listed, then the parts.
  PdbParts finish() && {
    // Bonds must be added before `parts_` is moved out. Input without atoms gives no conformer.
    add_listed_bonds();
    if (!parts_.atoms.empty()) {
      parts_.coordinates.conformers_3d.push_back(model::Conformer3D{0, true, std::move(rows_), {}});
    }
    return std::move(parts_);
  }

 private:
  void compound(std::string_view line) {
    std::string_view name = columns(line, 11, line.size());
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    parts_.properties.name = text(name);
  }

  std::expected<void, BioPdbReadError> atom(std::string_view line, size_t line_number, bool hetero) {
    const AtomFields f = BV_TRY(atom_fields(line, line_number));
    // The serial is entered before the atom is appended, so the current size is the index the atom
    // will get. Atoms of later models do not come here, so they may reuse serials.
    if (!by_serial_.emplace(f.serial, parts_.atoms.size()).second) {
      return failure(line_number, "atom record", "repeated serial number " + std::to_string(f.serial));
    }
    model::Atom atom = model::Atom::new_(AtomId(parts_.atoms.size()), f.element);
    atom.properties.formal_charge = f.charge;
    atom.properties.pdb_residue_info = residue_info(line, f, hetero);
    parts_.atoms.push_back(std::move(atom));
    rows_.push_back(f.position);
    // Each atom needs its own entry, even if empty, as conect() and add_listed_bonds() index this
    // vector by atom.
    listed_.emplace_back();
    return {};
  }

  std::expected<void, BioPdbReadError> conect(std::string_view line, size_t line_number) {
    const std::optional<int32_t> serial = number<int32_t>(columns(line, 7, 11));
    if (!serial) return failure(line_number, "bond record", "invalid serial number");
    const auto from = by_serial_.find(*serial);
    if (from == by_serial_.end())
      return failure(line_number, "bond record", "unknown atom " + std::to_string(*serial));
    // Partners stand in five-column fields from column 12: a 21-column line holds two, at 12-16
    // and 17-21. A blank field is passed over, and a tail shorter than five columns is not read.
    for (size_t column = 12; column + 4 <= line.size(); column += 5) {
      const std::string_view field = columns(line, column, column + 4);
      if (trim(field).empty()) continue;
      const std::optional<int32_t> partner = number<int32_t>(field);
      if (!partner) return failure(line_number, "bond record", "invalid partner serial");
      const auto to = by_serial_.find(*partner);
      if (to == by_serial_.end())
        return failure(line_number, "bond record", "unknown atom " + std::to_string(*partner));
      if (to->second == from->second) return failure(line_number, "bond record", "atom bonded to itself");
      // A new partner starts at zero, so naming it twice, in one record or in several, gives a
      // count of 2.
      ++listed_[from->second][to->second];
    }
    return {};
  }

  // A bond's order is how often it is listed; a bond listed under both
  // atoms keeps the larger count of the two.
  void add_listed_bonds() {
    for (size_t a = 0; a < listed_.size(); ++a) {
      for (const auto& [b, count] : listed_[a]) {
        const auto back = listed_[b].find(a);
        // A pair listed under both atoms is written from the lower index alone. If atom 0 lists
        // atom 1 twice and atom 1 lists atom 0 once, a = 0 writes one double bond and a = 1 skips
        // it. A pair listed only under the higher atom is not skipped.
        if (back != listed_[b].end() && b < a) continue;
        const uint32_t times = std::max(count, back == listed_[b].end() ? 0u : back->second);
        // The lower index becomes the begin atom, whichever atom listed the bond.
        const size_t lo = std::min(a, b), hi = std::max(a, b);
        parts_.bonds.push_back(
            model::Bond::new_(BondId(parts_.bonds.size()), AtomId(lo), AtomId(hi), order_of_listing(times)));
      }
    }
  }

  PdbParts parts_;
  std::vector<model::Point3D> rows_;
  std::map<int32_t, size_t> by_serial_;
  // Per atom, how often each partner is listed in its CONECT records.
  std::vector<std::map<size_t, uint32_t>> listed_;
};

}  // namespace

// Each call has its own reader, so a failed read drops the atoms gathered so far and returns only
// the error.
std::expected<PdbParts, BioPdbReadError> read_pdb_block(std::string_view input) {
  BlockReader reader;
  BV_TRY(reader.read(input));
  return std::move(reader).finish();
}

}  // namespace brevantis::formats::pdb
