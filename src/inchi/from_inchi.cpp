#include "inchi/from_inchi.hpp"

#include <fmt/format.h>
#include <inchi_api.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

#include "elements/element.hpp"
#include "elements/periodic_table.hpp"
#include "hydrogens/hydrogens_remove.hpp"
#include "inchi/cleanup.hpp"
#include "inchi/engine.hpp"
#include "inchi/to_inchi.hpp"
#include "inchi/toolkit.hpp"
#include "inchi/utf8_text.hpp"
#include "model/codes.hpp"
#include "rings/rings_sssr.hpp"
#include "sanitize/sanitize.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"

namespace brevantis::inchi {

namespace {

constexpr std::string_view kRead = "mol_from_inchi";
constexpr uint32_t kSanitizeAll = 0x0FFFFFFF;

InchiError toolkit_error(const ToolkitFailure& f) {
  const auto kind = f.name == "MolSanitizeException" ? InchiErrorKind::SanitizeFailed : InchiErrorKind::Toolkit;
  return inchi_error(kind, kRead, fmt::format("{}: {}", f.name, f.message));
}
InchiError invariant(std::string_view text) {
  return toolkit_error(ToolkitFailure{std::string(text), "Invariant"});
}

struct EngineStruct {
  inchi_OutputStruct out{};
  bool filled = false;
  ~EngineStruct() {
    if (filled) FreeStructFromINCHI(&out);
  }
};

int32_t isotope_from_mass(uint32_t atomic_number, int32_t isotopic_mass) {
  if (isotopic_mass == 0 || isotopic_mass == 10000) return 0;
  const double w = elements::periodic_table::atomic_weight(atomic_number).value_or(0.0) + 0.5;
  int64_t nominal = 0;
  if (!std::isnan(w)) nominal = static_cast<int64_t>(std::clamp(w, -2e9, 2e9));
  const int64_t mass = static_cast<int64_t>(isotopic_mass) - 10000 + nominal;
  return mass > 0 ? static_cast<int32_t>(std::min<int64_t>(mass, std::numeric_limits<int32_t>::max())) : 0;
}

uint8_t direction_from_stereo(int code) {
  using D = model::BondDirection;
  static constexpr D table[13] = {D::BeginWedge, D::None,    D::None,         D::None,    D::None,
                                  D::BeginDash,  D::None,    D::BeginWedge,   D::None,    D::EitherDouble,
                                  D::Unknown,    D::None,    D::BeginDash};
  const int index = code + 6;
  return static_cast<uint8_t>(index < 0 || index > 12 ? D::None : table[index]);
}

// Parity of the permutation that turns `from` into `to` (same elements).
bool odd_permutation(std::vector<uint32_t> from, const std::vector<uint32_t>& to) {
  bool odd = false;
  for (size_t i = 0; i < to.size(); ++i) {
    if (from[i] == to[i]) continue;
    const auto j = static_cast<size_t>(std::find(from.begin() + static_cast<long>(i), from.end(), to[i]) - from.begin());
    if (j >= from.size()) return false;
    std::swap(from[i], from[j]);
    odd = !odd;
  }
  return odd;
}

// The engine's tetrahedral record as a chiral tag on the centre: the tag
// refers to the centre's neighbours in bond order, with a listed centre
// standing for its hydrogen ahead of them.
void apply_tetrahedral(AdapterGraph& g, const inchi_Stereo0D& s) {
  const auto centre = static_cast<uint32_t>(s.central_atom);
  if (centre >= g.atoms.size()) return;
  if (s.parity != INCHI_PARITY_ODD && s.parity != INCHI_PARITY_EVEN) return;
  std::vector<uint32_t> listed;
  for (const AT_NUM n : s.neighbor) {
    if (n < 0 || static_cast<size_t>(n) >= g.atoms.size()) return;
    listed.push_back(static_cast<uint32_t>(n));
  }
  std::vector<uint32_t> ours;
  for (const auto& [n, _] : g.adjacency[centre]) ours.push_back(n);
  const bool has_centre = std::find(listed.begin(), listed.end(), centre) != listed.end();
  std::vector<uint32_t> reference;
  if (ours.size() == 4 && !has_centre) {
    reference = ours;
  } else if (ours.size() == 3 && has_centre) {
    reference = {centre, ours[0], ours[1], ours[2]};
  } else if (ours.size() == 4 && has_centre) {
    // An isotopic hydrogen added as an atom stands where the engine lists the centre.
    for (const uint32_t n : ours) {
      if (std::find(listed.begin(), listed.end(), n) == listed.end()) {
        std::replace(listed.begin(), listed.end(), centre, n);
      }
    }
    reference = ours;
  } else {
    return;
  }
  std::vector<uint32_t> a = listed, b = reference;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (a != b) return;
  bool even = s.parity == INCHI_PARITY_EVEN;
  if (odd_permutation(listed, reference)) even = !even;
  // With four neighbours an even record is clockwise; with the hydrogen in
  // front, an odd one is.
  const bool clockwise = (ours.size() == 4 && reference.front() != centre) ? even : !even;
  g.atoms[centre].chiral_tag =
      static_cast<uint8_t>(clockwise ? model::ChiralTag::TetrahedralCw : model::ChiralTag::TetrahedralCcw);
}

void apply_double_bond(AdapterGraph& g, const inchi_Stereo0D& s) {
  if (s.parity != INCHI_PARITY_ODD && s.parity != INCHI_PARITY_EVEN) return;
  for (const AT_NUM n : s.neighbor) {
    if (n < 0 || static_cast<size_t>(n) >= g.atoms.size()) return;
  }
  const auto x0 = static_cast<uint32_t>(s.neighbor[0]);
  const auto a = static_cast<uint32_t>(s.neighbor[1]);
  const auto b = static_cast<uint32_t>(s.neighbor[2]);
  const auto y0 = static_cast<uint32_t>(s.neighbor[3]);
  const auto bond = AdapterGraph::bond_between(g.adjacency, a, b);
  if (!bond || !AdapterGraph::bond_between(g.adjacency, a, x0) || !AdapterGraph::bond_between(g.adjacency, b, y0)) {
    return;
  }
  AdapterBond& r = g.bonds[*bond];
  if (r.order != static_cast<uint8_t>(model::BondOrder::Double)) return;
  bool cis = s.parity == INCHI_PARITY_ODD;
  // The engine may name a hydrogen that hydrogen removal takes away; a
  // heavy neighbour on the same end stands on the other side instead.
  auto heavy_instead = [&](uint32_t end, uint32_t other, uint32_t& ref) {
    if (g.atoms[ref].atomic_number != 1) return;
    for (const auto& [n, _] : g.adjacency[end]) {
      if (n != other && n != ref && g.atoms[n].atomic_number != 1) {
        ref = n;
        cis = !cis;
        return;
      }
    }
  };
  uint32_t x = x0;
  uint32_t y = y0;
  heavy_instead(a, b, x);
  heavy_instead(b, a, y);
  r.stereo = static_cast<uint8_t>(cis ? model::BondStereo::Cis : model::BondStereo::Trans);
  r.stereo_atoms = r.begin == a ? std::vector<uint32_t>{x, y} : std::vector<uint32_t>{y, x};
  // Directions on the neighbouring single bonds carry the configuration
  // through hydrogen removal and stereo perception, as "x/a=b/y" (trans)
  // or "x/a=b\\y" (cis) would. A single bond shared with a double bond met
  // earlier keeps its direction and the other side follows it.
  const auto up = static_cast<uint8_t>(model::BondDirection::EndUpRight);
  const auto down = static_cast<uint8_t>(model::BondDirection::EndDownRight);
  const auto bx = AdapterGraph::bond_between(g.adjacency, a, x);
  const auto by = AdapterGraph::bond_between(g.adjacency, b, y);
  if (!bx || !by || g.bonds[*bx].order != 1 || g.bonds[*by].order != 1) return;
  AdapterBond& first = g.bonds[*bx];
  AdapterBond& second = g.bonds[*by];
  auto directed = [&](const AdapterBond& bond) { return bond.direction == up || bond.direction == down; };
  // Whether the bond reads as "/" written from `from` to `to`.
  auto slash = [&](const AdapterBond& bond, uint32_t from) { return (bond.begin == from) == (bond.direction == up); };
  auto make = [&](AdapterBond& bond, uint32_t from, bool want_slash) {
    bond.direction = (bond.begin == from) == want_slash ? up : down;
  };
  if ((first.direction != 0 && !directed(first)) || (second.direction != 0 && !directed(second))) return;
  if (directed(first) && directed(second)) return;
  if (directed(second)) {
    const bool sy = slash(second, b);
    make(first, x, cis ? !sy : sy);
  } else {
    if (!directed(first)) make(first, x, true);
    const bool sx = slash(first, x);
    make(second, b, cis ? !sx : sx);
  }
}

// Sanitized or stripped of hydrogens as asked, then stereo-assigned.
std::expected<InchiMoleculeParts, InchiError> finish(AdapterGraph graph, const InchiReadParams& params) {
  clean_up(graph);
  if (auto r = toolkit::update_valences(graph); !r) return std::unexpected(toolkit_error(r.error()));
  auto parts = toolkit::molecule_parts_from_graph(graph);
  if (!parts) return std::unexpected(toolkit_error(parts.error()));
  model::TopologyBlock topology = std::move(parts->first);
  std::optional<rings::RingInfo> ring_info;
  std::optional<valence::ValenceCache> valences = toolkit::valence_facts(graph.atoms);
  if (params.remove_hs) {
    hydrogens::RemoveHsParams remove;
    remove.sanitize = params.sanitize;
    auto removed = hydrogens::remove_hs(std::move(topology), {}, {}, remove);
    if (!removed) return std::unexpected(toolkit_error(ToolkitFailure{removed.error().message()}));
    topology = std::move(removed->topology);
    valences = std::move(removed->valences);
    ring_info = std::move(removed->ring_info);
  } else if (params.sanitize) {
    auto outcome = sanitize::sanitize_mol(std::move(topology), kSanitizeAll);
    if (!outcome) {
      return std::unexpected(toolkit_error(ToolkitFailure{outcome.error().message(), "MolSanitizeException"}));
    }
    valences = outcome->valences();
    ring_info = std::move(outcome->ring_info);
    topology = std::move(outcome->topology);
  }
  if (!valences) {
    auto cache = valence::update_property_cache(topology, false);
    if (!cache) return std::unexpected(toolkit_error(ToolkitFailure{cache.error().message()}));
    valences = std::move(*cache);
  }
  if (!ring_info) {
    auto found = rings::ring_info_with_sssr(topology.atom_count(), topology.bonds(), topology.bond_count(),
                                            topology.adjacency());
    if (!found) return std::unexpected(toolkit_error(ToolkitFailure{found.error().message()}));
    ring_info = std::move(*found);
  }
  auto assigned = stereo::legacy_stereo::assign_stereochemistry(std::move(topology), *valences, *ring_info, true, false);
  if (!assigned) return std::unexpected(toolkit_error(ToolkitFailure{assigned.error().message()}));
  InchiMoleculeParts out{std::move(assigned->topology), std::move(valences), std::move(ring_info)};
  return out;
}

// The engine's structure reader trusts the formula layer and crashes on some
// malformed ones (a component that is a bare multiplier, for instance), so
// that layer is checked first: "." separated components, each an optional
// multiplier followed by element symbols with optional counts.
bool well_formed_formula(std::string_view text) {
  const size_t prefix = text.find('/');
  if (prefix == std::string_view::npos) return true;  // the engine refuses it whole
  std::string_view formula = text.substr(prefix + 1);
  formula = formula.substr(0, formula.find('/'));
  if (formula.empty()) return true;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  // Counts and multipliers of more than five digits name more atoms than the
  // engine can hold; it would size its buffers from them unchecked.
  constexpr size_t kMaxDigits = 5;
  size_t i = 0;
  auto skip_count = [&] {
    const size_t start = i;
    while (i < formula.size() && digit(formula[i])) ++i;
    return i - start <= kMaxDigits;
  };
  while (true) {
    if (!skip_count()) return false;
    bool element = false;
    while (i < formula.size() && upper(formula[i])) {
      element = true;
      ++i;
      while (i < formula.size() && lower(formula[i])) ++i;
      if (!skip_count()) return false;
    }
    if (!element) return false;
    if (i == formula.size()) return true;
    if (formula[i] != '.') return false;
    ++i;
  }
}

// The connection layers ("/c"): atom numbers joined by "-", ",", "(" and
// ")", components split by ";" or "*" (with a count before "*"). Every joiner
// needs an atom number after it, and parentheses must balance.
bool well_formed_connections(std::string_view text) {
  for (size_t at = text.find("/c"); at != std::string_view::npos; at = text.find("/c", at + 2)) {
    std::string_view layer = text.substr(at + 2);
    layer = layer.substr(0, layer.find('/'));
    int depth = 0;
    bool need_number = true;
    for (size_t i = 0; i < layer.size(); ++i) {
      const char c = layer[i];
      if (c >= '0' && c <= '9') {
        need_number = false;
      } else if (c == '-' || c == ',' || c == '(') {
        if (need_number && c != '(') return false;
        if (c == '(') {
          if (need_number) return false;
          ++depth;
        }
        need_number = true;
      } else if (c == ')') {
        if (need_number || --depth < 0) return false;
      } else if (c == ';' || c == '*' || c == '.') {
        if (depth != 0 || (need_number && c != ';' && c != '*')) return false;
        need_number = true;
      } else {
        return false;
      }
    }
    if (depth != 0 || (need_number && !layer.empty() && layer.back() != ';')) return false;
  }
  return true;
}

// The most atoms of one formula component, with and without hydrogens:
// the highest atom numbers the layers may name (bridging hydrogens are
// numbered after the other atoms in the connection layer). Called after the
// formula is known well formed.
std::pair<uint64_t, uint64_t> largest_component(std::string_view text) {
  const size_t prefix = text.find('/');
  if (prefix == std::string_view::npos) return {0, 0};
  std::string_view formula = text.substr(prefix + 1);
  formula = formula.substr(0, formula.find('/'));
  uint64_t best_all = 0, best_heavy = 0, all = 0, heavy = 0;
  size_t i = 0;
  auto number = [&](uint64_t fallback) {
    uint64_t v = 0;
    bool any = false;
    while (i < formula.size() && formula[i] >= '0' && formula[i] <= '9') {
      v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(formula[i] - '0'), 1u << 20);
      any = true;
      ++i;
    }
    return any ? v : fallback;
  };
  number(1);  // a leading multiplier
  while (i < formula.size()) {
    if (formula[i] == '.') {
      best_all = std::max(best_all, all);
      best_heavy = std::max(best_heavy, heavy);
      all = heavy = 0;
      ++i;
      number(1);
      continue;
    }
    const size_t start = i++;
    while (i < formula.size() && formula[i] >= 'a' && formula[i] <= 'z') ++i;
    const bool hydrogen = formula.substr(start, i - start) == "H";
    const uint64_t count = number(1);
    all += count;
    if (!hydrogen) heavy += count;
  }
  return {std::max(best_all, all), std::max(best_heavy, heavy)};
}

// Atom numbers of the connection and hydrogen layers must name atoms of the
// formula, and a hydrogen named in the connection layer must be bonded; the
// engine's reader checks neither.
bool atom_numbers_in_range(std::string_view text) {
  const auto [all, heavy] = largest_component(text);
  auto joiner = [](char c) { return c == '-' || c == ',' || c == '(' || c == ')'; };
  for (const std::string_view tag : {std::string_view("/c"), std::string_view("/h")}) {
    const bool connections = tag == "/c";
    for (size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + 2)) {
      std::string_view layer = text.substr(at + 2);
      layer = layer.substr(0, layer.find('/'));
      for (size_t i = 0; i < layer.size();) {
        if (layer[i] < '0' || layer[i] > '9') {
          ++i;
          continue;
        }
        const size_t start = i;
        const bool count = i > 0 && (layer[i - 1] == 'H' || layer[i - 1] == 'D' || layer[i - 1] == 'T');
        uint64_t v = 0;
        while (i < layer.size() && layer[i] >= '0' && layer[i] <= '9') {
          v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(layer[i] - '0'), 1u << 20);
          ++i;
        }
        const bool multiplier = i < layer.size() && layer[i] == '*';
        if (count || multiplier) continue;
        if (v == 0 || v > all) return false;
        const bool bonded = (start > 0 && joiner(layer[start - 1])) || (i < layer.size() && joiner(layer[i]));
        if (connections && v > heavy && !bonded) return false;
      }
    }
  }
  return true;
}

}  // namespace

std::expected<AdapterGraph, InchiError> read_inchi_graph(std::string_view text) {
  if (!well_formed_formula(text)) {
    return std::unexpected(inchi_error(InchiErrorKind::InvalidInput, "from_inchi", "malformed formula layer"));
  }
  if (!well_formed_connections(text)) {
    return std::unexpected(inchi_error(InchiErrorKind::InvalidInput, "from_inchi", "malformed connection layer"));
  }
  if (!atom_numbers_in_range(text)) {
    return std::unexpected(
        inchi_error(InchiErrorKind::InvalidInput, "from_inchi", "an atom number lies outside the formula"));
  }
  std::string source(text);
  std::string options;
  inchi_InputINCHI input{};
  input.szInChI = source.data();
  input.szOptions = options.data();
  AdapterGraph g;
  std::lock_guard lock(engine_mutex());
  EngineStruct result;
  const int code = GetStructFromINCHI(&input, &result.out);
  result.filled = true;
  if (code != inchi_Ret_OKAY && code != inchi_Ret_WARNING) {
    const std::string message = result.out.szMessage != nullptr ? utf8_lossy(result.out.szMessage) : std::string();
    return std::unexpected(inchi_error(InchiErrorKind::InvalidInput, "from_inchi", message));
  }
  const size_t n = result.out.num_atoms > 0 && result.out.atom != nullptr ? static_cast<size_t>(result.out.num_atoms) : 0;
  struct IsotopicRequest {
    uint32_t isotope;
    uint32_t atom;
    int32_t count;
  };
  std::vector<IsotopicRequest> requests;
  for (size_t i = 0; i < n; ++i) {
    const inchi_Atom& in = result.out.atom[i];
    const auto* nul = static_cast<const char*>(std::memchr(in.elname, '\0', sizeof(in.elname)));
    if (nul == nullptr) return std::unexpected(invariant("inchi atom element name is not NUL-terminated"));
    const std::string_view symbol(in.elname, static_cast<size_t>(nul - in.elname));
    if (auto bad = utf8_error_text(symbol)) return std::unexpected(toolkit_error(ToolkitFailure{*bad}));
    const auto z = elements::vocabulary::atomic_number_from_symbol(symbol);
    if (!z) return std::unexpected(toolkit_error(ToolkitFailure{"unknown element"}));
    AdapterAtom atom;
    atom.atomic_number = *z;
    atom.isotope = static_cast<uint32_t>(isotope_from_mass(*z, in.isotopic_mass));
    const auto radical = static_cast<uint8_t>(in.radical);
    atom.radical_electrons = radical == 2 ? 1 : radical == 3 ? 2 : 0;
    atom.formal_charge = in.charge;
    atom.explicit_hydrogens = in.num_iso_H[0] > 0 ? static_cast<uint32_t>(in.num_iso_H[0]) : 0;
    atom.no_implicit = true;
    for (uint32_t k = 1; k <= 3; ++k) {
      if (in.num_iso_H[k] != 0) {
        requests.push_back({k, static_cast<uint32_t>(i), in.num_iso_H[k]});
        break;
      }
    }
    g.add_atom(atom);
  }
  std::set<std::pair<uint32_t, uint32_t>> made;
  for (size_t i = 0; i < n; ++i) {
    const inchi_Atom& in = result.out.atom[i];
    const auto count = static_cast<uint16_t>(in.num_bonds);
    for (size_t b = 0; b < count; ++b) {
      if (b >= MAXVAL) return std::unexpected(invariant("InChI atom bond count exceeds fixed source array"));
      const int nb = in.neighbor[b];
      const auto type = static_cast<int>(in.bond_type[b]);
      if (type < 0 || type > 4) {
        return std::unexpected(inchi_error(InchiErrorKind::InvalidInput, "from_inchi",
                                           fmt::format("illegal bond type ({}) in InChI", type)));
      }
      if (nb < 0 || static_cast<size_t>(nb) >= n) {
        return std::unexpected(invariant("source neighbor index is outside atom mapping"));
      }
      const auto a = static_cast<uint32_t>(i);
      const auto c = static_cast<uint32_t>(nb);
      if (made.contains({a, c}) || made.contains({c, a})) continue;
      made.insert({a, c});
      AdapterBond bond;
      bond.begin = a;
      bond.end = c;
      bond.order = type == 4 ? static_cast<uint8_t>(model::BondOrder::Aromatic) : static_cast<uint8_t>(type);
      bond.is_aromatic = type == 4;
      bond.direction = direction_from_stereo(in.bond_stereo[b]);
      g.add_bond(std::move(bond));
    }
  }
  for (const IsotopicRequest& r : requests) {
    // The engine's counts are small; a negative one adds nothing.
    for (int32_t k = 0; k < r.count; ++k) {
      AdapterAtom h;
      h.atomic_number = 1;
      h.isotope = r.isotope;
      const uint32_t index = g.add_atom(h);
      AdapterBond bond;
      bond.begin = index;
      bond.end = r.atom;
      bond.order = static_cast<uint8_t>(model::BondOrder::Single);
      g.add_bond(std::move(bond));
    }
  }
  if (auto r = toolkit::update_valences(g); !r) return std::unexpected(toolkit_error(r.error()));
  const size_t stereo_count =
      result.out.num_stereo0D > 0 && result.out.stereo0D != nullptr ? static_cast<size_t>(result.out.num_stereo0D) : 0;
  for (size_t k = 0; k < stereo_count; ++k) {
    const inchi_Stereo0D& s = result.out.stereo0D[k];
    if (s.type == INCHI_StereoType_Tetrahedral) apply_tetrahedral(g, s);
    if (s.type == INCHI_StereoType_DoubleBond) apply_double_bond(g, s);
  }
  return g;
}

std::expected<InchiMoleculeParts, InchiError> molecule_parts_from_inchi(std::string_view text,
                                                                       const InchiReadParams& params) {
  auto graph = read_inchi_graph(text);
  if (!graph) return std::unexpected(std::move(graph).error());
  return finish(std::move(*graph), params);
}

}  // namespace brevantis::inchi
