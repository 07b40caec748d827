// Internal functions of the module, used to check the binding layer itself.

#include <chrono>
#include <tuple>

#include "model/errors.hpp"
#include "model/properties/property_text_errors.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/module.hpp"
#include "python/binding/py_enums.hpp"
#include "python/errors/errors.hpp"
#include "python/formats/format_enums.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/write/writer_params.hpp"
#include "smiles/writer_errors.hpp"
#include "threads/interrupt.hpp"

namespace brevantis::py {
namespace {

// Echoes its converted arguments, or raises a nested error value built from
// them when `fail` is true.
PyObject* binding_selftest(PyObject*, uint64_t count, std::optional<std::string> label,
                           Default<bool, false> fail) {
  std::string text = label.value_or("");
  if (fail) {
    using model::TemplateAttachmentOrderError;
    using model::TopologyError;
    TopologyError err = TopologyError::TemplateAttachmentOrder{
        AtomId(count), TemplateAttachmentOrderError::DuplicateLabel{0, 1, text}};
    return raise_error(err);
  }
  return Py_BuildValue("(Ks#)", static_cast<unsigned long long>(count), text.data(),
                       static_cast<Py_ssize_t>(text.size()));
}

// The SMILES round trip of each line made entirely in C++
// (`from_smiles_with_params` then `to_smiles_with_params`, default options),
// for the tests that compare the Python face with the C++ road and for the
// benchmark. Returns (texts, seconds): a text, or None for a line that
// failed, and the time the C++ calls took.
PyObject* native_smiles_roundtrip(PyObject*, std::vector<std::string> lines) {
  const smiles::SmilesParseParams parse_params;
  const smiles::SmilesWriteParams write_params;
  std::vector<std::optional<std::string>> out;
  out.reserve(lines.size());
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& line : lines) {
    auto m = operations::Molecule::from_smiles_with_params(line, parse_params);
    if (!m) {
      out.emplace_back();
      continue;
    }
    auto text = m->to_smiles_with_params(write_params);
    out.emplace_back(text ? std::optional<std::string>(std::move(*text)) : std::nullopt);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Ref texts(to_py(std::move(out)));
  if (!texts) return nullptr;
  return Py_BuildValue("(Od)", texts.get(), seconds);
}

constexpr auto kNativeRoundtrip = def_function<native_smiles_roundtrip>(
    "_native_smiles_roundtrip",
    "Run Molecule::from_smiles_with_params and to_smiles_with_params in C++ over the lines; return the texts "
    "(None for a failed line) and the seconds the C++ calls took.",
    ParamInfo{"lines", "SMILES texts."});

// Holds a borrow of one of the module's objects while `callback` runs: the
// tests reach borrow conflicts through it.
PyObject* borrow_probe(PyObject*, PyObject* object, bool exclusive, PyObject* callback) {
  bool ours = false;
  for (const ClassSpec* spec : registered_classes())
    ours = ours || Py_TYPE(object)->tp_dealloc == spec->dealloc;
  if (!ours) {
    not_instance(object, "a brevantis class");
    return nullptr;
  }
  auto* head = reinterpret_cast<ObjectHead*>(object);
  BorrowGuard guard;
  if (!(exclusive ? guard.acquire_exclusive(head->borrow) : guard.acquire_shared(head->borrow)))
    return nullptr;
  return PyObject_CallNoArgs(callback);
}

constexpr auto kBorrowProbe = def_function<borrow_probe>(
    "_binding_borrow_probe", "Call `callback` while `object` is borrowed; return what it returns.",
    ParamInfo{"object", "An object of one of the module's classes."},
    ParamInfo{"exclusive", "Borrow exclusively rather than shared."}, ParamInfo{"callback", "A callable."});

constexpr auto kSelftest = def_function<binding_selftest>(
    "_binding_selftest", "Checks argument extraction and error mapping.", ParamInfo{"count", "A count."},
    ParamInfo{"label", "A label.", "None"}, ParamInfo{"fail", "Raise an error value.", "False", true});

// The shared conversions, reachable from the tests.
PyObject* convert_probe(PyObject*, std::string_view what, PyObject* value, PyObject* extra,
                        Default<bool, false> flag) {
  if (what == "home" || what == "user") {
    std::string_view path;
    if (!Arg<std::string_view>::convert(value, path)) return nullptr;
    std::string out;
    if (!(what == "home" ? expand_home_path(path, out) : expand_user_path(path, out))) return nullptr;
    return to_py(out);
  }
  if (what == "decode") {
    char* data = nullptr;
    Py_ssize_t len = 0;
    if (PyBytes_AsStringAndSize(value, &data, &len) < 0) return nullptr;
    return decode_utf8_strict(std::string_view(data, static_cast<size_t>(len)));
  }
  if (what == "coordinates") {
    uint64_t expected = 0;
    if (!Arg<uint64_t>::convert(extra, expected)) return nullptr;
    CoordinateRows rows;
    if (!extract_coordinate_rows(value, expected, flag, rows)) return nullptr;
    std::vector<std::vector<double>> out(rows.rows);
    for (size_t r = 0; r < rows.rows; ++r) {
      out[r].assign(rows.values.begin() + static_cast<ptrdiff_t>(r * rows.columns),
                    rows.values.begin() + static_cast<ptrdiff_t>((r + 1) * rows.columns));
    }
    return to_py(std::move(out));
  }
  if (what == "numpy") {
    std::vector<std::vector<double>> rows;
    if (!Arg<std::vector<std::vector<double>>>::convert(value, rows)) return nullptr;
    std::vector<std::array<double, 3>> triples;
    for (const auto& r : rows) triples.push_back({r.at(0), r.at(1), r.at(2)});
    return coordinates_to_numpy(triples);
  }
  if (what == "molecules") {
    Arg<std::vector<const operations::Molecule*>>::holder h;
    if (!Arg<std::vector<const operations::Molecule*>>::convert(value, h)) {
      add_processing_note("molecules");
      return nullptr;
    }
    size_t atoms = 0;
    for (const operations::Molecule* m : h.values) atoms += m->topology().atoms().size();
    return to_py(atoms);
  }
  if (what == "interrupt") {
    // As the interrupt signal would during the next interruptible run.
    threads::interrupt::raise_for_testing();
    Py_RETURN_NONE;
  }
  if (what == "property_projection") {
    // No value kind lacks a text form today; the conversion is checked here.
    uint8_t code = 0;
    if (!Arg<uint8_t>::convert(value, code)) return nullptr;
    if (code >= model::kPropertyValueKindNames.size()) {
      PyErr_Format(PyExc_ValueError, "unknown PropertyValueKind code %u", static_cast<unsigned>(code));
      return nullptr;
    }
    return raise_error(model::properties::PropertyProjectionError{model::properties::PropertyProjectionError::UnsupportedKind{static_cast<model::PropertyValueKind>(code)}});
  }
  if (what == "sdf_format" || what == "sdf_coordinate_mode" || what == "mol2_type") {
    // The member-or-text conversion of the option classes, with its note.
    auto read = [&]<class E>(E) -> PyObject* {
      E v{};
      if (!Arg<E>::convert(value, v)) {
        add_processing_note("value");
        return nullptr;
      }
      return to_py(v);
    };
    if (what == "sdf_format") return read(SdfFormat{});
    if (what == "sdf_coordinate_mode") return read(SdfCoordinateMode{});
    return read(Mol2Type{});
  }
  std::string_view class_name;
  if (!Arg<std::string_view>::convert(extra, class_name)) return nullptr;
  const std::string cls(class_name);
  if (what == "enum_argument") {
    int64_t code = 0;
    if (!extract_enum_argument(value, cls.c_str(), code)) return nullptr;
    return to_py(code);
  }
  if (what == "enum_from_int") {
    int64_t code = 0;
    if (!Arg<int64_t>::convert(value, code)) return nullptr;
    return cls == "CipDescriptor" ? cip_descriptor_to_enum(static_cast<uint8_t>(code))
                                  : module_enum_from_int(cls.c_str(), code);
  }
  PyErr_Format(PyExc_ValueError, "unknown conversion %s", std::string(what).c_str());
  return nullptr;
}

constexpr auto kConvertProbe = def_function<convert_probe>(
    "_binding_convert_probe",
    "Run one shared conversion: home, user, decode, coordinates, numpy, enum_argument, enum_from_int, "
    "interrupt (raise the interrupt flag) or property_projection (raise the error of a value kind without text "
    "form).",
    ParamInfo{"what", "The conversion."}, ParamInfo{"value", "Its input."},
    ParamInfo{"extra", "Expected rows or enumeration class name.", "None"},
    ParamInfo{"flag", "Two-dimensional input.", "False"});

PyObject* document(PyObject*) { return configuration_document(); }
constexpr auto kDocument = def_function<document>(
    "_binding_configuration_document", "Build the configuration document of the contract registry anew.");

PyObject* facts(PyObject*) { return registry_facts(); }
constexpr auto kFacts = def_function<facts>(
    "_binding_registry_facts",
    "The registry facts the configuration document leaves out: status, error type, operation, callable kind and "
    "effect of each entry.");

PyObject* record(PyObject*, std::string_view semantic_id) { return default_record(semantic_id); }
constexpr auto kDefaultRecord = def_function<record>(
    "_binding_default_record",
    "The record a short form starts from without its configuration object, where it is not the class's "
    "constructor defaults: (parameter, record), else None.",
    ParamInfo{"semantic_id", "The short form's registry entry."});

constexpr MethodEntry kInternalFunctions[] = {
    method<kSelftest>(), method<kNativeRoundtrip>(), method<kBorrowProbe>(),  method<kConvertProbe>(),
    method<kDocument>(), method<kFacts>(),           method<kDefaultRecord>()};

}  // namespace

int add_internal_probes(PyObject* module) { return add_private_functions(module, kInternalFunctions); }

}  // namespace brevantis::py
