/*
 * Defines the coders of the substance-group records from their field tables and writes whole lists
 * through the generic vector codec.
 */
#include "archive/records/sgroup.hpp"

namespace brevantis::archive::records {

BV_RECORD_CODERS_DEFINE(GroupDisplay)
BV_RECORD_CODERS_DEFINE(GroupData)
BV_RECORD_CODERS_DEFINE(AttachPoint)
BV_RECORD_CODERS_DEFINE(CState)
BV_RECORD_CODERS_DEFINE(SGroup)

void SGroup::encode_wire_list(WireWriter& w, const std::vector<SGroup>& groups) {
  Codec<std::vector<SGroup>>::write(w, groups);
}

}  // namespace brevantis::archive::records
