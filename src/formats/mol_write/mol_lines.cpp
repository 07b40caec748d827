#include "formats/mol_write/mol_lines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "elements/element.hpp"
#include "formats/mol_write/query_form.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/properties/property_string.hpp"
#include "valence/valence_elements.hpp"

namespace brevantis::formats::mol_write {
namespace {

std::string_view dummy_label_symbol(std::string_view label) {
  if (label == "*" || label == "X") return "R";
  static constexpr std::array<std::string_view, 9> kLabels{"Xa", "Xb", "Xc", "Xd", "Xf",
                                                           "Xg", "Xh", "Xi", "Xj"};
  static constexpr std::array<std::string_view, 9> kNumbered{"R1", "R2", "R3", "R4", "R5",
                                                             "R6", "R7", "R8", "R9"};
  for (size_t i = 0; i < kLabels.size(); ++i) {
    if (label == kLabels[i]) return kNumbered[i];
  }
  return label;
}

}  // namespace

// Hand-formatted: these fields make up most of a block.
namespace {

// `count` spaces at `p`, which has room for max(count, 16) bytes. Padding is
// a few bytes: one 16-byte store covers it where a call to memset (which a
// loop would become) would cost more than the field.
char* put_padding(char* p, int count) {
  if (count <= 0) return p;
  if (count <= 16) {
    std::memcpy(p, "                ", 16);
  } else {
    std::memset(p, ' ', static_cast<size_t>(count));
  }
  return p + count;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of `value` ending at `end`, two a step; returns their
// start.
char* put_digits_before(char* end, uint64_t value) {
  while (value >= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * value, 2);
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

// Fields are built right-aligned in the middle of a row of spaces and leave
// it as one copy of fixed size: stores of a known size cost less than the
// calls to memset and memcpy that padding and digits of a varying length
// would take.
constexpr char kSpaces[] = "                                                                ";
constexpr int kRowHalf = 32;

// The last `decimals` digits of `units`, ending at `end`; returns their
// start and leaves the whole part in `units`. Four decimals, those of every
// V2000 coordinate, and six, the V3000 default, take one division.
char* put_fraction_before(char* end, uint64_t& units, int decimals) {
  if (decimals == 4) {
    const uint64_t fraction = units % 10000;
    units /= 10000;
    end -= 4;
    std::memcpy(end, kDigitPairs + 2 * (fraction / 100), 2);
    std::memcpy(end + 2, kDigitPairs + 2 * (fraction % 100), 2);
    return end;
  }
  if (decimals == 6) {
    auto fraction = static_cast<uint32_t>(units % 1000000);
    units /= 1000000;
    end -= 6;
    std::memcpy(end + 4, kDigitPairs + 2 * (fraction % 100), 2);
    fraction /= 100;
    std::memcpy(end + 2, kDigitPairs + 2 * (fraction % 100), 2);
    std::memcpy(end, kDigitPairs + 2 * (fraction / 100), 2);
    return end;
  }
  int fraction = decimals;
  for (; fraction >= 2; fraction -= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (units % 100), 2);
    units /= 100;
  }
  if (fraction == 1) {
    *--end = static_cast<char>('0' + units % 10);
    units /= 10;
  }
  return end;
}

}  // namespace

char* put_int_general(char* p, int64_t value, int width) {
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char row[2 * kRowHalf];
  std::memcpy(row, kSpaces, sizeof row);
  char* const end = row + kRowHalf;
  char* d = put_digits_before(end, magnitude);
  if (value < 0) *--d = '-';
  const auto length = static_cast<int>(end - d);
  if (width <= 24) {
    const int size = std::max(width, length);
    std::memcpy(p, end - size, 24);
    return p + size;
  }
  p = put_padding(p, width - length);
  std::memcpy(p, d, static_cast<size_t>(length));
  return p + length;
}

void append_int(std::string& out, int64_t value, int width) {
  // One append per field: pointer and length, since the iterator-range
  // append takes the general replacement path.
  char buffer[64];
  if (width <= 24) {
    out.append(buffer, static_cast<size_t>(put_int(buffer, value, width) - buffer));
    return;
  }
  const auto length = static_cast<int>(put_int(buffer, value, 0) - buffer);
  if (length < width) out.append(static_cast<size_t>(width - length), ' ');
  out.append(buffer, static_cast<size_t>(length));
}

std::expected<void, MolWriteError> append_fixed_int(std::string& out, int64_t value, int width,
                                                    std::string_view field) {
  const size_t before = out.size();
  append_int(out, value, width);
  if (out.size() - before > static_cast<size_t>(width)) {
    out.resize(before);
    return std::unexpected(fixed_int_error(value, width, field));
  }
  return {};
}

MolWriteError fixed_int_error(int64_t value, int width, std::string_view field) {
  return MolWriteError::Value{fmt::format("{} {} does not fit in {} columns", field, value, width)};
}

char* put_real_scaled(char* p, double value, int width, int decimals) {
  static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  if (decimals < 0 || decimals > 9 || width > 32) return nullptr;
  // The z of every flat drawing: a third of the coordinates of most files.
  if (value == 0.0 && decimals == 4 && !std::signbit(value)) {
    static constexpr char kZero[] = "                          0.0000                                ";
    const int size = std::max(width, 6);
    std::memcpy(p, kZero + kRowHalf - size, kRowHalf);
    return p + size;
  }
  const double scaled = std::fabs(value) * kScale[decimals];
  // Below 1e11 the product is within 1e-5 of the exact scaled value, so
  // rounding it gives the exact value's rounding unless it lies near a tie;
  // those, and NaN and infinities, take the exact path.
  if (!(scaled < 1e11)) return nullptr;
  // Truncation is the floor of a value that is not negative.
  const auto truncated = static_cast<uint64_t>(scaled);
  const double rest = scaled - static_cast<double>(truncated);
  if (std::fabs(rest - 0.5) < 1e-3) return nullptr;
  uint64_t units = truncated + (rest > 0.5 ? 1 : 0);
  // The last `decimals` digits are the fraction; the field is at most 32
  // bytes (12 digits, point and sign, or the width).
  char row[2 * kRowHalf];
  std::memcpy(row, kSpaces, sizeof row);
  char* const end = row + kRowHalf;
  char* d = put_fraction_before(end, units, decimals);
  if (decimals > 0) *--d = '.';
  if (units < 10) {
    *--d = static_cast<char>('0' + units);
  } else {
    d = put_digits_before(d, units);
  }
  if (std::signbit(value)) *--d = '-';
  const int size = std::max(width, static_cast<int>(end - d));
  std::memcpy(p, end - size, kRowHalf);
  return p + size;
}

namespace {

// Columns 1 to 4 of a V2000 coordinate whose whole part is below 100: the
// whole digits right-aligned after spaces, the sign just before them; by
// the whole part, plus 128 when negative.
constexpr std::array<std::array<char, 4>, 256> kSmallWholeColumns = [] {
  std::array<std::array<char, 4>, 256> table{};
  for (size_t k = 0; k < table.size(); ++k) {
    const size_t whole = k % 128;
    std::array<char, 4>& columns = table[k];
    columns = {' ', ' ', ' ', ' '};
    if (whole >= 100) continue;
    columns[3] = static_cast<char>('0' + whole % 10);
    if (whole >= 10) columns[2] = static_cast<char>('0' + whole / 10);
    if (k >= 128) columns[whole >= 10 ? 1 : 2] = '-';
  }
  return table;
}();

// A coordinate's magnitude in units of its fourth decimal, split at the
// point, for a magnitude below 1e4 that is not within 1e-3 units of a
// rounding tie. Below 1e8 units the product is within 1e-8 units of the
// exact scaled value, so away from a tie both round to the same unit;
// false elsewhere (NaN and infinities included).
bool coordinate_units(double value, uint32_t& whole, uint32_t& fraction) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e4)) return false;
  const double scaled = magnitude * 1e4;
  // Below 2^31, so the signed conversion (one instruction) truncates it.
  const auto truncated = static_cast<uint32_t>(static_cast<int32_t>(scaled));
  const double rest = scaled - static_cast<double>(truncated);
  if (std::fabs(rest - 0.5) < 1e-3) return false;
  const uint32_t units = truncated + (rest > 0.5 ? 1 : 0);
  whole = units / 10000;
  if (whole >= 10000) return false;
  fraction = units % 10000;
  return true;
}

// The ten columns of a coordinate from its units split at the point.
void put_coordinate_units(char* p, uint32_t whole, uint32_t fraction, bool negative) {
  std::memcpy(p, "     .", 6);
  std::memcpy(p + 6, kDigitPairs + 2 * (fraction / 100), 2);
  std::memcpy(p + 8, kDigitPairs + 2 * (fraction % 100), 2);
  // A drawing's coordinates mostly have one or two whole digits: those go
  // in with their sign as one word from a table, without the loop's
  // divisions and without a branch on the digit count or the sign, which
  // vary from one coordinate to the next at random.
  if (whole < 100) {
    std::memcpy(p + 1, kSmallWholeColumns[whole | (negative ? 128u : 0u)].data(), 4);
    return;
  }
  char* d = p + 5;
  do {
    *--d = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (negative) *--d = '-';
}

}  // namespace

char* put_coordinate(char* p, double value) {
  // The z of every flat drawing, and every coordinate of an undrawn block.
  if (std::bit_cast<uint64_t>(value) == 0) {
    std::memcpy(p, "    0.0000", 10);
    return p + 10;
  }
  uint32_t whole = 0;
  uint32_t fraction = 0;
  if (!coordinate_units(value, whole, fraction)) return nullptr;
  put_coordinate_units(p, whole, fraction, std::signbit(value));
  return p + 10;
}

char* put_v2000_point(char* p, const std::array<double, 3>& point) {
  for (const double value : point) {
    p = put_coordinate(p, value);
    if (p == nullptr) return nullptr;
  }
  return p;
}

namespace {

// A coordinate's magnitude split at the point into its whole part and its
// fraction in millionths, for a magnitude below 1e4 that is not within
// 1e-3 millionths of a rounding tie. The fraction (the magnitude less its
// whole part, which is exact) is scaled alone: below 1e6 millionths its
// product is within 1e-9 of the exact one, so away from a tie both round
// to the same millionth. False elsewhere (NaN and infinities included).
bool millionths(double value, uint32_t& whole, uint32_t& fraction) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e4)) return false;
  auto units = static_cast<uint32_t>(static_cast<int32_t>(magnitude));
  const double scaled = (magnitude - static_cast<double>(units)) * 1e6;
  const auto truncated = static_cast<uint32_t>(static_cast<int32_t>(scaled));
  const double rest = scaled - static_cast<double>(truncated);
  if (std::fabs(rest - 0.5) < 1e-3) return false;
  fraction = truncated + (rest > 0.5 ? 1 : 0);
  // Rounding up may carry into the whole part, and past the field's 1e4.
  if (fraction == 1000000) {
    fraction = 0;
    ++units;
  }
  if (units >= 10000) return false;
  whole = units;
  return true;
}

// The digits of a V3000 coordinate from its parts, at `p` (room for 16
// bytes); returns their end.
char* put_millionths(char* p, uint32_t whole, uint32_t fraction, bool negative) {
  // The sign is stored either way and kept only when set.
  *p = '-';
  p += negative ? 1 : 0;
  if (whole < 10) {
    *p++ = static_cast<char>('0' + whole);
  } else if (whole < 100) {
    std::memcpy(p, kDigitPairs + 2 * whole, 2);
    p += 2;
  } else if (whole < 1000) {
    *p = static_cast<char>('0' + whole / 100);
    std::memcpy(p + 1, kDigitPairs + 2 * (whole % 100), 2);
    p += 3;
  } else {
    std::memcpy(p, kDigitPairs + 2 * (whole / 100), 2);
    std::memcpy(p + 2, kDigitPairs + 2 * (whole % 100), 2);
    p += 4;
  }
  *p = '.';
  const uint32_t low = fraction % 10000;
  std::memcpy(p + 1, kDigitPairs + 2 * (fraction / 10000), 2);
  std::memcpy(p + 3, kDigitPairs + 2 * (low / 100), 2);
  std::memcpy(p + 5, kDigitPairs + 2 * (low % 100), 2);
  return p + 7;
}

}  // namespace

char* put_v3000_coordinate(char* p, double value) {
  if (std::bit_cast<uint64_t>(value) == 0) {
    std::memcpy(p, "0.000000", 8);
    return p + 8;
  }
  uint32_t whole = 0;
  uint32_t fraction = 0;
  if (!millionths(value, whole, fraction)) return nullptr;
  return put_millionths(p, whole, fraction, std::signbit(value));
}

char* put_v3000_point(char* p, const std::array<double, 3>& point) {
  for (const double value : point) {
    *p = ' ';
    p = put_v3000_coordinate(p + 1, value);
    if (p == nullptr) return nullptr;
  }
  return p;
}

bool append_real_scaled(std::string& out, double value, int width, int decimals) {
  char buffer[64];
  const int padded = std::min(width, 32);
  char* const end = put_real_scaled(buffer, value, padded, decimals);
  if (end == nullptr) return false;
  const auto length = static_cast<int>(end - buffer);
  if (length < width) out.append(static_cast<size_t>(width - length), ' ');
  out.append(buffer, static_cast<size_t>(length));
  return true;
}

char* put_real_exact(char* p, char* limit, double value, int width, int decimals) {
  char digits[64];
  const auto written =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  if (written.ec != std::errc()) return nullptr;
  const auto length = static_cast<int>(written.ptr - digits);
  if (limit - p < std::max(width, length)) return nullptr;
  if (length < width) {
    std::memset(p, ' ', static_cast<size_t>(width - length));
    p += width - length;
  }
  std::memcpy(p, digits, static_cast<size_t>(length));
  return p + length;
}

void append_real(std::string& out, double value, int width, int decimals) {
  char buffer[64];
  char* const end = put_real(buffer, buffer + sizeof buffer, value, std::min(width, 32), decimals);
  if (end == nullptr) {
    fmt::format_to(std::back_inserter(out), "{:>{}.{}f}", value, width, decimals);
    return;
  }
  const auto length = static_cast<int>(end - buffer);
  if (length < width) out.append(static_cast<size_t>(width - length), ' ');
  out.append(buffer, static_cast<size_t>(length));
}

std::expected<void, MolWriteError> check_one_line(std::string_view text, std::string_view field) {
  if (text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos) {
    return std::unexpected(MolWriteError::Value{fmt::format("{} contains a line break", field)});
  }
  return {};
}

std::expected<void, MolWriteError> check_own_line(std::string_view text, std::string_view field) {
  BV_TRY(check_one_line(text, field));
  if (begins_record_end(text)) {
    return std::unexpected(MolWriteError::Value{fmt::format("{} begins with \"$$$$\"", field)});
  }
  return {};
}

std::string property_text(const model::properties::PropertyValue& value) {
  return model::properties::property_string::property_value_text(value);
}

std::expected<int32_t, MolBlockWriteError> atom_i32_property(const model::Atom& atom, std::string_view key) {
  return atom_i32_value(atom, key, atom.properties.props.get(key));
}

std::expected<int32_t, MolBlockWriteError> atom_i32_value(const model::Atom& atom, std::string_view key,
                                                          const model::properties::PropertyValue* value) {
  if (value == nullptr) return 0;
  if (value->kind() == model::PropertyValueKind::UInt) {
    const uint32_t u = *value->as_uint();
    if (u > 2147483647u) {
      return std::unexpected(
          MolBlockWriteError::UnsignedPropertyOverflow{atom.id, std::nullopt, std::string(key), u});
    }
  }
  auto read = model::properties::property_numeric::as_i32(*value);
  if (!read) return std::unexpected(MolBlockWriteError::IntegerProperty{std::move(read).error()});
  return *read;
}

std::expected<std::string, MolWriteError> atom_symbol(const model::Atom& atom, bool pad,
                                                      const model::query::QueryAtom* query) {
  const auto& props = atom.properties.props;
  std::string storage;
  std::string symbol(
      BV_TRY(atom_symbol_text(atom, props.get("_MolFileRLabel"), props.get("dummyLabel"), query, storage)));
  if (pad && symbol.size() < 3) symbol.append(3 - symbol.size(), ' ');
  return symbol;
}

MolWriteError unknown_element_error() { return MolWriteError::Value{"Atomic number not found"}; }

std::string_view dummy_atom_symbol(const model::properties::PropertyValue* dummy_label,
                                   const model::query::QueryAtom* query, std::string& storage) {
  if (dummy_label != nullptr) {
    storage = property_text(*dummy_label);
    return dummy_label_symbol(storage);
  }
  if (query != nullptr) return query_atom_symbol(*query);
  return "R";
}

int32_t implicit_hydrogens(const PreparedMolBlock& mol, size_t atom) {
  const auto& implicit = mol.valences().implicit_hydrogens;
  return atom < implicit.size() ? std::max(implicit[atom], 0) : 0;
}

size_t neighbour_count(const PreparedMolBlock& mol, size_t atom) {
  return mol.topology.adjacency().neighbors(atom).size();
}

int64_t hydrogen_count(const PreparedMolBlock& mol, size_t atom) {
  const model::Atom& a = mol.topology.atoms()[atom];
  int64_t h = a.properties.explicit_hydrogens;
  if (!a.properties.no_implicit) h += implicit_hydrogens(mol, atom);
  return h;
}

std::optional<int32_t> radical_code(const PreparedMolBlock& mol, size_t atom) {
  const model::Atom& a = mol.topology.atoms()[atom];
  if (!has_radicals(a)) return std::nullopt;
  const int32_t r = a.properties.radical_electrons;
  if (neighbour_count(mol, atom) + a.properties.explicit_hydrogens + implicit_hydrogens(mol, atom) == 0) {
    return std::nullopt;
  }
  return r % 2 == 1 ? 2 : 3;
}

PointFacts point_facts(std::span<const std::array<double, 3>> points) {
  PointFacts facts;
  for (const auto& p : points) facts.add(p);
  return facts;
}

std::expected<void, MolWriteError> check_finite_points(const PreparedMolBlock& mol) {
  if (!mol.points || mol.taken_point_facts.finite) return {};
  for (size_t i = 0; i < mol.points->size(); ++i) {
    for (const double v : (*mol.points)[i]) {
      if (!std::isfinite(v)) {
        return std::unexpected(
            MolWriteError::Value{fmt::format("coordinate of atom {} is not finite", i + 1)});
      }
    }
  }
  return {};
}

std::expected<int32_t, MolWriteError> valence_field_general(const PreparedMolBlock& mol, size_t index) {
  const model::Atom& atom = mol.topology.atoms()[index];
  const auto explicit_valence = [&] {
    return index < mol.valences().explicit_valence.size() ? mol.valences().explicit_valence[index] : 0;
  };
  // Most atoms write 0 from their element alone, before the counts are read.
  const auto value = [&] {
    const int32_t implicit = implicit_hydrogens(mol, index);
    const bool bare =
        implicit + static_cast<int32_t>(neighbour_count(mol, index)) + atom.properties.explicit_hydrogens ==
        0;
    return bare ? 15 : (explicit_valence() + implicit) % 15;
  };
  if (atom.properties.radical_electrons > 0) return value();
  if (query_atom_of(mol, index) != nullptr) return 0;
  if (!valence_field_from_record_alone(atom.element)) return value();
  if (!atom.properties.no_implicit) return 0;
  const int32_t effective = static_cast<int32_t>(atom.element) - atom.properties.formal_charge;
  const auto valences =
      effective >= 0 && effective <= 255 ? valence::element_valences(effective) : std::nullopt;
  if (!valences) return std::unexpected(MolWriteError::Value{"Atomic number not found"});
  if (!valences->empty() && explicit_valence() == (*valences)[0]) return 0;
  return value();
}

std::vector<int32_t> atom_parities(const PreparedMolBlock& mol) {
  const size_t n = mol.topology.atom_count();
  if (!mol.points || !mol.is_3d) return {};
  std::vector<int32_t> parities(n, 0);
  const auto& points = *mol.points;
  for (size_t i = 0; i < n; ++i) {
    const model::Atom& atom = mol.topology.atoms()[i];
    const auto tag = atom.properties.chiral_tag;
    if (tag == model::ChiralTag::Unspecified || tag == model::ChiralTag::Other) continue;
    const auto row = mol.topology.adjacency().neighbors(i);
    if (row.size() <= 2) continue;
    if (row.size() + atom.properties.explicit_hydrogens + implicit_hydrogens(mol, i) != 4) continue;
    std::vector<size_t> sorted;
    for (const auto& entry : row) {
      const size_t nb = entry.neighbor.value;
      sorted.push_back(mol.topology.atoms()[nb].element == 1 ? nb + n : nb);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::array<double, 3>> v;
    for (size_t key : sorted) {
      const auto& p = points[key >= n ? key - n : key];
      v.push_back({p[0] - points[i][0], p[1] - points[i][1], p[2] - points[i][2]});
    }
    const auto& a = v[0];
    const auto& b = v[1];
    const std::array<double, 3> axb{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                    a[0] * b[1] - a[1] * b[0]};
    auto dot = [](const auto& x, const auto& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const double w = v.size() == 4 ? dot(axb, v[3]) : -dot(axb, v[2]);
    parities[i] = w < 0 ? 2 : w > 0 ? 1 : 0;
  }
  return parities;
}

std::expected<void, MolWriteError> append_program_line(
    std::string& out, const model::properties::MoleculeProperties& properties, bool has_points, bool is_3d) {
  if (!has_points) {
    for (const std::string_view key : {"_MolFileInfo", "_MolFileInfoLine"}) {
      if (const model::properties::PropertyValue* value = properties.props.get(key)) {
        std::string text = property_text(*value);
        BV_TRY(check_own_line(text, "program line"));
        out += text;
        return {};
      }
    }
  }
  // Appended as it stands: a string of its own would be longer than its
  // inline storage, so allocated.
  out += has_points ? (is_3d ? std::string_view("  Brevantis          3D") : "  Brevantis          2D")
                    : std::string_view("  Brevantis          ");
  return {};
}

std::expected<void, MolWriteError> append_header(std::string& out, const PreparedMolBlock& mol) {
  const model::properties::MoleculeProperties& properties = *mol.properties;
  if (properties.name) {
    BV_TRY(check_own_line(properties.name->bytes, "molecule name"));
    out += properties.name->bytes;
  }
  out += '\n';
  BV_TRY(append_program_line(out, properties, mol.points.has_value(), mol.is_3d));
  out += '\n';
  if (const model::properties::PropertyValue* comments = properties.props.get("_MolFileComments")) {
    std::string text = property_text(*comments);
    BV_TRY(check_own_line(text, "comment line"));
    out += text;
  }
  out += '\n';
  return {};
}

std::expected<uint32_t, MolWriteError> chiral_flag(const model::properties::MoleculeProperties& properties) {
  const model::properties::PropertyValue* value = properties.props.get("_MolFileChiralFlag");
  if (value == nullptr) return 0u;
  auto flag = model::properties::property_numeric::as_u32(*value);
  if (!flag) return std::unexpected(MolWriteError::UnsignedProperty{std::move(flag).error()});
  return *flag;
}

std::expected<WedgeStates, MolWriteError> bond_wedge_states(const PreparedMolBlock& mol) {
  const auto conformer = mol.conformer();
  WedgeStates states;
  // The rows and their count read once: the calls below could, as far as
  // the compiler knows, change the block's lists.
  const model::Bond* const bonds = mol.topology.bonds().data();
  const size_t bond_count = mol.topology.bond_count();
  const std::span<const model::Atom> atoms = mol.topology.atoms();
  const model::Adjacency& adjacency = mol.topology.adjacency();
  // The general rule reads a whole block: made for the first bond that
  // needs it, which most blocks never have. Ranks from the stereo
  // perception that reading a molecule runs.
  std::optional<stereo::wedges::WedgeContext> context;
  for (size_t b = 0; b < bond_count; ++b) {
    const model::Bond& bond = bonds[b];
    if (!state_is_drawn(mol, bond) || single_bond_without_direction_or_wedge(mol, bond) ||
        stereo::wedges::terminal_double_bond(atoms, adjacency, mol.valences(), bond)) {
      continue;
    }
    stereo::wedges::BondWedgeState state;
    if (!stereo::wedges::state_reads_molecule(bond, &mol.wedges.wedges)) {
      state = stereo::wedges::bond_only_wedge_state(bond, &mol.wedges.wedges);
    } else {
      if (!context) context.emplace(mol.topology.block(), mol.valences(), mol.rings.get(), true);
      auto general = stereo::wedges::determine_bond_wedge_state(*context, &mol.wedges.wedges, b, conformer);
      if (!general) return std::unexpected(MolWriteError::Wedge{std::move(general).error()});
      state = *general;
    }
    if (state != stereo::wedges::BondWedgeState{}) states.add(b, state);
  }
  return states;
}

}  // namespace brevantis::formats::mol_write
