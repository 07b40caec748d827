/*
 * Applies local rules to decide whether an atom or double bond can carry stereochemistry, and
 * turns the stereo stored on one atom or bond into a PotentialStereoInfo. The yes/no tests rest on
 * shared counts of bonds and hydrogens, while the info builders rewrite a stored tag or bond
 * stereo so that it refers to the listed controlling atoms. Nothing here changes the topology.
 * State kept between calls belongs to the caller: a flag recording that the ring tables were
 * checked, and a cache for one ring comparison. Failures such as an index out of range, an
 * unfilled valence entry or inconsistent ring tables come back as errors, not as a plain "no".
 */
#include "stereo/potential_stereo/potential_stereo_candidates.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "elements/element.hpp"
#include "rings/ring_families.hpp"
#include "stereo/stereo_order.hpp"
#include "stereo/double_stereo/double_stereo_references.hpp"
#include "stereo/double_stereo/double_stereo_rings.hpp"

namespace brevantis::stereo::potential_stereo {

using double_stereo::DoubleBondStereoError;

namespace {

using model::BondOrder;
using model::ChiralTag;

using elements::kArsenic;
using elements::kBeryllium;
using elements::kNitrogen;
using elements::kPhosphorus;
using elements::kSelenium;
using elements::kSulfur;

// Rings of up to this many atoms hold a double bond in one configuration.
constexpr size_t kLargestRingWithoutBondStereo = 7;

// `row` is the ring index for errors about one ring and 0 for errors about whole tables; `value`
// is what was found and `limit` what it was compared with. Errors with nothing to compare pass
// zeros.
PotentialStereoError ring_error(std::string reason, size_t row, uint64_t value, uint64_t limit) {
  return PotentialStereoError::InvalidRingInfo{std::move(reason), row, value, limit};
}

PotentialStereoError not_initialized() { return ring_error("ring information is not initialized", 0, 0, 0); }

bool extends_to_topology(const model::TopologyBlock& topology, const rings::RingInfo& rings) {
  return double_stereo::ring_info_extends_to_topology(topology, rings);
}

PotentialStereoError double_error(DoubleBondStereoError e) {
  return PotentialStereoError::DoubleStereo{std::move(e)};
}

// Bounds are taken from the view passed in, so with separate rows the index must fit those rows
// and not just the full topology.
std::expected<void, PotentialStereoError> check_atom(const TopologyRef& topology, size_t atom) {
  if (atom < topology.atoms.size()) return {};
  return std::unexpected(PotentialStereoError::AtomOutOfRange{AtomId(atom), topology.atoms.size()});
}

std::expected<void, PotentialStereoError> check_bond(const model::TopologyBlock& topology, size_t bond) {
  if (bond < topology.bond_count()) return {};
  return std::unexpected(
      double_error(DoubleBondStereoError::BondOutOfRange{BondId(bond), topology.bond_count()}));
}

// A dative bond counts at its end atom but not at its begin atom, because the begin atom donates
// the pair and gains no ligand position. Bonds whose order code lies outside 1 to 20 count at
// neither end.
bool is_counted(const model::Bond& bond, size_t atom) {
  const uint8_t code = model::code(bond.order);
  if (code < 1 || code > 20) return false;
  return !(bond.order == BondOrder::Dative && bond.begin.value == atom);
}

}  // namespace

// Gives the number of neighbours that matter for geometry, which can be smaller than the adjacency
// row. An atom with three single bonds and one dative bond starting at it has four entries but a
// counted degree of 3. An adjacency entry whose bond does not touch the atom is an error, since
// the dative test would be meaningless for it.
std::expected<size_t, PotentialStereoError> counted_degree(const TopologyRef& topology, size_t atom) {
  if (auto ok = check_atom(topology, atom); !ok) return std::unexpected(std::move(ok).error());
  size_t degree = 0;
  for (const model::AdjacencyEntry& e : topology.adjacency.neighbors(atom)) {
    const model::Bond& bond = topology.bonds[e.bond.value];
    if (bond.begin.value != atom && bond.end.value != atom) {
      return std::unexpected(
          PotentialStereoError::StereoOrder{stereo::StereoOrderError::BondNotIncident{bond.id, AtomId(atom)}});
    }
    if (is_counted(bond, atom)) ++degree;
  }
  return degree;
}

// Sums the hydrogens that are not atoms of the graph: the explicit count plus the cached implicit
// one, so 1 explicit and 2 implicit give 3. An atom flagged no_implicit skips the cache, which may
// then lack an entry for it.
std::expected<uint32_t, PotentialStereoError> hydrogen_count(const TopologyRef& topology,
                                                             std::span<const int32_t> implicit_hydrogens,
                                                             size_t atom) {
  if (auto ok = check_atom(topology, atom); !ok) return std::unexpected(std::move(ok).error());
  const model::Atom& a = topology.atoms[atom];
  uint32_t h = a.properties.explicit_hydrogens;
  if (!a.properties.no_implicit) {
    // The cache is indexed by the atom's id, not by its position in the rows. A missing entry is
    // folded into -1, so both a short cache and a negative entry report an uninitialised cache.
    const size_t id = a.id.value;
    const int32_t entry = id < implicit_hydrogens.size() ? implicit_hydrogens[id] : -1;
    if (entry < 0) {
      return std::unexpected(
          PotentialStereoError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{a.id}});
    }
    h += static_cast<uint32_t>(entry);
  }
  return h;
}

// Adds hydrogen neighbours in the graph, isotopes included, to the count from hydrogen_count. The
// bound is tested here first so that a bad index surfaces as a valence error; hydrogen_count would
// report it as a different kind.
std::expected<uint32_t, PotentialStereoError> total_hydrogen_count(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens, size_t atom) {
  if (atom >= topology.atom_count()) {
    return std::unexpected(PotentialStereoError::Valence{
        valence::ValenceError::AtomOutOfRange{AtomId(atom), topology.atom_count()}});
  }
  auto h = hydrogen_count(topology, implicit_hydrogens, atom);
  if (!h) return h;
  for (const model::AdjacencyEntry& e : topology.adjacency().neighbors(atom)) {
    if (topology.atoms()[e.neighbor.value].element == 1) ++*h;
  }
  return h;
}

// A hydrogen with an isotope set does not count, because it can be told apart from an ordinary
// hydrogen on the same atom.
bool has_plain_hydrogen_neighbor(const TopologyRef& topology, size_t atom) {
  return std::ranges::any_of(topology.adjacency.neighbors(atom), [&](const model::AdjacencyEntry& e) {
    const model::Atom& nb = topology.atoms[e.neighbor.value];
    return nb.element == 1 && !nb.properties.rare().isotope;
  });
}

bool has_conjugated_bond(const TopologyRef& topology, size_t atom) {
  return std::ranges::any_of(topology.adjacency.neighbors(atom), [&](const model::AdjacencyEntry& e) {
    return topology.bonds[e.bond.value].is_conjugated;
  });
}

// Checks the ring tables from the outside in: initialised, membership rows, equal table lengths,
// then each ring. Once it succeeds, every atom and bond index in the ring tables is within the
// topology, and each ring has as many bonds as atoms.
std::expected<void, PotentialStereoError> validate_ring_info(const model::TopologyBlock& topology,
                                                             const rings::RingInfo& rings) {
  if (!rings.initialized) return std::unexpected(not_initialized());
  const size_t atoms = topology.atom_count();
  const size_t bonds = topology.bond_count();
  // Membership rows of a different length are accepted if the ring information extends to this
  // topology. That test runs only on a mismatch, and the atom count is reported ahead of the bond
  // count when both differ.
  if ((rings.atom_members.size() != atoms || rings.bond_members.size() != bonds) &&
      !extends_to_topology(topology, rings)) {
    if (rings.atom_members.size() != atoms) {
      return std::unexpected(
          ring_error("atom membership row count mismatch", 0, rings.atom_members.size(), atoms));
    }
    return std::unexpected(
        ring_error("bond membership row count mismatch", 0, rings.bond_members.size(), bonds));
  }
  if (rings.atom_rings.size() != rings.bond_rings.size()) {
    return std::unexpected(ring_error("atom/bond ring table length mismatch", 0, rings.atom_rings.size(),
                                      rings.bond_rings.size()));
  }
  for (size_t i = 0; i < rings.atom_rings.size(); ++i) {
    const rings::RingRow ring_atoms = rings.atom_rings[i];
    const rings::RingRow ring_bonds = rings.bond_rings[i];
    if (ring_atoms.size() != ring_bonds.size()) {
      return std::unexpected(
          ring_error("ring atom/bond size mismatch", i, ring_atoms.size(), ring_bonds.size()));
    }
    for (size_t a : ring_atoms) {
      if (a >= atoms) return std::unexpected(ring_error("ring atom out of range", i, a, atoms));
    }
    for (size_t b : ring_bonds) {
      if (b >= bonds) return std::unexpected(ring_error("ring bond out of range", i, b, bonds));
    }
  }
  return {};
}

// Uses the same topology both for the ring questions and for the atom and bond rows.
std::expected<bool, PotentialStereoError> is_potential_tetrahedral_center(
    const model::TopologyBlock& topology, const valence::ValenceCache& valences, const rings::RingInfo* rings,
    bool& validated, size_t atom) {
  return is_potential_tetrahedral_center(topology, topology, valences, rings, validated, atom);
}

// Degree, hydrogens and atom properties come from `rows`, whereas ring checks use `topology`; the
// two must therefore number atoms alike. `validated` is read and written: a caller that keeps it
// between calls has the ring tables checked once for the same rings and topology.
std::expected<bool, PotentialStereoError> is_potential_tetrahedral_center(
    const model::TopologyBlock& topology, const TopologyRef& rows, const valence::ValenceCache& valences,
    const rings::RingInfo* rings, bool& validated, size_t atom) {
  if (auto ok = check_atom(rows, atom); !ok) return std::unexpected(std::move(ok).error());
  const model::Atom& a = rows.atoms[atom];
  auto degree = counted_degree(rows, atom);
  if (!degree) return std::unexpected(std::move(degree).error());
  auto hydrogens = hydrogen_count(rows, valences.implicit_hydrogens, atom);
  if (!hydrogens) return std::unexpected(std::move(hydrogens).error());
  const size_t d = *degree;
  const uint32_t h = *hydrogens;
  // A phosphorus or arsenic centre holds its configuration only while it is
  // pyramidal; one perceived as planar (a three-coordinate [P+]=N) loses any
  // tag when it is read, so varying it would write marks that mean nothing.
  const model::Hybridization hybridization = a.properties.hybridization;
  // Unspecified hybridization counts as pyramidal, so atoms whose hybridization has not been
  // perceived remain candidates.
  const bool pyramidal_p_or_as =
      (a.element == kPhosphorus || a.element == kArsenic) &&
      (hybridization == model::Hybridization::Unspecified || hybridization == model::Hybridization::Sp3);
  // This limit comes first, so four counted neighbours in the next test imply no further
  // hydrogens. Whether those neighbours differ from one another is not examined here.
  if (d + h > 4) return false;
  if (d == 4) return true;
  if (d < 2) return false;
  // Phosphorus and arsenic can hold a configuration with a lone pair in one position, for example
  // two carbons and one hydrogen (d = 2, h = 1). For other elements two neighbours are too few.
  if (d == 2) return pyramidal_p_or_as;
  // Three counted neighbours from here on.
  if (pyramidal_p_or_as) return true;
  // Three neighbours and one counted hydrogen fill four positions. If one of the neighbours is
  // itself a plain hydrogen atom, two positions are identical and no centre exists; a deuterium
  // neighbour keeps the candidate. Past this line h is 0, because d + h is at most 4.
  if (h == 1) return !has_plain_hydrogen_neighbor(rows, atom);
  switch (a.element) {
    // Three-coordinate nitrogen normally inverts too fast to hold a configuration. It qualifies
    // when it is sp3, has no conjugated bond, and is held in place by a three-membered ring or a
    // bridgehead position.
    case kNitrogen: {
      if (a.properties.hybridization != model::Hybridization::Sp3 || has_conjugated_bond(rows, atom)) {
        return false;
      }
      // Rings are needed in this branch alone, so a null pointer is an error here and goes
      // unnoticed for atoms decided earlier or for other elements.
      if (rings == nullptr) {
        return std::unexpected(
            ring_error("ring information is unavailable for nitrogen potential-stereo branch", 0, 0, 0));
      }
      if (!rings->initialized) return std::unexpected(not_initialized());
      if (!validated) {
        if (auto ok = validate_ring_info(topology, *rings); !ok)
          return std::unexpected(std::move(ok).error());
        // Set only after a successful check, so a failed one is repeated on the next call instead
        // of being taken as passed.
        validated = true;
      }
      return rings->is_atom_in_ring_of_size(atom, 3) ||
             rings::is_bridgehead_atom(topology, atom, *rings);
    }
    case kSulfur:
    case kSelenium: {
      // The lone pair acts as the fourth position. A sulfoxide passes with two single bonds and
      // one double bond (1 + 1 + 2 = 4), and a sulfonium passes with valence 3 and charge +1. A
      // missing or negative cache entry is an error, because treating it as a low valence would
      // silently drop the centre.
      const size_t id = a.id.value;
      const int32_t valence = id < valences.explicit_valence.size() ? valences.explicit_valence[id] : -1;
      if (valence < 0) {
        return std::unexpected(
            PotentialStereoError::Valence{valence::ValenceError::ExplicitValenceCacheNotInitialized{a.id}});
      }
      if (valence == 4) return true;
      return valence == 3 && a.properties.formal_charge == 1;
    }
    // Three neighbours with no hydrogen leave other elements, such as an sp2 carbon, without a
    // fourth position.
    default:
      return false;
  }
}

// Counted neighbours plus hydrogens must total 2 to 6, and elements below atomic number 12 are
// excluded apart from beryllium. An atom already tagged non-tetrahedral needs only that range,
// while an untagged one needs a total of at least 4. Any other tag, including a tetrahedral one,
// gives false.
std::expected<bool, PotentialStereoError> is_potential_nontetrahedral_center(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens, size_t atom) {
  if (auto ok = check_atom(topology, atom); !ok) return std::unexpected(std::move(ok).error());
  auto degree = counted_degree(topology, atom);
  if (!degree) return std::unexpected(std::move(degree).error());
  auto hydrogens = hydrogen_count(topology, implicit_hydrogens, atom);
  if (!hydrogens) return std::unexpected(std::move(hydrogens).error());
  const size_t total = *degree + *hydrogens;
  const model::Atom& a = topology.atoms()[atom];
  if (total < 2 || total > 6) return false;
  if (a.element < 12 && a.element != kBeryllium) return false;
  const ChiralTag tag = a.properties.chiral_tag;
  return model::is_non_tetrahedral(tag) || (tag == ChiralTag::Unspecified && total >= 4);
}

// Lists the neighbours in ascending index order and expresses the stored tag relative to that
// order. It does not test whether the atom is a potential tetrahedral centre; callers must decide
// that separately.
std::expected<PotentialStereoInfo, PotentialStereoError> atom_stereo_info(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens, size_t atom,
    bool allow_nontetrahedral) {
  if (auto ok = check_atom(topology, atom); !ok) return std::unexpected(std::move(ok).error());
  const model::Atom& a = topology.atoms()[atom];
  const auto row = topology.adjacency().neighbors(atom);
  PotentialStereoInfo info;
  info.centered_on = PotentialStereoCenter{PotentialStereoCenterKind::atom, atom};
  std::vector<size_t> in_row;
  in_row.reserve(row.size());
  for (const model::AdjacencyEntry& e : row) in_row.push_back(e.neighbor.value);
  std::vector<size_t> sorted = in_row;
  std::ranges::sort(sorted);
  for (size_t nb : sorted) info.controlling_atoms.emplace_back(AtomId(nb));

  // Unknown stereo, marked on the atom or on any of its bonds, outranks a stored tag. The result
  // then keeps its controlling atoms but gets no descriptor from the tag.
  const bool unknown =
      a.properties.unknown_stereo || std::ranges::any_of(row, [&](const model::AdjacencyEntry& e) {
        const model::Bond& bond = topology.bonds()[e.bond.value];
        return bond.direction == model::BondDirection::Unknown || bond.unknown_stereo;
      });
  if (unknown) {
    info.specified = PotentialStereoSpecified::unknown;
    return info;
  }
  const ChiralTag tag = a.properties.chiral_tag;
  if (model::is_tetrahedral(tag)) {
    // The tag refers to the adjacency row order, so an odd number of swaps to reach sorted order
    // flips it. With row 5, 2, 7 and sorted order 2, 5, 7 there is one swap, and a clockwise tag
    // becomes counterclockwise.
    auto swaps = stereo_order::permutation_swap_count(sorted, in_row);
    if (!swaps) return std::unexpected(PotentialStereoError::StereoOrder{std::move(swaps).error()});
    const bool even = *swaps % 2 == 0;
    const bool clockwise = (tag == ChiralTag::TetrahedralCw) == even;
    info.descriptor = clockwise ? PotentialStereoDescriptor::tetrahedral_clockwise
                                : PotentialStereoDescriptor::tetrahedral_counterclockwise;
    info.specified = PotentialStereoSpecified::specified;
    return info;
  }
  // Reached when the atom has no tetrahedral tag. If non-tetrahedral stereo is disallowed or the
  // atom does not qualify, the info goes back with just its centre and controlling atoms filled
  // in.
  if (allow_nontetrahedral) {
    auto possible = is_potential_nontetrahedral_center(topology, implicit_hydrogens, atom);
    if (!possible) return std::unexpected(std::move(possible).error());
    if (*possible) {
      auto hydrogens = hydrogen_count(topology, implicit_hydrogens, atom);
      if (!hydrogens) return std::unexpected(std::move(hydrogens).error());
      // Uses the whole adjacency row, unlike the counted degree in the test above, so a dative
      // bond starting at this atom adds a ligand here.
      const size_t ligands = row.size() + *hydrogens;
      switch (tag) {
        case ChiralTag::SquarePlanar:
          info.stereo_type = PotentialStereoType::atom_squareplanar;
          break;
        case ChiralTag::TrigonalBipyramidal:
          info.stereo_type = PotentialStereoType::atom_trigonalbipyramidal;
          break;
        case ChiralTag::Octahedral:
          info.stereo_type = PotentialStereoType::atom_octahedral;
          break;
        case ChiralTag::Unspecified:
          // Without a tag the shape is inferred from the ligand count: 5 gives trigonal
          // bipyramidal, 6 octahedral, and anything else, such as 4, stays tetrahedral.
          info.stereo_type = ligands == 5   ? PotentialStereoType::atom_trigonalbipyramidal
                             : ligands == 6 ? PotentialStereoType::atom_octahedral
                                            : PotentialStereoType::atom_tetrahedral;
          break;
        default:
          break;
      }
      // A stored permutation of 0 means the arrangement is explicitly unknown, whereas an absent
      // one leaves `specified` at its default.
      if (const auto& p = a.properties.rare().chiral_permutation) {
        info.permutation = *p;
        info.specified = *p != 0 ? PotentialStereoSpecified::specified : PotentialStereoSpecified::unknown;
      }
    }
  }
  return info;
}

// Requires a double bond, two or three positions at each end besides hydrogens no more than one
// per end, and no small ring around the bond. Passing a null `cache` skips the checks on the ring
// information, leaving them to the caller.
std::expected<bool, PotentialStereoError> is_potential_stereo_bond(
    const model::TopologyBlock& topology, std::span<const int32_t> implicit_hydrogens,
    const rings::RingInfo& rings, size_t bond_index, RingExtensionCache* cache) {
  if (auto ok = check_bond(topology, bond_index); !ok) return std::unexpected(std::move(ok).error());
  const model::Bond& bond = topology.bonds()[bond_index];
  if (bond.order != BondOrder::Double) return false;
  const size_t ends[] = {bond.begin.value, bond.end.value};
  uint32_t hydrogens[2];
  // Both ends are read before either is judged, so an unfilled valence entry at one end is
  // reported even if the other end would rule the bond out.
  for (size_t i = 0; i < 2; ++i) {
    auto h = hydrogen_count(topology, implicit_hydrogens, ends[i]);
    if (!h) return std::unexpected(std::move(h).error());
    hydrogens[i] = *h;
  }
  for (size_t i = 0; i < 2; ++i) {
    // The double bond itself fills one position. A carbonyl oxygen has 1 and is rejected, an imine
    // nitrogen with one substituent has 2, and a CH2 end has 1 + 2 = 3 and goes on to the next
    // test.
    const size_t positions = topology.adjacency().neighbors(ends[i]).size() + hydrogens[i];
    if (positions != 2 && positions != 3) return false;
  }
  // Two hydrogens on one end are identical substituents, so swapping them changes nothing.
  // Hydrogen atoms in the graph must be included here, which is why the total count is used.
  for (size_t end : ends) {
    auto total = total_hydrogen_count(topology, implicit_hydrogens, end);
    if (!total) return std::unexpected(std::move(total).error());
    if (*total > 1) return false;
  }
  if (cache != nullptr) {
    if (!rings.initialized) return std::unexpected(not_initialized());
    if (rings.bond_members.size() != topology.bond_count()) {
      // The comparison is made at most once per cache; later bonds reuse the stored answer, so a
      // cache must not be carried over to another topology or ring set.
      if (!cache->has_value()) *cache = extends_to_topology(topology, rings);
      if (!**cache) {
        return std::unexpected(ring_error("bond membership row count mismatch", 0, rings.bond_members.size(),
                                          topology.bond_count()));
      }
    }
  }
  // One small ring is enough to reject: a bond in rings of 6 and 9 atoms fails, one in a ring of 8
  // alone passes, and a bond in no ring passes because the list is empty.
  const std::vector<size_t> sizes = rings.bond_ring_sizes(bond_index);
  return std::ranges::none_of(sizes, [](size_t s) { return s <= kLargestRingWithoutBondStereo; });
}

// The controlling atoms hold two slots for the begin atom followed by two for the end atom, with
// an empty slot where a substituent is absent. Handles single bonds with atropisomer stereo and
// double bonds; other bonds are an error.
std::expected<PotentialStereoInfo, PotentialStereoError> bond_stereo_info(
    const model::TopologyBlock& topology, size_t bond_index) {
  if (auto ok = check_bond(topology, bond_index); !ok) return std::unexpected(std::move(ok).error());
  const model::Bond& bond = topology.bonds()[bond_index];
  PotentialStereoInfo info;
  info.centered_on = PotentialStereoCenter{PotentialStereoCenterKind::bond, bond_index};
  const bool atropisomer =
      bond.stereo == model::BondStereo::AtropCw || bond.stereo == model::BondStereo::AtropCcw;
  if (bond.order == BondOrder::Single && atropisomer) {
    const std::pair<AtomId, const char*> ends[] = {{bond.begin, "begin"}, {bond.end, "end"}};
    // The degree includes the bond itself, so 2 or 3 means one or two substituents, which is what
    // the two slots per end can hold. Both ends are checked before any slot is filled.
    for (const auto& [end, label] : ends) {
      const size_t degree = topology.adjacency().neighbors(end).size();
      if (degree != 2 && degree != 3) {
        return std::unexpected(PotentialStereoError::InvalidBondDegree{bond.id, label, degree});
      }
    }
    for (const auto& [end, label] : ends) {
      const auto row = topology.adjacency().neighbors(end);
      for (const model::AdjacencyEntry& e : row) {
        if (e.bond != bond.id) info.controlling_atoms.emplace_back(e.neighbor);
      }
      // The empty slot keeps the end atom's substituents at positions 2 and 3. A begin atom with
      // one substituent 4 and an end atom with 7 and 9 give 4, empty, 7, 9.
      if (row.size() == 2) info.controlling_atoms.emplace_back(std::nullopt);
    }
    info.stereo_type = PotentialStereoType::bond_atropisomer;
    info.specified = PotentialStereoSpecified::specified;
    info.descriptor = bond.stereo == model::BondStereo::AtropCw ? PotentialStereoDescriptor::bond_atrop_cw
                                                                : PotentialStereoDescriptor::bond_atrop_ccw;
    return info;
  }
  if (bond.order != BondOrder::Double) {
    return std::unexpected(double_error(DoubleBondStereoError::NotDoubleBond{bond.id, bond.order}));
  }
  auto begin_slots = double_stereo::endpoint_controlling_slots(topology, bond.id, bond.begin, "begin");
  if (!begin_slots) return std::unexpected(double_error(std::move(begin_slots).error()));
  auto end_slots = double_stereo::endpoint_controlling_slots(topology, bond.id, bond.end, "end");
  if (!end_slots) return std::unexpected(double_error(std::move(end_slots).error()));
  info.stereo_type = PotentialStereoType::bond_double;
  for (const double_stereo::ControllingSlots* slots : {&*begin_slots, &*end_slots}) {
    info.controlling_atoms.push_back(slots->first.atom);
    info.controlling_atoms.push_back(slots->second.atom);
  }

  // Looks at the neighbouring bonds and skips the centre bond, whose own direction is tested
  // separately below.
  auto unknown_direction_at = [&](AtomId end) {
    return std::ranges::any_of(topology.adjacency().neighbors(end), [&](const model::AdjacencyEntry& e) {
      return e.bond != bond.id && topology.bonds()[e.bond.value].direction == model::BondDirection::Unknown;
    });
  };
  bool unknown = unknown_direction_at(bond.begin) || unknown_direction_at(bond.end);
  for (AtomId end : {bond.begin, bond.end}) {
    // Stops as soon as unknown stereo is established, so the atom lookup and its possible error
    // are skipped.
    if (unknown) break;
    auto marked = double_stereo::atom_has_unknown_stereo(topology.atoms(), end.value);
    if (!marked) return std::unexpected(double_error(std::move(marked).error()));
    unknown = *marked;
  }
  unknown = unknown || bond.stereo == model::BondStereo::Any ||
            bond.direction == model::BondDirection::EitherDouble;
  if (unknown) {
    info.specified = PotentialStereoSpecified::unknown;
    return info;
  }
  // Comes before the reference checks, so a bond without stereo needs no stereo atoms; its
  // controlling slots are already filled.
  if (bond.stereo == model::BondStereo::None) return info;

  bool cis_like = false;
  switch (bond.stereo) {
    case model::BondStereo::Z:
    case model::BondStereo::Cis:
      cis_like = true;
      break;
    case model::BondStereo::E:
    case model::BondStereo::Trans:
      break;
    // Reached, for instance, by a double bond carrying atropisomer stereo, which has no cis or
    // trans reading.
    default:
      return std::unexpected(double_error(DoubleBondStereoError::UnsupportedStereo{bond.id, bond.stereo}));
  }
  // Even Z and E need two stored reference atoms here, since the relation is converted by finding
  // the slots they occupy.
  if (bond.stereo_atoms.size() != 2) {
    return std::unexpected(
        double_error(DoubleBondStereoError::StereoReferenceRequired{bond.id, bond.stereo}));
  }
  const AtomId s1 = bond.stereo_atoms[0];
  const AtomId s2 = bond.stereo_atoms[1];
  if (auto ok = double_stereo::validate_stereo_atoms(topology, bond.id, s1, s2); !ok) {
    return std::unexpected(double_error(std::move(ok).error()));
  }
  // The first reference must be among the begin atom's slots and the second among the end atom's,
  // so their stored order matters.
  auto first = double_stereo::controlling_slot_index(*begin_slots, s1, bond.id, "begin");
  if (!first) return std::unexpected(double_error(std::move(first).error()));
  auto second = double_stereo::controlling_slot_index(*end_slots, s2, bond.id, "end");
  if (!second) return std::unexpected(double_error(std::move(second).error()));
  // References in the same slot position read as the stored relation; in
  // different positions each swaps it.
  const bool cis = (*first == *second) == cis_like;
  // The descriptor relates the first slot of each end. For a stored cis bond with references in
  // the first begin slot and the second end slot, the slots differ and the result is trans; if
  // both were in second slots, it would stay cis.
  info.descriptor = cis ? PotentialStereoDescriptor::bond_cis : PotentialStereoDescriptor::bond_trans;
  info.specified = PotentialStereoSpecified::specified;
  return info;
}

}  // namespace brevantis::stereo::potential_stereo
