#pragma once

// Small enumerations that PDB reader errors carry as fields.

#include <cstdint>
#include <string_view>

namespace brevantis::bio {

// Where the PDB reader was when it failed.
enum class PdbReaderStage : uint8_t { Stream, Record, Finalization };

constexpr std::string_view enum_name(PdbReaderStage s) {
  switch (s) {
    case PdbReaderStage::Stream:
      return "Stream";
    case PdbReaderStage::Record:
      return "Record";
    case PdbReaderStage::Finalization:
      return "Finalization";
  }
  return "Stream";
}

// Which running number names a LINK connection.
enum class LinkNameCounter : uint8_t { Covale, MetalC };

constexpr std::string_view enum_name(LinkNameCounter c) {
  return c == LinkNameCounter::Covale ? "Covale" : "MetalC";
}

}  // namespace brevantis::bio
