#pragma once

// Running native work without the interpreter lock, and building the
// objects of its results in order while it runs.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "python/binding/binding.hpp"

namespace brevantis::py {

// Lets other Python threads, and progress callables, run while the pool
// works; the work must touch no Python object except under `with_lock`.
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

// The objects of a run's results, built on the calling thread as the run
// hands finished stretches over, so that little is left to build once the
// last result is done. A result without a value has no object. The first
// failed conversion (nullptr with an exception set) stops the building and
// keeps its exception. Made and dropped with the interpreter lock held.
class ObjectsInOrder {
 public:
  ObjectsInOrder() = default;
  ObjectsInOrder(const ObjectsInOrder&) = delete;
  ObjectsInOrder& operator=(const ObjectsInOrder&) = delete;
  ~ObjectsInOrder() {
    Py_XDECREF(type_);
    Py_XDECREF(value_);
    Py_XDECREF(traceback_);
  }

  // Builds the objects of results [first, last), moving the values out,
  // with the lock taken back from `unlocked` for the stretch.
  template <class T, class Convert>
  void take(WithoutInterpreterLock& unlocked, size_t first, size_t last, std::vector<std::optional<T>>& results,
            Convert&& convert) {
    if (failed_) return;
    unlocked.with_lock([&] {
      if (objects_.size() < results.size()) objects_.resize(results.size());
      for (size_t i = first; i < last; ++i) {
        if (!results[i]) continue;
        PyObject* object = convert(std::move(*results[i]));
        results[i].reset();
        if (object == nullptr) {
          failed_ = true;
          PyErr_Fetch(&type_, &value_, &traceback_);
          return;
        }
        objects_[i] = Ref(object);
      }
    });
  }

  bool failed() const { return failed_; }
  // Sets the kept exception and gives nullptr.
  PyObject* raise() {
    PyErr_Restore(std::exchange(type_, nullptr), std::exchange(value_, nullptr), std::exchange(traceback_, nullptr));
    return nullptr;
  }
  std::vector<Ref> release() { return std::move(objects_); }

 private:
  std::vector<Ref> objects_;
  bool failed_ = false;
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* traceback_ = nullptr;
};

// A list of `objects` in order, None where there is no object.
inline PyObject* list_of(std::vector<Ref> objects) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(objects.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < objects.size(); ++i) {
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), objects[i] ? objects[i].release() : Py_NewRef(Py_None));
  }
  return list.release();
}

}  // namespace brevantis::py
