/*
 * Builds the PDB text of one molecule in a single string. molecule_to_pdb_block kekulizes the
 * topology, has choose_conformers pick the coordinate sets, and runs write_atom_block once per
 * set, or once with zero coordinates when none is stored. One Counters object goes through all
 * those calls, so its totals cover the whole text and feed the TER serial and the MASTER line. The
 * first failure ends the write, so a caller gets the complete text or an error, not a part.
 */
#include "formats/pdb/pdb_write.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <variant>
#include <vector>

#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "formats/pdb/atom_record.hpp"
#include "formats/pdb/pdb_columns.hpp"
#include "kekulize/kekulize.hpp"
#include "model/bond_order_values.hpp"
#include "model/properties/property_string.hpp"

namespace brevantis::formats::pdb {
namespace {

using Conformer = std::variant<std::monostate, const model::Conformer2D*, const model::Conformer3D*>;

// Totals over the whole text; no count restarts at a MODEL line. Two models of 10 atoms leave
// coordinates at 20, and conect counts the lines of both.
struct Counters {
  size_t coordinates = 0;
  size_t ter = 0;
  size_t conect = 0;
};

// The symbol right-aligned in two columns, its second letter in upper case.
std::string element_field(uint8_t atomic_number) {
  // A number without a symbol is written as " *". The cast to unsigned char is needed because
  // std::toupper is undefined for negative values.
  std::string symbol(elements::vocabulary::element_symbol(atomic_number).value_or("*"));
  if (symbol.size() > 1) symbol[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[1])));
  return fmt::format("{:>2}", symbol);
}

// The digit comes before the sign: 2 gives "2+", -1 gives "1-". The two columns leave room for one
// digit, so a charge of 10 or more either way is left blank, like zero.
std::string charge_field(int8_t charge) {
  if (charge == 0 || charge >= 10 || charge <= -10) return "  ";
  return fmt::format("{}{}", charge > 0 ? charge : -charge, charge > 0 ? '+' : '-');
}

// PDB columns are counted in bytes and its reader takes ASCII text only: a
// field of other characters would be read back as other text, or refused.
std::expected<std::string_view, PdbWriteError> ascii_field(std::string_view field,
                                                           const model::properties::PropertyText& text) {
  const std::string_view view = text.view();
  // `field` serves only to name the column in the error; the text itself is neither cut nor padded
  // here.
  if (std::any_of(view.begin(), view.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::unexpected(PdbWriteError::NonAscii{std::string(field), std::string(view)});
  }
  return view;
}

// Fills a one-column field. Longer text loses its tail without an error: chain "AB" is written as
// 'A'.
char first_or_space(std::string_view text) { return text.empty() ? ' ' : text.front(); }

// Keeps the first `width` bytes, then pads on the left: with width 3, "ALANINE" gives "ALA" and
// "U" gives "  U". Cutting by bytes is right only because callers pass text that ascii_field has
// let through.
std::string right_cut(std::string_view text, size_t width) {
  return fmt::format("{:>{}}", text.substr(0, width), width);
}

// A name of four bytes fills its columns as it stands, as read from PDB
// text; a shorter one (as read from mmCIF, which keeps no column padding)
// is placed by the element rule of PDB columns, so that reading the text
// back gives the name a PDB reading of the same structure gives.
std::string atom_name_field(const model::Atom& atom, std::string_view name) {
  // A name longer than four bytes loses its end: "HG111" becomes "HG11".
  if (name.size() >= 4) return right_cut(name, 4);
  const auto& isotope = atom.properties.rare().isotope;
  const std::optional<uint16_t> mass = isotope ? std::optional<uint16_t>(*isotope) : std::nullopt;
  return pdb_atom_name_columns(name, atom.element, mass);
}

// How often a bond's CONECT pair is written: once per shared pair for the
// orders up to quadruple, once for any other.
uint32_t multiplicity(model::BondOrder order) {
  // A whole order of 3 gives 3; a whole order of 5, or an order with no whole value, gives 1.
  const std::optional<int32_t> whole = model::whole_bond_order(order);
  return whole && *whole <= 4 ? static_cast<uint32_t>(*whole) : 1;
}

// A number wider than its fixed columns would shift every later column, and a
// reader would take the shifted text for other values: it is refused.
std::expected<std::string, PdbWriteError> fitted(std::string_view field, std::string text, size_t width) {
  // Checks the length only and adds no padding. At width 8, "9999.999" passes and "-1234.567",
  // nine characters, is refused.
  if (text.size() > width)
    return std::unexpected(PdbWriteError::FieldTooWide{std::string(field), std::move(text)});
  return text;
}

// Appends one model's atom lines, TER and CONECT lines to `out`. Coordinates are read by atom
// index, so the conformer needs a row for every atom of the topology. After an error `out` may
// hold part of a model, and the caller must drop it.
std::expected<void, PdbWriteError> write_atom_block(const model::TopologyBlock& topology,
                                                    const Conformer& conformer, uint32_t flavor,
                                                    Counters& counters, std::string& out) {
  // Counts generated names only; an atom that brings its own name does not advance it. The map is
  // new for each call, so an atom gets the same generated name in every model.
  std::map<uint8_t, uint32_t> per_element;
  std::string last_line;
  const auto atoms = topology.atoms();
  for (size_t i = 0; i < atoms.size(); ++i) {
    const model::Atom& atom = atoms[i];
    double x = 0, y = 0, z = 0;
    // A 2D conformer leaves z at 0, and the empty alternative leaves all three at 0.
    if (auto* c2 = std::get_if<const model::Conformer2D*>(&conformer)) {
      x = (*c2)->coords[i][0];
      y = (*c2)->coords[i][1];
    } else if (auto* c3 = std::get_if<const model::Conformer3D*>(&conformer)) {
      x = (*c3)->coordinates[i][0];
      y = (*c3)->coordinates[i][1];
      z = (*c3)->coordinates[i][2];
    }
    // "nan" and "inf" are short enough to pass the width check below, so they have to be caught
    // here.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
      return std::unexpected(PdbWriteError::NonFinite{i});
    }
    const std::string element = element_field(atom.element);
    // Each call takes the next number of the element, so it may run only when the name is used.
    // The first two carbons give " C1 " and " C2 ".
    auto generated = [&] { return element + default_atom_name(++per_element[atom.element]); };
    const std::array<std::string, 3> xyz{BV_TRY(fitted("x coordinate", fmt::format("{:.3f}", x), 8)),
                                         BV_TRY(fitted("y coordinate", fmt::format("{:.3f}", y), 8)),
                                         BV_TRY(fitted("z coordinate", fmt::format("{:.3f}", z), 8))};
    const std::string charge = charge_field(atom.properties.formal_charge);
    AtomRecordFields fields{.coordinates = {xyz[0], xyz[1], xyz[2]}, .element = element, .charge = charge};
    // Five columns end at atom 99999; the next one is refused. The CONECT lines use the same i +
    // 1, so this check covers their numbers too.
    const std::string serial = BV_TRY(fitted("serial number", fmt::format("{}", i + 1), 5));
    fields.serial = serial;
    const model::AtomPdbResidueInfo* info = atom.properties.rare().pdb_residue_info.has_value()
                                                ? &*atom.properties.rare().pdb_residue_info
                                                : nullptr;
    // Declared ahead of the branch so that they live until atom_record_line has run, as the fields
    // may refer to them.
    std::string name, residue_name, sequence, occupancy, b_factor;
    char chain = ' ';
    if (info == nullptr) {
      fields.record = "HETATM";
      name = generated();
      residue_name = "UNL";
      // Four columns of residue number and one of insertion code, the same five characters the
      // other branch builds.
      sequence = "   1 ";
      occupancy = "1.00";
      b_factor = "0.00";
    } else {
      fields.record = info->is_hetero_atom ? "HETATM" : "ATOM  ";
      const std::string_view atom_name = BV_TRY(ascii_field("atom name", info->atom_name));
      // An empty stored name is replaced by a generated one and so uses up a number of its
      // element.
      name = atom_name.empty() ? generated() : atom_name_field(atom, atom_name);
      fields.alt_loc = first_or_space(BV_TRY(ascii_field("alternate location", info->alt_loc)));
      residue_name = right_cut(BV_TRY(ascii_field("residue name", info->residue_name)), 3);
      chain = first_or_space(BV_TRY(ascii_field("chain identifier", info->chain_id)));
      // The format pads to four but lets longer numbers grow, which the check then catches: 42
      // with code "A" gives "  42A", while 10000 and -1000 are refused.
      sequence = BV_TRY(fitted("residue number", fmt::format("{:>4}", info->residue_number), 4)) +
                 first_or_space(BV_TRY(ascii_field("insertion code", info->insertion_code)));
      // Two decimals in six columns allow 999.99 and -99.99; 1000.00 is refused.
      occupancy = BV_TRY(fitted("occupancy", fmt::format("{:.2f}", info->occupancy), 6));
      b_factor = BV_TRY(fitted("temperature factor", fmt::format("{:.2f}", info->temp_factor), 6));
    }
    fields.name = name;
    fields.residue_name = residue_name;
    fields.chain = std::string_view(&chain, 1);
    fields.sequence = sequence;
    fields.occupancy = occupancy;
    fields.b_factor = b_factor;
    std::string line = atom_record_line(fields);
    out += line;
    out += '\n';
    last_line = std::move(line);
    ++counters.coordinates;
  }
  // Written once per text, after the first model's atoms. The test for atoms also protects the
  // substr below, which would throw on an empty last_line.
  if ((flavor & kTerRecord) && counters.ter == 0 && counters.coordinates > 0) {
    const std::string serial =
        BV_TRY(fitted("TER serial number", fmt::format("{}", counters.coordinates + 1), 5));
    // Bytes 17 to 26 of the last atom line are its residue name, chain, residue number and
    // insertion code. After 12 atoms the serial is 13.
    out += fmt::format("TER   {:>5}      {}\n", serial, last_line.substr(17, 10));
    counters.ter = 1;
  }
  const bool multiple_only = flavor & kConectMultipleOnly;
  const bool no_multiplicity = flavor & kConectNoMultiplicity;
  // The two flags together mean no CONECT lines at all.
  if (multiple_only && no_multiplicity) return {};
  const bool both = flavor & kConectBothDirections;
  // Scans all bonds for each atom, so the cost grows with atoms times bonds. A double bond between
  // atoms 1 and 2 gives "CONECT    1    2    2"; with both directions, atom 2 also gets a line
  // listing 1 twice.
  for (size_t i = 0; i < atoms.size(); ++i) {
    std::vector<size_t> partners;
    for (const model::Bond& bond : topology.bonds()) {
      size_t other;
      if (bond.begin.index() == i) {
        other = bond.end.index();
      } else if (bond.end.index() == i) {
        other = bond.begin.index();
      } else {
        continue;
      }
      // Without the flag a bond is listed only under its atom of lower index, which keeps it from
      // being written twice.
      if (!both && other < i) continue;
      const uint32_t times = multiplicity(bond.order);
      if (multiple_only && times == 1) continue;
      partners.insert(partners.end(), no_multiplicity ? 1 : times, other + 1);
    }
    // Puts the partners in ascending order, with the repeats of one partner side by side.
    std::sort(partners.begin(), partners.end());
    // A line holds four partners at most: six entries make lines of four and two, each counted. An
    // atom without partners gets no line.
    for (size_t k = 0; k < partners.size(); k += 4) {
      out += fmt::format("CONECT{:>5}", i + 1);
      for (size_t j = k; j < std::min(k + 4, partners.size()); ++j) out += fmt::format("{:>5}", partners[j]);
      out += '\n';
      ++counters.conect;
    }
  }
  return {};
}

// The result points into `c`, which must stay alive and unchanged until the text is written.
std::expected<std::vector<Conformer>, PdbWriteError> choose_conformers(const model::CoordinateBlock& c,
                                                                       const PdbWriteParams& params) {
  using Kind = mol_write::MolCoordinateSelection::Kind;
  std::vector<Conformer> chosen;
  // 2D sets come before 3D sets in the model order. The list is empty when nothing is stored,
  // which the caller has to handle.
  if (params.all_conformers) {
    for (const model::Conformer2D& k : c.conformers_2d) chosen.emplace_back(&k);
    for (const model::Conformer3D& k : c.conformers_3d) chosen.emplace_back(&k);
    return chosen;
  }
  const mol_write::MolCoordinateSelection& selection = params.coordinate_selection;
  if (selection.kind == Kind::TwoD) {
    for (const model::Conformer2D& k : c.conformers_2d) {
      if (k.id == selection.id) return std::vector<Conformer>{&k};
    }
    return std::unexpected(PdbWriteError::MissingCoordinate{model::CoordinateDimension::TwoD, selection.id});
  }
  if (selection.kind == Kind::ThreeD) {
    for (const model::Conformer3D& k : c.conformers_3d) {
      if (k.id == selection.id) return std::vector<Conformer>{&k};
    }
    return std::unexpected(
        PdbWriteError::MissingCoordinate{model::CoordinateDimension::ThreeD, selection.id});
  }
  const size_t two = c.conformers_2d.size(), three = c.conformers_3d.size();
  // The automatic choice needs at most one stored set in total: one 2D set beside one 3D set is
  // already ambiguous.
  if (two == 0 && three == 0) return std::vector<Conformer>{std::monostate{}};
  if (two == 0 && three == 1) return std::vector<Conformer>{&c.conformers_3d.front()};
  if (two == 1 && three == 0) return std::vector<Conformer>{&c.conformers_2d.front()};
  return std::unexpected(PdbWriteError::AmbiguousCoordinates{two, three});
}

}  // namespace

// Stays within two characters by changing notation: 9 gives "9 ", 99 gives "99", 100 gives "A0",
// 359 gives "Z9", 360 gives "AA" and 1035 gives "ZZ". From 1036 on the result is blank, so those
// names are no longer distinct.
std::string default_atom_name(uint32_t n) {
  if (n < 10) return fmt::format("{} ", n);
  if (n < 100) return fmt::format("{}", n);
  if (n < 360) return fmt::format("{}{}", static_cast<char>('A' + (n - 100) / 10), (n - 100) % 10);
  if (n < 1036)
    return fmt::format("{}{}", static_cast<char>('A' + (n - 360) / 26),
                       static_cast<char>('A' + (n - 360) % 26));
  return "  ";
}

std::expected<std::string, PdbWriteError> molecule_to_pdb_block(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, const PdbWriteParams& params) {
  // Asking for all sets and for a particular one contradict each other.
  if (params.all_conformers &&
      params.coordinate_selection.kind != mol_write::MolCoordinateSelection::Kind::Auto) {
    return std::unexpected(PdbWriteError::ConflictingCoordinateSelection{});
  }
  // The bonds written come from this result, not from `topology`, so that CONECT repeats follow
  // the Kekule orders.
  auto kekulized = kekulize::kekulize(topology, kekulize::KekulizeParams{}, std::nullopt);
  if (!kekulized) return std::unexpected(PdbWriteError::Kekulize{std::move(kekulized).error()});
  const std::vector<Conformer> chosen = BV_TRY(choose_conformers(coordinates, params));

  std::string name;
  // The "_Name" property wins whenever it exists: even an empty value keeps properties.name from
  // being used, and no COMPND line is written.
  if (const model::properties::PropertyValue* value = properties.props.get("_Name")) {
    name = model::properties::property_string::property_value_text(*value);
  } else if (properties.name) {
    name = std::string(properties.name->view());
  }
  // A line feed would end the COMPND line early and leave the rest of the name as a line of its
  // own.
  if (name.find('\n') != std::string::npos) return std::unexpected(PdbWriteError::LineFeedInName{});

  std::string out;
  if (!name.empty()) out += "COMPND    " + name + "\n";
  Counters counters;
  // MODEL lines depend on the request, not on the count: a single conformer gets them too when all
  // are asked for.
  if (params.all_conformers && !chosen.empty()) {
    for (size_t k = 0; k < chosen.size(); ++k) {
      out += fmt::format("MODEL     {:>4}\n", BV_TRY(fitted("model number", fmt::format("{}", k + 1), 4)));
      BV_TRY(write_atom_block(kekulized->topology, chosen[k], params.flavor, counters, out));
      out += "ENDMDL\n";
    }
  } else {
    // `chosen` is empty here only if all conformers were asked for and none is stored; the default
    // Conformer then gives zero coordinates.
    BV_TRY(write_atom_block(kekulized->topology, chosen.empty() ? Conformer{} : chosen.front(), params.flavor,
                            counters, out));
  }
  if (params.flavor & kMasterRecord) {
    out += "MASTER    ";
    for (int i = 0; i < 8; ++i) out += "    0";
    // The counts span all models: three models of 40 atoms give 120. The TER count is 0 or 1 and
    // needs no width check.
    out += fmt::format("{:>5}{:>5}{:>5}    0\n",
                       BV_TRY(fitted("MASTER coordinate count", fmt::format("{}", counters.coordinates), 5)),
                       counters.ter,
                       BV_TRY(fitted("MASTER CONECT count", fmt::format("{}", counters.conect), 5)));
  }
  out += "END\n";
  return out;
}

}  // namespace brevantis::formats::pdb
