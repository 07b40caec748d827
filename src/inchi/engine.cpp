/*
 * Hands out one process-wide mutex, created on the first call.
 */
#include "inchi/engine.hpp"

namespace brevantis::inchi {

std::mutex& engine_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace brevantis::inchi
