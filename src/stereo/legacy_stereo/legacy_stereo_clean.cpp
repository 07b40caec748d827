#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "stereo/atropisomer/atropisomer_detect.hpp"
#include "stereo/atropisomer/atropisomer_groups.hpp"
#include "stereo/double_stereo/double_stereo_directions.hpp"
#include "stereo/double_stereo/double_stereo_references.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo_internal.hpp"
#include "stereo/potential_stereo/ring_stereo.hpp"
#include "stereo/ring_pairs.hpp"
#include "valence/valence.hpp"

namespace brevantis::stereo::legacy_stereo {

using atropisomer::AtropisomerError;

namespace {

bool is_atropisomer(model::BondStereo s) {
  return s == model::BondStereo::AtropCw || s == model::BondStereo::AtropCcw;
}

bool is_end_direction(model::BondDirection d) {
  return d == model::BondDirection::EndUpRight || d == model::BondDirection::EndDownRight;
}

bool is_unset_double(const model::Bond& bond) {
  return bond.order == model::BondOrder::Double &&
         (bond.stereo == model::BondStereo::None || bond.stereo == model::BondStereo::Any);
}

}  // namespace

void clean_bond_directions(model::TopologyBlock& topology) {
  // Only wedges, hashes and end directions are ever cleared.
  if (std::none_of(topology.bonds().begin(), topology.bonds().end(), [](const model::Bond& bond) {
        return bond.direction == model::BondDirection::BeginWedge ||
               bond.direction == model::BondDirection::BeginDash || is_end_direction(bond.direction);
      }))
    return;
  // The bonds whose directions are cleared.
  std::vector<bool> clear;
  clear.assign(topology.bond_count(), false);
  bool any = false;
  const model::Adjacency& adjacency = topology.adjacency();
  auto tag_of = [&](AtomId a) { return topology.atom(a).properties.chiral_tag; };
  for (const model::Bond& bond : topology.bonds()) {
    if (bond.direction != model::BondDirection::BeginWedge &&
        bond.direction != model::BondDirection::BeginDash)
      continue;
    if (tag_of(bond.begin) != model::ChiralTag::Unspecified ||
        tag_of(bond.end) != model::ChiralTag::Unspecified)
      continue;
    // A wedge at an atropisomer axis draws the axis's configuration.
    bool at_axis = false;
    for (const model::AdjacencyEntry& entry : adjacency.neighbors(bond.begin)) {
      if (is_atropisomer(topology.bond(entry.bond).stereo)) at_axis = true;
    }
    if (!at_axis) clear[bond.id.value] = any = true;
  }
  // An end direction stays only where it still describes a labelled double
  // bond at its far atom.
  auto far_side_labelled = [&](AtomId far) {
    for (const model::AdjacencyEntry& entry : adjacency.neighbors(far)) {
      const model::Bond& b = topology.bond(entry.bond);
      if (b.order == model::BondOrder::Double && !is_unset_double(b)) return true;
    }
    return false;
  };
  for (const model::Bond& bond : topology.bonds()) {
    if (!is_unset_double(bond)) continue;
    for (AtomId atom : {bond.begin, bond.end}) {
      for (const model::AdjacencyEntry& entry : adjacency.neighbors(atom)) {
        const model::Bond& other = topology.bond(entry.bond);
        if (other.id == bond.id || !is_end_direction(other.direction)) continue;
        if (other.order != model::BondOrder::Single && other.order != model::BondOrder::Aromatic) continue;
        if (!far_side_labelled(entry.neighbor)) clear[other.id.value] = any = true;
      }
    }
  }
  if (!any) return;
  detail::edit_topology(topology, [&](detail::RowEdit& parts, const model::Adjacency&) {
    for (size_t b = 0; b < clear.size(); ++b) {
      if (clear[b]) parts.bonds[b].direction = model::BondDirection::None;
    }
  });
}

namespace detail {

void replace_stereo_groups(model::TopologyBlock& topology, std::vector<model::StereoGroup> groups) {
  model::Adjacency adjacency = topology.adjacency();
  model::TopologyBlock::Parts parts = std::move(topology).into_parts();
  topology = model::TopologyBlock::from_valid_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                    std::move(adjacency), std::move(parts.substance_groups),
                                                    std::move(groups));
}

namespace {

bool is_unconfirmed_tag(const model::Atom& atom, const std::vector<bool>& retained) {
  const model::AtomProperties& p = atom.properties;
  if (p.chiral_tag != model::ChiralTag::TetrahedralCw && p.chiral_tag != model::ChiralTag::TetrahedralCcw)
    return false;
  if (p.props.contains("_CIPCode")) return false;
  return !(atom.id.value < retained.size() && retained[atom.id.value]);
}

// Most molecules carry neither a tag nor Any stereo: their rows stay shut.
bool has_unconfirmed_marks(const model::TopologyBlock& topology, const std::vector<bool>& retained) {
  for (const model::Atom& atom : topology.atoms()) {
    if (is_unconfirmed_tag(atom, retained)) return true;
  }
  for (const model::Bond& bond : topology.bonds()) {
    if (bond.order == model::BondOrder::Double && bond.stereo == model::BondStereo::Any) return true;
  }
  return false;
}

// A neutral, non-aromatic atom whose one hydrogen may have been written only
// to carry its tag ([C@H]).
bool may_carry_marking_hydrogen(const model::AtomProperties& p) {
  return p.explicit_hydrogens == 1 && p.formal_charge == 0 && !p.is_aromatic;
}

// Whether the atom's valence implies its lone hydrogen: dropped, with
// implicit hydrogens allowed, it leaves the atom as many hydrogens as it
// has. Only such a hydrogen is a mere carrier of the tag; one the valence
// does not fill in again (a centre cut down to two bonds and read
// unsanitized, an over-bonded carbon) is the atom's own. The row is
// changed only for the trial.
std::expected<bool, valence::ValenceError> has_hydrogen_implied_by_valence(std::vector<model::Atom>& atoms,
                                                                           std::span<const model::Bond> bonds,
                                                                           const model::Adjacency& adjacency,
                                                                           size_t atom) {
  model::AtomProperties& p = atoms[atom].properties;
  const valence::TopologyRef rows(atoms, bonds, adjacency);
  model::SourceAtomValenceFacts cells = p.source_valence_facts;
  int32_t before = p.explicit_hydrogens;
  if (!p.no_implicit)
    before += std::max(BV_TRY(valence::calc_atom_valences(rows, atom, cells, false)).second, 0);
  const bool no_implicit = p.no_implicit;
  p.explicit_hydrogens = 0;
  p.no_implicit = false;
  auto dropped = valence::calc_atom_valences(rows, atom, cells, false);
  p.explicit_hydrogens = 1;
  p.no_implicit = no_implicit;
  if (!dropped) return std::unexpected(std::move(dropped).error());
  return std::max(dropped->second, 0) == before;
}

}  // namespace

std::expected<void, StereoError> clear_unconfirmed_marks(Run& run, const std::vector<bool>& retained,
                                                         std::vector<ValenceFactUpdate>& updates) {
  if (!has_unconfirmed_marks(run.topology, retained)) return {};
  const std::vector<size_t> degrees = atom_degrees(run.topology);
  std::vector<size_t> dropped_hydrogen;
  auto edited = edit_topology(
      run.topology,
      [&](RowEdit& parts, const model::Adjacency& adjacency) -> std::expected<void, valence::ValenceError> {
        for (size_t a = 0; a < parts.atoms.size(); ++a) {
          if (!is_unconfirmed_tag(parts.atoms[a], retained)) continue;
          model::AtomProperties& p = parts.atoms[a].properties;
          p.chiral_tag = model::ChiralTag::Unspecified;
          // A hydrogen written only to carry the tag goes with it.
          if (may_carry_marking_hydrogen(p) &&
              BV_TRY(has_hydrogen_implied_by_valence(parts.atoms, parts.bonds, adjacency, a))) {
            p.explicit_hydrogens = 0;
            p.no_implicit = false;
            dropped_hydrogen.push_back(a);
          }
        }
        // Any stereo needs a substituent at both ends.
        for (model::Bond& bond : parts.bonds) {
          if (bond.order != model::BondOrder::Double || bond.stereo != model::BondStereo::Any) continue;
          if (degrees[bond.begin.value] != 1 && degrees[bond.end.value] != 1) continue;
          if (bond.direction == model::BondDirection::EitherDouble)
            bond.direction = model::BondDirection::None;
          bond.stereo_atoms.clear();
          bond.stereo = model::BondStereo::None;
        }
        return {};
      });
  if (!edited) return std::unexpected(StereoError::Valence{std::move(edited).error()});
  // An atom's valences depend only on its own bonds and hydrogens, so they
  // can be recomputed once all hydrogens are dropped; records in atom order.
  for (size_t atom : dropped_hydrogen) {
    const auto [explicit_valence, implicit_hydrogens] =
        BV_TRY_MAP(recompute_atom_valences(run.topology, atom),
                   [](valence::ValenceError e) { return StereoError::Valence{std::move(e)}; });
    updates.push_back(ValenceFactUpdate{AtomId(atom), static_cast<int8_t>(explicit_valence),
                                        static_cast<int8_t>(implicit_hydrogens)});
  }
  return {};
}

namespace {

// A double bond that may pair across a ring: one of its ends has exactly two
// other bonds, both in rings. Only there are ranks read.
bool may_pair_in_ring(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                      const model::Bond& bond) {
  if (!is_exocyclic_double(rings, bond) || bond.stereo != model::BondStereo::None) return false;
  if (bond.direction == model::BondDirection::EitherDouble) return false;
  return ring_branches(topology, rings, bond.id, bond.begin).has_value() ||
         ring_branches(topology, rings, bond.id, bond.end).has_value();
}

// Whether the marks of a bond that may pair can be read: `PairMarks::read`
// lists the slash neighbours at both of its ends, and can fail only on an
// "_UnknownStereo" property of a bond there. A bond with a side bare of
// both (a ring's carbonyl, in a drawing that gave some other double bond
// its directions) reads as unmarked, and its pairing changes nothing.
bool pair_marks_readable(const model::TopologyBlock& topology, const model::Bond& bond) {
  auto keyed = [&](AtomId atom) {
    for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(atom)) {
      if (topology.bond(e.bond).properties.may_hold_any(kUnknownStereoKeys)) return true;
    }
    return false;
  };
  return (double_stereo::has_slash_beside(topology, bond.begin, bond.id) &&
          double_stereo::has_slash_beside(topology, bond.end, bond.id)) ||
         keyed(bond.begin) || keyed(bond.end);
}

// Marks are read only from end directions, and of a bond's properties only
// "_UnknownStereo" can fail their reading: without either, or without a bond
// that may pair and has marks that can be read, no ring pair takes effect.
// The notes a file reader keeps on every bond are never that key. The first
// walk, over every bond, looks for both.
bool may_pair_any(const model::TopologyBlock& topology, const rings::RingInfo& rings) {
  const auto& bonds = topology.bonds();
  if (std::none_of(bonds.begin(), bonds.end(), [](const model::Bond& b) {
        return is_end_direction(b.direction) || b.properties.may_hold_any(kUnknownStereoKeys);
      }))
    return false;
  return std::any_of(bonds.begin(), bonds.end(), [&](const model::Bond& b) {
    return may_pair_in_ring(topology, rings, b) && pair_marks_readable(topology, b);
  });
}

// The ring ends of bonds that may pair, their ring neighbours tied as
// `same_rank` tells.
template <class SameRank>
std::expected<std::vector<RingPairEnd>, StereoError> ring_pair_ends(const model::TopologyBlock& topology,
                                                                    const rings::RingInfo& rings,
                                                                    SameRank&& same_rank) {
  std::vector<RingPairEnd> ends;
  for (const model::Bond& bond : topology.bonds()) {
    if (!is_exocyclic_double(rings, bond) || bond.stereo != model::BondStereo::None) continue;
    if (bond.direction == model::BondDirection::EitherDouble) continue;
    auto ring_end = BV_TRY(ring_pair_end(topology, rings, bond, bond.begin, same_rank));
    if (!ring_end) ring_end = BV_TRY(ring_pair_end(topology, rings, bond, bond.end, same_rank));
    if (ring_end) ends.push_back(*ring_end);
  }
  return ends;
}

// Whether `pair_ring_double_bonds` may find a pair, told from the early
// order of the ranks where it can: most bonds that may pair have ring
// neighbours it tells apart, and then nothing is ranked. True where only
// ranking can tell.
bool may_have_ring_pairs(const Run& run, const rings::RingInfo& rings) {
  bool unknown = false;
  auto same_rank = [&](AtomId a, AtomId b) -> std::expected<bool, StereoError> {
    const size_t atoms[] = {a.value, b.value};
    uint32_t stand_ins[2] = {0, 0};
    if (!early_ranks(run, atoms, stand_ins)) {
      unknown = true;
      return false;
    }
    return stand_ins[0] == stand_ins[1];
  };
  auto ends = ring_pair_ends(run.topology, rings, same_rank);
  return unknown || !ends || !ends->empty();
}

// A bond that may be tied at both ends: it leaves a ring at each of them.
bool may_be_tied_twice(const model::TopologyBlock& topology, const rings::RingInfo& rings) {
  return std::ranges::any_of(topology.bonds(), [&](const model::Bond& bond) {
    return is_exocyclic_double(rings, bond) && bond.stereo == model::BondStereo::None &&
           bond.direction != model::BondDirection::EitherDouble &&
           ring_branches(topology, rings, bond.id, bond.begin).has_value() &&
           ring_branches(topology, rings, bond.id, bond.end).has_value();
  });
}

// A tetrahedral centre the ring-stereo analysis flagged and left unlabelled.
bool is_ring_stereo_centre(const model::TopologyBlock& topology, size_t atom) {
  const model::AtomProperties& p = topology.atoms()[atom].properties;
  if (!is_tetrahedral(p.chiral_tag) || p.props.contains("_CIPCode")) return false;
  const model::properties::PropertyValue* candidate = p.props.get(potential_stereo::kRingStereoCandidateKey);
  if (candidate == nullptr) return false;
  const auto flag = candidate->as_bool();
  return flag && *flag;
}

struct PairStereo {
  size_t bond;
  model::BondStereo stereo;
  AtomId begin_side;
  AtomId end_side;
};

// The stereo the slash marks give a ring-pair bond, read against `ranks` on
// the far side and against the higher index on the tied side, which has no
// preferred neighbour (that only fixes what the stored label refers to).
class PairMarks {
 public:
  PairMarks(const model::TopologyBlock& topology, std::span<const uint32_t> ranks)
      : topology_(topology), ranks_(ranks), by_index_(topology.atom_count()) {
    std::iota(by_index_.begin(), by_index_.end(), 0u);
  }

  // `far_tied`: the far side ties too and is read like the tied one.
  std::expected<std::optional<PairStereo>, StereoError> read(const RingPairEnd& rb,
                                                             bool far_tied = false) const {
    auto wrap = [](double_stereo::DoubleBondStereoError e) { return StereoError::DoubleBond{std::move(e)}; };
    bool unknown = false;
    const model::Bond& bond = topology_.bond(rb.bond);
    const std::span<const uint32_t> far_order = far_tied ? std::span<const uint32_t>(by_index_) : ranks_;
    const auto tied_list = BV_TRY_MAP(
        double_stereo::directional_neighbors(topology_, rb.tied, rb.bond, by_index_, unknown), wrap);
    const auto other_list = BV_TRY_MAP(double_stereo::directional_neighbors(
                                           topology_, bond.other_atom(rb.tied), rb.bond, far_order, unknown),
                                       wrap);
    if (unknown || tied_list.empty() || other_list.empty()) return std::nullopt;
    const auto tied_choice = choose(tied_list, by_index_);
    const auto other_choice = choose(other_list, far_order);
    if (!tied_choice || !other_choice) return std::nullopt;
    const model::BondStereo stereo =
        tied_choice->direction == other_choice->direction ? model::BondStereo::Z : model::BondStereo::E;
    const bool tied_begins = bond.begin == rb.tied;
    return PairStereo{rb.bond.value, stereo, tied_begins ? tied_choice->neighbor : other_choice->neighbor,
                      tied_begins ? other_choice->neighbor : tied_choice->neighbor};
  }

 private:
  const model::TopologyBlock& topology_;
  std::span<const uint32_t> ranks_;
  std::vector<uint32_t> by_index_;

  // The higher-ordered neighbour of a side; none when two carry one direction.
  template <class List>
  static std::optional<double_stereo::DirectionalNeighbor> choose(const List& list,
                                                                  std::span<const uint32_t> order) {
    if (list.size() == 1) return list[0];
    if (list[0].direction == list[1].direction) return std::nullopt;
    return order[list[1].neighbor.value] > order[list[0].neighbor.value] ? list[1] : list[0];
  }
};

// Two bonds across the ring from each other (1,4-bis(ylidene) cyclohexane)
// are stereogenic together: the ylidene substituents lie on the same or on
// opposite ring branches. Each keeps its marks only when the other has
// marks too. The reference on the tied side is the ring neighbour cis to the
// far one: the label is then the same whatever the atom order, and the
// configuration lies in which ring branch is the reference.
std::expected<std::optional<PairStereo>, StereoError> partnered_stereo(const model::TopologyBlock& topology,
                                                                       const PairMarks& marks,
                                                                       const RingPairEnd& rb,
                                                                       const RingPairEnd& partner) {
  auto own = BV_TRY(marks.read(rb));
  const auto across = BV_TRY(marks.read(partner));
  if (!own || !across) return std::nullopt;
  if (own->stereo == model::BondStereo::E) {
    AtomId& ring_ref = topology.bond(rb.bond).begin == rb.tied ? own->begin_side : own->end_side;
    ring_ref = ring_ref == rb.branches[0] ? rb.branches[1] : rb.branches[0];
  }
  own->stereo = model::BondStereo::Cis;
  return own;
}

void write_pair_stereo(model::TopologyBlock& topology, const std::vector<PairStereo>& assigned) {
  edit_topology(topology, [&](RowEdit& parts, const model::Adjacency&) {
    for (const PairStereo& a : assigned) {
      parts.bonds[a.bond].stereo = a.stereo;
      parts.bonds[a.bond].stereo_atoms = {a.begin_side, a.end_side};
    }
  });
}

// The unlabelled ring-stereo centres across the ring at `end` of `bond`
// when its ring branches there tie; none otherwise.
std::vector<size_t> centres_across(const model::TopologyBlock& topology, const rings::RingInfo& rings,
                                   std::span<const uint32_t> ranks, const std::vector<bool>& retained,
                                   const model::Bond& bond, AtomId end) {
  std::vector<size_t> centres;
  const auto branches = ring_branches(topology, rings, bond.id, end);
  if (!branches || ranks[(*branches)[0].value] != ranks[(*branches)[1].value]) return centres;
  for (const AtomId across : atoms_across_ring(rings, end, *branches)) {
    if (!retained[across.value] && is_ring_stereo_centre(topology, across.value))
      centres.push_back(across.value);
  }
  return centres;
}

// A double bond joining two rings whose branches tie at both of its ends
// (4,4'-disubstituted bi(cyclohexylidene)) is stereogenic together with the
// ring-stereo centres across both rings: the bond and those centres keep
// their marks. Both ends read the slash marks without a preferred
// neighbour; the stored stereo atoms only fix what the label refers to.
std::expected<void, StereoError> pair_twice_tied_bonds(const model::TopologyBlock& topology,
                                                       const rings::RingInfo& rings,
                                                       std::span<const uint32_t> ranks,
                                                       std::vector<bool>& retained,
                                                       std::vector<PairStereo>& assigned) {
  const PairMarks marks(topology, ranks);
  for (const model::Bond& bond : topology.bonds()) {
    if (!is_exocyclic_double(rings, bond) || bond.stereo != model::BondStereo::None) continue;
    if (bond.direction == model::BondDirection::EitherDouble) continue;
    const std::vector<size_t> near = centres_across(topology, rings, ranks, retained, bond, bond.begin);
    if (near.empty()) continue;
    const std::vector<size_t> far = centres_across(topology, rings, ranks, retained, bond, bond.end);
    if (far.empty()) continue;
    const auto branches = *ring_branches(topology, rings, bond.id, bond.begin);
    const RingPairEnd end{bond.id, bond.begin, branches, {}};
    const auto own = BV_TRY(marks.read(end, true));
    if (!own) continue;
    assigned.push_back(*own);
    for (const size_t atom : near) retained[atom] = true;
    for (const size_t atom : far) retained[atom] = true;
  }
  return {};
}

}  // namespace

std::expected<void, StereoError> pair_ring_double_bonds(Run& run, const rings::RingInfo& rings,
                                                        std::vector<bool>& retained) {
  if (!run.has_ranks() || !may_pair_any(run.topology, rings)) return {};
  if (!run.ranked && !may_have_ring_pairs(run, rings) && !may_be_tied_twice(run.topology, rings)) return {};
  BV_TRY(ensure_ranks(run));
  const model::TopologyBlock& topology = run.topology;
  const std::span<const uint32_t> ranks = run.ranks;
  if (ranks.size() != topology.atom_count()) return {};
  if (retained.size() < topology.atom_count()) retained.resize(topology.atom_count(), false);
  auto same_rank = [&](AtomId a, AtomId b) -> std::expected<bool, StereoError> {
    return ranks[a.value] == ranks[b.value];
  };
  const std::vector<RingPairEnd> ring_bonds = BV_TRY(ring_pair_ends(topology, rings, same_rank));
  std::vector<PairStereo> assigned;
  BV_TRY(pair_twice_tied_bonds(topology, rings, ranks, retained, assigned));
  if (ring_bonds.empty()) {
    if (!assigned.empty()) write_pair_stereo(run.topology, assigned);
    return {};
  }

  const PairMarks marks(topology, ranks);
  std::vector<size_t> centres;
  for (const RingPairEnd& rb : ring_bonds) {
    const auto partner = std::ranges::find_if(
        ring_bonds, [&](const RingPairEnd& other) { return are_ring_partners(rb, other); });
    if (partner != ring_bonds.end()) {
      if (auto own = BV_TRY(partnered_stereo(topology, marks, rb, *partner))) assigned.push_back(*own);
      continue;
    }
    // A centre the ring-stereo analysis kept has partners of its own (the
    // bridgeheads of a cage): the bond adds nothing to it.
    const size_t held = centres.size();
    for (const AtomId across : rb.across) {
      if (!retained[across.value] && is_ring_stereo_centre(topology, across.value))
        centres.push_back(across.value);
    }
    if (centres.size() == held) continue;
    const auto own = BV_TRY(marks.read(rb));
    if (!own) {
      centres.resize(held);
      continue;
    }
    assigned.push_back(*own);
  }
  for (const size_t atom : centres) retained[atom] = true;
  if (!assigned.empty()) write_pair_stereo(run.topology, assigned);
  return {};
}

namespace {

stereo::atropisomer::ConformerChoice conformer_choice(std::optional<ConformerRef> conformer) {
  return conformer ? std::visit([](const auto* c) { return stereo::atropisomer::ConformerChoice::of(*c); },
                                *conformer)
                   : stereo::atropisomer::ConformerChoice::none();
}

}  // namespace

std::expected<void, StereoError> check_atropisomer_conformer(const model::TopologyBlock& topology,
                                                             std::optional<ConformerRef> conformer) {
  BV_TRY_MAP(stereo::atropisomer::check_conformer_rows(conformer_choice(conformer), topology.atom_count()),
             [](AtropisomerError e) { return StereoError::Atropisomer{std::move(e)}; });
  return {};
}

std::expected<void, StereoError> atropisomer_pass(model::TopologyBlock& topology,
                                                  std::optional<ConformerRef> conformer,
                                                  const rings::RingInfo& rings, bool cleaning,
                                                  std::vector<ValenceFactUpdate>& updates) {
  if (!conformer && !stereo::atropisomer::has_atropisomer_marks(topology)) return {};
  const auto atropisomer_failure = [](AtropisomerError e) { return StereoError::Atropisomer{std::move(e)}; };
  const stereo::atropisomer::ConformerChoice choice = conformer_choice(conformer);
  const stereo::atropisomer::AtropisomerStateUpdates perceived = BV_TRY_MAP(
      stereo::atropisomer::detect_atropisomer_stereo(topology, choice, cleaning), atropisomer_failure);
  for (const auto& [atom, facts] : perceived.valence_facts)
    updates.push_back(ValenceFactUpdate{atom, facts.explicit_valence, facts.implicit_valence});
  BV_TRY_MAP(stereo::atropisomer::apply_state_updates(topology, perceived), atropisomer_failure);

  if (!cleaning || !rings.initialized || !rings::has_smallest_rings(rings.find_type)) return {};
  std::vector<size_t> cleared;
  for (const model::Bond& bond : topology.bonds()) {
    if (!is_atropisomer(bond.stereo)) continue;
    const size_t size = rings.min_bond_ring_size(bond.id.value);
    if (size != 0 && size <= 8) cleared.push_back(bond.id.value);
  }
  if (cleared.empty()) return {};
  edit_topology(topology, [&](RowEdit& parts, const model::Adjacency&) {
    // Only the configuration goes: the reference atoms and the drawing stay.
    for (size_t b : cleared) parts.bonds[b].stereo = model::BondStereo::None;
  });
  std::vector<model::StereoGroup> groups =
      BV_TRY_MAP(stereo::atropisomer::cleanup_atropisomer_stereo_groups(topology),
                 [](AtropisomerError e) { return StereoError::Atropisomer{std::move(e)}; });
  replace_stereo_groups(topology, std::move(groups));
  return {};
}

}  // namespace detail
}  // namespace brevantis::stereo::legacy_stereo
