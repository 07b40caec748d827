#pragma once

// The hand-written archive payloads: flat little-endian fields, no tags, no
// padding. Readers walk one `PayloadReader`; encoders append to a
// `PayloadWriter`, which keeps the first failed check and lets the encoding
// run on, so that the earliest fault in write order is the one reported.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_errors.hpp"

namespace brevantis::model {
struct AtomPdbResidueInfo;
}  // namespace brevantis::model

namespace brevantis::archive {

template <class T>
using ArchiveResult = std::expected<T, ArchiveError>;

// Texts and byte strings hold at most this many bytes; counts and text maps
// at most this many elements.
inline constexpr uint64_t kMaxTextBytes = 10'000'000;
inline constexpr uint64_t kMaxElements = 1'000'000;

ArchiveError invalid_archive(std::string message);

// Indices as read from a record, as typed ids (`AtomId`, `BondId`, ...).
template <class Id>
std::vector<Id> id_list(const std::vector<uint64_t>& indices) {
  std::vector<Id> out;
  out.reserve(indices.size());
  for (uint64_t x : indices) out.emplace_back(static_cast<size_t>(x));
  return out;
}

// A model error met while rebuilding a molecule, as the archive reports it:
// its text alone, the error itself dropped. Property stores, bonds, template
// attachments and the topology all go through here.
ArchiveError invalid_molecule(const Error& model_error);

// Whose property store refused an empty key: atoms and bonds name themselves
// in the text, the molecule's own store keeps the store's wording.
enum class PropertyOwner { Atom, Bond, Molecule };
ArchiveError empty_property_key(PropertyOwner owner);

class PayloadReader {
 public:
  explicit PayloadReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint64_t length() const { return bytes_.size(); }
  uint64_t position() const { return position_; }
  uint64_t remaining() const { return bytes_.size() - position_; }
  bool at_end() const { return position_ == bytes_.size(); }

  ArchiveResult<uint8_t> read_u8();
  ArchiveResult<bool> read_bool();
  // A byte that must be below `bound`, else InvalidEnumValue naming `name`.
  ArchiveResult<uint8_t> read_enum(uint8_t bound, std::string_view name);
  ArchiveResult<uint16_t> read_u16();
  ArchiveResult<uint32_t> read_u32();
  ArchiveResult<int32_t> read_i32();
  ArchiveResult<uint64_t> read_u64();
  ArchiveResult<double> read_f64();
  ArchiveResult<std::string> read_text();
  ArchiveResult<std::vector<uint8_t>> read_bytes();
  // A u32 count that the remaining bytes could hold at `min_element_size`
  // bytes per element, and at most kMaxElements.
  ArchiveResult<uint64_t> read_bounded_count(uint64_t min_element_size);
  ArchiveResult<void> read_exact_count(uint64_t expected);
  // Key and value texts in ascending key order; a repeated key fails.
  ArchiveResult<std::map<std::string, std::string>> read_text_map();
  ArchiveResult<std::optional<model::AtomPdbResidueInfo>> read_pdb_residue_info();
  // How many of `count` elements of at least `min_element_size` bytes the
  // rest of the payload could hold: what a list may reserve before it is read.
  uint64_t reservable(uint64_t count, uint64_t min_element_size) const {
    return std::min(count, remaining() / min_element_size);
  }
  // The next n bytes as a range of the payload, not copied.
  ArchiveResult<std::span<const uint8_t>> read_run(uint64_t n) { return take(n); }

 private:
  ArchiveResult<std::span<const uint8_t>> take(uint64_t n);
  ArchiveResult<std::span<const uint8_t>> take_sized_run();

  std::span<const uint8_t> bytes_;
  uint64_t position_ = 0;
};

class PayloadWriter {
 public:
  void write_u8(uint8_t v) { buffer_.push_back(v); }
  void write_bool(bool v) { buffer_.push_back(v ? 1 : 0); }
  void write_u16(uint16_t v) { write_le(v, 2); }
  void write_u32(uint32_t v) { write_le(v, 4); }
  void write_i32(int32_t v) { write_le(static_cast<uint32_t>(v), 4); }
  void write_u64(uint64_t v) { write_le(v, 8); }
  void write_f64(double v);
  // A u32 length and the bytes; a run past the text limit is recorded as
  // the failure and nothing is written.
  void write_bytes(std::span<const uint8_t> bytes);
  void write_bytes(std::string_view bytes);
  // As write_bytes, after checking that the bytes are UTF-8.
  void write_checked_text(std::string_view text);
  void write_pdb_residue_info(const std::optional<model::AtomPdbResidueInfo>& info);

  // Keeps the first failure only.
  void record(ArchiveError error);
  const std::optional<ArchiveError>& first_error() const { return first_error_; }
  // The bytes, or the first recorded failure.
  ArchiveResult<std::vector<uint8_t>> finish() &&;

 private:
  void write_le(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) buffer_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }

  std::vector<uint8_t> buffer_;
  std::optional<ArchiveError> first_error_;
};

// A value bound for a u32 field; a larger one fails at once.
ArchiveResult<uint32_t> checked_u32(uint64_t value, std::string_view name);

}  // namespace brevantis::archive
