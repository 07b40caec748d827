/*
 * Guesses the format from the first character that is neither blank nor in a comment, and finds
 * the component block by how many blocks there are and what they are named or hold.
 */
#include "bio/read/detect.hpp"

#include "bio/cif/values.hpp"

namespace brevantis::bio::read {
namespace {

// Also what keeps the five-character look-ahead for "data_" inside the text.
constexpr size_t kMinimum = 9;

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool has_tag(const cif::Block& block, std::string_view tag) { return cif::find_column(block, tag).has_value(); }

}  // namespace

DetectedFormat detect_format(std::string_view text) {
  const size_t n = text.size();
  if (n < kMinimum) return DetectedFormat::Unknown;
  size_t i = 0;
  while (true) {
    if (is_blank(text[i])) {
      ++i;
      if (n - i < kMinimum) return DetectedFormat::Unknown;
    } else if (text[i] == '#') {
      // Stops on the newline, which the next pass skips as a blank; a comment with no newline runs
      // out and gives Unknown.
      while (text[i] != '\n') {
        ++i;
        if (n - i < kMinimum) return DetectedFormat::Unknown;
      }
    } else {
      break;
    }
  }
  if (text[i] == '{') return DetectedFormat::Mmjson;
  if (lower(text[i]) == 'd' && lower(text[i + 1]) == 'a' && lower(text[i + 2]) == 't' &&
      lower(text[i + 3]) == 'a' && text[i + 4] == '_') {
    return DetectedFormat::Cif;
  }
  return DetectedFormat::Pdb;
}

std::optional<size_t> find_chem_comp_block(const std::vector<cif::Block>& blocks) {
  switch (blocks.size()) {
    case 1: {
      const cif::Block& b = blocks[0];
      // Atom sites or a cell mark a whole entry, even when component atoms are present.
      if (has_tag(b, "_atom_site.id") || has_tag(b, "_cell.length_a")) return std::nullopt;
      return has_tag(b, "_chem_comp_atom.atom_id") ? std::optional<size_t>(0) : std::nullopt;
    }
    case 2:
      return blocks[0].name == "comp_list" ? std::optional<size_t>(1) : std::nullopt;
    case 3:
      return blocks[0].name.empty() && blocks[1].name == "comp_list" ? std::optional<size_t>(2) : std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace brevantis::bio::read
