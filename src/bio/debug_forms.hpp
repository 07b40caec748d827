/*
 * Offers two overload sets over the model's types: enum_name gives the word for an enum value, and
 * debug_fmt writes a value into a DebugWriter that the caller supplies. Both sets stand in
 * brevantis::bio, so argument-dependent lookup finds them for types of that namespace, even from
 * generic code that does not include this header before its own definition.
 */
#pragma once

// The diagnostic text forms of the structure model's values: names and
// identifiers, rows, annotation and metadata records, and the detached
// parts of a whole structure, each written as its type name with its
// fields in declaration order.

#include <string_view>

#include "bio/hierarchy.hpp"
#include "diagnostics/debug.hpp"

namespace brevantis::bio {

// The returned views point into static tables of string literals, so they stay valid for the whole
// run. A value without an entry gives "Unknown" rather than an error.
std::string_view enum_name(ChainKind v);
std::string_view enum_name(ResidueKind v);
std::string_view enum_name(EntityKind v);
std::string_view enum_name(PolymerKind v);
std::string_view enum_name(BioCalcFlag v);
std::string_view enum_name(ResidueInfoKind v);
std::string_view enum_name(BioConnectionKind v);
std::string_view enum_name(BioAsu v);
std::string_view enum_name(BioHelixClass v);
std::string_view enum_name(BioAssemblySpecialKind v);
std::string_view enum_name(BioSoftwareClassification v);

// The value is only read, and the result goes into w; nothing is returned.
void debug_fmt(DebugWriter& w, const PdbChainId& v);
void debug_fmt(DebugWriter& w, const ResidueName& v);
void debug_fmt(DebugWriter& w, const AtomName& v);
void debug_fmt(DebugWriter& w, const PdbSeqId& v);
void debug_fmt(DebugWriter& w, const ResidueAddress& v);
void debug_fmt(DebugWriter& w, const AtomAddress& v);
void debug_fmt(DebugWriter& w, const BioModelRow& v);
void debug_fmt(DebugWriter& w, const ChainSourceIds& v);
void debug_fmt(DebugWriter& w, const BioChainRow& v);
void debug_fmt(DebugWriter& w, const ResidueSourceIds& v);
void debug_fmt(DebugWriter& w, const BioSiftsUnpResidue& v);
void debug_fmt(DebugWriter& w, const BioResidueRow& v);
void debug_fmt(DebugWriter& w, const AtomSourceIds& v);
// The text does not mirror the stored fields exactly: the residue identifier and altloc appear
// inside wrapper names, and the element as a record of its own.
void debug_fmt(DebugWriter& w, const BioAtomRow& v);
void debug_fmt(DebugWriter& w, const BioEntityDbRef& v);
void debug_fmt(DebugWriter& w, const BioEntityRow& v);
void debug_fmt(DebugWriter& w, const BioTransform& v);
void debug_fmt(DebugWriter& w, const BioConnection& v);
void debug_fmt(DebugWriter& w, const BioCisPep& v);
void debug_fmt(DebugWriter& w, const BioModRes& v);
void debug_fmt(DebugWriter& w, const BioHelix& v);
void debug_fmt(DebugWriter& w, const BioStrand& v);
void debug_fmt(DebugWriter& w, const BioSheet& v);
void debug_fmt(DebugWriter& w, const BioNcsOperator& v);
void debug_fmt(DebugWriter& w, const BioAssemblyOperator& v);
void debug_fmt(DebugWriter& w, const BioAssemblyGenerator& v);
void debug_fmt(DebugWriter& w, const BioAssembly& v);
void debug_fmt(DebugWriter& w, const BioReflectionsInfo& v);
void debug_fmt(DebugWriter& w, const BioExperimentInfo& v);
void debug_fmt(DebugWriter& w, const BioDiffractionInfo& v);
void debug_fmt(DebugWriter& w, const BioExperimentalCrystalInfo& v);
void debug_fmt(DebugWriter& w, const BioBasicRefinementInfo& v);
void debug_fmt(DebugWriter& w, const BioRefinementRestraint& v);
void debug_fmt(DebugWriter& w, const BioTlsSelection& v);
void debug_fmt(DebugWriter& w, const BioTlsGroup& v);
void debug_fmt(DebugWriter& w, const BioRefinementInfo& v);
void debug_fmt(DebugWriter& w, const BioSoftwareItem& v);
void debug_fmt(DebugWriter& w, const BioMetadata& v);
void debug_fmt(DebugWriter& w, const BioStructureSourceState& v);
void debug_fmt(DebugWriter& w, const BioCrystalCell& v);
void debug_fmt(DebugWriter& w, const BioCrystalInfo& v);
// Passes on whole tables, so the text of a large structure is long. To look at one row, call the
// overload for that row's type.
void debug_fmt(DebugWriter& w, const BioStructureParts& v);

}  // namespace brevantis::bio
