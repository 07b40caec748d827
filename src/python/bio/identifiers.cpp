// Structural identifiers from Python: atom names, residue and atom
// addresses, alternate-location labels and requests.

#include <optional>
#include <string_view>

#include "python/binding/convert.hpp"
#include "python/bio/bio_classes.hpp"

namespace brevantis::py {

namespace bio_binding {
namespace {

using ::brevantis::bio::AtomAddress;
using ::brevantis::bio::AtomName;
using ::brevantis::bio::ResidueAddress;

// The bytes of a `bytes` object (subclasses included); no text.
struct ByteText {
  // A borrowed view, not a copy: it is valid only while the Python object that owns the bytes is
  // alive.
  std::string_view bytes;
};

}  // namespace
}  // namespace bio_binding

// Lets a bound function take a ByteText parameter: convert() checks the object and fills the
// holder, then get() turns the holder into the argument. A str is refused rather than encoded, so
// the choice of encoding stays with the caller.
template <>
struct Arg<bio_binding::ByteText> {
  using holder = std::string_view;
  static constexpr const char* type_text = "builtins.bytes";
  static bool convert(PyObject* o, holder& out) {
    if (!PyBytes_Check(o)) return not_instance(o, "bytes");
    // The length comes from the object and not from a terminator, so b"C\0A" arrives as three
    // bytes with the NUL inside. These macros do no type check of their own and rely on the test
    // above.
    out = std::string_view(PyBytes_AS_STRING(o), static_cast<size_t>(PyBytes_GET_SIZE(o)));
    return true;
  }
  static bio_binding::ByteText get(holder& h) { return {h}; }
};

namespace bio_binding {
namespace {

// Copies the bytes into a new Python object, so the result does not depend on the lifetime of the
// view. If the allocation fails, the result is nullptr with a Python exception set.
PyObject* bytes_of(std::string_view raw) {
  return PyBytes_FromStringAndSize(raw.data(), static_cast<Py_ssize_t>(raw.size()));
}

// An empty optional reaches Python as None, so a name that is too wide or not ASCII raises
// nothing; an argument that is not bytes is already refused in convert().
std::optional<AtomName> atom_name_from_ascii(ByteText b) { return AtomName::from_ascii(b.bytes); }
std::string_view atom_name_as_str(const AtomName& n) { return n.raw(); }
// Reads the same raw() characters as as_str. A string_view result becomes a str, so this function
// builds the bytes object itself and returns it ready made.
PyObject* atom_name_as_bytes(const AtomName& n) { return bytes_of(n.raw()); }

constexpr auto kFromAscii = def_static<atom_name_from_ascii>(
    "from_ascii",
    "Construct an atom name from ASCII bytes; return None for invalid width or non-ASCII input.",
    ParamInfo{"bytes", "At most four ASCII bytes."});
constexpr auto kAsStr = def<atom_name_as_str>("as_str", "Return the text representation of the stored name.");
constexpr auto kAsBytes =
    def<atom_name_as_bytes>("as_bytes", "Return the stored source bytes without text normalization.");
constexpr MethodEntry kAtomNameMethods[] = {method<kFromAscii>(), method<kAsStr>(), method<kAsBytes>()};

// The label is a number from 0 to 255, not a one-character string: the label "A" is
// AltLocLabel(65).
AltLocLabel new_altloc_label(uint8_t value) { return AltLocLabel{value}; }
uint8_t altloc_label_value(const AltLocLabel& label) { return label.value; }

// Absent from the method table below on purpose of its use: the class spec hands it to
// constructor<>, which makes it the code behind AltLocLabel(value).
constexpr auto kAltLocLabelNew =
    def_static<new_altloc_label>("AltLocLabel", "", ParamInfo{"value", "The label's character code."});
constexpr auto kAltLocLabelValue =
    def<altloc_label_value>("value", "Return the stored alternate-location character code.");
constexpr MethodEntry kAltLocLabelMethods[] = {method<kAltLocLabelValue>()};

// The tag, not the code, tells the two cases apart. Exact(None) gives {Exact, 0}, while
// Exact(AltLocLabel(65)) gives {ExactLabel, 65}; a label whose code is 0 gives {ExactLabel, 0} and
// so stays distinct from None.
AltLocRequest exact_request(OrNone<AltLocLabel> altloc) {
  if (altloc.value == nullptr) return AltLocRequest{AltLocRequest::Tag::Exact, 0};
  return AltLocRequest{AltLocRequest::Tag::ExactLabel, altloc.value->value};
}
// Fills the class attribute AltLocRequest.Any, so it returns a wrapped Python object instead of
// the plain value. The 0 is only a filler, as Any names no label.
PyObject* any_request() { return wrap(AltLocRequest{AltLocRequest::Tag::Any, 0}); }

constexpr auto kExact =
    def_static<exact_request>("Exact", "Construct a request for the supplied alternate-location label.",
                              ParamInfo{"altloc", "An AltLocLabel, or None for sites without one."});
constexpr MethodEntry kAltLocRequestMethods[] = {method<kExact>()};
constexpr ClassAttrEntry kAltLocRequestAttrs[] = {{"Any", &any_request}};

// The number and the insertion code are both optional, and an absent one is passed on as an empty
// optional rather than as 0.
std::optional<int32_t> address_sequence_number(const ResidueAddress& a) { return a.sequence_number; }
std::optional<uint8_t> address_insertion_code(const ResidueAddress& a) { return a.insertion_code; }
std::string_view address_segment(const ResidueAddress& a) { return a.segment_text(); }
std::string_view address_name(const ResidueAddress& a) { return a.name.raw(); }

constexpr GetSetEntry kResidueAddressGetters[] = {
    getter<address_sequence_number>("sequence_number",
                                    "Source residue sequence number, not a local row identifier."),
    getter<address_insertion_code>("insertion_code", "Source residue insertion code."),
    getter<address_segment>("segment", "Source segment identifier, when present."),
    getter<address_name>("name", "Stored name of this value."),
};

std::string_view atom_address_chain(const AtomAddress& a) { return a.chain_name.raw(); }
// Returned by value, so Python gets a separate ResidueAddress and not a pointer into this atom
// address.
ResidueAddress atom_address_residue(const AtomAddress& a) { return a.residue; }
std::string_view atom_address_atom_name(const AtomAddress& a) { return a.logical_atom_name; }
// Unlike the insertion code this is a plain byte, so Python gets an integer in every case and
// never None.
uint8_t atom_address_altloc(const AtomAddress& a) { return a.altloc; }

constexpr GetSetEntry kAtomAddressGetters[] = {
    getter<atom_address_chain>("chain_name", "Chain name recorded by the source structural address."),
    getter<atom_address_residue>("residue", "Return the parent residue reference."),
    getter<atom_address_atom_name>(
        "logical_atom_name", "Atom name used for structural-address matching, excluding storage padding."),
    getter<atom_address_altloc>("altloc",
                                "Alternate-location label represented as an integer character code."),
};

}  // namespace

}  // namespace bio_binding

ClassSlot Class<::brevantis::bio::AtomName>::slot;
const ClassSpec Class<::brevantis::bio::AtomName>::spec = in_bio(class_spec<::brevantis::bio::AtomName>(
    "Fixed-width structural atom name with explicit byte and text access.", bio_binding::kAtomNameMethods));

ClassSlot Class<::brevantis::bio::ResidueAddress>::slot;
const ClassSpec Class<::brevantis::bio::ResidueAddress>::spec = in_bio(class_spec<
                                                                       ::brevantis::bio::ResidueAddress>(
    "Structural residue address carrying sequence number, insertion code, segment and residue name; not a "
    "local row index.",
    {}, bio_binding::kResidueAddressGetters));

ClassSlot Class<::brevantis::bio::AtomAddress>::slot;
const ClassSpec Class<::brevantis::bio::AtomAddress>::spec = in_bio(class_spec<::brevantis::bio::AtomAddress>(
    "Logical structural atom address identified by chain, residue, atom name and alternate-location label.",
    {}, bio_binding::kAtomAddressGetters));

ClassSlot Class<bio_binding::AltLocLabel>::slot;
const ClassSpec Class<bio_binding::AltLocLabel>::spec = in_bio(class_spec<bio_binding::AltLocLabel>(
    "Stored alternate-location label for a structural atom site.", bio_binding::kAltLocLabelMethods, {}, {},
    {}, "AltLocLabel(value)", &constructor<bio_binding::kAltLocLabelNew>));

ClassSlot Class<bio_binding::AltLocRequest>::slot;
// No constructor is passed here, in contrast to AltLocLabel: the entries given for making a
// request are the Exact method and the Any attribute.
const ClassSpec Class<bio_binding::AltLocRequest>::spec = in_bio(class_spec<bio_binding::AltLocRequest>(
    "Alternate-location selection request: any alternate or an exact label.",
    bio_binding::kAltLocRequestMethods, {}, bio_binding::kAltLocRequestAttrs));

}  // namespace brevantis::py
