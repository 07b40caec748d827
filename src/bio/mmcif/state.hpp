#pragma once

// The state of one mmCIF read, from the choice of the coordinate block to
// materialisation.

#include <vector>

#include "bio/cif/document.hpp"
#include "bio/hierarchy.hpp"
#include "bio/mmcif/staging.hpp"

namespace brevantis::bio::mmcif {

struct MmcifReadState {
  const cif::Block* block = nullptr;
  BioStructureSourceState source_state;
  BioMetadata metadata;
  BioCrystalInfo crystal;
  std::vector<BioNcsOperator> ncs_operators;
  MmcifAnisotropicTable anisotropic;
  MmcifStagedAtomSites sites;
  std::vector<MmcifStagedEntity> entities;
  std::vector<BioHelix> helices;
  std::vector<BioSheet> sheets;
  std::vector<BioConnection> connections;
  std::vector<BioCisPep> cispeps;
  std::vector<BioModRes> mod_residues;
  std::vector<BioAssembly> assemblies;
};

}  // namespace brevantis::bio::mmcif
