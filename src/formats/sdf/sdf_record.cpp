#include "formats/sdf/sdf_record.hpp"

#include "formats/mol_finalize/finalize.hpp"
#include "formats/mol_read/mol_block.hpp"
#include "formats/sdf/data_items.hpp"
#include "support/try.hpp"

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

std::expected<mol_read::ParsedSdfRecord, mol_read::MolReadError> parse_sdf_record(std::string_view text,
                                                                                  const SdfReadParams& params) {
  bool saw_bond_direction = false;
  mol_read::MolLineCursor cursor;
  mol_read::ParsedMolBlock block =
      BV_TRY(mol_read::parse_mol_block(text, params.strict_parsing, saw_bond_direction, cursor));
  std::optional<mol_read::ParsedSdfRecord> finished;
  BV_TRY(mol_finalize::finalize_mol_block_into(std::move(block), saw_bond_direction, params.coordinate_mode,
                                               mol_finalize::post_options(params), finished));
  mol_read::ParsedSdfRecord record = std::move(*finished);
  // The data section starts after the lines the block reader consumed.
  size_t start = 0;
  for (size_t i = 0; i < cursor.line && start <= text.size(); ++i) {
    const size_t lf = text.find('\n', start);
    start = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
  }
  DataItemReader items(record, params.strict_parsing, params.process_property_lists);
  while (start <= text.size()) {
    const size_t lf = text.find('\n', start);
    const size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (lf == std::string_view::npos && line.empty()) break;
    if (BV_TRY(items.feed(line)) == DataItemReader::Step::RecordEnd) return record;
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  BV_TRY(items.finish());
  return record;
}

}  // namespace brevantis::formats::sdf
