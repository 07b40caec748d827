#include "mcs/params.hpp"

#include "diagnostics/debug.hpp"

namespace brevantis::mcs {
namespace {

class Fields {
 public:
  explicit Fields(std::string_view name) : out_(name) { out_ += " { "; }
  Fields& add(std::string_view name, std::string_view value) {
    if (!first_) out_ += ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    out_ += value;
    return *this;
  }
  Fields& flag(std::string_view name, bool value) { return add(name, value ? "true" : "false"); }
  std::string done() { return std::move(out_) + " }"; }

 private:
  std::string out_;
  bool first_ = true;
};

}  // namespace

std::string text_form(const McsAtomCompareParameters& p) {
  return Fields("McsAtomCompareParameters")
      .flag("match_valences", p.match_valences)
      .flag("match_chiral_tag", p.match_chiral_tag)
      .flag("match_formal_charge", p.match_formal_charge)
      .flag("ring_matches_ring_only", p.ring_matches_ring_only)
      .flag("complete_rings_only", p.complete_rings_only)
      .flag("match_isotope", p.match_isotope)
      .add("max_distance", format_float_debug(p.max_distance))
      .done();
}

std::string text_form(const McsBondCompareParameters& p) {
  return Fields("McsBondCompareParameters")
      .flag("ring_matches_ring_only", p.ring_matches_ring_only)
      .flag("complete_rings_only", p.complete_rings_only)
      .flag("match_fused_rings", p.match_fused_rings)
      .flag("match_fused_rings_strict", p.match_fused_rings_strict)
      .flag("match_stereo", p.match_stereo)
      .done();
}

std::string text_form(const McsParameters& p) {
  std::string seed;
  escape_debug(seed, p.initial_seed, '"');
  return Fields("McsParameters")
      .flag("store_all", p.store_all)
      .flag("maximize_bonds", p.maximize_bonds)
      .add("threshold", format_float_debug(p.threshold))
      .add("timeout", std::to_string(p.timeout))
      .flag("verbose", p.verbose)
      .add("atom_compare_parameters", text_form(p.atom_compare_parameters))
      .add("bond_compare_parameters", text_form(p.bond_compare_parameters))
      .add("atom_comparator", kAtomComparatorNames[static_cast<size_t>(p.atom_comparator)])
      .add("bond_comparator", kBondComparatorNames[static_cast<size_t>(p.bond_comparator)])
      .add("initial_seed", "\"" + seed + "\"")
      .done();
}

std::string text_form(const McsResult& r) {
  return "McsResult(atom_count=" + std::to_string(r.atom_count) +
         ", bond_count=" + std::to_string(r.bond_count) + ", completed=" + (r.completed ? "true" : "false") +
         ")";
}

}  // namespace brevantis::mcs
