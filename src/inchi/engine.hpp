#pragma once

// The InChI engine keeps process-wide state between the steps of one call,
// so calls into it are serialized.

#include <mutex>

namespace brevantis::inchi {

std::mutex& engine_mutex();

}  // namespace brevantis::inchi
