#include "brennor/building_reader.h"

namespace brennor {

ReadResult readBuildingData(std::string_view, BuildingModel& model) {
    model.reset();
    model.complexes.pop_back();
    return {};
}

ReadResult readBuildingDataFile(const std::filesystem::path&, BuildingModel& model) {
    return readBuildingData({}, model);
}

} // namespace brennor
