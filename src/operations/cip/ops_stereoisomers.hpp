#pragma once

// Stereoisomer enumeration behind the Molecule interface: a lazy iterator
// that turns each isomer of the enumerator into a new molecule with fresh
// ring and valence state, and the upper-bound count of the scope.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "cip/stereoisomers/stereoisomers.hpp"
#include "operations/molecule.hpp"

namespace brevantis::operations {

class StereoisomerIterator {
 public:
  // The next stereoisomer, or none once the enumeration has ended; after a
  // failure the enumeration is over.
  std::expected<std::optional<Molecule>, OperationError> next();
  uint64_t yielded_count() const { return yielded_; }

 private:
  friend std::expected<StereoisomerIterator, OperationError> enumerate_stereoisomers_with_options(
      const Molecule&, const cip::stereoisomers::StereoisomerOptions&,
      std::unique_ptr<cip::stereoisomers::RandomBitsProvider>);
  StereoisomerIterator(std::unique_ptr<cip::stereoisomers::StereoisomerEnumerator> enumerator, Molecule source,
                       const MoleculeOpSpec& spec, bool try_embedding)
      : enumerator_(std::move(enumerator)), source_(std::move(source)), spec_(&spec), try_embedding_(try_embedding) {}

  std::unique_ptr<cip::stereoisomers::StereoisomerEnumerator> enumerator_;
  Molecule source_;
  const MoleculeOpSpec* spec_;
  bool try_embedding_ = false;
  uint64_t yielded_ = 0;
};

// With `callback`, the random-bits form: the callback samples whenever
// sampling is needed, ahead of the options' own source.
std::expected<StereoisomerIterator, OperationError> enumerate_stereoisomers_with_options(
    const Molecule& molecule, const cip::stereoisomers::StereoisomerOptions& options,
    std::unique_ptr<cip::stereoisomers::RandomBitsProvider> callback = nullptr);

// The number of stereo elements enumeration may flip in this scope; the
// count of stereoisomers is 2 to this power.
std::expected<size_t, cip::stereoisomers::EnumerationError> stereoisomer_count_exponent(const Molecule& molecule,
                                                                                       bool only_unassigned,
                                                                                       bool only_stereo_groups);

}  // namespace brevantis::operations

#include "stereo/potential_stereo/potential_stereo.hpp"

namespace brevantis::operations {

struct PotentialStereoOutcome {
  stereo::potential_stereo::PotentialStereoResult perception;
  // The molecule with the perception's clean-up, when it was asked for.
  std::optional<Molecule> cleaned_molecule;
};

std::expected<PotentialStereoOutcome, OperationError> potential_stereo_with_params(
    const Molecule& molecule, const stereo::potential_stereo::PotentialStereoParams& params);

}  // namespace brevantis::operations
