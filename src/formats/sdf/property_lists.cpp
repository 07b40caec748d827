/*
 * Turns a data item that lists one value per atom or bond into typed properties, and spells such a
 * list back as text. Reading goes from the item's name, which gives target and kind, to the value
 * split at blanks, to converted entries, which are set on the rows of the topology or the query
 * graph and then kept as a list in the record's properties. Writing goes the other way and picks a
 * marker for missing values that no entry spells. Both directions share the default marker and the
 * rule that blanks separate entries, so a change to either must be made for both.
 */
#include "formats/sdf/property_lists.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <limits>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/molecule_properties.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_store.hpp"
#include "strings/hex_float.hpp"

namespace brevantis::formats::sdf {
namespace {

using model::properties::PropertyValue;
using model::properties::SdfPropertyListTarget;
using mol_read::MolReadError;

struct Prefix {
  std::string_view text;
  SdfPropertyListTarget target;
  PropertyListKind kind;
};

constexpr Prefix kPrefixes[] = {{"atom.prop.", SdfPropertyListTarget::Atom, PropertyListKind::Text},
                                {"atom.iprop.", SdfPropertyListTarget::Atom, PropertyListKind::Int},
                                {"atom.dprop.", SdfPropertyListTarget::Atom, PropertyListKind::Double},
                                {"atom.bprop.", SdfPropertyListTarget::Atom, PropertyListKind::Bool},
                                {"bond.prop.", SdfPropertyListTarget::Bond, PropertyListKind::Text},
                                {"bond.iprop.", SdfPropertyListTarget::Bond, PropertyListKind::Int},
                                {"bond.dprop.", SdfPropertyListTarget::Bond, PropertyListKind::Double},
                                {"bond.bprop.", SdfPropertyListTarget::Bond, PropertyListKind::Bool}};

// What every name above starts with: nearly every data item is named
// otherwise, and these five bytes rule it out before the table is walked.
constexpr std::string_view kAtomLists = "atom.";
constexpr std::string_view kBondLists = "bond.";
// Proves at compile time that the quick test in property_list_name turns away no name of the
// table. The two heads must have one length because that test cuts the name once, to the length of
// the atom head, and compares the piece with both.
constexpr bool starts_every_prefix() {
  for (const Prefix& p : kPrefixes) {
    const bool atoms = p.target == SdfPropertyListTarget::Atom;
    if (p.text.substr(0, kAtomLists.size()) != (atoms ? kAtomLists : kBondLists)) return false;
  }
  return kAtomLists.size() == kBondLists.size();
}
static_assert(starts_every_prefix());

constexpr std::string_view kDefaultMarker = "n/a";

bool is_entry_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The entries are views into the value, which must outlive them. There is always at least one, as
// an empty value gives one empty entry. A blank at either end adds an entry to the count: " 1  2"
// gives "", "1" and "2".
std::vector<std::string_view> split_entries(std::string_view value) {
  std::vector<std::string_view> entries;
  size_t start = 0;
  size_t i = 0;
  while (i < value.size()) {
    if (is_entry_separator(value[i])) {
      entries.push_back(value.substr(start, i - start));
      while (i < value.size() && is_entry_separator(value[i])) ++i;
      start = i;
    } else {
      ++i;
    }
  }
  entries.push_back(value.substr(start));
  // Runs count once, so an empty piece survives only at the two ends.
  return entries;
}

// None means that the entry does not spell a value of the kind; the reader then leaves the row
// absent and notes the entry for a warning.
std::optional<PropertyValue> convert(std::string_view entry, PropertyListKind kind) {
  switch (kind) {
    case PropertyListKind::Text:
      return PropertyValue::from_str(entry);
    case PropertyListKind::Int: {
      std::string_view digits = entry;
      // std::from_chars takes no leading plus sign, so one is dropped here: "+5" reads as 5, while
      // "++5" is refused below.
      if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
      if (digits.empty() || digits.front() == '+') return std::nullopt;
      int32_t v = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
      // Refuses a number outside the 32-bit range, such as 2147483648, and one with bytes left
      // over, such as "12a", which stops after 12.
      if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
      if (digits.front() == '-' && digits.size() == 1) return std::nullopt;
      return PropertyValue::from_int(v);
    }
    case PropertyListKind::Double: {
      if (entry.empty() || entry.front() == ' ' || entry.front() == '\t') return std::nullopt;
      const auto parsed = strings::hex_float::parse_hex_float(entry.data(), entry.size());
      if (parsed.consumed != entry.size()) return std::nullopt;
      // An entry with an x in it is refused even when the parser took it whole, so a hexadecimal
      // spelling does not count as a value.
      if (entry.find_first_of("xX") != std::string_view::npos) return std::nullopt;
      return PropertyValue::from_double(parsed.value);
    }
    case PropertyListKind::Bool:
      if (entry == "1") return PropertyValue::from_bool(true);
      if (entry == "0") return PropertyValue::from_bool(false);
      return std::nullopt;
  }
  return std::nullopt;
}

// The entry that reads back as the value, or none when the value is not of
// the list's kind or no entry can hold it.
std::optional<std::string> entry_text(const PropertyValue& value, PropertyListKind kind) {
  switch (kind) {
    case PropertyListKind::Text: {
      const auto text = value.as_string();
      if (!text) return std::nullopt;
      const std::string_view bytes = (*text)->view();
      // A blank inside the text would split it into two entries, and an empty text between two
      // others would vanish in the run of blanks, so either would shift the rows after it.
      if (bytes.empty() || bytes.find_first_of(" \t\n\r") != std::string_view::npos) return std::nullopt;
      return std::string(bytes);
    }
    case PropertyListKind::Int: {
      const auto v = value.as_int();
      if (!v) return std::nullopt;
      return fmt::format("{}", *v);
    }
    case PropertyListKind::Double: {
      const auto v = value.as_double();
      if (!v) return std::nullopt;
      // The shortest text that reads back as the same number.
      return fmt::format("{}", *v);
    }
    case PropertyListKind::Bool: {
      const auto v = value.as_bool();
      if (!v) return std::nullopt;
      return std::string(*v ? "1" : "0");
    }
  }
  return std::nullopt;
}

// The list as the molecule keeps it beside the atom and bond properties. A
// later item of the same target and property name replaces the earlier list
// where it stood, as a repeated data item replaces its text property: the
// list names what the item set on the atoms or bonds under that name.
void keep_list(model::properties::MoleculeProperties& properties, model::properties::SdfPropertyList list) {
  for (model::properties::SdfPropertyList& kept : properties.sdf_property_lists) {
    // The kind is not compared: a list from "atom.iprop.x" replaces one kept from "atom.prop.x".
    if (kept.target == list.target && kept.name == list.name) {
      kept = std::move(list);
      return;
    }
  }
  properties.sdf_property_lists.push_back(std::move(list));
}

void warn(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The rows a list describes: the molecule's, or the query graph's when the
// record is one.
size_t target_rows(const mol_read::ParsedSdfRecord& record, bool atoms) {
  if (record.query_graph) return atoms ? record.query_graph->atoms.size() : record.query_graph->bonds.size();
  return atoms ? record.block.topology.atom_count() : record.block.topology.bond_count();
}

// Wraps the store's refusal by target: an atom's error is passed on as it is, a bond's is first
// converted to the bond form.
std::expected<void, MolReadError> set_value(model::properties::PropertyStore& store, bool atoms,
                                            std::string_view property, const PropertyValue& value) {
  auto r = store.insert(property, value);
  if (r) return {};
  if (atoms) return std::unexpected(MolReadError::AtomProperty{std::move(r).error()});
  return std::unexpected(MolReadError::BondValue{model::properties::to_bond_property_error(r.error())});
}

// Takes the topology apart to reach its rows, sets the present values and puts it together again.
// There must be no more values than rows, since the index is not checked here.
std::expected<void, MolReadError> set_on_topology(model::TopologyBlock& topology, bool atoms,
                                                  std::string_view property,
                                                  std::span<const std::optional<PropertyValue>> values) {
  // Fetched before the block is moved from. Setting properties changes no bond, so the same
  // adjacency still holds for the rebuilt block.
  model::Adjacency adjacency = topology.adjacency();
  model::TopologyBlock::Parts parts = std::move(topology).into_parts();
  std::expected<void, MolReadError> applied;
  // A failure ends the loop rather than the function, so that the topology is rebuilt below in
  // either case; the rows before the failed one keep their new values.
  for (size_t i = 0; i < values.size() && applied; ++i) {
    if (!values[i]) continue;
    applied = set_value(atoms ? parts.atoms[i].properties.props : parts.bonds[i].properties, atoms, property,
                        *values[i]);
  }
  topology = model::TopologyBlock::from_valid_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                    std::move(adjacency), std::move(parts.substance_groups),
                                                    std::move(parts.stereo_groups));
  return applied;
}

// The query graph's rows are changed in place, so the first failure can return at once. As above,
// earlier rows keep their values and there must be no more values than rows.
std::expected<void, MolReadError> set_on_query_rows(model::query::QueryGraph& graph, bool atoms,
                                                    std::string_view property,
                                                    std::span<const std::optional<PropertyValue>> values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) continue;
    BV_TRY(set_value(atoms ? graph.atoms[i].properties.props : graph.bonds[i].bond.properties, atoms,
                     property, *values[i]));
  }
  return {};
}

}  // namespace

std::optional<PropertyListName> property_list_name(std::string_view item_name) {
  if (const std::string_view head = item_name.substr(0, kAtomLists.size());
      head != kAtomLists && head != kBondLists) {
    return std::nullopt;
  }
  for (const Prefix& p : kPrefixes) {
    // The name must be longer than the prefix, so "atom.prop." alone is an ordinary item.
    // "atom.iprop.rank" gives the atom target, the Int kind and "rank", a view into the item's
    // name.
    if (item_name.size() > p.text.size() && item_name.substr(0, p.text.size()) == p.text) {
      return PropertyListName{p.target, p.kind, item_name.substr(p.text.size())};
    }
  }
  return std::nullopt;
}

PropertyListEntries read_property_list_entries(PropertyListKind kind, std::string_view value, size_t rows) {
  PropertyListEntries out;
  const std::vector<std::string_view> entries = split_entries(value);
  out.found = entries.size();
  std::string_view marker = kDefaultMarker;
  size_t first = 0;
  // A bracketed first entry declares a marker only when there is exactly one entry more than rows.
  // For three rows, "[x] 1 x 3" leaves the second row absent, while in "[x] 1 3" the "[x]" is
  // itself the first row's entry. The length test also keeps front() and back() off an empty
  // entry.
  if (entries.size() == rows + 1 && entries[0].size() >= 2 && entries[0].front() == '[' &&
      entries[0].back() == ']') {
    marker = entries[0].substr(1, entries[0].size() - 2);
    out.empty_marker = marker.empty();
    first = 1;
  }
  // On a mismatch the values stay empty and only the count is of use, which lets the caller try
  // the same text against another number of rows.
  if (entries.size() - first != rows) return out;
  out.fits = true;
  out.values.resize(rows);
  for (size_t i = 0; i < rows; ++i) {
    const std::string_view entry = entries[first + i];
    // The marker is tested before conversion, so in a text list too "n/a" means a missing value
    // unless another marker was declared.
    if (entry == marker) continue;
    out.values[i] = convert(entry, kind);
    // The noted entry is a view into the value text, so it must be used while that text lives.
    if (!out.values[i]) out.unconverted.emplace_back(i, entry);
  }
  return out;
}

std::optional<std::string> write_property_list_entries(PropertyListKind kind,
                                                       std::span<const std::optional<PropertyValue>> values) {
  // No text holds a list of no entries: an empty value is one empty entry.
  if (values.empty()) return std::nullopt;
  std::vector<std::optional<std::string>> entries;
  entries.reserve(values.size());
  for (const std::optional<PropertyValue>& value : values) {
    if (!value) {
      entries.emplace_back();
      continue;
    }
    std::optional<std::string> text = entry_text(*value, kind);
    // One value that cannot be spelled refuses the whole list, since leaving it out would shift
    // the rows after it.
    if (!text) return std::nullopt;
    entries.push_back(std::move(text));
  }
  // A missing entry is written as the marker; one that some entry spells
  // takes a marker of its own, declared first.
  std::string marker(kDefaultMarker);
  // Present entries are tested even when no value is missing, because an undeclared "n/a" would
  // read back as absent. The values "n/a" and a missing one give "[n/a_] n/a n/a_". Each pass
  // lengthens the marker, so the search ends once it is longer than every entry.
  const auto spelled = [&] {
    for (const auto& entry : entries) {
      if (entry && *entry == marker) return true;
    }
    return false;
  };
  while (spelled()) marker += '_';
  std::string out;
  if (marker != kDefaultMarker) out = fmt::format("[{}]", marker);
  for (const auto& entry : entries) {
    if (!out.empty()) out += ' ';
    out += entry ? *entry : marker;
  }
  return out;
}

// An item with an ordinary name succeeds with nothing done. Strict reading turns only a wrong
// count into an error; an entry that does not convert is a warning either way.
std::expected<void, MolReadError> parse_property_list(mol_read::ParsedSdfRecord& record,
                                                      std::string_view name, std::string_view value,
                                                      bool strict) {
  const std::optional<PropertyListName> list = property_list_name(name);
  if (!list) return {};
  const bool atoms = list->target == SdfPropertyListTarget::Atom;
  const size_t n = target_rows(record, atoms);

  // The rows as they now stand are tried first, so a list that fits them is never taken for one
  // over the block's original rows.
  PropertyListEntries read = read_property_list_entries(list->kind, value, n);
  // A list over the block's atoms as the file gives them, hydrogens the
  // reading removed included, is placed on the rows that stayed.
  if (!read.fits && !record.query_graph && record.block_rows) {
    const model::topology::RowMap& kept = atoms ? record.block_rows->atom_new_to_old : record.block_rows->bond_new_to_old;
    const size_t block_rows = atoms ? record.block_rows->atom_old_to_new.size() : record.block_rows->bond_old_to_new.size();
    // With five atoms in the block and two removed, a list of five entries fails against three
    // rows and is read again against five.
    if (PropertyListEntries whole = read_property_list_entries(list->kind, value, block_rows); whole.fits) {
      std::vector<std::optional<PropertyValue>> placed(n);
      for (size_t i = 0; i < n && i < kept.size(); ++i) {
        // If rows 0, 2 and 4 stayed, the new rows 0, 1 and 2 take those entries. A row with no old
        // row stays absent. The unconverted entries keep their old indices, so their warnings
        // count rows as the file does.
        if (kept[i] && *kept[i] < whole.values.size()) placed[i] = std::move(whole.values[*kept[i]]);
      }
      whole.values = std::move(placed);
      read = std::move(whole);
    }
  }
  if (read.empty_marker) warn(fmt::format("Missing value marker for property {} is empty.", name));
  if (!read.fits) {
    if (strict)
      return std::unexpected(
          MolReadError::PropertyListCount{atoms ? "atom" : "bond", std::string(name), read.found, n});
    warn(fmt::format("Property list {} has incompatible size, {} elements found; expecting {}. Ignoring it.",
                     name, read.found, n));
    return {};
  }
  for (const auto& [i, entry] : read.unconverted) {
    warn(fmt::format("Value {} for property {} of item {} can not be parsed. Ignoring it.", entry, name, i));
  }
  std::vector<std::optional<PropertyValue>>& values = read.values;
  // The values are only viewed while they are set, which leaves them whole to be moved into the
  // kept list afterwards.
  const std::expected<void, MolReadError> applied =
      record.query_graph ? set_on_query_rows(*record.query_graph, atoms, list->property, values)
                         : set_on_topology(record.block.topology, atoms, list->property, values);
  // A list is kept only once all its values are set, so a failed one leaves any earlier list of
  // that name in place.
  if (applied)
    keep_list(record.block.properties,
              {list->target, model::properties::PropertyText(list->property), std::move(values)});
  return applied;
}

}  // namespace brevantis::formats::sdf
