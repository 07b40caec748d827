// InChI from Python: the read and write options, the InChI methods of
// Molecule and the module function inchi_to_key.

#include <iterator>
#include <optional>
#include <string>

#include "inchi/from_inchi.hpp"
#include "operations/inchi/ops_inchi.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/direct_assignment.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/formats/format_enums.hpp"

namespace brevantis::py {

// Binds InChI conversion to Python: text to Molecule, Molecule to InChI or InChIKey, and InChI
// text straight to a key. The keyword forms accept an options object or separate keywords, report
// a mix of both as a TypeError carried in Checked, and otherwise reach the same operations as the
// _with_params forms. Checked joins the binding layer through a to_py overload and two trait
// specializations. Registration adds the classes, the exception and the module function, while the
// Molecule methods are only put in a table.
BV_PY_CLASS(::brevantis::inchi::InchiReadParams, "InchiReadParams", WithDict);
BV_PY_CLASS(::brevantis::inchi::InchiWriteParams, "InchiWriteParams", WithDict);

namespace inchi_py {

// A result, or the TypeError of arguments that exclude each other.
template <class T>
struct Checked {
  // Holds a value or error even when type_error is set, since an expected cannot be vacant; in
  // that case it is a placeholder that to_py never looks at.
  std::expected<T, ::brevantis::inchi::InchiError> result;
  // Null means the arguments were acceptable. The functions here store only string literals in it,
  // so nothing has to be freed.
  const char* type_error = nullptr;
};

template <class T>
PyObject* to_py(Checked<T> r) {
  // The argument error is tested first because the placeholder in result may look like a success:
  // to_inchi stores an empty string there. Returning null with an exception set is how CPython is
  // told of a failure.
  if (r.type_error != nullptr) {
    PyErr_SetString(PyExc_TypeError, r.type_error);
    return nullptr;
  }
  // The qualified name is needed: inside inchi_py a plain to_py would find the overload above,
  // which hides those of the enclosing namespace.
  return ::brevantis::py::to_py(std::move(r.result));
}

}  // namespace inchi_py

// inchi_py is closed before this and reopened afterwards because a specialization must be declared
// in a namespace enclosing its primary template. Checked<Molecule> thus counts as a Molecule for
// the result type.
template <class T>
struct ResultType<inchi_py::Checked<T>> : ResultType<T> {};
// Inherits the facts of the plain expected, so the keyword forms are described just like the
// _with_params forms, which return that type directly.
template <class T>
struct ResultFacts<inchi_py::Checked<T>> : ResultFacts<std::expected<T, ::brevantis::inchi::InchiError>> {};

namespace inchi_py {
namespace {

using ::brevantis::inchi::InchiError;
using ::brevantis::inchi::InchiReadParams;
using ::brevantis::inchi::InchiWriteParams;
using operations::Molecule;

// The default texts are separate from the values: from_inchi starts from InchiReadParams{}, so the
// struct's initializers and these strings must be kept in step.
constexpr OptionField<InchiReadParams> kReadFields[] = {
    field<&InchiReadParams::sanitize>("sanitize", "True",
                                      "Return a new result that will perform the selected chemical sanitization "
                                      "stages. The source molecule is unchanged."),
    field<&InchiReadParams::remove_hs>("remove_hs", "True",
                                       "Whether removable explicit hydrogens are removed during input conversion."),
};
constexpr OptionField<InchiWriteParams> kWriteFields[] = {
    shown_as(
        field<&InchiWriteParams::options>(
            "options", "''",
            "InChI option string passed to the InChI engine; an empty string selects its default options."),
        "..."),
};

Checked<Molecule> from_inchi(TextOrUtf8 text, OrNone<InchiReadParams> params, std::optional<bool> sanitize,
                             std::optional<bool> remove_hs) {
  // Tests whether a keyword was given, not what it holds: an options object together with
  // sanitize=False is still rejected, because the optional is engaged even though its value is
  // false.
  if (params.value != nullptr && (sanitize || remove_hs)) {
    return {std::unexpected(InchiError("", "", {})), "params and keyword options are mutually exclusive"};
  }
  // Works on a copy, so the caller's object is left alone. Past the check above, keywords can only
  // be present when params is null; from_inchi(text, remove_hs=False) therefore takes the default
  // settings and changes remove_hs alone.
  InchiReadParams settings = params.value != nullptr ? *params.value : InchiReadParams{};
  if (sanitize) settings.sanitize = *sanitize;
  if (remove_hs) settings.remove_hs = *remove_hs;
  return {operations::from_inchi_with_params(text.text, settings)};
}
// The options object is required here and there are no keywords, so no conflict can arise and a
// plain expected is enough.
std::expected<Molecule, InchiError> from_inchi_with_params(TextOrUtf8 text, const InchiReadParams& params) {
  return operations::from_inchi_with_params(text.text, params);
}

// The option text of the writers: the object's, the keyword's, or empty.
const char* select_options(OrNone<InchiWriteParams> params, const std::optional<std::string>& options,
                           std::string& out) {
  // The result is an error message, or null on success. On a conflict out is left as it was, and
  // an options keyword holding an empty string conflicts too, since only its presence is tested.
  if (params.value != nullptr && options) return "params and options are mutually exclusive";
  out = params.value != nullptr ? params.value->options : options.value_or(std::string());
  return nullptr;
}

Checked<std::string> to_inchi(const Molecule& self, OrNone<InchiWriteParams> params,
                              std::optional<std::string> options) {
  std::string text;
  if (const char* e = select_options(params, options, text)) return {std::string(), e};
  // Only the option text goes on to the operation, not the InchiWriteParams. A field added to that
  // struct would have no effect until select_options, the writers and the _with_params forms pass
  // it along.
  return {operations::to_inchi_with_params(self, text)};
}
std::expected<std::string, InchiError> to_inchi_with_params(const Molecule& self, const InchiWriteParams& params) {
  return operations::to_inchi_with_params(self, params.options);
}
// Chooses its options by the same rule as to_inchi, but the key comes from an operation of its own
// rather than from the text to_inchi returns.
Checked<std::string> to_inchi_key(const Molecule& self, OrNone<InchiWriteParams> params,
                                  std::optional<std::string> options) {
  std::string text;
  if (const char* e = select_options(params, options, text)) return {std::string(), e};
  return {operations::to_inchi_key_with_params(self, text)};
}
std::expected<std::string, InchiError> to_inchi_key_with_params(const Molecule& self,
                                                                const InchiWriteParams& params) {
  return operations::to_inchi_key_with_params(self, params.options);
}
// The unnamed first parameter is the slot CPython uses for the module object in a module function;
// it is not needed here.
std::expected<std::string, InchiError> inchi_to_key(PyObject*, TextOrUtf8 inchi) { return operations::inchi_to_key(inchi.text); }

// The _with_params bindings repeat these sentences in full because adjacent-literal joining works
// on literals, not on a const char* constant. An edit here has to be repeated there.
constexpr const char* kFromInchiDoc =
    "Parse InChI text into a new Molecule. sanitize and remove_hs default to True; params and keyword options are "
    "mutually exclusive. Invalid input raises InchiError.";
constexpr const char* kToInchiDoc =
    "Return InChI text for this molecule without changing it. Supply InchiWriteParams or options, not both; "
    "failures raise InchiError.";
constexpr const char* kToInchiKeyDoc =
    "Return the InChIKey for this molecule using the selected InChI options; leave the molecule unchanged.";

// The keywords show None although the effective default is True: None leaves the optional empty,
// which is how from_inchi tells an omitted keyword from one that was passed.
constexpr auto kFromInchi = def_static<from_inchi>(
    "from_inchi", kFromInchiDoc, ParamInfo{"text", "InChI text (str, or UTF-8 bytes)."},
    ParamInfo{"params", "The read options (an InchiReadParams).", "None"},
    ParamInfo{"sanitize", "Sanitize the molecule read.", "None", true},
    ParamInfo{"remove_hs", "Remove removable hydrogens.", "None", true});
constexpr auto kFromInchiWithParams = def_static<from_inchi_with_params>(
    "from_inchi_with_params",
    "Parse InChI text into a new Molecule. sanitize and remove_hs default to True; params and keyword options are "
    "mutually exclusive. Invalid input raises InchiError. Uses the supplied configuration object.",
    ParamInfo{"text", "InChI text (str, or UTF-8 bytes)."}, ParamInfo{"params", "The read options."});
constexpr auto kToInchi = def<to_inchi>("to_inchi", kToInchiDoc,
                                        ParamInfo{"params", "The write options (an InchiWriteParams).", "None"},
                                        ParamInfo{"options", "The InChI option text.", "None", true});
constexpr auto kToInchiWithParams = def<to_inchi_with_params>(
    "to_inchi_with_params",
    "Return InChI text for this molecule without changing it. Supply InchiWriteParams or options, not both; "
    "failures raise InchiError. Uses the supplied configuration object.",
    ParamInfo{"params", "The write options."});
constexpr auto kToInchiKey = def<to_inchi_key>("to_inchi_key", kToInchiKeyDoc,
                                               ParamInfo{"params", "The write options (an InchiWriteParams).", "None"},
                                               ParamInfo{"options", "The InChI option text.", "None", true});
constexpr auto kToInchiKeyWithParams = def<to_inchi_key_with_params>(
    "to_inchi_key_with_params",
    "Return the InChIKey for this molecule using the selected InChI options; leave the molecule unchanged. Uses "
    "the supplied configuration object.",
    ParamInfo{"params", "The write options."});
constexpr auto kInchiToKey = def_function<inchi_to_key>(
    "inchi_to_key",
    "Convert InChI text directly into its InChIKey without constructing a molecule; invalid input raises InchiError.",
    ParamInfo{"inchi", "InChI text (str, or UTF-8 bytes)."});

// Kept apart from the Molecule table because this function belongs to the module; register_inchi
// adds it.
constexpr MethodEntry kInchiFunctions[] = {method<kInchiToKey>()};

}  // namespace

const MethodEntry kMoleculeInchiMethods[] = {method<kFromInchi>(),    method<kFromInchiWithParams>(),
                                             method<kToInchi>(),      method<kToInchiWithParams>(),
                                             method<kToInchiKey>(),   method<kToInchiKeyWithParams>()};
const size_t kMoleculeInchiMethodCount = std::size(kMoleculeInchiMethods);

}  // namespace inchi_py

// Both classes assign a field in place: the other fields are neither read
// nor rebuilt.
ClassSlot Class<::brevantis::inchi::InchiReadParams>::slot;
// Built in a lambda so that one member of the finished spec can be replaced before the object
// becomes const.
const ClassSpec Class<::brevantis::inchi::InchiReadParams>::spec = [] {
  using ::brevantis::inchi::InchiReadParams;
  ClassSpec spec = option_class<InchiReadParams, inchi_py::kReadFields, OptionArgs::Positional>(
      "Writable configuration for InChI parsing and chemical preprocessing.\n\nSet fields in the constructor "
      "or "
      "assign them afterward. Omitted values use the\ndocumented constructor defaults; invalid assignments "
      "leave "
      "the previous value unchanged.",
      "cap-inchi");
  // Has to follow option_class, whose returned spec would otherwise overwrite it. The template
  // arguments repeat those given above, so that construction and assignment work from the same
  // field table.
  spec.getset = DirectAssignment<InchiReadParams, inchi_py::kReadFields, OptionArgs::Positional>::kGetSet;
  return spec;
}();
ClassSlot Class<::brevantis::inchi::InchiWriteParams>::slot;
const ClassSpec Class<::brevantis::inchi::InchiWriteParams>::spec = [] {
  using ::brevantis::inchi::InchiWriteParams;
  ClassSpec spec = option_class<InchiWriteParams, inchi_py::kWriteFields, OptionArgs::Positional>(
      "Writable configuration for InChI/InChIKey generation options.\n\nSet fields in the constructor or "
      "assign "
      "them afterward. Omitted values use the\ndocumented constructor defaults; invalid assignments leave "
      "the "
      "previous value unchanged.",
      "cap-inchi");
  // The same replacement as for InchiReadParams, here with the write fields.
  spec.getset = DirectAssignment<InchiWriteParams, inchi_py::kWriteFields, OptionArgs::Positional>::kGetSet;
  return spec;
}();

int register_inchi(PyObject* module) {
  // The checks run in order and stop at the first failure, so the exception is not added if a
  // class could not be. Nothing added earlier is taken back here; the -1 tells the caller that
  // registration failed.
  if (add_classes<::brevantis::inchi::InchiReadParams, ::brevantis::inchi::InchiWriteParams, InchiErrorKind>(
          module) < 0 ||
      add_exception(module, Exc::InchiError) < 0) {
    return -1;
  }
  return add_functions(module, inchi_py::kInchiFunctions, "cap-inchi");
}

}  // namespace brevantis::py
