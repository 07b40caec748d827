// The fingerprint value classes: dense and sparse bit fingerprints, the two
// sparse count fingerprints, and the bit-information collector.

#include <bit>
#include <iterator>
#include <string>
#include <type_traits>

#include "operations/op_spec.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/module.hpp"
#include "python/fingerprints/fingerprint_classes.hpp"

namespace brevantis::py::fingerprints {
namespace {

namespace fp = ::brevantis::fingerprints;
using fp::FingerprintAdditionalOutput;
using fp::FingerprintError;

// ---- Fingerprint ----

std::expected<fp::Fingerprint, FingerprintError> from_on_bits(uint32_t n_bits,
                                                              std::vector<uint32_t> on_bits) {
  // The indices are checked in a pass of their own, before the fingerprint is built, because the
  // second loop writes through an unchecked setter. The bound is exclusive: for n_bits = 8, index
  // 7 passes and index 8 is refused. The error names the first offending index in list order
  // together with the width. With n_bits = 0 no index can pass.
  for (uint32_t bit : on_bits) {
    if (bit >= n_bits) return std::unexpected(FingerprintError::SparseIndexOutOfRange{bit, n_bits});
  }
  fp::Fingerprint out(n_bits);
  for (uint32_t bit : on_bits) out.set_bit_unchecked(bit);
  return out;
}

// Similarity is the number of bits set in both fingerprints divided by the number set in at least
// one. With words 0b1011 and 0b0110, the OR 0b1111 counts 4 and the AND 0b0010 counts 1, so the
// result is 0.25. Operands of different width give BitLengthMismatch with self's width first.
std::expected<double, FingerprintError> tanimoto(const fp::Fingerprint& self, const fp::Fingerprint& other) {
  if (self.n_bits() != other.n_bits()) {
    return std::unexpected(FingerprintError::BitLengthMismatch{self.n_bits(), other.n_bits()});
  }
  // One pass over both word lists gives the union and the intersection.
  uint64_t either = 0;
  uint64_t common = 0;
  // The loop is bounded by self's word count and indexes other with the same w, which relies on
  // the width check above. The counts are summed in 64 bits and converted to double before the
  // division, since integer division would turn ratios below one into 0.
  for (size_t w = 0; w < self.words().size(); ++w) {
    either += std::popcount(self.words()[w] | other.words()[w]);
    common += std::popcount(self.words()[w] & other.words()[w]);
  }
  // Two fingerprints without a set bit have an empty union. The ratio would be 0/0, a NaN, so this
  // case is defined as 0.0 even though the two operands are equal.
  if (either == 0) return 0.0;
  return static_cast<double>(common) / static_cast<double>(either);
}

uint64_t n_bits(const fp::Fingerprint& self) { return self.n_bits(); }
std::vector<uint32_t> on_bits(const fp::Fingerprint& self) { return self.get_on_bits(); }
PyObject* to_numpy(const fp::Fingerprint& self) {
  // One zero byte is laid out per logical bit, then a 1 is written at the set indices: width 4
  // with bits 0 and 3 set gives 1, 0, 0, 1. The subscript is not bounds-checked, so it depends on
  // get_on_bits() returning indices below n_bits(), which from_on_bits enforces for the
  // fingerprints it builds.
  std::vector<uint8_t> bytes(self.n_bits(), 0);
  for (uint32_t bit : self.get_on_bits()) bytes[bit] = 1;
  return u8_vector_to_numpy(bytes);
}

// A static method that serves as a named constructor. The exception its text mentions comes from
// the error branch of the std::expected that from_on_bits returns.
constexpr auto kFromOnBits =
    def_static<from_on_bits>("from_on_bits",
                             "Construct a bit fingerprint of the given width from zero-based set-bit "
                             "indices; out-of-range indices raise "
                             "FingerprintError.",
                             ParamInfo{"n_bits", "Logical width in bits."},
                             ParamInfo{"on_bits", "Zero-based indices of the set bits."});
constexpr auto kTanimoto = def<tanimoto>(
    "tanimoto",
    "Return intersection/union Tanimoto similarity with an equal-width bit fingerprint; unequal widths raise "
    "FingerprintError.",
    ParamInfo{"other", "The fingerprint to compare with."});
constexpr auto kNBits =
    def<n_bits>("n_bits", "Return the logical fingerprint width in bits, not the number of set bits.");
constexpr auto kOnBits = def<on_bits>("on_bits", "Return set-bit indices in increasing logical bit order.");
constexpr auto kToNumpy = def<to_numpy>(
    "to_numpy",
    "Return an independent C-contiguous uint8 NumPy array of shape (n_bits,), containing 0 or 1 in logical "
    "bit-index order.");
// This table is handed to the class spec of Fingerprint at the end of the file. A new def constant
// does not become a method of the class until it is listed here.
constexpr MethodEntry kFingerprintMethods[] = {method<kFromOnBits>(), method<kTanimoto>(), method<kNBits>(),
                                               method<kOnBits>(), method<kToNumpy>()};

// Slot functions have signatures fixed by CPython, so they take a bare PyObject* and unwrap the
// native value themselves. The length is the logical width: a 2048-bit fingerprint with three bits
// set has length 2048, not 3.
Py_ssize_t fingerprint_len(PyObject* self) {
  return static_cast<Py_ssize_t>(as_native<fp::Fingerprint>(self)->value.n_bits());
}
PyObject* fingerprint_repr(PyObject* self) {
  return to_py("Fingerprint(n_bits=" + std::to_string(as_native<fp::Fingerprint>(self)->value.n_bits()) +
               ")");
}
// Type slots hold void pointers, so the casts remove the compiler's check of the signatures. A
// length function must take a PyObject* and return Py_ssize_t, and a repr function must take a
// PyObject* and return a new PyObject*.
const PyType_Slot kFingerprintSlots[] = {{Py_sq_length, reinterpret_cast<void*>(fingerprint_len)},
                                         {Py_tp_repr, reinterpret_cast<void*>(fingerprint_repr)}};

// ---- SparseBitFingerprint ----

uint64_t sparse_n_bits(const fp::SparseBitFingerprint& self) { return self.n_bits; }
// The braces hold two iterators, so the vector's range constructor copies the elements. Nothing is
// sorted here: the list follows the iteration order of self.bits, and the ascending order promised
// in the method text depends on that container.
std::vector<int32_t> sparse_on_bits(const fp::SparseBitFingerprint& self) {
  return {self.bits.begin(), self.bits.end()};
}
constexpr auto kSparseNBits = def<sparse_n_bits>("n_bits", "Logical width of the fingerprint in bits.");
constexpr auto kSparseOnBits = def<sparse_on_bits>(
    "on_bits",
    "Return the stored signed values in signed ascending order: ids of 2**31 and above are stored wrapped to "
    "negative values and come first (id 2147483649 is -2147483647, id 4294967295 is -1).");
constexpr MethodEntry kSparseBitMethods[] = {method<kSparseNBits>(), method<kSparseOnBits>()};

// The length is the size of the id space and says nothing about how many ids are stored.
Py_ssize_t sparse_len(PyObject* self) {
  return static_cast<Py_ssize_t>(as_native<fp::SparseBitFingerprint>(self)->value.n_bits);
}
PyObject* sparse_repr(PyObject* self) {
  return to_py("SparseBitFingerprint(n_bits=" +
               std::to_string(as_native<fp::SparseBitFingerprint>(self)->value.n_bits) + ")");
}
const PyType_Slot kSparseBitSlots[] = {{Py_sq_length, reinterpret_cast<void*>(sparse_len)},
                                       {Py_tp_repr, reinterpret_cast<void*>(sparse_repr)}};

// ---- the two sparse count fingerprints ----

template <class C>
struct Counts {
  using Index = decltype(C().length());
  // One set of static wrappers serves both count classes. Index is deduced from what length()
  // returns, so the length and the feature indices take the type that fits the class without
  // naming it.
  static C new_(Index length) { return C(length); }
  static uint64_t length(const C& self) { return self.length(); }
  static std::expected<int32_t, FingerprintError> value(const C& self, Index index) {
    return self.value(index);
  }
  // This wrapper takes self by mutable reference and edits it in place, unlike the arithmetic and
  // fuzzy wrappers, which take self const and return a new C. Success carries no value; a failure
  // travels in the error branch.
  static std::expected<void, FingerprintError> set_value(C& self, Index index, int32_t value) {
    return self.set_value(index, value);
  }
  // PyDict_SetItem takes its own references, so the Ref objects drop theirs at the end of each
  // turn. A failed conversion or insertion returns null, and the partly filled dictionary is
  // released with its Ref. On success release() hands the reference to the caller.
  static PyObject* nonzero_elements(const C& self) {
    Ref dict(PyDict_New());
    if (!dict) return nullptr;
    for (const auto& [index, count] : self.entries()) {
      Ref key(to_py(index));
      Ref value(to_py(count));
      if (!key || !value || PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return nullptr;
    }
    return dict.release();
  }
  // An omitted use_abs counts as false. With stored counts 3 and -2 the plain total is 1 and the
  // absolute total is 5.
  static std::expected<int32_t, FingerprintError> total_value(const C& self, Default<bool, false> use_abs) {
    return self.total_value(use_abs.value);
  }
  // Both operands have the same type C, so a 32-bit and a 64-bit fingerprint do not combine here.
  // They are const, and the result is a separate object.
  static std::expected<C, FingerprintError> fuzzy_and(const C& self, const C& other) {
    return self.fuzzy_and(other);
  }
  static std::expected<C, FingerprintError> fuzzy_or(const C& self, const C& other) {
    return self.fuzzy_or(other);
  }
  static std::expected<C, FingerprintError> with_added(const C& self, const C& other) {
    return self.with_added(other);
  }
  static std::expected<C, FingerprintError> with_subtracted(const C& self, const C& other) {
    return self.with_subtracted(other);
  }
  // Op is a template argument rather than a parameter, so one body yields four functions of the
  // (self, value) shape, one for each operation named by the constants below.
  template <typename C::Scalar Op>
  static std::expected<C, FingerprintError> with_scalar(const C& self, int32_t value) {
    return self.with_scalar(Op, value);
  }
  static constexpr const char* kNewDoc =
      std::is_same_v<C, fp::SparseCountFingerprint32>
          ? "Construct a SparseCountFingerprint32 value from the supplied inputs."
          : "Construct a SparseCountFingerprint value from the supplied inputs.";
};

// A variable template, instantiated for a fingerprint class when kCountMethods<C> names it. The
// other kCount constants follow the same pattern, so a change to one of them reaches both Python
// classes.
template <class C>
constexpr auto kCountNew = def_static<Counts<C>::new_>("new", Counts<C>::kNewDoc,
                                                       ParamInfo{"length",
                                                                 "Logical size of the index space."});
template <class C>
constexpr auto kCountLength = def<Counts<C>::length>("length",
                                                     "Logical size of the sparse fingerprint index space.");
template <class C>
constexpr auto kCountValue = def<Counts<C>::value>(
    "value", "Return the count at the supplied sparse fingerprint index; absent entries have count zero.",
    ParamInfo{"index", "Feature index."});
template <class C>
constexpr auto kCountSetValue = def<Counts<C>::set_value>(
    "set_value", "Set the count at one sparse fingerprint index; a zero count removes the nonzero entry.",
    ParamInfo{"index", "Feature index."}, ParamInfo{"value", "The new count."});
template <class C>
constexpr auto kCountNonzero = def<Counts<C>::nonzero_elements>(
    "nonzero_elements", "Return a dictionary mapping sparse fingerprint feature indices to nonzero counts.");
template <class C>
constexpr auto kCountTotal =
    def<Counts<C>::total_value>("total_value", "Return the sum of the stored sparse fingerprint counts.",
                                ParamInfo{"use_abs", "Sum absolute values.", "False"});
// The fuzzy set operations are matched against the reference toolkit's
// count-vector operations, entry by entry.
constexpr operations::FunctionStatus kFuzzySetParity{
    operations::FunctionStatus::Parity{"reference-toolkit sparse count vectors"}};
// An absent index has count zero, so with positive counts the minimum drops indices that one side
// lacks: {1: 3, 4: 2} with {4: 5} gives {4: 2}. The maximum below gives {1: 3, 4: 5} for the same
// pair.
template <class C>
constexpr auto kCountFuzzyAnd =
    def<Counts<C>::fuzzy_and>(
        "fuzzy_and", "Return a new sparse count fingerprint containing the element-wise minimum counts.",
        ParamInfo{"other", "The fingerprint to combine with."})
        .committed_to(kFuzzySetParity);
template <class C>
constexpr auto kCountFuzzyOr =
    def<Counts<C>::fuzzy_or>(
        "fuzzy_or", "Return a new sparse count fingerprint containing the element-wise maximum counts.",
        ParamInfo{"other", "The fingerprint to combine with."})
        .committed_to(kFuzzySetParity);
template <class C>
constexpr auto kCountAdded = def<Counts<C>::with_added>(
    "with_added", "Return the element-wise sum of two compatible sparse count fingerprints.",
    ParamInfo{"other", "The fingerprint to combine with."});
template <class C>
constexpr auto kCountSubtracted = def<Counts<C>::with_subtracted>(
    "with_subtracted", "Return the element-wise difference of two compatible sparse count fingerprints.",
    ParamInfo{"other", "The fingerprint to combine with."});
// The word template is needed before with_scalar because Counts<C> is a dependent type; without it
// the following < would be parsed as less-than. The scalar applies to stored entries, so adding 1
// to {5: 2} gives {5: 3} and leaves index 6 at zero.
template <class C>
constexpr auto kCountAddedScalar = def<Counts<C>::template with_scalar<C::Scalar::Add>>(
    "with_added_scalar", "Return a sparse count fingerprint with the scalar added to stored nonzero counts.",
    ParamInfo{"value", "The scalar."});
template <class C>
constexpr auto kCountSubtractedScalar = def<Counts<C>::template with_scalar<C::Scalar::Subtract>>(
    "with_subtracted_scalar",
    "Return a sparse count fingerprint with the scalar subtracted from stored nonzero counts.",
    ParamInfo{"value", "The scalar."});
template <class C>
constexpr auto kCountMultipliedScalar = def<Counts<C>::template with_scalar<C::Scalar::Multiply>>(
    "with_multiplied_scalar",
    "Return a sparse count fingerprint with stored counts multiplied by the scalar.",
    ParamInfo{"value", "The scalar."});
// Counts stay integers, so a quotient loses its fraction: 7 divided by 2 gives 3.
template <class C>
constexpr auto kCountDividedScalar = def<Counts<C>::template with_scalar<C::Scalar::Divide>>(
    "with_divided_scalar",
    "Return a sparse count fingerprint with stored counts divided by the scalar using integer arithmetic.",
    ParamInfo{"value", "The scalar."});
template <class C>
constexpr MethodEntry kCountMethods[] = {method<kCountNew<C>>(),
                                         method<kCountLength<C>>(),
                                         method<kCountValue<C>>(),
                                         method<kCountSetValue<C>>(),
                                         method<kCountNonzero<C>>(),
                                         method<kCountTotal<C>>(),
                                         method<kCountFuzzyAnd<C>>(),
                                         method<kCountFuzzyOr<C>>(),
                                         method<kCountAdded<C>>(),
                                         method<kCountSubtracted<C>>(),
                                         method<kCountAddedScalar<C>>(),
                                         method<kCountSubtractedScalar<C>>(),
                                         method<kCountMultipliedScalar<C>>(),
                                         method<kCountDividedScalar<C>>()};

PyObject* count32_repr(PyObject* self) {
  return to_py("SparseCountFingerprint32(length=" +
               std::to_string(as_native<fp::SparseCountFingerprint32>(self)->value.length()) + ")");
}
PyObject* count64_repr(PyObject* self) {
  return to_py("SparseCountFingerprint(length=" +
               std::to_string(as_native<fp::SparseCountFingerprint>(self)->value.length()) + ")");
}
// len() needs a signed Py_ssize_t, while a 64-bit index space can be larger: on a 64-bit platform
// 2**63 is one past the limit. A plain cast would turn negative, which CPython takes as an error
// signal, so the function sets OverflowError itself and returns -1. The length() method still
// reports the full value for such an object.
Py_ssize_t count64_len(PyObject* self) {
  const uint64_t length = as_native<fp::SparseCountFingerprint>(self)->value.length();
  if (length > static_cast<uint64_t>(PY_SSIZE_T_MAX)) {
    PyErr_SetNone(PyExc_OverflowError);
    return -1;
  }
  return static_cast<Py_ssize_t>(length);
}
// The 32-bit class gets a repr but no length slot in this table; its size is read through the
// length() method.
const PyType_Slot kCount32Slots[] = {{Py_tp_repr, reinterpret_cast<void*>(count32_repr)}};
const PyType_Slot kCount64Slots[] = {{Py_tp_repr, reinterpret_cast<void*>(count64_repr)},
                                     {Py_sq_length, reinterpret_cast<void*>(count64_len)}};

// ---- FingerprintAdditionalOutput ----

FingerprintAdditionalOutput new_output() { return {}; }
// The allocate functions change the collector, so the order of use matters: allocate the sinks,
// pass the collector to a fingerprint call, then read the results through the getters.
void allocate_atom_counts(FingerprintAdditionalOutput& self) { self.allocate_atom_counts(); }
void allocate_atom_to_bits(FingerprintAdditionalOutput& self) { self.allocate_atom_to_bits(); }
void allocate_bit_info_map(FingerprintAdditionalOutput& self) { self.allocate_bit_info_map(); }
void allocate_bit_paths(FingerprintAdditionalOutput& self) { self.allocate_bit_paths(); }
void allocate_atoms_per_bit(FingerprintAdditionalOutput& self) { self.allocate_atoms_per_bit(); }

// The optional is returned by value, so Python receives a copy of the counts. An empty optional
// means the sink was not allocated, whereas an allocated sink without entries gives an empty list.
std::optional<std::vector<uint32_t>> atom_counts(const FingerprintAdditionalOutput& self) {
  return self.atomCounts;
}
std::optional<std::vector<std::vector<uint64_t>>> atom_to_bits(const FingerprintAdditionalOutput& self) {
  return self.atomToBits;
}

// Turns a map from bit to a vector of entries into a dict of lists. The item callback must return
// a new reference, or null with an exception set. PyList_SET_ITEM steals that reference, so it is
// not released here. If a later item fails, the list is freed with its remaining slots still null,
// which list deallocation permits.
template <class Map, class Item>
PyObject* map_to_dict(const Map& map, Item&& item) {
  Ref dict(PyDict_New());
  if (!dict) return nullptr;
  for (const auto& [bit, entries] : map) {
    Ref list(PyList_New(static_cast<Py_ssize_t>(entries.size())));
    if (!list) return nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
      PyObject* o = item(entries[i]);
      if (o == nullptr) return nullptr;
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), o);
    }
    Ref key(to_py(bit));
    // PyDict_SetItem does not steal, so key and list are released by their Refs at the end of the
    // turn. The list goes in once it is full, so the dict does not hold a half-built one.
    if (!key || PyDict_SetItem(dict.get(), key.get(), list.get()) < 0) return nullptr;
  }
  return dict.release();
}

// The casts match the II format: Py_BuildValue reads C unsigned ints from its variable arguments
// and cannot convert them itself. An allocated map without entries gives an empty dict, not None.
PyObject* bit_info_map(const FingerprintAdditionalOutput& self) {
  if (!self.bitInfoMap) Py_RETURN_NONE;
  return map_to_dict(*self.bitInfoMap, [](const std::pair<uint32_t, uint32_t>& p) {
    return Py_BuildValue("(II)", static_cast<unsigned>(p.first), static_cast<unsigned>(p.second));
  });
}
// Shared by bit_paths and atoms_per_bit, whose sinks have the same type. The indices are widened
// from uint32_t to int64_t for the conversion, so values above 2**31 - 1 stay positive.
PyObject* index_lists(const std::optional<FingerprintAdditionalOutput::BitPaths>& sink) {
  if (!sink) Py_RETURN_NONE;
  return map_to_dict(*sink, [](const std::vector<uint32_t>& path) {
    return to_py(std::vector<int64_t>(path.begin(), path.end()));
  });
}
PyObject* bit_paths(const FingerprintAdditionalOutput& self) { return index_lists(self.bitPaths); }
PyObject* atoms_per_bit(const FingerprintAdditionalOutput& self) { return index_lists(self.atomsPerBit); }

// This literal is joined to the text before it by literal concatenation, which is why its uses
// have no comma in front; a comma would make it a separate argument.
#define BV_NOT_ALLOCATED ", or None if this sink was not allocated."
// The Python names new and default lead to the same function. This constant is also the
// constructor in the class spec below, so calling the class runs the same code.
constexpr auto kOutputNew =
    def_static<new_output>("new", "Construct a FingerprintAdditionalOutput value from the supplied inputs.");
constexpr auto kOutputDefault = def_static<new_output>(
    "default", "Construct a FingerprintAdditionalOutput value from the supplied inputs.");
constexpr auto kAllocateAtomCounts = def<allocate_atom_counts>(
    "allocate_atom_counts",
    "Enable collection of atom counts for subsequent fingerprint calls using this collector.");
constexpr auto kAllocateAtomToBits = def<allocate_atom_to_bits>(
    "allocate_atom_to_bits",
    "Enable collection of atom to bits for subsequent fingerprint calls using this collector.");
constexpr auto kAllocateBitInfoMap = def<allocate_bit_info_map>(
    "allocate_bit_info_map",
    "Enable collection of bit info map for subsequent fingerprint calls using this collector.");
constexpr auto kAllocateBitPaths = def<allocate_bit_paths>(
    "allocate_bit_paths",
    "Enable collection of bit paths for subsequent fingerprint calls using this collector.");
constexpr auto kAllocateAtomsPerBit = def<allocate_atoms_per_bit>(
    "allocate_atoms_per_bit",
    "Enable collection of atoms per bit for subsequent fingerprint calls using this collector.");
constexpr auto kAtomCounts =
    def<atom_counts>("atom_counts", "Return atom-indexed feature participation counts" BV_NOT_ALLOCATED);
constexpr auto kAtomToBits = def<atom_to_bits>(
    "atom_to_bits", "Return atom-indexed lists of contributed fingerprint bits" BV_NOT_ALLOCATED);
constexpr auto kBitInfoMap = def<bit_info_map>(
    "bit_info_map", "Return bit-to-environment mapping with atom/radius pairs" BV_NOT_ALLOCATED);
constexpr auto kBitPaths = def<bit_paths>(
    "bit_paths", "Return bit-to-path mapping of contributing bond-index sequences" BV_NOT_ALLOCATED);
constexpr auto kAtomsPerBit = def<atoms_per_bit>(
    "atoms_per_bit",
    "Return bit-to-environment mapping of contributing atom-index sequences" BV_NOT_ALLOCATED);
constexpr MethodEntry kOutputMethods[] = {
    method<kOutputNew>(),           method<kOutputDefault>(),      method<kAllocateAtomCounts>(),
    method<kAllocateAtomToBits>(),  method<kAllocateBitInfoMap>(), method<kAllocateBitPaths>(),
    method<kAllocateAtomsPerBit>(), method<kAtomCounts>(),         method<kAtomToBits>(),
    method<kBitInfoMap>(),          method<kBitPaths>(),           method<kAtomsPerBit>()};

// The repr reads several fields of a mutable collector, so it holds a shared borrow until it
// returns. If the borrow is refused it returns null, which CPython reads as a raised exception.
// The text shows which sinks are allocated, not what they contain.
PyObject* output_repr(PyObject* self) {
  auto* obj = as_native<FingerprintAdditionalOutput>(self);
  BorrowGuard guard;
  if (!guard.acquire_shared(obj->borrow)) return nullptr;
  const FingerprintAdditionalOutput& o = obj->value;
  auto flag = [](bool present) { return present ? "true" : "false"; };
  return to_py(std::string("FingerprintAdditionalOutput(atom_to_bits=") + flag(o.atomToBits.has_value()) +
               ", bit_info_map=" + flag(o.bitInfoMap.has_value()) + ", bit_paths=" +
               flag(o.bitPaths.has_value()) + ", atom_counts=" + flag(o.atomCounts.has_value()) +
               ", atoms_per_bit=" + flag(o.atomsPerBit.has_value()) + ")");
}
const PyType_Slot kOutputSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(output_repr)}};

}  // namespace
}  // namespace brevantis::py::fingerprints

namespace brevantis::py {

using namespace fingerprints;

// The static members slot and spec are defined once for each exposed type. The first empty braces
// after the method table stand where a property table would go: these classes expose methods, not
// properties.
ClassSlot Class<::brevantis::fingerprints::Fingerprint>::slot;
const ClassSpec Class<::brevantis::fingerprints::Fingerprint>::spec =
    class_spec<::brevantis::fingerprints::Fingerprint>(
        "Fixed-width fingerprint of bits.\n\nUse on_bits() for set-bit indices and to_numpy() for a uint8 "
        "vector of "
        "shape\n(n_bits,). Logical bit width is distinct from population count.",
        kFingerprintMethods, {}, {}, kFingerprintSlots);

ClassSlot Class<::brevantis::fingerprints::SparseBitFingerprint>::slot;
const ClassSpec Class<::brevantis::fingerprints::SparseBitFingerprint>::spec =
    class_spec<::brevantis::fingerprints::SparseBitFingerprint>("Sparse bit vector of unfolded feature ids.",
                                                                kSparseBitMethods, {}, {}, kSparseBitSlots);

// Both count classes take their methods from the same table template but differ in their slots, as
// len() is attached to the 64-bit class.
ClassSlot Class<::brevantis::fingerprints::SparseCountFingerprint32>::slot;
const ClassSpec Class<::brevantis::fingerprints::SparseCountFingerprint32>::spec =
    class_spec<::brevantis::fingerprints::SparseCountFingerprint32>(
        "Sparse count fingerprint with 32-bit feature indices and integer counts for nonzero entries.",
        kCountMethods<::brevantis::fingerprints::SparseCountFingerprint32>, {}, {}, kCount32Slots);

ClassSlot Class<::brevantis::fingerprints::SparseCountFingerprint>::slot;
const ClassSpec Class<::brevantis::fingerprints::SparseCountFingerprint>::spec =
    class_spec<::brevantis::fingerprints::SparseCountFingerprint>(
        "Sparse count fingerprint with 64-bit feature indices and integer counts for nonzero entries.",
        kCountMethods<::brevantis::fingerprints::SparseCountFingerprint>, {}, {}, kCount64Slots);

ClassSlot Class<::brevantis::fingerprints::FingerprintAdditionalOutput>::slot;
// Of the specs in this file, this one alone passes a call signature and a constructor. The dense
// and count fingerprints have static methods for construction instead, from_on_bits() and new().
const ClassSpec Class<::brevantis::fingerprints::FingerprintAdditionalOutput>::spec =
    class_spec<::brevantis::fingerprints::FingerprintAdditionalOutput>(
        "Optional fingerprint metadata collector.\n\n"
        "Allocate the desired atom-count, atom-to-bit or bit-environment sinks before a\n"
        "fingerprint call. Unallocated sinks return None. The collector does not own\n"
        "the returned fingerprint.",
        kOutputMethods, {}, {}, kOutputSlots, "FingerprintAdditionalOutput()", constructor<kOutputNew>);

}  // namespace brevantis::py
