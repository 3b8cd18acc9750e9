#include "commands.h"

#include "brennor/building_model.h"
#include "brennor/building_reader.h"
#include "brennor/building_writer.h"

#include <cstdio>
#include <string_view>

namespace brennor::cli {

namespace {

// A line of the file as it was read, byte for byte, then a line feed.
void printLine(std::string_view text) {
    // Written by length, as a string_view need not end in a zero byte and may hold one.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

// Reads the file and says what needs a look; false (with the message said) when it cannot be saved.
bool readForSave(const std::string& in, BuildingModel& model) {
    const ReadResult read = readBuildingDataFile(in, model);
    if (!read.opened) {
        std::fprintf(stderr, "brennor-cli: %s\n", read.error.c_str());
        return false;
    }
    if (read.notKeptCount > 0) {
        std::fprintf(stderr, "%d lines not kept:\n", read.notKeptCount);
        for (const NotKeptLine& line : read.notKept) {
            std::fprintf(stderr, "line %d: ", line.lineNumber);
            printLine(line.text);
        }
    }
    if (read.remarkCount > 0) {
        std::fprintf(stderr, "%d lines to look at:\n", read.remarkCount);
        for (const ReadRemark& remark : read.remarks) {
            std::fprintf(stderr, "line %d: ", remark.lineNumber);
            printLine(remark.text);
            std::fprintf(stderr, "    %s\n", remark.what.c_str());
        }
    }
    if (read.stopped) {
        std::fprintf(stderr, "reading stopped at line %d: ", read.stopLineNumber);
        printLine(read.stopLine);
        return false;
    }
    return true;
}

int rewrite(const std::string& in, const std::string& out, bool canonical) {
    BuildingModel model;
    if (!readForSave(in, model))
        return 1;
    model.hiddenResources = trimBlanks(model.hiddenResources);
    const WriteResult written =
        writeBuildingDataFile(out, model, canonical ? Layout::Canonical : Layout::KeptAsRead);
    if (!written) {
        std::fprintf(stderr, "brennor-cli: %s\n", written.error.c_str());
        return 1;
    }
    return 0;
}

} // namespace brennor::cli
