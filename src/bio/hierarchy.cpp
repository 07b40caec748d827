/*
 * Validates the row hierarchy of a structure, builds and copies the structure around shared
 * tables, and does the crystal geometry. Detached parts and finished structures are both reduced
 * to a TablesView, so one set of checks serves from_parts, with_hierarchy and both validate
 * methods. resolve_atom_address then walks the spans from model to atom. The crystal methods keep
 * a pair of transforms between Cartesian and fractional coordinates, which set_parameters or
 * set_scale fills and nearest_image reads.
 */
#include "bio/hierarchy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace brevantis::bio {
namespace {

// Row ids and span starts are 32-bit, so a table of 2^32 rows or more could hold rows that no id
// can name.
constexpr uint64_t kRowLimit = uint64_t{1} << 32;

// Both validate methods fill this by position. The last two members have the same type, so
// swapping them would still compile and would compare the assembly count with the atoms.
struct TablesView {
  std::span<const BioModelRow> models;
  std::span<const BioChainRow> chains;
  std::span<const BioResidueRow> residues;
  std::span<const BioAtomRow> atoms;
  std::span<const BioEntityRow> entities;
  size_t assemblies;
  size_t coordinates;
};

bool has_subchain(const BioEntityRow& entity, const std::string& subchain) {
  return std::find(entity.subchains.begin(), entity.subchains.end(), subchain) != entity.subchains.end();
}

// Checks one parent level: spans follow each other without gaps, stay
// inside the child table, and every child names its parent.
template <class Parent, class Child, class SpanOf, class ParentOf, class Extra>
std::expected<void, BioStructureError> check_level(std::span<const Parent> parents,
                                                   std::span<const Child> children, const char* spans_table,
                                                   const char* child_table, SpanOf span_of,
                                                   ParentOf parent_of, Extra extra) {
  // The child row at which the next span has to begin. Spans {0, 2}, {2, 0}, {2, 3} over five
  // children pass, the empty one included; {0, 2}, {3, 2} fails at the second, with 2 expected and
  // 3 found.
  uint64_t expected_start = 0;
  for (size_t i = 0; i < parents.size(); ++i) {
    const BioRowSpan span = span_of(parents[i]);
    if (span.start != expected_start) {
      return std::unexpected(BioStructureError::NonContiguousSpan{spans_table, expected_start, span.start});
    }
    // This has to come before the loop below, which indexes the children up to the end of the span
    // without a further test.
    if (span.end() > children.size()) {
      return std::unexpected(BioStructureError::RowSpanOutOfBounds{span.start, span.len, children.size()});
    }
    // The level's own check of the parent row, run before its children are visited, so its error
    // wins over a parent mismatch in the same row.
    if (auto checked = extra(parents[i]); !checked) return checked;
    for (uint64_t c = span.start; c < span.end(); ++c) {
      if (parent_of(children[c]) != i)
        return std::unexpected(BioStructureError::ParentMismatch{child_table, c});
    }
    expected_start = span.end();
  }
  // Spans without gaps may still stop early: children left after the last span belong to no
  // parent. With no parents at all, the child table must be empty.
  if (expected_start != children.size()) {
    return std::unexpected(
        BioStructureError::IncompleteCoverage{spans_table, expected_start, children.size()});
  }
  return {};
}

std::expected<void, BioStructureError> check_entity(std::span<const BioEntityRow> entities,
                                                    std::optional<BioEntityId> entity,
                                                    const std::optional<std::string>& subchain) {
  // A row without an entity passes whatever its subchain. With an entity, the id must be in range
  // before it is used as an index; an absent or empty subchain name then skips the membership
  // test.
  if (!entity) return {};
  if (*entity >= entities.size()) {
    return std::unexpected(BioStructureError::RowReferenceOutOfBounds{"entities", *entity, entities.size()});
  }
  if (subchain && !subchain->empty() && !has_subchain(entities[*entity], *subchain)) {
    return std::unexpected(BioStructureError::EntitySubchainMismatch{*entity, *subchain});
  }
  return {};
}

std::expected<void, BioStructureError> validate_tables(const TablesView& t) {
  const std::pair<const char*, size_t> sizes[] = {
      {"models", t.models.size()}, {"chains", t.chains.size()},     {"residues", t.residues.size()},
      {"atoms", t.atoms.size()},   {"entities", t.entities.size()}, {"assemblies", t.assemblies}};
  // Sizes come first, so the later checks work on tables whose rows all have a 32-bit id.
  for (const auto& [table, len] : sizes) {
    if (len >= kRowLimit) return std::unexpected(BioStructureError::TableTooLarge{table, len});
  }
  // Models refer to no entity, so their level has nothing extra to check.
  auto none = [](const auto&) -> std::expected<void, BioStructureError> { return {}; };
  if (auto r = check_level(
          t.models, t.chains, "models->chains", "chains", [](const BioModelRow& m) { return m.chain_span; },
          [](const BioChainRow& c) { return uint64_t{c.model_id}; }, none);
      !r) {
    return r;
  }
  if (auto r = check_level(
          t.chains, t.residues, "chains->residues", "residues",
          [](const BioChainRow& c) { return c.residue_span; },
          [](const BioResidueRow& r) { return uint64_t{r.chain_id}; },
          [&](const BioChainRow& c) {
            // Chains are matched to the entity's subchains by label_asym_id, residues further down
            // by subchain_id.
            return check_entity(t.entities, c.entity_id, c.source.label_asym_id);
          });
      !r) {
    return r;
  }
  if (auto r = check_level(
          t.residues, t.atoms, "residues->atoms", "atoms", [](const BioResidueRow& r) { return r.atom_span; },
          [](const BioAtomRow& a) { return uint64_t{a.residue_id}; },
          [&](const BioResidueRow& r) {
            return check_entity(t.entities, r.entity_id, r.source.subchain_id);
          });
      !r) {
    return r;
  }
  // Atoms and coordinates are joined by row number alone, so the two tables must have the same
  // length.
  if (t.coordinates != t.atoms.size()) {
    return std::unexpected(BioStructureError::CoordinateCountMismatch{t.atoms.size(), t.coordinates});
  }
  return {};
}

template <class T>
std::shared_ptr<const T> share(T value) {
  // The value is moved into the shared storage, so a table given as an rvalue is not copied.
  return std::make_shared<const T>(std::move(value));
}

}  // namespace

bool BioTransform::approx(const BioTransform& other, double epsilon) const {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (std::fabs(matrix[r][c] - other.matrix[r][c]) > epsilon) return false;
    }
  }
  for (int k = 0; k < 3; ++k) {
    // A negated >= is not the same as the > used for the matrix: with a NaN difference both
    // comparisons are false, which fails here and passes there.
    if (!(epsilon >= std::fabs(translation[k] - other.translation[k]))) return false;
  }
  return true;
}

BioTransform BioTransform::combine(const BioTransform& b) const {
  BioTransform out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out.matrix[r][c] =
          matrix[r][0] * b.matrix[0][c] + matrix[r][1] * b.matrix[1][c] + matrix[r][2] * b.matrix[2][c];
    }
    // The other transform's translation is rotated before this one's is added. Scaling by 2 with
    // translation 1, combined with a translation of 3, gives 2 * 3 + 1 = 7.
    out.translation[r] = matrix[r][0] * b.translation[0] + matrix[r][1] * b.translation[1] +
                         matrix[r][2] * b.translation[2] + translation[r];
  }
  return out;
}

std::array<double, 3> BioTransform::apply(const std::array<double, 3>& x) const {
  std::array<double, 3> out{};
  for (int r = 0; r < 3; ++r) {
    out[r] = matrix[r][0] * x[0] + matrix[r][1] * x[1] + matrix[r][2] * x[2] + translation[r];
  }
  return out;
}

std::expected<void, BioStructureError> BioStructureParts::validate() const {
  return validate_tables({models, chains, residues, atoms, entities, assemblies.size(), coordinates.size()});
}

std::expected<void, BioStructureError> BioStructure::validate() const {
  return validate_tables(
      {*models_, *chains_, *residues_, *atoms_, *entities_, assemblies_->size(), coordinates_->size()});
}

std::expected<BioStructure, BioStructureError> BioStructure::from_parts(BioStructureParts parts) {
  // Validation runs before anything is moved out of the parts, and a failure builds no structure.
  if (auto valid = parts.validate(); !valid) return std::unexpected(std::move(valid).error());
  BioStructure s;
  s.input_format_ = parts.input_format;
  s.models_ = share(std::move(parts.models));
  s.chains_ = share(std::move(parts.chains));
  s.residues_ = share(std::move(parts.residues));
  s.atoms_ = share(std::move(parts.atoms));
  s.entities_ = share(std::move(parts.entities));
  s.connections_ = share(std::move(parts.connections));
  s.cispeps_ = share(std::move(parts.cispeps));
  s.mod_residues_ = share(std::move(parts.mod_residues));
  s.helices_ = share(std::move(parts.helices));
  s.sheets_ = share(std::move(parts.sheets));
  s.metadata_ = share(std::move(parts.metadata));
  s.source_state_ = share(std::move(parts.source_state));
  s.coordinates_ = share(std::move(parts.coordinates));
  s.crystal_ = share(std::move(parts.crystal));
  s.ncs_operators_ = share(std::move(parts.ncs_operators));
  s.assemblies_ = share(std::move(parts.assemblies));
  return s;
}

BioStructureParts BioStructure::into_parts() const {
  // Filled by position, so this list must follow the member order of BioStructureParts. Each table
  // is copied, since the shared originals are const and may belong to other structures.
  return BioStructureParts{input_format_,   *models_,      *chains_,       *residues_,     *atoms_,
                           *entities_,      *connections_, *cispeps_,      *mod_residues_, *helices_,
                           *sheets_,        *metadata_,    *source_state_, *coordinates_,  *crystal_,
                           *ncs_operators_, *assemblies_};
}

std::expected<BioStructure, BioStructureError> BioStructure::with_hierarchy(BioHierarchyRows rows) const {
  // This copies the pointers, not the tables. The entity table stays the old one, so entity ids in
  // the new rows must index it; the validation below checks them together. This structure is left
  // unchanged if that fails.
  BioStructure s = *this;
  s.models_ = share(std::move(rows.models));
  s.chains_ = share(std::move(rows.chains));
  s.residues_ = share(std::move(rows.residues));
  s.atoms_ = share(std::move(rows.atoms));
  s.coordinates_ = share(std::move(rows.coordinates));
  s.source_state_ = share(std::move(rows.source_state));
  if (auto valid = s.validate(); !valid) return std::unexpected(std::move(valid).error());
  return s;
}

std::vector<BioPosition>& BioStructure::coordinates_mut() {
  // The whole table is copied on each call, even if no other structure shares it. The member keeps
  // the new storage alive, so the returned reference stays valid until this structure replaces its
  // coordinates or is destroyed.
  auto own = std::make_shared<std::vector<BioPosition>>(*coordinates_);
  coordinates_ = own;
  return *own;
}

std::expected<std::optional<BioStructure::ResolvedAddress>, BioStructureError>
BioStructure::resolve_atom_address(BioModelId model, const AtomAddress& address, bool ignore_segment) const {
  const auto& models = *models_;
  const auto& chains = *chains_;
  const auto& residues = *residues_;
  const auto& atoms = *atoms_;
  if (model >= models.size()) {
    return std::unexpected(BioStructureError::RowReferenceOutOfBounds{"models", model, models.size()});
  }
  const BioRowSpan chain_span = models[model].chain_span;
  if (chain_span.end() > chains.size()) {
    return std::unexpected(
        BioStructureError::RowSpanOutOfBounds{chain_span.start, chain_span.len, chains.size()});
  }
  for (uint64_t c = chain_span.start; c < chain_span.end(); ++c) {
    const BioChainRow& chain = chains[c];
    // A chain without an author id answers only to an empty chain name. Several chains may carry
    // the same name: the search goes on to the next one while no residue has matched.
    const bool chain_matches = chain.source.auth_chain_id ? *chain.source.auth_chain_id == address.chain_name
                                                          : address.chain_name.len == 0;
    if (!chain_matches) continue;
    const BioRowSpan residue_span = chain.residue_span;
    if (residue_span.end() > residues.size()) {
      return std::unexpected(
          BioStructureError::RowSpanOutOfBounds{residue_span.start, residue_span.len, residues.size()});
    }
    for (uint64_t r = residue_span.start; r < residue_span.end(); ++r) {
      const BioResidueRow& residue = residues[r];
      ResidueAddress own;
      const auto& seq = residue.source.seq_id;
      // The smallest int32 stands for no sequence number and a blank insertion code for none; both
      // stay unset in the address built for comparison.
      if (seq && seq->seq_num != std::numeric_limits<int32_t>::min()) own.sequence_number = seq->seq_num;
      if (seq && seq->ins_code && *seq->ins_code != ' ') own.insertion_code = seq->ins_code;
      if (residue.source.segment_id) {
        own.segment = *residue.source.segment_id;
        // Trailing blanks and zero bytes are padding: 'A' followed by three blanks has length 1,
        // and four blanks have length 0.
        uint8_t len = 4;
        while (len > 0 && (own.segment[len - 1] == ' ' || own.segment[len - 1] == 0)) --len;
        own.segment_len = len;
      }
      own.name = residue.name;
      if (!own.eq(address.residue, ignore_segment)) continue;
      ResolvedAddress found{static_cast<BioChainId>(c), static_cast<BioResidueId>(r), std::nullopt};
      // Without an atom name the residue is the whole answer.
      if (address.logical_atom_name.empty()) return found;
      const BioRowSpan atom_span = residue.atom_span;
      if (atom_span.end() > atoms.size()) {
        return std::unexpected(
            BioStructureError::RowSpanOutOfBounds{atom_span.start, atom_span.len, atoms.size()});
      }
      for (uint64_t a = atom_span.start; a < atom_span.end(); ++a) {
        const BioAtomRow& atom = atoms[a];
        if (atom.name.as_str(input_format_) != address.logical_atom_name) continue;
        // '*' accepts any location, and an atom without one fits any request. A request of 0 fits
        // only atoms without a location. If the same name occurs with 'A' and then 'B', 'B' finds
        // the second and '*' the first.
        const bool altloc_fits =
            address.altloc == '*' || !atom.altloc || (address.altloc != 0 && address.altloc == *atom.altloc);
        if (altloc_fits) {
          found.atom = static_cast<BioAtomId>(a);
          break;
        }
      }
      // The first matching residue ends the search even if none of its atoms fits; the atom is
      // then empty and later chains are not tried.
      return found;
    }
  }
  return std::optional<ResolvedAddress>{};
}

std::expected<void, BioStructureError> BioCrystalInfo::set_parameters(double a, double b, double c,
                                                                      double alpha, double beta,
                                                                      double gamma) {
  if (gamma == 0.0) return {};
  cell = {a, b, c, alpha, beta, gamma};
  constexpr double kRadians = 0.017453292519943295;
  auto cos_sin = [](double angle) -> std::pair<double, double> {
    // Right angles are given exactly, because the cosine computed from the rounded radian value is
    // tiny but not zero and would leave small off-diagonal terms in the matrices.
    if (angle == 90.0) return {0.0, 1.0};
    return {std::cos(angle * kRadians), std::sin(angle * kRadians)};
  };
  const auto [ca, sa] = cos_sin(alpha);
  const auto [cb, sb] = cos_sin(beta);
  const auto [cg, sg] = cos_sin(gamma);
  // These sines are divisors in the reciprocal cosines below; an alpha or beta of 0 is refused
  // here.
  if (sa == 0.0 || sb == 0.0 || sg == 0.0)
    return std::unexpected(BioStructureError::ImpossibleCrystalAngle{});
  // For edges 10, 20, 30 and right angles the root is 1 and the volume 6000; the first reciprocal
  // length is then 20 * 30 / 6000 = 0.1.
  volume = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  reciprocal_lengths = {b * c * sa / volume, a * c * sb / volume, a * b * sg / volume};
  reciprocal_cosines = {(cb * cg - ca) / (sb * sg), (ca * cg - cb) / (sa * sg), (ca * cb - cg) / (sa * sb)};
  // Matrices taken from a SCALE transform are kept; the volume and the reciprocal values above
  // still follow the new cell.
  if (!explicit_matrices) {
    const double cos_alpha_star = reciprocal_cosines[0];
    const double sin_alpha_star = std::sqrt(1 - cos_alpha_star * cos_alpha_star);
    orthogonal = BioTransform{};
    // The columns are the cell edges in Cartesian axes: a along x, b in the xy plane, and c with
    // whatever remains along z.
    orthogonal.matrix = {
        {{a, b * cg, c * cb}, {0, b * sg, -c * sb * cos_alpha_star}, {0, 0, c * sb * sin_alpha_star}}};
    // The inverse of an upper-triangular matrix.
    const auto& o = orthogonal.matrix;
    fractional = BioTransform{};
    auto& f = fractional.matrix;
    f[0][0] = 1 / o[0][0];
    f[1][1] = 1 / o[1][1];
    f[2][2] = 1 / o[2][2];
    f[0][1] = -o[0][1] * f[1][1] / o[0][0];
    f[1][2] = -o[1][2] * f[2][2] / o[1][1];
    // This element uses f[1][2] and f[2][2], so it has to be computed after them.
    f[0][2] = -(o[0][1] * f[1][2] + o[0][2] * f[2][2]) / o[0][0];
    f[1][0] = f[2][0] = f[2][1] = 0;
  }
  return {};
}

NearestImage BioCrystalInfo::nearest_image(const BioPosition& p1, const BioPosition& p2,
                                           int image_mode) const {
  auto squared = [](const BioPosition& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; };
  const BioPosition plain{p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
  if (image_mode == 0) return {squared(plain), {}, 0};
  // Mode 1 starts from infinity so that the plain distance cannot win; any other nonzero mode
  // starts from the plain distance as the one to beat.
  NearestImage best{image_mode == 1 ? std::numeric_limits<double>::infinity() : squared(plain), {}, 0};
  const bool placeholder = is_placeholder();
  const BioPosition f1 = fractional.apply(p1);
  const BioPosition f2 = fractional.apply(p2);
  // The fractional difference brought into the nearest cell, its shift and
  // its squared Cartesian length.
  auto reduce = [&](BioPosition d, std::array<int32_t, 3>& shift) {
    for (int k = 0; k < 3; ++k) {
      shift[k] = 0;
      // A placeholder cell has no real lattice, so its differences are measured without moving
      // them by whole cells.
      if (placeholder) continue;
      const double r = std::round(d[k]);
      d[k] -= r;
      // The shift is what has to be added to p2's image: a difference of 0.9 rounds to 1, leaves
      // -0.1 and gives a shift of -1.
      const double s = -r;
      // Casting NaN or an out-of-range double to int32 is undefined, so NaN becomes 0 and large
      // values are clamped first.
      shift[k] = std::isnan(s)        ? 0
                 : s >= 2147483647.0  ? std::numeric_limits<int32_t>::max()
                 : s <= -2147483648.0 ? std::numeric_limits<int32_t>::min()
                                      : static_cast<int32_t>(s);
    }
    BioTransform linear = orthogonal;
    // A difference between two points must not be translated, so only the matrix part is applied.
    linear.translation = {0, 0, 0};
    return squared(linear.apply(d));
  };
  std::array<int32_t, 3> shift{};
  const double identity = reduce({f2[0] - f1[0], f2[1] - f1[1], f2[2] - f1[2]}, shift);
  if (identity < best.distance_sq) best = {identity, shift, 0};
  // With a zero shift this candidate is the untranslated identity, which mode 1 excludes. Its
  // distance is reset so that any symmetry image with a finite distance can replace it; if none
  // does, infinity is returned.
  if (shift == std::array<int32_t, 3>{} && image_mode == 1)
    best.distance_sq = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < symmetry_images.size(); ++k) {
    const BioPosition moved = symmetry_images[k].apply(f2);
    const double d = reduce({moved[0] - f1[0], moved[1] - f1[1], moved[2] - f1[2]}, shift);
    // The strict comparison keeps the earlier candidate on a tie, and a NaN distance never wins.
    // Image numbers start at 1, as 0 is the identity.
    if (d < best.distance_sq) best = {d, shift, static_cast<int32_t>(k + 1)};
  }
  return best;
}

void BioCrystalInfo::set_scale(const BioTransform& s) {
  // A SCALE that agrees with the computed matrix within 1e-4 and its translation within 1e-6
  // changes nothing, so the computed values stay and explicit_matrices is not set.
  bool same = true;
  for (int r = 0; r < 3 && same; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (std::fabs(s.matrix[r][c] - fractional.matrix[r][c]) > 1e-4) same = false;
    }
  }
  for (int k = 0; k < 3 && same; ++k) {
    if (!(std::fabs(s.translation[k] - fractional.translation[k]) <= 1e-6)) same = false;
  }
  if (same) return;
  // While the current matrix begins with exactly 1, as in the default cell, a scale whose first
  // element is 0 or above 1 is ignored.
  if (fractional.matrix[0][0] == 1.0 && (s.matrix[0][0] == 0.0 || s.matrix[0][0] > 1.0)) return;
  fractional = s;
  const auto& m = s.matrix;
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  auto& inv = orthogonal.matrix;
  // The inverse is built from cofactors divided by the determinant; unlike the matrix from cell
  // parameters, this one need not be triangular.
  inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  for (int r = 0; r < 3; ++r) {
    // Inverting f = Mx + t gives x = inv * f - inv * t. With a scale of 0.1 and a translation of
    // 0.5 on one axis, the inverse has 10 and -5.
    orthogonal.translation[r] =
        -(inv[r][0] * s.translation[0] + inv[r][1] * s.translation[1] + inv[r][2] * s.translation[2]);
  }
  // From now on set_parameters leaves both matrices alone.
  explicit_matrices = true;
}

}  // namespace brevantis::bio
