#pragma once

// CIF output: making any text a raw CIF value, and writing pairs, loops and
// save frames with the caller's alignment options. Values are written as
// stored; the item writer never quotes.

#include <cstdint>
#include <string>
#include <string_view>

#include "bio/cif/document.hpp"

namespace brevantis::bio {

struct CifWriteOptions {
  uint16_t align_pairs = 0;
  uint16_t align_loops = 0;
  bool prefer_pairs = false;
};

namespace cif {

std::string quote_value(std::string text);
bool is_text_field(std::string_view raw);

namespace writer {

void write_item(std::string& out, const Item& item, const CifWriteOptions& options);
void write_pair(std::string& out, std::string_view tag, std::string_view value, uint16_t align_pairs);
void write_text_field(std::string& out, std::string_view field);

}  // namespace writer
}  // namespace cif
}  // namespace brevantis::bio
