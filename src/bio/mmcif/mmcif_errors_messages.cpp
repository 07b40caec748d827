/*
 * Gives access to the cause inside an mmCIF read error and words the message for a sequence that
 * is not UTF-8.
 */
#include <string>

#include "bio/mmcif/mmcif_errors.hpp"

namespace brevantis::bio::mmcif {

// The pointer is borrowed from `v`; do not keep it longer.
const Error* mmcif_read_cause(const BioMmcifReadError& v) { return &v.cause_.get(); }

void sequence_utf8_message(std::string& out, const SequenceReadError::SequenceUtf8& v) {
  out += "restored entity sequence is not UTF-8: ";
  // Without a length, the text broke off inside a character.
  if (v.error_len) {
    out += "invalid utf-8 sequence of " + std::to_string(*v.error_len) + " bytes from index " +
           std::to_string(v.valid_up_to);
  } else {
    out += "incomplete utf-8 byte sequence from index " + std::to_string(v.valid_up_to);
  }
}

}  // namespace brevantis::bio::mmcif
