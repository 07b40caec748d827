#pragma once

// The per-record queries of a batch from Python: the native progress
// callback built from a Python callable, the slot that keeps the first
// exception it raised, and the run without the interpreter lock.

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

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

}  // namespace brevantis::py::batch_py
