/*
 * Short wrappers for parser tests that run parse_smiles with the pipeline off.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "smiles/read/parse.hpp"

namespace brevantis::smiles::testing {

// A parse error is recorded without stopping the test, and the caller carries on with empty parts.
inline MoleculeParts parse_ok(std::string_view text, const SmilesParseParams& params = {}) {
  auto parsed = parse_smiles(text, params, false);
  if (!parsed) {
    ADD_FAILURE() << text << ": " << parsed.error().message();
    return {};
  }
  return std::move(parsed).value();
}

// The error message, or "ok".
inline std::string parse_message(std::string_view text, const SmilesParseParams& params = {}) {
  auto parsed = parse_smiles(text, params, false);
  return parsed ? "ok" : parsed.error().message();
}

// The reference points into m, so m must outlive it.
inline const model::AtomProperties& atom(const MoleculeParts& m, size_t i) {
  return m.topology.atoms().at(i).properties;
}

}  // namespace brevantis::smiles::testing
