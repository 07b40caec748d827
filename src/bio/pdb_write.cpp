/*
 * Turns a structure into PDB text, or refuses with an error when a value does not fit its fixed
 * columns. A Writer walks models, chains, residues and atoms in order and appends 80-column lines
 * to one string; the ANISOU and numbered TER lines copy columns from the atom line before them.
 * The serial counter restarts with each model, while the map from source to written serials lasts
 * for the whole run, so the CONECT records can be written only after the models. The file variant
 * opens no output until the complete text exists.
 */
#include "bio/pdb_write.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "bio/decimal.hpp"
#include "formats/pdb/pdb_columns.hpp"
#include "bio/residue.hpp"
#include "diagnostics/io_errors.hpp"
#include "formats/files/files.hpp"
#include "formats/pdb/atom_record.hpp"

namespace brevantis::bio::pdb_write {
namespace {

using Error = BioPdbWriteError;
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
// 1679616, the smallest value that needs five base-36 digits.
constexpr int64_t kPow36_4 = 36LL * 36 * 36 * 36;

// The value must not be negative, or the remainder would index before the digits. The loop runs at
// least once so that 0 gives "0". Short results are padded with zeros, but long ones are not cut,
// so callers must bound the value.
std::string base36(int64_t value, size_t places) {
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string out;
  do {
    out.insert(out.begin(), digits[value % 36]);
    value /= 36;
  } while (value > 0);
  if (out.size() < places) out.insert(0, places - out.size(), '0');
  return out;
}

// Decimal below 100000, then hybrid-36 in capital letters. The lower-case
// half of hybrid-36 is not written: the reader takes letters without
// regard to case, so it would read those serials back as others.
std::expected<std::string, Error> serial_field(int32_t serial) {
  if (serial < 0) return std::unexpected(Error::NegativeSerial{serial});
  if (serial < 100000) return std::to_string(serial);
  // 16696160 is 10 * 36^4 - 100000, the offset that the base-36 step adds to the serial. This
  // bounds the sum to int32_t and gives that case its own error.
  if (serial > kI32Max - 16696160) return std::unexpected(Error::SerialOffsetOverflow{serial});
  const int64_t n = int64_t{serial} - 100000;
  // Adding 10 * 36^4 makes the first digit a letter: 100000 becomes "A0000". The last serial that
  // fits is 43770015, written "ZZZZZ".
  if (n < 26 * kPow36_4) return base36(n + 10 * kPow36_4, 5);
  return std::unexpected(Error::UnrepresentableField{"serial", std::to_string(serial)});
}

// The result is the number, not padded, followed by one byte for the insertion code. A missing
// number gives a single blank.
std::expected<std::string, Error> sequence_field(const std::optional<PdbSeqId>& seq) {
  if (!seq) return std::string(" ");
  const int32_t number = seq->seq_num;
  std::string out;
  if (number >= -999 && number <= 9999) {
    out = std::to_string(number);
  } else {
    // Checked before the addition, because signed overflow is undefined.
    if (number > kI32Max - 456560) return std::unexpected(Error::SerialOffsetOverflow{number});
    // The offset is 10 * 36^3 - 10000, so 10000 becomes 466560, written "A000". The largest number
    // that fits is 1223055, written "ZZZZ".
    const int32_t value = number + 456560;
    if (value < 0) return std::unexpected(Error::NegativeBase36Value{value});
    // Below -999 the base-36 text would begin with a digit and read back
    // as another number; past four places it would shift the columns.
    if (number < -999 || int64_t{value} >= kPow36_4) {
      return std::unexpected(Error::UnrepresentableField{"sequence number", std::to_string(number)});
    }
    out = base36(value, 4);
  }
  const uint8_t ins = seq->ins_code.value_or(' ');
  // A zero insertion code is written as a blank, the same as an absent one, so no NUL byte gets
  // into the text.
  out.push_back(ins == 0 ? ' ' : static_cast<char>(ins));
  return out;
}

std::string element_text(const BioAtomRow& atom) {
  return formats::pdb::pdb_element_text(atom.element, atom.isotope_mass_number);
}

// The unsigned parameter matters: std::toupper is undefined for negative values, which a plain
// char above 127 can be.
char upper(uint8_t c) { return static_cast<char>(std::toupper(c)); }

std::string atom_name_field(const BioAtomRow& atom) {
  return formats::pdb::pdb_atom_name_field(atom.name.raw(), atom.element, atom.isotope_mass_number);
}

std::expected<std::string, Error> coordinate(double v, std::string_view axis) {
  if (!std::isfinite(v))
    return std::unexpected(Error::UnrepresentableField{std::string(axis), fmt::format("{}", v)});
  // A value such as -0.0003 would round to zero but keep its minus sign, so it is replaced by 0.0.
  // The tiny addition lifts values stored just below a half, so that they round up.
  v = (v > -0.0005 && v < 0) ? 0.0 : v + 1e-10;
  std::string text = cif::write_float_fixed(v, 3);
  // The column holds 8 bytes: "9999.999" fits, while "-1000.000" has 9 and would shift everything
  // after it.
  if (text.size() > 8) return std::unexpected(Error::UnrepresentableField{std::string(axis), text});
  return text;
}

// Two decimals, correctly rounded with ties to even.
std::string two_decimals(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // The largest double has 309 digits before the point; with sign, point and two decimals that is
  // 313 bytes, so the conversion cannot run out of room.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

// Holds references to the structure and parameters, which must outlive it. One Writer serves one
// run, since its text and serial map are not cleared.
struct Writer {
  const BioStructure& s;
  const BioPdbWriteParams& p;
  std::string out;
  // The last serial used in the current model. The next atom or numbered TER takes the one after
  // it, unless source serials are preserved for atoms.
  int32_t serial = 0;
  std::unordered_map<int32_t, int32_t> written_serial;  // source serial -> serial in the text

  void line(std::string text) {
    // Short lines are filled to 80 columns, but longer ones are not cut. Field widths must
    // therefore be checked before a line gets here.
    if (text.size() < 80) text.append(80 - text.size(), ' ');
    out += text;
    out.push_back('\n');
  }

  // Gives the text of the next serial without advancing the counter; ter does that once the text
  // is known to be valid.
  std::expected<std::string, Error> next_serial() {
    if (serial == kI32Max) return std::unexpected(Error::SerialIncrementOverflow{serial});
    return serial_field(serial + 1);
  }

  // Builds the text but does not append it, so run can also pass it to anisou and ter. It does
  // advance the serial and record it in the map.
  std::expected<std::string, Error> atom_line(const BioAtomRow& atom, const BioResidueRow& residue,
                                              const BioChainRow& chain, const BioPosition& pos) {
    std::string_view record = "ATOM  ";
    // An explicit flag decides first, then a known entity kind other than polymer. Only what
    // remains is looked up in the residue table, where an upper-case one-letter code means ATOM.
    if (residue.het_flag == 'H') {
      record = "HETATM";
    } else if (residue.het_flag == 'A') {
      record = "ATOM  ";
    } else if (residue.entity_kind != EntityKind::Unknown && residue.entity_kind != EntityKind::Polymer) {
      record = "HETATM";
    } else {
      const ResidueInfo& info = find_residue_info(residue.name.raw());
      const bool standard = info.one_letter_code >= 'A' && info.one_letter_code <= 'Z';
      record = standard ? "ATOM  " : "HETATM";
    }
    int32_t number;
    if (p.preserve_serial) {
      number = atom.source.serial.value_or(0);
    } else {
      if (serial == kI32Max) return std::unexpected(Error::SerialIncrementOverflow{serial});
      number = serial + 1;
    }
    auto serial_text = serial_field(number);
    if (!serial_text) return std::unexpected(std::move(serial_text).error());
    // Set for preserved serials too, so that a numbered TER continues from the atom just written.
    serial = number;
    // emplace does not replace an existing entry, so the first atom with a given source serial
    // wins, and later models do not change where CONECT points.
    if (atom.source.serial) written_serial.emplace(*atom.source.serial, number);
    const std::string_view res_name = residue.name.raw();
    if (res_name.size() > 3) {
      return std::unexpected(Error::UnrepresentableField{"residue name", std::string(res_name)});
    }
    const std::string chain_name = chain.source.auth_chain_id
                                       ? std::string(take_chars(chain.source.auth_chain_id->raw(), 2))
                                       : std::string();
    auto seq = sequence_field(residue.source.seq_id);
    if (!seq) return std::unexpected(std::move(seq).error());
    const char altloc = atom.altloc ? upper(*atom.altloc) : ' ';
    std::array<std::string, 3> xyz;
    for (size_t k = 0; k < 3; ++k) {
      static constexpr std::array<std::string_view, 3> kAxes{"x coordinate", "y coordinate", "z coordinate"};
      auto c = coordinate(pos[k], kAxes[k]);
      if (!c) return std::unexpected(std::move(c).error());
      xyz[k] = std::move(*c);
    }
    // The small addition turns ties upward: 0.125 prints as "0.13", where rounding to even would
    // give "0.12".
    const std::string occupancy = two_decimals(atom.occupancy + 0.000001);
    // NaN is tested separately because std::min would return it here. Large values are capped at
    // 999.99, the largest that fits six bytes; a value of -100 needs seven and is refused below.
    const double b = std::isnan(atom.b_iso) ? 999.99 : std::min(atom.b_iso + 0.000005, 999.99);
    const std::string b_text = two_decimals(b);
    if (occupancy.size() > 6) return std::unexpected(Error::UnrepresentableField{"occupancy", occupancy});
    if (b_text.size() > 6) return std::unexpected(Error::UnrepresentableField{"B factor", b_text});
    std::string segment;
    if (residue.source.segment_id) {
      // Takes the four stored bytes, which need not end in a NUL, then strips the padding from the
      // end.
      segment.assign(reinterpret_cast<const char*>(residue.source.segment_id->data()), 4);
      while (!segment.empty() && (segment.back() == ' ' || segment.back() == '\0')) segment.pop_back();
    }
    std::string charge = "  ";
    if (atom.formal_charge != 0) {
      // Widened to int before abs. The column has two bytes, digit then sign, so -2 is "2-" and a
      // magnitude above 9 has no room.
      const int magnitude = std::abs(int{atom.formal_charge});
      if (magnitude > 9) {
        return std::unexpected(
            Error::UnrepresentableField{"formal charge", std::to_string(atom.formal_charge)});
      }
      charge = fmt::format("{}{}", magnitude, atom.formal_charge > 0 ? '+' : '-');
    }
    const std::string name = atom_name_field(atom);
    const std::string element = element_text(atom);
    return formats::pdb::atom_record_line({.record = record,
                                           .serial = *serial_text,
                                           .name = name,
                                           .alt_loc = altloc,
                                           .residue_name = res_name,
                                           .chain = chain_name,
                                           .sequence = *seq,
                                           .coordinates = {xyz[0], xyz[1], xyz[2]},
                                           .occupancy = occupancy,
                                           .b_factor = b_text,
                                           .segment = take_chars(segment, 4),
                                           .element = element,
                                           .charge = charge});
  }

  std::expected<void, Error> anisou(const BioAtomRow& atom, const std::string& atom_text) {
    const auto& u = atom.anisou;
    // A zero sum of the first three factors is taken to mean that the atom has no anisotropic
    // data, and no line is written.
    if (u[0] + u[1] + u[2] == 0.0) return {};
    // Reuses the serial, name and residue columns of the atom line, so the two records agree. The
    // text passed in must already be padded to 80 bytes, or the later substr could throw.
    std::string text = "ANISOU" + atom_text.substr(6, 22);
    for (double factor : u) {
      // Factors are written as whole numbers in units of 0.0001, so 0.1234 becomes 1234.
      const std::string value =
          std::isfinite(factor) ? cif::write_float_fixed(factor * 10000 + 0.000001, 0) : "NaN";
      if (!std::isfinite(factor) || value.size() > 7) {
        return std::unexpected(Error::UnrepresentableField{"anisotropic factor", value});
      }
      text += fmt::format("{:>7}", value);
    }
    // 6 + 22 bytes and six factors of 7 make 70; these two blanks bring the length to 72, so the
    // atom line's last 8 bytes land in their own columns.
    text += "  ";
    text += atom_text.substr(72, 8);
    line(std::move(text));
    return {};
  }

  std::expected<void, Error> ter(const std::string& last_atom_text) {
    if (!p.numbered_ter) {
      line("TER");
      return {};
    }
    auto number = next_serial();
    if (!number) return std::unexpected(std::move(number).error());
    // Cannot overflow, since next_serial has already refused the maximum. A plain TER uses no
    // serial.
    serial += 1;
    // The prefix is 17 bytes long, so the residue name, chain and sequence copied from offset 17
    // keep their columns.
    line(fmt::format("TER   {:>5}      {}", *number, last_atom_text.substr(17, 11)));
    return {};
  }

  std::expected<void, Error> run() {
    // Chain names are checked before any line is built. Later code cuts the name to two
    // characters, which would make longer names collide silently.
    for (const BioChainRow& chain : s.chains()) {
      if (chain.source.auth_chain_id && chain.source.auth_chain_id->len >= 3) {
        const std::string name = chain.source.auth_chain_id->as_str();
        return std::unexpected(Error::ChainNameTooLong{name.size(), name});
      }
    }
    const bool several = s.num_models() > 1;
    const auto& coords = s.coordinates();
    for (const BioModelRow& model : s.models()) {
      if (several) line(fmt::format("MODEL {:>8}", model.source_model_number.value_or(1)));
      // Restarting here gives matching atoms the same serials in each model when serials are
      // generated.
      serial = 0;
      for (uint64_t c = model.chain_span.start; c < model.chain_span.end(); ++c) {
        const BioChainRow& chain = s.chains()[c];
        std::string last_atom_text;
        bool wrote_atom = false;
        for (uint64_t r = chain.residue_span.start; r < chain.residue_span.end(); ++r) {
          const BioResidueRow& residue = s.residues()[r];
          for (uint64_t a = residue.atom_span.start; a < residue.atom_span.end(); ++a) {
            const BioAtomRow& atom = s.atoms()[a];
            auto text = atom_line(atom, residue, chain, coords[a]);
            if (!text) return std::unexpected(std::move(text).error());
            last_atom_text = *text;
            // anisou and ter cut fixed columns out of this copy, so it is padded here; line pads
            // its own copy.
            if (last_atom_text.size() < 80) last_atom_text.append(80 - last_atom_text.size(), ' ');
            line(*text);
            wrote_atom = true;
            if (auto an = anisou(atom, last_atom_text); !an) return an;
          }
          // wrote_atom covers the chain so far, so a chain without atoms gets no TER, for which
          // there would be no columns to copy.
          if (!p.ter_records || !wrote_atom) continue;
          const bool last = r + 1 == chain.residue_span.end();
          bool write_ter;
          if (!last) {
            // Inside a chain, TER follows a polymer residue whose successor is not polymer. For a
            // protein followed by waters it is written after the protein, and the last water then
            // adds none.
            write_ter = !p.ter_ignores_type && residue.entity_kind == EntityKind::Polymer &&
                        s.residues()[r + 1].entity_kind != EntityKind::Polymer;
          } else {
            // With ter_ignores_type, the end of the chain is the one place for TER, whatever the
            // residue is.
            write_ter = p.ter_ignores_type || residue.entity_kind == EntityKind::Polymer;
          }
          if (write_ter) {
            if (auto t = ter(last_atom_text); !t) return t;
          }
        }
      }
      if (several) line("ENDMDL");
    }
    // Must follow the model loop, which fills written_serial.
    if (auto c = conect(); !c) return c;
    if (p.end_record) line("END");
    return {};
  }

  // CONECT records keep the bonds they were read with (a reader of the
  // text rebuilds ligand bonds from them); their serials follow the atoms'
  // written serials, taken from the first model that has the atom.
  std::expected<void, Error> conect() {
    const auto& map = s.source_state().conect_map;
    if (map.empty()) return {};
    auto written = [&](int32_t source) -> std::optional<int32_t> {
      auto it = written_serial.find(source);
      if (it == written_serial.end()) return std::nullopt;
      return it->second;
    };
    for (const auto& [from, partners] : map) {
      const auto origin = written(from);
      // A source atom that was not written drops its whole record; a missing partner drops only
      // itself.
      if (!origin) continue;
      auto origin_text = serial_field(*origin);
      if (!origin_text) return std::unexpected(std::move(origin_text).error());
      std::string text;
      size_t count = 0;
      for (int32_t partner : partners) {
        const auto target = written(partner);
        if (!target) continue;
        auto target_text = serial_field(*target);
        if (!target_text) return std::unexpected(std::move(target_text).error());
        // A record holds four partners. With six, the fifth flushes the first line and starts a
        // second holding two. The moved-from text is assigned anew at once, so its old state does
        // not matter.
        if (count % 4 == 0) {
          if (count > 0) line(std::move(text));
          text = fmt::format("CONECT{:>5}", *origin_text);
        }
        text += fmt::format("{:>5}", *target_text);
        ++count;
      }
      // Writes the last, possibly partial, record. If no partner was written there is no text and
      // no line.
      if (count > 0) line(std::move(text));
    }
    return {};
  }
};

}  // namespace

// Counts UTF-8 characters, not bytes: bytes of the form 10xxxxxx go with the one before, so a
// character is not split. A two-byte letter followed by "1A" cut to 2 gives three bytes. The
// result is a view into the argument.
std::string_view take_chars(std::string_view text, size_t n) {
  size_t i = 0, count = 0;
  while (i < text.size() && count < n) {
    ++i;
    while (i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) ++i;
    ++count;
  }
  return text.substr(0, i);
}

std::expected<std::string, BioPdbWriteError> write_pdb(const BioStructure& structure,
                                                       const BioPdbWriteParams& params) {
  Writer writer{structure, params, {}, 0, {}};
  // On failure the partial text is discarded with the writer, and the caller gets only the error.
  if (auto r = writer.run(); !r) return std::unexpected(std::move(r).error());
  return std::move(writer.out);
}

std::expected<void, BioPdbWriteError> write_pdb_file(const BioStructure& structure, std::string_view path,
                                                     const BioPdbWriteParams& params) {
  auto text = write_pdb(structure, params);
  // Returns before the file is touched, so a structure that cannot be written leaves an existing
  // file as it was.
  if (!text) return std::unexpected(std::move(text).error());
  auto written = formats::files::write_text_file(path, *text);
  if (!written) {
    formats::files::FileFailure failed = formats::files::file_failure(std::move(written).error(), path);
    return std::unexpected(BioPdbWriteError::Io{std::move(failed.path), std::move(failed.source)});
  }
  return {};
}

}  // namespace brevantis::bio::pdb_write
