/*
 * Renumbers the atom list that a bond keeps as text when one atom is removed. The text is cut at
 * spaces, every piece goes through `parse_endpoint_token`, the removed atom's number is taken out
 * and larger numbers move down by one. The result is written back as fresh text, or both endpoint
 * properties are dropped. All pieces are read before the first property is touched, so an
 * unreadable token leaves the bond as it was.
 */
#include "model/topology/endpoint_lists.hpp"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"

namespace brevantis::model::topology {

namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Number parsing must not follow the process locale, where the decimal point may be a comma. The
// locale is created once, on first use, and kept for the life of the program.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

TopologyEditError parse_error(BondId bond, size_t token_index, std::string_view token,
                              EndpointTokenErrorKind kind) {
  return TopologyEditError::BondEndPointsParse{bond, token_index, properties::PropertyText(token), kind};
}

TopologyEditError store_error(const properties::PropertyError& e) {
  return TopologyEditError::InvalidBond{to_bond_property_error(e)};
}

}  // namespace

// Scans by hand how far the number reaches, then lets the C library convert just that part.
// Trailing characters are ignored: "12.7abc" gives 12 and "1e3" gives 1000.
std::expected<uint32_t, TopologyEditError> parse_endpoint_token(BondId bond, std::string_view token,
                                                                size_t token_index) {
  size_t i = 0;
  while (i < token.size() && is_space(token[i])) ++i;
  const size_t start = i;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
  size_t digits = 0;
  while (i < token.size() && is_digit(token[i])) ++i, ++digits;
  if (i < token.size() && token[i] == '.') {
    ++i;
    while (i < token.size() && is_digit(token[i])) ++i, ++digits;
  }
  if (digits == 0)
    return std::unexpected(parse_error(bond, token_index, token, EndpointTokenErrorKind::InvalidArgument));
  // An exponent counts only when at least one digit follows it, so "5e+" is read as 5.
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    size_t j = i + 1;
    if (j < token.size() && (token[j] == '+' || token[j] == '-')) ++j;
    if (j < token.size() && is_digit(token[j])) {
      while (j < token.size() && is_digit(token[j])) ++j;
      i = j;
    }
  }
  // `strtod_l` needs a terminated string, which a view does not promise. Cutting the token to the
  // scanned prefix also keeps out the hexadecimal, "inf" and "nan" forms that the function would
  // accept.
  const std::string prefix(token.substr(start, i - start));
  const double v = strtod_l(prefix.c_str(), nullptr, c_locale());
  if (std::isinf(v))
    return std::unexpected(parse_error(bond, token_index, token, EndpointTokenErrorKind::OutOfRange));
  const double t = std::trunc(v);
  // Must come before the cast, since converting a double outside the target range is undefined.
  // "-0.5" truncates to negative zero, which is not below 0.0, and so yields 0.
  if (t < 0.0 || t > 4294967295.0) {
    return std::unexpected(
        parse_error(bond, token_index, token, EndpointTokenErrorKind::UnrepresentableEndpoint));
  }
  return static_cast<uint32_t>(t);
}

std::expected<void, TopologyEditError> remap_molfile_endpoint_props(Bond& bond, size_t removed_atom,
                                                                    std::string_view text) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return {};
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::vector<std::string_view> pieces;
  size_t pos = 0;
  // Runs of spaces give empty pieces, which are skipped. Setting `pos` past the end after the last
  // piece is what stops the loop.
  while (pos <= inner.size()) {
    size_t next = inner.find(' ', pos);
    if (next == std::string_view::npos) next = inner.size();
    if (next > pos) pieces.push_back(inner.substr(pos, next - pos));
    pos = next + 1;
  }
  if (pieces.empty()) {
    return std::unexpected(parse_error(bond.id, 0, {}, EndpointTokenErrorKind::InvalidArgument));
  }
  uint32_t count = BV_TRY(parse_endpoint_token(bond.id, pieces[0], 0));
  std::vector<uint32_t> numbers;
  numbers.reserve(pieces.size() - 1);
  for (size_t k = 1; k < pieces.size(); ++k)
    numbers.push_back(BV_TRY(parse_endpoint_token(bond.id, pieces[k], k)));

  // Keeps the addition below within 32 bits. A larger index can match no number in the list, so
  // the numbers then stay as they are.
  if (removed_atom <= 4294967294u) {
    // Rows count from 0 and list numbers from 1. Removing row 2 from "(3 1 3 5)" makes v 3: the 3
    // goes, the count becomes 2, 5 becomes 4, and "(2 1 4)" is written.
    const auto v = static_cast<uint32_t>(removed_atom + 1);
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
      if (*it == v) {
        numbers.erase(it);
        --count;  // wraps below zero for a list whose count is already 0
        break;
      }
    }
    for (uint32_t& n : numbers) {
      if (n > v) --n;
    }
  }
  // Decided by the leading count of the text, not by how many numbers are left; the two are not
  // compared.
  if (count == 0) {
    BV_TRY_MAP(bond.properties.remove(kBondEndPointsKey), store_error);
    BV_TRY_MAP(bond.properties.remove(kBondAttachKey), store_error);
    return {};
  }
  std::string rebuilt = "(" + std::to_string(count);
  for (uint32_t n : numbers) {
    rebuilt.push_back(' ');
    rebuilt += std::to_string(n);
  }
  rebuilt.push_back(')');
  BV_TRY_MAP(
      bond.properties.insert(kBondEndPointsKey, properties::PropertyValue::from_text(properties::PropertyText(std::move(rebuilt)))),
      store_error);
  return {};
}

}  // namespace brevantis::model::topology
