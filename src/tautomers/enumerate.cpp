/*
 * Finds the tautomers of a molecule by applying hydrogen-shift transforms to it and to their
 * products until nothing new appears, a limit is met or the callback cancels. `Engine::run` stores
 * the source under its SMILES key and then alternates two steps: `pass` expands entries through
 * matching, editing and sanitizing, and `settle` renews the stereo of entries made before the
 * modified atom and bond sets grew. Both work on one `TautomerEnumerationState`, which the
 * callback reads through `TautomerProgressView`. An entry's key must follow its stereo, so a
 * stereo change moves the entry within the map.
 */
#include "tautomers/enumerate.hpp"

#include <algorithm>
#include <utility>

#include "canon/canon.hpp"
#include "diagnostics/try.hpp"
#include "kekulize/kekulize.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology_field_rows.hpp"
#include "rings/ring_families.hpp"
#include "sanitize/sanitize.hpp"
#include "search/matcher.hpp"
#include "search/target.hpp"
#include "smiles/write/writer.hpp"
#include "tautomers/transform_matches.hpp"
#include "valence/valence_errors.hpp"

namespace brevantis::tautomers {

std::string_view enum_name(TautomerEnumerationStatus s) {
  // Indexed by the enumerator's value without a range check, so a new status needs its name at the
  // matching position.
  constexpr std::string_view names[] = {"Completed", "MaxTautomersReached", "MaxTransformsReached",
                                        "Canceled"};
  return names[static_cast<uint8_t>(s)];
}

// The string serves as identity: two molecules that are written alike are treated as one tautomer
// by the engine.
std::expected<std::string, TautomerRunError> tautomer_key(
    const model::TopologyBlock& topology, const model::properties::MoleculeProperties& properties) {
  auto key = smiles::writer::write_detached_smiles_tautomer(topology, properties);
  if (!key) return std::unexpected(TautomerRunError::Smiles{std::move(key).error()});
  return std::move(*key);
}

// Facts the view lacks are computed into local optionals, which must live until matching is done
// because the prepared target is built from pointers to them. The view is not updated, so a caller
// that matches repeatedly does better to supply both.
std::expected<std::vector<std::vector<int64_t>>, TautomerRunError> match_transform(
    const TautomerMoleculeView& view, const search::CompiledQuery& query,
    const search::SubstructMatchParams& params) {
  const model::TopologyBlock& topology = *view.topology;
  std::optional<valence::ValenceCache> computed_valences;
  const valence::ValenceCache* valences = view.valences;
  if (valences == nullptr) {
    auto v = valence::update_property_cache(topology, false);
    if (!v) return std::unexpected(TautomerRunError::Valence{std::move(v).error()});
    computed_valences = std::move(*v);
    valences = &*computed_valences;
  }
  std::optional<rings::RingInfo> computed_rings;
  const rings::RingInfo* ring_info = view.ring_info;
  // Ring information that exists but was not initialized is treated like none at all.
  if (ring_info == nullptr || !ring_info->initialized) {
    auto r = rings::ring_info_with_families(topology, false);
    if (!r) return std::unexpected(TautomerRunError::Rings{std::move(r).error()});
    computed_rings = std::move(*r);
    ring_info = &*computed_rings;
  }
  search::PreparedTarget facts;
  if (auto r = search::target::prepare_target(search::MatchTarget::of(topology, ring_info, valences),
                                              *ring_info, valences, facts);
      !r) {
    return std::unexpected(TautomerRunError::MatchContext{std::move(r).error()});
  }
  auto maps = search::matcher::substruct_atom_maps_compiled(facts, query, params);
  if (!maps) return std::unexpected(TautomerRunError::Match{std::move(maps).error()});
  return std::move(*maps);
}

// The returned view points into the stored candidate, so it holds only while that entry keeps its
// tautomer. An unknown key gives nothing.
std::optional<TautomerMoleculeView> TautomerProgressView::entry_view(std::string_view key) const {
  const auto it = state_.tautomers.find(key);
  if (it == state_.tautomers.end() || !it->second.tautomer) return std::nullopt;
  return TautomerMoleculeView::of(*it->second.tautomer, source_coordinates_);
}

TautomerProgress TautomerProgressView::to_owned() const {
  TautomerProgress out;
  for (const auto& [key, entry] : state_.tautomers) {
    // A clone is handed out, not the shared pointer, so the receiver can keep or change it without
    // touching the engine's entry or raising its use count.
    auto copy = std::make_shared<TautomerCandidate>(entry.tautomer->clone());
    if (!copy->coordinates)
      copy->coordinates = source_coordinates_ ? *source_coordinates_ : model::CoordinateBlock{};
    out.entries.emplace_back(key, std::move(copy));
  }
  out.modified_atoms = state_.modified_atoms;
  out.modified_bonds = state_.modified_bonds;
  out.num_transforms = state_.num_transforms;
  out.status = state_.status;
  return out;
}

namespace {

// Positions follow the query and values are indices in the target: `atoms[i]` is the atom matched
// by query atom i, and `bonds[q]` the bond matched by query bond q.
struct TautomerMatch {
  std::vector<size_t> atoms;
  std::vector<size_t> bonds;
};

// The modified sets as one attempted product would leave them. They start as a copy of the
// engine's sets and replace those through `adopt`.
struct WorkingSets {
  std::set<uint64_t> atoms;
  std::set<uint64_t> bonds;
};

// A product, or nothing when sanitization could not give it a Kekulé form.
using Product = std::optional<TautomerCandidate>;

constexpr std::string_view kComputedProps = "__computedProps";

bool is_protected(const std::vector<uint64_t>& bits, size_t atom) {
  // One bit per atom, 64 to a word: atom 70 is bit 6 of word 1. The caller must keep `atom` within
  // the molecule the bits were sized for.
  return (bits[atom / 64] >> (atom % 64)) & 1u;
}

// The unprotected matches, each with the target bond of every query bond.
std::expected<std::vector<TautomerMatch>, TautomerRunError> unprotected_matches(
    const std::vector<std::vector<int64_t>>& maps, const std::vector<uint64_t>& protected_bits,
    const TautomerTransform& transform, const TautomerCandidate& kekulized) {
  std::vector<TautomerMatch> out;
  const auto& adjacency = kekulized.topology.adjacency();
  const size_t n = kekulized.topology.atom_count();
  for (const auto& map : maps) {
    bool skip = false;
    for (const int64_t a : map) {
      // One protected atom anywhere in the match is enough to drop the whole match, not just its
      // ends.
      if (a >= 0 && static_cast<size_t>(a) < n && is_protected(protected_bits, static_cast<size_t>(a)))
        skip = true;
    }
    if (skip) continue;
    TautomerMatch match;
    for (const int64_t a : map) match.atoms.push_back(static_cast<size_t>(a));
    const auto& qbonds = transform.query.query.bonds;
    for (size_t q = 0; q < qbonds.size(); ++q) {
      const size_t q1 = qbonds[q].bond.begin.value;
      const size_t q2 = qbonds[q].bond.end.value;
      std::optional<size_t> found;
      // A negative map entry turns into a huge `size_t` and fails the range test, so it ends in
      // the missing-bond error below and is not used as an index.
      if (q1 < map.size() && q2 < map.size() && static_cast<size_t>(map[q1]) < n) {
        for (const auto& entry : adjacency.neighbors(static_cast<size_t>(map[q1]))) {
          if (static_cast<int64_t>(entry.neighbor.value) == map[q2]) {
            found = entry.bond.value;
            break;
          }
        }
      }
      if (!found) return std::unexpected(TautomerRunError::MissingMappedBond{q});
      match.bonds.push_back(*found);
    }
    out.push_back(std::move(match));
  }
  return out;
}

// The edit steps index atoms, bonds, charges and orders without checks of their own, so this must
// succeed first. Edit lists may be longer than needed but not shorter: a match with three bonds is
// refused when the transform has two bond codes, while an empty list is accepted.
std::expected<void, TautomerRunError> check_match_fits(const TautomerTransform& t, const TautomerMatch& m,
                                                       size_t atom_total, size_t bond_total) {
  const size_t n = m.atoms.size();
  const size_t bond_count = m.bonds.size();
  if (n != t.query.query.atoms.size()) {
    return std::unexpected(TautomerRunError::AtomMappingCount{t.query.query.atoms.size(), n});
  }
  if (bond_count != t.query.query.bonds.size()) {
    return std::unexpected(TautomerRunError::BondMappingCount{t.query.query.bonds.size(), bond_count});
  }
  for (const size_t a : m.atoms) {
    if (a >= atom_total) return std::unexpected(TautomerRunError::AtomOutOfRange{a, atom_total});
  }
  for (const size_t b : m.bonds) {
    if (b >= bond_total) return std::unexpected(TautomerRunError::BondOutOfRange{b, bond_total});
  }
  // The donor and acceptor are read with `front` and `back`, which need at least one atom.
  if (n == 0) return std::unexpected(TautomerRunError::EmptyTransformMatch{});
  if (!t.bond_orders.empty() && t.bond_orders.size() < bond_count) {
    return std::unexpected(TautomerRunError::EditCount{"bond", t.bond_orders.size(), bond_count});
  }
  if (!t.charges.empty() && t.charges.size() < n) {
    return std::unexpected(TautomerRunError::EditCount{"charge", t.charges.size(), n});
  }
  return {};
}

// Explicit hydrogens plus, unless the atom takes none, the cached implicit
// ones of the source atom.
std::expected<int64_t, TautomerRunError> hydrogen_total(const TautomerCandidate& k, const model::Atom& edited,
                                                        size_t index) {
  // Two states are mixed on purpose: the explicit count and the flag come from the edited atom,
  // the implicit count from the cache of the unedited molecule.
  int64_t total = edited.properties.explicit_hydrogens;
  if (edited.properties.no_implicit) return total;
  const model::Atom& atom = k.topology.atoms()[index];
  const size_t id = atom.id.value;
  const size_t atom_total = k.topology.atom_count();
  if (id >= atom_total) {
    return std::unexpected(
        TautomerRunError::Valence{valence::ValenceError::AtomOutOfRange{atom.id, atom_total}});
  }
  // A missing or negative cache value is an error and is not read as zero, which would lose
  // hydrogens without notice.
  if (id >= k.valences.implicit_hydrogens.size() || k.valences.implicit_hydrogens[id] < 0) {
    return std::unexpected(
        TautomerRunError::Valence{valence::ValenceError::ImplicitValenceCacheNotInitialized{atom.id}});
  }
  return total + k.valences.implicit_hydrogens[id];
}

// The bond of a hydrogen atom that hangs on the donor alone and is not
// matched itself; none when the donor has no such atom.
std::optional<size_t> hydrogen_atom_bond(const model::TopologyBlock& topology, size_t donor,
                                         const TautomerMatch& m) {
  const auto& adjacency = topology.adjacency();
  for (const auto& entry : adjacency.neighbors(donor)) {
    const size_t h = entry.neighbor.value;
    // Only a hydrogen with a single neighbour qualifies; one that bridges two atoms cannot be
    // handed over by moving one bond.
    if (topology.atoms()[h].element != 1 || adjacency.neighbors(h).size() != 1) continue;
    if (std::find(m.atoms.begin(), m.atoms.end(), h) != m.atoms.end()) continue;
    return entry.bond.value;
  }
  return std::nullopt;
}

// One hydrogen moves from the donor to the acceptor; both then hold their
// hydrogens explicitly. A donor whose hydrogens are atoms of their own hands
// one of them over by moving its bond to the acceptor, so that atom and bond
// positions stay those of the source and no atom exceeds its valence.
std::expected<void, TautomerRunError> move_hydrogen(const TautomerCandidate& k,
                                                    model::TopologyBlock::Parts& parts,
                                                    const TautomerMatch& m, WorkingSets& sets) {
  const size_t donor = m.atoms.front();
  const size_t acceptor = m.atoms.back();
  model::Atom& d = parts.atoms[donor];
  const int64_t donor_total = BV_TRY(hydrogen_total(k, d, donor));
  // Hydrogen counts have priority: a hydrogen atom is looked for only when the donor's count is
  // zero. An OH oxygen with one implicit hydrogen has a total of 1, so its count drops to 0 and no
  // bond moves.
  const std::optional<size_t> carried =
      donor_total == 0 && donor != acceptor ? hydrogen_atom_bond(k.topology, donor, m) : std::nullopt;
  // A total is at most 255 explicit hydrogens and a 32-bit implicit count,
  // so a count past the stored byte still fits the error's 32 bits.
  const int64_t donor_next = std::max<int64_t>(donor_total - 1, 0);
  if (donor_next > 255) {
    return std::unexpected(
        TautomerRunError::HydrogenCountOutOfRange{AtomId(donor), static_cast<uint32_t>(donor_next)});
  }
  d.properties.explicit_hydrogens = static_cast<uint8_t>(donor_next);
  model::Atom& a = parts.atoms[acceptor];
  // With a carried atom the acceptor's count stays as it is, since the hydrogen arrives as a
  // neighbour; raising the count too would give the acceptor two.
  const int64_t acceptor_next = BV_TRY(hydrogen_total(k, a, acceptor)) + (carried ? 0 : 1);
  if (acceptor_next > 255) {
    return std::unexpected(
        TautomerRunError::HydrogenCountOutOfRange{AtomId(acceptor), static_cast<uint32_t>(acceptor_next)});
  }
  a.properties.explicit_hydrogens = static_cast<uint8_t>(acceptor_next);
  // The explicit counts just stored are now full totals. Without the flag, implicit hydrogens
  // could be added on top of them.
  parts.atoms[donor].properties.no_implicit = true;
  parts.atoms[acceptor].properties.no_implicit = true;
  if (carried) {
    model::Bond& bond = parts.bonds[*carried];
    (bond.begin.value == donor ? bond.begin : bond.end) = AtomId(static_cast<uint32_t>(acceptor));
    // The direction mark described the bond's position at the donor and says nothing about its new
    // place at the acceptor.
    bond.direction = model::BondDirection::None;
    sets.bonds.insert(*carried);
  }
  return {};
}

void edit_bond_orders(model::TopologyBlock::Parts& parts, const TautomerTransform& t, const TautomerMatch& m,
                      WorkingSets& sets) {
  for (size_t i = 0; i < m.bonds.size(); ++i) {
    model::Bond& b = parts.bonds[m.bonds[i]];
    // The position in the query selects the edit, and the current order is passed along with it.
    // The bond is recorded as modified even when its order comes out the same.
    b.order = edited_bond_order(t, i, b.order);
    sets.bonds.insert(m.bonds[i]);
  }
}

std::expected<void, TautomerRunError> edit_charges(model::TopologyBlock::Parts& parts,
                                                   const TautomerTransform& t, const TautomerMatch& m) {
  if (t.charges.empty()) return {};
  for (size_t i = 0; i < m.atoms.size(); ++i) {
    model::Atom& a = parts.atoms[m.atoms[i]];
    // Edits are added to the present charge and do not replace it. The sum is formed in 64 bits so
    // that the range test sees its true value: 127 with an edit of +1 gives 128 and is refused,
    // where a cast would wrap to -128.
    const int64_t charge = int64_t{a.properties.formal_charge} + t.charges[i];
    if (charge < -128 || charge > 127) {
      return std::unexpected(
          TautomerRunError::FormalChargeOutOfRange{AtomId(m.atoms[i]), static_cast<int32_t>(charge)});
    }
    a.properties.formal_charge = static_cast<int8_t>(charge);
  }
  return {};
}

// The edited rows as a sanitized candidate; none when they cannot be
// kekulized.
std::expected<Product, TautomerRunError> sanitized_product(const TautomerCandidate& k,
                                                           model::TopologyBlock::Parts parts) {
  auto topology =
      model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                       std::move(parts.substance_groups), std::move(parts.stereo_groups));
  if (!topology) return std::unexpected(TautomerRunError::Topology{std::move(topology).error()});

  // The product starts with fresh molecule properties; apart from the entry inserted below,
  // nothing is carried over from the molecule it was made from.
  TautomerCandidate product;
  product.topology = std::move(*topology);
  if (auto r =
          product.properties.props.insert(kComputedProps, model::properties::PropertyValue::from_texts({}));
      !r) {
    return std::unexpected(TautomerRunError::MoleculeProperty{std::move(r).error()});
  }
  // Sanitizing starts from the valences and rings of the Kekulé form and receives both by
  // reference together with the product's graph and properties.
  product.valences = k.valences;
  product.ring_info = k.ring_info;
  // An empty block that is present keeps `TautomerMoleculeView::of` from showing the source's
  // coordinates for a product.
  product.coordinates = model::CoordinateBlock{};
  if (auto r = sanitize::sanitize_for_tautomer(product.topology, product.properties, product.valences,
                                               product.ring_info);
      !r) {
    const sanitize::SanitizeError& error = r.error();
    if (const auto* kek = error.get<sanitize::SanitizeError::Kekulize>()) {
      // Only this failure means that the edit led to no valid structure and may be skipped. Other
      // sanitizing errors end the enumeration.
      if (kek->source->get<kekulize::KekulizeError::NotKekulizable>() != nullptr) return Product{};
    }
    return std::unexpected(TautomerRunError::Sanitize{std::move(r).error()});
  }
  return Product{std::move(product)};
}

std::expected<Product, TautomerRunError> build_product(const TautomerCandidate& k, const TautomerTransform& t,
                                                       const TautomerMatch& m, WorkingSets& sets) {
  // The edits work on a clone because the same Kekulé form serves the remaining matches and
  // transforms of the entry.
  auto parts = k.topology.clone().into_parts();
  parts.substance_groups.clear();
  // Must stand before the reads of `front` and `back` and before any edit.
  BV_TRY(check_match_fits(t, m, parts.atoms.size(), parts.bonds.size()));
  const size_t donor = m.atoms.front();
  const size_t acceptor = m.atoms.back();
  sets.atoms.insert(donor);
  sets.atoms.insert(acceptor);
  // A carried hydrogen is by selection not a matched atom, so its bond is not among those that
  // `edit_bond_orders` changes next.
  BV_TRY(move_hydrogen(k, parts, m, sets));
  edit_bond_orders(parts, t, m, sets);
  BV_TRY(edit_charges(parts, t, m));
  return sanitized_product(k, std::move(parts));
}

// Canonical ranks of the Kekulé form's atoms, ties broken. A ranking that
// fails leaves the ranks empty, and the matches keep the order found.
std::vector<int64_t> match_ranks(const TautomerCandidate& kekulized) {
  canon::CanonicalRankOptions options;
  // With ties broken, equivalent atoms also get different ranks, so edits on symmetric positions
  // can still be put in order.
  options.break_ties = true;
  options.include_chirality = true;
  options.include_isotopes = true;
  auto ranks =
      canon::rank_molecule_atoms(kekulized.topology, options, kekulized.valences, &kekulized.ring_info);
  return ranks ? std::move(*ranks) : std::vector<int64_t>{};
}

// Holds references to the source, transforms and limits, which must outlive it. `run` moves its
// results out of `state_`, so an engine serves one run. `stop_` asks the current pass to wind
// down, while the reason is kept in `state_.status`.
class Engine {
 public:
  Engine(const TautomerMoleculeView& source, const std::vector<TautomerTransform>& transforms,
         const TautomerLimits& limits, const TautomerCallback* callback)
      : source_(source), transforms_(transforms), limits_(limits), callback_(callback) {}

  std::expected<TautomerEnumeration, TautomerRunError> run() {
    const size_t n = source_.topology->atom_count();
    // Rounded up to whole words: 64 atoms need one word, 65 need two.
    protected_.assign((n + 63) / 64, 0);
    for (size_t i = 0; i < n; ++i) {
      // The mere presence of the property protects an atom; its value is not read.
      if (source_.topology->atoms()[i].properties.props.contains("_protected"))
        protected_[i / 64] |= 1ull << (i % 64);
    }
    auto key = tautomer_key(*source_.topology, *source_.properties);
    if (!key) return std::unexpected(std::move(key).error());
    auto candidate = prepare_source_candidate(source_);
    if (!candidate) return std::unexpected(std::move(candidate).error());
    source_candidate_ = std::move(*candidate);
    // The entry gets a clone because `source_candidate_` stays unchanged as the reference for
    // later stereo updates. Counts of zero make the entry due for settling as soon as any atom or
    // bond is modified.
    state_.tautomers.emplace(
        *key,
        TautomerEntry{std::make_shared<TautomerCandidate>(source_candidate_.clone()), nullptr, 0, 0, false});
    for (;;) {
      stop_ = false;
      if (auto r = pass(); !r) return std::unexpected(std::move(r).error());
      auto completed = settle();
      if (!completed) return std::unexpected(std::move(completed).error());
      // Settling can give two entries the same key and so shrink the map. If that brings it back
      // under the limit, the stop is withdrawn and the loop goes on while unexpanded entries
      // remain: with a limit of 1000 and two entries merged, 999 are left and there is room again.
      if (stop_ && state_.status == TautomerEnumerationStatus::MaxTautomersReached &&
          state_.tautomers.size() < limits_.max_tautomers) {
        state_.status = TautomerEnumerationStatus::Completed;
        stop_ = false;
      }
      if (*completed || stop_) break;
    }
    TautomerEnumeration out;
    for (auto& [k, entry] : state_.tautomers) {
      if (!entry.tautomer) {
        return std::unexpected(
            TautomerRunError::Control{fmt_control("tautomer candidate {} has no materialized value", k)});
      }
      // A candidate held by nobody else is moved out; one that is still shared is cloned so that
      // the other holder keeps its content.
      out.entries.emplace_back(
          k, entry.tautomer.use_count() == 1 ? std::move(*entry.tautomer) : entry.tautomer->clone());
    }
    out.modified_atoms = std::move(state_.modified_atoms);
    out.modified_bonds = std::move(state_.modified_bonds);
    out.status = state_.status;
    return out;
  }

 private:
  static std::string fmt_control(std::string_view pattern, std::string_view key) {
    std::string text(pattern);
    const size_t at = text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, key);
    return text;
  }

  std::expected<void, TautomerRunError> pass() {
    auto it = state_.tautomers.begin();
    while (it != state_.tautomers.end()) {
      // The walk goes by key and not by iterator, since expansion inserts entries. A new key that
      // sorts after the current one is reached in this same pass; one that sorts before it waits
      // for the next round.
      const std::string key = it->first;
      if (!it->second.done) {
        if (stop_) {
          // After a stop the entries still ahead are marked done unexpanded, so they do not call
          // for another round.
          it->second.done = true;
        } else {
          if (auto r = expand(it->second); !r) return r;
          state_.tautomers.find(key)->second.done = true;
        }
      }
      it = state_.tautomers.upper_bound(key);
    }
    return {};
  }

  std::expected<void, TautomerRunError> expand(TautomerEntry& entry) {
    // The Kekulé form is made on first use and stored in the entry. It is a clone because
    // kekulization works in place and the stored tautomer must keep its own form.
    if (!entry.kekulized) {
      if (!entry.tautomer)
        return std::unexpected(
            TautomerRunError::Control{"tautomer has neither source nor cached Kekule branch"});
      auto copy = std::make_shared<TautomerCandidate>(entry.tautomer->clone());
      kekulize::KekulizeParams params;
      params.max_backtracks = 100;
      params.mark_atoms_bonds = false;
      params.canonical = true;
      if (auto r = kekulize::kekulize_in_place(copy->topology, copy->valences, copy->ring_info, params); !r) {
        return std::unexpected(TautomerRunError::Kekulize{std::move(r).error()});
      }
      entry.kekulized = std::move(copy);
    }
    // This copy of the pointer keeps the Kekulé form alive for all transforms, whatever happens to
    // the entry meanwhile.
    const std::shared_ptr<TautomerCandidate> kekulized = entry.kekulized;
    const search::SubstructMatchParams params = transform_match_params();
    std::vector<int64_t> ranks;
    for (const auto& transform : transforms_) {
      if (stop_) break;
      auto maps = match_transform(TautomerMoleculeView::of(*kekulized, nullptr), transform.query, params);
      if (!maps) return std::unexpected(std::move(maps).error());
      std::vector<std::vector<int64_t>> edits =
          distinct_edits(std::move(*maps), kekulized->topology, transform, kMaxTransformAtomSets);
      // Each product is settled against the working sets of the matches
      // applied before it, and a limit may stop the matches midway: the
      // order of application must not be the atom order.
      if (edits.size() > 1) {
        // Ranking is done when a transform first yields more than one edit, and the ranks are then
        // used for the entry's later transforms.
        if (ranks.empty()) ranks = match_ranks(*kekulized);
        order_by_ranks(edits, ranks);
      }
      auto matches = unprotected_matches(edits, protected_, transform, *kekulized);
      if (!matches) return std::unexpected(std::move(matches).error());
      if (matches->empty()) continue;
      // Counts transforms that have at least one usable match on this entry, not the products
      // made; a transform with five matches adds one.
      ++state_.num_transforms;
      for (const auto& match : *matches) {
        // Tested after the increment, so the transform that reaches the limit makes no product:
        // with a limit of 3, the third counted transform stops here at its first match.
        if (state_.num_transforms >= limits_.max_transforms) {
          state_.status = TautomerEnumerationStatus::MaxTransformsReached;
          stop_ = true;
          break;
        }
        // The source counts as well: a limit of 10 admits it and nine products. The test stands
        // before the building, so no product is made only to be refused.
        if (state_.tautomers.size() >= limits_.max_tautomers) {
          state_.status = TautomerEnumerationStatus::MaxTautomersReached;
          stop_ = true;
          break;
        }
        // Asked before each product is built. A false answer ends the enumeration but keeps what
        // was found; an error discards it.
        if (callback_ != nullptr && *callback_) {
          auto go_on = (*callback_)(source_, TautomerProgressView(state_, source_.coordinates));
          if (!go_on) return std::unexpected(std::move(go_on).error());
          if (!*go_on) {
            state_.status = TautomerEnumerationStatus::Canceled;
            stop_ = true;
            break;
          }
        }
        WorkingSets sets{state_.modified_atoms, state_.modified_bonds};
        auto product = build_product(*kekulized, transform, match, sets);
        if (!product) return std::unexpected(std::move(product).error());
        if (!*product) {
          // An attempt that gave no Kekulé form still leaves its donor, acceptor and bonds marked
          // as modified, which later stereo updates take into account.
          adopt(std::move(sets));
          continue;
        }
        TautomerCandidate& made = **product;
        // The stereo update must come before the key is written, or a product would be compared
        // with stored entries under stereo it does not keep.
        auto changed =
            update_tautomer_stereo(source_candidate_, made, sets.atoms, sets.bonds, limits_.stereo);
        if (!changed) return std::unexpected(std::move(changed).error());
        auto key = tautomer_key(made.topology, made.properties);
        if (!key) return std::unexpected(std::move(key).error());
        // A known tautomer is dropped, yet its working sets are adopted, since this route may have
        // touched other atoms and bonds than the first one.
        if (state_.tautomers.contains(*key)) {
          adopt(std::move(sets));
          continue;
        }
        const auto& src_bonds = source_candidate_.topology.bonds();
        const auto& new_bonds = made.topology.bonds();
        // Bond orders can also differ outside the match, as after aromaticity is assigned anew.
        // Comparing by index works because edits keep the bond positions of the source.
        for (size_t b = 0; b < std::min(src_bonds.size(), new_bonds.size()); ++b) {
          if (src_bonds[b].order != new_bonds[b].order) sets.bonds.insert(b);
        }
        adopt(std::move(sets));
        // The entry is stamped with the set sizes after adoption, which `settle` later compares
        // with the current ones.
        state_.tautomers.emplace(
            std::move(*key),
            TautomerEntry{std::make_shared<TautomerCandidate>(std::move(made)), nullptr,
                          state_.modified_atoms.size(), state_.modified_bonds.size(), false});
      }
    }
    return {};
  }

  // Working sets begin as copies of these sets and only gain members, so the sets never shrink and
  // comparing sizes is enough to tell that they have changed.
  void adopt(WorkingSets sets) {
    state_.modified_atoms = std::move(sets.atoms);
    state_.modified_bonds = std::move(sets.bonds);
  }

  // Settles every entry whose stereo predates the current sets; true when
  // every entry has been expanded.
  std::expected<bool, TautomerRunError> settle() {
    const uint64_t a = state_.modified_atoms.size();
    const uint64_t b = state_.modified_bonds.size();
    bool completed = true;
    auto it = state_.tautomers.begin();
    while (it != state_.tautomers.end()) {
      const std::string key = it->first;
      TautomerEntry& entry = it->second;
      if (!entry.done) completed = false;
      // Being behind in either count makes an entry stale. One stamped 2 and 3 is updated once the
      // sets hold 2 atoms and 4 bonds.
      if (entry.modified_atom_count < a || entry.modified_bond_count < b) {
        if (!entry.tautomer) {
          return std::unexpected(TautomerRunError::Control{
              fmt_control("tautomer candidate {} has no materialized branch", key)});
        }
        // The stereo update writes in place, so a candidate shared with another holder is cloned
        // first.
        if (entry.tautomer.use_count() > 1)
          entry.tautomer = std::make_shared<TautomerCandidate>(entry.tautomer->clone());
        auto changed = update_tautomer_stereo(source_candidate_, *entry.tautomer, state_.modified_atoms,
                                              state_.modified_bonds, limits_.stereo);
        if (!changed) return std::unexpected(std::move(changed).error());
        // Without a change the key still fits and the entry stays where it is. Its old counts stay
        // too, so the next call looks at it again.
        if (*changed) {
          auto next_key = tautomer_key(entry.tautomer->topology, entry.tautomer->properties);
          if (!next_key) return std::unexpected(std::move(next_key).error());
          // The entry is moved out before its node is erased; the key was copied above for the
          // same reason.
          TautomerEntry moved = std::move(entry);
          moved.modified_atom_count = a;
          moved.modified_bond_count = b;
          state_.tautomers.erase(it);
          auto after = state_.tautomers.upper_bound(key);
          // The next key is noted before the insertion, so the walk resumes there wherever the
          // renamed entry lands. With keys A, C and E, an entry A that becomes D resumes at C and
          // later meets D, whose fresh counts let it pass.
          std::optional<std::string> resume;
          if (after != state_.tautomers.end()) resume = after->first;
          // If the new key is already taken, `emplace` leaves the stored entry in place and the
          // moved one is dropped, which merges the two.
          state_.tautomers.emplace(std::move(*next_key), std::move(moved));
          it = resume ? state_.tautomers.find(*resume) : state_.tautomers.end();
          continue;
        }
      }
      it = state_.tautomers.upper_bound(key);
    }
    return completed;
  }

  const TautomerMoleculeView& source_;
  const std::vector<TautomerTransform>& transforms_;
  const TautomerLimits& limits_;
  const TautomerCallback* callback_;
  TautomerCandidate source_candidate_;
  TautomerEnumerationState state_;
  std::vector<uint64_t> protected_;
  bool stop_ = false;
};

}  // namespace

std::expected<TautomerEnumeration, TautomerRunError> enumerate_tautomers(
    const TautomerMoleculeView& source, const std::vector<TautomerTransform>& transforms,
    const TautomerLimits& limits, const TautomerCallback* callback) {
  // The engine lives for this one call, so its references to the arguments do not outlast them.
  return Engine(source, transforms, limits, callback).run();
}

}  // namespace brevantis::tautomers
