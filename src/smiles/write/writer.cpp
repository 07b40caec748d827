#include "smiles/write/writer.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "diagnostics/try.hpp"
#include "model/properties/property_errors.hpp"
#include "rings/rings_sssr.hpp"
#include "scratch/scratch_lease.hpp"
#include "smiles/write/canon_writer.hpp"
#include "smiles/write/extension_data_ties.hpp"
#include "smiles/write/group_readings.hpp"
#include "smiles/write/linked_fragments.hpp"
#include "smiles/write/mirror_ring_stereo.hpp"
#include "smiles/write/perceived_group_reading.hpp"
#include "smiles/write/smiles_text.hpp"
#include "smiles/write/stereo_preparation.hpp"
#include "smiles/write/stereo_scan.hpp"
#include "smiles/write/traversal.hpp"
#include "smiles/write/writer_helpers.hpp"
#include "smiles/write/writer_kekule.hpp"
#include "smiles/write/writer_rows.hpp"
#include "smiles/write/writer_stereo.hpp"
#include "threads/shared_random.hpp"
#include "valence/cache_reuse.hpp"
#include "valence/valence.hpp"
#include "valence/valence_rows.hpp"

namespace brevantis::smiles::writer {

using stereo::potential_stereo::kRingStereoAtomsKey;
namespace {

using model::BondDirection;
using model::BondOrder;
using model::BondStereo;
using model::ChiralTag;

std::expected<void, SmilesError> check_computed_list(
    const model::properties::MoleculeProperties* properties) {
  if (properties == nullptr) return {};
  const model::properties::PropertyValue* list = properties->props.get(model::properties::kComputedPropsKey);
  if (list != nullptr && list->kind() != model::PropertyValueKind::StringVector) {
    return std::unexpected(SmilesError::PropertyKind{
        model::properties::PropertyValueError{model::PropertyValueKind::StringVector, list->kind()}});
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
  size_t left_out =
      valence::faultless_valence_table(view, false, true, out.explicit_valence, out.implicit_hydrogens);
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

// Whether a component's part of group `whole` is all of it.
bool is_whole_group(const model::StereoGroup& part, const model::StereoGroup& whole) {
  return part.atoms.size() == whole.atoms.size() && part.bonds.size() == whole.bonds.size();
}

SmilesError rank_error(canon::CanonicalRankError e) {
  if (const auto* group = e.get<canon::CanonicalRankError::StereoGroup>())
    return SmilesError::StereoGroup{group->_0};
  return SmilesError::CanonicalRank{e.message()};
}

// Working buffers kept from one write to the next on the same thread, so
// that writing many molecules does not allocate them afresh each time.
struct WriteScratch {
  WriterRows rows;
  TraversalState state;
  StereoWorkTables work;
  SmilesTextWriter text_writer;
  Components fragments;
  ComponentIndex fragment_index;
  BridgeScratch bridges;
  std::vector<uint64_t> fragment_ranks;
  std::vector<size_t> lowest_ranked;
  // See `linked_fragment_ranks`.
  std::vector<uint64_t> linked_ranks;
  // See `extension_data_ranks`.
  std::vector<uint64_t> data_ranks;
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
  // What tells copies of one fragment apart where their texts are alike
  // (see `copy_key`); empty until then.
  std::vector<uint64_t> copy_key;
  std::vector<size_t> atoms;
  std::vector<size_t> bonds;

  friend bool operator<(const FragmentRecord& a, const FragmentRecord& b) {
    if (a.text != b.text) return a.text < b.text;
    if (a.copy_key != b.copy_key) return a.copy_key < b.copy_key;
    if (a.atoms != b.atoms) return a.atoms < b.atoms;
    return a.bonds < b.bonds;
  }
};

// Bonds the write turns single. Their atoms keep the hydrogens they had
// before, and the ranking sees those hydrogens as explicit and the bonds as
// they were, so that they still tell the atoms apart.
struct ConvertedBonds {
  std::vector<size_t> dative_bonds;
  std::vector<size_t> dative_begins;  // their hydrogen counts survive the bond becoming single
  std::vector<size_t> hydrogen_bonds;
  std::vector<size_t> hydrogen_bond_atoms;

  bool any() const { return !dative_begins.empty() || !hydrogen_bond_atoms.empty(); }
};

// How the walk's ring flags are found: by the search that finds the
// fragments (over the edges the scan marked, where it marked all of them
// and no bond was edited since), or afterwards from the bonds and the
// caller's ring families.
enum class RingFlagSearch : uint8_t { Afterwards, WithFragments, OverMarkedEdges };

// What the extension writer and random SMILES ask of a write beyond the
// parameters: the extension data kept for the extension block, and the
// random source that chooses start atoms and neighbour order.
struct WriteExtras {
  bool keep_extension_data = false;
  uint32_t* random_state = nullptr;
  // Cleared by callers that read the text alone, so that a single
  // fragment's output order is not recorded.
  bool output_order = true;
  // Cleared for a write again after the ring record's count of smallest
  // rings was found not to tell that the molecule is connected.
  bool trust_ring_count = true;
  // Stereo groups of the molecule to be written read the other way.
  std::span<const model::StereoGroup> inverted_groups{};
  // Where the write puts each atom's tag as written.
  std::vector<model::ChiralTag>* written_tags = nullptr;
};

// One write of a detached molecule, step by step. The steps share the
// working copy of the molecule and what earlier steps found about it.
class DetachedWrite {
 public:
  DetachedWrite(const DetachedMoleculeView& view, const SmilesWriteParams& params, WriteExtras extras,
                WriteScratch& scratch)
      : view_(view),
        params_(params),
        keep_extension_data_(extras.keep_extension_data),
        random_state_(extras.random_state),
        inverted_groups_(extras.inverted_groups),
        written_tags_(extras.written_tags),
        output_order_(extras.output_order),
        trust_ring_count_(extras.trust_ring_count),
        scratch_(scratch),
        rows_(scratch.rows),
        state_(scratch.state),
        n_(view.topology.atom_count()),
        m_(view.topology.bond_count()) {}

  // Whether the fragments were taken from the ring record's count alone; a
  // failed write that did so is not final (see `write_leased`).
  bool connected_by_count() const { return connected_by_count_; }

  std::expected<SmilesWriteOutput, SmilesError> run() {
    BV_TRY(prepare_rows());
    find_fragments();
    BV_TRY(compute_valences());
    BV_TRY(prepare_ranking());
    BV_TRY(rank_fragments());
    if (params_.canonical && !rows_.stereo_groups.empty()) {
      group_map_ = BV_TRY(canonicalize_stereo_groups(rows_, state_.ranks));
    }
    if (!flags_found_) {
      // Bonds the write turned single are edges the caller's rings never saw.
      const rings::RingInfo* rings = converted_.any() ? nullptr : view_.ring_info;
      ring_bond_flags_into(rows_.bonds, rows_.adjacency(), n_, rings, scratch_.fragments.size(),
                           scratch_.bridges, state_.ring_bonds);
    }
    state_.random_state = random_state_;
    if (written_tags_ == nullptr) return write_fragments();
    auto written = write_fragments();
    written_tags_->clear();
    for (const model::Atom& atom : rows_.atoms) written_tags_->push_back(atom.properties.chiral_tag);
    return written;
  }

 private:
  // Checks what the text cannot show and takes the working copy: atom maps
  // hidden from the canonical ranking, bonds edited into what the text shows.
  std::expected<void, SmilesError> prepare_rows() {
    // The walk's ring flags come from the search that finds the fragments
    // unless the Kekulé form rewrites the bond orders or the caller's ring
    // families give them; the scan marks the real edges for that search,
    // or, where the molecule's ring record gives the flags in their place,
    // those flags (read only if no bond is edited).
    const bool search_ring_flags = !params_.kekule && !ring_bonds_from_ring_info(view_.ring_info);
    const bool record_flags = ring_record_gives_cycle_flags(view_.ring_info, n_, m_);
    auto refused = refuse_unwritable_stereo(view_.topology, keep_extension_data_,
                                            search_ring_flags ? &state_.ring_bonds : nullptr,
                                            record_flags ? view_.ring_info : nullptr);
    if (!refused) return std::unexpected(refused.error());
    scan_ = *refused;

    rows_.assign_from(view_.topology);
    if (params_.canonical && params_.ignore_atom_map_numbers) hide_atom_maps();

    if (keep_extension_data_ || !params_.include_dative_bonds) {
      auto v = lenient_valence(rows_);
      if (!v) return std::unexpected(std::move(v).error());
      pre_valence_ = std::move(*v);
    }

    BV_TRY(check_computed_list(view_.properties));

    // Stereo preparation: the ring-stereo lists are checked so that the
    // traversal can rely on them, then stereo is perceived component by
    // component on the working copy. The components are the fragments
    // the write keeps: where the ring record's count tells that the
    // molecule is connected, every atom without a search, which the walk
    // confirms (a write that finds otherwise is made again with the
    // fragments searched). With the extension data the bond marks are
    // known only after the edits.
    if (scan_.ring_stereo_lists) BV_TRY(check_ring_stereo_atoms(rows_));
    const bool regrouped = BV_TRY(read_groups_as_constituted());
    // A reading tried is perceived as it reads: which ring atoms are
    // centres, and how they relate, may follow the reading of a group.
    for (const model::StereoGroup& group : inverted_groups_) {
      BV_TRY(invert_stereo_group(rows_, group.atoms, group.bonds));
    }
    if (params_.isomeric_smiles && (scan_.chiral_atoms || scan_.bond_marks || keep_extension_data_)) {
      const StereochemDoneState state = BV_TRY(stereochem_done_state(view_.properties));
      Components& components = scratch_.fragments;
      fragments_from_ring_count();
      fragments_ready_ = true;
      if (state == StereochemDoneState::Absent || components.size() > 1 ||
          (regrouped && state == StereochemDoneState::Computed)) {
        if (params_.kekule) kekule_slots_.assign(components.size(), std::nullopt);
        hydrogens_changed_ = BV_TRY(perceive_fragment_stereo(
            rows_, view_.topology, state, view_.ring_info, params_.clean_stereo, components,
            scratch_.fragment_index, params_.kekule ? &kekule_slots_ : nullptr, regrouped));
        fragments_indexed_ = components.size() > 1;
        stereo_perceived_ = true;
      }
    }

    // The valences before the bond edits below are those of the atoms as
    // perceived: where a hydrogen that only carried a dropped tag went, it
    // is implicit now.
    if (hydrogens_changed_ && pre_valence_) {
      auto v = lenient_valence(rows_);
      if (!v) return std::unexpected(std::move(v).error());
      pre_valence_ = std::move(*v);
    }

    // Without a chiral tag, a bond direction or a double-bond configuration
    // the stereo step has nothing to re-express. Without the extension data
    // the directions the edits below clear were refused above, so the scan
    // tells already; with it, the edits do.
    stereo_marks_ = scan_.chiral_atoms || scan_.bond_marks;
    const bool bond_edits = keep_extension_data_ || scan_.any_stereo_bonds ||
                            (scan_.dative_bonds && !params_.include_dative_bonds);
    if (bond_edits) edit_bonds();
    // Stereo groups take part in the ranking and in the written stereo of
    // isomeric output only.
    if (!keep_extension_data_ && !params_.isomeric_smiles) rows_.stereo_groups.clear();

    // Without bond edits the scan's marks hold for the bonds as written.
    if (!search_ring_flags) {
      ring_flag_search_ = RingFlagSearch::Afterwards;
    } else if (scan_.all_edges && (scan_.edges_marked || record_flags) && !bond_edits) {
      ring_flag_search_ = RingFlagSearch::OverMarkedEdges;
    } else {
      ring_flag_search_ = RingFlagSearch::WithFragments;
    }
    return {};
  }

  // A canonical write perceives each "or" and "and" group in the reading its
  // constitution fixes (`groups_to_invert_for_perception`); whether that
  // inverted any.
  std::expected<bool, SmilesError> read_groups_as_constituted() {
    if (!params_.canonical || !params_.isomeric_smiles || rows_.stereo_groups.empty()) return false;
    const valence::ValenceCache valences = BV_TRY(lenient_valence(rows_));
    auto inverted = groups_to_invert_for_perception(rows_, valences, view_.ring_info);
    if (!inverted) return std::unexpected(rank_error(std::move(inverted).error()));
    BV_TRY(invert_stereo_groups(rows_, *inverted));
    return !inverted->empty();
  }

  // Atom maps hidden from the canonical ranking, put back before writing.
  void hide_atom_maps() {
    saved_maps_.resize(n_);
    std::vector<model::Atom>& atoms = rows_.edit_atoms();
    for (size_t a = 0; a < n_; ++a) {
      model::AtomProperties& p = atoms[a].properties;
      const auto map = p.rare().atom_map;
      if (map && *map != 0) saved_maps_[a] = *map;
      p.set_rare(&model::AtomRareFields::atom_map, std::nullopt);
    }
  }

  // Turns the bonds the text cannot show into ones it can: hydrogen and
  // dative bonds into single ones where asked, and stereo marks the text has
  // no form for into none.
  void edit_bonds() {
    for (size_t b = 0; b < m_; ++b) {
      const model::Bond& bond = rows_.bonds[b];
      BondOrder order = bond.order;
      BondDirection direction = bond.direction;
      if (keep_extension_data_) {
        if (order == BondOrder::Hydrogen) {
          order = BondOrder::Single;
          converted_.hydrogen_bonds.push_back(b);
          converted_.hydrogen_bond_atoms.push_back(bond.begin.value);
          converted_.hydrogen_bond_atoms.push_back(bond.end.value);
        } else if (order == BondOrder::Dative) {
          order = BondOrder::Single;
          converted_.dative_bonds.push_back(b);
          converted_.dative_begins.push_back(bond.begin.value);
        }
        if (direction != BondDirection::EndDownRight && direction != BondDirection::EndUpRight) {
          direction = BondDirection::None;
        }
      } else {
        if (direction == BondDirection::EitherDouble || direction == BondDirection::Unknown) {
          direction = BondDirection::None;
        }
        if (!params_.include_dative_bonds && order == BondOrder::Dative) {
          order = BondOrder::Single;
          converted_.dative_bonds.push_back(b);
          converted_.dative_begins.push_back(bond.begin.value);
        }
      }
      const BondStereo stereo = bond.stereo == BondStereo::Any ? BondStereo::None : bond.stereo;
      stereo_marks_ |= direction != BondDirection::None || model::states_configuration(stereo);
      if (order != bond.order || direction != bond.direction || stereo != bond.stereo) {
        model::Bond& edited = rows_.edit_bonds()[b];
        edited.order = order;
        edited.direction = direction;
        edited.stereo = stereo;
      }
    }
  }

  void find_fragments() {
    Components& fragments = scratch_.fragments;
    switch (ring_flag_search_) {
      case RingFlagSearch::OverMarkedEdges:
        // The bonds are the molecule's own, so its ring record spares the
        // bridge search, and the scan marked the record's flags; where it
        // gives none, the scan marked the edges.
        if (scan_.record_flags_marked) {
          if (!fragments_ready_) fragments_from_ring_count();
        } else {
          fragments.compute_with_marked_cycle_flags(rows_.adjacency(), n_, scratch_.bridges,
                                                    state_.ring_bonds);
        }
        flags_found_ = true;
        break;
      case RingFlagSearch::WithFragments:
        flags_found_ = fragments.compute_with_cycle_flags(rows_.bonds, rows_.adjacency(), n_,
                                                          scratch_.bridges, state_.ring_bonds);
        break;
      case RingFlagSearch::Afterwards:
        break;
    }
    if (!flags_found_ && !fragments_ready_) fragments.compute(rows_.adjacency(), n_);
  }

  // Where the ring record's count of smallest rings tells that the
  // molecule is connected, its one fragment is every atom, found without a
  // search; the walk confirms it.
  void fragments_from_ring_count() {
    if (trust_ring_count_ && ring_record_says_connected(view_.ring_info, n_, m_)) {
      scratch_.fragments.take_whole(n_);
      connected_by_count_ = true;
    } else {
      scratch_.fragments.compute(rows_.adjacency(), n_);
    }
  }

  // The molecule's table holds for the working copy unless bonds were
  // turned single, which changes their atoms' valences, or the stereo step
  // changed an atom's hydrogens; so does the table taken before the edits
  // (made again after such a change), which changed no bond order then.
  // Only the Kekulé form and the converted bonds change the table, so
  // without them the molecule's own is read in place.
  std::expected<void, SmilesError> compute_valences() {
    valences_ = &scratch_.valences;
    if (view_.valences != nullptr && !converted_.any() && !hydrogens_changed_ &&
        valence::holds_every_cell(*view_.valences, n_)) {
      if (!params_.kekule) {
        valences_ = view_.valences;
        return {};
      }
      scratch_.valences = *view_.valences;
    } else if (pre_valence_ && !converted_.any()) {
      // Read only for converted atoms, of which there are none.
      scratch_.valences = std::move(*pre_valence_);
      pre_valence_.reset();
    } else {
      BV_TRY(lenient_valence_into(rows_, scratch_.valences));
    }
    keep_converted_hydrogens();
    return {};
  }

  // Atoms whose bonds were turned single keep the hydrogens they had before;
  // the Kekulé form recomputes valences, so it is applied again after that.
  void keep_converted_hydrogens() {
    if (!pre_valence_) return;
    valence::ValenceCache& valences = scratch_.valences;
    for (size_t a : converted_.dative_begins)
      valences.implicit_hydrogens[a] = pre_valence_->implicit_hydrogens[a];
    for (size_t a : converted_.hydrogen_bond_atoms) {
      valences.explicit_valence[a] = pre_valence_->explicit_valence[a];
      valences.implicit_hydrogens[a] = pre_valence_->implicit_hydrogens[a];
    }
  }

  // With bonds turned single, ranking sees their atoms' hydrogens as
  // explicit and the bonds with the orders they had: the text no longer
  // tells a dative or hydrogen bond from a single one, so ranks that did
  // not either would leave the two ends of such an atom's bonds tied, and
  // the tie to be broken by the input's atom order.
  std::expected<void, SmilesError> prepare_ranking() {
    if (!converted_.any()) return {};
    const valence::ValenceCache& valences = scratch_.valences;
    ranking_rows_ = std::make_unique<WriterRows>(rows_);
    auto add_hydrogens = [&](size_t a) {
      model::AtomProperties& p = ranking_rows_->edit_atoms()[a].properties;
      const int32_t implicit = std::max(valences.implicit_hydrogens[a], 0);
      p.explicit_hydrogens = static_cast<uint8_t>(std::min<int32_t>(p.explicit_hydrogens + implicit, 255));
      p.no_implicit = true;
    };
    for (size_t a : converted_.dative_begins) add_hydrogens(a);
    for (size_t a : converted_.hydrogen_bond_atoms) add_hydrogens(a);
    for (size_t b : converted_.dative_bonds) ranking_rows_->edit_bonds()[b].order = BondOrder::Dative;
    for (size_t b : converted_.hydrogen_bonds) ranking_rows_->edit_bonds()[b].order = BondOrder::Hydrogen;
    auto v = valence::update_property_cache_lenient(ranking_rows_->view());
    if (!v) return std::unexpected(SmilesError::CanonicalRank{v.error().message()});
    ranking_valence_ = std::move(*v);
    return {};
  }

  // The walk's ranks: canonical ones, set for the atoms of every fragment,
  // else the atom indices `reset` sets. Then the hidden atom maps come back,
  // and the Kekulé form replaces the aromatic bonds, fragment by fragment.
  std::expected<void, SmilesError> rank_fragments() {
    // Only the stereo step reads the traversal bond order, for the centres
    // whose tags isomeric output writes: a molecule with direction marks
    // alone needs none kept. Perception may have set tags the scan did not
    // see.
    const bool track = stereo_marks_ && params_.isomeric_smiles && (scan_.chiral_atoms || stereo_perceived_);
    state_.reset_ranks(n_, !params_.canonical);
    const canon::CanonicalRankOptions rank_options =
        canonical_rank::writer_rank_options(params_.isomeric_smiles);
    const Components& fragments = scratch_.fragments;
    if (params_.canonical) scratch_.lowest_ranked.resize(fragments.size());
    scratch_.linked_ranks.clear();
    if (params_.canonical && params_.isomeric_smiles) {
      const WriterRows& rank_rows = ranking_rows_ ? *ranking_rows_ : rows_;
      const valence::ValenceCache& rank_valence = ranking_valence_ ? *ranking_valence_ : *valences_;
      auto linked = linked_fragment_ranks(rank_rows, rank_valence, fragments, rank_options);
      if (!linked) return std::unexpected(rank_error(std::move(linked).error()));
      scratch_.linked_ranks = std::move(*linked);
    }
    scratch_.data_ranks.clear();
    // Only the extension block shows the data; a text without it is ranked
    // by what it shows.
    if (params_.canonical && keep_extension_data_) scratch_.data_ranks = BV_TRY(extension_data_ranks(view_));
    for (size_t f = 0; f < fragments.size(); ++f) {
      if (params_.canonical) BV_TRY(rank_fragment(f, rank_options));
      if (saved_maps_.empty() && !params_.kekule) continue;
      const std::span<const size_t> fragment = fragments[f];
      if (!saved_maps_.empty()) {
        for (size_t a : fragment)
          rows_.edit_atoms()[a].properties.set_rare(&model::AtomRareFields::atom_map, saved_maps_[a]);
      }
      if (params_.kekule) {
        const bool whole = fragments.size() == 1;
        // The donor of a dative bond gives its ring no electrons for it, so
        // the Kekulé form is found with the bond as it was.
        set_converted_datives(BondOrder::Dative);
        FragmentCopy copy;
        if (f < kekule_slots_.size() && kekule_slots_[f]) {
          // The copy stereo perception made serves, brought up to date.
          copy = std::move(*kekule_slots_[f]);
          if (auto r = refresh_kekule_copy(copy, rows_, saved_maps_, keep_extension_data_); !r) {
            set_converted_datives(BondOrder::Single);
            return r;
          }
        } else if (whole) {
          copy = whole_copy(rows_);
        } else {
          const ComponentIndex& index = fragment_index();
          auto made = copy_component(rows_, index, f, uses_fast_fragment_copy(rows_, index, f));
          if (!made) {
            set_converted_datives(BondOrder::Single);
            return std::unexpected(std::move(made).error());
          }
          copy = std::move(*made);
        }
        auto done = kekulize_fragment_into(rows_, scratch_.valences, copy, whole ? view_.ring_info : nullptr);
        set_converted_datives(BondOrder::Single);
        if (!done) return done;
      }
    }
    if (params_.kekule) keep_converted_hydrogens();
    // Sized after the ranking, whose buffers a large molecule has let go.
    state_.reset_walk(n_, m_, track);
    return {};
  }

  // Gives the dative bonds turned single the order `order`, and their donors
  // the explicit valence it brings: as before the bonds were turned single
  // for a dative order, one more per bond for a single one (by then the
  // donor's bonds are all of whole orders).
  void set_converted_datives(BondOrder order) {
    valence::ValenceCache& valences = scratch_.valences;
    if (order == BondOrder::Dative) {
      for (size_t a : converted_.dative_begins)
        valences.explicit_valence[a] = pre_valence_->explicit_valence[a];
    }
    for (size_t i = 0; i < converted_.dative_bonds.size(); ++i) {
      rows_.edit_bonds()[converted_.dative_bonds[i]].order = order;
      if (order == BondOrder::Single) valences.explicit_valence[converted_.dative_begins[i]] += 1;
    }
  }

  // The canonical ranks of fragment `f` of several, from its own rows and
  // the stereo groups it keeps.
  std::expected<void, canon::CanonicalRankError> rank_part(size_t f, const WriterRows& rank_rows,
                                                           canon::CanonicalRankOptions options,
                                                           const valence::ValenceCache& rank_valence,
                                                           std::vector<uint64_t>& out,
                                                           std::span<const uint8_t> cycle_bonds) {
    const ComponentIndex& index = fragment_index();
    std::vector<model::StereoGroup> groups;
    // A group with members in other fragments is written as it stands, not
    // in a reading this fragment's walk chooses: its part here is ranked as
    // written.
    std::vector<uint8_t> cut;
    if (!rank_rows.stereo_groups.empty()) {
      std::vector<size_t> kept;
      auto parts =
          component_stereo_groups(rank_rows, index, f, GroupKeepRule::EveryListKeepsAnEntry, nullptr, &kept);
      if (!parts) return std::unexpected(canon::CanonicalRankError::StereoGroup{std::move(parts).error()});
      groups = std::move(*parts);
      cut.resize(groups.size());
      for (size_t k = 0; k < groups.size(); ++k) {
        cut[k] = !is_whole_group(groups[k], rank_rows.stereo_groups[kept[k]]);
      }
      options.groups_read_as_written = cut;
    }
    std::vector<uint64_t> preference;
    if (!scratch_.linked_ranks.empty()) {
      for (size_t a : index.atoms(f)) preference.push_back(scratch_.linked_ranks[a]);
      options.tie_preference = preference;
    }
    const ComponentIndex::RowMaps maps = index.maps_of(f);
    const canonical_rank::ComponentRowMaps component{index.atoms(f), index.bonds(f), maps.atom_ids,
                                                     maps.bonds};
    return canonical_rank::component_ranks_into(rank_rows.view(), groups, component, options, rank_valence,
                                                out, cycle_bonds);
  }

  // The canonical ranks of one fragment's atoms, and its first atom of the
  // lowest rank.
  std::expected<void, SmilesError> rank_fragment(size_t f, const canon::CanonicalRankOptions& options) {
    const WriterRows& rank_rows = ranking_rows_ ? *ranking_rows_ : rows_;
    if (scratch_.data_ranks.empty()) return rank_with(f, options, rank_rows);
    // Atoms that only their extension data tell apart are told apart by it.
    canon::CanonicalRankOptions classes = options;
    classes.break_ties = false;
    BV_TRY(rank_with(f, classes, rank_rows));
    const std::vector<int64_t> class_ranks(state_.ranks.begin(), state_.ranks.end());
    const std::optional<WriterRows> keyed =
        BV_TRY(rows_split_by_extension_data(rank_rows, fragment_atoms(f), class_ranks, scratch_.data_ranks));
    if (!keyed) return rank_with(f, options, rank_rows);
    canon::CanonicalRankOptions by_data = options;
    by_data.use_non_stereo_ranks = true;
    return rank_with(f, by_data, *keyed);
  }

  // The atoms of fragment `f`.
  std::vector<size_t> fragment_atoms(size_t f) const {
    if (scratch_.fragments.whole()) {
      std::vector<size_t> all(n_);
      for (size_t a = 0; a < n_; ++a) all[a] = a;
      return all;
    }
    const std::span<const size_t> atoms = scratch_.fragments[f];
    return {atoms.begin(), atoms.end()};
  }

  // The ranks `rank_fragment` gives, from `rank_rows`: the writer's rows,
  // its ranking copy or a copy of either keyed further.
  std::expected<void, SmilesError> rank_with(size_t f, const canon::CanonicalRankOptions& options,
                                             const WriterRows& rank_rows) {
    const size_t fragment_size = scratch_.fragments.size_of(f);
    const valence::ValenceCache& rank_valence = ranking_valence_ ? *ranking_valence_ : *valences_;
    // The ranking counts each component's smallest rings itself, from the
    // cycle flags where the fragment search found them, and for the whole
    // molecule from the decomposition its ring record holds, if of the
    // same graph.
    std::vector<uint64_t>& fragment_ranks = scratch_.fragment_ranks;
    std::vector<int32_t>& ranks = state_.ranks;
    // The cycle flags and the ring record are of the working copy's graph;
    // a ranking copy with bonds as they were finds its own.
    const bool own_graph = ranking_rows_ == nullptr;
    const std::span<const uint8_t> cycle_bonds =
        flags_found_ && own_graph ? std::span<const uint8_t>(state_.ring_bonds) : std::span<const uint8_t>{};
    // A whole molecule's ranks are the walk's, atom by atom, and go there
    // without a copy.
    const bool whole = scratch_.fragments.whole() && rank_rows.atoms.size() == fragment_size;
    // The list of a whole molecule's atoms is not read, nor made.
    const std::span<const size_t> fragment = whole ? std::span<const size_t>{} : scratch_.fragments[f];
    auto ranked = whole ? canonical_rank::whole_molecule_ranks_into(
                              rank_rows.view(), rank_rows.stereo_groups, options, rank_valence, nullptr,
                              ranks, cycle_bonds, own_graph ? view_.ring_info : nullptr)
                        : rank_part(f, rank_rows, options, rank_valence, fragment_ranks, cycle_bonds);
    if (!ranked) {
      // Ring finding over the whole molecule is the writer's own step.
      const auto* ring = ranked.error().get<canon::CanonicalRankError::RingFinding>();
      if (ring != nullptr && fragment_size == n_) {
        return std::unexpected(SmilesError::WriterStereo{ranked.error().message()});
      }
      return std::unexpected(rank_error(std::move(ranked).error()));
    }
    if (whole) {
      scratch_.lowest_ranked[f] = lowest_ranked_atom(ranks);
      return {};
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
    scratch_.lowest_ranked[f] = lowest;
    return {};
  }

  // The fragments' index, built on first use.
  const ComponentIndex& fragment_index() {
    if (!fragments_indexed_) {
      scratch_.fragment_index.build(rows_, scratch_.fragments);
      fragments_indexed_ = true;
    }
    return scratch_.fragment_index;
  }

  // A single fragment is written straight into the output; several are
  // collected first, to be sorted when canonical.
  std::expected<SmilesWriteOutput, SmilesError> write_fragments() {
    const Components& fragments = scratch_.fragments;
    const bool single = fragments.size() == 1;
    SmilesWriteOutput out;
    std::vector<FragmentRecord> records;
    // A single fragment's output order is sized by the walk that writes it.
    if (!single) records.reserve(fragments.size());
    // Only the stereo step asks whether an atom is a centre.
    if (stereo_marks_) {
      scratch_.centre_test.test.emplace(view_.topology, std::nullopt);
      scratch_.work.reset(n_, m_);
    }

    // The groups were put in canonical order since the fragments were
    // indexed, if they were.
    if (!rows_.stereo_groups.empty()) {
      if (fragments_indexed_) {
        scratch_.fragment_index.index_stereo_groups(rows_);
      } else {
        fragment_index();
      }
    }
    for (size_t f = 0; f < fragments.size(); ++f) {
      std::optional<std::vector<model::StereoGroup>> saved_groups;
      if (!rows_.stereo_groups.empty()) {
        const std::span<const size_t> fragment = fragments[f];
        std::vector<size_t> kept;
        const ComponentIndex& index = scratch_.fragment_index;
        const bool fast = uses_fast_fragment_copy(rows_, index, f);
        auto groups = BV_TRY(fragment_stereo_groups(rows_, index, f, fast, &kept));
        // The canonical group of an atom, as a position in the fragment's
        // list. A group with members in other fragments is not read in this
        // one's walk: its members are written as they stand.
        fragment_group_map_.clear();
        if (!group_map_.empty()) {
          // Set for the kept groups and cleared after, so that a fragment
          // costs its own groups, not all of them.
          kept_position_.resize(rows_.stereo_groups.size(), kNotKept);
          for (size_t k = 0; k < kept.size(); ++k) {
            if (is_whole_group(groups[k], rows_.stereo_groups[kept[k]])) kept_position_[kept[k]] = k;
          }
          for (size_t a : fragment) {
            const auto it = group_map_.find(a);
            if (it == group_map_.end()) continue;
            const size_t at = kept_position_[it->second];
            if (at != kNotKept) fragment_group_map_.emplace(a, at);
          }
          for (size_t g : kept) kept_position_[g] = kNotKept;
        }
        saved_groups = std::exchange(rows_.stereo_groups, std::move(groups));
      }
      if (single) {
        const OutputOrder order =
            output_order_ ? OutputOrder{&out.atom_output_order, &out.bond_output_order} : OutputOrder{};
        BV_TRY(write_fragment(f, FragmentOutput{out.smiles, order}));
      } else {
        FragmentRecord record;
        BV_TRY(write_fragment(f, FragmentOutput{record.text, {&record.atoms, &record.bonds}}));
        records.push_back(std::move(record));
      }
      // The tables are set afresh at the start of every write, so only a
      // fragment the stereo step ran on, with another after it, leaves them
      // to be cleared.
      if (stereo_marks_ && f + 1 < fragments.size()) scratch_.work.reset_fragment(rows_, fragments[f]);
      if (saved_groups) {
        rows_.stereo_groups = std::move(*saved_groups);
        fragment_group_map_.clear();
      }
    }

    if (single) return out;
    join_fragments(records, out);
    return out;
  }

  // Several fragments always record their order: it breaks ties between
  // equal texts in the canonical fragment order.
  struct FragmentOutput {
    std::string& text;
    OutputOrder order;
  };

  size_t start_atom(size_t f) const {
    const Components& fragments = scratch_.fragments;
    if (params_.rooted_at_atom && fragments.holds(f, *params_.rooted_at_atom)) return *params_.rooted_at_atom;
    if (random_state_ != nullptr) {
      return fragments.atom_at(f, next_random(*random_state_) % fragments.size_of(f));
    }
    if (params_.canonical) return scratch_.lowest_ranked[f];
    return fragments.atom_at(f, 0);
  }

  // Walks one fragment from its start atom and writes its text.
  std::expected<void, SmilesError> write_fragment(size_t f, FragmentOutput out) {
    const bool single = scratch_.fragments.size() == 1;
    const size_t start = start_atom(f);
    // The ring-closure lists are clear from `reset`: no other fragment
    // touches this one's atoms.
    BV_TRY(find_ring_closures(rows_, start, state_));
    if (connected_by_count_ && state_.replay_atoms != n_) {
      return std::unexpected(SmilesError::Model{"the walk did not reach every atom"});
    }
    // The followed walk reads no colour and frees the ring numbers itself;
    // the keyed walk starts from white atoms and free numbers.
    const bool followed = !stereo_marks_ && tree_followable(state_, start);
    const OutputOrder order = out.order;
    if (followed) {
      // Nothing reads the traversal stack but the text, so the text is
      // written as the walk goes. The Kekulé form rewrites the atoms'
      // hydrogens after the scan. Without stereo marks no bond has a
      // direction: the scan marks every direction it lets through, and the
      // edits every one they keep.
      return scratch_.text_writer.write_followed(
          rows_, *valences_, state_, params_, out.text, scan_.metal_atoms, order,
          scan_.unmarked_organic_atoms && !params_.kekule, scan_.token_keys, false);
    }
    const bool followable = tree_followable(state_, start);
    if (single) {
      std::fill(state_.colors.begin(), state_.colors.end(), uint8_t{0});
    } else {
      for (size_t a : scratch_.fragments[f]) state_.colors[a] = 0;
    }
    state_.release_cycles();
    if (single && order.atoms != nullptr && !followable) {
      order.atoms->reserve(n_);
      order.bonds->reserve(m_);
    }
    auto walked = build_traversal_items(rows_, start, state_);
    if (!walked) return std::unexpected(walked.error());
    const std::span<const TraversalStackItem> stack = *walked;
    if (stereo_marks_) {
      const bool canonical_start =
          params_.canonical && random_state_ == nullptr && start == scratch_.lowest_ranked[f];
      BV_TRY(canonicalize_fragment_stereo(rows_, *valences_, stack, state_, scratch_.fragments[f],
                                          params_.isomeric_smiles, canonical_start, fragment_group_map_,
                                          *scratch_.centre_test.test, scratch_.work));
    }
    if (followable) {
      // The stack came from the first pass's tree, which the stereo step
      // leaves as it was: the text follows that tree again, reading the
      // directions the step set. The step has read the traversal bond order
      // already, so the walk does not write it again.
      rearm_followed_walk(state_, start);
      const bool track = std::exchange(state_.track_bond_order, false);
      const bool unmarked_organic_atoms =
          scan_.unmarked_organic_atoms && !params_.kekule && !stereo_perceived_;
      auto written =
          scratch_.text_writer.write_followed(rows_, *valences_, state_, params_, out.text, scan_.metal_atoms,
                                              order, unmarked_organic_atoms, scan_.token_keys);
      state_.track_bond_order = track;
      return written;
    }
    return scratch_.text_writer.write(rows_, *valences_, stack, {}, params_, std::nullopt, std::nullopt,
                                      out.text, scan_.metal_atoms, order, scan_.token_keys);
  }

  // Several fragments' texts joined by dots, in canonical order when asked.
  void join_fragments(std::vector<FragmentRecord>& records, SmilesWriteOutput& out) const {
    if (params_.canonical && params_.isomeric_smiles && !rows_.stereo_groups.empty()) {
      const std::vector<size_t> group_of = group_of_atoms(rows_.stereo_groups, n_);
      for (FragmentRecord& record : records) {
        record.copy_key = copy_key(record.atoms, rows_.stereo_groups, group_of, scratch_.linked_ranks);
      }
    }
    // Then by their atoms' extension data, atom by atom as written, those
    // with data first.
    if (params_.canonical && !scratch_.data_ranks.empty()) {
      for (FragmentRecord& record : records) {
        for (size_t a : record.atoms) {
          const uint64_t data = scratch_.data_ranks[a];
          record.copy_key.push_back(data == 0 ? UINT64_MAX : data);
        }
      }
    }
    if (params_.canonical) std::sort(records.begin(), records.end());
    out.atom_output_order.reserve(n_);
    out.bond_output_order.reserve(m_);
    for (size_t i = 0; i < records.size(); ++i) {
      if (i != 0) out.smiles.push_back('.');
      out.smiles += records[i].text;
      out.atom_output_order.insert(out.atom_output_order.end(), records[i].atoms.begin(),
                                   records[i].atoms.end());
      out.bond_output_order.insert(out.bond_output_order.end(), records[i].bonds.begin(),
                                   records[i].bonds.end());
    }
  }

  const DetachedMoleculeView& view_;
  const SmilesWriteParams& params_;
  const bool keep_extension_data_;
  uint32_t* const random_state_;
  const std::span<const model::StereoGroup> inverted_groups_;
  std::vector<model::ChiralTag>* const written_tags_;
  const bool output_order_;
  const bool trust_ring_count_;
  // Set when the fragments were taken as one from the ring record's count
  // alone: the walk of the one fragment confirms it by entering every atom.
  bool connected_by_count_ = false;
  WriteScratch& scratch_;
  WriterRows& rows_;
  TraversalState& state_;
  const size_t n_;
  const size_t m_;

  StereoScan scan_;
  // Indexed by atom where the canonical ranking hides atom maps, else empty.
  std::vector<std::optional<uint32_t>> saved_maps_;
  // With the Kekulé form: the copies stereo perception made, per fragment.
  KekuleSlots kekule_slots_;
  ConvertedBonds converted_;
  // The table every step after `compute_valences` reads: the molecule's
  // own or the scratch's.
  const valence::ValenceCache* valences_ = nullptr;
  // The valences before any bond was turned single, where one may be.
  std::optional<valence::ValenceCache> pre_valence_;
  bool stereo_marks_ = false;
  // Each canonical AND or OR group's lowest-ranked atom with the group's
  // position.
  std::map<size_t, size_t> group_map_;
  // `group_map_` for the fragment being written, whose stereo groups are
  // its own.
  std::map<size_t, size_t> fragment_group_map_;
  // Each group's position in the fragment's list while one is written,
  // else `kNotKept`.
  static constexpr size_t kNotKept = SIZE_MAX;
  std::vector<size_t> kept_position_;
  RingFlagSearch ring_flag_search_ = RingFlagSearch::Afterwards;
  bool flags_found_ = false;
  // Stereo preparation already split the molecule into its components; the
  // bonds it edits afterwards change orders and marks, never connectivity.
  bool fragments_ready_ = false;
  // Stereo perception ran on the working copy, so that the scan's word on
  // the atoms may no longer hold for them.
  bool stereo_perceived_ = false;
  // The perception changed some atom's hydrogens, so that valences taken
  // from the molecule no longer hold for the working copy.
  bool hydrogens_changed_ = false;
  // Whether `scratch_.fragment_index` holds this write's fragments.
  bool fragments_indexed_ = false;
  // What the ranking reads where bonds were turned single: rarely made, so
  // held apart from the scratch, which a write would otherwise clear every
  // time.
  std::unique_ptr<WriterRows> ranking_rows_;
  std::optional<valence::ValenceCache> ranking_valence_;
};

// The write again with the fragments searched, from the random state it
// started from, after a write that took the molecule as connected by the
// ring record's count alone failed: the molecule was not connected, or the
// searched fragments might have given another failure.
std::expected<SmilesWriteOutput, SmilesError> write_with_searched_fragments(const DetachedMoleculeView& view,
                                                                            const SmilesWriteParams& params,
                                                                            WriteExtras extras,
                                                                            uint32_t random_start,
                                                                            WriteScratch& scratch) {
  if (extras.random_state != nullptr) *extras.random_state = random_start;
  extras.trust_ring_count = false;
  return DetachedWrite(view, params, extras, scratch).run();
}

// One result, returned from every path, so that it is built in place.
std::expected<SmilesWriteOutput, SmilesError> write_leased(const DetachedMoleculeView& view,
                                                           const SmilesWriteParams& params,
                                                           WriteExtras extras) {
  // A write inside another write gets buffers of its own.
  ScratchLease<WriteScratch> lease(view.topology.atom_count());
  const uint32_t random_start = extras.random_state != nullptr ? *extras.random_state : 0;
  DetachedWrite write(view, params, extras, lease.get());
  std::expected<SmilesWriteOutput, SmilesError> written = write.run();
  if (!written && write.connected_by_count()) {
    written = write_with_searched_fragments(view, params, extras, random_start, lease.get());
  }
  return written;
}

// Of the texts of every reading of `across`, groups with members in several
// fragments, the one `rank_reading` ranks first.
std::expected<SmilesWriteOutput, SmilesError> write_least_reading(const DetachedMoleculeView& view,
                                                                  const SmilesWriteParams& params,
                                                                  WriteExtras extras,
                                                                  std::span<const size_t> across) {
  const bool keep_order = extras.output_order;
  extras.output_order = true;
  std::vector<model::ChiralTag> tags;
  extras.written_tags = &tags;
  std::vector<model::StereoGroup> inverted;
  const std::vector<model::StereoGroup>& groups = view.topology.stereo_groups();
  using Written = std::expected<std::pair<SmilesWriteOutput, ReadingRank>, SmilesError>;
  auto least = least_reading(across.size(), [&](size_t reading) -> Written {
    inverted.clear();
    for (size_t k = 0; k < across.size(); ++k) {
      if ((reading >> k & 1) != 0) inverted.push_back(groups[across[k]]);
    }
    extras.inverted_groups = inverted;
    SmilesWriteOutput written = BV_TRY(write_leased(view, params, extras));
    ReadingRank rank = rank_reading(groups, across, written.smiles, written.atom_output_order, tags);
    return std::pair{std::move(written), std::move(rank)};
  });
  if (least && !keep_order) {
    least->atom_output_order.clear();
    least->bond_output_order.clear();
  }
  return least;
}

std::expected<SmilesWriteOutput, SmilesError> write_with_extras(const DetachedMoleculeView& view,
                                                                const SmilesWriteParams& params,
                                                                WriteExtras extras) {
  const size_t n = view.topology.atom_count();
  if (n == 0) return SmilesWriteOutput{};
  if (params.rooted_at_atom && *params.rooted_at_atom >= n) {
    return std::unexpected(SmilesError::WriterRootAtomOutOfRange{*params.rooted_at_atom, n});
  }
  if (params.canonical && params.isomeric_smiles && extras.random_state == nullptr &&
      !view.topology.stereo_groups().empty()) {
    const std::vector<size_t> across = groups_across_fragments(view.topology);
    if (!across.empty() && across.size() <= kMostGroupsAcrossFragments) {
      return write_least_reading(view, params, extras, across);
    }
  }
  if (params.canonical && params.isomeric_smiles && extras.random_state == nullptr &&
      only_ring_stereo(view.topology)) {
    SmilesWriteOutput written = BV_TRY(write_leased(view, params, extras));
    const model::TopologyBlock mirror = mirrored(view.topology);
    const DetachedMoleculeView mirror_view{mirror, view.properties, view.ring_info, view.valences};
    SmilesWriteOutput other = BV_TRY(write_leased(mirror_view, params, extras));
    return other.smiles < written.smiles ? std::move(other) : std::move(written);
  }
  return write_leased(view, params, extras);
}

}  // namespace

std::expected<SmilesWriteOutput, SmilesError> write_detached_smiles(const DetachedMoleculeView& view,
                                                                    const SmilesWriteParams& params,
                                                                    bool keep_extension_data,
                                                                    uint32_t* random_state) {
  return write_with_extras(view, params, WriteExtras{keep_extension_data, random_state});
}

std::expected<std::string, SmilesError> write_detached_text(const DetachedMoleculeView& view,
                                                            const SmilesWriteParams& params,
                                                            uint32_t* random_state) {
  auto written =
      write_with_extras(view, params, WriteExtras{.random_state = random_state, .output_order = false});
  if (!written) return std::unexpected(std::move(written).error());
  return std::move(written->smiles);
}

std::expected<std::string, SmilesError> write_detached_smiles_stereo(
    const model::TopologyBlock& topology, const model::properties::MoleculeProperties& properties) {
  return write_detached_text(DetachedMoleculeView{topology, &properties, nullptr}, SmilesWriteParams{});
}

std::expected<std::string, SmilesError> write_detached_smiles_tautomer(
    const model::TopologyBlock& topology, const model::properties::MoleculeProperties& properties) {
  return write_detached_smiles_stereo(topology, properties);
}

}  // namespace brevantis::smiles::writer

namespace brevantis::smiles {

std::expected<std::string, SmilesWriteError> to_smiles_with_params(const DetachedMoleculeView& view,
                                                                   const SmilesWriteParams& params) {
  auto written = writer::write_detached_text(view, params);
  if (!written) return std::unexpected(SmilesWriteError::Write{std::move(written).error()});
  return std::move(*written);
}

}  // namespace brevantis::smiles

namespace brevantis::smiles {

std::expected<std::vector<std::string>, SmilesWriteError> to_random_smiles_with_params(
    const DetachedMoleculeView& view, uint32_t count, uint32_t seed, const RandomSmilesWriteParams& params) {
  threads::shared_random::Lease generator;
  generator.seed(seed);
  SmilesWriteParams write;
  write.isomeric_smiles = params.isomeric_smiles;
  write.kekule = params.kekule;
  write.all_bonds_explicit = params.all_bonds_explicit;
  write.all_hydrogens_explicit = params.all_hydrogens_explicit;
  write.canonical = false;
  std::vector<std::string> texts;
  texts.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto written = writer::write_detached_text(view, write, &generator.state());
    if (!written) return std::unexpected(SmilesWriteError::Write{std::move(written).error()});
    texts.push_back(std::move(*written));
  }
  return texts;
}

}  // namespace brevantis::smiles
