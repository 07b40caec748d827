#pragma once

// The descriptor queries of a molecule. The cached ones check the prepared
// valence (and, except the chi queries, ring) state, lock the molecule's
// descriptor cache for the whole computation and keep their results there;
// the others read the current blocks and keep nothing. None changes a block.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "descriptors/crippen.hpp"
#include "descriptors/descriptor_errors.hpp"
#include "descriptors/labute.hpp"
#include "descriptors/rotatable.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {

using descriptors::DescriptorError;
using descriptors::DescriptorQueryError;
template <class T>
using DescriptorResult = std::expected<T, DescriptorQueryError>;

// ---- cached facade queries ----

DescriptorResult<uint32_t> num_rotatable_bonds_with_params(const Molecule& m,
                                                           descriptors::RotatableBondsOptions options);
// Orders 0 to 4 of the "n" (simple) and "v" (valence) chi indices.
DescriptorResult<double> chi_n_with_params(const Molecule& m, uint32_t order, bool force);
DescriptorResult<double> chi_v_with_params(const Molecule& m, uint32_t order, bool force);
// Any order through the general path sum (orders 0 and 1 included).
DescriptorResult<double> chi_n_n_with_params(const Molecule& m, uint32_t order, bool force);
DescriptorResult<double> chi_n_v_with_params(const Molecule& m, uint32_t order, bool force);
DescriptorResult<double> tpsa_with_params(const Molecule& m, bool include_sulfur_phosphorus, bool force);
DescriptorResult<double> labute_asa_with_params(const Molecule& m, bool include_hydrogens, bool force);
DescriptorResult<descriptors::LabuteAsaContributions> labute_asa_contributions_with_params(
    const Molecule& m, bool include_hydrogens, bool force);
DescriptorResult<std::vector<double>> slogp_vsa_with_params(const Molecule& m,
                                                            const std::optional<std::vector<double>>& bins,
                                                            bool force);
DescriptorResult<std::vector<double>> smr_vsa_with_params(const Molecule& m,
                                                          const std::optional<std::vector<double>>& bins,
                                                          bool force);
DescriptorResult<descriptors::CrippenTotals> crippen_descriptors_with_params(const Molecule& m,
                                                                             bool include_hydrogens,
                                                                             bool force);

// ---- uncached queries ----

DescriptorResult<double> qed(const Molecule& m);
DescriptorResult<std::array<uint32_t, 42>> mqns(const Molecule& m);

DescriptorResult<double> molecular_weight_with_params(const Molecule& m, bool only_heavy);
DescriptorResult<double> exact_molecular_weight_with_params(const Molecule& m, bool only_heavy);
DescriptorResult<std::string> molecular_formula_with_params(const Molecule& m, bool separate_isotopes,
                                                            bool abbreviate_h_isotopes);

DescriptorResult<uint32_t> num_heavy_atoms(const Molecule& m);
// Reads the prepared valence rows; the descriptor query cache is not used.
DescriptorResult<uint32_t> total_atom_count(const Molecule& m);
DescriptorResult<uint32_t> num_heteroatoms(const Molecule& m);
DescriptorResult<uint32_t> lipinski_hba(const Molecule& m);
DescriptorResult<uint32_t> lipinski_hbd(const Molecule& m);
DescriptorResult<uint32_t> num_hba(const Molecule& m);
DescriptorResult<uint32_t> num_hbd(const Molecule& m);
DescriptorResult<uint32_t> num_amide_bonds(const Molecule& m);
DescriptorResult<uint32_t> num_spiro_atoms(const Molecule& m);
DescriptorResult<uint32_t> num_bridgehead_atoms(const Molecule& m);
DescriptorResult<uint32_t> num_atom_stereo_centers(const Molecule& m);
DescriptorResult<uint32_t> num_unspecified_atom_stereo_centers(const Molecule& m);
DescriptorResult<double> fraction_csp3(const Molecule& m);

// Ring counts of the cached ring state.
enum class RingClass : uint8_t {
  All,
  Hetero,
  Aromatic,
  Aliphatic,
  Saturated,
  AromaticHetero,
  AromaticCarbo,
  AliphaticHetero,
  AliphaticCarbo,
  SaturatedHetero,
  SaturatedCarbo,
};
DescriptorResult<uint32_t> ring_count(const Molecule& m, RingClass kind);

// Degree-based chi indices of the graph.
double chi_0(const Molecule& m);
double chi_1(const Molecule& m);
// Hall-Kier alpha and the Kier shape indices.
double hall_kier_alpha(const Molecule& m);
std::pair<double, std::vector<double>> hall_kier_alpha_with_contributions(const Molecule& m);
DescriptorResult<double> kappa_1(const Molecule& m);
DescriptorResult<double> kappa_2(const Molecule& m);
DescriptorResult<double> kappa_3(const Molecule& m);
DescriptorResult<double> phi(const Molecule& m);

}  // namespace brevantis::operations
