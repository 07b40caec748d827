/*
 * Turns a Hall symbol into its complete list of symmetry operations. operations_from_hall moves
 * one Parser cursor over the text in a fixed order: inversion mark, lattice letter, rotation
 * generators, origin shift. The inversion, the centring vectors and each rotation become Seitz
 * generators, which are multiplied together until no new element appears. The origin shift is
 * applied only after that, when the operations are scaled to 24ths. A failure carries the text and
 * the cursor position at which parsing stopped.
 */
#include "bio/hall_symbol.hpp"

#include <algorithm>
#include <optional>

namespace brevantis::bio::spacegroup {
namespace {

using Mat = std::array<std::array<int32_t, 3>, 3>;
using Vec = std::array<int32_t, 3>;

// An operation with its rotation in whole units, as the generators compose.
struct Seitz {
  // Equality finds duplicates in the closure, so translations must already be reduced to 0..23: t
  // = 24 and t = 0 are the same operation but compare unequal.
  Mat r{};
  Vec t{};
  friend bool operator==(const Seitz&, const Seitz&) = default;
};

constexpr Mat kIdentity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// A C++ remainder takes the sign of the dividend, hence the second step: -6 stays -6, then becomes
// 18.
int32_t mod24(int32_t v) { return ((v % 24) + 24) % 24; }

// Applies b first, then a. A two-fold screw along z with t = (0, 0, 12), composed with itself,
// gives the identity rotation and a translation of 24, which reduces to 0.
Seitz compose(const Seitz& a, const Seitz& b) {
  Seitz out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) out.r[i][j] += a.r[i][k] * b.r[k][j];
    }
    int32_t t = a.t[i];
    for (int k = 0; k < 3; ++k) t += a.r[i][k] * b.t[k];
    out.t[i] = mod24(t);
  }
  return out;
}

// Rotations about the principal axes (index 0 = x, 1 = y, 2 = z), acting on
// column vectors of fractional coordinates.
std::optional<Mat> principal_rotation(int order, int axis) {
  static constexpr Mat kZ[] = {
      {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}},  // 2
      {{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}},  // 3
      {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}},   // 4
      {{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}},   // 6
  };
  static constexpr Mat kX[] = {
      {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}},
      {{{1, 0, 0}, {0, 0, -1}, {0, 1, -1}}},
      {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}},
      {{{1, 0, 0}, {0, 1, -1}, {0, 1, 0}}},
  };
  static constexpr Mat kY[] = {
      {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
      {{{-1, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
      {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
      {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 1}}},
  };
  if (order == 1) return kIdentity;
  // Any other order gives nullopt. read_generator refuses such orders beforehand and therefore
  // dereferences the result without a test.
  int slot = order == 2 ? 0 : order == 3 ? 1 : order == 4 ? 2 : order == 6 ? 3 : -1;
  if (slot < 0) return std::nullopt;
  return axis == 0 ? kX[slot] : axis == 1 ? kY[slot] : kZ[slot];
}

// Two-fold rotations about the face diagonals perpendicular to the preceding
// axis ("'" the difference, '"' the sum of the other two axes).
Mat diagonal_rotation(bool sum, int preceding) {
  // The other two axes swap with sign s and the preceding one reverses: for z and the difference,
  // (x, y, z) goes to (-y, -x, -z).
  const int s = sum ? 1 : -1;
  switch (preceding) {
    case 0:
      return {{{-1, 0, 0}, {0, 0, s}, {0, s, 0}}};
    case 1:
      return {{{0, 0, s}, {0, -1, 0}, {s, 0, 0}}};
    default:
      return {{{0, s, 0}, {s, 0, 0}, {0, 0, -1}}};
  }
}

// Cycles the coordinates, (x, y, z) to (z, x, y): the three-fold rotation about the body diagonal.
constexpr Mat kBodyDiagonal{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};

std::optional<Vec> translation_letter(char c) {
  switch (c) {
    case 'a':
      return Vec{12, 0, 0};
    case 'b':
      return Vec{0, 12, 0};
    case 'c':
      return Vec{0, 0, 12};
    case 'n':
      return Vec{12, 12, 12};
    case 'u':
      return Vec{6, 0, 0};
    case 'v':
      return Vec{0, 6, 0};
    case 'w':
      return Vec{0, 0, 6};
    case 'd':
      return Vec{6, 6, 6};
    default:
      return std::nullopt;
  }
}

// Lists the translations beyond the zero one, so P gives an empty list, while nullopt means an
// unknown letter.
std::optional<std::vector<Vec>> centring(char lattice) {
  switch (lattice) {
    case 'P':
      return std::vector<Vec>{};
    case 'A':
      return std::vector<Vec>{{0, 12, 12}};
    case 'B':
      return std::vector<Vec>{{12, 0, 12}};
    case 'C':
      return std::vector<Vec>{{12, 12, 0}};
    case 'I':
      return std::vector<Vec>{{12, 12, 12}};
    case 'R':
      return std::vector<Vec>{{16, 8, 8}, {8, 16, 16}};
    case 'S':
      return std::vector<Vec>{{8, 8, 16}, {16, 16, 8}};
    case 'T':
      return std::vector<Vec>{{8, 16, 8}, {16, 8, 16}};
    case 'F':
      return std::vector<Vec>{{0, 12, 12}, {12, 0, 12}, {12, 12, 0}};
    default:
      return std::nullopt;
  }
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '_'; }

struct Parser {
  std::string_view text;
  size_t pos = 0;

  void skip() {
    while (pos < text.size() && blank(text[pos])) ++pos;
  }
  bool done() const { return pos >= text.size(); }
  std::unexpected<SpaceGroupError> fail() const {
    return std::unexpected(SpaceGroupError(SpaceGroupError::InvalidHallSymbol{std::string(text), pos}));
  }
};

// One rotation generator such as "-2xb", "4bw", "31" or '2"'; `index` is
// its place among the generators, which fixes its default axis.
std::expected<Seitz, SpaceGroupError> read_generator(Parser& p, int index, int& preceding_order,
                                                     int& preceding_axis) {
  bool improper = false;
  // The character is read without a bounds test: the caller must have skipped blanks and found
  // that text remains.
  if (p.text[p.pos] == '-') {
    improper = true;
    ++p.pos;
  }
  if (p.done()) return p.fail();
  const char order_char = p.text[p.pos];
  const int order = order_char - '0';
  if (order != 1 && order != 2 && order != 3 && order != 4 && order != 6) return p.fail();
  ++p.pos;
  char axis = 0;
  int screw = 0;
  Vec shift{};
  while (!p.done() && !blank(p.text[p.pos])) {
    const char c = p.text[p.pos];
    if (c == 'x' || c == 'y' || c == 'z' || c == '*' || c == '\'' || c == '"') {
      if (axis != 0) return p.fail();
      axis = c;
    } else if (c >= '1' && c <= '5') {
      // One screw digit at most, lower than the order: "31" passes, "33" does not, and order 1
      // admits none.
      if (screw != 0 || c - '0' >= order) return p.fail();
      screw = c - '0';
    } else if (auto t = translation_letter(c)) {
      // Letters add up: "nc" gives (12, 12, 24), reduced below to (12, 12, 0).
      for (int k = 0; k < 3; ++k) shift[k] += (*t)[k];
    } else {
      return p.fail();
    }
    ++p.pos;
  }
  // A missing axis follows from the place and the previous order. The first generator takes z; a
  // two-fold in second place takes x after 2 or 4 and the difference diagonal after 3 or 6; a
  // three-fold in third place takes the body diagonal. Elsewhere the axis must be written, except
  // for order 1.
  if (axis == 0 && order != 1) {
    if (index == 0) {
      axis = 'z';
    } else if (index == 1 && order == 2 && (preceding_order == 2 || preceding_order == 4)) {
      axis = 'x';
    } else if (index == 1 && order == 2 && (preceding_order == 3 || preceding_order == 6)) {
      axis = '\'';
    } else if (index == 2 && order == 3) {
      axis = '*';
    } else {
      return p.fail();
    }
  }
  Seitz op;
  int principal = -1;
  if (order == 1) {
    op.r = kIdentity;
  } else if (axis == 'x' || axis == 'y' || axis == 'z') {
    principal = axis - 'x';
    op.r = *principal_rotation(order, principal);
  } else if (axis == '*') {
    if (order != 3) return p.fail();
    op.r = kBodyDiagonal;
  } else {
    if (order != 2) return p.fail();
    op.r = diagonal_rotation(axis == '"', preceding_axis);
  }
  if (screw != 0) {
    if (principal < 0) return p.fail();
    // The shift runs along the rotation axis, so a principal axis is required. Multiplying before
    // dividing keeps it exact, as 24 is a multiple of each order: "41" adds 6, "65" adds 20.
    shift[principal] += screw * 24 / order;
  }
  if (improper) {
    // The rotation alone is negated and the shift stays as written: "-2xb" becomes diag(-1, 1, 1)
    // with 12 along y.
    for (auto& row : op.r) {
      for (int32_t& v : row) v = -v;
    }
  }
  for (int k = 0; k < 3; ++k) op.t[k] = mod24(shift[k]);
  preceding_order = order;
  // Diagonal axes leave this as it was, so a later ' or " still refers to the last principal axis.
  if (principal >= 0) preceding_axis = principal;
  return op;
}

// The origin shift "(vx vy vz)" in twelfths.
std::expected<Vec, SpaceGroupError> read_origin_shift(Parser& p) {
  ++p.pos;
  Vec v{};
  for (int k = 0; k < 3; ++k) {
    p.skip();
    bool negative = false;
    if (!p.done() && (p.text[p.pos] == '-' || p.text[p.pos] == '+')) negative = p.text[p.pos++] == '-';
    if (p.done() || p.text[p.pos] < '0' || p.text[p.pos] > '9') return p.fail();
    int32_t value = 0;
    while (!p.done() && p.text[p.pos] >= '0' && p.text[p.pos] <= '9') {
      // Tested before each further digit, this keeps the value at 10009 or less, far from
      // overflow.
      if (value > 1000) return p.fail();
      value = value * 10 + (p.text[p.pos++] - '0');
    }
    // Twelfths become 24ths: "-1" is stored as -2. The sign may stay, since the final translation
    // is reduced.
    v[k] = 2 * (negative ? -value : value);
  }
  p.skip();
  if (p.done() || p.text[p.pos] != ')') return p.fail();
  ++p.pos;
  p.skip();
  if (!p.done()) return p.fail();
  return v;
}

}  // namespace

SpaceGroupOp SpaceGroupOp::identity() {
  return SpaceGroupOp{{{{24, 0, 0}, {0, 24, 0}, {0, 0, 24}}}, {0, 0, 0}};
}

std::expected<std::vector<SpaceGroupOp>, SpaceGroupError> operations_from_hall(std::string_view hall) {
  Parser p{hall};
  p.skip();
  if (p.done()) return p.fail();
  std::vector<Seitz> generators;
  // The inversion is a generator of its own and does not count towards the four rotations.
  if (p.text[p.pos] == '-') {
    generators.push_back({{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {}});
    ++p.pos;
  }
  if (p.done()) return p.fail();
  const auto lattice = centring(p.text[p.pos]);
  if (!lattice) return p.fail();
  ++p.pos;
  for (const Vec& t : *lattice) generators.push_back({kIdentity, t});
  int index = 0, preceding_order = 0, preceding_axis = 2;
  Vec origin{};
  for (;;) {
    p.skip();
    if (p.done()) break;
    if (p.text[p.pos] == '(') {
      auto v = read_origin_shift(p);
      if (!v) return std::unexpected(std::move(v).error());
      origin = *v;
      break;
    }
    if (index == 4) return p.fail();
    auto g = read_generator(p, index++, preceding_order, preceding_axis);
    if (!g) return std::unexpected(std::move(g).error());
    generators.push_back(*g);
  }
  // At least one rotation generator is required, so the group without rotations is written "P 1",
  // not "P".
  if (index == 0) return p.fail();

  // Every element is a word in the generators, so multiplying each found
  // element by each generator reaches the whole group.
  std::vector<Seitz> group{{kIdentity, {}}};
  // The group grows while it is scanned, so the loop uses an index: push_back may move the
  // elements and would invalidate iterators.
  for (size_t i = 0; i < group.size(); ++i) {
    for (const Seitz& g : generators) {
      const Seitz product = compose(group[i], g);
      if (std::find(group.begin(), group.end(), product) != group.end()) continue;
      // A finite space group has at most 192 operations in a centred cell.
      if (group.size() == 192) return p.fail();
      group.push_back(product);
    }
  }

  std::vector<SpaceGroupOp> ops;
  ops.reserve(group.size());
  for (const Seitz& s : group) {
    SpaceGroupOp op;
    for (int i = 0; i < 3; ++i) {
      // The origin moved by v: x -> R(x - v) + t + v.
      int32_t t = s.t[i] + origin[i];
      for (int k = 0; k < 3; ++k) {
        op.rot[i][k] = 24 * s.r[i][k];
        t -= s.r[i][k] * origin[k];
      }
      // An inversion with t = 0 and v = (0, 0, 2) gets 0 + 2 + 2 = 4 along z, which puts its
      // centre at 2/24.
      op.tran[i] = mod24(t);
    }
    ops.push_back(op);
  }
  return ops;
}

}  // namespace brevantis::bio::spacegroup
