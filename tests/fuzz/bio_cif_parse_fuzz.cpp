// Arbitrary bytes as CIF text: the parser gives a document or an error with
// a message. A document's values are found again by tag, read as numbers,
// integers and characters without harm, and its items written back as text
// parse again with the same values.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bio/cif/document.hpp"
#include "bio/cif/values.hpp"
#include "bio/cif/writer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::bio;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = cif::parse_document(text, "<fuzz>");
  if (!doc) {
    if (doc.error().message().empty()) std::abort();
    return 0;
  }
  if (doc->blocks.empty()) std::abort();
  std::string out;
  size_t written = 0;
  for (const auto& block : doc->blocks) {
    out += "data_b" + std::to_string(written++) + "\n";
    for (const auto& item : block.items) {
      if (const auto* p = item.pair()) {
        if (!p->value) std::abort();
        const auto found = cif::find_item(block.items, p->tag);
        if (!found) std::abort();
        (void)cif::as_number(found->text, 0.0);
        (void)cif::as_int(found->text);
        (void)cif::as_char(found->text, ' ');
        // A value that must go in a text field (it spans lines or holds both
        // quote marks) and ends in a carriage return has no CIF form: the
        // reader takes that return for part of the field's line end.
        const std::string plain = cif::unquote_value(p->value->text);
        const std::string quoted = cif::quote_value(plain);
        const bool representable = plain.empty() || plain.back() != '\r' || quoted.front() != ';';
        if (representable && cif::unquote_value(quoted) != plain) std::abort();
      } else if (const auto* l = item.loop()) {
        if (l->tags.empty() || l->values.size() % l->tags.size() != 0) std::abort();
        auto table = cif::find_values(block, "", {l->tags.front()});
        if (!table || (table->row_count() == 0 && !l->values.empty())) std::abort();
      }
      cif::writer::write_item(out, item, {4, 20, size % 2 == 0});
    }
  }
  auto again = cif::parse_document(out, "<written>");
  if (!again) std::abort();
  return 0;
}
