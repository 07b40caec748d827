// Internal functions of the module, used to check the binding layer itself.

#include <chrono>
#include <tuple>

#include "model/errors.hpp"
#include "operations/molecule.hpp"
#include "operations/smiles_molecule_errors.hpp"
#include "smiles/read/parse_params.hpp"
#include "smiles/writer_errors.hpp"
#include "smiles/write/writer_params.hpp"
#include "python/errors.hpp"
#include "python/module.hpp"

namespace brevantis::py {
namespace {

// Echoes its converted arguments, or raises a nested error value built from
// them when `fail` is true.
PyObject* binding_selftest(PyObject*, uint64_t count, std::optional<std::string> label, Default<bool, false> fail) {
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
  for (const ClassSpec* spec : registered_classes()) ours = ours || Py_TYPE(object)->tp_dealloc == spec->dealloc;
  if (!ours) {
    not_instance(object, "a brevantis class");
    return nullptr;
  }
  auto* head = reinterpret_cast<ObjectHead*>(object);
  BorrowGuard guard;
  if (!(exclusive ? guard.acquire_exclusive(head->borrow) : guard.acquire_shared(head->borrow))) return nullptr;
  return PyObject_CallNoArgs(callback);
}

constexpr auto kBorrowProbe = def_function<borrow_probe>(
    "_binding_borrow_probe", "Call `callback` while `object` is borrowed; return what it returns.",
    ParamInfo{"object", "An object of one of the module's classes."},
    ParamInfo{"exclusive", "Borrow exclusively rather than shared."}, ParamInfo{"callback", "A callable."});

constexpr auto kSelftest = def_function<binding_selftest>(
    "_binding_selftest", "Checks argument extraction and error mapping.", ParamInfo{"count", "A count."},
    ParamInfo{"label", "A label.", "None"}, ParamInfo{"fail", "Raise an error value.", "False", true});

constexpr MethodEntry kFunctions[] = {method<kSelftest>(), method<kNativeRoundtrip>(), method<kBorrowProbe>()};

}  // namespace

int register_internal(PyObject* module) { return add_functions(module, kFunctions); }

}  // namespace brevantis::py
