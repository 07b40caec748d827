#include "formats/sdf/property_lists.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <limits>
#include <vector>

#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_store.hpp"
#include "strings/hex_float.hpp"

namespace brevantis::formats::sdf {
namespace {

using model::properties::SdfPropertyListTarget;
using mol_read::MolReadError;

enum class Kind { Text, Int, Double, Bool };

struct Prefix {
  std::string_view text;
  bool atoms;
  Kind kind;
};

constexpr Prefix kPrefixes[] = {{"atom.prop.", true, Kind::Text},     {"atom.iprop.", true, Kind::Int},
                                {"atom.dprop.", true, Kind::Double},  {"atom.bprop.", true, Kind::Bool},
                                {"bond.prop.", false, Kind::Text},    {"bond.iprop.", false, Kind::Int},
                                {"bond.dprop.", false, Kind::Double}, {"bond.bprop.", false, Kind::Bool}};

// What every name above starts with: nearly every data item is named
// otherwise, and these five bytes rule it out before the table is walked.
constexpr std::string_view kAtomLists = "atom.";
constexpr std::string_view kBondLists = "bond.";
constexpr bool starts_every_prefix() {
  for (const Prefix& p : kPrefixes) {
    if (p.text.substr(0, kAtomLists.size()) != (p.atoms ? kAtomLists : kBondLists)) return false;
  }
  return kAtomLists.size() == kBondLists.size();
}
static_assert(starts_every_prefix());

std::vector<std::string_view> split_entries(std::string_view value) {
  std::vector<std::string_view> entries;
  size_t start = 0;
  size_t i = 0;
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (i < value.size()) {
    if (separator(value[i])) {
      entries.push_back(value.substr(start, i - start));
      while (i < value.size() && separator(value[i])) ++i;
      start = i;
    } else {
      ++i;
    }
  }
  entries.push_back(value.substr(start));
  // Runs count once, so an empty piece survives only at the two ends.
  return entries;
}

std::optional<model::properties::PropertyValue> convert(std::string_view entry, Kind kind) {
  switch (kind) {
    case Kind::Text:
      return model::properties::PropertyValue::from_str(entry);
    case Kind::Int: {
      std::string_view digits = entry;
      if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
      if (digits.empty() || digits.front() == '+') return std::nullopt;
      int32_t v = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
      if (digits.front() == '-' && digits.size() == 1) return std::nullopt;
      return model::properties::PropertyValue::from_int(v);
    }
    case Kind::Double: {
      if (entry.empty() || entry.front() == ' ' || entry.front() == '\t') return std::nullopt;
      const auto parsed = strings::hex_float::parse_hex_float(entry.data(), entry.size());
      if (parsed.consumed != entry.size()) return std::nullopt;
      if (entry.find_first_of("xX") != std::string_view::npos) return std::nullopt;
      return model::properties::PropertyValue::from_double(parsed.value);
    }
    case Kind::Bool:
      if (entry == "1") return model::properties::PropertyValue::from_bool(true);
      if (entry == "0") return model::properties::PropertyValue::from_bool(false);
      return std::nullopt;
  }
  return std::nullopt;
}

// The list as the molecule keeps it beside the atom and bond properties. A
// later item of the same target and property name replaces the earlier list
// where it stood, as a repeated data item replaces its text property: the
// list names what the item set on the atoms or bonds under that name.
void keep_list(model::properties::MoleculeProperties& properties, model::properties::SdfPropertyList list) {
  for (model::properties::SdfPropertyList& kept : properties.sdf_property_lists) {
    if (kept.target == list.target && kept.name == list.name) {
      kept = std::move(list);
      return;
    }
  }
  properties.sdf_property_lists.push_back(std::move(list));
}

}  // namespace

std::expected<void, MolReadError> parse_property_list(mol_read::ParsedSdfRecord& record,
                                                      std::string_view name, std::string_view value,
                                                      bool strict) {
  if (const std::string_view head = name.substr(0, kAtomLists.size());
      head != kAtomLists && head != kBondLists) {
    return {};
  }
  const Prefix* prefix = nullptr;
  for (const Prefix& p : kPrefixes) {
    if (name.size() > p.text.size() && name.substr(0, p.text.size()) == p.text) {
      prefix = &p;
      break;
    }
  }
  if (!prefix) return {};
  const std::string_view property = name.substr(prefix->text.size());
  model::TopologyBlock& topology = record.block.topology;
  const size_t n = prefix->atoms ? topology.atom_count() : topology.bond_count();

  std::vector<std::string_view> entries = split_entries(value);
  const size_t found = entries.size();
  std::string marker = "n/a";
  size_t first = 0;
  if (entries.size() == n + 1 && entries[0].size() >= 2 && entries[0].front() == '[' &&
      entries[0].back() == ']') {
    marker.assign(entries[0].substr(1, entries[0].size() - 2));
    if (marker.empty())
      std::fprintf(stderr, "Missing value marker for property %.*s is empty.\n",
                   static_cast<int>(name.size()), name.data());
    first = 1;
  }
  if (entries.size() - first != n) {
    if (strict) {
      return std::unexpected(
          MolReadError::PropertyListCount{prefix->atoms ? "atom" : "bond", std::string(name), found, n});
    }
    std::fprintf(
        stderr, "%s\n",
        fmt::format("Property list {} has incompatible size, {} elements found; expecting {}. Ignoring it.",
                    name, found, n)
            .c_str());
    return {};
  }
  std::vector<std::optional<model::properties::PropertyValue>> values(n);
  for (size_t i = 0; i < n; ++i) {
    const std::string_view entry = entries[first + i];
    if (entry == marker) continue;
    values[i] = convert(entry, prefix->kind);
    if (!values[i]) {
      std::fprintf(
          stderr, "%s\n",
          fmt::format("Value {} for property {} of item {} can not be parsed. Ignoring it.", entry, name, i)
              .c_str());
    }
  }
  model::Adjacency adjacency = topology.adjacency();
  model::TopologyBlock::Parts parts = std::move(topology).into_parts();
  std::expected<void, MolReadError> applied;
  for (size_t i = 0; i < n && applied; ++i) {
    if (!values[i]) continue;
    if (prefix->atoms) {
      auto r = parts.atoms[i].properties.props.insert(property, *values[i]);
      if (!r) applied = std::unexpected(MolReadError::AtomProperty{std::move(r).error()});
    } else {
      auto r = parts.bonds[i].properties.insert(property, *values[i]);
      if (!r)
        applied =
            std::unexpected(MolReadError::BondValue{model::properties::to_bond_property_error(r.error())});
    }
  }
  topology = model::TopologyBlock::from_valid_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                    std::move(adjacency), std::move(parts.substance_groups),
                                                    std::move(parts.stereo_groups));
  if (applied) {
    keep_list(record.block.properties,
              {prefix->atoms ? SdfPropertyListTarget::Atom : SdfPropertyListTarget::Bond,
               model::properties::PropertyText(property), std::move(values)});
  }
  return applied;
}

}  // namespace brevantis::formats::sdf
