#pragma once

// The bound classes of the biomolecular interface that more than one of its
// files hands out: row views, identifier and source-identifier values,
// residue dictionary entries, transforms and annotation records.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bio/hierarchy.hpp"
#include "bio/reader_enums.hpp"
#include "bio/residue.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

namespace bio_binding {

// A structure value shared by the views made from it: the tables are never
// changed while shared, so a view reads the state it was made from.
using SharedStructure = std::shared_ptr<const ::brevantis::bio::BioStructure>;

// One row of table `Row` of a shared structure.
template <class Row>
struct RowView {
  SharedStructure structure;
  size_t index = 0;
};

struct EntitySourceIds {
  std::string source_entity_id;
};

// An alternate-location label: the byte of the label character.
struct AltLocLabel {
  uint8_t value = 0;
};

// Which alternate locations a lookup accepts.
struct AltLocRequest {
  enum class Tag : uint8_t { Exact = 0, ExactLabel = 1, Any = 2 };
  Tag tag = Tag::Any;
  uint8_t label = 0;
};

struct ResidueIdentity {
  std::string name;
  uint16_t index = ::brevantis::bio::kResidueNotFound;
};

// All coordinate rows of a shared structure.
struct CoordinateBlock {
  SharedStructure structure;
};

using ModelRowView = RowView<::brevantis::bio::BioModelRow>;
using ChainRowView = RowView<::brevantis::bio::BioChainRow>;
using ResidueRowView = RowView<::brevantis::bio::BioResidueRow>;
using AtomRowView = RowView<::brevantis::bio::BioAtomRow>;
using EntityRowView = RowView<::brevantis::bio::BioEntityRow>;

}  // namespace bio_binding

// A class of the structure interface, filed under its capability.
inline ClassSpec in_bio(ClassSpec spec) {
  spec.feature = "cap-bio";
  return spec;
}

BV_PY_CLASS(bio_binding::ModelRowView, "BioModelRow", Plain);
BV_PY_CLASS(bio_binding::ChainRowView, "BioChainRow", Plain);
BV_PY_CLASS(bio_binding::ResidueRowView, "BioResidueRow", Plain);
BV_PY_CLASS(bio_binding::AtomRowView, "BioAtomRow", Plain);
BV_PY_CLASS(bio_binding::EntityRowView, "BioEntityRow", Plain);
BV_PY_CLASS(bio_binding::CoordinateBlock, "BioCoordinateBlock", Plain);
BV_PY_CLASS(::brevantis::bio::BioRowSpan, "BioRowSpan", Plain);
BV_PY_CLASS(::brevantis::bio::ChainSourceIds, "ChainSourceIds", Plain);
BV_PY_CLASS(::brevantis::bio::AtomSourceIds, "AtomSourceIds", Plain);
BV_PY_CLASS(::brevantis::bio::ResidueSourceIds, "ResidueSourceIds", Plain);
BV_PY_CLASS(bio_binding::EntitySourceIds, "EntitySourceIds", Plain);
BV_PY_CLASS(::brevantis::bio::PdbSeqId, "PdbSeqId", Plain);
BV_PY_CLASS(::brevantis::bio::BioEntityDbRef, "BioEntityDbRef", Plain);
BV_PY_CLASS(::brevantis::bio::BioSiftsUnpResidue, "BioSiftsUnpResidue", Plain);
BV_PY_CLASS(::brevantis::bio::AtomName, "AtomName", Plain);
BV_PY_CLASS(::brevantis::bio::ResidueAddress, "ResidueAddress", Plain);
BV_PY_CLASS(::brevantis::bio::AtomAddress, "AtomAddress", Plain);
BV_PY_CLASS(bio_binding::AltLocLabel, "AltLocLabel", Plain);
BV_PY_CLASS(bio_binding::AltLocRequest, "AltLocRequest", Plain);
BV_PY_CLASS(::brevantis::bio::ResidueInfo, "ResidueInfo", Plain);
BV_PY_CLASS(bio_binding::ResidueIdentity, "ResidueIdentity", Plain);
BV_PY_CLASS(::brevantis::bio::BioTransform, "BioTransform", Plain);
BV_PY_CLASS(::brevantis::bio::BioNcsOperator, "BioNcsOperator", Plain);
BV_PY_CLASS(::brevantis::bio::BioStructureSourceState, "BioStructureSourceState", Plain);
BV_PY_CLASS(::brevantis::bio::BioStructureParts, "BioStructureParts", Plain);
BV_PY_CLASS(::brevantis::bio::BioConnection, "BioConnection", Plain);
BV_PY_CLASS(::brevantis::bio::BioConnectionKind, "BioConnectionKind", Plain);
BV_PY_CLASS(::brevantis::bio::BioAsu, "BioAsu", Plain);
BV_PY_CLASS(::brevantis::bio::BioSoftwareClassification, "BioSoftwareClassification", Plain);
BV_PY_CLASS(::brevantis::bio::BioAssemblySpecialKind, "BioAssemblySpecialKind", Plain);
BV_PY_CLASS(::brevantis::bio::BioHelixClass, "BioHelixClass", Plain);
BV_PY_CLASS(::brevantis::bio::PdbReaderStage, "BioPdbReadStage", Plain);

namespace bio_binding {

// Docstrings that members of several classes share.
inline constexpr const char* kDocName = "Stored name of this value.";
inline constexpr const char* kDocCode =
    "Stored residue/atom code; its interpretation is defined by the owning value type.";
inline constexpr const char* kDocInfo =
    "Return the associated residue dictionary information, including its classification and sequence codes.";
inline constexpr const char* kDocId =
    "Zero-based identifier in the owning object; not a PDB serial or residue number.";
inline constexpr const char* kDocSource =
    "Source-format identifiers retained separately from local row identifiers.";
inline constexpr const char* kDocKind =
    "Classification/discriminant of this value as defined by its owning type.";
inline constexpr const char* kDocAtoms = "Return atom rows in stored graph/hierarchy order.";

// The member of the module's text-valued enumeration for a native kind.
PyObject* entity_kind_to_py(::brevantis::bio::EntityKind kind);
PyObject* residue_kind_to_py(::brevantis::bio::ResidueKind kind);
PyObject* chain_kind_to_py(::brevantis::bio::ChainKind kind);
PyObject* polymer_kind_to_py(::brevantis::bio::PolymerKind kind);
PyObject* calc_flag_to_py(::brevantis::bio::BioCalcFlag flag);
// The ResidueCode member of a dictionary row index.
PyObject* residue_code_to_py(uint16_t index);
// A one-character str whose code point is the byte.
PyObject* byte_char(uint8_t byte);

}  // namespace bio_binding

}  // namespace brevantis::py
