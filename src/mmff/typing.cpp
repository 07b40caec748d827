/*
 * Picks a numeric atom type for one atom from its element, bonds, hydrogens, valence, charge and
 * rings. assign_mmff_atom_types checks the caller's lists, wraps them in an Env of lookups and
 * tries the aromatic five-ring rules, then the aromatic six-ring rules, then the rules of the
 * element. A result of 0 means that no rule matched; from the five-ring rules it only sends the
 * atom on to the next group. Within each group the order of the tests is part of the rule, because
 * an early return hides later, broader ones. Nothing is kept between calls, and the other public
 * functions answer single questions with the same definitions.
 */
#include "mmff/typing.hpp"

#include <algorithm>
#include <vector>

namespace brevantis::mmff::mol_properties {
namespace {

// Atomic numbers, compared directly with an atom's element field. Hydrogen and elements not listed
// here get 0 from element_type.
constexpr uint8_t kH = 1, kLi = 3, kC = 6, kN = 7, kO = 8, kF = 9, kNa = 11, kMg = 12, kSi = 14, kP = 15,
                  kS = 16, kCl = 17, kK = 19, kCa = 20, kFe = 26, kCu = 29, kZn = 30, kBr = 35, kI = 53;

// The second value is the bound that was exceeded, which may be the length of a caller's list
// rather than the number of atoms.
MmffMolPropertiesError typing_out_of_range(size_t index, size_t atoms) {
  return MmffMolPropertiesError::AtomIndexOutOfRange{index, atoms};
}

// The environment of one call; every list covers every atom (checked on
// entry), so the rules read without further checks.
struct Env {
  // References and spans only: the Env owns nothing, so the topology, ring info and lists must
  // outlive it. It is built on the stack for one call.
  const model::TopologyBlock& t;
  const rings::RingInfo& rings;
  std::span<const int32_t> ev;
  std::span<const int32_t> ih;

  uint8_t elem(size_t a) const { return t.atoms()[a].element; }
  std::span<const AdjacencyEntry> nbrs(size_t a) const { return t.adjacency().neighbors(a); }
  int32_t degree(size_t a) const { return static_cast<int32_t>(nbrs(a).size()); }
  // Hydrogens can be held in three ways: as atoms of the graph, as a count on the atom, or in the
  // implicit list. This adds the last two; degree already counts the first, so total_degree counts
  // each hydrogen once.
  int32_t hcount(size_t a) const { return t.atoms()[a].properties.explicit_hydrogens + ih[a]; }
  int32_t total_degree(size_t a) const { return degree(a) + hcount(a); }
  // Only the implicit hydrogens are added. A hydrogen held in explicit_hydrogens counts here only
  // if ev already includes it.
  int32_t total_valence(size_t a) const { return ev[a] + ih[a]; }
  int charge(size_t a) const { return t.atoms()[a].properties.formal_charge; }
  bool aromatic(size_t a) const { return t.atoms()[a].properties.is_aromatic; }
  model::BondOrder order(const AdjacencyEntry& e) const { return t.bonds()[e.bond.value].order; }
  bool bond_aromatic(const AdjacencyEntry& e) const { return t.bonds()[e.bond.value].is_aromatic; }

  // Terminal means one connection with hydrogens included, so the oxygen of an OH group is not
  // counted. When a rule asks this about a neighbour of a terminal atom, that atom is itself part
  // of the count.
  size_t count_terminal(size_t a, uint8_t element) const {
    return static_cast<size_t>(std::count_if(nbrs(a).begin(), nbrs(a).end(), [&](const AdjacencyEntry& e) {
      const size_t b = e.neighbor.value;
      return elem(b) == element && total_degree(b) == 1;
    }));
  }
  // A nitro nitrogen meets this test too, since it has three connections and terminal oxygens.
  // Rules that must tell the two apart count the oxygens.
  bool n_oxide(size_t a) const { return elem(a) == kN && total_degree(a) >= 3 && count_terminal(a, kO) > 0; }
  // Nitrogen qualifies only with three connections: the NH of pyrrole has two ring bonds and a
  // hydrogen and passes, while the two-connected nitrogen of pyridine does not.
  bool lone_pair_hetero(size_t a) const {
    const uint8_t e = elem(a);
    return e == kO || e == kS || (e == kN && total_degree(a) == 3 && !n_oxide(a));
  }
  // Every bond around the ring must be flagged aromatic; aromatic atoms alone are not enough. The
  // modulo closes the ring, so for five atoms the last pair checked is 4 and 0. A ring pair
  // without a bond makes that ring fail, and the search goes on with the atom's other rings.
  bool in_aromatic_ring(size_t a, size_t size) const {
    for (size_t r : rings.atom_rings_of(a)) {
      const auto ring = rings.atom_rings[r];
      if (ring.size() != size) continue;
      bool all = true;
      for (size_t k = 0; k < ring.size() && all; ++k) {
        const auto bond = t.bond_between(AtomId(ring[k]), AtomId(ring[(k + 1) % ring.size()]));
        all = bond.has_value() && t.bonds()[bond->value].is_aromatic;
      }
      if (all) return true;
    }
    return false;
  }
  bool share5(size_t a, size_t b) const { return rings.atoms_share_five_membered_ring(a, b); }
};

bool is_element(uint8_t e, std::initializer_list<uint8_t> set) {
  return std::find(set.begin(), set.end(), e) != set.end();
}

// Aromatic five-ring rules.
uint8_t five_ring_type(const Env& env, size_t atom) {
  // alpha collects the lone-pair heteroatoms next to the atom and beta those two bonds away, both
  // limited to atoms that share a five-membered ring with it. Oxygen and sulfur do not need the
  // lists, which then stay empty.
  const uint8_t e = env.elem(atom);
  std::vector<size_t> alpha;
  std::vector<size_t> beta;
  if (e == kC || e == kN) {
    for (const AdjacencyEntry& eb : env.nbrs(atom)) {
      const size_t b = eb.neighbor.value;
      if (!env.in_aromatic_ring(b, 5)) continue;
      if (env.share5(b, atom) && env.lone_pair_hetero(b)) alpha.push_back(b);
      for (const AdjacencyEntry& ec : env.nbrs(b)) {
        const size_t c = ec.neighbor.value;
        if (c == atom) continue;
        if (env.in_aromatic_ring(c, 5) && env.share5(c, atom) && env.lone_pair_hetero(c)) beta.push_back(c);
      }
    }
  }
  const size_t na = alpha.size();
  const size_t nb = beta.size();
  auto has_os = [&](const std::vector<size_t>& list) {
    return std::any_of(list.begin(), list.end(), [&](size_t x) { return env.elem(x) == kO || env.elem(x) == kS; });
  };
  const bool alpha_os = has_os(alpha);
  const bool beta_os = has_os(beta);
  // Stays true when either list is empty. One alpha and beta pair in a common five-membered ring
  // is enough to clear it, so true with both lists filled means the heteroatoms lie in different
  // rings.
  bool separate = true;
  for (size_t a : alpha) {
    for (size_t b : beta) {
      if (env.share5(a, b)) separate = false;
    }
  }

  if (e == kC) {
    // Must come before the position rules, which would otherwise claim the same carbon. In
    // imidazolium, the carbon between the nitrogens has n_n = 2, n_plus = 1, n_in5 = 2 and n_in6 =
    // 0, and gets 80; in neutral imidazole only one nitrogen has three connections, so n_n = 1 and
    // the carbon goes on to 63.
    if (nb == 0 && env.degree(atom) > 0) {
      size_t n_n = 0, n_plus = 0, n_in5 = 0, n_in6 = 0;
      for (const AdjacencyEntry& en : env.nbrs(atom)) {
        const size_t n = en.neighbor.value;
        if (env.elem(n) != kN || env.total_degree(n) != 3) continue;
        ++n_n;
        if (env.charge(n) > 0 && !env.n_oxide(n)) ++n_plus;
        if (env.in_aromatic_ring(n, 5)) ++n_in5;
        if (env.in_aromatic_ring(n, 6)) ++n_in6;
      }
      if (n_plus >= 1 && n_in6 == 0 && ((n_n == 2 && n_in5 >= 1) || (n_n == 3 && n_in5 == 2))) return 80;
    }
    // Furan shows the plain case: a carbon next to the oxygen has na = 1, nb = 0 and gets 63, and
    // the next carbon has na = 0, nb = 1 and gets 64. With heteroatoms on both sides, oxygen or
    // sulfur decides, alpha before beta; without either the result is 0 and the caller goes on.
    if (na != nb) {
      if (na == 0) return 64;
      if (nb == 0 || alpha_os) return 63;
      if (beta_os) return 64;
      return 0;
    }
    if (na >= 1) {
      if (alpha_os) return separate ? 78 : 63;
      return beta_os && !separate ? 64 : 78;
    }
    // Reached only with no lone-pair heteroatom in either position. Returning 0 lets a carbon that
    // is also in an aromatic six-membered ring be typed by that rule instead.
    bool ring_neighbours_aromatic = true;
    bool all_six_ring_carbons = true;
    for (const AdjacencyEntry& en : env.nbrs(atom)) {
      const size_t n = en.neighbor.value;
      if (env.share5(n, atom) && !env.aromatic(n)) ring_neighbours_aromatic = false;
      if (!(env.elem(n) == kC && env.rings.is_atom_in_ring_of_size(n, 6))) all_six_ring_carbons = false;
    }
    return ring_neighbours_aromatic && !all_six_ring_carbons ? 78 : 0;
  }
  if (e == kN) {
    // The N-oxide test comes first because such a nitrogen also has three connections and would
    // match the td == 3 rules below.
    if (env.n_oxide(atom)) return 82;
    const int32_t td = env.total_degree(atom);
    // Pyrrole nitrogen has both lists empty and three connections, giving 39. The two-connected
    // nitrogen of imidazole sees the NH at beta and ends at 66; that of pyrazole sees it at alpha
    // and ends at 65.
    if (na == 0 && nb == 0) return td == 3 ? 39 : 76;
    if (td == 3 && na != nb) return 81;
    if (na == 0) return 66;
    if (alpha_os) return 65;
    if (nb == 0) return 65;
    if (beta_os) return 66;
    return 79;
  }
  if (e == kO) return 59;
  if (e == kS) return 44;
  return 0;
}

// The number of connections, hydrogens included, settles all cases but three. An atom in both a
// three- and a four-membered ring counts as three-membered, because ring3 is tested first.
uint8_t carbon_type(const Env& env, size_t atom) {
  const int32_t td = env.total_degree(atom);
  const bool ring3 = env.rings.is_atom_in_ring_of_size(atom, 3);
  const bool ring4 = env.rings.is_atom_in_ring_of_size(atom, 4);
  switch (td) {
    case 1:
      return 60;
    case 2:
      return 4;
    case 4:
      return ring3 ? 22 : ring4 ? 20 : 1;
    case 3:
      break;
    default:
      return 0;
  }
  // Element of a double-bonded neighbour, or 0 if there is none. Aromatic bonds do not set it, so
  // a carbon with only those and no pair of terminal atoms ends at 2.
  uint8_t dbl = 0;
  size_t term_o = 0, term_s = 0, n2_dbl = 0, n3 = 0;
  for (const AdjacencyEntry& eb : env.nbrs(atom)) {
    const size_t b = eb.neighbor.value;
    const model::BondOrder o = env.order(eb);
    if (o == model::BondOrder::Double) dbl = env.elem(b);
    if (env.total_degree(b) == 1) {
      if (env.elem(b) == kO) ++term_o;
      if (env.elem(b) == kS) ++term_s;
    } else if (env.elem(b) == kN) {
      if (env.total_degree(b) == 2 && o == model::BondOrder::Double) ++n2_dbl;
      if (env.total_degree(b) == 3) ++n3;
    }
  }
  // Needs a double bond to nitrogen, no two-connected nitrogen on it and at least two
  // three-connected ones. Guanidinium has n3 = 3 and gets 57; a neutral amidine has n2_dbl = 1 and
  // falls through to 3.
  if (dbl == kN && n2_dbl == 0 && n3 >= 2) return 57;
  // Must precede the double-bond rules: a carboxylate carbon has term_o = 2 and gets 41, while a
  // carboxylic acid, whose OH oxygen is not terminal, has term_o = 1 and gets 3.
  if (term_o == 2 || term_s == 2) return 41;
  if (ring4 && dbl == kC) return 30;
  if (is_element(dbl, {kN, kO, kP, kS})) return 3;
  return 2;
}

// The scan of a three-connected nitrogen's neighbours that tells amides,
// enamines, anilines, amidinium and guanidinium nitrogens apart.
uint8_t amide_scan(const Env& env, size_t atom, bool sulfonyl) {
  bool has_c = false, arom_c6 = false, has_co = false, nn_bits = false, ncn_plus = false, ngd = false;
  // 0 stands for no such bond seen. No element has that number, so it fails every comparison
  // below.
  uint8_t last_elem = 0, triple_elem = 0;
  size_t arom_o = 0, arom_s = 0;
  for (const AdjacencyEntry& ex : env.nbrs(atom)) {
    const size_t x = ex.neighbor.value;
    if (env.elem(x) == kC) {
      has_c = true;
      if (env.aromatic(x) && env.rings.is_atom_in_ring_of_size(x, 6)) arom_c6 = true;
      arom_o = arom_s = 0;
      // The loop over the carbon's neighbours does not leave out the nitrogen being typed, so
      // these counts include it. That is why two three-connected nitrogens mean one partner, and
      // three mean two partners.
      size_t n3_n = 0, n2_ndbl = 0, n_nplus = 0, n_arom6 = 0;
      for (const AdjacencyEntry& ey : env.nbrs(x)) {
        const size_t y = ey.neighbor.value;
        const model::BondOrder o = env.order(ey);
        if (o == model::BondOrder::Double) {
          last_elem = env.elem(y);
          if (env.elem(y) == kO || env.elem(y) == kS) has_co = true;
        } else if (env.bond_aromatic(ey)) {
          if (env.elem(y) == kC) last_elem = kC;
          // A nitrogen shared by fused rings leaves last_elem as it was; only one in a single ring
          // sets it.
          if (env.elem(y) == kN && env.rings.num_atom_rings(y) == 1) last_elem = kN;
        }
        if (o == model::BondOrder::Triple) triple_elem = env.elem(y);
        if (env.elem(y) == kN) {
          const int32_t td = env.total_degree(y);
          if (td == 3) {
            if (env.charge(y) == 1) ++n_nplus;
            if (env.in_aromatic_ring(x, 6)) ++n_arom6;
            const auto ynbrs = env.nbrs(y);
            const auto o_count = std::count_if(ynbrs.begin(), ynbrs.end(), [&](const AdjacencyEntry& e) {
              return env.elem(e.neighbor.value) == kO;
            });
            // Nitrogens with two or more oxygens, such as nitro groups, are kept out of the
            // amidinium and guanidinium counts.
            if (o_count < 2) ++n3_n;
          } else if (td == 2 && (o == model::BondOrder::Double || env.bond_aromatic(ey))) {
            ++n2_ndbl;
          }
        }
        if (env.aromatic(y)) {
          if (env.elem(y) == kO) ++arom_o;
          if (env.elem(y) == kS) ++arom_s;
        }
      }
      if (last_elem == kN) {
        // In acetamidinium the carbon has two three-connected nitrogens, one of them charged, so
        // n3_n = 2 and n_nplus = 1 and the result is 55. Guanidinium reaches n3_n = 3 and gets 56.
        // The charge may sit on either nitrogen, so both get the same type.
        if (n2_ndbl == 0 && n_nplus >= 1 && n3_n == 2 && n_arom6 == 0 && env.total_degree(x) < 4) ncn_plus = true;
        if (n3_n == 3) ngd = true;
      }
    } else if (env.elem(x) == kN) {
      for (const AdjacencyEntry& ew : env.nbrs(x)) {
        if (env.order(ew) != model::BondOrder::Double) continue;
        const size_t w = ew.neighbor.value;
        if (env.elem(w) == kC) {
          const auto wn = env.nbrs(w);
          // For N-N=C, the carbon counts only if it has no oxygen, sulfur or further nitrogen; the
          // nitrogen it was reached from is left out of the test.
          const bool bare = std::none_of(wn.begin(), wn.end(), [&](const AdjacencyEntry& e) {
            return e.neighbor.value != x && is_element(env.elem(e.neighbor.value), {kO, kS, kN});
          });
          if (bare && !arom_c6) nn_bits = true;
        } else if (env.elem(w) == kN && !arom_c6) {
          nn_bits = true;
        }
      }
    }
  }
  if (has_c) {
    if (ncn_plus) return 55;
    if (ngd) return 56;
  }
  // A carbon with a triple bond to nitrogen has the same effect as a sulfonyl group: it blocks the
  // return of 40 and leads to 43.
  if (triple_elem == kN) sulfonyl = true;
  // A C=O or C=S blocks 40, so an amide nitrogen goes on to 10, while anilines and enamines stop
  // here. A simple alkyl amine matches nothing and ends at 8.
  if (!has_co && !sulfonyl) {
    if ((arom_c6 && arom_o == 0 && arom_s == 0) || is_element(last_elem, {kC, kN, kP}) || triple_elem == kC)
      return 40;
  }
  // Tested before the carbonyl, so a nitrogen between a C=O and a sulfonyl group gets 43, not 10.
  if (sulfonyl) return 43;
  if (has_co || nn_bits) return 10;
  return 8;
}

uint8_t nitrogen_type(const Env& env, size_t atom) {
  const size_t term_o = env.count_terminal(atom, kO);
  const int32_t v = env.total_valence(atom);
  // Set by a neighbouring phosphorus or sulfur with at least two terminal oxygens. It stays false
  // for valences below 3, so a two-connected nitrogen of valence 2 beside such a group gets 62
  // rather than 43.
  bool sulfonyl = false;
  if (v >= 3) {
    for (const AdjacencyEntry& e : env.nbrs(atom)) {
      const size_t b = e.neighbor.value;
      if ((env.elem(b) == kP || env.elem(b) == kS) && env.count_terminal(b, kO) >= 2) sulfonyl = true;
    }
  }
  const int32_t td = env.total_degree(atom);
  if (td == 4) return env.n_oxide(atom) ? 68 : 34;
  if (td == 3) {
    if (v >= 4) {
      if (term_o == 1) return 67;
      if (term_o >= 2) return 45;
      // A double bond to carbon or nitrogen gives 54, unless the carbon carries another
      // three-connected nitrogen. The charge is then shared, as in amidinium, and ok = false
      // passes the atom to amide_scan, where its partner goes as well.
      bool ok = false;
      for (const AdjacencyEntry& e : env.nbrs(atom)) {
        if (env.order(e) != model::BondOrder::Double) continue;
        const size_t b = e.neighbor.value;
        ok = env.elem(b) == kC || env.elem(b) == kN;
        if (env.elem(b) == kC) {
          for (const AdjacencyEntry& eo : env.nbrs(b)) {
            const size_t o = eo.neighbor.value;
            if (o != atom && env.elem(o) == kN && env.total_degree(o) == 3) ok = false;
          }
        }
      }
      if (ok) return 54;
    }
    if (v >= 3) return amide_scan(env, atom, sulfonyl);
    return 8;
  }
  if (td == 2) {
    // 0 here means undecided, not failed: a double bond to sulfur, for example, leaves it at 0 and
    // the sulfur rules below decide.
    uint8_t type = 0;
    if (v == 4) {
      const auto nbrs = env.nbrs(atom);
      const bool triple = std::any_of(nbrs.begin(), nbrs.end(), [&](const AdjacencyEntry& e) {
        return env.order(e) == model::BondOrder::Triple;
      });
      type = triple ? 61 : 53;
    } else if (v == 3) {
      for (const AdjacencyEntry& e : env.nbrs(atom)) {
        if (env.order(e) != model::BondOrder::Double) continue;
        const uint8_t b = env.elem(e.neighbor.value);
        type = (b == kC || b == kN) ? 9 : (b == kO && term_o == 1) ? 46 : 0;
      }
    }
    if (type != 0) return type;
    if (v >= 2) {
      for (const AdjacencyEntry& e : env.nbrs(atom)) {
        const size_t b = e.neighbor.value;
        if (env.elem(b) == kS && env.count_terminal(b, kO) == 1) return 48;
      }
      return sulfonyl ? 43 : 62;
    }
    return 8;
  }
  if (td == 1) {
    if (sulfonyl) return 43;
    const auto nbrs = env.nbrs(atom);
    if (nbrs.size() == 1) {
      const size_t b = nbrs[0].neighbor.value;
      if (env.order(nbrs[0]) == model::BondOrder::Triple) return 42;
      // Matches the end of a chain such as N=N=N or C=N=N. The loop also visits the atom being
      // typed, but that has one connection and so cannot match.
      if (env.elem(b) == kN && env.total_degree(b) == 2) {
        for (const AdjacencyEntry& e : env.nbrs(b)) {
          const size_t c = e.neighbor.value;
          if ((env.elem(c) == kN && env.total_degree(c) == 2) || (env.elem(c) == kC && env.total_degree(c) == 3))
            return 47;
        }
      }
    }
    return 8;
  }
  return sulfonyl ? 43 : 8;
}

uint8_t oxygen_type(const Env& env, size_t atom) {
  const int32_t td = env.total_degree(atom);
  const int32_t deg = env.degree(atom);
  if (td == 2) {
    if (env.total_valence(atom) == 3) return 51;
    const auto nbrs = env.nbrs(atom);
    const auto h_atoms = std::count_if(nbrs.begin(), nbrs.end(),
                                       [&](const AdjacencyEntry& e) { return env.elem(e.neighbor.value) == kH; });
    // Hydrogens stored as a count on the atom are hydrogens as much as
    // implicit ones: water written [OH2] is water.
    return h_atoms + env.hcount(atom) == 2 ? 70 : 6;
  }
  if (td == 3) return 49;
  // A lone oxygen without neighbours is accepted only if it holds a hydrogen count, as hydroxide
  // does. After this point there is exactly one neighbour, which makes the index 0 below valid.
  if (deg >= 2) return 0;
  if (deg == 0) return env.hcount(atom) > 0 ? 35 : 0;
  const AdjacencyEntry& ex = env.nbrs(atom)[0];
  const size_t x = ex.neighbor.value;
  const uint8_t xe = env.elem(x);
  const model::BondOrder o = env.order(ex);
  const bool single = o == model::BondOrder::Single;
  const bool dbl = o == model::BondOrder::Double;
  size_t t_o = 0, t_s = 0, n_n2 = 0;
  if (xe == kC || xe == kN || xe == kS) {
    // Both counts look from the neighbour and so include this oxygen when it is terminal: t_o == 1
    // means it is the only one, t_o == 2 that it has one partner.
    t_o = env.count_terminal(x, kO);
    t_s = env.count_terminal(x, kS);
    for (const AdjacencyEntry& e : env.nbrs(x)) {
      const size_t y = e.neighbor.value;
      if (env.elem(y) == kN && env.total_degree(y) == 2) ++n_n2;
    }
  }
  if (env.hcount(atom) > 0 || xe == kH || (xe == kC && single && t_o == 1) ||
      (xe == kN && single && t_o == 1 && (env.total_degree(x) == 2 || env.total_valence(x) == 3)))
    return 35;
  // Must come before the double-bond rule so that equivalent oxygens agree. In a carboxylate both
  // have t_o = 2 and get 32, whatever their bond order; the oxygen of a ketone has t_o = 1 and
  // goes on to 7. Likewise a sulfone oxygen gets 32 and a sulfoxide oxygen 7.
  if (xe == kP || xe == kCl || (xe == kC && t_o == 2) || (xe == kN && t_o >= 2) ||
      (xe == kN && single && t_o == 1 && env.total_valence(x) == 4) || (xe == kS && single) ||
      (xe == kS && dbl && n_n2 + t_o >= 2) || (xe == kS && t_s == 1))
    return 32;
  if ((xe == kC && dbl) || (xe == kN && dbl) || (xe == kS && dbl && n_n2 + t_o == 1)) return 7;
  return 0;
}

uint8_t sulfur_type(const Env& env, size_t atom) {
  const int32_t td = env.total_degree(atom);
  if (td == 2) {
    for (const AdjacencyEntry& e : env.nbrs(atom)) {
      if (env.elem(e.neighbor.value) == kO && env.order(e) == model::BondOrder::Double) return 74;
    }
    return 15;
  }
  if (td == 3 || td == 4) {
    size_t n_ox = 0, n_term_s = 0;
    bool dbl_c = false;
    for (const AdjacencyEntry& e : env.nbrs(atom)) {
      const size_t x = e.neighbor.value;
      if ((env.elem(x) == kO && env.degree(x) == 1) || (env.elem(x) == kN && env.total_degree(x) == 2)) ++n_ox;
      if (env.elem(x) == kS && env.degree(x) == 1) ++n_term_s;
      if (env.elem(x) == kC && env.order(e) == model::BondOrder::Double) dbl_c = true;
    }
    // Four connections give 18 whatever the neighbours are; the counts matter only for three.
    // There the C=S case with n_ox == 2 must be tested before the general n_ox == 2, which gives
    // 73.
    if (td == 4) return 18;
    if (n_ox == 2 && dbl_c) return 18;
    if (n_term_s >= 1 || n_ox == 2) return 73;
    return 17;
  }
  if (td == 1 && env.degree(atom) == 1) {
    const AdjacencyEntry& ex = env.nbrs(atom)[0];
    const size_t x = ex.neighbor.value;
    // Counts this sulfur too, so 2 means one partner. The test precedes the C=S rule so that both
    // sulfurs of a dithiocarboxylate get 72, while a single thione sulfur gets 16.
    size_t terminal_s = 0;
    for (const AdjacencyEntry& e : env.nbrs(x)) {
      const size_t y = e.neighbor.value;
      if (env.elem(y) == kS && env.total_degree(y) == 1) ++terminal_s;
    }
    if (terminal_s == 2) return 72;
    if (env.elem(x) == kC && env.order(ex) == model::BondOrder::Double) return 16;
    return 72;
  }
  return 0;
}

uint8_t element_type(const Env& env, size_t atom) {
  const int32_t deg = env.degree(atom);
  const int charge = env.charge(atom);
  // Metals are typed only as free ions, without neighbours. For iron and copper the formal charge
  // chooses the type and an unlisted charge gives 0; for the other metals and the halides the
  // charge is not checked.
  switch (env.elem(atom)) {
    case kLi:
      return deg == 0 ? 92 : 0;
    case kNa:
      return deg == 0 ? 93 : 0;
    case kK:
      return deg == 0 ? 94 : 0;
    case kMg:
      return deg == 0 ? 99 : 0;
    case kCa:
      return deg == 0 ? 96 : 0;
    case kZn:
      return deg == 0 ? 95 : 0;
    case kFe:
      return deg != 0 ? 0 : charge == 2 ? 87 : charge == 3 ? 88 : 0;
    case kCu:
      return deg != 0 ? 0 : charge == 1 ? 97 : charge == 2 ? 98 : 0;
    case kF:
      return deg == 1 ? 11 : deg == 0 ? 89 : 0;
    case kCl: {
      const int32_t td = env.total_degree(atom);
      // Uses the total degree, so a chlorine whose only hydrogen is held as a count gets 12. A
      // bare chloride has a total degree of 0 and goes on to 90.
      if (td == 1) return 12;
      if (td == 4) {
        const auto nbrs = env.nbrs(atom);
        const auto o = std::count_if(nbrs.begin(), nbrs.end(),
                                     [&](const AdjacencyEntry& e) { return env.elem(e.neighbor.value) == kO; });
        if (o == 4) return 77;
      }
      return deg == 0 ? 90 : 0;
    }
    case kBr:
      return deg == 1 ? 13 : deg == 0 ? 91 : 0;
    case kI:
      return deg == 1 ? 14 : 0;
    case kSi:
      return 19;
    case kP: {
      const int32_t td = env.total_degree(atom);
      return td == 2 ? 75 : td == 3 ? 26 : td == 4 ? 25 : 0;
    }
    case kC:
      return carbon_type(env, atom);
    case kN:
      return nitrogen_type(env, atom);
    case kO:
      return oxygen_type(env, atom);
    case kS:
      return sulfur_type(env, atom);
    default:
      return 0;
  }
}

// Reports the first index a list does not cover, if the atom or any atom
// the rules may visit lies outside it.
std::expected<void, MmffMolPropertiesError> check_lists(const model::TopologyBlock& topology,
                                                        std::span<const int32_t> explicit_valence,
                                                        std::span<const int32_t> implicit_hydrogens, size_t atom) {
  const size_t n = topology.atom_count();
  // The atom is checked against the topology first, then against each list. Whole lists must be
  // covered because the rules also read neighbours and their neighbours. With 10 atoms and a list
  // of 7, atom 8 reports index 8, while atom 3 reports index 7, the first one not covered.
  if (atom >= n) return std::unexpected(typing_out_of_range(atom, n));
  for (const size_t len : {explicit_valence.size(), implicit_hydrogens.size()}) {
    if (atom >= len) return std::unexpected(typing_out_of_range(atom, len));
    if (len < n) return std::unexpected(typing_out_of_range(len, len));
  }
  return {};
}

}  // namespace

std::expected<uint8_t, MmffMolPropertiesError> assign_mmff_atom_types(const model::TopologyBlock& topology,
                                                                      const rings::RingInfo& rings,
                                                                      std::span<const int32_t> explicit_valence,
                                                                      std::span<const int32_t> implicit_hydrogens,
                                                                      size_t atom) {
  auto checked = check_lists(topology, explicit_valence, implicit_hydrogens, atom);
  if (!checked) return std::unexpected(std::move(checked).error());
  const Env env{topology, rings, explicit_valence, implicit_hydrogens};
  // An aromatic flag without ring data is ignored, and the atom is typed by its element rules.
  const bool aromatic = env.aromatic(atom) && rings.num_rings() > 0;
  if (aromatic && env.in_aromatic_ring(atom, 5)) {
    // Atoms in both ring sizes, as in indole, try the five-ring rules first; a 0 sends them on.
    if (const uint8_t type = five_ring_type(env, atom); type != 0) return type;
  }
  if (aromatic && env.in_aromatic_ring(atom, 6)) {
    if (env.elem(atom) == kC) return 37;
    // An N-oxide nitrogen also has three connections, so it must be tested before 58.
    if (env.elem(atom) == kN) return env.n_oxide(atom) ? 69 : env.total_degree(atom) == 3 ? 58 : 38;
  }
  return element_type(env, atom);
}

std::expected<int32_t, MmffMolPropertiesError> total_degree(const model::TopologyBlock& topology,
                                                            std::span<const int32_t> implicit_hydrogens,
                                                            size_t atom) {
  if (atom >= topology.atom_count()) return std::unexpected(typing_out_of_range(atom, topology.atom_count()));
  // Only this atom's entry is read, so the list need not cover the whole topology.
  if (atom >= implicit_hydrogens.size()) return std::unexpected(typing_out_of_range(atom, implicit_hydrogens.size()));
  return static_cast<int32_t>(topology.adjacency().neighbors(atom).size()) +
         topology.atoms()[atom].properties.explicit_hydrogens + implicit_hydrogens[atom];
}

std::expected<int32_t, MmffMolPropertiesError> total_valence(std::span<const int32_t> explicit_valence,
                                                             std::span<const int32_t> implicit_hydrogens,
                                                             size_t atom) {
  if (atom >= explicit_valence.size()) return std::unexpected(typing_out_of_range(atom, explicit_valence.size()));
  if (atom >= implicit_hydrogens.size()) return std::unexpected(typing_out_of_range(atom, implicit_hydrogens.size()));
  return explicit_valence[atom] + implicit_hydrogens[atom];
}

std::expected<bool, MmffMolPropertiesError> is_n_oxide(const model::TopologyBlock& topology,
                                                       std::span<const int32_t> implicit_hydrogens, size_t atom) {
  const size_t n = topology.atom_count();
  if (atom >= n) return std::unexpected(typing_out_of_range(atom, n));
  // Neighbours' entries are read as well, to see whether an oxygen is terminal, so here the list
  // must cover every atom.
  if (implicit_hydrogens.size() < n) return std::unexpected(typing_out_of_range(implicit_hydrogens.size(), implicit_hydrogens.size()));
  const rings::RingInfo none;
  // The empty ring info and valence list are enough because n_oxide reads neither. The ring info
  // is a named local since Env keeps a reference to it.
  const Env env{topology, none, {}, implicit_hydrogens};
  return env.n_oxide(atom);
}

std::expected<bool, MmffMolPropertiesError> in_aromatic_ring_of_size_six(const model::TopologyBlock& topology,
                                                                         const rings::RingInfo& rings, size_t atom) {
  if (atom >= topology.atom_count()) return std::unexpected(typing_out_of_range(atom, topology.atom_count()));
  // The ring test reads only bonds and rings. Any Env method that uses valences or hydrogens would
  // index an empty span here.
  const Env env{topology, rings, {}, {}};
  return env.in_aromatic_ring(atom, 6);
}

}  // namespace brevantis::mmff::mol_properties
