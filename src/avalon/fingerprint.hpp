#pragma once

// The fingerprint entry: one pass (preprocess, count features, restore bond
// types, set the bits of positive counters) and the parameters.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "avalon/feature_bits.hpp"
#include "avalon/molecule.hpp"

namespace brevantis::avalon {

// A feature-family mask kept with every bit it was built from; undefined bits
// are refused by the fingerprint, not here.
struct AvalonFingerprintFlags {
  uint32_t mask = kDefinedFamilies;
  static AvalonFingerprintFlags from_bits_retain(uint32_t bits) { return {bits}; }
  uint32_t bits() const { return mask; }
  bool operator==(const AvalonFingerprintFlags&) const = default;
};

struct AvalonFingerprintParams {
  uint32_t n_bits = 512;
  bool is_query = false;
  uint32_t bit_flags = kDefinedFamilies;
  bool operator==(const AvalonFingerprintParams&) const = default;
};

// Sets (never clears) bits of `output`, bit i being bit i % 8 of byte i / 8.
std::expected<void, std::string> avalon_fingerprint(AvalonMolecule& molecule, std::span<uint8_t> output,
                                                    uint32_t bit_flags, bool is_query,
                                                    bool perceive_aromaticity);

// Both passes of a molecule's fingerprint (a query's takes one) over a record read
// from a MOL block; the reason text of a refused parameter or the engine's
// message on failure.
struct AvalonFailure {
  bool invalid_arguments = false;
  std::string text;
};
std::expected<void, AvalonFailure> check_params(const AvalonFingerprintParams& params);
// The passes over a record already read; it keeps what preprocessing wrote
// except the bond types.
std::expected<std::vector<uint8_t>, AvalonFailure> fingerprint_record(AvalonMolecule& molecule,
                                                                      const AvalonFingerprintParams& params);
std::expected<std::vector<uint8_t>, AvalonFailure> fingerprint_bytes_from_mol_block(
    std::string_view mol_block, const AvalonFingerprintParams& params);

}  // namespace brevantis::avalon
