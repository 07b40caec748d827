// SMARTS parsing: the parse options, the query graph class and the parse
// entry points.

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "model/query/query_graph.hpp"
#include "operations/molecule.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/errors/errors.hpp"
#include "python/smarts/query_graph_class.hpp"
#include "search/kept_query.hpp"
#include "smarts/parse.hpp"
#include "smarts/smarts_errors.hpp"
#include "smarts/write.hpp"

namespace brevantis::py {

namespace smarts {
namespace {

using ::brevantis::smarts::SmartsParseError;
using ::brevantis::smarts::SmartsParseParams;
using ::brevantis::smarts::SmartsWriteError;
using ::brevantis::smarts::SmartsWriteParams;
using model::query::QueryGraph;

// Each entry ties one struct member to its Python name, the text shown for its default, and its
// doc. The default is text, not a value, so a changed initialiser in SmartsParseParams needs the
// same change here or the help will tell users the wrong thing.
constexpr OptionField<SmartsParseParams> kParseFields[] = {
    field<&SmartsParseParams::allow_cxsmiles>("allow_cxsmiles", "True",
                                              "Whether a CX extension following the graph notation is parsed."),
    field<&SmartsParseParams::strict_cxsmiles>("strict_cxsmiles", "True",
                                               "Whether malformed CX extension data is rejected."),
    field<&SmartsParseParams::parse_name>("parse_name", "True",
                                          "Whether trailing text is interpreted as the molecule/query name."),
    field<&SmartsParseParams::merge_hs>(
        "merge_hs", "False", "Whether explicit query hydrogens are merged into hydrogen-count predicates."),
    field<&SmartsParseParams::skip_cleanup>("skip_cleanup", "False", "Whether parser post-processing is skipped."),
    field<&SmartsParseParams::debug_parse>("debug_parse", "False", "Parser debug-output level."),
    field<&SmartsParseParams::replacements>("replacements", "None", "Text substitutions applied before parsing."),
};

// to_smarts() and to_cx_smarts() write with a plain SmartsWriteParams{}, so the default texts here
// must agree with the struct's own initialisers. Otherwise the documented defaults would not
// describe what the calls without options do.
constexpr OptionField<SmartsWriteParams> kWriteFields[] = {
    field<&SmartsWriteParams::include_atom_maps>("include_atom_maps", "True",
                                                 "Whether atom-map numbers are included in SMARTS output."),
    field<&SmartsWriteParams::isomeric_smiles>(
        "isomeric_smiles", "True",
        "Whether isotope and stereochemical information is included in the output notation."),
    field<&SmartsWriteParams::include_dative_bonds>(
        "include_dative_bonds", "True",
        "Whether dative bonds are included in the requested graph operation/output."),
    field<&SmartsWriteParams::rooted_at_atom>(
        "rooted_at_atom", "None",
        "Atom index at which output traversal starts, or None for the default traversal."),
};

// The unnamed PyObject* is unused. Functions bound through def_function take it ahead of the
// Python arguments, so the ParamInfo entries of kWriteSmarts start at `query`.
std::expected<std::string, SmartsWriteError> write_smarts(PyObject*, const QueryGraph& query,
                                                           const SmartsWriteParams& params) {
  auto out = ::brevantis::smarts::write_query_smarts(query, params);
  // The writer's error is passed on unchanged, so callers see the same SmartsWriteError the core
  // library made.
  if (!out) return std::unexpected(std::move(out).error());
  // The writer's result is a record, and only its text goes to Python. The explicit move is needed
  // because a member of a local is not moved from implicitly on return; without it the string
  // would be copied.
  return std::move(out->text);
}

// The CX writer's result already converts to the return type, so unlike write_smarts there is no
// record to unpack and its error passes through with it.
std::expected<std::string, SmartsWriteError> write_cx_smarts(PyObject*, const QueryGraph& query,
                                                              const SmartsWriteParams& params) {
  return ::brevantis::smarts::write_query_cx_smarts(query, params);
}

// Hands the molecule's three parts to the same writer that to_cx_smarts_with_params uses. The two
// calls differ only in the last argument, false here for text without CX annotations and true
// there, so a change to one call usually belongs in both.
std::expected<std::string, SmartsWriteError> to_smarts_with_params(const operations::Molecule& self,
                                                                    const SmartsWriteParams& params) {
  return ::brevantis::smarts::molecule_to_smarts(self.topology(), self.coordinates(), self.properties(), params,
                                                 false);
}

// Goes through the version with options, so a default-constructed SmartsWriteParams gives exactly
// the same text as this call.
std::expected<std::string, SmartsWriteError> to_smarts(const operations::Molecule& self) {
  return to_smarts_with_params(self, SmartsWriteParams{});
}

// The options have no member in kWriteFields that turns CX output on. The choice is made by which
// method is called, through the final true.
std::expected<std::string, SmartsWriteError> to_cx_smarts_with_params(const operations::Molecule& self,
                                                                       const SmartsWriteParams& params) {
  return ::brevantis::smarts::molecule_to_smarts(self.topology(), self.coordinates(), self.properties(), params,
                                                 true);
}

std::expected<std::string, SmartsWriteError> to_cx_smarts(const operations::Molecule& self) {
  return to_cx_smarts_with_params(self, SmartsWriteParams{});
}

// Both the static method QueryGraph.from_smarts and the module function parse_smarts end here, so
// the two cannot come to parse differently.
std::expected<QueryGraph, SmartsParseError> query_from_smarts(std::string_view text) {
  return ::brevantis::smarts::from_smarts(text);
}

std::expected<QueryGraph, SmartsParseError> query_from_smarts_with_params(std::string_view text,
                                                                    const SmartsParseParams& params) {
  return ::brevantis::smarts::from_smarts_with_params(text, params);
}

// Exists only for its signature: def_function wants the leading PyObject*, def_static does not, so
// one C++ function cannot serve both bindings.
std::expected<QueryGraph, SmartsParseError> parse_smarts(PyObject*, std::string_view text) {
  return query_from_smarts(text);
}

std::expected<QueryGraph, SmartsParseError> parse_smarts_with_params(PyObject*, std::string_view text,
                                                                     const SmartsParseParams& params) {
  return query_from_smarts_with_params(text, params);
}

// Reads the same atoms.size() as graph_len, so num_atoms() and len() agree on a graph.
size_t smarts_num_atoms(const QueryGraph& self) { return self.atoms.size(); }
size_t num_bonds(const QueryGraph& self) { return self.bonds.size(); }

// There are three outcomes. A graph without a "_Name" property gives a success holding an empty
// optional, a property that cannot be read as a string gives an error, and a string gives its
// text. A stored empty name is therefore distinct from a missing one.
std::expected<std::optional<std::string>, model::properties::PropertyValueError> name(const QueryGraph& self) {
  const model::properties::PropertyValue* value = self.props.get("_Name");
  // nullopt converts to a successful result with no value inside, not to the error side of the
  // expected.
  if (value == nullptr) return std::nullopt;
  auto text = value->as_string();
  if (!text) return std::unexpected(std::move(text).error());
  // The view points into the property's own storage, so the characters are copied into a string
  // that does not depend on the graph staying alive.
  return std::string((*text)->view());
}

// These two texts and the two parameter entries below serve both the module functions and the
// static methods, so an edit changes the help of both at once.
constexpr const char* kParseDoc = "Parse SMARTS text into a QueryGraph; this is a query, not a concrete Molecule.";
constexpr const char* kParseWithParamsDoc =
    "Parse SMARTS text into a QueryGraph; this is a query, not a concrete Molecule. Uses the supplied "
    "configuration object.";
constexpr ParamInfo kSmartsText{"text", "SMARTS text, optionally followed by a CX block and a name."};
constexpr ParamInfo kSmartsParams{"params", "The parse options."};

// The template argument is the C++ function to call and the first string is the name Python sees.
// The ParamInfo entries follow the order of the C++ parameters after the leading PyObject*.
constexpr auto kParseSmarts = def_function<parse_smarts>("parse_smarts", kParseDoc, kSmartsText);
constexpr auto kParseSmartsWithParams = def_function<parse_smarts_with_params>(
    "parse_smarts_with_params", kParseWithParamsDoc, kSmartsText, kSmartsParams);
constexpr auto kFromSmarts = def_static<query_from_smarts>("from_smarts", kParseDoc, kSmartsText);
constexpr auto kFromSmartsWithParams = def_static<query_from_smarts_with_params>(
    "from_smarts_with_params", kParseWithParamsDoc, kSmartsText, kSmartsParams);
constexpr auto kWriteSmarts =
    def_function<write_smarts>("write_smarts", "Serialize a QueryGraph to SMARTS text; return the text rather than writing a file.",
                      ParamInfo{"query", "The query graph."}, ParamInfo{"params", "The writer options."});
constexpr auto kWriteCxSmarts = def_function<write_cx_smarts>(
    "write_cx_smarts", "Serialize a QueryGraph to SMARTS text with the selected CX annotations.",
    ParamInfo{"query", "The query graph."}, ParamInfo{"params", "The writer options."});
// This and the next three take a Molecule as self, so they belong to Molecule's method table,
// kMoleculeSmartsMethods, and not to that of QueryGraph.
constexpr auto kToSmarts = def<to_smarts>(
    "to_smarts", "Return SMARTS text describing this graph using the selected query writer options.");
constexpr auto kToSmartsWithParams = def<to_smarts_with_params>(
    "to_smarts_with_params",
    "Return SMARTS text describing this graph using the selected query writer options. Uses the supplied "
    "configuration object.",
    ParamInfo{"params", "The SMARTS writer options."});
constexpr auto kToCxSmarts = def<to_cx_smarts>(
    "to_cx_smarts",
    "Return SMARTS text with supported CX annotations.");
constexpr auto kToCxSmartsWithParams = def<to_cx_smarts_with_params>(
    "to_cx_smarts_with_params",
    "Return SMARTS text with supported CX annotations. Uses the supplied configuration object.",
    ParamInfo{"params", "The SMARTS writer options."});
constexpr auto kNumAtoms =
    def<smarts_num_atoms>("num_atoms", "Number of atoms in the graph or selected structure.");
constexpr auto kNumBonds = def<num_bonds>("num_bonds", "Number of bonds in the graph.");
constexpr auto kName = def<name>("name", "Stored name of this value.");

// No writer is listed here: a query graph is turned into text by the module functions write_smarts
// and write_cx_smarts, which take it as an argument.
constexpr MethodEntry kGraphMethods[] = {method<kFromSmarts>(), method<kFromSmartsWithParams>(), method<kNumAtoms>(),
                                         method<kNumBonds>(), method<kName>()};

// A type slot gets the raw object, so it takes the shared borrow itself before reading the graph;
// the guard holds it until return. A length slot reports an exception with -1, since 0 is a valid
// length. Python also uses this slot for truth testing when a class has no nb_bool, which would
// make a graph without atoms count as false.
Py_ssize_t graph_len(PyObject* self) {
  auto* obj = as_native<QueryGraph>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return -1;
  return static_cast<Py_ssize_t>(obj->value.atoms.size());
}

// Takes the same shared borrow as graph_len, but reports failure with a null pointer, as slots
// returning an object do. A graph of two atoms and one bond prints as QueryGraph(atoms=2,
// bonds=1).
PyObject* graph_repr(PyObject* self) {
  auto* obj = as_native<QueryGraph>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  return PyUnicode_FromFormat("QueryGraph(atoms=%zu, bonds=%zu)", obj->value.atoms.size(), obj->value.bonds.size());
}

uint64_t query_atom_id(const QueryAtomView& self) { return self.id; }
uint8_t query_atom_number(const QueryAtomView& self) { return self.atomic_number; }
constexpr auto kQueryAtomId = def<query_atom_id>(
    "id", "Zero-based identifier in the owning object; not a PDB serial or residue number.");
constexpr auto kQueryAtomNumber =
    def<query_atom_number>("atomic_number", "Atomic number (proton count); zero denotes a dummy atom.");
constexpr MethodEntry kQueryAtomMethods[] = {method<kQueryAtomId>(), method<kQueryAtomNumber>()};

// The casts make the variadic arguments match %llu and %u on every platform, as uint64_t may be
// unsigned long and uint8_t would be promoted to int. An atom with id 3 and atomic number 6 prints
// as QueryAtom(id=3, atomic_number=6).
PyObject* query_atom_repr(PyObject* self) {
  const QueryAtomView& v = as_native<QueryAtomView>(self)->value;
  return PyUnicode_FromFormat("QueryAtom(id=%llu, atomic_number=%u)", static_cast<unsigned long long>(v.id),
                              static_cast<unsigned>(v.atomic_number));
}
const PyType_Slot kQueryAtomSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(query_atom_repr)}};

// Slot pointers are stored as void*, and the reinterpret_cast this takes is not allowed in a
// constant expression. That is why the slot tables are const while the method tables are
// constexpr. No zero entry closes the table, so its readers must go by the array's size.
const PyType_Slot kGraphSlots[] = {
    {Py_mp_length, reinterpret_cast<void*>(graph_len)},
    {Py_tp_repr, reinterpret_cast<void*>(graph_repr)},
};

}  // namespace
}  // namespace smarts

// Each bound class needs these two definitions: `slot`, which is not const, and `spec`, the
// constant description of the class. Here the spec is built from kParseFields, so a new option
// needs only a new entry in that table.
ClassSlot Class<::brevantis::smarts::SmartsParseParams>::slot;
const ClassSpec Class<::brevantis::smarts::SmartsParseParams>::spec =
    option_class<::brevantis::smarts::SmartsParseParams, smarts::kParseFields, OptionArgs::KeywordOnly,
                 OptionText::Debug>(
        "Writable configuration for SMARTS query parsing.\n\nSet fields in the constructor or assign them "
        "afterward. Omitted values use the\ndocumented constructor defaults; invalid assignments leave the "
        "previous value unchanged.",
        "cap-search");

// Like the parse options, this names OptionArgs::KeywordOnly and OptionText::Debug outright, where
// the SMILES option classes take the template's defaults. Keep the two SMARTS classes alike so
// that they are constructed and printed the same way.
ClassSlot Class<::brevantis::smarts::SmartsWriteParams>::slot;
const ClassSpec Class<::brevantis::smarts::SmartsWriteParams>::spec = option_class<
    ::brevantis::smarts::SmartsWriteParams, smarts::kWriteFields, OptionArgs::KeywordOnly, OptionText::Debug>(
    "Writable configuration for SMARTS query serialization.\n\nSet fields in the constructor or assign them "
    "afterward. Omitted values use the\ndocumented constructor defaults; invalid assignments leave the "
    "previous value unchanged.",
    "cap-search");

// Builds the Python object by hand because this layout has the extra `kept` pointer, which must be
// constructed too. The graph is taken by value and moved in. The result is a new reference, or
// null if the type or the memory could not be had.
template <>
PyObject* wrap<model::query::QueryGraph>(model::query::QueryGraph value) {
  using Obj = Class<model::query::QueryGraph>::object;
  PyTypeObject* type = type_object<model::query::QueryGraph>();
  if (type == nullptr) return nullptr;
  // tp_alloc gives zeroed memory with the Python header set up, but runs no C++ constructors. Each
  // member is therefore started with placement new below, before anything else can see the object.
  PyObject* o = type->tp_alloc(type, 0);
  if (o == nullptr) return nullptr;
  auto* obj = reinterpret_cast<Obj*>(o);
  new (&obj->borrow) BorrowFlag(0);
  new (&obj->value) model::query::QueryGraph(std::move(value));
  // Null means that no search has compiled this graph yet. kept_query_of tests for it, and
  // dealloc_native relies on it being either null or an owned pointer.
  new (&obj->kept) std::atomic<const ::brevantis::search::KeptQuery*>(nullptr);
  return o;
}

// Undoes wrap: members built with placement new need explicit destructor calls, since freeing the
// object's memory runs none. It runs when the last reference is gone, so no caller should still be
// using the compiled form.
template <>
void dealloc_native<model::query::QueryGraph>(PyObject* o) {
  auto* obj = as_native<model::query::QueryGraph>(o);
  // The object owns the form, and deleting null does nothing, so a graph that was never searched
  // needs no special case. The acquire load pairs with the release in kept_query_of, which may
  // have stored the form from another thread. The form goes before the graph it was made from.
  delete obj->kept.load(std::memory_order_acquire);
  obj->kept.~atomic();
  obj->value.~QueryGraph();
  // This comes last because it ends the object itself; `obj` must not be touched afterwards. The
  // variant without a dict matches the Plain layout.
  dealloc_head_without_dict(o);
}

// The reference returned belongs to `o` and is valid only while that object lives, so a caller
// must hold a reference to `o` for as long as it uses the form.
const ::brevantis::search::KeptQuery& kept_query_of(PyObject* o) {
  auto* obj = as_native<model::query::QueryGraph>(o);
  // Acquire ensures that a thread seeing the pointer also sees the finished contents behind it,
  // even if another thread built them.
  const ::brevantis::search::KeptQuery* kept = obj->kept.load(std::memory_order_acquire);
  if (kept != nullptr) return *kept;
  // Threads sharing the object may each compile it at once: the first form
  // stored is kept, and the others are let go.
  auto made =
      std::make_unique<const ::brevantis::search::KeptQuery>(::brevantis::search::KeptQuery::of(obj->value));
  // On success the object takes ownership, so `made` must let go. On failure the exchange writes
  // the stored pointer into `kept`: if threads A and B both read null and A stores first, B's
  // `kept` becomes A's form, B returns it, and B's own is deleted by `made`. The weak exchange
  // would not do here, since it can fail without cause and leave `kept` null for the next line to
  // dereference.
  if (obj->kept.compare_exchange_strong(kept, made.get(), std::memory_order_acq_rel)) return *made.release();
  return *kept;
}

ClassSlot Class<model::query::QueryGraph>::slot;
// The spec is const, so the feature name is set on a local copy inside a lambda that is called at
// once. The two empty arguments are tables this class does not use; the slots come last.
const ClassSpec Class<model::query::QueryGraph>::spec = [] {
  ClassSpec spec = class_spec<model::query::QueryGraph>(
      "SMARTS query graph with atom/bond predicates.\n\nConstruct with from_smarts() or parse_smarts(). A query "
      "graph is not a concrete\nmolecule and retains predicates needed by substructure matching.",
      smarts::kGraphMethods, {}, {}, smarts::kGraphSlots);
  spec.feature = "cap-search";
  return spec;
}();

ClassSlot Class<QueryAtomView>::slot;
// Built the same way as the QueryGraph spec, with the two accessors as methods and a repr slot.
const ClassSpec Class<QueryAtomView>::spec = [] {
  ClassSpec spec = class_spec<QueryAtomView>(
      "Read-only query atom metadata. Predicates belong to the owning QueryGraph; these fields do not turn it into "
      "a concrete atom.",
      smarts::kQueryAtomMethods, {}, {}, smarts::kQueryAtomSlots);
  spec.feature = "cap-search";
  return spec;
}();

namespace smarts {
// Defined outside the unnamed namespace so that other code can add these methods to Molecule. A
// const at namespace scope has internal linkage by default, so such use depends on an earlier
// extern declaration in a header.
const MethodEntry kMoleculeSmartsMethods[] = {
    method<kToSmarts>(),
    method<kToSmartsWithParams>(),
    method<kToCxSmarts>(),
    method<kToCxSmartsWithParams>(),
};
// An array declared elsewhere without a bound has no size there, so the count is exported beside
// it. It is computed from the table and follows any added entry.
const size_t kMoleculeSmartsMethodCount = std::size(kMoleculeSmartsMethods);
// The bound is written out, so a third entry does not compile until the 2 is changed, along with
// any declaration that repeats it.
const MethodEntry kSmartsParseFunctions[2] = {method<kParseSmarts>(), method<kParseSmartsWithParams>()};
const MethodEntry kSmartsWriteFunctions[2] = {method<kWriteSmarts>(), method<kWriteCxSmarts>()};
}  // namespace smarts

}  // namespace brevantis::py
