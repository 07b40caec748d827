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
  if (line.size() < first) return {};
  return line.substr(first - 1, std::min(last, line.size()) - first + 1);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

template <class T>
std::optional<T> number(std::string_view field) {
  field = trim(field);
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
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
    if (symbol.size() > 1) symbol.resize(1);
  }
  if (symbol.empty()) return std::nullopt;
  if (symbol == "*") return 0;
  for (size_t i = 1; i < symbol.size(); ++i) symbol[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(symbol[i])));
  return elements::vocabulary::atomic_number_from_symbol(symbol);
}

std::optional<int8_t> charge_of(std::string_view field) {
  if (trim(field).empty()) return 0;
  if (field.size() != 2 || field[0] < '1' || field[0] > '9' || (field[1] != '+' && field[1] != '-')) {
    return std::nullopt;
  }
  const int8_t magnitude = static_cast<int8_t>(field[0] - '0');
  return field[1] == '+' ? magnitude : static_cast<int8_t>(-magnitude);
}

model::properties::PropertyText text(std::string_view s) { return model::properties::PropertyText(s); }

}  // namespace

std::expected<PdbParts, BioPdbReadError> read_pdb_block(std::string_view input) {
  PdbParts parts;
  std::vector<model::Point3D> rows;
  std::map<int32_t, size_t> by_serial;
  // Per atom, how often each partner is listed in its CONECT records.
  std::vector<std::map<size_t, uint32_t>> listed;
  size_t cursor = 0;
  size_t line_number = 0;
  bool model_done = false;
  while (cursor < input.size()) {
    const size_t lf = input.find('\n', cursor);
    std::string_view line = input.substr(cursor, lf == std::string_view::npos ? std::string_view::npos : lf - cursor);
    cursor = lf == std::string_view::npos ? input.size() : lf + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view record = columns(line, 1, 6);
    if (record == "END" || trim(record) == "END") break;
    if (record == "ENDMDL") {
      model_done = true;
      continue;
    }
    if (record == "COMPND" && parts.atoms.empty()) {
      std::string_view name = columns(line, 11, line.size());
      while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
      parts.properties.name = text(name);
      continue;
    }
    if ((record == "ATOM  " || record == "HETATM") && !model_done) {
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
      const std::optional<double> occupancy = trim(occupancy_field).empty() ? 1.0 : number<double>(occupancy_field);
      const std::optional<double> temp = trim(temp_field).empty() ? 0.0 : number<double>(temp_field);
      if (!occupancy || !temp) return failure(line_number, "atom record", "invalid occupancy or temperature factor");
      const std::optional<uint8_t> element = element_of(line);
      if (!element) return failure(line_number, "atom record", "unknown element");
      const std::optional<int8_t> charge = charge_of(columns(line, 79, 80));
      if (!charge) return failure(line_number, "atom record", "invalid charge field");
      if (!by_serial.emplace(*serial, parts.atoms.size()).second) {
        return failure(line_number, "atom record", "repeated serial number " + std::to_string(*serial));
      }
      model::Atom atom = model::Atom::new_(AtomId(parts.atoms.size()), *element);
      atom.properties.formal_charge = *charge;
      model::AtomPdbResidueInfo info;
      info.atom_name = text(columns(line, 13, 16));
      info.serial_number = *serial;
      info.alt_loc = text(trim(columns(line, 17, 17)));
      info.residue_name = text(trim(columns(line, 18, 20)));
      info.residue_number = *residue;
      info.chain_id = text(trim(columns(line, 22, 22)));
      info.insertion_code = text(trim(columns(line, 27, 27)));
      info.occupancy = *occupancy;
      info.temp_factor = *temp;
      info.is_hetero_atom = record == "HETATM";
      atom.properties.pdb_residue_info = std::move(info);
      parts.atoms.push_back(std::move(atom));
      rows.push_back({*x, *y, *z});
      listed.emplace_back();
      continue;
    }
    if (record == "CONECT") {
      const std::optional<int32_t> serial = number<int32_t>(columns(line, 7, 11));
      if (!serial) return failure(line_number, "bond record", "invalid serial number");
      const auto from = by_serial.find(*serial);
      if (from == by_serial.end()) return failure(line_number, "bond record", "unknown atom " + std::to_string(*serial));
      for (size_t column = 12; column + 4 <= line.size(); column += 5) {
        const std::string_view field = columns(line, column, column + 4);
        if (trim(field).empty()) continue;
        const std::optional<int32_t> partner = number<int32_t>(field);
        if (!partner) return failure(line_number, "bond record", "invalid partner serial");
        const auto to = by_serial.find(*partner);
        if (to == by_serial.end()) return failure(line_number, "bond record", "unknown atom " + std::to_string(*partner));
        if (to->second == from->second) return failure(line_number, "bond record", "atom bonded to itself");
        ++listed[from->second][to->second];
      }
    }
  }
  for (size_t a = 0; a < listed.size(); ++a) {
    for (const auto& [b, count] : listed[a]) {
      // A bond listed under both atoms keeps the larger count of the two.
      const auto back = listed[b].find(a);
      if (back != listed[b].end() && b < a) continue;
      const uint32_t times = std::max(count, back == listed[b].end() ? 0u : back->second);
      const model::BondOrder order = times >= 4   ? model::BondOrder::Quadruple
                                     : times == 3 ? model::BondOrder::Triple
                                     : times == 2 ? model::BondOrder::Double
                                                  : model::BondOrder::Single;
      const size_t lo = std::min(a, b), hi = std::max(a, b);
      parts.bonds.push_back(model::Bond::new_(BondId(parts.bonds.size()), AtomId(lo), AtomId(hi), order));
    }
  }
  if (!parts.atoms.empty()) parts.coordinates.conformers_3d.push_back(model::Conformer3D{0, true, std::move(rows), {}});
  return parts;
}

}  // namespace brevantis::formats::pdb
