/*
 * Maps substance-group type codes to kinds and back through one table, in which a code's index is
 * its enumerator's numeric value, so reordering either side alone would break both directions.
 */
#include "formats/mol_read/sgroup_codes.hpp"

#include <array>

namespace brevantis::formats::mol_read {
namespace {

// In the order of `SubstanceGroupKindCode`; "GEN" has no kind of its own.
constexpr std::array<std::string_view, 14> kKindCodes{"DAT", "SUP", "MUL", "SRU", "MON", "COP", "CRO",
                                                      "GRA", "MOD", "MER", "ANY", "COM", "MIX", "FOR"};

}  // namespace

bool is_known_sgroup_type(std::string_view code) {
  // Tested apart because the table lacks it; `parse_sgroup_kind` turns "GEN" into a generic group
  // holding that text.
  if (code == "GEN") return true;
  for (std::string_view known : kKindCodes) {
    if (known == code) return true;
  }
  return false;
}

model::SubstanceGroupKind parse_sgroup_kind(std::string_view code) {
  for (size_t k = 0; k < kKindCodes.size(); ++k) {
    if (kKindCodes[k] == code) return model::SubstanceGroupKind::of(static_cast<model::SubstanceGroupKindCode>(k));
  }
  return model::SubstanceGroupKind::generic_text(model::properties::PropertyText(code));
}

std::string_view sgroup_type_code(const model::SubstanceGroupKind& kind) {
  const auto code = static_cast<size_t>(kind.code);
  // A kind numbered 14 or above yields a view of the text inside `kind`, which must outlive the
  // result.
  return code < kKindCodes.size() ? kKindCodes[code] : std::string_view(kind.generic.bytes);
}

std::optional<model::SGroupConnectionCode> connection_code_of(std::string_view text) {
  if (text == "HH") return model::SGroupConnectionCode::HeadToHead;
  if (text == "HT") return model::SGroupConnectionCode::HeadToTail;
  if (text == "EU") return model::SGroupConnectionCode::Either;
  // Empty or lower-case text also ends here.
  return std::nullopt;
}

}  // namespace brevantis::formats::mol_read
