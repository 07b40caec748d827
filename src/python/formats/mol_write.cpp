// MOL blocks and SDF records from Python: the write options, the coordinate
// selection and the Molecule methods that return the text or write a file.

#include <sys/stat.h>

#include <cerrno>
#include <iterator>
#include <optional>
#include <string_view>

#include "diagnostics/io_errors.hpp"
#include "formats/files/files.hpp"
#include "formats/mol_write/mol_block.hpp"
#include "operations/formats/sdf_record.hpp"
#include "operations/sdf_errors.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/coordinate_selection.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/formats/format_classes.hpp"
#include "python/formats/format_enums.hpp"
#include "python/formats/mol_source.hpp"
#include "python/formats/reading_args.hpp"
#include "smiles/read/text_trim.hpp"

namespace brevantis::py {

namespace formats {
// The path of a file a method wrote, handed to Python as a pathlib.Path.
struct WrittenPath {
  // Holds the path as the bytes given to the file calls, with the home directory already expanded.
  // They need not be valid UTF-8, which is why to_py below decodes them as a file-system name.
  std::string text;
};
// Declared ahead of the bindings that return a WrittenPath. Standing in the type's own namespace,
// it can be found by argument-dependent lookup from the binding templates.
PyObject* to_py(const WrittenPath& path);
}  // namespace formats

// Names the Python type of a WrittenPath result. It precedes the first binding that returns one,
// because a specialisation that follows its first implicit use is ill-formed.
template <>
struct ResultType<formats::WrittenPath> {
  static constexpr const char* text = "pathlib.Path";
};

namespace formats {
namespace {

namespace mw = ::brevantis::formats::mol_write;
using mw::MolBlockWriteParams;
using mw::MolCoordinateSelection;
using operations::Molecule;

// Translates the writer's three-way kind into an optional dimension: TwoD and ThreeD give their
// member, and Auto gives None because the dimension is not settled until the writer runs.
std::optional<CoordinateDimension> selection_dimension(const MolCoordinateSelection& self) {
  // The switch has no default label, so a compiler can warn when a new Kind is left out. Such a
  // kind would fall through to the None below.
  switch (self.kind) {
    case MolCoordinateSelection::Kind::TwoD:
      return CoordinateDimension::TwoD;
    case MolCoordinateSelection::Kind::ThreeD:
      return CoordinateDimension::ThreeD;
    case MolCoordinateSelection::Kind::Auto:
      break;
  }
  return std::nullopt;
}

std::optional<uint64_t> selection_conformer_id(const MolCoordinateSelection& self) {
  // Auto is turned into None whatever `id` holds, since no conformer has been chosen yet. For the
  // explicit kinds the stored id is passed on as it is.
  if (self.kind == MolCoordinateSelection::Kind::Auto) return std::nullopt;
  return self.id;
}

constexpr GetSetEntry kSelectionGetSet[] = {
    getter<selection_dimension>(
        "dimension", "Return the selected coordinate dimension, or None for automatic resolution."),
    getter<selection_conformer_id>(
        "conformer_id",
        "Stored 3D conformer identifier used by this operation; not its position in the conformer list."),
};

// Calling the class makes the automatic selection, as `auto` does.
constexpr auto kSelectionNew =
    def_static<selection_auto<MolCoordinateSelection>>("MolCoordinateSelection.__new__", "");

// The writers without a params argument use a default-initialised MolBlockWriteParams, so the
// default texts in this table have to agree with the struct's initialisers. The format row carries
// two texts, its default SdfFormat.V2000 and the "..." given to shown_as. The coordinate selection
// is an option object in its own right, hence nested_field.
constexpr OptionField<MolBlockWriteParams> kWriteFields[] = {
    shown_as(field<&MolBlockWriteParams::format>(
                 "format", "SdfFormat.V2000",
                 "Input/output format selector accepted by the corresponding operation."),
             "..."),
    field<&MolBlockWriteParams::force_2d>("force_2d", "False",
                                          "Whether molecular output requests a 2D representation."),
    field<&MolBlockWriteParams::include_stereo>("include_stereo", "True",
                                                "Whether supported stereochemical annotations are emitted."),
    field<&MolBlockWriteParams::kekulize>(
        "kekulize", "True", "Whether aromatic systems are kekulized as part of output preprocessing."),
    field<&MolBlockWriteParams::precision>("precision", "6",
                                           "Number of decimal places used for coordinate output."),
    nested_field<&MolBlockWriteParams::coordinate_selection>(
        "coordinate_selection",
        "Explicit selection of stored 2D coordinates, a 3D conformer, or automatic resolution."),
    field<&MolBlockWriteParams::include_coordinates>("include_coordinates", "True",
                                                     "Whether coordinate data is included in the output."),
};

using operations::MolecularIoError;

// The text writers report the writer's failure as the file entry points do:
// a MolecularIoError of kind MolWrite whose cause is the writer's error.
std::expected<std::string, MolecularIoError> as_io(std::expected<std::string, mw::MolWriteError> text) {
  // Calling error() on the moved expected yields an rvalue, so the writer's error is moved into
  // its wrapper and not copied.
  if (!text) return std::unexpected(MolecularIoError::MolWrite{std::move(text).error()});
  // The result has another error type, so a new expected is built; moving the string into it
  // avoids copying the whole text.
  return std::move(*text);
}

// mol_source gathers pointers into the molecule's own blocks and caches, not copies. They stay
// valid because `self` outlives the call and the writer returns finished text.
auto to_mol_with_params(const Molecule& self, const MolBlockWriteParams& params) {
  return as_io(mw::write_mol_block(mol_source(self), params));
}
// The plain forms in this file call their counterpart with `{}`, so a change to the rendering is
// made in one place. With a deduced return type, the counterpart must be defined before the plain
// form.
auto to_mol(const Molecule& self) { return to_mol_with_params(self, {}); }
auto to_sdf_with_params(const Molecule& self, const MolBlockWriteParams& params) {
  return as_io(mw::write_sdf_record(mol_source(self), params));
}
auto to_sdf(const Molecule& self) { return to_sdf_with_params(self, {}); }
// The 2D form is chosen by calling a different writer function, not by altering the options: the
// caller's params go through unchanged, coordinate_selection included.
auto to_sdf_2d_with_params(const Molecule& self, const MolBlockWriteParams& params) {
  return as_io(mw::write_sdf_2d_record(mol_source(self), params));
}
auto to_sdf_2d(const Molecule& self) { return to_sdf_2d_with_params(self, {}); }
// As with the 2D form, the choice lies in the function called, and a failure comes back from the
// writer as a MolWrite error.
auto to_sdf_3d_with_params(const Molecule& self, const MolBlockWriteParams& params) {
  return as_io(mw::write_sdf_3d_record(mol_source(self), params));
}
auto to_sdf_3d(const Molecule& self) { return to_sdf_3d_with_params(self, {}); }

// The rendered text replaces the file whole: a failed rendering or write
// leaves any file already at `path` as it was and creates none.
std::expected<void, MolecularIoError> write_rendered(
    const std::string& path, std::expected<std::string, ::brevantis::formats::mol_write::MolWriteError> text) {
  // The text arrives fully rendered, so a rendering failure returns here before the file is
  // touched.
  if (!text) return std::unexpected(MolecularIoError::MolWrite{std::move(text).error()});
  auto written = ::brevantis::formats::files::write_text_file(path, *text);
  // File failures arrive in the file layer's own error type and are converted, so that callers see
  // one error type for rendering and writing alike.
  if (!written) return std::unexpected(operations::io_error_from_file_error(std::move(written).error()));
  return {};
}

// Gives an owned string with a leading ~ resolved. The callers keep it in a local, as its text is
// needed again after the molecule has been rendered.
std::expected<std::string, MolecularIoError> expanded_path(std::string_view path) {
  auto expanded = ::brevantis::formats::files::expand_home_path(path);
  if (!expanded) return std::unexpected(operations::io_error_from_file_error(std::move(expanded).error()));
  return std::move(*expanded);
}

std::expected<void, MolecularIoError> write_mol_with_params(const Molecule& self, std::string_view path,
                                                            const MolBlockWriteParams& params) {
  // The path is expanded before the molecule is rendered, so when both would fail the path error
  // is the one reported, and no rendering work is spent on it.
  auto expanded = expanded_path(path);
  if (!expanded) return std::unexpected(std::move(expanded).error());
  return write_rendered(*expanded, mw::write_mol_block(mol_source(self), params));
}
auto write_mol(const Molecule& self, std::string_view path) { return write_mol_with_params(self, path, {}); }

std::expected<void, MolecularIoError> write_sdf_with_params(const Molecule& self, std::string_view path,
                                                            const MolBlockWriteParams& params) {
  // Keeps the order of write_mol_with_params: expand, render, write. The calls differ in the
  // writer function alone.
  auto expanded = expanded_path(path);
  if (!expanded) return std::unexpected(std::move(expanded).error());
  return write_rendered(*expanded, mw::write_sdf_record(mol_source(self), params));
}
auto write_sdf(const Molecule& self, std::string_view path) { return write_sdf_with_params(self, path, {}); }

// The directory must already exist; the file inside it is `file_name` as
// passed, white space around it included, or "molecule.sdf".
std::expected<WrittenPath, MolecularIoError> write_sdf_files_with_params(const Molecule& self,
                                                                         std::string_view directory,
                                                                         std::optional<std::string_view> file_name,
                                                                         const MolBlockWriteParams& params) {
  // The checks run from the outside in: the directory, then the file name, then the rendering, and
  // last the write. A call with both a missing directory and an empty name therefore reports the
  // directory.
  auto expanded = expanded_path(directory);
  if (!expanded) return std::unexpected(std::move(expanded).error());
  struct stat info {};
  // Looking at the directory first lets the error name it, and not the file that would have been
  // made inside it. The errno value is set by hand, as is the message.
  if (::stat(expanded->c_str(), &info) != 0) {
    return std::unexpected(MolecularIoError::Io{
        ::brevantis::diagnostics::FilePath(::brevantis::formats::files::shown_path(*expanded)),
        diagnostics::IoError("directory does not exist", ENOENT)});
  }
  // stat follows symbolic links, so a link that leads to a directory passes this test, while a
  // regular file is turned away with ENOTDIR.
  if (!S_ISDIR(info.st_mode))
    return std::unexpected(MolecularIoError::Io{
        ::brevantis::diagnostics::FilePath(::brevantis::formats::files::shown_path(*expanded)),
        diagnostics::IoError("path is not a directory", ENOTDIR)});
  // The default replaces None alone. An empty string given by the caller stays empty and is
  // refused by the next test, so "" does not mean "molecule.sdf".
  const std::string_view name = file_name.value_or("molecule.sdf");
  // The trimmed text serves for this test and is then dropped: "   " is refused, while " a.sdf"
  // goes on with its leading space.
  if (smiles::trim_unicode_whitespace(name).empty()) {
    return std::unexpected(MolecularIoError::Parameter{"file_name", "file_name cannot be empty"});
  }
  // The file stays inside the directory: a name that walks out of it, or
  // into another one, is no name of a file there.
  if (name.find('/') != std::string_view::npos || name == "." || name == "..") {
    // Here "a/b.sdf" and ".." are refused, but "..sdf" and "a..b.sdf" pass, because dots matter
    // only when they make up the whole name.
    return std::unexpected(
        MolecularIoError::Parameter{"file_name", "file_name must not include path separators or '..'"});
  }
  std::string joined = *expanded;
  // Adds a separator only where one is lacking: "out" and "a.sdf" give "out/a.sdf", and "out/"
  // gives the same. Testing for empty first keeps back() from being called on an empty string,
  // which is undefined.
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  // The joined path was built from the expanded directory, so it goes straight to write_rendered
  // without a second expansion. That matters for a file name that itself begins with ~, which
  // stays literal.
  auto written = write_rendered(joined, mw::write_sdf_record(mol_source(self), params));
  if (!written) return std::unexpected(std::move(written).error());
  // The path is moved out only now, after its last use. Python receives it with ~ resolved, so it
  // may differ from the directory text that was passed in.
  return WrittenPath{std::move(joined)};
}
// A missing file_name travels on as nullopt; the default name is filled in by the function above,
// not here.
auto write_sdf_files(const Molecule& self, std::string_view directory, std::optional<std::string_view> file_name) {
  return write_sdf_files_with_params(self, directory, file_name, {});
}

constexpr ParamInfo kMolWriteParams{"params", "The writer options."};
// These doc texts are macros and not constants, so that the preprocessor leaves plain literals
// that join with BV_MOL_DOC_PARAMS. They are undefined after the last binding to keep the names
// out of later code.
#define BV_MOL_DOC_TO_MOL                                                                                  \
  "Return a MOL text block using the selected writer options; does not write a file or install generated " \
  "drawing coordinates on this object."
#define BV_MOL_DOC_TO_SDF \
  "Return an SDF text record using the selected writer options; does not write a file."
#define BV_MOL_DOC_TO_SDF_2D                                                                             \
  "Return SDF text with 2D coordinates. When needed and enabled, generate temporary 2D coordinates for " \
  "export "                                                                                              \
  "without installing them on the source molecule."
#define BV_MOL_DOC_TO_SDF_3D \
  "Return SDF text for the selected stored 3D conformer; does not fall back to 2D coordinates."
#define BV_MOL_DOC_PARAMS " Uses the supplied configuration object."

// From here on, each binding takes its function as a template argument, and its ParamInfo values
// follow the order of the function's parameters after `self`.
constexpr auto kToMol = def<to_mol>("to_mol", BV_MOL_DOC_TO_MOL);
constexpr auto kToMolWithParams =
    def<to_mol_with_params>("to_mol_with_params", BV_MOL_DOC_TO_MOL BV_MOL_DOC_PARAMS, kMolWriteParams);
constexpr auto kToSdf = def<to_sdf>("to_sdf", BV_MOL_DOC_TO_SDF);
constexpr auto kToSdfWithParams =
    def<to_sdf_with_params>("to_sdf_with_params", BV_MOL_DOC_TO_SDF BV_MOL_DOC_PARAMS, kMolWriteParams);
constexpr auto kToSdf2d = def<to_sdf_2d>("to_sdf_2d", BV_MOL_DOC_TO_SDF_2D);
constexpr auto kToSdf2dWithParams = def<to_sdf_2d_with_params>(
    "to_sdf_2d_with_params", BV_MOL_DOC_TO_SDF_2D BV_MOL_DOC_PARAMS, kMolWriteParams);
constexpr auto kToSdf3d = def<to_sdf_3d>("to_sdf_3d", BV_MOL_DOC_TO_SDF_3D);
constexpr auto kToSdf3dWithParams = def<to_sdf_3d_with_params>(
    "to_sdf_3d_with_params", BV_MOL_DOC_TO_SDF_3D BV_MOL_DOC_PARAMS, kMolWriteParams);

// WHAT has to be a string literal, since it is joined to its neighbours at compile time; "SDF",
// for instance, gives a text that begins "Write SDF output to".
#define BV_MOL_DOC_WRITE(WHAT)                                                                      \
  "Write " WHAT " output to the supplied filesystem path/directory using the selected options. This " \
  "writes files rather than returning serialized text."

constexpr ParamInfo kDirectory{"directory", "The existing directory to write into; a leading ~ is the home directory."};
constexpr ParamInfo kFileName{"file_name", "The file's name inside the directory; None is \"molecule.sdf\".", "None"};
// Lacks the "None" default of kFileName because a required `params` follows it in
// write_sdf_files_with_params, and a Python signature cannot put a required positional parameter
// after one with a default. None may still be passed explicitly.
constexpr ParamInfo kFileNameRequired{"file_name", "The file's name inside the directory; None is \"molecule.sdf\"."};

constexpr auto kWriteMol = def<write_mol>("write_mol", BV_MOL_DOC_WRITE("MOL"), kPathArg);
constexpr auto kWriteMolWithParams = def<write_mol_with_params>(
    "write_mol_with_params", BV_MOL_DOC_WRITE("MOL"), kPathArg, kMolWriteParams);
constexpr auto kWriteSdf = def<write_sdf>("write_sdf", BV_MOL_DOC_WRITE("SDF"), kPathArg);
constexpr auto kWriteSdfWithParams = def<write_sdf_with_params>(
    "write_sdf_with_params", BV_MOL_DOC_WRITE("SDF"), kPathArg, kMolWriteParams);
constexpr auto kWriteSdfFiles =
    def<write_sdf_files>("write_sdf_files", BV_MOL_DOC_WRITE("SDF FILES"), kDirectory, kFileName);
constexpr auto kWriteSdfFilesWithParams = def<write_sdf_files_with_params>(
    "write_sdf_files_with_params", BV_MOL_DOC_WRITE("SDF FILES"), kDirectory,
    kFileNameRequired, kMolWriteParams);

#undef BV_MOL_DOC_WRITE
#undef BV_MOL_DOC_TO_MOL
#undef BV_MOL_DOC_TO_SDF
#undef BV_MOL_DOC_TO_SDF_2D
#undef BV_MOL_DOC_TO_SDF_3D
#undef BV_MOL_DOC_PARAMS

}  // namespace

// A binding defined above reaches Python only through its row here. The table stands outside the
// unnamed namespace, while the bindings it names stay inside it.
const MethodEntry kMoleculeMolWriteMethods[] = {
    method<kToMol>(),   method<kToMolWithParams>(),   method<kToSdf>(),   method<kToSdfWithParams>(),
    method<kToSdf2d>(), method<kToSdf2dWithParams>(), method<kToSdf3d>(), method<kToSdf3dWithParams>(),
    method<kWriteMol>(), method<kWriteMolWithParams>(), method<kWriteSdf>(), method<kWriteSdfWithParams>(),
    method<kWriteSdfFiles>(), method<kWriteSdfFilesWithParams>(),
};

PyObject* to_py(const WrittenPath& path) {
  // Decodes with Python's file-system encoding and error handler. On POSIX the usual handler keeps
  // undecodable bytes as surrogates, so that Python can turn the text back into the same file
  // name. The length is passed, so no terminator is relied on.
  Ref text(PyUnicode_DecodeFSDefaultAndSize(path.text.data(), static_cast<Py_ssize_t>(path.text.size())));
  if (!text) return nullptr;
  // After the first import this is a lookup in Python's module table, so asking for it on each
  // call costs little.
  Ref pathlib(PyImport_ImportModule("pathlib"));
  if (!pathlib) return nullptr;
  // Returns a new reference, or null with the Python error set. The call holds what it needs of
  // `text`, so both Refs may let go on return.
  return PyObject_CallMethod(pathlib.get(), "Path", "O", text.get());
}
const size_t kMoleculeMolWriteMethodCount = std::size(kMoleculeMolWriteMethods);

}  // namespace formats

int register_molecule_io(PyObject* module) {
  namespace fm = ::brevantis::formats;
  // The conditions run left to right and stop at the first failure, leaving its Python error
  // pending for the -1 returned below.
  if (add_exception(module, Exc::MolecularIoError) < 0 || add_class<fm::xyz::XyzWriteParams>(module) < 0 ||
      add_exception(module, Exc::PdbWriteError) < 0) {
    return -1;
  }
  // The types that an option class stores come before it in this list: Mol2Type ahead of
  // Mol2ReadParams, and SdfFormat and MolCoordinateSelection ahead of MolBlockWriteParams. Keep
  // that order when adding a class.
  return add_classes<fm::pdb::PdbWriteParams, Mol2Type, fm::mol2::Mol2ReadParams, SdfFormat,
                     fm::mol_write::MolCoordinateSelection, fm::mol_write::MolBlockWriteParams>(module);
}

namespace {
// Takes the spec by value, sets its role and feature and hands it back, so that it can wrap a
// class_spec call inside an initialiser. The role is the one SdfFormat has too.
ClassSpec io_selector(ClassSpec spec) {
  spec.role = ClassRole::ParameterSelector;
  spec.feature = "cap-io";
  return spec;
}
}  // namespace

ClassSlot Class<::brevantis::formats::mol_write::MolCoordinateSelection>::slot;
// The methods and slots come from the CoordinateSelectionClass template; this file adds the two
// getters and the constructor, which runs the automatic selection.
const ClassSpec Class<::brevantis::formats::mol_write::MolCoordinateSelection>::spec =
    io_selector(class_spec<::brevantis::formats::mol_write::MolCoordinateSelection>(
        "Canonical unique-or-explicit geometry selection for MOL and SDF export.",
        CoordinateSelectionClass<::brevantis::formats::mol_write::MolCoordinateSelection>::kMethods,
        formats::kSelectionGetSet, {},
        CoordinateSelectionClass<::brevantis::formats::mol_write::MolCoordinateSelection>::kSlots,
        "MolCoordinateSelection()", constructor<formats::kSelectionNew>));

ClassSlot Class<::brevantis::formats::mol_write::MolBlockWriteParams>::slot;
// The table kWriteFields supplies the fields, so a new writer option becomes visible in Python by
// adding a row there and not by changing this definition.
const ClassSpec Class<::brevantis::formats::mol_write::MolBlockWriteParams>::spec = option_class<
    ::brevantis::formats::mol_write::MolBlockWriteParams, formats::kWriteFields>(
    "Writable configuration for MOL/SDF text output and coordinate selection.\n\nSet fields in the "
    "constructor "
    "or assign them afterward. Omitted values use the\ndocumented constructor defaults; invalid assignments "
    "leave the previous value unchanged.",
    "cap-io");

}  // namespace brevantis::py
