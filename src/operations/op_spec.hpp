#pragma once

// The static declaration of a molecule operation: which blocks it reads and
// writes, what it does to the derived cache and to computed CIP state, and
// whether it must record a topology mapping. The declarations are fixed data
// (the table op_specs.toml, from which the build generates the records);
// the operation context reads them, callers may inspect them.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "diagnostics/debug.hpp"
#include "diagnostics/error.hpp"

namespace brevantis::operations {

// The sets a declaration is made of: blocks of a molecule, derived-cache
// states, semantic preconditions. Each is a plain bit set; the set operations
// below are defined once for all of them.
struct BlockSet {
  uint8_t bits = 0;
  explicit constexpr operator uint64_t() const { return bits; }
  bool operator==(const BlockSet&) const = default;
};

struct DerivedState {
  uint16_t bits = 0;
  explicit constexpr operator uint64_t() const { return bits; }
  bool operator==(const DerivedState&) const = default;
};

struct SemanticPreconditionSet {
  uint8_t bits = 0;
  explicit constexpr operator uint64_t() const { return bits; }
  bool operator==(const SemanticPreconditionSet&) const = default;
};

template <class S>
inline constexpr bool is_flag_set = false;
template <>
inline constexpr bool is_flag_set<BlockSet> = true;
template <>
inline constexpr bool is_flag_set<DerivedState> = true;
template <>
inline constexpr bool is_flag_set<SemanticPreconditionSet> = true;

template <class S>
concept FlagSet = is_flag_set<S>;

// Union, intersection and difference.
template <FlagSet S>
constexpr S operator|(S a, S b) {
  return S{static_cast<decltype(S::bits)>(a.bits | b.bits)};
}
template <FlagSet S>
constexpr S operator&(S a, S b) {
  return S{static_cast<decltype(S::bits)>(a.bits & b.bits)};
}
template <FlagSet S>
constexpr S operator-(S a, S b) {
  return S{static_cast<decltype(S::bits)>(a.bits & ~b.bits)};
}
template <FlagSet S>
constexpr S& operator|=(S& a, S b) {
  return a = a | b;
}
template <FlagSet S>
constexpr S& operator-=(S& a, S b) {
  return a = a - b;
}
template <FlagSet S>
constexpr bool empty(S s) {
  return s.bits == 0;
}
// Whether the two sets share a member.
template <FlagSet S>
constexpr bool intersects(S a, S b) {
  return !empty(a & b);
}
// Whether every member of `part` is in `whole`.
template <FlagSet S>
constexpr bool includes(S whole, S part) {
  return empty(part - whole);
}

// The four blocks of a molecule (named in messages "topology",
// "coordinates", "properties", "derived_cache").
inline constexpr BlockSet kNoBlocks{};
inline constexpr BlockSet kTopologyBlock{1};
inline constexpr BlockSet kCoordinatesBlock{2};
inline constexpr BlockSet kPropertiesBlock{4};
inline constexpr BlockSet kDerivedCacheBlock{8};
inline constexpr BlockSet kAllBlocks =
    kTopologyBlock | kCoordinatesBlock | kPropertiesBlock | kDerivedCacheBlock;

// The validity bits of the derived cache. Bits 0-2 guard values the cache
// stores; bit 3 records that aromaticity was assigned; bits 4-7 are
// flag-only states known by number alone (4 and 6 depend
// on 3D coordinates, 5 is set only by the canonical-tautomer operation).
inline constexpr DerivedState kNoDerivedStates{};
inline constexpr DerivedState kRingInfo{1};  // ordinary ring information
inline constexpr DerivedState kRingFamilies{2};  // ring families
inline constexpr DerivedState kValenceCache{4};
inline constexpr DerivedState kAromaticity{8};
inline constexpr DerivedState kEmbeddedCoordinatesState{16};
inline constexpr DerivedState kCanonicalTautomerState{32};
inline constexpr DerivedState kCoordinatesState{64};
inline constexpr DerivedState kStereoPerceptionState{128};
// Every state a declaration names; bits 8-15 are unused.
inline constexpr DerivedState kAllDerivedStates{0xff};

inline constexpr SemanticPreconditionSet kNoSemanticPreconditions{};

struct BlockAccess {
  BlockSet read;
  BlockSet write;
  bool operator==(const BlockAccess&) const = default;
};

// Per derived state, what an operation does to it: a state in none of the
// four sets is not touched.
struct DerivedEffects {
  DerivedState recompute;
  DerivedState preserve;
  DerivedState invalidate;
  DerivedState operation_defined;
  bool operator==(const DerivedEffects&) const = default;
};

enum class OperationOutput : uint8_t { Single = 0, Multiple, LazyMultiple };
enum class OperationDomain : uint8_t { Topology = 0, Coordinate };
enum class OperationKind : uint8_t { Weak = 0, Strong };
enum class CipState : uint8_t {
  Preserve = 0,
  ClearComputed,
  Assign,
  TautomerSourceTransition,
  StereoisomerSourceTransition,
  ReactionSourceTransition,
  ScaffoldSourceTransition,
  FragmentSourceTransition,
};
enum class MappingRequirement : uint8_t { None = 0, Identity, Required, Reconstruction };
enum class ParityPolicy : uint8_t { NotApplicable = 0, RequiredWhenSupported, RequiredNow };

constexpr std::string_view enum_name(OperationOutput o) {
  constexpr std::array<std::string_view, 3> names{"Single", "Multiple", "LazyMultiple"};
  return names[static_cast<uint8_t>(o)];
}
constexpr std::string_view enum_name(OperationDomain d) {
  return d == OperationDomain::Topology ? "Topology" : "Coordinate";
}
constexpr std::string_view enum_name(OperationKind k) { return k == OperationKind::Weak ? "Weak" : "Strong"; }
constexpr std::string_view enum_name(CipState s) {
  constexpr std::array<std::string_view, 8> names{"Preserve",
                                                  "ClearComputed",
                                                  "Assign",
                                                  "TautomerSourceTransition",
                                                  "StereoisomerSourceTransition",
                                                  "ReactionSourceTransition",
                                                  "ScaffoldSourceTransition",
                                                  "FragmentSourceTransition"};
  return names[static_cast<uint8_t>(s)];
}
constexpr std::string_view enum_name(MappingRequirement r) {
  constexpr std::array<std::string_view, 4> names{"None", "Identity", "Required", "Reconstruction"};
  return names[static_cast<uint8_t>(r)];
}
constexpr std::string_view enum_name(ParityPolicy p) {
  constexpr std::array<std::string_view, 3> names{"NotApplicable", "RequiredWhenSupported", "RequiredNow"};
  return names[static_cast<uint8_t>(p)];
}

// Whether an operation keeps the source's descriptor-query cache: only the
// operations that leave the molecule's CIP state as it is, or assign it.
constexpr bool keeps_descriptor_cache(CipState s) { return s == CipState::Preserve || s == CipState::Assign; }

struct FunctionStatus {
  struct Parity {
    std::string_view reference;
    bool operator==(const Parity&) const = default;
  };
  struct ParityWithDifferences {
    std::string_view reference;
    std::string_view explanation;
    bool operator==(const ParityWithDifferences&) const = default;
  };
  struct Native {
    bool operator==(const Native&) const = default;
  };
  struct Experimental {
    bool operator==(const Experimental&) const = default;
  };
  std::variant<Parity, ParityWithDifferences, Native, Experimental> var;

  std::string_view kind() const;
  bool operator==(const FunctionStatus&) const = default;
};

// One operation's declaration, fields in their declared order.
// The generated records name every field with a designated initialiser.
struct MoleculeOpSpec {
  std::string_view method;
  std::string_view impl_fn;
  OperationOutput output = OperationOutput::Single;
  std::string_view result_type;
  OperationDomain domain = OperationDomain::Topology;
  OperationKind kind = OperationKind::Weak;
  BlockAccess access;
  BlockSet may_mutate;
  BlockSet auto_remap;
  DerivedEffects derived_effects;
  CipState cip_state = CipState::Preserve;
  SemanticPreconditionSet semantic_preconditions;
  MappingRequirement requires_mapping = MappingRequirement::None;
  FunctionStatus status;
  ParityPolicy parity = ParityPolicy::NotApplicable;
  bool io_roundtrip = false;

  bool operator==(const MoleculeOpSpec&) const = default;
};

// Every declaration, in declaration order.
std::span<const MoleculeOpSpec> operation_specs();
// The declaration of `method`, or nullptr.
const MoleculeOpSpec* find_operation_spec(std::string_view method);
// The declaration of an operation the code itself names; a missing one is a
// broken build, not an input error.
const MoleculeOpSpec& operation_spec(std::string_view method);

// A reference to a static declaration, as an error carries it: shows the
// method in messages and the whole declaration in Debug text.
struct OpSpecRef {
  const MoleculeOpSpec* spec = nullptr;
  bool operator==(const OpSpecRef&) const = default;
};

// Why an operation cannot run on a molecule that uses a feature.
struct UnsupportedFeatureError {
  std::string feature;
  std::string reason;
  bool operator==(const UnsupportedFeatureError&) const = default;
};

void debug_fmt(DebugWriter& w, BlockSet s);
void debug_fmt(DebugWriter& w, const BlockAccess& a);
void debug_fmt(DebugWriter& w, DerivedState s);
void debug_fmt(DebugWriter& w, SemanticPreconditionSet s);
void debug_fmt(DebugWriter& w, const DerivedEffects& e);
void debug_fmt(DebugWriter& w, const FunctionStatus& s);
void debug_fmt(DebugWriter& w, const MoleculeOpSpec& spec);
void debug_fmt(DebugWriter& w, OpSpecRef ref);
void display(std::string& out, OpSpecRef ref);
FieldValue to_field(OpSpecRef ref);
void debug_fmt(DebugWriter& w, const UnsupportedFeatureError& e);
FieldValue to_field(const UnsupportedFeatureError& e);
FieldValue to_field(DerivedState s);
FieldValue to_field(SemanticPreconditionSet s);

}  // namespace brevantis::operations
