/*
 * Builds, copies, compares, destroys and prints the leaves of atom queries, and tells which leaves
 * depend on ring or valence data. A recursive leaf owns a whole query graph, whose atoms may hold
 * further recursive leaves, so destruction and copying walk explicit worklists where plain
 * member-wise code would recurse. Copying also relies on a per-thread flag: while it is set,
 * copies made by cloning a graph come out without their sub-queries, and the outermost copy
 * attaches them afterwards. Naming and printing go by the alternative the leaf variant holds, so
 * the name table must keep the variant's order.
 */
#include "model/query/atom_predicate.hpp"

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "model/query/query_graph.hpp"

namespace brevantis::model::query {

// Defined here, as the destructor and moves are, because the header only forward-declares
// QueryGraph and a unique_ptr needs the complete type to delete it.
RecursiveStructureQuery::RecursiveStructureQuery() = default;
// Sub-queries nested in sub-queries are taken apart one level at a time:
// each graph gives up the sub-queries of its leaves before it is destroyed,
// so however deep the nesting, no destructor runs inside another.
RecursiveStructureQuery::~RecursiveStructureQuery() {
  // Graphs detached from their owners and still to be taken apart. It stays empty for a query
  // without a graph, such as one moved from, and the loop is then skipped.
  std::vector<std::unique_ptr<QueryGraph>> pending;
  if (query_graph) pending.push_back(std::move(query_graph));
  std::vector<AtomQuery*> nodes;
  while (!pending.empty()) {
    // Owns the graph until the end of this pass. The pointers in nodes lead into it, so nodes must
    // be drained before the graph goes.
    const std::unique_ptr<QueryGraph> graph = std::move(pending.back());
    pending.pop_back();
    for (QueryAtom& atom : graph->atoms) nodes.push_back(&atom.predicate);
    while (!nodes.empty()) {
      AtomQuery* node = nodes.back();
      nodes.pop_back();
      for (AtomQuery& child : node->mutable_children()) nodes.push_back(&child);
      AtomPredicate* leaf = node->mutable_leaf();
      if (leaf == nullptr) continue;
      if (auto* nested = std::get_if<AtomPredicate::RecursiveSmarts>(&leaf->leaf);
          nested && nested->value->query_graph) {
        // Leaves the nested query with a null graph, so its own destructor, run when the current
        // graph dies, finds nothing to take apart.
        pending.push_back(std::move(nested->value->query_graph));
      }
    }
  }
}
// Moving hands over the graph pointer and leaves the source's null, so no sub-query is cloned.
RecursiveStructureQuery::RecursiveStructureQuery(RecursiveStructureQuery&&) noexcept = default;
RecursiveStructureQuery& RecursiveStructureQuery::operator=(RecursiveStructureQuery&&) noexcept = default;

namespace {

// Set while the outermost copy of a nested query runs on this thread: the
// copies made inside it leave their sub-queries to that copy.
thread_local bool filling_sub_queries = false;

// The sub-queries of the leaves of `src`, paired with the same leaves of
// `dst`, a copy of `src` of the same shape.
void pair_sub_queries(const QueryGraph& src, QueryGraph& dst,
                      std::vector<std::pair<const RecursiveStructureQuery*, RecursiveStructureQuery*>>& out) {
  // An explicit stack, so a deep predicate tree uses heap and not call stack. Both sides are
  // walked in step by index, which holds only while dst has the same atoms and the same children
  // as src.
  std::vector<std::pair<const AtomQuery*, AtomQuery*>> nodes;
  for (size_t i = 0; i < src.atoms.size(); ++i)
    nodes.emplace_back(&src.atoms[i].predicate, &dst.atoms[i].predicate);
  while (!nodes.empty()) {
    auto [from, to] = nodes.back();
    nodes.pop_back();
    const std::span<const AtomQuery> kids = from->children();
    const std::span<AtomQuery> copies = to->mutable_children();
    for (size_t i = 0; i < kids.size(); ++i) nodes.emplace_back(&kids[i], &copies[i]);
    const AtomPredicate* leaf = from->leaf_value();
    if (leaf == nullptr) continue;
    if (const auto* nested = std::get_if<AtomPredicate::RecursiveSmarts>(&leaf->leaf);
        nested && nested->value->query_graph) {
      // Only leaves whose source has a graph are listed, since the others are already complete.
      // The std::get relies on the copied leaf holding the same alternative and would throw
      // otherwise.
      out.emplace_back(&*nested->value,
                       &*std::get<AtomPredicate::RecursiveSmarts>(to->mutable_leaf()->leaf).value);
    }
  }
}

}  // namespace

// Sub-queries nested in sub-queries are copied one level at a time, as they
// are destroyed: the copy of a graph leaves its leaves' sub-queries empty,
// and this copy fills them in from a list, so no copy runs inside another.
RecursiveStructureQuery::RecursiveStructureQuery(const RecursiveStructureQuery& other)
    : source_smarts(other.source_smarts),
      atom_indices(other.atom_indices),
      serial_number(other.serial_number),
      initialized(other.initialized) {
  // Inside another copy on this thread the new object keeps a null graph for now; the outermost
  // copy finds it through pair_sub_queries and fills it in.
  if (!other.query_graph || filling_sub_queries) return;
  // The destructor clears the flag even when cloning throws. Were it left set, every later copy on
  // this thread would silently lose its sub-query.
  struct Filling {
    Filling() { filling_sub_queries = true; }
    ~Filling() { filling_sub_queries = false; }
  } filling;
  // For a query A whose graph holds B, whose graph holds C, the list runs A, then B, then C:
  // cloning A's graph leaves the copy of B empty and queues it, and cloning B's graph does the
  // same for C. That makes three clones, one after another.
  std::vector<std::pair<const RecursiveStructureQuery*, RecursiveStructureQuery*>> pending{{&other, this}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    // The clone must sit in its final owner before pairing, because the pairs queued next point at
    // leaves inside it.
    to->query_graph = std::make_unique<QueryGraph>(QueryGraph::clone_graph(*from->query_graph, true));
    pair_sub_queries(*from->query_graph, *to->query_graph, pending);
  }
}

RecursiveStructureQuery& RecursiveStructureQuery::operator=(const RecursiveStructureQuery& other) {
  // The full copy is made before anything here changes, so a throw while copying leaves this
  // object as it was. The temporary is then moved in.
  if (this != &other) *this = RecursiveStructureQuery(other);
  return *this;
}

RecursiveStructureQuery RecursiveStructureQuery::clone() const { return *this; }

bool operator==(const RecursiveStructureQuery& a, const RecursiveStructureQuery& b) {
  // After this test both graphs are present or both are absent, so the next line may check a alone
  // and still dereference b.
  if (static_cast<bool>(a.query_graph) != static_cast<bool>(b.query_graph)) return false;
  if (a.query_graph && !(*a.query_graph == *b.query_graph)) return false;
  // The match state counts too: two queries with equal graphs differ if their stored root atoms,
  // serial numbers or initialized flags differ.
  return a.source_smarts == b.source_smarts && a.atom_indices == b.atom_indices &&
         a.serial_number == b.serial_number && a.initialized == b.initialized;
}

// The one-sided kinds keep the payload on the left of the comparison: less_equal(3) accepts 3 and
// 4 but not 2, and greater_equal(3) accepts 3 and 2 but not 4. They ignore the open flags.
bool AtomRangeBounds::contains(int32_t q) const {
  switch (kind) {
    case AtomRangeBoundsKind::LessEqual:
      return lower <= q;
    case AtomRangeBoundsKind::GreaterEqual:
      return upper >= q;
    case AtomRangeBoundsKind::Inclusive:
      break;
  }
  // An open end excludes its own value: inclusive(2, 5, true, false) accepts 3, 4 and 5 but not 2.
  const bool above = lower_open ? q > lower : q >= lower;
  const bool below = upper_open ? q < upper : q <= upper;
  return above && below;
}

namespace {

// Indexed by the variant's index, so entry and alternative must stand at the same position;
// AtomicNumber is index 1 in both. A surplus name fails to compile, but a missing one only leaves
// an empty name at the end and shifts those after the gap.
constexpr std::array<std::string_view, std::variant_size_v<AtomPredicate::Leaf>> kLeafNames{
    "Any",
    "AtomicNumber",
    "AtomType",
    "AtomicNumberIn",
    "AtomicNumberNotIn",
    "FormalCharge",
    "NegativeFormalCharge",
    "NumRadicalElectrons",
    "HasChiralTag",
    "MissingChiralTag",
    "Isotope",
    "HydrogenCount",
    "HasImplicitHydrogen",
    "ImplicitHydrogenCount",
    "ImplicitHydrogenCountLessEqual",
    "ImplicitValence",
    "ExplicitValence",
    "ExplicitDegree",
    "ExplicitDegreeLessEqual",
    "NonHydrogenDegree",
    "NonHydrogenDegreeLessEqual",
    "NonHydrogenDegreeGreaterEqual",
    "HeavyAtomDegree",
    "NumHeteroatomNeighbors",
    "HasHeteroatomNeighbors",
    "NumAliphaticHeteroatomNeighbors",
    "HasAliphaticHeteroatomNeighbors",
    "RingBondCount",
    "RingBondCountLessEqual",
    "HasRingBond",
    "IsBridgehead",
    "IsAromatic",
    "IsUnsaturated",
    "RecursiveSmarts",
    "HasProperty",
    "PropertyValue",
    "RGroupLabel",
    "MolFileAlias",
    "HybridizationMatch",
    "TotalDegree",
    "TotalDegreeLessEqual",
    "TotalDegreeGreaterEqual",
    "TotalValence",
    "TotalValenceLessEqual",
    "TotalValenceGreaterEqual",
    "InRing",
    "NumAtomRings",
    "InRingOfSize",
    "InRingOfSizeLessEqual",
    "InRingOfSizeGreaterEqual",
    "SmallestRingSize",
    "SmallestRingSizeLessEqual",
    "SmallestRingSizeGreaterEqual",
    "Mass",
    "ChiralTagMatch",
    "ChiralPermutationMatch",
    "DegreeLessEqual",
    "DegreeGreaterEqual",
    "Range",
    "UnsupportedFeature",
    "Combination",
};

// These traits tell the tagged leaf templates apart from hand-written leaf structs such as
// AtomType, for which both are false.
template <class T>
struct IsUnit : std::false_type {};
template <class Tag>
struct IsUnit<atom_leaf::Unit<Tag>> : std::true_type {};
template <class T>
struct IsValued : std::false_type {};
template <class Tag, class V>
struct IsValued<atom_leaf::Valued<Tag, V>> : std::true_type {};

}  // namespace

std::string_view AtomPredicate::name() const { return kLeafNames[leaf.index()]; }

bool AtomPredicate::needs_rings() const {
  return std::visit(
      []<class T>(const T&) {
        using P = AtomPredicate;
        // Only the leaf's type decides, never its payload. The exact and bounded forms are
        // separate types, so each is listed by itself, and a type not named here yields false.
        return std::is_same_v<T, P::RingBondCount> || std::is_same_v<T, P::RingBondCountLessEqual> ||
               std::is_same_v<T, P::HasRingBond> || std::is_same_v<T, P::InRing> ||
               std::is_same_v<T, P::NumAtomRings> || std::is_same_v<T, P::InRingOfSize> ||
               std::is_same_v<T, P::InRingOfSizeLessEqual> ||
               std::is_same_v<T, P::InRingOfSizeGreaterEqual> || std::is_same_v<T, P::SmallestRingSize> ||
               std::is_same_v<T, P::SmallestRingSizeLessEqual> ||
               std::is_same_v<T, P::SmallestRingSizeGreaterEqual>;
      },
      leaf);
}

bool AtomPredicate::needs_valence() const {
  return std::visit(
      []<class T>(const T&) {
        using P = AtomPredicate;
        return std::is_same_v<T, P::HydrogenCount> || std::is_same_v<T, P::HasImplicitHydrogen> ||
               std::is_same_v<T, P::ImplicitHydrogenCount> ||
               std::is_same_v<T, P::ImplicitHydrogenCountLessEqual> ||
               std::is_same_v<T, P::ImplicitValence> || std::is_same_v<T, P::ExplicitValence> ||
               std::is_same_v<T, P::IsUnsaturated> || std::is_same_v<T, P::TotalDegree> ||
               std::is_same_v<T, P::TotalDegreeLessEqual> || std::is_same_v<T, P::TotalDegreeGreaterEqual> ||
               std::is_same_v<T, P::TotalValence> || std::is_same_v<T, P::TotalValenceLessEqual> ||
               std::is_same_v<T, P::TotalValenceGreaterEqual>;
      },
      leaf);
}

void debug_fmt(DebugWriter& w, const AtomPredicate& p) {
  const std::string_view name = p.name();
  visit_leaf(
      [&]<class T>(const T& leaf) {
        if constexpr (IsUnit<T>::value) {
          w.write(name);
        } else if constexpr (IsValued<T>::value) {
          debug_tuple(w, name, leaf.value);
        } else if constexpr (std::is_same_v<T, AtomPredicate::AtomType>) {
          debug_record(w, name, "atomic_number", leaf.atomic_number, "aromatic", leaf.aromatic);
        } else {
          // Reached by what is neither Unit, Valued nor AtomType, which suits PropertyValue. A new
          // hand-written leaf needs its own branch unless it offers name() and value().
          debug_record(w, name, "name", leaf.name(), "value", leaf.value());
        }
      },
      p.leaf);
}

void debug_fmt(DebugWriter& w, const AtomRangeBounds& b) {
  // One-sided bounds print only the end they use, so two bounds that differ in an unused field
  // print alike yet compare unequal.
  switch (b.kind) {
    case AtomRangeBoundsKind::LessEqual:
      debug_tuple(w, "LessEqual", b.lower);
      return;
    case AtomRangeBoundsKind::GreaterEqual:
      debug_tuple(w, "GreaterEqual", b.upper);
      return;
    case AtomRangeBoundsKind::Inclusive:
      debug_record(w, "Inclusive", "lower", b.lower, "upper", b.upper, "lower_open", b.lower_open,
                   "upper_open", b.upper_open);
      return;
  }
}

void debug_fmt(DebugWriter& w, const AtomRangeFunction& f) {
  // Only AtomRingSize uses the interval fields; the other kinds print as a bare name.
  if (f.kind != AtomRangeFunctionKind::AtomRingSize) {
    w.write(enum_name(f.kind));
    return;
  }
  debug_record(w, "AtomRingSize", "lower", f.lower, "upper", f.upper, "lower_open", f.lower_open,
               "upper_open", f.upper_open);
}

void debug_fmt(DebugWriter& w, const AtomRangeQuery& q) {
  debug_record(w, "AtomRangeQuery", "bounds", q.bounds, "data_function", q.data_function);
}

void debug_fmt(DebugWriter& w, const RecursiveRoots& r) { debug_fmt(w, r.items()); }

void debug_fmt(DebugWriter& w, const RecursiveStructureQuery& q) {
  w.begin("RecursiveStructureQuery", '{');
  w.field_name("query_graph");
  // The pointer is unwrapped so that the graph's contents print, or None when there is no graph.
  if (q.query_graph) {
    debug_tuple(w, "Some", *q.query_graph);
  } else {
    w.write("None");
  }
  w.item_end();
  w.field_name("source_smarts");
  debug_fmt(w, q.source_smarts);
  w.item_end();
  w.field_name("atom_indices");
  debug_fmt(w, q.atom_indices);
  w.item_end();
  w.field_name("serial_number");
  debug_fmt(w, q.serial_number);
  w.item_end();
  w.field_name("initialized");
  debug_fmt(w, q.initialized);
  w.item_end();
  w.end('}');
}

}  // namespace brevantis::model::query
