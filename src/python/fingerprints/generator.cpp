// The reusable Morgan generator of the Python interface: built once from a
// MorganParams, then used for whole lists of molecules on worker threads.

#include <string>
#include <vector>

#include "fingerprints/json/json_metadata.hpp"
#include "fingerprints/morgan/morgan_operator.hpp"
#include "operations/fingerprints/ops_fingerprints.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/errors/errors.hpp"
#include "python/fingerprints/fingerprint_classes.hpp"

namespace brevantis::py {
BV_PY_CLASS(::brevantis::fingerprints::morgan::MorganFingerprintGenerator, "MorganFingerprintGenerator", Plain);
}  // namespace brevantis::py

namespace brevantis::py::fingerprints {
namespace {

namespace fp = ::brevantis::fingerprints;
using fp::morgan::MorganFingerprintGenerator;
using operations::Molecule;

std::expected<MorganFingerprintGenerator, fp::MorganRunError> new_generator(
    OrNone<fp::morgan::MorganParams> params, OrNone<fp::morgan::AtomInvariantsSelection> atom_invariants) {
  auto g = MorganFingerprintGenerator::new_(params.value ? *params.value : fp::morgan::MorganParams{},
                                            atom_invariants.value);
  if (!g) return std::unexpected<fp::MorganRunError>(fp::MorganRunError::Generator{std::move(g.error())});
  return std::move(*g);
}

using G = MorganFingerprintGenerator;

std::expected<std::string, fp::MorganRunError> to_json(const MorganFingerprintGenerator& self) {
  auto settings = self.settings();
  if (!settings) return std::unexpected<fp::MorganRunError>(fp::MorganRunError::Generator{std::move(settings.error())});
  auto text = fp::json::morgan_generator_json(*settings);
  if (!text) return std::unexpected<fp::MorganRunError>(fp::MorganRunError::Generator{std::move(text.error())});
  return std::move(*text);
}
std::expected<MorganFingerprintGenerator, fp::MorganRunError> from_json(std::string_view json) {
  auto args = fp::json::read_morgan_generator(json);
  if (!args) return std::unexpected<fp::MorganRunError>(fp::MorganRunError::Generator{std::move(args.error())});
  return MorganFingerprintGenerator::from_settings(std::move(*args));
}

#define BV_BULK_PARAMS                                                  \
  ParamInfo{"molecules", "The molecules, fingerprinted in input order."}, \
      ParamInfo{"num_threads", "Worker threads; 0 or less counts back from the usable processors.", "1"}

constexpr auto kNew = def_static<new_generator>("new", "Construct a Morgan generator from its options.",
                                                ParamInfo{"params", "The generator options.", "None", true},
                                                ParamInfo{"atom_invariants",
                                                          "The atom invariants (a MorganAtomInvariantsGenerator); "
                                                          "None means connectivity invariants.",
                                                          "None", true});
constexpr auto kFingerprints = def<bulk_method<&G::fingerprints, G>>(
    "fingerprints", "Return one folded bit fingerprint per molecule, in input order.", BV_BULK_PARAMS);
constexpr auto kCounts = def<bulk_method<&G::counts, G>>(
    "counts", "Return one folded count fingerprint per molecule, in input order.", BV_BULK_PARAMS);
constexpr auto kSparseFingerprints = def<bulk_method<&G::sparse_fingerprints, G>>(
    "sparse_fingerprints", "Return one unfolded bit fingerprint per molecule, in input order.", BV_BULK_PARAMS);
constexpr auto kSparseCounts = def<bulk_method<&G::sparse_counts, G>>(
    "sparse_counts", "Return one unfolded count fingerprint per molecule, in input order.", BV_BULK_PARAMS);
constexpr auto kToJson = def<to_json>("to_json", "Return a JSON string containing this configuration.");
constexpr auto kFromJson = def_static<from_json>(
    "from_json", "Construct a generator from serialized JSON settings; invalid JSON/options raise an error.",
    ParamInfo{"json", "The JSON form of a whole generator."});
constexpr MethodEntry kGeneratorMethods[] = {method<kNew>(),          method<kFingerprints>(),
                                             method<kCounts>(),       method<kSparseFingerprints>(),
                                             method<kSparseCounts>(), method<kToJson>(),
                                             method<kFromJson>()};

PyObject* generator_repr(PyObject* self) {
  const auto args = as_native<MorganFingerprintGenerator>(self)->value.settings();
  if (!args) {
    Ref error(error_to_pyerr(fp::MorganRunError(fp::MorganRunError::Generator{args.error()})));
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
    return nullptr;
  }
  return to_py("MorganFingerprintGenerator(radius=" + std::to_string(args->radius) +
               ", fp_size=" + std::to_string(args->common.fpSize) + ")");
}
const PyType_Slot kGeneratorSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(generator_repr)}};

}  // namespace
}  // namespace brevantis::py::fingerprints

namespace brevantis::py {

using namespace fingerprints;

ClassSlot Class<::brevantis::fingerprints::morgan::MorganFingerprintGenerator>::slot;
const ClassSpec Class<::brevantis::fingerprints::morgan::MorganFingerprintGenerator>::spec =
    class_spec<::brevantis::fingerprints::morgan::MorganFingerprintGenerator>(
        "Reusable Morgan fingerprint generator for lists of molecules.", kGeneratorMethods, {}, {}, kGeneratorSlots,
        "MorganFingerprintGenerator(*, params=None, atom_invariants=None)", constructor<kNew>);

int register_morgan_generator(PyObject* module) {
  return add_class<::brevantis::fingerprints::morgan::MorganFingerprintGenerator>(module);
}

}  // namespace brevantis::py
