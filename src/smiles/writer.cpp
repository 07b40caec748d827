#include "smiles/writer.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "rings/rings_sssr.hpp"
#include "valence/valence.hpp"
#include "valence/valence_rows.hpp"
#include "smiles/canon_writer.hpp"
#include "smiles/smiles_text.hpp"
#include "smiles/traversal.hpp"
#include "smiles/writer_helpers.hpp"
#include "smiles/writer_kekule.hpp"
#include "smiles/writer_rows.hpp"
#include "smiles/writer_stereo.hpp"
#include "support/scratch_lease.hpp"

namespace brevantis::smiles::writer {
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;

// What the first look at the molecule found besides refusals.
struct StereoScan {
  bool chiral_atoms = false;  // a chiral tag on some atom
  bool atom_props = false;    // some atom has properties
  bool metal_atoms = false;   // some atom is outside the non-metals
  // Bonds, read only without the extension data: a direction or a
  // double-bond configuration, an "any" configuration, a dative bond.
  bool bond_marks = false;
  bool any_stereo_bonds = false;
  bool dative_bonds = false;
  // No atom needs a closer look to be written (`atom_needs_closer_look`).
  bool plain_atoms = false;
  // Every bond is a real edge, and the scan was asked to mark them and did.
  bool all_edges_marked = false;
};

constexpr bool configured(BondStereo s) {
  return s == BondStereo::Z || s == BondStereo::E || s == BondStereo::Cis || s == BondStereo::Trans;
}

// What one field value tells the scan below, as bits gathered over all
// atoms or bonds in one pass without branches.
enum ScanBit : uint8_t {
  kRefused = 1,
  kChiral = 2,
  kProps = 4,
  kBondMarks = 8,
  kAnyStereo = 16,
  kDative = 32,
  kMetal = 64,
  kNotOrganic = 128
};
template <class Enum, class F>
constexpr std::array<uint8_t, 256> scan_table(F bits_of) {
  std::array<uint8_t, 256> t{};
  for (size_t code = 0; code < t.size(); ++code) t[code] = bits_of(static_cast<Enum>(code));
  return t;
}
constexpr auto kTagBits = scan_table<ChiralTag>([](ChiralTag t) -> uint8_t {
  if (t == ChiralTag::Other || t == ChiralTag::Tetrahedral || t == ChiralTag::Allene) return kRefused | kChiral;
  return t != ChiralTag::Unspecified ? kChiral : 0;
});
constexpr std::array<uint8_t, 256> kElementBits = [] {
  std::array<uint8_t, 256> t{};
  for (size_t z = 0; z < t.size(); ++z) {
    t[z] = (kNonMetal[z] ? 0 : kMetal) | (kOrganicSubset[z] ? 0 : kNotOrganic);
  }
  return t;
}();
constexpr auto kDirectionBits = scan_table<BondDirection>([](BondDirection d) -> uint8_t {
  if (d == BondDirection::None) return 0;
  return d == BondDirection::EndDownRight || d == BondDirection::EndUpRight ? kBondMarks : kRefused | kBondMarks;
});
constexpr auto kStereoBits = scan_table<BondStereo>([](BondStereo s) -> uint8_t {
  if (s == BondStereo::AtropCw || s == BondStereo::AtropCcw) return kRefused;
  if (s == BondStereo::Any) return kAnyStereo;
  return configured(s) ? kBondMarks : 0;
});

// The order's bits, with two past the eight above: whether the order is a
// real edge of the graph (`graph_edge`), and whether it is not.
constexpr uint32_t kNotEdge = 256;
constexpr unsigned kEdgeShift = 9;
constexpr std::array<uint16_t, 256> kOrderBits = [] {
  std::array<uint16_t, 256> t{};
  for (size_t code = 0; code < t.size(); ++code) {
    const auto order = static_cast<BondOrder>(code);
    const bool edge = graph_edge(order) != 0;
    t[code] = static_cast<uint16_t>((order == BondOrder::Dative ? kDative : 0) | (edge ? 1u << kEdgeShift : kNotEdge));
  }
  return t;
}();

// The bond fields' bits; with `kMark` also each bond's "is a real edge"
// flag into `edges`.
template <bool kMark>
uint32_t scan_bonds(std::span<const model::Bond> bonds, uint8_t* edges) {
  uint32_t bits = 0;
  for (size_t b = 0; b < bonds.size(); ++b) {
    const model::Bond& bond = bonds[b];
    const uint32_t order_bits = kOrderBits[static_cast<uint8_t>(bond.order)];
    bits |= kDirectionBits[static_cast<uint8_t>(bond.direction)] | kStereoBits[static_cast<uint8_t>(bond.stereo)] |
            (bond.unknown_stereo ? kRefused : 0) | order_bits;
    if constexpr (kMark) edges[b] = static_cast<uint8_t>(order_bits >> kEdgeShift);
  }
  return bits;
}

// With `edges`, the bond loop also sets it to the bonds' "is a real edge"
// flags (left unspecified with the extension data, which skips the loop).
std::expected<StereoScan, SmilesError> refuse_unwritable_stereo(const model::TopologyBlock& topology,
                                                                bool keep_extension_data,
                                                                std::vector<uint8_t>* edges) {
  uint32_t atom_bits = 0;
  uint8_t marks = 0;
  for (const model::Atom& atom : topology.atoms()) {
    const model::AtomProperties& p = atom.properties;
    atom_bits |= kTagBits[static_cast<uint8_t>(p.chiral_tag)] | kElementBits[atom.element] |
                 (p.unknown_stereo ? kRefused : 0) | (p.props.empty() ? 0 : kProps);
    marks |= atom_field_marks(p);
  }
  if ((atom_bits & kRefused) != 0) {
    return std::unexpected(SmilesError::UnsupportedWriter{
        "allene, generic, or unknown atom stereochemistry is not modeled by the detached writer"});
  }
  StereoScan scan;
  scan.chiral_atoms = (atom_bits & kChiral) != 0;
  scan.atom_props = (atom_bits & kProps) != 0;
  scan.metal_atoms = (atom_bits & kMetal) != 0;
  // With the element, tag and property bits: `atom_needs_closer_look`.
  scan.plain_atoms = marks == 0 && (atom_bits & (kNotOrganic | kChiral | kProps)) == 0;
  if (keep_extension_data) return scan;
  uint32_t bond_bits = 0;
  if (edges != nullptr) {
    edges->resize(topology.bond_count());
    bond_bits = scan_bonds<true>(topology.bonds(), edges->data());
    scan.all_edges_marked = (bond_bits & kNotEdge) == 0;
  } else {
    bond_bits = scan_bonds<false>(topology.bonds(), nullptr);
  }
  if ((bond_bits & kRefused) != 0) {
    return std::unexpected(
        SmilesError::UnsupportedWriter{"unknown, atropisomeric, or non-directional bond stereochemistry is "
                                       "not modeled by the detached writer"});
  }
  scan.bond_marks = (bond_bits & kBondMarks) != 0;
  scan.any_stereo_bonds = (bond_bits & kAnyStereo) != 0;
  scan.dative_bonds = (bond_bits & kDative) != 0;
  return scan;
}

std::expected<void, SmilesError> check_computed_list(const model::MoleculeProperties* properties) {
  if (properties == nullptr) return {};
  const model::PropertyValue* list = properties->props.get(model::kComputedPropsKey);
  if (list != nullptr && list->kind() != model::PropertyValueKind::StringVector) {
    return std::unexpected(SmilesError::PropertyKind{
        model::PropertyValueError{model::PropertyValueKind::StringVector, list->kind()}});
  }
  return {};
}

std::expected<valence::ValenceCache, SmilesError> lenient_valence(const WriterRows& rows) {
  auto v = valence::update_property_cache_lenient(rows.view());
  if (!v) return std::unexpected(SmilesError::WriterValence{v.error().message()});
  return std::move(*v);
}

// The same table, computed into one kept from an earlier write: the atoms
// the one-pass table covers in a single sweep over the bonds, the rest one
// by one in order, so that the first that fails gives the error.
std::expected<void, SmilesError> lenient_valence_into(const WriterRows& rows, valence::ValenceCache& out) {
  const valence::TopologyRef view = rows.view();
  size_t left_out = valence::quick_valence_table(view, false, true, out.explicit_valence,
                                                       out.implicit_hydrogens);
  model::SourceAtomValenceFacts cells{-1, -1};
  for (size_t a = 0; left_out > 0; ++a) {
    if (out.explicit_valence[a] >= 0) continue;
    auto v = valence::calc_atom_valences(view, a, cells, false);
    if (!v) return std::unexpected(SmilesError::WriterValence{v.error().message()});
    out.explicit_valence[a] = v->first;
    out.implicit_hydrogens[a] = v->second;
    --left_out;
  }
  return {};
}

SmilesError rank_error(canon::CanonicalRankError e) {
  if (const auto* group = e.get<canon::CanonicalRankError::StereoGroup>())
    return SmilesError::StereoGroup{group->_0};
  return SmilesError::CanonicalRank{e.message()};
}

bool contains(std::span<const size_t> sorted, size_t atom) {
  return std::binary_search(sorted.begin(), sorted.end(), atom);
}

// The stereo groups restricted to one fragment; groups keep their positions
// (emptied where they hold none of it) so that group indices stay valid.
std::vector<model::StereoGroup> fragment_stereo_groups(const WriterRows& rows,
                                                       std::span<const uint8_t> in_fragment) {
  std::vector<model::StereoGroup> groups = rows.stereo_groups;
  for (model::StereoGroup& g : groups) {
    std::erase_if(g.atoms, [&](AtomId a) { return a.value >= in_fragment.size() || !in_fragment[a.value]; });
    std::erase_if(g.bonds, [&](BondId b) {
      if (b.value >= rows.bonds.size()) return true;
      const model::Bond& bond = rows.bonds[b.value];
      return !in_fragment[bond.begin.value] || !in_fragment[bond.end.value];
    });
  }
  return groups;
}

// Working buffers kept from one write to the next on the same thread, so
// that writing many molecules does not allocate them afresh each time.
struct WriteScratch {
  WriterRows rows;
  TraversalState state;
  StereoWorkTables work;
  SmilesTextWriter text_writer;
  Components fragments;
  BridgeScratch bridges;
  std::vector<uint8_t> in_fragment;
  std::vector<uint64_t> fragment_ranks;
  std::vector<size_t> lowest_ranked;
  valence::ValenceCache valences;
  // Set afresh by every write that runs the stereo step, and read by no
  // other, so what an earlier write left here is never looked at. Kept here
  // because a local one would be cleared, all of it, on every write.
  struct KeptCentreTest {
    std::optional<CentreTest> test;
    KeptCentreTest() = default;
    // It refers to the molecule of one write: moving it keeps nothing.
    KeptCentreTest(KeptCentreTest&&) noexcept {}
    KeptCentreTest& operator=(KeptCentreTest&&) noexcept {
      test.reset();
      return *this;
    }
  } centre_test;
};

struct FragmentRecord {
  std::string text;
  std::vector<size_t> atoms;
  std::vector<size_t> bonds;

  friend bool operator<(const FragmentRecord& a, const FragmentRecord& b) {
    if (a.text != b.text) return a.text < b.text;
    if (a.atoms != b.atoms) return a.atoms < b.atoms;
    return a.bonds < b.bonds;
  }
};

}  // namespace

std::expected<SmilesWriteOutput, SmilesError> write_detached_smiles(const DetachedMoleculeView& view,
                                                                    const SmilesWriteParams& params,
                                                                    bool keep_extension_data,
                                                                    uint32_t* random_state) {
  const model::TopologyBlock& topology = view.topology;
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  if (n == 0) return SmilesWriteOutput{};
  if (params.rooted_at_atom && *params.rooted_at_atom >= n) {
    return std::unexpected(SmilesError::WriterRootAtomOutOfRange{*params.rooted_at_atom, n});
  }
  // A write inside another write gets buffers of its own.
  ScratchLease<WriteScratch> lease(n);
  WriteScratch& scratch = lease.get();
  TraversalState& state = scratch.state;

  // The walk's ring flags come from the search that finds the fragments
  // unless the Kekulé form rewrites the bond orders or the caller's ring
  // families give them; the scan marks the real edges for that search.
  const bool search_ring_flags = !params.kekule && !ring_bonds_from_ring_info(view.ring_info);
  auto refused =
      refuse_unwritable_stereo(topology, keep_extension_data, search_ring_flags ? &state.ring_bonds : nullptr);
  if (!refused) return std::unexpected(refused.error());
  const StereoScan scan = *refused;

  WriterRows& rows = scratch.rows;
  rows.assign_from(topology);

  // Atom maps hidden from the canonical ranking, put back before writing.
  std::vector<std::optional<uint32_t>> saved_maps;
  if (params.canonical && params.ignore_atom_map_numbers) {
    saved_maps.resize(n);
    std::vector<model::Atom>& atoms = rows.edit_atoms();
    for (size_t a = 0; a < n; ++a) {
      auto& map = atoms[a].properties.atom_map;
      if (map && *map != 0) saved_maps[a] = *map;
      map.reset();
    }
  }

  std::optional<valence::ValenceCache> pre_valence;
  if (keep_extension_data || !params.include_dative_bonds) {
    auto v = lenient_valence(rows);
    if (!v) return std::unexpected(std::move(v).error());
    pre_valence = std::move(*v);
  }

  if (auto r = check_computed_list(view.properties); !r) return std::unexpected(r.error());

  // Stereo preparation. Re-perceiving stereo on the working copy belongs to
  // stereo perception, which has not landed; the ring-stereo lists are
  // checked so that the traversal can rely on them.
  if (scan.atom_props) {
    if (auto r = check_ring_stereo_atoms(rows); !r) return std::unexpected(r.error());
  }

  // Without a chiral tag, a bond direction or a double-bond configuration
  // the stereo step has nothing to re-express. Without the extension data
  // the directions the edits below clear were refused above, so the scan
  // tells already; with it, the edits do.
  bool stereo_marks = scan.chiral_atoms || scan.bond_marks;
  std::vector<size_t> dative_begins;  // their hydrogen counts survive the bond becoming single
  std::vector<size_t> hydrogen_bond_atoms;
  const bool bond_edits =
      keep_extension_data || scan.any_stereo_bonds || (scan.dative_bonds && !params.include_dative_bonds);
  for (size_t b = 0; bond_edits && b < m; ++b) {
    const model::Bond& bond = rows.bonds[b];
    BondOrder order = bond.order;
    BondDirection direction = bond.direction;
    if (keep_extension_data) {
      if (order == BondOrder::Hydrogen) {
        order = BondOrder::Single;
        hydrogen_bond_atoms.push_back(bond.begin.value);
        hydrogen_bond_atoms.push_back(bond.end.value);
      } else if (order == BondOrder::Dative) {
        order = BondOrder::Single;
        dative_begins.push_back(bond.begin.value);
      }
      if (direction != BondDirection::EndDownRight && direction != BondDirection::EndUpRight) {
        direction = BondDirection::None;
      }
    } else {
      if (direction == BondDirection::EitherDouble || direction == BondDirection::Unknown) {
        direction = BondDirection::None;
      }
      if (!params.include_dative_bonds && order == BondOrder::Dative) {
        order = BondOrder::Single;
        dative_begins.push_back(bond.begin.value);
      }
    }
    const BondStereo stereo = bond.stereo == BondStereo::Any ? BondStereo::None : bond.stereo;
    stereo_marks |= direction != BondDirection::None || configured(stereo);
    if (order != bond.order || direction != bond.direction || stereo != bond.stereo) {
      model::Bond& edited = rows.edit_bonds()[b];
      edited.order = order;
      edited.direction = direction;
      edited.stereo = stereo;
    }
  }
  if (!keep_extension_data) rows.stereo_groups.clear();

  // Without bond edits the scan's marks hold for the bonds as written.
  bool flags_found = false;
  if (search_ring_flags && scan.all_edges_marked && !bond_edits) {
    scratch.fragments.compute_with_marked_cycle_flags(rows.adjacency(), n, scratch.bridges, state.ring_bonds);
    flags_found = true;
  } else if (search_ring_flags) {
    flags_found = scratch.fragments.compute_with_cycle_flags(rows.bonds, rows.adjacency(), n, scratch.bridges,
                                                             state.ring_bonds);
  }
  if (!flags_found) scratch.fragments.compute(rows.adjacency(), n);
  const Components& fragments = scratch.fragments;

  valence::ValenceCache& valences = scratch.valences;
  if (auto r = lenient_valence_into(rows, valences); !r) return std::unexpected(std::move(r).error());
  // Atoms whose bonds were turned single keep the hydrogens they had before;
  // the Kekulé form recomputes valences, so it is applied again after that.
  const auto keep_converted_hydrogens = [&] {
    if (!pre_valence) return;
    for (size_t a : dative_begins) valences.implicit_hydrogens[a] = pre_valence->implicit_hydrogens[a];
    for (size_t a : hydrogen_bond_atoms) {
      valences.explicit_valence[a] = pre_valence->explicit_valence[a];
      valences.implicit_hydrogens[a] = pre_valence->implicit_hydrogens[a];
    }
  };
  keep_converted_hydrogens();

  // With bonds turned single for the extension writer, ranking sees their
  // atoms' hydrogens as explicit so that they still tell the atoms apart.
  const bool converted = !dative_begins.empty() || !hydrogen_bond_atoms.empty();
  // Rarely made; held apart so that the write does not clear it every time.
  std::unique_ptr<WriterRows> ranking_rows;
  std::optional<valence::ValenceCache> ranking_valence;
  if (keep_extension_data && converted) {
    ranking_rows = std::make_unique<WriterRows>(rows);
    auto add_hydrogens = [&](size_t a) {
      model::AtomProperties& p = ranking_rows->edit_atoms()[a].properties;
      const int32_t implicit = std::max(valences.implicit_hydrogens[a], 0);
      p.explicit_hydrogens = static_cast<uint8_t>(std::min<int32_t>(p.explicit_hydrogens + implicit, 255));
      p.no_implicit = true;
    };
    for (size_t a : dative_begins) add_hydrogens(a);
    for (size_t a : hydrogen_bond_atoms) add_hydrogens(a);
  }
  if (converted) {
    auto v = valence::update_property_cache_lenient(ranking_rows ? ranking_rows->view() : rows.view());
    if (!v) return std::unexpected(SmilesError::CanonicalRank{v.error().message()});
    ranking_valence = std::move(*v);
  }
  const WriterRows& rank_rows = ranking_rows ? *ranking_rows : rows;
  const valence::ValenceCache& rank_valence = ranking_valence ? *ranking_valence : valences;

  // The walk's ranks: canonical ones, set below for the atoms of every
  // fragment, else the atom indices `reset` sets.
  state.reset(n, m, stereo_marks, !params.canonical);
  std::vector<int32_t>& ranks = state.ranks;
  const canon::CanonicalRankOptions rank_options = canonical_rank::writer_rank_options(params.isomeric_smiles);
  // Per fragment, its first atom of the lowest canonical rank, found as the
  // ranks are set.
  std::vector<size_t>& lowest_ranked = scratch.lowest_ranked;
  if (params.canonical) lowest_ranked.resize(fragments.size());
  for (size_t f = 0; f < fragments.size(); ++f) {
    const std::span<const size_t> fragment = fragments[f];
    if (params.canonical) {
      // The ranking counts each component's smallest rings itself, from the
      // cycle flags where the fragment search found them.
      std::vector<uint64_t>& fragment_ranks = scratch.fragment_ranks;
      if (auto r = canonical_rank::canonical_atom_ranks_into(
              rank_rows.view(), rank_rows.stereo_groups, fragment, rank_options, rank_valence, nullptr,
              fragment_ranks,
              flags_found ? std::span<const uint8_t>(state.ring_bonds) : std::span<const uint8_t>{});
          !r) {
        // Ring finding over the whole molecule is the writer's own step.
        const auto* ring = r.error().get<canon::CanonicalRankError::RingFinding>();
        if (ring != nullptr && fragment.size() == n) {
          return std::unexpected(SmilesError::WriterStereo{r.error().message()});
        }
        return std::unexpected(rank_error(std::move(r).error()));
      }
      size_t lowest = fragment.front();
      int32_t lowest_rank = INT32_MAX;
      for (size_t j = 0; j < fragment.size(); ++j) {
        const auto rank = static_cast<int32_t>(static_cast<uint32_t>(fragment_ranks[j]));
        ranks[fragment[j]] = rank;
        if (rank < lowest_rank) {
          lowest_rank = rank;
          lowest = fragment[j];
        }
      }
      lowest_ranked[f] = lowest;
    }
    if (!saved_maps.empty()) {
      for (size_t a : fragment) rows.edit_atoms()[a].properties.atom_map = saved_maps[a];
    }
    if (params.kekule) {
      const FragmentCopy copy = fragments.size() == 1 ? whole_copy(rows) : extract_fragment(rows, fragment);
      if (auto r =
              kekulize_fragment_into(rows, valences, copy, fragments.size() == 1 ? view.ring_info : nullptr);
          !r) {
        return std::unexpected(r.error());
      }
    }
  }
  if (params.kekule) keep_converted_hydrogens();

  if (!flags_found) {
    ring_bond_flags_into(rows.bonds, rows.adjacency(), n, view.ring_info, fragments.size(), scratch.bridges,
                         state.ring_bonds);
  }
  state.random_state = random_state;

  StereoWorkTables& work = scratch.work;
  SmilesTextWriter& text_writer = scratch.text_writer;
  // Read only for fragments with stereo groups to restrict.
  std::vector<uint8_t>& in_fragment = scratch.in_fragment;
  if (!rows.stereo_groups.empty()) in_fragment.assign(n, 0);
  const std::map<size_t, size_t> no_group_map;
  // A single fragment is written straight into the output; several are
  // collected first, to be sorted when canonical.
  const bool single = fragments.size() == 1;
  SmilesWriteOutput out;
  std::vector<FragmentRecord> records;
  // A single fragment's output order is sized by the walk that writes it.
  if (!single) records.reserve(fragments.size());
  // Only the stereo step asks whether an atom is a centre.
  std::optional<CentreTest>& centre_test = scratch.centre_test.test;
  if (stereo_marks) {
    centre_test.emplace(topology, std::nullopt);
    work.reset(n, m);
  }

  for (size_t f = 0; f < fragments.size(); ++f) {
    const std::span<const size_t> fragment = fragments[f];
    std::optional<std::vector<model::StereoGroup>> saved_groups;
    if (!rows.stereo_groups.empty()) {
      for (size_t a : fragment) in_fragment[a] = 1;
      saved_groups = std::exchange(rows.stereo_groups, fragment_stereo_groups(rows, in_fragment));
    }

    size_t start = fragment.front();
    if (params.rooted_at_atom && contains(fragment, *params.rooted_at_atom)) {
      start = *params.rooted_at_atom;
    } else if (random_state != nullptr) {
      start = fragment[next_random(*random_state) % fragment.size()];
    } else if (params.canonical) {
      start = lowest_ranked[f];
    }

    // The ring-closure lists are clear from `reset`: no other fragment
    // touches this one's atoms.
    if (auto r = find_ring_closures(rows, start, state); !r) return std::unexpected(r.error());
    // The followed walk reads no colour and frees the ring numbers itself;
    // the keyed walk starts from white atoms and free numbers.
    const bool followed = !stereo_marks && tree_followable(state, start);
    if (!followed) {
      if (single) {
        std::fill(state.colors.begin(), state.colors.end(), uint8_t{0});
      } else {
        for (size_t a : fragment) state.colors[a] = 0;
      }
      state.release_cycles();
    }
    FragmentRecord record;
    std::string& text = single ? out.smiles : record.text;
    std::vector<size_t>& atoms = single ? out.atom_output_order : record.atoms;
    std::vector<size_t>& bonds = single ? out.bond_output_order : record.bonds;
    if (followed) {
      // Nothing reads the traversal stack but the text, so the text is
      // written as the walk goes.
      // The Kekulé form rewrites the atoms' hydrogens after the scan.
      if (auto r = text_writer.write_followed(rows, valences, state, params, text, scan.metal_atoms,
                                              OutputOrder{&atoms, &bonds},
                                              scan.plain_atoms && !params.kekule);
          !r) {
        return std::unexpected(r.error());
      }
    } else {
      if (single) {
        atoms.reserve(n);
        bonds.reserve(m);
      }
      auto walked = build_traversal_items(rows, start, state);
      if (!walked) return std::unexpected(walked.error());
      const std::span<const TraversalStackItem> stack = *walked;

      if (stereo_marks) {
        if (auto r = canonicalize_fragment_stereo(rows, valences, stack, state, fragment,
                                                  params.isomeric_smiles, no_group_map, *centre_test, work);
            !r) {
          return std::unexpected(r.error());
        }
      }

      if (auto r = text_writer.write(rows, valences, stack, {}, params, std::nullopt, std::nullopt, text,
                                     scan.metal_atoms, OutputOrder{&atoms, &bonds});
          !r) {
        return std::unexpected(r.error());
      }
    }
    if (!single) records.push_back(std::move(record));

    // The tables are set afresh at the start of every write, so only a
    // fragment the stereo step ran on, with another after it, leaves them
    // to be cleared.
    if (stereo_marks && f + 1 < fragments.size()) work.reset_fragment(rows, fragment);
    if (saved_groups) {
      rows.stereo_groups = std::move(*saved_groups);
      for (size_t a : fragment) in_fragment[a] = 0;
    }
  }

  if (single) return out;
  if (params.canonical) std::sort(records.begin(), records.end());

  out.atom_output_order.reserve(n);
  out.bond_output_order.reserve(m);
  for (size_t i = 0; i < records.size(); ++i) {
    if (i != 0) out.smiles.push_back('.');
    out.smiles += records[i].text;
    out.atom_output_order.insert(out.atom_output_order.end(), records[i].atoms.begin(),
                                 records[i].atoms.end());
    out.bond_output_order.insert(out.bond_output_order.end(), records[i].bonds.begin(),
                                 records[i].bonds.end());
  }
  return out;
}

}  // namespace brevantis::smiles::writer

namespace brevantis::smiles {

std::expected<std::string, SmilesWriteError> to_smiles_with_params(const DetachedMoleculeView& view,
                                                                   const SmilesWriteParams& params) {
  auto written = writer::write_detached_smiles(view, params, false, nullptr);
  if (!written) return std::unexpected(SmilesWriteError::Write{std::move(written).error()});
  return std::move(written->smiles);
}

}  // namespace brevantis::smiles
