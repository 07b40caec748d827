#pragma once

// The static declaration of a molecule operation: which blocks it reads and
// writes, what it does to the derived cache and to computed CIP state, and
// whether it must record a topology mapping. The declarations are fixed data
// (op_specs.cpp); the operation context reads them, callers may inspect them.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "support/debug.hpp"
#include "support/error.hpp"

namespace brevantis::operations {

// Block bits of the masks below and their names in messages.
inline constexpr uint8_t kTopologyBlock = 1;
inline constexpr uint8_t kCoordinatesBlock = 2;
inline constexpr uint8_t kPropertiesBlock = 4;
inline constexpr uint8_t kDerivedCacheBlock = 8;

// Derived-cache states: bits 0-2 guard stored values, bits 3-7 store nothing.
inline constexpr uint16_t kRingInfoA = 1;
inline constexpr uint16_t kRingInfoB = 2;
inline constexpr uint16_t kValenceCache = 4;

struct BlockSet {
  uint8_t bits = 0;
  constexpr bool contains(uint8_t mask) const { return (bits & mask) != 0; }
  explicit constexpr operator uint64_t() const { return bits; }
  bool operator==(const BlockSet&) const = default;
};

struct BlockAccess {
  BlockSet read;
  BlockSet write;
  bool operator==(const BlockAccess&) const = default;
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
