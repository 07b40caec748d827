// The Molecule methods that read MOL blocks and SDF records from text and
// files, and the reading options they take.

#include <iterator>
#include <string_view>

#include "formats/mol_read/read_params.hpp"
#include "operations/formats/sdf_record.hpp"
#include "operations/molecule.hpp"
#include "operations/sdf_errors.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/formats/format_enums.hpp"
#include "python/formats/mol_source.hpp"
#include "python/formats/reading_args.hpp"
#include "python/smarts/query_graph_class.hpp"
#include "python/values/group_classes.hpp"
#include "python/values/value_classes.hpp"

namespace brevantis::py {

// These class declarations come before the bindings that take or return the types, because a
// specialisation has to be seen before its first use.
BV_PY_CLASS(::brevantis::formats::mol_read::SdfReadParams, "SdfReadParams", WithDict);
BV_PY_CLASS(operations::SdfRecord, "SdfRecord", Plain);

namespace formats {
// A record's graph handed out on its own: a molecule or a query graph.
struct SdfGraph {
  // Exactly one of the two members is set in a value made by record_graph, and graph_kind relies
  // on this: it looks at query_graph alone and calls everything else a molecule.
  std::optional<operations::Molecule> molecule;
  std::optional<model::query::QueryGraph> query_graph;
};
}  // namespace formats
// Set between two openings of the formats namespace: SdfGraph must be declared first, and the
// class template is specialised from the enclosing namespace.
BV_PY_CLASS(formats::SdfGraph, "SdfGraph", Plain);

namespace formats {
namespace {

using operations::Molecule;
using ReadParams = brevantis::formats::mol_read::SdfReadParams;

// The functions without a params argument use a default-initialised SdfReadParams, so the default
// texts here must follow its initialisers. The "..." of coordinate_mode shows no value, so that
// default is to be looked up in the struct.
constexpr OptionField<ReadParams> kReadFields[] = {
    field<&ReadParams::sanitize>("sanitize", "True",
                                 "Return a new result that will perform the selected chemical sanitization "
                                 "stages. The source molecule is unchanged."),
    field<&ReadParams::remove_hs>("remove_hs", "True",
                                  "Whether removable explicit hydrogens are removed during input conversion."),
    field<&ReadParams::strict_parsing>("strict_parsing", "True",
                                       "Whether malformed or inconsistent format fields are rejected."),
    field<&ReadParams::expand_attachment_points>(
        "expand_attachment_points", "False",
        "Whether MOL/SDF attachment-point annotations are expanded during parsing."),
    field<&ReadParams::process_property_lists>(
        "process_property_lists", "True",
        "Whether SDF atom/bond property lists are interpreted; strict count mismatches raise an error."),
    field<&ReadParams::coordinate_mode>(
        "coordinate_mode", "...",
        "Coordinate retention policy: \"preserve\", \"require_2d\", or \"require_3d\"; accepts "
        "SdfCoordinateMode too."),
};

// Parsing from text fails with an SdfError, whereas the functions below that take a path fail with
// a MolecularIoError, which also has to cover the file itself. The bindings rely on these return
// types to tell the two apart.
std::expected<Molecule, operations::SdfError> from_mol_with_params(std::string_view text,
                                                                    const ReadParams& params) {
  return Molecule::from_mol_with_params(text, params);
}
// Passes default options to the params form, as the other short forms here do, so that the two
// cannot drift apart.
std::expected<Molecule, operations::SdfError> from_mol(std::string_view text) {
  return from_mol_with_params(text, {});
}

std::expected<Molecule, operations::SdfError> from_sdf_with_params(std::string_view text,
                                                                    const ReadParams& params) {
  return Molecule::from_sdf_with_params(text, params);
}
std::expected<Molecule, operations::SdfError> from_sdf(std::string_view text) {
  return from_sdf_with_params(text, {});
}

// The path is handed on as given; opening, reading and parsing all happen inside Molecule, and
// their failures share one error type.
std::expected<Molecule, operations::MolecularIoError> read_mol_with_params(std::string_view path,
                                                                            const ReadParams& params) {
  return Molecule::read_mol_with_params(path, params);
}
std::expected<Molecule, operations::MolecularIoError> read_mol(std::string_view path) {
  return read_mol_with_params(path, {});
}

std::expected<Molecule, operations::MolecularIoError> read_sdf_with_params(std::string_view path,
                                                                            const ReadParams& params) {
  return Molecule::read_sdf_with_params(path, params);
}
std::expected<Molecule, operations::MolecularIoError> read_sdf(std::string_view path) {
  return read_sdf_with_params(path, {});
}

// Kept as macros so that each literal can be joined with BV_DOC_PARAMS at compile time. They stay
// defined until after the record methods, which still need BV_DOC_PARAMS.
#define BV_DOC_FROM_MOL "Parse a MOL text block into a Molecule with the selected coordinate policy."
#define BV_DOC_FROM_SDF                                                                                       \
  "Parse an SDF text record into a Molecule with the selected coordinate policy; use SdfRecord when the " \
  "record may contain a query graph."
#define BV_DOC_READ_MOL \
  "Read a MOL file from a filesystem path and return a new Molecule; use from_* for in-memory text."
#define BV_DOC_READ_SDF \
  "Read a SDF file from a filesystem path and return a new Molecule; use from_* for in-memory text."
#define BV_DOC_PARAMS " Uses the supplied configuration object."

constexpr ParamInfo kMolText{"text", "The MOL block."};
constexpr ParamInfo kSdfText{"text", "The SDF record."};

// def_static binds a function that has no `self`: these are called on the Molecule class and
// return a new object.
constexpr auto kFromMol = def_static<from_mol>("from_mol", BV_DOC_FROM_MOL, kMolText);
constexpr auto kFromMolWithParams =
    def_static<from_mol_with_params>("from_mol_with_params", BV_DOC_FROM_MOL BV_DOC_PARAMS, kMolText, kReadParamsArg);
constexpr auto kFromSdf = def_static<from_sdf>("from_sdf", BV_DOC_FROM_SDF, kSdfText);
constexpr auto kFromSdfWithParams =
    def_static<from_sdf_with_params>("from_sdf_with_params", BV_DOC_FROM_SDF BV_DOC_PARAMS, kSdfText, kReadParamsArg);
constexpr auto kReadMol = def_static<read_mol>("read_mol", BV_DOC_READ_MOL, kPathArg);
constexpr auto kReadMolWithParams =
    def_static<read_mol_with_params>("read_mol_with_params", BV_DOC_READ_MOL, kPathArg, kReadParamsArg);
constexpr auto kReadSdf = def_static<read_sdf>("read_sdf", BV_DOC_READ_SDF, kPathArg);
constexpr auto kReadSdfWithParams =
    def_static<read_sdf_with_params>("read_sdf_with_params", BV_DOC_READ_SDF, kPathArg, kReadParamsArg);

using operations::SdfRecord;

// Unlike the Molecule functions above, this returns the whole record, so a query graph, the title
// and the data items come with it.
std::expected<SdfRecord, operations::SdfError> record_from_sdf_with_params(std::string_view input,
                                                                           const ReadParams& params) {
  return SdfRecord::from_sdf_with_params(input, params);
}
std::expected<SdfRecord, operations::SdfError> record_from_sdf(std::string_view input) {
  return record_from_sdf_with_params(input, {});
}
uint64_t record_index(const SdfRecord& self) { return self.index; }
std::expected<Molecule, operations::SdfError> record_molecule(const SdfRecord& self) {
  // The query graph is tested first because a query record still has a `molecule` member, which is
  // an empty placeholder. The error names the kind asked for and then the kind the record holds.
  if (self.query_graph) return std::unexpected(operations::SdfError::WrongGraphKind{"molecule", "query_graph"});
  // Hands out a clone, so the record keeps its own molecule whatever is done with the result.
  return self.molecule.clone();
}
// An empty first line names nothing.
std::optional<std::string> record_title(const SdfRecord& self) {
  // A missing title and an empty one both become None, so Python callers have one case to test.
  if (!self.title || self.title->empty()) return std::nullopt;
  return self.title;
}
// Returning by value gives the caller a separate object; changing it leaves the record as it was.
model::properties::MoleculeProperties record_properties(const SdfRecord& self) { return self.properties; }
std::optional<std::string> record_data_field(const SdfRecord& self, std::string_view name) {
  // An absent item gives None, while an item that is present with an empty value gives an empty
  // string. The text is copied into a string that does not depend on the record.
  auto value = self.data_field(name);
  if (!value) return std::nullopt;
  return std::string(*value);
}
PyObject* record_data_fields(const SdfRecord& self) {
  const auto fields = self.data_fields();
  // The list starts with its full length and empty slots. An early return below drops it half
  // filled, which is allowed, as Python's list clean-up skips slots that were not set.
  Ref list(PyList_New(static_cast<Py_ssize_t>(fields.size())));
  if (!list) return nullptr;
  // Qualified: in a unity group, formats::to_py of a written path may hide
  // the binding's overloads for strings.
  for (size_t i = 0; i < fields.size(); ++i) {
    Ref name(py::to_py(fields[i].first.view()));
    if (!name) return nullptr;
    Ref value(py::to_py(fields[i].second.view()));
    if (!value) return nullptr;
    // PyTuple_Pack takes its own references to both strings, so the two Refs can release theirs at
    // the end of each turn.
    PyObject* pair = PyTuple_Pack(2, name.get(), value.get());
    if (pair == nullptr) return nullptr;
    // This macro takes over the reference to `pair`, so it is kept in a raw pointer; a Ref would
    // release it a second time. Writing by index keeps source order and repeats: items A=1 and A=2
    // become ("A", "1") and ("A", "2").
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair);
  }
  // Gives up ownership to the caller; without release() the Ref would free the list on return.
  return list.release();
}
std::optional<CoordinateDimension> record_source_coordinate_dim(const SdfRecord& self) {
  // None means that the record has no dimension noted, as is the case for one made from a query
  // graph.
  if (!self.source_coordinate_dim) return std::nullopt;
  // Both names refer to the same enumeration, which format_enums.hpp aliases, so each value maps
  // to itself.
  return *self.source_coordinate_dim == model::CoordinateDimension::TwoD ? CoordinateDimension::TwoD
                                                                         : CoordinateDimension::ThreeD;
}

using WriteParams = ::brevantis::formats::mol_write::MolBlockWriteParams;
using ::brevantis::formats::mol_write::MolWriteError;
// A record's writers report the writer's failure as the molecule's do: a
// MolecularIoError of kind MolWrite whose cause is the writer's error.
using WriteResult = std::expected<std::string, operations::MolecularIoError>;
// Wraps the writer's error and otherwise moves the text through, which gives the molecule branch
// the same result type as the query branch of the two writers below.
WriteResult as_io(std::expected<std::string, MolWriteError> text) {
  if (!text) return std::unexpected(operations::MolecularIoError::MolWrite{std::move(text).error()});
  return std::move(*text);
}
// A query record is written from its query rows; its molecule is an empty
// placeholder.
WriteResult record_to_mol_with_params(const SdfRecord& self, const WriteParams& params) {
  // write_query already returns a WriteResult, so it needs no as_io. Its flag is false here and
  // true in the SDF form.
  if (self.query_graph) return self.write_query(params, false);
  return as_io(::brevantis::formats::mol_write::write_mol_block(mol_source(self.molecule), params));
}
auto record_to_mol(const SdfRecord& self) { return record_to_mol_with_params(self, {}); }
WriteResult record_to_sdf_with_params(const SdfRecord& self, const WriteParams& params) {
  // The branch has to come first, as in the MOL form: going on to the molecule would write the
  // empty placeholder in place of the query.
  if (self.query_graph) return self.write_query(params, true);
  return as_io(::brevantis::formats::mol_write::write_sdf_record(mol_source(self.molecule), params));
}
auto record_to_sdf(const SdfRecord& self) { return record_to_sdf_with_params(self, {}); }

std::expected<model::query::QueryGraph, operations::SdfError> record_query_graph(const SdfRecord& self) {
  // Mirrors record_molecule with the two names swapped. For any one record, exactly one of these
  // two functions gets past its kind check.
  if (!self.query_graph) return std::unexpected(operations::SdfError::WrongGraphKind{"query_graph", "molecule"});
  // A copy is returned, so the graph inside the record is not shared with Python.
  return model::query::QueryGraph::clone_graph(*self.query_graph, false);
}

// A query record made from a query graph: its data items are those the
// properties carry; it has no source format behind it.
SdfRecord record_from_query_graph(const model::query::QueryGraph& query,
                                  const model::properties::MoleculeProperties& properties) {
  // Properties without a name leave the title unset. When there is a name, its text is copied,
  // because view() only refers to storage that belongs to the properties.
  std::optional<std::string> title;
  if (properties.name) title = std::string(properties.name->view());
  // The values are matched to SdfRecord's members by position, so reordering those members means
  // reordering this list. The molecule is built on an empty topology; the readers in this file
  // test query_graph before using it, which keeps the placeholder from being taken for real
  // content. The index is 0, and no source dimension is set.
  return SdfRecord{Molecule::from_blocks(model::TopologyBlock::empty(), {}, {}, std::nullopt, std::nullopt),
                   properties.clone(),
                   std::move(title),
                   0,
                   std::nullopt,
                   model::query::QueryGraph::clone_graph(query, false)};
}

SdfGraph record_graph(const SdfRecord& self) {
  // Sets query_graph alone and leaves the molecule unset, so the placeholder inside a query record
  // does not get into the result.
  if (self.query_graph) return {std::nullopt, model::query::QueryGraph::clone_graph(*self.query_graph, false)};
  return {self.molecule.clone(), std::nullopt};
}
std::vector<model::SubstanceGroup> record_substance_groups(const SdfRecord& self) {
  // The groups are copied out of whichever graph the record really holds; asking the placeholder
  // molecule would lose those of the query.
  if (self.query_graph) return self.query_graph->substance_groups;
  return self.molecule.topology().substance_groups();
}
// Both results are string literals, which last for the whole program, so a plain pointer may be
// returned.
const char* graph_kind(const SdfGraph& self) { return self.query_graph ? "query_graph" : "molecule"; }
// The other kind gives None here, whereas record_molecule reports an error. Each access makes a
// fresh clone, so reading the attribute twice yields two separate molecules.
std::optional<Molecule> graph_molecule(const SdfGraph& self) {
  if (!self.molecule) return std::nullopt;
  return self.molecule->clone();
}
std::optional<model::query::QueryGraph> graph_query_graph(const SdfGraph& self) {
  if (!self.query_graph) return std::nullopt;
  return model::query::QueryGraph::clone_graph(*self.query_graph, false);
}

// SdfGraph offers these as attributes, read without a call, while the like-named entries of
// SdfRecord are methods and need parentheses.
constexpr GetSetEntry kGraphGetSet[] = {
    getter<graph_kind>("kind", "Return whether this record stores a concrete molecule or a query graph."),
    getter<graph_molecule>("molecule",
                           "Return the concrete molecule if this is a molecule record; a query remains a query."),
    getter<graph_query_graph>("query_graph", "Return the QueryGraph if this is a query record."),
};

constexpr ParamInfo kInput{"input", "The SDF record."};
#define BV_DOC_RECORD_FROM_SDF                                                                             \
  "Parse one SDF record, retaining a concrete or query graph plus ordered data fields; strict property-list " \
  "count mismatches raise an error."
constexpr auto kRecordFromSdf = def_static<record_from_sdf>("from_sdf", BV_DOC_RECORD_FROM_SDF, kInput);
// Of the doc macros that open this part, BV_DOC_PARAMS is reused here and in the two writer
// bindings below, which is why its #undef waits until the end.
constexpr auto kRecordFromSdfWithParams = def_static<record_from_sdf_with_params>(
    "from_sdf_with_params", BV_DOC_RECORD_FROM_SDF BV_DOC_PARAMS, kInput, kReadParamsArg);
#undef BV_DOC_RECORD_FROM_SDF
constexpr auto kRecordIndex =
    def<record_index>("index", "Original zero-based input record index; failed records retain their index.");
constexpr auto kRecordMolecule =
    def<record_molecule>("molecule",
                         "Return the concrete molecule when the record contains one; query records are not "
                         "silently converted to concrete molecules.");
constexpr auto kRecordDataFields = def<record_data_fields>(
    "data_fields",
    "Return ordered (name, value) string pairs from the SDF data section, preserving duplicate names.");
constexpr auto kRecordTitle = def<record_title>("title", "Title recorded in the source header.");
// Returns a single value, so a name that occurs more than once can be seen in full only through
// data_fields.
constexpr auto kRecordDataField = def<record_data_field>(
    "data_field",
    "Return the requested SDF field value if present; ordered duplicate fields remain available through "
    "data_fields().",
    ParamInfo{"name", "The data item's name, matched byte for byte."});
constexpr auto kRecordProperties =
    def<record_properties>("properties", "Return a detached snapshot of the stored properties.");
constexpr auto kRecordSourceDim = def<record_source_coordinate_dim>(
    "source_coordinate_dim", "Coordinate dimensionality recorded by the source format, when present.");

#define BV_DOC_TO_MOL                                                                                       \
  "Return a MOL text block using the selected writer options; does not write a file or install generated " \
  "drawing coordinates on this object."
#define BV_DOC_TO_SDF "Return an SDF text record using the selected writer options; does not write a file."
constexpr ParamInfo kWriteParams{"params", "The writer options."};
// Bound with def and not def_static, since the writers work on an existing record; their names
// match those of the Molecule methods, so calling code can treat both alike.
constexpr auto kRecordToMol = def<record_to_mol>("to_mol", BV_DOC_TO_MOL);
constexpr auto kRecordToMolWithParams =
    def<record_to_mol_with_params>("to_mol_with_params", BV_DOC_TO_MOL BV_DOC_PARAMS, kWriteParams);
constexpr auto kRecordToSdf = def<record_to_sdf>("to_sdf", BV_DOC_TO_SDF);
constexpr auto kRecordToSdfWithParams =
    def<record_to_sdf_with_params>("to_sdf_with_params", BV_DOC_TO_SDF BV_DOC_PARAMS, kWriteParams);
#undef BV_DOC_TO_MOL
#undef BV_DOC_TO_SDF
constexpr auto kRecordQueryGraph = def<record_query_graph>(
    "query_graph",
    "Return the query graph when the record contains one; concrete records are not silently converted into "
    "queries.");

constexpr auto kRecordGraph = def<record_graph>(
    "graph",
    "Return the concrete Molecule or QueryGraph stored in this record without discarding query predicates.");
// Static, as it creates a record and needs none to begin with. The two ParamInfo values follow the
// order of the function's parameters.
constexpr auto kRecordFromQueryGraph = def_static<record_from_query_graph>(
    "from_query_graph", "Validate the canonical query graph and retain every ordered source field.",
    ParamInfo{"query", "The query graph."}, ParamInfo{"properties", "The record's properties."});
constexpr auto kRecordSubstanceGroups = def<record_substance_groups>(
    "substance_groups", "Substance-group annotations referencing graph atoms and bonds.");

// A record binding becomes a Python method by its row here, and this table is what the SdfRecord
// class definition below receives.
constexpr MethodEntry kRecordMethods[] = {
    method<kRecordIndex>(),
    method<kRecordToMol>(),
    method<kRecordToMolWithParams>(),
    method<kRecordToSdf>(),
    method<kRecordToSdfWithParams>(),
    method<kRecordFromSdf>(),
    method<kRecordFromSdfWithParams>(),
    method<kRecordGraph>(),
    method<kRecordMolecule>(),
    method<kRecordQueryGraph>(),
    method<kRecordDataFields>(),
    method<kRecordFromQueryGraph>(),
    method<kRecordTitle>(),
    method<kRecordDataField>(),
    method<kRecordProperties>(),
    method<kRecordSubstanceGroups>(),
    method<kRecordSourceDim>(),
};

#undef BV_DOC_FROM_MOL
#undef BV_DOC_FROM_SDF
#undef BV_DOC_READ_MOL
#undef BV_DOC_READ_SDF
#undef BV_DOC_PARAMS

}  // namespace

}  // namespace formats

int register_sdf_reading(PyObject* module) {
  // The two enumerations come before SdfReadParams, which stores a coordinate mode, and SdfGraph
  // comes before SdfRecord, whose graph() returns it.
  if (add_classes<CoordinateDimension, SdfCoordinateMode, ::brevantis::formats::mol_read::SdfReadParams,
                  formats::SdfGraph, operations::SdfRecord>(module) < 0) {
    return -1;
  }
  // The outcome of this last step is returned directly, so a failure to add the exception fails
  // the registration too.
  return add_exception(module, Exc::SdfError);
}

// These rows belong to Molecule, not to SdfRecord, although both offer from_sdf. The names need
// the formats prefix because that namespace has been closed.
const MethodEntry kMoleculeFormatMethods[] = {
    method<formats::kFromMol>(),  method<formats::kFromMolWithParams>(),
    method<formats::kFromSdf>(),  method<formats::kFromSdfWithParams>(),
    method<formats::kReadMol>(),  method<formats::kReadMolWithParams>(),
    method<formats::kReadSdf>(),  method<formats::kReadSdfWithParams>(),
};
// Taken from the array itself, so adding or removing a row above keeps the count right.
const size_t kMoleculeFormatMethodCount = std::size(kMoleculeFormatMethods);

ClassSlot Class<::brevantis::formats::mol_read::SdfReadParams>::slot;
// The Python fields come from kReadFields, so a new reading option needs a row in that table and
// no change here.
const ClassSpec Class<::brevantis::formats::mol_read::SdfReadParams>::spec =
    option_class<::brevantis::formats::mol_read::SdfReadParams, formats::kReadFields>(
        "Writable configuration for MOL/SDF parsing, query handling and coordinate retention.\n\nSet fields in "
        "the constructor or assign them afterward. Omitted values use the\ndocumented constructor defaults; "
        "invalid assignments leave the previous value unchanged.",
        "cap-io");

namespace {
// Marks a class as a result of the cap-io feature. It works on its own copy of the spec, so it can
// wrap the class_spec calls below directly.
ClassSpec io_result(ClassSpec spec) {
  spec.role = ClassRole::Result;
  spec.feature = "cap-io";
  return spec;
}
}  // namespace

ClassSlot Class<operations::SdfRecord>::slot;
// No constructor is given here; in this file, Python obtains records from the static from_sdf,
// from_sdf_with_params and from_query_graph.
const ClassSpec Class<operations::SdfRecord>::spec = io_result(class_spec<operations::SdfRecord>(
    "One SDF record with a concrete Molecule or QueryGraph and ordered data fields.\n\nQuery predicates are "
    "retained. Data-field names may repeat; their order and\nraw values are distinct from interpreted atom/bond "
    "property lists.",
    formats::kRecordMethods));

ClassSlot Class<formats::SdfGraph>::slot;
// The empty braces fill the place where SdfRecord passes its method table: this class has getters
// and no methods.
const ClassSpec Class<formats::SdfGraph>::spec = io_result(class_spec<formats::SdfGraph>(
    "This tag wraps an existing Molecule or QueryGraph; it never lowers a query.", {}, formats::kGraphGetSet));

}  // namespace brevantis::py
