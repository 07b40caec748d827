#include "formats/sdf/sdf_record.hpp"

#include "diagnostics/try.hpp"
#include "formats/mol_finalize/finalize.hpp"
#include "formats/mol_read/mol_block.hpp"
#include "formats/sdf/data_items.hpp"

namespace brevantis::formats::sdf {

std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> parse_mol_text(std::string_view text,
                                                                                const SdfReadParams& params) {
  bool saw_bond_direction = false;
  mol_read::MolLineCursor cursor;
  mol_read::ParsedMolBlock block =
      BV_TRY(mol_read::parse_mol_block(text, params.strict_parsing, saw_bond_direction, cursor));
  return mol_finalize::finalize_mol_block(std::move(block), saw_bond_direction, params.coordinate_mode,
                                      mol_finalize::post_options(params));
}

std::expected<void, mol_read::MolReadError> parse_sdf_record_into(std::string_view text, const SdfReadParams& params,
                                                                 std::optional<mol_read::ParsedSdfRecord>& out) {
  // The text is split once: the block reads its lines, the data items the
  // lines after those it consumed.
  const mol_read::BlockLines split(text);
  const std::span<const std::string_view> lines = split.lines();
  // The record is built where it stays, its block read straight into it: it
  // is not cheap to move.
  mol_read::ParsedSdfRecord& read = out.emplace();
  mol_read::MolLineCursor cursor;
  if (auto r = mol_read::parse_mol_lines_into(lines, params.strict_parsing, read.saw_bond_direction, cursor,
                                              read.block);
      !r) {
    out.reset();
    return r;
  }
  BV_TRY(mol_finalize::finalize_record_block(out, params.coordinate_mode, mol_finalize::post_options(params)));
  mol_read::ParsedSdfRecord& record = *out;
  DataItemReader items(record, params.strict_parsing, params.process_property_lists);
  const auto dropped = [&](mol_read::MolReadError error) {
    out.reset();
    return std::unexpected(std::move(error));
  };
  // Every line but the last ended in a line feed; the last, after the final
  // line feed, is an item line only when it holds something.
  for (size_t i = cursor.line; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool last = i + 1 == lines.size();
    if (last && line.empty()) break;
    auto step = items.feed(line);
    if (!step) return dropped(std::move(step).error());
    if (*step == DataItemReader::Step::RecordEnd) return {};
  }
  if (auto r = items.finish(); !r) return dropped(std::move(r).error());
  return {};
}

std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> parse_sdf_record(std::string_view text,
                                                                                  const SdfReadParams& params) {
  std::optional<mol_read::ParsedSdfRecord> out;
  BV_TRY(parse_sdf_record_into(text, params, out));
  return std::move(*out);
}

}  // namespace brevantis::formats::sdf
