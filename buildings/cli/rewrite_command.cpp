#include "commands.h"

#include "brennor/building_model.h"
#include "brennor/building_reader.h"
#include "brennor/building_writer.h"

#include <cstdio>

namespace brennor::cli {

namespace {

// A line of the file as it was read, byte for byte, then a line feed.
void printLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

const char* const kRewriteUsage =
    "usage: brennor-cli rewrite IN OUT\n"
    "  reads the building data file IN and writes it anew to OUT, as Open and Save\n"
    "  do (the hidden resources trimmed as Save Changes trims them)\n";
} // namespace

int rewrite(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kRewriteUsage, stdout);
        return 0;
    }
    if (args.size() != 2) {
        std::fputs(kRewriteUsage, stderr);
        return 2;
    }
    BuildingModel model;
    const ReadResult read = readBuildingDataFile(args[0], model);
    if (!read.opened) {
        std::fprintf(stderr, "brennor-cli: %s\n", read.error.c_str());
        return 1;
    }
    if (read.notKeptCount > 0) {
        std::fprintf(stderr, "%d lines not kept:\n", read.notKeptCount);
        for (const NotKeptLine& line : read.notKept) {
            std::fprintf(stderr, "line %d: ", line.lineNumber);
            printLine(line.text);
        }
    }
    if (read.stopped) {
        std::fprintf(stderr, "reading stopped at line %d: ", read.stopLineNumber);
        printLine(read.stopLine);
        return 1;
    }
    model.hiddenResources = trimBlanks(model.hiddenResources);
    const WriteResult written = writeBuildingDataFile(args[1], model);
    if (!written) {
        std::fprintf(stderr, "brennor-cli: %s\n", written.error.c_str());
        return 1;
    }
    return 0;
}

} // namespace brennor::cli
