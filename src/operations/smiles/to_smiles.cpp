#include <algorithm>
#include <string>
#include <vector>

#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/cx/write.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/fragment_writer.hpp"
#include "smiles/write/writer.hpp"

namespace brevantis::operations {
namespace {

// Enough for the two-text cycles of relative ring stereo seen in practice.
constexpr size_t kMaxRingStereoRewrites = 6;

std::expected<std::string, smiles::SmilesWriteError> write_text(const Molecule& molecule,
                                                                const smiles::SmilesWriteParams& params,
                                                                bool* ring_stereo_lists = nullptr) {
  const smiles::DetachedMoleculeView view{molecule.topology(), &molecule.properties(),
                                          molecule.derived_cache().valid_ring_info_a(),
                                          molecule.derived_cache().valid_valence_cache()};
  return smiles::to_smiles_with_params(view, params, ring_stereo_lists);
}

bool has_ring_stereo(const model::TopologyBlock& topology) {
  return std::any_of(topology.atoms().begin(), topology.atoms().end(), [](const model::Atom& atom) {
    return atom.properties.props.contains("_ringStereoAtoms");
  });
}

// Relative ring stereo writes its first centre counter-clockwise and the
// others relative to it. Where the ranks tie branches that only the ring
// stereo tells apart (the two bridges of a cage whose bridging atom is
// ring stereo), each tie-break writes a valid text of the molecule, and the
// molecule read back from one text can choose the other. Reading back and
// writing again walks these texts until one repeats; the smallest text of
// that cycle is the same from every text in it, so it reads back to itself.
std::string settle_ring_stereo_text(std::string first, const smiles::SmilesWriteParams& params) {
  std::vector<std::string> seen{std::move(first)};
  while (seen.size() < kMaxRingStereoRewrites) {
    auto reread = Molecule::from_smiles_with_params(seen.back(), smiles::SmilesParseParams{});
    if (!reread) break;
    auto next = write_text(*reread, params);
    if (!next) break;
    const auto repeat = std::find(seen.begin(), seen.end(), *next);
    if (repeat != seen.end()) return *std::min_element(repeat, seen.end());
    seen.push_back(std::move(*next));
  }
  return std::move(seen.front());
}

}  // namespace

std::expected<std::string, smiles::SmilesWriteError> Molecule::to_smiles_with_params(
    const smiles::SmilesWriteParams& params) const {
  // The write's own atom scan rules the ring-stereo lists out for nearly
  // every molecule, so that they are looked up only where one may be.
  bool ring_stereo_lists = true;
  auto text = write_text(*this, params, &ring_stereo_lists);
  if (!text || !params.canonical || !params.isomeric_smiles || params.rooted_at_atom || !ring_stereo_lists ||
      !has_ring_stereo(topology())) {
    return text;
  }
  return settle_ring_stereo_text(std::move(*text), params);
}

std::expected<std::string, smiles::SmilesWriteError> Molecule::to_cx_smiles_with_params(
    const smiles::CxSmilesWriteParams& params) const {
  const smiles::DetachedMoleculeView view{topology(), &properties(), derived_cache().valid_ring_info_a()};
  return smiles::to_cx_smiles_with_params(view, coordinates(), params);
}

std::expected<smiles::FragmentSmilesOutput, smiles::SmilesWriteError>
Molecule::to_fragment_smiles_with_params(const smiles::FragmentSmilesWriteParams& params) const {
  const smiles::DetachedMoleculeView view{topology(), &properties(), derived_cache().valid_ring_info_a()};
  auto written = smiles::write_fragment_smiles(view, derived_cache().valid_valence_cache(), params);
  if (!written) return std::unexpected(smiles::SmilesWriteError::Fragment{std::move(written).error()});
  return std::move(*written);
}

std::expected<std::string, smiles::SmilesWriteError> Molecule::to_fragment_cx_smiles_with_params(
    const smiles::FragmentCxSmilesWriteParams& params) const {
  const smiles::DetachedMoleculeView view{topology(), &properties(), derived_cache().valid_ring_info_a()};
  auto written =
      smiles::write_fragment_cx_smiles(view, coordinates(), derived_cache().valid_valence_cache(), params);
  if (!written) return std::unexpected(smiles::SmilesWriteError::Fragment{std::move(written).error()});
  return std::move(*written);
}

std::expected<std::vector<std::string>, smiles::SmilesWriteError> Molecule::to_random_smiles_with_params(
    uint32_t count, uint32_t seed, const smiles::RandomSmilesWriteParams& params) const {
  const smiles::DetachedMoleculeView view{topology(), &properties(), derived_cache().valid_ring_info_a()};
  return smiles::to_random_smiles_with_params(view, count, seed, params);
}

}  // namespace brevantis::operations
