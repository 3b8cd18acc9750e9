#pragma once

// Reading export_descr_buildings.txt into the building model. The reader is a line scanner: it recognises
// the file's keywords by the first word of a line and relies on the column-0 closing brace to end a
// building block.

#include "brennor/building_model.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brennor {

struct NotKeptLine {
    int lineNumber = 0; // 1-based
    std::string text;   // the line as read, without its line end
};

struct ReadResult {
    // False when the file could not be opened or read; the model then stays as reset made it.
    bool opened = true;
    std::string error; // why it could not be opened

    // Reading stopped on a line it cannot take (a level keyword before the first level header, a recruit
    // line without two double quotes, a value or a list past the 16-bit limits, ...). The model keeps what
    // was read before that line.
    bool stopped = false;
    int stopLineNumber = 0; // 1-based
    std::string stopLine;

    // Lines at the outer level that no rule takes (blank lines, comments and lone braces aside).
    int notKeptCount = 0;
    std::vector<NotKeptLine> notKept; // the first kMaxNotKeptListed of them
    static constexpr int kMaxNotKeptListed = 10;

    // Opened and read to the end.
    bool complete() const { return opened && !stopped; }
};

// Resets the model and fills it from the bytes of a building data file.
ReadResult readBuildingData(std::string_view bytes, BuildingModel& model);

// Resets the model and fills it from a file.
ReadResult readBuildingDataFile(const std::filesystem::path& path, BuildingModel& model);

} // namespace brennor
