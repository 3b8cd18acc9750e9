// brennor-cli: the building editor's engines on the command line. Exit status 0 success, 1 failure,
// 2 wrong usage; messages go to stderr.
#include "commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

namespace {

// Used in place of the exit codes CLI11 would return for parse errors, so that scripts see only 0,
// 1 and 2. cli::set returns the same number for its own usage errors, so the two must stay equal.
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage: brennor-cli rewrite IN OUT        read a building data file and save it as Save does\n"
    "       brennor-cli descr-rewrite IN OUT  read a building descriptions file and save it as Save Descr "
    "does\n"
    "       brennor-cli set IN OUT (--level NAME | --building NAME | --all-levels) --set KEY=VALUE... "
    "--scale KEY=FACTOR...\n"
    "       brennor-cli enums IN OUT          write the keys of a building descriptions file, without "
    "braces\n";

// One subcommand together with the words it was given. The parser object belongs to the CLI::App
// it was added to, so app is a borrowed pointer and must not be deleted.
struct Command {
    CLI::App* app = nullptr;
    std::string in;
    std::string out;
    bool canonical = false;
    // Shown in place of the general usage text when this subcommand was recognised but its words
    // were wrong. It points at a string literal, so nothing has to be freed.
    const char* usage = "";
};

Command addCommand(CLI::App& app, const char* name, const char* description, const char* usage) {
    Command command;
    command.app = app.add_subcommand(name, description);
    // required() turns a missing IN or OUT into a ParseError, which main reports with status 2
    // before a command function runs.
    command.app->add_option("IN", command.in, "the file to read")->required();
    command.app->add_option("OUT", command.out, "the file to write")->required();
    command.usage = usage;
    return command;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"The building editor's engines on the command line.", "brennor-cli"};
    app.set_version_flag("--version", std::string("brennor-cli ") + KIT_VERSION);
    // Exactly one subcommand must be given. The dispatch at the end of main relies on this when it
    // falls through to enums without a test.
    app.require_subcommand(1);
    app.footer("Exit status: 0 success, 1 failure, 2 wrong usage.");
    Command rewrite = addCommand(
        app, "rewrite",
        "Reads the building data file IN and writes it anew to OUT, as Open and Save do (the hidden "
        "resources "
        "trimmed as Save Changes trims them). Comments, blank lines and every line or block the editor does "
        "not interpret are written back at their place.",
        "usage: brennor-cli rewrite IN OUT\n"
        "       brennor-cli rewrite --canonical IN OUT\n");
    rewrite.app->add_flag("--canonical", rewrite.canonical,
                          "every line in the editor's own layout (4, 8, 12, 16 blanks, CR LF), not only the "
                          "lines an edit changed");
    Command descrRewrite = addCommand(
        app, "descr-rewrite",
        "Reads the building descriptions file IN (UTF-16LE, UTF-8 or Windows-1252) and writes it to OUT as "
        "Save Descr does: every line as it was read, in the file's own encoding and line ends. With "
        "--canonical: UTF-16LE with byte-order mark, Brennor's header lines, CR LF line ends.",
        "usage: brennor-cli descr-rewrite IN OUT\n"
        "       brennor-cli descr-rewrite --canonical IN OUT\n");
    descrRewrite.app->add_flag("--canonical", descrRewrite.canonical,
                               "the whole file in Brennor's own layout: UTF-16LE, its header lines, CR LF");
    // The options below store straight into this object while app.parse runs, so it has to be
    // declared before them and outlive the parse.
    brennor::cli::SetRequest setRequest;
    Command set = addCommand(
        app, "set",
        "Reads the building data file IN, sets or scales values of the levels named, and saves it to OUT as "
        "Save does: only the lines that hold those values change. KEY is cost, construction, settlement_min "
        "or KEY.N, the N-th capability line (from 1) of that keyword (recruit.2, law_bonus.1). --scale "
        "multiplies and rounds half up to a whole number. With --building or --all-levels, levels without "
        "that line are passed over (and counted); a level named with --level must have it. Each change is "
        "listed on stdout; when one is refused nothing is written.",
        "usage: brennor-cli set IN OUT (--level NAME | --building NAME | --building NAME --level NAME | "
        "--all-levels) [--set KEY=VALUE]... [--scale KEY=FACTOR]...\n");
    set.app->add_option("--level", setRequest.level, "the level of that name");
    set.app->add_option("--building", setRequest.building, "every level of that building");
    set.app->add_flag("--all-levels", setRequest.allLevels, "every level of every building");
    // take_all keeps each repetition in the order given: --set cost=500 --set construction=2
    // leaves two entries in sets.
    set.app->add_option("--set", setRequest.sets, "KEY=VALUE: the value to set")->take_all();
    set.app->add_option("--scale", setRequest.scales, "KEY=FACTOR: the factor to multiply by")->take_all();
    Command enums = addCommand(app, "enums",
                               "Reads the building descriptions file IN and writes every key to OUT as Build "
                               "Enums does: without braces, one a line, CR LF, in the 8-bit code page "
                               "Windows-1252.",
                               "usage: brennor-cli enums IN OUT\n");
    const Command* commands[] = {&rewrite, &descrRewrite, &set, &enums};
    try {
        // Parsing reports its outcome by exception. Help and version requests derive from
        // ParseError too, so their handlers must come first; otherwise --help would print a usage
        // error and end with 2. For those two, app.exit prints the text to stdout and returns 0.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "brennor-cli: %s\n", e.what());
        // The general text stands unless a subcommand was reached before the error. For example,
        // "enums IN" without OUT gets the usage of enums, while an unknown word such as
        // "frobnicate" gets the whole list.
        const char* usage = kUsage;
        for (const Command* command : commands)
            if (command->app->parsed())
                usage = command->usage;
        std::fputs(usage, stderr);
        return kExitUsage;
    }
    if (rewrite.app->parsed())
        return brennor::cli::rewrite(rewrite.in, rewrite.out, rewrite.canonical);
    if (descrRewrite.app->parsed())
        return brennor::cli::descrRewrite(descrRewrite.in, descrRewrite.out, descrRewrite.canonical);
    // This call can also return 2. Rules that span several options, such as --level together with
    // --all-levels, are checked there and not by the parser, and the status is passed on
    // unchanged.
    if (set.app->parsed())
        return brennor::cli::set(set.in, set.out, setRequest);
    return brennor::cli::enums(enums.in, enums.out);
}
