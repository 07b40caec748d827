// ATOM, HETATM, ANISOU, TER, MODEL and ENDMDL: the staged hierarchy.

#include <cmath>
#include <cstring>
#include <limits>

#include "bio/numeric.hpp"
#include "bio/pdb/state.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::pdb {
namespace {

using Model = PdbModelError;

std::unexpected<PdbRecordError> model_error(PdbModelError e) {
  return std::unexpected<PdbRecordError>(PdbRecordError::ModelTransition{std::move(e)});
}

std::unexpected<PdbRecordError> atom_error(PdbAtomFieldsError e) {
  return std::unexpected<PdbRecordError>(PdbRecordError::AtomFields{std::move(e)});
}

// The status is dropped, so a blank or unreadable field comes out as 0.0.
double real_field(const PdbLine& line, size_t column, size_t width) {
  return numeric::parse_f64_prefix(std::string_view(line.col(column), width)).value;
}

// Rounds to single precision and widens again, so 0.1 becomes about 0.100000001.
double as_f32(double v) { return static_cast<double>(static_cast<float>(v)); }

// Gives the current model or, for atoms outside any MODEL record, starts one numbered one above
// the count of models. With a single model numbered 2 that number is taken, and the atom is
// refused. The pointer goes into a vector and holds only until the next model is added.
std::expected<PdbModelStaging*, PdbRecordError> open_model(PdbReaderState& state) {
  if (!state.current_model) {
    // Keeps the new number, size + 1, within int32_t.
    if (state.models.size() > 2147483646) return model_error(Model::ModelNumberOutsideSourceIntRange{});
    const auto number = static_cast<int32_t>(state.models.size() + 1);
    for (const auto& m : state.models) {
      if (m.number == number) return model_error(Model::AtomBetweenModels{});
    }
    PdbModelStaging model;
    model.number = number;
    model.index = static_cast<uint32_t>(state.models.size());
    state.models.push_back(std::move(model));
    state.current_model = state.models.size() - 1;
  }
  if (*state.current_model >= state.models.size()) {
    return model_error(Model::ModelIdOutOfBounds{*state.current_model, state.models.size()});
  }
  return &state.models[*state.current_model];
}

// Hands out the counter's value and then advances it. The largest 32-bit value can still be given
// out; the call after that fails.
std::expected<uint32_t, PdbRecordError> next_serial(uint64_t& counter) {
  if (counter > std::numeric_limits<uint32_t>::max()) {
    return model_error(Model::Structure{BioStructureError::RowIndexTooLarge{counter}});
  }
  return static_cast<uint32_t>(counter++);
}

}  // namespace

// Clearing bit 0x20 folds lower case into upper case, so hoh and HOH compare equal.
bool is_water_name(const ResidueName& name) {
  if (name.len != 3) return false;
  const uint8_t a = name.bytes[0] & 0xDF, b = name.bytes[1] & 0xDF, c = name.bytes[2] & 0xDF;
  if (a == 'D' && b == 'O' && c == 'D') return true;
  if (a == 'H' && b == 'O' && c == 'H') return true;
  if (a == 'W' && b == 'A' && c == 'T') return true;
  return a == 'H' && b == 0x12 && c == 'O';  // H2O: '2' with bit 0x20 cleared
}

namespace {

// The chain name (columns 22-23), which must be ASCII.
std::expected<std::string_view, PdbRecordError> read_chain_text(const PdbLine& line) {
  const std::string_view chain_text = trim_field_bytes(std::string_view(line.col(21), 2));
  for (char c : chain_text) {
    if (static_cast<uint8_t>(c) >= 0x80) {
      return atom_error(PdbAtomFieldsError::ChainNameNotRepresentable{{line.at(21), line.at(22)}});
    }
  }
  return chain_text;
}

// The residue name and number, with the segment of a line long enough to
// hold one (columns 74-77, ASCII).
std::expected<ResidueAddress, PdbRecordError> read_residue_address(const PdbLine& line) {
  // The name and number come from the key parser, and the segment is added to the same address
  // afterwards. A line too short for a segment leaves those fields as the key parser set them.
  auto address = parse_residue_key(line.col(23), line.col(18));
  if (!address) return atom_error(PdbAtomFieldsError::ResidueKey{std::move(address).error()});
  if (line.n >= 73) {
    const std::string_view segment = trim_field_bytes(std::string_view(line.col(73), 4));
    for (char c : segment) {
      if (static_cast<uint8_t>(c) >= 0x80) {
        return atom_error(
            PdbAtomFieldsError::ResidueKey{ResidueAddressError::SegmentNotAscii{static_cast<uint8_t>(c)}});
      }
    }
    std::memcpy(address->segment.data(), segment.data(), segment.size());
    address->segment_len = static_cast<uint8_t>(segment.size());
  }
  return std::move(*address);
}

// Has to run before read_atom_fields, which dereferences the result of AtomName::from_ascii
// without a test.
std::expected<void, PdbRecordError> check_atom_name(const PdbLine& line) {
  for (size_t i = 13; i <= 16; ++i) {
    if (line.at(i) >= 0x80) {
      return atom_error(
          PdbAtomFieldsError::AtomNameNotRepresentable{{line.at(13), line.at(14), line.at(15), line.at(16)}});
    }
  }
  return {};
}

// A coordinate that is not a finite number is refused rather than read as 0
// (or carried as NaN into a conformer).
std::expected<void, PdbRecordError> read_coordinates(const PdbLine& line, PdbAtomStaging& atom) {
  for (const auto& [column, target] :
       {std::pair{size_t{31}, &atom.x}, {size_t{39}, &atom.y}, {size_t{47}, &atom.z}}) {
    const auto parsed = numeric::parse_f64_prefix(std::string_view(line.col(column), 8));
    if (parsed.status != numeric::NumericPrefixStatus::Valid || !std::isfinite(parsed.value)) {
      // Reports the offset counted from zero: 30, 38 or 46.
      return atom_error(PdbAtomFieldsError::CoordinateNotNumeric{column - 1});
    }
    *target = parsed.value;
  }
  // Keeps the three adjacent fields of eight characters as written, next to their converted
  // values.
  std::memcpy(atom.pdb_coordinate_text.data(), line.col(31), 24);
  return {};
}

// The element symbol of columns 77-78 where it holds a letter, else the
// one the atom name implies.
ElementResult read_element(const PdbLine& line) {
  const size_t n = line.n;
  // On a line of exactly 77 characters the second letter lies past the end and is taken as absent.
  const uint8_t e1 = line.at(77), e2 = n == 77 ? 0 : line.at(78);
  auto letter = [](uint8_t c) { return (c & 0xDF) >= 'A' && (c & 0xDF) <= 'Z'; };
  return n >= 77 && (letter(e1) || letter(e2)) ? element_from_symbol(e1, e2)
                                               : element_from_field(line.col(13));
}

// The charge of columns 79-80: a digit and its sign in either order.
std::expected<void, PdbRecordError> read_formal_charge(const PdbLine& line, PdbAtomStaging& atom) {
  if (line.n < 79) return {};
  const uint8_t a = line.at(79), b = line.at(80);
  if (a == ' ' && b == ' ') return {};
  // The second character decides the order: 2+ and +2 both give 2, and -1 gives -1. In 12 the 2 is
  // the digit and the 1 is refused as its sign.
  const bool b_digit = is_digit(b);
  const uint8_t digit = b_digit ? b : a;
  const uint8_t sign = b_digit ? a : b;
  // Without a digit the field holds no charge, and the atom keeps its default.
  if (!is_digit(digit)) return {};
  if (sign == '-') {
    // A missing sign, including a NUL or line-end character in its place, counts as plus.
    atom.formal_charge = static_cast<int8_t>(-(digit - '0'));
  } else if (sign == 0 || sign == ' ' || sign == '+' || (sign >= 0x09 && sign <= 0x0D)) {
    atom.formal_charge = static_cast<int8_t>(digit - '0');
  } else {
    return atom_error(PdbAtomFieldsError::Charge{PdbChargeError{digit, sign}});
  }
  return {};
}

std::expected<PdbAtomStaging, PdbRecordError> read_atom_fields(const PdbLine& line) {
  const size_t n = line.n;
  PdbAtomStaging atom;
  atom.name = *AtomName::from_ascii(std::string_view(line.col(13), 4));
  atom.serial = decode_serial_field(line.col(7));
  // A NUL or a blank means no alternate location and leaves the default in place.
  if (line.at(17) != 0 && line.at(17) != ' ') atom.altloc = line.at(17);
  BV_TRY(read_coordinates(line, atom));
  // Lines that end before these fields get occupancy 1 and B factor 20. Both values are held at
  // single precision, unlike the coordinates.
  atom.occupancy = n < 59 ? 1.0 : as_f32(real_field(line, 55, 6));
  atom.b_iso = n < 65 ? 20.0 : as_f32(real_field(line, 61, 6));
  atom.element = read_element(line);
  BV_TRY(read_formal_charge(line, atom));
  return atom;
}

// The model's current chain, or a new chain row when the name changes.
std::expected<PdbChainStaging*, PdbRecordError> enter_chain(PdbReaderState& state, PdbModelStaging& model,
                                                            const PdbChainId& chain_name) {
  // A changed name opens a new row even if that name occurred earlier in the model, so one chain
  // name can have several rows. The pointer returned holds only until the next chain is added.
  if (!model.current_chain || model.chains[*model.current_chain].name != chain_name) {
    model.after_ter = false;
    for (const auto& chain : model.chains) {
      if (chain.name == chain_name) {
        // Looks at the first row with this name. If handle_ter marked its residues with 1, atoms
        // that return to the chain later, such as waters listed at the end, are again treated as
        // coming after its TER.
        model.after_ter = !chain.residues.empty() && chain.residues.front().entity_kind == 1;
        break;
      }
    }
    PdbChainStaging chain;
    chain.serial = BV_TRY(next_serial(state.chain_count));
    chain.name = chain_name;
    model.chains.push_back(std::move(chain));
    model.current_chain = model.chains.size() - 1;
  }
  return &model.chains[*model.current_chain];
}

// The index of the chain's residue at `address`, staged when new.
std::expected<size_t, PdbRecordError> enter_residue(PdbReaderState& state, const PdbModelStaging& model,
                                                    PdbChainStaging& chain, const ResidueAddress& address,
                                                    const PdbLine& line) {
  // Consecutive atoms mostly share a residue, so the current one is tried before the lookup.
  if (chain.current_residue && chain.residues[*chain.current_residue].address.eq(address)) {
    return *chain.current_residue;
  }
  // A residue interrupted by others is picked up again, and its further atoms join the existing
  // row.
  if (auto found = chain.residue_lookup.find(address); found != chain.residue_lookup.end()) {
    chain.current_residue = found->second;
    return found->second;
  }
  PdbResidueStaging residue;
  residue.serial = BV_TRY(next_serial(state.residue_count));
  residue.address = address;
  // Before a TER the kind stays 0 until handle_ter sets it to 1. After one, waters get 4 and other
  // residues 2.
  residue.entity_kind = model.after_ter ? (is_water_name(address.name) ? 4 : 2) : 0;
  // The first letter of the record that opened the residue, folded to upper case: A for ATOM, H
  // for HETATM.
  residue.record_letter = static_cast<uint8_t>(line.bytes[0]) & 0xDF;
  const size_t residue_index = chain.residues.size();
  chain.residues.push_back(std::move(residue));
  // The map holds indexes, which stay valid when the residue vector grows and moves its elements.
  chain.residue_lookup.emplace(address, residue_index);
  chain.current_residue = residue_index;
  return residue_index;
}

}  // namespace

// Reads and checks the fields of the line before touching the state, so a line refused for its
// content leaves the staged hierarchy as it was. After that the model, the chain and the residue
// are entered in that order, each step needing the one before it.
std::expected<void, PdbRecordError> handle_atom(PdbReaderState& state, const PdbLine& line) {
  if (line.n < 55) return atom_error(PdbAtomFieldsError::TooShort{line.n});
  const std::string_view chain_text = BV_TRY(read_chain_text(line));
  const ResidueAddress address = BV_TRY(read_residue_address(line));
  BV_TRY(check_atom_name(line));
  const PdbAtomStaging atom = BV_TRY(read_atom_fields(line));
  PdbModelStaging* model = BV_TRY(open_model(state));
  PdbChainStaging* chain = BV_TRY(enter_chain(state, *model, *PdbChainId::from_ascii(chain_text)));
  const size_t residue_index = BV_TRY(enter_residue(state, *model, *chain, address, line));
  chain->residues[residue_index].atoms.push_back(atom);
  return {};
}

// Attaches the values to the atom added last in the current residue, so the record has to follow
// its atom directly. The atom's identity on the ANISOU line itself is not compared.
std::expected<void, PdbRecordError> handle_anisou(PdbReaderState& state, const PdbLine& line) {
  if (!state.current_model) return model_error(Model::AnisouWithoutAtom{});
  if (*state.current_model >= state.models.size()) {
    return model_error(Model::ModelIdOutOfBounds{*state.current_model, state.models.size()});
  }
  PdbModelStaging& model = state.models[*state.current_model];
  if (!model.current_chain) return model_error(Model::AnisouWithoutAtom{});
  PdbChainStaging& chain = model.chains[*model.current_chain];
  if (!chain.current_residue) return model_error(Model::AnisouWithoutAtom{});
  auto& atoms = chain.residues[*chain.current_residue].atoms;
  if (atoms.empty()) return model_error(Model::AnisouWithoutAtom{});
  PdbAtomStaging& target = atoms.back();
  // A nonzero first component marks an atom that already has its values.
  if (target.anisou[0] != 0.0) return model_error(Model::DuplicateAnisou{});
  // Filled completely before it is stored, so a bad field leaves the atom unchanged.
  std::array<double, 6> values{};
  for (size_t k = 0; k < 6; ++k) {
    // Offsets count from zero: 28, 35 and so on up to 63, each field seven characters wide.
    const size_t offset = 28 + 7 * k;
    const auto value = parse_int_field(line.bytes.data() + offset, 7);
    if (!value) return model_error(Model::AnisouIntegerOutsideSourceIntRange{offset});
    // The fields are integers in units of 0.0001, so 1234 becomes about 0.1234. The product is
    // formed in single precision before it is widened.
    values[k] = static_cast<double>(static_cast<float>(*value) * 0.0001f);
  }
  target.anisou = values;
  return {};
}

// Marks where the first part of a chain ends. The status y means that a TER was applied; e makes
// later calls return at once.
void handle_ter(PdbReaderState& state) {
  if (state.ter_status == 'e' || !state.current_model) return;
  PdbModelStaging& model = state.models[*state.current_model];
  if (!model.current_chain) return;
  state.ter_status = 'y';
  if (state.split_chain_on_ter) {
    // With no current chain, the next atom opens a new row even under the same name. Residue kinds
    // are left alone in this mode.
    model.current_chain.reset();
    return;
  }
  // A second TER for the same chain makes the records ambiguous, so the status becomes e.
  if (model.after_ter) {
    state.ter_status = 'e';
    return;
  }
  for (auto& residue : model.chains[*model.current_chain].residues) {
    residue.entity_kind = 1;
    // A water in front of the TER also sets e, yet the remaining residues are still marked.
    if (is_water_name(residue.address.name)) state.ter_status = 'e';
  }
  model.after_ter = true;
}

// Refused while the current model has an open chain, that is, when atoms were read and no ENDMDL
// closed them.
std::expected<void, PdbRecordError> handle_model(PdbReaderState& state, const PdbLine& line) {
  if (state.current_model && *state.current_model < state.models.size() &&
      state.models[*state.current_model].current_chain) {
    return model_error(Model::ModelWithoutEnd{});
  }
  const auto number = parse_int_field(line.col(7), 8);
  if (!number) return model_error(Model::ModelNumberOutsideSourceIntRange{});
  std::optional<size_t> reuse;
  for (size_t i = 0; i < state.models.size(); ++i) {
    if (state.models[i].number == *number) {
      // A number may come again as long as its model has no chains; that empty model is then
      // reused instead of adding a second one.
      if (!state.models[i].chains.empty()) return model_error(Model::DuplicateModelNumber{*number});
      reuse = i;
      break;
    }
  }
  if (!reuse) {
    if (state.models.size() > std::numeric_limits<uint32_t>::max()) {
      return model_error(Model::Structure{BioStructureError::RowIndexTooLarge{state.models.size()}});
    }
    PdbModelStaging model;
    model.number = *number;
    model.index = static_cast<uint32_t>(state.models.size());
    state.models.push_back(std::move(model));
    reuse = state.models.size() - 1;
  }
  state.models[*reuse].current_chain.reset();
  state.current_model = reuse;
  return {};
}

// Clears the chain as well as the model, so handle_model accepts the next MODEL record. An ANISOU
// right after this finds no atom, and an atom without a MODEL record goes to a new model through
// open_model.
void handle_endmdl(PdbReaderState& state) {
  if (state.current_model && *state.current_model < state.models.size()) {
    state.models[*state.current_model].current_chain.reset();
  }
  state.current_model.reset();
}

}  // namespace brevantis::bio::pdb
