#pragma once

// The JSON form of fingerprint generator settings: a small tree over the
// text, the value readers, and the writers of the arguments objects and of
// the Morgan generator document. Every value is written as a JSON string.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fingerprints/json/json_errors.hpp"
#include "fingerprints/morgan/morgan.hpp"
#include "fingerprints/morgan/morgan_params.hpp"
#include "fingerprints/atom_pairs/atom_pair.hpp"
#include "fingerprints/torsions/torsion.hpp"

namespace brevantis::fingerprints::json {

struct MetadataNode {
  // A string's decoded value; the raw token of a number or literal; empty
  // for objects and arrays.
  std::string text;
  // Object members with their keys, array elements with empty keys, in
  // document order, duplicates kept: positions of the child nodes in the
  // tree.
  std::vector<std::pair<std::string, uint32_t>> children;
  // Key -> index into `children` of its first occurrence.
  std::map<std::string, size_t, std::less<>> key_index;
  bool is_object = false;
  bool is_array = false;
};

// The nodes of one text, the root first. Flat, so that no walk over a deeply
// nested text recurses.
struct MetadataTree {
  std::vector<MetadataNode> nodes;

  const MetadataNode& root() const { return nodes[0]; }
  const MetadataNode& at(uint32_t position) const { return nodes[position]; }
  const MetadataNode* child(const MetadataNode& node, std::string_view key) const;
};

// Texts nested deeper than this fail to parse.
inline constexpr size_t kMaxNesting = 10000;

std::expected<MetadataTree, MetadataError> parse_metadata(std::string_view text);

// An optional sign and decimal digits of value at most 2^32 - 1, white
// space around; "-" negates modulo 2^32.
std::expected<uint32_t, MetadataError> parse_u32(std::string_view context, std::string_view text);

// A present key whose value does not read fails naming the key; an absent
// key leaves the value as it is.
std::expected<void, MetadataError> read_u32(const MetadataNode& node, std::string_view key, uint32_t& value);
std::expected<void, MetadataError> read_bool(const MetadataNode& node, std::string_view key, bool& value);
// The five common fields; a missing "countBounds" empties the list.
std::expected<void, MetadataError> read_fingerprint_arguments(const MetadataNode& node,
                                                              FingerprintArguments& args);

std::string json_string(std::string_view text);
// The common fields as JSON members, without the outer braces.
std::string fingerprint_arguments_members(const FingerprintArguments& args);

std::string morgan_arguments_json(const morgan::MorganArguments& args);
// Fails only on a caller's feature pattern the SMARTS writer refuses.
std::expected<std::string, MorganGeneratorError> morgan_generator_json(const morgan::MorganArguments& args);
// Document errors come wrapped as `Json`; a feature pattern the SMARTS
// parser refuses for a reason other than its syntax as `SmartsParse`.
std::expected<morgan::MorganArguments, MorganGeneratorError> read_morgan_generator(std::string_view text);

// A Morgan parameter record as its arguments object, and read back over
// the record's current values.
std::string morgan_params_json(const morgan::MorganParams& params);
std::expected<morgan::MorganParams, MetadataError> morgan_params_with_json(const morgan::MorganParams& base,
                                                                   std::string_view text);

// The atom-pair and torsion records the same way; a blank text changes
// nothing.
std::string atom_pair_params_json(const atom_pairs::AtomPairParams& params);
std::expected<atom_pairs::AtomPairParams, MetadataError> atom_pair_params_with_json(
    const atom_pairs::AtomPairParams& base, std::string_view text);
std::string torsion_params_json(const torsions::TopologicalTorsionParams& params);
std::expected<torsions::TopologicalTorsionParams, MetadataError> torsion_params_with_json(
    const torsions::TopologicalTorsionParams& base, std::string_view text);

std::string atom_code_generator_json(const AtomPairAtomInvGenerator& generator);

// The torsion generator's settings as its JSON document, and read back.
struct TorsionGeneratorSettings {
  torsions::TopologicalTorsionArguments args;
  std::optional<AtomPairAtomInvGenerator> atom_invariants;
};
std::string torsion_generator_json(const TorsionGeneratorSettings& settings);
std::expected<TorsionGeneratorSettings, MetadataError> read_torsion_generator(std::string_view text);

}  // namespace brevantis::fingerprints::json
