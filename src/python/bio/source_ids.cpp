// The identifiers a structure keeps from its source file, from Python:
// chain, atom, residue and entity source identifiers, detached from the
// rows they were copied from.

#include <optional>
#include <string>

#include "python/bio/bio_classes.hpp"

namespace brevantis::py {

namespace bio_binding {
namespace {

using ::brevantis::bio::AtomSourceIds;
using ::brevantis::bio::ChainSourceIds;
using ::brevantis::bio::PdbSeqId;
using ::brevantis::bio::ResidueSourceIds;

// The identifier is stored as an optional object with its own text form, so it is checked before
// as_str is called. The result owns its text and does not depend on the source record.
std::optional<std::string> chain_auth_chain_id(const ChainSourceIds& s) {
  if (!s.auth_chain_id) return std::nullopt;
  return s.auth_chain_id->as_str();
}
// Already an optional string, so it is simply copied; an empty optional stays distinct from empty
// text.
std::optional<std::string> chain_label_asym_id(const ChainSourceIds& s) { return s.label_asym_id; }

constexpr auto kAuthChainId =
    def<chain_auth_chain_id>("auth_chain_id", "Author-provided chain identifier from the input structure.");
constexpr auto kLabelAsymId =
    def<chain_label_asym_id>("label_asym_id", "mmCIF label_asym_id identifying the asymmetric-unit chain.");
// Both identifiers are methods in Python, called with parentheses, as are those of the other
// classes in this file.
constexpr MethodEntry kChainSourceMethods[] = {method<kAuthChainId>(), method<kLabelAsymId>()};

// A missing serial stays an empty optional, so an atom numbered 0 in the source can be told from
// one without a number.
std::optional<int32_t> atom_serial(const AtomSourceIds& s) { return s.serial; }
constexpr auto kSerial = def<atom_serial>("serial", "Atom serial number from the source file.");
constexpr MethodEntry kAtomSourceMethods[] = {method<kSerial>()};

// Returns the number and insertion code together as one copied PdbSeqId. Residues 52 and 52A share
// the number 52, so comparing numbers alone would confuse them.
std::optional<PdbSeqId> residue_seq_id(const ResidueSourceIds& s) { return s.seq_id; }
// Label numbering is separate from the author numbering in seq_id. Either can be missing without
// the other, and neither is computed from the other here.
std::optional<int32_t> residue_label_seq_id(const ResidueSourceIds& s) { return s.label_seq_id; }
// The text is copied out, so a Python caller can keep it after the identifier object is gone.
std::optional<std::string> residue_subchain_id(const ResidueSourceIds& s) { return s.subchain_id; }
std::optional<std::string> residue_label_entity_id(const ResidueSourceIds& s) { return s.label_entity_id; }

constexpr auto kSeqId =
    def<residue_seq_id>("seq_id", "Author residue sequence identifier, including insertion code.");
constexpr auto kLabelSeqId =
    def<residue_label_seq_id>("label_seq_id", "mmCIF label residue sequence number, when present.");
constexpr auto kSubchainId = def<residue_subchain_id>("subchain_id", "Source subchain identifier.");
constexpr auto kLabelEntityId =
    def<residue_label_entity_id>("label_entity_id", "mmCIF label entity identifier.");
constexpr MethodEntry kResidueSourceMethods[] = {method<kSeqId>(), method<kLabelSeqId>(),
                                                 method<kSubchainId>(), method<kLabelEntityId>()};

// Returns a plain string by reference, where the other text accessors of this file return
// optionals. There is no empty state to report, so an entity without an identifier can only show
// up as empty text.
const std::string& entity_source_entity_id(const EntitySourceIds& s) { return s.source_entity_id; }
constexpr auto kSourceEntityId =
    def<entity_source_entity_id>("source_entity_id", "Entity identifier used in the source structure.");
constexpr MethodEntry kEntitySourceMethods[] = {method<kSourceEntityId>()};

}  // namespace

}  // namespace bio_binding

// The one definition of the static slot declared with the class; the spec after it describes the
// Python type.
ClassSlot Class<::brevantis::bio::ChainSourceIds>::slot;
// Only the description and the method table are given. The remaining arguments of class_spec,
// among them the constructor that PdbSeqId passes in sequence_refs.cpp, keep their defaults.
const ClassSpec Class<::brevantis::bio::ChainSourceIds>::spec =
    in_bio(class_spec<::brevantis::bio::ChainSourceIds>(
        "Source chain identifiers: author chain name and mmCIF label asymmetric-unit ID.",
        bio_binding::kChainSourceMethods));

ClassSlot Class<::brevantis::bio::AtomSourceIds>::slot;
const ClassSpec Class<::brevantis::bio::AtomSourceIds>::spec =
    in_bio(class_spec<::brevantis::bio::AtomSourceIds>(
        "Source atom-site identifiers, including the PDB serial number.", bio_binding::kAtomSourceMethods));

ClassSlot Class<::brevantis::bio::ResidueSourceIds>::slot;
// A new residue identifier needs an accessor, a def constant and an entry in
// kResidueSourceMethods; the spec picks up the whole table.
const ClassSpec Class<::brevantis::bio::ResidueSourceIds>::spec =
    in_bio(class_spec<::brevantis::bio::ResidueSourceIds>(
        "Source residue identifiers: author number/insertion code, label number, subchain and entity.",
        bio_binding::kResidueSourceMethods));

// EntitySourceIds belongs to bio_binding, the binding layer itself, whereas the other three
// identifier types come from the bio library. That is why it is named here with the bio_binding
// prefix.
ClassSlot Class<bio_binding::EntitySourceIds>::slot;
const ClassSpec Class<bio_binding::EntitySourceIds>::spec = in_bio(class_spec<bio_binding::EntitySourceIds>(
    "Source entity identifier retained separately from local entity IDs.",
    bio_binding::kEntitySourceMethods));

}  // namespace brevantis::py
