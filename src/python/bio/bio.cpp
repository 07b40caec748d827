// Biomolecular structures from Python: BioStructure read from PDB text,
// written as PDB text and converted to molecules, with its reading, writing
// and conversion options.

#include <iterator>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "bio/pdb/read.hpp"
#include "bio/pdb_write.hpp"
#include "bio/to_molecule.hpp"
#include "operations/bio/bio_molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/direct_assignment.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/binding/py_enums.hpp"
#include "python/bio/bio_classes.hpp"
#include "python/bio/metadata_classes.hpp"
#include "python/bio/protein.hpp"
#include "python/bio/read_args.hpp"
#include "python/bio/structure_methods.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py {

namespace bio_binding {
namespace {

using ::brevantis::bio::BioMoleculeParams;
using ::brevantis::bio::BioStructure;
using ::brevantis::bio::pdb::BioPdbReadParams;
using ::brevantis::bio::pdb_write::BioPdbWriteParams;

// The default in each row is text for the Python side, apart from the initial value that the
// struct gives the member. from_pdb reads with a default-made BioPdbReadParams, so a changed
// default has to be changed in both places.
constexpr OptionField<BioPdbReadParams> kPdbReadFields[] = {
    field<&BioPdbReadParams::max_line_length>("max_line_length", "0", "Maximum accepted PDB input line length."),
    field<&BioPdbReadParams::check_non_ascii>("check_non_ascii", "False",
                                              "Whether non-ASCII bytes in PDB input are checked."),
    field<&BioPdbReadParams::ignore_ter>("ignore_ter", "False", "Whether PDB TER records are ignored."),
    field<&BioPdbReadParams::split_chain_on_ter>("split_chain_on_ter", "False",
                                                 "Whether a TER record starts a separate chain."),
    field<&BioPdbReadParams::skip_remarks>("skip_remarks", "False",
                                           "Whether PDB REMARK records are omitted from retained source metadata."),
};

// This table is a template argument twice, for option_class and for DirectAssignment in the class
// spec below, so a row added here reaches both.
constexpr OptionField<BioPdbWriteParams> kPdbWriteFields[] = {
    field<&BioPdbWriteParams::ter_records>("ter_records", "True", "Whether PDB output includes TER records."),
    field<&BioPdbWriteParams::numbered_ter>("numbered_ter", "True",
                                            "Whether generated PDB TER records receive serial numbers."),
    field<&BioPdbWriteParams::ter_ignores_type>(
        "ter_ignores_type", "False",
        "Whether TER output ignores the polymer/non-polymer residue classification."),
    field<&BioPdbWriteParams::preserve_serial>(
        "preserve_serial", "False",
        "Whether atom serial numbers from the input are preserved in PDB output."),
    field<&BioPdbWriteParams::end_record>("end_record", "True",
                                          "Whether PDB output includes the final END record."),
};

// The rows reach the struct through member pointers, so their order need not follow its
// declaration. It does differ from the order that to_molecule fills: flavor stands third here and
// first there.
constexpr OptionField<BioMoleculeParams> kMoleculeFields[] = {
    field<&BioMoleculeParams::sanitize>("sanitize", "True",
                                        BV_DOC_COPY("perform the selected chemical sanitization stages")),
    field<&BioMoleculeParams::remove_hs>(
        "remove_hs", "True", "Whether removable explicit hydrogens are removed during input conversion."),
    field<&BioMoleculeParams::flavor>("flavor", "0",
                                      "Bit mask controlling BIO-to-molecule conversion behavior."),
    field<&BioMoleculeParams::proximity_bonding>(
        "proximity_bonding", "True",
        "Whether spatially close atoms are considered when building molecular bonds."),
};

// Text has no path, so the fixed label "<string>" is passed in its place. The auto return type
// hands the result of read_pdb to the binding unchanged, whatever form its failure takes.
auto from_pdb_with_params(std::string_view text, const BioPdbReadParams& params) {
  return ::brevantis::bio::pdb::read_pdb(text, "<string>", params);
}
// The empty braces make a BioPdbReadParams with the struct's own defaults, so both entry points
// read through the same call.
auto from_pdb(std::string_view text) { return from_pdb_with_params(text, {}); }

// Both Python conversions end here. A step added before or after the conversion therefore applies
// to each of them.
auto to_molecule_with_params(const BioStructure& self, const BioMoleculeParams& params) {
  return operations::structure_to_molecule_with_params(self, params);
}
// The defaults are part of the parameter types, and kToMolecule repeats them as text. The two must
// be changed together, or the Python signature would show another value than the one in use.
auto to_molecule(const BioStructure& self, Default<bool, true> sanitize, Default<bool, true> remove_hs,
                 Default<uint32_t, 0> flavor, Default<bool, true> proximity_bonding) {
  // The struct is filled by position, and flavor comes first although it is the third argument.
  // With sanitize=False and the rest left out, the values are {0, false, true, true}. Two swapped
  // bools would still compile, so check this line when a member is added or moved.
  return to_molecule_with_params(self, BioMoleculeParams{flavor, sanitize, remove_hs, proximity_bonding});
}

// Gives the text back and touches no file; write_pdb_with_params is the counterpart that takes a
// path.
auto to_pdb_with_params(const BioStructure& self, const BioPdbWriteParams& params) {
  return ::brevantis::bio::pdb_write::write_pdb(self, params);
}
auto to_pdb(const BioStructure& self) { return to_pdb_with_params(self, {}); }

// The file is written as the other writers write theirs (a complete file
// renamed into place, links followed, permission bits kept); a failure to
// write it raises the writer's error with the system's error as its cause.
PyObject* write_pdb_with_params(const BioStructure& self, StructurePath path,
                                const BioPdbWriteParams& params) {
  // The result converts to true on success and otherwise carries the error, which the last line
  // turns into a Python exception.
  auto written = ::brevantis::bio::pdb_write::write_pdb_file(self, path.text, params);
  // Returns a new reference to None, as a function that returns PyObject* must on success.
  if (written) Py_RETURN_NONE;
  return raise_error(written.error());
}
// The path is taken by value and moved on, so its text is not copied a second time.
PyObject* write_pdb(const BioStructure& self, StructurePath path) {
  return write_pdb_with_params(self, std::move(path), {});
}

// Plain functions over the members, in the form that def<> takes as a template argument. They
// return numbers and copy no rows, unlike the listings in hierarchy.cpp.
size_t num_models(const BioStructure& self) { return self.num_models(); }
size_t num_chains(const BioStructure& self) { return self.num_chains(); }
size_t num_residues(const BioStructure& self) { return self.num_residues(); }
size_t bio_num_atoms(const BioStructure& self) { return self.num_atoms(); }

// The shared texts are macros because adjacent string literals are joined at compile time, which
// lets the variant with params append its own sentence. A const char* could not be joined that
// way. Each macro is undefined after its last use.
#define BV_DOC_FROM_PDB                                                                              \
  "Parse PDB text into a structural object, preserving hierarchy, coordinates and supported source " \
  "metadata; this "                                                                                  \
  "argument is text, not a file path."
#define BV_DOC_TO_MOLECULE \
  "Convert the selected BIO atoms and positions into a new Molecule using the conversion options."
// Bound with def_static since it makes a structure and has no self. ParamInfo therefore starts
// with the first C++ parameter.
constexpr auto kFromPdb =
    def_static<from_pdb>("from_pdb", BV_DOC_FROM_PDB, ParamInfo{"text", "The PDB text."});
constexpr auto kFromPdbWithParams = def_static<from_pdb_with_params>(
    "from_pdb_with_params", BV_DOC_FROM_PDB " Uses the supplied configuration object.",
    ParamInfo{"text", "The PDB text."}, ParamInfo{"params", "The reader options."});
// The ParamInfo entries follow the C++ parameters after self, in the same order. Reordering one
// list without the other would put names and texts on the wrong arguments.
constexpr auto kToMolecule = def<to_molecule>(
    "to_molecule", BV_DOC_TO_MOLECULE, ParamInfo{"sanitize", "Sanitize the new molecule.", "True", true},
    ParamInfo{"remove_hs", "Remove hydrogens while sanitizing.", "True", true},
    ParamInfo{"flavor", "Conversion bit mask.", "0", true},
    ParamInfo{"proximity_bonding", "Bond atoms by their distances.", "True", true});
constexpr auto kToMoleculeWithParams = def<to_molecule_with_params>(
    "to_molecule_with_params", BV_DOC_TO_MOLECULE " Uses the supplied configuration object.",
    ParamInfo{"params", "The conversion options."});
#define BV_DOC_TO_PDB "Return PDB text using the selected formatting options; does not write a file."
constexpr auto kToPdb = def<to_pdb>("to_pdb", BV_DOC_TO_PDB);
constexpr auto kToPdbWithParams =
    def<to_pdb_with_params>("to_pdb_with_params", BV_DOC_TO_PDB " Uses the supplied configuration object.",
                            ParamInfo{"params", "The writing options."});
#undef BV_DOC_TO_PDB
#define BV_DOC_WRITE_PDB                                                                          \
  "Write PDB output to the supplied filesystem path/directory using the selected options. This " \
  "writes files rather than returning serialized text."
// Shared by both writing methods, so the name and description of the path stay the same in each.
constexpr ParamInfo kPdbPath{"path", "The file's path; a leading ~ is the home directory."};
// write_pdb returns a bare PyObject*, so its signature does not tell which error it can raise;
// reports<> names that error for the binding.
constexpr auto kWritePdb =
    def<write_pdb>("write_pdb", BV_DOC_WRITE_PDB, kPdbPath).reports<::brevantis::bio::BioPdbWriteError>();
constexpr auto kWritePdbWithParams =
    def<write_pdb_with_params>("write_pdb_with_params", BV_DOC_WRITE_PDB, kPdbPath,
                               ParamInfo{"params", "The writing options."})
        .reports<::brevantis::bio::BioPdbWriteError>();
#undef BV_DOC_WRITE_PDB
constexpr auto kNumModels = def<num_models>("num_models", "Number of structural models.");
constexpr auto kNumChains = def<num_chains>("num_chains", "Number of chains.");
constexpr auto kNumResidues = def<num_residues>("num_residues", "Number of residues.");
constexpr auto kNumAtoms =
    def<bio_num_atoms>("num_atoms", "Number of atoms in the graph or selected structure.");
#undef BV_DOC_FROM_PDB
#undef BV_DOC_TO_MOLECULE

// A method defined above reaches Python only through an entry here. This table is the first group
// in kStructureGroups.
constexpr MethodEntry kStructureCoreMethods[] = {
    method<kFromPdb>(),     method<kFromPdbWithParams>(),
    method<kToMolecule>(),  method<kToMoleculeWithParams>(),
    method<kToPdb>(),       method<kToPdbWithParams>(),
    method<kWritePdb>(),    method<kWritePdbWithParams>(),
    method<kNumModels>(),   method<kNumChains>(),
    method<kNumResidues>(), method<kNumAtoms>(),
};

// The methods of BioStructure come from the files of the binding that add
// to it, one group each (declared in structure_methods.hpp).
const std::span<const MethodEntry> kStructureGroups[] = {
    kStructureCoreMethods,
    kStructureHierarchyMethods,
    kStructurePartsMethods,
    kStructureConnectionMethods,
    std::span<const MethodEntry>(kStructureMmcifMethods, kStructureMmcifMethodCount),
    kStructureSelectionMethods,
    kStructureReadMethods,
    kStructureMetadataMethods,
    kStructureAssemblyMethods,
    kStructureAnnotationMethods,
};

// Joins the groups into one contiguous array, which the class spec takes as its method list. It is
// built when the program or module is loaded and has to stay above the BioStructure spec: objects
// in one file are initialized in order of definition, and the spec reads this vector.
const std::vector<MethodEntry> kStructureMethods = [] {
  std::vector<MethodEntry> all;
  // Entries are appended group by group, so their order is that of kStructureGroups and, within a
  // group, that of its own table.
  for (std::span<const MethodEntry> g : kStructureGroups) all.insert(all.end(), g.begin(), g.end());
  return all;
}();

}  // namespace

}  // namespace bio_binding

ClassSlot Class<::brevantis::bio::pdb::BioPdbReadParams>::slot;
const ClassSpec Class<::brevantis::bio::pdb::BioPdbReadParams>::spec =
    option_class<::brevantis::bio::pdb::BioPdbReadParams, bio_binding::kPdbReadFields>(
        BV_DOC_OPTIONS("PDB record handling"), "cap-bio");

ClassSlot Class<::brevantis::bio::BioMoleculeParams>::slot;
// Filed under "cap-io", unlike the PDB option classes. register_bio_structures adds the class
// under the same name, so the two strings have to agree.
const ClassSpec Class<::brevantis::bio::BioMoleculeParams>::spec =
    option_class<::brevantis::bio::BioMoleculeParams, bio_binding::kMoleculeFields>(
        BV_DOC_OPTIONS("structural BIO-to-Molecule conversion"), "cap-io");

ClassSlot Class<::brevantis::bio::pdb_write::BioPdbWriteParams>::slot;
// Built in a lambda because the spec is changed after option_class has made it.
const ClassSpec Class<::brevantis::bio::pdb_write::BioPdbWriteParams>::spec = [] {
  using ::brevantis::bio::pdb_write::BioPdbWriteParams;
  // OptionArgs::Positional is given here and again to DirectAssignment; the two must stay alike,
  // as both describe the same class.
  ClassSpec spec = option_class<BioPdbWriteParams, bio_binding::kPdbWriteFields, OptionArgs::Positional>(
      BV_DOC_OPTIONS("PDB text formatting"), "cap-bio");
  // Replaces the attribute table of the spec with the one DirectAssignment makes from the same
  // fields.
  spec.getset =
      DirectAssignment<BioPdbWriteParams, bio_binding::kPdbWriteFields, OptionArgs::Positional>::kGetSet;
  return spec;
}();

ClassSlot Class<::brevantis::bio::BioStructure>::slot;
// The class has methods and type slots but no attribute table, hence the empty braces. Values such
// as name and num_atoms are therefore called, s.num_atoms(), rather than read as attributes.
const ClassSpec Class<::brevantis::bio::BioStructure>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::bio::BioStructure>(
      "Owned PDB/mmCIF structural hierarchy with models, chains, residues, atoms, coordinates and "
      "metadata.\n\n"
      "from_pdb()/from_mmcif() take text; read() takes a path. Local row IDs are distinct\nfrom retained "
      "source "
      "serials and author/label sequence identifiers.",
      bio_binding::kStructureMethods, {}, {}, bio_binding::kStructureSlots);
  // Sets the same feature that in_bio sets for the other classes of the structure interface.
  spec.feature = "cap-bio";
  return spec;
}();

// Adds the classes, exceptions and helpers in a fixed order and stops at the first failure with
// -1, the usual error result of the C API. Nothing is rolled back, so names added before the
// failure stay in the module.
int register_bio_structures(PyObject* module) {
  namespace bio = ::brevantis::bio;
  using namespace bio_binding;
  if (add_biomolecular_vocabulary(module) < 0) return -1;
  // The types are template arguments, so exceptions cannot stand in the same list; that is why
  // calls to add_classes alternate with loops over add_exception. A class left out of these lists
  // is not added by this function.
  if (add_classes<bio::BioConnection, bio::BioCisPep, bio::BioModRes, bio::BioHelix, bio::BioSheet,
                  bio::BioMetadata, bio::BioStructureSourceState, bio::BioNcsOperator, bio::BioAssembly,
                  bio::BioAssemblyGenerator, bio::BioAssemblyOperator, bio::BioStrand, bio::BioSoftwareItem,
                  bio::BioReflectionsInfo, bio::BioBasicRefinementInfo, bio::BioRefinementRestraint,
                  bio::BioExperimentInfo, bio::BioDiffractionInfo, bio::BioExperimentalCrystalInfo,
                  bio::BioTlsSelection, bio::BioTlsGroup, bio::BioRefinementInfo, bio::BioConnectionKind,
                  bio::BioAsu, bio::BioHelixClass, bio::BioSoftwareClassification,
                  bio::BioAssemblySpecialKind, bio::AtomAddress, bio::ResidueAddress, bio::PdbReaderStage,
                  bio::mmcif::BioMmcifReadStage>(module) < 0) {
    return -1;
  }
  // The || chain runs the steps from left to right and skips the rest once one has failed, so no
  // call is made with an exception already pending.
  if (install_bio_read_error_accessors() < 0 || add_bio_coordinate_format(module) < 0 ||
      add_classes_under<bio::BioMoleculeParams>(module, "cap-io") < 0) {
    return -1;
  }
  // The exceptions are added in the order of the braces, and the first failure ends the whole
  // registration.
  for (Exc e :
       {Exc::BioMoleculeError, Exc::BioMoleculeConversionError, Exc::BioReadError, Exc::BioStructureError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  if (add_classes<bio::AtomName, AltLocLabel, AltLocRequest, CoordinateBlock>(module) < 0) return -1;
  for (Exc e : {Exc::BioPdbReadError, Exc::BioMmcifReadError, Exc::ProteinReadError, Exc::BioOperationError,
                Exc::BioPdbWriteError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  // One class list and two single exceptions share a condition; add_exception runs only after both
  // writer option classes are in place.
  if (add_classes<bio::mmcif_write::BioMmcifWriteParams, bio::pdb_write::BioPdbWriteParams>(module) < 0 ||
      add_exception(module, Exc::BioMmcifWriteError) < 0 ||
      add_exception(module, Exc::BioSelectionParseError) < 0) {
    return -1;
  }
  // The last step's result is the function's own, so a class added after this point needs its own
  // check before the return.
  return add_classes<bio::read::BioReadParams, bio::pdb::BioPdbReadParams, bio::BioSelection,
                     bio::BioTransform, CrystalView, bio::BioStructure, bio::BioStructureParts, bio::Protein,
                     ProteinSelectionSummary, ModelRowView, ChainRowView, ResidueRowView, AtomRowView,
                     EntityRowView, ProteinChainRef, ProteinResidueRef, ProteinAtomRef, bio::AtomSourceIds,
                     bio::ChainSourceIds, bio::ResidueSourceIds, EntitySourceIds, bio::PdbSeqId>(module);
}

}  // namespace brevantis::py
