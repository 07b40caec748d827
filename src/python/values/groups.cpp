// Group-level annotations as immutable values: enhanced-stereo groups,
// substance groups with their kinds, brackets, display records and
// crossing states, template attachments and stereo ligand references.

#include <string>

#include "python/binding/module.hpp"
#include "python/binding/py_enums.hpp"
#include "python/errors/errors.hpp"
#include "python/values/group_classes.hpp"

namespace brevantis::py {
namespace {

using model::SGroupBracket;
using model::SGroupCState;
using model::SGroupDisplay;
using model::StereoGroup;
using model::SubstanceGroup;
using model::SubstanceGroupKind;
using model::SubstanceGroupKindCode;
using model::TemplateAttachment;
using model::TemplateAttachmentOrder;

// Gives Python read access to group annotations, with static constructors for some of them. A
// typical binding takes one path: a small free function reads or builds a native value, a def,
// def_static or getter constant pairs it with its Python name and doc text, a table collects those
// constants, and a Class<T>::spec definition near the end takes the table. Atom and bond
// references leave as plain integers, with vectors of them going through indices(). Accessors take
// the native value by const reference, so reading leaves it unchanged. The two register functions
// at the bottom add the finished classes to a module.
template <class IdT>
std::vector<uint64_t> indices(const std::vector<IdT>& ids) {
  // Copies the numbers in stored order and keeps duplicates, so ids with values 4, 7, 4 come out
  // as 4, 7, 4. An empty input gives an empty vector.
  std::vector<uint64_t> out;
  out.reserve(ids.size());
  for (IdT id : ids) out.push_back(id.value);
  return out;
}

// ---- StereoGroup ----

std::optional<uint32_t> stereo_group_id(const StereoGroup& g) { return g.id; }
std::vector<uint64_t> stereo_group_atoms(const StereoGroup& g) { return indices(g.atoms); }
std::vector<uint64_t> stereo_group_bonds(const StereoGroup& g) { return indices(g.bonds); }

constexpr auto kStereoGroupId = def<stereo_group_id>(
    "id",
    "Stored enhanced-stereochemistry group identifier, or None when no explicit identifier is present.");
constexpr auto kStereoGroupAtoms = def<stereo_group_atoms>(
    "atoms", "Return zero-based atom indices belonging to this enhanced-stereochemistry group.");
constexpr auto kStereoGroupBonds = def<stereo_group_bonds>(
    "bonds", "Return zero-based bond indices belonging to this enhanced-stereochemistry group.");
constexpr MethodEntry kStereoGroupMethods[] = {method<kStereoGroupId>(), method<kStereoGroupAtoms>(),
                                               method<kStereoGroupBonds>()};

// ---- SubstanceGroupId ----

SubstanceGroupId new_id(uint64_t index) { return SubstanceGroupId(index); }
// Inverse of new_id(): the number passed in is returned unchanged, and neither direction checks it
// against a molecule, because none is at hand.
uint64_t id_index(const SubstanceGroupId& id) { return id.value; }

constexpr auto kNewId =
    def_static<new_id>("new", "Construct a SubstanceGroupId value from the supplied inputs.",
                       ParamInfo{"index", "Zero-based substance-group index."});
constexpr auto kIdIndex =
    def<id_index>("index", "Return the zero-based substance-group index in its owning molecule.");
constexpr MethodEntry kIdMethods[] = {method<kNewId>(), method<kIdIndex>()};

// Index 3 prints as SubstanceGroupId(3). The cast matters because uint64_t is unsigned long on
// some platforms, while %llu reads an unsigned long long from the variable arguments.
PyObject* id_repr(PyObject* self) {
  return PyUnicode_FromFormat("SubstanceGroupId(%llu)", static_cast<unsigned long long>(
                                                            as_native<SubstanceGroupId>(self)->value.value));
}
const PyType_Slot kIdSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(id_repr)}};

// ---- SubstanceGroupKind ----

SubstanceGroupKind generic_kind(std::string_view value) {
  // The text is not compared with the standard names here, so a value spelled like a standard kind
  // still goes through generic_text().
  return SubstanceGroupKind::generic_text(model::properties::PropertyText(value));
}
// The code decides, not the text: a generic kind with empty text gives an empty string, while a
// standard kind gives None.
std::optional<std::string> generic_value(const SubstanceGroupKind& k) {
  if (k.code != SubstanceGroupKindCode::Generic) return std::nullopt;
  return k.generic.bytes;
}

constexpr auto kGeneric = def_static<generic_kind>(
    "Generic",
    "Construct an explicitly named substance-group kind not represented by a dedicated standard value.",
    ParamInfo{"value", "The kind's text."});
// Just the generic constructor is a method. The standard kinds are class attributes, built by
// kind_attrs() below.
constexpr MethodEntry kKindMethods[] = {method<kGeneric>()};
constexpr GetSetEntry kKindGetSet[] = {
    getter<generic_value>(
        "generic_value",
        "Return the generic substance-group kind text, or None for a dedicated standard kind."),
};

// The code is a template argument so that each instantiation is an ordinary function without
// arguments, whose address can sit in a constexpr table. A runtime parameter would not fit that
// signature.
template <SubstanceGroupKindCode C>
PyObject* make_kind() {
  return wrap(SubstanceGroupKind::of(C));
}

template <size_t... I>
constexpr auto kind_attrs(std::index_sequence<I...>) {
  // data() hands over a pointer without a length, so the names must be backed by text that ends in
  // a NUL, as string literals are.
  return std::array<ClassAttrEntry, sizeof...(I)>{ClassAttrEntry{
      model::kSubstanceGroupKindNames[I].data(), &make_kind<static_cast<SubstanceGroupKindCode>(I)>}...};
}
// Every standard kind; Generic is the static method.
constexpr auto kKindAttrs = kind_attrs(std::make_index_sequence<14>{});

// Supports == and != between two kinds. For an ordering operator or a foreign type it returns
// NotImplemented, which lets Python try the other operand and then fall back to its default
// behaviour.
PyObject* kind_richcompare(PyObject* self, PyObject* other, int op) {
  if ((op != Py_EQ && op != Py_NE) || !is_instance<SubstanceGroupKind>(other)) {
    // A null return with the exception still set is how a slot reports failure. Returning
    // NotImplemented with an error pending would break the Python calling convention, so a failure
    // in the instance test has to be passed on first.
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NOTIMPLEMENTED;
  }
  const bool equal =
      as_native<SubstanceGroupKind>(self)->value == as_native<SubstanceGroupKind>(other)->value;
  // The guard above leaves Py_EQ and Py_NE as the possible operators, so whatever is not Py_EQ
  // must be Py_NE and takes the negated result.
  return to_py(op == Py_EQ ? equal : !equal);
}

// Produces text that mirrors how the kind is spelled in Python. A generic kind with text abc gives
// SubstanceGroupKind.Generic('abc'), and a standard one gives the class name, a dot and the enum
// name.
PyObject* kind_repr(PyObject* self) {
  const SubstanceGroupKind& k = as_native<SubstanceGroupKind>(self)->value;
  if (k.code == SubstanceGroupKindCode::Generic) {
    Ref text(to_py(k.generic.view()));
    // %R needs a real object, so a failed conversion must return here with its exception still
    // set.
    if (!text) return nullptr;
    return PyUnicode_FromFormat("SubstanceGroupKind.Generic(%R)", text.get());
  }
  // The std::string guarantees the terminating NUL that %s relies on, and keeps the characters
  // alive until the formatting call has returned.
  const std::string name(model::enum_name(k.code));
  return PyUnicode_FromFormat("SubstanceGroupKind.%s", name.c_str());
}

const PyType_Slot kKindSlots[] = {{Py_tp_richcompare, reinterpret_cast<void*>(kind_richcompare)},
                                  {Py_tp_repr, reinterpret_cast<void*>(kind_repr)}};

// ---- SGroupBracket, SGroupCState, SGroupDisplay ----

model::Point3 point(const std::array<Real, 3>& p) { return {p[0], p[1], p[2]}; }

// The fixed-size arrays put the three-by-three shape into the signature, so the constant indices
// here and in point() cannot run past the end.
SGroupBracket new_bracket(std::array<std::array<Real, 3>, 3> points) {
  return SGroupBracket{{point(points[0]), point(points[1]), point(points[2])}};
}
// Returns a copy, so a change to the result in Python does not reach the stored bracket.
std::vector<model::Point3> bracket_points(const SGroupBracket& b) { return b.points; }

constexpr auto kNewBracket =
    def_static<new_bracket>("new", "Construct a SGroupBracket value from the supplied inputs.",
                            ParamInfo{"points", "Three points of three coordinates."});
constexpr auto kBracketPoints =
    def<bracket_points>("points", "Three points defining the substance-group bracket geometry.");
constexpr MethodEntry kBracketMethods[] = {method<kNewBracket>(), method<kBracketPoints>()};

// Builds the aggregate by position: bond first, then vector. The bond index is stored as given,
// with no range check, since the value is not tied to a molecule yet.
SGroupCState new_cstate(uint64_t bond, std::array<Real, 3> vector) {
  return SGroupCState{BondId(bond), point(vector)};
}
uint64_t cstate_bond(const SGroupCState& c) { return c.bond.value; }
model::Point3 cstate_vector(const SGroupCState& c) { return c.vector; }

constexpr auto kNewCState = def_static<new_cstate>(
    "new", "Construct a SGroupCState value from the supplied inputs.",
    ParamInfo{"bond", "Zero-based bond index."}, ParamInfo{"vector", "Three vector components."});
constexpr auto kCStateBond = def<cstate_bond>(
    "bond", "Return the zero-based bond index referenced by this substance-group connection state.");
constexpr auto kCStateVector =
    def<cstate_vector>("vector", "Three-component vector retained by this SGroup connection state.");
constexpr MethodEntry kCStateMethods[] = {method<kNewCState>(), method<kCStateBond>(),
                                          method<kCStateVector>()};

std::vector<SGroupBracket> display_brackets(const SGroupDisplay& d) { return d.brackets; }
constexpr auto kDisplayBrackets =
    def<display_brackets>("brackets", "Substance-group bracket geometries in stored order.");
// There is no constructor in this table. A display is obtained from a group through
// group_display().
constexpr MethodEntry kDisplayMethods[] = {method<kDisplayBrackets>()};

// ---- SubstanceGroup ----

SubstanceGroup new_group(const SubstanceGroupId& id, const SubstanceGroupKind& kind) {
  // Takes just the id and the kind; the display, the connection states and the crossing-bond lists
  // start as new_() leaves them.
  return SubstanceGroup::new_(id, kind);
}
SubstanceGroupId group_id(const SubstanceGroup& g) { return g.id; }
SubstanceGroupKind group_kind(const SubstanceGroup& g) { return g.kind; }
// The optional carries over to Python, so a group without display data gives None rather than an
// empty display.
std::optional<SGroupDisplay> group_display(const SubstanceGroup& g) { return g.display; }
std::vector<SGroupCState> group_cstates(const SubstanceGroup& g) { return g.cstates; }
std::vector<uint64_t> head_crossing_bonds(const SubstanceGroup& g) { return indices(g.head_crossing_bonds); }
// Kept as a flat list in stored order. The position of an index carries meaning here, so it must
// not be sorted or stripped of duplicates.
std::vector<uint64_t> crossing_bond_correspondence(const SubstanceGroup& g) {
  return indices(g.crossing_bond_correspondence);
}

constexpr auto kNewGroup =
    def_static<new_group>("new", "Construct a SubstanceGroup value from the supplied inputs.",
                          ParamInfo{"id", "The group's identifier."}, ParamInfo{"kind", "The group's kind."});
constexpr auto kGroupId =
    def<group_id>("id", "Zero-based identifier in the owning object; not a PDB serial or residue number.");
constexpr auto kGroupKind =
    def<group_kind>("kind", "Classification/discriminant of this value as defined by its owning type.");
constexpr auto kGroupDisplay = def<group_display>("display", "Substance-group display annotations.");
constexpr auto kGroupCStates =
    def<group_cstates>("cstates", "Substance-group bond crossing/connection vectors in stored order.");
constexpr auto kHeadCrossing = def<head_crossing_bonds>(
    "head_crossing_bonds",
    "Ordered crossing-bond references encoded by V3000 ``XBHEAD`` and CX\npolymer head-crossing state.");
constexpr auto kCorrespondence =
    def<crossing_bond_correspondence>("crossing_bond_correspondence",
                                      "Ordered crossing-bond correspondence references encoded by "
                                      "V3000\n``XBCORR`` and CX polymer tail-crossing "
                                      "state.");
// These accessors are registered as methods, so Python calls them with parentheses, unlike the
// LigandRef attributes below.
constexpr MethodEntry kGroupMethods[] = {
    method<kNewGroup>(),     method<kGroupId>(),      method<kGroupKind>(),     method<kGroupDisplay>(),
    method<kGroupCStates>(), method<kHeadCrossing>(), method<kCorrespondence>()};

// ---- TemplateAttachment, TemplateAttachmentOrder ----

std::string_view attachment_label(const TemplateAttachment& a) { return a.label; }
// Unwraps the atom id into a plain integer, in the same zero-based numbering as the atom lists of
// StereoGroup.
uint64_t attachment_target(const TemplateAttachment& a) { return a.target.value; }
std::vector<TemplateAttachment> order_entries(const TemplateAttachmentOrder& o) { return o.entries; }

constexpr auto kAttachmentLabel =
    def<attachment_label>("label", "Label retained for this template attachment.");
constexpr auto kAttachmentTarget =
    def<attachment_target>("target", "Zero-based atom index that this template attachment points to.");
constexpr MethodEntry kAttachmentMethods[] = {method<kAttachmentLabel>(), method<kAttachmentTarget>()};
constexpr auto kOrderEntries =
    def<order_entries>("entries", "Return retained entries in their stored order.");
constexpr MethodEntry kOrderMethods[] = {method<kOrderEntries>()};

// ---- LigandRef ----

LigandRef new_ligand_ref(std::optional<uint64_t> atom) {
  // Tests whether an index was given, not whether it is nonzero. Atom 0 therefore becomes {false,
  // 0} and None becomes {true, 0}; both store the number 0 and differ just in the flag.
  return atom ? LigandRef{false, *atom} : LigandRef{true, 0};
}
std::optional<uint64_t> ligand_atom(const LigandRef& r) {
  // The flag must be read before the number, because a hydrogen reference stores 0, which is also
  // the index of the first atom.
  if (r.implicit_hydrogen) return std::nullopt;
  return r.atom;
}
bool is_implicit_hydrogen(const LigandRef& r) { return r.implicit_hydrogen; }

// The default text None matches the optional parameter, so a call without arguments describes an
// implicit hydrogen. This constant goes to the class through constructor<> rather than through a
// method table.
constexpr auto kNewLigandRef = def_static<new_ligand_ref>(
    "LigandRef", "", ParamInfo{"atom", "Atom index, or None for an implicit hydrogen.", "None"});
constexpr GetSetEntry kLigandGetSet[] = {
    getter<ligand_atom>("atom", "Referenced atom index, or None for an implicit hydrogen."),
    getter<is_implicit_hydrogen>("is_implicit_hydrogen",
                                 "Whether the reference stands for an implicit hydrogen."),
};

// The output has the form of the constructor call: index 7 gives LigandRef(atom=7), and a hydrogen
// gives LigandRef(atom=None).
PyObject* ligand_repr(PyObject* self) {
  const LigandRef& r = as_native<LigandRef>(self)->value;
  if (r.implicit_hydrogen) return PyUnicode_FromString("LigandRef(atom=None)");
  return PyUnicode_FromFormat("LigandRef(atom=%llu)", static_cast<unsigned long long>(r.atom));
}
const PyType_Slot kLigandSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(ligand_repr)}};

}  // namespace

// Defines the two static members for T. The variadic part is passed on to class_spec() by
// position, and the closing semicolon comes from the place of use. The uses stand outside the
// unnamed namespace because they define members of Class, which belongs to the enclosing one.
#define BV_GROUP_CLASS(T, doc, ...) \
  ClassSlot Class<T>::slot;         \
  const ClassSpec Class<T>::spec = class_spec<T>(doc, __VA_ARGS__)

BV_GROUP_CLASS(StereoGroup, "Detached enhanced-stereo membership with independent read and write IDs.",
               kStereoGroupMethods);
// The two empty braces hold the places of the attribute getters and the class attributes, so that
// the slots land in their own parameter.
BV_GROUP_CLASS(SubstanceGroupId, "Local identifier of a substance-group annotation in a molecular graph.",
               kIdMethods, {}, {}, kIdSlots);
BV_GROUP_CLASS(
    SubstanceGroupKind,
    "MOL/SDF substance-group classification, including standard kinds and an explicit generic kind.",
    kKindMethods, kKindGetSet, kKindAttrs, kKindSlots);
BV_GROUP_CLASS(SGroupBracket, "Three-point bracket geometry associated with a substance group.",
               kBracketMethods);
BV_GROUP_CLASS(SGroupCState,
               "Substance-group bond reference and its three-component crossing/connection vector.",
               kCStateMethods);
BV_GROUP_CLASS(SGroupDisplay,
               "Display annotations attached to a substance group, including bracket geometries.",
               kDisplayMethods);
BV_GROUP_CLASS(SubstanceGroup,
               "Substance-group annotation with typed kind, referenced atoms/bonds, properties and "
               "display/connection data.",
               kGroupMethods);
BV_GROUP_CLASS(
    TemplateAttachment,
    "One ordered template-attachment entry carried by an atom.\n\n``target`` is a canonical Brevantis "
    "atom-table id. Source row numbers and\nbookmarks must be resolved before this value is constructed.",
    kAttachmentMethods);
BV_GROUP_CLASS(TemplateAttachmentOrder, "Ordered template attachment state associated with one carrier atom.",
               kOrderMethods);
// Written out instead of using the macro, because this spec is wrapped in subclassable() and also
// passes a signature text and a constructor.
ClassSlot Class<LigandRef>::slot;
const ClassSpec Class<LigandRef>::spec = subclassable(class_spec<LigandRef>(
    "Stereochemical ligand reference identifying a graph atom or an implicit hydrogen.", {}, kLigandGetSet,
    {}, kLigandSlots, "LigandRef(atom=None)", constructor<kNewLigandRef>));

#undef BV_GROUP_CLASS

// StereoGroup is added here together with the substance-group classes, while LigandRef is left to
// register_stereo_reading().
int register_substance_groups(PyObject* module) {
  return add_classes<SubstanceGroupId, model::SubstanceGroupKind, model::SGroupBracket, model::SGroupCState,
                     model::SGroupDisplay, model::SubstanceGroup, model::TemplateAttachment,
                     model::TemplateAttachmentOrder, model::StereoGroup>(module);
}

int register_stereo_reading(PyObject* module) {
  // The || stops at the first failure, so the exception is not added once the class has failed,
  // and -1 tells the caller that registration did not finish.
  if (add_class<LigandRef>(module) < 0 || add_exception(module, Exc::StereoReadError) < 0) return -1;
  return add_stereo_reading_vocabulary(module);
}

}  // namespace brevantis::py
