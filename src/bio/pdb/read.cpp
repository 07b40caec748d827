/*
 * Reads PDB text line by line into a PdbReaderState and turns that state into a BioStructure.
 * read_pdb copies each line into a zero-filled fixed buffer, and dispatch picks a handler by the
 * first letters of the record. Handlers store what they read in the shared state, so the order of
 * records matters. Reading stops at the end of the text, a line starting with a zero byte, an END
 * record, a DBREF continuation with nothing to continue, or the first error. Unless an error ended
 * it, finalize_structure then consumes the state. The functions at the end render a PdbReaderError
 * as debug output or as a message.
 */
#include "bio/pdb/read.hpp"

#include <cstring>
#include <limits>

#include "bio/pdb/state.hpp"

namespace brevantis::bio::pdb {
namespace {

// Keeps the bytes as they stand in the input, without the case folding of dispatch, and pads short
// lines with zeros.
std::vector<uint8_t> record_tag(const PdbLine& line) {
  std::vector<uint8_t> tag(4, 0);
  for (size_t i = 0; i < std::min<size_t>(line.n, 4); ++i) tag[i] = static_cast<uint8_t>(line.bytes[i]);
  return tag;
}

// The key has been case-folded by dispatch, so the word must be four upper-case letters.
bool key_is(const uint8_t key[4], const char* word) {
  for (size_t i = 0; i < 4; ++i) {
    if (key[i] != static_cast<uint8_t>(word[i])) return false;
  }
  return true;
}

// Matches three-letter records by checking that the fourth byte, taken unfolded, ends the word.
// Line endings, tab, zero, blank and ASCII punctuation up to 0x2F pass, so "END\n" matches and
// "ENDM" does not.
bool three_then_separator(const uint8_t key[4], const char* word, uint8_t b4) {
  return key[0] == static_cast<uint8_t>(word[0]) && key[1] == static_cast<uint8_t>(word[1]) &&
         key[2] == static_cast<uint8_t>(word[2]) && (b4 <= 0x0F || (b4 >= 0x20 && b4 <= 0x2F));
}

std::expected<void, PdbRecordError> handle_remark(PdbReaderState& state, const PdbLine& line) {
  std::string_view text(line.bytes.data(), line.n);
  // Removes one line ending, be it LF, CRLF or CR. Blanks and the record name stay in the stored
  // remark.
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  } else if (!text.empty() && text.back() == '\r') {
    text.remove_suffix(1);
  }
  const size_t valid = utf8_valid_up_to(text);
  if (valid != text.size())
    return std::unexpected(PdbRecordError::Remark{PdbRemarkError::TextFieldNotUtf8{valid}});
  state.remarks.emplace_back(text);
  return {};
}

std::expected<void, PdbRecordError> dispatch(PdbReaderState& state, const PdbLine& line) {
  uint8_t key[4];
  // Clearing bit 0x20 makes the match ignore case. Reading four bytes before the length check is
  // possible because the buffer is zero-filled.
  for (size_t i = 0; i < 4; ++i) key[i] = static_cast<uint8_t>(line.bytes[i]) & 0xDF;
  const uint8_t b4 = static_cast<uint8_t>(line.bytes[3]);
  if (line.n < 3) return {};
  if (key_is(key, "ANIS")) return handle_anisou(state, line);
  if (key_is(key, "ATOM") || key_is(key, "HETA")) return handle_atom(state, line);
  if (three_then_separator(key, "TER", b4)) {
    if (!state.ignore_ter) handle_ter(state);
    return {};
  }
  if (key_is(key, "MODE")) return handle_model(state, line);
  if (key_is(key, "ENDM")) {
    handle_endmdl(state);
    return {};
  }
  if (three_then_separator(key, "END", b4)) {
    state.end_seen = true;
    return {};
  }
  if (key_is(key, "REMA")) return handle_remark(state, line);
  if (key_is(key, "CONE")) return handle_conect(state, line);
  if (key_is(key, "SEQR")) {
    handle_seqres(state, line);
    return {};
  }
  if (key_is(key, "HELI")) return handle_helix(state, line);
  if (key_is(key, "SHEE")) return handle_sheet(state, line);
  if (key_is(key, "SSBO") || key_is(key, "LINK") || key_is(key, "CISP")) {
    // The raw line is kept instead of being parsed at this point.
    state.connection_lines.emplace_back(line.bytes.data(), line.n);
    return {};
  }
  if (key_is(key, "MODR")) return handle_modres(state, line);
  if (key_is(key, "HETN")) {
    handle_hetnam(state, line);
    return {};
  }
  if (key_is(key, "DBRE")) return handle_dbref(state, line);
  if (key_is(key, "AUTH") || key_is(key, "EXPD") || key_is(key, "HEAD") || key_is(key, "KEYW") ||
      key_is(key, "TITL")) {
    return handle_header(state, line);
  }
  if (key_is(key, "ORIG") || key_is(key, "SCAL") || key_is(key, "CRYS") || key_is(key, "MTRI")) {
    return handle_crystallographic(state, line);
  }
  // Other formats are looked for only until a model exists; after that, unknown records are simply
  // ignored.
  if (!state.current_model) {
    if (key_is(key, "DATA") && line.bytes[4] == '_') {
      return std::unexpected(PdbRecordError::InputFormat{PdbInputFormatError::Cif{state.source_name}});
    }
    const auto b = [&](size_t i) { return static_cast<uint8_t>(line.bytes[i]) & 0xDF; };
    // The constants are folded like the input, since the mask changes punctuation too: '{' is 0x7B
    // and becomes 0x5B. Together the tests look for a line starting with {"data_ in either case.
    if (b(0) == (0x7B & 0xDF) && b(1) == (0x22 & 0xDF) && b(2) == 'D' && b(3) == 'A' && b(4) == 'T' &&
        b(5) == 'A' && b(6) == ('_' & 0xDF)) {
      return std::unexpected(PdbRecordError::InputFormat{PdbInputFormatError::Mmjson{state.source_name}});
    }
  }
  return {};
}

}  // namespace

std::string structure_name_from_source(std::string_view name) {
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  // The .gz suffix goes first so that .pdb is exposed: "dir/1abc.pdb.gz" gives "1abc". The size
  // checks keep a bare ".gz" or ".pdb" from becoming empty.
  if (name.size() >= 4 && name.ends_with(".gz")) name.remove_suffix(3);
  if (name.size() > 4 && name.ends_with(".pdb")) name.remove_suffix(4);
  return std::string(name);
}

std::expected<BioStructure, PdbReaderError> read_pdb(std::string_view text, std::string_view source_name,
                                                     const BioPdbReadParams& params) {
  PdbReaderState state;
  state.name = structure_name_from_source(source_name);
  state.source_name = std::string(source_name);
  const int32_t asked = params.max_line_length;
  // A limit below 1 or above kLineLimit is replaced by kLineLimit.
  state.line_limit = asked >= 1 && static_cast<size_t>(asked) <= kLineLimit ? static_cast<size_t>(asked) : kLineLimit;
  state.check_non_ascii = params.check_non_ascii;
  state.ignore_ter = params.ignore_ter;
  state.split_chain_on_ter = params.split_chain_on_ter;
  state.skip_remarks = params.skip_remarks;

  PdbLine line;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t window = std::min(state.line_limit, text.size() - pos);
    const void* lf = std::memchr(text.data() + pos, '\n', window);
    const size_t len =
        lf ? static_cast<size_t>(static_cast<const char*>(lf) - (text.data() + pos)) + 1 : window;
    // Handlers read fixed columns that may lie past the line's end, and strlen below needs a
    // terminator. Without the clearing they would see bytes of the previous line.
    std::memset(line.bytes.data(), 0, line.bytes.size());
    std::memcpy(line.bytes.data(), text.data() + pos, len);
    pos += len;
    // The length includes the newline but stops at an embedded zero byte.
    line.n = std::strlen(line.bytes.data());
    if (line.n == 0) break;
    if (line.bytes[line.n - 1] != '\n') {
      // The rest of an over-long (or NUL-cut) physical line is not read.
      while (pos < text.size()) {
        // The byte that ends the skip is consumed, so the next line starts right after it.
        const auto c = static_cast<uint8_t>(text[pos++]);
        if (c == '\n' || c == 0 || c >= 0x80) break;
      }
    }
    // Checked before the increment, which would otherwise overflow a signed integer.
    if (state.line_number == std::numeric_limits<int32_t>::max()) {
      return std::unexpected(PdbReaderError{
          std::nullopt, PdbReaderStage::Stream, {}, PdbRecordError::LineNumberOutsideSourceIntRange{}});
    }
    ++state.line_number;
    // Notes the first such line only; 0 means none, as line numbers start at 1.
    if (state.check_non_ascii && state.non_ascii_line == 0) {
      for (size_t i = 0; i < line.n; ++i) {
        if (static_cast<uint8_t>(line.bytes[i]) >= 0x80) {
          state.non_ascii_line = state.line_number;
          break;
        }
      }
    }
    if (auto handled = dispatch(state, line); !handled) {
      return std::unexpected(PdbReaderError{state.line_number, PdbReaderStage::Record, record_tag(line),
                                            std::move(handled).error()});
    }
    // Both flags end the loop normally, and finalization still runs.
    if (state.end_seen || state.stop_after_dbref) break;
  }
  auto structure = finalize_structure(std::move(state));
  if (!structure) {
    return std::unexpected(PdbReaderError{std::nullopt,
                                          PdbReaderStage::Finalization,
                                          {},
                                          PdbRecordError::Finalization{std::move(structure).error()}});
  }
  return std::move(*structure);
}

}  // namespace brevantis::bio::pdb

namespace brevantis::bio {

namespace {

// The stage as one value: Record carries the record's four-byte tag.
struct StageText {
  // Borrows the tag from the error, which must outlive this value.
  PdbReaderStage stage;
  const std::vector<uint8_t>* tag;
};

void debug_fmt(DebugWriter& w, const StageText& s) {
  if (s.stage == PdbReaderStage::Record) {
    debug_tuple(w, "Record", *s.tag);
  } else {
    w.write(enum_name(s.stage));
  }
}

}  // namespace

void reader_error_debug(DebugWriter& w, const PdbReaderError& e) {
  debug_record(w, "PdbReaderError", "line_number", e.line_number, "stage", StageText{e.stage, &e.record_tag},
               "cause", e.source);
}

void reader_error_message(std::string& out, const PdbReaderError& e) {
  out.append("PDB input failed ");
  // Stream and finalization errors carry no line number, so this part is left out for them.
  if (e.line_number) {
    out.append("at line ");
    out.append(std::to_string(*e.line_number));
    out.push_back(' ');
  }
  out.append("during ");
  // The writer appends to the same string, so the stage lands between the texts around it.
  DebugWriter w(out, false);
  debug_fmt(w, StageText{e.stage, &e.record_tag});
  out.append(": ");
  out.append(e.source->message());
}

}  // namespace brevantis::bio
