#pragma once

// The per-record queries of a batch from Python: the native progress
// callback built from a Python callable, the slot that keeps the first
// exception it raised, and the run without the interpreter lock.

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>
#include <expected>

#include "python/batch/batch_classes.hpp"

namespace brevantis::py::batch_py {

// Lets other Python threads, and the progress callable, run while the pool
// works.
class WithoutInterpreterLock {
 public:
  WithoutInterpreterLock() : state_(PyEval_SaveThread()) {}
  ~WithoutInterpreterLock() { PyEval_RestoreThread(state_); }
  WithoutInterpreterLock(const WithoutInterpreterLock&) = delete;
  WithoutInterpreterLock& operator=(const WithoutInterpreterLock&) = delete;

  // Runs `f` with the lock taken back for it (on the thread that let it go);
  // the lock is let go again however `f` ends.
  template <class F>
  void with_lock(F&& f) {
    PyEval_RestoreThread(state_);
    struct Release {
      PyThreadState*& state;
      ~Release() { state = PyEval_SaveThread(); }
    } release{state_};
    f();
  }

 private:
  PyThreadState* state_;
};

// The first exception a progress callable raised during one call; later
// ones are dropped.
struct CallbackErrorSlot {
  std::mutex mutex;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  ~CallbackErrorSlot() {
    if (type == nullptr && value == nullptr && traceback == nullptr) return;
    PyGILState_STATE g = PyGILState_Ensure();
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyGILState_Release(g);
  }
  // Raises the parked exception (interpreter lock held); false when none.
  bool raise() {
    std::lock_guard lock(mutex);
    if (type == nullptr) return false;
    PyErr_Restore(std::exchange(type, nullptr), std::exchange(value, nullptr),
                  std::exchange(traceback, nullptr));
    return true;
  }
};

struct NativeQuery {
  operations::BatchQueryParams params;
  std::shared_ptr<CallbackErrorSlot> slot = std::make_shared<CallbackErrorSlot>();
};

inline NativeQuery native_query(const BatchQueryParamsPayload& p) {
  NativeQuery out;
  out.params.n_jobs = p.n_jobs;
  out.params.progress_bar = p.progress_bar;
  if (p.progress_callback) {
    out.params.progress_callback = std::make_shared<const operations::ProgressCallback>(
        [callable = p.progress_callback, slot = out.slot] {
          PyGILState_STATE g = PyGILState_Ensure();
          PyObject* result = PyObject_CallNoArgs(callable.get());
          if (result != nullptr) {
            Py_DECREF(result);
          } else {
            std::lock_guard lock(slot->mutex);
            if (slot->type == nullptr) {
              PyErr_Fetch(&slot->type, &slot->value, &slot->traceback);
              PyErr_NormalizeException(&slot->type, &slot->value, &slot->traceback);
            } else {
              PyErr_Clear();
            }
          }
          PyGILState_Release(g);
        });
  }
  return out;
}

// Runs a query without the interpreter lock; the operation's failure wins
// over a parked callback exception.
template <class T, class Run, class Convert>
PyObject* run_query(const BatchQueryParamsPayload& payload, Run&& run, Convert&& convert) {
  NativeQuery native = native_query(payload);
  std::optional<operations::BatchResult<T>> result;
  {
    const WithoutInterpreterLock unlocked;
    result.emplace(run(static_cast<const operations::BatchQueryParams&>(native.params)));
  }
  if (!*result) return raise_error(result->error());
  if (native.slot->raise()) return nullptr;
  return convert(std::move(**result));
}

// Runs a query without the interpreter lock and builds its rows' objects
// while it runs: the calling thread, between the rows it computes, takes
// the lock back for the rows finished so far, in order, and turns each into
// its object with `convert` (a new reference, or nullptr with an exception
// set), so that little is left to build once the last row is done. Gives
// the objects in record order, no object for a row without a value; the
// operation's failure wins over a parked callback exception, which wins
// over a failed conversion.
template <class T, class Run, class Convert>
std::expected<std::vector<Ref>, PyObject*> run_query_building(const BatchQueryParamsPayload& payload, Run&& run,
                                                              Convert&& convert) {
  NativeQuery native = native_query(payload);
  std::vector<Ref> objects;
  bool conversion_failed = false;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  std::optional<operations::BatchResult<operations::QueryRows<T>>> result;
  {
    WithoutInterpreterLock unlocked;
    const operations::RowsTaker<T> take = [&](size_t first, size_t last, operations::QueryRows<T>& rows) {
      if (conversion_failed) return;
      unlocked.with_lock([&] {
        if (objects.size() < rows.size()) objects.resize(rows.size());
        for (size_t i = first; i < last; ++i) {
          if (!rows[i]) continue;
          PyObject* object = convert(std::move(*rows[i]));
          rows[i].reset();
          if (object == nullptr) {
            conversion_failed = true;
            PyErr_Fetch(&type, &value, &traceback);
            return;
          }
          objects[i] = Ref(object);
        }
      });
    };
    result.emplace(run(static_cast<const operations::BatchQueryParams&>(native.params), take));
  }
  auto dropped = [&] {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
  };
  if (!*result) {
    dropped();
    return std::unexpected(raise_error(result->error()));
  }
  if (native.slot->raise()) {
    dropped();
    return std::unexpected(nullptr);
  }
  if (conversion_failed) {
    PyErr_Restore(type, value, traceback);
    return std::unexpected(nullptr);
  }
  return objects;
}

// A list of `objects` in order, None where there is no object.
inline PyObject* list_of(std::vector<Ref> objects) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(objects.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < objects.size(); ++i) {
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), objects[i] ? objects[i].release() : Py_NewRef(Py_None));
  }
  return list.release();
}

}  // namespace brevantis::py::batch_py
