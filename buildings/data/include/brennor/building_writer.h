#pragma once

// Writing the building model as export_descr_buildings.txt. Two layouts:
// - kept as read (what Save writes): every line of the file as read keeps its bytes (spacing, tabs, line
//   ends, signs, trailing blanks, a missing last line end) unless an edit changed what the line holds; an
//   edited line is written in the editor's layout, a new line goes at its place in that layout. A model
//   without an edit gives the file back byte for byte.
// - canonical: every line in the editor's fixed layout: 4, 8, 12 and 16 blanks of indentation, CR LF after
//   every line.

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

enum class Layout : unsigned char { KeptAsRead, Canonical };

// The file's text in the canonical layout. Empty faction requirements of levels and units become the default
// "all," in the model, as they are written.
std::string writeBuildingData(BuildingModel& model);

// The same text, streamed into a sink of kit::files::replaceFileWith().
void writeBuildingData(BuildingModel& model, kit::files::OutputSink& sink);

// The file's text as Save writes it: kept as read (a model not read from a file: canonical).
std::string saveBuildingData(BuildingModel& model);
void saveBuildingData(BuildingModel& model, kit::files::OutputSink& sink);

// Streams the file to a temporary file in the target's folder and renames it over the target, so a failed
// save never damages an existing file.
WriteResult writeBuildingDataFile(const std::filesystem::path& path, BuildingModel& model,
                                  Layout layout = Layout::KeptAsRead);

} // namespace brennor
