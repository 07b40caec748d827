// The end of PDB reading: polymer marks, subchain names, entities, crystal
// symmetry, connection records, author names, long component names, then
// the flat tables of the structure.

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "bio/numeric.hpp"
#include "bio/pdb/remark.hpp"
#include "bio/pdb/state.hpp"
#include "bio/residue.hpp"
#include "bio/spacegroup.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::pdb {
namespace {

using Fin = PdbFinalizationError;

// Rebuilds the NUL-padded buffer that the column decoders expect from a stored record. Text beyond
// kLineLimit is cut, and n comes from strlen, so a NUL inside the text also ends the line.
PdbLine line_of(const std::string& text) {
  PdbLine line;
  const size_t n = std::min(text.size(), kLineLimit);
  std::memcpy(line.bytes.data(), text.data(), n);
  line.n = std::strlen(line.bytes.data());
  return line;
}

// Maps a counter to a distinct suffix: 1 to 9 give "1" to "9", 10 gives "0", 11 to 45 give "01" to
// "0Z", and from 46 on the value less 10 is written in base 36, so 46 gives "10". The first three
// ranges cannot meet the last, whose results have two or more digits and no leading zero. k must
// not be negative.
std::string base36_suffix(int32_t k) {
  constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (k <= 9) return std::string(1, kDigits[static_cast<size_t>(k)]);
  if (k == 10) return "0";
  if (k <= 45) return std::string("0") + kDigits[static_cast<size_t>(k - 10)];
  std::string out;
  for (int32_t v = k - 10; v > 0; v /= 36) out.insert(out.begin(), kDigits[static_cast<size_t>(v % 36)]);
  return out;
}

// Gives residues names such as "Axp", "Ax1" or "Axw", made of the chain name, an "x" and a suffix
// chosen by entity kind. Kinds 1, 3 and 4 share one name per chain name, while residues of other
// kinds are numbered one by one.
std::expected<void, Fin> name_subchains(std::vector<PdbModelStaging>& models) {
  for (auto& model : models) {
    // Counting starts afresh in each model but is keyed by chain name, so two chains of one model
    // that carry the same name go on with one count and their numbered residues stay distinct.
    std::map<std::string, int32_t> counters;
    for (auto& chain : model.chains) {
      bool unknown = false, all_named = true;
      for (const auto& r : chain.residues) {
        unknown |= r.entity_kind == 0;
        all_named &= !r.subchain.empty();
      }
      // A chain with a single residue of kind 0 is left as it is, and so is one that is fully
      // named or empty. A partly named chain is renamed throughout, including the residues that
      // had a name.
      if (unknown || all_named) continue;
      const std::string name(chain.name.raw());
      for (auto& r : chain.residues) {
        std::string suffix;
        switch (r.entity_kind) {
          case 1:
            suffix = "p";
            break;
          case 3:
            suffix = "b";
            break;
          case 4:
            suffix = "w";
            break;
          default: {
            int32_t& counter = counters[name];
            // Checked before the increment below, which would otherwise overflow a signed integer.
            // The first residue counted gets 1, so base36_suffix is not called with 0.
            if (counter == std::numeric_limits<int32_t>::max()) {
              return std::unexpected(Fin::Model{PdbModelError::NonpolymerSubchainCounterOutsideSourceIntRange{
                  std::vector<uint8_t>(name.begin(), name.end())}});
            }
            suffix = base36_suffix(++counter);
          }
        }
        r.subchain = name + "x" + suffix;
      }
    }
  }
  return {};
}

// The two-column chain field at `column`.
template <class Error>
std::expected<PdbChainId, Error> chain_at(const PdbLine& line, size_t column, uint8_t partner) {
  const std::string_view trimmed = trim_field_bytes(std::string_view(line.col(column), 2));
  for (char c : trimmed) {
    if (static_cast<uint8_t>(c) >= 0x80) {
      return std::unexpected(Error(typename Error::ChainNameNotAscii{partner, static_cast<uint8_t>(c)}));
    }
  }
  // The loop above has already refused bytes from 0x80 up, which is what this unchecked
  // dereference relies on.
  return *PdbChainId::from_ascii(trimmed);
}

// Adds to a key error the number of the partner, 1 or 2, in the error type of the record being
// read, so that the SSBOND, LINK and CISPEP readers can share the decoding.
template <class Error>
std::expected<ResidueAddress, Error> residue_at(const char* seq, const char* name, uint8_t partner) {
  auto r = parse_residue_key(seq, name);
  if (!r) return std::unexpected(Error(typename Error::ResidueAddress{partner, std::move(r).error()}));
  return std::move(*r);
}

// Compares the two symmetry operators of a connection record. Equal text means Same, even when
// both are blank, and a line under 72 bytes gives Any. When they differ, sym receives the second
// operator and the cell shifts: "1555" against "3655" gives {3, 1, 0, 0}. Text of other lengths
// leaves sym as the caller had it.
BioAsu symmetry_relation(const PdbLine& line, std::array<int16_t, 4>& sym) {
  if (line.n < 72) return BioAsu::Any;
  const std::string_view s1 = trim_field_bytes(std::string_view(line.col(60), 6));
  const std::string_view s2 = trim_field_bytes(std::string_view(line.col(67), 6));
  if (s1 == s2) return BioAsu::Same;
  if (s1.size() >= 4 && s1.size() <= 5 && s2.size() >= 4 && s2.size() <= 5) {
    // The value 99 remains when the first operator is not a single 1, since the second operator
    // alone does not then describe the relation between the partners.
    int32_t op = 99;
    if (s1.size() == 4 && s1[0] == '1') {
      // What precedes the last three characters is the operator number, one or two characters
      // given the length test above, so it fits both the buffer and the 16-bit result.
      const std::string_view head = s2.substr(0, s2.size() - 3);
      char field[10] = {};
      std::memcpy(field, head.data(), head.size());
      op = parse_int_field(field, head.size()).value_or(0);
    }
    sym[0] = static_cast<int16_t>(op);
    for (size_t k = 0; k < 3; ++k) {
      // The last three characters are one digit per axis. Subtracting the bytes cancels the code
      // of '0', so '6' against '5' gives a shift of 1.
      sym[k + 1] = static_cast<int16_t>(static_cast<uint8_t>(s2[s2.size() - 3 + k]) -
                                        static_cast<uint8_t>(s1[s1.size() - 3 + k]));
    }
  }
  return BioAsu::Different;
}

std::string trimmed_name(const AtomName& name) { return std::string(trim_field_bytes(name.raw())); }

// An atom without an alternate location fits whatever is wanted, and '*' fits each atom. A wanted
// value of 0 therefore accepts just the atoms without one.
bool altloc_fits(uint8_t wanted, const std::optional<uint8_t>& atom) {
  return wanted == '*' || !atom || (wanted != 0 && *atom == wanted);
}

struct Located {
  const PdbResidueStaging* residue = nullptr;
};

// Looks in the first model alone and goes on past a chain of the right name that lacks the
// residue, because the name may occur again further on. The result points into models, so it holds
// only while those vectors are unchanged.
const PdbResidueStaging* find_residue(const std::vector<PdbModelStaging>& models, const AtomAddress& a) {
  if (models.empty()) return nullptr;
  for (const auto& chain : models.front().chains) {
    if (chain.name != a.chain_name) continue;
    for (const auto& r : chain.residues) {
      if (r.address.eq(a.residue)) return &r;
    }
  }
  return nullptr;
}

// Fills in the atom name that an SSBOND record does not give, and for some residues the alternate
// location too. The name is set to "SG" first and stays so when the residue is missing or has no
// sulfur.
const PdbResidueStaging* resolve_ssbond_partner(const std::vector<PdbModelStaging>& models,
                                                AtomAddress& partner) {
  partner.logical_atom_name = "SG";
  const PdbResidueStaging* residue = find_residue(models, partner);
  if (!residue) return nullptr;
  for (const auto& atom : residue->atoms) {
    // The caller passes altloc 0, so this accepts an SG without alternate location. An SG present
    // just as 'A' and 'B' falls to the loop below, which takes the first sulfur and records its
    // 'A'.
    if (trimmed_name(atom.name) == "SG" && altloc_fits(partner.altloc, atom.altloc)) {
      if (atom.element.element == 16) return residue;
      // The first fitting SG settles the question; if its element is not 16, the search by element
      // takes over.
      break;
    }
  }
  for (const auto& atom : residue->atoms) {
    if (atom.element.element == 16) {
      partner.logical_atom_name = trimmed_name(atom.name);
      partner.altloc = atom.altloc.value_or(0);
      break;
    }
  }
  return residue;
}

// Finds the element that decides between a metal and a covalent link. The staged atom is preferred
// where the name alone is ambiguous, and the name decides when no such residue or atom is found.
uint8_t link_partner_element(const std::vector<PdbModelStaging>& models, const AtomAddress& partner,
                             const char raw[4]) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(raw[i]); };
  // Names that begin with two non-digits and fill the fourth column leave the element open: "CD1A"
  // would be looked up as the pair CD though it may be a carbon. With a blank or digit in front,
  // or a blank at the end, the layout is enough.
  if (!(is_digit(b(0)) || b(0) == ' ') && !is_digit(b(1)) && b(3) != ' ') {
    if (const PdbResidueStaging* residue = find_residue(models, partner)) {
      for (const auto& atom : residue->atoms) {
        if (trimmed_name(atom.name) == partner.logical_atom_name &&
            altloc_fits(partner.altloc, atom.altloc)) {
          return atom.element.element;
        }
      }
    }
  }
  return element_from_field(raw).element;
}

// Ranges of atomic numbers. The gaps hold the nonmetals and their neighbours, so zinc (30) passes
// while sulfur (16) and selenium (34) do not; 0, the unknown element, is not a metal either.
bool is_metal(uint8_t z) {
  return (z >= 3 && z <= 4) || (z >= 11 && z <= 13) || (z >= 19 && z <= 32) || (z >= 37 && z <= 51) ||
         (z >= 55 && z <= 83) || (z >= 87 && z <= 116);
}

// Running numbers for connection names, one per kind. finalize_structure keeps a single instance
// for all records, so "covale2" is the second covalent link of the whole input.
struct Counters {
  int32_t disulf = 0, covale = 0, metalc = 0;
};

std::expected<void, PdbConnectionError> read_ssbond(const PdbLine& line,
                                                    const std::vector<PdbModelStaging>& models,
                                                    const BioCrystalInfo& crystal, Counters& counters,
                                                    std::vector<BioConnection>& out) {
  using E = PdbSsbondRecordError;
  // Without a byte in column 32 there is no second sequence number, and the record is passed over
  // without an error or a used-up number.
  if (line.n <= 31) return {};
  auto wrap = [](E e) { return std::unexpected(PdbConnectionError::SsbondRecord{std::move(e)}); };
  if (counters.disulf == std::numeric_limits<int32_t>::max()) return wrap(E::CounterOutsideSourceIntRange{});
  ++counters.disulf;
  BioConnection c;
  c.name = "disulf" + std::to_string(counters.disulf);
  c.kind = BioConnectionKind::Disulf;
  auto chain1 = chain_at<E>(line, 15, 1);
  if (!chain1) return wrap(std::move(chain1).error());
  auto residue1 = residue_at<E>(line.col(18), line.col(12), 1);
  if (!residue1) return wrap(std::move(residue1).error());
  auto chain2 = chain_at<E>(line, 29, 2);
  if (!chain2) return wrap(std::move(chain2).error());
  // Spaces stand in for columns the line does not reach. parse_seq_field takes a fifth byte other
  // than space, CR or LF as an insertion code, so the NUL padding of the buffer would be read as
  // one. With n = 35, four bytes are copied and the fifth stays a space.
  char seq2[5] = {' ', ' ', ' ', ' ', ' '};
  std::memcpy(seq2, line.col(32), std::min<size_t>(5, line.n - 31));
  auto residue2 = residue_at<E>(seq2, line.col(26), 2);
  if (!residue2) return wrap(std::move(residue2).error());
  c.partner1 = {*chain1, *residue1, {}, 0};
  c.partner2 = {*chain2, *residue2, {}, 0};
  // Set before the atoms are compared, because nearest_image below takes c.asu to know which
  // images it may consider.
  c.asu = symmetry_relation(line, c.reported_sym);
  if (line.n > 73) {
    c.reported_distance =
        numeric::parse_f64_prefix(std::string_view(line.col(74), std::min<size_t>(5, line.n - 73))).value;
  }
  // These calls write the atom name, and perhaps the alternate location, into the partners, so the
  // test and the lookups below depend on them having run.
  const PdbResidueStaging* r1 = resolve_ssbond_partner(models, c.partner1);
  const PdbResidueStaging* r2 = resolve_ssbond_partner(models, c.partner2);
  // When neither partner has an alternate location there is nothing to choose. Otherwise the
  // locations taken so far are each residue's first, which need not belong together, and the
  // closest pair replaces them.
  if (r1 && r2 && (c.partner1.altloc != 0 || c.partner2.altloc != 0)) {
    auto named = [](const PdbResidueStaging& r, const std::string& name) {
      std::vector<const PdbAtomStaging*> atoms;
      for (const auto& a : r.atoms) {
        if (trimmed_name(a.name) == name) atoms.push_back(&a);
      }
      return atoms;
    };
    const auto a1 = named(*r1, c.partner1.logical_atom_name);
    // Empty when the residue was found but holds neither an SG nor a sulfur, since the name then
    // stayed at its default.
    if (a1.empty())
      return std::unexpected(
          PdbConnectionError::SsbondResolution{PdbSsbondResolutionError{1, c.partner1.logical_atom_name}});
    const auto a2 = named(*r2, c.partner2.logical_atom_name);
    if (a2.empty())
      return std::unexpected(
          PdbConnectionError::SsbondResolution{PdbSsbondResolutionError{2, c.partner2.logical_atom_name}});
    double best = std::numeric_limits<double>::infinity();
    const PdbAtomStaging* w1 = nullptr;
    const PdbAtomStaging* w2 = nullptr;
    for (const auto* x : a1) {
      for (const auto* y : a2) {
        // Atoms of two different alternate locations are not present together, so 'A' is not
        // paired with 'B'. An atom without a location pairs with both.
        if (x->altloc && y->altloc && *x->altloc != *y->altloc) continue;
        const double d =
            crystal.nearest_image({x->x, x->y, x->z}, {y->x, y->y, y->z}, static_cast<int>(c.asu))
                .distance_sq;
        // Squared distances order the pairs as real ones would, so no root is taken. The strict
        // comparison keeps the first of equal pairs.
        if (d < best) {
          best = d;
          w1 = x;
          w2 = y;
        }
      }
    }
    // Still null when no pair was compatible; the locations found earlier then stand.
    if (w1) {
      c.partner1.altloc = w1->altloc.value_or(0);
      c.partner2.altloc = w2->altloc.value_or(0);
    }
  }
  out.push_back(std::move(c));
  return {};
}

std::expected<void, PdbConnectionError> read_link(const PdbLine& line,
                                                  const std::vector<PdbModelStaging>& models,
                                                  Counters& counters, std::vector<BioConnection>& out) {
  using E = PdbLinkRecordError;
  // The second partner's address ends at column 23 + 30 + 4 = 57, its insertion code, so a shorter
  // record is skipped without an error.
  if (line.n <= 56) return {};
  auto wrap = [](E e) { return std::unexpected(PdbConnectionError::LinkRecord{std::move(e)}); };
  BioConnection c;
  std::array<uint8_t, 2> elements{};
  for (uint8_t partner = 1; partner <= 2; ++partner) {
    // The second partner's fields repeat the first's layout 30 columns on: the atom name is at 13
    // and 43, the sequence number at 23 and 53.
    const size_t offset = partner == 1 ? 0 : 30;
    const char* raw = line.col(13 + offset);
    for (size_t i = 0; i < 4; ++i) {
      if (static_cast<uint8_t>(raw[i]) >= 0x80)
        return wrap(E::AtomNameNotAscii{partner, static_cast<uint8_t>(raw[i])});
    }
    auto chain = chain_at<E>(line, 21 + offset, partner);
    if (!chain) return wrap(std::move(chain).error());
    auto residue = residue_at<E>(line.col(23 + offset), line.col(18 + offset), partner);
    if (!residue) return wrap(std::move(residue).error());
    AtomAddress address{*chain, *residue, std::string(trim_field_bytes(std::string_view(raw, 4))), 0};
    const uint8_t altloc = line.at(17 + offset);
    if (altloc != ' ' && altloc != 0) address.altloc = altloc;
    // The address must be complete here, with atom name and alternate location, because the lookup
    // compares both. It is moved from on the next line.
    elements[partner - 1] = link_partner_element(models, address, raw);
    (partner == 1 ? c.partner1 : c.partner2) = std::move(address);
  }
  // One metal partner is enough. The kind also picks the counter, so the two series of names are
  // numbered apart.
  if (is_metal(elements[0]) || is_metal(elements[1])) {
    if (counters.metalc == std::numeric_limits<int32_t>::max()) {
      return wrap(E::NameCounterOutsideSourceDefinedRange{LinkNameCounter::MetalC});
    }
    c.name = "metalc" + std::to_string(++counters.metalc);
    c.kind = BioConnectionKind::MetalC;
  } else {
    if (counters.covale == std::numeric_limits<int32_t>::max()) {
      return wrap(E::NameCounterOutsideSourceDefinedRange{LinkNameCounter::Covale});
    }
    c.name = "covale" + std::to_string(++counters.covale);
    c.kind = BioConnectionKind::Covale;
  }
  c.asu = symmetry_relation(line, c.reported_sym);
  if (line.n > 73) {
    // The fifth letter tells LINKR from LINK, in either case. LINKR has a link identifier from
    // column 73, where LINK has a distance from column 74.
    if ((line.at(5) & 0xDF) == 'R') {
      std::string_view id(line.col(73), std::min<size_t>(8, line.n - 72));
      while (!id.empty() && is_blank(static_cast<uint8_t>(id.front()))) id.remove_prefix(1);
      while (!id.empty() && is_blank(static_cast<uint8_t>(id.back()))) id.remove_suffix(1);
      // The identifier becomes a string in the result, so bytes that are not UTF-8 fail the record
      // with the offset of the first bad one.
      if (const size_t valid = utf8_valid_up_to(id); valid != id.size()) return wrap(E::LinkIdNotUtf8{valid});
      c.link_id = std::string(id);
    } else {
      c.reported_distance =
          numeric::parse_f64_prefix(std::string_view(line.col(74), std::min<size_t>(5, line.n - 73))).value;
    }
  }
  out.push_back(std::move(c));
  return {};
}

std::expected<void, PdbConnectionError> read_cispep(const PdbLine& line,
                                                    const std::vector<PdbModelStaging>& models,
                                                    std::vector<BioCisPep>& out) {
  using E = PdbCisPepRecordError;
  // Up to 21 bytes the record is passed over as empty. From 22 to 58 it counts as begun but cut
  // short and is an error, since the angle runs from column 54 to 59.
  if (line.n <= 21) return {};
  auto wrap = [](E e) { return std::unexpected(PdbConnectionError::CisPepRecord{std::move(e)}); };
  if (line.n < 59) return wrap(E::RequiredFieldsPastRecord{line.n, 59});
  BioCisPep c;
  auto chain1 = chain_at<E>(line, 15, 1);
  if (!chain1) return wrap(std::move(chain1).error());
  auto residue1 = residue_at<E>(line.col(18), line.col(12), 1);
  if (!residue1) return wrap(std::move(residue1).error());
  auto chain2 = chain_at<E>(line, 29, 2);
  if (!chain2) return wrap(std::move(chain2).error());
  auto residue2 = residue_at<E>(line.col(32), line.col(26), 2);
  if (!residue2) return wrap(std::move(residue2).error());
  c.partner_c = {*chain1, *residue1, {}, 0};
  c.partner_n = {*chain2, *residue2, {}, 0};
  // With one model, its own number is used and the column in the record is ignored.
  // finalize_structure makes sure there is at least one model.
  if (models.size() == 1) {
    if (!models.front().number) return wrap(E::SingleModelNumberUnavailable{});
    c.model_num = *models.front().number;
  } else {
    const auto number = parse_int_field(line.col(44), 3);
    if (!number) return wrap(E::ModelNumberOutsideSourceDefinedRange{});
    c.model_num = *number;
  }
  c.reported_angle = numeric::parse_f64_prefix(std::string_view(line.col(54), 6)).value;
  out.push_back(std::move(c));
  return {};
}

// Moves leading initials behind the surname: "J.R.SMITH" splits after the second period and
// becomes "SMITH, J.R.". A name without such a period, like "SMITH", just loses its leading
// blanks.
std::string author_stored_form(std::string name) {
  const size_t first = name.find_first_not_of(" \t\n\v\f\r");
  name.erase(0, first == std::string::npos ? name.size() : first);
  if (name.size() < 3) return name;
  size_t split = 0;
  // The window reaches three characters past the last split, so further initials extend it while a
  // period deep in the surname does not. The bound i + 2 keeps name[i + 1] inside the string,
  // which also rules out a period at the end.
  for (size_t i = 1; i + 2 <= name.size() && i <= split + 3; ++i) {
    if (name[i] == '.' && !is_blank(static_cast<uint8_t>(name[i + 1]))) split = i + 1;
  }
  if (split == 0) return name;
  return name.substr(split) + ", " + name.substr(0, split);
}

// Returns the address with its short residue name replaced by the long one, or unchanged when no
// pair applies. The argument is not modified, which lets finalize_structure use the same function
// first to check and then to rewrite.
std::expected<ResidueAddress, ResidueAddressError> restore_ccd_code(
    const ResidueAddress& address, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string name(address.name.raw());
  const std::string old = name;
  for (const auto& [long_name, short_name] : pairs) {
    // The loop does not stop at a match, so a name already replaced can be replaced again by a
    // later pair; the order of the pairs counts.
    if (name == short_name) name = long_name;
  }
  if (name == old) return address;
  // Tested before from_ascii, whose result is dereferenced unchecked below.
  if (name.size() > 4) return std::unexpected(ResidueAddressError::ResidueNameTooWide{name.size()});
  for (char c : name) {
    if (static_cast<uint8_t>(c) >= 0x80)
      return std::unexpected(ResidueAddressError::ResidueNameNotAscii{static_cast<uint8_t>(c)});
  }
  ResidueAddress out = address;
  out.name = *ResidueName::from_ascii(name);
  return out;
}

// Replaces whole items of a comma-separated list: with "AB1" for "ABCDE", the text "ALA,AB1"
// becomes "ALA,ABCDE", while "AB12" is not touched. Empty items and their commas are kept. The
// items are views into text, so the result is built apart and moved in at the end.
void replace_comma_item(std::string& text, std::string_view short_name, std::string_view long_name) {
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view item =
        std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    out.append(item == short_name ? long_name : item);
    if (comma == std::string::npos) break;
    out.push_back(',');
    start = comma + 1;
  }
  text = std::move(out);
}

// Every address that names a residue, in the order they are checked.
template <class F>
std::expected<void, ResidueAddressError> for_each_address(PdbReaderState& state,
                                                          std::vector<BioConnection>& connections,
                                                          std::vector<BioCisPep>& cispeps, F f) {
  // f receives references it may write through, and the first error ends the walk. That error is
  // the one reported, so changing the order changes which bad name a caller hears of.
  for (auto& m : state.mod_residues) BV_TRY(f(m.res_id));
  for (auto& c : connections) {
    BV_TRY(f(c.partner1.residue));
    BV_TRY(f(c.partner2.residue));
  }
  for (auto& c : cispeps) {
    BV_TRY(f(c.partner_c.residue));
    BV_TRY(f(c.partner_n.residue));
  }
  for (auto& h : state.helices) {
    BV_TRY(f(h.start.residue));
    BV_TRY(f(h.end.residue));
  }
  for (auto& sheet : state.sheets) {
    for (auto& s : sheet.strands) {
      BV_TRY(f(s.start.residue));
      BV_TRY(f(s.end.residue));
      BV_TRY(f(s.hbond_atom2.residue));
      BV_TRY(f(s.hbond_atom1.residue));
    }
  }
  for (auto& model : state.models) {
    for (auto& chain : model.chains) {
      for (auto& r : chain.residues) BV_TRY(f(r.address));
    }
  }
  return {};
}

std::expected<BioStructure, Fin> assemble_structure(PdbReaderState& state,
                                                    std::vector<BioConnection> connections,
                                                    std::vector<BioCisPep> cispeps);

}  // namespace

// Consumes the reader's state. The order of steps matters: kinds are cleared before subchains are
// named, symmetry is set up before disulfide distances are measured, and connections are matched
// while both sides still hold short residue names. Long names go in after that, and the flat
// tables are built last.
std::expected<BioStructure, PdbFinalizationError> finalize_structure(PdbReaderState state) {
  // Input without models still gets one, numbered 1, because the code below calls front() on the
  // list.
  if (state.models.empty()) {
    PdbModelStaging model;
    model.number = 1;
    state.models.push_back(std::move(model));
  }
  // Setting each kind to 0 makes name_subchains leave these chains alone and keeps the loop after
  // it from listing subchains for them.
  if (state.ter_status == 'e') {
    for (auto& m : state.models) {
      for (auto& c : m.chains) {
        for (auto& r : c.residues) r.entity_kind = 0;
      }
    }
  }
  BV_TRY(name_subchains(state.models));
  for (const auto& chain : state.models.front().chains) {
    for (auto& sequence : state.chain_sequences) {
      // A sequence belongs to the first model's chain of the same name. The break at the end of
      // this loop means that just the first sequence of that name is filled.
      if (sequence.name != chain.name.raw()) continue;
      for (const auto& r : chain.residues) {
        // One entry is enough, since name_subchains gives residues of kind 1 in a chain the same
        // "p" name.
        if (r.entity_kind == 1) {
          sequence.subchains.push_back(r.subchain);
          break;
        }
      }
      break;
    }
  }
  // Has to precede the connection loop, where read_ssbond asks the crystal for the nearest image
  // of an atom.
  spacegroup::setup_symmetry_images(state.crystal, state.ncs_operators);

  std::vector<BioConnection> connections;
  std::vector<BioCisPep> cispeps;
  Counters counters;
  for (const std::string& text : state.connection_lines) {
    // Tested first because text[0] below needs a character.
    if (text.empty())
      return std::unexpected(
          Fin::Connection{PdbConnectionError::SsbondRecord{PdbSsbondRecordError::EmptyRecord{}}});
    const PdbLine line = line_of(text);
    std::expected<void, PdbConnectionError> read;
    // The first letter, in either case, chooses the reader. Other records leave the result at its
    // default, which is success, and are passed over.
    switch (text[0] & 0xDF) {
      case 'C':
        read = read_cispep(line, state.models, cispeps);
        break;
      case 'L':
        read = read_link(line, state.models, counters, connections);
        break;
      case 'S':
        read = read_ssbond(line, state.models, state.crystal, counters, connections);
        break;
      default:
        break;
    }
    if (!read) return std::unexpected(Fin::Connection{std::move(read).error()});
  }
  state.connection_lines.clear();

  for (auto& author : state.metadata.authors) author = author_stored_form(std::move(author));

  if (!state.skip_remarks) {
    if (auto read = read_remarks(state.remarks, state); !read)
      return std::unexpected(Fin::Remarks{std::move(read).error()});
  }

  if (!state.long_residue_names.empty()) {
    const auto& pairs = state.long_residue_names;
    // This pass drops the restored names and looks for errors alone, so a name that is too wide or
    // not ASCII is reported before a single address has been rewritten.
    if (auto checked = for_each_address(state, connections, cispeps,
                                        [&](ResidueAddress& a) -> std::expected<void, ResidueAddressError> {
                                          BV_TRY(restore_ccd_code(a, pairs));
                                          return {};
                                        });
        !checked) {
      return std::unexpected(Fin::Ccd{std::move(checked).error()});
    }
    for (auto& sequence : state.chain_sequences) {
      for (auto& text : sequence.residue_names) {
        // The pairs are applied in the same order as in restore_ccd_code, each to the result of
        // the one before, so sequences and addresses end with matching names.
        for (const auto& [long_name, short_name] : pairs) replace_comma_item(text, short_name, long_name);
      }
    }
    (void)for_each_address(state, connections, cispeps,
                           [&](ResidueAddress& a) -> std::expected<void, ResidueAddressError> {
                             // This cannot fail: the first pass made the same call on the same
                             // addresses, and nothing has changed them or the pairs since. That is
                             // why the result of the walk is discarded.
                             a = BV_TRY(restore_ccd_code(a, pairs));
                             return {};
                           });
    // Cleared last, as pairs refers to this vector.
    state.long_residue_names.clear();
  }
  return assemble_structure(state, std::move(connections), std::move(cispeps));
}

namespace {

// Checks that a run of rows fits 32-bit indices. Both parts are tested first, so their 64-bit sum
// cannot wrap.
std::expected<BioRowSpan, Fin> span_of(uint64_t start, uint64_t len) {
  if (start > std::numeric_limits<uint32_t>::max())
    return std::unexpected(Fin::Structure{BioStructureError::RowIndexTooLarge{start}});
  if (len > std::numeric_limits<uint32_t>::max())
    return std::unexpected(Fin::Structure{BioStructureError::RowIndexTooLarge{len}});
  // The end may be one past the largest index: start 4294967295 with length 1 passes, and with
  // length 2 it fails.
  if (start + len > std::numeric_limits<uint32_t>::max() + uint64_t{1}) {
    return std::unexpected(Fin::Structure{
        BioStructureError::RowSpanOverflow{static_cast<uint32_t>(start), static_cast<uint32_t>(len)}});
  }
  return BioRowSpan{static_cast<uint32_t>(start), static_cast<uint32_t>(len)};
}

// Copies text that is valid UTF-8. The field label goes into the error with the offset of the
// first bad byte, so a caller can tell which column was at fault.
std::expected<std::string, Fin> utf8_text(std::string_view bytes, const char* field) {
  const size_t valid = utf8_valid_up_to(bytes);
  if (valid != bytes.size()) return std::unexpected(Fin::Utf8{field, valid});
  return std::string(bytes);
}

// Copies what the staged atom holds apart from its position, which append_residue puts in a
// separate table at the same index.
BioAtomRow atom_row_of(const PdbAtomStaging& atom, BioResidueId residue_id) {
  BioAtomRow row;
  row.pdb_coordinate_text = atom.pdb_coordinate_text;
  row.residue_id = residue_id;
  row.name = atom.name;
  row.element = atom.element.element;
  // Deuterium is staged as element 1 with a flag; the mass number keeps it apart from plain
  // hydrogen in the row.
  if (atom.element.deuterium) row.isotope_mass_number = 2;
  row.altloc = atom.altloc;
  row.formal_charge = atom.formal_charge;
  row.occupancy = atom.occupancy;
  row.b_iso = atom.b_iso;
  row.anisou = atom.anisou;
  row.source.serial = atom.serial;
  return row;
}

std::expected<BioResidueRow, Fin> residue_row_of(const PdbResidueStaging& residue, BioChainId chain_id,
                                                 BioRowSpan atom_span) {
  BioResidueRow row;
  row.chain_id = chain_id;
  row.atom_span = atom_span;
  const ResidueAddress& a = residue.address;
  // Without a sequence number the source id stays unset, and an insertion code on its own is not
  // carried over.
  if (a.sequence_number) row.source.seq_id = PdbSeqId{*a.sequence_number, a.insertion_code};
  if (a.segment_len > 0) {
    // Shorter segments are padded with spaces to four bytes, so "AB" is stored as "AB" and two
    // spaces.
    std::array<uint8_t, 4> segment{' ', ' ', ' ', ' '};
    for (size_t i = 0; i < a.segment_len; ++i) {
      if (a.segment[i] >= 0x80) return std::unexpected(Fin::SourceIdNotRepresentable{"PDB residue segment"});
      segment[i] = a.segment[i];
    }
    row.source.segment_id = segment;
  }
  row.source.subchain_id = residue.subchain;
  // Called for its check alone; the name itself is copied in its own type on the next line.
  BV_TRY(utf8_text(a.name.raw(), "PDB residue name"));
  row.name = a.name;
  const ResidueInfo& info = find_residue_info(a.name.raw());
  row.residue_info_kind = info.kind;
  row.kind = residue_kind_of(info.kind);
  row.entity_kind = static_cast<EntityKind>(residue.entity_kind);
  row.het_flag = residue.record_letter;
  return row;
}

// The residue's atom rows, then its own row; staged rows must come in
// serial order.
std::expected<void, Fin> append_residue(BioStructureParts& parts, const PdbResidueStaging& residue,
                                        BioChainId chain_id) {
  // The staged serial must equal the index the row is about to get. A gap, a repeat or a swap
  // stops the build here, before rows are written under the wrong number.
  if (residue.serial != parts.residues.size()) {
    return std::unexpected(Fin::StagingRowOrder{"residues", parts.residues.size(), residue.serial});
  }
  const auto residue_id = static_cast<BioResidueId>(parts.residues.size());
  const uint64_t first_atom = parts.atoms.size();
  for (const PdbAtomStaging& atom : residue.atoms) {
    // Atoms and coordinates are pushed together so that one index serves both tables.
    parts.atoms.push_back(atom_row_of(atom, residue_id));
    parts.coordinates.push_back({atom.x, atom.y, atom.z});
  }
  const BioRowSpan atom_span = BV_TRY(span_of(first_atom, parts.atoms.size() - first_atom));
  parts.residues.push_back(BV_TRY(residue_row_of(residue, chain_id, atom_span)));
  return {};
}

// A chain's entity is the sequence staged under its name.
std::expected<void, Fin> append_chain(BioStructureParts& parts, const PdbReaderState& state,
                                      const PdbChainStaging& chain, size_t model) {
  if (chain.serial != parts.chains.size()) {
    return std::unexpected(Fin::StagingRowOrder{"chains", parts.chains.size(), chain.serial});
  }
  BioChainRow chain_row;
  chain_row.model_id = static_cast<BioModelId>(model);
  for (size_t e = 0; e < state.chain_sequences.size(); ++e) {
    if (state.chain_sequences[e].name == chain.name.raw()) {
      if (e > std::numeric_limits<uint32_t>::max())
        return std::unexpected(Fin::Structure{BioStructureError::RowIndexTooLarge{e}});
      // The position in chain_sequences serves as entity id because assemble_structure appends one
      // entity per sequence in that same order. A chain with no sequence of its name keeps the
      // default.
      chain_row.entity_id = static_cast<BioEntityId>(e);
      break;
    }
  }
  chain_row.source.auth_chain_id = chain.name;
  const uint64_t first_residue = parts.residues.size();
  const auto chain_id = static_cast<BioChainId>(parts.chains.size());
  // The row goes in before its residues, which need its id. Its span is known only once they are
  // appended, so it is filled in afterwards through the index.
  parts.chains.push_back(chain_row);
  for (const PdbResidueStaging& residue : chain.residues) BV_TRY(append_residue(parts, residue, chain_id));
  parts.chains[chain_id].residue_span = BV_TRY(span_of(first_residue, parts.residues.size() - first_residue));
  return {};
}

std::expected<void, Fin> append_models(BioStructureParts& parts, const PdbReaderState& state) {
  for (size_t m = 0; m < state.models.size(); ++m) {
    const PdbModelStaging& model = state.models[m];
    // Also keeps the loop index m, which the chains store as model id, equal to the row this model
    // gets below.
    if (model.index != parts.models.size()) {
      return std::unexpected(Fin::StagingRowOrder{"models", parts.models.size(), model.index});
    }
    const uint64_t first_chain = parts.chains.size();
    for (const PdbChainStaging& chain : model.chains) BV_TRY(append_chain(parts, state, chain, m));
    BioModelRow model_row;
    model_row.chain_span = BV_TRY(span_of(first_chain, parts.chains.size() - first_chain));
    model_row.source_model_number = model.number;
    parts.models.push_back(model_row);
  }
  return {};
}

// Not const because the subchain list is moved out at the end, so a sequence can be converted
// once. The texts are copied after their UTF-8 check.
std::expected<BioEntityRow, Fin> entity_of(PdbEntitySequenceStaging& sequence) {
  BioEntityRow entity;
  entity.source_entity_id = BV_TRY(utf8_text(sequence.name, "PDB entity source name"));
  for (const auto& name : sequence.residue_names) {
    entity.full_sequence.push_back(BV_TRY(utf8_text(name, "PDB entity full sequence")));
  }
  for (const auto& ref : sequence.dbrefs) {
    BioEntityDbRef out;
    out.db_name = BV_TRY(utf8_text(ref.db_name, "PDB DBREF database"));
    out.accession_code = BV_TRY(utf8_text(ref.accession_code, "PDB DBREF accession"));
    out.id_code = BV_TRY(utf8_text(ref.id_code, "PDB DBREF id"));
    out.isoform = BV_TRY(utf8_text(ref.isoform, "PDB DBREF isoform"));
    out.seq_begin = ref.seq_begin;
    out.seq_end = ref.seq_end;
    out.db_begin = ref.db_begin;
    out.db_end = ref.db_end;
    entity.dbrefs.push_back(std::move(out));
  }
  entity.subchains = std::move(sequence.subchains);
  entity.kind = static_cast<EntityKind>(sequence.kind);
  return entity;
}

// What the reader kept of the file beyond the hierarchy, moved out of the
// state.
void move_source_records(BioStructureParts& parts, PdbReaderState& state) {
  parts.mod_residues = std::move(state.mod_residues);
  parts.helices = std::move(state.helices);
  parts.sheets = std::move(state.sheets);
  parts.metadata = std::move(state.metadata);
  BioStructureSourceState& source = parts.source_state;
  source.name = std::move(state.name);
  source.resolution = state.resolution;
  source.conect_map = std::move(state.conect_map);
  source.non_ascii_line = state.non_ascii_line;
  source.ter_status = state.ter_status;
  source.has_origx = state.has_origx;
  source.origx = state.origx;
  source.info = std::move(state.info);
  // The remarks can be given away here because finalize_structure has already read them.
  source.raw_remarks = std::move(state.remarks);
  parts.crystal = std::move(state.crystal);
  parts.ncs_operators = std::move(state.ncs_operators);
  parts.assemblies = std::move(state.assemblies);
}

// Hierarchy rows come first, then entities in the order the chain rows refer to, then the records
// moved out of the state, which must not be read for them afterwards.
std::expected<BioStructure, Fin> assemble_structure(PdbReaderState& state,
                                                    std::vector<BioConnection> connections,
                                                    std::vector<BioCisPep> cispeps) {
  BioStructureParts parts;
  parts.input_format = BioCoordinateFormat::Pdb;
  BV_TRY(append_models(parts, state));
  for (PdbEntitySequenceStaging& sequence : state.chain_sequences)
    parts.entities.push_back(BV_TRY(entity_of(sequence)));
  parts.connections = std::move(connections);
  parts.cispeps = std::move(cispeps);
  move_source_records(parts, state);
  auto structure = BioStructure::from_parts(std::move(parts));
  // Errors from building the structure are passed on under the same Structure case that span_of
  // uses.
  if (!structure) return std::unexpected(Fin::Structure{std::move(structure).error()});
  return std::move(*structure);
}

}  // namespace
}  // namespace brevantis::bio::pdb
