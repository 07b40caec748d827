// The batch fingerprint lists of MoleculeBatch and FingerprintBatch, the
// ordered rows of dense fingerprints they return.

#include <string>
#include <utility>
#include <vector>

#include "operations/batch/batch_fingerprints.hpp"
#include "python/batch/batch_classes.hpp"
#include "python/batch/batch_query.hpp"
#include "python/binding/convert.hpp"
#include "python/binding/module.hpp"
#include "python/errors/errors.hpp"
#include "python/fingerprints/fingerprint_classes.hpp"
#include "python/fingerprints/pair_classes.hpp"
#include "python/fingerprints/path_classes.hpp"

namespace brevantis::py::batch_py {

// Rows of shared Fingerprint objects (null for an empty row) and the width
// fixed when the batch was made.
struct FingerprintBatchValue {
  // A null Ref here is a record without a fingerprint and is handed to Python as None. Rows are
  // shared objects, so a slice or a second batch points at the same Fingerprint objects instead of
  // copying their bits.
  std::vector<Ref> rows;
  // Fixed from the first present row and never recomputed for a slice. The constructor does not
  // compare widths, so rows may differ from this value; to_numpy is where that is checked.
  size_t n_bits = 0;

  // Declaring the move operations removes the implicit copy ones, so a batch can only be moved, as
  // the callers do with std::move into wrap. The default constructor must then be asked for by
  // name.
  FingerprintBatchValue() = default;
  FingerprintBatchValue(FingerprintBatchValue&&) = default;
  FingerprintBatchValue& operator=(FingerprintBatchValue&&) = default;
};

// The Ref keeps the batch alive while the iterator exists, even if Python code drops its own
// reference. The position is the index of the next row to give out, counting empty rows too.
struct FingerprintBatchIteratorValue {
  Ref batch;
  size_t position = 0;
};

// A row's bit information, read through its getters.
struct AdditionalOutputSnapshot {
  ::brevantis::fingerprints::FingerprintAdditionalOutput sinks;
};

}  // namespace brevantis::py::batch_py

namespace brevantis::py {
// Class<...> becomes an explicit specialization for these types, as the definitions of slot and
// spec at the end show by having no template<> in front. Such a specialization must be declared
// before wrap, as_native or to_py first use the type, so these lines stay above the functions.
BV_PY_CLASS(batch_py::FingerprintBatchIteratorValue, "FingerprintBatchIterator", Plain);
BV_PY_CLASS(operations::BatchFingerprintOutput, "BatchFingerprintOutput", Plain);
BV_PY_CLASS(batch_py::AdditionalOutputSnapshot, "BatchFingerprintAdditionalOutput", Plain);
}  // namespace brevantis::py

namespace brevantis::py::batch_py {
namespace {

namespace fp = ::brevantis::fingerprints;
using operations::BatchQueryParams;
using operations::MoleculeBatch;
using operations::QueryRows;
using Fingerprint = fp::Fingerprint;

// The width: the first present row's, 0 when there is none.
size_t width_of(const std::vector<Ref>& rows) {
  // Rows [None, 2048 bits, 1024 bits] give 2048: the empty row is skipped and the later, narrower
  // one is not looked at. An empty list and a list of only empty rows both give 0.
  for (const Ref& r : rows) {
    if (r) return as_native<Fingerprint>(r.get())->value.n_bits();
  }
  return 0;
}

// Each non-null row must already be a Fingerprint object, since width_of reads it as one without a
// type check. The width is taken from batch.rows after the move, because the parameter has been
// emptied by then.
PyObject* batch_of_objects(std::vector<Ref> rows) {
  FingerprintBatchValue batch;
  batch.rows = std::move(rows);
  batch.n_bits = width_of(batch.rows);
  return wrap<FingerprintBatchValue>(std::move(batch));
}

// Makes Python objects, so it must run with the interpreter lock held. run_query calls it only
// after the block that gives up the lock has closed, and plain never gives the lock up.
PyObject* fingerprint_rows_to_batch(QueryRows<Fingerprint> rows) {
  std::vector<Ref> objects;
  objects.reserve(rows.size());
  for (auto& row : rows) {
    if (!row) {
      // An empty Ref holds the place of a failed record, so row i of the batch still belongs to
      // record i of the input.
      objects.emplace_back();
      continue;
    }
    Ref item(fingerprint_object(std::move(*row)));
    // A null item means the object could not be made and the Python error is already set. The rows
    // built so far are released by their Refs when the vector goes out of scope.
    if (!item) return nullptr;
    objects.push_back(std::move(item));
  }
  return batch_of_objects(std::move(objects));
}

// Gives one plain function per row type that can be named as the convert argument of plain and
// run_query. It serves the row types that have no batch class of their own here.
template <class T>
PyObject* object_rows(QueryRows<T> rows) {
  return to_py(std::move(rows));
}

// ---- FingerprintBatch ----

PyObject* new_fingerprint_batch(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  // The keyword list must end with nullptr, which is how PyArg_ParseTupleAndKeywords finds its
  // end. The object it stores is a borrowed reference, so nothing is released on the early
  // returns.
  static const char* names[] = {"fingerprints", nullptr};
  PyObject* fingerprints = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:FingerprintBatch", const_cast<char**>(names),
                                   &fingerprints)) {
    return nullptr;
  }
  // The lambda's return type is deduced as std::nullptr_t, which converts to PyObject*, so a
  // caller can write return refuse(...) and report the error in one step.
  auto refuse = [](const char* text) {
    PyErr_SetString(PyExc_TypeError, text);
    add_processing_note("fingerprints");
    return nullptr;
  };
  // Text must be tested before the sequence check, because a Python str is itself a sequence and
  // would otherwise be taken apart into one-character items.
  if (PyUnicode_Check(fingerprints)) {
    text_is_not_a_list();
    add_processing_note("fingerprints");
    return nullptr;
  }
  if (!PySequence_Check(fingerprints) || PyDict_Check(fingerprints)) {
    return refuse("fingerprints must be a sequence of Fingerprint or None");
  }
  // PySequence_Fast gives a list or tuple back as it is, with a new reference, and turns other
  // sequences into a list. The Ref keeps that object alive while the loop reads items from it.
  Ref items(PySequence_Fast(fingerprints, "fingerprints must be a sequence"));
  if (!items) return nullptr;
  FingerprintBatchValue batch;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    if (item == Py_None) {
      batch.rows.emplace_back();
    } else if (is_instance<Fingerprint>(item)) {
      // PySequence_Fast_GET_ITEM returns a borrowed reference, so the row goes through
      // Ref::borrow. The plain Ref constructor is used in this file for new references, which it
      // takes over.
      batch.rows.push_back(Ref::borrow(item));
    } else {
      // An error raised during the instance check is passed on as it is. Without this test the
      // general TypeError below would take its place.
      if (PyErr_Occurred()) return nullptr;
      return refuse("fingerprints must be a sequence of Fingerprint or None");
    }
  }
  // Taken after the loop because leading None items do not fix a width. Different widths are
  // accepted here: [2048 bits, 1024 bits] makes a batch of width 2048 that can be indexed but not
  // turned into a matrix.
  batch.n_bits = width_of(batch.rows);
  return wrap<FingerprintBatchValue>(std::move(batch));
}

// The reference points into the Python object, so it is valid only while the caller holds self.
// Nothing in the methods below changes a batch once it has been wrapped, so they read it without a
// borrow guard.
const FingerprintBatchValue& batch_of(PyObject* self) {
  return as_native<FingerprintBatchValue>(self)->value;
}

// Counts empty rows as well, so len() equals the number of input slots and not the number of
// fingerprints.
Py_ssize_t fingerprint_batch_length(PyObject* self) {
  return static_cast<Py_ssize_t>(batch_of(self).rows.size());
}

// Python slots must return a reference the caller owns, hence Py_NewRef for the stored object and
// for None alike. Indexing and iteration both end here, so they show an empty row in the same way.
PyObject* row_object(const Ref& r) { return Py_NewRef(r ? r.get() : Py_None); }

PyObject* fingerprint_batch_subscript(PyObject* self, PyObject* key) {
  const FingerprintBatchValue& b = batch_of(self);
  if (PySlice_Check(key)) {
    Py_ssize_t start = 0, stop = 0, step = 0;
    // Unpacking fails, with the error set, for a step of zero or for bounds that are not integers.
    if (PySlice_Unpack(key, &start, &stop, &step) < 0) return nullptr;
    // Clips start and stop to the batch and returns how many rows the slice selects. With 4 rows,
    // b[1:9:2] becomes start 1, stop 4 and n = 2, so the loop takes rows 1 and 3. With 5 rows,
    // b[::-1] starts at 4 with step -1 and takes rows 4, 3, 2, 1, 0.
    const Py_ssize_t n = PySlice_AdjustIndices(static_cast<Py_ssize_t>(b.rows.size()), &start, &stop, step);
    FingerprintBatchValue out;
    for (Py_ssize_t k = 0; k < n; ++k)
      out.rows.push_back(Ref::borrow(b.rows[static_cast<size_t>(start + k * step)].get()));
    // Copied from the source instead of calling width_of, which would give 0 for a slice with no
    // present row. An empty slice of a 2048-bit batch therefore still becomes a (0, 2048) matrix.
    out.n_bits = b.n_bits;
    return wrap<FingerprintBatchValue>(std::move(out));
  }
  // PyNumber_Index accepts int and types with __index__ but refuses floats, so b[1.0] is an error
  // and is not rounded.
  Ref index(PyNumber_Index(key));
  long long i = -1;
  int overflow = 0;
  if (index) i = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  // A result of -1 is both a valid index and the error value of the conversion, so PyErr_Occurred
  // has to tell them apart: b[-1] passes. An integer too large for long long, such as 2**100, sets
  // overflow and ends as TypeError, not IndexError.
  if (!index || overflow != 0 || (i == -1 && PyErr_Occurred())) {
    // Whatever the conversion raised, including an exception from a user's own __index__, is
    // dropped so that the caller gets one uniform message.
    PyErr_Clear();
    PyErr_SetString(PyExc_TypeError, "FingerprintBatch indices must be integers or slices");
    return nullptr;
  }
  const auto n = static_cast<long long>(b.rows.size());
  // Negative indices count from the end. With 3 rows, -1 becomes 2, while -4 becomes -1 and is
  // refused by the range test below. The sum cannot overflow, since a negative number and a row
  // count are added.
  if (i < 0) i += n;
  if (i < 0 || i >= n) {
    PyErr_SetString(PyExc_IndexError, "FingerprintBatch index out of range");
    return nullptr;
  }
  return row_object(b.rows[static_cast<size_t>(i)]);
}

// Each call makes a new iterator at position 0 with its own hold on the batch, so nested loops
// over one batch do not disturb each other.
PyObject* fingerprint_batch_iter(PyObject* self) {
  return wrap<FingerprintBatchIteratorValue>({Ref::borrow(self), 0});
}

// Prints the stored width, so a batch without any fingerprint shows n_bits=0, unless it is a slice
// that kept the width of its source.
PyObject* fingerprint_batch_repr(PyObject* self) {
  const FingerprintBatchValue& b = batch_of(self);
  return to_py("FingerprintBatch(rows=" + std::to_string(b.rows.size()) +
               ", n_bits=" + std::to_string(b.n_bits) + ")");
}

// One byte per bit, rows checked whole before anything is allocated.
PyObject* to_numpy(const FingerprintBatchValue& self) {
  // Stops at the first bad row and names its index. This pass also lets the copy loop below read
  // every row without a null test.
  for (size_t r = 0; r < self.rows.size(); ++r) {
    if (!self.rows[r]) {
      PyErr_Format(PyExc_ValueError, "fingerprint row %zu is None", r);
      return nullptr;
    }
    const uint32_t bits = as_native<Fingerprint>(self.rows[r].get())->value.n_bits();
    // Equal widths are what make the offset r * n_bits right and keep words[j / 64] inside each
    // row. For rows of 2048 and 1024 bits the message is "fingerprint row 1 has 1024 bits;
    // expected 2048".
    if (bits != self.n_bits) {
      PyErr_Format(PyExc_ValueError, "fingerprint row %zu has %u bits; expected %zu", r, bits, self.n_bits);
      return nullptr;
    }
  }
  // The size is 0 for an empty batch or a zero width; the loops then write nothing and the final
  // reshape still gives the array its two dimensions.
  std::vector<uint8_t> bytes(self.rows.size() * self.n_bits, 0);
  for (size_t r = 0; r < self.rows.size(); ++r) {
    const auto& words = as_native<Fingerprint>(self.rows[r].get())->value.words();
    // Bits are read from 64-bit words, lowest bit first: for j = 70 this is word 1, shifted right
    // by 6. The result, 0 or 1, goes to its own byte in row-major order, so with a width of 128
    // bit 70 of row 2 lands in byte 326.
    for (size_t j = 0; j < self.n_bits; ++j) bytes[r * self.n_bits + j] = (words[j / 64] >> (j % 64)) & 1u;
  }
  Ref flat(u8_vector_to_numpy(bytes));
  if (!flat) return nullptr;
  // The doubled parentheses build an argument tuple that holds one tuple, so reshape receives a
  // single (rows, bits) shape. The "n" format reads a Py_ssize_t, so both sizes must be cast
  // before they go through the variadic call.
  return PyObject_CallMethod(flat.get(), "reshape", "((nn))", static_cast<Py_ssize_t>(self.rows.size()),
                             static_cast<Py_ssize_t>(self.n_bits));
}

// Returns null without setting an error once the rows are used up, which Python reads as the end
// of the iteration. The position is not moved then, so later calls end in the same way.
PyObject* iterator_next(PyObject* self) {
  auto* it = as_native<FingerprintBatchIteratorValue>(self);
  BorrowGuard guard;
  // The position is changed below, so the iterator is borrowed exclusively for the length of the
  // call. If the borrow is refused, nothing has been advanced.
  if (!guard.acquire_exclusive(it->borrow)) return nullptr;
  const FingerprintBatchValue& b = batch_of(it->value.batch.get());
  if (it->value.position >= b.rows.size()) return nullptr;
  // An empty row comes out as None and does not end the loop, because row_object never returns
  // null for it. The row is read at the old position before the increment takes effect.
  return row_object(b.rows[it->value.position++]);
}

// An iterator must return itself from __iter__, so a for loop over one that is partly used goes on
// from its current position.
PyObject* iterator_self(PyObject* self) { return Py_NewRef(self); }

// ---- MoleculeBatch methods ----

template <class T, class Run, class Convert>
PyObject* plain(Run&& run, Convert&& convert) {
  // Runs with default settings, hence with no progress callable, and keeps the interpreter lock
  // throughout. That is why it has neither the error slot nor the unlocking block of run_query.
  auto rows = run(BatchQueryParams{});
  if (!rows) return raise_error(rows.error());
  return convert(std::move(*rows));
}

// Writes a pair of functions for each NAME: one with default OPTIONS through plain, and
// NAME_with_params through run_query. Both call operations::NAME_with_params; the namespace is
// spelled out because the second function has the same name as the operation it calls. ROW must be
// the row type of that operation, and CONVERT must take QueryRows<ROW> and return a new reference
// or null with an error set.
#define BV_FP_LIST(NAME, OPTIONS, ROW, CONVERT)                                                              \
  PyObject* NAME(const MoleculeBatch& self) {                                                                \
    return plain<ROW>(                                                                                       \
        [&](const BatchQueryParams& p) { return operations::NAME##_with_params(self, OPTIONS{}, p); },       \
        CONVERT);                                                                                            \
  }                                                                                                          \
  PyObject* NAME##_with_params(const MoleculeBatch& self, const OPTIONS& options,                            \
                               const BatchQueryParamsPayload& params) {                                      \
    return run_query<QueryRows<ROW>>(                                                                        \
        params, [&](const BatchQueryParams& p) { return operations::NAME##_with_params(self, options, p); }, \
        CONVERT);                                                                                            \
  }

// ---- rows with bit information ----

using operations::BatchFingerprintOutput;

// Returns by value, so the Python side gets a fingerprint of its own and not a view into the row.
fp::Fingerprint output_fingerprint(const BatchFingerprintOutput& self) { return self.fingerprint; }

// Missing information is an exception here and not None, unlike a single missing sink in the
// snapshot, which does read as None. The label of the row opens the message.
PyObject* output_additional(const BatchFingerprintOutput& self) {
  if (!self.additional_output) {
    PyObject* cls = exception_class(Exc::BatchFingerprintOutputError);
    // The exception class itself may not be available; the error from that lookup is then passed
    // on instead.
    if (cls == nullptr) return nullptr;
    const std::string text =
        std::string(self.label) + " additional output was not collected for this fingerprint result";
    PyErr_SetString(cls, text.c_str());
    return nullptr;
  }
  // The sinks are copied out of the const row, so the snapshot does not depend on the row object
  // staying alive.
  return to_py(AdditionalOutputSnapshot{*self.additional_output});
}

// The flag says whether output_additional would succeed, so it can be seen without provoking the
// exception. The values are written as lowercase true and false, not in Python's spelling.
PyObject* output_repr(PyObject* self) {
  const auto& v = as_native<BatchFingerprintOutput>(self)->value;
  return to_py("BatchFingerprintOutput(n_bits=" + std::to_string(v.fingerprint.n_bits()) +
               ",has_additional_output=" + (v.additional_output ? "true" : "false") + ")");
}

// A dict in ascending key order, each value made by `item`.
template <class Map, class Item>
PyObject* sink_dict(const std::optional<Map>& map, Item&& item) {
  // A sink that was not allocated gives None, while one that was allocated and stayed empty gives
  // {}. Callers can therefore tell "not requested" from "nothing found".
  if (!map) Py_RETURN_NONE;
  Ref d(PyDict_New());
  if (!d) return nullptr;
  for (const auto& [bit, entries] : *map) {
    Ref key(to_py(bit));
    Ref list(PyList_New(0));
    // Both conversions are tested together before use. On any failure the partly filled dict and
    // list are released by their Refs, and Python never sees them.
    if (!key || !list) return nullptr;
    for (const auto& e : entries) {
      Ref value(item(e));
      // PyList_Append, like PyDict_SetItem below, adds its own reference instead of taking over
      // the caller's, so the Refs rightly drop theirs at the end of each round.
      if (!value || PyList_Append(list.get(), value.get()) < 0) return nullptr;
    }
    if (PyDict_SetItem(d.get(), key.get(), list.get()) < 0) return nullptr;
  }
  return d.release();
}

// No sink_dict is needed for the two atom-indexed sinks: the optional goes directly to to_py,
// while the three bit-keyed maps below go through the dict builder.
PyObject* snapshot_atom_counts(const AdditionalOutputSnapshot& self) { return to_py(self.sinks.atomCounts); }
PyObject* snapshot_atom_to_bits(const AdditionalOutputSnapshot& self) { return to_py(self.sinks.atomToBits); }
PyObject* snapshot_bit_info_map(const AdditionalOutputSnapshot& self) {
  // Each pair becomes a tuple of two unsigned ints. A bit 5 with the entries (0, 1) and (3, 1)
  // reads in Python as {5: [(0, 1), (3, 1)]}.
  return sink_dict(self.sinks.bitInfoMap, [](const std::pair<uint32_t, uint32_t>& p) {
    return Py_BuildValue("(II)", p.first, p.second);
  });
}
PyObject* snapshot_bit_paths(const AdditionalOutputSnapshot& self) {
  return sink_dict(self.sinks.bitPaths, [](const std::vector<uint32_t>& v) { return to_py(v); });
}
PyObject* snapshot_atoms_per_bit(const AdditionalOutputSnapshot& self) {
  return sink_dict(self.sinks.atomsPerBit, [](const std::vector<uint32_t>& v) { return to_py(v); });
}
// Shows only which sinks are present, never their contents, so the text stays short for large
// molecules.
PyObject* snapshot_repr(PyObject* self) {
  const auto& s = as_native<AdditionalOutputSnapshot>(self)->value.sinks;
  auto flag = [](bool b) { return b ? "true" : "false"; };
  return to_py(std::string("BatchFingerprintAdditionalOutput(atom_counts=") + flag(s.atomCounts.has_value()) +
               ",atom_to_bits=" + flag(s.atomToBits.has_value()) + ",bit_info_map=" +
               flag(s.bitInfoMap.has_value()) + ",bit_paths=" + flag(s.bitPaths.has_value()) +
               ",atoms_per_bit=" + flag(s.atomsPerBit.has_value()) + ")");
}

// The list forms whose rows carry bit information, for operation `Op` with
// options `Options`.
template <auto Op, class Options>
PyObject* output_list(const MoleculeBatch& self) {
  // The fixed true asks the operation to collect bit information. Only the form with parameters
  // lets the caller turn it off.
  return plain<BatchFingerprintOutput>(
      [&](const BatchQueryParams& p) { return Op(self, Options{}, true, p); },
      object_rows<BatchFingerprintOutput>);
}
// Op is a template argument, so a single body serves each operation that takes options, a collect
// flag and execution settings in this order.
template <auto Op, class Options>
PyObject* output_list_with_params(const MoleculeBatch& self, const Options& options,
                                  Default<bool, true> collect_additional_output,
                                  OrNone<BatchQueryParamsPayload> params) {
  // None for params becomes a default-constructed payload, because run_query needs a real object.
  // The local outlives the run, which run_query finishes before it returns.
  const BatchQueryParamsPayload payload = params.value != nullptr ? *params.value : BatchQueryParamsPayload{};
  return run_query<QueryRows<BatchFingerprintOutput>>(
      payload,
      [&](const BatchQueryParams& p) { return Op(self, options, collect_additional_output.value, p); },
      object_rows<BatchFingerprintOutput>);
}
// Names one instantiation each, so that def<...> below can take it as a template argument under a
// short name.
constexpr auto morgan_output = output_list<&operations::fingerprint_morgan_with_output_list_with_params,
                                           fp::morgan::MorganFingerprintParams>;
constexpr auto morgan_output_with_params =
    output_list_with_params<&operations::fingerprint_morgan_with_output_list_with_params,
                            fp::morgan::MorganFingerprintParams>;
constexpr auto atom_pair_output = output_list<&operations::fingerprint_atom_pair_with_output_list_with_params,
                                              fp::atom_pairs::AtomPairFingerprintParams>;
constexpr auto atom_pair_output_with_params =
    output_list_with_params<&operations::fingerprint_atom_pair_with_output_list_with_params,
                            fp::atom_pairs::AtomPairFingerprintParams>;

// The generator forms: the settings, the two optional invariant providers
// and the per-call options as separate objects.
PyObject* morgan_generator_form(const MoleculeBatch& self, const fp::morgan::MorganParams& options,
                                OrNone<fp::morgan::AtomInvariantsSelection> atom_invariants,
                                OrNone<fp::morgan::MorganBondInvariantsGenerator> bond_invariants,
                                const fp::morgan::MorganCallParams& call,
                                const BatchQueryParamsPayload& params) {
  // The lambda captures the arguments by reference, which is sound because run_query calls it
  // before returning. It runs without the interpreter lock, so it must not touch Python objects.
  return run_query<QueryRows<Fingerprint>>(
      params,
      [&](const BatchQueryParams& p) {
        // The value of an OrNone is a pointer and is null when the caller passed None. It goes on
        // unchanged, so the operation itself decides what to do without a provider.
        return operations::fingerprint_morgan_list_with_generator_params(self, options, atom_invariants.value,
                                                                         bond_invariants.value, call, p);
      },
      fingerprint_rows_to_batch);
}
PyObject* morgan_output_generator_form(const MoleculeBatch& self, const fp::morgan::MorganParams& options,
                                       OrNone<fp::morgan::AtomInvariantsSelection> atom_invariants,
                                       OrNone<fp::morgan::MorganBondInvariantsGenerator> bond_invariants,
                                       const fp::morgan::MorganCallParams& call,
                                       bool collect_additional_output,
                                       const BatchQueryParamsPayload& params) {
  // Differs from the form above in its row type and collect flag. The rows carry more than a
  // fingerprint, so they go through object_rows and not into a FingerprintBatch.
  return run_query<QueryRows<BatchFingerprintOutput>>(
      params,
      [&](const BatchQueryParams& p) {
        return operations::fingerprint_morgan_with_output_list_with_generator_params(
            self, options, atom_invariants.value, bond_invariants.value, call, collect_additional_output, p);
      },
      object_rows<BatchFingerprintOutput>);
}

using fp::atom_pairs::AtomPairFingerprintParams;
using fp::pattern::PatternFingerprintParams;
using fp::topological::LayeredFingerprintParams;
using fp::torsions::TopologicalTorsionFingerprintParams;

// The converter follows from the row type: Fingerprint rows become a FingerprintBatch with its
// matrix export, and the sparse, count and layered result rows go through object_rows. Pairing
// fingerprint_rows_to_batch with another row type does not compile.
BV_FP_LIST(fingerprint_topological_torsion_list, TopologicalTorsionFingerprintParams, Fingerprint,
           fingerprint_rows_to_batch)
BV_FP_LIST(fingerprint_layered_list, LayeredFingerprintParams, Fingerprint, fingerprint_rows_to_batch)
BV_FP_LIST(fingerprint_layered_with_output_list, LayeredFingerprintParams,
           fp::topological::LayeredFingerprintResult, object_rows<fp::topological::LayeredFingerprintResult>)
BV_FP_LIST(fingerprint_pattern_list, PatternFingerprintParams, Fingerprint, fingerprint_rows_to_batch)
BV_FP_LIST(fingerprint_atom_pair_list, AtomPairFingerprintParams, Fingerprint, fingerprint_rows_to_batch)
BV_FP_LIST(fingerprint_atom_pair_count_list, AtomPairFingerprintParams, fp::SparseCountFingerprint32,
           object_rows<fp::SparseCountFingerprint32>)
BV_FP_LIST(fingerprint_atom_pair_sparse_bits_list, AtomPairFingerprintParams, fp::SparseBitFingerprint,
           object_rows<fp::SparseBitFingerprint>)
BV_FP_LIST(fingerprint_atom_pair_sparse_count_list, AtomPairFingerprintParams, fp::SparseCountFingerprint,
           object_rows<fp::SparseCountFingerprint>)
#undef BV_FP_LIST

constexpr ParamInfo kOptions{"options", "The fingerprint options."};
// Shared by the macro-made forms and the generator forms, where the settings must be given. The
// forms that also accept None use kParamsOrNone instead.
constexpr ParamInfo kFingerprintBatchParams{"params",
                                            "Execution settings: n_jobs, progress_bar, progress_callback."};

// TAIL follows the sentence's clauses, before its full stop.
#define BV_FP_DECL(NAME, WHAT, TAIL)                                                                        \
  constexpr auto k_##NAME##_with_params =                                                                   \
      def<NAME##_with_params>(#NAME "_with_params",                                                         \
                              "Compute " WHAT                                                               \
                              " in original batch order, retaining None slots for failed records" TAIL ".", \
                              kOptions, kFingerprintBatchParams)                                            \
          .reports<::brevantis::batch::BatchValidationError>();                                             \
  constexpr auto k_##NAME =                                                                                 \
      def<NAME>(#NAME, "Compute " WHAT                                                                      \
                       " in original batch order, retaining None slots for failed records" TAIL ".")        \
          .runs(k_##NAME##_with_params);

// WHAT and TAIL are joined to their neighbours as adjacent string literals, so both must be
// literals, with "" for no tail. The _with_params entry is declared first inside the macro because
// the short form refers to it through runs.
BV_FP_DECL(fingerprint_topological_torsion_list, "topological torsion fixed-width bit fingerprints", "")
BV_FP_DECL(fingerprint_layered_list, "layered fixed-width bit fingerprints", "")
BV_FP_DECL(fingerprint_layered_with_output_list, "layered fixed-width bit fingerprints",
           "; include the requested atom/bit environment metadata")
BV_FP_DECL(fingerprint_pattern_list, "pattern fixed-width bit fingerprints", "")
BV_FP_DECL(fingerprint_atom_pair_list, "atom pair fixed-width bit fingerprints", "")
BV_FP_DECL(fingerprint_atom_pair_count_list, "atom pair folded feature counts", "")
BV_FP_DECL(fingerprint_atom_pair_sparse_bits_list, "atom pair sparse feature bits", "")
BV_FP_DECL(fingerprint_atom_pair_sparse_count_list, "atom pair sparse feature counts", "")
#undef BV_FP_DECL

constexpr ParamInfo kCollect{"collect_additional_output", "Whether rows carry their bit information.",
                             "True"};
// The default text "None" goes with the OrNone parameter of output_list_with_params, as "True"
// above goes with its Default<bool, true>. A change to one side needs the same change to the
// other.
constexpr ParamInfo kParamsOrNone{"params", "Execution settings, or None for the batch's own.", "None"};
// The parameter descriptions follow the order of the function's C++ parameters after self:
// options, the collect flag, then the execution settings. Swapping two of them would document the
// wrong argument.
constexpr auto kMorganOutputWithParams =
    def<morgan_output_with_params>(
        "fingerprint_morgan_with_output_list_with_params",
        "Compute morgan fixed-width bit fingerprints in original batch order, retaining "
        "None slots for failed records; include the requested atom/bit environment "
        "metadata.",
        kOptions, kCollect, kParamsOrNone)
        .reports<::brevantis::batch::BatchValidationError>();
constexpr auto kMorganOutput =
    def<morgan_output>(
        "fingerprint_morgan_with_output_list",
        "Compute morgan fixed-width bit fingerprints in original batch order, retaining None slots for "
        "failed records; include the requested atom/bit environment metadata.")
        .runs(kMorganOutputWithParams);
constexpr auto kAtomPairOutputWithParams =
    def<atom_pair_output_with_params>(
        "fingerprint_atom_pair_with_output_list_with_params",
        "Compute atom pair fixed-width bit fingerprints in original batch order, "
        "retaining None slots for failed records; include the requested atom/bit "
        "environment metadata.",
        kOptions, kCollect, kParamsOrNone)
        .reports<::brevantis::batch::BatchValidationError>();
constexpr auto kAtomPairOutput =
    def<atom_pair_output>(
        "fingerprint_atom_pair_with_output_list",
        "Compute atom pair fixed-width bit fingerprints in original batch order, retaining None "
        "slots for failed records; include the requested atom/bit environment metadata.")
        .runs(kAtomPairOutputWithParams);

constexpr ParamInfo kGeneratorOptions{"options", "The generator settings (MorganParams)."};
constexpr ParamInfo kAtomInvariants{"atom_invariants", "A MorganAtomInvariantsGenerator, or None."};
constexpr ParamInfo kBondInvariants{"bond_invariants", "A MorganBondInvariantsGenerator, or None."};
constexpr ParamInfo kCall{"call", "The per-call options (MorganCallParams)."};
// Five descriptions for the five parameters after self, in the same order. Unlike the list forms
// above, the generator forms have no short variant with default settings.
constexpr auto kMorganGenerator =
    def<morgan_generator_form>(
        "fingerprint_morgan_list_with_generator_params",
        "Compute morgan fixed-width bit fingerprints in original batch order, retaining None "
        "slots for failed records using the supplied generator and per-call options.",
        kGeneratorOptions, kAtomInvariants, kBondInvariants, kCall, kFingerprintBatchParams)
        .reports<::brevantis::batch::BatchValidationError>();
// The collect flag gets its own ParamInfo without a default text, since
// morgan_output_generator_form takes it as a plain bool. kCollect would announce a default of
// True.
constexpr auto kMorganOutputGenerator =
    def<morgan_output_generator_form>(
        "fingerprint_morgan_with_output_list_with_generator_params",
        "Compute morgan fixed-width bit fingerprints in original batch order, retaining None slots for "
        "failed "
        "records; include the requested atom/bit environment metadata using the supplied generator and "
        "per-call "
        "options.",
        kGeneratorOptions, kAtomInvariants, kBondInvariants, kCall,
        ParamInfo{"collect_additional_output", "Whether rows carry their bit information."},
        kFingerprintBatchParams)
        .reports<::brevantis::batch::BatchValidationError>();

constexpr auto kOutputFingerprint =
    def<output_fingerprint>("fingerprint", "Return the bit fingerprint stored in this result.");
constexpr auto kOutputAdditional =
    def<output_additional>("additional_output",
                           "Return the requested fingerprint metadata snapshot; an absent snapshot raises "
                           "BatchFingerprintOutputError.");
constexpr MethodEntry kOutputMethods[] = {method<kOutputFingerprint>(), method<kOutputAdditional>()};
const PyType_Slot kOutputSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&output_repr)}};

constexpr auto kAtomCounts = def<snapshot_atom_counts>(
    "atom_counts",
    "Return atom-indexed feature participation counts, or None if this sink was not allocated.");
constexpr auto kAtomToBits = def<snapshot_atom_to_bits>(
    "atom_to_bits",
    "Return atom-indexed lists of contributed fingerprint bits, or None if this sink was not allocated.");
constexpr auto kBitInfoMap = def<snapshot_bit_info_map>(
    "bit_info_map",
    "Return bit-to-environment mapping with atom/radius pairs, or None if this sink was not allocated.");
constexpr auto kBitPaths = def<snapshot_bit_paths>("bit_paths",
                                                   "Return bit-to-path mapping of contributing bond-index "
                                                   "sequences, or None if this sink was not allocated.");
constexpr auto kAtomsPerBit = def<snapshot_atoms_per_bit>(
    "atoms_per_bit",
    "Return bit-to-environment mapping of contributing atom-index sequences, or None if this sink was not "
    "allocated.");
constexpr MethodEntry kSnapshotMethods[] = {method<kAtomCounts>(), method<kAtomToBits>(),
                                            method<kBitInfoMap>(), method<kBitPaths>(),
                                            method<kAtomsPerBit>()};
const PyType_Slot kSnapshotSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(&snapshot_repr)}};

constexpr auto kToNumpy = def<to_numpy>("to_numpy",
                                        "Return an independent, C-contiguous uint8 matrix (rows, "
                                        "bits).\nNone rows and unequal widths raise ValueError; "
                                        "rows are never discarded\nor silently replaced with zero "
                                        "fingerprints. An empty batch is (0, 0);\nempty slices "
                                        "retain the original batch's width.");
constexpr MethodEntry kFingerprintBatchMethods[] = {method<kToNumpy>()};
// Length is registered under both the mapping and the sequence protocol, and indexing only under
// the mapping one. Slices and negative integers thus reach fingerprint_batch_subscript unchanged,
// and it resolves them itself.
const PyType_Slot kFingerprintBatchSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&fingerprint_batch_repr)},
    {Py_mp_length, reinterpret_cast<void*>(&fingerprint_batch_length)},
    {Py_sq_length, reinterpret_cast<void*>(&fingerprint_batch_length)},
    {Py_mp_subscript, reinterpret_cast<void*>(&fingerprint_batch_subscript)},
    {Py_tp_iter, reinterpret_cast<void*>(&fingerprint_batch_iter)}};
// Both slots are needed: tp_iternext yields the rows, and tp_iter lets the iterator itself be used
// in a for loop.
const PyType_Slot kIteratorSlots[] = {{Py_tp_iter, reinterpret_cast<void*>(&iterator_self)},
                                      {Py_tp_iternext, reinterpret_cast<void*>(&iterator_next)}};

}  // namespace

// A form declared above can be called from Python only if it is listed here, so a new BV_FP_LIST
// and BV_FP_DECL pair also needs its two entries in this table.
const MethodEntry kBatchFingerprintMethods[] = {
    method<k_fingerprint_topological_torsion_list>(),
    method<k_fingerprint_topological_torsion_list_with_params>(),
    method<k_fingerprint_layered_list>(),
    method<k_fingerprint_layered_list_with_params>(),
    method<k_fingerprint_layered_with_output_list>(),
    method<k_fingerprint_layered_with_output_list_with_params>(),
    method<k_fingerprint_pattern_list>(),
    method<k_fingerprint_pattern_list_with_params>(),
    method<k_fingerprint_atom_pair_list>(),
    method<k_fingerprint_atom_pair_list_with_params>(),
    method<k_fingerprint_atom_pair_count_list>(),
    method<k_fingerprint_atom_pair_count_list_with_params>(),
    method<k_fingerprint_atom_pair_sparse_bits_list>(),
    method<k_fingerprint_atom_pair_sparse_bits_list_with_params>(),
    method<k_fingerprint_atom_pair_sparse_count_list>(),
    method<k_fingerprint_atom_pair_sparse_count_list_with_params>(),
    method<kMorganOutput>(),
    method<kMorganOutputWithParams>(),
    method<kAtomPairOutput>(),
    method<kAtomPairOutputWithParams>(),
    method<kMorganGenerator>(),
    method<kMorganOutputGenerator>()};
// Computed from the array, so it follows when entries are added or removed.
const size_t kBatchFingerprintMethodCount = std::size(kBatchFingerprintMethods);

// Gives code outside this file access to the converter, which is local to the unnamed namespace.
// The interpreter lock must be held.
PyObject* fingerprint_batch_of(QueryRows<Fingerprint> rows) {
  return fingerprint_rows_to_batch(std::move(rows));
}

// Returns a new reference, or null with the error set. The argument is taken by value and moved
// on, so a caller that moves its fingerprint in avoids copying the bits.
PyObject* fingerprint_object(Fingerprint fingerprint) { return wrap<Fingerprint>(std::move(fingerprint)); }

// Takes rows in the form that run_query_building gives on success: objects in record order, with a
// null Ref for a row without a value. Each present object must be a Fingerprint.
PyObject* fingerprint_batch_of_objects(std::vector<Ref> rows) { return batch_of_objects(std::move(rows)); }

}  // namespace brevantis::py::batch_py

namespace brevantis::py {

// The only class defined here that passes a constructor text and function, so Python code can
// build a FingerprintBatch from a list. The specs of the others pass neither.
ClassSlot Class<batch_py::FingerprintBatchValue>::slot;
const ClassSpec Class<batch_py::FingerprintBatchValue>::spec = [] {
  ClassSpec spec = class_spec<batch_py::FingerprintBatchValue>(
      "Ordered batch of bit fingerprints that includes the failed input slots. Indexing gives Fingerprint or "
      "None, "
      "slicing gives a FingerprintBatch, and to_numpy() gives a uint8 matrix of shape (rows, bits), refusing "
      "failed "
      "slots and unequal widths rather than dropping rows or filling them up.",
      batch_py::kFingerprintBatchMethods, {}, {}, batch_py::kFingerprintBatchSlots,
      "FingerprintBatch(fingerprints)", &batch_py::new_fingerprint_batch);
  spec.role = ClassRole::Result;
  spec.feature = "cap-batch";
  return spec;
}();

ClassSlot Class<operations::BatchFingerprintOutput>::slot;
const ClassSpec Class<operations::BatchFingerprintOutput>::spec = [] {
  ClassSpec spec = class_spec<operations::BatchFingerprintOutput>(
      "One batch fingerprint plus its optional metadata snapshot.", batch_py::kOutputMethods, {}, {},
      batch_py::kOutputSlots);
  spec.role = ClassRole::Result;
  spec.feature = "cap-batch";
  return spec;
}();

ClassSlot Class<batch_py::AdditionalOutputSnapshot>::slot;
const ClassSpec Class<batch_py::AdditionalOutputSnapshot>::spec = [] {
  ClassSpec spec = class_spec<batch_py::AdditionalOutputSnapshot>(
      "Read-only per-record snapshot of requested fingerprint metadata; absent sinks return None.",
      batch_py::kSnapshotMethods, {}, {}, batch_py::kSnapshotSlots);
  spec.role = ClassRole::Result;
  spec.feature = "cap-batch";
  return spec;
}();

ClassSlot Class<batch_py::FingerprintBatchIteratorValue>::slot;
const ClassSpec Class<batch_py::FingerprintBatchIteratorValue>::spec = [] {
  ClassSpec spec = class_spec<batch_py::FingerprintBatchIteratorValue>(
      "Iterator over ordered Fingerprint-or-None batch entries.", {}, {}, {}, batch_py::kIteratorSlots);
  spec.role = ClassRole::Result;
  spec.feature = "cap-batch";
  return spec;
}();

// The iterator class is listed here and is not added to the module by register_batch_fingerprints.
// The static array keeps the returned span valid after the call, and it stores only an address, so
// it does not depend on when spec is initialized.
std::span<const ClassSpec* const> classes_built_on_first_use() {
  static const ClassSpec* const kClasses[] = {&Class<batch_py::FingerprintBatchIteratorValue>::spec};
  return kClasses;
}

// Stops at the first failure and returns -1 with the remaining names not added. The exception
// comes last and its result is the function's own; output_additional raises that same class.
int register_batch_fingerprints(PyObject* module) {
  if (add_class<operations::BatchFingerprintOutput>(module) < 0) return -1;
  if (add_class<batch_py::AdditionalOutputSnapshot>(module) < 0) return -1;
  return add_exception(module, Exc::BatchFingerprintOutputError);
}

}  // namespace brevantis::py
