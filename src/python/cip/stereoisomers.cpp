// Stereoisomer enumeration from Python: the options, the random sources
// (seeds, Python generators and callables), the lazy iterator, the counts
// and the tetrahedral-centre listing of Molecule.

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "cip/stereoisomers/stereoisomers.hpp"
#include "operations/cip/ops_stereoisomers.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/method_docs.hpp"
#include "python/binding/module.hpp"
#include "python/binding/options.hpp"
#include "python/binding/text_repr.hpp"
#include "python/errors/errors.hpp"
#include "threads/poison_guard.hpp"

namespace brevantis::py::cip {

namespace si = ::brevantis::cip::stereoisomers;

// A Python object kept alive by a native value; released with the last copy.
struct PyHandle {
  // Copies of the handle share one Python reference through the C++ count, so copying a handle
  // doesn't touch the Python count and needs no interpreter lock.
  std::shared_ptr<PyObject> object;
  static PyHandle borrow(PyObject* o) {
    // Takes a reference of its own, so the caller keeps the one it had. The caller must hold the
    // interpreter lock here.
    Py_INCREF(o);
    // The last copy may die on a thread that doesn't hold the interpreter lock, so the deleter
    // takes it before dropping the reference. PyGILState_Ensure nests, which makes this work on a
    // thread that already holds it as well.
    return {std::shared_ptr<PyObject>(o, [](PyObject* p) {
      PyGILState_STATE g = PyGILState_Ensure();
      Py_DECREF(p);
      PyGILState_Release(g);
    })};
  }
};

// The RuntimeError of a poisoned lock, met during `context`, with `cause`
// (borrowed; may be null) as its cause. Null with an exception set on
// failure.
PyObject* binding_lock_failure(std::string_view context, PyObject* cause) {
  constexpr std::string_view kReason = "poisoned lock: another task failed inside";
  const std::string text =
      "stereoisomer binding lock poisoned during " + std::string(context) + ": " + std::string(kReason);
  Ref message(to_py(text));
  // When the message can't be made the call is skipped, so the exception already set is the one
  // the caller sees.
  Ref failure(message ? PyObject_CallOneArg(PyExc_RuntimeError, message.get()) : nullptr);
  if (!failure) return nullptr;
  const std::pair<const char*, std::string_view> attributes[] = {
      {"domain", "stereoisomers"}, {"kind", "BindingLockPoisoned"}, {"context", context}, {"reason", kReason}};
  for (const auto& [name, value] : attributes) {
    Ref v(to_py(value));
    if (!v || PyObject_SetAttrString(failure.get(), name, v.get()) < 0) return nullptr;
  }
  // PyException_SetCause steals its argument while `cause` is only borrowed, hence the extra
  // reference. Callers still own theirs and must drop it themselves.
  if (cause != nullptr) PyException_SetCause(failure.get(), Py_NewRef(cause));
  return failure.release();
}

// The last exception a Python random source raised, waiting to be chained
// to the enumeration failure it caused.
struct ErrorSlot {
  // Guards `exception`, which is written by the drawing side in park and emptied by the reporting
  // side in take.
  PoisonableMutex lock;
  PyHandle exception;

  // Parks `raised` (stolen) in place of an earlier one and gives the text the
  // enumeration reports; a poisoned slot parks the lock failure instead,
  // with `raised` as its cause.
  std::string park(PyObject* raised, std::string text) {
    PoisonGuard guard(lock);
    if (guard.poisoned()) {
      if (PyObject* failure = binding_lock_failure("callback exception capture", raised)) {
        // The lock failure now holds its own reference to `raised` as its cause, so the stolen one
        // is released before the failure takes its place. If the failure can't be built, `raised`
        // is parked unchanged and `text` stays as given.
        Py_DECREF(raised);
        raised = failure;
        if (Ref s{PyObject_Str(failure)}) {
          if (const char* u = PyUnicode_AsUTF8(s.get())) text = u;
        }
      }
      // Drops what a failed construction or a failed str() left behind; the outcome travels
      // through the slot and the text, not through the error indicator.
      PyErr_Clear();
    }
    // Takes over the stolen reference without raising the count, which is why PyHandle::borrow
    // isn't used here. Resetting also releases an earlier parked exception.
    exception.object.reset(raised, [](PyObject* p) {
      PyGILState_STATE g = PyGILState_Ensure();
      Py_DECREF(p);
      PyGILState_Release(g);
    });
    return text;
  }

  // The parked exception (a new reference, or null), the slot emptied; from
  // a poisoned slot, the lock failure with the parked exception as cause.
  PyObject* take() {
    PoisonGuard guard(lock);
    PyObject* e = exception.object ? exception.object.get() : nullptr;
    // The new reference must be taken before the reset, which may drop the last one held and would
    // leave `e` dangling.
    Py_XINCREF(e);
    exception.object.reset();
    if (!guard.poisoned()) return e;
    PyObject* failure = binding_lock_failure("callback exception retrieval", e);
    // Without a lock failure to report, the parked exception itself is still returned, so the
    // cause isn't lost.
    if (failure == nullptr) {
      PyErr_Clear();
      return e;
    }
    // The failure keeps its own reference to `e` as its cause, so the one taken above is given
    // back.
    Py_XDECREF(e);
    return failure;
  }
};

// The options as Python sets them. The initialisers are the defaults used by default_options and
// by the methods without options; kOptionFields repeats them as text and has to be kept in step.
struct StereoisomerOptionsPayload {
  bool try_embedding = false;
  bool only_unassigned = true;
  uint64_t max_isomers = 1024;
  // Holds the Python object as it was given; empty means None. It's interpreted when an
  // enumeration starts, in resolve_source, not when the option is set.
  PyHandle random_source;
  bool unique = true;
  bool only_stereo_groups = false;
};

struct StereoisomerRandomSourceValue {
  si::StereoisomerRandomSource source;
  // Null for an integer seed, which runs no Python code. For a random-bits source it's the same
  // slot its provider parks in, so every enumeration using the source reports from it.
  std::shared_ptr<ErrorSlot> slot;
  std::string text;
};

struct StereoisomerIteratorValue {
  // Empty once the enumeration has ended or failed; iterator_next then answers None without
  // touching native state.
  std::optional<operations::StereoisomerIterator> iterator;
  std::shared_ptr<ErrorSlot> slot;
  uint64_t yielded = 0;
  // Guards the three above.
  std::shared_ptr<PoisonableMutex> lock;
};

}  // namespace brevantis::py::cip

namespace brevantis::py {
BV_PY_CLASS(cip::StereoisomerOptionsPayload, "StereoisomerOptions", WithDict);
BV_PY_CLASS(cip::StereoisomerRandomSourceValue, "StereoisomerRandomSource", Plain);
BV_PY_CLASS(cip::StereoisomerIteratorValue, "StereoisomerIterator", Plain);
}  // namespace brevantis::py

namespace brevantis::py::cip {
namespace {

using operations::Molecule;

// The raised exception as one object (a new reference), the error cleared.
PyObject* take_exception() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  // Leaves the error indicator clear, so the caller may go on to call Python with the exception in
  // hand.
  PyErr_Fetch(&type, &value, &traceback);
  // A fetched value may still be a bare argument or null instead of an exception instance;
  // normalising makes it an instance that can carry a traceback and a cause.
  PyErr_NormalizeException(&type, &value, &traceback);
  if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  return value;
}

// Raises `value` (stolen); null, so that callers can return it. A null
// value leaves the exception that failed to make it.
PyObject* raise_exception(PyObject* value) {
  if (value != nullptr) {
    // PyErr_Restore steals all three references: a new one to the type, the stolen `value`, and
    // the new one that PyException_GetTraceback returns, which may be null.
    PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(value))), value, PyException_GetTraceback(value));
  }
  return nullptr;
}

// The words of a non-negative Python int, least significant first; none
// with an exception set on failure.
std::optional<si::Bits> words_of(PyObject* value) {
  si::Bits bits;
  Ref mask(PyLong_FromUnsignedLong(0xffffffffUL));
  Ref shift(PyLong_FromLong(32));
  Ref rest(Py_NewRef(value));
  // Cuts off 32 bits a turn until nothing is left: 4294967301, which is 2^32 + 5, gives the words
  // 5 and 1, and zero gives no words. The value must not be negative, because a right shift of a
  // negative int settles at -1 and the loop would not end. Callers check the sign or pass the
  // magnitude.
  while (mask && shift && rest) {
    const int more = PyObject_IsTrue(rest.get());
    if (more < 0) return std::nullopt;
    if (more == 0) return bits;
    Ref word(PyNumber_And(rest.get(), mask.get()));
    if (!word) return std::nullopt;
    bits.push_back(static_cast<uint32_t>(PyLong_AsUnsignedLong(word.get())));
    rest = Ref(PyNumber_Rshift(rest.get(), shift.get()));
  }
  // Reached when one of the Python objects couldn't be made; its exception is still set.
  return std::nullopt;
}

// Calls the Python source for n bits and reads the answer as a non-negative
// integer; a failure is parked in the slot and reported as its text.
class PythonRandomBits final : public si::RandomBitsProvider {
 public:
  PythonRandomBits(PyHandle source, bool generator, std::shared_ptr<ErrorSlot> slot)
      : source_(std::move(source)), generator_(generator), slot_(std::move(slot)) {}

  // Native code may draw from a thread without the interpreter lock, so it's taken here. The work
  // sits in draw_locked so that its Refs are released before the lock is; the result holds only
  // words or text and may leave without it.
  std::expected<si::Bits, std::string> draw(uint64_t n) override {
    PyGILState_STATE g = PyGILState_Ensure();
    auto out = draw_locked(n);
    PyGILState_Release(g);
    return out;
  }

 private:
  std::expected<si::Bits, std::string> draw_locked(uint64_t n) {
    Ref count(PyLong_FromUnsignedLongLong(n));
    // A generator is asked through getrandbits and a callable is called directly, so 64 bits mean
    // source.getrandbits(64) or source(64). A null at one step skips those after it and keeps the
    // first exception.
    Ref answer(count ? (generator_ ? PyObject_CallMethod(source_.object.get(), "getrandbits", "O", count.get())
                                   : PyObject_CallOneArg(source_.object.get(), count.get()))
                     : nullptr);
    // Accepts whatever offers __index__ and turns a float or a string into a TypeError.
    Ref value(answer ? PyNumber_Index(answer.get()) : nullptr);
    std::optional<si::Bits> bits;
    if (value) {
      Ref zero(PyLong_FromLong(0));
      // The sign is settled before words_of, whose loop needs a non-negative value. The result -1
      // means the comparison itself failed and has set its own exception.
      const int negative = zero ? PyObject_RichCompareBool(value.get(), zero.get(), Py_LT) : -1;
      if (negative == 1) PyErr_SetString(PyExc_OverflowError, "can't convert negative int to unsigned");
      if (negative == 0) bits = words_of(value.get());
    }
    if (bits) return std::move(*bits);
    // Each path that leaves `bits` empty has set an exception, so there is one to take. It has to
    // be taken before str() below, which must not run with an error pending.
    PyObject* exc = take_exception();
    // The text is the type name, followed by the message when str() works: a ValueError("empty")
    // reads "ValueError: empty".
    std::string text = Py_TYPE(exc)->tp_name;
    if (Ref s{PyObject_Str(exc)}) {
      if (const char* u = PyUnicode_AsUTF8(s.get())) {
        text += ": ";
        text += u;
      }
    }
    // A failing str() or UTF-8 conversion leaves an exception of its own, which would otherwise
    // surface later in an unrelated call.
    PyErr_Clear();
    // The exception object goes to the slot because the native error carries just text;
    // raise_enumeration_failure joins the two again.
    return std::unexpected(slot_->park(exc, std::move(text)));
  }

  PyHandle source_;
  bool generator_;
  std::shared_ptr<ErrorSlot> slot_;
};

// A shared Python source is drawn under its mutex and the interpreter lock;
// waiting for the mutex with the interpreter lock held would stall the
// thread that draws, so the wait lets it go.
void acquire_releasing_interpreter(std::mutex& m) {
  // The uncontended case avoids giving up the interpreter lock, and so avoids a thread switch.
  if (m.try_lock()) return;
  // A thread without the interpreter lock has none to release, and Py_BEGIN_ALLOW_THREADS may not
  // be used there, so it simply waits.
  if (PyGILState_Check() == 0) {
    m.lock();
    return;
  }
  Py_BEGIN_ALLOW_THREADS m.lock();
  Py_END_ALLOW_THREADS
}

std::shared_ptr<si::SharedRandomBits> shared_python_source(PyObject* source, bool generator,
                                                           std::shared_ptr<ErrorSlot> slot) {
  auto shared = std::make_shared<si::SharedRandomBits>();
  // The handle takes its own reference, so the provider may outlive the caller's Ref to the
  // source. resolve_source depends on this for the generator it makes.
  shared->provider = std::make_unique<PythonRandomBits>(PyHandle::borrow(source), generator, std::move(slot));
  shared->acquire = acquire_releasing_interpreter;
  return shared;
}

// The run error of a failed enumeration, named like every exception of the
// module; null with an exception set when it cannot be made.
PyObject* enumeration_run_error(PyObject* text) {
  PyObject* cls = exception_class(Exc::EnumerationRunError);
  Ref run(cls != nullptr ? PyObject_CallOneArg(cls, text) : nullptr);
  if (!run) return nullptr;
  const std::pair<const char*, const char*> attributes[] = {{"domain", "stereoisomers"},
                                                            {"kind", "Enumeration"}};
  for (const auto& [name, value] : attributes) {
    Ref v(to_py(value));
    if (!v || PyObject_SetAttrString(run.get(), name, v.get()) < 0) return nullptr;
  }
  return run.release();
}

// The exception of a failed enumeration, with the random source's own
// exception, when one was parked, at the end of its cause chain.
PyObject* raise_enumeration_failure(const Error& e, const std::shared_ptr<ErrorSlot>& slot) {
  // The shared translation of native errors is used by raising the exception and taking it back at
  // once, so that it can become a cause.
  raise_error(e);
  PyObject* raised = take_exception();
  Ref text(PyObject_Str(raised));
  PyObject* run = text ? enumeration_run_error(text.get()) : nullptr;
  // If the run error can't be made, the translated exception is raised itself and the secondary
  // error is dropped.
  if (run == nullptr) {
    PyErr_Clear();
    run = raised;
  } else {
    // Hands over the reference to `raised`, which from here on lives through `run`.
    PyException_SetCause(run, raised);
  }
  if (PyObject* parked = slot ? slot->take() : nullptr) {
    PyObject* link = run;
    // Walks to the last exception in the chain. PyException_GetCause returns a new reference,
    // dropped at once because the chain itself keeps the cause alive. With run caused by raised
    // and no further cause, the walk stops at raised, and the parked exception becomes its cause.
    // The bound of 8 ends the walk on a cyclic chain.
    for (int depth = 0; depth < 8; ++depth) {
      PyObject* cause = PyException_GetCause(link);
      if (cause == nullptr) break;
      Py_DECREF(cause);
      link = cause;
    }
    PyException_SetCause(link, parked);
  }
  return raise_exception(run);
}

// The options' random source made native: a seed, a shared provider, or a
// Python generator (any other object seeds a new random.Random).
bool resolve_source(const StereoisomerOptionsPayload& options, si::StereoisomerOptions& out,
                    std::shared_ptr<ErrorSlot>& slot) {
  PyObject* source = options.random_source.object.get();
  // Without a source, `out` keeps its native default and the slot stays null, so a failure has no
  // Python exception to chain.
  if (source == nullptr || source == Py_None) return true;
  PyTypeObject* own = Class<StereoisomerRandomSourceValue>::slot.type.load();
  // A StereoisomerRandomSource is passed on with its slot, so using the same object for two
  // enumerations shares one random-bits provider and doesn't restart it. The type is null until
  // the class is registered, hence the check.
  if (own != nullptr && PyObject_TypeCheck(source, own)) {
    const auto& value = as_native<StereoisomerRandomSourceValue>(source)->value;
    out.random_source = value.source;
    slot = value.slot;
    return true;
  }
  Ref random_module(PyImport_ImportModule("random"));
  if (!random_module) return false;
  Ref random_class(PyObject_GetAttrString(random_module.get(), "Random"));
  if (!random_class) return false;
  const int is_random = PyObject_IsInstance(source, random_class.get());
  if (is_random < 0) return false;
  // A random.Random, or an instance of a subclass, is used itself, so its state advances as the
  // enumeration draws. Anything else becomes a seed: random_source=5 draws from random.Random(5),
  // and an object that Random refuses fails here with its exception.
  Ref generator(is_random == 1 ? Py_NewRef(source) : PyObject_CallOneArg(random_class.get(), source));
  if (!generator) return false;
  slot = std::make_shared<ErrorSlot>();
  out.random_source = shared_python_source(generator.get(), true, slot);
  return true;
}

// Copies the plain options and leaves out the random source, because resolving that one calls
// Python and can fail.
si::StereoisomerOptions native_options(const StereoisomerOptionsPayload& o) {
  si::StereoisomerOptions out;
  out.try_embedding = o.try_embedding;
  out.only_unassigned = o.only_unassigned;
  out.max_isomers = o.max_isomers;
  out.unique = o.unique;
  out.only_stereo_groups = o.only_stereo_groups;
  return out;
}

// The count starts at 0, and each iterator gets a lock of its own even when the slot is shared
// with a source.
PyObject* make_iterator(operations::StereoisomerIterator it, std::shared_ptr<ErrorSlot> slot) {
  return to_py(StereoisomerIteratorValue{std::move(it), std::move(slot), 0, std::make_shared<PoisonableMutex>()});
}

PyObject* enumerate_stereoisomers_with_options(const Molecule& self, const StereoisomerOptionsPayload& options) {
  si::StereoisomerOptions native = native_options(options);
  std::shared_ptr<ErrorSlot> slot;
  if (!resolve_source(options, native, slot)) return nullptr;
  auto it = operations::enumerate_stereoisomers_with_options(self, native);
  // The slot is passed here too, so an exception parked before the first step is still chained.
  if (!it) return raise_enumeration_failure(it.error(), slot);
  return make_iterator(std::move(*it), std::move(slot));
}

PyObject* enumerate_stereoisomers(const Molecule& self) {
  return enumerate_stereoisomers_with_options(self, StereoisomerOptionsPayload{});
}

PyObject* enumerate_stereoisomers_with_random_bits(const Molecule& self, const StereoisomerOptionsPayload& options,
                                                   PyObject* callback) {
  // One slot goes to both the provider and the iterator: draws made during later steps park in it,
  // and iterator_next reads it back.
  auto slot = std::make_shared<ErrorSlot>();
  auto provider = std::make_unique<PythonRandomBits>(PyHandle::borrow(callback), false, slot);
  // The callback takes the place of options.random_source, which isn't resolved or looked at on
  // this path.
  auto it = operations::enumerate_stereoisomers_with_options(self, native_options(options), std::move(provider));
  if (!it) return raise_enumeration_failure(it.error(), slot);
  return make_iterator(std::move(*it), std::move(slot));
}

// Shifts a Python int, so the result has no upper limit: an exponent of 3 gives 8, and one of 70
// gives a value that no 64-bit integer could hold.
PyObject* power_of_two(size_t exponent) {
  Ref one(PyLong_FromLong(1));
  Ref shift(PyLong_FromSize_t(exponent));
  return PyNumber_Lshift(one.get(), shift.get());
}

PyObject* stereoisomer_count_with_options(const Molecule& self, const StereoisomerOptionsPayload& options) {
  // Reads just the two options that set the scope; max_isomers, unique, try_embedding and the
  // random source don't affect the count.
  auto n = operations::stereoisomer_count_exponent(self, options.only_unassigned, options.only_stereo_groups);
  if (!n) return raise_error(n.error());
  return power_of_two(*n);
}

PyObject* stereoisomer_count(const Molecule& self) {
  return stereoisomer_count_with_options(self, StereoisomerOptionsPayload{});
}

PyObject* tetrahedral_stereo(const Molecule& self) {
  // Points into the molecule's derived cache without copying. When the valences haven't been
  // computed, an empty span is passed below instead of hydrogen counts.
  const valence::ValenceCache* valences = self.derived_cache().valence_cache ? &*self.derived_cache().valence_cache
                                                                             : nullptr;
  const auto records = si::tetrahedral_records(
      self.topology(), valences ? std::span<const int32_t>(valences->implicit_hydrogens) : std::span<const int32_t>{});
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const si::TetrahedralStereoRecord& r : records) {
    // TetrahedralStereo is defined in the Python package and looked up by name. The lookup sits
    // inside the loop, so a molecule without records returns an empty list without it; repeated
    // imports are answered from sys.modules.
    Ref module(PyImport_ImportModule("brevantis"));
    Ref cls(module ? PyObject_GetAttrString(module.get(), "TetrahedralStereo") : nullptr);
    if (!cls) return nullptr;
    // The ligands are copied into optional indices, so an empty position reaches Python as None.
    Ref ligands(to_py(std::vector<std::optional<size_t>>(r.ligands.begin(), r.ligands.end())));
    Ref center(to_py(r.center));
    if (!ligands || !center) return nullptr;
    Ref item(PyObject_CallFunctionObjArgs(cls.get(), center.get(), ligands.get(), nullptr));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}

PyObject* perceive_stereochemistry(const Molecule&) { Py_RETURN_NONE; }

PyObject* find_chiral_centers(const Molecule& self, Default<bool, false> include_unassigned) {
  const operations::DerivedCache& cache = self.derived_cache();
  // Both caches are passed as they stand; this method computes neither ring information nor
  // valences itself.
  auto centres = si::find_chiral_centers(self.topology(), self.properties(), cache.valid_ring_info_a(),
                                         cache.valid_valence_cache(), include_unassigned.value);
  if (!centres) return raise_error(centres.error());
  Ref list(PyList_New(0));
  if (!list) return nullptr;
  for (const si::ChiralCenter& c : *centres) {
    Ref atom(to_py(c.atom));
    Ref label(to_py(c.label));
    if (!atom || !label) return nullptr;
    // PyTuple_Pack and PyList_Append take references of their own, so the Refs may release theirs
    // at the end of each turn and on each early return.
    Ref item(PyTuple_Pack(2, atom.get(), label.get()));
    if (!item || PyList_Append(list.get(), item.get()) < 0) return nullptr;
  }
  return list.release();
}

// ---- the iterator ----

// A step holds the iterator's lock, so an exception escaping it (memory
// exhausted half-way) poisons the lock and the state is not read again.
PyObject* iterator_next(StereoisomerIteratorValue& self) {
  PoisonGuard guard(*self.lock);
  if (guard.poisoned()) return raise_exception(binding_lock_failure("iterator.next", nullptr));
  // An ended iterator keeps answering None. After a failure it does so too, so the error is raised
  // once and not on each later call.
  if (!self.iterator) Py_RETURN_NONE;
  auto next = self.iterator->next();
  if (!next) {
    // The native state is dropped before the error is raised, so no later step resumes a failed
    // enumeration.
    self.iterator.reset();
    return raise_enumeration_failure(next.error(), self.slot);
  }
  if (!*next) {
    self.iterator.reset();
    Py_RETURN_NONE;
  }
  // Counted before the conversion to Python. Two isomers followed by the end leave the count at 2,
  // since neither the end nor a failure reaches this line.
  ++self.yielded;
  return to_py(std::move(**next));
}

// The count as an int, or null with the lock failure raised.
PyObject* iterator_yielded_count(const StereoisomerIteratorValue& self) {
  PoisonGuard guard(*self.lock);
  if (guard.poisoned()) return raise_exception(binding_lock_failure("iterator.yielded_count", nullptr));
  return to_py(self.yielded);
}

// The iterator is its own iterable, so a second `for` loop goes on where the first one stopped.
PyObject* iterator_iter(PyObject* self) { return Py_NewRef(self); }

// Through the `next` method, so that a step taken while another runs (from a
// random-bits callable) is refused by the borrow check like a call of `next`.
PyObject* iterator_iternext(PyObject* self) {
  PyObject* out = PyObject_CallMethod(self, "next", nullptr);
  if (out == nullptr) return nullptr;
  // `next` reports the end as None, while tp_iternext reports it as null without an exception,
  // which Python turns into StopIteration. A null from the call above has an exception set and is
  // passed on as an error.
  if (out == Py_None) {
    Py_DECREF(out);
    return nullptr;
  }
  return out;
}

// Borrowed like the count's getter: a step running meanwhile (in another
// thread, or the random source's own call) holds the lock.
PyObject* iterator_repr(PyObject* self) {
  auto* native = as_native<StereoisomerIteratorValue>(self);
  BorrowGuard borrow;
  if (!borrow.acquire_shared(native->borrow)) return nullptr;
  // Null when the lock is poisoned, so repr() then raises the lock failure instead of showing a
  // count.
  Ref count(iterator_yielded_count(native->value));
  if (!count) return nullptr;
  return PyUnicode_FromFormat("StereoisomerIterator(yielded_count=%S)", count.get());
}

// ---- random sources ----

PyObject* from_integer_seed(PyObject* value) {
  Ref seed(PyNumber_Index(value));
  if (!seed) return nullptr;
  Ref zero(PyLong_FromLong(0));
  const int negative = PyObject_RichCompareBool(seed.get(), zero.get(), Py_LT);
  // words_of takes non-negative values, so the sign is kept apart from the magnitude: -5 becomes
  // the negative flag and the single word 5, and 0 becomes no words.
  Ref magnitude(PyNumber_Absolute(seed.get()));
  Ref text(PyObject_Str(seed.get()));
  if (negative < 0 || !magnitude || !text) return nullptr;
  std::optional<si::Bits> words = words_of(magnitude.get());
  if (!words) return nullptr;
  si::IntegerSeed s{negative == 1, std::move(*words)};
  // The slot is null because an integer seed draws without calling Python; the text keeps the
  // signed number, so the repr reads "IntegerSeed(-5)".
  return to_py(StereoisomerRandomSourceValue{std::move(s), nullptr,
                                             std::string("IntegerSeed(") + PyUnicode_AsUTF8(text.get()) + ")"});
}

PyObject* from_random_bits(PyObject* value) {
  auto slot = std::make_shared<ErrorSlot>();
  auto shared = shared_python_source(value, false, slot);
  // The value keeps both the provider and its slot, so resolve_source can hand the pair to an
  // enumeration. The callable isn't called here; one that can't be called fails at the first draw.
  return to_py(StereoisomerRandomSourceValue{std::move(shared), std::move(slot), "RandomBits(..)"});
}

PyObject* source_repr(PyObject* self) {
  return to_py("StereoisomerRandomSource(" + as_native<StereoisomerRandomSourceValue>(self)->value.text + ")");
}

// Leaves the lock of a stereoisomer iterator, or of a random-bits source's
// exception slot, as a holder that ended by an exception would: the tests
// reach the poisoned state through it.
PyObject* poison_lock_probe(PyObject*, PyObject* object) {
  PoisonableMutex* lock = nullptr;
  PyTypeObject* iterator_type = Class<StereoisomerIteratorValue>::slot.type.load();
  PyTypeObject* source_type = Class<StereoisomerRandomSourceValue>::slot.type.load();
  if (iterator_type != nullptr && PyObject_TypeCheck(object, iterator_type)) {
    lock = as_native<StereoisomerIteratorValue>(object)->value.lock.get();
  } else if (source_type != nullptr && PyObject_TypeCheck(object, source_type)) {
    // A source made from an integer seed has no slot, so `lock` stays null and the object is
    // refused below like one of a wrong type.
    if (const auto& slot = as_native<StereoisomerRandomSourceValue>(object)->value.slot) lock = &slot->lock;
  }
  if (lock == nullptr) {
    not_instance(object, "StereoisomerIterator or a random-bits StereoisomerRandomSource");
    return nullptr;
  }
  // The guard lives inside the try block, so the throw destroys it during unwinding, before the
  // handler runs. That is the exit by exception which the guard records.
  try {
    PoisonGuard guard(*lock);
    throw std::runtime_error("abandoned while holding the lock");
  } catch (const std::runtime_error&) {
  }
  Py_RETURN_NONE;
}

// ---- declarations ----

constexpr OptionField<StereoisomerOptionsPayload> kOptionFields[] = {
    field<&StereoisomerOptionsPayload::try_embedding>(
        "try_embedding", "False", "Whether candidate stereoisomers are embedded to reject infeasible configurations."),
    field<&StereoisomerOptionsPayload::only_unassigned>(
        "only_unassigned", "True", "Whether enumeration changes only currently unspecified stereocenters."),
    field<&StereoisomerOptionsPayload::max_isomers>(
        "max_isomers", "1024", "Maximum number of stereoisomers to produce; zero requests exhaustive enumeration."),
    OptionField<StereoisomerOptionsPayload>{
        "random_source", "None",
        "Seeded or callback-based random source used when stereoisomer sampling is required.", "object",
        [](PyObject* value, StereoisomerOptionsPayload& p) -> bool {
          // None is stored as an empty handle, so the null test in resolve_source covers it, and
          // the getter below turns it back into None.
          p.random_source = value == Py_None ? PyHandle{} : PyHandle::borrow(value);
          return true;
        },
        [](const StereoisomerOptionsPayload& p) -> PyObject* {
          return Py_NewRef(p.random_source.object ? p.random_source.object.get() : Py_None);
        }},
    field<&StereoisomerOptionsPayload::unique>("unique", "True",
                                               "Whether equivalent stereoisomers are deduplicated."),
    field<&StereoisomerOptionsPayload::only_stereo_groups>(
        "only_stereo_groups", "False", "Whether enumeration is restricted to enhanced stereo groups."),
};

constexpr ParamInfo kOptionsParam{"options", "The stereoisomer enumeration options."};

constexpr auto kEnumerateWithOptions =
    def<enumerate_stereoisomers_with_options>(
        "enumerate_stereoisomers_with_options",
        "Return a lazy iterator over the stereoisomers these options allow; leave the source unchanged.",
        kOptionsParam)
        .reports<operations::OperationError>();
constexpr auto kEnumerate =
    def<enumerate_stereoisomers>("enumerate_stereoisomers",
                                 "Return molecules for the allowed stereoisomers using StereoisomerOptions; "
                                 "leave the source unchanged.")
        .runs(kEnumerateWithOptions);
constexpr auto kEnumerateWithRandomBits =
    def<enumerate_stereoisomers_with_random_bits>(
        "enumerate_stereoisomers_with_random_bits",
        "Return a lazy iterator over the stereoisomers, sampling with a callable that returns n random bits.",
        kOptionsParam,
        ParamInfo{"callback", "A callable taking a bit count and returning a nonnegative integer."})
        .reports<operations::OperationError>();
constexpr auto kCount =
    def<stereoisomer_count>(
        "stereoisomer_count",
        "Return the estimated number of stereoisomers for the configured enumeration scope.")
        .reports<si::EnumerationError>();
constexpr auto kCountWithOptions =
    def<stereoisomer_count_with_options>(
        "stereoisomer_count_with_options",
        "Return 2 to the power of the number of stereo elements enumeration under these options may vary.",
        kOptionsParam)
        .reports<si::EnumerationError>();
constexpr auto kTetrahedralStereo = def<tetrahedral_stereo>(
    "tetrahedral_stereo", "Return tetrahedral stereochemical information for the current molecule.");
constexpr auto kFindChiralCenters =
    def<find_chiral_centers>(
        "find_chiral_centers",
        "Return (atom index, label) pairs for the tetrahedral stereocentres: the CIP label where one is "
        "assigned, "
        "else the perceived descriptor, or \"?\" for an unspecified centre.",
        ParamInfo{"include_unassigned", "Whether unspecified potential centres are listed too.", "False"})
        .reports<si::StereoReadError>();
constexpr auto kPerceive = def<perceive_stereochemistry>(
    "perceive_stereochemistry",
    "Return the stereochemistry-perception result using the selected cleanup/assignment options.");

constexpr auto kIteratorNext =
    def<iterator_next>("next", "Return the next stereoisomer, or None when enumeration is exhausted.")
        .reports<operations::OperationError>();
// Holds just `next`; iteration and repr go through the type slots in kIteratorSlots, and
// iterator_iternext finds this method by its name.
constexpr MethodEntry kIteratorMethods[] = {method<kIteratorNext>()};
constexpr GetSetEntry kIteratorGetSet[] = {
    getter<iterator_yielded_count>("yielded_count", "The number of stereoisomers returned so far."),
};
const PyType_Slot kIteratorSlots[] = {{Py_tp_iter, reinterpret_cast<void*>(iterator_iter)},
                                      {Py_tp_iternext, reinterpret_cast<void*>(iterator_iternext)},
                                      {Py_tp_repr, reinterpret_cast<void*>(iterator_repr)}};

constexpr auto kFromIntegerSeed = def_static<from_integer_seed>(
    "from_integer_seed", "Construct a reproducible stereoisomer random source from an integer seed.",
    ParamInfo{"value", "The integer seed."});
constexpr auto kFromRandomBits = def_static<from_random_bits>(
    "from_random_bits",
    "Construct a stereoisomer random source from a callable accepting a bit count and returning a nonnegative "
    "integer.",
    ParamInfo{"value", "The callable."});
constexpr MethodEntry kSourceMethods[] = {method<kFromIntegerSeed>(), method<kFromRandomBits>()};

constexpr auto kPoisonLockProbe = def_function<poison_lock_probe>(
    "_stereoisomer_poison_lock_probe",
    "Poison the lock of a stereoisomer iterator or of a random-bits source's exception slot.",
    ParamInfo{"object", "A StereoisomerIterator or a StereoisomerRandomSource made from random bits."});
// Kept apart from the molecule's methods and added through add_private_functions at registration.
constexpr MethodEntry kStereoisomersFunctions[] = {method<kPoisonLockProbe>()};
const PyType_Slot kSourceSlots[] = {{Py_tp_repr, reinterpret_cast<void*>(source_repr)}};

}  // namespace

const MethodEntry kMoleculeStereoisomerMethods[] = {
    method<kEnumerate>(), method<kEnumerateWithOptions>(), method<kEnumerateWithRandomBits>(),
    method<kCount>(),     method<kCountWithOptions>(),     method<kTetrahedralStereo>(),
    method<kPerceive>(),  method<kFindChiralCenters>(),
};
const size_t kMoleculeStereoisomerMethodCount = std::size(kMoleculeStereoisomerMethods);

std::string options_text(const StereoisomerOptionsPayload& o) {
  auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
  // The source is shown as "..." rather than by its own repr, so printing the options runs no code
  // of the object. The default options end in "random_source=None, unique=true,
  // only_stereo_groups=false)".
  const bool has_source = o.random_source.object && o.random_source.object.get() != Py_None;
  return "StereoisomerOptions(try_embedding=" + flag(o.try_embedding) +
         ", only_unassigned=" + flag(o.only_unassigned) + ", max_isomers=" + std::to_string(o.max_isomers) +
         ", random_source=" + (has_source ? "..." : "None") + ", unique=" + flag(o.unique) +
         ", only_stereo_groups=" + flag(o.only_stereo_groups) + ")";
}
const PyType_Slot kOptionsSlots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&text_repr<StereoisomerOptionsPayload, options_text>)}};
StereoisomerOptionsPayload default_options() { return {}; }
constexpr auto kDefaultOptions = def_static<default_options>(
    "default", "Return a new StereoisomerOptions value with the standard enumeration defaults.");
// The first entry is the generated method for replacing options. It's listed here because this
// table is assigned over the methods of the spec that option_class returns.
const MethodEntry kOptionsMethods[] = {
    ConfigurationReplace<StereoisomerOptionsPayload, kOptionFields>::kMethods[0], method<kDefaultOptions>()};

}  // namespace brevantis::py::cip

namespace brevantis::py {

using cip::StereoisomerIteratorValue;
using cip::StereoisomerOptionsPayload;
using cip::StereoisomerRandomSourceValue;

ClassSlot Class<StereoisomerOptionsPayload>::slot;
// Takes the generated spec and then sets its slots and methods; both assignments must come before
// the spec is returned, since it's const afterwards.
const ClassSpec Class<StereoisomerOptionsPayload>::spec = [] {
  ClassSpec spec = option_class<StereoisomerOptionsPayload, cip::kOptionFields, OptionArgs::Positional>(
      BV_DOC_OPTIONS("stereoisomer enumeration and sampling"));
  spec.slots = cip::kOptionsSlots;
  spec.methods = cip::kOptionsMethods;
  return spec;
}();

ClassSlot Class<StereoisomerRandomSourceValue>::slot;
const ClassSpec Class<StereoisomerRandomSourceValue>::spec = class_spec<StereoisomerRandomSourceValue>(
    "Source-defined seed or shared random-bits provider.", cip::kSourceMethods, {}, {}, cip::kSourceSlots);

ClassSlot Class<StereoisomerIteratorValue>::slot;
const ClassSpec Class<StereoisomerIteratorValue>::spec = class_spec<StereoisomerIteratorValue>(
    "A lazy iterator over the stereoisomers of a molecule.", cip::kIteratorMethods, cip::kIteratorGetSet, {},
    cip::kIteratorSlots);

int register_stereoisomers(PyObject* module) {
  // The classes come first, then the exceptions, then the private function. resolve_source and
  // poison_lock_probe recognise these types through the slots of the registered classes. A failing
  // step returns -1 at once, and what was added before it stays in the module.
  if (add_classes<cip::StereoisomerOptionsPayload, cip::StereoisomerRandomSourceValue,
                  cip::StereoisomerIteratorValue>(module) < 0) {
    return -1;
  }
  for (Exc e : {Exc::EnumerationError, Exc::EnumerationRunError}) {
    if (add_exception(module, e) < 0) return -1;
  }
  return add_private_functions(module, cip::kStereoisomersFunctions);
}

}  // namespace brevantis::py
