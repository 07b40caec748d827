// The descriptor methods of Molecule: counts, ring counts, weights and
// formula, surface areas, connectivity and shape indices, molecular quantum
// numbers and QED. Each is a read-only query over the operations layer's
// descriptor functions.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "operations/descriptors/ops_descriptors.hpp"
#include "python/binding/classes.hpp"
#include "python/binding/const_text.hpp"
#include "python/descriptors/descriptor_classes.hpp"
#include "python/errors/errors.hpp"

// A read-only query's docstring: its sentences, then the fixed paragraph.
#define BV_DOC_QUERY(text) \
  text "\n\nThis is a read-only molecular query; the source graph and coordinates are unchanged."
// Begins with a space because it is pasted directly behind a finished sentence: "...hydrogens." is
// followed by " Uses the explicit arguments...".
#define BV_DOC_EXPLICIT " Uses the explicit arguments shown in the signature."

namespace brevantis::py {

// Bin edges: None for the built-in edges, else a sequence of reals; a str
// is refused.
struct BinEdges {
  // No value means the built-in edges. An empty vector is a different request: the caller gave a
  // sequence that holds no edges.
  std::optional<std::vector<double>> edges;
};
// Conversion takes two steps: convert fills a holder from the Python object, then get turns that
// holder into the argument passed to the bound function.
template <>
struct Arg<BinEdges> {
  struct holder {
    // Kept apart from edges because an empty vector cannot show whether None or an empty sequence
    // was passed.
    bool present = false;
    std::vector<double> edges;
  };
  static constexpr const char* type_text = "typing.Optional[typing.Sequence[builtins.float]]";
  static bool convert(PyObject* o, holder& out) {
    // None succeeds without touching the holder, so present stays false and get returns an empty
    // BinEdges.
    if (o == Py_None) return true;
    // A str is itself a sequence, so it is turned away here with its own message before the
    // generic list conversion could take it apart character by character.
    if (PyUnicode_Check(o)) return text_is_not_a_list();
    out.present = true;
    return Arg<std::vector<double>>::convert(o, out.edges);
  }
  // Moves the edges out of the holder, so it gives the right value once per conversion; a second
  // call would find the vector moved from.
  static BinEdges get(holder& h) {
    if (!h.present) return {};
    return {std::move(h.edges)};
  }
};

namespace descriptors {
namespace {

using operations::Molecule;
using operations::RingClass;
namespace ops = ::brevantis::operations;
using ::brevantis::descriptors::CrippenTotals;
using ::brevantis::descriptors::DescriptorQueryError;
using ::brevantis::descriptors::LabuteAsaContributions;
using ::brevantis::descriptors::RotatableBondsOptions;
// Common result shape of the queries that can fail: either the value or a DescriptorQueryError,
// which the wrappers pass on unchanged.
template <class T>
using Result = std::expected<T, DescriptorQueryError>;

// ---- counts ----

Result<uint32_t> num_heavy_atoms(const Molecule& m) { return ops::num_heavy_atoms(m); }
// These forwards give def<> a function to take as template argument, and their signatures fix
// which arguments Python may pass. The calculation itself stays in the operations layer.
Result<uint32_t> total_atom_count(const Molecule& m) { return ops::total_atom_count(m); }
Result<uint32_t> num_heteroatoms(const Molecule& m) { return ops::num_heteroatoms(m); }
Result<uint32_t> lipinski_hba(const Molecule& m) { return ops::lipinski_hba(m); }
Result<uint32_t> lipinski_hbd(const Molecule& m) { return ops::lipinski_hbd(m); }
Result<uint32_t> num_hba(const Molecule& m) { return ops::num_hba(m); }
Result<uint32_t> num_hbd(const Molecule& m) { return ops::num_hbd(m); }
Result<uint32_t> num_amide_bonds(const Molecule& m) { return ops::num_amide_bonds(m); }
Result<uint32_t> num_spiro_atoms(const Molecule& m) { return ops::num_spiro_atoms(m); }
Result<uint32_t> num_bridgehead_atoms(const Molecule& m) { return ops::num_bridgehead_atoms(m); }
Result<uint32_t> num_atom_stereo_centers(const Molecule& m) { return ops::num_atom_stereo_centers(m); }
Result<uint32_t> num_unspecified_atom_stereo_centers(const Molecule& m) {
  return ops::num_unspecified_atom_stereo_centers(m);
}
Result<double> fraction_csp3(const Molecule& m) { return ops::fraction_csp3(m); }
// The selector is a required argument here; the short form below supplies Default in its place.
Result<uint32_t> num_rotatable_bonds_with_params(const Molecule& m, RotatableBondsOptions params) {
  return ops::num_rotatable_bonds_with_params(m, params);
}
Result<uint32_t> num_rotatable_bonds(const Molecule& m) {
  return ops::num_rotatable_bonds_with_params(m, RotatableBondsOptions::Default);
}
// The ring class is a template argument and not a parameter, so every instantiation is a separate
// function that Python calls without arguments.
template <RingClass K>
Result<uint32_t> ring_count(const Molecule& m) {
  return ops::ring_count(m, K);
}

// For ethanol written as CCO this gives 9, three graph atoms plus six implicit hydrogens, while
// num_heavy_atoms gives 3 and num_heteroatoms gives 1.
constexpr auto kTotalAtomCount = def<total_atom_count>(
    "total_atom_count",
    BV_DOC_QUERY("Return the total atom count including graph atoms and implicit hydrogens."));
constexpr auto kNumHeavyAtoms =
    def<num_heavy_atoms>("num_heavy_atoms", BV_DOC_QUERY("Return the number of non-hydrogen graph atoms."));
constexpr auto kNumHeteroatoms = def<num_heteroatoms>(
    "num_heteroatoms", BV_DOC_QUERY("Return the number of graph atoms other than carbon and hydrogen."));
constexpr auto kLipinskiHba =
    def<lipinski_hba>("lipinski_hba", BV_DOC_QUERY("Return the Lipinski hydrogen-bond acceptor count."));
constexpr auto kLipinskiHbd =
    def<lipinski_hbd>("lipinski_hbd", BV_DOC_QUERY("Return the Lipinski hydrogen-bond donor count."));
// Counts by SMARTS definitions, unlike the Lipinski pair above, so the two acceptor counts can
// differ for one molecule and cannot stand in for each other.
constexpr auto kNumHba = def<num_hba>(
    "num_hba",
    BV_DOC_QUERY("Return the hydrogen-bond acceptor count using the descriptor SMARTS definitions."));
constexpr auto kNumHbd = def<num_hbd>(
    "num_hbd", BV_DOC_QUERY("Return the hydrogen-bond donor count using the descriptor SMARTS definitions."));
constexpr auto kNumAmideBonds =
    def<num_amide_bonds>("num_amide_bonds", BV_DOC_QUERY("Return the number of amide bonds."));
constexpr auto kNumSpiroAtoms = def<num_spiro_atoms>(
    "num_spiro_atoms", BV_DOC_QUERY("Return the number of atoms shared by otherwise disjoint rings."));
constexpr auto kNumBridgeheadAtoms = def<num_bridgehead_atoms>(
    "num_bridgehead_atoms", BV_DOC_QUERY("Return the number of bridgehead atoms in the ring system."));
constexpr auto kNumAtomStereoCenters = def<num_atom_stereo_centers>(
    "num_atom_stereo_centers",
    BV_DOC_QUERY("Return the number of specified and unspecified atom stereocenters."));
// These centres are also part of num_atom_stereo_centers. With 3 centres in total and 1
// unspecified, 2 have a specified configuration.
constexpr auto kNumUnspecifiedAtomStereoCenters = def<num_unspecified_atom_stereo_centers>(
    "num_unspecified_atom_stereo_centers",
    BV_DOC_QUERY("Return the number of atom stereocenters without a specified configuration."));
// The denominator is the carbon atoms, not all atoms: toluene has one sp3 carbon among seven,
// which gives about 0.143.
constexpr auto kFractionCsp3 = def<fraction_csp3>(
    "fraction_csp3", BV_DOC_QUERY("Return the fraction of carbon atoms with sp3 hybridization."));
// The text is joined from adjacent literals: the sentence, then the note on explicit arguments,
// then the fixed paragraph that BV_DOC_QUERY adds.
constexpr auto kNumRotatableBondsWithParams = def<num_rotatable_bonds_with_params>(
    "num_rotatable_bonds_with_params",
    BV_DOC_QUERY("Return the rotatable bond count using the selected RotatableBondsOptions "
                 "definition." BV_DOC_EXPLICIT),
    ParamInfo{"params", "A RotatableBondsOptions member or its text name."});
// runs() names the parameter form as the one behind this method, which matches the wrapper: it
// makes the same operations call with Default filled in.
constexpr auto kNumRotatableBonds =
    def<num_rotatable_bonds>(
        "num_rotatable_bonds",
        BV_DOC_QUERY("Return the rotatable bond count using the selected RotatableBondsOptions "
                     "definition."))
        .runs(kNumRotatableBondsWithParams);

// A ring count's docstring: what is counted, then the fixed clause.
#define BV_DOC_RINGS(counted) counted "; use the current perceived ring state without modifying the graph."

// BV_DOC_RINGS continues the sentence with a semicolon, so the text given to it must not end in a
// full stop.
constexpr auto kRingAll =
    def<ring_count<RingClass::All>>("num_rings", BV_DOC_RINGS("Return the number of perceived rings"));
constexpr auto kRingHetero = def<ring_count<RingClass::Hetero>>(
    "num_heterocycles", BV_DOC_RINGS("Return the number of heterocyclic rings"));
constexpr auto kRingAromatic = def<ring_count<RingClass::Aromatic>>(
    "num_aromatic_rings", BV_DOC_RINGS("Return the number of aromatic rings"));
constexpr auto kRingAliphatic = def<ring_count<RingClass::Aliphatic>>(
    "num_aliphatic_rings", BV_DOC_RINGS("Return the number of non-aromatic rings"));
// Narrower than the aliphatic count above: the ring of cyclohexene is non-aromatic and counts
// there, but its double bond keeps it out of this number.
constexpr auto kRingSaturated = def<ring_count<RingClass::Saturated>>(
    "num_saturated_rings", BV_DOC_RINGS("Return the number of fully saturated rings"));
constexpr auto kRingAromaticHetero = def<ring_count<RingClass::AromaticHetero>>(
    "num_aromatic_heterocycles", BV_DOC_RINGS("Return the number of aromatic rings containing a heteroatom"));
// Together with the aromatic heterocycles this splits the aromatic rings in two: quinoline has 2
// aromatic rings, 1 with a heteroatom and 1 all-carbon.
constexpr auto kRingAromaticCarbo = def<ring_count<RingClass::AromaticCarbo>>(
    "num_aromatic_carbocycles", BV_DOC_RINGS("Return the number of all-carbon aromatic rings"));
constexpr auto kRingAliphaticHetero = def<ring_count<RingClass::AliphaticHetero>>(
    "num_aliphatic_heterocycles",
    BV_DOC_RINGS("Return the number of non-aromatic rings containing a heteroatom"));
constexpr auto kRingAliphaticCarbo = def<ring_count<RingClass::AliphaticCarbo>>(
    "num_aliphatic_carbocycles", BV_DOC_RINGS("Return the number of all-carbon non-aromatic rings"));
constexpr auto kRingSaturatedHetero = def<ring_count<RingClass::SaturatedHetero>>(
    "num_saturated_heterocycles", BV_DOC_RINGS("Return the number of saturated rings containing a heteroatom"));
constexpr auto kRingSaturatedCarbo = def<ring_count<RingClass::SaturatedCarbo>>(
    "num_saturated_carbocycles", BV_DOC_RINGS("Return the number of all-carbon saturated rings"));

// ---- weights, formula, surface areas ----

Result<double> molecular_weight_with_params(const Molecule& m, bool only_heavy) {
  return ops::molecular_weight_with_params(m, only_heavy);
}
// False keeps hydrogens in the sum. Passing true in the parameter form leaves out both hydrogen
// atoms and hydrogen counts.
Result<double> molecular_weight(const Molecule& m) { return ops::molecular_weight_with_params(m, false); }
Result<double> exact_molecular_weight_with_params(const Molecule& m, bool only_heavy) {
  return ops::exact_molecular_weight_with_params(m, only_heavy);
}
Result<double> exact_molecular_weight(const Molecule& m) {
  return ops::exact_molecular_weight_with_params(m, false);
}
// The two flags have the same type, so swapping them would still compile; keep this order in step
// with the ParamInfo entries of kMolecularFormulaWithParams.
Result<std::string> molecular_formula_with_params(const Molecule& m, bool separate_isotopes,
                                                  bool abbreviate_h_isotopes) {
  return ops::molecular_formula_with_params(m, separate_isotopes, abbreviate_h_isotopes);
}
// With both flags off, isotopes are merged into their element, so heavy water is written with H
// and not with D.
Result<std::string> molecular_formula(const Molecule& m) {
  return ops::molecular_formula_with_params(m, false, false);
}

Result<CrippenTotals> crippen_descriptors_with_params(const Molecule& m, bool include_hydrogens, bool force) {
  return ops::crippen_descriptors_with_params(m, include_hydrogens, force);
}
// The defaults are true for the implicit hydrogens and false for force, so values already cached
// may be used.
Result<CrippenTotals> crippen_descriptors(const Molecule& m) {
  return ops::crippen_descriptors_with_params(m, true, false);
}
Result<double> labute_asa_with_params(const Molecule& m, bool include_hydrogens, bool force) {
  return ops::labute_asa_with_params(m, include_hydrogens, force);
}
// Uses the same two defaults as crippen_descriptors: hydrogens counted, no forced recalculation.
Result<double> labute_asa(const Molecule& m) { return ops::labute_asa_with_params(m, true, false); }
Result<LabuteAsaContributions> labute_asa_contributions_with_params(const Molecule& m, bool include_hydrogens,
                                                                    bool force) {
  return ops::labute_asa_contributions_with_params(m, include_hydrogens, force);
}
// Passes the same settings as labute_asa, so the record and the single number are asked for under
// equal conditions. Change the defaults in both places.
Result<LabuteAsaContributions> labute_asa_contributions(const Molecule& m) {
  return ops::labute_asa_contributions_with_params(m, true, false);
}
Result<double> tpsa_with_params(const Molecule& m, bool include_sulfur_phosphorus, bool force) {
  return ops::tpsa_with_params(m, include_sulfur_phosphorus, force);
}
// The first false leaves sulfur and phosphorus out of the polar area, the second allows cached
// values. Callers who want those elements need the parameter form.
Result<double> tpsa(const Molecule& m) { return ops::tpsa_with_params(m, false, false); }
// The optional edges go on as they are, so the choice between built-in and given edges is left to
// the operations layer.
Result<std::vector<double>> slogp_vsa_with_params(const Molecule& m, BinEdges bins, bool force) {
  return ops::slogp_vsa_with_params(m, bins.edges, force);
}
// nullopt selects the built-in edges. The single-bin methods make the same call, so their numbers
// correspond to positions in this list.
Result<std::vector<double>> slogp_vsa(const Molecule& m) {
  return ops::slogp_vsa_with_params(m, std::nullopt, false);
}
Result<std::vector<double>> smr_vsa_with_params(const Molecule& m, BinEdges bins, bool force) {
  return ops::smr_vsa_with_params(m, bins.edges, force);
}
Result<std::vector<double>> smr_vsa(const Molecule& m) {
  return ops::smr_vsa_with_params(m, std::nullopt, false);
}
// Bin K (from 1) of the default edges.
template <size_t K>
Result<double> slogp_bin(const Molecule& m) {
  // Asks for the complete set of bins on each call and keeps one. Force is false, so a cached
  // result may serve several bin methods in a row.
  auto bins = ops::slogp_vsa_with_params(m, std::nullopt, false);
  // The error is passed on before the result is opened; dereferencing an expected that holds an
  // error is undefined behaviour.
  if (!bins) return std::unexpected(std::move(bins.error()));
  // Turns the one-based name into a zero-based index: slogp_vsa_12 reads element 11, the last of
  // the 12. The access is unchecked, so K must stay within 1 to 12.
  return (*bins)[K - 1];
}
// Same scheme as slogp_bin with a shorter result: there are 10 bins, so K runs from 1 to 10 and
// smr_vsa_10 reads element 9.
template <size_t K>
Result<double> smr_bin(const Molecule& m) {
  auto bins = ops::smr_vsa_with_params(m, std::nullopt, false);
  if (!bins) return std::unexpected(std::move(bins.error()));
  return (*bins)[K - 1];
}

// Shared by several defs so that equal parameters carry equal names and help texts. In each def
// they are listed in the order of the wrapper's C++ parameters after the molecule.
constexpr ParamInfo kOnlyHeavy{"only_heavy", "Leave out hydrogen atoms and hydrogen counts."};
constexpr ParamInfo kIncludeHydrogens{"include_hydrogens", "Count the implicit hydrogens."};
constexpr ParamInfo kForce{"force", "Compute again and replace the cached values."};
constexpr ParamInfo kIncludeSp{"include_sulfur_phosphorus", "Count sulfur and phosphorus atoms too."};
constexpr ParamInfo kBins{"bins", "Ascending bin edges, or None for the built-in edges."};

// These texts are macros because BV_DOC_QUERY joins them by placing literals side by side, which
// does not work with a constant. Each is used by both the short and the parameter form, so the two
// docstrings cannot drift apart.
#define BV_DOC_MW "Return the average molecular weight in g/mol, including implicit hydrogens."
#define BV_DOC_EXACT_MW "Return the monoisotopic molecular mass, respecting explicit isotope labels."
#define BV_DOC_FORMULA "Return the molecular formula using the selected isotope and element-count formatting."
#define BV_DOC_CRIPPEN "Return Wildman-Crippen logP and molar refractivity as CrippenTotals."
#define BV_DOC_LABUTE "Return the Labute approximate accessible surface area."
#define BV_DOC_LABUTE_PARTS                                                                    \
  "Return total Labute surface area, per-atom contributions and the hydrogen contribution as " \
  "LabuteAsaContributions."
#define BV_DOC_TPSA \
  "Return the topological polar surface area using the selected sulfur/phosphorus inclusion policy."
#define BV_DOC_SLOGP "Return the 12 surface-area bins grouped by atomic Wildman-Crippen logP contributions."
#define BV_DOC_SMR \
  "Return the 10 surface-area bins grouped by atomic Wildman-Crippen molar-refractivity contributions."

// Each pair declares the parameter form first, since the short form names it in runs() and a
// constant initializer needs it already defined.
constexpr auto kMolecularWeightWithParams = def<molecular_weight_with_params>(
    "molecular_weight_with_params", BV_DOC_QUERY(BV_DOC_MW BV_DOC_EXPLICIT), kOnlyHeavy);
constexpr auto kMolecularWeight =
    def<molecular_weight>("molecular_weight", BV_DOC_QUERY(BV_DOC_MW)).runs(kMolecularWeightWithParams);
constexpr auto kExactMolecularWeightWithParams = def<exact_molecular_weight_with_params>(
    "exact_molecular_weight_with_params", BV_DOC_QUERY(BV_DOC_EXACT_MW BV_DOC_EXPLICIT), kOnlyHeavy);
constexpr auto kExactMolecularWeight =
    def<exact_molecular_weight>("exact_molecular_weight", BV_DOC_QUERY(BV_DOC_EXACT_MW))
        .runs(kExactMolecularWeightWithParams);
// The two entries are matched by position: the first describes separate_isotopes, the second
// abbreviate_h_isotopes.
constexpr auto kMolecularFormulaWithParams = def<molecular_formula_with_params>(
    "molecular_formula_with_params", BV_DOC_QUERY(BV_DOC_FORMULA BV_DOC_EXPLICIT),
    ParamInfo{"separate_isotopes", "Count each isotope as its own element."},
    ParamInfo{"abbreviate_h_isotopes", "Write deuterium and tritium as D and T."});
constexpr auto kMolecularFormula = def<molecular_formula>("molecular_formula", BV_DOC_QUERY(BV_DOC_FORMULA))
                                       .runs(kMolecularFormulaWithParams);
constexpr auto kCrippenWithParams = def<crippen_descriptors_with_params>(
    "crippen_descriptors_with_params", BV_DOC_QUERY(BV_DOC_CRIPPEN BV_DOC_EXPLICIT), kIncludeHydrogens,
    kForce);
constexpr auto kCrippen =
    def<crippen_descriptors>("crippen_descriptors", BV_DOC_QUERY(BV_DOC_CRIPPEN)).runs(kCrippenWithParams);
constexpr auto kLabuteWithParams = def<labute_asa_with_params>(
    "labute_asa_with_params", BV_DOC_QUERY(BV_DOC_LABUTE BV_DOC_EXPLICIT), kIncludeHydrogens, kForce);
constexpr auto kLabute = def<labute_asa>("labute_asa", BV_DOC_QUERY(BV_DOC_LABUTE)).runs(kLabuteWithParams);
constexpr auto kLabutePartsWithParams = def<labute_asa_contributions_with_params>(
    "labute_asa_contributions_with_params", BV_DOC_QUERY(BV_DOC_LABUTE_PARTS BV_DOC_EXPLICIT),
    kIncludeHydrogens, kForce);
constexpr auto kLabuteParts =
    def<labute_asa_contributions>("labute_asa_contributions", BV_DOC_QUERY(BV_DOC_LABUTE_PARTS))
        .runs(kLabutePartsWithParams);
constexpr auto kTpsaWithParams =
    def<tpsa_with_params>("tpsa_with_params", BV_DOC_QUERY(BV_DOC_TPSA BV_DOC_EXPLICIT), kIncludeSp, kForce);
constexpr auto kTpsa = def<tpsa>("tpsa", BV_DOC_QUERY(BV_DOC_TPSA)).runs(kTpsaWithParams);
// kBins describes the BinEdges argument, whose None or sequence handling is in the Arg
// specialization near the top.
constexpr auto kSlogpWithParams = def<slogp_vsa_with_params>(
    "slogp_vsa_with_params", BV_DOC_QUERY(BV_DOC_SLOGP BV_DOC_EXPLICIT), kBins, kForce);
constexpr auto kSlogp = def<slogp_vsa>("slogp_vsa", BV_DOC_QUERY(BV_DOC_SLOGP)).runs(kSlogpWithParams);
constexpr auto kSmrWithParams =
    def<smr_vsa_with_params>("smr_vsa_with_params", BV_DOC_QUERY(BV_DOC_SMR BV_DOC_EXPLICIT), kBins, kForce);
constexpr auto kSmr = def<smr_vsa>("smr_vsa", BV_DOC_QUERY(BV_DOC_SMR)).runs(kSmrWithParams);

// The methods of one surface-area bin each: "slogp_vsa_K" and "smr_vsa_K".
template <size_t K>
struct SlogpBin {
  // Built at compile time from the number, so SlogpBin<7> is named "slogp_vsa_7" and the name
  // cannot disagree with the bin that is read.
  static constexpr ConstText name = text("slogp_vsa_", number(K));
  static constexpr ConstText doc =
      text("Return bin ", number(K), " of the logP-weighted accessible-surface-area descriptor.");
  // c_str() points into the static members above, which live as long as the program. A text built
  // as a temporary in this call would be gone once the initializer ends.
  static constexpr auto decl = def<slogp_bin<K>>(name.c_str(), doc.c_str());
};
template <size_t K>
struct SmrBin {
  static constexpr ConstText name = text("smr_vsa_", number(K));
  static constexpr ConstText doc = text("Return bin ", number(K),
                                   " of the molar-refractivity-weighted accessible-surface-area descriptor.");
  // Relies on the static name and doc in the same way as SlogpBin; both must be declared above
  // this line to be usable in its initializer.
  static constexpr auto decl = def<smr_bin<K>>(name.c_str(), doc.c_str());
};

// ---- connectivity and shape ----

enum class Weights { N, V };

template <uint32_t K, Weights W>
Result<double> chi_fixed(const Molecule& m, bool force) {
  // W is known at compile time, yet this is an ordinary conditional: both calls are compiled in
  // every instantiation and must have compatible result types.
  return W == Weights::N ? ops::chi_n_with_params(m, K, force) : ops::chi_v_with_params(m, K, force);
}
template <uint32_t K, Weights W>
Result<double> chi_fixed_short(const Molecule& m) {
  // The short form of a fixed order goes through chi_fixed with force off, so both forms take the
  // same path and differ only in that flag.
  return chi_fixed<K, W>(m, false);
}
// Here the order comes from Python at run time. In the operation names the middle n stands for
// that requested order and the last letter for the weighting.
template <Weights W>
Result<double> chi_general(const Molecule& m, uint32_t order, bool force) {
  return W == Weights::N ? ops::chi_n_n_with_params(m, order, force)
                         : ops::chi_n_v_with_params(m, order, force);
}
// Leaves out force but still needs the order, which has no default.
template <Weights W>
Result<double> chi_general_short(const Molecule& m, uint32_t order) {
  return chi_general<W>(m, order, false);
}
// The degree-based indices return a bare double, so unlike the weighted ones they have no error
// result, and they take no force flag.
double chi_0(const Molecule& m) { return ops::chi_0(m); }
double chi_1(const Molecule& m) { return ops::chi_1(m); }

constexpr ParamInfo kOrder{"order", "The number of bonds of the paths summed."};

// The four methods of one Chi index family member: the fixed orders 0-4 and
// the requested order (`kAnyOrder`), valence- or n-weighted, each with its
// `_with_params` form, which carries the same docstring.
constexpr uint32_t kAnyOrder = UINT32_MAX;
// Produces just the texts; the derived structs add the functions. Chi<2, Weights::V> yields
// "chi_2_v" and "chi_2_v_with_params", and Chi<kAnyOrder, Weights::N> yields "chi_n_n".
template <uint32_t K, Weights W>
struct Chi {
  // Both branches must have one type, hence text("n") and not a bare literal. The test also keeps
  // the marker value kAnyOrder from being printed as a number.
  static constexpr ConstText order_name = K == kAnyOrder ? text("n") : number(K);
  static constexpr std::string_view weight_name = W == Weights::V ? "v" : "n";
  static constexpr ConstText name = text("chi_", order_name, "_", weight_name);
  static constexpr ConstText name_with_params = text(name, "_with_params");
  // For order 4 with valence weights it begins "Return the 4th-order valence-weighted"; with
  // kAnyOrder the number is replaced by "requested". The inner text() calls again give both
  // branches one type.
  static constexpr ConstText doc =
      text("Return the ", K == kAnyOrder ? text("requested") : text(number(K), "th"), "-order ",
           W == Weights::V ? "valence" : "n",
           "-weighted Chi molecular connectivity index. Requires prepared valence; does not change the graph.");
};
template <uint32_t K, Weights W>
struct ChiFixed : Chi<K, W> {
  // The Chi<K, W>:: prefix is needed because the base depends on template parameters, so
  // unqualified names are not looked up in it.
  static constexpr auto with_params =
      def<chi_fixed<K, W>>(Chi<K, W>::name_with_params.c_str(), Chi<K, W>::doc.c_str(), kForce);
  // Must follow with_params, which its initializer names in runs().
  static constexpr auto decl =
      def<chi_fixed_short<K, W>>(Chi<K, W>::name.c_str(), Chi<K, W>::doc.c_str()).runs(with_params);
};
// The base is fixed to kAnyOrder for the texts only; the order that is computed arrives as the
// method's argument.
template <Weights W>
struct ChiGeneral : Chi<kAnyOrder, W> {
  static constexpr auto with_params = def<chi_general<W>>(Chi<kAnyOrder, W>::name_with_params.c_str(),
                                                          Chi<kAnyOrder, W>::doc.c_str(), kOrder, kForce);
  // Unlike the short form of a fixed order, this one lists kOrder, since chi_general_short still
  // takes the order.
  static constexpr auto decl =
      def<chi_general_short<W>>(Chi<kAnyOrder, W>::name.c_str(), Chi<kAnyOrder, W>::doc.c_str(), kOrder)
          .runs(with_params);
};

constexpr auto kChi0 =
    def<chi_0>("chi_0", "Return the degree-based zeroth-order Chi molecular connectivity index.");
constexpr auto kChi1 =
    def<chi_1>("chi_1", "Return the degree-based first-order Chi molecular connectivity index.");

double hall_kier_alpha(const Molecule& m) { return ops::hall_kier_alpha(m); }
// Builds the tuple by hand: the first item is the alpha value, the second the list of
// contributions. Null is returned when either step fails.
PyObject* hall_kier_alpha_with_contributions(const Molecule& m) {
  auto [alpha, rows] = ops::hall_kier_alpha_with_contributions(m);
  // The rows are moved into the conversion, as they are not needed afterwards; the Ref owns the
  // resulting list until the function ends.
  Ref list(to_py(std::move(rows)));
  if (!list) return nullptr;
  // The O format adds a reference of its own for the tuple, so the Ref can still drop the one it
  // holds. With N the tuple would take over that reference and the list would be released twice.
  return Py_BuildValue("(dO)", alpha, list.get());
}
// The shape indices can report a query error through Result, whereas hall_kier_alpha above returns
// a plain double.
Result<double> kappa_1(const Molecule& m) { return ops::kappa_1(m); }
Result<double> kappa_2(const Molecule& m) { return ops::kappa_2(m); }
Result<double> kappa_3(const Molecule& m) { return ops::kappa_3(m); }
Result<double> phi(const Molecule& m) { return ops::phi(m); }

constexpr auto kHallKierAlpha = def<hall_kier_alpha>(
    "hall_kier_alpha",
    BV_DOC_QUERY("Return the Hall-Kier alpha correction from the stored atomic hybridization state."));
constexpr auto kHallKierAlphaParts = def<hall_kier_alpha_with_contributions>(
    "hall_kier_alpha_with_contributions",
    BV_DOC_QUERY("Return the Hall-Kier alpha value and atom-indexed contribution values."));
constexpr auto kKappa1 =
    def<kappa_1>("kappa_1", BV_DOC_QUERY("Return the first-order Kier molecular shape index."));
constexpr auto kKappa2 =
    def<kappa_2>("kappa_2", BV_DOC_QUERY("Return the second-order Kier molecular shape index."));
constexpr auto kKappa3 =
    def<kappa_3>("kappa_3", BV_DOC_QUERY("Return the third-order Kier molecular shape index."));
constexpr auto kPhi = def<phi>("phi", BV_DOC_QUERY("Return the Kier molecular flexibility index."));

// ---- quantum numbers and QED ----

Result<std::array<uint32_t, 42>> mqns(const Molecule& m, Default<bool, false>) { return ops::mqns(m); }
Result<double> qed(const Molecule& m) { return ops::qed(m); }

// The "False" is the text shown for the default and must agree with Default<bool, false> in the
// wrapper.
constexpr auto kMqns = def<mqns>(
    "mqns", BV_DOC_QUERY("Return all 42 molecular quantum numbers in their defined component order."),
    ParamInfo{"force",
              "Accepted for symmetry with the cached queries; the numbers are always counted afresh.",
              "False"});
constexpr auto kQed = def<qed>(
    "qed", BV_DOC_QUERY("Return the quantitative estimate of drug-likeness using the configured descriptor "
                        "weights."));

}  // namespace

// Collects the declarations above; a new def or template instantiation needs its own entry. The
// bin structs are listed by hand, and these lists, 1 to 12 and 1 to 10, are what keep the
// unchecked reads in slogp_bin and smr_bin within their results.
const MethodEntry kMoleculeDescriptorMethods[] = {
    method<kTotalAtomCount>(),
    method<kNumHeavyAtoms>(),
    method<kNumHeteroatoms>(),
    method<kLipinskiHba>(),
    method<kLipinskiHbd>(),
    method<kNumHba>(),
    method<kNumHbd>(),
    method<kNumAmideBonds>(),
    method<kNumSpiroAtoms>(),
    method<kNumBridgeheadAtoms>(),
    method<kNumAtomStereoCenters>(),
    method<kNumUnspecifiedAtomStereoCenters>(),
    method<kFractionCsp3>(),
    method<kNumRotatableBonds>(),
    method<kNumRotatableBondsWithParams>(),
    method<kRingAll>(),
    method<kRingHetero>(),
    method<kRingAromatic>(),
    method<kRingAliphatic>(),
    method<kRingSaturated>(),
    method<kRingAromaticHetero>(),
    method<kRingAromaticCarbo>(),
    method<kRingAliphaticHetero>(),
    method<kRingAliphaticCarbo>(),
    method<kRingSaturatedHetero>(),
    method<kRingSaturatedCarbo>(),
    method<kMolecularWeight>(),
    method<kMolecularWeightWithParams>(),
    method<kExactMolecularWeight>(),
    method<kExactMolecularWeightWithParams>(),
    method<kMolecularFormula>(),
    method<kMolecularFormulaWithParams>(),
    method<kCrippen>(),
    method<kCrippenWithParams>(),
    method<kLabute>(),
    method<kLabuteWithParams>(),
    method<kLabuteParts>(),
    method<kLabutePartsWithParams>(),
    method<kTpsa>(),
    method<kTpsaWithParams>(),
    method<kSlogp>(),
    method<kSlogpWithParams>(),
    method<kSmr>(),
    method<kSmrWithParams>(),
    method<SlogpBin<1>::decl>(),
    method<SlogpBin<2>::decl>(),
    method<SlogpBin<3>::decl>(),
    method<SlogpBin<4>::decl>(),
    method<SlogpBin<5>::decl>(),
    method<SlogpBin<6>::decl>(),
    method<SlogpBin<7>::decl>(),
    method<SlogpBin<8>::decl>(),
    method<SlogpBin<9>::decl>(),
    method<SlogpBin<10>::decl>(),
    method<SlogpBin<11>::decl>(),
    method<SlogpBin<12>::decl>(),
    method<SmrBin<1>::decl>(),
    method<SmrBin<2>::decl>(),
    method<SmrBin<3>::decl>(),
    method<SmrBin<4>::decl>(),
    method<SmrBin<5>::decl>(),
    method<SmrBin<6>::decl>(),
    method<SmrBin<7>::decl>(),
    method<SmrBin<8>::decl>(),
    method<SmrBin<9>::decl>(),
    method<SmrBin<10>::decl>(),
    method<ChiFixed<0, Weights::V>::decl>(),
    method<ChiFixed<0, Weights::V>::with_params>(),
    method<ChiFixed<1, Weights::V>::decl>(),
    method<ChiFixed<1, Weights::V>::with_params>(),
    method<ChiFixed<2, Weights::V>::decl>(),
    method<ChiFixed<2, Weights::V>::with_params>(),
    method<ChiFixed<3, Weights::V>::decl>(),
    method<ChiFixed<3, Weights::V>::with_params>(),
    method<ChiFixed<4, Weights::V>::decl>(),
    method<ChiFixed<4, Weights::V>::with_params>(),
    method<ChiGeneral<Weights::V>::decl>(),
    method<ChiGeneral<Weights::V>::with_params>(),
    method<ChiFixed<0, Weights::N>::decl>(),
    method<ChiFixed<0, Weights::N>::with_params>(),
    method<ChiFixed<1, Weights::N>::decl>(),
    method<ChiFixed<1, Weights::N>::with_params>(),
    method<ChiFixed<2, Weights::N>::decl>(),
    method<ChiFixed<2, Weights::N>::with_params>(),
    method<ChiFixed<3, Weights::N>::decl>(),
    method<ChiFixed<3, Weights::N>::with_params>(),
    method<ChiFixed<4, Weights::N>::decl>(),
    method<ChiFixed<4, Weights::N>::with_params>(),
    method<ChiGeneral<Weights::N>::decl>(),
    method<ChiGeneral<Weights::N>::with_params>(),
    method<kChi0>(),
    method<kChi1>(),
    method<kHallKierAlpha>(),
    method<kHallKierAlphaParts>(),
    method<kKappa1>(),
    method<kKappa2>(),
    method<kKappa3>(),
    method<kPhi>(),
    method<kMqns>(),
    method<kQed>(),
};
// Taken from the array itself, so adding or removing an entry needs no second edit here.
const size_t kMoleculeDescriptorMethodCount = std::size(kMoleculeDescriptorMethods);

}  // namespace descriptors
}  // namespace brevantis::py
