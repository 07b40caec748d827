/*
 * Parses the text into an arena of values, then walks it from the root object through blocks and
 * categories down to columns, building CIF items on the way. The arena links values by index and
 * texts by byte ranges of the parser's buffer, and both kinds of lookup are range-checked. Parsing
 * has to be finished before the walk, because the parser rewrites strings inside that same buffer.
 * The first error ends the walk and is returned together with the source name.
 */
#include "bio/mmjson/read_document.hpp"

#include <span>

#include "bio/mmjson/parser.hpp"
#include "bio/mmjson/value_text.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::mmjson {
namespace {

// The parsed JSON with the working copy its spans point into.
struct Parsed {
  // A reference into the parser state, so a Parsed must not outlive the State it was made from.
  const Arena& arena;
  std::string_view buffer;

  std::expected<const Value*, MmjsonError> value(uint64_t index) const {
    if (index >= arena.values.size()) return std::unexpected(MmjsonError::MissingArenaValue{});
    return &arena.values[index];
  }
  // The order of the range is tested before the subtraction, since an inverted range would wrap to
  // a huge unsigned length.
  std::expected<std::span<const Member>, MmjsonError> members(const Value& object) const {
    if (object.kind != ValueKind::Object || object.start > object.end || object.end > arena.members.size()) {
      return std::unexpected(MmjsonError::MissingArenaValue{});
    }
    return std::span(arena.members).subspan(object.start, object.end - object.start);
  }
  // The view points into the buffer, so a caller that keeps the key longer than the parser state
  // has to copy it.
  std::expected<std::string_view, MmjsonError> key(const Member& m) const {
    return BV_TRY_MAP(span_text({m.key_start, m.key_end}, buffer),
                      [](MmjsonValueError e) { return MmjsonError::Text{std::move(e)}; });
  }
  // The text of element `row` of a column array.
  std::expected<std::string, MmjsonError> cell(const Value& column, uint64_t row) const {
    // A column's start is a position in the arena's element list, and the entry found there is
    // itself the index of a value, hence two checked lookups.
    const uint64_t at = column.start + row;
    if (at >= arena.elements.size()) return std::unexpected(MmjsonError::MissingArenaValue{});
    const Value* element = BV_TRY(value(arena.elements[at]));
    return BV_TRY_MAP(cif_value_text(*element, arena, buffer),
                      [](MmjsonValueError e) { return MmjsonError::Text{std::move(e)}; });
  }
};

// An inverted range counts as empty, so the subtraction can't wrap.
uint64_t array_length(const Value& array) { return array.end >= array.start ? array.end - array.start : 0; }

// One category: its columns must be arrays of the first column's length.
std::expected<void, MmjsonError> add_category(const Parsed& p, cif::Block& block, const Member& category,
                                              uint64_t b, uint64_t c) {
  const std::string_view name = BV_TRY(p.key(category));
  const Value* value = BV_TRY(p.value(category.value));
  const MmjsonError invalid = MmjsonError::InvalidCategory{b, c};
  if (value->kind != ValueKind::Object) return std::unexpected(invalid);
  const std::span<const Member> items = BV_TRY(p.members(*value));
  if (items.empty()) return std::unexpected(invalid);
  const Value* first = BV_TRY(p.value(items[0].value));
  if (first->kind != ValueKind::Array) return std::unexpected(invalid);
  const uint64_t rows = array_length(*first);
  // Category atom_site with a column id gives the tag _atom_site.id.
  const std::string prefix = "_" + std::string(name) + ".";
  std::vector<std::string> tags;
  std::vector<const Value*> columns;
  for (uint64_t k = 0; k < items.size(); ++k) {
    tags.push_back(prefix + std::string(BV_TRY(p.key(items[k]))));
    const Value* column = BV_TRY(p.value(items[k].value));
    if (column->kind != ValueKind::Array) {
      return std::unexpected(MmjsonError::ExpectedArray{k, type_name(*column)});
    }
    // The row loop below asks each column for the same row numbers, so a shorter column would run
    // into elements that are not its own.
    if (array_length(*column) != rows) {
      return std::unexpected(MmjsonError::ArrayLength{k, rows, array_length(*column)});
    }
    columns.push_back(column);
  }
  // Tested after the columns, so a category without rows still fails on a malformed column; a
  // well-formed one adds nothing to the block.
  if (rows == 0) return {};
  if (rows == 1) {
    for (size_t k = 0; k < columns.size(); ++k) {
      cif::Pair pair{std::move(tags[k]), CifValue{BV_TRY(p.cell(*columns[k], 0)), 0, 0}, 0};
      block.items.push_back({std::move(pair)});
    }
    return {};
  }
  size_t cells = 0;
  // The product is checked before it serves as the reservation size, where a wrapped value would
  // be meaningless.
  if (__builtin_mul_overflow(columns.size(), rows, &cells)) {
    return std::unexpected(MmjsonError::RowCountOverflow{});
  }
  cif::Loop loop{std::move(tags), {}, 0};
  loop.values.reserve(cells);
  // Values are stored row by row in tag order: columns (1, 2) and (x, y) become 1 x 2 y.
  for (uint64_t r = 0; r < rows; ++r) {
    for (const Value* column : columns) loop.values.push_back({BV_TRY(p.cell(*column, r)), 0, 0});
  }
  block.items.push_back({std::move(loop)});
  return {};
}

std::expected<std::vector<cif::Block>, MmjsonError> build_blocks(const Parsed& p, uint64_t root_index) {
  const Value& root = *BV_TRY(p.value(root_index));
  if (root.kind != ValueKind::Object) return std::unexpected(MmjsonError::RootNotObject{});
  std::vector<cif::Block> blocks;
  const std::span<const Member> members = BV_TRY(p.members(root));
  for (uint64_t b = 0; b < members.size(); ++b) {
    const std::string_view key = BV_TRY(p.key(members[b]));
    if (!key.starts_with("data_")) return std::unexpected(MmjsonError::BlockKeyPrefix{b});
    const Value* value = BV_TRY(p.value(members[b].value));
    if (value->kind != ValueKind::Object) return std::unexpected(MmjsonError::BlockNotObject{b});
    // Cuts the five characters of the prefix, so data_1ABC names the block 1ABC.
    cif::Block block{std::string(key.substr(5)), {}, 0};
    const std::span<const Member> categories = BV_TRY(p.members(*value));
    for (uint64_t c = 0; c < categories.size(); ++c) BV_TRY(add_category(p, block, categories[c], b, c));
    blocks.push_back(std::move(block));
  }
  return blocks;
}

}  // namespace

std::expected<cif::Document, CifDocumentError> read_document(std::string_view text,
                                                             std::string_view source_name) {
  // Parsed refers into this state, which therefore has to live until build_blocks has copied the
  // texts into strings of the document.
  parser::State state(text);
  auto root = parser::parse(state);
  if (!root)
    return std::unexpected(CifDocumentError::Parse{std::string(source_name), std::move(root).error()});
  const Parsed parsed{state.arena, state.buffer};
  auto blocks = build_blocks(parsed, *root);
  if (!blocks) {
    return std::unexpected(CifDocumentError::Structure{std::string(source_name), std::move(blocks).error()});
  }
  return cif::Document{std::string(source_name), std::move(*blocks)};
}

}  // namespace brevantis::bio::mmjson
