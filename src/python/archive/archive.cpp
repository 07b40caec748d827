// The molecule archive from Python: to_binary and from_binary, pickling
// through __reduce__ and __reduce_ex__, and the reconstruction function that
// pickled data names.

#include <iterator>
#include <span>
#include <string>

#include "archive/archive_errors.hpp"
#include "archive/format2.hpp"
#include "archive/payload.hpp"
#include "archive/ring_restore.hpp"
#include "operations/formats/molecule_archive.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py {

// Archive bytes handed in: a `bytes` object (a subclass too), read in place.
struct ArchiveBytes {
  std::span<const uint8_t> bytes;
};
template <>
struct Arg<ArchiveBytes> {
  using holder = std::span<const uint8_t>;
  static constexpr const char* type_text = "builtins.bytes";
  static bool convert(PyObject* o, holder& out) {
    if (!PyBytes_Check(o)) return not_instance(o, "bytes");
    out = {reinterpret_cast<const uint8_t*>(PyBytes_AS_STRING(o)), static_cast<size_t>(PyBytes_GET_SIZE(o))};
    return true;
  }
  static ArchiveBytes get(holder& h) { return {h}; }
};

namespace archive {

// Archive bytes handed out, already a `bytes` object.
struct BinaryBytes {
  Ref object;
};
PyObject* to_py(BinaryBytes b) { return b.object.release(); }

}  // namespace archive

template <>
struct ResultType<archive::BinaryBytes> {
  static constexpr const char* text = "builtins.bytes";
};

namespace archive {
namespace {

using operations::Molecule;
using Encoded = std::expected<BinaryBytes, ::brevantis::archive::ArchiveError>;

// The archive's refusal of a molecule past its row limit keeps the format's
// text, which names neither the limit nor what passed it; the exception
// carries both as a note, so the caller learns why without a second look.
BinaryBytes refuse_past_row_limit(const Molecule& self, const ::brevantis::archive::ArchiveError& e) {
  Ref exc(error_to_pyerr(e));
  if (!exc) return BinaryBytes{};
  const std::string note = "the molecule has " + std::to_string(self.topology().atom_count()) + " atoms and " +
                           std::to_string(self.topology().bond_count()) + " bonds; an archive holds at most " +
                           std::to_string(::brevantis::archive::kMaxElements) + " of each";
  Ref added(PyObject_CallMethod(exc.get(), "add_note", "s", note.c_str()));
  if (!added) return BinaryBytes{};
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), exc.get());
  return BinaryBytes{};
}

Encoded to_binary(const Molecule& self) {
  auto bytes = operations::molecule_to_binary(self);
  if (!bytes) {
    if (::brevantis::archive::past_row_limit(self.topology().atom_count(), self.topology().bond_count()) &&
        bytes.error() == ::brevantis::archive::row_limit_exceeded()) {
      return refuse_past_row_limit(self, bytes.error());
    }
    return std::unexpected(std::move(bytes).error());
  }
  return BinaryBytes{Ref(PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes->data()),
                                                   static_cast<Py_ssize_t>(bytes->size())))};
}

std::expected<Molecule, ::brevantis::archive::ArchiveError> from_binary(ArchiveBytes data) {
  return operations::molecule_from_binary(data.bytes);
}

std::expected<Molecule, ::brevantis::archive::ArchiveError> molecule_from_binary(PyObject*, ArchiveBytes data) {
  return from_binary(data);
}

// (brevantis._molecule_from_binary, (archive bytes,)); an import failure is
// raised as the interpreter made it (a null result with the exception set).
std::expected<Ref, ::brevantis::archive::ArchiveError> reduce(const Molecule& self) {
  Ref module(PyImport_ImportModule("brevantis"));
  Ref hook(module ? PyObject_GetAttrString(module.get(), "_molecule_from_binary") : nullptr);
  if (!hook) return Ref();
  auto bytes = to_binary(self);
  if (!bytes) return std::unexpected(std::move(bytes).error());
  if (!bytes->object) return Ref();
  return Ref(Py_BuildValue("(O(O))", hook.get(), bytes->object.get()));
}

// Every protocol gives the same form; the protocol only has to be an integer.
std::expected<Ref, ::brevantis::archive::ArchiveError> reduce_ex(const Molecule& self, PyObject* protocol) {
  Ref operator_module(PyImport_ImportModule("operator"));
  Ref index(operator_module ? PyObject_CallMethod(operator_module.get(), "index", "O", protocol) : nullptr);
  if (!index) return Ref();
  return reduce(self);
}

constexpr ParamInfo kData{"data", "The archive bytes."};
constexpr auto kToBinary = def<to_binary>(
    "to_binary",
    "Return a native Brevantis archive as bytes, including stored graph, coordinates, properties and retained "
    "derived state.");
constexpr auto kFromBinary = def_static<from_binary>(
    "from_binary",
    "Read a native Brevantis archive into a new Molecule, dispatching supported archive versions automatically.",
    kData);
constexpr auto kReduce = def<reduce>("__reduce__", "");
constexpr auto kReduceEx = def<reduce_ex>("__reduce_ex__", "", ParamInfo{"protocol", "The pickle protocol."});
constexpr auto kMoleculeFromBinary = def_function<molecule_from_binary>(
    "_molecule_from_binary", "Private pickle reconstruction hook; no chemistry or alternative decoder.", kData);
constexpr MethodEntry kArchiveFunctions[] = {method<kMoleculeFromBinary>()};

}  // namespace

// The binary form is the one capability that only the native platform has.
constexpr MethodEntry serialization(MethodEntry m) {
  m.feature = "cap-serialization";
  return m;
}

const MethodEntry kMoleculeArchiveMethods[] = {serialization(method<kToBinary>()),
                                               serialization(method<kFromBinary>()), method<kReduce>(),
                                               method<kReduceEx>()};
const size_t kMoleculeArchiveMethodCount = std::size(kMoleculeArchiveMethods);

}  // namespace archive

int register_pickle(PyObject* module) {
  if (add_exception(module, Exc::PickleError) < 0) return -1;
  return add_functions(module, archive::kArchiveFunctions);
}

}  // namespace brevantis::py
