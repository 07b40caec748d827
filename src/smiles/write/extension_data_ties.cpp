/*
 * Turns the extension data of each atom into a text key, ranks the atoms by their distinct keys,
 * and folds such ranks into the ranking numbers of the rows. The two public functions work in
 * sequence: the vector from `extension_data_ranks` is the `data` of
 * `rows_split_by_extension_data`. An empty vector means there is nothing to split by and must not
 * be passed on together with atoms, since it is indexed by atom.
 */
#include "smiles/write/extension_data_ties.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_string.hpp"
#include "smiles/cx/fields.hpp"

namespace brevantis::smiles::writer {

namespace {

// Whether some atom may carry extension data: most molecules have no atom
// property, substance group or link node, and are done with at once.
bool may_carry_data(const DetachedMoleculeView& view) {
  if (!view.topology.substance_groups().empty()) return true;
  if (view.properties != nullptr && view.properties->props.contains("_molLinkNodes")) return true;
  const auto atoms = view.topology.atoms();
  // A true result is only a maybe; the keys built later settle whether an atom has data.
  return std::any_of(atoms.begin(), atoms.end(),
                     [](const model::Atom& a) { return !a.properties.props.empty(); });
}

// The atom's place in each link node that names it, as "entry.role" (role 0
// the node, 1 and 2 its outer atoms), from the stored text's atom numbers.
void append_link_roles(std::string& key, std::string_view text, size_t atom) {
  size_t entry = 0;
  size_t start = 0;
  // The `<=` lets an empty text or a trailing '|' give one last empty entry. `end` is at most the
  // size, so `start` then passes it and the loop ends.
  while (start <= text.size()) {
    const size_t end = std::min(text.find('|', start), text.size());
    const std::string_view part = text.substr(start, end - start);
    size_t token = 0;
    size_t from = 0;
    while (from < part.size()) {
      const size_t to = std::min(part.find(' ', from), part.size());
      // Tokens count from 0 and runs of spaces add none. The text numbers atoms from 1, hence
      // `atom + 1`. In a first entry "1 4 2 2 1 2 3", token 3 gives atom 1 the role "L0.0", token
      // 4 gives atom 0 "L0.1" and token 6 gives atom 2 "L0.2".
      if (to > from && (token == 3 || token == 4 || token == 6) &&
          part.substr(from, to - from) == std::to_string(atom + 1)) {
        key += 'L' + std::to_string(entry) + '.' + std::to_string(token == 3 ? 0 : token == 4 ? 1 : 2);
      }
      if (to > from) ++token;
      from = to + 1;
    }
    ++entry;
    start = end + 1;
  }
}

}  // namespace

std::expected<std::vector<uint64_t>, SmilesError> extension_data_ranks(const DetachedMoleculeView& view) {
  if (!may_carry_data(view)) return std::vector<uint64_t>{};
  const model::TopologyBlock& topology = view.topology;
  const size_t n = topology.atom_count();
  std::string links;
  if (view.properties != nullptr) {
    if (const auto* stored = view.properties->props.get("_molLinkNodes"))
      links = model::properties::property_string::property_value_text(*stored);
  }
  // Each atom's data as the block's field writers write it for the atom
  // alone, then the groups that hold it, by their place in the list.
  std::vector<std::string> keys(n);
  // The length of the three separators that each key gets; a longer key means data.
  constexpr size_t none_size = 3;
  bool any = false;
  for (size_t a = 0; a < n; ++a) {
    const size_t one[] = {a};
    std::string& key = keys[a];
    key += BV_TRY(cx::write_atom_labels(topology, one));
    // The separators keep the fields apart, so the same text as a label and as a value makes
    // different keys.
    key += '\x1f';
    key += BV_TRY(cx::write_atom_values(topology, one));
    key += '\x1f';
    key += BV_TRY(cx::write_atom_properties(topology, one));
    key += '\x1f';
    const auto& groups = topology.substance_groups();
    for (size_t g = 0; g < groups.size(); ++g) {
      const AtomId id(static_cast<uint32_t>(a));
      // Groups enter by position, with a letter for the list that holds the atom, so a member and
      // a parent atom of one group get different keys.
      if (std::find(groups[g].atoms.begin(), groups[g].atoms.end(), id) != groups[g].atoms.end())
        key += 'S' + std::to_string(g) + ',';
      if (std::find(groups[g].parent_atoms.begin(), groups[g].parent_atoms.end(), id) !=
          groups[g].parent_atoms.end())
        key += 'P' + std::to_string(g) + ',';
    }
    if (!links.empty()) append_link_roles(key, links, a);
    any = any || key.size() != none_size;
  }
  if (!any) return std::vector<uint64_t>{};
  // An atom without data has the empty key, which sorts first: 0.
  const std::string none = "\x1f\x1f\x1f";
  std::vector<std::string_view> distinct(keys.begin(), keys.end());
  // Added even when all atoms have data, so that place 0 stays reserved for having none. The keys
  // none, B, A, B give the ranks 0, 2, 1, 2.
  distinct.push_back(none);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<uint64_t> ranks(n);
  for (size_t a = 0; a < n; ++a) {
    const auto place = std::lower_bound(distinct.begin(), distinct.end(), keys[a]) - distinct.begin();
    ranks[a] = static_cast<uint64_t>(place);
  }
  return ranks;
}

std::expected<std::optional<WriterRows>, SmilesError> rows_split_by_extension_data(
    const WriterRows& rows, std::span<const size_t> atoms, std::span<const int64_t> classes,
    std::span<const uint64_t> data) {
  uint64_t data_count = 1;
  for (size_t a : atoms) data_count = std::max(data_count, data[a] + 1);
  const auto number_of = [&](size_t a) -> std::optional<int32_t> {
    // A negative class has no number, and the whole call then returns none.
    if (classes[a] < 0) return std::nullopt;
    // The factor leaves each class a range of its own. With data 0, 1, 2 `data_count` is 3, so
    // class 2 gives 9 for data 1, 10 for data 2 and 11 for no data, while class 3 starts at 13.
    const uint64_t number =
        static_cast<uint64_t>(classes[a]) * (data_count + 1) + (data[a] == 0 ? data_count : data[a]);
    if (number > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(number);
  };
  std::map<int64_t, uint64_t> class_data;
  bool split = false;
  for (size_t a : atoms) {
    // Checked for each atom before any row is copied, so a number that does not fit never leaves
    // some atoms numbered and others not.
    if (!number_of(a)) return std::optional<WriterRows>{};
    // `emplace` keeps the first data seen for a class; a later atom of the class with other data
    // marks a split.
    const auto [it, first] = class_data.emplace(classes[a], data[a]);
    split = split || (!first && it->second != data[a]);
  }
  if (!split) return std::optional<WriterRows>{};
  std::optional<WriterRows> keyed(rows);
  for (size_t a : atoms) {
    if (auto r = keyed->edit_atoms()[a].properties.props.insert(
            "_CanonicalRankingNumber", model::properties::PropertyValue::from_int(*number_of(a)));
        !r) {
      return std::unexpected(SmilesError::AtomProperty{model::properties::AtomPropertyError::EmptyKey{}});
    }
  }
  return keyed;
}

}  // namespace brevantis::smiles::writer
