/*
 * Builds the fingerprint bytes of a molecule: one or two passes hash its features into counters
 * and set a bit for each positive counter within the output. Both passes share the record and the
 * output, so a pass puts the bond types back before it sets bits, and the second adds to the bits
 * of the first.
 */
#include "avalon/fingerprint.hpp"

#include "avalon/mol_reader.hpp"
#include "avalon/preprocess.hpp"

namespace brevantis::avalon {

std::expected<void, std::string> avalon_fingerprint(AvalonMolecule& m, std::span<uint8_t> output,
                                                    uint32_t bit_flags, bool is_query,
                                                    bool perceive_aromaticity) {
  // One output byte gives (8 + 24) / 32 = 1 block of 32 counters, five bytes give 2 blocks, and an
  // empty output still gets 32 counters.
  const size_t bits = 8 * output.size();
  // At least 32 counters, a multiple of 32 covering every output bit.
  std::vector<int32_t> counters(((8 * output.size() + 24) / 32) * 32 + (output.empty() ? 32 : 0), 0);
  auto state = preprocess_molecule(m, bit_flags, is_query, perceive_aromaticity);
  if (!state) return std::unexpected(std::move(state.error()));
  set_feature_bits(m, {counters, bit_flags, is_query}, *state);
  if (m.bonds.size() != state->saved_bond_types.size()) {
    return std::unexpected(std::string("Avalon fingerprint traversal changed the bond-table length"));
  }
  // Without this the second pass would start from bond types left by the first.
  for (size_t k = 0; k < m.bonds.size(); ++k) m.bonds[k].bond_type = state->saved_bond_types[k];
  // Counters beyond the output, such as 8 to 31 for one byte, are dropped.
  for (size_t i = 0; i < bits && i < counters.size(); ++i) {
    if (counters[i] > 0) output[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  }
  return {};
}

std::expected<void, AvalonFailure> check_params(const AvalonFingerprintParams& params) {
  if (params.n_bits < 8) return std::unexpected(AvalonFailure{true, "Avalon n_bits must be at least 8"});
  if (params.bit_flags & ~kDefinedFamilies) {
    return std::unexpected(AvalonFailure{true, "Avalon bit_flags contains undefined source bits"});
  }
  return {};
}

std::expected<std::vector<uint8_t>, AvalonFailure> fingerprint_record(AvalonMolecule& molecule,
                                                                      const AvalonFingerprintParams& params) {
  if (auto ok = check_params(params); !ok) return std::unexpected(std::move(ok.error()));
  std::vector<uint8_t> bytes(params.n_bits / 8, 0);
  if (auto pass = avalon_fingerprint(molecule, bytes, params.bit_flags, params.is_query, false); !pass) {
    return std::unexpected(AvalonFailure{false, std::move(pass.error())});
  }
  // The first pass ran without aromaticity perception; a molecule gets the bits of both forms, a
  // query those of the first.
  if (!params.is_query) {
    if (auto pass = avalon_fingerprint(molecule, bytes, params.bit_flags, false, true); !pass) {
      return std::unexpected(AvalonFailure{false, std::move(pass.error())});
    }
  }
  return bytes;
}

std::expected<std::vector<uint8_t>, AvalonFailure> fingerprint_bytes_from_mol_block(
    std::string_view mol_block, const AvalonFingerprintParams& params) {
  // Checked before reading, so a bad parameter is reported even when the block cannot be read
  // either.
  if (auto ok = check_params(params); !ok) return std::unexpected(std::move(ok.error()));
  auto molecule = read_mol_block(mol_block);
  if (!molecule) return std::unexpected(AvalonFailure{false, std::move(molecule.error())});
  return fingerprint_record(*molecule, params);
}

}  // namespace brevantis::avalon
