/*
 * Defines the coders of the atom record and its nested types.
 */
#include "archive/records/atom.hpp"

namespace brevantis::archive::records {

BV_RECORD_CODERS_DEFINE(PdbInfo)
BV_RECORD_CODERS_DEFINE(Attachment)
BV_RECORD_CODERS_DEFINE(AtomRecord)

}  // namespace brevantis::archive::records
