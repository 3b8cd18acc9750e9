// ostrel-cli: the unit editor's engine on the command line. `rewrite IN` does what Browse and then the store
// button do: read the unit data file IN and write the whole collection to IN.OSTREL.
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include <cstdio>
#include <string>

namespace {

const char* const usage =
    "usage: ostrel-cli rewrite IN   read a unit data file and write it anew to IN.OSTREL\n";

int rewrite(const std::string& in) {
    ostrel::UnitData data;
    const ostrel::ReadResult read = ostrel::read_unit_file(in, data);
    if (!read.ok) {
        std::fprintf(stderr, "ostrel-cli: %s\n", read.error.c_str());
        return 1;
    }
    if (!read.not_kept.empty()) {
        std::fprintf(stderr, "%d lines not kept:\n", static_cast<int>(read.not_kept_lines()));
        for (const ostrel::NotKeptKey& entry : read.not_kept) {
            std::fprintf(stderr, "  %s: %d\n", entry.key.c_str(), static_cast<int>(entry.lines));
        }
    }
    const ostrel::WriteResult written = ostrel::write_unit_file(in, data);
    if (!written.ok) {
        std::fprintf(stderr, "ostrel-cli: %s\n", written.error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2) {
        const std::string command = argv[1];
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (command == "rewrite" && argc == 3) {
            return rewrite(argv[2]);
        }
        if (command != "rewrite") {
            std::fprintf(stderr, "ostrel-cli: unknown command '%s'\n", command.c_str());
        }
    }
    std::fputs(usage, stderr);
    return 2;
}
