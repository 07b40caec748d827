// The Molecule class and its SMILES text methods.

#include <string>

#include "operations/smiles_molecule_errors.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/conformers/conformers_py.hpp"
#include "python/fingerprints/fingerprint_classes.hpp"
#include "python/forcefield/forcefield_py.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::py {
namespace {

using operations::Molecule;
using smiles::SmilesParseParams;
using smiles::SmilesWriteParams;

constexpr const char* kWithParams = " Uses the supplied configuration object.";

// Even with no atoms the molecule gets all its blocks: a topology whose adjacency is built for 0
// atoms, and empty coordinates and properties. num_atoms, num_bonds and len() therefore work on it
// and give 0.
Molecule new_molecule() {
  return Molecule::from_owned_parts(
      model::TopologyBlock::from_valid_parts({}, {}, model::Adjacency::build_valid(0, {}), {}, {}),
      model::CoordinateBlock{}, model::properties::MoleculeProperties{});
}

std::expected<Molecule, operations::SmilesMoleculeError> from_smiles(TextOrUtf8 smiles) {
  // Built on the first call and then shared by later ones; it is const, so no call can change the
  // defaults for the next. Parse failures come back as the error half of the result and not as a
  // C++ exception.
  static const SmilesParseParams defaults;
  return Molecule::from_smiles_with_params(smiles.text, defaults);
}

// Differs from from_smiles only in whose options are used; both hand the text to the same parser
// entry, so a change in parsing reaches both.
std::expected<Molecule, operations::SmilesMoleculeError> from_smiles_with_params(TextOrUtf8 input,
                                                                                 const SmilesParseParams& params) {
  return Molecule::from_smiles_with_params(input.text, params);
}

std::expected<std::string, smiles::SmilesWriteError> to_smiles(const Molecule& self) {
  // Kept between calls like the parse defaults above. The molecule is taken by const reference, so
  // writing text cannot alter it through this function.
  static const SmilesWriteParams defaults;
  return self.to_smiles_with_params(defaults);
}

std::expected<std::string, smiles::SmilesWriteError> to_smiles_with_params(const Molecule& self,
                                                                           const SmilesWriteParams& params) {
  return self.to_smiles_with_params(params);
}

// Counts the atom rows of the topology, the same number that molecule_len gives, so len(mol) and
// mol.num_atoms() have to be changed together.
size_t molecule_num_atoms(const Molecule& self) { return self.topology().atoms().size(); }
size_t num_bonds(const Molecule& self) { return self.topology().bonds().size(); }

constexpr auto kMoleculeNew =
    def_static<new_molecule>("new", "Construct a Molecule value from the supplied inputs.");
constexpr auto kFromSmiles = def_static<from_smiles>(
    "from_smiles",
    "Parse SMILES text into a new Molecule with the selected parsing/sanitization options; invalid input raises "
    "SmilesError.",
    ParamInfo{"smiles", "SMILES or CXSMILES text (str, or UTF-8 bytes)."});
constexpr auto kFromSmilesWithParams = def_static<from_smiles_with_params>(
    "from_smiles_with_params",
    "Parse SMILES text into a new Molecule with the selected parsing/sanitization options; invalid input raises "
    "SmilesError. Uses the supplied configuration object.",
    ParamInfo{"input", "SMILES or CXSMILES text (str, or UTF-8 bytes)."},
    ParamInfo{"params", "The parse options."});
constexpr auto kToSmiles = def<to_smiles>(
    "to_smiles", "Return a SMILES string using the selected writer settings; this does not modify the molecule.");
constexpr auto kToSmilesWithParams = def<to_smiles_with_params>(
    "to_smiles_with_params",
    "Return a SMILES string using the selected writer settings; this does not modify the molecule. Uses the "
    "supplied configuration object.",
    ParamInfo{"params", "The writer options."});
constexpr auto kNumAtoms =
    def<molecule_num_atoms>("num_atoms", "Number of atoms in the graph or selected structure.");
constexpr auto kNumBonds = def<num_bonds>("num_bonds", "Number of bonds in the graph.");

// Two tables and not one, because kGroups gives a capability to a whole table: these three entries
// go under "runtime", the SMILES ones under "cap-smiles".
constexpr MethodEntry kMethods[] = {method<kMoleculeNew>(), method<kNumAtoms>(), method<kNumBonds>()};
constexpr MethodEntry kSmilesMethods[] = {method<kFromSmiles>(), method<kFromSmilesWithParams>(),
                                          method<kToSmiles>(), method<kToSmilesWithParams>()};

// Each area's methods with the capability they belong to in the contract
// registry; a method that runs a molecule operation belongs to that
// operation's capability instead.
struct MethodGroup {
  // A view only, so the table it points to must outlive it; the tables grouped below are
  // namespace-scope arrays that last for the whole program.
  std::span<const MethodEntry> methods;
  // A default for the entries of the group, applied when kAllMethods is gathered and only where an
  // entry names no capability itself.
  const char* feature;
};
// Takes the length from the array type, which rules out a wrong count but needs a declaration that
// shows the bound.
template <size_t N>
constexpr MethodGroup group(const MethodEntry (&methods)[N], const char* feature) {
  return {methods, feature};
}
// For a table that comes with a separate count constant. The two arguments must belong together: a
// count taken from another table would read past the end or drop methods without any message.
constexpr MethodGroup group(const MethodEntry* methods, size_t count, const char* feature) {
  return {{methods, count}, feature};
}

// The order here is the order in the class's method table. Counts defined in other source files
// are read while the program starts, so they must be constants fixed before that, as
// kMoleculeCoordinateMethodCount is; one computed during start-up might still be 0 here. A new
// area needs a line in this list before its methods appear on Molecule.
const MethodGroup kGroups[] = {
    group(kMethods, "runtime"),
    group(kSmilesMethods, "cap-smiles"),
    group(kMoleculeAtomBondMethods, "runtime"),
    group(kMoleculePropertyMethods, "runtime"),
    group(kMoleculeBuilderMethods, "runtime"),
    group(kMoleculeForeignMethods, "runtime"),
    group(kMoleculeBlockMethods, "runtime"),
    group(kMoleculePerceptionMethods, kMoleculePerceptionMethodCount, "cap-valence"),
    group(kMoleculeCoordinateMethods, kMoleculeCoordinateMethodCount, "cap-transforms"),
    group(coordinates::kMoleculeConformerMethods, coordinates::kMoleculeConformerMethodCount,
          "cap-conformer"),
    group(depict::kMoleculeLayoutMethods, depict::kMoleculeLayoutMethodCount, "cap-depict"),
    group(alignment::kMoleculeAlignmentMethods, alignment::kMoleculeAlignmentMethodCount, "cap-alignment"),
    group(drawing::kMoleculeDrawMethods, drawing::kMoleculeDrawMethodCount, "cap-depict"),
    group(kMoleculeFragmentMethods, kMoleculeFragmentMethodCount, "cap-transforms"),
    group(kMoleculeHydrogenMethods, kMoleculeHydrogenMethodCount, "cap-hydrogens"),
    group(kMoleculeProblemMethods, kMoleculeProblemMethodCount, "cap-sanitize"),
    group(kMoleculeMatrixMethods, kMoleculeMatrixMethodCount, "cap-matrices"),
    group(conformers_py::kMoleculeBoundsMethods, conformers_py::kMoleculeBoundsMethodCount, "cap-matrices"),
    group(conformers_py::kMoleculeEmbeddingMethods, conformers_py::kMoleculeEmbeddingMethodCount,
          "cap-conformer"),
    group(formats::kMoleculeMolWriteMethods, formats::kMoleculeMolWriteMethodCount, "cap-io"),
    group(formats::kMoleculeXyzMethods, formats::kMoleculeXyzMethodCount, "cap-io"),
    group(formats::kMoleculeMol2Methods, formats::kMoleculeMol2MethodCount, "cap-io"),
    group(formats::kMoleculePdbMethods, formats::kMoleculePdbMethodCount, "cap-io"),
    group(bio_binding::kMoleculeMmcifMethods, bio_binding::kMoleculeMmcifMethodCount, "cap-io"),
    group(archive::kMoleculeArchiveMethods, archive::kMoleculeArchiveMethodCount, "cap-io"),
    group(inchi_py::kMoleculeInchiMethods, inchi_py::kMoleculeInchiMethodCount, "cap-inchi"),
    group(kMoleculeCxSmilesMethods, kMoleculeCxSmilesMethodCount, "cap-smiles"),
    group(smarts::kMoleculeSmartsMethods, smarts::kMoleculeSmartsMethodCount, "cap-search"),
    group(cip::kMoleculeCipMethods, cip::kMoleculeCipMethodCount, "cap-stereo"),
    group(cip::kMoleculeStereoisomerMethods, cip::kMoleculeStereoisomerMethodCount, "cap-stereoisomers"),
    group(cip::kMoleculePotentialStereoMethods, cip::kMoleculePotentialStereoMethodCount, "cap-stereo"),
    group(tautomers::kMoleculeTautomerMethods, tautomers::kMoleculeTautomerMethodCount, "cap-tautomer"),
    group(search::kMoleculeSearchMethods, search::kMoleculeSearchMethodCount, "cap-search"),
    group(fingerprints::kMoleculeFingerprintMethods, fingerprints::kMoleculeFingerprintMethodCount,
          "cap-fingerprints"),
    group(fingerprints::kMoleculePathFingerprintMethods, fingerprints::kMoleculePathFingerprintMethodCount,
          "cap-fingerprints"),
    group(fingerprints::kMoleculeAvalonFingerprintMethods, fingerprints::kMoleculeAvalonFingerprintMethodCount,
          "cap-fingerprints"),
    group(fingerprints::kMoleculePairFingerprintMethods, fingerprints::kMoleculePairFingerprintMethodCount,
          "cap-fingerprints"),
    group(fingerprints::kMoleculeMorganGeneratorMethods, fingerprints::kMoleculeMorganGeneratorMethodCount,
          "cap-fingerprints"),
    group(fingerprints::kMoleculeTorsionGeneratorMethods, fingerprints::kMoleculeTorsionGeneratorMethodCount,
          "cap-fingerprints"),
    group(kMoleculeFormatMethods, kMoleculeFormatMethodCount, "cap-io"),
    group(reactions::kMoleculeReactionMethods, reactions::kMoleculeReactionMethodCount, "cap-reaction"),
    group(mmff::kMoleculeMmffMethods, mmff::kMoleculeMmffMethodCount, "cap-forcefields"),
    group(forcefield_py::kMoleculeUffMethods, forcefield_py::kMoleculeUffMethodCount, "cap-forcefields"),
    group(persistent_ff::kMoleculePersistentForceFieldMethods,
          persistent_ff::kMoleculePersistentForceFieldMethodCount, "cap-forcefields"),
    group(descriptors::kMoleculeDescriptorMethods, descriptors::kMoleculeDescriptorMethodCount, "cap-descriptors"),
};

// One method table for the class, gathered from the areas that add to it.
const std::vector<MethodEntry> kAllMethods = [] {
  // Runs once at start-up. kGroups has to stand above this definition, and the class spec that
  // takes the result below it, because objects in one source file are initialized in the order
  // they are written.
  std::vector<MethodEntry> all;
  for (const MethodGroup& g : kGroups) {
    // Taken by value on purpose: the source tables are const, and filling in the capability must
    // change only the copy that goes into the class.
    for (MethodEntry m : g.methods) {
      // A capability the entry already has wins over the group's. An entry of kMethods with a null
      // feature becomes "runtime", while one marked with another capability keeps it.
      if (m.feature == nullptr) m.feature = g.feature;
      all.push_back(m);
    }
  }
  return all;
}();

Py_ssize_t molecule_len(PyObject* self) {
  auto* obj = as_native<Molecule>(self);
  // Slot functions receive the bare object, so they take the shared borrow themselves before
  // reading the value. The guard is a local and covers the whole read up to the return.
  BorrowGuard guard;
  // Python expects -1 from a length function that failed. A count of atoms cannot be negative, so
  // the two do not mix.
  if (!guard.acquire_shared(obj->borrow)) return -1;
  return static_cast<Py_ssize_t>(obj->value.topology().atoms().size());
}

// Reads under a shared borrow as molecule_len does, but signals failure with a null pointer, as
// functions returning an object must. Two atoms joined by one bond print as "Molecule(num_atoms=2,
// num_bonds=1)".
PyObject* molecule_repr(PyObject* self) {
  auto* obj = as_native<Molecule>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  const auto& t = obj->value.topology();
  return PyUnicode_FromFormat("Molecule(num_atoms=%zu, num_bonds=%zu)", t.atoms().size(), t.bonds().size());
}

// These two are reached through len() and repr() and not by name, so they are type slots instead
// of entries in kAllMethods. Python also uses the length for truth tests on a class without
// __bool__, in which case a molecule with no atoms counts as false.
const PyType_Slot kSlots[] = {
    {Py_mp_length, reinterpret_cast<void*>(molecule_len)},
    {Py_tp_repr, reinterpret_cast<void*>(molecule_repr)},
};

}  // namespace

ClassSlot Class<Molecule>::slot;
// Takes the gathered table, so each method listed in kGroups ends up on this one Python class.
const ClassSpec Class<Molecule>::spec = class_spec<Molecule>(
    "Owned molecular graph with properties and separate 2D/3D conformers.\n\nQueries do not change the graph. "
    "Value transformations return a new molecule;\nmethods ending in an underscore modify this object in place "
    "with copy-on-write\nisolation from other molecules.",
    kAllMethods, {}, {}, kSlots);

}  // namespace brevantis::py
