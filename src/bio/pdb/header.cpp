// Header, sequence, secondary-structure, CONECT and crystallographic
// records.

#include <algorithm>
#include <cstring>

#include "bio/numeric.hpp"
#include "bio/pdb/state.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::pdb {
namespace {

// Line feed and carriage return count as well, so a field that runs to the end of the line loses
// its line ending together with its padding.
bool is_trailing(uint8_t c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

// Columns `first`..`last` (1-based), cut at the line's end.
std::string_view columns(const PdbLine& line, size_t first, size_t last) {
  // A field that starts past the end is empty. The subtraction below relies on this check, since
  // first > n would wrap the unsigned count.
  if (first > line.n) return {};
  // With first 73, last 80 and a line of 75 bytes, the view holds min(80, 75) - 73 + 1 = 3 bytes.
  // These may include the line ending, so callers trim the result.
  return std::string_view(line.col(first), std::min(last, line.n) - first + 1);
}

// Leading blanks stay, which matters to handle_header: a continued title keeps the blank that
// separates it from the text before.
std::string_view trim_trailing(std::string_view s) {
  while (!s.empty() && is_trailing(static_cast<uint8_t>(s.back()))) s.remove_suffix(1);
  return s;
}

// Copies the bytes only if all of them are valid UTF-8. The error carries the zero-based offset of
// the field in the line and the length of the valid prefix, so the first bad byte is at offset +
// valid.
std::expected<std::string, PdbTextFieldError> header_text(std::string_view bytes, size_t offset) {
  const size_t valid = utf8_valid_up_to(bytes);
  if (valid != bytes.size()) return std::unexpected(PdbTextFieldError::TextFieldNotUtf8{offset, valid});
  return std::string(bytes);
}

std::unexpected<PdbRecordError> header_error(PdbTextFieldError e) {
  return std::unexpected<PdbRecordError>(PdbRecordError::Header{std::move(e)});
}

// Describes a refused chain name by its length after trimming and the first byte that is not
// ASCII. Helix, sheet and modified-residue handlers each turn it into their own error type.
struct ChainProblem {
  size_t width;
  std::optional<uint8_t> non_ascii;
};

// A trimmed chain name of a two-column field, or what stands in its way.
std::expected<PdbChainId, ChainProblem> chain_field(const char* at) {
  const std::string_view trimmed = trim_field_bytes(std::string_view(at, 2));
  for (char c : trimmed) {
    if (static_cast<uint8_t>(c) >= 0x80)
      return std::unexpected(ChainProblem{trimmed.size(), static_cast<uint8_t>(c)});
  }
  // The result is dereferenced unchecked. This rests on the steps above: the name is at most two
  // bytes long and each byte is below 0x80.
  return *PdbChainId::from_ascii(trimmed);
}

// Finds the staging entry by exact name, or appends an empty one. SEQRES and DBREF records of one
// chain therefore meet in the same entry, whichever comes first, and entries keep the order in
// which chains first appear.
PdbEntitySequenceStaging& sequence_of(PdbReaderState& state, std::string_view name) {
  for (auto& s : state.chain_sequences) {
    if (s.name == name) return s;
  }
  state.chain_sequences.push_back({});
  state.chain_sequences.back().name = std::string(name);
  return state.chain_sequences.back();
}

// A field without a number yields no id at all, even if it has an insertion code.
std::optional<PdbSeqId> seq_id_of(const SeqField& f) {
  if (!f.number) return std::nullopt;
  PdbSeqId id{*f.number, std::nullopt};
  if (f.has_insertion_code) id.ins_code = f.insertion_code;
  return id;
}

}  // namespace

// Turns DD-MMM-YY or DD-MMM-YYYY into YYYY-MM-DD: "05-mar-04" becomes "2004-03-05". An empty
// string means that the day or year digits are missing. The separators and the range of the day
// are not checked.
std::string pdb_date_to_iso(std::string_view t) {
  auto digit = [&](size_t i) { return i < t.size() && is_digit(static_cast<uint8_t>(t[i])); };
  if (t.size() < 9 || !digit(0) || !digit(1) || !digit(7) || !digit(8)) return {};
  std::string year;
  // A four-digit year needs digits at positions 9 and 10 too, otherwise the two-digit rule
  // applies.
  if (t.size() >= 11 && digit(9) && digit(10)) {
    year = std::string(t.substr(7, 4));
  } else {
    // The first year digit picks the century: "69" gives 2069 and "70" gives 1970.
    year = (t[7] < '7' ? "20" : "19") + std::string(t.substr(7, 2));
  }
  char key[3];
  size_t key_len = 0;
  for (size_t i = 3; i < 6; ++i) {
    // Clearing bit 0x20 makes letters upper case, so "Mar" and "MAR" match alike. It also turns a
    // blank into zero, which ends the key.
    const char c = static_cast<char>(static_cast<uint8_t>(t[i]) & 0xDF);
    if (c == 0) break;
    key[key_len++] = c;
  }
  constexpr std::string_view kMonths = "JAN01FEB02MAR03APR04MAY05JUN06JUL07AUG08SEP09OCT10NOV11DEC122222";
  // Each name is followed by its two-digit number, so MAR found at 10 reads "03" at 13. An unknown
  // month does not reject the date: "12-QQQ-99" gives "1999-xx-12".
  const size_t p = kMonths.find(std::string_view(key, key_len));
  const std::string month = p == std::string_view::npos ? "xx" : std::string(kMonths.substr(p + 3, 2));
  return year + "-" + month + "-" + std::string(t.substr(0, 2));
}

std::expected<void, PdbRecordError> handle_conect(PdbReaderState& state, const PdbLine& line) {
  const int32_t serial = decode_serial_field(line.col(7));
  // Serial 0 stands for no atom, here and for the partners below, and such a record is dropped
  // without an error.
  if (line.n < 11 || serial == 0) return {};
  // Indexing creates the entry even if no partner follows. Further records for the same serial
  // append to its list, and repeated partners are kept as repeats.
  auto& partners = state.conect_map[serial];
  // These are zero-based offsets of up to four partner fields, at columns 12, 17, 22 and 27.
  for (size_t offset : {11, 16, 21, 26}) {
    if (line.n <= offset) break;
    const int32_t partner = decode_serial_field(line.bytes.data() + offset);
    if (partner != 0) partners.push_back(partner);
  }
  return {};
}

// Appends up to 13 residue names to the chain's list. Names from successive records join in file
// order, as the record's own serial number and residue count are not read.
void handle_seqres(PdbReaderState& state, const PdbLine& line) {
  const std::string_view chain = trim_field_bytes(std::string_view(line.col(11), 2));
  auto& sequence = sequence_of(state, chain);
  sequence.kind = 1;
  for (size_t offset = 19; offset <= 67; offset += 4) {
    if (offset >= line.n) break;
    // The last field may be cut short: at offset 19 in a line of 21 bytes the view is two bytes
    // wide.
    const std::string_view field(line.bytes.data() + offset, std::min<size_t>(3, line.n - offset));
    const std::string_view name = trim_field_bytes(field);
    if (!name.empty()) sequence.residue_names.emplace_back(name);
  }
}

// Handles the one-line form, with a blank in column 6, and the two-line form. There '1' opens a
// reference, and any other byte completes the last one opened for the same chain.
std::expected<void, PdbRecordError> handle_dbref(PdbReaderState& state, const PdbLine& line) {
  const std::string_view chain = trim_field_bytes(std::string_view(line.col(12), 2));
  auto& sequence = sequence_of(state, chain);
  sequence.kind = 1;
  const uint8_t kind = line.at(6);
  if (kind == ' ' || kind == '1') {
    sequence.dbrefs.push_back({});
  } else if (sequence.dbrefs.empty()) {
    // A second half with no reference to complete is not an error. The flag makes read_pdb leave
    // its loop after this record and finalize what it has so far.
    state.stop_after_dbref = true;
    return {};
  }
  PdbDbRefStaging& ref = sequence.dbrefs.back();
  // Errors report zero-based offsets, so column 15 is given as 14.
  auto fail = [](size_t offset) {
    return std::unexpected(PdbRecordError::DbRef{PdbDbRefError::SourceIntegerOutsideDefinedRange{offset}});
  };
  auto text = [&](size_t first, size_t last) {
    return std::string(trim_field_bytes(columns(line, first, last)));
  };
  if (kind == ' ' || kind == '1') {
    const auto begin = parse_seq_field(line.col(15));
    if (!begin) return fail(14);
    // Both ends are parsed before either is stored.
    const auto end = parse_seq_field(line.col(21));
    if (!end) return fail(20);
    ref.seq_begin = seq_id_of(*begin);
    ref.seq_end = seq_id_of(*end);
    ref.db_name = text(27, 32);
  }
  // Reads one database position. On failure it returns the zero-based offset of the number, which
  // the callers pass on to fail. The two-line form has no insertion code column and passes
  // nullopt.
  auto db_position =
      [&](size_t column, size_t width,
          std::optional<size_t> code_column) -> std::expected<std::optional<PdbSeqId>, size_t> {
    const auto value = parse_int_field(line.col(column), width);
    if (!value) return std::unexpected(column - 1);
    PdbSeqId id{*value, std::nullopt};
    if (code_column && line.at(*code_column) != ' ') id.ins_code = line.at(*code_column);
    return id;
  };
  if (kind == ' ') {
    ref.accession_code = text(34, 41);
    ref.id_code = text(43, 54);
    auto b = db_position(56, 5, 61);
    if (!b) return fail(b.error());
    auto e = db_position(63, 5, 68);
    if (!e) return fail(e.error());
    ref.db_begin = *b;
    ref.db_end = *e;
  } else if (kind == '1') {
    // The accession code and database positions of this form come with the second record, which
    // fills the same entry.
    ref.id_code = text(48, 67);
  } else {
    ref.accession_code = text(19, 40);
    auto b = db_position(46, 10, std::nullopt);
    if (!b) return fail(b.error());
    auto e = db_position(58, 10, std::nullopt);
    if (!e) return fail(e.error());
    ref.db_begin = *b;
    ref.db_end = *e;
  }
  return {};
}

std::expected<void, PdbRecordError> handle_helix(PdbReaderState& state, const PdbLine& line) {
  // Short records are skipped silently, so a helix missing from the result need not have caused an
  // error.
  if (line.n < 40) return {};
  auto fail = [](PdbHelixRecordError e) { return std::unexpected(PdbRecordError::Helix{std::move(e)}); };
  BioHelix helix;
  struct End {
    size_t chain, name, seq;
    AtomAddress* out;
  };
  // Both ends go through the same parsing and differ just in their columns. Each entry points into
  // the local helix, which is stored after all fields have parsed.
  for (const End& end : {End{19, 16, 22, &helix.start}, End{31, 28, 34, &helix.end}}) {
    auto chain = chain_field(line.col(end.chain));
    if (!chain) {
      return fail(PdbHelixRecordError::ChainNameNotRepresentable{end.chain - 1, chain.error().width,
                                                                 chain.error().non_ascii});
    }
    auto residue = parse_residue_key(line.col(end.seq), line.col(end.name));
    if (!residue) return fail(PdbHelixRecordError::ResidueAddress{std::move(residue).error()});
    end.out->chain_name = *chain;
    end.out->residue = *residue;
  }
  const auto helix_class = parse_int_field(line.col(39), 2);
  if (!helix_class) return fail(PdbHelixRecordError::IntegerOutsideSourceDefinedRange{38, 2});
  // Values 1 to 10 map straight to the enum. A readable number outside that range, such as 0 or
  // 11, becomes UnknownHelix instead of failing the read.
  helix.pdb_helix_class = *helix_class >= 1 && *helix_class <= 10 ? static_cast<BioHelixClass>(*helix_class)
                                                                  : BioHelixClass::UnknownHelix;
  if (line.n >= 73) {
    const auto length = parse_int_field(line.col(73), 5);
    if (!length) return fail(PdbHelixRecordError::IntegerOutsideSourceDefinedRange{72, 5});
    helix.length = *length;
  }
  state.helices.push_back(std::move(helix));
  return {};
}

std::expected<void, PdbRecordError> handle_sheet(PdbReaderState& state, const PdbLine& line) {
  if (line.n < 40) return {};
  auto fail = [](PdbSecondaryRecordError e) { return std::unexpected(PdbRecordError::Sheet{std::move(e)}); };
  const std::string_view id = trim_field_bytes(std::string_view(line.col(12), 3));
  // The sheet id is checked before anything else is parsed, because it is the key by which strands
  // are grouped below.
  if (const size_t valid = utf8_valid_up_to(id); valid != id.size()) {
    return fail(PdbSecondaryRecordError::TextFieldNotUtf8{11, valid});
  }
  BioStrand strand;
  // Fills the chain and residue of one address. The atom name is left to the caller, since strand
  // ends have none and bond atoms get theirs separately.
  auto address = [&](size_t chain_col, size_t name_col, size_t seq_col,
                     AtomAddress& out) -> std::expected<void, PdbSecondaryRecordError> {
    auto chain = chain_field(line.col(chain_col));
    if (!chain) {
      return std::unexpected(PdbSecondaryRecordError::ChainNameNotRepresentable{
          chain_col - 1, chain.error().width, chain.error().non_ascii});
    }
    auto residue = parse_residue_key(line.col(seq_col), line.col(name_col));
    if (!residue)
      return std::unexpected(
          PdbSecondaryRecordError::ResidueAddress{seq_col - 1, std::move(residue).error()});
    out.chain_name = *chain;
    out.residue = *residue;
    return {};
  };
  if (auto r = address(21, 18, 23, strand.start); !r) return fail(std::move(r).error());
  if (auto r = address(32, 29, 34, strand.end); !r) return fail(std::move(r).error());
  // An unreadable sense falls back to 0 rather than failing, unlike the addresses.
  strand.sense = parse_int_field(line.col(39), 2).value_or(0);
  // The hydrogen-bond atoms are optional. In a shorter line both keep their default state.
  if (line.n > 67) {
    // Here 41, and 56 further down, are zero-based offsets, while address takes 1-based columns.
    // The atom name thus starts at column 42, just before the residue name at 46.
    auto atom2 = parse_name_field(line.bytes.data(), 41);
    if (!atom2) return fail(std::move(atom2).error());
    if (auto r = address(49, 46, 51, strand.hbond_atom2); !r) return fail(std::move(r).error());
    strand.hbond_atom2.logical_atom_name = *atom2;
    auto atom1 = parse_name_field(line.bytes.data(), 56);
    if (!atom1) return fail(std::move(atom1).error());
    if (auto r = address(64, 61, 66, strand.hbond_atom1); !r) return fail(std::move(r).error());
    strand.hbond_atom1.logical_atom_name = *atom1;
  }
  auto sheet =
      std::find_if(state.sheets.begin(), state.sheets.end(), [&](const BioSheet& s) { return s.name == id; });
  if (sheet == state.sheets.end()) {
    state.sheets.push_back(BioSheet{std::string(id), {}});
    // The iterator is taken anew because push_back may have invalidated the old one.
    sheet = state.sheets.end() - 1;
  }
  sheet->strands.push_back(std::move(strand));
  return {};
}

std::expected<void, PdbRecordError> handle_modres(PdbReaderState& state, const PdbLine& line) {
  auto fail = [](PdbModResRecordError e) { return std::unexpected(PdbRecordError::ModRes{std::move(e)}); };
  BioModRes record;
  auto chain = chain_field(line.col(16));
  if (!chain)
    return fail(
        PdbModResRecordError::ChainNameNotRepresentable{chain.error().width, chain.error().non_ascii});
  auto residue = parse_residue_key(line.col(19), line.col(13));
  if (!residue) return fail(PdbModResRecordError::ResidueAddress{std::move(residue).error()});
  record.chain_name = *chain;
  record.res_id = *residue;
  // Trims and validates one text field. The offset reported is that of the field's first column,
  // while the valid length counts from the trimmed text.
  auto text = [&](std::string_view bytes, size_t offset) -> std::expected<std::string, PdbModResRecordError> {
    const std::string_view trimmed = trim_field_bytes(bytes);
    if (const size_t valid = utf8_valid_up_to(trimmed); valid != trimmed.size()) {
      return std::unexpected(PdbModResRecordError::TextFieldNotUtf8{offset, valid});
    }
    return std::string(trimmed);
  };
  auto parent = text(std::string_view(line.col(25), 3), 24);
  if (!parent) return fail(std::move(parent).error());
  record.parent_comp_id = *parent;
  if (line.n >= 30) {
    auto details = text(columns(line, 30, 70), 29);
    if (!details) return fail(std::move(details).error());
    record.details = *details;
  }
  // An id in columns 73 to 80 is accepted only if the two columns before it are blank, so that
  // details text running on past column 70 is not mistaken for one.
  if (line.n > 72 && line.at(71) == ' ' && line.at(72) == ' ') {
    auto mod_id = text(columns(line, 73, 80), 72);
    if (!mod_id) return fail(std::move(mod_id).error());
    record.mod_id = *mod_id;
  }
  state.mod_residues.push_back(std::move(record));
  return {};
}

void handle_hetnam(PdbReaderState& state, const PdbLine& line) {
  // The long name sits in columns 72 to 79 and needs a blank before it. Ordinary records without
  // one are ignored here.
  if (line.n < 72 || line.at(71) != ' ') return;
  const std::string_view long_name = trim_field_bytes(columns(line, 72, 79));
  if (long_name.empty()) return;
  const std::string_view short_name = trim_field_bytes(std::string_view(line.col(12), 3));
  // Stored as long name first, then the three-column short name.
  state.long_residue_names.emplace_back(std::string(long_name), std::string(short_name));
}

std::expected<void, PdbRecordError> handle_header(PdbReaderState& state, const PdbLine& line) {
  // The first two letters, made upper case, are enough to tell apart the five record types that
  // dispatch sends here.
  const uint8_t b0 = line.at(1) & 0xDF, b1 = line.at(2) & 0xDF;
  const std::string_view rest =
      line.n >= 11 ? std::string_view(line.col(11), line.n - 10) : std::string_view{};
  if (b0 == 'H') {  // HEADER
    if (line.n < 51) return {};
    auto classification = header_text(trim_trailing(std::string_view(line.col(11), 40)), 10);
    if (!classification) return header_error(std::move(classification).error());
    state.info["_struct_keywords.pdbx_keywords"] = *classification;
    // The nine columns passed on hold a two-digit year, so the century rule of pdb_date_to_iso
    // applies. A date it rejects leaves any earlier value in place.
    if (line.n >= 60) {
      const std::string date = pdb_date_to_iso(std::string_view(line.col(51), 9));
      if (!date.empty()) state.info["_pdbx_database_status.recvd_initial_deposition_date"] = date;
    }
    if (line.n >= 67) {
      auto id = header_text(trim_trailing(std::string_view(line.col(63), 4)), 62);
      if (!id) return header_error(std::move(id).error());
      if (!id->empty()) state.info["_entry.id"] = *id;
    }
    return {};
  }
  if (line.n < 11) return {};
  if (b0 == 'A') {  // AUTHOR
    size_t start = 11;
    while (start <= line.n && (line.at(start) == ' ' || line.at(start) == '\t')) ++start;
    std::string_view text =
        start <= line.n ? std::string_view(line.col(start), line.n - start + 1) : std::string_view{};
    text = trim_trailing(text);
    std::vector<std::string> pieces;
    size_t piece_start = 0;
    // Splits at commas and keeps empty pieces. At least one piece is pushed, so pieces.front()
    // below is valid. A trailing comma leaves an empty last piece, which tells the next AUTHOR
    // record that the name before it was complete.
    while (true) {
      const size_t comma = text.find(',', piece_start);
      const std::string_view piece = text.substr(
          piece_start, comma == std::string_view::npos ? std::string_view::npos : comma - piece_start);
      auto owned = header_text(piece, start - 1 + piece_start);
      if (!owned) return header_error(std::move(owned).error());
      pieces.push_back(std::move(*owned));
      if (comma == std::string_view::npos) break;
      piece_start = comma + 1;
    }
    auto& authors = state.metadata.authors;
    std::string previous;
    // The last name so far may continue on this line, so it is taken off the list and joined to
    // the first piece.
    if (!authors.empty()) {
      previous = std::move(authors.back());
      authors.pop_back();
    }
    if (!previous.empty()) {
      // After a hyphen or full stop no blank is added: "J." and "DOE" give "J.DOE", while "VAN"
      // and "DOE" give "VAN DOE".
      const bool glue = previous.back() == '-' || previous.back() == '.';
      pieces.front() = previous + (glue ? "" : " ") + pieces.front();
    }
    for (auto& p : pieces) authors.push_back(std::move(p));
    return {};
  }
  std::string_view text = trim_trailing(rest);
  const char* key = nullptr;
  if (b0 == 'E' && b1 == 'X') {  // EXPDTA
    while (!text.empty() && is_trailing(static_cast<uint8_t>(text.front()))) text.remove_prefix(1);
    key = "_exptl.method";
  } else if (b0 == 'T') {
    key = "_struct.title";
  } else {
    key = "_struct_keywords.text";
  }
  auto owned = header_text(text, 10);
  if (!owned) return header_error(std::move(owned).error());
  // Continuation lines append to the value with nothing put between them.
  state.info[key] += *owned;
  return {};
}

std::expected<void, PdbRecordError> handle_crystallographic(PdbReaderState& state, const PdbLine& line) {
  const uint8_t first = line.at(1) & 0xDF;
  if (first == 'O') {  // ORIGXn
    state.has_origx = true;
    parse_matrix_row(state.origx, line.bytes.data(), line.n);
    return {};
  }
  if (first == 'S') {  // SCALEn
    // The row number returned tells when the matrix is complete. Rows 1 and 2 just wait in
    // state.matrix_rows.
    if (parse_matrix_row(state.matrix_rows, line.bytes.data(), line.n) == 3) {
      state.crystal.set_scale(state.matrix_rows);
      // MTRIX records gather their rows in the same buffer, so it must be back at identity before
      // they start.
      state.matrix_rows = BioTransform::identity();
    }
    return {};
  }
  if (first == 'C') {  // CRYST1
    if (line.n < 55) return {};
    auto real = [&](size_t column, size_t width) {
      return numeric::parse_f64_prefix(std::string_view(line.col(column), width)).value;
    };
    // Three cell lengths of nine columns are followed by three angles of seven.
    auto set = state.crystal.set_parameters(real(7, 9), real(16, 9), real(25, 9), real(34, 7), real(41, 7),
                                            real(48, 7));
    if (!set) {
      return std::unexpected(
          PdbRecordError::Crystal{PdbHeaderError::BioStructureData{std::move(set).error()}});
    }
    auto crystal_text = [&](size_t first_col, size_t last_col,
                            size_t offset) -> std::expected<std::string, PdbRecordError> {
      const std::string_view bytes = trim_field_bytes(columns(line, first_col, last_col));
      if (const size_t valid = utf8_valid_up_to(bytes); valid != bytes.size()) {
        return std::unexpected(PdbRecordError::Crystal{PdbHeaderError::TextFieldNotUtf8{offset, valid}});
      }
      return std::string(bytes);
    };
    if (line.n >= 57) state.crystal.space_group_hm = BV_TRY(crystal_text(56, 66, 55));
    if (line.n >= 68) state.crystal.set_z_pdb(BV_TRY(crystal_text(67, 70, 66)));
    return {};
  }
  // MTRIXn
  if (parse_matrix_row(state.matrix_rows, line.bytes.data(), line.n) != 3) return {};
  // Reached on the third row, so the operator's id and its flag come from that record.
  const std::string_view id = trim_field_bytes(columns(line, 8, 10));
  if (const size_t valid = utf8_valid_up_to(id); valid != id.size()) {
    return std::unexpected(PdbRecordError::Mtrix{PdbTextFieldError::TextFieldNotUtf8{7, valid}});
  }
  // An identity operator is not added to the list; just its id is kept. The buffer needs no reset,
  // as it already equals identity.
  if (state.matrix_rows == BioTransform::identity()) {
    state.info["_struct_ncs_oper.id"] = std::string(id);
    return {};
  }
  state.ncs_operators.push_back(
      BioNcsOperator{std::string(id), line.n > 59 && line.at(60) == '1', state.matrix_rows});
  state.matrix_rows = BioTransform::identity();
  return {};
}

}  // namespace brevantis::bio::pdb
