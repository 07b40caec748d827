#include "bio/to_molecule.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "diagnostics/fatal.hpp"
#include "diagnostics/try.hpp"
#include "elements/periodic_table.hpp"
#include "formats/pdb/pdb_columns.hpp"
#include "hydrogens/chemistry_stage.hpp"
#include "hydrogens/hydrogens_remove.hpp"
#include "model/adjacency.hpp"
#include "model/bond_order_values.hpp"
#include "model/topology/editor.hpp"
#include "stereo/structure_tags/structure_tags_3d.hpp"
#include "valence/valence.hpp"

namespace brevantis::bio {
namespace {

using model::Atom;
using model::Bond;
using model::BondOrder;

constexpr float kCovalentRadii[119] = {
    0.00f, 0.31f, 0.28f, 1.28f, 0.96f, 0.84f, 0.76f, 0.71f, 0.66f, 0.57f, 0.58f, 1.66f, 1.41f, 1.21f, 1.11f,
    1.07f, 1.05f, 1.02f, 1.06f, 2.03f, 1.76f, 1.70f, 1.60f, 1.52f, 1.39f, 1.39f, 1.32f, 1.26f, 1.24f, 1.32f,
    1.22f, 1.22f, 1.20f, 1.19f, 1.20f, 1.20f, 1.16f, 2.20f, 1.95f, 1.90f, 1.75f, 1.64f, 1.54f, 1.47f, 1.46f,
    1.42f, 1.39f, 1.45f, 1.44f, 1.42f, 1.39f, 1.39f, 1.38f, 1.39f, 1.40f, 2.44f, 2.15f, 2.07f, 2.04f, 2.03f,
    2.01f, 1.99f, 1.98f, 1.98f, 1.96f, 1.94f, 1.92f, 1.92f, 1.89f, 1.90f, 1.87f, 1.87f, 1.75f, 1.70f, 1.62f,
    1.51f, 1.44f, 1.41f, 1.36f, 1.36f, 1.32f, 1.45f, 1.46f, 1.48f, 1.40f, 1.50f, 1.50f, 2.60f, 2.20f, 2.15f,
    2.06f, 2.00f, 1.96f, 1.90f, 1.87f, 1.80f, 1.69f, 1.90f, 1.90f, 1.90f, 1.90f, 1.90f, 1.90f, 1.90f, 1.90f,
    1.90f, 1.90f, 1.90f, 1.90f, 1.90f, 1.90f, 1.90f, 1.90f, 1.36f, 1.43f, 1.62f, 1.75f, 1.65f, 1.57f};

uint32_t packed(std::string_view bytes, size_t width) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | (i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0u);
  return v;
}

struct DoubleBondRow {
  std::string_view residues;  // three-byte names, concatenated
  std::string_view pairs;     // four-byte atom names, two per pair
};

// Residue names are three bytes each; atom pairs are eight bytes each.
constexpr DoubleBondRow kDoubleBonds[] = {
    {"ACEALACYSGLYILELEULYSMETPROSERTHRVAL", " C   O  "},
    {"ARG", " C   O   CZ  NH2"},
    {"ASNASP", " C   O   CG  OD1"},
    {"GLNGLU", " C   O   CD  OE1"},
    {"HIS", " C   O   CD2 CG  CE1 ND1"},
    {"PHETYR", " C   O   CD1 CG  CD2 CE2 CE1 CZ "},
    {"TRP", " C   O   CD1 CG  CD2 CE2 CE3 CZ3 CH2 CZ2"},
    {"  A DA", " C6  N1  C2  N3  C4  C5  C8  N7  OP1 P  "},
    {"  G DG", " C6  O6  C2  N3  C4  C5  C8  N7  OP1 P  "},
    {"  C DC", " C2  O2  C4  N3  C5  C6  OP1 P  "},
    {"  T DT  U DU", " C2  O2  C4  O4  C5  C6  OP1 P  "},
};

// Residue and atom names in their PDB column forms.
bool is_standard_double(std::string_view residue_name, std::string_view name_a, std::string_view name_b) {
  const uint32_t residue = packed(residue_name, 3);
  uint32_t a = packed(name_a, 4), b = packed(name_b, 4);
  if (a > b) std::swap(a, b);
  for (const auto& row : kDoubleBonds) {
    bool residue_listed = false;
    for (size_t k = 0; k + 3 <= row.residues.size(); k += 3)
      residue_listed |= packed(row.residues.substr(k, 3), 3) == residue;
    if (!residue_listed) continue;
    for (size_t k = 0; k + 8 <= row.pairs.size(); k += 8) {
      uint32_t x = packed(row.pairs.substr(k, 4), 4), y = packed(row.pairs.substr(k + 4, 4), 4);
      if (x > y) std::swap(x, y);
      if (x == a && y == b) return true;
    }
  }
  return false;
}

// The tables of this conversion name atoms as PDB columns show them, so a
// name read from mmCIF ("CA") and one read from PDB (" CA ") are one name.
std::string column_name(const Atom& atom, const model::AtomPdbResidueInfo& info) {
  return formats::pdb::pdb_atom_name_columns(info.atom_name.view(), atom.element,
                                             std::optional<uint16_t>(atom.properties.rare().isotope));
}

bool same_residue(const model::AtomPdbResidueInfo& a, const model::AtomPdbResidueInfo& b) {
  return a.residue_number == b.residue_number && a.residue_name == b.residue_name &&
         a.chain_id == b.chain_id && a.insertion_code == b.insertion_code;
}

// One character as UTF-8 text (bytes of 0x80 and above as two bytes).
model::properties::PropertyText char_text(uint8_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else {
    s.push_back(static_cast<char>(0xC0 | (c >> 6)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return model::properties::PropertyText(s);
}

struct PairHash {
  size_t operator()(uint64_t key) const { return std::hash<uint64_t>{}(key * 0x9E3779B97F4A7C15ull); }
};

uint64_t pair_key(size_t a, size_t b) {
  return (static_cast<uint64_t>(std::min(a, b)) << 32) | static_cast<uint64_t>(std::max(a, b));
}

int32_t cell_of(double v) {
  const double q = v / 5.45;
  if (std::isnan(q)) return 0;
  if (q >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (q <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(q);
}

struct GridEntry {
  size_t atom;
  float x, y, z, radius;
  int32_t hash;
  int64_t next;
  uint8_t element;
  uint32_t model;
};

void build_neighbours(size_t atoms, const std::vector<Bond>& bonds, std::vector<std::vector<size_t>>& out) {
  out.assign(atoms, {});
  for (size_t b = 0; b < bonds.size(); ++b) {
    out[bonds[b].begin.value].push_back(b);
    out[bonds[b].end.value].push_back(b);
  }
}

std::unexpected<BioToMoleculeError> chemistry(BioChemistryError e) {
  return std::unexpected<BioToMoleculeError>(BioToMoleculeError::Chemistry{std::move(e)});
}

}  // namespace

bool residue_pair_blocks_bond(std::span<const Atom> atoms, size_t count, size_t i, size_t j) {
  if (i >= count || j >= count || i >= atoms.size() || j >= atoms.size()) return false;
  const auto& ri = atoms[i].properties.rare().pdb_residue_info;
  const auto& rj = atoms[j].properties.rare().pdb_residue_info;
  if (!ri || !rj) return false;
  if (same_residue(*ri, *rj)) return false;
  auto covalent = [](uint8_t z) {
    switch (z) {
      case 5:
      case 6:
      case 7:
      case 8:
      case 14:
      case 15:
      case 16:
      case 32:
      case 33:
      case 34:
      case 51:
      case 52:
        return true;
      default:
        return false;
    }
  };
  if (covalent(atoms[i].element) && covalent(atoms[j].element)) {
    return ri->residue_name.view() == "HOH" || rj->residue_name.view() == "HOH";
  }
  return true;
}

namespace {

using Result = std::expected<void, BioToMoleculeError>;

// Unless every row is kept: alternate locations other than the first, rows
// with the missing-coordinate text, dummy "Q" atoms and DUM residues go.
bool dropped_row(const BioAtomRow& row, const BioResidueRow& residue) {
  static constexpr char kMissing[] = "9999.0009999.0009999.000";
  if (row.altloc && *row.altloc != 'A' && *row.altloc != '1') return true;
  if (row.pdb_coordinate_text && std::memcmp(row.pdb_coordinate_text->data(), kMissing, 24) == 0) return true;
  const std::string name =
      formats::pdb::pdb_atom_name_columns(row.name.raw(), row.element, row.isotope_mass_number);
  if (name[0] == ' ' && name[1] == 'Q') return true;
  return residue.name.raw() == "DUM";
}

model::AtomPdbResidueInfo residue_info_of(const BioAtomRow& row, const BioResidueRow& residue,
                                          const BioChainRow& chain) {
  model::AtomPdbResidueInfo info;
  info.atom_name = model::properties::PropertyText(row.name.raw());
  info.serial_number = row.source.serial.value_or(0);
  info.alt_loc = row.altloc ? char_text(*row.altloc) : model::properties::PropertyText(" ");
  info.residue_name = model::properties::PropertyText(residue.name.raw());
  const auto& seq = residue.source.seq_id;
  info.residue_number = seq ? seq->seq_num : 1;
  info.chain_id = chain.source.auth_chain_id
                      ? model::properties::PropertyText(chain.source.auth_chain_id->raw())
                      : model::properties::PropertyText(" ");
  info.insertion_code =
      seq && seq->ins_code ? char_text(*seq->ins_code) : model::properties::PropertyText(" ");
  info.occupancy = row.occupancy;
  info.temp_factor = row.b_iso;
  info.is_hetero_atom = residue.het_flag == 'H';
  return info;
}

// The kept atom rows with their positions and models, and each serial's atom.
struct AtomRows {
  std::vector<Atom> atoms;
  std::vector<model::Point3D> points;
  std::vector<uint32_t> models;
  std::unordered_map<int32_t, size_t> by_serial;
};

AtomRows atom_rows(const BioStructure& structure, std::pair<size_t, size_t> row_range, bool keep_all) {
  const auto& rows = structure.atoms();
  const auto& residues = structure.residues();
  const auto& chains = structure.chains();
  const auto& positions = structure.coordinates();
  AtomRows out;
  for (size_t r = row_range.first; r < row_range.second; ++r) {
    const BioAtomRow& row = rows[r];
    const BioResidueRow& residue = residues[row.residue_id];
    const BioChainRow& chain = chains[residue.chain_id];
    if (!keep_all && dropped_row(row, residue)) continue;
    Atom atom = Atom::new_(AtomId(out.atoms.size()), row.element);
    atom.properties.formal_charge = row.formal_charge;
    if (row.isotope_mass_number && *row.isotope_mass_number != 0)
      atom.properties.rare_for_edit().isotope = row.isotope_mass_number;
    atom.properties.rare_for_edit().pdb_residue_info = residue_info_of(row, residue, chain);
    out.by_serial[row.source.serial.value_or(0)] = out.atoms.size();
    out.atoms.push_back(std::move(atom));
    const BioPosition& p = positions[r];
    out.points.push_back({p[0], p[1], p[2]});
    out.models.push_back(chain.model_id);
  }
  return out;
}

// A pair listed again raises the bond's order: `f` keeps, per direction
// (low nibble: from the lower serial, high: from the higher), how often the
// pair was listed, and a direction raises the order only past what the
// other direction already gave.
void raise_listed_order(Bond& bond, uint8_t& f, bool from_lower) {
  struct Step {
    uint8_t listed;  // this direction's count bits before the listing
    uint8_t raised;  // the bit this listing sets
    BondOrder order;
  };
  static constexpr Step kSteps[] = {
      {0x1, 0x2, BondOrder::Double}, {0x3, 0x4, BondOrder::Triple}, {0x7, 0x8, BondOrder::Quadruple}};
  const unsigned own = from_lower ? 0 : 4;
  const unsigned other = 4 - own;
  const uint8_t listed = (f >> own) & 0x0F;
  for (const Step& step : kSteps) {
    if (listed != step.listed) continue;
    f |= static_cast<uint8_t>(step.raised << own);
    if (!(f & (step.raised << other))) bond.order = step.order;
    return;
  }
}

// The CONECT bonds join distinct kept atoms once per pair, so the rows are
// valid as they stand; the topology is validated once, over the final bonds.
std::vector<Bond> conect_bonds(const BioStructure& structure, const AtomRows& rows) {
  const size_t atom_count = rows.atoms.size();
  std::vector<Bond> bonds;
  std::unordered_map<uint64_t, size_t, PairHash> pair_map;
  std::unordered_map<size_t, uint8_t> flags;
  for (const auto& [owner, partners] : structure.source_state().conect_map) {
    const auto own = rows.by_serial.find(owner);
    for (const int32_t partner : partners) {
      const auto other = rows.by_serial.find(partner);
      if (own == rows.by_serial.end() || other == rows.by_serial.end() || partner == owner) continue;
      const size_t a = own->second, b = other->second;
      if (a == b) continue;
      const auto existing = pair_map.find(pair_key(a, b));
      if (existing != pair_map.end()) {
        Bond& bond = bonds[existing->second];
        if (bond.order == BondOrder::Zero) break;
        raise_listed_order(bond, flags[existing->second], owner < partner);
        continue;
      }
      const BondOrder order =
          residue_pair_blocks_bond(rows.atoms, atom_count, a, b) ? BondOrder::Zero : BondOrder::Single;
      pair_map.emplace(pair_key(a, b), bonds.size());
      flags[bonds.size()] = owner < partner ? 0x01 : 0x10;
      bonds.push_back(Bond::new_(BondId(bonds.size()), AtomId(a), AtomId(b), order));
    }
  }
  return bonds;
}

int32_t grid_hash(const model::Point3D& p) {
  return static_cast<int32_t>(static_cast<uint32_t>(571) * static_cast<uint32_t>(cell_of(p[0])) +
                              static_cast<uint32_t>(127) * static_cast<uint32_t>(cell_of(p[1])) +
                              static_cast<uint32_t>(3) * static_cast<uint32_t>(cell_of(p[2])));
}

// The valence a bond uses up at each end: its whole order, else none.
int32_t order_valence(BondOrder order) { return model::whole_bond_order(order).value_or(0); }

// The most bonds a neutral atom of the element can hold, or none when any
// number is allowed; a neutral nitrogen may hold four, since it is charged
// for them afterwards.
std::optional<int32_t> bond_capacity(const Atom& atom) {
  if (atom.properties.formal_charge != 0) return std::nullopt;
  const auto valences = elements::periodic_table::valences(atom.element);
  if (!valences || valences->empty()) return std::nullopt;
  int32_t most = 0;
  for (int32_t v : *valences) {
    if (v < 0) return std::nullopt;
    most = std::max(most, v);
  }
  return atom.element == 7 ? most + 1 : most;
}

// Bonds between atoms closer than their covalent radii allow, over a hashed
// grid of 5.45 A cells. Entries are chained per full cell hash rather than
// per one of 1024 buckets: the walk meets the same entries in the same
// order (newest first), and large structures no longer pay for the
// colliding cells of a bucket.
//
// Atoms of different models never bond: the models of an NMR entry are
// copies of one molecule laid over each other, and bonding across them
// would join every copy to every other (quadratic in the model count, and
// far past any valence). The grid holds one model at a time.
//
// An atom that already holds several bonds more than its element can takes
// no further ones (at most 24 where the element sets no bound): a packed
// cluster would otherwise make bonds quadratic in its size, only for
// `cap_proximity_valences` to take most of them away again.
class ProximityBonder {
 public:
  ProximityBonder(const AtomRows& rows, std::vector<Bond>& bonds,
                  std::vector<std::vector<size_t>>& neighbours)
      : atoms_(rows.atoms),
        points_(rows.points),
        models_(rows.models),
        bonds_(bonds),
        neighbours_(neighbours),
        listed_bonds_(bonds.size()),
        held_(atoms_.size(), 0),
        limit_(atoms_.size()) {
    buckets_.reserve(atoms_.size());
    grid_.reserve(atoms_.size());
    for (size_t a = 0; a < atoms_.size(); ++a) {
      const auto capacity = bond_capacity(atoms_[a]);
      limit_[a] = capacity ? *capacity + 4 : 24;
    }
    for (const Bond& b : bonds_) {
      held_[b.begin.value] += order_valence(b.order);
      held_[b.end.value] += order_valence(b.order);
    }
  }

  Result run() {
    for (size_t i = 0; i < atoms_.size(); ++i) {
      if (i > 0 && models_[i] != models_[i - 1]) {
        buckets_.clear();
        grid_.clear();
      }
      const uint8_t e = atoms_[i].element;
      if (e > 118) {
        return chemistry(BioChemistryError::Unsupported{
            "covalent radius lookup requires an atomic number in periodicTableAtomData"});
      }
      const float ri = kCovalentRadii[e];
      const int32_t hash = grid_hash(points_[i]);
      for (int32_t dx : {-571, 0, 571}) {
        for (int32_t dy : {-127, 0, 127}) {
          for (int32_t dz : {-3, 0, 3}) {
            const int32_t h = static_cast<int32_t>(static_cast<uint32_t>(hash) + static_cast<uint32_t>(dx) +
                                                   static_cast<uint32_t>(dy) + static_cast<uint32_t>(dz));
            BV_TRY(bond_to_cell(i, ri, h));
          }
        }
      }
      const auto& p = points_[i];
      auto [head, fresh] = buckets_.try_emplace(hash, -1);
      grid_.push_back(GridEntry{i, static_cast<float>(p[0]), static_cast<float>(p[1]),
                                static_cast<float>(p[2]), ri, hash, head->second, e, models_[i]});
      head->second = static_cast<int64_t>(grid_.size() - 1);
      (void)fresh;
    }
    return {};
  }

 private:
  // Bonds atom `i` to the earlier atoms of cell `h` within reach.
  Result bond_to_cell(size_t i, float ri, int32_t h) {
    const auto head = buckets_.find(h);
    if (head == buckets_.end()) return {};
    const uint8_t e = atoms_[i].element;
    const auto& p = points_[i];
    const double xi = static_cast<float>(p[0]), yi = static_cast<float>(p[1]), zi = static_cast<float>(p[2]);
    for (int64_t k = head->second; k >= 0; k = grid_[k].next) {
      const GridEntry& entry = grid_[k];
      if (entry.hash != h || entry.model != models_[i]) continue;
      if (e == 1 && entry.element == 1) continue;
      const double ddx = xi - entry.x;
      double d2 = ddx * ddx;
      if (d2 > 29.7025) continue;
      const double ddy = yi - entry.y;
      d2 += ddy * ddy;
      if (d2 > 29.7025) continue;
      const double ddz = zi - entry.z;
      d2 += ddz * ddz;
      const double reach = static_cast<double>(entry.radius) + static_cast<double>(ri) + 0.45;
      if (d2 < 0.16 || d2 > 29.7025 || d2 > reach * reach) continue;
      const size_t j = entry.atom;
      // The walk meets each earlier atom at most once, so only a CONECT bond
      // can join the pair already; those lead every neighbour list.
      bool bonded = false;
      for (size_t b : neighbours_[i]) {
        if (b >= listed_bonds_) break;
        bonded = bonded || bonds_[b].begin.value == j || bonds_[b].end.value == j;
      }
      if (bonded || residue_pair_blocks_bond(atoms_, atoms_.size(), i, j)) continue;
      if (held_[i] >= limit_[i] || held_[j] >= limit_[j]) continue;
      if (i == j) {
        return chemistry(BioChemistryError::InvalidState{"cannot add bond between atom " + std::to_string(i) +
                                                         " and atom " + std::to_string(j)});
      }
      neighbours_[i].push_back(bonds_.size());
      neighbours_[j].push_back(bonds_.size());
      ++held_[i];
      ++held_[j];
      bonds_.push_back(Bond::new_(BondId(bonds_.size()), AtomId(i), AtomId(j), BondOrder::Single));
    }
    return {};
  }

  const std::vector<Atom>& atoms_;
  const std::vector<model::Point3D>& points_;
  const std::vector<uint32_t>& models_;
  std::vector<Bond>& bonds_;
  std::vector<std::vector<size_t>>& neighbours_;
  size_t listed_bonds_;  // the CONECT bonds, ahead of every proximity bond
  std::vector<int32_t> held_, limit_;
  std::unordered_map<int32_t, int64_t> buckets_;
  std::vector<GridEntry> grid_;
};

// Marks for removal every bond of hydrogen `h` but the one to its nearest
// partner in the same residue (that one becomes single).
void mark_extra_hydrogen_bonds(const AtomRows& rows, std::vector<Bond>& bonds,
                               const std::vector<std::vector<size_t>>& neighbours, size_t h,
                               std::vector<bool>& dead, bool& any_dead) {
  const auto& atoms = rows.atoms;
  const auto& points = rows.points;
  size_t live = 0;
  for (size_t b : neighbours[h]) live += dead[b] ? 0 : 1;
  if (live <= 1) return;
  std::optional<size_t> best;
  float best_distance = 10000.0f;
  const auto& rh = atoms[h].properties.rare().pdb_residue_info;
  auto other_end = [&](size_t b) {
    return bonds[b].begin.value == h ? bonds[b].end.value : bonds[b].begin.value;
  };
  for (size_t b : neighbours[h]) {
    if (dead[b]) continue;
    const size_t o = other_end(b);
    const double dx = points[h][0] - points[o][0], dy = points[h][1] - points[o][1],
                 dz = points[h][2] - points[o][2];
    const auto d = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    const auto& ro = atoms[o].properties.rare().pdb_residue_info;
    if (d < best_distance && (!ro || !rh || ro->residue_number == rh->residue_number)) {
      best = o;
      best_distance = d;
    }
  }
  for (size_t b : neighbours[h]) {
    if (dead[b]) continue;
    if (best && other_end(b) == *best) {
      bonds[b].order = BondOrder::Single;
    } else {
      dead[b] = true;
      any_dead = true;
    }
  }
}

// Drops the marked bonds and renumbers the rest; the computed properties of
// every atom and bond go with the old numbering. `listed_bonds`, the count
// of leading CONECT bonds, follows the removals.
Result drop_dead_bonds(AtomRows& rows, std::vector<Bond>& bonds, std::vector<std::vector<size_t>>& neighbours,
                       const std::vector<bool>& dead, size_t& listed_bonds) {
  listed_bonds -= static_cast<size_t>(
      std::count(dead.begin(), dead.begin() + static_cast<std::ptrdiff_t>(listed_bonds), true));
  // Each clearing scans every bond; bonds made here carry no stereo atoms.
  const bool stereo =
      std::any_of(bonds.begin(), bonds.end(), [](const Bond& b) { return !b.stereo_atoms.empty(); });
  for (size_t b = bonds.size(); stereo && b-- > 0;) {
    if (dead[b]) model::topology::clear_adjacent_bond_stereo(bonds, b);
  }
  size_t kept = 0;
  for (size_t b = 0; b < bonds.size(); ++b) {
    if (dead[b]) continue;
    if (kept != b) bonds[kept] = std::move(bonds[b]);
    bonds[kept].id = BondId(kept);
    ++kept;
  }
  bonds.resize(kept);
  build_neighbours(rows.atoms.size(), bonds, neighbours);
  for (auto& atom : rows.atoms) {
    if (auto cleared = atom.properties.props.clear_computed(); !cleared) {
      return chemistry(BioChemistryError::AtomProperty{std::move(cleared).error()});
    }
  }
  for (auto& bond : bonds) {
    if (auto cleared = bond.properties.clear_computed(); !cleared) {
      return chemistry(BioChemistryError::AtomProperty{std::move(cleared).error()});
    }
  }
  return {};
}

// A hydrogen keeps only its bond to the nearest fitting partner. Removed
// bonds are marked and dropped together at the end; a later hydrogen no
// longer sees them, as if each removal had been applied.
Result keep_nearest_hydrogen_bonds(AtomRows& rows, std::vector<Bond>& bonds,
                                   std::vector<std::vector<size_t>>& neighbours, size_t& listed_bonds) {
  std::vector<bool> dead(bonds.size(), false);
  bool any_dead = false;
  for (size_t h = 0; h < rows.atoms.size(); ++h) {
    if (rows.atoms[h].element == 1) mark_extra_hydrogen_bonds(rows, bonds, neighbours, h, dead, any_dead);
  }
  if (!any_dead) return {};
  return drop_dead_bonds(rows, bonds, neighbours, dead, listed_bonds);
}

// Distance alone gives the atoms of a packed cluster (or of a clashing
// model) more bonds than their element can hold, which sanitization would
// refuse. Such an atom keeps its CONECT bonds and loses proximity bonds,
// longest first, until it holds no more than it can. Atoms within their
// capacity keep every bond.
Result cap_proximity_valences(AtomRows& rows, std::vector<Bond>& bonds,
                              std::vector<std::vector<size_t>>& neighbours, size_t& listed_bonds) {
  const size_t n = rows.atoms.size();
  std::vector<int32_t> held(n, 0);
  std::vector<std::optional<int32_t>> capacity(n);
  for (size_t a = 0; a < n; ++a) capacity[a] = bond_capacity(rows.atoms[a]);
  for (const Bond& b : bonds) {
    held[b.begin.value] += order_valence(b.order);
    held[b.end.value] += order_valence(b.order);
  }
  auto over = [&](size_t a) { return capacity[a] && held[a] > *capacity[a]; };
  std::vector<std::pair<double, size_t>> candidates;
  for (size_t b = listed_bonds; b < bonds.size(); ++b) {
    const size_t i = bonds[b].begin.value, j = bonds[b].end.value;
    if (!over(i) && !over(j)) continue;
    const auto& p = rows.points[i];
    const auto& q = rows.points[j];
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    candidates.emplace_back(dx * dx + dy * dy + dz * dz, b);
  }
  if (candidates.empty()) return {};
  std::sort(candidates.begin(), candidates.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first > y.first : x.second > y.second;
  });
  std::vector<bool> dead(bonds.size(), false);
  for (const auto& [d2, b] : candidates) {
    const size_t i = bonds[b].begin.value, j = bonds[b].end.value;
    if (!over(i) && !over(j)) continue;
    dead[b] = true;
    held[i] -= order_valence(bonds[b].order);
    held[j] -= order_valence(bonds[b].order);
  }
  return drop_dead_bonds(rows, bonds, neighbours, dead, listed_bonds);
}

// Single bonds within a standard residue that its table lists as double,
// where neither atom has a double bond yet.
void standard_residue_doubles(const std::vector<Atom>& atoms, std::vector<Bond>& bonds,
                              const std::vector<std::vector<size_t>>& neighbours) {
  auto has_double = [&](size_t atom) {
    return std::any_of(neighbours[atom].begin(), neighbours[atom].end(),
                       [&](size_t b) { return bonds[b].order == BondOrder::Double; });
  };
  for (Bond& bond : bonds) {
    if (bond.order != BondOrder::Single) continue;
    const auto& ra = atoms[bond.begin.value].properties.rare().pdb_residue_info;
    const auto& rb = atoms[bond.end.value].properties.rare().pdb_residue_info;
    if (!ra || !rb || !same_residue(*ra, *rb) || ra->is_hetero_atom || rb->is_hetero_atom) continue;
    const auto residue = formats::pdb::pdb_residue_name_columns(ra->residue_name.view());
    if (!residue) continue;
    if (!is_standard_double(*residue, column_name(atoms[bond.begin.value], *ra),
                            column_name(atoms[bond.end.value], *rb)))
      continue;
    if (has_double(bond.begin.value) || has_double(bond.end.value)) continue;
    bond.order = BondOrder::Double;
  }
}

// A four-valent neutral nitrogen carries +1.
Result charge_four_valent_nitrogens(model::TopologyBlock& topology) {
  std::vector<size_t> charged;
  for (size_t a = 0; a < topology.atom_count(); ++a) {
    const Atom& atom = topology.atoms()[a];
    if (atom.element != 7 || atom.properties.formal_charge != 0) continue;
    auto valence = valence::calc_explicit_valence(topology, a, false, false);
    if (!valence) return chemistry(BioChemistryError::Valence{std::move(valence).error()});
    if (*valence == 4) charged.push_back(a);
  }
  if (charged.empty()) return {};
  auto parts = std::move(topology).into_parts();
  for (size_t a : charged) parts.atoms[a].properties.formal_charge = 1;
  auto rebuilt = model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds), {}, {});
  if (!rebuilt) return std::unexpected(BioToMoleculeError::Topology{std::move(rebuilt).error()});
  topology = std::move(*rebuilt);
  return {};
}

Result sanitize_parts(BioMoleculeParts& parts, bool remove_hs) {
  hydrogens::ChemistryStageOptions options;
  options.remove_hs = remove_hs;
  auto done = hydrogens::run_chemistry_stage({parts.topology, parts.coordinates, parts.properties}, options);
  if (done) return {};
  return std::unexpected(std::visit(
      hydrogens::FailureHandlers{[](hydrogens::HydrogenError& e) -> BioToMoleculeError {
                                   return BioToMoleculeError::Hydrogens{std::move(e)};
                                 },
                                 [](sanitize::SanitizeError& e) -> BioToMoleculeError {
                                   return BioToMoleculeError::Sanitize{std::move(e)};
                                 },
                                 [](model::properties::PropertyError& e) -> BioToMoleculeError {
                                   return BioToMoleculeError::Sanitize{
                                       sanitize::SanitizeError::MoleculeProperty{std::move(e)}};
                                 },
                                 [](hydrogens::StereoStepError&) -> BioToMoleculeError {
                                   fatal("the structure conversion's chemistry runs no stereo step");
                                 }},
      done.error().step));
}

// The alpha carbons of the standard amino acids and the beta carbons of
// ILE and THR keep their tags.
bool keeps_chiral_tag(const Atom& atom, const model::AtomPdbResidueInfo& info) {
  const std::string_view residue = info.residue_name.view().substr(0, 3);
  const std::string name = column_name(atom, info);
  static constexpr std::string_view kCaOnly[] = {"ALA", "ARG", "ASN", "ASP", "CYS", "GLN",
                                                 "GLU", "HIS", "LEU", "LYS", "MET", "PHE",
                                                 "PRO", "SER", "TRP", "TYR", "VAL"};
  const bool ca_kept =
      name == " CA " && std::find(std::begin(kCaOnly), std::end(kCaOnly), residue) != std::end(kCaOnly);
  const bool beta_kept = (residue == "ILE" || residue == "THR") && (name == " CA " || name == " CB ");
  return ca_kept || beta_kept;
}

// Chiral tags from the coordinates, kept only on the residue atoms
// `keeps_chiral_tag` names; the others lose their tag and CIP code.
Result residue_chiral_tags(BioMoleculeParts& out) {
  auto valences = valence::update_property_cache(out.topology, false);
  if (!valences) return std::unexpected(BioToMoleculeError::Valence{std::move(valences).error()});
  auto tagged = stereo::structure_tags::assign_chiral_tags_from_structure(
      out.topology, out.coordinates.conformers_3d, *valences, -1, true);
  if (!tagged) return std::unexpected(BioToMoleculeError::Stereo{std::move(tagged).error()});
  if (tagged->tags_assigned()) out.topology = std::move(tagged->topology);
  auto parts = std::move(out.topology).into_parts();
  for (Atom& atom : parts.atoms) {
    if (atom.properties.chiral_tag == model::ChiralTag::Unspecified) continue;
    const auto& info = atom.properties.rare().pdb_residue_info;
    if (!info || info->is_hetero_atom || keeps_chiral_tag(atom, *info)) continue;
    atom.properties.chiral_tag = model::ChiralTag::Unspecified;
    if (atom.properties.props.contains("_CIPCode")) {
      if (auto removed = atom.properties.props.remove("_CIPCode"); !removed) {
        return chemistry(BioChemistryError::AtomProperty{std::move(removed).error()});
      }
    }
  }
  auto rebuilt =
      model::TopologyBlock::from_parts(std::move(parts.atoms), std::move(parts.bonds),
                                       std::move(parts.substance_groups), std::move(parts.stereo_groups));
  if (!rebuilt) return std::unexpected(BioToMoleculeError::Topology{std::move(rebuilt).error()});
  out.topology = std::move(*rebuilt);
  return {};
}

// The bonds of the kept rows: CONECT records, then (when asked) proximity
// with one bond per hydrogen and none past an atom's capacity, then the
// standard residues' double bonds.
std::expected<std::vector<Bond>, BioToMoleculeError> residue_bonds(const BioStructure& structure,
                                                                   AtomRows& rows,
                                                                   const BioMoleculeParams& params) {
  std::vector<Bond> bonds = conect_bonds(structure, rows);
  size_t listed_bonds = bonds.size();
  std::vector<std::vector<size_t>> neighbours;
  build_neighbours(rows.atoms.size(), bonds, neighbours);
  if (params.proximity_bonding && !rows.atoms.empty()) {
    BV_TRY(ProximityBonder(rows, bonds, neighbours).run());
    BV_TRY(keep_nearest_hydrogen_bonds(rows, bonds, neighbours, listed_bonds));
    BV_TRY(cap_proximity_valences(rows, bonds, neighbours, listed_bonds));
  }
  if ((params.proximity_bonding || (params.flavor & 8) != 0) && !bonds.empty()) {
    standard_residue_doubles(rows.atoms, bonds, neighbours);
  }
  return bonds;
}

// The atom rows of one model of a validated structure: its hierarchy is
// contiguous, so they are one run of the atom table.
std::pair<size_t, size_t> model_atom_rows(const BioStructure& structure, const BioModelRow& model) {
  const BioRowSpan chains = model.chain_span;
  if (chains.is_empty()) return {0, 0};
  const size_t first = structure.chains()[chains.start].residue_span.start;
  const size_t last = structure.chains()[chains.end() - 1].residue_span.end();
  if (first == last) return {0, 0};
  return {structure.residues()[first].atom_span.start, structure.residues()[last - 1].atom_span.end()};
}

// The rows of the first model that holds atoms (a file may open with an
// empty model); every row when all are kept.
std::pair<size_t, size_t> converted_atom_rows(const BioStructure& structure, bool keep_all) {
  if (keep_all) return {0, structure.atoms().size()};
  for (const BioModelRow& model : structure.models()) {
    const auto rows = model_atom_rows(structure, model);
    if (rows.first != rows.second) return rows;
  }
  return {0, 0};
}

}  // namespace

std::expected<BioMoleculeParts, BioToMoleculeError> structure_to_molecule_parts(
    const BioStructure& structure, const BioMoleculeParams& params) {
  if (auto valid = structure.validate(); !valid) {
    return std::unexpected(BioToMoleculeError::Structure{std::move(valid).error()});
  }
  const bool keep_all = (params.flavor & 1) != 0;
  AtomRows rows = atom_rows(structure, converted_atom_rows(structure, keep_all), keep_all);
  std::vector<Bond> bonds = BV_TRY(residue_bonds(structure, rows, params));
  auto built = model::TopologyBlock::from_parts(std::move(rows.atoms), std::move(bonds), {}, {});
  if (!built) return std::unexpected(BioToMoleculeError::Topology{std::move(built).error()});
  BioMoleculeParts out{std::move(*built), {}, {}};
  BV_TRY(charge_four_valent_nitrogens(out.topology));
  if (!rows.points.empty()) {
    const bool is_3d = std::any_of(rows.points.begin(), rows.points.end(),
                                   [](const model::Point3D& p) { return p[2] != 0.0; });
    out.coordinates.conformers_3d.push_back(model::Conformer3D{0, is_3d, std::move(rows.points), {}});
  }
  if (params.sanitize) BV_TRY(sanitize_parts(out, params.remove_hs));
  BV_TRY(residue_chiral_tags(out));
  return out;
}

}  // namespace brevantis::bio
