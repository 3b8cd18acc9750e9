// ostrel-cli: the unit editor's engine on the command line. `rewrite IN` does what Browse and then the store
// button do: read the unit data file IN and write it to IN.OSTREL, every line as read (`--canonical`: every
// unit in the writer's full layout).
#include "ostrel/unit_reader.h"
#include "ostrel/unit_writer.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

namespace {

const char* const kUsageLine = "usage: ostrel-cli rewrite IN";

const char* reasonText(ostrel::NotKeptReason reason) {
    switch (reason) {
    case ostrel::NotKeptReason::Replaced:
        return "replaced by a later line";
    case ostrel::NotKeptReason::Value:
        return "a value the field cannot hold as written";
    case ostrel::NotKeptReason::NotWritten:
        return "a value the store does not write";
    }
    return "";
}

int rewrite(const std::string& in, bool canonical) {
    ostrel::UnitData data;
    const ostrel::ReadResult read = ostrel::readUnitFile(in, data);
    if (!read.ok) {
        std::fprintf(stderr, "ostrel-cli: %s\n", read.error.c_str());
        return 1;
    }
    if (read.notKeptLines() > 0) {
        std::fprintf(stderr, "%d lines not kept as read:\n", static_cast<int>(read.notKeptLines()));
        for (const ostrel::NotKeptKey& entry : read.notKept) {
            std::fprintf(stderr, "  %s: %d (%s; first on line %d)\n", entry.key.c_str(),
                         static_cast<int>(entry.lines), reasonText(entry.reason),
                         static_cast<int>(entry.firstLine));
        }
        if (read.notKeptKeys > static_cast<std::int32_t>(read.notKept.size())) {
            std::fprintf(stderr, "  and %d more keys\n",
                         static_cast<int>(read.notKeptKeys - static_cast<std::int32_t>(read.notKept.size())));
        }
    }
    const ostrel::WriteResult written = ostrel::writeUnitFile(
        in, data, canonical ? ostrel::StoreLayout::Canonical : ostrel::StoreLayout::AsRead);
    if (!written.ok) {
        std::fprintf(stderr, "ostrel-cli: %s\n", written.error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Ostrel's unit data engine on the command line: Browse and store of the unit editor.",
                 "ostrel-cli"};
    app.set_version_flag("--version", "ostrel-cli " OSTREL_VERSION);
    app.require_subcommand(1, 1);
    app.footer(std::string(kUsageLine) + "   read a unit data file and write it anew to IN.OSTREL");
    std::string in;
    CLI::App* rewriteCommand = app.add_subcommand(
        "rewrite", "Read the unit data file IN and write all its units anew to IN.OSTREL.");
    rewriteCommand->add_option("IN", in, "the unit data file (export_descr_unit.txt)")->required();
    bool canonical = false;
    rewriteCommand->add_flag(
        "--canonical", canonical,
        "write every unit in the writer's full layout instead of the file's lines as read");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error); // --help, --version
        }
        const std::string first = argc >= 2 ? argv[1] : "";
        if (!first.empty() && first[0] != '-' && first != "rewrite") {
            std::fprintf(stderr, "ostrel-cli: unknown command '%s'\n%s\n", first.c_str(), kUsageLine);
        } else {
            std::fprintf(stderr, "ostrel-cli: %s\n%s\n", error.what(), kUsageLine);
        }
        return 2;
    }
    return rewrite(in, canonical);
}
