/*
 * Appends CIF items to the caller's string as text, and separately turns a text into a raw CIF
 * value. Control enters at write_item, which hands pairs and loops to their writers and calls
 * itself for the items of a save frame. Both writers ask is_text_field where line breaks must go,
 * because a text field opens only in column 1. They expect values that are already quoted.
 */
#include "bio/cif/writer.hpp"

#include <algorithm>
#include <vector>

namespace brevantis::bio::cif {
namespace {

// The underscore, quotes, "#", "$", "[", ";" and white space are not in the set, so words such as
// loop_ or data_x get quoted and are not read as CIF keywords.
bool stays_bare(uint8_t c) {
  if (c == '!' || c == '%' || c == '&' || c == '\\' || c == ']' || c == '^' || c == '`') return true;
  return (c >= '(' && c <= ':') || (c >= '<' && c <= 'Z') || (c >= 'a' && c <= '~');
}

}  // namespace

std::string quote_value(std::string text) {
  const bool bare =
      !text.empty() && text != "." && text != "?" &&
      std::all_of(text.begin(), text.end(), [](char c) { return stays_bare(static_cast<uint8_t>(c)); });
  if (bare) return text;
  const bool single = text.find('\'') != std::string::npos;
  const bool dbl = text.find('"') != std::string::npos;
  // A quoted word cannot span lines or hold both kinds of quote here, so such text becomes a text
  // field.
  if (text.find('\n') != std::string::npos || (single && dbl)) return ";" + text + "\n;";
  if (!single) return "'" + text + "'";
  return "\"" + text + "\"";
}

bool is_text_field(std::string_view raw) {
  return raw.size() >= 3 && raw[0] == ';' && (raw[raw.size() - 2] == '\n' || raw[raw.size() - 2] == '\r');
}

namespace writer {

void write_text_field(std::string& out, std::string_view field) {
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\r' && i + 1 < field.size() && field[i + 1] == '\n') continue;
    out.push_back(field[i]);
  }
}

void write_pair(std::string& out, std::string_view tag, std::string_view value, uint16_t align_pairs) {
  out += tag;
  if (is_text_field(value)) {
    out.push_back('\n');
    write_text_field(out, value);
    out.push_back('\n');
    return;
  }
  if (tag.size() + value.size() <= 120) {
    out.push_back(' ');
    // With align_pairs 20, a tag of 12 characters gets 8 spaces after the first one, so its value
    // starts where that of a 20-character tag does.
    if (tag.size() < align_pairs) out.append(align_pairs - tag.size(), ' ');
  } else {
    out.push_back('\n');
    // A word that begins with ";" would open a text field in column 1.
    if (!value.empty() && value[0] == ';') out.push_back(' ');
  }
  out += value;
  out.push_back('\n');
}

namespace {

void write_loop(std::string& out, const Loop& loop, const CifWriteOptions& options) {
  const size_t width = loop.tags.size();
  // A width of zero must stop here, since cells are placed by index modulo width.
  if (loop.values.empty() || width == 0) return;
  if (loop.values.size() == width && options.prefer_pairs) {
    for (size_t k = 0; k < width; ++k)
      write_pair(out, loop.tags[k], loop.values[k].text, options.align_pairs);
    return;
  }
  out += "loop_";
  for (const auto& tag : loop.tags) {
    out.push_back('\n');
    out += tag;
  }
  std::vector<size_t> widths(width, 0);
  if (options.align_loops != 0) {
    for (size_t i = 0; i < loop.values.size(); ++i) {
      const std::string& text = loop.values[i].text;
      if (is_text_field(text)) continue;
      // Longer cells are written in full but widen the column no further: with align_loops 8,
      // texts of 3 and 12 characters give width 8, and the short one gets 5 spaces.
      widths[i % width] = std::max(widths[i % width], std::min<size_t>(text.size(), options.align_loops));
    }
  }
  bool after_field = false;
  for (size_t i = 0; i < loop.values.size(); ++i) {
    const std::string& text = loop.values[i].text;
    const size_t column = i % width;
    const bool field = is_text_field(text);
    // A text field needs its ";" in column 1, and the cell after it must not share the closing
    // line.
    out.push_back(column == 0 || field || after_field ? '\n' : ' ');
    // A word that begins with ";" would open a text field in column 1.
    if (!field && out.back() == '\n' && !text.empty() && text[0] == ';') out.push_back(' ');
    if (field) {
      write_text_field(out, text);
    } else {
      out += text;
    }
    after_field = field;
    if (column + 1 < width && text.size() < widths[column]) out.append(widths[column] - text.size(), ' ');
  }
  out.push_back('\n');
}

}  // namespace

void write_item(std::string& out, const Item& item, const CifWriteOptions& options) {
  if (const Pair* p = item.pair()) {
    write_pair(out, p->tag, p->value ? std::string_view(p->value->text) : std::string_view(),
               options.align_pairs);
  } else if (const Loop* l = item.loop()) {
    write_loop(out, *l, options);
  } else if (const Frame* f = item.frame()) {
    out += "save_";
    out += f->name;
    out.push_back('\n');
    for (const Item& inner : f->items) write_item(out, inner, options);
    out += "save_\n";
  }
}

}  // namespace writer
}  // namespace brevantis::bio::cif
