/*
 * Builds error texts by appending to the caller's string, keeping what it already holds.
 */
#include <string>

#include "bio/mmjson/mmjson_errors.hpp"

namespace brevantis::bio {

void json_error_message(std::string& out, const JsonError& e) {
  out.append(kind_message(e.kind_));
  if (e.kind_ == JsonErrorKind::IllegalCodepoint) {
    out.append(": ");
    out.append(std::to_string(e.argument.value_or(0)));
  }
}

void parse_failure_message(std::string& out, const CifDocumentError::Parse& v) {
  out.append(v.source_name);
  out.push_back(':');
  out.append(std::to_string(v.error->line));
  out.append(" error: ");
  out.append(v.error->message());
}

}  // namespace brevantis::bio
