// mmCIF output from Python: the option class BioMmcifWriteParams and the
// BioStructure methods that return mmCIF text or write an mmCIF file.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bio/mmcif_write/mmcif_write.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/bio/read_args.hpp"
#include "python/bio/structure_methods.hpp"
#include "python/errors/errors.hpp"

namespace brevantis::py {

namespace bio_binding {

// The outcome of a file write: None, or the exception of its failure (a
// failed write has the OSError of the system call as its cause).
struct MmcifWriteOutcome {
  // Holds either nothing, meaning the file was written, or the error that to_py() turns into a
  // Python exception.
  std::expected<void, ::brevantis::bio::mmcif_write::BioMmcifWriteError> result;
};
PyObject* to_py(MmcifWriteOutcome outcome);
// The shared conversions stay visible beside this one to every source of
// the namespace, whichever is compiled with it.
using ::brevantis::py::to_py;

}  // namespace bio_binding

template <>
struct ResultType<bio_binding::MmcifWriteOutcome> {
  static constexpr const char* text = "None";
};

namespace bio_binding {
namespace {

using ::brevantis::bio::BioStructure;
using Params = ::brevantis::bio::mmcif_write::BioMmcifWriteParams;
using WriteError = ::brevantis::bio::mmcif_write::BioMmcifWriteError;
namespace mw = ::brevantis::bio::mmcif_write;

// How an option is converted and stored: the collective switch, a group
// flag (None: true), `auth_all` (None: false), a plain flag or a width.
enum class FieldKind : uint8_t { AllGroups, Group, AuthAll, Flag, Width };

// One row describes an option completely, and the constructor, the properties, the type texts and
// the signature are all derived from it. Group, AuthAll and Flag rows set the flag pointer and
// Width rows set the width pointer. The AllGroups row leaves both null, so code must look at kind
// before it follows either pointer.
struct ParamField {
  const char* name;
  const char* default_text;
  const char* doc;
  FieldKind kind;
  bool Params::* flag = nullptr;
  uint16_t Params::* width = nullptr;
};

// Type text of the options that accept None, which are the group flags and auth_all.
constexpr const char* kOptionalBool = "typing.Optional[builtins.bool]";

// Takes the Python name from the member itself, so the two cannot differ: BV_GROUP(atoms, ...)
// yields the name "atoms", the default "None" and the pointer &Params::atoms.
#define BV_GROUP(member, doc) \
  ParamField { #member, "None", doc, FieldKind::Group, &Params::member }
// The order matters twice. It is the positional order of the constructor's arguments, and
// all_groups has to stay in row 0, because construct() reads values[0] as the collective switch
// and must store it before the single group flags.
constexpr ParamField kFields[] = {
    {"all_groups", "True",
     "Read/write the collective group switch without changing formatting.\nA mixed selection reads false; "
     "assignment sets all 32 group flags.",
     FieldKind::AllGroups},
    BV_GROUP(atoms, "Whether the atom_site coordinate rows are included in mmCIF output."),
    BV_GROUP(block_name, "Name used for the mmCIF data block."),
    BV_GROUP(entry, "Whether mmCIF entry identification is written."),
    BV_GROUP(database_status, "Whether mmCIF database-status metadata is written."),
    BV_GROUP(author, "Whether mmCIF audit-author metadata is written."),
    BV_GROUP(cell, "Whether the crystallographic cell category is included in mmCIF output."),
    BV_GROUP(symmetry, "Whether mmCIF crystallographic symmetry information is written."),
    BV_GROUP(entity, "Whether mmCIF entity definitions are written."),
    BV_GROUP(entity_poly, "Whether mmCIF polymer entity descriptions are written."),
    BV_GROUP(struct_ref, "Whether mmCIF external sequence/database references are written."),
    BV_GROUP(chem_comp, "Whether mmCIF chemical component descriptions are written."),
    BV_GROUP(exptl, "Whether mmCIF experimental-method metadata is written."),
    BV_GROUP(diffrn, "Whether mmCIF diffraction experiment metadata is written."),
    BV_GROUP(reflns, "Whether mmCIF reflection statistics are written."),
    BV_GROUP(refine, "Whether mmCIF refinement statistics are written."),
    BV_GROUP(title_keywords, "Whether mmCIF structure title and keywords are written."),
    BV_GROUP(ncs, "Whether mmCIF noncrystallographic symmetry operators are written."),
    BV_GROUP(struct_asym, "Whether mmCIF asymmetric-unit chain/entity associations are written."),
    BV_GROUP(origx, "Whether original-coordinate transformation metadata is written."),
    BV_GROUP(struct_conf, "Whether mmCIF secondary-structure helix annotations are written."),
    BV_GROUP(struct_sheet, "Whether mmCIF secondary-structure sheet annotations are written."),
    BV_GROUP(struct_biol, "Whether mmCIF biological-structure descriptions are written."),
    BV_GROUP(assembly, "Whether mmCIF biological assembly definitions are written."),
    BV_GROUP(conn, "Whether mmCIF inter-atom connection annotations are written."),
    BV_GROUP(cis, "Whether mmCIF cis-peptide annotations are written."),
    BV_GROUP(modres, "Whether mmCIF modified-residue annotations are written."),
    BV_GROUP(scale, "Whether mmCIF fractional-coordinate transformations are written."),
    BV_GROUP(atom_type, "Whether the atom_type category is included in mmCIF output."),
    BV_GROUP(entity_poly_seq, "Whether mmCIF complete polymer entity sequences are written."),
    BV_GROUP(tls, "Whether mmCIF translation/libration/screw refinement metadata is written."),
    BV_GROUP(software, "Whether structural software metadata is written."),
    BV_GROUP(group_pdb, "Whether atom-site mmCIF output includes the PDB ATOM/HETATM group field."),
    {"auth_all", "None", "Whether all author identifiers are included in mmCIF output.", FieldKind::AuthAll,
     &Params::auth_all},
    {"prefer_pairs", "False", "Whether single-row mmCIF categories use key/value pairs instead of loops.",
     FieldKind::Flag, &Params::prefer_pairs},
    {"compact", "False", "Whether compact mmCIF formatting is enabled.", FieldKind::Flag, &Params::compact},
    {"misuse_hash", "False", "Whether compact hash-line formatting is used for mmCIF output.",
     FieldKind::Flag, &Params::misuse_hash},
    {"align_pairs", "0", "Whether mmCIF key/value pairs are column-aligned.", FieldKind::Width, nullptr,
     &Params::align_pairs},
    {"align_loops", "0", "Whether mmCIF loop columns are aligned.", FieldKind::Width, nullptr,
     &Params::align_loops},
};
#undef BV_GROUP
constexpr size_t kFieldCount = std::size(kFields);
// One collective switch, 32 group flags, auth_all, three plain flags and two widths make 39. A row
// added or dropped by accident stops the build here.
static_assert(kFieldCount == 39);

// Text for the type an option accepts. Plain flags and all_groups leave the switch and share the
// bool text after it.
constexpr const char* type_text(const ParamField& f) {
  switch (f.kind) {
    case FieldKind::Group:
    case FieldKind::AuthAll:
      return kOptionalBool;
    case FieldKind::Width:
      return Arg<uint16_t>::type_text;
    case FieldKind::AllGroups:
    case FieldKind::Flag:
      break;
  }
  return Arg<bool>::type_text;
}

// A converted value of one option: a boolean, a width, or none (a group
// flag or `auth_all` given None).
struct Converted {
  std::optional<bool> flag;
  uint16_t width = 0;
};

// Checks one value and converts it without touching any options object, so construct() and
// set_field() can both refuse bad input before they store. On false the callers add a note to the
// exception and pass the failure on.
bool convert(const ParamField& f, PyObject* value, Converted& out) {
  if (f.kind == FieldKind::Width) return Arg<uint16_t>::convert(value, out.width);
  // None counts as a valid value for these two kinds and leaves the flag unset; store() decides
  // later what that means. For the other kinds None goes on to the ordinary conversion.
  if (value == Py_None && (f.kind == FieldKind::Group || f.kind == FieldKind::AuthAll)) return true;
  bool v = false;
  if (!Arg<bool>::convert(value, v)) return false;
  out.flag = v;
  return true;
}

// Stores a converted value; an unset group flag takes `none_group`.
void store(const ParamField& f, const Converted& c, Params& p, bool none_group) {
  switch (f.kind) {
    case FieldKind::AllGroups:
      // Overwrites all the group flags at once, so any individual choice has to be stored after
      // this.
      mw::set_all_groups(p, *c.flag);
      break;
    case FieldKind::Group:
      // With all_groups=False and atoms=True, atoms keeps its own true, while a group left at None
      // takes none_group, here false.
      p.*f.flag = c.flag.value_or(none_group);
      break;
    case FieldKind::AuthAll:
      p.*f.flag = c.flag.value_or(false);
      break;
    case FieldKind::Flag:
      p.*f.flag = *c.flag;
      break;
    case FieldKind::Width:
      p.*f.width = c.width;
      break;
  }
}

// Python value of one option. all_groups has no member to read and is computed from the group
// flags, so it can change when a single group is assigned. It and the widths return inside the
// switch, because their flag pointer is null.
PyObject* read(const ParamField& f, const Params& p) {
  switch (f.kind) {
    case FieldKind::AllGroups:
      return py::to_py(mw::all_groups(p));
    case FieldKind::Width:
      return py::to_py(p.*f.width);
    case FieldKind::Group:
    case FieldKind::AuthAll:
    case FieldKind::Flag:
      break;
  }
  return py::to_py(p.*f.flag);
}

using Obj = Class<Params>::object;

// Built at compile time from kFields with the same indices, so the argument found for
// kCtorParams[i] belongs to kFields[i].
constexpr std::array<ParamInfo, kFieldCount> ctor_params() {
  std::array<ParamInfo, kFieldCount> out{};
  for (size_t i = 0; i < kFieldCount; ++i)
    out[i] = ParamInfo{kFields[i].name, kFields[i].doc, kFields[i].default_text};
  return out;
}
constexpr std::array<ParamInfo, kFieldCount> kCtorParams = ctor_params();

// BioMmcifWriteParams(all_groups=True, atoms=None, ...): every option by
// position or keyword; the group flags left at None follow `all_groups`.
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  // Python calls this through a C function pointer, so no exception may leave it. Running out of
  // memory becomes a MemoryError; any other C++ exception would end the process, since the
  // function is noexcept.
  try {
    FlatArgs flat;
    if (!flatten_args(args, kwargs, flat)) return nullptr;
    // One slot per option; a slot that is still null after matching means the argument was not
    // supplied.
    std::array<PyObject*, kFieldCount> given{};
    if (!match_args("BioMmcifWriteParams.__new__", kCtorParams, flat.stack.data(), flat.nargs,
                    flat.kwnames.get(), given.data())) {
      return nullptr;
    }
    std::array<Converted, kFieldCount> values{};
    // The default of all_groups has to be in place before the loop, since an omitted argument is
    // skipped and the value is dereferenced below.
    values[0].flag = true;
    for (size_t i = 0; i < kFieldCount; ++i) {
      if (given[i] == nullptr) continue;
      if (!convert(kFields[i], given[i], values[i])) {
        // Adds the option's name to the pending exception, so the user sees which of the 39
        // arguments was refused.
        add_processing_note(kFields[i].name);
        return nullptr;
      }
    }
    Params payload{};
    // Row 0 sets every group first, then each group row stores its own choice.
    // BioMmcifWriteParams(False, atoms=True) therefore clears all groups and turns only atoms back
    // on. An omitted group and one passed as None end up the same.
    for (size_t i = 0; i < kFieldCount; ++i) store(kFields[i], values[i], payload, *values[0].flag);
    // Allocated only after all arguments are converted and stored in payload, so a refused
    // argument leaves no half-built object to release.
    PyObject* o = type->tp_alloc(type, 0);
    if (o == nullptr) return nullptr;
    auto* obj = reinterpret_cast<Obj*>(o);
    // tp_alloc provides raw memory and runs no C++ constructors, so the borrow flag and the value
    // are constructed in place and the two pointers are cleared by hand.
    new (&obj->borrow) BorrowFlag(0);
    obj->dict = nullptr;
    obj->weaklist = nullptr;
    new (&obj->value) Params(payload);
    return o;
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

// Shared by all the properties; the closure is the kFields row that tells which option to read.
// The guard stays in scope while the value is read, so the read happens under the shared borrow.
PyObject* get_field(PyObject* self, void* closure) noexcept {
  const auto* f = static_cast<const ParamField*>(closure);
  auto* obj = reinterpret_cast<Obj*>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  return read(*f, obj->value);
}

// Converts first, then writes the one field in place under the exclusive
// borrow: a refused value changes nothing.
int set_field(PyObject* self, PyObject* value, void* closure) noexcept {
  const auto* f = static_cast<const ParamField*>(closure);
  // Python calls the setter with a null value for "del params.atoms", so this test has to come
  // before any conversion.
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "property has no deleter");
    return -1;
  }
  Converted c;
  if (!convert(*f, value, c)) {
    add_processing_note("value");
    return -1;
  }
  auto* obj = reinterpret_cast<Obj*>(self);
  BorrowGuard guard;
  if (!guard.acquire_exclusive(obj->borrow)) return -1;
  // Passing true makes an assigned None turn the group on, whatever all_groups was. After
  // BioMmcifWriteParams(False), the statement params.atoms = None gives atoms = true, although
  // None in the constructor call would have given false.
  store(*f, c, obj->value, true);
  return 0;
}

constexpr std::array<GetSetEntry, kFieldCount> getset() {
  std::array<GetSetEntry, kFieldCount> out{};
  for (size_t i = 0; i < kFieldCount; ++i) {
    // The closure is the address of the row in kFields, which has static storage and so outlives
    // the class. The const_cast is needed only because a closure is a void*; get_field() and
    // set_field() cast it back to const and never write through it.
    out[i] = GetSetEntry{kFields[i].name,
                         &get_field,
                         &set_field,
                         kFields[i].doc,
                         type_text(kFields[i]),
                         const_cast<void*>(static_cast<const void*>(&kFields[i]))};
  }
  return out;
}
constexpr std::array<GetSetEntry, kFieldCount> kGetSet = getset();

constexpr std::array<FieldInfo, kFieldCount> field_infos() {
  std::array<FieldInfo, kFieldCount> out{};
  for (size_t i = 0; i < kFieldCount; ++i) {
    out[i] = FieldInfo{kFields[i].name, type_text(kFields[i]), kFields[i].default_text, kFields[i].doc};
  }
  return out;
}
constexpr std::array<FieldInfo, kFieldCount> kFieldInfos = field_infos();

// The text is built on the first call and kept in a static string, so the returned pointer stays
// valid for the life of the program. Being a local static, it is also ready when the class spec
// below asks for it during static initialization.
const char* signature() {
  static const std::string text = [] {
    std::array<const char*, kFieldCount> names{}, defaults{};
    for (size_t i = 0; i < kFieldCount; ++i) {
      names[i] = kFields[i].name;
      defaults[i] = kFields[i].default_text;
    }
    return option_signature("BioMmcifWriteParams", names, defaults, kFieldCount);
  }();
  return text.c_str();
}

// `_configuration_replace` only swaps whole records; its field table is unused.
constexpr OptionField<Params> kNoFields[] = {field<&Params::compact>("compact", "False", "")};
using Replace = ConfigurationReplace<Params, kNoFields>;


auto to_mmcif_with_params(const BioStructure& self, const Params& params) {
  return mw::write_mmcif_text(self, params);
}
// Uses the C++ defaults of Params, not the defaults in kFields. construct() stores the group flags
// over its payload, so a group default changed in the C++ struct would show up here but not in a
// BioMmcifWriteParams() made from Python.
auto to_mmcif(const BioStructure& self) { return to_mmcif_with_params(self, Params{}); }

// The path is taken as every structure file path is (str, bytes or a path
// object, in the file system's encoding, "~" expanded), so a name that is
// not text reaches the file as its bytes.
PyObject* write_mmcif_with_params(const BioStructure& self, StructurePath path, const Params& params) {
  // Wrapping the result in MmcifWriteOutcome selects the to_py() overload that returns None or
  // raises.
  return to_py(MmcifWriteOutcome{mw::write_mmcif_file(self, path.text, params)});
}
PyObject* write_mmcif(const BioStructure& self, StructurePath path) {
  return write_mmcif_with_params(self, std::move(path), Params{});
}

#define BV_DOC_TO_MMCIF \
  "Return mmCIF text using the selected category/formatting options; does not write a file."
#define BV_DOC_WRITE_MMCIF                                                                         \
  "Write MMCIF output to the supplied filesystem path/directory using the selected options. This " \
  "writes files rather than returning serialized text."
constexpr ParamInfo kPath{"path", "The file's path; a leading ~ is the home directory."};
constexpr ParamInfo kMmcifWriteParams{"params", "The mmCIF writing options."};
constexpr auto kToMmcif = def<to_mmcif>("to_mmcif", BV_DOC_TO_MMCIF);
constexpr auto kToMmcifWithParams =
    def<to_mmcif_with_params>("to_mmcif_with_params", BV_DOC_TO_MMCIF BV_DOC_WITH_PARAMS, kMmcifWriteParams);
// The bound function returns a bare PyObject*, which says nothing about how it can fail, so the
// error type is named explicitly with reports.
constexpr auto kWriteMmcif = def<write_mmcif>("write_mmcif", BV_DOC_WRITE_MMCIF, kPath).reports<WriteError>();
constexpr auto kWriteMmcifWithParams =
    def<write_mmcif_with_params>("write_mmcif_with_params", BV_DOC_WRITE_MMCIF, kPath, kMmcifWriteParams)
        .reports<WriteError>();
#undef BV_DOC_TO_MMCIF
#undef BV_DOC_WRITE_MMCIF

}  // namespace

// Success carries no value and gives None. Otherwise the result of raise_error() is returned
// directly, so the failure reaches Python as an exception.
PyObject* to_py(MmcifWriteOutcome outcome) {
  if (outcome.result) Py_RETURN_NONE;
  return raise_error(outcome.result.error());
}

const MethodEntry kStructureMmcifMethods[] = {method<kToMmcif>(), method<kToMmcifWithParams>(),
                                              method<kWriteMmcif>(), method<kWriteMmcifWithParams>()};
// Counted next to the definition, where the size of the array is known, so the count follows when
// a method is added.
const size_t kStructureMmcifMethodCount = std::size(kStructureMmcifMethods);

}  // namespace bio_binding

ClassSlot Class<::brevantis::bio::mmcif_write::BioMmcifWriteParams>::slot;
// Built in a lambda because role, feature and fields are set after class_spec() has returned,
// while the finished spec is const. The field table comes from the same rows as the properties, so
// both list the options in the same order.
const ClassSpec Class<::brevantis::bio::mmcif_write::BioMmcifWriteParams>::spec = [] {
  ClassSpec spec = class_spec<::brevantis::bio::mmcif_write::BioMmcifWriteParams>(
      BV_DOC_OPTIONS("mmCIF output category and formatting selection"), bio_binding::Replace::kMethods,
      bio_binding::kGetSet, {}, {}, bio_binding::signature(), &bio_binding::construct);
  spec.role = ClassRole::Parameter;
  spec.feature = "cap-bio";
  spec.fields = bio_binding::kFieldInfos;
  return spec;
}();

}  // namespace brevantis::py
