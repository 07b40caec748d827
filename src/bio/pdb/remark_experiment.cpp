// REMARK 200 (X-ray), 230 (neutron) and 240 (electron): experiments with
// their reflection statistics, crystals and their diffraction records.

#include "bio/pdb/remark.hpp"
#include "diagnostics/try.hpp"

namespace brevantis::bio::pdb {
namespace {

using E = PdbRemark200Error;
using Result = std::expected<void, E>;

std::expected<std::string, E> text_of(std::string_view bytes) { return remark_text<E>(bytes); }
Result set_integer(int32_t& field, std::string_view value) { return set_remark_integer<E>(field, value); }

// The references point into the metadata vectors, so a Target holds only while those vectors do
// not grow. read_remark_experiment builds a new one for a line just before it calls the matching
// reader.
struct Target {
  PdbReaderState& state;
  BioExperimentInfo& experiment;
  BioExperimentalCrystalInfo& crystal;
  BioDiffractionInfo& diffraction;
};

// `value` is trimmed; `rest` runs from the value's start to the line's end.
using Apply = Result (*)(Target&, std::string_view value, std::string_view rest);

// Passing the field as a template argument gives each field a plain function of its own, so it
// fits the captureless Apply pointer in the key table.
template <std::string BioDiffractionInfo::* M>
Result diffraction_text(Target& t, std::string_view v, std::string_view) {
  t.diffraction.*M = BV_TRY(text_of(v));
  return {};
}
template <double BioReflectionsInfo::* M>
Result reflections(Target& t, std::string_view, std::string_view rest) {
  // The untrimmed rest is enough here because set_number reads a leading number. When it finds
  // none, the field keeps what it had.
  set_number(t.experiment.reflections.*M, rest);
  return {};
}
template <double BioReflectionsInfo::* M>
Result shell(Target& t, std::string_view, std::string_view rest) {
  // Shells are created by the "IN THE HIGHEST RESOLUTION SHELL." line. A shell value that comes
  // before that line has nowhere to go and is dropped, since back() on an empty vector is
  // undefined.
  if (!t.experiment.shells.empty()) set_number(t.experiment.shells.back().*M, rest);
  return {};
}
template <int32_t BioExperimentInfo::* M>
Result experiment_integer(Target& t, std::string_view v, std::string_view) {
  return set_integer(t.experiment.*M, v);
}

Result method(Target& t, std::string_view v, std::string_view) {
  t.experiment.method = BV_TRY(text_of(v));
  return {};
}

// Only every second byte after the decimal point is looked at; a text whose
// walk steps one past its end is refused rather than read.
std::expected<bool, E> ph_is_numeric(std::string_view text) {
  size_t i = 0;
  const auto at_end = [&] { return i == text.size(); };
  while (!at_end() && is_space(static_cast<uint8_t>(text[i]))) ++i;
  // Empty or blank text counts as numeric, so ph goes to set_number and leaves ph_range untouched.
  if (at_end()) return true;
  if (text[i] == '+' || text[i] == '-') ++i;
  if (at_end()) return true;
  while (!at_end() && text[i] >= '0' && text[i] <= '9') ++i;
  if (at_end()) return true;
  if (text[i] == '.') {
    // With "7.5" the point is at 1 and q starts at 3, which is the size, so the walk ends and the
    // text is numeric. With "7.55" q goes from 3 to 5, one past the size of 4, and the error is
    // returned. In "6.5-7.0" q stops on the '-' at 3.
    size_t q = i + 2;
    while (true) {
      if (q == text.size() + 1) return std::unexpected(E::UndefinedPhNumericScreening{});
      if (q >= text.size()) break;
      if (text[q] < '0' || text[q] > '9') break;
      q += 2;
    }
    i = q;
  }
  // After the number only white space may follow. The '-' of "6.5-7.0" makes the text a range
  // rather than a number.
  for (; i < text.size(); ++i) {
    if (!is_space(static_cast<uint8_t>(text[i]))) return false;
  }
  return true;
}

Result ph(Target& t, std::string_view v, std::string_view rest) {
  // The check runs on rest, with its trailing blanks, and these affect where the two-byte walk
  // stops. Passing the trimmed value instead would change which texts are accepted.
  if (BV_TRY(ph_is_numeric(rest))) {
    set_number(t.crystal.ph, rest);
  } else {
    t.crystal.ph_range = BV_TRY(text_of(v));
  }
  return {};
}

Result description(Target& t, std::string_view v, std::string_view) {
  t.crystal.description = BV_TRY(text_of(v));
  // The index is kept instead of a pointer, so it stays valid if the crystals vector reallocates
  // before the next line. The subtraction cannot wrap: a Target is built only when there is a
  // crystal.
  t.state.crystal_description_continuation = t.state.metadata.crystals.size() - 1;
  return {};
}

Result collection_date(Target& t, std::string_view v, std::string_view) {
  // A date that cannot be converted yields an empty string, so it clears the field and does not
  // fail the line.
  t.diffraction.collection_date = pdb_date_to_iso(v);
  return {};
}

Result temperature(Target& t, std::string_view, std::string_view rest) {
  set_number(t.diffraction.temperature, rest);
  return {};
}

Result synchrotron_flag(Target& t, std::string_view v, std::string_view) {
  // The word stored here doubles as a flag for radiation_source, so this line has to come before
  // the RADIATION SOURCE line to have that effect. Answers that do not begin with 'Y' leave the
  // source as it was.
  if (!v.empty() && v.front() == 'Y') t.diffraction.source = "SYNCHROTRON";
  return {};
}

Result radiation_source(Target& t, std::string_view v, std::string_view) {
  std::string text = BV_TRY(text_of(v));
  // Once the flag line has set the source to "SYNCHROTRON", this text is the facility and goes to
  // its own field. Otherwise it is the source itself.
  if (t.diffraction.source == "SYNCHROTRON") {
    t.diffraction.synchrotron = std::move(text);
  } else {
    t.diffraction.source = std::move(text);
  }
  return {};
}

Result beamline(Target& t, std::string_view v, std::string_view) {
  BioDiffractionInfo& d = t.diffraction;
  d.beamline = BV_TRY(text_of(v));
  // The combined text needs the facility, so it is made only if radiation_source has already
  // stored one, and it does not replace an earlier source type. Facility "SITE" and beamline "X1"
  // give "SITE BEAMLINE X1". A later X-RAY GENERATOR MODEL line still overwrites it.
  if (!d.synchrotron.empty() && d.source_type.empty())
    d.source_type = d.synchrotron + " BEAMLINE " + d.beamline;
  return {};
}

Result mono_or_laue(Target& t, std::string_view v, std::string_view) {
  // The first byte is stored as it stands, without a check for M or L. Zero marks an empty value,
  // for which front() would be undefined.
  t.diffraction.mono_or_laue = v.empty() ? 0 : static_cast<uint8_t>(v.front());
  return {};
}

struct ExperimentKey {
  std::string_view key;
  Apply apply;
};

using X = BioExperimentInfo;
using F = BioReflectionsInfo;
using D = BioDiffractionInfo;

// Keys are compared byte for byte, and split_key_line trims only their ends, so the runs of blanks
// inside a key are part of it and must match the file's layout. A key cannot contain a colon,
// because the line is split at the first one.
constexpr ExperimentKey kExperimentKeys[] = {
    {"EXPERIMENT TYPE", method},
    {"NUMBER OF CRYSTALS USED", experiment_integer<&X::number_of_crystals>},
    {"NUMBER OF UNIQUE REFLECTIONS", experiment_integer<&X::unique_reflections>},
    {"RESOLUTION RANGE HIGH      (A)", reflections<&F::resolution_high>},
    {"RESOLUTION RANGE LOW       (A)", reflections<&F::resolution_low>},
    {"COMPLETENESS FOR RANGE     (%)", reflections<&F::completeness>},
    {"DATA REDUNDANCY", reflections<&F::redundancy>},
    {"R MERGE                    (I)", reflections<&F::r_merge>},
    {"R SYM                      (I)", reflections<&F::r_sym>},
    {"<I/SIGMA(I)> FOR THE DATA SET", reflections<&F::mean_i_over_sigma>},
    {"HIGHEST RESOLUTION SHELL, RANGE HIGH (A)", shell<&F::resolution_high>},
    {"HIGHEST RESOLUTION SHELL, RANGE LOW  (A)", shell<&F::resolution_low>},
    {"COMPLETENESS FOR SHELL     (%)", shell<&F::completeness>},
    {"DATA REDUNDANCY IN SHELL", shell<&F::redundancy>},
    {"R MERGE FOR SHELL          (I)", shell<&F::r_merge>},
    {"R SYM FOR SHELL            (I)", shell<&F::r_sym>},
    {"<I/SIGMA(I)> FOR SHELL", shell<&F::mean_i_over_sigma>},
    {"PH", ph},
    {"REMARK", description},
    {"DATE OF DATA COLLECTION", collection_date},
    {"TEMPERATURE           (KELVIN)", temperature},
    {"SYNCHROTRON              (Y/N)", synchrotron_flag},
    {"RADIATION SOURCE", radiation_source},
    {"NEUTRON SOURCE", diffraction_text<&D::source>},
    {"X-RAY GENERATOR MODEL", diffraction_text<&D::source_type>},
    {"BEAMLINE", beamline},
    {"WAVELENGTH OR RANGE        (A)", diffraction_text<&D::wavelengths>},
    {"MONOCHROMATIC OR LAUE    (M/L)", mono_or_laue},
    {"MONOCHROMATOR", diffraction_text<&D::monochromator>},
    {"OPTICS", diffraction_text<&D::optics>},
    {"DETECTOR TYPE", diffraction_text<&D::detector>},
    {"DETECTOR MANUFACTURER", diffraction_text<&D::detector_make>},
};

// Any number other than 230 and 240 falls to x-ray, including 200.
const char* scattering_type(int number) {
  switch (number) {
    case 230:
      return "neutron";
    case 240:
      return "electron";
    default:
      return "x-ray";
  }
}

// Adds one crystal holding one diffraction, and one experiment that refers to it by id. The two
// vectors grow together, so their last elements belong to the same experiment, which the Target
// relies on. The id is the new crystal count: with two crystals present it is "3".
void add_experiment(BioMetadata& metadata, int number) {
  const std::string id = std::to_string(metadata.crystals.size() + 1);
  BioExperimentalCrystalInfo crystal;
  crystal.id = id;
  BioDiffractionInfo diffraction;
  diffraction.id = id;
  diffraction.scattering_type = scattering_type(number);
  crystal.diffractions.push_back(std::move(diffraction));
  metadata.crystals.push_back(std::move(crystal));
  BioExperimentInfo experiment;
  experiment.diffraction_ids.push_back(id);
  metadata.experiments.push_back(std::move(experiment));
}

Result software(BioMetadata& metadata, std::string_view value, BioSoftwareClassification classification) {
  // The list parser reports errors in the REMARK 3 type, so they are wrapped to fit this reader's
  // error type.
  if (auto r = parse_software_list(value, classification, metadata); !r)
    return std::unexpected(E::Software{std::move(r).error()});
  return {};
}

// The keys read before any experiment exists, or none.
std::optional<Result> read_entry_key(BioMetadata& metadata, std::string_view key, std::string_view value) {
  using C = BioSoftwareClassification;
  if (key == "SOFTWARE USED") return software(metadata, value, C::Phasing);
  if (key == "DATA SCALING SOFTWARE") return software(metadata, value, C::DataScaling);
  if (key == "INTENSITY-INTEGRATION SOFTWARE") return software(metadata, value, C::DataReduction);
  if (key == "STARTING MODEL" || key == "METHOD USED TO DETERMINE THE STRUCTURE") {
    auto text = text_of(value);
    if (!text) return std::unexpected(std::move(text).error());
    (key == "STARTING MODEL" ? metadata.starting_model : metadata.solved_by) = std::move(*text);
    return Result{};
  }
  // No value means the key is not one of these and the caller goes on to the experiment table. A
  // held Result means the key was handled here, whether it succeeded or failed.
  return std::nullopt;
}

// Needs a set continuation index and a line of at least 11 bytes, since substr throws beyond the
// end. The caller checks both.
Result continue_description(PdbReaderState& state, std::string_view line) {
  const size_t index = *state.crystal_description_continuation;
  if (index >= state.metadata.crystals.size()) return std::unexpected(E::MissingExperimentalRows{});
  // The cut starts at the blank the caller found at index 11, so that blank separates the new
  // words from the old: " AT 4 C" is appended as it is. A blank line adds nothing.
  const std::string text = BV_TRY(text_of(trim_trailing_space(line.substr(11))));
  state.metadata.crystals[index].description.append(text);
  return {};
}

}  // namespace

std::expected<void, PdbRemark200Error> read_remark_experiment(std::string_view line, int number,
                                                              PdbReaderState& state) {
  // This comes before the key split because continued text is free prose and may contain a colon.
  // The first line without blanks at indexes 10 and 11 ends the continuation and is then read as
  // an ordinary line.
  if (state.crystal_description_continuation) {
    if (line.size() >= 12 && line[10] == ' ' && line[11] == ' ') return continue_description(state, line);
    state.crystal_description_continuation.reset();
  }
  const RemarkKeyLine kl = split_key_line(line);
  if (kl.key_start >= line.size()) return {};
  BioMetadata& metadata = state.metadata;
  // Lines without a colon are headings. One opens a new experiment and another opens a shell in
  // the latest experiment; other headings are ignored.
  if (!kl.colon) {
    if (kl.key == "EXPERIMENTAL DETAILS") {
      add_experiment(metadata, number);
    } else if (kl.key == "IN THE HIGHEST RESOLUTION SHELL." && !metadata.experiments.empty()) {
      metadata.experiments.back().shells.emplace_back();
    }
    return {};
  }
  // NULL leaves the field at its earlier or default value. As it returns before the table, a NULL
  // description starts no continuation either.
  if (kl.value == "NULL") return {};
  // These keys fill the metadata itself, so they are tried before the check that drops lines with
  // no experiment to belong to.
  if (auto read = read_entry_key(metadata, kl.key, kl.value)) return *read;
  if (metadata.experiments.empty()) return {};
  // Guards the back() and front() calls below, which are undefined on empty vectors.
  if (metadata.crystals.empty() || metadata.crystals.back().diffractions.empty())
    return std::unexpected(E::MissingExperimentalRows{});
  Target target{state, metadata.experiments.back(), metadata.crystals.back(),
                metadata.crystals.back().diffractions.front()};
  for (const ExperimentKey& k : kExperimentKeys) {
    if (kl.key == k.key) return k.apply(target, kl.value, kl.rest);
  }
  // An unknown key is ignored, not treated as an error.
  return {};
}

}  // namespace brevantis::bio::pdb
