#include "operations/fingerprints/ops_avalon.hpp"

#include "avalon/avalon_errors.hpp"
#include "avalon/mol_reader.hpp"
#include "avalon/record_order.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "operations/operation_errors.hpp"
#include "operations/sdf_errors.hpp"
#include "smiles/write/canon_writer.hpp"

namespace brevantis::operations {
namespace {

namespace mw = formats::mol_write;

AvalonFingerprintError engine_error(avalon::AvalonFailure failure) {
  if (failure.invalid_arguments) {
    return AvalonFingerprintError::InvalidArguments{
        failure.text, avalon::AvalonEngineError::InvalidArguments{failure.text}};
  }
  return AvalonFingerprintError::Conversion{failure.text,
                                            avalon::AvalonEngineError::Conversion{failure.text}};
}

// The molecule's MOL block; the writer lays out a molecule without
// coordinates in its own copy when its stereo must be drawn.
std::expected<std::string, AvalonFingerprintError> mol_text(const Molecule& m) {
  const mw::MolWriteSource source{&m.topology(), &m.coordinates(), &m.properties(), nullptr,
                                  m.derived_cache().valid_ring_info_a(), /*allow_2d_generation=*/true,
                                  /*rings_current=*/true};
  auto text = mw::write_mol_block(source, {});
  if (!text)
    return std::unexpected(
        AvalonFingerprintError::Input{MolecularIoError::MolWrite{std::move(text).error()}});
  return std::move(*text);
}

// The molecule's canonical atom ranks, in which order the Avalon record is
// read: its ring choices and aromaticity sweeps follow the order of the
// atoms, and these ranks depend on the molecule alone. Empty when the
// molecule has no prepared valences or cannot be ranked; the record then
// keeps the order the atoms are stored in.
std::vector<uint32_t> record_ranks(const Molecule& m) {
  const valence::ValenceCache* valences = m.derived_cache().valid_valence_cache();
  if (valences == nullptr) return {};
  const model::TopologyBlock& topology = m.topology();
  std::vector<uint64_t> ranks;
  auto ok = smiles::canonical_rank::whole_molecule_ranks_into(
      valence::TopologyRef(topology), topology.stereo_groups(),
      smiles::canonical_rank::writer_rank_options(true), *valences, m.derived_cache().valid_ring_info_a(),
      ranks);
  if (!ok) return {};
  return std::vector<uint32_t>(ranks.begin(), ranks.end());
}

}  // namespace

std::expected<fingerprints::Fingerprint, AvalonFingerprintError> fingerprint_avalon_with_params(
    const Molecule& molecule, const avalon::AvalonFingerprintParams& params) {
  if (auto ok = avalon::check_params(params); !ok)
    return std::unexpected(engine_error(std::move(ok.error())));
  auto text = mol_text(molecule);
  if (!text) return std::unexpected(std::move(text.error()));
  auto record = avalon::read_mol_block(*text);
  if (!record) return std::unexpected(engine_error({false, std::move(record.error())}));
  // Where no bond lies on two cycles the order sets no bit, and the ranking is spared.
  if (avalon::some_bond_on_two_cycles(*record)) avalon::reorder_record(*record, record_ranks(molecule));
  auto bytes = avalon::fingerprint_record(*record, params);
  if (!bytes) return std::unexpected(engine_error(std::move(bytes.error())));
  fingerprints::Fingerprint fp(params.n_bits);
  for (size_t i = 0; i < bytes->size(); ++i) {
    for (uint32_t k = 0; k < 8; ++k) {
      if (((*bytes)[i] >> k) & 1u) fp.set_bit_unchecked(static_cast<uint32_t>(8 * i + k));
    }
  }
  return fp;
}

}  // namespace brevantis::operations
