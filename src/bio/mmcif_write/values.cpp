/*
 * Turns single values of a structure into the text that goes into an mmCIF file. Texts pass
 * through cif::quote_value and reals through cif::write_float_general, while the residue, chain
 * and element readers give raw values that still need spelling. The last functions wrap structure
 * and CIF read errors in the writer's own error type, so callers deal with one. No state is kept
 * between calls, so their order is free.
 */
#include "bio/mmcif_write/values.hpp"

#include <cmath>
#include <limits>

#include "bio/cif/writer.hpp"
#include "bio/decimal.hpp"
#include "elements/element.hpp"

namespace brevantis::bio::mmcif_write {

std::string quoted(std::string_view text) { return cif::quote_value(std::string(text)); }
std::string quoted_or_dot(std::string_view text) { return text.empty() ? "." : quoted(text); }
std::string quoted_or_unknown(std::string_view text) { return text.empty() ? "?" : quoted(text); }

// Unlike quoted_or_dot and quoted_or_unknown, an empty text is quoted here and does not become a
// null mark.
std::string as_stored(std::string_view text) {
  if (text == "." || text == "?") return std::string(text);
  return quoted(text);
}

std::string real9(double x) { return cif::write_float_general(x, 9); }
// Only NaN gives the null mark; an infinity goes on to real9.
std::string real_or(double x, std::string_view null) { return std::isnan(x) ? std::string(null) : real9(x); }
std::string real_f32(double x) {
  // The narrowing drops what single precision cannot hold before the digits are cut: 16777217
  // becomes 16777216.
  return cif::write_float_general(static_cast<double>(static_cast<float>(x)), 6);
}

std::expected<std::string, BioMmcifWriteError> finite_real(double x, std::string_view field,
                                                           std::string (*spell)(double)) {
  if (!std::isfinite(x)) {
    // The error spells the value at 9 digits whatever `spell` is, since `spell` only gets finite
    // values.
    return std::unexpected(
        BioMmcifWriteError::UnwritableValue{std::string(field), cif::write_float_general(x, 9)});
  }
  return spell(x);
}

std::string int_text(int64_t v) { return std::to_string(v); }
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += items[i];
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only A to Z move, so the bytes of a UTF-8 sequence stay as they are, whatever the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string int_or(std::optional<int32_t> v, std::string_view null) {
  return v ? std::to_string(*v) : std::string(null);
}

std::string char_text(uint8_t byte) {
  if (byte < 0x80) return quoted(std::string(1, static_cast<char>(byte)));
  // The byte is taken as code point U+0080 to U+00FF, which needs two UTF-8 bytes: 0xE9 gives 0xC3
  // 0xA9.
  const char utf8[] = {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
  // The length is given because the array has no closing NUL.
  return quoted(std::string_view(utf8, 2));
}
std::string char_or(std::optional<uint8_t> byte, std::string_view null) {
  return byte ? char_text(*byte) : std::string(null);
}

std::optional<int32_t> author_seq_num(const BioResidueRow& residue) {
  const auto& seq = residue.source.seq_id;
  if (!seq || seq->seq_num == std::numeric_limits<int32_t>::min()) return std::nullopt;
  return seq->seq_num;
}

std::optional<uint8_t> insertion_code(const BioResidueRow& residue) {
  const auto& seq = residue.source.seq_id;
  // A blank or NUL byte counts as no code, so callers meet a missing code in one form only.
  if (!seq || !seq->ins_code || *seq->ins_code == ' ' || *seq->ins_code == 0) return std::nullopt;
  return seq->ins_code;
}

std::string chain_auth_text(const BioChainRow& chain) {
  return chain.source.auth_chain_id ? chain.source.auth_chain_id->as_str() : std::string();
}

std::string upper_symbol(uint8_t element) {
  // The bound is tested before the table is indexed.
  if (element == 0 || element >= elements::kElementSymbols.size()) return {};
  std::string symbol(elements::kElementSymbols[element]);
  for (char& c : symbol) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return symbol;
}

BioMmcifWriteError structure_error(BioStructureError e) {
  return BioMmcifWriteError::Structure{std::move(e)};
}
BioMmcifWriteError cif_error(CifReadError e) { return BioMmcifWriteError::Cif{std::move(e)}; }
std::expected<void, BioMmcifWriteError> cif_result(std::expected<void, CifReadError> r) {
  if (!r) return std::unexpected(cif_error(std::move(r).error()));
  return {};
}

}  // namespace brevantis::bio::mmcif_write
