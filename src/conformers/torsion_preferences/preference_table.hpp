#pragma once

// The torsion-preference tables: four embedded texts, one preference per
// line (a SMARTS naming the torsion's atoms by map numbers 1 to 4, then six
// sign and force-constant pairs of a Fourier series), joined for one request
// and read line by line into an ordered list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "conformers/errors_fwd.hpp"
#include "model/query/query_graph.hpp"

namespace brevantis::conformers::torsion_preferences {

struct TorsionPreference {
  std::string smarts;
  std::array<int32_t, 6> signs{};
  std::array<double, 6> force_constants{};
  // The line's position among the lines read (comments not counted).
  size_t torsion_idx = 0;
  // Set by `compile_preferences`: the query, or the message of its parse
  // failure, which surfaces only when matching reaches this line.
  std::expected<model::query::QueryGraph, std::string> query = std::unexpected(std::string("not compiled"));
  // The query atoms of map numbers 1 to 4.
  std::array<size_t, 4> map_slots{};
};

enum class EmbeddedTable : uint8_t { Version1, Version2, SmallRings, Macrocycles };

std::string_view embedded_table(EmbeddedTable table);

// The text of one request: the version's table, then the small-ring and the
// macrocycle tables when their flags are set.
std::expected<std::string, TorsionPreferencesError> table_text(uint32_t version, bool small_rings,
                                                               bool macrocycles);

// Every line in order, or the first error met. Lines starting with "#" are
// comments; tokens after the sixth force constant are ignored.
std::expected<std::vector<TorsionPreference>, TorsionPreferencesError> parse_table_text(
    std::string_view text);

}  // namespace brevantis::conformers::torsion_preferences
