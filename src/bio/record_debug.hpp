/*
 * Declares two overload sets, enum_name for enum values and debug_fmt for whole records, in which
 * the argument type alone picks the form. A debug_fmt call returns nothing: its result goes to the
 * writer that the caller supplies, so the caller decides the order in which records are written.
 */
#pragma once

// The diagnostic text forms of the identifiers, transforms, metadata,
// assembly and annotation records of a structure: the type name and the
// fields in declaration order, nested values written the same way.

#include <string_view>

#include "bio/hierarchy.hpp"
#include "bio/source_ids.hpp"
#include "support/debug.hpp"

namespace brevantis::bio {

// An enumerator added at the end of one of these enums also needs a name in its table, or it is
// shown under the fallback name.
std::string_view enum_name(BioSoftwareClassification c);
std::string_view enum_name(BioAssemblySpecialKind k);
std::string_view enum_name(BioHelixClass c);

// The record is taken by const reference, and only the writer is open to change.
void debug_fmt(DebugWriter& w, const PdbChainId& id);
void debug_fmt(DebugWriter& w, const ResidueName& name);
void debug_fmt(DebugWriter& w, const PdbSeqId& id);
void debug_fmt(DebugWriter& w, const ResidueAddress& a);
void debug_fmt(DebugWriter& w, const AtomAddress& a);
void debug_fmt(DebugWriter& w, const BioTransform& t);

void debug_fmt(DebugWriter& w, const BioReflectionsInfo& r);
void debug_fmt(DebugWriter& w, const BioExperimentInfo& e);
void debug_fmt(DebugWriter& w, const BioDiffractionInfo& d);
void debug_fmt(DebugWriter& w, const BioExperimentalCrystalInfo& c);
void debug_fmt(DebugWriter& w, const BioBasicRefinementInfo& b);
void debug_fmt(DebugWriter& w, const BioRefinementRestraint& r);
void debug_fmt(DebugWriter& w, const BioTlsSelection& s);
void debug_fmt(DebugWriter& w, const BioTlsGroup& g);
void debug_fmt(DebugWriter& w, const BioRefinementInfo& r);
void debug_fmt(DebugWriter& w, const BioSoftwareItem& s);
void debug_fmt(DebugWriter& w, const BioMetadata& m);

void debug_fmt(DebugWriter& w, const BioAssemblyOperator& o);
void debug_fmt(DebugWriter& w, const BioAssemblyGenerator& g);
void debug_fmt(DebugWriter& w, const BioAssembly& a);

void debug_fmt(DebugWriter& w, const BioHelix& h);
void debug_fmt(DebugWriter& w, const BioStrand& s);
void debug_fmt(DebugWriter& w, const BioSheet& s);
void debug_fmt(DebugWriter& w, const BioCisPep& c);
void debug_fmt(DebugWriter& w, const BioModRes& m);

}  // namespace brevantis::bio
