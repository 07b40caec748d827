#pragma once

// The bound classes of a structure's metadata, assemblies, crystal and
// annotation records; each object holds its own copy of one record, except
// the crystal view, which shares the structure's tables.

#include "bio/hierarchy.hpp"
#include "python/binding/binding.hpp"
#include "python/bio/bio_classes.hpp"
#include "python/bio/bio_enums.hpp"

namespace brevantis::py {

namespace bio_binding {

// The crystal of a structure, read from the structure's shared tables.
struct CrystalView {
  ::brevantis::bio::BioStructure structure;
};

}  // namespace bio_binding

BV_PY_CLASS(::brevantis::bio::BioMetadata, "BioMetadata", Plain);
BV_PY_CLASS(::brevantis::bio::BioExperimentInfo, "BioExperimentInfo", Plain);
BV_PY_CLASS(::brevantis::bio::BioReflectionsInfo, "BioReflectionsInfo", Plain);
BV_PY_CLASS(::brevantis::bio::BioExperimentalCrystalInfo, "BioExperimentalCrystalInfo", Plain);
BV_PY_CLASS(::brevantis::bio::BioDiffractionInfo, "BioDiffractionInfo", Plain);
BV_PY_CLASS(::brevantis::bio::BioSoftwareItem, "BioSoftwareItem", Plain);
BV_PY_CLASS(::brevantis::bio::BioRefinementInfo, "BioRefinementInfo", Plain);
BV_PY_CLASS(::brevantis::bio::BioBasicRefinementInfo, "BioBasicRefinementInfo", Plain);
BV_PY_CLASS(::brevantis::bio::BioRefinementRestraint, "BioRefinementRestraint", Plain);
BV_PY_CLASS(::brevantis::bio::BioTlsGroup, "BioTlsGroup", Plain);
BV_PY_CLASS(::brevantis::bio::BioTlsSelection, "BioTlsSelection", Plain);
BV_PY_CLASS(::brevantis::bio::BioAssembly, "BioAssembly", Plain);
BV_PY_CLASS(::brevantis::bio::BioAssemblyGenerator, "BioAssemblyGenerator", Plain);
BV_PY_CLASS(::brevantis::bio::BioAssemblyOperator, "BioAssemblyOperator", Plain);
BV_PY_CLASS(::brevantis::bio::BioCrystalCell, "BioCrystalCell", Plain);
BV_PY_CLASS(bio_binding::CrystalView, "BioCrystalInfo", Plain);
BV_PY_CLASS(::brevantis::bio::BioHelix, "BioHelix", Plain);
BV_PY_CLASS(::brevantis::bio::BioSheet, "BioSheet", Plain);
BV_PY_CLASS(::brevantis::bio::BioStrand, "BioStrand", Plain);
BV_PY_CLASS(::brevantis::bio::BioCisPep, "BioCisPep", Plain);
BV_PY_CLASS(::brevantis::bio::BioModRes, "BioModRes", Plain);

}  // namespace brevantis::py
