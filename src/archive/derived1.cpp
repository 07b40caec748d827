/*
 * Encodes and decodes the derived part of an archived state: two optional ring caches, an optional
 * pair of valence tables and two flags. The payload carries no field names, so writer and reader
 * must handle the same fields in the same order, and a change on one side needs its twin on the
 * other. Index tables are checked against the molecule's atom and bond counts as they are read,
 * ring caches then pass through RingInfo::validate, and the first failure ends the run.
 */
#include "archive/derived1.hpp"

#include <fmt/format.h>

namespace brevantis::archive {

namespace {

// Carries an error from one ArchiveResult type to another, for functions that return a different
// value type than the step that failed. Call it only on a result that holds an error; error() on a
// successful std::expected is undefined.
template <class T>
std::unexpected<ArchiveError> pass(ArchiveResult<T>&& r) {
  return std::unexpected(std::move(r).error());
}

// Reads a list of rows, each a length followed by u32 indices. The bound serves twice: as the
// largest length of a row and as the first index that is out of range. For a bound of 6, a row of
// 6 entries passes and one of 7 fails; index 5 passes and index 6 fails.
ArchiveResult<std::vector<std::vector<size_t>>> read_index_rows(PayloadReader& reader, uint64_t bound,
                                                                std::string_view label, std::string_view what) {
  auto rows = read_row_count(reader);
  if (!rows) return pass(std::move(rows));
  std::vector<std::vector<size_t>> out;
  out.reserve(*rows);
  for (uint64_t r = 0; r < *rows; ++r) {
    auto length = read_row_count(reader);
    if (!length) return pass(std::move(length));
    if (*length > bound) {
      return std::unexpected(
          invalid_archive(fmt::format("{} row length {} exceeds {} count {}", label, *length, what, bound)));
    }
    std::vector<size_t> row;
    row.reserve(*length);
    for (uint64_t i = 0; i < *length; ++i) {
      auto entry = reader.read_u32();
      if (!entry) return pass(std::move(entry));
      if (*entry >= bound) {
        return std::unexpected(invalid_archive(
            fmt::format("{} {} index {} is out of range for {} {}s", label, what, *entry, bound, what)));
      }
      row.push_back(*entry);
    }
    out.push_back(std::move(row));
  }
  return out;
}

// The stored count repeats what the caller knows and serves as a check: a table for 5 atoms must
// hold 5 rows. Values are signed, and any i32 is accepted.
ArchiveResult<std::vector<int32_t>> read_valence_table(PayloadReader& reader, uint64_t atom_count,
                                                       std::string_view what) {
  auto count = reader.read_bounded_count(1);
  if (!count) return pass(std::move(count));
  if (*count != atom_count) {
    return std::unexpected(
        invalid_archive(fmt::format("{} rows {} do not match atom count {}", what, *count, atom_count)));
  }
  std::vector<int32_t> out;
  out.reserve(*count);
  for (uint64_t i = 0; i < *count; ++i) {
    auto v = reader.read_i32();
    if (!v) return pass(std::move(v));
    out.push_back(*v);
  }
  return out;
}

// An absent cache is a success holding an empty optional, so callers can tell it from a failed
// read.
ArchiveResult<std::optional<rings::RingInfo>> read_ring_slot(PayloadReader& reader, uint64_t atoms, uint64_t bonds) {
  auto present = reader.read_bool();
  if (!present) return pass(std::move(present));
  if (!*present) return std::optional<rings::RingInfo>();
  auto info = decode_ring_info(reader, atoms, bonds);
  if (!info) return pass(std::move(info));
  return std::optional(std::move(*info));
}

// Lengths are stored as u32, so a table too long for that is refused before any of it is written.
ArchiveResult<void> write_valence_table(PayloadWriter& writer, const std::vector<int32_t>& table,
                                        std::string_view label) {
  auto count = checked_u32(table.size(), label);
  if (!count) return pass(std::move(count));
  writer.write_u32(*count);
  for (int32_t v : table) writer.write_i32(v);
  return {};
}

}  // namespace

// The 1 is a floor shared by tables with different row sizes, down to single bools.
ArchiveResult<uint64_t> read_row_count(PayloadReader& reader) { return reader.read_bounded_count(1); }

ArchiveResult<std::vector<std::vector<size_t>>> read_atom_index_rows(PayloadReader& reader, uint64_t bound,
                                                                     std::string_view label) {
  return read_index_rows(reader, bound, label, "atom");
}

ArchiveResult<std::vector<std::vector<size_t>>> read_bond_index_rows(PayloadReader& reader, uint64_t bound,
                                                                     std::string_view label) {
  return read_index_rows(reader, bound, label, "bond");
}

// Mirror of write_ring_info, field by field. Each step returns on its error, so the parts are
// either complete or dropped with the function.
ArchiveResult<rings::RingInfo> decode_ring_info(PayloadReader& reader, uint64_t atom_count, uint64_t bond_count) {
  rings::RingInfo::StoredParts parts;
  auto initialized = reader.read_bool();
  if (!initialized) return pass(std::move(initialized));
  auto find_type = reader.read_enum(4, "RingFindType");
  if (!find_type) return pass(std::move(find_type));
  parts.initialized = *initialized;
  parts.find_type = static_cast<rings::RingFindType>(*find_type);
  // These counts are not in the payload; they are those of the whole molecule. apply_ring_extents
  // can replace them with smaller ones later.
  parts.atom_count = static_cast<size_t>(atom_count);
  parts.bond_count = static_cast<size_t>(bond_count);
  auto atom_rings = read_atom_index_rows(reader, atom_count, "atom rings");
  if (!atom_rings) return pass(std::move(atom_rings));
  auto bond_rings = read_bond_index_rows(reader, bond_count, "bond rings");
  if (!bond_rings) return pass(std::move(bond_rings));
  auto atom_families = read_atom_index_rows(reader, atom_count, "atom ring families");
  if (!atom_families) return pass(std::move(atom_families));
  auto bond_families = read_bond_index_rows(reader, bond_count, "bond ring families");
  if (!bond_families) return pass(std::move(bond_families));
  parts.atom_rings = std::move(*atom_rings);
  parts.bond_rings = std::move(*bond_rings);
  parts.atom_ring_families = std::move(*atom_families);
  parts.bond_ring_families = std::move(*bond_families);
  auto has_count = reader.read_bool();
  if (!has_count) return pass(std::move(has_count));
  if (*has_count) {
    auto count = reader.read_u32();
    if (!count) return pass(std::move(count));
    parts.relevant_cycle_count = *count;
  }
  auto matrix_rows = read_row_count(reader);
  if (!matrix_rows) return pass(std::move(matrix_rows));
  parts.fused_rings.reserve(*matrix_rows);
  for (uint64_t r = 0; r < *matrix_rows; ++r) {
    // Each matrix row has its own length, as the writer stores it, so rows are rebuilt without
    // assuming a square matrix.
    auto cells = read_row_count(reader);
    if (!cells) return pass(std::move(cells));
    std::vector<bool> row;
    row.reserve(*cells);
    for (uint64_t c = 0; c < *cells; ++c) {
      auto cell = reader.read_bool();
      if (!cell) return pass(std::move(cell));
      row.push_back(*cell);
    }
    parts.fused_rings.push_back(std::move(row));
  }
  auto fused_counts = read_row_count(reader);
  if (!fused_counts) return pass(std::move(fused_counts));
  parts.num_fused_bonds.reserve(*fused_counts);
  for (uint64_t i = 0; i < *fused_counts; ++i) {
    auto v = reader.read_u32();
    if (!v) return pass(std::move(v));
    parts.num_fused_bonds.push_back(*v);
  }
  // Up to here each table was read on its own; validate gets them together, and its message is
  // copied into the archive error.
  auto info = rings::RingInfo::validate(std::move(parts));
  if (!info) return std::unexpected(invalid_archive(std::string(info.error())));
  return std::move(*info);
}

ArchiveResult<void> write_ring_info(PayloadWriter& writer, const rings::RingInfo& info) {
  writer.write_bool(info.initialized);
  // decode_ring_info casts this byte straight back to RingFindType, so the code has to equal the
  // enumerator's value.
  writer.write_u8(rings::ring_find_type_code(info.find_type));
  for (const auto& [rows, name] : {std::pair{&info.atom_rings, "atom rings"}, std::pair{&info.bond_rings, "bond rings"},
                                   std::pair{&info.atom_ring_families, "atom ring families"},
                                   std::pair{&info.bond_ring_families, "bond ring families"}}) {
    if (auto ok = write_nested_u32_lists(writer, *rows, name); !ok) return ok;
  }
  writer.write_bool(info.relevant_cycle_count.has_value());
  if (info.relevant_cycle_count) writer.write_u32(*info.relevant_cycle_count);
  auto rows = checked_u32(info.fused_rings.size(), "fused-ring matrix");
  if (!rows) return pass(std::move(rows));
  writer.write_u32(*rows);
  for (const auto& row : info.fused_rings) {
    auto cells = checked_u32(row.size(), "fused-ring matrix row");
    if (!cells) return pass(std::move(cells));
    writer.write_u32(*cells);
    for (bool cell : row) writer.write_bool(cell);
  }
  auto counts = checked_u32(info.num_fused_bonds.size(), "fused-bond count table");
  if (!counts) return pass(std::move(counts));
  writer.write_u32(*counts);
  for (size_t v : info.num_fused_bonds) {
    // Held as size_t but stored as u32, so each value is checked as well as the length of the
    // table.
    auto checked = checked_u32(v, "fused-bond count");
    if (!checked) return pass(std::move(checked));
    writer.write_u32(*checked);
  }
  return {};
}

ArchiveResult<ArchiveDerived> decode_derived1(std::span<const uint8_t> payload, uint64_t atom_count,
                                              uint64_t bond_count) {
  PayloadReader reader(payload);
  ArchiveDerived out;
  auto a = read_ring_slot(reader, atom_count, bond_count);
  if (!a) return pass(std::move(a));
  out.ring_info_a = std::move(*a);
  auto b = read_ring_slot(reader, atom_count, bond_count);
  if (!b) return pass(std::move(b));
  out.ring_info_b = std::move(*b);
  auto valence = reader.read_bool();
  if (!valence) return pass(std::move(valence));
  // One mark covers both tables, so they are present together or missing together.
  if (*valence) {
    auto explicit_valence = read_valence_table(reader, atom_count, "explicit valence");
    if (!explicit_valence) return pass(std::move(explicit_valence));
    auto implicit_hydrogens = read_valence_table(reader, atom_count, "implicit hydrogen");
    if (!implicit_hydrogens) return pass(std::move(implicit_hydrogens));
    out.valence_cache = valence::ValenceCache{std::move(*explicit_valence), std::move(*implicit_hydrogens)};
  }
  auto flag3 = reader.read_bool();
  if (!flag3) return pass(std::move(flag3));
  auto flag4 = reader.read_bool();
  if (!flag4) return pass(std::move(flag4));
  out.legacy_flag_3 = *flag3;
  out.legacy_flag_4 = *flag4;
  // The payload must end with the flags; extra bytes mean it does not have this layout.
  if (!reader.at_end()) {
    return std::unexpected(invalid_archive(fmt::format("trailing bytes after derived state: {}", reader.remaining())));
  }
  return out;
}

// Writes the fields in the order decode_derived1 reads them: both ring slots, the valence tables,
// then the flags. A failure returns only the error, and the partly filled writer is dropped.
ArchiveResult<std::vector<uint8_t>> encode_derived1(const ArchiveState& state) {
  PayloadWriter writer;
  for (const auto* slot : {&state.derived.ring_info_a, &state.derived.ring_info_b}) {
    writer.write_bool(slot->has_value());
    if (*slot) {
      if (auto ok = write_ring_info(writer, **slot); !ok) return pass(std::move(ok));
    }
  }
  const auto& valence = state.derived.valence_cache;
  writer.write_bool(valence.has_value());
  if (valence) {
    const size_t atoms = state.topology.atom_count();
    // The decoder refuses tables whose length differs from the atom count, so they are stopped
    // here. With 5 atoms, lengths 5 and 5 pass while 5 and 4 fail.
    if (valence->explicit_valence.size() != valence->implicit_hydrogens.size() ||
        valence->explicit_valence.size() != atoms) {
      return std::unexpected(ArchiveError(
          ArchiveError::InvalidMolecule{"valence cache row count does not match atom count"}));
    }
    if (auto ok = write_valence_table(writer, valence->explicit_valence, "explicit valence table"); !ok) {
      return pass(std::move(ok));
    }
    if (auto ok = write_valence_table(writer, valence->implicit_hydrogens, "implicit hydrogen table"); !ok) {
      return pass(std::move(ok));
    }
  }
  writer.write_bool(state.derived.legacy_flag_3);
  writer.write_bool(state.derived.legacy_flag_4);
  return std::move(writer).finish();
}

}  // namespace brevantis::archive
