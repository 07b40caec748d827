#include "bio/spacegroup.hpp"

namespace brevantis::bio::spacegroup {

std::expected<std::optional<SpaceGroupRow>, SpaceGroupError> find_space_group(const BioCrystalInfo& crystal) {
  if (crystal.is_placeholder() || !crystal.space_group_hm) return std::nullopt;
  std::string_view name = *crystal.space_group_hm;
  name = name.substr(0, name.find('\0'));
  const size_t first = name.find_first_not_of(" \t_");
  if (first == std::string_view::npos) return std::nullopt;
  return std::unexpected(SpaceGroupError::TableUnavailable{std::string(name)});
}

void setup_symmetry_images(BioCrystalInfo& crystal, const std::vector<BioNcsOperator>& ncs_operators) {
  crystal.symmetry_images.clear();
  // Without the table no crystallographic operation is known.
  crystal.cs_count = 0;
  for (const BioNcsOperator& op : ncs_operators) {
    if (op.given) continue;
    const BioTransform image = crystal.fractional.combine(op.transform.combine(crystal.orthogonal));
    crystal.symmetry_images.push_back(image);
    for (size_t i = 0; i < crystal.cs_count; ++i) {
      crystal.symmetry_images.push_back(crystal.symmetry_images[i].combine(image));
    }
  }
}

}  // namespace brevantis::bio::spacegroup
