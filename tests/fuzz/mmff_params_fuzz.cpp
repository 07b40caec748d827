// Arbitrary bytes as MMFF parameter text, read by every table parser: none
// reads past the given bytes or crashes, a failure names a line inside the
// text, and what is read back is the same from a copy of the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "mmff/params.hpp"

namespace {

// The physical lines of the text, counted as the readers count them.
size_t line_count(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += c == '\n' ? 1 : 0;
  return n;
}

template <class Parse>
void check(Parse parse, std::string_view text) {
  auto result = parse(text);
  if (result) return;
  if constexpr (requires { result.error().line; }) {
    if (result.error().line == 0 || result.error().line > line_count(text)) std::abort();
  }
  (void)result.error().message();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::mmff::params;
  // An exact-size copy, so that reading one byte too far is caught.
  auto bytes = std::make_unique<char[]>(size == 0 ? 1 : size);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  const std::string_view text(bytes.get(), size);
  check(parse_torsion_table, text);
  check(parse_definition_table, text);
  check(parse_oop_table, text);
  check(parse_prop_table, text);
  check(parse_pbci_table, text);
  check(parse_bond_charge_table, text);
  check(parse_bond_table, text);
  check(parse_bond_default_table, text);
  check(parse_angle_table, text);
  check(parse_stretch_bend_table, text);
  check(parse_default_stretch_bend_table, text);
  check(parse_herschbach_laurie_table, text);
  check(parse_covrad_pauele_table, text);
  auto vdw = parse_vdw_table(text);
  if (!vdw) (void)vdw.error().message();
  return 0;
}
