/*
 * Scores a molecule by measuring eight properties and folding them into one number.
 * qed_properties_of strips hydrogens, makes sure ring data exists, builds one prepared target and
 * fills the value array; qed_from_properties then passes each value through desirability and
 * averages the logarithms. The position in the array is the only link between a property and its
 * sigmoid row, so both must keep the same order. The first failing step ends the computation with
 * its error, and no partial score is returned.
 */
#include "descriptors/qed.hpp"

#include <cmath>
#include <set>
#include <string>
#include <string_view>

#include "descriptors/counts.hpp"
#include "descriptors/crippen.hpp"
#include "descriptors/patterns.hpp"
#include "descriptors/query_cache.hpp"
#include "descriptors/rotatable.hpp"
#include "descriptors/tpsa.hpp"
#include "hydrogens/hydrogens_remove.hpp"
#include "model/topology/editor.hpp"
#include "rings/ring_families.hpp"

namespace brevantis::descriptors {
namespace {

constexpr std::string_view kName = "qed";

// Parameters of one desirability curve: a is the floor, b the height, c the centre, d the plateau
// width, e and f the steepness of the rising and falling flanks. dmax scales the result, and
// weight is the property's share in the mean.
struct Sigmoid {
  double a, b, c, d, e, f, dmax, weight;
};

// d is the full width; the formula uses its half.
constexpr Sigmoid kSigmoids[8] = {
    {2.817065973, 392.5754953, 290.7489764, 2.419764353, 49.22325677, 65.37051707, 104.9805561, 0.66},
    {3.172690585, 137.8624751, 2.534937431, 4.581497897, 0.822739154, 0.576295591, 131.3186604, 0.46},
    {2.948620388, 160.4605972, 3.615294657, 4.435986202, 0.290141953, 1.300669958, 148.7763046, 0.05},
    {1.618662227, 1010.051101, 0.985094388, 0.000000001, 0.713820843, 0.920922555, 258.1632616, 0.61},
    {1.876861559, 125.2232657, 62.90773554, 87.83366614, 12.01999824, 28.51324732, 104.5686167, 0.06},
    {0.01, 272.4121427, 2.55837997, 1.565547684, 1.271567166, 2.758063707, 105.4420403, 0.65},
    {3.21778897, 957.7374108, 2.274627939, 0.000000001, 1.317690384, 0.375760881, 312.337261, 0.48},
    {0.01, 1199.094025, -0.09002883, 0.000000001, 0.185904477, 0.875193782, 417.725314, 0.95},
};
// The sum of the eight weights above; it has to be updated with them, or the mean is no longer
// normalized.
constexpr double kWeightSum = 3.92;

// Matches are added up over the patterns, so an atom that fitted two of them would count twice.
// The last entry leaves out nitrogens next to a C=O or S=O group.
constexpr std::string_view kAcceptors[] = {
    "[oH0;X2]",
    "[OH1;X2;v2]",
    "[OH0;X2;v2]",
    "[OH0;X1;v2]",
    "[O-;X1]",
    "[SH0;X2;v2]",
    "[SH0;X1;v2]",
    "[S-;X1]",
    "[nH0;X2]",
    "[NH0;X1;v3]",
    "[$([N;+0;X3;v3]);!$(N[C,S]=O)]",
};

// Each pattern adds at most one alert, however often it matches. Dots separate parts that need not
// be bonded to each other, so F.F.F.F matches four distinct fluorines anywhere in the molecule.
constexpr std::string_view kAlerts[] = {
    "*1[O,S,N]*1",
    "[S,C](=[O,S])[F,Br,Cl,I]",
    "[CX4][Cl,Br,I]",
    "[#6]S(=O)(=O)O[#6]",
    "[$([CH]),$(CC)]#CC(=O)[#6]",
    "[$([CH]),$(CC)]#CC(=O)O[#6]",
    "n[OH]",
    "[$([CH]),$(CC)]#CS(=O)(=O)[#6]",
    "C=C(C=O)C=O",
    "n1c([F,Cl,Br,I])cccc1",
    "[CH1](=O)",
    "[#8][#8]",
    "[C;!R]=[N;!R]",
    "[N!R]=[N!R]",
    "[#6](=O)[#6](=O)",
    "[#16][#16]",
    "[#7][NH2]",
    "C(=O)N[NH2]",
    "[#6]=S",
    "[$([CH2]),$([CH][CX4]),$(C([CX4])[CX4])]=[$([CH2]),$([CH][CX4]),$(C([CX4])[CX4])]",
    "C1(=[O,N])C=CC(=[O,N])C=C1",
    "C1(=[O,N])C(=[O,N])C=CC=C1",
    "a21aa3a(aa1aaaa2)aaaa3",
    "a31a(a2a(aa1)aaaa2)aaaa3",
    "a1aa2a3a(a1)A=AA=A3=AA=A2",
    "c1cc([NH2])ccc1",
    "[Hg,Fe,As,Sb,Zn,Se,se,Te,B,Si,Na,Ca,Ge,Ag,Mg,K,Ba,Sr,Be,Ti,Mo,Mn,Ru,Pd,Ni,Cu,Au,Cd,Al,Ga,Sn,Rh,Tl,Bi,Nb,"
    "Li,Pb,Hf,"
    "Ho]",
    "I",
    "OS(=O)(=O)[O-]",
    "[N+](=O)[O-]",
    "C(=O)N[OH]",
    "C1NC(=O)NC(=O)1",
    "[SH]",
    "[S-]",
    "c1ccc([Cl,Br,I,F])c([Cl,Br,I,F])c1[Cl,Br,I,F]",
    "c1cc([Cl,Br,I,F])cc([Cl,Br,I,F])c1[Cl,Br,I,F]",
    "[CR1]1[CR1][CR1][CR1][CR1][CR1][CR1]1",
    "[CR1]1[CR1][CR1]cc[CR1][CR1]1",
    "[CR2]1[CR2][CR2][CR2][CR2][CR2][CR2][CR2]1",
    "[CR2]1[CR2][CR2]cc[CR2][CR2][CR2]1",
    "[CH2R2]1N[CH2R2][CH2R2][CH2R2][CH2R2][CH2R2]1",
    "[CH2R2]1N[CH2R2][CH2R2][CH2R2][CH2R2][CH2R2][CH2R2]1",
    "C#C",
    "[OR2,NR2]@[CR2]@[CR2]@[OR2,NR2]@[CR2]@[CR2]@[OR2,NR2]",
    "[$([N+R]),$([n+R]),$([N+]=C)][O-]",
    "[#6]=N[OH]",
    "[#6]=NOC=O",
    "[#6](=O)[CX4,CR0X3,O][#6](=O)",
    "c1ccc2c(c1)ccc(=O)o2",
    "[O+,o+,S+,s+]",
    "N=C=O",
    "[NX3,NX4][F,Cl,Br,I]",
    "c1ccccc1OC(=O)[#6]",
    "[CR0]=[CR0][CR0]=[CR0]",
    "[C+,c+,C-,c-]",
    "N=[N+]=[N-]",
    "C12C(NC(N1)=O)CSC2",
    "c1c([OH])c([OH,NH2,NH])ccc1",
    "P",
    "[N,O,S]C#N",
    "C=C=O",
    "[Si][F,Cl,Br,I]",
    "[SX2]O",
    "[SiR0,CR0](c1ccccc1)(c2ccccc2)(c3ccccc3)",
    "O1CCCCC1OC2CCC3CCCCC3C2",
    "N=[CR0][N,n,O,S]",
    "[cR2]1[cR2][cR2]([Nv3X3,Nv4X4])[cR2][cR2][cR2]1[cR2]2[cR2][cR2][cR2]([Nv3X3,Nv4X4])[cR2][cR2]2",
    "C=[C!r]C#N",
    "[cR2]1[cR2]c([N+0X3R0,nX3R0])c([N+0X3R0,nX3R0])[cR2][cR2]1",
    "[cR2]1[cR2]c([N+0X3R0,nX3R0])[cR2]c([N+0X3R0,nX3R0])[cR2]1",
    "[cR2]1[cR2]c([N+0X3R0,nX3R0])[cR2][cR2]c1([N+0X3R0,nX3R0])",
    "[OH]c1ccc([OH,NH2,NH])cc1",
    "c1ccccc1OC(=O)O",
    "[SX2H0][N]",
    "c12ccccc1(SC(S)=N2)",
    "c12ccccc1(SC(=S)N2)",
    "c1nnnn1C=O",
    "s1c(S)nnc1NC=O",
    "S1C=CSC1=S",
    "C(=O)Onnn",
    "OS(=O)(=O)C(F)(F)F",
    "N#CC[OH]",
    "N#CC(=O)",
    "S(=O)(=O)C#N",
    "N[CH2]C#N",
    "C1(=O)NCC1",
    "S(=O)(=O)[O-,OH]",
    "NC[F,Cl,Br,I]",
    "C=[C!r]O",
    "[NX2+0]=[O+0]",
    "[OR0,NR0][OR0,NR0]",
    "C(=O)O[C,H1].C(=O)O[C,H1].C(=O)O[C,H1]",
    "[CX2R0][NX3R0]",
    "c1ccccc1[C;!R]=[C;!R]c2ccccc2",
    "[NX3R0,NX4R0,OR0,SX2R0][CX4][NX3R0,NX4R0,OR0,SX2R0]",
    "[s,S,c,C,n,N,o,O]~[n+,N+](~[s,S,c,C,n,N,o,O])(~[s,S,c,C,n,N,o,O])~[s,S,c,C,n,N,o,O]",
    "[s,S,c,C,n,N,o,O]~[nX3+,NX3+](~[s,S,c,C,n,N])~[s,S,c,C,n,N]",
    "[*]=[N+]=[*]",
    "[SX3](=O)[O-,OH]",
    "N#N",
    "F.F.F.F",
    "[R0;D2][R0;D2][R0;D2][R0;D2]",
    "[cR,CR]~C(=O)NC(=O)~[cR,CR]",
    "C=!@CC=[O,S]",
    "[#6,#8,#16][#6](=O)O[#6]",
    "c[C;R0](=[O,S])[#6]",
    "c[SX2][C;!R]",
    "C=C=C",
    "c1nc([F,Cl,Br,I,S])ncc1",
    "c1ncnc([F,Cl,Br,I,S])c1",
    "c1nc(c2c(n1)nc(n2)[F,Cl,Br,I])",
    "[#6]S(=O)(=O)c1ccc(cc1)F",
    "[15N]",
    "[13C]",
    "[18O]",
    "[34S]",
};
// Adjacent string literals are joined by the compiler, so a lost comma would silently merge two
// patterns into one. The size check catches that; the long element list is split over several
// literals on purpose and counts as one.
static_assert(std::size(kAlerts) == 116);
static_assert(std::size(kAcceptors) == 11);

}  // namespace

// The target must have been prepared from this same topology, because matched atom indices are
// used directly to remove atoms from it. In tetralin the four CH2 ring atoms match and go, leaving
// the benzene ring and a result of 1; in toluene nothing matches and the ring is counted as it
// stands.
std::expected<uint32_t, DescriptorError> qed_properties(const model::TopologyBlock& topology,
                                                        const search::PreparedTarget& target) {
  auto matches = find_smarts_matches(target, kName, "[$([A;R][!a])]");
  if (!matches) return std::unexpected(std::move(matches.error()));
  // A set, so that an atom reported by several matches is removed once. Negative mapping entries
  // name no atom and are skipped.
  std::set<size_t> atoms;
  for (const search::MatchResult& m : *matches) {
    for (int64_t a : m.atom_mapping) {
      if (a >= 0) atoms.insert(static_cast<size_t>(a));
    }
  }
  // Stays empty when there is nothing to remove, which avoids an edit; the rings are then
  // perceived on the input itself.
  std::optional<model::TopologyBlock> reduced;
  if (!atoms.empty()) {
    auto editor = model::topology::TopologyEditor::from_shared_topology(topology);
    for (size_t a : atoms) {
      if (auto ok = editor.remove_atom(AtomId(a)); !ok)
        return std::unexpected(DescriptorError::TopologyEdit{std::string(kName), std::move(ok.error())});
    }
    auto applied = model::topology::apply_edit(std::move(editor));
    if (!applied)
      return std::unexpected(DescriptorError::TopologyEdit{std::string(kName), std::move(applied.error())});
    reduced = std::move(applied->first);
  }
  // Rings are perceived again on the reduced graph, since removing atoms opens the rings they
  // belonged to.
  auto found = rings::ring_info_with_families(reduced ? *reduced : topology, false);
  if (!found) return std::unexpected(DescriptorError::Ring{std::string(kName), std::move(found.error())});
  if (found->num_rings() > UINT32_MAX)
    return std::unexpected(DescriptorError::CountOverflow{std::string(kName), "AROM"});
  return static_cast<uint32_t>(found->num_rings());
}

namespace qed {

// Multiplies a rising logistic centred at c - d/2 by a falling one centred at c + d/2, adds the
// floor and scales by dmax. For index 3 and x = 0, e1 is about 4.98 and e2 about 3.91, so the
// result is (1.62 + 203.0 * 0.745) / 258.2, about 0.59. The index must be 0 to 7, as the table is
// read without a range check. Since a is positive in every row, a finite x gives a value above
// zero and its logarithm is finite.
double desirability(size_t index, double x) {
  const Sigmoid& s = kSigmoids[index];
  const double t = x - s.c;
  const double e1 = 1.0 + std::exp(-(t + s.d / 2.0) / s.e);
  const double e2 = 1.0 + std::exp(-(t - s.d / 2.0) / s.f);
  return (s.a + (s.b / e1) * (1.0 - 1.0 / e2)) / s.dmax;
}

double qed_from_properties(const QedProperties& p) {
  // Neumaier's compensated sum of the weighted logarithms, in table order.
  double s = 0.0, c = 0.0;
  for (size_t i = 0; i < 8; ++i) {
    const double term = kSigmoids[i].weight * std::log(desirability(i, p.values[i]));
    const double n = s + term;
    // The low-order bits lost in s + term belong to the smaller operand, so the larger one has to
    // come first in the subtraction that recovers them.
    if (std::fabs(s) >= std::fabs(term)) {
      c += (s - n) + term;
    } else {
      c += (term - n) + s;
    }
    s = n;
  }
  // Once the sum is infinite the correction becomes NaN; dropping it keeps the infinite sum from
  // turning into NaN as well.
  if (c != 0.0 && std::isfinite(c)) s += c;
  // Dividing by the weight sum makes this a true mean: eight desirabilities of 0.5 give 0.5.
  return std::exp(s / kWeightSum);
}

std::expected<QedProperties, DescriptorError> qed_properties_of(const model::TopologyBlock& topology,
                                                                const model::CoordinateBlock& coordinates,
                                                                const model::properties::MoleculeProperties& properties) {
  // Works on a clone, so the caller's topology keeps its hydrogens. Everything below must use the
  // blocks in removed, whose atoms may be numbered differently from the input.
  auto removed = hydrogens::remove_hs(topology.clone(), coordinates, properties, hydrogens::RemoveHsParams{});
  if (!removed)
    return std::unexpected(DescriptorError::Hydrogens{std::string(kName), std::move(removed.error())});
  const model::TopologyBlock& t = removed->topology;
  const valence::ValenceCache& valences = removed->valences;
  // Both valence lists must have one entry per remaining atom, because the steps below look
  // valences up for this topology.
  if (valences.explicit_valence.size() != t.atom_count() ||
      valences.implicit_hydrogens.size() != t.atom_count())
    return std::unexpected(DescriptorError::MissingFinalHydrogenState{"valence"});
  // Holds ring data perceived here when hydrogen removal delivered none or left it uninitialized.
  // It is declared outside the branch because ring_info points into it until the end of the
  // function.
  std::optional<rings::RingInfo> perceived;
  const rings::RingInfo* ring_info = removed->ring_info ? &*removed->ring_info : nullptr;
  if (ring_info == nullptr || !ring_info->initialized) {
    auto found = rings::ring_info_with_families(t, false);
    if (!found) return std::unexpected(DescriptorError::Ring{std::string(kName), std::move(found.error())});
    perceived = std::move(*found);
    ring_info = &*perceived;
  }
  search::PreparedTarget facts;
  if (auto ok = search::target::prepare_target(search::MatchTarget::of(t, ring_info, &valences), *ring_info,
                                               &valences, facts);
      !ok) {
    return std::unexpected(
        DescriptorError::Search{std::string(kName), DescriptorSearchError::Context{std::move(ok.error())}});
  }
  // A fresh cache for the stripped molecule; values computed for the input with its hydrogens must
  // not leak in.
  DescriptorQueryCache cache;
  // Slots are filled in the row order of kSigmoids.
  QedProperties p;
  auto mw = molecular_weight(t, false, &valences);
  if (!mw) return std::unexpected(std::move(mw.error()));
  p.values[0] = *mw;
  auto alogp = crippen::crippen_totals(t, removed->coordinates, removed->properties, valences, *ring_info,
                                       true, false, cache);
  if (!alogp) return std::unexpected(std::move(alogp.error()));
  p.values[1] = alogp->logp;
  uint32_t hba = 0;
  for (std::string_view pattern : kAcceptors) {
    // The cheap test stops at the first match, so the full count runs just for patterns that
    // occur. Skipping the others leaves the sum unchanged.
    auto hit = has_smarts_match(facts, pattern);
    if (!hit) return std::unexpected(std::move(hit.error()));
    if (!*hit) continue;
    auto count = count_smarts_matches(facts, kName, pattern);
    if (!count) return std::unexpected(std::move(count.error()));
    // The builtin returns true when the 32-bit sum wraps, which is reported instead of scoring a
    // wrapped count.
    if (__builtin_add_overflow(hba, *count, &hba))
      return std::unexpected(DescriptorError::CountOverflow{std::string(kName), "HBA"});
  }
  p.values[2] = hba;
  auto hbd = num_hbd(t, ring_info, valences);
  if (!hbd) return std::unexpected(std::move(hbd.error()));
  p.values[3] = *hbd;
  auto psa = tpsa::tpsa_contributions(t, valences, ring_info, false, false, cache);
  if (!psa) return std::unexpected(std::move(psa.error()));
  p.values[4] = *psa;
  auto rotb = rotatable::num_rotatable_bonds_prepared(facts, RotatableBondsOptions::Strict);
  if (!rotb) return std::unexpected(std::move(rotb.error()));
  p.values[5] = *rotb;
  // t and facts describe the same stripped molecule, as qed_properties requires.
  auto arom = qed_properties(t, facts);
  if (!arom) return std::unexpected(std::move(arom.error()));
  p.values[6] = *arom;
  uint32_t alerts = 0;
  for (std::string_view pattern : kAlerts) {
    auto hit = has_smarts_match(facts, pattern);
    if (!hit) return std::unexpected(std::move(hit.error()));
    // Adds 1 per matching pattern, so the total cannot exceed 116: a molecule with two nitro
    // groups gets one alert from the nitro pattern, not two.
    alerts += *hit ? 1 : 0;
  }
  p.values[7] = alerts;
  return p;
}

std::expected<double, DescriptorError> qed(const model::TopologyBlock& topology,
                                           const model::CoordinateBlock& coordinates,
                                           const model::properties::MoleculeProperties& properties) {
  auto p = qed_properties_of(topology, coordinates, properties);
  if (!p) return std::unexpected(std::move(p.error()));
  return qed_from_properties(*p);
}

}  // namespace qed
}  // namespace brevantis::descriptors
