/*
 * Covers the periodic table from three sides: the loaded data, the parser that builds it and the
 * first load under threads. The data tests go through the free functions, which look values up in
 * the shared table, and compare them with its rows. The parser tests change one line of an
 * otherwise valid text and expect an error that pins the line and column. The last test lets eight
 * threads ask for the table at once and requires that they all see the same object.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/debug.hpp"
#include "elements/periodic_table.hpp"

namespace brevantis::elements {
namespace {

using elements::Element;
using LoadError = PeriodicTableLoadError;

TEST(PeriodicTable, RowsOfRealElements) {
  struct Case {
    const char* symbol;
    uint8_t period;
    double covalent_radius, rb0, van_der_waals_radius, atomic_weight;
    int32_t outer_electrons;
    uint16_t common_isotope;
    double common_isotope_mass;
    std::vector<int32_t> valences;
  };
  // The doubles are compared for equality, without a tolerance: a value read correctly from text
  // is the same double as the literal here. A valence of -1 stands for no limit, and it can also
  // follow real valences, as for lithium.
  const Case cases[] = {
      {"*", 0, 0, 0, 0, 0, 0, 0, 0, {-1}},
      {"H", 1, 0.31, 0.33, 1.2, 1.008, 1, 1, 1.007825032, {1}},
      {"He", 1, 0.28, 0.7, 1.4, 4.003, 2, 4, 4.002603254, {0}},
      {"Li", 2, 1.28, 1.23, 2.2, 6.941, 1, 7, 7.01600455, {1, -1}},
      {"C", 2, 0.76, 0.77, 1.7, 12.011, 4, 12, 12, {4}},
      {"N", 2, 0.71, 0.7, 1.6, 14.007, 5, 14, 14.003074, {3}},
      {"O", 2, 0.66, 0.66, 1.55, 15.999, 6, 16, 15.99491462, {2}},
      {"P", 3, 1.07, 0.89, 1.95, 30.974, 5, 31, 30.97376163, {3, 5}},
      {"S", 3, 1.05, 1.04, 1.8, 32.067, 6, 32, 31.972071, {2, 4, 6}},
      {"Cl", 3, 1.02, 0.997, 1.8, 35.453, 7, 35, 34.96885268, {1}},
      {"Fe", 4, 1.32, 1.17, 2.05, 55.845, 8, 56, 55.9349375, {-1}},
      {"I", 5, 1.39, 1.387, 2.1, 126.904, 7, 127, 126.904473, {1, 3, 5}},
      {"Xe", 5, 1.40, 1.98, 2.16, 131.29, 8, 132, 131.9041535, {0, 2, 4, 6}},
      {"Rn", 6, 1.50, 2.4, 2.0, 222, 8, 222, 222.0175706, {0}},
      {"Ac", 7, 2.15, 1.88, 2.0, 227, 3, 227, 227.0277521, {-1}},
      {"Og", 7, 1.57, 0, 2.0, 294, 2, 294, 294.21392, {-1}},
  };
  const PeriodicTable& table = elements::periodic_table::ensure_loaded();
  ASSERT_EQ(table.rows().size(), 119u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbol);
    const std::optional<Element> e = Element::from_symbol(c.symbol);
    ASSERT_TRUE(e.has_value());
    const int n = e->atomic_number();
    const PeriodicTableRow& row = table.row(*e);
    EXPECT_EQ(row.period, c.period);
    EXPECT_EQ(row.covalent_radius, c.covalent_radius);
    EXPECT_EQ(row.rb0, c.rb0);
    EXPECT_EQ(row.van_der_waals_radius, c.van_der_waals_radius);
    EXPECT_EQ(row.atomic_weight, c.atomic_weight);
    EXPECT_EQ(row.common_isotope_mass, c.common_isotope_mass);
    EXPECT_EQ(row.valences, c.valences);
    // The accessors by raw number read the same row.
    EXPECT_EQ(elements::periodic_table::covalent_radius(n), c.covalent_radius);
    EXPECT_EQ(elements::periodic_table::row_radius(n), c.van_der_waals_radius);
    EXPECT_EQ(elements::periodic_table::rb0(n), c.rb0);
    EXPECT_EQ(elements::periodic_table::period(n), c.period);
    EXPECT_EQ(elements::periodic_table::outer_electrons(n), c.outer_electrons);
    EXPECT_EQ(elements::periodic_table::common_isotope(*e), c.common_isotope);
    // The accessor hands back a view that may be absent, so it is checked and then copied into a
    // vector for the comparison.
    const auto valences = elements::periodic_table::valences(n);
    ASSERT_TRUE(valences.has_value());
    EXPECT_EQ(std::vector<int32_t>(valences->begin(), valences->end()), c.valences);
    // Without a mass number the result is the average atomic weight, not the mass of the common
    // isotope.
    EXPECT_EQ(elements::periodic_table::atom_mass(*e, std::nullopt), c.atomic_weight);
  }
}

TEST(PeriodicTable, RawAtomicNumbersOutsideTheTableHaveNoRow) {
  // The low 32 bits of 1 << 40 are all zero. If the number were narrowed before the range check,
  // it would land on row 0, the dummy element, instead of being refused.
  for (int64_t n : {int64_t{-1}, int64_t{119}, int64_t{255}, int64_t{1} << 40}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(elements::periodic_table::covalent_radius(n), std::nullopt);
    EXPECT_EQ(elements::periodic_table::row_radius(n), std::nullopt);
    EXPECT_EQ(elements::periodic_table::outer_electrons(n), std::nullopt);
    EXPECT_EQ(elements::periodic_table::valences(n), std::nullopt);
    EXPECT_EQ(elements::periodic_table::atomic_weight(n), std::nullopt);
  }
}

TEST(PeriodicTable, ElementsFromActiniumOnAllowAnyValence) {
  // The range runs from actinium, 89, to the last element, 118. The list must be exactly {-1}, so
  // a real valence beside it would fail as well.
  for (int n = 89; n <= 118; ++n) {
    const auto valences = elements::periodic_table::valences(n);
    ASSERT_TRUE(valences.has_value());
    EXPECT_EQ(std::vector<int32_t>(valences->begin(), valences->end()), std::vector<int32_t>{-1}) << n;
  }
}

TEST(Isotopes, MassesAndAbundances) {
  struct Case {
    int element;
    uint16_t mass_number;
    double exact_mass, abundance;
  };
  // Abundances are percentages, and 0 is a valid entry for an isotope that is known but has no
  // natural share, such as hydrogen 3.
  const Case cases[] = {
      {1, 1, 1.007825032, 99.9885}, {1, 2, 2.014101778, 0.0115},  {1, 3, 3.016049278, 0},
      {6, 12, 12, 98.93},           {6, 13, 13.00335484, 1.07},   {17, 35, 34.96885268, 75.78},
      {17, 37, 36.96590259, 24.22}, {26, 56, 55.9349375, 91.754}, {54, 129, 128.9047794, 26.44},
      {86, 222, 222.0175777, 0},    {118, 295, 295.21624, 0},
  };
  for (const Case& c : cases) {
    const Element e = *Element::from_atomic_number(c.element);
    SCOPED_TRACE(display_string(e) + std::to_string(c.mass_number));
    const auto row = elements::periodic_table::isotope(e, c.mass_number);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(*row, (IsotopeRow{c.mass_number, c.exact_mass, c.abundance}));
    // With a mass number given, the mass comes from the isotope row and not from the element's
    // average weight.
    EXPECT_EQ(elements::periodic_table::atom_mass(e, c.mass_number), c.exact_mass);
  }
  // The common-isotope column and the isotope rows are separate data.
  EXPECT_EQ(elements::periodic_table::common_isotope_mass(Element::of(86)), 222.0175706);
  const auto chlorine = elements::periodic_table::isotopes(Element::of(17));
  ASSERT_FALSE(chlorine.empty());
  // Rows are in ascending mass order, so the first one is lighter than the common isotope 35.
  EXPECT_LT(chlorine.front().mass_number, 35);
}

TEST(Isotopes, UnknownIsotopeFails) {
  struct Case {
    int element;
    uint16_t mass_number;
    const char* message;
  };
  // A mass number of 0 is looked up like any other and fails; leaving the isotope out is expressed
  // by nullopt. 65535 is the largest value the type can hold.
  const Case cases[] = {
      {6, 99, "unknown isotope 99 for element C"},
      {6, 0, "unknown isotope 0 for element C"},
      {6, 65535, "unknown isotope 65535 for element C"},
      {0, 0, "unknown isotope 0 for element *"},  // the dummy element has no isotopes
      {105, 268, "unknown isotope 268 for element Db"},
      {109, 278, "unknown isotope 278 for element Mt"},
  };
  for (const Case& c : cases) {
    const Element e = *Element::from_atomic_number(c.element);
    const auto mass = elements::periodic_table::atom_mass(e, c.mass_number);
    ASSERT_FALSE(mass.has_value()) << c.message;
    // The error carries the element and the mass number, and equality covers both. It has no
    // cause, as nothing beneath the lookup failed.
    EXPECT_EQ(mass.error(), PeriodicTableError(PeriodicTableError::UnknownIsotope{e, c.mass_number}));
    EXPECT_EQ(mass.error().message(), c.message);
    EXPECT_EQ(mass.error().cause(), nullptr);
    EXPECT_FALSE(elements::periodic_table::isotope(e, c.mass_number).has_value());
  }
  const PeriodicTableError e = PeriodicTableError::UnknownIsotope{Element::of(6), 15};
  EXPECT_EQ(e.debug_text(), "UnknownIsotope { element: Element { atomic_number: 6 }, isotope: 15 }");
  EXPECT_EQ(e.kind(), "UnknownIsotope");
}

TEST(Isotopes, EmbeddedDataSetIsComplete) {
  const PeriodicTable& table = elements::periodic_table::ensure_loaded();
  EXPECT_EQ(table.isotope_count(), elements::periodic_table::kIsotopeRowCount);
  for (int n = 0; n <= 118; ++n) {
    // Elements 105 to 109, 116 and 117 have a row in the table but no isotopes, and neither has
    // the dummy element 0. A change to the embedded data that fills or empties one of these has to
    // be matched here.
    const bool has_isotopes = n >= 1 && (n <= 104 || (n >= 110 && n <= 115) || n == 118);
    EXPECT_EQ(!table.rows()[n].isotopes.empty(), has_isotopes) << n;
  }
}

// A well-formed element text: 119 rows with the canonical symbols.
std::vector<std::string> element_lines() {
  std::vector<std::string> lines;
  for (size_t n = 0; n < elements::kElementCount; ++n) {
    lines.push_back(std::to_string(n) + " " + std::string(elements::kElementSymbols[n]) + " 1 1 1 1 1 1 1 1 -1");
  }
  return lines;
}

// No separator follows the last line; a test that wants a final line ending adds it.
std::string join(const std::vector<std::string>& lines, std::string_view sep = "\n") {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += sep;
    out += lines[i];
  }
  return out;
}

TEST(PeriodicTableText, AcceptsSeparatorsAndLineEndings) {
  std::vector<std::string> lines = element_lines();
  // Tabs, single spaces and runs of spaces all separate fields.
  lines[6] = "6\tC  2 0.76 0.77\t1.7 12.011 4 12 12 4";
  const auto table =
      elements::periodic_table::parse(join(lines, "\r\n") + "\r\n", "6 12 12 98.93\r\n6 13 13.00335484 1.07\n", 2);
  ASSERT_TRUE(table.has_value()) << table.error().message();
  const PeriodicTableRow& carbon = table->row(Element::of(6));
  EXPECT_EQ(carbon.atomic_weight, 12.011);
  EXPECT_EQ(carbon.valences, std::vector<int32_t>{4});
  EXPECT_EQ(carbon.isotopes, (std::vector<IsotopeRow>{{12, 12, 98.93}, {13, 13.00335484, 1.07}}));
}

TEST(PeriodicTableText, MalformedElementRows) {
  struct Case {
    const char* name;
    size_t index;  // row replaced, or removed when `line` is null
    const char* line;
    LoadError error;
  };
  const Case cases[] = {
      {"missing field", 2, "2 He 1 0.28", LoadError::MissingField{"element", 3, 12, "Rb0"}},
      {"empty line", 2, "", LoadError::MissingField{"element", 3, 1, "atomic number"}},
      {"no symbol", 2, "2 ", LoadError::MissingField{"element", 3, 3, "symbol"}},
      {"bad u8", 1, "x H 1 1 1 1 1 1 1 1 1", LoadError::InvalidNumber{"element", 2, 1, "u8", "x"}},
      {"u8 overflow", 1, "1 H 256 1 1 1 1 1 1 1 1", LoadError::InvalidNumber{"element", 2, 5, "u8", "256"}},
      {"bad f64", 1, "1 H 1 0.3.1 1 1 1 1 1 1 1", LoadError::InvalidNumber{"element", 2, 7, "f64", "0.3.1"}},
      {"infinite f64", 1, "1 H 1 inf 1 1 1 1 1 1 1", LoadError::InvalidNumber{"element", 2, 7, "f64", "inf"}},
      {"bad i32", 1, "1 H 1 1 1 1 1 1.5 1 1 1", LoadError::InvalidNumber{"element", 2, 15, "i32", "1.5"}},
      {"negative u16", 1, "1 H 1 1 1 1 1 1 -1 1 1", LoadError::InvalidNumber{"element", 2, 17, "u16", "-1"}},
      {"bad valence", 1, "1 H 1 1 1 1 1 1 1 1 1 x",
       LoadError::InvalidNumber{"element", 2, 23, "valence", "x"}},
      {"no valence", 1, "1 H 1 1 1 1 1 1 1 1", LoadError::MissingValence{2, 20}},
      {"gap", 2, "3 Li 1 1 1 1 1 1 1 1 1", LoadError::RowsNotContiguous{3, 1, 3, 2}},
      {"wrong symbol", 2, "2 he 1 1 1 1 1 1 1 1 1", LoadError::SymbolMismatch{3, 3, "he", "He"}},
      {"legacy symbol", 113, "113 Uut 1 1 1 1 1 1 1 1 1", LoadError::SymbolMismatch{114, 5, "Uut", "Nh"}},
      {"row 119", 119, "119 X 1 1 1 1 1 1 1 1 1", LoadError::AtomicNumberOutOfRange{120, 1, 119}},
      {"short table", 118, nullptr, LoadError::RowCount{118}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines = element_lines();
    // A null line shortens the table. Index 119 equals the number of lines, so that row is
    // appended, and any other index overwrites the row in place.
    if (c.line == nullptr) {
      lines.erase(lines.begin() + static_cast<ptrdiff_t>(c.index));
    } else if (c.index == lines.size()) {
      lines.push_back(c.line);
    } else {
      lines[c.index] = c.line;
    }
    // The isotope text is empty and zero rows are expected, so the error can come from the element
    // text alone.
    const auto table = elements::periodic_table::parse(join(lines), "", 0);
    ASSERT_FALSE(table.has_value());
    // The Debug text holds the kind and its fields, so one comparison checks the reason, the
    // position and the values together.
    EXPECT_EQ(table.error().debug_text(), c.error.debug_text());
  }
}

TEST(PeriodicTableText, MalformedIsotopeRows) {
  struct Case {
    const char* name;
    const char* text;
    size_t expected_rows;
    LoadError error;
  };
  // Mass numbers must rise strictly within an element, so a repeated row fails just like a
  // descending one. The order error lists line, column, element, the new mass number and the one
  // before it. The count error gives the rows found and then the rows expected: {2, 3} is one too
  // few and {2, 1} one too many.
  const Case cases[] = {
      {"missing abundance", "1 1 1.0\n", 1, LoadError::MissingField{"isotope", 1, 8, "isotope abundance"}},
      {"missing mass number", "1 2 2.0 0\n6\n", 2,
       LoadError::MissingField{"isotope", 2, 2, "isotope mass number"}},
      {"fifth field", "1 1 1.0 99.9 x\n", 1, LoadError::UnexpectedIsotopeField{1, 14}},
      {"negative atomic number", "-1 1 1.0 0\n", 1, LoadError::InvalidNumber{"isotope", 1, 1, "usize", "-1"}},
      {"mass number overflow", "1 70000 1.0 0\n", 1,
       LoadError::InvalidNumber{"isotope", 1, 3, "u16", "70000"}},
      {"bad mass", "1 1 one 0\n", 1, LoadError::InvalidNumber{"isotope", 1, 5, "f64", "one"}},
      {"no element row", "119 300 300.0 0\n", 1, LoadError::IsotopeWithoutRow{1, 1, 119}},
      {"repeated", "1 2 2.0 0\n1 2 2.0 0\n", 2, LoadError::IsotopeOrder{2, 3, 1, 2, 2}},
      {"descending", "6 13 13.0 0\n6 12 12.0 0\n", 2, LoadError::IsotopeOrder{2, 3, 6, 12, 13}},
      {"too few rows", "1 1 1.0 99\n1 2 2.0 1\n", 3, LoadError::IsotopeCount{2, 3}},
      {"too many rows", "1 1 1.0 99\n1 2 2.0 1\n", 1, LoadError::IsotopeCount{2, 1}},
  };
  // The element text is valid and shared by the cases, which leaves the isotope text as the sole
  // source of errors.
  const std::string elements = join(element_lines());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto table = elements::periodic_table::parse(elements, c.text, c.expected_rows);
    ASSERT_FALSE(table.has_value());
    EXPECT_EQ(table.error().debug_text(), c.error.debug_text());
  }
  // Isotopes of different elements do not constrain each other's order.
  EXPECT_TRUE(elements::periodic_table::parse(elements, "6 13 13.0 0\n1 2 2.0 0\n", 2).has_value());
}

TEST(PeriodicTableText, MessagesNameLineAndColumn) {
  // The offending text is quoted as it was read, next to the name of the type it should have had.
  EXPECT_EQ(LoadError(LoadError::InvalidNumber{"element", 2, 7, "f64", "0.3.1"}).message(),
            "element text, line 2, column 7: \"0.3.1\" is not a f64");
  EXPECT_EQ(LoadError(LoadError::MissingField{"isotope", 4, 8, "isotope abundance"}).message(),
            "isotope text, line 4, column 8: missing isotope abundance");
  EXPECT_EQ(
      LoadError(LoadError::IsotopeOrder{2, 3, 6, 12, 13}).message(),
      "isotope text, line 2, column 3: source isotope rows must be unique and ordered within each element "
      "(element 6: mass number 12 after 13)");
}

// The first use happens in a fresh process so that the threads really race
// for the one load.
TEST(PeriodicTableDeathTest, ConcurrentFirstUseLoadsOnce) {
  // In this style gtest runs the test binary again for the child instead of just forking, so a
  // table loaded by an earlier test is not inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        constexpr int kThreads = 8;
        std::latch start(kThreads);
        std::vector<const PeriodicTable*> seen(kThreads);
        std::vector<double> masses(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
          // The latch holds the threads back until all eight have arrived, which makes their first
          // calls overlap. The index is captured by value because the loop goes on changing it;
          // each thread writes to its own slot, so the vectors need no lock.
          threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // The mass lookup comes before the explicit load, so it has to trigger loading by
            // itself. A failed lookup becomes -1, which the comparison below rejects.
            masses[i] = elements::periodic_table::atom_mass(Element::of(6), 13).value_or(-1);
            seen[i] = &elements::periodic_table::ensure_loaded();
          });
        }
        for (std::thread& t : threads) t.join();
        bool ok = true;
        for (int i = 0; i < kThreads; ++i) {
          // Equal addresses show that the threads share one table, and the mass and row count show
          // that none of them saw it half filled. The outcome leaves the child as its exit code,
          // which the parent expects to be 0.
          ok = ok && seen[i] == seen[0] && masses[i] == 13.00335484 && seen[i]->isotope_count() == 3094;
        }
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brevantis::elements
