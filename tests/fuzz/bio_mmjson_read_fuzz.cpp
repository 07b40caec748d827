// Arbitrary bytes as mmJSON text: the reader gives a CIF document whose
// values the CIF lookups read without harm, or an error with a message and
// a position inside the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bio/cif/values.hpp"
#include "bio/mmjson/read_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brevantis::bio;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = mmjson::read_document(text, "<fuzz>");
  if (!doc) {
    const CifDocumentError& e = doc.error();
    if (e.message().empty() || e.cause() == nullptr) std::abort();
    if (const auto* parse = e.get<CifDocumentError::Parse>()) {
      const JsonError& json = *parse->error;
      if (json.byte_offset > size || json.line == 0 || json.column == 0) std::abort();
    }
    return 0;
  }
  if (doc->source != "<fuzz>") std::abort();
  for (const auto& block : doc->blocks) {
    for (const auto& item : block.items) {
      if (const auto* p = item.pair()) {
        if (!p->value || p->value->text.empty()) std::abort();
        (void)cif::unquote_value(p->value->text);
        (void)cif::as_number(p->value->text, 0.0);
      } else if (const auto* l = item.loop()) {
        if (l->tags.empty() || l->values.size() % l->tags.size() != 0 || l->row_count() < 2) std::abort();
      } else {
        std::abort();
      }
    }
  }
  return 0;
}
