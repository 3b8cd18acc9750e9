#pragma once

// Reading export_descr_buildings.txt into the building model. The reader is a line scanner: it recognises
// the file's keywords by the first word of a line, follows the braces of a building block, and keeps every
// line it does not interpret (comments, blank lines, unknown lines and blocks) with its place in the model.

#include "brennor/building_model.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brennor {

struct NotKeptLine {
    int lineNumber = 0; // 1-based
    std::string text;   // the line as read, without its line end
};

// A line that was read but needs the user's attention: a level name the reader cannot take as a header, a
// second cost line of one level, a building that begins before the one above it is closed, ...
enum class RemarkKind : std::uint8_t {
    LevelNameTwice,      // a level name declared twice on the levels lines of one building
    LevelNameReserved,   // a level name that is a keyword of the format or holds a brace
    BeforeFirstLevel,    // a level line before the building's first level header
    SecondValueLine,     // a second construction, cost or settlement_min line of one level
    BuildingWithoutName, // a building line without a name
    BuildingNotClosed,   // a building line while the building before it is still open
    SecondLevelsLine,    // a second levels line in one building
    NotClosedAtEnd,      // the file ends inside a building block (a missing "}", a file cut short)
};

struct ReadRemark {
    RemarkKind kind = RemarkKind::LevelNameTwice;
    int lineNumber = 0; // 1-based
    std::string text;   // the line as read, without its line end
    std::string what;   // what was done with it, for the user
};

struct ReadResult {
    // False when the file could not be opened or read; the model then stays as reset made it.
    bool opened = true;
    std::string error; // why it could not be opened

    // Reading stopped on a line that would grow a list past the 16-bit limit. The model keeps what was
    // read before that line.
    bool stopped = false;
    int stopLineNumber = 0; // 1-based
    std::string stopLine;

    // Lines that a save would not write again. Every line the model does not interpret is kept as written
    // at its place (see KeptLine), so a file read to the end has none.
    int notKeptCount = 0;
    std::vector<NotKeptLine> notKept; // the first kMaxNotKeptListed of them
    static constexpr int kMaxNotKeptListed = 10;

    int remarkCount = 0;
    std::vector<ReadRemark> remarks; // the first kMaxRemarksListed of them

    // The line of the building the file ends in, when the file ends inside a building block (its "}" is
    // missing, or the file was cut short); 0 when every building is closed. Set however many remarks came
    // before its remark (NotClosedAtEnd).
    int notClosedAtEndLine = 0;
    static constexpr int kMaxRemarksListed = 10;

    // Opened and read to the end.
    bool complete() const { return opened && !stopped; }
};

// Resets the model and fills it from the bytes of a building data file. The model keeps the bytes (its
// texts view them): handed over, or else copied. UTF-16 text (by its byte-order mark or its 0 bytes) is read
// as the 8-bit text it holds, and saved as UTF-16 again; UTF-16 with characters past 8 bits is not opened
// (opened false, with why). A UTF-8 byte-order mark is skipped, and saved again.
ReadResult readBuildingData(std::string&& bytes, BuildingModel& model);
ReadResult readBuildingData(std::string_view bytes, BuildingModel& model);
inline ReadResult readBuildingData(const char* bytes, BuildingModel& model) {
    return readBuildingData(std::string_view(bytes), model);
}

// Resets the model and fills it from a file.
ReadResult readBuildingDataFile(const std::filesystem::path& path, BuildingModel& model);

} // namespace brennor
