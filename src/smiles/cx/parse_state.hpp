/*
 * Keeps one cursor over the text and the result under construction, so the readers advance the
 * same position and append to the same record list. Opening a record makes it the newest one, and
 * the checkpoint helpers tie progress to that newest record, so a record must be opened before
 * progress is marked. The scanning helpers turn a failed scan into a stored error and false, which
 * a caller can return as it is.
 */
#pragma once

// The reader's working state, shared by the readers of the atom and bond
// fields and those of the substance-group and link-node fields. Each reader
// returns false after storing the error in the result.

#include <optional>
#include <string>
#include <string_view>

#include "smiles/cx/parse.hpp"

namespace brevantis::smiles::cx::detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct CxReader {
  std::string_view text;
  std::optional<CxAtomWindow> window;
  size_t pos = 0;
  CxExtensions out;

  bool at_end() const { return pos >= text.size(); }
  // The NUL returned past the end looks the same as a NUL in the text; at_end tells them apart.
  char peek() const { return pos < text.size() ? text[pos] : '\0'; }
  bool at(char c) const { return pos < text.size() && text[pos] == c; }
  bool at_digit() const { return pos < text.size() && is_digit(text[pos]); }
  bool in_window(uint64_t atom) const { return !window || window->contains(atom); }
  // substr throws when pos is beyond the text size, so pos may reach the size but not pass it.
  bool starts_with(std::string_view s) const { return text.substr(pos).starts_with(s); }

  bool fail(size_t offset, std::string message) {
    out.error = CxParseError{offset, std::move(message)};
    return false;
  }
  bool fail(CxParseError error) {
    out.error = std::move(error);
    return false;
  }
  bool require(char c) {
    if (at(c)) {
      ++pos;
      return true;
    }
    return fail(pos, std::string("expected '") + c + "', found CX syntax mismatch");
  }
  bool read_uint(uint32_t& value) {
    auto v = scan::read_cx_uint(text, pos);
    if (!v) return fail(std::move(v).error());
    value = *v;
    return true;
  }
  bool read_text(std::string& value, std::string_view terminators) {
    auto v = scan::read_cx_text(text, pos, terminators);
    if (!v) return fail(std::move(v).error());
    value = std::move(*v);
    return true;
  }

  // The reference points into the records vector, so a later open may reallocate and leave it
  // dangling.
  template <class R>
  R& open(R record) {
    out.records.emplace_back(std::move(record));
    return std::get<R>(out.records.back());
  }
  size_t current() const { return out.records.size() - 1; }
  void checkpoint(CxPhase phase, std::optional<uint64_t> item = std::nullopt) {
    // Takes pos as it is now, so the item's text has to be consumed before the call.
    out.checkpoints.push_back(CxCheckpoint{item, current(), pos, phase});
  }
  void item_done(uint64_t item) { checkpoint(CxPhase::ItemDone, item); }
  void closed() { checkpoint(CxPhase::Closed); }

  // Readers of the substance-group and link-node fields.
  bool read_link_nodes();
  bool read_data_sgroup();
  bool read_polymer_sgroup();
  bool read_sgroup_hierarchy();
  bool read_variable_attachments();
  bool read_polymer_index_list(std::vector<uint64_t>& list, uint64_t& counter);
};

}  // namespace brevantis::smiles::cx::detail
