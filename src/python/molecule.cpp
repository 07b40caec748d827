// The Molecule class and its SMILES text methods.

#include <string>

#include "operations/smiles_molecule_errors.hpp"
#include "python/classes.hpp"
#include "python/fingerprints/fingerprint_classes.hpp"
#include "python/module.hpp"
#include "smiles/writer_errors.hpp"

namespace brevantis::py {
namespace {

using operations::Molecule;
using smiles::SmilesParseParams;
using smiles::SmilesWriteParams;

// Exposes Molecule to Python: it creates an empty molecule or parses one from SMILES, writes
// SMILES back, counts atoms and bonds, and assembles the method table of the class. The free
// functions are wrapped by def or def_static into compile-time descriptions, listed in kMethods,
// and then joined in kAllMethods with tables supplied by other areas. The class spec at the end
// takes the joined table together with the slots behind len() and repr(). Parse and write failures
// travel back as the error side of std::expected, while the two slot functions follow the CPython
// convention of an error return value.
constexpr const char* kWithParams = " Uses the supplied configuration object.";

// Even an empty molecule is assembled from complete parts: an adjacency built for zero atoms and
// no bonds, a default coordinate block and default properties. Its len() is 0 and its repr is
// Molecule(num_atoms=0, num_bonds=0).
Molecule new_molecule() {
  return Molecule::from_owned_parts(
      model::TopologyBlock::from_valid_parts({}, {}, model::Adjacency::build_valid(0, {}), {}, {}),
      model::CoordinateBlock{}, model::MoleculeProperties{});
}

std::expected<Molecule, operations::SmilesMoleculeError> from_smiles(TextOrUtf8 smiles) {
  // Built on the first call and then shared by later ones; it is const, so no call can change the
  // defaults another call sees. C++ makes the initialisation of a local static thread-safe.
  static const SmilesParseParams defaults;
  return Molecule::from_smiles_with_params(smiles.text, defaults);
}

// Takes the same route as from_smiles with the caller's options in place of the defaults, so a
// change to parsing belongs in Molecule and reaches both entry points.
std::expected<Molecule, operations::SmilesMoleculeError> from_smiles_with_params(TextOrUtf8 input,
                                                                                 const SmilesParseParams& params) {
  return Molecule::from_smiles_with_params(input.text, params);
}

// The molecule is taken by const reference, and a failed write is returned as a SmilesWriteError
// instead of a partial string.
std::expected<std::string, smiles::SmilesWriteError> to_smiles(const Molecule& self) {
  static const SmilesWriteParams defaults;
  return self.to_smiles_with_params(defaults);
}

std::expected<std::string, smiles::SmilesWriteError> to_smiles_with_params(const Molecule& self,
                                                                           const SmilesWriteParams& params) {
  return self.to_smiles_with_params(params);
}

// Counts the stored atom rows, the same number that molecule_len reports, so num_atoms() and len()
// must be changed together.
size_t num_atoms(const Molecule& self) { return self.topology().atoms().size(); }
size_t num_bonds(const Molecule& self) { return self.topology().bonds().size(); }

// Static entries describe each parameter with a ParamInfo in signature order. Entries made with
// def leave out self, which is why kToSmilesWithParams lists only params.
constexpr auto kNew = def_static<new_molecule>("new", "Construct a Molecule value from the supplied inputs.");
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
constexpr auto kNumAtoms = def<num_atoms>("num_atoms", "Return the number of atoms in the molecular graph.");
constexpr auto kNumBonds = def<num_bonds>("num_bonds", "Return the number of bonds in the molecular graph.");

// Defining a constant above does not expose it; a method reaches Python through its entry in this
// table.
constexpr MethodEntry kMethods[] = {
    method<kNew>(),       method<kFromSmiles>(),         method<kFromSmilesWithParams>(), method<kToSmiles>(),
    method<kToSmilesWithParams>(), method<kNumAtoms>(), method<kNumBonds>(),
};

// One method table for the class, gathered from the areas that add to it.
const std::vector<MethodEntry> kAllMethods = [] {
  // Starts from a copy of this file's own entries. The vector has static lifetime and is defined
  // before the class spec below, and objects in one source file are initialised in order of
  // definition, so the spec finds it filled.
  std::vector<MethodEntry> all(std::begin(kMethods), std::end(kMethods));
  all.insert(all.end(), std::begin(kMoleculeAtomBondMethods), std::end(kMoleculeAtomBondMethods));
  all.insert(all.end(), std::begin(kMoleculePropertyMethods), std::end(kMoleculePropertyMethods));
  // std::end needs the array bound to be visible here. The builder table, for example, has a bound
  // of 1 and adds the single entry to_builder.
  all.insert(all.end(), std::begin(kMoleculeBuilderMethods), std::end(kMoleculeBuilderMethods));
  all.insert(all.end(), std::begin(kMoleculeForeignMethods), std::end(kMoleculeForeignMethods));
  all.insert(all.end(), std::begin(kMoleculeBlockMethods), std::end(kMoleculeBlockMethods));
  // From here on a table is a pointer with a separate count, and the end is formed as start plus
  // count. Both must belong to the same table, or the copy would run short or past the end.
  all.insert(all.end(), kMoleculePerceptionMethods, kMoleculePerceptionMethods + kMoleculePerceptionMethodCount);
  all.insert(all.end(), kMoleculeCoordinateMethods, kMoleculeCoordinateMethods + kMoleculeCoordinateMethodCount);
  all.insert(all.end(), kMoleculeFragmentMethods, kMoleculeFragmentMethods + kMoleculeFragmentMethodCount);
  all.insert(all.end(), kMoleculeHydrogenMethods, kMoleculeHydrogenMethods + kMoleculeHydrogenMethodCount);
  all.insert(all.end(), kMoleculeProblemMethods, kMoleculeProblemMethods + kMoleculeProblemMethodCount);
  all.insert(all.end(), kMoleculeMatrixMethods, kMoleculeMatrixMethods + kMoleculeMatrixMethodCount);
  all.insert(all.end(), formats::kMoleculeMolWriteMethods,
             formats::kMoleculeMolWriteMethods + formats::kMoleculeMolWriteMethodCount);
  all.insert(all.end(), formats::kMoleculeXyzMethods, formats::kMoleculeXyzMethods + formats::kMoleculeXyzMethodCount);
  all.insert(all.end(), formats::kMoleculeMol2Methods,
             formats::kMoleculeMol2Methods + formats::kMoleculeMol2MethodCount);
  all.insert(all.end(), formats::kMoleculePdbMethods, formats::kMoleculePdbMethods + formats::kMoleculePdbMethodCount);
  all.insert(all.end(), kMoleculeCxSmilesMethods, kMoleculeCxSmilesMethods + kMoleculeCxSmilesMethodCount);
  all.insert(all.end(), smarts::kMoleculeSmartsMethods, smarts::kMoleculeSmartsMethods + smarts::kMoleculeSmartsMethodCount);
  all.insert(all.end(), cip::kMoleculeCipMethods, cip::kMoleculeCipMethods + cip::kMoleculeCipMethodCount);
  all.insert(all.end(), cip::kMoleculeStereoisomerMethods,
             cip::kMoleculeStereoisomerMethods + cip::kMoleculeStereoisomerMethodCount);
  all.insert(all.end(), cip::kMoleculePotentialStereoMethods,
             cip::kMoleculePotentialStereoMethods + cip::kMoleculePotentialStereoMethodCount);
  all.insert(all.end(), search::kMoleculeSearchMethods,
             search::kMoleculeSearchMethods + search::kMoleculeSearchMethodCount);
  all.insert(all.end(), fingerprints::kMoleculeFingerprintMethods,
             fingerprints::kMoleculeFingerprintMethods + fingerprints::kMoleculeFingerprintMethodCount);
  all.insert(all.end(), fingerprints::kMoleculePathFingerprintMethods,
             fingerprints::kMoleculePathFingerprintMethods + fingerprints::kMoleculePathFingerprintMethodCount);
  all.insert(all.end(), fingerprints::kMoleculePairFingerprintMethods,
             fingerprints::kMoleculePairFingerprintMethods + fingerprints::kMoleculePairFingerprintMethodCount);
  all.insert(all.end(), fingerprints::kMoleculeTorsionGeneratorMethods,
             fingerprints::kMoleculeTorsionGeneratorMethods + fingerprints::kMoleculeTorsionGeneratorMethodCount);
  all.insert(all.end(), kMoleculeFormatMethods, kMoleculeFormatMethods + kMoleculeFormatMethodCount);
  return all;
}();

// Python calls this slot directly for len(), so the function unwraps the object and takes the
// shared borrow itself before it reads the topology.
Py_ssize_t molecule_len(PyObject* self) {
  auto* obj = as_native<Molecule>(self);
  BorrowGuard guard;
  // A length slot returns -1 to say that an exception is pending, so acquire_shared has to have
  // set one when it returns false.
  if (!guard.acquire_shared(obj->borrow)) return -1;
  return static_cast<Py_ssize_t>(obj->value.topology().atoms().size());
}

PyObject* molecule_repr(PyObject* self) {
  auto* obj = as_native<Molecule>(self);
  BorrowGuard guard;
  // For repr the error value is a null pointer, not -1; the guard stays in scope until the string
  // has been made, so both counts come from the same state.
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  const auto& t = obj->value.topology();
  return PyUnicode_FromFormat("Molecule(num_atoms=%zu, num_bonds=%zu)", t.atoms().size(), t.bonds().size());
}

// The table has a length slot and no bool slot, and Python's truth test then falls back to the
// length: a molecule without atoms tests false.
const PyType_Slot kSlots[] = {
    {Py_mp_length, reinterpret_cast<void*>(molecule_len)},
    {Py_tp_repr, reinterpret_cast<void*>(molecule_repr)},
};

}  // namespace

ClassSlot Class<Molecule>::slot;
const ClassSpec Class<Molecule>::spec = class_spec<Molecule>(
    "Owned molecular graph with properties and separate 2D/3D conformers.\n\nQueries do not change the graph. "
    "Value transformations return a new molecule;\nmethods ending in an underscore modify this object in place "
    "with copy-on-write\nisolation from other molecules.",
    kAllMethods, {}, {}, kSlots);

}  // namespace brevantis::py
