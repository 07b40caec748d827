/*
 * Writes a byte string's debug form through paired begin and end calls on the writer.
 */
#include "model/properties/property_text.hpp"

namespace brevantis::model::properties {

void debug_fmt(DebugWriter& w, const PropertyText& t) {
  w.begin("PropertyText", '(');
  w.item_start();
  w.begin("", '[');
  // Unsigned, so that byte 0xFF prints as 255, not -1.
  for (unsigned char c : t.bytes) {
    w.item_start();
    w.write(std::to_string(c));
    w.item_end();
  }
  w.end(']');
  w.item_end();
  w.end(')');
}

}  // namespace brevantis::model::properties
