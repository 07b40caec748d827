#include "smiles/read/cleanup.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_text_errors.hpp"
#include "smiles/cx/lowering.hpp"

namespace brevantis::smiles {

constexpr std::string_view kNontetrahedralVariable = "BREVANTIS_ENABLE_NONTETRAHEDRAL_STEREO";

bool nontetrahedral_stereo_disabled() {
  const char* value = std::getenv(kNontetrahedralVariable.data());
  return value != nullptr && std::string_view(value) == "0";
}

// "_AP1" or "_AP2" (leading zeros allowed) on a dummy atom with one
// neighbour marks an attachment point.
std::optional<int32_t> attachment_point(std::string_view label) {
  if (label.size() < 4 || label.substr(0, 3) != "_AP") return std::nullopt;
  uint64_t value = 0;
  for (char c : label.substr(3)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  if (value != 1 && value != 2) return std::nullopt;
  return static_cast<int32_t>(value);
}

namespace {

using model::ChiralTag;

SmilesError carrier(const model::properties::PropertyError& e) {
  // The atom store reports its failures in its own words.
  return SmilesError::ParserCarrier{
      model::properties::PropertyStringError::AtomProperty{model::properties::to_atom_property_error(e)}};
}

// What the clean-up may find: property stores to strip, and atoms whose
// stereo marks the non-tetrahedral switch could drop (a permutation, a
// non-tetrahedral tag, or a property store that may hold one).
struct Marks {
  bool properties = false;
  bool stereo = false;
};

Marks find_marks(const model::TopologyBlock& t) {
  Marks marks;
  for (const auto& atom : t.atoms()) {
    if (!atom.properties.props.empty()) return {true, true};
    if (atom.properties.rare().chiral_permutation || static_cast<uint8_t>(atom.properties.chiral_tag) > 3)
      marks.stereo = true;
  }
  for (const auto& bond : t.bonds()) {
    if (!bond.properties.empty()) {
      marks.properties = true;
      return marks;
    }
  }
  for (const auto& group : t.substance_groups()) {
    if (!group.props.empty()) {
      marks.properties = true;
      return marks;
    }
  }
  return marks;
}

// Whether removing `keys` from a store one after another could change it or
// fail. When not, the removals are skipped: each costs searches of the
// store, and most stores hold none of the keys (the pipeline's computed
// properties, say). A removal looks at the list of computed keys first; a
// list of the wrong kind makes it fail.
bool removal_needed(const model::properties::PropertyStore& props, std::span<const std::string_view> keys) {
  // One walk over the few entries instead of a search per key.
  const model::properties::PropertyValue* computed = nullptr;
  for (const model::properties::PropertyStore::Entry& entry : props.entries()) {
    const std::string_view key = entry.key.view();
    for (const std::string_view mark : keys) {
      if (key == mark) return true;
    }
    if (key == model::properties::kComputedPropsKey) computed = &entry.value;
  }
  if (computed == nullptr) return false;
  const auto list = computed->as_string_vector();
  if (!list) return true;
  for (const std::string_view key : keys) {
    if (std::find((*list)->begin(), (*list)->end(), key) != (*list)->end()) return true;
  }
  return false;
}

constexpr std::string_view kAtomMarks[] = {"_RingClosures", "_SmilesStart"};
constexpr std::string_view kBondMarks[] = {"_unspecifiedOrder", "_cxsmilesBondIdx",
                                           cx::kWedgedBondEndDirectionKey};
constexpr std::string_view kGroupMarks[] = {"_cxsmilesindex"};

// The attachment point a dummy atom's label names, if the clean-up records one.
std::optional<int32_t> labelled_attachment_point(const model::Atom& atom, const model::Adjacency& adjacency) {
  if (atom.element != 0) return std::nullopt;
  const model::properties::PropertyValue* label = atom.properties.props.get("atomLabel");
  if (label == nullptr || adjacency.degree(atom.id) != 1) return std::nullopt;
  const auto text = label->as_string();
  if (!text) return std::nullopt;
  return attachment_point((*text)->view());
}

// Whether the clean-up, without the non-tetrahedral switch, would change
// anything or fail; the block is taken apart only then.
bool cleanup_needed(const model::TopologyBlock& t) {
  for (const auto& atom : t.atoms()) {
    const auto& props = atom.properties.props;
    if (props.empty()) continue;
    if (removal_needed(props, kAtomMarks) || labelled_attachment_point(atom, t.adjacency())) return true;
  }
  for (const auto& bond : t.bonds()) {
    if (!bond.properties.empty() && removal_needed(bond.properties, kBondMarks)) return true;
  }
  for (const auto& group : t.substance_groups()) {
    if (removal_needed(group.props, kGroupMarks)) return true;
  }
  return false;
}

}  // namespace

std::expected<void, SmilesError> cleanup_after_parsing(MoleculeParts& parts,
                                                       bool apply_nontetrahedral_switch) {
  const Marks marks = find_marks(parts.topology);
  // The environment is read only when the switch could change something;
  // it is read on every such call, so that a change to it takes effect.
  const bool drop_nontetrahedral = apply_nontetrahedral_switch && marks.stereo &&
                                   parts.topology.atom_count() != 0 && nontetrahedral_stereo_disabled();
  if (!marks.properties && !drop_nontetrahedral) return {};
  if (!drop_nontetrahedral && !cleanup_needed(parts.topology)) return {};

  // Clean-up changes no connectivity, so the adjacency carries over.
  model::Adjacency adjacency = parts.topology.adjacency();
  auto rows = std::move(parts.topology).into_parts();
  parts.topology = model::TopologyBlock::empty();
  const auto restore = [&] {
    parts.topology = model::TopologyBlock::from_valid_parts(
        std::move(rows.atoms), std::move(rows.bonds), std::move(adjacency), std::move(rows.substance_groups),
        std::move(rows.stereo_groups));
  };

  std::expected<void, SmilesError> result;
  const auto run = [&]() -> std::expected<void, SmilesError> {
    for (auto& atom : rows.atoms) {
      auto& props = atom.properties.props;
      if (props.empty()) continue;
      if (removal_needed(props, kAtomMarks)) {
        for (const std::string_view key : kAtomMarks) BV_TRY_MAP(props.remove(key), carrier);
      }
      if (const auto point = labelled_attachment_point(atom, adjacency)) {
        BV_TRY_MAP(props.insert("_fromAttchpt", model::properties::PropertyValue::from_int(*point)), carrier);
      }
    }
    for (auto& bond : rows.bonds) {
      if (bond.properties.empty()) continue;
      const auto wrap = [](const model::properties::PropertyError& e) {
        return SmilesError::BondProperty{model::properties::to_bond_property_error(e)};
      };
      if (!removal_needed(bond.properties, kBondMarks)) continue;
      for (const std::string_view key : kBondMarks) BV_TRY_MAP(bond.properties.remove(key), wrap);
    }
    for (auto& group : rows.substance_groups) {
      const auto wrap = [](const model::properties::PropertyError& e) {
        return SmilesError::MoleculeProperty{e};
      };
      BV_TRY_MAP(group.props.remove("_cxsmilesindex"), wrap);
    }
    if (drop_nontetrahedral) {
      bool changed = false;
      for (auto& atom : rows.atoms) {
        auto& p = atom.properties;
        if (p.props.contains("_chiralPermutation") || p.rare().chiral_permutation) {
          BV_TRY_MAP(p.props.remove("_chiralPermutation"), carrier);
          p.rare_for_edit().chiral_permutation.reset();
          changed = true;
        }
        if (static_cast<uint8_t>(p.chiral_tag) > 3) {
          p.chiral_tag = ChiralTag::Unspecified;
          changed = true;
        }
      }
      if (changed) {
        std::fputs(
            "ignoring non-tetrahedral stereo specification since setAllowNontetrahedralChirality() is "
            "false.\n",
            stderr);
      }
    }
    return {};
  };
  result = run();
  restore();
  return result;
}

}  // namespace brevantis::smiles
