/*
 * Counts hashed features into the request's counters, with flag bits choosing the groups that run.
 * Groups can read the colours on atoms and bonds, so each recolouring sets up what follows it and
 * must stay in its place; it runs whichever flags are set. Incoming colours are saved at the start
 * and put back halfway, and the record ends with the last colours written.
 */
#include "avalon/feature_bits.hpp"

#include "avalon/feature_context.hpp"

namespace brevantis::avalon {
namespace {

using detail::FeatureContext;

bool has_zero_end(const AvalonBond& b) { return b.atoms[0] == 0 || b.atoms[1] == 0; }

void bond_colors_from_types(AvalonMolecule& m) {
  for (AvalonBond& b : m.bonds)
    b.color = !has_zero_end(b) && b.bond_type >= 1 && b.bond_type <= 4 ? b.bond_type : 0;
}

void bond_colors_uniform(AvalonMolecule& m) {
  for (AvalonBond& b : m.bonds) b.color = !has_zero_end(b) && b.bond_type >= 1 && b.bond_type <= 8 ? 5 : 0;
}

size_t end_index(const AvalonBond& b, int k) {
  return static_cast<size_t>(b.atoms[static_cast<size_t>(k)] - 1);
}

}  // namespace

void set_feature_bits(AvalonMolecule& m, const FeatureRequest& request, const AvalonFingerprintState& st) {
  // FeatureContext::constant divides by the number of counters, so an empty span must stop here;
  // the colours stay as they came.
  if (request.counters.empty()) return;
  FeatureContext c{m, st, request, std::vector<int32_t>(m.atoms.size(), 0)};
  const uint32_t flags = request.flags;
  const auto& rbc = st.ring_bond_counts;
  // Copied before the ring steps clear colours; the neighbour, bond environment and hydrogen
  // groups below get these back.
  std::vector<int32_t> atom_colors, bond_colors;
  for (const AvalonAtom& a : m.atoms) atom_colors.push_back(a.color);
  for (const AvalonBond& b : m.bonds) bond_colors.push_back(b.color);

  if (flags & 0x10u) detail::count_features(c);
  if (flags & 0x4u) detail::atom_centred_walks(c);

  // Ring systems only.
  for (size_t a = 0; a < m.atoms.size(); ++a) {
    if (rbc[a] < 1) m.atoms[a].color = 0;
  }
  for (size_t k = 0; k < m.bonds.size(); ++k) {
    AvalonBond& b = m.bonds[k];
    // The zero test must come first, as end_index would wrap on 0. A bond keeps its colour when
    // either end has a ring bond, so one leading out of a ring stays.
    if (has_zero_end(b) ||
        (st.bond_ring_counts[k] < 1 && rbc[end_index(b, 0)] == 0 && rbc[end_index(b, 1)] == 0)) {
      b.color = 0;
    }
  }
  if (flags & 0x2u) detail::ring_closure_walks(c);

  bond_colors_from_types(m);
  assign_color_classes(m);
  if (flags & 0x8u) detail::ring_bond_walks(c);
  bond_colors_uniform(m);
  if (flags & 0x8u) detail::ring_bond_features(c);

  for (AvalonBond& b : m.bonds) {
    if (has_zero_end(b)) continue;
    b.color = 5;
    const size_t a1 = end_index(b, 0), a2 = end_index(b, 1);
    if (rbc[a1] == 0 && rbc[a2] == 0) {
      b.color = 0;
      continue;
    }
    for (size_t a : {a1, a2}) {
      AvalonAtom& atom = m.atoms[a];
      // Colours come out as 0, 6 or 8, and an atom met again through another bond keeps its
      // result.
      if (atom.color == 0) continue;
      if (atom.color != 6) atom.color = 8;
      if (atom.ring_size_flags == 0) atom.color = 0;
    }
  }
  if (flags & 0x1u) detail::ring_system_paths(c);

  for (size_t a = 0; a < m.atoms.size(); ++a) m.atoms[a].color = atom_colors[a];
  for (size_t k = 0; k < m.bonds.size(); ++k) m.bonds[k].color = bond_colors[k];
  if (flags & 0x20u) detail::neighbour_features(c);
  if (flags & 0x400u) detail::bond_environment_features(c);
  if (flags & 0x100u) detail::hydrogen_pair_features(c);
  if (flags & 0x40u) detail::hydrogen_walks(c);

  for (AvalonAtom& a : m.atoms) a.color = symbol_element_code(a.atom_symbol) == 1 ? 0 : 113;
  bond_colors_from_types(m);
  if (flags & 0x200u) detail::skeleton_walks(c);

  assign_color_classes(m);
  if (flags & 0x80u) detail::coarse_class_walks(c);
  if (flags & 0x800u) detail::ring_size_features(c);

  for (size_t a = 0; a < m.atoms.size(); ++a) {
    AvalonAtom& atom = m.atoms[a];
    const int32_t e = symbol_element_code(atom.atom_symbol);
    const int32_t z = e >= 2 && e <= 115 ? e : 0;
    const bool cleared = atom.atom_symbol == "A" || z == 0 || (request.is_query && !c.query_gate(a));
    // Degree 3 with element code 6 gives 32 * 3 + 6 = 102.
    atom.color = cleared ? 0 : wrap32(32 * int64_t{st.heavy_degrees[a]} + z);
  }
  bond_colors_uniform(m);
  if (flags & 0x1000u) detail::degree_walks(c);

  if (flags & 0x6000u) detail::path_length_features(c);
  // A query skips these even when the mask asks for them.
  if ((flags & kSimilarityFamilies) && !request.is_query) detail::whole_molecule_features(c);
}

}  // namespace brevantis::avalon
