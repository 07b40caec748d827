/*
 * Selects the embedded tables for one request and joins them into a single string.
 * `embedded_table` returns views over static arrays and `table_text` copies them, the version's
 * table first. Preferences are matched in line order, so the order of appending also sets
 * precedence: a bond given a term by the version's table is no longer open to the ring tables.
 */
#include <string>

#include "conformers/conformers_errors.hpp"
#include "conformers/torsion_preferences/preference_table.hpp"

// The arrays are declared without a bound, so each needs its companion size symbol. C linkage
// keeps the names unmangled, and they must match the definitions exactly.
extern "C" const unsigned char brevantis_torsion_preferences_v1_text[];
extern "C" const size_t brevantis_torsion_preferences_v1_text_size;
extern "C" const unsigned char brevantis_torsion_preferences_v2_text[];
extern "C" const size_t brevantis_torsion_preferences_v2_text_size;
extern "C" const unsigned char brevantis_torsion_preferences_small_rings_text[];
extern "C" const size_t brevantis_torsion_preferences_small_rings_text_size;
extern "C" const unsigned char brevantis_torsion_preferences_macrocycles_text[];
extern "C" const size_t brevantis_torsion_preferences_macrocycles_text_size;

namespace brevantis::conformers::torsion_preferences {

namespace {

// Takes the length from `size` and looks for no terminating zero. Nothing is copied; the view
// stays valid because the arrays have static storage.
std::string_view bytes(const unsigned char* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace

std::string_view embedded_table(EmbeddedTable table) {
  switch (table) {
    case EmbeddedTable::Version1:
      return bytes(brevantis_torsion_preferences_v1_text, brevantis_torsion_preferences_v1_text_size);
    case EmbeddedTable::Version2:
      return bytes(brevantis_torsion_preferences_v2_text, brevantis_torsion_preferences_v2_text_size);
    case EmbeddedTable::SmallRings:
      return bytes(brevantis_torsion_preferences_small_rings_text,
                   brevantis_torsion_preferences_small_rings_text_size);
    case EmbeddedTable::Macrocycles:
      return bytes(brevantis_torsion_preferences_macrocycles_text,
                   brevantis_torsion_preferences_macrocycles_text_size);
  }
  // Reached only by a value outside the four enumerators, which yields an empty view.
  return {};
}

std::expected<std::string, TorsionPreferencesError> table_text(uint32_t version, bool small_rings,
                                                               bool macrocycles) {
  // Must come first: the choice below treats every version other than 1 as version 2.
  if (version != 1 && version != 2)
    return std::unexpected(TorsionPreferencesError::InvalidExperimentalTorsionVersion{version});
  // Each text ends with a line feed, so plain concatenation joins them.
  std::string text(embedded_table(version == 1 ? EmbeddedTable::Version1 : EmbeddedTable::Version2));
  if (small_rings) text += embedded_table(EmbeddedTable::SmallRings);
  if (macrocycles) text += embedded_table(EmbeddedTable::Macrocycles);
  return text;
}

}  // namespace brevantis::conformers::torsion_preferences
