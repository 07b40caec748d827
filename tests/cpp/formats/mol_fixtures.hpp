/*
 * Turns plain values into the fixed-width text of V2000 molfiles, so that a test states just what
 * matters to it. atom_line and bond_line each give one line without its line feed; mol_block adds
 * those and puts the lines in file order. TempFile puts text on disk for readers that take a path.
 */
#pragma once

// Hand-written V2000 blocks for the reader's tests.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace brevantis::formats::testing {

// Tests fill this by position, as x, y, z, symbol, mass, charge, parity, so the order of the
// fields matters.
struct AtomLine {
  double x = 0, y = 0, z = 0;
  std::string symbol = "C";
  int mass_difference = 0;
  int charge_code = 0;
  int parity = 0;
};

// Gives 69 bytes when coordinates and symbol fit their columns; the numbers after the symbol start
// at byte 34.
inline std::string atom_line(const AtomLine& a) {
  return fmt::format("{:10.4f}{:10.4f}{:10.4f} {:<3}{:2d}{:3d}{:3d}  0  0  0  0  0  0  0  0  0", a.x, a.y, a.z,
                     a.symbol, a.mass_difference, a.charge_code, a.parity);
}

struct BondLine {
  int begin, end, type;
  int stereo = 0;
};

inline std::string bond_line(const BondLine& b) {
  return fmt::format("{:3d}{:3d}{:3d}{:3d}", b.begin, b.end, b.type, b.stereo);
}

// A whole block: header, counts line, atoms, bonds, the property lines, "M  END".
inline std::string mol_block(const std::vector<AtomLine>& atoms, const std::vector<BondLine>& bonds,
                             const std::vector<std::string>& property_lines = {}, std::string info = "  test      2D",
                             int chiral_flag = 0) {
  std::string text = "title\n" + info + "\n\n";
  text += fmt::format("{:3d}{:3d}  0  0{:3d}  0  0  0  0  0999 V2000\n", atoms.size(), bonds.size(), chiral_flag);
  for (const AtomLine& a : atoms) text += atom_line(a) + "\n";
  for (const BondLine& b : bonds) text += bond_line(b) + "\n";
  for (const std::string& line : property_lines) text += line + "\n";
  text += "M  END\n";
  return text;
}

// A file holding `content`, removed with the value.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    // mkstemp writes the chosen name over the X's, so it needs an array it may change, and path_
    // is copied after the call.
    char name[] = "/tmp/brevantis_sdfXXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    const ssize_t wrote = ::write(fd, content.data(), content.size());
    EXPECT_EQ(wrote, static_cast<ssize_t>(content.size()));
    ::close(fd);
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace brevantis::formats::testing
