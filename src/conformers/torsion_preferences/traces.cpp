/*
 * Writes diagnostic lines to standard output for molecules of a few fixed atom counts, each kind
 * switched on by an environment variable. Around each search the caller runs `pattern_begin`,
 * `timing_start`, `raw_matches` and `timing_end` in that order, then `accepted_match` for each
 * term placed and `closing` once after all steps. The functions only read what they are given, so
 * tracing does not alter the terms. Atom counts are compared before the environment is read, which
 * spares other molecules the lookup.
 */
#include "conformers/torsion_preferences/traces.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "diagnostics/debug.hpp"

namespace brevantis::conformers::torsion_preferences::traces {

namespace {

// Only the exact value "1" switches a trace on; "true", "0" or an empty value leaves it off. The
// environment is read again on each call.
bool on(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && std::string_view(value) == "1";
}

// One write call per line, so that lines of calls on other threads
// interleave only whole.
void emit(std::string line) {
  // The line feed joins the buffer first, so text and ending go out in one write.
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// Lists as "[a, b]", pairs as "(a, b)", floats in their shortest form
// that reads back, with ".0" on integral values.
void put(std::string& out, int64_t v) { out += std::to_string(v); }
void put(std::string& out, int32_t v) { out += std::to_string(v); }
void put(std::string& out, double v) { out += format_float_debug(v); }
// Declared early because the array overload below calls it, while its own body needs the `put`
// overloads.
template <class Range>
void put_list(std::string& out, const Range& values);
template <class T, size_t N>
void put(std::string& out, const std::array<T, N>& values) {
  put_list(out, values);
}
void put(std::string& out, const TorsionFourierTerms& t) {
  out.push_back('(');
  put_list(out, t.signs);
  out += ", ";
  put_list(out, t.force_constants);
  out.push_back(')');
}

// Defined after all the `put` overloads, since for numbers and standard arrays the call inside
// finds only those declared above it. Nested lists work through the array overload: one torsion
// prints as "[[0, 1, 2, 3]]".
template <class Range>
void put_list(std::string& out, const Range& values) {
  out.push_back('[');
  bool first = true;
  for (const auto& v : values) {
    if (!first) out += ", ";
    first = false;
    put(out, v);
  }
  out.push_back(']');
}

template <class Range>
std::string list_text(const Range& values) {
  std::string out;
  put_list(out, values);
  return out;
}

struct AcceptedTrace {
  const char* variable;
  size_t atom_count;
  std::string_view word;
  // Appends the `excluded` and `already_done` fields to the line.
  bool with_flags;
};
// In the order they are examined.
constexpr AcceptedTrace kAcceptedTraces[] = {
    {"BREVANTIS_ROW16_TORSION_TRACE", 4, "row16_torsion_match", false},
    {"BREVANTIS_ROW34_TRACE", 44, "row34_torsion_match", true},
    {"BREVANTIS_ROW20_TORSION_MATCH_TRACE", 13, "row20_torsion_match", true},
    {"BREVANTIS_ROW57_TRACE", 27, "row57_torsion_match", true},
    {"BREVANTIS_ROW61_TRACE", 26, "row61_torsion_match", true},
};

// The variable and atom count repeat the last row of `kAcceptedTraces`; a change to one needs the
// same change in the other.
constexpr const char* kRow61 = "BREVANTIS_ROW61_TRACE";
constexpr size_t kRow61Atoms = 26;
// Compared with `torsion_idx`, which starts at 0, so this is the 350th preference of the joined
// text. Adding a preference ahead of it shifts the trace to a different one. The number is also
// written out in the "row61_torsion349" words below.
constexpr size_t kRow61Preference = 349;

bool row61_preference(size_t atom_count, const TorsionPreference& p) {
  return atom_count == kRow61Atoms && p.torsion_idx == kRow61Preference && on(kRow61);
}
bool row34_timing(size_t atom_count) { return atom_count == 44 && on("BREVANTIS_ROW34_TORSION_TIMING"); }
bool row64_timing(size_t atom_count) { return atom_count == 106 && on("BREVANTIS_ROW64_TRACE"); }

void timing_line(std::string_view word, const TorsionPreference& p, double elapsed, size_t matches) {
  emit(fmt::format("{} smarts={} elapsed={:.6f} matches={}", word, p.smarts, elapsed, matches));
}

}  // namespace

// The query test guards the reads of its atoms and bonds, which would be invalid for a line that
// failed to parse.
void pattern_begin(size_t atom_count, const TorsionPreference& p) {
  if (!row61_preference(atom_count, p) || !p.query) return;
  emit(fmt::format("row61_torsion349_begin smarts={} query_atoms={} query_bonds={}", p.smarts,
                   p.query->atoms.size(), p.query->bonds.size()));
}

// An empty result means timing is off, and `timing_end` then returns at once.
std::optional<Clock::time_point> timing_start(size_t atom_count) {
  if (row34_timing(atom_count) || row64_timing(atom_count)) return Clock::now();
  return std::nullopt;
}

void raw_matches(size_t atom_count, const TorsionPreference& p,
                 std::span<const std::vector<int64_t>> matches) {
  if (matches.empty() || !row61_preference(atom_count, p)) return;
  for (size_t i = 0; i < matches.size(); ++i)
    emit(fmt::format("row61_torsion349_raw_match idx={} atom_mapping={}", i, list_text(matches[i])));
}

void timing_end(std::optional<Clock::time_point> start, size_t atom_count, const TorsionPreference& p,
                size_t match_count) {
  if (!start) return;
  const double elapsed = std::chrono::duration<double>(Clock::now() - *start).count();
  // For 44 atoms only searches of at least 10 ms are printed. One of 0.004 s falls through to the
  // second test, which needs 106 atoms, and prints nothing; with 106 atoms there is no threshold.
  if (row34_timing(atom_count) && elapsed >= 0.01) {
    timing_line("row34_torsion_timing", p, elapsed, match_count);
  } else if (row64_timing(atom_count)) {
    timing_line("row64_torsion_timing", p, elapsed, match_count);
  }
}

void accepted_match(size_t atom_count, size_t bond, const std::array<int32_t, 4>& atoms,
                    const TorsionPreference& p, bool excluded, bool done) {
  // The atom counts in the table are all different, so a match prints at most one line.
  for (const auto& trace : kAcceptedTraces) {
    if (atom_count != trace.atom_count || !on(trace.variable)) continue;
    std::string line = fmt::format(
        "{} bond_idx={} atoms={} torsion_idx={} smarts={} signs={} force_constants={}", trace.word, bond,
        list_text(atoms), p.torsion_idx, p.smarts, list_text(p.signs), list_text(p.force_constants));
    if (trace.with_flags) line += fmt::format(" excluded={} already_done={}", excluded, done);
    emit(std::move(line));
  }
}

// Prints the three lists as they stand after the last step, so forced and planarity terms appear
// beside the table's.
void closing(size_t atom_count, const EtkdgDetails& details) {
  if (atom_count != kRow61Atoms || !on(kRow61)) return;
  emit(fmt::format("row61_details exp_torsion_atoms={} exp_torsion_angles={} improper_atoms={}",
                   list_text(details.exp_torsion_atoms), list_text(details.exp_torsion_angles),
                   list_text(details.improper_atoms)));
}

}  // namespace brevantis::conformers::torsion_preferences::traces
