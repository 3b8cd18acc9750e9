#include "brennor/building_writer.h"

namespace brennor {

std::string writeBuildingData(BuildingModel&) { return "hidden_resources \r\n"; }

WriteResult writeBuildingDataFile(const std::filesystem::path&, BuildingModel&) { return {}; }

} // namespace brennor
