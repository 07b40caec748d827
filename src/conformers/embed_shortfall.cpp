/*
 * Turns a generation run's shortfall into one line of English. Two switches map a failure cause to
 * its counter name and to a phrase saying what went wrong. The message builder picks a sentence by
 * the kind of shortfall and, where attempts failed, puts both strings of the last cause after the
 * counts. No state is kept, and the cause strings are literals, so the returned pointers stay
 * valid for the life of the program.
 */
#include "conformers/embed_shortfall.hpp"

#include <fmt/format.h>

namespace brevantis::conformers {

// There is no default label, so a compiler that warns about unhandled enumerators can point out a
// cause added later. A value outside the enumeration falls through to "Unknown".
const char* failure_cause_name(EmbeddingFailureCause cause) {
  switch (cause) {
    case EmbeddingFailureCause::InitialCoordinates:
      return "InitialCoordinates";
    case EmbeddingFailureCause::BoundsMinimization:
      return "BoundsMinimization";
    case EmbeddingFailureCause::TetrahedralCenters:
      return "TetrahedralCenters";
    case EmbeddingFailureCause::ChiralVolumes:
      return "ChiralVolumes";
    case EmbeddingFailureCause::FourthDimension:
      return "FourthDimension";
    case EmbeddingFailureCause::Refinement:
      return "Refinement";
    case EmbeddingFailureCause::FinalChiralBounds:
      return "FinalChiralBounds";
    case EmbeddingFailureCause::FinalCenterInVolume:
      return "FinalCenterInVolume";
    case EmbeddingFailureCause::LinearDoubleBond:
      return "LinearDoubleBond";
    case EmbeddingFailureCause::DoubleBondStereo:
      return "DoubleBondStereo";
    case EmbeddingFailureCause::FinalChiralVolumes:
      return "FinalChiralVolumes";
    case EmbeddingFailureCause::Timeout:
      return "Timeout";
  }
  return "Unknown";
}

// The phrases have no capital and no full stop because shortfall_text places them after a colon. A
// new cause needs an entry in both switches.
const char* failure_cause_text(EmbeddingFailureCause cause) {
  switch (cause) {
    case EmbeddingFailureCause::InitialCoordinates:
      return "no starting coordinates could be drawn from the distance bounds";
    case EmbeddingFailureCause::BoundsMinimization:
      return "the coordinates could not be brought within the distance bounds";
    case EmbeddingFailureCause::TetrahedralCenters:
      return "a tetrahedral centre came out flat or outside its neighbours";
    case EmbeddingFailureCause::ChiralVolumes:
      return "a stereocentre came out with the wrong handedness";
    case EmbeddingFailureCause::FourthDimension:
      return "the fourth coordinate could not be squeezed out";
    case EmbeddingFailureCause::Refinement:
      return "the refinement left a planar centre or a linear angle strained";
    case EmbeddingFailureCause::FinalChiralBounds:
      return "atoms around a stereocentre left their distance bounds";
    case EmbeddingFailureCause::FinalCenterInVolume:
      return "a stereocentre ended outside the tetrahedron of its neighbours";
    case EmbeddingFailureCause::LinearDoubleBond:
      return "a double bond came out with a linear end";
    case EmbeddingFailureCause::DoubleBondStereo:
      return "a double bond came out with the wrong cis/trans sense";
    case EmbeddingFailureCause::FinalChiralVolumes:
      return "a stereocentre ended with the wrong handedness";
    case EmbeddingFailureCause::Timeout:
      return "the time limit passed";
  }
  return "an unknown check failed";
}

std::string shortfall_text(const EmbedShortfall& shortfall) {
  switch (shortfall.kind) {
    case EmbedShortfall::BoundsRefused:
      return fmt::format("no conformer of {} could be embedded; the distance bounds could not be smoothed",
                         shortfall.requested);
    // The Timeout name and phrase are written out here, so a change to either in the switches
    // above has to be repeated in this sentence.
    case EmbedShortfall::TimedOut:
      return fmt::format("no conformer of {} was kept; the run ended at Timeout: the time limit passed",
                         shortfall.requested);
    case EmbedShortfall::AttemptsFailed:
      break;
  }
  const std::string counted =
      fmt::format("{} of {} conformers could not be embedded", shortfall.failed, shortfall.requested);
  // The cause must be tested before it is dereferenced below. With failed 2, requested 10 and
  // Refinement, the full text reads "2 of 10 conformers could not be embedded; the last attempt
  // ended at Refinement: the refinement left a planar centre or a linear angle strained".
  if (!shortfall.last_cause) return counted + "; the last attempt was stopped before an iteration failed";
  return fmt::format("{}; the last attempt ended at {}: {}", counted,
                     failure_cause_name(*shortfall.last_cause), failure_cause_text(*shortfall.last_cause));
}

}  // namespace brevantis::conformers
