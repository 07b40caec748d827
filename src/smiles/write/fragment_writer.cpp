#include "smiles/write/fragment_writer.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "canon/canon.hpp"
#include "diagnostics/try.hpp"
#include "smiles/write/canon_writer.hpp"
#include "smiles/write/extension_data_ties.hpp"
#include "smiles/write/group_readings.hpp"
#include "smiles/write/perceived_group_reading.hpp"
#include "smiles/write/smiles_text.hpp"
#include "smiles/write/stereo_preparation.hpp"
#include "smiles/write/traversal.hpp"
#include "smiles/write/writer_helpers.hpp"
#include "smiles/write/writer_kekule.hpp"
#include "smiles/write/writer_rows.hpp"
#include "smiles/write/writer_stereo.hpp"
#include "valence/valence.hpp"

namespace brevantis::smiles {
namespace {

using model::BondOrder;
using model::BondStereo;
using writer::WriterRows;

constexpr uint8_t kWhite = 0;
constexpr uint8_t kBlack = 2;

FragmentSmilesError writer_error(SmilesError e) { return FragmentSmilesError::Writer{std::move(e)}; }

// The fragment writer's terms for a failure of stereo perception.
FragmentSmilesError fragment_error(writer::PerceptionError e) {
  if (auto* valence = std::get_if<valence::ValenceError>(&e))
    return FragmentSmilesError::Valence{std::move(*valence)};
  if (auto* ring = std::get_if<rings::RingFindingError>(&e))
    return FragmentSmilesError::Ring{std::move(*ring)};
  auto& stereo = std::get<stereo::legacy_stereo::StereoError>(e);
  if (const auto* group = stereo.get<stereo::legacy_stereo::StereoError::StereoGroup>())
    return FragmentSmilesError::StereoGroup{group->_0};
  return FragmentSmilesError::Stereo{std::move(stereo)};
}

// The relation a double bond keeps when one of its reference atoms is
// replaced by the other neighbour on the same side.
BondStereo other_side(BondStereo s) {
  switch (s) {
    case BondStereo::Z:
    case BondStereo::Cis:
      return BondStereo::Trans;
    case BondStereo::E:
    case BondStereo::Trans:
      return BondStereo::Cis;
    default:
      return s;
  }
}

// A selected double bond whose reference atom on a side is left out takes
// the first selected neighbour on that side instead, or loses its stereo
// where there is none.
void repair_double_bond_stereo(WriterRows& rows, std::span<const uint8_t> atom_mask,
                               std::span<const uint8_t> bond_mask) {
  for (size_t b = 0; b < rows.bonds.size(); ++b) {
    const model::Bond& bond = rows.bonds[b];
    if (!bond_mask[b] || bond.order != BondOrder::Double || bond.stereo == BondStereo::None ||
        bond.stereo_atoms.size() != 2) {
      continue;
    }
    if (atom_mask[bond.stereo_atoms[0].value] && atom_mask[bond.stereo_atoms[1].value]) continue;
    std::vector<AtomId> references = bond.stereo_atoms;
    BondStereo stereo = bond.stereo;
    bool lost = false;
    const size_t ends[2] = {bond.begin.value, bond.end.value};
    for (size_t side = 0; side < 2 && !lost; ++side) {
      const size_t atom = ends[side];
      const size_t other = ends[1 - side];
      if (atom_mask[references[side].value]) continue;
      const auto row = rows.neighbors(atom);
      std::optional<size_t> replacement;
      if (row.size() >= 3) {
        for (const auto& e : row) {
          const size_t n = e.neighbor.value;
          if (atom_mask[n] && n != references[side].value && n != other) {
            replacement = n;
            break;
          }
        }
      }
      if (!replacement) {
        lost = true;
        break;
      }
      references[side] = AtomId(*replacement);
      stereo = other_side(stereo);
    }
    model::Bond& edited = rows.edit_bonds()[b];
    if (lost) {
      edited.stereo = BondStereo::None;
      edited.stereo_atoms.clear();
    } else {
      edited.stereo = stereo;
      edited.stereo_atoms = std::move(references);
    }
  }
}

std::expected<void, FragmentSmilesError> check_selection(const FragmentSmilesWriteParams& params, size_t n,
                                                         size_t m) {
  if (params.atoms.empty()) return std::unexpected(FragmentSmilesError::NoAtomsProvided{});
  if (const auto root = params.writer.rooted_at_atom) {
    if (*root >= n) return std::unexpected(FragmentSmilesError::RootAtomOutOfRange{*root, n});
    if (std::find(params.atoms.begin(), params.atoms.end(), *root) == params.atoms.end())
      return std::unexpected(FragmentSmilesError::RootAtomNotSelected{*root});
  }
  if (params.atom_symbols && params.atom_symbols->size() < n)
    return std::unexpected(FragmentSmilesError::AtomSymbolsTooShort{params.atom_symbols->size(), n});
  if (params.bond_symbols && params.bond_symbols->size() < m)
    return std::unexpected(FragmentSmilesError::BondSymbolsTooShort{params.bond_symbols->size(), m});
  return {};
}

// The cached valences when every entry is known, else the lenient ones.
std::expected<valence::ValenceCache, FragmentSmilesError> fragment_valences(
    const WriterRows& rows, const valence::ValenceCache* cached) {
  const size_t n = rows.atoms.size();
  if (cached != nullptr) {
    const size_t explicit_len = cached->explicit_valence.size();
    const size_t implicit_len = cached->implicit_hydrogens.size();
    if (explicit_len != n || implicit_len != explicit_len) {
      return std::unexpected(
          FragmentSmilesError::ValenceAssignmentLengthMismatch{n, explicit_len, implicit_len});
    }
    bool usable = true;
    for (size_t a = 0; a < n && usable; ++a) {
      usable = cached->explicit_valence[a] >= 0 &&
               (cached->implicit_hydrogens[a] >= 0 || rows.atoms[a].properties.no_implicit);
    }
    if (usable) return *cached;
  }
  auto computed = valence::update_property_cache_lenient(rows.view());
  if (!computed) return std::unexpected(FragmentSmilesError::Valence{std::move(computed).error()});
  return std::move(*computed);
}

// Whether anything in the molecule asks for stereo perception.
bool any_stereo_marks(const model::TopologyBlock& topology) {
  for (const model::Atom& atom : topology.atoms()) {
    if (atom.properties.chiral_tag != model::ChiralTag::Unspecified) return true;
  }
  for (const model::Bond& bond : topology.bonds()) {
    if (bond.direction != model::BondDirection::None || bond.stereo != BondStereo::None) return true;
  }
  return false;
}

template <class T>
std::optional<std::span<const T>> first_entries(const std::optional<std::vector<T>>& v, size_t count) {
  if (!v) return std::nullopt;
  return std::span<const T>(v->data(), std::min(count, v->size()));
}

// The selected atoms and bonds; without a bond list, every bond between
// two selected atoms. Where the selection leaves out a bond (else both are
// empty): by bond, whether it lies on a cycle of the selection; by atom,
// how many of its selected bonds lie on a cycle of the molecule and on none
// of the selection. The walk takes ring bonds of the molecule last, so the
// ranking must tell them apart too.
struct Selection {
  std::vector<uint8_t> atoms;
  std::vector<uint8_t> bonds;
  std::vector<uint8_t> cycle_bonds;
  std::vector<uint32_t> ring_bonds_opened;
};

// Fills the cycle records of `selection`; `in_molecule` holds the
// molecule's ring-bond flags.
void find_selection_cycles(const model::TopologyBlock& topology, Selection& selection,
                           std::span<const uint8_t> in_molecule) {
  if (std::ranges::find(selection.bonds, uint8_t{0}) == selection.bonds.end()) return;
  const auto bonds = topology.bonds();
  writer::BridgeScratch scratch;
  const size_t n = topology.atom_count();
  writer::cycle_bond_flags_in_play_into(bonds, topology.adjacency(), n, selection.bonds, scratch,
                                        selection.cycle_bonds);
  std::vector<uint32_t>& opened = selection.ring_bonds_opened;
  opened.assign(n, 0);
  for (size_t b = 0; b < bonds.size(); ++b) {
    const size_t begin = bonds[b].begin.value;
    const size_t end = bonds[b].end.value;
    if (selection.bonds[b] == 0 || selection.atoms[begin] == 0 || selection.atoms[end] == 0) continue;
    if (in_molecule[b] == 0 || selection.cycle_bonds[b] != 0) continue;
    ++opened[begin];
    ++opened[end];
  }
}

std::expected<Selection, FragmentSmilesError> selection_masks(const model::TopologyBlock& topology,
                                                              const FragmentSmilesWriteParams& params,
                                                              std::span<const uint8_t> ring_bonds) {
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  Selection selection{std::vector<uint8_t>(n, 0), std::vector<uint8_t>(m, 0), {}, {}};
  for (size_t a : params.atoms) {
    if (a >= n) return std::unexpected(FragmentSmilesError::AtomOutOfRange{a, n});
    selection.atoms[a] = 1;
  }
  if (params.bonds) {
    for (size_t b : *params.bonds) {
      if (b >= m) return std::unexpected(FragmentSmilesError::BondOutOfRange{b, m});
      selection.bonds[b] = 1;
    }
    find_selection_cycles(topology, selection, ring_bonds);
    return selection;
  }
  if (const auto& root = params.writer.rooted_at_atom) {
    const writer::Components whole = writer::connected_components(topology.adjacency(), n);
    if (whole.size() > 1) {
      return std::unexpected(FragmentSmilesError::RootAtomRequiresSingleFragment{*root, whole.size()});
    }
  }
  for (size_t a : params.atoms) {
    for (const auto& e : topology.adjacency().neighbors(a)) {
      if (selection.atoms[e.neighbor.value]) selection.bonds[e.bond.value] = 1;
    }
  }
  find_selection_cycles(topology, selection, ring_bonds);
  return selection;
}

// A canonical write perceives each "or" and "and" group in the reading its
// constitution fixes (`groups_to_invert_for_perception`); whether that
// inverted any.
std::expected<bool, FragmentSmilesError> read_groups_as_constituted(const DetachedMoleculeView& view,
                                                                    WriterRows& rows,
                                                                    const valence::ValenceCache& valences) {
  if (rows.stereo_groups.empty()) return false;
  auto inverted = writer::groups_to_invert_for_perception(rows, valences, view.ring_info);
  if (!inverted) return std::unexpected(FragmentSmilesError::Rank{std::move(inverted).error()});
  if (auto r = writer::invert_stereo_groups(rows, *inverted); !r)
    return std::unexpected(writer_error(std::move(r).error()));
  return !inverted->empty();
}

// Stereo perceived on the rows unless the molecule says it is done (for
// the reading the rows show, which `read_otherwise` says they do not), and
// double-bond marks the selection cuts off repaired. Where perception
// changed an atom's hydrogens, `valences` are made again for the rows.
std::expected<void, FragmentSmilesError> prepare_stereo(const DetachedMoleculeView& view, WriterRows& rows,
                                                        const Selection& selection, bool read_otherwise,
                                                        valence::ValenceCache& valences) {
  bool perceive = !view.properties || !view.properties->props.contains("_StereochemDone");
  if (!perceive && read_otherwise) {
    auto state = writer::stereochem_done_state(view.properties);
    if (!state) return std::unexpected(writer_error(std::move(state).error()));
    perceive = *state == writer::StereochemDoneState::Computed;
  }
  if (perceive) {
    model::TopologyBlock copy = read_otherwise ? writer::whole_copy(rows).topology : view.topology.clone();
    auto perceived = writer::perceived_copy(std::move(copy), rows.view(), view.ring_info, true);
    if (!perceived) return std::unexpected(fragment_error(std::move(perceived).error()));
    auto hydrogens_changed = writer::take_back_stereo(rows, *perceived, nullptr);
    if (!hydrogens_changed) return std::unexpected(writer_error(std::move(hydrogens_changed).error()));
    if (*hydrogens_changed) valences = BV_TRY(fragment_valences(rows, nullptr));
  }
  repair_double_bond_stereo(rows, selection.atoms, selection.bonds);
  return {};
}

// How the writer ranks a selection: the fields a caller may set further
// are `groups_read_as_written`, `tie_preference` and `break_ties`.
canon::CanonicalRankOptions selection_rank_options(const SmilesWriteParams& write,
                                                   const Selection& selection) {
  canon::CanonicalRankOptions options = canonical_rank::writer_rank_options(write.isomeric_smiles);
  options.include_atom_maps = !write.ignore_atom_map_numbers;
  options.include_stereo_groups = true;
  options.ring_bonds_opened = selection.ring_bonds_opened;
  return options;
}

// The selection's ranks with `groups` for the rows' own (its classes where
// `options` breaks no ties).
std::expected<std::vector<int64_t>, FragmentSmilesError> selection_ranks(
    const WriterRows& rows, std::span<const model::StereoGroup> groups, const Selection& selection,
    std::optional<std::span<const std::string>> atom_symbols,
    std::optional<std::span<const std::string>> bond_symbols, const canon::CanonicalRankOptions& options,
    const valence::ValenceCache& valences) {
  auto ranks = canon::rank_fragment_atoms(rows.view(), selection.atoms, selection.bonds, atom_symbols,
                                          bond_symbols, options, valences, nullptr, groups);
  if (!ranks) return std::unexpected(FragmentSmilesError::Rank{std::move(ranks).error()});
  return std::move(*ranks);
}

// By atom: whether the selection holds it with all of its bonds. Only
// such a centre is written with its configuration; the others read none.
std::vector<uint8_t> held_whole(const WriterRows& rows, const Selection& selection) {
  std::vector<uint8_t> whole(rows.atoms.size(), 0);
  for (size_t a = 0; a < rows.atoms.size(); ++a) {
    whole[a] = selection.atoms[a] != 0 && !writer::has_bond_left_out(rows, a, selection.bonds);
  }
  return whole;
}

// The classes of the neighbours of centre `a` that the selection holds by
// bonds on no cycle of it, sorted, into `ends` (`classes` empty: zeros).
void bridged_end_classes(const WriterRows& rows, const Selection& selection, size_t a,
                         std::span<const int64_t> classes, std::vector<int64_t>& ends) {
  ends.clear();
  for (const auto& e : rows.neighbors(a)) {
    if (selection.atoms[e.neighbor.value] != 0 && selection.cycle_bonds[e.bond.value] == 0)
      ends.push_back(classes.empty() ? 0 : classes[e.neighbor.value]);
  }
  std::sort(ends.begin(), ends.end());
}

// By atom, given the fragment's classes (or none, for the atoms that may
// be such): whether a centre held whole shows a configuration the fragment
// has not. Two of its neighbours head branches that the classes do not
// tell apart, on bonds on no cycle of the selection: swapping those
// branches inverts the centre, so either mark names the fragment. A
// canonical text writes such a centre counter-clockwise, and it decides
// nothing of how a group reads. Empty where the selection leaves out no
// bond, as a whole molecule's perception keeps no such centre.
std::vector<uint8_t> centres_without_configuration(const WriterRows& rows, const Selection& selection,
                                                   std::span<const uint8_t> whole,
                                                   std::span<const int64_t> classes) {
  if (selection.cycle_bonds.empty()) return {};
  std::vector<uint8_t> without(rows.atoms.size(), 0);
  std::vector<int64_t> ends;
  bool any = false;
  for (size_t a = 0; a < rows.atoms.size(); ++a) {
    if (whole[a] == 0 || !model::is_tetrahedral(rows.atoms[a].properties.chiral_tag)) continue;
    bridged_end_classes(rows, selection, a, classes, ends);
    without[a] = std::adjacent_find(ends.begin(), ends.end()) != ends.end();
    any = any || without[a] != 0;
  }
  if (!any) return {};
  return without;
}

// The connected pieces of a selection: `atoms` from `starts` by each
// piece's number, `of` by atom (SIZE_MAX for atoms not selected).
struct Pieces {
  std::vector<size_t> of;
  std::vector<size_t> starts;
  std::vector<size_t> atoms;

  std::span<const size_t> holding(size_t atom) const {
    const size_t k = of[atom];
    return std::span<const size_t>(atoms).subspan(starts[k], starts[k + 1] - starts[k]);
  }
};

Pieces selection_pieces(const WriterRows& rows, const Selection& selection) {
  const size_t n = rows.atoms.size();
  std::vector<size_t> parent(n);
  for (size_t a = 0; a < n; ++a) parent[a] = a;
  for (size_t b = 0; b < rows.bonds.size(); ++b) {
    if (!selection.bonds[b]) continue;
    parent[writer::disjoint_set_root(parent, rows.bonds[b].begin.value)] =
        writer::disjoint_set_root(parent, rows.bonds[b].end.value);
  }
  Pieces pieces;
  std::vector<size_t> number_of_root(n, SIZE_MAX);
  pieces.of.assign(n, SIZE_MAX);
  size_t count = 0;
  for (size_t a = 0; a < n; ++a) {
    if (!selection.atoms[a]) continue;
    size_t& number = number_of_root[writer::disjoint_set_root(parent, a)];
    if (number == SIZE_MAX) number = count++;
    pieces.of[a] = number;
  }
  pieces.starts.assign(count + 1, 0);
  for (size_t a = 0; a < n; ++a) {
    if (pieces.of[a] != SIZE_MAX) ++pieces.starts[pieces.of[a] + 1];
  }
  for (size_t k = 0; k < count; ++k) pieces.starts[k + 1] += pieces.starts[k];
  pieces.atoms.resize(pieces.starts[count]);
  std::vector<size_t> at(pieces.starts.begin(), pieces.starts.end() - 1);
  for (size_t a = 0; a < n; ++a) {
    if (pieces.of[a] != SIZE_MAX) pieces.atoms[at[pieces.of[a]]++] = a;
  }
  return pieces;
}

// The "or" and "and" groups whose members held whole (`whole`) lie in
// more than one piece, by position. No walk sees all of such a group's
// members, so the text is the least of their readings'.
std::vector<size_t> groups_across_pieces(const WriterRows& rows, const Pieces& pieces,
                                         std::span<const uint8_t> whole) {
  std::vector<size_t> across;
  for (size_t g = 0; g < rows.stereo_groups.size(); ++g) {
    if (!model::is_relative_configuration(rows.stereo_groups[g].kind)) continue;
    std::optional<size_t> piece;
    bool spans = false;
    for (AtomId a : rows.stereo_groups[g].atoms) {
      if (a.value >= pieces.of.size() || pieces.of[a.value] == SIZE_MAX || whole[a.value] == 0) continue;
      spans = spans || (piece && *piece != pieces.of[a.value]);
      piece = pieces.of[a.value];
    }
    if (spans) across.push_back(g);
  }
  return across;
}

// The groups with each of `across` parted into one group of its kind per
// piece it has members in (bonds by their first atom), and by position in
// that list whether a group is such a part.
struct PartedGroups {
  std::vector<model::StereoGroup> groups;
  std::vector<uint8_t> parts;
};

PartedGroups groups_parted_by_piece(const WriterRows& rows, std::span<const size_t> across,
                                    const Pieces& pieces) {
  PartedGroups parted;
  const auto piece_of = [&](size_t atom) { return atom < pieces.of.size() ? pieces.of[atom] : SIZE_MAX; };
  for (size_t g = 0; g < rows.stereo_groups.size(); ++g) {
    const model::StereoGroup& group = rows.stereo_groups[g];
    if (!std::binary_search(across.begin(), across.end(), g)) {
      parted.groups.push_back(group);
      parted.parts.push_back(0);
      continue;
    }
    std::map<size_t, model::StereoGroup> by_piece;
    const auto part = [&](size_t piece) -> model::StereoGroup& {
      model::StereoGroup& p = by_piece[piece];
      p.kind = group.kind;
      return p;
    };
    for (AtomId a : group.atoms) part(piece_of(a.value)).atoms.push_back(a);
    for (BondId b : group.bonds) {
      if (b.value < rows.bonds.size()) part(piece_of(rows.bonds[b.value].begin.value)).bonds.push_back(b);
    }
    for (auto& [piece, p] : by_piece) {
      parted.groups.push_back(std::move(p));
      parted.parts.push_back(1);
    }
  }
  return parted;
}

// The canonical forms' map from each group's lowest-ranked member to the
// group, keyed by its lowest-ranked member held whole instead: the walk
// reads a group in its canonical form where it meets that key, and a
// member left out of the selection is never met, nor is the configuration
// of one whose bonds the selection cuts, nor of one without configuration
// (`unconfigured`, or empty).
std::map<size_t, size_t> keyed_by_whole_members(std::span<const model::StereoGroup> groups,
                                                const std::map<size_t, size_t>& by_lowest,
                                                std::span<const uint8_t> whole,
                                                std::span<const uint8_t> unconfigured) {
  std::map<size_t, size_t> keyed;
  for (const auto& [lowest, g] : by_lowest) {
    for (AtomId a : groups[g].atoms) {
      if (a.value >= whole.size() || whole[a.value] == 0) continue;
      if (unconfigured.empty() || unconfigured[a.value] == 0) {
        keyed.emplace(a.value, g);
        break;
      }
    }
  }
  return keyed;
}

// Writes the selection one connected piece at a time, each piece costing
// its own atoms: a selection of many small pieces is written in time
// linear in its size.
struct SelectionWriter {
  const model::TopologyBlock& topology;
  const FragmentSmilesWriteParams& params;
  const Selection& selection;
  const Pieces& pieces;
  WriterRows& rows;
  const valence::ValenceCache& valences;
  writer::TraversalState& state;
  const std::map<size_t, size_t>& group_map;
  std::optional<std::span<const std::string>> atom_symbols;
  std::optional<std::span<const std::string>> bond_symbols;
  // By atom (or empty): `centres_without_configuration`.
  std::span<const uint8_t> unconfigured;
  std::vector<uint8_t> written = std::vector<uint8_t>(topology.atom_count(), 0);
  SmilesTextWriter text_writer{};
  writer::StereoWorkTables work{};
  writer::CentreTest centre_test{topology, std::nullopt};
  std::vector<size_t> component{};
  std::vector<size_t> hidden{};
  // The selected atoms by rank (ties in the order given), the first of them
  // that may be unwritten, and how many are left.
  std::vector<size_t> by_rank{};
  size_t next = 0;
  size_t left = 0;
  bool has_metal = false;

  // Colours every atom once: selected ones white, the rest black. A piece's
  // walks then colour only the piece.
  void begin() {
    const size_t n = topology.atom_count();
    for (size_t a = 0; a < n; ++a) state.colors[a] = selection.atoms[a] ? kWhite : kBlack;
    left = static_cast<size_t>(std::count(selection.atoms.begin(), selection.atoms.end(), uint8_t{1}));
    by_rank.assign(params.atoms.begin(), params.atoms.end());
    std::stable_sort(by_rank.begin(), by_rank.end(),
                     [&](size_t x, size_t y) { return state.ranks[x] < state.ranks[y]; });
    work.reset(n, topology.bond_count());
    for (const model::Atom& atom : rows.atoms) has_metal = has_metal || elements::is_metal(atom.element);
  }

  // The root of the first piece when one is asked for, else the unwritten
  // selected atom of lowest rank.
  std::optional<size_t> next_start(bool rooted) {
    if (rooted) return *params.writer.rooted_at_atom;
    while (next < by_rank.size() && written[by_rank[next]]) ++next;
    if (next == by_rank.size()) return std::nullopt;
    return by_rank[next];
  }

  std::expected<void, FragmentSmilesError> write_piece(size_t start, bool rooted, FragmentSmilesOutput& out) {
    const SmilesWriteParams& write = params.writer;
    if (auto r = writer::find_ring_closures(rows, start, state); !r)
      return std::unexpected(writer_error(std::move(r).error()));
    for (size_t a : pieces.holding(start)) state.colors[a] = kWhite;
    state.release_cycles();
    auto walked = writer::build_traversal_items(rows, start, state);
    if (!walked) return std::unexpected(writer_error(std::move(walked).error()));
    const std::span<const writer::TraversalStackItem> stack = *walked;
    component.clear();
    for (const auto& item : stack) {
      if (item.kind == writer::TraversalStackItem::Atom) component.push_back(static_cast<size_t>(item.item));
    }
    std::sort(component.begin(), component.end());
    // A centre without configuration reads none while the walk's marks are
    // settled, then is written counter-clockwise.
    hidden.clear();
    for (size_t a : component) {
      if (a < unconfigured.size() && unconfigured[a] != 0) {
        hidden.push_back(a);
        rows.edit_atoms()[a].properties.chiral_tag = model::ChiralTag::Unspecified;
      }
    }
    if (auto r = writer::canonicalize_fragment_stereo(rows, valences, stack, state, component,
                                                      write.isomeric_smiles, write.canonical && !rooted,
                                                      group_map, centre_test, work, selection.bonds);
        !r) {
      return std::unexpected(writer_error(std::move(r).error()));
    }
    for (size_t a : hidden) rows.edit_atoms()[a].properties.chiral_tag = model::ChiralTag::TetrahedralCcw;
    const OutputOrder order{&out.atom_output_order, &out.bond_output_order};
    if (auto r = text_writer.write(rows, valences, stack, {}, write, atom_symbols, bond_symbols, out.smiles,
                                   has_metal, order);
        !r) {
      return std::unexpected(writer_error(std::move(r).error()));
    }
    for (size_t a : component) {
      written[a] = 1;
      state.colors[a] = kBlack;
    }
    left -= component.size();
    work.reset_fragment(rows, component);
    return {};
  }

  std::expected<FragmentSmilesOutput, FragmentSmilesError> write_all() {
    begin();
    FragmentSmilesOutput out;
    bool first = true;
    while (left > 0) {
      const bool rooted = first && params.writer.rooted_at_atom;
      first = false;
      const std::optional<size_t> start = next_start(rooted);
      if (!start) {
        return std::unexpected(writer_error(
            SmilesError::Model{"fragment traversal has white atoms but no selected start atom"}));
      }
      BV_TRY(write_piece(*start, rooted, out));
      if (left > 0) out.smiles.push_back('.');
    }
    return out;
  }
};

}  // namespace

std::expected<FragmentSmilesOutput, FragmentSmilesError> write_fragment_smiles(
    const DetachedMoleculeView& view, const valence::ValenceCache* valences,
    const FragmentSmilesWriteParams& params, FragmentTextFor text_for) {
  const model::TopologyBlock& topology = view.topology;
  const size_t n = topology.atom_count();
  const size_t m = topology.bond_count();
  const SmilesWriteParams& write = params.writer;
  BV_TRY(check_selection(params, n, m));
  // The walk takes ring bonds of the molecule last. Readings of the groups
  // leave the bonds as they are, so their flags are found once.
  writer::BridgeScratch bridges;
  std::vector<uint8_t> ring_bonds;
  writer::cycle_bond_flags_into(topology.bonds(), topology.adjacency(), n, bridges, ring_bonds);
  const Selection selection = BV_TRY(selection_masks(topology, params, ring_bonds));

  WriterRows rows = WriterRows::from_block(topology);
  valence::ValenceCache rows_valences = BV_TRY(fragment_valences(rows, valences));
  const bool regrouped = write.canonical && write.isomeric_smiles &&
                         BV_TRY(read_groups_as_constituted(view, rows, rows_valences));
  const bool stereo = write.isomeric_smiles && any_stereo_marks(topology);

  const auto atom_symbols = first_entries(params.atom_symbols, n);
  const auto bond_symbols = first_entries(params.bond_symbols, m);
  const Pieces pieces = selection_pieces(rows, selection);
  const std::vector<uint8_t> whole = held_whole(rows, selection);
  const std::vector<size_t> across = write.isomeric_smiles && write.canonical
                                         ? groups_across_pieces(rows, pieces, whole)
                                         : std::vector<size_t>{};
  const bool search = !across.empty() && across.size() <= writer::kMostGroupsAcrossFragments;
  // A searched reading is perceived as it reads: which ring atoms are
  // centres, and how they relate, may follow the reading of a group.
  if (stereo && !search) BV_TRY(prepare_stereo(view, rows, selection, regrouped, rows_valences));

  // Ranks, the groups' canonical forms and the Kekulé form of `read`. Where
  // the readings of groups across pieces are searched, `read` holds one of
  // them, which those groups keep: they are written as they stand, so the
  // ranks break their ties as ranks that read them as written do. Those
  // break theirs as ranks that read each such group's part in a piece as a
  // group of its own: classes of a group cannot tell apart two members
  // that only their fellows in the same piece do (each copy's end alone in
  // one group and with the rest of the copy in another).
  std::vector<uint64_t> data_ranks;
  if (write.canonical && text_for == FragmentTextFor::ExtensionBlock) {
    auto ranked = writer::extension_data_ranks(view);
    if (!ranked) return std::unexpected(writer_error(std::move(ranked).error()));
    data_ranks = std::move(*ranked);
  }
  // The ranks of `read` with the ties only extension data tell apart split
  // by it.
  const auto split_ties_by_extension_data =
      [&](const WriterRows& read, const valence::ValenceCache& read_valences,
          const canon::CanonicalRankOptions& options,
          std::vector<int64_t>& ranks) -> std::expected<void, FragmentSmilesError> {
    canon::CanonicalRankOptions untied = options;
    untied.break_ties = false;
    const std::vector<int64_t> classes = BV_TRY(selection_ranks(
        read, read.stereo_groups, selection, atom_symbols, bond_symbols, untied, read_valences));
    std::vector<size_t> selected;
    for (size_t a = 0; a < n; ++a) {
      if (selection.atoms[a] != 0) selected.push_back(a);
    }
    auto keyed = writer::rows_split_by_extension_data(read, selected, classes, data_ranks);
    if (!keyed) return std::unexpected(writer_error(std::move(keyed).error()));
    if (!*keyed) return {};
    auto by_data = canon::rank_fragment_atoms_by_numbers((*keyed)->view(), selection.atoms, selection.bonds,
                                                         atom_symbols, bond_symbols, options, read_valences,
                                                         read.stereo_groups);
    if (!by_data) return std::unexpected(FragmentSmilesError::Rank{std::move(by_data).error()});
    ranks = std::move(*by_data);
    return {};
  };
  std::map<size_t, size_t> group_map;
  std::vector<uint8_t> unconfigured;
  const auto prepare = [&](WriterRows& read, valence::ValenceCache& read_valences,
                           writer::TraversalState& walk) -> std::expected<void, FragmentSmilesError> {
    walk.reset(n, m, true, !write.canonical);
    if (write.canonical) {
      std::vector<uint64_t> preference;
      canon::CanonicalRankOptions options = selection_rank_options(write, selection);
      if (search) {
        const PartedGroups parted = groups_parted_by_piece(read, across, pieces);
        canon::CanonicalRankOptions parted_options = options;
        parted_options.groups_read_as_written = parted.parts;
        const std::vector<int64_t> parted_ranks = BV_TRY(selection_ranks(
            read, parted.groups, selection, atom_symbols, bond_symbols, parted_options, read_valences));
        std::vector<uint8_t> as_written(read.stereo_groups.size(), 0);
        for (size_t g : across) as_written[g] = 1;
        preference.assign(parted_ranks.begin(), parted_ranks.end());
        canon::CanonicalRankOptions written_options = options;
        written_options.groups_read_as_written = as_written;
        written_options.tie_preference = preference;
        const std::vector<int64_t> written_ranks = BV_TRY(selection_ranks(
            read, read.stereo_groups, selection, atom_symbols, bond_symbols, written_options, read_valences));
        preference.assign(written_ranks.begin(), written_ranks.end());
      }
      options.tie_preference = preference;
      std::vector<int64_t> ranks = BV_TRY(selection_ranks(read, read.stereo_groups, selection, atom_symbols,
                                                          bond_symbols, options, read_valences));
      if (!data_ranks.empty()) BV_TRY(split_ties_by_extension_data(read, read_valences, options, ranks));
      unconfigured.clear();
      if (write.isomeric_smiles && !centres_without_configuration(read, selection, whole, {}).empty()) {
        options.break_ties = false;
        const std::vector<int64_t> classes = BV_TRY(selection_ranks(
            read, read.stereo_groups, selection, atom_symbols, bond_symbols, options, read_valences));
        unconfigured = centres_without_configuration(read, selection, whole, classes);
      }
      for (size_t a = 0; a < n; ++a) walk.ranks[a] = static_cast<int32_t>(ranks[a]);
    }
    walk.ring_bonds = ring_bonds;
    walk.bond_symbols = bond_symbols;
    walk.bonds_in_play = std::span<const uint8_t>(selection.bonds);
    group_map.clear();
    if (write.isomeric_smiles && write.canonical) {
      // Searched groups across pieces keep the reading given: a first
      // member's tag the canonical forms changed tells to invert it back.
      std::vector<AtomId> first_atoms;
      std::vector<model::ChiralTag> first_tags;
      for (size_t g : across) {
        const model::StereoGroup& group = read.stereo_groups[g];
        const AtomId first = group.atoms.empty() ? AtomId(0) : group.atoms.front();
        first_atoms.push_back(first);
        first_tags.push_back(group.atoms.empty() ? model::ChiralTag::Unspecified
                                                 : read.atoms[first.value].properties.chiral_tag);
      }
      auto map = writer::canonicalize_stereo_groups(read, walk.ranks);
      if (!map) return std::unexpected(writer_error(std::move(map).error()));
      group_map = keyed_by_whole_members(read.stereo_groups, *map, whole, unconfigured);
      for (size_t k = 0; search && k < across.size(); ++k) {
        const model::StereoGroup& group = read.stereo_groups[across[k]];
        if (!group.atoms.empty() && read.atoms[first_atoms[k].value].properties.chiral_tag != first_tags[k]) {
          if (auto r = writer::invert_stereo_group(read, group.atoms, group.bonds); !r)
            return std::unexpected(writer_error(std::move(r).error()));
        }
      }
      for (auto it = group_map.begin(); it != group_map.end();) {
        const bool spans = std::binary_search(across.begin(), across.end(), it->second);
        it = spans ? group_map.erase(it) : std::next(it);
      }
    }
    if (write.kekule) {
      // Kekulized within the whole molecule: the rings are the molecule's, so
      // the atoms of a partly selected ring are not taken for a ring-less
      // aromatic chain.
      if (auto r = writer::kekulize_selection_into(read, read_valences, selection.atoms, selection.bonds,
                                                   view.ring_info);
          !r)
        return std::unexpected(writer_error(std::move(r).error()));
    }
    return {};
  };
  if (!search) {
    writer::TraversalState state;
    BV_TRY(prepare(rows, rows_valences, state));
    SelectionWriter writer{topology, params,    selection,    pieces,       rows,        rows_valences,
                           state,    group_map, atom_symbols, bond_symbols, unconfigured};
    return writer.write_all();
  }
  std::vector<model::ChiralTag> tags;
  using Written = std::expected<std::pair<FragmentSmilesOutput, writer::ReadingRank>, FragmentSmilesError>;
  return writer::least_reading(across.size(), [&](size_t reading) -> Written {
    WriterRows read = rows;
    for (size_t k = 0; k < across.size(); ++k) {
      if ((reading >> k & 1) == 0) continue;
      const model::StereoGroup& group = rows.stereo_groups[across[k]];
      if (auto r = writer::invert_stereo_group(read, group.atoms, group.bonds); !r)
        return std::unexpected(writer_error(std::move(r).error()));
    }
    valence::ValenceCache read_valences = rows_valences;
    if (stereo) BV_TRY(prepare_stereo(view, read, selection, regrouped || reading != 0, read_valences));
    writer::TraversalState walk;
    BV_TRY(prepare(read, read_valences, walk));
    SelectionWriter writer{topology, params,    selection,    pieces,       read,        read_valences,
                           walk,     group_map, atom_symbols, bond_symbols, unconfigured};
    FragmentSmilesOutput written = BV_TRY(writer.write_all());
    // A reading is told by the configurations the text shows.
    tags.clear();
    for (size_t a = 0; a < n; ++a) {
      const bool shown = whole[a] != 0 && (unconfigured.empty() || unconfigured[a] == 0);
      tags.push_back(shown ? read.atoms[a].properties.chiral_tag : model::ChiralTag::Unspecified);
    }
    writer::ReadingRank rank =
        writer::rank_reading(read.stereo_groups, across, written.smiles, written.atom_output_order, tags);
    return std::pair{std::move(written), std::move(rank)};
  });
}

}  // namespace brevantis::smiles
