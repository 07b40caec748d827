/*
 * Writes one conformer of a molecule as XYZ text, and turns one coordinate field back into a
 * double. The conformer is picked first, as a list and an index into it, and its rows are matched
 * against the atoms before any text is formatted. An error found later returns in place of the
 * text, so the caller never gets a partial block.
 */
#include "formats/xyz/xyz.hpp"

#include <fmt/format.h>

#include <cmath>
#include <iterator>

#include "diagnostics/try.hpp"
#include "elements/element.hpp"
#include "model/properties/property_string.hpp"
#include "strings/hex_float.hpp"

namespace brevantis::formats::xyz {
namespace {

// `index` counts within the list that `three_d` selects, not across both.
struct Chosen {
  bool three_d = false;
  size_t index = 0;
};

template <class List>
std::optional<size_t> find_id(const List& list, uint64_t id) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].id == id) return i;
  }
  return std::nullopt;
}

// A molecule without conformers gives no choice rather than an error, even when an id was asked
// for.
std::expected<std::optional<Chosen>, XyzWriteError> choose(const model::CoordinateBlock& c,
                                                           const XyzWriteParams& params) {
  const size_t n2 = c.conformers_2d.size();
  const size_t n3 = c.conformers_3d.size();
  if (n2 == 0 && n3 == 0) return std::nullopt;
  if (!c.source_conformer_order) {
    // Without a recorded order nothing says which kind comes first, so holding both is refused.
    // Past this check just one list is filled, and `n2 == 0` tells which.
    if (n2 > 0 && n3 > 0) {
      return std::unexpected(
          XyzWriteError::Coordinates{model::CoordinateError::MissingSourceConformerOrder{}});
    }
    if (!params.conformer_id) return Chosen{n2 == 0, 0};
    const auto found = n2 > 0 ? find_id(c.conformers_2d, *params.conformer_id)
                              : find_id(c.conformers_3d, *params.conformer_id);
    if (!found) return std::unexpected(XyzWriteError::ConformerNotFound{*params.conformer_id});
    return Chosen{n2 == 0, *found};
  }
  const auto& order = *c.source_conformer_order;
  size_t o2 = 0;
  for (const auto d : order) o2 += d == model::CoordinateDimension::TwoD ? 1 : 0;
  const size_t o3 = order.size() - o2;
  // The loop below indexes both lists by the entries of the order, so the counts must agree or it
  // could run past an end.
  if (o2 != n2 || o3 != n3) {
    return std::unexpected(
        XyzWriteError::Coordinates{model::CoordinateError::SourceConformerOrder{o2, o3, n2, n3}});
  }
  size_t next2 = 0;
  size_t next3 = 0;
  // Each kind keeps its own running index: with the order 3D, 2D, 3D the third entry is index 1 of
  // the 3D list.
  for (const auto d : order) {
    const bool three_d = d == model::CoordinateDimension::ThreeD;
    const size_t index = three_d ? next3++ : next2++;
    const uint64_t id = three_d ? c.conformers_3d[index].id : c.conformers_2d[index].id;
    if (!params.conformer_id || *params.conformer_id == id) return Chosen{three_d, index};
  }
  // Reached only with an id set: the order has at least one entry here, and without an id the
  // first one returns.
  return std::unexpected(XyzWriteError::ConformerNotFound{*params.conformer_id});
}

}  // namespace

std::expected<std::string, XyzWriteError> write_xyz_block(
    std::span<const model::Atom> atoms, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, const XyzWriteParams& params) {
  // Keeps the field width computed below at 65535 or less.
  if (params.precision > 65530) return std::unexpected(XyzWriteError::Precision{params.precision});
  const auto chosen = BV_TRY(choose(coordinates, params));
  std::string out;
  if (!chosen) return out;
  const size_t rows = chosen->three_d ? coordinates.conformers_3d[chosen->index].coordinates.size()
                                      : coordinates.conformers_2d[chosen->index].coords.size();
  if (rows != atoms.size()) {
    const uint64_t id = chosen->three_d ? coordinates.conformers_3d[chosen->index].id
                                        : coordinates.conformers_2d[chosen->index].id;
    return std::unexpected(XyzWriteError::Coordinates{model::CoordinateError::RowCount{
        chosen->three_d ? "3D" : "2D", static_cast<size_t>(id), rows, atoms.size()}});
  }
  fmt::format_to(std::back_inserter(out), "{}\n", atoms.size());
  std::string comment;
  // The property wins over the `name` field even when its text is empty.
  if (const model::properties::PropertyValue* name = properties.props.get("_Name")) {
    comment = model::properties::property_string::property_value_text(*name);
  } else if (properties.name) {
    comment = properties.name->bytes;
  }
  // The comment is one line: a name of several would lose its rest.
  if (comment.find('\n') != std::string::npos) return std::unexpected(XyzWriteError::LineFeedInName{});
  out += comment;
  out += '\n';
  // A minimum width: precision 6 gives 11, so 1.5 is written as 1.500000 behind three padding
  // spaces. Longer numbers widen the column, and the space written before each keeps them apart.
  const int width = static_cast<int>(params.precision) + 5;
  for (size_t i = 0; i < atoms.size(); ++i) {
    const auto symbol = elements::vocabulary::element_symbol(atoms[i].element).value_or("*");
    // The third value stays 0 for a 2D conformer.
    double p[3] = {0.0, 0.0, 0.0};
    if (chosen->three_d) {
      const auto& row = coordinates.conformers_3d[chosen->index].coordinates[i];
      p[0] = row[0], p[1] = row[1], p[2] = row[2];
    } else {
      const auto& row = coordinates.conformers_2d[chosen->index].coords[i];
      p[0] = row[0], p[1] = row[1];
    }
    fmt::format_to(std::back_inserter(out), "{:<3}", symbol);
    for (const double v : p) {
      // The coordinate reader takes plain decimals only.
      if (!std::isfinite(v)) return std::unexpected(XyzWriteError::NonFinite{i});
      out += ' ';
      fmt::format_to(std::back_inserter(out), "{:>{}.{}f}", v, width, params.precision);
    }
    out += '\n';
  }
  return out;
}

std::expected<double, XyzReadError> parse_coordinate(std::string_view field, size_t line) {
  const std::string_view text = field.substr(0, field.find('\0'));
  auto invalid = [&] {
    return std::unexpected(XyzReadError::Coordinate{std::string(field), line, FloatParseError::Invalid{}});
  };
  // Letters are refused before the parser sees them, so `1e5` and `nan` fail whatever it would
  // accept.
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.')) return invalid();
  }
  // The whole field must be the number: a bare sign, or digits after a
  // comma, would otherwise read as something the text does not say.
  const auto parsed = strings::hex_float::parse_hex_float(text.data(), text.size());
  if (parsed.consumed == 0 || parsed.consumed != text.size()) return invalid();
  // Digits past the range of a double read as infinity, and a non-zero
  // value below its range as zero: neither is the number the text says.
  if (!std::isfinite(parsed.value)) return invalid();
  // `0.000` has no digit from 1 to 9 and passes; a 1 behind 400 zeros after the point becomes zero
  // as a double and is refused.
  if (parsed.value == 0.0 && text.find_first_of("123456789") != std::string_view::npos) return invalid();
  return parsed.value;
}

}  // namespace brevantis::formats::xyz
