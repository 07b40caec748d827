/*
 * Enumerates stereoisomers by giving each variable centre, double bond or stereo group one bit of
 * a pattern. StereoisomerEnumerator::create copies the input, has collect_flippers list what can
 * change and picks a ConfigurationSource. Each next_isomer call then draws patterns, which apply
 * writes into one reused workspace and candidate turns into a refreshed copy, until a copy
 * survives the duplicate and embedding checks. Bit i belongs to flipper i, so the flipper list
 * must keep its order during a run. tetrahedral_records is independent of this and lists tagged
 * centres in a canonical neighbour order.
 */
#include "cip/stereoisomers/stereoisomers.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "diagnostics/fatal.hpp"
#include "model/properties/property_errors.hpp"
#include "model/topology_field_rows.hpp"
#include "rings/ring_families.hpp"
#include "smiles/write/writer.hpp"
#include "stereo/double_stereo/double_stereo.hpp"
#include "stereo/legacy_stereo/legacy_stereo.hpp"
#include "stereo/potential_stereo/potential_stereo.hpp"
#include "threads/poison_errors.hpp"
#include "valence/valence.hpp"

namespace brevantis::cip::stereoisomers {

namespace {

using model::BondDirection;
using model::BondStereo;
using model::ChiralTag;
namespace ps = stereo::potential_stereo;

// A user source that keeps repeating itself ends the enumeration after this
// many draws without a new configuration (and at least 100 per missing one).
constexpr uint64_t kMaxFruitlessDraws = 1'000'000;

std::expected<model::TopologyBlock, EnumerationError> close_rows(model::TopologyFieldRows rows) {
  auto closed = std::move(rows).close();
  if (!closed) return std::unexpected(EnumerationError::Topology{std::move(closed).error()});
  return std::move(*closed);
}

}  // namespace

// Words are stored lowest first, so zero words at the back do not change the value. Dropping them
// gives each value one form, with zero as the empty vector; the seen_ set relies on this to
// recognise repeats.
void trim(Bits& bits) {
  while (!bits.empty() && bits.back() == 0) bits.pop_back();
}

Bits low_bits(const Bits& bits, uint64_t n) {
  Bits out;
  const uint64_t words = (n + 31) / 32;
  for (uint64_t i = 0; i < words && i < bits.size(); ++i) out.push_back(bits[i]);
  // The mask applies only if the word holding bit n - 1 was copied. For n = 40 two words are
  // needed and the second keeps its low 8 bits (mask 255); if the input had just one word, there
  // is nothing above bit 31 to cut.
  if (n % 32 != 0 && out.size() == words) out.back() &= (uint32_t{1} << (n % 32)) - 1;
  trim(out);
  return out;
}

// Reading past the end gives false, which lets apply ask for every flipper's bit although trimmed
// patterns may be shorter than the flipper list.
bool bit(const Bits& bits, size_t i) { return i / 32 < bits.size() && ((bits[i / 32] >> (i % 32)) & 1u) != 0; }

// --- Mersenne Twister -------------------------------------------------------

Mt19937::Mt19937(const Bits& key_magnitude) {
  // An empty key stands for zero and becomes one zero word, since the mixing loop below reads
  // key[j] at once.
  const Bits key = key_magnitude.empty() ? Bits{0} : key_magnitude;
  mt_[0] = 19650218u;
  for (uint32_t i = 1; i < 624; ++i) mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + i;
  size_t i = 1;
  size_t j = 0;
  // Running for the larger of 624 and the key length lets a short key repeat over the whole state
  // and a long key be used to its end. Each step reads the word before it, so on wrapping the last
  // word is copied to slot 0 and the walk resumes at 1.
  for (size_t k = std::max<size_t>(624, key.size()); k > 0; --k) {
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + key[j] + static_cast<uint32_t>(j);
    ++i;
    ++j;
    if (i >= 624) {
      mt_[0] = mt_[623];
      i = 1;
    }
    if (j >= key.size()) j = 0;
  }
  for (size_t k = 623; k > 0; --k) {
    mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    ++i;
    if (i >= 624) {
      mt_[0] = mt_[623];
      i = 1;
    }
  }
  // The fixed top bit keeps the state from being all zero, from which the generator would yield
  // only zeros. Setting index_ to 624 makes the first next() call refill the state before it hands
  // out a word.
  mt_[0] = 0x80000000u;
  index_ = 624;
}

uint32_t Mt19937::next() {
  if (index_ >= 624) {
    // The refill works in place and must run in ascending order: from k = 227 on, (k + 397) % 624
    // wraps to words already renewed in this pass, and the sequence depends on that.
    for (size_t k = 0; k < 624; ++k) {
      const uint32_t y = (mt_[k] & 0x80000000u) | (mt_[(k + 1) % 624] & 0x7fffffffu);
      mt_[k] = mt_[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908b0dfu : 0u);
    }
    index_ = 0;
  }
  uint32_t y = mt_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}

// Fills the result from the lowest word up, using one generator word per 32 bits or part of them.
// The last partial word takes the high bits of its draw: for n = 40 the first word is used whole
// and the second is shifted right by 24, leaving 8 bits. Changing this order or shift would change
// which isomers a given seed selects.
Bits Mt19937::draw_bits(uint64_t n) {
  Bits out;
  for (uint64_t left = n; left > 0;) {
    const uint32_t word = next();
    if (left < 32) {
      out.push_back(word >> (32 - left));
      break;
    }
    out.push_back(word);
    left -= 32;
  }
  trim(out);
  return out;
}

int64_t default_sampling_seed(const model::TopologyBlock& topology) {
  constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
  constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
  constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;
  auto tuple_hash = [&](std::span<const uint64_t> lanes) {
    uint64_t acc = kPrime5;
    for (const uint64_t lane : lanes) acc = std::rotl(acc + lane * kPrime2, 31) * kPrime1;
    acc += static_cast<uint64_t>(lanes.size()) ^ (kPrime5 ^ 3527539ull);
    return acc == ~uint64_t{0} ? uint64_t{1546275796} : acc;
  };
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  pairs.reserve(topology.atom_count());
  for (size_t a = 0; a < topology.atom_count(); ++a) {
    pairs.emplace_back(topology.adjacency().neighbors(a).size(), topology.atoms()[a].element);
  }
  // Sorting the (degree, element) pairs makes the seed independent of atom numbering. Pairs (2,6),
  // (1,8), (1,6) hash as (1,6), (1,8), (2,6) however the atoms were listed. Bond orders and stereo
  // marks do not enter, so molecules differing only in those share a seed.
  std::ranges::sort(pairs);
  std::vector<uint64_t> lanes;
  lanes.reserve(pairs.size());
  for (const auto& [degree, element] : pairs) {
    const std::array<uint64_t, 2> pair{degree, element};
    lanes.push_back(tuple_hash(pair));
  }
  return static_cast<int64_t>(tuple_hash(lanes));
}

// --- configuration sources ----------------------------------------------------

ConfigurationSource ConfigurationSource::sequential(size_t n) { return ConfigurationSource(Kind::Sequential, n); }

ConfigurationSource ConfigurationSource::seeded(size_t n, const Bits& seed_magnitude) {
  ConfigurationSource s(Kind::Seeded, n);
  s.generator_.emplace(seed_magnitude);
  return s;
}

ConfigurationSource ConfigurationSource::shared(size_t n, std::shared_ptr<SharedRandomBits> provider) {
  ConfigurationSource s(Kind::Shared, n);
  s.shared_ = std::move(provider);
  return s;
}

ConfigurationSource ConfigurationSource::owned(size_t n, std::unique_ptr<RandomBitsProvider> provider) {
  ConfigurationSource s(Kind::Owned, n);
  s.owned_ = std::move(provider);
  return s;
}

std::expected<Bits, EnumerationError> ConfigurationSource::draw() {
  auto from_provider = [&](RandomBitsProvider& p) -> std::expected<Bits, EnumerationError> {
    auto drawn = p.draw(n_);
    if (!drawn) return std::unexpected(EnumerationError::RandomBitsSource{n_, std::move(drawn).error()});
    return std::move(*drawn);
  };
  switch (kind_) {
    case Kind::Seeded:
      return generator_->draw_bits(n_);
    case Kind::Owned:
      return from_provider(*owned_);
    case Kind::Shared: {
      // The acquire callable has to return with the mutex held by this thread, because the lock
      // adopts it without locking and releases it on every way out, exceptions included.
      shared_->acquire(shared_->mutex);
      std::unique_lock lock(shared_->mutex, std::adopt_lock);
      if (shared_->poisoned) {
        return std::unexpected(EnumerationError::RandomSourcePoisoned{threads::PoisonError{}});
      }
      try {
        return from_provider(*shared_->provider);
      } catch (...) {
        // The lock is still held here, so the next user of the shared source sees the flag and
        // gets RandomSourcePoisoned instead of drawing from a provider that was interrupted by an
        // exception. An error returned by the provider does not set it.
        shared_->poisoned = true;
        throw;
      }
    }
    case Kind::Sequential:
      break;
  }
  return Bits{};
}

std::expected<std::optional<Bits>, EnumerationError> ConfigurationSource::next() {
  if (exhausted_) return std::nullopt;
  if (kind_ == Kind::Sequential) {
    // Stops once the counter needs more than n bits. With n = 2 an empty counter gives 0, 1, 2 and
    // 3; it then holds 4, whose bit width of 3 exceeds 2, so the fifth call ends the run.
    if (counter_.size() * 32 > n_ + 31 || (!counter_.empty() && std::bit_width(counter_.back()) +
                                                                      32 * (counter_.size() - 1) >
                                                                  n_)) {
      exhausted_ = true;
      return std::nullopt;
    }
    Bits out = counter_;
    size_t i = 0;
    while (i < counter_.size() && ++counter_[i] == 0) ++i;
    if (i == counter_.size()) counter_.push_back(1);
    return out;
  }
  // Only the low n bits choose a configuration, so a value is compared by
  // them; a source that stops giving new ones is taken as exhausted.
  const uint64_t bound = n_ >= 64 ? ~uint64_t{0} : uint64_t{1} << n_;
  if (seen_.size() >= bound) {
    exhausted_ = true;
    return std::nullopt;
  }
  const uint64_t missing = bound - seen_.size();
  // The comparison comes before the multiplication so that missing * 100 cannot overflow. With n =
  // 3 and 6 patterns seen, 2 are missing and 200 draws are allowed; above 10,000 missing the limit
  // is 1,000,000.
  const uint64_t tries = missing > kMaxFruitlessDraws / 100 ? kMaxFruitlessDraws : missing * 100;
  for (uint64_t t = 0; t < tries; ++t) {
    auto drawn = draw();
    if (!drawn) {
      exhausted_ = true;
      return std::unexpected(std::move(drawn).error());
    }
    Bits pattern = low_bits(*drawn, n_);
    // The set spans the whole run, so a pattern is returned once even if the isomer built from it
    // is later discarded.
    if (seen_.insert(pattern).second) return pattern;
  }
  exhausted_ = true;
  return std::nullopt;
}

// --- flippers -------------------------------------------------------------------

std::expected<std::vector<StereoFlipper>, EnumerationError> collect_flippers(model::TopologyBlock& topology,
                                                                             bool only_unassigned,
                                                                             bool only_stereo_groups) {
  auto valences = valence::update_property_cache_lenient(topology);
  if (!valences) return std::unexpected(EnumerationError::Valence{std::move(valences).error()});
  auto rings = rings::ring_info_with_families(topology, false);
  if (!rings) return std::unexpected(EnumerationError::Rings{std::move(rings).error()});
  auto perceived = ps::find_potential_stereo(topology, *valences, *rings, ps::PotentialStereoParams{});
  if (!perceived) return std::unexpected(EnumerationError::PotentialStereo{std::move(perceived).error()});
  // The replacement happens before any row is turned into a flipper, so bond checks and stored
  // group tags refer to the molecule that will be edited.
  if (perceived->cleaned_molecule) topology = std::move(*perceived->cleaned_molecule);

  std::vector<StereoFlipper> flippers;
  std::vector<std::pair<size_t, std::vector<AtomId>>> references;
  if (!only_stereo_groups) {
    for (const ps::PotentialStereoInfo& row : perceived->stereo) {
      if (only_unassigned && row.specified == ps::PotentialStereoSpecified::specified) continue;
      const bool on_atom = row.centered_on.kind == ps::PotentialStereoCenterKind::atom;
      if (row.stereo_type == ps::PotentialStereoType::atom_tetrahedral && on_atom) {
        flippers.emplace_back(AtomFlipper{row.centered_on.index});
      } else if (row.stereo_type == ps::PotentialStereoType::bond_double && !on_atom) {
        const size_t b = row.centered_on.index;
        if (b >= topology.bond_count())
          return std::unexpected(EnumerationError::InvalidFlipperBond{GivenBondId(b)});
        const auto& slots = row.controlling_atoms;
        const bool has_stereo_atoms = topology.bonds()[b].stereo_atoms.size() == 2;
        const bool has_references = slots.size() >= 3 && slots[0] && slots[2];
        // An end whose only other ligand is an implicit hydrogen (the NH of
        // an imine or amidine) has no atom to refer cis and trans to, so the
        // bond's two configurations cannot be written on this graph.
        if (!has_stereo_atoms && !has_references) continue;
        // Slots 0 and 2 supply one reference atom for each end of the bond, against which cis and
        // trans are stated. They are only collected here, because writing them means moving the
        // topology into editable rows while this loop still reads its bonds.
        if (!has_stereo_atoms) references.emplace_back(b, std::vector<AtomId>{*slots[0], *slots[2]});
        flippers.emplace_back(BondFlipper{b});
      }
    }
  }
  if (!references.empty()) {
    model::TopologyFieldRows rows(std::move(topology));
    for (auto& [b, atoms] : references) rows.bonds()[b].stereo_atoms = std::move(atoms);
    auto closed = close_rows(std::move(rows));
    if (!closed) return std::unexpected(std::move(closed).error());
    topology = std::move(*closed);
  }
  if (only_unassigned) {
    for (const model::StereoGroup& group : topology.stereo_groups()) {
      if (group.kind == model::StereoGroupKind::Absolute) continue;
      GroupFlipper flipper;
      for (const AtomId atom : group.atoms) {
        if (atom.value >= topology.atom_count()) {
          return std::unexpected(EnumerationError::InvalidFlipperAtom{atom});
        }
        const model::AtomProperties& p = topology.atoms()[atom.value].properties;
        // The current tag and permutation are stored with each atom, so apply can always derive
        // both states of the group from the starting one and not from whatever the previous
        // pattern left behind.
        flipper.entries.push_back({atom.value, p.chiral_tag, p.rare().chiral_permutation});
      }
      flippers.emplace_back(std::move(flipper));
    }
  }
  return flippers;
}

// Returns the number of flippers n, so 3 means at most 2^3 = 8 configurations; enumeration may
// give fewer after its duplicate and embedding checks. The work is done on a clone because
// collect_flippers edits its argument.
std::expected<size_t, EnumerationError> stereoisomer_count_exponent(const model::TopologyBlock& topology,
                                                                    bool only_unassigned,
                                                                    bool only_stereo_groups) {
  model::TopologyBlock work = topology.clone();
  auto flippers = collect_flippers(work, only_unassigned, only_stereo_groups);
  if (!flippers) return std::unexpected(std::move(flippers).error());
  return flippers->size();
}

// --- enumeration ------------------------------------------------------------------

std::expected<StereoisomerEnumerator, EnumerationError> StereoisomerEnumerator::create(
    const model::TopologyBlock& topology, const model::CoordinateBlock& coordinates,
    const model::properties::MoleculeProperties& properties, const StereoisomerOptions& options,
    std::unique_ptr<RandomBitsProvider> callback, EmbeddingHook embedding) {
  IsomerBlocks work{topology.clone(), coordinates, properties.clone()};
  {
    model::TopologyFieldRows rows(std::move(work.topology));
    for (model::Atom& atom : rows.atoms()) {
      // Old CIP codes describe the input's configuration and would be wrong on isomers with
      // flipped centres, so they are removed before any copy is made.
      if (auto r = atom.properties.props.remove("_CIPCode"); !r) {
        return std::unexpected(EnumerationError::AtomProperty{std::move(r).error()});
      }
    }
    for (model::Bond& bond : rows.bonds()) {
      if (bond.direction == BondDirection::EitherDouble || bond.direction == BondDirection::Unknown) {
        bond.direction = BondDirection::None;
      }
    }
    auto closed = close_rows(std::move(rows));
    if (!closed) return std::unexpected(std::move(closed).error());
    work.topology = std::move(*closed);
  }
  auto flippers = collect_flippers(work.topology, options.only_unassigned, options.only_stereo_groups);
  if (!flippers) return std::unexpected(std::move(flippers).error());

  StereoisomerEnumerator e;
  e.embedding_ = std::move(embedding);
  e.max_isomers_ = options.max_isomers;
  e.unique_ = options.unique;
  e.try_embedding_ = options.try_embedding;
  e.flippers_ = std::move(*flippers);
  const size_t n = e.flippers_.size();
  // With nothing to flip, the prepared molecule is the single result. It is handed out by
  // next_isomer as it is, without passing through apply or candidate, so neither the duplicate
  // check nor the embedding hook runs for it.
  if (n == 0) {
    e.pending_ = std::move(work);
    return e;
  }
  if (auto r = work.properties.props.insert("_MolFileChiralFlag", model::properties::PropertyValue::from_str("1")); !r) {
    return std::unexpected(EnumerationError::MoleculeProperty{std::move(r).error()});
  }
  // A limit of 0 means no limit. The n < 64 test guards the shift, which is undefined from 64 on.
  // With n = 5 there are 32 patterns: a limit of 32 counts through them in order and ignores
  // random sources, while a limit of 20 leads to sampling, where a callback takes precedence over
  // options.random_source.
  const bool fits = options.max_isomers == 0 || (n < 64 && (uint64_t{1} << n) <= options.max_isomers);
  if (fits) {
    e.source_ = ConfigurationSource::sequential(n);
  } else if (callback) {
    e.source_ = ConfigurationSource::owned(n, std::move(callback));
  } else if (!options.random_source) {
    const int64_t seed = default_sampling_seed(work.topology);
    // The generator is keyed by the absolute value, so -5 and 5 select the same sequence.
    // Subtracting in unsigned arithmetic also handles the smallest int64_t, whose positive
    // counterpart does not fit the signed type.
    const uint64_t magnitude = seed < 0 ? uint64_t{0} - static_cast<uint64_t>(seed) : static_cast<uint64_t>(seed);
    Bits key{static_cast<uint32_t>(magnitude), static_cast<uint32_t>(magnitude >> 32)};
    // A zero high word must go, as the key length affects the mixing: the words 7 and 0 would seed
    // a different state than 7 alone.
    trim(key);
    e.source_ = ConfigurationSource::seeded(n, key);
  } else if (const auto* shared = std::get_if<std::shared_ptr<SharedRandomBits>>(&*options.random_source)) {
    e.source_ = ConfigurationSource::shared(n, *shared);
  } else {
    e.source_ = ConfigurationSource::seeded(n, std::get<IntegerSeed>(*options.random_source).magnitude);
  }
  // The move comes last because the default seed above is still computed from work.topology.
  e.workspace_ = std::move(work);
  return e;
}

std::expected<void, EnumerationError> StereoisomerEnumerator::apply(const Bits& pattern) {
  model::TopologyFieldRows rows(std::move(workspace_->topology));
  auto& atoms = rows.atoms();
  auto& bonds = rows.bonds();
  auto fail = [&](EnumerationError e) -> std::expected<void, EnumerationError> {
    // The rows as they are go back, so the workspace stays whole.
    workspace_->topology = std::move(rows).close_flags();
    return std::unexpected(std::move(e));
  };
  // Each flipper is set outright from its bit, not toggled, so the workspace can carry any earlier
  // pattern into this loop.
  for (size_t i = 0; i < flippers_.size(); ++i) {
    const bool on = bit(pattern, i);
    if (const auto* a = std::get_if<AtomFlipper>(&flippers_[i])) {
      if (a->atom >= atoms.size()) return fail(EnumerationError::InvalidFlipperAtom{GivenAtomId(a->atom)});
      model::AtomProperties& p = atoms[a->atom].properties;
      p.chiral_tag = on ? ChiralTag::TetrahedralCw : ChiralTag::TetrahedralCcw;
      // A leftover permutation would compete with the new tag: tetrahedral_records, for one, reads
      // an odd permutation as reversing the tag.
      p.set_rare(&model::AtomRareFields::chiral_permutation, std::nullopt);
    } else if (const auto* b = std::get_if<BondFlipper>(&flippers_[i])) {
      if (b->bond >= bonds.size()) return fail(EnumerationError::InvalidFlipperBond{GivenBondId(b->bond)});
      model::Bond& bond = bonds[b->bond];
      if (bond.stereo_atoms.size() != 2) {
        return fail(EnumerationError::BondProperty{model::properties::BondPropertyError::StereoAtomsRequired{}});
      }
      bond.stereo = on ? BondStereo::Cis : BondStereo::Trans;
    } else {
      for (const GroupFlipper::Entry& entry : std::get<GroupFlipper>(flippers_[i]).entries) {
        if (entry.atom >= atoms.size())
          return fail(EnumerationError::InvalidFlipperAtom{GivenAtomId(entry.atom)});
        model::AtomProperties& p = atoms[entry.atom].properties;
        p.chiral_tag = entry.tag;
        p.rare_for_edit().chiral_permutation = entry.permutation;
        // A set bit restores the stored tags and a clear bit inverts every tetrahedral one, so the
        // centres of a group keep their relative configuration. Both tests look at entry.tag and
        // not at p.chiral_tag; otherwise the second line would undo the first.
        if (!on && entry.tag == ChiralTag::TetrahedralCw) p.chiral_tag = ChiralTag::TetrahedralCcw;
        if (!on && entry.tag == ChiralTag::TetrahedralCcw) p.chiral_tag = ChiralTag::TetrahedralCw;
      }
    }
  }
  auto closed = close_rows(std::move(rows));
  if (!closed) return std::unexpected(std::move(closed).error());
  workspace_->topology = std::move(*closed);
  return {};
}

// The candidate of the applied configuration with refreshed stereo, or none
// when it duplicates an earlier output or cannot be embedded.
std::expected<std::optional<IsomerBlocks>, EnumerationError> StereoisomerEnumerator::candidate(
    const Bits& pattern) {
  IsomerBlocks c{workspace_->topology.clone(), workspace_->coordinates, workspace_->properties.clone()};
  {
    auto parts = std::move(c.topology).into_parts();
    auto rebuilt = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                    std::move(parts.substance_groups), {});
    if (!rebuilt) return std::unexpected(EnumerationError::Topology{std::move(rebuilt).error()});
    c.topology = std::move(*rebuilt);
  }
  // Rings are computed once on the rebuilt topology and serve both the double bond detection and
  // the stereo assignment below.
  auto rings = rings::ring_info_with_families(c.topology, false);
  if (!rings) return std::unexpected(EnumerationError::Rings{std::move(rings).error()});
  auto detected = stereo::double_stereo::detect_bond_stereochemistry(std::move(c.topology), *rings, nullptr);
  if (!detected) return std::unexpected(EnumerationError::DoubleBond{std::move(detected).error()});
  c.topology = std::move(detected->topology);

  if (auto r = c.properties.props.clear_computed(); !r) {
    return std::unexpected(EnumerationError::MoleculeProperty{std::move(r).error()});
  }
  {
    model::TopologyFieldRows rows(std::move(c.topology));
    for (model::Atom& atom : rows.atoms()) {
      if (auto r = atom.properties.props.clear_computed(); !r) {
        return std::unexpected(EnumerationError::AtomProperty{std::move(r).error()});
      }
    }
    for (model::Bond& bond : rows.bonds()) {
      if (auto r = bond.properties.clear_computed(); !r) {
        return std::unexpected(EnumerationError::MoleculeProperty{std::move(r).error()});
      }
    }
    c.topology = std::move(rows).close_flags();
  }
  auto valences = valence::update_property_cache_lenient(c.topology);
  if (!valences) return std::unexpected(EnumerationError::Valence{std::move(valences).error()});

  std::optional<stereo::ConformerRef> conformer;
  const auto& coords = c.coordinates;
  auto first_2d = [&]() -> std::optional<stereo::ConformerRef> {
    if (coords.conformers_2d.empty()) return std::nullopt;
    return stereo::ConformerRef(&coords.conformers_2d.front());
  };
  auto first_3d = [&]() -> std::optional<stereo::ConformerRef> {
    if (coords.conformers_3d.empty()) return std::nullopt;
    return stereo::ConformerRef(&coords.conformers_3d.front());
  };
  // Picks the conformer that came first in the source. A recorded order decides, and an empty one
  // means no conformer. Without an order the choice is clear only if at most one kind is present,
  // so having both 2D and 3D conformers is an error.
  if (coords.source_conformer_order) {
    if (!coords.source_conformer_order->empty()) {
      conformer = coords.source_conformer_order->front() == model::CoordinateDimension::TwoD ? first_2d()
                                                                                             : first_3d();
    }
  } else if (!coords.conformers_2d.empty() && !coords.conformers_3d.empty()) {
    return std::unexpected(EnumerationError::Coordinates{model::CoordinateError::MissingSourceConformerOrder{}});
  } else {
    conformer = coords.conformers_2d.empty() ? first_3d() : first_2d();
  }
  auto assigned = stereo::legacy_stereo::assign_stereochemistry_cleaning(std::move(c.topology), *valences, *rings,
                                                                        std::nullopt, conformer, false);
  if (!assigned) return std::unexpected(EnumerationError::Stereo{std::move(assigned).error()});
  c.topology = std::move(assigned->topology);
  // This has to follow clear_computed above, which would otherwise remove the flag again because
  // it is stored as a computed property.
  if (auto r = c.properties.props.set_computed("_StereochemDone", model::properties::PropertyValue::from_bool(true)); !r) {
    return std::unexpected(EnumerationError::MoleculeProperty{std::move(r).error()});
  }
  if (unique_) {
    auto key = smiles::writer::write_detached_smiles_stereo(c.topology, c.properties);
    if (!key) return std::unexpected(EnumerationError::SmilesWrite{std::move(key).error()});
    // The key is recorded before embedding is tried, so a structure that fails to embed is not
    // tried again when another pattern leads to the same SMILES.
    if (!seen_keys_.insert(std::move(*key)).second) return std::nullopt;
  }
  if (try_embedding_) {
    if (!embedding_) fatal("stereoisomer embedding asked for without an embedding check");
    // The seed depends only on the pattern, which makes embedding repeatable: pattern 5 uses seed
    // 5 and the empty pattern uses 0. The mask keeps 31 bits, so the value also fits a signed
    // 32-bit integer.
    const uint32_t seed = pattern.empty() ? 0u : pattern.front() & 0x7fffffffu;
    auto embedded = embedding_(c, seed);
    if (!embedded) return std::unexpected(std::move(embedded).error());
    if (!*embedded) return std::nullopt;
    model::Conformer3D conf = std::move(**embedded);
    if (conf.coordinates.size() < c.topology.atom_count()) {
      return std::unexpected(EnumerationError::EmbeddingCoordinates{});
    }
    // Surplus positions at the end are cut off, which requires the hook to return the molecule's
    // own atoms first and in order.
    conf.coordinates.resize(c.topology.atom_count());
    conf.id = 0;
    conf.is_3d = true;
    c.coordinates.conformers_3d.push_back(std::move(conf));
    // A recorded order gets a matching entry for the added conformer; if none was recorded, none
    // is started.
    if (c.coordinates.source_conformer_order) {
      c.coordinates.source_conformer_order->push_back(model::CoordinateDimension::ThreeD);
    }
  }
  return c;
}

// Returns the next isomer, or an empty optional at the end. Errors also set finished_, so they are
// reported once and later calls return empty; this matters because a failed apply may leave the
// workspace without its topology.
std::expected<std::optional<IsomerBlocks>, EnumerationError> StereoisomerEnumerator::next_isomer() {
  if (finished_) return std::nullopt;
  if (pending_) {
    finished_ = true;
    yielded_ = 1;
    std::optional<IsomerBlocks> out = std::move(pending_);
    pending_.reset();
    return out;
  }
  if (max_isomers_ != 0 && yielded_ >= max_isomers_) {
    finished_ = true;
    return std::nullopt;
  }
  if (!source_) return std::nullopt;
  for (;;) {
    auto pattern = source_->next();
    if (!pattern || !*pattern) {
      finished_ = true;
      if (!pattern) return std::unexpected(std::move(pattern).error());
      return std::nullopt;
    }
    if (auto applied = apply(**pattern); !applied) {
      finished_ = true;
      return std::unexpected(std::move(applied).error());
    }
    auto made = candidate(**pattern);
    if (!made) {
      finished_ = true;
      return std::unexpected(std::move(made).error());
    }
    // Dropped candidates do not count towards max_isomers_, so a single call may go through many
    // patterns before it returns.
    if (!*made) continue;
    ++yielded_;
    return std::move(*made);
  }
}

// --- tetrahedral listing ------------------------------------------------------------

std::vector<TetrahedralStereoRecord> tetrahedral_records(const model::TopologyBlock& topology,
                                                         std::span<const int32_t> implicit_hydrogens) {
  using Slot = std::optional<size_t>;
  // An atom sorts before a hydrogen; atoms by index; hydrogens are equal.
  auto less = [](const Slot& a, const Slot& b) {
    if (!a || !b) return a.has_value() && !b.has_value();
    return *a < *b;
  };
  auto lex_less = [&](const std::array<Slot, 4>& a, const std::array<Slot, 4>& b, size_t len) {
    for (size_t k = 0; k < len; ++k) {
      if (less(a[k], b[k])) return true;
      if (less(b[k], a[k])) return false;
    }
    return false;
  };
  std::vector<TetrahedralStereoRecord> out;
  for (size_t a = 0; a < topology.atom_count(); ++a) {
    const model::AtomProperties& p = topology.atoms()[a].properties;
    if (p.chiral_tag != ChiralTag::TetrahedralCw && p.chiral_tag != ChiralTag::TetrahedralCcw) continue;
    const auto row = topology.adjacency().neighbors(a);
    // Missing and negative hydrogen counts are taken as 0. A centre is listed only if neighbours
    // and hydrogens add up to 4, so one with three neighbours and no hydrogen is skipped.
    const int32_t implicit = a < implicit_hydrogens.size() ? std::max(implicit_hydrogens[a], 0) : 0;
    const size_t hydrogens = static_cast<size_t>(implicit) + p.explicit_hydrogens;
    if (row.size() + hydrogens != 4) continue;
    std::array<Slot, 4> slots{};
    for (size_t k = 0; k < row.size(); ++k) slots[k] = row[k].neighbor.value;
    const bool odd = p.rare().chiral_permutation && *p.rare().chiral_permutation % 2 == 1;
    // Swapping two slots reverses handedness, which brings both tags to one convention. Neighbours
    // 5, 2, 7 plus a hydrogen become 2, 5, 7 for a clockwise tag without permutation and stay 5,
    // 2, 7 for a counterclockwise one; an odd permutation exchanges the two cases.
    if ((p.chiral_tag == ChiralTag::TetrahedralCw) != odd) std::swap(slots[0], slots[1]);
    const bool has_hydrogen = hydrogens > 0;
    std::array<Slot, 4> best = slots;
    std::array<size_t, 4> perm{0, 1, 2, 3};
    do {
      size_t inversions = 0;
      for (size_t x = 0; x < 4; ++x) {
        for (size_t y = x + 1; y < 4; ++y) inversions += perm[x] > perm[y] ? 1 : 0;
      }
      // Only even permutations keep the handedness, so 12 of the 24 orders qualify. In this
      // do-while loop, continue still evaluates the condition and thus moves on to the next
      // permutation.
      if (inversions % 2 != 0) continue;
      const std::array<Slot, 4> candidate{slots[perm[0]], slots[perm[1]], slots[perm[2]], slots[perm[3]]};
      // A hydrogen, if there is one, must take the last place. From 5, 2, 7 this leaves the
      // rotations 5 2 7, 2 7 5 and 7 5 2, of which 2 7 5 is smallest, while the opposite centre
      // ends as 2 5 7, so the listed order alone tells them apart.
      if (has_hydrogen && candidate[3]) continue;
      if (lex_less(candidate, best, has_hydrogen ? 3 : 4)) best = candidate;
    } while (std::next_permutation(perm.begin(), perm.end()));
    out.push_back({a, best});
  }
  return out;
}

}  // namespace brevantis::cip::stereoisomers
