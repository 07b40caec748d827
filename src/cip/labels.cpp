/*
 * Finds the stereo centres and stereo bonds of a molecule, works out a CIP descriptor for each
 * selected one and stores it as properties. assign_cip_labels drives the work: it turns the
 * options into masks, strips old labels, builds a view of the topology, and then finds, labels,
 * collects and writes in that order. Each Configuration owns a digraph that labelling re-roots and
 * expands, and keeps its result in label_slot until it is collected. One IterationBudget is shared
 * by all labelling calls of a run. Results go into a copy of the topology, made only when
 * something has to change.
 */
#include "cip/labels.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "model/properties/property_numeric.hpp"
#include "model/properties/property_read_errors.hpp"
#include "threads/interrupt.hpp"

namespace brevantis::cip {
namespace {

using model::BondStereo;

// The first key goes on the molecule, the next two on labelled atoms and bonds. The rank key is
// only read here, to choose the stereo atoms of a Z or E bond that has none recorded.
constexpr std::string_view kComputedKey = "_CIPComputed";
constexpr std::string_view kCodeKey = "_CIPCode";
constexpr std::string_view kOrderKey = "_CIPNeighborOrder";
constexpr std::string_view kRankKey = "_CIPRank";

// Roots the digraph at the first focus and fills in the values of a tetrahedral centre; the bond
// cases in find_configurations overwrite kind, bond and stereo afterwards. The graph is built
// before foci is moved into the result, because it reads foci[0].
std::expected<Configuration, CipLabelerError> new_configuration(const CipMoleculeView& view,
                                                                std::vector<uint32_t> foci,
                                                                bool duplicate_root_bonds) {
  if (foci.empty()) return std::unexpected(CipLabelerError::EmptyConfigurationFoci{});
  auto graph = BV_TRY(CipDigraph::new_(view, foci[0], duplicate_root_bonds));
  Configuration c{ConfigurationKind::Tetrahedral, std::move(graph), std::move(foci), {}, false, 0, model::BondStereo::None, {}, std::nullopt};
  return c;
}

// True when c is bonded to a and is neither a itself nor b, the atom across the bond under study.
bool is_ligand_of(const model::TopologyBlock& topology, uint32_t a, uint32_t b, uint32_t c) {
  if (c == a || c == b || c >= topology.atom_count()) return false;
  for (const auto& entry : topology.adjacency().neighbors(a)) {
    if (entry.neighbor.value == c) return true;
  }
  return false;
}

// Compares the stored ranks of the neighbours of atom, leaving out the one across the bond. A
// neighbour without a rank ends the search with no answer, which is not an error here; the caller
// turns it into one.
std::expected<std::optional<uint32_t>, CipLabelerError> find_highest_cip_neighbor(
    const model::TopologyBlock& topology, uint32_t atom, uint32_t excluded) {
  std::optional<uint32_t> best;
  uint32_t best_rank = 0;
  for (const auto& entry : topology.adjacency().neighbors(atom)) {
    const uint32_t neighbor = static_cast<uint32_t>(entry.neighbor.value);
    if (neighbor == excluded) continue;
    const model::properties::PropertyValue* value = topology.atoms()[neighbor].properties.props.get(kRankKey);
    if (value == nullptr) return std::nullopt;
    auto rank = model::properties::property_numeric::as_u32(*value);
    if (!rank) {
      auto& error = rank.error();
      // A property of the wrong kind gets its own error with the kind found; other read failures
      // are wrapped whole.
      if (auto* kind = error.get<model::properties::UnsignedPropertyError::InvalidKind>()) {
        return std::unexpected(CipLabelerError::InvalidPropertyKind{neighbor, std::string(kRankKey), kind->kind});
      }
      return std::unexpected(
          CipLabelerError::UnsignedPropertyRead{neighbor, std::string(kRankKey), std::move(error)});
    }
    if (!best || *rank > best_rank) {
      best = neighbor;
      best_rank = *rank;
    } else if (*rank == best_rank) {
      best.reset();
      std::fputs("Warning: duplicate CIP ranks found in findHighestCIPNeighbor()\n", stderr);
    }
  }
  return best;
}

}  // namespace

// Returns unselected configurations too, since attach_auxiliary uses them to label inner nodes of
// another digraph; the masks only set the selected flag. They are indexed without a check and need
// one entry per atom and per bond. Centres come first in atom order, then bonds in bond order.
std::expected<std::vector<Configuration>, CipLabelerError> find_configurations(const CipMoleculeView& view,
                                                                               std::span<const uint8_t> atoms,
                                                                               std::span<const uint8_t> bonds) {
  const auto& topology = view.topology();
  std::vector<Configuration> found;
  for (uint32_t atom = 0; atom < topology.atom_count(); ++atom) {
    if (!model::is_tetrahedral(topology.atoms()[atom].properties.chiral_tag)) continue;
    const auto neighbors = topology.adjacency().neighbors(atom);
    if (neighbors.size() < 2 || neighbors.size() > 4) continue;
    Configuration c = BV_TRY(new_configuration(view, {atom}, false));
    for (const auto& entry : neighbors) c.carriers.push_back(static_cast<uint32_t>(entry.neighbor.value));
    // A centre always gets four carriers, in adjacency order and then filled up. With three
    // neighbours a, b, c the list is a, b, c, centre; with two it is a, b, centre, absent.
    if (neighbors.size() == 3) c.carriers.push_back(atom);
    if (neighbors.size() == 2) {
      c.carriers.push_back(atom);
      c.carriers.push_back(std::nullopt);
    }
    c.selected = atoms[atom];
    found.push_back(std::move(c));
  }
  for (size_t bond = 0; bond < topology.bond_count(); ++bond) {
    const auto& record = topology.bonds()[bond];
    const uint32_t begin = static_cast<uint32_t>(record.begin.value);
    const uint32_t end = static_cast<uint32_t>(record.end.value);
    const BondStereo stereo = record.stereo;
    const bool double_stereo = stereo == BondStereo::Z || stereo == BondStereo::E || stereo == BondStereo::Cis ||
                               stereo == BondStereo::Trans;
    if (double_stereo && record.order == model::BondOrder::Double) {
      uint32_t s_begin;
      uint32_t s_end;
      // Recorded stereo atoms take precedence. Without them Z and E fall back on the ranks,
      // because those two are defined by the higher-ranked ligands, while Cis and Trans have no
      // reference and fail the whole call.
      if (record.stereo_atoms.size() == 2) {
        s_begin = static_cast<uint32_t>(record.stereo_atoms[0].value);
        s_end = static_cast<uint32_t>(record.stereo_atoms[1].value);
      } else if (stereo == BondStereo::Z || stereo == BondStereo::E) {
        auto a = BV_TRY(find_highest_cip_neighbor(topology, begin, end));
        auto b = BV_TRY(find_highest_cip_neighbor(topology, end, begin));
        if (!a || !b) return std::unexpected(CipLabelerError::IncorrectNumberOfStereoAtoms{});
        s_begin = *a;
        s_end = *b;
      } else {
        std::fprintf(stderr, "Unable to assign stereo atoms for bond %zu\n", bond);
        return std::unexpected(CipLabelerError::IncorrectNumberOfStereoAtoms{});
      }
      // Stereo atoms that are not two distinct ligands, one at each end, make the bond be passed
      // over without an error.
      if (s_begin == s_end || !is_ligand_of(topology, begin, end, s_begin) ||
          !is_ligand_of(topology, end, begin, s_end)) {
        continue;
      }
      Configuration c = BV_TRY(new_configuration(view, {begin, end}, false));
      c.kind = ConfigurationKind::Sp2Bond;
      c.bond = bond;
      // From here on the value only says whether the two carriers lie on the same side. It is also
      // what write_label_entries stores, so a labelled Z bond ends up as Cis with its two carriers
      // as stereo atoms.
      c.stereo = (stereo == BondStereo::Z || stereo == BondStereo::Cis) ? BondStereo::Cis : BondStereo::Trans;
      c.carriers = {s_begin, s_end};
      c.selected = bonds[bond];
      found.push_back(std::move(c));
    } else if ((stereo == BondStereo::AtropCw || stereo == BondStereo::AtropCcw) &&
               record.order == model::BondOrder::Single) {
      // Each side's carrier is the far atom of its other bond with the
      // lowest far-atom index.
      auto side = [&](uint32_t atom, uint32_t across) {
        std::optional<uint32_t> best;
        for (const auto& entry : topology.adjacency().neighbors(atom)) {
          const auto far = static_cast<uint32_t>(entry.neighbor.value);
          if (entry.bond.value == bond || far == across) continue;
          if (!best || far < *best) best = far;
        }
        return best;
      };
      const auto s_begin = side(begin, end);
      const auto s_end = side(end, begin);
      // An end with no other neighbour has no carrier to measure the axis against, so the bond is
      // skipped.
      if (!s_begin || !s_end) continue;
      // The atropisomer case is the only one that asks for duplicate root bonds.
      Configuration c = BV_TRY(new_configuration(view, {begin, end}, true));
      c.kind = ConfigurationKind::AtropisomerBond;
      c.bond = bond;
      c.stereo = stereo;
      c.carriers = {*s_begin, *s_end};
      c.selected = bonds[bond];
      found.push_back(std::move(c));
    }
  }
  return found;
}

// Fills neighbor_order along with the descriptor it returns. set_primary_label copies that order,
// so it has to be called after this.
std::expected<Descriptor, CipLabelerError> Configuration::label(const CipRuleList& rules, IterationBudget& budget) {
  // attach_auxiliary may have left the digraph rooted at an inner node, and the ranking must start
  // from the original root again.
  if (digraph.current_root() != digraph.root()) BV_TRY(digraph.change_root(digraph.root()));
  if (kind == ConfigurationKind::Tetrahedral) {
    return label_tetrahedral(digraph, digraph.root(), foci[0], carriers, neighbor_order, rules, budget);
  }
  return label_bond(kind, digraph, digraph.root(), foci, carriers, stereo, neighbor_order, rules, budget);
}

// Checks the descriptor against the kind by its numeric value, so these ranges depend on the order
// of the Descriptor enumerators: 3 to 6 for centres, 7 to 10 for double bonds, 11 to 14 for
// atropisomer bonds. Code 8 is accepted for a double bond and refused for a centre. On an error
// label_slot keeps what it had.
std::expected<void, CipLabelerError> Configuration::set_primary_label(Descriptor d) {
  const auto code = static_cast<uint8_t>(d);
  switch (kind) {
    case ConfigurationKind::Tetrahedral:
      if (code <= 2) return std::unexpected(CipLabelerError::InvalidAtomDescriptor{});
      if (code > 6) return std::unexpected(CipLabelerError::DescriptorNotSupportedForAtoms{});
      break;
    case ConfigurationKind::Sp2Bond:
      if (code <= 2) return std::unexpected(CipLabelerError::InvalidBondDescriptor{});
      if (code < 7 || code > 10) return std::unexpected(CipLabelerError::DescriptorNotSupportedForDoubleBonds{});
      break;
    case ConfigurationKind::AtropisomerBond:
      if (code <= 2) return std::unexpected(CipLabelerError::InvalidBondDescriptor{});
      if (code < 11 || code > 14) {
        return std::unexpected(CipLabelerError::DescriptorNotSupportedForAtropisomerBonds{});
      }
      break;
  }
  CipLabelEntry entry;
  entry.kind = kind;
  entry.neighbor_order = neighbor_order;
  entry.descriptor = std::string(as_str(d));
  entry.index = kind == ConfigurationKind::Tetrahedral ? foci[0] : bond;
  // Only double bonds carry stereo data in their entry. The other kinds keep the defaults, which
  // write_label_entries does not read for them.
  if (kind == ConfigurationKind::Sp2Bond) {
    if (carriers.size() < 2 || !carriers[0] || !carriers[1]) {
      return std::unexpected(CipLabelerError::IncorrectNumberOfStereoAtoms{});
    }
    entry.stereo = stereo;
    entry.stereo_atoms[0] = *carriers[0];
    entry.stereo_atoms[1] = *carriers[1];
  }
  label_slot = std::move(entry);
  return {};
}

namespace {

// The descriptor of configuration `other` seen from `node` of `graph`.
std::expected<Descriptor, CipLabelerError> label_from(Configuration& other, CipDigraph& graph, uint32_t node,
                                                      const CipRuleList& rules, IterationBudget& budget) {
  // The ligand order goes into a scratch vector, so the neighbor_order and label_slot of other are
  // not touched by an auxiliary labelling.
  std::vector<uint32_t> order;
  if (other.kind == ConfigurationKind::Tetrahedral) {
    BV_TRY(graph.change_root(node));
    return label_tetrahedral(graph, node, other.foci[0], other.carriers, order, rules, budget);
  }
  return label_bond(other.kind, graph, node, other.foci, other.carriers, other.stereo, order, rules, budget);
}

// Labels the other configurations met in `target`'s digraph on that
// digraph, farthest first, and attaches their descriptors to its nodes.
std::expected<void, CipLabelerError> attach_auxiliary(std::vector<Configuration>& configurations, size_t target,
                                                      const CipRuleList& rules, IterationBudget& budget) {
  CipDigraph& graph = configurations[target].digraph;
  struct Work {
    uint32_t node;
    size_t configuration;
    int32_t distance;
  };
  std::vector<Work> work;
  // Configurations whose focus the digraph reached before it is unfolded.
  std::vector<uint8_t> held(graph.view().atom_count(), 0);
  // This has to run before the expansion below. Afterwards the graph would hold far more atoms,
  // and configurations that the earlier ranking never reached would count as present.
  for (size_t n = 0; n < graph.node_count(); ++n) {
    if (auto atom = graph.node(static_cast<uint32_t>(n)).atom_index()) held[*atom] = 1;
  }
  std::vector<uint8_t> present(configurations.size(), 0);
  for (size_t o = 0; o < configurations.size(); ++o) {
    // One focus already in the graph is enough for a bond to be considered.
    for (uint32_t focus : configurations[o].foci) present[o] |= held[focus];
  }
  std::vector<uint32_t> all;
  {
    std::vector<uint32_t> queue{graph.current_root()};
    // Breadth-first walk that unfolds the whole digraph. Each node is expanded before its edges
    // are read, as expansion can add edges, and only edges that begin at the node are followed,
    // which leads away from the root. The loop uses an index because the queue grows while it
    // runs.
    for (size_t k = 0; k < queue.size(); ++k) {
      BV_TRY(graph.expand(queue[k]));
      for (uint32_t e : graph.node(queue[k]).edges) {
        if (graph.edge(e).begin == queue[k]) queue.push_back(graph.edge(e).end);
      }
    }
    all = std::move(queue);
  }
  for (size_t o = 0; o < configurations.size(); ++o) {
    if (o == target || !present[o]) continue;
    const Configuration& other = configurations[o];
    const auto first = static_cast<int32_t>(other.foci[0]);
    // The same atom can stand at several nodes of the digraph, one for each path that reaches it,
    // so one configuration may add several work items. Duplicate nodes are left out.
    for (uint32_t n : all) {
      const Node& node = graph.node(n);
      if (node.atom != first || node.has(node_flags::DUPLICATE_MASK)) continue;
      uint32_t representative = n;
      if (other.foci.size() > 1) {
        const auto second = static_cast<int32_t>(other.foci[1]);
        for (uint32_t e : node.edges) {
          const Edge& edge = graph.edge(e);
          const uint32_t far = edge.begin == n ? edge.end : edge.begin;
          const Node& far_node = graph.node(far);
          if (far_node.atom != second || far_node.has(node_flags::DUPLICATE_MASK)) continue;
          // A bond is labelled from whichever of its two focus nodes lies nearer the root. With
          // the first focus at distance 3 and the second at 2, the work item gets the second node
          // and distance 2.
          if (far_node.distance < node.distance) representative = far;
        }
        if (graph.node(representative).has(node_flags::DUPLICATE_MASK)) continue;
      }
      work.push_back({representative, o, graph.node(representative).distance});
    }
  }
  // Farthest first, so that nearer nodes are labelled with the outer descriptors in place. The
  // stable sort keeps items of equal distance in the order they were found.
  std::stable_sort(work.begin(), work.end(), [](const Work& x, const Work& y) { return x.distance > y.distance; });
  // Descriptors of one distance wait here until all of that distance are computed, so they cannot
  // influence each other through the graph. With distances 5, 5, 3 both outer ones are computed
  // first, then attached together, and only then is the one at 3 labelled.
  std::map<uint32_t, Descriptor> pending;
  auto flush = [&]() {
    for (const auto& [n, d] : pending) graph.node_mut(n).aux = d;
    pending.clear();
  };
  // Starts above any real distance, so the first item sets the level after flushing an empty map.
  int32_t level = INT32_MAX;
  for (const Work& w : work) {
    if (w.distance < level) {
      flush();
      level = w.distance;
    }
    pending[w.node] = BV_TRY(label_from(configurations[w.configuration], graph, w.node, rules, budget));
  }
  // The last level has no nearer item after it to trigger its flush.
  flush();
  return {};
}

}  // namespace

// Works in two passes. The first tries each selected configuration with the constitutional rules;
// the second takes those still without a label through the full rules, and if that does not
// decide, through the full rules again with auxiliary descriptors attached. A configuration that
// stays Unknown gets no label and causes no error.
std::expected<void, CipLabelerError> label_configurations(std::vector<Configuration>& configurations,
                                                          uint32_t max_recursive_iterations) {
  const CipRuleList constitutional = constitutional_rules();
  const CipRuleList full = full_rules();
  IterationBudget budget;
  // The remaining count is signed, so larger limits are capped: 3000000000 becomes 2147483647. A
  // limit of 0 turns the check off through second_limited. This count is set once for the run,
  // unlike the first one, which starts afresh for each configuration.
  budget.second_remaining = static_cast<int32_t>(std::min<uint32_t>(max_recursive_iterations, INT32_MAX));
  budget.second_limited = max_recursive_iterations != 0;

  for (auto& c : configurations) {
    if (!c.selected) continue;
    budget.first_limited = true;
    budget.first_remaining = 2000;
    auto d = c.label(constitutional, budget);
    budget.first_limited = false;
    if (!d) {
      // Running out of the 2000 steps only puts the configuration off to the second pass. Other
      // errors end the run, while labels already set stay in their slots for the caller.
      if (d.error().is<CipLabelerError::MaxIterationsExceeded>()) continue;
      return std::unexpected(std::move(d).error());
    }
    if (*d != Descriptor::Unknown) BV_TRY(c.set_primary_label(*d));
  }
  for (size_t i = 0; i < configurations.size(); ++i) {
    auto& c = configurations[i];
    if (!c.selected || c.label_slot) continue;
    Descriptor d = BV_TRY(c.label(full, budget));
    if (d != Descriptor::Unknown) {
      BV_TRY(c.set_primary_label(d));
      continue;
    }
    // Writes into the digraph of c itself, so the next label call, which uses the same digraph,
    // can give a different answer than the one just before.
    BV_TRY(attach_auxiliary(configurations, i, full, budget));
    d = BV_TRY(c.label(full, budget));
    if (d != Descriptor::Unknown) BV_TRY(c.set_primary_label(d));
  }
  return {};
}

std::vector<CipLabelEntry> collect_label_entries(const std::vector<Configuration>& configurations) {
  std::vector<CipLabelEntry> entries;
  for (const auto& c : configurations) {
    if (c.selected && c.label_slot) entries.push_back(*c.label_slot);
  }
  return entries;
}

// For example 4, 0, 7 gives "[4,0,7]", and an empty order gives "[]".
std::string neighbor_order_text(std::span<const uint32_t> order) {
  std::string text = "[";
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(order[i]);
  }
  text += ']';
  return text;
}

// Takes the topology apart, writes the entries and puts it together again. On an error the entries
// before the failing one remain written.
std::expected<void, CipLabelerError> write_label_entries(model::TopologyBlock& topology,
                                                         const std::vector<CipLabelEntry>& entries) {
  auto parts = std::move(topology).into_parts();
  // The lambda is called at once and its result kept, so that an error inside it cannot leave the
  // function before the topology is rebuilt. An early return from the function itself would leave
  // the caller with a moved-from block.
  auto write = [&]() -> std::expected<void, CipLabelerError> {
    for (const auto& entry : entries) {
      const std::string order = neighbor_order_text(entry.neighbor_order);
      if (entry.kind == ConfigurationKind::Tetrahedral) {
        if (entry.index >= parts.atoms.size()) {
          return std::unexpected(CipLabelerError::AtomIndexOutOfRange{entry.index, parts.atoms.size()});
        }
        auto& props = parts.atoms[entry.index].properties.props;
        auto fail = [&](model::properties::PropertyError e) { return CipLabelerError::AtomProperty{entry.index, std::move(e)}; };
        BV_TRY_MAP(props.insert(kCodeKey, model::properties::PropertyValue::from_str(entry.descriptor)), fail);
        // The order is stored as a computed property, unlike the code, which is inserted as an
        // ordinary one.
        BV_TRY_MAP(props.set_computed(kOrderKey, model::properties::PropertyValue::from_str(order)), fail);
        continue;
      }
      if (entry.index >= parts.bonds.size()) {
        return std::unexpected(CipLabelerError::BondIndexOutOfRange{entry.index, parts.bonds.size()});
      }
      auto& bond = parts.bonds[entry.index];
      if (entry.kind == ConfigurationKind::Sp2Bond) {
        bond.stereo_atoms = {AtomId{entry.stereo_atoms[0]}, AtomId{entry.stereo_atoms[1]}};
        bond.stereo = entry.stereo;
      }
      auto fail = [&](model::properties::PropertyError e) { return CipLabelerError::BondValue{entry.index, model::properties::to_bond_property_error(std::move(e))}; };
      BV_TRY_MAP(bond.properties.insert(kCodeKey, model::properties::PropertyValue::from_str(entry.descriptor)), fail);
      BV_TRY_MAP(bond.properties.set_computed(kOrderKey, model::properties::PropertyValue::from_str(order)), fail);
    }
    return {};
  }();
  auto rebuilt = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                  std::move(parts.substance_groups), std::move(parts.stereo_groups));
  if (!rebuilt) fatal("CIP label storage changed no invariant of the topology");
  topology = std::move(*rebuilt);
  return write;
}

std::expected<CipLabelOutcome, CipLabelerError> assign_cip_labels(const model::TopologyBlock& topology,
                                                                  const model::properties::MoleculeProperties& properties,
                                                                  const CipLabelOptions& options,
                                                                  std::optional<std::vector<int32_t>> implicit_hydrogens,
                                                                  const rings::RingInfo* ring_info) {
  const size_t atom_count = topology.atom_count();
  const size_t bond_count = topology.bond_count();
  // Atom and bond indices are narrowed to 32 bits further on, so larger counts are refused before
  // any work starts.
  if (atom_count > UINT32_MAX) {
    return std::unexpected(CipLabelerError::SourceIndexWidthExceeded{"atom count", atom_count});
  }
  if (bond_count > UINT32_MAX) {
    return std::unexpected(CipLabelerError::SourceIndexWidthExceeded{"bond count", bond_count});
  }
  // The masks below are indexed with these values directly, so each must be in range first.
  for (uint64_t a : options.atoms.value_or(std::vector<uint64_t>{})) {
    if (a >= atom_count) return std::unexpected(CipLabelerError::AtomIndexOutOfRange{a, atom_count});
  }
  for (uint64_t b : options.bonds.value_or(std::vector<uint64_t>{})) {
    if (b >= bond_count) return std::unexpected(CipLabelerError::BondIndexOutOfRange{b, bond_count});
  }
  // An absent list and an empty one mean the same. With neither list filled everything is
  // selected; with atoms = {3} and no bonds only atom 3 is, and no bond.
  const bool all = (!options.atoms || options.atoms->empty()) && (!options.bonds || options.bonds->empty());
  std::vector<uint8_t> atom_mask(atom_count, all);
  std::vector<uint8_t> bond_mask(bond_count, all);
  if (!all) {
    for (uint64_t a : options.atoms.value_or(std::vector<uint64_t>{})) atom_mask[a] = true;
    for (uint64_t b : options.bonds.value_or(std::vector<uint64_t>{})) bond_mask[b] = true;
  }

  // Lives until the function returns, so it spans the labelling and the later check for an
  // interrupt.
  threads::interrupt::InterruptScope interrupts;
  if (!interrupts.installed()) {
    return std::unexpected(CipLabelerError::InvalidInternalState{"cannot install CIP SIGINT handler"});
  }
  CipLabelOutcome outcome{std::nullopt, properties.clone(), false};
  // Removed at the start and set again only after a complete, uninterrupted run over the whole
  // molecule, so a partial run does not leave the marker behind.
  BV_TRY_MAP(outcome.properties.props.remove(kComputedKey),
             [](model::properties::PropertyError e) { return CipLabelerError::MoleculeProperty{std::move(e)}; });

  // Old labels of the candidates go; the topology is copied only if one has any.
  auto owned = [&]() -> model::TopologyBlock& {
    if (!outcome.topology) outcome.topology = topology.clone();
    return *outcome.topology;
  };
  bool stale = false;
  for (size_t a = 0; a < atom_count && !stale; ++a) {
    const auto& props = topology.atoms()[a].properties.props;
    stale = atom_mask[a] && (props.contains(kCodeKey) || props.contains(kOrderKey));
  }
  for (size_t b = 0; b < bond_count && !stale; ++b) {
    const auto& props = topology.bonds()[b].properties;
    stale = bond_mask[b] && (props.contains(kCodeKey) || props.contains(kOrderKey));
  }
  if (stale) {
    auto parts = std::move(owned()).into_parts();
    // The block was just moved from; clearing it keeps an emptied topology from being taken for a
    // valid copy.
    outcome.topology.reset();
    std::optional<CipLabelerError> failure;
    for (size_t a = 0; a < atom_count && !failure; ++a) {
      if (!atom_mask[a]) continue;
      auto& props = parts.atoms[a].properties.props;
      for (auto key : {kCodeKey, kOrderKey}) {
        if (!props.contains(key)) continue;
        if (auto r = props.remove(key); !r) failure = CipLabelerError::AtomProperty{a, std::move(r).error()};
      }
    }
    for (size_t b = 0; b < bond_count && !failure; ++b) {
      if (!bond_mask[b]) continue;
      auto& props = parts.bonds[b].properties;
      for (auto key : {kCodeKey, kOrderKey}) {
        if (!props.contains(key)) continue;
        if (auto r = props.remove(key); !r) failure = CipLabelerError::BondValue{b, model::properties::to_bond_property_error(std::move(r).error())};
      }
    }
    // Only the copy was taken apart, so returning here without rebuilding it leaves the caller's
    // topology as it was.
    if (failure) return std::unexpected(std::move(*failure));
    auto rebuilt = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                                    std::move(parts.substance_groups),
                                                    std::move(parts.stereo_groups));
    if (!rebuilt) fatal("removing CIP labels changed no invariant of the topology");
    outcome.topology = std::move(*rebuilt);
  }

  // Binds to the copy if old labels were stripped and to the caller's block otherwise, without
  // another clone. Atom and bond indices are the same in both.
  const model::TopologyBlock& current = outcome.topology ? *outcome.topology : topology;
  // Ring data is passed on only when it is initialized and its find type is not Other; otherwise
  // the view gets a null pointer.
  const rings::RingInfo* rings =
      ring_info != nullptr && ring_info->initialized && ring_info->find_type != rings::RingFindType::Other
          ? ring_info
          : nullptr;
  CipMoleculeView view(current, std::move(implicit_hydrogens), rings);
  auto configurations = BV_TRY(find_configurations(view, atom_mask, bond_mask));
  if (auto labelled = label_configurations(configurations, options.max_recursive_iterations); !labelled) {
    // An interrupt is not a failure: labels finished before it are still collected and written
    // below, and the outcome is marked as interrupted.
    if (!labelled.error().is<CipLabelerError::ControlCCaught>()) {
      return std::unexpected(std::move(labelled).error());
    }
  }
  outcome.interrupted = threads::interrupt::requested();
  if (outcome.interrupted) std::fputs("Interrupted, cancelling CIP label calculation\n", stderr);
  // The entries are copies, so the view and the configurations are no longer read once
  // write_label_entries takes the topology apart.
  const auto entries = collect_label_entries(configurations);
  if (!entries.empty()) BV_TRY(write_label_entries(owned(), entries));
  if (!outcome.interrupted && all) {
    BV_TRY_MAP(outcome.properties.props.set_computed(kComputedKey, model::properties::PropertyValue::from_bool(true)),
               [](model::properties::PropertyError e) { return CipLabelerError::MoleculeProperty{std::move(e)}; });
  }
  return outcome;
}

}  // namespace brevantis::cip
