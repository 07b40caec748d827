#include "descriptors/counts.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "descriptors/patterns.hpp"
#include "elements/element.hpp"
#include "elements/periodic_table.hpp"
#include "rings/ring_info.hpp"
#include "search/search_errors.hpp"
#include "valence/valence.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::descriptors {
namespace {

constexpr double kElectronMass = 0.00054857991;

DescriptorError valence_error(std::string_view function, valence::ValenceError e) {
  return DescriptorError::Valence{std::string(function), std::move(e)};
}

// The mass of one atom: the exact mass of its isotope, or else what
// `element_mass` gives for the element.
template <class ElementMass>
std::expected<double, DescriptorError> atom_mass(const model::Atom& atom, std::string_view function,
                                                 ElementMass element_mass) {
  const auto element = elements::Element::from_atomic_number(atom.element);
  if (!element) {
    return std::unexpected(DescriptorError::Unsupported{
        std::string(function),
        valence::ValenceError(valence::ValenceError::PeriodicTableLookup{atom.element, "symbol"}).message()});
  }
  if (atom.properties.rare().isotope) {
    auto mass = elements::periodic_table::atom_mass(*element, *atom.properties.rare().isotope);
    if (!mass) {
      return std::unexpected(DescriptorError::Unsupported{
          std::string(function), "unknown isotope " + std::to_string(*atom.properties.rare().isotope) +
                                     " for element " + std::to_string(atom.element)});
    }
    return *mass;
  }
  return element_mass(*element);
}

// The summed masses of the atoms other than hydrogen, each from `mass`.
template <class Mass>
std::expected<double, DescriptorError> heavy_atom_mass(const model::TopologyBlock& topology, Mass mass) {
  double sum = 0.0;
  for (const model::Atom& atom : topology.atoms()) {
    if (atom.element == 1) continue;
    auto m = mass(atom);
    if (!m) return std::unexpected(std::move(m.error()));
    sum += *m;
  }
  return sum;
}

}  // namespace

std::expected<void, DescriptorError> check_valence_rows(const valence::ValenceCache& rows, size_t atom_count,
                                                        std::string_view function) {
  if (rows.explicit_valence.size() != atom_count)
    return std::unexpected(DescriptorError::InvalidValenceRows{std::string(function), "explicit_valence",
                                                               rows.explicit_valence.size(), atom_count});
  if (rows.implicit_hydrogens.size() != atom_count)
    return std::unexpected(DescriptorError::InvalidValenceRows{std::string(function), "implicit_hydrogens",
                                                               rows.implicit_hydrogens.size(), atom_count});
  return {};
}

std::expected<void, DescriptorError> hydrogen_state(const model::TopologyBlock& topology,
                                                    const valence::ValenceCache* prepared,
                                                    std::string_view function, HydrogenState& out) {
  if (prepared != nullptr) {
    out.rows = prepared;
  } else {
    auto computed = valence::update_property_cache_lenient(topology);
    if (!computed)
      return std::unexpected(DescriptorError::Unsupported{std::string(function), computed.error().message()});
    out.owned = std::move(*computed);
    out.rows = &*out.owned;
  }
  return check_valence_rows(*out.rows, topology.atom_count(), function);
}

std::expected<uint32_t, DescriptorError> atom_hydrogens(const model::Atom& atom, size_t index,
                                                        const valence::ValenceCache& rows,
                                                        std::string_view function) {
  if (index >= rows.implicit_hydrogens.size())
    return std::unexpected(valence_error(
        function, valence::ValenceError::AtomOutOfRange{AtomId(index), rows.implicit_hydrogens.size()}));
  uint32_t implicit = 0;
  if (!atom.properties.no_implicit) {
    const int32_t h = rows.implicit_hydrogens[index];
    if (h < 0)
      return std::unexpected(
          valence_error(function, valence::ValenceError::ImplicitValenceCacheNotInitialized{AtomId(index)}));
    implicit = static_cast<uint32_t>(h);
  }
  return static_cast<uint32_t>(atom.properties.explicit_hydrogens) + implicit;
}

std::expected<uint32_t, DescriptorError> total_atom_count(const model::TopologyBlock& topology,
                                                          const valence::ValenceCache& rows) {
  constexpr std::string_view kName = "num_atoms";
  const auto atoms = topology.atoms();
  if (auto checked = check_valence_rows(rows, atoms.size(), kName); !checked)
    return std::unexpected(std::move(checked.error()));
  if (atoms.size() > std::numeric_limits<uint32_t>::max())
    return std::unexpected(
        DescriptorError::Unsupported{std::string(kName), "explicit atom count exceeds the unsigned result model"});
  uint64_t total = atoms.size();
  for (size_t i = 0; i < atoms.size(); ++i) {
    auto h = atom_hydrogens(atoms[i], i, rows, kName);
    if (!h) return std::unexpected(std::move(h.error()));
    total += *h;
    if (total > std::numeric_limits<uint32_t>::max())
      return std::unexpected(
          DescriptorError::Unsupported{std::string(kName), "total atom count exceeds the unsigned result model"});
  }
  return static_cast<uint32_t>(total);
}

std::expected<double, DescriptorError> molecular_weight(const model::TopologyBlock& topology, bool only_heavy,
                                                        const valence::ValenceCache* prepared) {
  constexpr std::string_view kName = "molecular_weight";
  const auto& table = elements::periodic_table::ensure_loaded();
  auto weight = [&](elements::Element e) { return table.row(e).atomic_weight; };
  auto average_mass = [&](const model::Atom& atom) { return atom_mass(atom, kName, weight); };
  if (only_heavy) return heavy_atom_mass(topology, average_mass);
  double sum = 0.0;
  HydrogenState state;
  if (auto ok = hydrogen_state(topology, prepared, kName, state); !ok)
    return std::unexpected(std::move(ok.error()));
  const double hydrogen = table.row(elements::Element::of(1)).atomic_weight;
  const auto& atoms = topology.atoms();
  for (size_t i = 0; i < atoms.size(); ++i) {
    auto m = average_mass(atoms[i]);
    if (!m) return std::unexpected(std::move(m.error()));
    auto h = atom_hydrogens(atoms[i], i, *state.rows, kName);
    if (!h) return std::unexpected(std::move(h.error()));
    sum += *m + static_cast<double>(*h) * hydrogen;
  }
  return sum;
}

std::expected<double, DescriptorError> exact_molecular_weight(const model::TopologyBlock& topology,
                                                              bool only_heavy,
                                                              const valence::ValenceCache* prepared) {
  constexpr std::string_view kName = "exact_molecular_weight";
  auto common = [](elements::Element e) { return elements::periodic_table::common_isotope_mass(e); };
  auto charged_mass = [&](const model::Atom& atom) -> std::expected<double, DescriptorError> {
    auto m = atom_mass(atom, kName, common);
    if (!m) return m;
    return *m + static_cast<double>(atom.properties.formal_charge) * -kElectronMass;
  };
  if (only_heavy) return heavy_atom_mass(topology, charged_mass);
  double sum = 0.0;
  HydrogenState state;
  if (auto ok = hydrogen_state(topology, prepared, kName, state); !ok)
    return std::unexpected(std::move(ok.error()));
  int32_t hydrogens = 0;
  const auto& atoms = topology.atoms();
  for (size_t i = 0; i < atoms.size(); ++i) {
    auto m = charged_mass(atoms[i]);
    if (!m) return std::unexpected(std::move(m.error()));
    sum += *m;
    auto h = atom_hydrogens(atoms[i], i, *state.rows, kName);
    if (!h) return std::unexpected(std::move(h.error()));
    int32_t next = 0;
    if (*h > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        __builtin_add_overflow(hydrogens, static_cast<int32_t>(*h), &next))
      return std::unexpected(DescriptorError::CountOverflow{std::string(kName), "hydrogens"});
    hydrogens = next;
  }
  return sum + static_cast<double>(hydrogens) * common(elements::Element::of(1));
}

std::expected<std::string, DescriptorError> molecular_formula(const model::TopologyBlock& topology,
                                                              bool separate_isotopes,
                                                              bool abbreviate_h_isotopes,
                                                              const valence::ValenceCache* prepared) {
  constexpr std::string_view kName = "molecular_formula";
  HydrogenState state;
  if (auto ok = hydrogen_state(topology, prepared, kName, state); !ok)
    return std::unexpected(std::move(ok.error()));
  // (symbol, isotope) -> count; 0 is no isotope.
  std::map<std::pair<std::string, uint32_t>, uint64_t> counts;
  uint32_t hydrogens = 0;
  int32_t charge = 0;
  const auto& atoms = topology.atoms();
  for (size_t i = 0; i < atoms.size(); ++i) {
    const model::Atom& atom = atoms[i];
    auto symbol = elements::vocabulary::element_symbol(atom.element);
    if (!symbol) {
      return std::unexpected(DescriptorError::Unsupported{
          std::string(kName),
          valence::ValenceError(valence::ValenceError::PeriodicTableLookup{atom.element, "symbol"})
              .message()});
    }
    std::string key_symbol(*symbol);
    uint32_t isotope = 0;
    if (separate_isotopes && atom.properties.rare().isotope) {
      isotope = *atom.properties.rare().isotope;
      if (abbreviate_h_isotopes && atom.element == 1 && (isotope == 2 || isotope == 3)) {
        key_symbol = isotope == 2 ? "D" : "T";
        isotope = 0;
      }
    }
    ++counts[{key_symbol, isotope}];
    auto h = atom_hydrogens(atom, i, *state.rows, kName);
    if (!h) return std::unexpected(std::move(h.error()));
    if (__builtin_add_overflow(hydrogens, *h, &hydrogens))
      return std::unexpected(DescriptorError::CountOverflow{std::string(kName), "hydrogens"});
    charge += atom.properties.formal_charge;
  }
  if (hydrogens > 0) counts[{"H", 0}] += hydrogens;

  // C, H, D and T lead (each by mass number, no isotope first); the rest
  // follow by mass number, then symbol.
  auto rank = [](const std::string& s) {
    if (s == "C") return 0;
    if (s == "H") return 1;
    if (s == "D") return 2;
    if (s == "T") return 3;
    return 4;
  };
  std::vector<std::pair<std::pair<std::string, uint32_t>, uint64_t>> keys(counts.begin(), counts.end());
  std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    const auto& [sa, ia] = a.first;
    const auto& [sb, ib] = b.first;
    return std::tuple(rank(sa), ia, sa) < std::tuple(rank(sb), ib, sb);
  });
  std::string out;
  for (const auto& [key, count] : keys) {
    if (key.second == 0) {
      out += key.first;
    } else {
      out += "[" + std::to_string(key.second) + key.first + "]";
    }
    if (count >= 2) out += std::to_string(count);
  }
  if (charge > 0) {
    out += '+';
    if (charge != 1) out += std::to_string(charge);
  } else if (charge < 0) {
    out += '-';
    if (charge != -1) out += std::to_string(-static_cast<int64_t>(charge));
  }
  return out;
}

std::expected<uint32_t, DescriptorError> num_hbd(const model::TopologyBlock& topology,
                                                 const rings::RingInfo* rings,
                                                 const valence::ValenceCache& rows) {
  constexpr std::string_view kName = "num_hbd";
  auto context = [&](search::MatchContextError e) {
    return DescriptorError::Search{std::string(kName), DescriptorSearchError::Context{std::move(e)}};
  };
  const size_t n = topology.atom_count();
  if (rows.explicit_valence.size() != n)
    return std::unexpected(
        context(search::MatchContextError::ValenceRows{"explicit_valence", n, rows.explicit_valence.size()}));
  if (rows.implicit_hydrogens.size() != n)
    return std::unexpected(context(
        search::MatchContextError::ValenceRows{"implicit_hydrogens", n, rows.implicit_hydrogens.size()}));
  // The donor pattern reads no ring fact; a molecule without rings is
  // searched with an empty ring record.
  rings::RingInfo none = rings::RingInfo::new_(rings::RingFindType::Other, 0, 0);
  const rings::RingInfo& info = rings != nullptr && rings->initialized ? *rings : none;
  search::PreparedTarget facts;
  if (auto ok =
          search::target::prepare_target(search::MatchTarget::of(topology, &info, &rows), info, &rows, facts);
      !ok)
    return std::unexpected(context(std::move(ok.error())));
  auto count = count_smarts_matches(facts, kName, kHbdSmarts);
  if (!count) return std::unexpected(std::move(count.error()));
  return *count;
}

namespace {

// For each pair of rings i < j that share members (atoms or bonds), in pair
// order, calls `f(i, j, shared)` with the shared members in ring i's order.
// Only pairs that share something are visited: the rings through each
// member are indexed once, so large ring systems stay near linear.
template <class F>
void for_sharing_pairs(std::span<const rings::RingRow> rings, F f) {
  size_t members = 0;
  for (const auto& r : rings) {
    for (size_t m : r) members = std::max(members, m + 1);
  }
  std::vector<std::vector<size_t>> rings_of(members);
  for (size_t r = 0; r < rings.size(); ++r) {
    for (size_t m : rings[r]) {
      if (rings_of[m].empty() || rings_of[m].back() != r) rings_of[m].push_back(r);
    }
  }
  std::vector<uint8_t> seen(rings.size(), 0);
  std::vector<size_t> partners, shared;
  for (size_t i = 0; i < rings.size(); ++i) {
    partners.clear();
    for (size_t m : rings[i]) {
      for (size_t j : rings_of[m]) {
        if (j > i && !seen[j]) {
          seen[j] = 1;
          partners.push_back(j);
        }
      }
    }
    std::sort(partners.begin(), partners.end());
    for (size_t j : partners) {
      seen[j] = 0;
      shared.clear();
      for (size_t m : rings[i]) {
        if (std::find(rings_of[m].begin(), rings_of[m].end(), j) != rings_of[m].end()) shared.push_back(m);
      }
      f(i, j, std::span<const size_t>(shared));
    }
  }
}

// Marks the atoms a caller's list already holds.
std::vector<uint8_t> listed_of(const std::vector<size_t>& atoms) {
  std::vector<uint8_t> listed;
  for (size_t a : atoms) {
    if (a >= listed.size()) listed.resize(a + 1, 0);
    listed[a] = 1;
  }
  return listed;
}

void append_once(std::vector<size_t>& atoms, std::vector<uint8_t>& listed, size_t atom) {
  if (atom >= listed.size()) listed.resize(atom + 1, 0);
  if (listed[atom]) return;
  listed[atom] = 1;
  atoms.push_back(atom);
}

}  // namespace

std::expected<uint32_t, DescriptorError> num_spiro_atoms(std::span<const rings::RingRow> rings,
                                                         std::vector<size_t>& atoms) {
  std::vector<uint8_t> listed = listed_of(atoms);
  for_sharing_pairs(rings, [&](size_t, size_t, std::span<const size_t> shared) {
    if (shared.size() == 1) append_once(atoms, listed, shared[0]);
  });
  if (atoms.size() > std::numeric_limits<uint32_t>::max())
    return std::unexpected(DescriptorError::CountOverflow{"num_spiro_atoms", "spiro_atoms"});
  return static_cast<uint32_t>(atoms.size());
}

std::expected<uint32_t, DescriptorError> num_bridgehead_atoms(std::span<const rings::RingRow> rings,
                                                              std::span<const model::Bond> bonds,
                                                              size_t atom_count, std::vector<size_t>& atoms) {
  std::vector<uint8_t> listed = listed_of(atoms);
  std::vector<uint32_t> ends(atom_count, 0);
  std::vector<size_t> touched;
  for_sharing_pairs(rings, [&](size_t, size_t, std::span<const size_t> shared) {
    if (shared.size() < 2) return;
    touched.clear();
    for (size_t b : shared) {
      if (b >= bonds.size()) continue;
      for (size_t a : {bonds[b].begin.value, bonds[b].end.value}) {
        if (a >= atom_count) continue;
        if (ends[a]++ == 0) touched.push_back(a);
      }
    }
    // An end of the shared path is the end of exactly one shared bond.
    for (size_t a : touched) {
      if (ends[a] == 1) append_once(atoms, listed, a);
      ends[a] = 0;
    }
  });
  if (atoms.size() > std::numeric_limits<uint32_t>::max())
    return std::unexpected(DescriptorError::CountOverflow{"num_bridgehead_atoms", "bridgehead_atoms"});
  return static_cast<uint32_t>(atoms.size());
}

}  // namespace brevantis::descriptors
