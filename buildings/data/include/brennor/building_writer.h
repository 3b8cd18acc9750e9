#pragma once

// Writing the building model as export_descr_buildings.txt in the editor's fixed layout: 4, 8, 12 and 16
// blanks of indentation, CR LF after every line.

#include "brennor/building_model.h"

#include <filesystem>
#include <string>

namespace kit::files {
class OutputSink;
}

namespace brennor {

struct WriteResult {
    bool ok = false;
    std::string error; // what failed, for the user
    explicit operator bool() const { return ok; }
};

// The file's text. Empty faction requirements of levels and units become the default "all," in the model,
// as they are written.
std::string writeBuildingData(BuildingModel& model);

// The same text, streamed into a sink of kit::files::replaceFileWith().
void writeBuildingData(BuildingModel& model, kit::files::OutputSink& sink);

// Streams the file to a temporary file in the target's folder and renames it over the target, so a failed
// save never damages an existing file.
WriteResult writeBuildingDataFile(const std::filesystem::path& path, BuildingModel& model);

} // namespace brennor
