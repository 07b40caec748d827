/*
 * Writes embedding parameters as one JSON object and overlays such an object on a base record.
 * Both directions walk `kKeys`, whose rows tie a key name to a value kind and a member, so a new
 * scalar setting of these kinds needs just a row. The writer quotes every scalar; the reader takes
 * quoted text as well as plain JSON values. The coordinate map and the bounds matrix are handled
 * apart from the table, and one key has a reading rule of its own.
 */
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "conformers/embed_params.hpp"
#include "strings/ascii_case.hpp"

namespace brevantis::conformers::params {

namespace {

using json = nlohmann::json;

// Shortest text that reads back to the same value, never with an exponent.
std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // Large enough to leave the result unchecked: in fixed notation the largest double takes 309
  // digits, and the smallest ones stay under 350 characters.
  char buffer[512];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
  return std::string(buffer, r.ptr);
}

// Six decimals; a value JSON has no number for goes as the string the
// reader reads back to it.
std::string coordinate_text(double v) {
  if (!std::isfinite(v)) return "\"" + float_text(v) + "\"";
  return fmt::format("{:.6f}", v);
}

const char* bool_text(bool b) { return b ? "true" : "false"; }

enum class Kind { Float, Bool, U32, I32 };

// `kind` must match the member's real type, because reader and writer cast the `void*` to
// `double`, `bool`, `uint32_t` or `int32_t` on its word alone.
struct Key {
  const char* name;
  Kind kind;
  void* (*field)(EmbedParams&);
};

// The member is a template argument, so every row holds the same type of function pointer although
// the members differ in type.
template <auto Member>
void* field_of(EmbedParams& p) {
  return &(p.*Member);
}

// Alphabetical ignoring letter case: the order of writing and of reading.
const Key kKeys[] = {
    {"basinThresh", Kind::Float, field_of<&EmbedParams::basin_thresh>},
    {"boundsMatForceScaling", Kind::Float, field_of<&EmbedParams::bounds_mat_force_scaling>},
    {"boxSizeMult", Kind::Float, field_of<&EmbedParams::box_size_mult>},
    {"clearConfs", Kind::Bool, field_of<&EmbedParams::clear_conformers>},
    {"embedFragmentsSeparately", Kind::Bool, field_of<&EmbedParams::embed_fragments_separately>},
    {"enableSequentialRandomSeeds", Kind::Bool, field_of<&EmbedParams::enable_sequential_random_seeds>},
    {"enforceChirality", Kind::Bool, field_of<&EmbedParams::enforce_chirality>},
    {"ETversion", Kind::U32, field_of<&EmbedParams::et_version>},
    {"forceTransAmides", Kind::Bool, field_of<&EmbedParams::force_trans_amides>},
    {"ignoreSmoothingFailures", Kind::Bool, field_of<&EmbedParams::ignore_smoothing_failures>},
    {"maxIterations", Kind::U32, field_of<&EmbedParams::max_iterations>},
    {"numThreads", Kind::I32, field_of<&EmbedParams::num_threads>},
    {"numZeroFail", Kind::U32, field_of<&EmbedParams::num_zero_fail>},
    {"onlyHeavyAtomsForRMS", Kind::Bool, field_of<&EmbedParams::only_heavy_atoms_for_rms>},
    {"optimizerForceTol", Kind::Float, field_of<&EmbedParams::optimizer_force_tol>},
    {"pruneRmsThresh", Kind::Float, field_of<&EmbedParams::prune_rms_thresh>},
    {"randNegEig", Kind::Bool, field_of<&EmbedParams::rand_neg_eig>},
    {"randomSeed", Kind::I32, field_of<&EmbedParams::random_seed>},
    {"symmetrizeConjugatedTerminalGroupsForPruning", Kind::Bool,
     field_of<&EmbedParams::symmetrize_conjugated_terminal_groups_for_pruning>},
    {"timeout", Kind::U32, field_of<&EmbedParams::timeout>},
    {"trackFailures", Kind::Bool, field_of<&EmbedParams::track_failures>},
    {"useBasicKnowledge", Kind::Bool, field_of<&EmbedParams::use_basic_knowledge>},
    {"useExpTorsionAnglePrefs", Kind::Bool, field_of<&EmbedParams::use_exp_torsion_angle_prefs>},
    {"useLegacyImplementation", Kind::Bool, field_of<&EmbedParams::use_legacy_implementation>},
    {"useMacrocycle14config", Kind::Bool, field_of<&EmbedParams::use_macrocycle14config>},
    {"useMacrocycleTorsions", Kind::Bool, field_of<&EmbedParams::use_macrocycle_torsions>},
    {"useRandomCoords", Kind::Bool, field_of<&EmbedParams::use_random_coords>},
    {"useSmallRingTorsions", Kind::Bool, field_of<&EmbedParams::use_small_ring_torsions>},
    {"useSymmetryForPruning", Kind::Bool, field_of<&EmbedParams::use_symmetry_for_pruning>},
    {"verbose", Kind::Bool, field_of<&EmbedParams::verbose>},
};
constexpr std::string_view kLegacyImplementationKey = "useLegacyImplementation";

const char* expectation(Kind k) {
  switch (k) {
    case Kind::Float:
      return "a floating-point number";
    case Kind::Bool:
      return "a boolean";
    case Kind::U32:
      return "an unsigned 32-bit integer";
    case Kind::I32:
      return "a 32-bit integer";
  }
  return "";
}

// Scans the whole text before converting, since `from_chars` takes no leading plus and would stop
// quietly at trailing characters. For "-1.5e3" the sign comes off, the scan counts two digits and
// one exponent digit, and the resulting 1500 is negated at the end.
std::optional<double> float_from_text(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (strings::equals_ascii_lowercase(body, "inf") || strings::equals_ascii_lowercase(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (strings::equals_ascii_lowercase(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  // Digits with optional fraction and exponent; at least one digit.
  size_t i = 0, digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  }
  // Refuses "." and a bare sign, yet lets "5." and ".5" through.
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  double v = 0.0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), v);
  if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    v = body.find_first_of("123456789") < body.find_first_of("eE") ? std::numeric_limits<double>::infinity()
                                                                   : 0.0;
  }
  return negative ? -v : v;
}

// Decimal digits with an optional sign ("-" only when signed allowed).
std::optional<int64_t> integer_from_text(std::string_view s, bool allow_minus) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || (allow_minus && s[0] == '-'))) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Twelve digits cannot overflow an int64_t, so the conversion needs no error check; the 32-bit
  // limits are left to the callers. Leading zeros count towards the length.
  if (s.empty() || s.size() > 12 ||
      !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return negative ? -v : v;
}

std::optional<double> to_float(const json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return float_from_text(v.get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<int64_t> to_integer(const json& v, bool allow_minus) {
  // Must come before the signed test, which also accepts unsigned values: anything above INT64_MAX
  // would not fit the int64_t it returns.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_string()) return integer_from_text(v.get_ref<const std::string&>(), allow_minus);
  return std::nullopt;
}

// Stores into `field` only after the value has passed, so a false result leaves the field as it
// was.
bool convert(const json& v, Kind kind, void* field) {
  switch (kind) {
    case Kind::Float: {
      auto f = to_float(v);
      if (!f) return false;
      *static_cast<double*>(field) = *f;
      return true;
    }
    case Kind::Bool: {
      std::optional<bool> b;
      if (v.is_boolean()) b = v.get<bool>();
      // The numbers 0 and 1 stand for booleans; 2 leaves `b` unset and is refused. Text below must
      // match exactly, so "True" is refused too.
      if (v.is_number_unsigned() && v.get<uint64_t>() <= 1) b = v.get<uint64_t>() == 1;
      if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s == "1" || s == "true") b = true;
        if (s == "0" || s == "false") b = false;
      }
      if (!b) return false;
      *static_cast<bool*>(field) = *b;
      return true;
    }
    case Kind::U32: {
      auto i = to_integer(v, false);
      // `allow_minus` governs text only, so a plain JSON -1 still arrives here and the sign test
      // has to catch it.
      if (!i || *i < 0 || *i > UINT32_MAX) return false;
      *static_cast<uint32_t*>(field) = static_cast<uint32_t>(*i);
      return true;
    }
    case Kind::I32: {
      auto i = to_integer(v, true);
      if (!i || *i < INT32_MIN || *i > INT32_MAX) return false;
      *static_cast<int32_t*>(field) = static_cast<int32_t>(*i);
      return true;
    }
  }
  return false;
}

// The legacy-implementation key's value from its text, blanks around it
// allowed: "true" or 1 is true, "false" or 0 false, anything else none
// (the field keeps its value).
std::optional<bool> legacy_implementation_value(std::string text) {
  const char* blanks = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(blanks) - first + 1);
  if (text == "true") return true;
  if (text == "false") return false;
  // Signs are allowed, so "+1" reads as true and "-0" as false.
  auto i = integer_from_text(text, true);
  if (i && (*i == 0 || *i == 1)) return *i == 1;
  return std::nullopt;
}

std::unexpected<EmbedNumericError> invalid(std::string message) {
  return std::unexpected(
      EmbedNumericError{EmbedNumericError::InvalidEmbedParametersJson{std::move(message)}});
}

}  // namespace

std::string embed_params_to_json(const EmbedParams& params) {
  // The accessors in `kKeys` take a mutable record, hence the copy.
  EmbedParams copy = params;
  std::vector<std::string> entries;
  for (const auto& key : kKeys) {
    void* f = key.field(copy);
    std::string value;
    switch (key.kind) {
      case Kind::Float:
        value = float_text(*static_cast<double*>(f));
        break;
      case Kind::Bool:
        value = bool_text(*static_cast<bool*>(f));
        break;
      case Kind::U32:
        value = std::to_string(*static_cast<uint32_t*>(f));
        break;
      case Kind::I32:
        value = std::to_string(*static_cast<int32_t*>(f));
        break;
    }
    // With default values the first entry comes out as "basinThresh":"5".
    entries.push_back(fmt::format("\"{}\":\"{}\"", key.name, value));
  }
  // Finite coordinates are rounded to six decimals, so 0.12345678 reads back as 0.123457.
  if (params.coord_map) {
    std::vector<std::string> members;
    for (const auto& [index, xyz] : *params.coord_map) {
      members.push_back(fmt::format("\"{}\":[{},{},{}]", index, coordinate_text(xyz[0]),
                                    coordinate_text(xyz[1]), coordinate_text(xyz[2])));
    }
    entries.push_back(fmt::format("\"coordMap\":{{{}}}", fmt::join(members, ",")));
  }
  if (params.bounds_matrix) {
    // One inner array per row, each cell quoted in shortest form, so no precision is lost. The
    // reader below does not look for this key.
    const auto rows = bounds::bounds_matrix_rows(*params.bounds_matrix);
    std::vector<std::string> written;
    for (const auto& row : rows) {
      std::vector<std::string> cells;
      for (double c : row) cells.push_back("\"" + float_text(c) + "\"");
      written.push_back(fmt::format("[{}]", fmt::join(cells, ",")));
    }
    entries.push_back(fmt::format("\"boundsMatrix\":[{}]", fmt::join(written, ",")));
  }
  return fmt::format("{{{}}}", fmt::join(entries, ","));
}

std::expected<EmbedParams, EmbedNumericError> embed_params_with_json(const EmbedParams& base,
                                                                     std::string_view text) {
  // The legacy-implementation key counts at its first top-level
  // occurrence; the parsed tree keeps only one member per name, so it is
  // caught while parsing.
  bool pending = false, seen = false;
  std::optional<json> legacy_value;
  // Depth 1 marks a key of the outermost object, so the same name inside a nested object is passed
  // over. Returning true keeps every element in the tree; the callback only observes.
  const json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && !seen && parsed.is_string() &&
        parsed.get_ref<const std::string&>() == kLegacyImplementationKey) {
      // `pending` lasts until the next event, `seen` to the end of the parse, so later duplicates
      // cannot take over.
      pending = seen = true;
      return true;
    }
    if (pending && event != json::parse_event_t::key) {
      // An object or array after the key begins with a different event; `legacy_value` then stays
      // empty and the setting keeps its base value.
      if (event == json::parse_event_t::value) legacy_value = parsed;
      pending = false;
    }
    return true;
  };
  json doc;
  try {
    doc = json::parse(text.begin(), text.end(), watch);
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    // Drops the library's prefix with its own position, which is rebuilt below. If the text has no
    // such part, the message stays whole.
    if (const auto colon = what.find(": ", what.find("column")); colon != std::string::npos) {
      what = what.substr(colon + 2);
    }
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return invalid(fmt::format("{} at line {} column {}", what, line, column));
  } catch (const json::exception& e) {
    // A number too large for any numeric type is refused by the reader with
    // its own exception kind, not as a syntax error.
    std::string what = e.what();
    // Cuts the bracketed exception id from the front of the message.
    if (const auto close = what.find("] "); close != std::string::npos) what = what.substr(close + 2);
    return invalid(what);
  }
  EmbedParams out = base;
  // A valid document that is not an object, such as a bare number or an array, sets nothing and is
  // no error.
  if (!doc.is_object()) return out;
  for (const auto& key : kKeys) {
    if (key.name == kLegacyImplementationKey) {
      if (legacy_value) {
        // A string gives its content without quotes and any other value its JSON text, so true, 1,
        // "true" and " 1 " are all understood.
        const std::string raw =
            legacy_value->is_string() ? legacy_value->get<std::string>() : legacy_value->dump();
        if (auto b = legacy_implementation_value(raw)) out.use_legacy_implementation = *b;
      }
      continue;
    }
    // Absent keys keep the base value. Unlike the key above, a present one with an unusable value
    // fails the whole call; with several bad values the first in table order is named.
    const auto it = doc.find(key.name);
    if (it == doc.end()) continue;
    if (!convert(*it, key.kind, key.field(out))) {
      return invalid(fmt::format("{} must be {}", key.name, expectation(key.kind)));
    }
  }
  if (const auto it = doc.find("coordMap"); it != doc.end()) {
    if (!it->is_object()) return invalid("coordMap must be an object");
    std::map<int32_t, std::array<double, 3>> map;
    for (const auto& [name, value] : it->items()) {
      const auto index = integer_from_text(name, true);
      if (!index || *index < INT32_MIN || *index > INT32_MAX)
        return invalid("coordMap key must be a 32-bit integer");
      if (!value.is_array()) return invalid("coordMap value must be an array");
      // Elements after the third are ignored.
      if (value.size() < 3) return invalid("coordMap value must be an array with at least three coordinates");
      std::array<double, 3> xyz{};
      static constexpr const char* kAxes[] = {"coordMap x", "coordMap y", "coordMap z"};
      for (size_t a = 0; a < 3; ++a) {
        // Quoted text is accepted too, which is how a non-finite coordinate comes back.
        const auto f = to_float(value[a]);
        if (!f) return invalid(fmt::format("{} must be a floating-point number", kAxes[a]));
        xyz[a] = *f;
      }
      map[static_cast<int32_t>(*index)] = xyz;
    }
    // Replaces the base record's map instead of merging into it; an empty object yields an empty
    // map, not an unset one.
    out.coord_map = std::move(map);
  }
  return out;
}

}  // namespace brevantis::conformers::params
