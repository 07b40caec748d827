/*
 * Collects one borrowed view per molecule, in input order, and passes them to the search.
 */
#include "operations/search/ops_mcs.hpp"

#include <vector>

namespace brevantis::operations {

std::expected<mcs::McsResult, mcs::McsError> maximum_common_substructure(
    std::span<const Molecule* const> molecules, const mcs::McsParameters& params) {
  std::vector<mcs::McsInputView> views;
  views.reserve(molecules.size());
  for (const Molecule* m : molecules) {
    const DerivedCache& cache = m->derived_cache();
    // The views point into the molecules, which must therefore stay alive until find_mcs returns;
    // the pointers must not be null.
    views.push_back(mcs::McsInputView{&m->topology(), &m->coordinates(), cache.valid_ring_info_a(),
                                      cache.valid_valence_cache()});
  }
  return mcs::find_mcs(views, params);
}

}  // namespace brevantis::operations
