/*
 * Builds typed property values, reads them back, compares them and screens keys. The variant's
 * index doubles as the kind, so a typed getter tests for one alternative and otherwise returns an
 * error made from the wanted and the actual kind. No getter converts: a value holding Int 3 fails
 * as_uint.
 */
#include "model/properties/property_value.hpp"

#include "model/properties/property_errors.hpp"

#include <array>
#include <bit>

namespace brevantis::model::properties {

namespace {

template <PropertyValueKind K>
std::unexpected<PropertyValueError> mismatch(PropertyValueKind actual) {
  return std::unexpected(PropertyValueError(K, actual));
}

}  // namespace

PropertyValue PropertyValue::from_strings(std::span<const std::string_view> texts) {
  std::vector<PropertyText> out;
  out.reserve(texts.size());
  for (std::string_view t : texts) out.emplace_back(t);
  return PropertyValue(std::move(out));
}

// The pointer leads into this value's own payload, so it must not outlive the value or an
// assignment to it. The two vector getters work the same way; the scalar getters return copies.
std::expected<const PropertyText*, PropertyValueError> PropertyValue::as_string() const {
  if (const auto* p = std::get_if<PropertyText>(&payload_)) return p;
  return mismatch<PropertyValueKind::String>(kind());
}
std::expected<int32_t, PropertyValueError> PropertyValue::as_int() const {
  if (const auto* p = std::get_if<int32_t>(&payload_)) return *p;
  return mismatch<PropertyValueKind::Int>(kind());
}
std::expected<uint32_t, PropertyValueError> PropertyValue::as_uint() const {
  if (const auto* p = std::get_if<uint32_t>(&payload_)) return *p;
  return mismatch<PropertyValueKind::UInt>(kind());
}
std::expected<const std::vector<int32_t>*, PropertyValueError> PropertyValue::as_int_vector() const {
  if (const auto* p = std::get_if<std::vector<int32_t>>(&payload_)) return p;
  return mismatch<PropertyValueKind::IntVector>(kind());
}
std::expected<const std::vector<PropertyText>*, PropertyValueError> PropertyValue::as_string_vector() const {
  if (const auto* p = std::get_if<std::vector<PropertyText>>(&payload_)) return p;
  return mismatch<PropertyValueKind::StringVector>(kind());
}
std::expected<double, PropertyValueError> PropertyValue::as_double() const {
  if (const auto* p = std::get_if<double>(&payload_)) return *p;
  return mismatch<PropertyValueKind::Double>(kind());
}
std::expected<bool, PropertyValueError> PropertyValue::as_bool() const {
  if (const auto* p = std::get_if<bool>(&payload_)) return *p;
  return mismatch<PropertyValueKind::Bool>(kind());
}

bool operator==(const PropertyValue& a, const PropertyValue& b) {
  // Int 1 and UInt 1 differ. Equal indexes also guarantee that std::get below finds a double.
  if (a.payload_.index() != b.payload_.index()) return false;
  if (const auto* x = std::get_if<double>(&a.payload_)) {
    // The variant's own comparison would make 0.0 equal to -0.0 and a NaN unequal to itself.
    return std::bit_cast<uint64_t>(*x) == std::bit_cast<uint64_t>(std::get<double>(b.payload_));
  }
  return a.payload_ == b.payload_;
}

void debug_fmt(DebugWriter& w, const PropertyValue& v) {
  std::visit([&](const auto& payload) { debug_tuple(w, enum_name(v.kind()), payload); }, v.payload());
}

namespace property_value {

bool is_transferable_key(std::string_view key) {
  static constexpr std::array<std::string_view, 10> kReserved{
      "molAtomMapNumber", "molInversionFlag", "molParity", "molRxnRole", "molRxnComponent",
      "react_atom_idx",   "react_idx",        "old_mapno", "was_dummy",  "dummyLabel"};
  // The empty test comes first because front() on an empty view is undefined.
  if (key.empty() || key.front() == '_') return false;
  // The match is exact and case-sensitive: "molParity" is refused, "molparity" passes.
  for (std::string_view r : kReserved) {
    if (key == r) return false;
  }
  return true;
}

}  // namespace property_value

}  // namespace brevantis::model::properties
