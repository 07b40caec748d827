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
#include "python/batch/objects_in_order.hpp"

namespace brevantis::py::batch_py {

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
// while it runs (see `ObjectsInOrder`), with `convert`. Gives the objects in
// record order, no object for a row without a value; the operation's
// failure wins over a parked callback exception, which wins over a failed
// conversion.
template <class T, class Run, class Convert>
std::expected<std::vector<Ref>, PyObject*> run_query_building(const BatchQueryParamsPayload& payload, Run&& run,
                                                              Convert&& convert) {
  NativeQuery native = native_query(payload);
  ObjectsInOrder objects;
  std::optional<operations::BatchResult<operations::QueryRows<T>>> result;
  {
    WithoutInterpreterLock unlocked;
    const operations::RowsTaker<T> take = [&](size_t first, size_t last, operations::QueryRows<T>& rows) {
      objects.take(unlocked, first, last, rows, convert);
    };
    result.emplace(run(static_cast<const operations::BatchQueryParams&>(native.params), take));
  }
  if (!*result) return std::unexpected(raise_error(result->error()));
  if (native.slot->raise()) return std::unexpected(nullptr);
  if (objects.failed()) return std::unexpected(objects.raise());
  return objects.release();
}

}  // namespace brevantis::py::batch_py
