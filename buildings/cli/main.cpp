// brennor-cli: the building editor's engines on the command line. Exit status 0 success, 1 failure,
// 2 wrong usage; messages go to stderr.
#include "commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

namespace {

// Differs from the 1 of a failed command, so that a script can tell the two apart.
constexpr int kExitUsage = 2;

// Printed when parsing fails before a command is recognised; after that the command's own usage
// line is printed instead.
const char* const kUsage =
    "usage: brennor-cli rewrite IN OUT        read a building data file and write it anew\n"
    "       brennor-cli descr-rewrite IN OUT  read a building descriptions file and write it anew\n"
    "       brennor-cli enums IN OUT          write the keys of a building descriptions file, without "
    "braces\n";

// One subcommand as main needs it: the parser node whose parsed() tells whether it was named, its
// two paths, and the usage line for errors.
struct Command {
    CLI::App* app = nullptr;
    std::string in;
    std::string out;
    const char* usage = "";
};

Command addCommand(CLI::App& app, const char* name, const char* description, const char* usage) {
    Command command;
    command.app = app.add_subcommand(name, description);
    // Both words are required, so "rewrite IN" alone fails while parsing and no command runs.
    command.app->add_option("IN", command.in, "the file to read")->required();
    command.app->add_option("OUT", command.out, "the file to write")->required();
    command.usage = usage;
    return command;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"The building editor's engines on the command line.", "brennor-cli"};
    app.set_version_flag("--version", std::string("brennor-cli ") + KIT_VERSION);
    // Exactly one command must be named, which is why main can end in enums without testing for
    // it.
    app.require_subcommand(1);
    app.footer("Exit status: 0 success, 1 failure, 2 wrong usage.");
    Command rewrite = addCommand(
        app, "rewrite",
        "Reads the building data file IN and writes it anew to OUT, as Open and Save do (the hidden "
        "resources "
        "trimmed as Save Changes trims them). Comments, blank lines and every line or block the editor does "
        "not interpret are written back at their place.",
        "usage: brennor-cli rewrite IN OUT\n");
    Command descrRewrite = addCommand(
        app, "descr-rewrite",
        "Reads the building descriptions file IN (UTF-16LE, UTF-8 or Windows-1252) and writes it to OUT as "
        "Save Descr does: UTF-16LE with byte-order mark, CR LF line ends.",
        "usage: brennor-cli descr-rewrite IN OUT\n");
    Command enums = addCommand(app, "enums",
                               "Reads the building descriptions file IN and writes every key to OUT as Build "
                               "Enums does: without braces, one a line, CR LF, in the 8-bit code page "
                               "Windows-1252.",
                               "usage: brennor-cli enums IN OUT\n");
    const Command* commands[] = {&rewrite, &descrRewrite, &enums};
    // CallForHelp and CallForVersion derive from ParseError, so their handlers must stand before
    // its own; otherwise --help would end as a usage error with status 2. For these two, exit()
    // prints the text to stdout and gives 0.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "brennor-cli: %s\n", e.what());
        // Starts as the full list and narrows to the command that was reached: "enums IN" gives
        // the enums line, while "frobnicate a b" reaches no command and keeps the list.
        const char* usage = kUsage;
        for (const Command* command : commands)
            if (command->app->parsed())
                usage = command->usage;
        std::fputs(usage, stderr);
        return kExitUsage;
    }
    if (rewrite.app->parsed())
        return brennor::cli::rewrite(rewrite.in, rewrite.out);
    if (descrRewrite.app->parsed())
        return brennor::cli::descrRewrite(descrRewrite.in, descrRewrite.out);
    return brennor::cli::enums(enums.in, enums.out);
}
