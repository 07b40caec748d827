/*
 * Builds StereoRecord's three coder members from the generic record templates.
 */
#include "archive/records/stereo_group.hpp"

namespace brevantis::archive::records {

BV_RECORD_CODERS_DEFINE(StereoRecord)

}  // namespace brevantis::archive::records
