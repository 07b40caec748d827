#pragma once

#include <cstdint>
#include <string>

namespace brevantis::conformers {

// What a stage of one fragment tells the caller without failing the run;
// the driver turns each note into a warning.
enum class EmbedNote : uint8_t { SmoothingFailed };
std::string note_text(EmbedNote note);

}  // namespace brevantis::conformers
