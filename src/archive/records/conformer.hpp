#pragma once

// Stored conformers and the coordinate-dimension bookkeeping of their
// source. Coordinates travel as bit patterns, so every double survives.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "archive/records/value_codec.hpp"

namespace brevantis::archive::records {

// Named by the dimension itself: the numbers are 2 and 3.
enum class DimensionRecord : uint8_t { TwoD = 2, ThreeD = 3 };

template <>
struct EnumRecordTraits<DimensionRecord> {
  static constexpr std::string_view name = "DimensionRecord";
  static constexpr bool valid(uint8_t v) { return v == 2 || v == 3; }
};

// A conformer's text properties as (name, value) bytes, in name order.
using TextPair = std::pair<Bytes, Bytes>;

struct Conformer2 {
  uint64_t id = 0;
  std::vector<std::array<double, 2>> coords;
  std::vector<TextPair> props;

  static constexpr std::string_view type_name = "Conformer2";
  static constexpr auto fields() {
    return std::tuple{field<&Conformer2::id>(0), field<&Conformer2::coords>(1), field<&Conformer2::props>(2)};
  }
  BV_RECORD_CODERS(Conformer2);
  // Coordinates compare by bit pattern.
  friend bool operator==(const Conformer2& a, const Conformer2& b);
};

struct Conformer3 {
  uint64_t id = 0;
  std::vector<std::array<double, 3>> coords;
  bool is_3d = false;
  std::vector<TextPair> props;

  static constexpr std::string_view type_name = "Conformer3";
  static constexpr auto fields() {
    return std::tuple{field<&Conformer3::id>(0), field<&Conformer3::coords>(1), field<&Conformer3::is_3d>(2),
                      field<&Conformer3::props>(3)};
  }
  BV_RECORD_CODERS(Conformer3);
  friend bool operator==(const Conformer3& a, const Conformer3& b);
};

}  // namespace brevantis::archive::records
