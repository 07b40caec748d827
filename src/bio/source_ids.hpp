#pragma once

// The short identifiers of structure files (chain, atom and residue names),
// kept byte for byte as read, and the residue and atom addresses that
// annotation records use to name a residue or an atom.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevantis::bio {

// Unknown 0, Detect 1, Pdb 2, Mmcif 3, Mmjson 4, ChemComp 5.
enum class BioCoordinateFormat : uint8_t { Unknown, Detect, Pdb, Mmcif, Mmjson, ChemComp };

constexpr std::string_view enum_name(BioCoordinateFormat f) {
  constexpr std::string_view kNames[] = {"Unknown", "Detect", "Pdb", "Mmcif", "Mmjson", "ChemComp"};
  const auto code = static_cast<size_t>(f);
  return code < std::size(kNames) ? kNames[code] : "Unknown";
}

// Up to four ASCII bytes with their count; padding spaces and NULs inside
// the count are kept. `Tag` keeps the three kinds of name apart.
template <class Tag>
struct ShortId {
  std::array<uint8_t, 4> bytes{};
  uint8_t len = 0;

  // None for more than 4 bytes or a byte of 0x80 or above.
  static std::optional<ShortId> from_ascii(std::string_view text) {
    if (text.size() > 4) return std::nullopt;
    ShortId id;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<uint8_t>(text[i]);
      if (byte >= 0x80) return std::nullopt;
      id.bytes[i] = byte;
    }
    id.len = static_cast<uint8_t>(text.size());
    return id;
  }
  std::string_view raw() const { return {reinterpret_cast<const char*>(bytes.data()), len}; }
  bool operator==(const ShortId&) const = default;
};

struct ChainIdTag {};
struct AtomNameTag {};
struct ResidueNameTag {};

struct PdbChainId : ShortId<ChainIdTag> {
  PdbChainId() = default;
  PdbChainId(ShortId<ChainIdTag> id) : ShortId<ChainIdTag>(id) {}
  static std::optional<PdbChainId> from_ascii(std::string_view text) {
    auto id = ShortId<ChainIdTag>::from_ascii(text);
    if (!id) return std::nullopt;
    return PdbChainId(*id);
  }
  std::string as_str() const { return std::string(raw()); }
};

struct AtomName : ShortId<AtomNameTag> {
  AtomName() = default;
  AtomName(ShortId<AtomNameTag> id) : ShortId<AtomNameTag>(id) {}
  static std::optional<AtomName> from_ascii(std::string_view text) {
    auto id = ShortId<AtomNameTag>::from_ascii(text);
    if (!id) return std::nullopt;
    return AtomName(*id);
  }
  // Trimmed for structures read from PDB, whose names keep column padding.
  std::string as_str(BioCoordinateFormat format) const;
};

struct ResidueName : ShortId<ResidueNameTag> {
  ResidueName() = default;
  ResidueName(ShortId<ResidueNameTag> id) : ShortId<ResidueNameTag>(id) {}
  static std::optional<ResidueName> from_ascii(std::string_view text) {
    auto id = ShortId<ResidueNameTag>::from_ascii(text);
    if (!id) return std::nullopt;
    return ResidueName(*id);
  }
  std::string as_str(BioCoordinateFormat format) const;
};

// Leading blanks skipped, cut at the first NUL, LF or CR, trailing blanks
// removed; bytes that are not UTF-8 give the empty text.
std::string trim_source_field(std::string_view field);
// The same cut without the UTF-8 check, as a view into `field`.
std::string_view trim_field_bytes(std::string_view field);

struct PdbSeqId {
  int32_t seq_num = 0;
  std::optional<uint8_t> ins_code;
  bool operator==(const PdbSeqId&) const = default;
};

struct ResidueAddress {
  std::optional<int32_t> sequence_number;
  std::optional<uint8_t> insertion_code;  // a space is stored as absent
  std::array<uint8_t, 4> segment{};
  uint8_t segment_len = 0;
  ResidueName name;

  std::string_view segment_text() const {
    return {reinterpret_cast<const char*>(segment.data()), segment_len};
  }
  // Insertion codes compare without letter case; see `eq`.
  bool eq(const ResidueAddress& other, bool ignore_segment = false) const;
  bool operator==(const ResidueAddress& other) const { return eq(other); }
  size_t hash() const;
};

struct ResidueAddressHash {
  size_t operator()(const ResidueAddress& a) const { return a.hash(); }
};

struct AtomAddress {
  PdbChainId chain_name;
  ResidueAddress residue;
  std::string logical_atom_name;
  uint8_t altloc = 0;  // 0 none; '*' in a lookup request means any
  bool operator==(const AtomAddress&) const = default;
};

// The text before the first ",".
std::string_view first_list_item(std::string_view text);
// Whole-list equality, or equality with one of the comma-separated items.
bool name_in_list(std::string_view name, std::string_view list);

}  // namespace brevantis::bio
