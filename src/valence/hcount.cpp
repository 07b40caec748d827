#include "valence/hcount.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "diagnostics/try.hpp"
#include "valence/valence.hpp"
#include "valence/valence_working_rows.hpp"

namespace brevantis::valence::hcount {

namespace {

AdjustHsError wrap(ValenceError e) { return AdjustHsError::Valence{std::move(e)}; }

// Whether both tables (of one size) hold the same entries and none of them
// is negative.
bool same_known_entries(const ValenceCache& known, const ValenceCache& table) {
  const auto known_entry = [](int32_t v) { return v >= 0; };
  return known.explicit_valence == table.explicit_valence && known.implicit_hydrogens == table.implicit_hydrogens &&
         std::ranges::all_of(known.explicit_valence, known_entry) &&
         std::ranges::all_of(known.implicit_hydrogens, known_entry);
}

}  // namespace

std::expected<bool, AdjustHsError> adjust_hs_in_place(model::TopologyBlock& topology, ValenceCache& valences,
                                                      std::optional<std::span<const uint64_t>> mask,
                                                      const ValenceCache* current) {
  const size_t n = topology.atom_count();
  if (valences.explicit_valence.size() != n) {
    return std::unexpected(
        AdjustHsError::ValenceAssignmentLength{"explicit_valence", valences.explicit_valence.size(), n});
  }
  if (valences.implicit_hydrogens.size() != n) {
    return std::unexpected(
        AdjustHsError::ValenceAssignmentLength{"implicit_hydrogens", valences.implicit_hydrogens.size(), n});
  }
  if (current != nullptr &&
      (current->explicit_valence.size() != n || current->implicit_hydrogens.size() != n))
    current = nullptr;
  // Known valences that are the table's own entries, none of them negative,
  // keep every atom's hydrogens and entries (a block's atom ids are its
  // positions): nothing changes. Usual after sanitization's earlier steps.
  if (current != nullptr && same_known_entries(*current, valences)) return false;

  // Most molecules keep every hydrogen count, so the rows are opened only at
  // the first atom that changes; until then the block itself is read.
  std::optional<valence::WorkingRows> rows;
  auto view = [&]() -> valence::TopologyRef { return rows ? rows->view() : valence::TopologyRef(topology); };
  // Atoms outside the mask keep their entries. A block's atom ids are its
  // positions, so each atom reads its own entries before they are replaced.
  ValenceCache& out = valences;
  auto adjust = [&](size_t i) -> std::expected<void, AdjustHsError> {
    const model::Atom& atom = rows ? rows->atoms()[i] : topology.atoms()[i];
    int32_t old_implicit = 0;
    if (!atom.properties.no_implicit) {
      const size_t id = atom.id.index();
      if (id >= n || valences.implicit_hydrogens[id] < 0) {
        return std::unexpected(wrap(ValenceError::ImplicitValenceCacheNotInitialized{atom.id}));
      }
      old_implicit = valences.implicit_hydrogens[id];
    }
    int32_t ev;
    int32_t new_implicit;
    if (current != nullptr && current->explicit_valence[i] >= 0 && current->implicit_hydrogens[i] >= 0) {
      ev = current->explicit_valence[i];
      new_implicit = current->implicit_hydrogens[i];
    } else {
      ev = BV_TRY_MAP(valence::calc_explicit_valence(view(), i, false, false), wrap);
      new_implicit = BV_TRY_MAP(valence::calc_implicit_valence(view(), i, ev, false, false), wrap);
    }
    if (new_implicit < old_implicit) {
      const uint8_t old_explicit_hs = atom.properties.explicit_hydrogens;
      const int64_t adjusted = int64_t{old_explicit_hs} + (int64_t{old_implicit} - new_implicit);
      if (adjusted > 255) {
        return std::unexpected(
            AdjustHsError::ExplicitHydrogenOverflow{atom.id, old_explicit_hs, old_implicit, new_implicit});
      }
      if (!rows) rows.emplace(std::move(topology));
      rows->atoms()[i].properties.explicit_hydrogens = static_cast<uint8_t>(adjusted);
      ev = BV_TRY_MAP(valence::calc_explicit_valence(view(), i, false, false), wrap);
    }
    out.explicit_valence[i] = ev;
    out.implicit_hydrogens[i] = new_implicit;
    return {};
  };
  // An atom whose known valences keep all its implicit hydrogens needs
  // nothing but its entries, and nothing can fail for it.
  auto keeps_hydrogens = [&](size_t i) {
    if (current == nullptr) return false;
    const int32_t ev = current->explicit_valence[i];
    const int32_t h = current->implicit_hydrogens[i];
    if (ev < 0 || h < 0) return false;
    const model::Atom& atom = rows ? rows->atoms()[i] : topology.atoms()[i];
    if (!atom.properties.no_implicit &&
        (atom.id.index() != i || valences.implicit_hydrogens[i] < 0 || h < valences.implicit_hydrogens[i])) {
      return false;
    }
    out.explicit_valence[i] = ev;
    out.implicit_hydrogens[i] = h;
    return true;
  };
  if (!mask) {
    for (size_t i = 0; i < n; ++i) {
      if (!keeps_hydrogens(i)) BV_TRY(adjust(i));
    }
  } else {
    // The set bits of the mask, in atom order.
    const size_t words = std::min(mask->size(), (n + 63) / 64);
    for (size_t w = 0; w < words; ++w) {
      for (uint64_t bits = (*mask)[w]; bits != 0; bits &= bits - 1) {
        const size_t i = w * 64 + static_cast<size_t>(std::countr_zero(bits));
        if (i >= n) break;
        if (!keeps_hydrogens(i)) BV_TRY(adjust(i));
      }
    }
  }

  if (!rows) return false;
  topology = BV_TRY_MAP(std::move(*rows).close(),
                        [](model::TopologyError e) { return AdjustHsError::InvalidTopology{std::move(e)}; });
  return true;
}

std::expected<AdjustHsResult, AdjustHsError> adjust_hs(model::TopologyBlock topology,
                                                       const ValenceCache& valences,
                                                       std::optional<std::span<const uint64_t>> mask,
                                                       const ValenceCache* current) {
  ValenceCache out = valences;
  BV_TRY(adjust_hs_in_place(topology, out, mask, current));
  return AdjustHsResult{std::move(topology), std::move(out)};
}

}  // namespace brevantis::valence::hcount
