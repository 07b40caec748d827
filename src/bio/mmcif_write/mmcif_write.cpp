/*
 * Turns a structure into a document with one block, the document into text and the text into a
 * file, each stage calling the one before and passing its error on. Building runs three groups of
 * category writers over the same block, and the order in which they add items is the order of the
 * text. All values are then checked before the document is returned. The layout comes afterwards,
 * in a step that reports no errors.
 */
#include "bio/mmcif_write/mmcif_write.hpp"

#include "bio/cif/writer.hpp"
#include "bio/mmcif_write/categories.hpp"
#include "diagnostics/io_errors.hpp"
#include "formats/files/files.hpp"
#include "strings/utf8.hpp"

namespace brevantis::bio::mmcif_write {
namespace {

using Error = BioMmcifWriteError;

// Every value must be UTF-8, and a text field must not hold a line that
// begins with ";": a reader would end the field there.
WriteResult check_value(std::string_view tag, std::string_view text) {
  if (!strings::is_valid_utf8(text)) return std::unexpected(Error::InvalidText{std::string(tag)});
  // Only values already in the text-field form are searched.
  if (cif::is_text_field(text)) {
    const size_t inner = text.find("\n;");
    // The closing ";" also follows a line break and must pass. In ";abc\n;" the match is at 4, and
    // 4 + 2 equals the size 6, so the value is accepted; in ";a\n;b\n;" it is at 2, and 4 is less
    // than 7, so it is refused. Looking at the first match is enough, since the closing one comes
    // last.
    if (inner != std::string_view::npos && inner + 2 < text.size()) {
      return std::unexpected(
          Error::UnwritableValue{std::string(tag), "a line of the text begins with \";\""});
    }
  }
  return {};
}

WriteResult check_values(const cif::Block& block) {
  for (const cif::Item& item : block.items) {
    if (const cif::Pair* p = item.pair()) {
      // A pair without a value is checked as empty text.
      if (auto r = check_value(p->tag, p->value ? std::string_view(p->value->text) : ""); !r) return r;
    } else if (const cif::Loop* l = item.loop()) {
      for (size_t i = 0; i < l->values.size(); ++i) {
        // Loop values lie row after row in one list, so the remainder gives the column: with three
        // tags, value 4 belongs to tag 1, counting from 0. The tag serves to name the value in an
        // error.
        if (auto r = check_value(l->tags[i % l->tags.size()], l->values[i].text); !r) return r;
      }
    }
  }
  return {};
}

// "_cell.length_a" gives "_cell"; a tag without a dot gives an empty view. The result points into
// the tag and must not outlive it.
std::string_view tag_category(std::string_view tag) {
  const size_t dot = tag.find('.');
  return dot == std::string_view::npos ? std::string_view() : tag.substr(0, dot);
}

// A loop is set off from whatever stands next to it, while two pairs are set apart only where the
// category changes. A pair without a dot stays joined to the pair after it, but a dotted pair
// followed by one without a dot is separated.
bool separated(const cif::Item& previous, const cif::Item& item) {
  const cif::Pair* a = previous.pair();
  const cif::Pair* b = item.pair();
  if (a == nullptr || b == nullptr) return true;
  if (a->tag.find('.') == std::string::npos) return false;
  if (b->tag.find('.') == std::string::npos) return true;
  return tag_category(a->tag) != tag_category(b->tag);
}

std::string document_text(const cif::Document& doc, const BioMmcifWriteParams& params) {
  const CifWriteOptions options{params.align_pairs, params.align_loops, params.prefer_pairs};
  const char* separator = params.misuse_hash ? "#\n" : "\n";
  std::string out;
  for (size_t b = 0; b < doc.blocks.size(); ++b) {
    const cif::Block& block = doc.blocks[b];
    if (b > 0) out.push_back('\n');
    out += "data_";
    out += block.name;
    out.push_back('\n');
    if (params.misuse_hash) out += "#\n";
    for (size_t i = 0; i < block.items.size(); ++i) {
      // Separators stand between items, never before the first. `compact` drops these but not the
      // "#" lines that `misuse_hash` puts after the block line and at the end.
      if (i > 0 && !params.compact && separated(block.items[i - 1], block.items[i])) out += separator;
      cif::writer::write_item(out, block.items[i], options);
    }
    if (params.misuse_hash) out += "#\n";
  }
  return out;
}

}  // namespace

std::expected<cif::Document, BioMmcifWriteError> build_mmcif_document(const BioStructure& structure,
                                                                      const BioMmcifWriteParams& params) {
  cif::Document doc;
  doc.blocks.emplace_back();
  cif::Block& block = doc.blocks.back();
  // No models is not an error: the document then has one block without items.
  if (structure.num_models() == 0) return doc;
  auto entry_id = write_header_categories(structure, block, params);
  if (!entry_id) return std::unexpected(std::move(entry_id).error());
  if (auto r = write_asym_and_secondary(structure, block, params, *entry_id); !r)
    return std::unexpected(r.error());
  // Worked out once, so that the structure categories share one answer.
  const bool origx = origx_differs(structure.source_state());
  if (auto r = write_structure_categories(block, structure, params, *entry_id, origx); !r) {
    return std::unexpected(r.error());
  }
  // Runs last because it has to see the values from all the writers.
  if (auto r = check_values(block); !r) return std::unexpected(r.error());
  return doc;
}

std::expected<std::string, BioMmcifWriteError> write_mmcif_text(const BioStructure& structure,
                                                                const BioMmcifWriteParams& params) {
  auto doc = build_mmcif_document(structure, params);
  if (!doc) return std::unexpected(std::move(doc).error());
  std::string text = document_text(*doc, params);
  // Each value was checked on its own; this guards the document as a whole.
  if (!strings::is_valid_utf8(text)) return std::unexpected(Error::InvalidText{"mmCIF text"});
  return text;
}

std::expected<void, BioMmcifWriteError> write_mmcif_file(const BioStructure& structure, std::string_view path,
                                                         const BioMmcifWriteParams& params) {
  auto text = write_mmcif_text(structure, params);
  if (!text) return std::unexpected(std::move(text).error());
  auto written = formats::files::write_text_file(path, *text);
  if (!written) {
    formats::files::FileFailure failed = formats::files::file_failure(std::move(written).error(), path);
    return std::unexpected(Error::FileWrite{std::move(failed.path), std::move(failed.source)});
  }
  return {};
}

}  // namespace brevantis::bio::mmcif_write
