// The binding contract registry: every public class and callable, read from
// the class and callable declarations themselves, written out as the
// configuration document and handed to the embedded configuration
// projection, which adjusts the option classes, short forms and aliases.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diagnostics/fatal.hpp"
#include "operations/op_spec.hpp"
#include "python/binding/module.hpp"
#include "python/binding/registry_properties.hpp"
#include "python/errors/exception_registry.hpp"

// After Python.h, which module.hpp brings.
#include <marshal.h>

extern "C" const unsigned char brevantis_configuration_projection[];
extern "C" const size_t brevantis_configuration_projection_size;

namespace brevantis::py {
namespace {

struct AliasRow {
  const char* name;
  const char* target;
  const char* javascript_target;  // nullptr where there is none
};

// Module-level conveniences.
constexpr AliasRow kAliases[] = {
    {"bio_from_pdb", "BioStructure.from_pdb", "BioStructure.fromPdb"},
    {"bio_from_mmcif", "BioStructure.from_mmcif", "BioStructure.fromMmcif"},
    {"protein_from_pdb", "Protein.from_pdb", "Protein.fromPdb"},
    {"protein_from_mmcif", "Protein.from_mmcif", "Protein.fromMmcif"},
    {"mol_from_foreign", "Molecule.from_foreign", nullptr},
    {"mol_from_sdf", "Molecule.from_sdf", "Molecule.fromSdf"},
    {"mol_from_smiles", "Molecule.from_smiles", "Molecule.fromSmiles"},
    {"mol_from_binary", "Molecule.from_binary", "Molecule.fromBinary"},
    {"mol_from_pdb", "Molecule.from_pdb", "Molecule.fromPdb"},
    {"mol_from_mmcif", "Molecule.from_mmcif", "Molecule.fromMmcif"},
    {"mol_from_xyz_block", "Molecule.from_xyz_block", "Molecule.fromXyzBlock"},
    {"mol_from_mol2", "Molecule.from_mol2", "Molecule.fromMol2"},
    {"mol_from_mol", "Molecule.from_mol", "Molecule.fromMol"},
    {"mols_from_sdf_records", "MoleculeBatch.from_sdf_records", "MoleculeBatch.fromSdfRecords"},
    {"mols_from_records", "MoleculeBatch.from_records", "MoleculeBatch.fromRecords"},
    {"mols_from_smiles_list", "MoleculeBatch.from_smiles_list", "MoleculeBatch.fromSmilesList"},
    {"reaction_from_smirks", "Reaction.from_smirks", "Reaction.fromSmirks"},
    {"mol_from_inchi", "Molecule.from_inchi", "Molecule.fromInchi"},
};

struct KeywordRow {
  const char* semantic_id;
  const char* constructor;
  const char* target;
};

// Configured forms whose names carry no configuration suffix.
constexpr KeywordRow kKeywords[] = {
    {"Molecule.mmff_force_field", "MmffForceFieldParams.new", "Molecule.mmff_force_field_with_params"},
    {"Molecule.uff_force_field", "UffForceFieldParams.new", "Molecule.uff_force_field_with_params"},
    {"MolecularForceField.minimize_", "ForceFieldMinimizeParams.new",
     "MolecularForceField.minimize_with_params_"},
    {"Reaction.run", "ReactionRunParams.new", "Reaction.run"},
};

// Methods of the Python side built from registry callables; the adapter
// table describes them, so they are no entries of their own.
struct AdapterRow {
  const char* owner;  // the class; its type entry is "types.<owner>"
  const char* name;
  std::initializer_list<const char*> targets;
};

const AdapterRow kAdapters[] = {
    {"Fingerprint", "to_numpy", {"Fingerprint.n_bits", "Fingerprint.on_bits"}},
    {"Molecule",
     "from_foreign",
     {"MoleculeBuilder.from_parts", "MoleculeBuilder.add_3d_conformer", "MoleculeBuilder.build",
      "Molecule.with_assigned_valence", "Molecule.sanitize"}},
};

bool is_adapter(std::string_view owner, std::string_view name) {
  return std::any_of(std::begin(kAdapters), std::end(kAdapters),
                     [&](const AdapterRow& a) { return owner == a.owner && name == a.name; });
}

constexpr const char* kRoleNames[] = {"value", "parameter", "parameter_selector", "result", "error"};

// Native types of the interface that Python sees as a builtin type rather
// than a class of their own: the identifiers of the structure tables, the
// protein's hierarchy iterators (handed over as lists) and the batch's
// record.
struct NativeOnlyType {
  const char* name;
  ClassRole role;
  const char* feature;
  const char* python_native;
};

constexpr NativeOnlyType kNativeOnlyTypes[] = {
    {"PdbAtomSerial", ClassRole::Value, "cap-bio", "builtins.int"},
    {"BioAtomId", ClassRole::Value, "cap-bio", "builtins.int"},
    {"BioResidueId", ClassRole::Value, "cap-bio", "builtins.int"},
    {"BioChainId", ClassRole::Value, "cap-bio", "builtins.int"},
    {"BioEntityId", ClassRole::Value, "cap-bio", "builtins.int"},
    {"BioModelId", ClassRole::Value, "cap-bio", "builtins.int"},
    {"BioAssemblyId", ClassRole::Value, "cap-bio", "builtins.int"},
    {"BioAltLocGroupId", ClassRole::Value, "cap-bio", "builtins.int"},
    {"PdbChainId", ClassRole::Value, "cap-bio", "builtins.str"},
    {"ResidueName", ClassRole::Value, "cap-bio", "builtins.str"},
    {"ProteinChainIter", ClassRole::Result, "cap-bio", "list[ProteinChainRef]"},
    {"ProteinResidueIter", ClassRole::Result, "cap-bio", "list[ProteinResidueRef]"},
    {"ProteinAtomIter", ClassRole::Result, "cap-bio", "list[ProteinAtomRef]"},
    {"BatchRecord", ClassRole::Value, "cap-batch", "Molecule | BatchError"},
};

// The registry lists the parameter classes in an order of its own, which
// consumers of the document (stub writers, the JavaScript side) rely on;
// each class keeps its callables with it, and every other class keeps its
// place in the order of registration.
constexpr std::string_view kParameterClassOrder[] = {
    "MorganBondInvariantsGenerator",
    "MorganCallParams",
    "UffEvaluationParams",
    "MmffEvaluationParams",
    "MmffOptimizationParams",
    "MmffConformerOptimizationParams",
    "TautomerParams",
    "TautomerScoreParams",
    "SmartsParseParams",
    "SubstructMatchParams",
    "SmartsWriteParams",
    "McsParameters",
    "McsAtomCompareParameters",
    "McsBondCompareParameters",
    "SmilesWriteParams",
    "CxSmilesWriteParams",
    "RandomSmilesWriteParams",
    "FragmentSmilesWriteParams",
    "FragmentCxSmilesWriteParams",
    "BioPdbReadParams",
    "BioMoleculeParams",
    "BioReadParams",
    "BioMmcifWriteParams",
    "BioPdbWriteParams",
    "AtomPairParams",
    "AtomPairFingerprintParams",
    "AtomPairAtomInvariantsGenerator",
    "TopologicalTorsionParams",
    "TopologicalTorsionFingerprintParams",
    "MorganParams",
    "MorganFingerprintParams",
    "DistanceMatrixParams",
    "DistanceMatrix3dParams",
    "Coordinate2DParams",
    "AtomPositionParams",
    "SanitizeParams",
    "KekulizeParams",
    "AromaticityParams",
    "ValenceParams",
    "RingSearchParams",
    "StructureTagParams",
    "PotentialStereoParams",
    "CipLabelOptions",
    "MmffPropertiesParams",
    "UffOptimizationParams",
    "UffConformerOptimizationParams",
    "AddHsParams",
    "RemoveHsParams",
    "SdfReadParams",
    "SmilesParseParams",
    "LegacyTopologicalTorsionParams",
    "TopologicalTorsionCallParams",
    "AlignmentParameters",
    "BestAlignmentParameters",
    "CoordinateRmsdParameters",
    "AllConformerRmsdParameters",
    "ConformerAlignmentParameters",
    "MaccsFingerprintParams",
    "AvalonFingerprintParams",
    "LayeredFingerprintParams",
    "Coordinate2DInputParams",
    "Coordinate3DInputParams",
    "Replace3DCoordinatesParams",
    "EmbedParams",
    "PatternFingerprintParams",
    "TopologicalFingerprintParams",
    "TopologicalFingerprintOutputRequest",
    "PdbWriteParams",
    "Mol2ReadParams",
    "XyzWriteParams",
    "MolBlockWriteParams",
    "BatchExportParams",
    "BatchParams",
    "BatchQueryParams",
    "BatchImageParams",
    "StereoisomerOptions",
    "MmffForceFieldParams",
    "UffForceFieldParams",
    "ForceFieldMinimizeParams",
    "ReactionParseParams",
    "ReactionValidationParams",
    "ReactionSingleRunParams",
    "ReactionRunParams",
    "ReactionApplyParams",
    "ReactionTemplateRemovalParams",
    "ReactionWriteParams",
    "InchiReadParams",
    "InchiWriteParams",
};

// The key as a str, made once for the process: the document sets the same
// few keys on thousands of entries. Keys are literals, so a key is found by
// its address. Under the interpreter lock.
PyObject* key_object(const char* key) {
  static std::vector<std::pair<const char*, PyObject*>> keys;
  for (const auto& [literal, object] : keys) {
    if (literal == key) return object;
  }
  PyObject* object = PyUnicode_InternFromString(key);
  if (object != nullptr) keys.emplace_back(key, object);
  return object;
}

// A dictionary built key by key; keys are added in sorted order, as the
// document is written from maps ordered by key.
class Dict {
 public:
  Dict() : d_(PyDict_New()) {}
  bool ok() const { return ok_ && d_; }
  Dict& set(const char* key, PyObject* value) {
    Ref v(value);
    PyObject* k = ok() && v ? key_object(key) : nullptr;
    if (k == nullptr || PyDict_SetItem(d_.get(), k, v.get()) < 0) ok_ = false;
    return *this;
  }
  Dict& text(const char* key, std::string_view value) {
    return set(key, PyUnicode_FromStringAndSize(value.data(), static_cast<Py_ssize_t>(value.size())));
  }
  Dict& text_or_none(const char* key, const char* value) {
    return value != nullptr ? text(key, value) : set(key, Py_NewRef(Py_None));
  }
  Dict& none(const char* key) { return set(key, Py_NewRef(Py_None)); }
  PyObject* release() { return ok() ? d_.release() : nullptr; }

 private:
  Ref d_;
  bool ok_ = true;
};

// Appends a new reference; false when it is null or cannot be added.
bool append(PyObject* list, PyObject* item) {
  Ref i(item);
  return i && PyList_Append(list, i.get()) == 0;
}

std::string javascript_name(std::string_view name) {
  std::string out;
  bool upper = false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '_' && i + 1 < name.size() && i != 0) {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

PyObject* field_list(const ClassSpec& spec) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const FieldInfo& f : spec.fields) {
    Dict d;
    d.set("aliases", f.alias != nullptr ? Py_BuildValue("[s]", f.alias) : PyList_New(0))
        .text_or_none("callback", f.callback)
        .text_or_none("default", f.default_text)
        .text("name", f.name)
        .text("native_field", f.native_field != nullptr ? f.native_field : f.name)
        .text("type", f.type_text);
    if (!append(list.get(), d.release())) return nullptr;
  }
  return list.release();
}

// A parameter's default in the registry's native notation, from the Python
// expression of the text signature: the literals None, True and False are
// spelled "none", "true" and "false", a text literal stands in double
// quotes, and numbers and other expressions are kept as written.
std::string native_default_text(std::string_view python) {
  if (python == "None") return "none";
  if (python == "True") return "true";
  if (python == "False") return "false";
  if (python.size() >= 2 && (python.front() == '\'' || python.front() == '"') && python.back() == python.front()) {
    return "\"" + std::string(python.substr(1, python.size() - 2)) + "\"";
  }
  return std::string(python);
}

bool is_parameter_class(std::string_view name) {
  for (const ClassSpec* spec : registered_classes()) {
    if (spec->role == ClassRole::Parameter && name == spec->name) return true;
  }
  return false;
}

// A parameter's type in the registry's notation. A configuration that may be
// left out (None for the defaults) is written as its class, as every
// configuration parameter is: its absence is its default, and the consumers
// of the document recognise a configuration by its class alone.
std::string_view parameter_type(std::string_view type) {
  const std::string_view open = kOptionalOpen;
  if (!type.starts_with(open) || !type.ends_with(kTextClose)) return type;
  const std::string_view inner = type.substr(open.size(), type.size() - open.size() - 1);
  return is_parameter_class(inner) ? inner : type;
}

PyObject* parameter_list(const CallableInfo& c) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (size_t i = 0; i < c.params.size(); ++i) {
    Dict d;
    if (c.params[i].default_text != nullptr) {
      d.text("default", native_default_text(c.params[i].default_text));
    } else {
      d.none("default");
    }
    d.text("name", c.params[i].name).text("type", parameter_type(c.param_types[i]));
    if (!append(list.get(), d.release())) return nullptr;
  }
  return list.release();
}

// The annotation of a class's attribute: its constructor field's or its
// getter's; an exception class's context attributes hold any value or None.
const char* property_type(const ClassSpec* spec, std::string_view name) {
  if (spec != nullptr) {
    for (const FieldInfo& f : spec->fields) {
      if (name == f.name) return f.type_text;
    }
    for (const GetSetEntry& g : spec->getset) {
      if (name == g.name && g.type_text != nullptr) return g.type_text;
    }
  }
  return "typing.Any";
}

PyObject* property_list(const std::string& semantic_id, const ClassSpec* spec) {
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  bool ok = true;
  for_each_property_of(semantic_id, [&](const char* name) {
    ok =
        ok && append(list.get(), Dict().text("name", name).text("type", property_type(spec, name)).release());
  });
  return ok ? list.release() : nullptr;
}

const char* platform(const char* feature) {
  return std::string_view(feature) == "cap-serialization" ? "native" : "all";
}

PyObject* type_entry(const ClassSpec& spec, const char* feature) {
  const bool parameter = spec.role == ClassRole::Parameter;
  Dict d;
  d.none("constructor")
      .text("feature", feature)
      .none("fields")
      .text("item", "type")
      .text("javascript_name", spec.name)
      .text("native_path", spec.name)
      .none("output")
      .text("owner", "type")
      .none("parameters")
      .text("platform", platform(feature))
      .set("properties", property_list(std::string("types.") + spec.name, &spec));
  if (parameter) {
    d.set("python_fields", field_list(spec));
  } else {
    d.none("python_fields");
  }
  d.text("python_name", spec.name)
      .none("python_native")
      .none("python_property")
      .none("receiver")
      .set("required_capabilities", PyList_New(0))
      .text("role", kRoleNames[static_cast<size_t>(spec.role)])
      .text("semantic_id", std::string("types.") + spec.name);
  return d.release();
}

// The short name of an exception class ("brevantis.SdfError" -> "SdfError").
const char* exception_name(Exc e) {
  return kExceptionSpecs[static_cast<size_t>(e)].qualified_name + sizeof("brevantis.") - 1;
}

// The code decoders of the fingerprints (path score, atom-code explanation)
// and the reaction area list their exception classes under "errors."; every
// other type is listed under "types.".
std::string exception_semantic_id(Exc e) {
  const std::string_view feature = exception_feature(e);
  const bool errors_prefix = e == Exc::TopologicalTorsionPathScoreError || e == Exc::AtomCodeExplanationError ||
                             feature == "cap-reaction";
  return std::string(errors_prefix ? "errors." : "types.") + exception_name(e);
}

PyObject* native_only_entry(const NativeOnlyType& t) {
  return Dict()
      .none("constructor")
      .text("feature", t.feature)
      .none("fields")
      .text("item", "type")
      .text("javascript_name", t.name)
      .text("native_path", t.name)
      .none("output")
      .text("owner", "type")
      .none("parameters")
      .text("platform", platform(t.feature))
      .set("properties", PyList_New(0))
      .none("python_fields")
      .text("python_name", t.name)
      .text("python_native", t.python_native)
      .none("python_property")
      .none("receiver")
      .set("required_capabilities", PyList_New(0))
      .text("role", kRoleNames[static_cast<size_t>(t.role)])
      .text("semantic_id", std::string("types.") + t.name)
      .release();
}

PyObject* exception_entry(Exc e, const std::string& semantic_id) {
  const char* feature = exception_feature(e);
  const char* name = exception_name(e);
  return Dict()
      .none("constructor")
      .text("feature", feature)
      .none("fields")
      .text("item", "type")
      .text("javascript_name", name)
      .text("native_path", name)
      .none("output")
      .text("owner", "type")
      .none("parameters")
      .text("platform", platform(feature))
      .set("properties", property_list(semantic_id, nullptr))
      .none("python_fields")
      .text("python_name", name)
      .none("python_native")
      .none("python_property")
      .none("receiver")
      .set("required_capabilities", PyList_New(0))
      .text("role", "error")
      .text("semantic_id", semantic_id)
      .release();
}

// A member's path in the registry's native notation, which sets every
// separator token off by spaces ("Molecule :: to_smiles"); readers compare
// paths compacted.
std::string native_path(std::string_view owner, std::string_view member) {
  return std::string(owner) + " :: " + std::string(member);
}

// The registered constructor of a class whose fields take their defaults
// from it: its parameters are the fields, with their native default texts.
PyObject* constructor_entry(const ClassSpec& spec, const char* feature, const std::string& semantic_id) {
  Ref parameters(PyList_New(0));
  if (!parameters) return nullptr;
  for (const FieldInfo& f : spec.fields) {
    if (!append(parameters.get(),
                Dict().text_or_none("default", f.default_text).text("name", f.name).text("type", f.type_text).release()))
      return nullptr;
  }
  return Dict()
      .none("constructor")
      .text("feature", feature)
      .none("fields")
      .text("item", "callable")
      .text("javascript_name", "new")
      .text("native_path", native_path(spec.name, "new"))
      .text("output", spec.name)
      .text("owner", "type")
      .set("parameters", parameters.release())
      .text("platform", platform(feature))
      .set("properties", PyList_New(0))
      .none("python_fields")
      .text("python_name", "__new__")
      .none("python_native")
      .none("python_property")
      .none("receiver")
      .set("required_capabilities", PyList_New(0))
      .none("role")
      .text("semantic_id", semantic_id)
      .release();
}

// The native name of an attribute's setter; Python reaches it under the
// attribute's name.
std::string setter_name(const GetSetEntry& g) { return std::string("set_") + g.name; }

// The getter of an attribute reads its receiver and gives the attribute's
// type; the setter takes one value of that type and changes the receiver.
PyObject* attribute_entry(const ClassSpec& spec, const GetSetEntry& g, bool setter, const char* feature,
                          const std::string& semantic_id) {
  const char* type = g.type_text != nullptr ? g.type_text : "typing.Any";
  const std::string native_name = setter ? setter_name(g) : std::string(g.name);
  Ref parameters(setter ? Py_BuildValue("[{s:O,s:s,s:s}]", "default", Py_None, "name", "value", "type", type)
                        : PyList_New(0));
  if (!parameters) return nullptr;
  return Dict()
      .none("constructor")
      .text("feature", feature)
      .none("fields")
      .text("item", "callable")
      .text("javascript_name", javascript_name(native_name))
      .text("native_path", native_path(spec.name, native_name))
      .text("output", setter ? "None" : type)
      .text("owner", "type")
      .set("parameters", parameters.release())
      .text("platform", platform(feature))
      .set("properties", PyList_New(0))
      .none("python_fields")
      .text("python_name", g.name)
      .none("python_native")
      .text("python_property", setter ? "setter" : "getter")
      .text("receiver", setter ? "Mutable" : "Shared")
      .set("required_capabilities", PyList_New(0))
      .none("role")
      .text("semantic_id", semantic_id)
      .release();
}

PyObject* callable_entry(const CallableInfo& c, const char* owner_class, const char* feature,
                         const std::string& semantic_id) {
  const char* owner = owner_class == nullptr                        ? "module"
                      : std::string_view(owner_class) == "Molecule" ? "molecule"
                                                                    : "type";
  Dict d;
  d.none("constructor")
      .text("feature", feature)
      .none("fields")
      .text("item", "callable")
      .text("javascript_name", javascript_name(c.name))
      .text("native_path", owner_class != nullptr ? native_path(owner_class, c.name) : std::string(c.name))
      .text("output", c.result_type)
      .text("owner", owner)
      .set("parameters", parameter_list(c))
      .text("platform", platform(feature))
      .set("properties", PyList_New(0))
      .none("python_fields")
      .text("python_name", c.name)
      .none("python_native")
      .none("python_property");
  if (c.kind == CallKind::Method) {
    d.text("receiver", c.exclusive ? "Mutable" : "Shared");
  } else {
    d.none("receiver");
  }
  d.set("required_capabilities", PyList_New(0)).none("role").text("semantic_id", semantic_id);
  return d.release();
}

bool is_public(const char* name) { return name[0] != '_'; }

// One registry entry: a class (`callable` null) or one of its public
// callables, a module-level function (`spec` null), an exception class
// (`spec` and `callable` null), a native type without a class (`native`),
// a class's registered constructor (`constructor`) or the getter or setter
// of one of its attributes (`attribute`).
struct EntryRef {
  const ClassSpec* spec;
  const CallableInfo* callable;
  const char* feature;
  std::string semantic_id;
  Exc exception = Exc{};
  const NativeOnlyType* native = nullptr;
  bool constructor = false;
  // An attribute of `spec` listed as a callable: its getter, or its setter.
  const GetSetEntry* attribute = nullptr;
  bool setter = false;
};

bool is_molecule(const ClassSpec* spec) {
  return spec != nullptr && std::string_view(spec->name) == "Molecule";
}

// The molecule operation a callable runs. A Molecule method runs the
// declaration named by its short or in-place form, else the one of its own
// name; a method of another class runs one only where it declares itself
// that operation's form (a reaction's run): the short forms of the batch
// class pair with their configured forms, which run one per molecule.
const operations::MoleculeOpSpec* operation_of(const ClassSpec* spec, const CallableInfo& c) {
  if (spec == nullptr) return nullptr;
  if (!is_molecule(spec)) {
    const bool own = c.operation != nullptr && std::string_view(c.operation) == c.name;
    return own ? operations::find_operation_spec(c.name) : nullptr;
  }
  return operations::find_operation_spec(c.operation != nullptr ? c.operation : c.name);
}

// A method's capability: its operation's, else the one its method table
// gives it, else its class's.
const char* method_feature(const ClassSpec& spec, const MethodEntry& m, const char* class_feature) {
  if (const operations::MoleculeOpSpec* op = operation_of(&spec, *m.info)) return operation_feature(*op);
  return m.feature != nullptr ? m.feature : class_feature;
}

size_t parameter_class_rank(const ClassSpec& spec) {
  const auto* found = std::find(std::begin(kParameterClassOrder), std::end(kParameterClassOrder), spec.name);
  return static_cast<size_t>(found - std::begin(kParameterClassOrder));
}

// The registered classes in registry order, as indexes into `specs`: the
// places the parameter classes take among the registered classes are filled
// in their registry order; a parameter class the order does not name comes
// after those it names.
std::vector<size_t> class_order(std::span<const ClassSpec* const> specs) {
  std::vector<size_t> order(specs.size());
  std::vector<size_t> parameters;
  for (size_t i = 0; i < specs.size(); ++i) {
    order[i] = i;
    if (specs[i]->role == ClassRole::Parameter) parameters.push_back(i);
  }
  std::vector<size_t> ranked = parameters;
  std::stable_sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) {
    return parameter_class_rank(*specs[a]) < parameter_class_rank(*specs[b]);
  });
  for (size_t k = 0; k < parameters.size(); ++k) order[parameters[k]] = ranked[k];
  return order;
}

// Visits the entries in registry order; stops at the first `visit` that
// returns false and reports it.
template <class Visit>
bool for_each_entry(Visit visit) {
  const std::span<const AddedException> exceptions = added_exceptions();
  size_t next_exception = 0;
  // The exception classes added before `classes` classes were registered.
  auto visit_exceptions = [&](size_t classes) {
    for (; next_exception < exceptions.size() && exceptions[next_exception].classes_before <= classes;
         ++next_exception) {
      const Exc e = exceptions[next_exception].cls;
      if (!visit(EntryRef{nullptr, nullptr, exception_feature(e),
                          exception_semantic_id(e), e})) {
        return false;
      }
    }
    return true;
  };
  auto visit_class = [&](const ClassSpec* spec, const char* feature) {
    if (!visit(EntryRef{spec, nullptr, feature, std::string("types.") + spec->name})) return false;
    if (spec->constructor_declares_defaults &&
        !visit(EntryRef{spec, nullptr, feature, std::string(spec->name) + ".new", Exc{}, nullptr, true})) {
      return false;
    }
    for (const MethodEntry& m : spec->methods) {
      if (!is_public(m.info->name) || is_adapter(spec->name, m.info->name)) continue;
      if (!visit(EntryRef{spec, m.info, method_feature(*spec, m, feature),
                          std::string(spec->name) + "." + m.info->name})) {
        return false;
      }
    }
    if (!spec->attributes_are_entries) return true;
    for (const GetSetEntry& g : spec->getset) {
      const std::string owner = std::string(spec->name) + ".";
      if (!visit(EntryRef{spec, nullptr, feature, owner + g.name, Exc{}, nullptr, false, &g})) return false;
      if (g.set != nullptr &&
          !visit(EntryRef{spec, nullptr, feature, owner + setter_name(g), Exc{}, nullptr, false, &g, true})) {
        return false;
      }
    }
    return true;
  };
  const std::span<const ClassSpec* const> lazy = classes_built_on_first_use();
  const std::span<const ClassSpec* const> specs = registered_classes();
  const std::vector<size_t> order = class_order(specs);
  size_t classes = 0;
  for (size_t i = 0; i < specs.size(); ++i) {
    if (!visit_exceptions(classes++)) return false;
    const ClassSpec* spec = specs[order[i]];
    // Listed after the added classes whenever its first value came.
    if (std::find(lazy.begin(), lazy.end(), spec) != lazy.end()) continue;
    if (!visit_class(spec, registered_class_feature(order[i]))) return false;
  }
  if (!visit_exceptions(classes)) return false;
  for (const ClassSpec* spec : lazy) {
    if (!visit_class(spec, spec->feature != nullptr ? spec->feature : "runtime")) return false;
  }
  for (const NativeOnlyType& t : kNativeOnlyTypes) {
    if (!visit(EntryRef{nullptr, nullptr, t.feature, std::string("types.") + t.name, Exc{}, &t}))
      return false;
  }
  for (const FunctionEntry& f : registered_functions()) {
    const CallableInfo* c = f.method.info;
    if (!is_public(c->name)) continue;
    if (!visit(EntryRef{nullptr, c, f.feature, std::string(f.id_prefix) + c->name})) return false;
  }
  return true;
}

// A callable that runs through the operations layer: it runs a declared
// operation or, as a Molecule method, reports the layer's error.
bool runs_operation(const EntryRef& e) {
  if (e.callable == nullptr || e.attribute != nullptr) return false;
  if (operation_of(e.spec, *e.callable) != nullptr) return true;
  return is_molecule(e.spec) && e.callable->error_type != nullptr &&
         std::string_view(e.callable->error_type) == "OperationError";
}

// The behaviour commitment of an entry: its declaration's own, else that of
// the molecule operation it runs, else experimental.
operations::FunctionStatus entry_status(const EntryRef& e) {
  if (e.callable != nullptr) {
    if (e.callable->status != nullptr) return *e.callable->status;
    if (const operations::MoleculeOpSpec* op = operation_of(e.spec, *e.callable)) return op->status;
  }
  return operations::FunctionStatus{operations::FunctionStatus::Experimental{}};
}

// Native texts compare without their whitespace.
std::string compacted(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view(" \t\n\r\f\v").find(c) == std::string_view::npos) out += c;
  }
  return out;
}

std::string text_of(PyObject* entry, const char* key) {
  PyObject* value = PyDict_GetItemString(entry, key);
  if (value == nullptr || !PyUnicode_Check(value)) return {};
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  return data != nullptr ? std::string(data, static_cast<size_t>(size)) : std::string();
}

// A constructor: an entry with a callable signature and no receiver whose
// native path ends in "::new".
bool is_constructor(PyObject* entry) {
  PyObject* parameters = PyDict_GetItemString(entry, "parameters");
  if (parameters == nullptr || parameters == Py_None || PyDict_GetItemString(entry, "receiver") != Py_None) return false;
  const std::string path = compacted(text_of(entry, "native_path"));
  return path.size() >= 5 && path.ends_with("::new");
}

// The constructor of a parameter type: the first constructor whose output is
// the type. Its parameters become the type's "fields". The constructors are
// indexed by output once, so the document is built in one pass over entries.
bool link_constructors(PyObject* entries) {
  const Py_ssize_t n = PyList_GET_SIZE(entries);
  std::unordered_map<std::string, PyObject*> first_constructor_by_output;
  for (Py_ssize_t j = 0; j < n; ++j) {
    PyObject* c = PyList_GET_ITEM(entries, j);
    if (is_constructor(c)) first_constructor_by_output.try_emplace(compacted(text_of(c, "output")), c);
  }
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* type = PyList_GET_ITEM(entries, i);
    if (text_of(type, "role") != "parameter") continue;
    const auto found = first_constructor_by_output.find(compacted(text_of(type, "native_path")));
    if (found == first_constructor_by_output.end()) continue;
    PyObject* c = found->second;
    PyObject* parameters = PyDict_GetItemString(c, "parameters");
    Ref fields(PyList_New(0));
    if (!fields) return false;
    for (Py_ssize_t k = 0; k < PyList_GET_SIZE(parameters); ++k) {
      if (!append(fields.get(), PyDict_Copy(PyList_GET_ITEM(parameters, k)))) return false;
    }
    if (PyDict_SetItemString(type, "constructor", PyDict_GetItemString(c, "semantic_id")) < 0 ||
        PyDict_SetItemString(type, "fields", fields.get()) < 0) {
      return false;
    }
  }
  return true;
}

// The registry's callable kinds: 0 a method with a receiver, 1 a function
// associated with a type (static and class methods alike), 2 a module-level
// function, whatever convention implements it.
int callable_kind(const EntryRef& e) {
  if (e.constructor) return 1;
  if (e.attribute != nullptr) return 0;
  if (e.callable == nullptr) return 255;
  if (e.spec == nullptr) return 2;
  return e.callable->kind == CallKind::Method ? 0 : 1;
}

int effect(const EntryRef& e) {
  if (e.constructor) return static_cast<int>(Effect::Produces);
  if (e.attribute != nullptr) return static_cast<int>(e.setter ? Effect::ChangesReceiver : Effect::ReadsOnly);
  return e.callable != nullptr ? static_cast<int>(e.callable->effect) : 255;
}

}  // namespace

PyObject* registry_facts() {
  Ref rows(PyList_New(0));
  if (!rows) return nullptr;
  const bool ok = for_each_entry([&](const EntryRef& e) {
    const CallableInfo* c = e.callable;
    Ref status(function_status_object(entry_status(e)));
    if (!status) return false;
    PyObject* row = Py_BuildValue("{s:s#,s:O,s:z,s:z,s:i,s:i}", "semantic_id", e.semantic_id.data(),
                                  static_cast<Py_ssize_t>(e.semantic_id.size()), "status", status.get(),
                                  "error_type", c != nullptr ? c->error_type : nullptr, "operation",
                                  runs_operation(e) ? c->name : nullptr, "callable_kind", callable_kind(e),
                                  "effect", effect(e));
    return append(rows.get(), row);
  });
  return ok ? rows.release() : nullptr;
}

PyObject* default_record(std::string_view semantic_id) {
  // The few callables that declare one, found once; the registry does not
  // change after import.
  static const std::vector<std::pair<std::string, DefaultRecord>> records = [] {
    std::vector<std::pair<std::string, DefaultRecord>> found;
    for_each_entry([&](const EntryRef& e) {
      if (e.callable != nullptr && e.callable->default_record.make != nullptr) {
        found.emplace_back(e.semantic_id, e.callable->default_record);
      }
      return true;
    });
    return found;
  }();
  for (const auto& [id, record] : records) {
    if (id != semantic_id) continue;
    Ref object(record.make());
    if (!object) return nullptr;
    return Py_BuildValue("(sO)", record.parameter, object.get());
  }
  Py_RETURN_NONE;
}

PyObject* configuration_document() {
  Ref entries(PyList_New(0));
  if (!entries) return nullptr;
  // The platform of each entry, which the JavaScript aliases copy.
  std::unordered_map<std::string, const char*> platforms;
  const bool ok = for_each_entry([&](const EntryRef& e) {
    PyObject* entry =
        e.native != nullptr      ? native_only_entry(*e.native)
        : e.constructor          ? constructor_entry(*e.spec, e.feature, e.semantic_id)
        : e.attribute != nullptr ? attribute_entry(*e.spec, *e.attribute, e.setter, e.feature, e.semantic_id)
        : e.spec == nullptr && e.callable == nullptr ? exception_entry(e.exception, e.semantic_id)
        : e.callable == nullptr                      ? type_entry(*e.spec, e.feature)
                                : callable_entry(*e.callable, e.spec != nullptr ? e.spec->name : nullptr,
                                                 e.feature, e.semantic_id);
    platforms.emplace(e.semantic_id, platform(e.feature));
    return append(entries.get(), entry);
  });
  if (!ok || !link_constructors(entries.get())) return nullptr;
  Ref javascript(PyList_New(0)), python(PyList_New(0)), keywords(PyList_New(0));
  if (!javascript || !python || !keywords) return nullptr;
  // A Python alias may name a method of the Python side (an adapter); a
  // JavaScript alias names an entry, whose platform it shares.
  for (const AliasRow& row : kAliases) {
    if (!append(python.get(), Dict().text("name", row.name).text("target", row.target).release()))
      return nullptr;
    if (row.javascript_target == nullptr) continue;
    const auto target = platforms.find(row.target);
    if (target == platforms.end()) fatal("convenience target is registered");
    if (!append(javascript.get(), Dict()
                                      .text("name", row.name)
                                      .text("platform", target->second)
                                      .text("target", row.javascript_target)
                                      .release())) {
      return nullptr;
    }
  }
  for (const KeywordRow& row : kKeywords) {
    if (!append(keywords.get(), Dict()
                                    .text("constructor", row.constructor)
                                    .text("semantic_id", row.semantic_id)
                                    .text("target", row.target)
                                    .release())) {
      return nullptr;
    }
  }
  Ref adapters(PyList_New(0));
  if (!adapters) return nullptr;
  for (const AdapterRow& row : kAdapters) {
    Ref targets(PyList_New(0));
    if (!targets) return nullptr;
    for (const char* t : row.targets) {
      if (!append(targets.get(), PyUnicode_FromString(t))) return nullptr;
    }
    if (!append(adapters.get(), Dict()
                                    .text("name", row.name)
                                    .set("targets", targets.release())
                                    .text("type_semantic_id", std::string("types.") + row.owner)
                                    .release())) {
      return nullptr;
    }
  }
  Ref collections(Py_BuildValue("[{s:s,s:s}]", "name", "FingerprintBatch", "native_output",
                                "typing.List[typing.Optional[Fingerprint]]"));
  if (!adapters || !collections) return nullptr;
  return Dict()
      .set("entries", entries.release())
      .set("javascript_aliases", javascript.release())
      .set("keywords", keywords.release())
      .set("python_adapters", adapters.release())
      .set("python_aliases", python.release())
      .set("python_collections", collections.release())
      .release();
}

int install_configuration_projection(PyObject* module) {
  // The code object was compiled when the module was built.
  Ref code(PyMarshal_ReadObjectFromString(reinterpret_cast<const char*>(brevantis_configuration_projection),
                                          static_cast<Py_ssize_t>(brevantis_configuration_projection_size)));
  if (!code) return -1;
  if (!PyCode_Check(code.get())) {
    PyErr_SetString(PyExc_TypeError, "the embedded configuration projection is not a code object");
    return -1;
  }
  if (add_short_form_type(module) < 0) return -1;
  Ref projection(PyImport_ExecCodeModule("_brevantis_configuration", code.get()));
  if (!projection) return -1;
  Ref document(configuration_document());
  if (!document) return -1;
  Ref result(PyObject_CallMethod(projection.get(), "install", "OO", module, document.get()));
  if (!result) return -1;
  return add_to_module(module, "_configuration_declarations",
                       PyObject_GetAttrString(projection.get(), "declarations"));
}

}  // namespace brevantis::py
