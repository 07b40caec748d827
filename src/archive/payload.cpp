/*
 * Turns bytes into typed values and back for archive payloads, with integers stored least
 * significant byte first. Reads go through take, the one place here that checks the remaining
 * length and moves the position, and each returns its value or an error. Writes return nothing: a
 * failure goes to record, later writes carry on, and finish yields either the first error or the
 * buffer. Texts and byte runs share a 32-bit length prefix capped at kMaxTextBytes, and the error
 * builders at the top are used by other archive code as well.
 */
#include "archive/payload.hpp"

#include <bit>

#include <fmt/format.h>

#include "archive/records/cursor.hpp"
#include "diagnostics/try.hpp"
#include "model/atom.hpp"

namespace brevantis::archive {

namespace {

constexpr std::string_view kBadUtf8 = "invalid UTF-8 in pickle string";

std::unexpected<ArchiveError> eof() { return std::unexpected(ArchiveError(ArchiveError::UnexpectedEof{})); }

bool is_utf8(std::span<const uint8_t> bytes) { return records::check_utf8(bytes).has_value(); }

std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

ArchiveError invalid_archive(std::string message) { return ArchiveError(ArchiveError::InvalidArchive{std::move(message)}); }

// Only the message text of the model error is carried over.
ArchiveError invalid_molecule(const Error& model_error) {
  return ArchiveError(ArchiveError::InvalidMolecule{model_error.message()});
}

// The initial text is the one for molecule properties, which is why that case only breaks.
ArchiveError empty_property_key(PropertyOwner owner) {
  std::string text = "property key must not be empty";
  switch (owner) {
    case PropertyOwner::Atom:
      text = "atom property key cannot be empty";
      break;
    case PropertyOwner::Bond:
      text = "bond property key cannot be empty";
      break;
    case PropertyOwner::Molecule:
      break;
  }
  return ArchiveError(ArchiveError::InvalidMolecule{std::move(text)});
}

// Comparing n with what remains, and not position plus n with the size, cannot overflow for a huge
// n. On failure the position stays put. The result is a view into the payload, not a copy.
ArchiveResult<std::span<const uint8_t>> PayloadReader::take(uint64_t n) {
  if (n > remaining()) return eof();
  const auto out = bytes_.subspan(position_, n);
  position_ += n;
  return out;
}

ArchiveResult<uint8_t> PayloadReader::read_u8() {
  auto b = take(1);
  if (!b) return std::unexpected(std::move(b).error());
  return (*b)[0];
}

// Only 0 and 1 are accepted. Any other byte is an InvalidEnumValue, so a flag has a single
// spelling and encodes back to the same byte.
ArchiveResult<bool> PayloadReader::read_bool() {
  auto v = read_enum(2, "bool");
  if (!v) return std::unexpected(std::move(v).error());
  return *v == 1;
}

// The bound is exclusive: with bound 4, codes 0 to 3 pass and 4 fails. The byte has been consumed
// by then even when it is refused.
ArchiveResult<uint8_t> PayloadReader::read_enum(uint8_t bound, std::string_view name) {
  auto v = read_u8();
  if (!v) return v;
  if (*v >= bound) return std::unexpected(ArchiveError(ArchiveError::InvalidEnumValue{*v, std::string(name)}));
  return v;
}

namespace {

template <class T>
T little_endian(std::span<const uint8_t> b) {
  uint64_t v = 0;
  // Each byte is widened before the shift because shifts reach 56 bits, too far for an int. Bytes
  // 34 12 in hex give 0x34 | 0x1200 = 0x1234 on a host of either byte order.
  for (size_t i = 0; i < b.size(); ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  return static_cast<T>(v);
}

}  // namespace

ArchiveResult<uint16_t> PayloadReader::read_u16() {
  auto b = take(2);
  if (!b) return std::unexpected(std::move(b).error());
  return little_endian<uint16_t>(*b);
}

ArchiveResult<uint32_t> PayloadReader::read_u32() {
  auto b = take(4);
  if (!b) return std::unexpected(std::move(b).error());
  return little_endian<uint32_t>(*b);
}

ArchiveResult<int32_t> PayloadReader::read_i32() {
  auto v = read_u32();
  if (!v) return std::unexpected(std::move(v).error());
  // Keeps the bit pattern, so FF FF FF FF reads as -1.
  return static_cast<int32_t>(*v);
}

ArchiveResult<uint64_t> PayloadReader::read_u64() {
  auto b = take(8);
  if (!b) return std::unexpected(std::move(b).error());
  return little_endian<uint64_t>(*b);
}

ArchiveResult<double> PayloadReader::read_f64() {
  auto v = read_u64();
  if (!v) return std::unexpected(std::move(v).error());
  // Reinterprets the bits without any numeric conversion, which keeps negative zero distinct from
  // zero when the value is written again.
  return std::bit_cast<double>(*v);
}

// A u32 length within the text limit, checked before the bytes are.
ArchiveResult<std::span<const uint8_t>> PayloadReader::take_sized_run() {
  auto n = read_u32();
  if (!n) return std::unexpected(std::move(n).error());
  if (*n > kMaxTextBytes) return std::unexpected(ArchiveError(ArchiveError::StringTooLong{*n}));
  return take(*n);
}

// Unlike read_bytes, this insists on valid UTF-8; the length limit and the end of the payload are
// checked first.
ArchiveResult<std::string> PayloadReader::read_text() {
  auto run = take_sized_run();
  if (!run) return std::unexpected(std::move(run).error());
  if (!is_utf8(*run)) return std::unexpected(ArchiveError(ArchiveError::InvalidMolecule{std::string(kBadUtf8)}));
  return std::string(run->begin(), run->end());
}

ArchiveResult<std::vector<uint8_t>> PayloadReader::read_bytes() {
  auto run = take_sized_run();
  if (!run) return std::unexpected(std::move(run).error());
  return std::vector<uint8_t>(run->begin(), run->end());
}

// Pass the smallest size an element can have, or 0 to skip the check against the remaining bytes.
// With 20 bytes left and a size of 8, 20 / 8 = 2, so a count of 3 is refused before the caller
// reserves memory. Dividing avoids the overflow a product could have.
ArchiveResult<uint64_t> PayloadReader::read_bounded_count(uint64_t min_element_size) {
  auto c = read_u32();
  if (!c) return std::unexpected(std::move(c).error());
  if (*c > kMaxElements || (min_element_size > 0 && *c > remaining() / min_element_size)) {
    return std::unexpected(invalid_archive(fmt::format("invalid bounded count: {}", *c)));
  }
  return *c;
}

ArchiveResult<void> PayloadReader::read_exact_count(uint64_t expected) {
  // Assumes at least one byte per element, so a count beyond the remaining bytes fails as an
  // invalid bounded count and not as a length mismatch.
  auto c = read_bounded_count(1);
  if (!c) return std::unexpected(std::move(c).error());
  if (*c != expected) return std::unexpected(ArchiveError(ArchiveError::DataLengthMismatch{expected, *c}));
  return {};
}

ArchiveResult<std::map<std::string, std::string>> PayloadReader::read_text_map() {
  auto c = read_u32();
  if (!c) return std::unexpected(std::move(c).error());
  if (*c > kMaxElements) return std::unexpected(ArchiveError(ArchiveError::StringTooLong{*c}));
  std::map<std::string, std::string> out;
  for (uint32_t i = 0; i < *c; ++i) {
    auto key = read_text();
    if (!key) return std::unexpected(std::move(key).error());
    auto value = read_text();
    if (!value) return std::unexpected(std::move(value).error());
    // emplace leaves an existing entry alone and reports it, which is how a repeated key is found.
    // The map sorts its keys, so the stored order is not kept.
    if (!out.emplace(std::move(*key), std::move(*value)).second) {
      return std::unexpected(invalid_archive("duplicate property name"));
    }
  }
  return out;
}

ArchiveResult<std::optional<model::AtomPdbResidueInfo>> PayloadReader::read_pdb_residue_info() {
  auto present = read_bool();
  if (!present) return std::unexpected(std::move(present).error());
  // Absence is a successful read of an empty optional, not an error.
  if (!*present) return std::optional<model::AtomPdbResidueInfo>();
  model::AtomPdbResidueInfo info;
  // From here on the order of reads must match write_pdb_residue_info, which writes the same
  // thirteen fields.
  info.atom_name = model::properties::PropertyText(BV_TRY(read_text()));
  info.serial_number = BV_TRY(read_i32());
  info.alt_loc = model::properties::PropertyText(BV_TRY(read_text()));
  info.residue_name = model::properties::PropertyText(BV_TRY(read_text()));
  info.residue_number = BV_TRY(read_i32());
  info.chain_id = model::properties::PropertyText(BV_TRY(read_text()));
  info.insertion_code = model::properties::PropertyText(BV_TRY(read_text()));
  info.occupancy = BV_TRY(read_f64());
  info.temp_factor = BV_TRY(read_f64());
  info.is_hetero_atom = BV_TRY(read_bool());
  info.secondary_structure = BV_TRY(read_u32());
  info.segment_number = BV_TRY(read_u32());
  info.monomer_class = model::properties::PropertyText(BV_TRY(read_text()));
  return info;
}

void PayloadWriter::write_f64(double v) { write_u64(std::bit_cast<uint64_t>(v)); }

void PayloadWriter::write_bytes(std::span<const uint8_t> bytes) {
  // An oversized run adds neither length nor bytes. The buffer is then incomplete, but the
  // recorded error keeps finish from returning it.
  if (bytes.size() > kMaxTextBytes) {
    record(ArchiveError(ArchiveError::StringTooLong{bytes.size()}));
    return;
  }
  write_u32(static_cast<uint32_t>(bytes.size()));
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void PayloadWriter::write_bytes(std::string_view bytes) { write_bytes(as_bytes(bytes)); }

// The encoding is checked before the length, so a text that breaks both rules is reported as
// invalid UTF-8.
void PayloadWriter::write_checked_text(std::string_view text) {
  if (!is_utf8(as_bytes(text))) {
    record(ArchiveError(ArchiveError::InvalidMolecule{std::string(kBadUtf8)}));
    return;
  }
  write_bytes(text);
}

void PayloadWriter::write_pdb_residue_info(const std::optional<model::AtomPdbResidueInfo>& info) {
  write_bool(info.has_value());
  if (!info) return;
  write_checked_text(info->atom_name.view());
  write_i32(info->serial_number);
  write_checked_text(info->alt_loc.view());
  write_checked_text(info->residue_name.view());
  write_i32(info->residue_number);
  write_checked_text(info->chain_id.view());
  write_checked_text(info->insertion_code.view());
  write_f64(info->occupancy);
  write_f64(info->temp_factor);
  write_bool(info->is_hetero_atom);
  write_u32(info->secondary_structure);
  write_u32(info->segment_number);
  write_checked_text(info->monomer_class.view());
}

// Later errors are dropped, so the caller sees the failure that came first in write order.
void PayloadWriter::record(ArchiveError error) {
  if (!first_error_) first_error_ = std::move(error);
}

// Callable only on an rvalue, because it moves the error or the buffer out and leaves the writer
// spent.
ArchiveResult<std::vector<uint8_t>> PayloadWriter::finish() && {
  if (first_error_) return std::unexpected(std::move(*first_error_));
  return std::move(buffer_);
}

ArchiveResult<uint32_t> checked_u32(uint64_t value, std::string_view name) {
  // UINT32_MAX itself still fits; 4294967296 is the first value refused.
  if (value > UINT32_MAX) {
    return std::unexpected(invalid_archive(fmt::format("{} exceeds the archive u32 boundary: {}", name, value)));
  }
  return static_cast<uint32_t>(value);
}

}  // namespace brevantis::archive
