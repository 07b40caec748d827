// REMARK 3: refinement statistics, resolution bins, restraint statistics,
// error estimates and TLS groups with their selections and tensors.

#include <limits>

#include "bio/numeric.hpp"
#include "bio/pdb/remark.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::pdb {
namespace {

using E = PdbRemark3Error;
using Result = std::expected<void, E>;

// Keys starting at this offset or later continue a TLS selection's text.
constexpr size_t kContinuationKeyStart = 18;

std::expected<std::string, E> text_of(std::string_view bytes) { return remark_text<E>(bytes); }
Result set_integer(int32_t& field, std::string_view value) { return set_remark_integer<E>(field, value); }

using Apply = Result (*)(BioRefinementInfo&, std::string_view);

// The member pointer is a template argument, so each instance is a plain function with the Apply
// signature and a table row can bind a key to its field without any code of its own.
template <double BioBasicRefinementInfo::* M>
Result basic_number(BioRefinementInfo& r, std::string_view v) {
  set_number(r.basic.*M, v);
  return {};
}
template <int32_t BioBasicRefinementInfo::* M>
Result basic_count(BioRefinementInfo& r, std::string_view v) {
  return set_integer(r.basic.*M, v);
}
template <double BioRefinementInfo::* M>
Result number(BioRefinementInfo& r, std::string_view v) {
  set_number(r.*M, v);
  return {};
}
// The text is validated before the assignment, so bytes that are not UTF-8 end the read with an
// error and leave the field as it was.
template <std::string BioRefinementInfo::* M>
Result text(BioRefinementInfo& r, std::string_view v) {
  r.*M = BV_TRY(text_of(v));
  return {};
}
template <size_t I>
Result aniso(BioRefinementInfo& r, std::string_view v) {
  set_number(r.aniso_b[I], v);
  return {};
}
// This is the number of bins the file states; it is kept apart from r.bins, which grows by one
// with each bin heading.
Result bin_count(BioRefinementInfo& r, std::string_view v) { return set_integer(r.bin_count, v); }

struct RefinementKey {
  std::string_view key;
  Apply apply;
};

using B = BioBasicRefinementInfo;
using R = BioRefinementInfo;

// Keys are compared whole, with their inner runs of blanks, so the spacing here must match the
// file byte for byte. Because of that, "FREE R VALUE" cannot catch "FREE R VALUE TEST SET COUNT"
// and the order of the rows does not matter.
constexpr RefinementKey kRefinementKeys[] = {
    {"RESOLUTION RANGE HIGH (ANGSTROMS)", basic_number<&B::resolution_high>},
    {"RESOLUTION RANGE LOW  (ANGSTROMS)", basic_number<&B::resolution_low>},
    {"COMPLETENESS FOR RANGE        (%)", basic_number<&B::completeness>},
    {"NUMBER OF REFLECTIONS", basic_count<&B::reflection_count>},
    {"CROSS-VALIDATION METHOD", text<&R::cross_validation_method>},
    {"FREE R VALUE TEST SET SELECTION", text<&R::rfree_selection_method>},
    {"R VALUE     (WORKING + TEST SET)", basic_number<&B::r_all>},
    {"R VALUE            (WORKING SET)", basic_number<&B::r_work>},
    {"FREE R VALUE", basic_number<&B::r_free>},
    {"FREE R VALUE TEST SET COUNT", basic_count<&B::rfree_set_count>},
    {"TOTAL NUMBER OF BINS USED", bin_count},
    {"CORRELATION COEFFICIENT FO-FC", basic_number<&B::cc_fo_fc_work>},
    {"CORRELATION COEFFICIENT FO-FC FREE", basic_number<&B::cc_fo_fc_free>},
    {"MEAN B VALUE      (OVERALL, A**2)", number<&R::mean_b>},
    {"B11 (A**2)", aniso<0>},
    {"B22 (A**2)", aniso<1>},
    {"B33 (A**2)", aniso<2>},
    {"B12 (A**2)", aniso<3>},
    {"B13 (A**2)", aniso<4>},
    {"B23 (A**2)", aniso<5>},
    {"ESD FROM LUZZATI PLOT                    (A)", number<&R::luzzati_error>},
    {"DPI (BLOW EQ-10) BASED ON R VALUE        (A)", number<&R::dpi_blow_r>},
    {"DPI (BLOW EQ-9) BASED ON FREE R VALUE    (A)", number<&R::dpi_blow_rfree>},
    {"DPI (CRUICKSHANK) BASED ON R VALUE       (A)", number<&R::dpi_cruickshank_r>},
    {"DPI (CRUICKSHANK) BASED ON FREE R VALUE  (A)", number<&R::dpi_cruickshank_rfree>},
};

using BinApply = Result (*)(BioBasicRefinementInfo&, std::string_view);
// These twins of basic_number and basic_count take the statistics block itself, since a bin is a
// BioBasicRefinementInfo of its own and not a member of the refinement.
template <double BioBasicRefinementInfo::* M>
Result bin_number(BioBasicRefinementInfo& b, std::string_view v) {
  set_number(b.*M, v);
  return {};
}
template <int32_t BioBasicRefinementInfo::* M>
Result bin_integer(BioBasicRefinementInfo& b, std::string_view v) {
  return set_integer(b.*M, v);
}

struct BinKey {
  std::string_view key;
  BinApply apply;
};

constexpr BinKey kBinKeys[] = {
    {"BIN RESOLUTION RANGE HIGH       (A)", bin_number<&B::resolution_high>},
    {"BIN RESOLUTION RANGE LOW        (A)", bin_number<&B::resolution_low>},
    {"BIN COMPLETENESS (WORKING+TEST) (%)", bin_number<&B::completeness>},
    {"REFLECTIONS IN BIN   (WORKING+TEST)", bin_integer<&B::reflection_count>},
    {"BIN R VALUE          (WORKING+TEST)", bin_number<&B::r_all>},
    {"REFLECTIONS IN BIN    (WORKING SET)", bin_integer<&B::work_set_count>},
    {"BIN R VALUE           (WORKING SET)", bin_number<&B::r_work>},
    {"BIN FREE R VALUE", bin_number<&B::r_free>},
    {"BIN FREE R VALUE TEST SET COUNT", bin_integer<&B::rfree_set_count>},
};

// `key` is the wording in the file, `name` the restraint name stored in its place.
struct RestraintKey {
  std::string_view key, name;
};

constexpr RestraintKey kRestraintKeys[] = {
    {"BOND LENGTHS", "t_bond_d"},
    {"BOND ANGLES", "t_angle_deg"},
    {"TORSION ANGLES", "t_dihedral_angle_d"},
    {"TRIGONAL CARBON PLANES", "t_trig_c_planes"},
    {"GENERAL PLANES", "t_gen_planes"},
    {"ISOTROPIC THERMAL FACTORS", "t_it"},
    {"BAD NON-BONDED CONTACTS", "t_nbd"},
    {"IMPROPER TORSIONS", "t_improper_torsion"},
    {"CHIRAL IMPROPER TORSION", "t_chiral_improper_torsion"},
    {"SUM OF OCCUPANCIES", "t_sum_occupancies"},
    {"UTILITY DISTANCES", "t_utility_distance"},
    {"UTILITY ANGLES", "t_utility_angle"},
    {"UTILITY TORSION", "t_utility_torsion"},
    {"IDEAL-DIST CONTACT TERM", "t_ideal_dist_contact"},
};

// "count ; weight ; function"; a value beginning with N (NONE, NULL) adds
// nothing, a missing part leaves its start value.
Result add_restraint(BioRefinementInfo& r, std::string_view name, std::string_view value) {
  if (!value.empty() && value.front() == 'N') return {};
  BioRefinementRestraint restraint;
  restraint.name = std::string(name);
  // A count above 2147483647 yields none and becomes an error, which keeps the cast to int32_t
  // below in range.
  const auto count = parse_leading_unsigned(value);
  if (!count) return std::unexpected(E::IntegerOutsideSourceDefinedRange{});
  if (count->has_digits) restraint.count = static_cast<int32_t>(count->value);
  // In "1234 ; 2.000 ; HARMONIC" the count ends at offset 4 and the first semicolon is at 5. The
  // weight and the second semicolon are then located in `after`, so their offsets count from the
  // byte behind that first semicolon. Without any semicolon the restraint is still added, with its
  // count alone.
  const size_t first = value.find(';', count->end);
  if (first != std::string_view::npos) {
    const std::string_view after = value.substr(first + 1);
    const auto weight = numeric::parse_f64_prefix(after);
    if (weight.status != numeric::NumericPrefixStatus::NoNumber) restraint.weight = weight.value;
    const size_t second = after.find(';', weight.end);
    if (second != std::string_view::npos) {
      std::string_view function = after.substr(second + 1, 50);
      restraint.function = BV_TRY(text_of(trim_field_bytes(function)));
    }
  }
  r.restr_stats.push_back(std::move(restraint));
  return {};
}

// The bytes of a field of at most `width` bytes from `start`, trimmed.
std::string_view cut_field(std::string_view line, size_t start, size_t width) {
  // A start past the end would make substr throw; a short line gives an empty field instead.
  if (start >= line.size()) return {};
  return trim_field_bytes(line.substr(start, width));
}

// A residue number with at most one byte after it (the insertion code);
// none when the field does not have that shape.
std::expected<std::optional<PdbSeqId>, E> parse_tls_seq_id(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && is_space(static_cast<uint8_t>(field[i]))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  const size_t digits = i;
  int64_t value = 0;
  bool overflow = false;
  // The magnitude may reach 2147483648 so that the lowest int32_t can still be read with a minus
  // sign; the same magnitude without the sign is refused further down. Once the limit is passed,
  // the value stops growing, so a long run of digits cannot overflow the int64_t.
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    if (!overflow) value = value * 10 + (field[i] - '0');
    overflow |= value > int64_t{std::numeric_limits<int32_t>::max()} + 1;
  }
  // The shape is tested before the range: a field with no digits, or with two or more bytes after
  // them, is reported as no number even if its digits would not fit.
  if (i == digits || field.size() - i > 1) return std::nullopt;
  if (negative) value = -value;
  if (overflow || value > std::numeric_limits<int32_t>::max() ||
      value < std::numeric_limits<int32_t>::min()) {
    return std::unexpected(E::IntegerOutsideSourceDefinedRange{});
  }
  PdbSeqId id{static_cast<int32_t>(value), std::nullopt};
  if (i < field.size()) {
    // Setting bit 0x20 stores letters in lower case, so "52A" gives 52 with code 'a' (0x41 becomes
    // 0x61). Blank and NUL both become a blank, which means no insertion code.
    const auto code = static_cast<uint8_t>(static_cast<uint8_t>(field[i]) | 0x20);
    if (code != ' ') id.ins_code = code;
  }
  return id;
}

// `c` is the offset of the colon and the fields stand at fixed distances from it: first chain from
// c+1, first residue from c+6, second chain from c+16, second residue from c+21. A selection holds
// a single chain, so a range whose ends name different chains is skipped, as is one with an
// unreadable residue number. The chain name is checked last, so it can fail only on a line that
// would otherwise be stored.
Result add_residue_range(BioTlsGroup& group, std::string_view line, size_t c) {
  const std::string_view chain1 = cut_field(line, c + 1, 5);
  const std::string_view chain2 = cut_field(line, c + 16, 5);
  if (chain1 != chain2) return {};
  const auto begin = BV_TRY(parse_tls_seq_id(cut_field(line, c + 6, 6)));
  if (!begin) return {};
  const auto end = BV_TRY(parse_tls_seq_id(cut_field(line, c + 21, 6)));
  if (!end) return {};
  if (!PdbChainId::from_ascii(chain1)) return std::unexpected(E::TlsChainIdNotRepresentable{chain1.size()});
  group.selections.push_back(BioTlsSelection{std::string(chain1), *begin, *end, {}});
  return {};
}

// The digit limits matter beyond recognition: read_tensors turns these digits into array indexes
// without another check.
bool is_tensor_name(std::string_view w) {
  return w.size() == 3 && (w[0] == 'T' || w[0] == 'L' || w[0] == 'S') && w[1] >= '1' && w[1] <= '3' &&
         w[2] >= '1' && w[2] <= '3';
}

// Index of (i, j) in the order u11, u22, u33, u12, u13, u23.
size_t symmetric_index(int i, int j) {
  // The diagonal takes 0 to 2 and the sums of unequal indexes take 3 to 5, so (2,1) and (1,2)
  // share one slot.
  if (i == j) return static_cast<size_t>(i - 1);
  return static_cast<size_t>(i + j);  // 1+2 -> 3, 1+3 -> 4, 2+3 -> 5
}

// "T11:   0.0512 T22:   0.0353": name and number, pair after pair.
void read_tensors(BioTlsGroup& group, std::string_view text) {
  const std::vector<std::string_view> words = split_words(text);
  // Stepping by two keeps names and numbers paired even when a pair is skipped for an unknown
  // name; a last word without a partner is ignored.
  for (size_t k = 0; k + 1 < words.size(); k += 2) {
    std::string_view name = words[k];
    if (name.size() == 4 && name[3] == ':') name.remove_suffix(1);
    if (!is_tensor_name(name)) continue;
    const int i = name[1] - '0', j = name[2] - '0';
    const std::string_view value = words[k + 1];
    if (name[0] == 'T') {
      set_number(group.t[symmetric_index(i, j)], value);
    } else if (name[0] == 'L') {
      set_number(group.l[symmetric_index(i, j)], value);
    } else {
      // S is kept as a full 3 by 3 array, so S12 and S21 are separate entries, unlike in T and L.
      set_number(group.s[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)], value);
    }
  }
}

// The call to back() relies on read_keyed having returned already when there is no refinement.
Result read_tls_key(PdbReaderState& state, const RemarkKeyLine& kl, std::string_view line) {
  BioRefinementInfo& r = state.metadata.refinement.back();
  const std::string_view key = kl.key;
  if (key == "TLS GROUP") {
    const auto number = parse_leading_unsigned(kl.value);
    if (!number) return std::unexpected(E::IntegerOutsideSourceDefinedRange{});
    BioTlsGroup group;
    group.id = BV_TRY(text_of(kl.value));
    // Only the low 16 bits are kept, so 70000 becomes 4464 and 40000 becomes -25536; the full text
    // stays in `id`. A value without digits gives 0.
    group.num_id = static_cast<int16_t>(static_cast<uint16_t>(number->value & 0xFFFF));
    r.tls_groups.push_back(std::move(group));
    return {};
  }
  // The remaining keys describe the latest group, so they are ignored until a TLS GROUP line has
  // opened one.
  if (r.tls_groups.empty()) return {};
  BioTlsGroup& group = r.tls_groups.back();
  // A colon at 23 is where it falls when the nine letters of SELECTION start at offset 14 and the
  // colon follows directly. SET is accepted with its colon at any offset.
  if (key == "SET" || (key == "SELECTION" && kl.colon == 23)) {
    BioTlsSelection selection;
    selection.details = BV_TRY(text_of(kl.value));
    // A selection given as text has no residue numbers; both ends get the lowest int32_t, which
    // the six-byte fields of a residue range cannot produce.
    selection.res_begin = selection.res_end = PdbSeqId{std::numeric_limits<int32_t>::min(), std::nullopt};
    group.selections.push_back(std::move(selection));
    // The target is remembered as indexes because the vectors may move their elements when they
    // grow, which would leave a pointer dangling.
    state.tls_selection_continuation = PdbReaderState::TlsSelectionRef{
        state.metadata.refinement.size() - 1, r.tls_groups.size() - 1, group.selections.size() - 1};
    return {};
  }
  if (key == "RESIDUE RANGE") {
    // `rest` runs from the start of the value to the end of the line, so this sum is the offset
    // just past the last byte of the value. It must exceed colon + 21, where the second residue
    // field begins, or that field would be empty.
    const size_t value_end = line.size() - kl.rest.size() + kl.value.size();
    if (value_end <= *kl.colon + 21) return {};
    return add_residue_range(group, line, *kl.colon);
  }
  if (key == "ORIGIN FOR THE GROUP (A)") {
    const std::vector<std::string_view> words = split_words(kl.value);
    if (words.size() == 3) {
      for (size_t k = 0; k < 3; ++k) set_number(group.origin[k], words[k]);
    }
    return {};
  }
  // The key stops at the first colon and so names only the first tensor element; reading again
  // from key_start takes in the other pairs of the line.
  if (is_tensor_name(key)) read_tensors(group, line.substr(kl.key_start));
  return {};
}

Result continue_selection(PdbReaderState& state, std::string_view key) {
  const auto& ref = *state.tls_selection_continuation;
  auto& refinements = state.metadata.refinement;
  // The tests go from the outer index to the inner one, since each later test uses the indexes
  // already checked.
  if (ref.refinement >= refinements.size() || ref.group >= refinements[ref.refinement].tls_groups.size() ||
      ref.selection >= refinements[ref.refinement].tls_groups[ref.group].selections.size()) {
    return std::unexpected(E::MissingContinuationTarget{});
  }
  // The text is validated before the blank is added, so a failure leaves the selection's details
  // unchanged.
  const std::string text = BV_TRY(text_of(key));
  std::string& details = refinements[ref.refinement].tls_groups[ref.group].selections[ref.selection].details;
  details.push_back(' ');
  details.append(text);
  return {};
}

Result read_keyed(PdbReaderState& state, const RemarkKeyLine& kl, std::string_view line) {
  // Programs go to the metadata and need no refinement, so this key is handled before the test for
  // an empty list.
  if (kl.key == "PROGRAM")
    return parse_software_list(kl.value, BioSoftwareClassification::Refinement, state.metadata);
  if (state.metadata.refinement.empty()) return {};
  BioRefinementInfo& r = state.metadata.refinement.back();
  for (const RefinementKey& k : kRefinementKeys) {
    if (kl.key == k.key) return k.apply(r, kl.value);
  }
  for (const BinKey& k : kBinKeys) {
    if (kl.key != k.key) continue;
    // A bin key before the first bin heading is dropped here and is not tried against the tables
    // that follow.
    if (r.bins.empty()) return {};
    return k.apply(r.bins.back(), kl.value);
  }
  for (const RestraintKey& k : kRestraintKeys) {
    if (kl.key == k.key) return add_restraint(r, k.name, kl.value);
  }
  return read_tls_key(state, kl, line);
}

}  // namespace

std::expected<void, PdbRemark3Error> read_remark3(std::string_view line, PdbReaderState& state) {
  if (line.size() < 12) return {};
  const RemarkKeyLine kl = split_key_line(line);
  // An open selection is looked at before the colon, because its continued text need not contain
  // one. A key starting at 18 or later is appended; the first line further left, such as a
  // SELECTION key at offset 14, closes the selection and is then read as usual.
  if (state.tls_selection_continuation) {
    if (kl.key_start >= kContinuationKeyStart) return continue_selection(state, kl.key);
    state.tls_selection_continuation.reset();
  }
  if (!kl.colon) {
    // This heading opens a refinement, numbered from "1", and the lines after it fill the latest
    // one; statistics that come before the first heading are ignored.
    if (kl.key == "DATA USED IN REFINEMENT.") {
      BioRefinementInfo r;
      r.id = std::to_string(state.metadata.refinement.size() + 1);
      state.metadata.refinement.push_back(std::move(r));
    } else if (kl.key == "FIT IN THE HIGHEST RESOLUTION BIN." && !state.metadata.refinement.empty()) {
      state.metadata.refinement.back().bins.emplace_back();
    }
    return {};
  }
  // Dropping NULL here keeps it out of the text fields and stops "TLS GROUP : NULL" from adding a
  // group.
  if (kl.value == "NULL") return {};
  return read_keyed(state, kl, line);
}

}  // namespace brevantis::bio::pdb
