// kit-check: the cross-file checks of a data folder on the command line. Findings go to stdout, one per
// line as compilers write them (or one JSON object with --json); the summary goes to stderr.
// Exit status: 0 no error, 1 at least one error, 2 wrong usage or a folder that cannot be read.

#include "kit/checks.h"
#include "kit/report_json.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

using kit::checks::Report;
using kit::checks::Severity;

// Turns the command line into check options, runs the checks once on the folder, and writes the
// report in one of two forms. Control passes from main to run, which leaves early with status 2 on
// bad arguments, an unknown id or an unreadable folder. Otherwise the status comes from the error
// count, taken after warnings may have been raised to errors. The id list serves both the help
// footer and the unknown id message.
constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitUsage = 2;

// Pads each id so that the summaries line up: an id of 11 characters gets 11 blanks, and one of 21
// or more gets a single blank. The cap of 21 also keeps the unsigned subtraction from wrapping.
std::string idList() {
    std::string text;
    for (const kit::checks::CheckDescription& check : kit::checks::checkList())
        text += "  " + std::string(check.id) +
                std::string(22 - std::min<std::size_t>(21, check.id.size()), ' ') +
                std::string(check.summary) + "\n";
    return text;
}

} // namespace

namespace {

int run(int argc, char** argv) {
    CLI::App app{"Checks the names that the data files of a Rome: Total War data folder use of one another.\n"
                 "Prints one line per finding, FILE:LINE: error|warning: message [id].",
                 "kit-check"};
    app.set_version_flag("--version", std::string("kit-check ") + KIT_VERSION);
    app.footer(
        "Checks (ids for --only):\n" + idList() +
        "\nFiles that are absent are skipped, and so are the checks that need them.\n"
        "Exit status: 0 no error, 1 an error (or, with --warnings-as-errors, a warning), 2 wrong usage or a "
        "folder that cannot be read.");
    // The options below are bound to these variables by reference, so they hold the user's values
    // only once parse has returned.
    std::string folder;
    bool json = false;
    bool warningsAsErrors = false;
    std::vector<std::string> only;
    app.add_option("DATA_FOLDER", folder, "the game's or a mod's data folder")->required();
    app.add_flag("--json", json, "print one JSON object with the checks and the findings");
    app.add_option("--only", only, "run only these checks (ids separated by commas)")->delimiter(',');
    app.add_flag("--warnings-as-errors", warningsAsErrors, "report warnings as errors");
    try {
        // Help and version requests arrive as exceptions derived from ParseError, so their
        // handlers must come first; otherwise asking for help would end with status 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Called for the message it prints; the library's own exit code is dropped in favour of 2.
        app.exit(e);
        return kExitUsage;
    }

    kit::checks::Options options;
    for (const std::string& id : only) {
        if (!kit::checks::isCheckId(id)) {
            std::cerr << "kit-check: unknown check id \"" << id << "\"; the ids are:\n" << idList();
            return kExitUsage;
        }
        options.only.insert(id);
    }

    Report report = kit::checks::checkDataFolder(folder, options);
    if (!report.folderReadable) {
        std::cerr << "kit-check: " << report.error << '\n';
        if (json)
            std::cout << kit::checks::folderErrorJson(folder, report.error) << '\n';
        return kExitUsage;
    }
    // Must precede both the output and the counts: three warnings and no error then print as
    // errors, are summed up as "3 error(s), 0 warning(s)" and give status 1.
    if (warningsAsErrors)
        for (kit::checks::Finding& finding : report.findings)
            finding.severity = Severity::Error;

    if (json) {
        std::cout << kit::checks::reportJson(folder, report) << '\n';
    } else {
        for (const kit::checks::Finding& finding : report.findings)
            std::cout << kit::checks::formatFinding(finding) << '\n';
        std::string ran;
        std::string skipped;
        // Checks left out by --only are not listed as skipped. They are recognised by the exact
        // text "not selected", so this comparison must follow that wording.
        for (const kit::checks::CheckRun& run : report.checks) {
            if (run.ran)
                ran += (ran.empty() ? "" : ", ") + run.id;
            else if (run.skippedBecause != "not selected")
                skipped += (skipped.empty() ? "" : ", ") + run.id + " (" + run.skippedBecause + ")";
        }
        std::cerr << "kit-check: ran " << (ran.empty() ? "no check" : ran) << '\n';
        if (!skipped.empty())
            std::cerr << "kit-check: skipped " << skipped << '\n';
        std::cerr << "kit-check: " << report.count(Severity::Error) << " error(s), "
                  << report.count(Severity::Warning) << " warning(s)\n";
    }
    // Buffered output may fail only when flushed, for example on a full disk, so the stream is
    // tested afterwards. Incomplete findings then give status 2, not 0 or 1.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "kit-check: cannot write the findings\n";
        return kExitUsage;
    }
    return report.count(Severity::Error) > 0 ? kExitErrors : kExitClean;
}

} // namespace

// Nothing may end the program with an exception: a failure the checks did not turn into a finding is a
// message and exit status 2.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "kit-check: there is not enough memory\n";
    } catch (const std::exception& e) {
        std::cerr << "kit-check: " << e.what() << '\n';
    }
    return kExitUsage;
}
