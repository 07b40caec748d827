/*
 * Places pairs and loops in a CIF block by comparing tags with a category prefix that ends in a
 * dot. init_loop finds or makes the loop of a category, and write_loop and set_string_values fill
 * it, by rows or from a flat list. set_pair and remove_category_items work on the same item list.
 * Positions are plain indices into block.items, so the order of erasing and inserting matters
 * throughout. Broken caller rules about the leading underscore are fatal, while mismatched loops
 * come back as errors.
 */
#include "bio/mmcif_write/block.hpp"

#include <fmt/format.h>

#include <optional>

#include "bio/cif/values.hpp"
#include "bio/mmcif_write/values.hpp"
#include "diagnostics/fatal.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

// Folds ASCII letters alone, independent of the locale: 'A' is 65 and becomes 97, 'a'.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

CifReadError loop_error(uint64_t line, uint64_t column, std::string message) {
  return CifReadError(CifErrorKind::InvalidLoop, "cif", line, column, std::move(message));
}

// A loop is judged by its first tag; init_loop is the place that checks the rest. Items that are
// neither pair nor loop belong to no category.
bool item_in_category(const cif::Item& item, std::string_view prefix) {
  if (const cif::Pair* p = item.pair()) return tag_in_category(p->tag, prefix);
  if (const cif::Loop* l = item.loop()) return !l->tags.empty() && tag_in_category(l->tags[0], prefix);
  return false;
}

// Line and column are 0 because these values come from no source text.
std::vector<CifValue> unplaced(std::vector<std::string> texts) {
  std::vector<CifValue> out;
  out.reserve(texts.size());
  for (std::string& t : texts) out.push_back(CifValue{std::move(t), 0, 0});
  return out;
}

}  // namespace

// The closing dot keeps categories apart: "_struct_sheet" alone would also match
// "_struct_sheet_order.sheet_id".
std::string category_prefix(std::string_view category) {
  std::string prefix(category);
  if (prefix.empty() || prefix.back() != '.') prefix.push_back('.');
  return prefix;
}

bool tag_in_category(std::string_view tag, std::string_view prefix) {
  if (tag.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (fold(tag[i]) != fold(prefix[i])) return false;
  }
  return true;
}

std::expected<cif::Loop*, CifReadError> init_loop(cif::Block& block, std::string_view category,
                                                  const std::vector<std::string_view>& tags) {
  if (category.empty() || category[0] != '_') fatal("CIF category must start with '_'");
  const std::string prefix = category_prefix(category);
  std::vector<std::string> full;
  full.reserve(tags.size());
  for (std::string_view t : tags) full.push_back(prefix + std::string(t));
  std::vector<size_t> pairs;
  for (size_t i = 0; i < block.items.size(); ++i) {
    cif::Item& item = block.items[i];
    if (item.pair() != nullptr && tag_in_category(item.pair()->tag, prefix)) {
      pairs.push_back(i);
      continue;
    }
    auto* loop = std::get_if<cif::Loop>(&item.value);
    if (loop == nullptr || loop->tags.empty() || !tag_in_category(loop->tags[0], prefix)) continue;
    // A loop that mixes categories is refused before anything is changed, since replacing its tags
    // would discard the foreign columns.
    for (const std::string& t : loop->tags) {
      if (!tag_in_category(t, prefix)) {
        return std::unexpected(
            loop_error(loop->line, 1, fmt::format("Tag {} in loop with {}", t, ascii_lower(prefix))));
      }
    }
    // The loop keeps its place in the block. Pairs of the category met before it are left as they
    // are.
    loop->tags = std::move(full);
    loop->values.clear();
    return loop;
  }
  size_t at = block.items.size();
  if (!pairs.empty()) {
    at = pairs[0];
    // Erasing from the back keeps the remaining indices valid. With pairs at 2 and 5, item 5 goes
    // first, then item 2, and the new loop is inserted at 2.
    for (size_t k = pairs.size(); k-- > 0;)
      block.items.erase(block.items.begin() + static_cast<ptrdiff_t>(pairs[k]));
  }
  auto it = block.items.insert(block.items.begin() + static_cast<ptrdiff_t>(at),
                               cif::Item{cif::Loop{std::move(full), {}, 0}});
  return &std::get<cif::Loop>(it->value);
}

std::expected<void, CifReadError> add_row(cif::Loop& loop, std::vector<std::string> row) {
  if (row.size() != loop.tags.size())
    return std::unexpected(loop_error(0, 0, "add_row(): wrong row length."));
  for (std::string& v : row) loop.values.push_back(CifValue{std::move(v), 0, 0});
  return {};
}

// Without rows the loop still exists, with its tags and no values. A row of the wrong length stops
// the call, and the rows added before it stay.
std::expected<void, CifReadError> write_loop(cif::Block& block, std::string_view category,
                                             const std::vector<std::string_view>& tags,
                                             std::vector<std::vector<std::string>> rows) {
  auto loop = init_loop(block, category, tags);
  if (!loop) return std::unexpected(std::move(loop).error());
  (*loop)->values.reserve(rows.size() * tags.size());
  for (auto& row : rows) {
    if (auto r = add_row(**loop, std::move(row)); !r) return r;
  }
  return {};
}

std::expected<void, CifReadError> set_string_values(cif::Loop& loop, std::vector<std::string> values) {
  // Must come before the division below, which would otherwise divide by zero.
  if (loop.tags.empty()) return std::unexpected(loop_error(0, 0, "set_string_values(): loop without tags."));
  // With 8 tags, 24 values make three rows and 25 are refused. An empty list passes and empties
  // the loop.
  if (values.size() % loop.tags.size() != 0) {
    return std::unexpected(
        loop_error(0, 0, "set_string_values(): value count not a multiple of the tag count."));
  }
  loop.values = unplaced(std::move(values));
  return {};
}

void set_pair(cif::Block& block, std::string_view category, std::string_view tag, std::string value) {
  if (tag.empty() || tag[0] != '_') fatal("CIF tag must start with '_'");
  size_t begin = 0, end = block.items.size();
  if (!category.empty()) {
    if (category[0] != '_') fatal("CIF category must start with '_'");
    const std::string prefix = category_prefix(category);
    std::optional<size_t> first, last;
    // The range runs from the first to the last item of the category and includes foreign items
    // that lie between them.
    for (size_t i = 0; i < block.items.size(); ++i) {
      if (!item_in_category(block.items[i], prefix)) continue;
      if (!first) first = i;
      last = i;
    }
    // If the category has no items, begin equals end, the search is skipped and the pair goes to
    // the end of the block.
    begin = first ? *first : block.items.size();
    end = last ? *last + 1 : block.items.size();
  }
  cif::Pair pair{std::string(tag), CifValue{std::move(value), 0, 0}, 0};
  for (size_t i = begin; i < end; ++i) {
    cif::Item& item = block.items[i];
    if (auto* p = std::get_if<cif::Pair>(&item.value)) {
      if (cif::tags_equal(p->tag, tag)) {
        *p = std::move(pair);
        return;
      }
    } else if (const cif::Loop* l = item.loop()) {
      for (const std::string& t : l->tags) {
        if (cif::tags_equal(t, tag)) {
          // The pair takes the place of the whole loop, its other columns included. The assignment
          // destroys the tags being iterated, so the function has to return at once.
          item.value = std::move(pair);
          return;
        }
      }
    }
  }
  block.items.insert(block.items.begin() + static_cast<ptrdiff_t>(end), cif::Item{std::move(pair)});
}

void remove_category_items(cif::Block& block, std::string_view prefix) {
  std::vector<size_t> pairs;
  for (size_t i = 0; i < block.items.size(); ++i) {
    const cif::Item& item = block.items[i];
    if (item.pair() != nullptr && tag_in_category(item.pair()->tag, prefix)) {
      pairs.push_back(i);
    } else if (item.loop() != nullptr && item_in_category(item, prefix)) {
      block.items.erase(block.items.begin() + static_cast<ptrdiff_t>(i));
      // Returns right after the erase, which shifts the later indices. Pairs noted before the loop
      // stay in the block.
      return;
    }
  }
  // Reached when the category has no loop; back to front, so that each stored index still points
  // at its pair.
  for (size_t k = pairs.size(); k-- > 0;)
    block.items.erase(block.items.begin() + static_cast<ptrdiff_t>(pairs[k]));
}

}  // namespace brevantis::bio::mmcif_write
