// Arbitrary bytes into the readers of numeric text (format number fields, the
// fixed-point shortcuts of coordinate fields and the kernel's processor list):
// none reads past the given bytes, the float reader never claims more bytes
// than it was given, a recognised prefix reads the same when the bytes after
// it are cut off, and whatever a shortcut reads is bit for bit what the
// general reader gives.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "formats/mol_read/fields.hpp"
#include "strings/hex_float.hpp"
#include "threads/threads.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::strings;
  using namespace brevantis::threads;
  // An exact-size copy, so that reading one byte too far is caught.
  auto bytes = std::make_unique<char[]>(size == 0 ? 1 : size);
  if (size != 0) std::memcpy(bytes.get(), data, size);

  const auto parsed = hex_float::parse_hex_float(bytes.get(), size);
  if (parsed.consumed > size) std::abort();
  if (parsed.consumed != 0) {
    const auto again = hex_float::parse_hex_float(bytes.get(), parsed.consumed);
    const bool same = again.consumed == parsed.consumed &&
                      (std::memcmp(&again.value, &parsed.value, sizeof(double)) == 0 ||
                       (again.value != again.value && parsed.value != parsed.value));
    if (!same) std::abort();
  }

  const std::string_view text(bytes.get(), size);
  if (const auto written = brevantis::formats::mol_read::four_place_coordinate(text)) {
    if (std::memcmp(&*written, &parsed.value, sizeof(double)) != 0) std::abort();
  }
  if (const auto token = brevantis::formats::mol_read::written_decimal_token(text)) {
    if (std::memcmp(&*token, &parsed.value, sizeof(double)) != 0) std::abort();
  }

  (void)platform_threads::parse_cpu_online_list(text);
  return 0;
}
