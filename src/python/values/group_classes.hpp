#pragma once

// The group value classes, which atom views and the builder hand out too.

#include "model/atom.hpp"
#include "model/stereo_group.hpp"
#include "model/substance_group.hpp"
#include "python/binding/binding.hpp"

namespace brevantis::py {

// A stereo ligand: a graph atom, or an implicit hydrogen.
struct LigandRef {
  bool implicit_hydrogen = true;
  uint64_t atom = 0;
};

BV_PY_CLASS(model::StereoGroup, "StereoGroup", Plain);
BV_PY_CLASS(SubstanceGroupId, "SubstanceGroupId", Plain);
BV_PY_CLASS(model::SubstanceGroupKind, "SubstanceGroupKind", Plain);
BV_PY_CLASS(model::SGroupBracket, "SGroupBracket", Plain);
BV_PY_CLASS(model::SGroupCState, "SGroupCState", Plain);
BV_PY_CLASS(model::SGroupDisplay, "SGroupDisplay", Plain);
BV_PY_CLASS(model::SubstanceGroup, "SubstanceGroup", Plain);
BV_PY_CLASS(model::TemplateAttachment, "TemplateAttachment", Plain);
BV_PY_CLASS(model::TemplateAttachmentOrder, "TemplateAttachmentOrder", Plain);
BV_PY_CLASS(LigandRef, "LigandRef", Plain);

}  // namespace brevantis::py
