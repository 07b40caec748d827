/*
 * Finds tagged ring atoms whose configuration matters only relative to other such atoms in the
 * same ring system, and records for each pair whether their tags agree. legacy_ring_stereo settles
 * which ring information to use, creates the caches and lets RingSystemWalk search breadth first
 * over ring bonds from each candidate not reached before. Candidate answers and partner lists are
 * read from the caches first and from the atom's stored properties second. The topology itself is
 * never written: results leave either as relations or as property assignments, with the retain
 * flags beside them.
 */
#include "stereo/potential_stereo/ring_stereo.hpp"

#include <algorithm>
#include <deque>
#include <limits>
#include <set>
#include <utility>

#include "model/properties/cip_stored.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_value.hpp"
#include "rings/ring_families.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::stereo::potential_stereo {

namespace {

using Candidacy = RingStereoCaches::Candidacy;

constexpr int32_t kMaxReference = std::numeric_limits<int32_t>::max();

bool in_ring_bond(const rings::RingInfo& rings, BondId bond) { return rings.num_bond_rings(bond.value) > 0; }

// Records the pair of atom and key at its first use only, with one bit per key in the atom's byte.
// The order of these first uses becomes the order of the assignments in the result.
void register_once(RingStereoCaches& caches, size_t atom, RingStereoKey key) {
  const uint8_t bit = static_cast<uint8_t>(1u << static_cast<unsigned>(key));
  if ((caches.registered_keys[atom] & bit) != 0) return;
  caches.registered_keys[atom] |= bit;
  caches.registered.emplace_back(AtomId(atom), key);
}

// Registration has to come before the assignment, because an empty cache slot is what marks the
// first store. Later calls just replace the list.
void store_list(RingStereoCaches& caches, size_t atom, std::vector<int32_t> list) {
  if (!caches.lists[atom]) register_once(caches, atom, RingStereoKey::Atoms);
  caches.lists[atom] = std::move(list);
}

// A reference names an atom b as +(b + 1) or -(b + 1).
std::expected<void, PotentialStereoError> check_references(size_t atom, std::span<const int32_t> list,
                                                           size_t atom_count) {
  for (int32_t v : list) {
    // Zero names no atom and would wrap round in referenced_atom. With 5 atoms, +5 and -5 pass
    // while +6 and -6 are refused.
    if (v == std::numeric_limits<int32_t>::min() || v == 0 ||
        static_cast<size_t>(v < 0 ? -static_cast<int64_t>(v) : v) > atom_count) {
      return std::unexpected(PotentialStereoError::InvalidRingStereoReference{AtomId(atom), v});
    }
  }
  return {};
}

// Takes the sign off and undoes the shift by one, so +4 and -4 both give atom 3. The value must
// not be 0; the widening to 64 bits keeps the negation from overflowing.
size_t referenced_atom(int32_t v) { return static_cast<size_t>(v < 0 ? -static_cast<int64_t>(v) : v) - 1; }

// Atom 3 becomes +4 for the same orientation and -4 for the opposite one; the shift by one gives
// atom 0 a sign too. The atom must lie below kMaxReference, or adding one would overflow.
int32_t reference(size_t atom, bool same) {
  const int32_t v = static_cast<int32_t>(atom) + 1;
  return same ? v : -v;
}

// A list may start from the stored lists of an earlier analysis of the same
// molecule, which already name the partners found again now: each partner
// is listed once, so no atom comes to be related to itself.
void add_reference(std::vector<int32_t>& list, int32_t v) {
  // Whole values are compared, sign included, so +4 and -4 count as two different entries.
  if (std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
}

// An atom with a stored CIP code is left out: it can neither start a walk nor become a partner in
// one.
bool is_tagged_without_label(const model::Atom& atom) {
  return atom.properties.chiral_tag != model::ChiralTag::Unspecified &&
         !atom.properties.props.contains(model::properties::kCipCodeKey);
}

// The walk over one ring system from a seed centre.
class RingSystemWalk {
 public:
  RingSystemWalk(const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
                 const rings::RingInfo& rings, std::span<const uint32_t> ranks, RingStereoCaches& caches,
                 std::vector<bool>& retain)
      : topology_(topology),
        implicit_(implicit_hydrogens),
        rings_(rings),
        ranks_(ranks),
        caches_(caches),
        retain_(retain),
        atom_visited_(topology.atom_count(), false),
        bond_visited_(topology.bond_count(), false),
        queued_(topology.atom_count(), false) {}

  std::expected<void, PotentialStereoError> run() {
    const auto& atoms = topology_.atoms();
    for (size_t a = 0; a < atoms.size(); ++a) {
      // Atoms reached by an earlier walk are skipped, because that walk has already paired them
      // with its own seed.
      if (atom_visited_[a] || !is_tagged_without_label(atoms[a]) || rings_.num_atom_rings(a) == 0) continue;
      auto candidate = is_ring_stereo_candidate(topology_, implicit_, &rings_, ranks_, a, caches_);
      if (!candidate) return std::unexpected(std::move(candidate).error());
      if (!*candidate) continue;
      if (auto ok = walk_from(a); !ok) return ok;
      atom_visited_[a] = true;
    }
    return {};
  }

 private:
  // Marks every bond of the atom as visited but crosses only ring bonds, so the walk stays within
  // one ring system. As the seed's bonds are marked first, no bond is left that could lead back
  // and queue the seed as its own partner.
  void enqueue_ring_neighbors(size_t atom, bool check_queued) {
    for (const model::AdjacencyEntry& e : topology_.adjacency().neighbors(atom)) {
      if (bond_visited_[e.bond.value]) continue;
      bond_visited_[e.bond.value] = true;
      const size_t nb = e.neighbor.value;
      if (!in_ring_bond(rings_, e.bond) || atom_visited_[nb] || (check_queued && queued_[nb])) continue;
      queued_[nb] = true;
      queue_.push_back(nb);
    }
  }

  std::expected<void, PotentialStereoError> walk_from(size_t a) {
    const auto& atoms = topology_.atoms();
    queue_.clear();
    enqueue_ring_neighbors(a, false);
    if (queue_.empty()) {
      retain_[a] = false;
      return {};
    }
    // The list starts from what the cache or the stored property already holds, and the partners
    // found below are added to it.
    auto own = ring_stereo_atoms(topology_, a, caches_);
    if (!own) return std::unexpected(std::move(own).error());
    std::vector<int32_t> list = std::move(*own);
    const model::ChiralTag tag = atoms[a].properties.chiral_tag;
    while (!queue_.empty()) {
      const size_t s = queue_.front();
      queue_.pop_front();
      atom_visited_[s] = true;
      if (is_tagged_without_label(atoms[s])) {
        auto candidate = is_ring_stereo_candidate(topology_, implicit_, &rings_, ranks_, s, caches_);
        if (!candidate) return std::unexpected(std::move(candidate).error());
        if (*candidate) {
          // Both atoms are about to be written as references, so both indices must leave room for
          // the shift by one.
          for (size_t index : {s, a}) {
            if (index >= static_cast<size_t>(kMaxReference)) {
              return std::unexpected(
                  PotentialStereoError::InvalidRingStereoReference{AtomId(index), kMaxReference});
            }
          }
          // Equal tags give a positive reference on both sides. For seed 0 and partner 3, the
          // seed's list gets +4 and atom 3's list gets +1; with different tags they get -4 and -1.
          const bool same = atoms[s].properties.chiral_tag == tag;
          add_reference(list, reference(s, same));
          auto partner = ring_stereo_atoms(topology_, s, caches_);
          if (!partner) return std::unexpected(std::move(partner).error());
          add_reference(*partner, reference(a, same));
          store_list(caches_, s, std::move(*partner));
          caches_.changed[s] = true;
          retain_[s] = true;
          retain_[a] = true;
        }
      }
      // The walk goes on through atoms that are no candidates as well, since a partner may lie
      // several ring bonds away.
      enqueue_ring_neighbors(s, true);
    }
    if (list.empty()) {
      retain_[a] = false;
      return {};
    }
    store_list(caches_, a, list);
    caches_.changed[a] = true;
    // A list taken from a stored property can hold any value, so it is checked before its entries
    // are turned into atom indices.
    if (auto ok = check_references(a, list, atoms.size()); !ok) return ok;
    // Partners of one centre are partners of each other.
    for (size_t i = 0; i < list.size(); ++i) {
      for (size_t j = i + 1; j < list.size(); ++j) {
        const size_t x = referenced_atom(list[i]);
        const size_t y = referenced_atom(list[j]);
        // One atom can appear under both signs. Pairing it with itself would add a self-reference,
        // and the second store would overwrite the first.
        if (x == y) continue;
        auto x_list = ring_stereo_atoms(topology_, x, caches_);
        if (!x_list) return std::unexpected(std::move(x_list).error());
        // A partner found by this walk already names the seed, so its list has an entry. An empty
        // one belongs to an atom that only the seed's earlier list names.
        if (x_list->empty())
          return std::unexpected(PotentialStereoError::EmptyRingStereoReferences{AtomId(x)});
        auto y_list = ring_stereo_atoms(topology_, y, caches_);
        if (!y_list) return std::unexpected(std::move(y_list).error());
        if (y_list->empty())
          return std::unexpected(PotentialStereoError::EmptyRingStereoReferences{AtomId(y)});
        // Two partners agree with each other when both agree with the seed or both differ from it.
        // From +4 and -6, atom 3 gets -6 and atom 5 gets -4; from -4 and -6 they get +6 and +4.
        const bool same = (list[i] > 0) == (list[j] > 0);
        add_reference(*x_list, reference(y, same));
        store_list(caches_, x, std::move(*x_list));
        add_reference(*y_list, reference(x, same));
        store_list(caches_, y, std::move(*y_list));
      }
    }
    return {};
  }

  const model::TopologyBlock& topology_;
  std::span<const int32_t> implicit_;
  const rings::RingInfo& rings_;
  std::span<const uint32_t> ranks_;
  RingStereoCaches& caches_;
  std::vector<bool>& retain_;
  std::vector<bool> atom_visited_;
  std::vector<bool> bond_visited_;
  std::vector<bool> queued_;
  std::deque<size_t> queue_;
};

std::expected<uint32_t, PotentialStereoError> hydrogens_of(const model::Atom& atom,
                                                           std::span<const int32_t> implicit_hydrogens) {
  uint32_t h = atom.properties.explicit_hydrogens;
  if (!atom.properties.no_implicit) {
    const size_t id = atom.id.value;
    // An atom beyond the end of the span is treated like a negative entry, and both end in the
    // error for missing valence data.
    const int32_t entry = id < implicit_hydrogens.size() ? implicit_hydrogens[id] : -1;
    if (entry < 0) {
      return std::unexpected(
          PotentialStereoError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{atom.id}});
    }
    h += static_cast<uint32_t>(entry);
  }
  return h;
}

}  // namespace

// Answers from the cache, then from the stored property, and only then by comparing neighbour
// ranks. A stored answer is returned without being cached or registered, so it produces no new
// assignment.
std::expected<bool, PotentialStereoError> is_ring_stereo_candidate(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
    const rings::RingInfo* rings, std::span<const uint32_t> ranks, size_t atom, RingStereoCaches& caches) {
  if (atom >= topology.atom_count() || atom >= caches.candidacy.size()) {
    return std::unexpected(PotentialStereoError::AtomOutOfRange{AtomId(atom), topology.atom_count()});
  }
  if (caches.candidacy[atom] != Candidacy::Undecided) return caches.candidacy[atom] == Candidacy::Yes;
  const model::Atom& a = topology.atoms()[atom];
  if (const model::properties::PropertyValue* stored = a.properties.props.get(kRingStereoCandidateKey)) {
    if (auto value = stored->as_bool()) return *value;
    return std::unexpected(PotentialStereoError::InvalidPropertyKind{
        a.id, std::string(kRingStereoCandidateKey), stored->kind()});
  }
  auto decide = [&]() -> std::expected<bool, PotentialStereoError> {
    if (rings == nullptr || rings->num_atom_rings(atom) == 0) return false;
    const auto row = topology.adjacency().neighbors(atom);
    if (a.element == 7) {
      auto h = hydrogens_of(a, implicit_hydrogens);
      if (!h) return std::unexpected(std::move(h).error());
      // A nitrogen with three neighbours, hydrogens included, goes on to the rank test only if it
      // sits in a three-membered ring or at a bridgehead.
      if (row.size() + *h == 3 && !rings->is_atom_in_ring_of_size(atom, 3) &&
          !rings::is_bridgehead_atom(topology, atom, *rings)) {
        return false;
      }
    }
    // At most six neighbours: a small fixed buffer of ranks.
    std::vector<uint32_t> ring_ranks;
    std::vector<uint32_t> other_ranks;
    for (const model::AdjacencyEntry& e : row) {
      const size_t nb = e.neighbor.value;
      if (nb >= ranks.size()) {
        return std::unexpected(PotentialStereoError::AtomOutOfRange{e.neighbor, ranks.size()});
      }
      (in_ring_bond(*rings, e.bond) ? ring_ranks : other_ranks).push_back(ranks[nb]);
    }
    const size_t t = ring_ranks.size();
    // std::unique drops only adjacent repeats, so the ranks must be sorted for u to be the number
    // of distinct ones.
    std::sort(ring_ranks.begin(), ring_ranks.end());
    const size_t u =
        static_cast<size_t>(std::unique(ring_ranks.begin(), ring_ranks.end()) - ring_ranks.begin());
    // A candidate needs a tie among its ring neighbours. Ring ranks {5, 5} with outside ranks {2,
    // 7} give t = 2 and u = 1 and pass; outside ranks {2, 2} fail. With no outside neighbour
    // exactly one pair may tie: {3, 8, 8, 9} passes with u = 3, {8, 8, 9, 9} fails with u = 2.
    switch (other_ranks.size()) {
      case 0:
        return (t == 4 && u == 3) || (t == 3 && u == 2);
      case 1:
        return u < t;
      case 2:
        return other_ranks[0] != other_ranks[1] && u != t;
      default:
        return false;
    }
  };
  auto answer = decide();
  // An error leaves the atom undecided and unregistered; a negative answer is cached and
  // registered just like a positive one.
  if (!answer) return answer;
  caches.candidacy[atom] = *answer ? Candidacy::Yes : Candidacy::No;
  register_once(caches, atom, RingStereoKey::Candidate);
  return *answer;
}

// Returns a copy, so a caller that extends the list has to put it back through store_list. An atom
// with neither a cached nor a stored list gives an empty list, not an error.
std::expected<std::vector<int32_t>, PotentialStereoError> ring_stereo_atoms(
    const model::TopologyBlock& topology, size_t atom, const RingStereoCaches& caches) {
  if (atom >= topology.atom_count() || atom >= caches.lists.size()) {
    return std::unexpected(PotentialStereoError::AtomOutOfRange{AtomId(atom), topology.atom_count()});
  }
  if (caches.lists[atom]) return *caches.lists[atom];
  const model::Atom& a = topology.atoms()[atom];
  const model::properties::PropertyValue* stored = a.properties.props.get(kRingStereoAtomsKey);
  if (stored == nullptr) return std::vector<int32_t>{};
  if (auto list = stored->as_int_vector()) return **list;
  return std::unexpected(
      PotentialStereoError::InvalidPropertyKind{a.id, std::string(kRingStereoAtomsKey), stored->kind()});
}

std::expected<RingStereoResult, PotentialStereoError> legacy_ring_stereo(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
    const rings::RingInfo& rings, std::span<const uint32_t> ranks, bool relation_mode) {
  std::optional<rings::RingInfo> own_rings;
  // Ring information of another kind is replaced by a local set, which must outlive the walk
  // because the walk keeps a reference to it.
  if (!rings.initialized || rings.find_type != rings::RingFindType::SymmetrizedSssr) {
    auto computed = rings::ring_info_with_families(topology, false);
    if (!computed) return std::unexpected(PotentialStereoError::Ring{std::move(computed).error()});
    own_rings = std::move(*computed);
  }
  const rings::RingInfo& in_use = own_rings ? *own_rings : rings;
  const size_t n = topology.atom_count();

  RingStereoCaches caches(n);
  RingStereoResult result;
  // Sized before the walk, which sets the flags by atom index.
  result.retain.assign(n, false);
  RingSystemWalk walk(topology, implicit_hydrogens, in_use, ranks, caches, result.retain);
  if (auto ok = walk.run(); !ok) return std::unexpected(std::move(ok).error());

  // The walk checks only the seeds' lists. A partner's list may also have begun from a stored
  // property, so all lists are checked before references are decoded or handed out.
  for (size_t atom = 0; atom < n; ++atom) {
    if (!caches.lists[atom]) continue;
    if (auto ok = check_references(atom, *caches.lists[atom], n); !ok)
      return std::unexpected(std::move(ok).error());
  }
  if (relation_mode) {
    // The set removes duplicates and gives the relations a sorted order. In this mode the
    // assignments stay empty; in the other mode the relations do.
    std::set<RingStereoRelation> relations;
    for (size_t atom = 0; atom < n; ++atom) {
      if (!caches.lists[atom]) continue;
      for (int32_t v : *caches.lists[atom]) {
        relations.insert(RingStereoRelation{AtomId(atom), AtomId(referenced_atom(v)), v > 0});
      }
    }
    result.relations.assign(relations.begin(), relations.end());
    return result;
  }
  for (const auto& [atom, key] : caches.registered) {
    if (key == RingStereoKey::Candidate) {
      result.assignments.push_back(
          RingStereoAssignment{atom, key, caches.candidacy[atom.value] == Candidacy::Yes, true});
    } else {
      // Only store_list registers this key, and it fills the list right afterwards, so the list is
      // present here.
      result.assignments.push_back(
          RingStereoAssignment{atom, key, *caches.lists[atom.value], caches.changed[atom.value]});
    }
  }
  return result;
}

std::expected<std::vector<RingStereoRelation>, PotentialStereoError> ring_stereo_relations(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
    const rings::RingInfo& rings, std::span<const uint32_t> ranks) {
  auto result = legacy_ring_stereo(topology, implicit_hydrogens, rings, ranks, true);
  if (!result) return std::unexpected(std::move(result).error());
  return std::move(result->relations);
}

void debug_fmt(DebugWriter& w, const RingStereoRelation& r) {
  debug_record(w, "RingStereoRelation", "atom", r.atom, "other", r.other, "same_orientation",
               r.same_orientation);
}

}  // namespace brevantis::stereo::potential_stereo
