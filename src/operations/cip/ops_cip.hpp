#pragma once

// The CIP label operation: descriptors from the digraph labeller stored as
// atom, bond and molecule properties. Only the blocks the labeller changed
// are installed, so an unlabelled molecule keeps sharing its blocks.

#include <expected>

#include "cip/labels.hpp"
#include "operations/context.hpp"

namespace brevantis::operations::ops::cip_labels {

std::expected<void, OperationError> assign_cip_labels_impl(OperationContext& context,
                                                           const cip::CipLabelOptions& options);

}  // namespace brevantis::operations::ops::cip_labels
