// The alignment option classes (AlignmentAtomMap, AlignmentParameters,
// BestAlignmentParameters, CoordinateRmsdParameters,
// AllConformerRmsdParameters, ConformerAlignmentParameters) and the result
// classes the alignment methods hand back.

#include <array>
#include <string>
#include <vector>

#include "diagnostics/debug.hpp"
#include "python/alignment/alignment_classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/binding/text_repr.hpp"

namespace brevantis::py::alignment {
namespace {

namespace al = ::brevantis::alignment;
using al::AtomPair;

// ---- field converters ----

// Weights: None (absent) or a sequence of anything with a float value.
template <auto Member, class Owner = typename MemberTraits<Member>::owner>
constexpr OptionField<Owner> weights_field() {
  // Member is a template argument, so neither lambda captures anything and each field gets its own
  // converter and reader. Owner is deduced from the member pointer, which lets every option class
  // with a weights member share this one definition.
  return OptionField<Owner>{"weights",
                            "None",
                            "Optional per-correspondence weights for alignment/RMSD calculation.",
                            Arg<std::optional<std::vector<Real>>>::type_text,
                            [](PyObject* value, Owner& payload) -> bool {
                              // The holder keeps the two outcomes apart: present is false for
                              // None, while an empty sequence is present with no elements. The
                              // member therefore ends up as nullopt in the first case and as an
                              // empty vector in the second.
                              typename Arg<std::optional<std::vector<Real>>>::holder h{};
                              // A failed conversion returns before the payload is written, so the
                              // old weights survive it.
                              if (!Arg<std::optional<std::vector<Real>>>::convert(value, h)) return false;
                              if (!h.present) {
                                payload.*Member = std::nullopt;
                              } else {
                                // The elements were converted as Real, so the range constructor
                                // copies them one by one into plain doubles; the holder's vector
                                // cannot simply be moved across.
                                payload.*Member = std::vector<double>(h.inner.begin(), h.inner.end());
                              }
                              return true;
                            },
                            [](const Owner& payload) -> PyObject* { return to_py(payload.*Member); }};
}

// Candidate maps: a sequence of sequences of AlignmentAtomMap; None is the
// empty list (the field has no absent state).
constexpr const char* kAtomMapsType = "typing.Optional[typing.Sequence[typing.Sequence[AlignmentAtomMap]]]";
template <auto Member, class Owner = typename MemberTraits<Member>::owner>
constexpr OptionField<Owner> atom_maps_field() {
  // The type text is given by hand because the converter accepts None as well, which the type text
  // of a plain vector argument would not say.
  return OptionField<Owner>{
      "atom_maps",
      "None",
      "Candidate probe-to-reference atom mappings considered during alignment/RMSD search.",
      kAtomMapsType,
      [](PyObject* value, Owner& payload) -> bool {
        // None is handled before the general conversion, which is for a plain vector and not an
        // optional one. None and an empty sequence leave the same state, so a caller who assigned
        // None reads back an empty collection.
        if (value == Py_None) {
          (payload.*Member).clear();
          return true;
        }
        // All the maps are converted into a local first. If the third of five maps is bad, the
        // payload still holds its previous maps and not the first two new ones.
        typename Arg<std::vector<AtomMap>>::holder h{};
        if (!Arg<std::vector<AtomMap>>::convert(value, h)) return false;
        payload.*Member = std::move(h);
        return true;
      },
      [](const Owner& payload) -> PyObject* { return to_py(payload.*Member); }};
}

// These texts are shared by the field tables below so that an option reads the same in each class
// that has it. The two conformer id texts also document the accessors of ConformerRmsd.
#define BV_PROBE_ID_DOC "Stored conformer ID on the probe molecule."
#define BV_REFERENCE_ID_DOC "Stored conformer ID on the reference molecule."
#define BV_REFLECT_DOC "Whether the alignment fit may use a spatial reflection."
#define BV_MAX_ITERATIONS_DOC "Maximum iterations allowed by the optimizer or embedding algorithm."
#define BV_MAX_MATCHES_DOC "Maximum number of substructure matches to return."
#define BV_SYMMETRIZE_DOC \
  "Whether conjugated terminal groups are treated as equivalent during alignment mapping."
#define BV_IGNORE_HS_DOC "Whether hydrogen atoms are excluded when finding alignment atom correspondences."
#define BV_NUM_THREADS_DOC \
  "Requested worker count; interpretation of zero follows the corresponding operation."

// ---- direct assignment ----

// Moves one member from a record that holds only a converted value into
// the receiver's record.
template <class T>
using FieldMove = void (*)(T& from, T& to);
template <auto Member, class Owner = typename MemberTraits<Member>::owner>
constexpr FieldMove<Owner> move_member() {
  // Only the named member is touched: the source is left with a moved-from value there, and the
  // target's other members keep theirs. The lambda captures nothing, so it converts to the plain
  // function pointer FieldMove.
  return [](Owner& from, Owner& to) { to.*Member = std::move(from.*Member); };
}

// Attribute assignment that converts the value and stores it in its field
// alone: no constructor runs and no other field is read.
template <Bound T, const auto& Fields, const auto& Moves>
struct DirectOptionSet {
  static int set(PyObject* self, PyObject* value, void* closure) noexcept {
    try {
      auto* f = static_cast<const OptionField<T>*>(closure);
      // The interpreter calls a setter with a null value for a del statement. Option fields cannot
      // be deleted, so this becomes an AttributeError before the converter sees the pointer.
      if (value == nullptr) {
        PyErr_SetString(PyExc_AttributeError, "property has no deleter");
        return -1;
      }
      // The value goes into a scratch record, with the receiver not yet borrowed. Conversion can
      // run Python code, such as an element's own float method, and that code may read this same
      // object; an exclusive borrow held here would get in its way.
      T converted{};
      if (!f->store(value, converted)) {
        // The note adds the field's name to the pending exception, so the caller learns which
        // option was refused.
        add_processing_note(f->name);
        return -1;
      }
      auto* obj = as_native<T>(self);
      BorrowGuard guard;
      // The borrow is taken only for the move itself. If it is refused, the converted value is
      // dropped with the scratch record and the receiver stays as it was.
      if (!guard.acquire_exclusive(obj->borrow)) return -1;
      // The pointer difference is the field's index. For AlignmentParameters, reflect is entry 4
      // of kAlignmentFields, so kAlignmentMoves[4] runs and moves reflect alone. A table in
      // another order would move a default value into the wrong member and lose the new one.
      Moves[static_cast<size_t>(f - Fields)](converted, obj->value);
      return 0;
    } catch (const std::bad_alloc&) {
      // The function is noexcept and called from C, so an exception that left it would end the
      // process. Running out of memory while converting a long sequence is turned into a Python
      // MemoryError here.
      PyErr_NoMemory();
      return -1;
    }
  }

  static constexpr auto getset() {
    using O = OptionClass<T, Fields, OptionArgs::Positional>;
    std::array<GetSetEntry, std::size(Fields)> out = O::getset();
    // Only the setter is exchanged; the name, getter, documentation and closure stay as the option
    // class built them. The new setter depends on that closure.
    for (auto& e : out) e.set = &set;
    return out;
  }
  // The table has static storage because the class spec keeps only a span over it.
  static constexpr std::array<GetSetEntry, std::size(Fields)> kGetSet = getset();
};

// ---- the static method `new` of the option classes ----

// `new(...)` builds the object exactly as the class call does.
template <Bound T>
PyObject* new_option(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) noexcept {
  PyTypeObject* type = type_object<T>();
  if (type == nullptr) return nullptr;
  // The arguments are passed on untouched, so the class call alone decides on defaults, unknown
  // keywords and errors. The count carries no offset flag, which tells the callee that it may not
  // write to the slot before args.
  return PyObject_Vectorcall(reinterpret_cast<PyObject*>(type), args, static_cast<size_t>(nargs), kwnames);
}

// The result runs parallel to new_params: entry i of both describes field i. The length comes from
// the array's type, so adding a field needs no change here.
template <class T, size_t N>
constexpr std::array<const char*, N> field_types(const OptionField<T> (&fields)[N]) {
  std::array<const char*, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = fields[i].type_text;
  return out;
}
template <class T, size_t N>
constexpr std::array<ParamInfo, N> new_params(const OptionField<T> (&fields)[N]) {
  std::array<ParamInfo, N> out{};
  for (size_t i = 0; i < N; ++i) {
    // The conformer ids default to -1, which the signatures show as "...".
    const std::string_view name = fields[i].name;
    // The match is on these two exact names. The similar conformer_ids field is not caught and
    // keeps its own default text, None.
    const bool conformer_id = name == "probe_conformer_id" || name == "reference_conformer_id";
    // For example, max_iterations keeps the text 50 from its field, while probe_conformer_id has
    // its -1 replaced.
    out[i] = ParamInfo{fields[i].name, fields[i].doc, conformer_id ? "..." : fields[i].default_text, false};
  }
  return out;
}

// ---- AlignmentAtomMap ----

AtomPair new_pair(uint64_t probe_atom, uint64_t reference_atom) { return {probe_atom, reference_atom}; }
// This one definition serves twice: as the static method in kPairMethods and as the class
// constructor in the spec of AtomPair, so both take the same two arguments.
constexpr auto kNewPair =
    def_static<new_pair>("new", "Construct a AlignmentAtomMap value from the supplied inputs.",
                         ParamInfo{"probe_atom", "Zero-based atom index in the probe molecule."},
                         ParamInfo{"reference_atom", "Zero-based atom index in the reference molecule."});

// The member is part of the type, so these accessors need no closure. Both follow the borrow rule
// of the option classes: shared to read, exclusive to write.
template <uint64_t AtomPair::*Member>
struct PairField {
  static PyObject* get(PyObject* self, void*) noexcept {
    auto* obj = as_native<AtomPair>(self);
    BorrowGuard guard;
    if (!guard.acquire_shared(obj->borrow)) return nullptr;
    return to_py(obj->value.*Member);
  }
  static int set(PyObject* self, PyObject* value, void*) noexcept {
    if (value == nullptr) {
      PyErr_SetString(PyExc_AttributeError, "property has no deleter");
      return -1;
    }
    // Conversion fills a local before the exclusive borrow is requested, so a refused value leaves
    // the pair unchanged and no borrow is held while Python code may run.
    uint64_t v = 0;
    if (!Arg<uint64_t>::convert(value, v)) {
      // Comparing the member pointers picks the attribute name for the error note, since there is
      // no closure to read it from.
      add_processing_note(Member == &AtomPair::probe_atom ? "probe_atom" : "reference_atom");
      return -1;
    }
    auto* obj = as_native<AtomPair>(self);
    BorrowGuard guard;
    if (!guard.acquire_exclusive(obj->borrow)) return -1;
    obj->value.*Member = v;
    return 0;
  }
};

PyObject* pair_repr(PyObject* self) {
  auto* obj = as_native<AtomPair>(self);
  BorrowGuard guard;
  // The shared borrow is held while both indices are read, so the text shows one consistent pair.
  // A pair of 3 and 7 gives AlignmentAtomMap(probe_atom=3, reference_atom=7).
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  const std::string text = "AlignmentAtomMap(probe_atom=" + std::to_string(obj->value.probe_atom) +
                           ", reference_atom=" + std::to_string(obj->value.reference_atom) + ")";
  return to_py(text);
}

constexpr MethodEntry kPairMethods[] = {method<kNewPair>()};
constexpr GetSetEntry kPairGetSet[] = {
    {"probe_atom", &PairField<&AtomPair::probe_atom>::get, &PairField<&AtomPair::probe_atom>::set,
     "Zero-based atom index in the probe molecule.", "builtins.int"},
    {"reference_atom", &PairField<&AtomPair::reference_atom>::get, &PairField<&AtomPair::reference_atom>::set,
     "Zero-based atom index in the reference molecule.", "builtins.int"},
};
// This is const and not constexpr because reinterpret_cast is not allowed in a constant
// expression; the slot tables of the result classes follow the same form.
const PyType_Slot kPairSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&pair_repr)}};
// These entries describe the attributes for the class spec and repeat the names, types and texts
// of kPairGetSet, so a change to one table belongs in the other too.
constexpr FieldInfo kPairFields[] = {
    {"probe_atom", "builtins.int", nullptr, "Zero-based atom index in the probe molecule."},
    {"reference_atom", "builtins.int", nullptr, "Zero-based atom index in the reference molecule."},
};

// ---- AlignmentParameters ----

using al::AlignmentParameters;
// The order is part of the interface: it is the order shown in the signature and the index into
// kAlignmentMoves. Inserting a field in the middle shifts both, so the move table has to gain its
// entry at the same position.
constexpr OptionField<AlignmentParameters> kAlignmentFields[] = {
    field<&AlignmentParameters::probe_conformer_id>("probe_conformer_id", "-1", BV_PROBE_ID_DOC),
    field<&AlignmentParameters::reference_conformer_id>("reference_conformer_id", "-1", BV_REFERENCE_ID_DOC),
    field<&AlignmentParameters::atom_map>("atom_map", "None",
                                          "Explicit probe-to-reference AlignmentAtomMap pairs, or None to "
                                          "determine a map by substructure matching."),
    weights_field<&AlignmentParameters::weights>(),
    field<&AlignmentParameters::reflect>("reflect", "False", BV_REFLECT_DOC),
    field<&AlignmentParameters::max_iterations>("max_iterations", "50", BV_MAX_ITERATIONS_DOC),
};
// Entry i must move the member that entry i of kAlignmentFields stores. The compiler does not
// check this, as both tables have the same element type whatever the member.
constexpr FieldMove<AlignmentParameters> kAlignmentMoves[] = {
    move_member<&AlignmentParameters::probe_conformer_id>(),
    move_member<&AlignmentParameters::reference_conformer_id>(),
    move_member<&AlignmentParameters::atom_map>(),
    move_member<&AlignmentParameters::weights>(),
    move_member<&AlignmentParameters::reflect>(),
    move_member<&AlignmentParameters::max_iterations>(),
};

// ---- BestAlignmentParameters ----

constexpr OptionField<BestAlignmentRecord> kBestFields[] = {
    field<&BestAlignmentRecord::probe_conformer_id>("probe_conformer_id", "-1", BV_PROBE_ID_DOC),
    field<&BestAlignmentRecord::reference_conformer_id>("reference_conformer_id", "-1", BV_REFERENCE_ID_DOC),
    atom_maps_field<&BestAlignmentRecord::atom_maps>(),
    weights_field<&BestAlignmentRecord::weights>(),
    field<&BestAlignmentRecord::reflect>("reflect", "False", BV_REFLECT_DOC),
    field<&BestAlignmentRecord::max_iterations>("max_iterations", "50", BV_MAX_ITERATIONS_DOC),
    field<&BestAlignmentRecord::max_matches>("max_matches", "1000000", BV_MAX_MATCHES_DOC),
    field<&BestAlignmentRecord::symmetrize_conjugated_terminal_groups>(
        "symmetrize_conjugated_terminal_groups", "True", BV_SYMMETRIZE_DOC),
    field<&BestAlignmentRecord::ignore_hydrogens>("ignore_hydrogens", "True", BV_IGNORE_HS_DOC),
    field<&BestAlignmentRecord::num_threads>("num_threads", "1", BV_NUM_THREADS_DOC),
};

// ---- CoordinateRmsdParameters ----

constexpr OptionField<CoordinateRmsdRecord> kCoordinateRmsdFields[] = {
    field<&CoordinateRmsdRecord::probe_conformer_id>("probe_conformer_id", "-1", BV_PROBE_ID_DOC),
    field<&CoordinateRmsdRecord::reference_conformer_id>("reference_conformer_id", "-1", BV_REFERENCE_ID_DOC),
    atom_maps_field<&CoordinateRmsdRecord::atom_maps>(),
    weights_field<&CoordinateRmsdRecord::weights>(),
    field<&CoordinateRmsdRecord::max_matches>("max_matches", "1000000", BV_MAX_MATCHES_DOC),
    field<&CoordinateRmsdRecord::symmetrize_conjugated_terminal_groups>(
        "symmetrize_conjugated_terminal_groups", "True", BV_SYMMETRIZE_DOC),
};

// ---- AllConformerRmsdParameters ----

constexpr OptionField<AllConformerRmsdRecord> kAllConformerFields[] = {
    atom_maps_field<&AllConformerRmsdRecord::atom_maps>(),
    weights_field<&AllConformerRmsdRecord::weights>(),
    field<&AllConformerRmsdRecord::max_matches>("max_matches", "1000000", BV_MAX_MATCHES_DOC),
    field<&AllConformerRmsdRecord::symmetrize_conjugated_terminal_groups>(
        "symmetrize_conjugated_terminal_groups", "True", BV_SYMMETRIZE_DOC),
    field<&AllConformerRmsdRecord::ignore_hydrogens>("ignore_hydrogens", "True", BV_IGNORE_HS_DOC),
    field<&AllConformerRmsdRecord::num_threads>("num_threads", "1", BV_NUM_THREADS_DOC),
};

// ---- ConformerAlignmentParameters ----

using al::ConformerAlignmentParameters;
// As with AlignmentParameters, positions here are indexes into the move table that follows:
// weights is entry 2 in both.
constexpr OptionField<ConformerAlignmentParameters> kConformerAlignmentFields[] = {
    field<&ConformerAlignmentParameters::atom_indices>(
        "atom_indices", "None", "Optional atom indices restricting the conformer alignment calculation."),
    field<&ConformerAlignmentParameters::conformer_ids>(
        "conformer_ids", "None", "Identifiers of the selected/generated 3D conformers."),
    weights_field<&ConformerAlignmentParameters::weights>(),
    field<&ConformerAlignmentParameters::reflect>("reflect", "False", BV_REFLECT_DOC),
    field<&ConformerAlignmentParameters::max_iterations>("max_iterations", "50", BV_MAX_ITERATIONS_DOC),
};
// Keep this in step with kConformerAlignmentFields, entry for entry; DirectOptionSet looks up the
// mover by position and not by name.
constexpr FieldMove<ConformerAlignmentParameters> kConformerAlignmentMoves[] = {
    move_member<&ConformerAlignmentParameters::atom_indices>(),
    move_member<&ConformerAlignmentParameters::conformer_ids>(),
    move_member<&ConformerAlignmentParameters::weights>(),
    move_member<&ConformerAlignmentParameters::reflect>(),
    move_member<&ConformerAlignmentParameters::max_iterations>(),
};

// ---- one option class ----

template <Bound T, const auto& Fields>
struct OptionParts {
  // Both arrays are static members so that the CallableInfo in NewEntry can refer to them for as
  // long as the program runs.
  static constexpr auto kNewParams = new_params(Fields);
  static constexpr auto kNewTypes = field_types(Fields);
};

// The text signature of class call and `new` alike, "..." standing for the
// conformer ids' default.
template <Bound T, const auto& Fields>
const char* signature_of(const char* name) {
  // The text is built once for each pair of class and field table and then kept, so the returned
  // pointer stays valid. The name of the first call is the one that sticks; the only caller passes
  // the class's own name. A function-local static is also ready whenever a spec initializer asks
  // for it.
  static const std::string text = [name] {
    std::string out = std::string(name) + "(";
    const auto& params = OptionParts<T, Fields>::kNewParams;
    for (size_t i = 0; i < params.size(); ++i) {
      // The separator goes before every parameter but the first. Two fields a and b with defaults
      // 1 and None give Name(a=1, b=None).
      if (i != 0) out += ", ";
      out += params[i].name;
      out += '=';
      out += params[i].default_text;
    }
    return out + ")";
  }();
  return text.c_str();
}

template <Bound T, const auto& Fields, const auto& NewDoc>
struct NewEntry {
  // The method entry stores the address of this object, which is why it is a static member and not
  // a temporary. It is marked static because new is called on the class without a receiver.
  static constexpr CallableInfo info{"new",
                                     NewDoc,
                                     CallKind::Static,
                                     OptionParts<T, Fields>::kNewParams,
                                     OptionParts<T, Fields>::kNewTypes,
                                     Class<T>::name,
                                     false,
                                     nullptr,
                                     Effect::Produces};
  // This table replaces the one from option_class as a whole, so the entry taken from
  // ConfigurationReplace has to be listed again next to new.
  static constexpr MethodEntry kMethods[] = {{&info, &new_option<T>},
                                             ConfigurationReplace<T, Fields>::kMethods[0]};
};

// These texts promise that the signature shows the real defaults. When a default changes in an
// option struct, its default text in the field table has to change with it.
constexpr char kAlignmentNewDoc[] =
    "Configure molecular alignment with explicit atom mapping; omitted fields use the defaults shown in the "
    "signature.";
constexpr char kBestNewDoc[] =
    "Configure symmetry-aware molecular alignment; omitted fields use the defaults shown in the signature.";
constexpr char kCoordinateRmsdNewDoc[] =
    "Configure coordinate RMSD evaluation without fitting; omitted fields use the defaults shown in the "
    "signature.";
constexpr char kAllConformerNewDoc[] =
    "Configure pairwise best RMSD between stored conformers; omitted fields use the defaults shown in the "
    "signature.";
constexpr char kConformerAlignmentNewDoc[] =
    "Configure alignment of stored conformers within one molecule; omitted fields use the defaults shown in "
    "the "
    "signature.";

// An empty direct_getset means that the class keeps the accessors option_class made. A table
// passed in must have static storage, since the spec stores the span and not a copy.
template <Bound T, const auto& Fields, const auto& NewDoc>
ClassSpec alignment_option_class(const char* doc, std::span<const GetSetEntry> direct_getset = {}) {
  ClassSpec spec = option_class<T, Fields, OptionArgs::Positional>(doc, "cap-alignment");
  spec.methods = NewEntry<T, Fields, NewDoc>::kMethods;
  // The generated signature shows conformer id defaults as dots, in line with the parameters
  // listed for new.
  spec.ctor_signature = signature_of<T, Fields>(Class<T>::name);
  if (!direct_getset.empty()) spec.getset = direct_getset;
  return spec;
}

// ---- results ----

using al::AlignmentResult;
using al::ConformerAlignmentReport;
using al::ConformerRmsd;

double result_rmsd(const AlignmentResult& r) { return r.rmsd; }
// The pairs are returned by value, so a list that Python code changes afterwards has no effect on
// the stored result.
std::vector<AtomPair> result_atom_map(const AlignmentResult& r) { return r.atom_map; }
// The bare matrix is wrapped in TransformValue to give it a Python class of its own, with a matrix
// method and a repr.
TransformValue result_transform(const AlignmentResult& r) { return {r.transform}; }
std::vector<std::vector<double>> transform_matrix(const TransformValue& t) {
  std::vector<std::vector<double>> rows(4);
  // The matrix is stored flat, row after row, and must hold 16 elements. Row 2 takes elements 8 to
  // 11, from begin + 8 up to but not including begin + 12.
  for (size_t i = 0; i < 4; ++i) rows[i].assign(t.matrix.begin() + 4 * i, t.matrix.begin() + 4 * i + 4);
  return rows;
}
uint64_t rmsd_probe_id(const ConformerRmsd& r) { return r.probe_conformer_id; }
uint64_t rmsd_reference_id(const ConformerRmsd& r) { return r.reference_conformer_id; }
double rmsd_value(const ConformerRmsd& r) { return r.rmsd; }
std::vector<double> report_rmsds(const ConformerAlignmentReport& r) { return r.rmsds; }

// The result values are exposed as methods, not attributes: Python code writes result.rmsd() with
// the call.
constexpr auto kResultRmsd = def<result_rmsd>("rmsd", "Root-mean-square coordinate deviation in angstroms.");
constexpr auto kResultAtomMap = def<result_atom_map>(
    "atom_map", "Return the selected probe-to-reference atom correspondence as AlignmentAtomMap pairs.");
constexpr auto kResultTransform = def<result_transform>(
    "transform", "Stored spatial transformation associated with this result or structural operator.");
constexpr auto kTransformMatrix =
    def<transform_matrix>("matrix", "Return the alignment homogeneous transformation matrix in row order.");
constexpr auto kRmsdProbeId = def<rmsd_probe_id>("probe_conformer_id", BV_PROBE_ID_DOC);
constexpr auto kRmsdReferenceId = def<rmsd_reference_id>("reference_conformer_id", BV_REFERENCE_ID_DOC);
constexpr auto kRmsdValue = def<rmsd_value>("rmsd", "Root-mean-square coordinate deviation in angstroms.");
constexpr auto kReportRmsds =
    def<report_rmsds>("rmsds", "Per-conformer RMSD values in the reported conformer order.");

constexpr MethodEntry kResultMethods[] = {method<kResultRmsd>(), method<kResultAtomMap>(),
                                          method<kResultTransform>()};
constexpr MethodEntry kTransformMethods[] = {method<kTransformMatrix>()};
constexpr MethodEntry kConformerRmsdMethods[] = {method<kRmsdProbeId>(), method<kRmsdReferenceId>(),
                                                 method<kRmsdValue>()};
constexpr MethodEntry kReportMethods[] = {method<kReportRmsds>()};

// Only the number of mapped atom pairs is printed, which keeps the text short for large molecules.
// A result with 12 pairs ends in mapped_atoms=12.
std::string result_text(const AlignmentResult& r) {
  return "AlignmentResult(rmsd=" + format_float_display(r.rmsd) +
         ", mapped_atoms=" + std::to_string(r.atom_map.size()) + ")";
}
// The text is the same for every transform; the numbers themselves come from the matrix method.
std::string transform_text(const TransformValue&) { return "AlignmentTransform(matrix=4x4)"; }
std::string conformer_rmsd_text(const ConformerRmsd& r) {
  return "ConformerRmsd(probe_conformer_id=" + std::to_string(r.probe_conformer_id) +
         ", reference_conformer_id=" + std::to_string(r.reference_conformer_id) +
         ", rmsd=" + format_float_display(r.rmsd) + ")";
}
// The figure printed is the count of values, not a deviation: a report over five conformers reads
// ConformerAlignmentReport(rmsds=5).
std::string report_text(const ConformerAlignmentReport& r) {
  return "ConformerAlignmentReport(rmsds=" + std::to_string(r.rmsds.size()) + ")";
}

const PyType_Slot kResultSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&text_repr<AlignmentResult, result_text>)}};
const PyType_Slot kTransformSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&text_repr<TransformValue, transform_text>)}};
const PyType_Slot kConformerRmsdSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&text_repr<ConformerRmsd, conformer_rmsd_text>)}};
const PyType_Slot kReportSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&text_repr<ConformerAlignmentReport, report_text>)}};

}  // namespace

// Registration stops at the first class that fails and returns -1. Classes added before that point
// are not taken back here, so the caller must treat the module as unusable. A new class needs a
// line here as well as its slot and spec below.
int register_alignment_classes(PyObject* module) {
  if (add_class<AtomPair>(module) < 0) return -1;
  if (add_class<al::AlignmentParameters>(module) < 0) return -1;
  if (add_class<BestAlignmentRecord>(module) < 0) return -1;
  if (add_class<AllConformerRmsdRecord>(module) < 0) return -1;
  if (add_class<CoordinateRmsdRecord>(module) < 0) return -1;
  if (add_class<al::ConformerAlignmentParameters>(module) < 0) return -1;
  if (add_class<TransformValue>(module) < 0) return -1;
  if (add_class<al::AlignmentResult>(module) < 0) return -1;
  if (add_class<al::ConformerRmsd>(module) < 0) return -1;
  return add_class<al::ConformerAlignmentReport>(module);
}

}  // namespace brevantis::py::alignment

namespace brevantis::py {

namespace al = ::brevantis::alignment;
namespace pa = alignment;

ClassSlot Class<al::AtomPair>::slot;
// A lambda builds this spec because role, feature and fields are set after class_spec returns,
// while the finished object is const.
const ClassSpec Class<al::AtomPair>::spec = [] {
  ClassSpec spec = class_spec<al::AtomPair>(
      "Explicit atom correspondences used for alignment, as (probe index, reference index) pairs.",
      pa::kPairMethods, pa::kPairGetSet, {}, pa::kPairSlots, "AlignmentAtomMap(probe_atom, reference_atom)",
      &constructor<pa::kNewPair>);
  spec.role = ClassRole::Value;
  spec.feature = "cap-alignment";
  spec.fields = pa::kPairFields;
  return spec;
}();

ClassSlot Class<al::AlignmentParameters>::slot;
// This class and ConformerAlignmentParameters pass a direct accessor table, so assigning one
// attribute converts and stores that field alone. The field and move tables given here must belong
// together.
const ClassSpec Class<al::AlignmentParameters>::spec =
    pa::alignment_option_class<al::AlignmentParameters, pa::kAlignmentFields, pa::kAlignmentNewDoc>(
        BV_DOC_OPTIONS("molecular alignment with explicit atom mapping"),
        pa::DirectOptionSet<al::AlignmentParameters, pa::kAlignmentFields, pa::kAlignmentMoves>::kGetSet);

ClassSlot Class<pa::BestAlignmentRecord>::slot;
// No accessor table is passed, so attribute assignment goes through what option_class supplies.
// That is why this record has a field table but no move table; the two RMSD option classes below
// are set up the same way.
const ClassSpec Class<pa::BestAlignmentRecord>::spec =
    pa::alignment_option_class<pa::BestAlignmentRecord, pa::kBestFields, pa::kBestNewDoc>(
        BV_DOC_OPTIONS("symmetry-aware molecular alignment"));

ClassSlot Class<pa::CoordinateRmsdRecord>::slot;
const ClassSpec Class<pa::CoordinateRmsdRecord>::spec =
    pa::alignment_option_class<pa::CoordinateRmsdRecord, pa::kCoordinateRmsdFields,
                               pa::kCoordinateRmsdNewDoc>(
        BV_DOC_OPTIONS("coordinate RMSD evaluation without fitting"));

ClassSlot Class<pa::AllConformerRmsdRecord>::slot;
const ClassSpec Class<pa::AllConformerRmsdRecord>::spec =
    pa::alignment_option_class<pa::AllConformerRmsdRecord, pa::kAllConformerFields, pa::kAllConformerNewDoc>(
        BV_DOC_OPTIONS("pairwise best RMSD between stored conformers"));

ClassSlot Class<al::ConformerAlignmentParameters>::slot;
const ClassSpec Class<al::ConformerAlignmentParameters>::spec =
    pa::alignment_option_class<al::ConformerAlignmentParameters, pa::kConformerAlignmentFields,
                               pa::kConformerAlignmentNewDoc>(
        BV_DOC_OPTIONS("alignment of stored conformers within one molecule"),
        pa::DirectOptionSet<al::ConformerAlignmentParameters, pa::kConformerAlignmentFields,
                            pa::kConformerAlignmentMoves>::kGetSet);

ClassSlot Class<al::AlignmentResult>::slot;
// Unlike the spec of AtomPair, the result specs pass neither a constructor nor a signature. They
// also have no attribute table, so their values are read through methods and cannot be assigned.
const ClassSpec Class<al::AlignmentResult>::spec = class_spec<al::AlignmentResult>(
    "Best alignment RMSD in angstroms together with the corresponding spatial transform.", pa::kResultMethods,
    {}, {}, pa::kResultSlots);

ClassSlot Class<pa::TransformValue>::slot;
const ClassSpec Class<pa::TransformValue>::spec = class_spec<pa::TransformValue>(
    "Rigid 3D alignment transform; read the matrix rather than assuming coordinates were changed.",
    pa::kTransformMethods, {}, {}, pa::kTransformSlots);

ClassSlot Class<al::ConformerRmsd>::slot;
const ClassSpec Class<al::ConformerRmsd>::spec =
    class_spec<al::ConformerRmsd>("RMSD in angstroms for one probe/reference conformer-ID pair.",
                                  pa::kConformerRmsdMethods, {}, {}, pa::kConformerRmsdSlots);

ClassSlot Class<al::ConformerAlignmentReport>::slot;
const ClassSpec Class<al::ConformerAlignmentReport>::spec =
    class_spec<al::ConformerAlignmentReport>("Molecule/conformer alignment report with ordered RMSD values.",
                                             pa::kReportMethods, {}, {}, pa::kReportSlots);

}  // namespace brevantis::py
