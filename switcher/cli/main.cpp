// lantrix-cli: what the switcher's windows do, on the command line. Messages are the windows' own texts,
// written to stderr; exit status 0 on success, 1 on failure, 2 on wrong usage.

#include "inspect_commands.h"
#include "lantrix/builder.h"
#include "lantrix/error_log.h"
#include "lantrix/installer.h"
#include "lantrix/package.h"
#include "lantrix/package_install.h"
#include "lantrix/state.h"
#include "lantrix/switcher.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace lantrix;

namespace {

// Printed to stdout with status 0 when help is asked for, and to stderr with status 2 by usage().
constexpr const char* kUsage =
    "usage: lantrix-cli pack DATA_DIR OUT.rmd [--name N] [--version TEXT] [--pre-install P] [--post-install "
    "P]\n"
    "                        [--pre-uninstall P] [--post-uninstall P] [--remove LINE]...\n"
    "       lantrix-cli info PKG\n"
    "       lantrix-cli list [--game DIR]\n"
    "       lantrix-cli install PKG [--game DIR]\n"
    "       lantrix-cli uninstall PKG [--game DIR]\n"
    "       lantrix-cli conflicts A B [--game DIR]\n"
    "       lantrix-cli plan PKG [--game DIR] [--json]\n"
    "\n"
    "pack        builds a mod package from a mod's data folder, as \"Make RMOD\" does\n"
    "info        shows a package's display text, header, record table and data-length check\n"
    "list        lists the packages of the game folder and the installed ones\n"
    "install     checks for conflicts with every installed package, installs, records it in switcher.ini\n"
    "uninstall   uninstalls an installed package and removes it from switcher.ini\n"
    "conflicts   exits 0 when the two packages do not conflict, 1 when they do or cannot be compared,\n"
    "            and prints the first shared path\n"
    "plan        what installing PKG would do, without changing anything: exits 0 when it could be\n"
    "            installed, 1 when it would be refused\n"
    "The game folder is the current folder unless --game names one; its errorLog.txt gets every step.\n";

// Reports wrong usage and returns the status for it, so callers can write "return usage(...)".
// Without a problem text, just the usage is printed.
int usage(const std::string& problem = {}) {
    if (!problem.empty()) {
        std::cerr << "lantrix-cli: " << problem << "\n";
    }
    std::cerr << kUsage;
    return 2;
}

// Result of parse(). When error is set, parsing stopped at that argument and the other fields are
// incomplete, so callers test it first. The options keep their command-line order and their
// repeats.
struct Arguments {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::optional<std::string> error;

    // The last occurrence wins: after "--name a --name b" the value is "b". An absent option gives
    // nullopt, whereas "--name=" gives an empty string.
    std::optional<std::string> option(const std::string& name) const {
        std::optional<std::string> value;
        for (const auto& [key, v] : options) {
            if (key == name) {
                value = v;
            }
        }
        return value;
    }
};

// Splits the arguments from index first on into positionals and options; callers pass 2 to skip
// the program and the command. Each option takes a value, as "--name=value" or "--name value". An
// argument with a single dash counts as positional.
Arguments parse(int argc, char** argv, int first, const std::vector<std::string>& known) {
    Arguments args;
    bool onlyPositional = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // A bare "--" ends the options, so that a package whose name starts with two dashes can
        // still be given. The marker itself is dropped, and a second one is positional.
        if (!onlyPositional && arg == "--") {
            onlyPositional = true;
        } else if (!onlyPositional && arg.rfind("--", 0) == 0) {
            std::string name = arg.substr(2);
            std::string value;
            // Splits at the first "=", so the value may contain more of them: "--name=a=b" gives
            // name "name" and value "a=b".
            const std::size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            } else if (i + 1 < argc) {
                // The next argument is taken whatever it looks like: "--name --version" gives name
                // the value "--version". The increment keeps the loop from reading it again.
                value = argv[++i];
            } else {
                args.error = "option --" + name + " needs a value";
                return args;
            }
            // Tested after the value is fetched, so an unknown option at the very end is reported
            // as needing a value, not as unknown.
            bool isKnown = false;
            for (const std::string& k : known) {
                isKnown = isKnown || k == name;
            }
            if (!isKnown) {
                args.error = "unknown option --" + name;
                return args;
            }
            args.options.emplace_back(name, value);
        } else {
            args.positional.push_back(arg);
        }
    }
    return args;
}

// Gives the game folder as an absolute, normalised path without a trailing separator; the current
// folder stands in when --game is absent.
fs::path gameFolderOf(const Arguments& args) {
    std::error_code ec;
    const fs::path folder = args.option("game").value_or(".");
    fs::path absolute = fs::absolute(folder, ec).lexically_normal();
    // Normalising "/games/x/." leaves "/games/x/", whose last part is empty; parent_path() turns
    // that into "/games/x". A root folder ends in a separator by nature and is left as it is.
    if (absolute.has_filename() == false && absolute.has_parent_path() && absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

// A package named relative to the current folder, or else to the game folder.
fs::path packageOf(const std::string& text, const fs::path& gameFolder) {
    const fs::path given(text);
    std::error_code ec;
    // The current folder has priority, and the game folder is tried only when the name is not
    // found there. A name found in neither becomes a path under the current folder, and the code
    // that opens it reports the failure.
    if (given.is_relative() && !fs::exists(given, ec) && fs::exists(gameFolder / given, ec)) {
        return gameFolder / given;
    }
    return fs::absolute(given, ec).lexically_normal();
}

// Types without a name of their own are shown as files, with the wording kept apart from the plain
// file type.
const char* typeName(std::uint32_t type) {
    switch (type) {
    case kFileRecord:
        return "file";
    case kInstallRunRecord:
        return "install-run";
    case kUninstallRunRecord:
        return "uninstall-run";
    case kRemovalRecord:
        return "removal";
    default:
        return "file (other type)";
    }
}

// Collects the options, lets prepareBuild check them, and writes the package only if the status is
// Ready. An option that was not given and one given empty both arrive as an empty string.
int pack(int argc, char** argv) {
    const Arguments args = parse(
        argc, argv, 2,
        {"name", "version", "pre-install", "post-install", "pre-uninstall", "post-uninstall", "remove"});
    if (args.error) {
        return usage(*args.error);
    }
    if (args.positional.size() != 2) {
        return usage("pack needs DATA_DIR and OUT.rmd");
    }
    BuildOptions options;
    options.dataFolder = fs::absolute(args.positional[0]).lexically_normal().string();
    options.modName = args.option("name").value_or("");
    options.versionText = args.option("version").value_or("");
    options.preInstall = args.option("pre-install").value_or("");
    options.postInstall = args.option("post-install").value_or("");
    options.preUninstall = args.option("pre-uninstall").value_or("");
    options.postUninstall = args.option("post-uninstall").value_or("");
    // option() would return just the last --remove, so the list is walked directly. Each value
    // becomes one CRLF-ended line: "--remove a --remove b" gives "a\r\nb\r\n".
    for (const auto& [key, value] : args.options) {
        if (key == "remove") {
            options.filesToRemove += value + "\r\n";
        }
    }
    BuildPreparation prepared = prepareBuild(options);
    if (prepared.status != BuildPreparation::Status::Ready) {
        std::cerr << prepared.message << "\n";
        return 1;
    }
    const BuildResult result = writePackageFile(prepared.plan, args.positional[1]);
    // Messages are printed before the result is looked at, so those of a successful build are
    // shown too.
    for (const std::string& message : result.messages) {
        std::cerr << message << "\n";
    }
    return result.ok ? 0 : 1;
}

// Reads the layout first and prints header and table from it, then reads again with full checks. A
// package that fails just the second read therefore still shows its contents before the error.
int info(int argc, char** argv) {
    const Arguments args = parse(argc, argv, 2, {});
    if (args.error) {
        return usage(*args.error);
    }
    if (args.positional.size() != 1) {
        return usage("info needs PKG");
    }
    const fs::path file = args.positional[0];
    PackageRead layout = readPackageFile(file, ReadChecks::Layout);
    if (!layout) {
        std::cerr << layout.error << "\n";
        return 1;
    }
    const Package& package = *layout.package;
    const PackageHeader& h = package.header;
    std::cout << h.displayText() << "\n";
    std::cout << "magic: " << std::string(h.magic.data(), h.magic.size()) << "\n";
    std::cout << "data-length position: " << h.dataLengthPosition << "\n";
    std::cout << "mod name: " << h.name() << "\n";
    char version[64];
    // %g drops trailing zeros, so 1.5 prints as "1.5" and 2.0 as "2".
    std::snprintf(version, sizeof version, "%g", static_cast<double>(h.version));
    std::cout << "version: " << version << "\n";
    std::cout << "record count: " << h.recordCount << "\n";
    for (std::size_t i = 0; i < package.records.size(); ++i) {
        const Record& r = package.records[i];
        char reserved[16];
        // Zero-padded to eight hex digits, so 10 shows as 0000000A and the column keeps its width.
        std::snprintf(reserved, sizeof reserved, "%08X", r.reserved);
        std::cout << i << "\t" << r.type << " " << typeName(r.type) << "\tsize " << r.size << "\treserved "
                  << reserved << "\t" << r.path << "\n";
    }
    PackageRead full = readPackageFile(file, ReadChecks::Full);
    if (!full) {
        std::cout << "data length: " << full.error << "\n";
        std::cerr << full.error << "\n";
        return 1;
    }
    std::cout << "data length: " << full.package->dataLength << " at offset "
              << full.package->dataLengthPosition << ", file size " << full.package->fileSize << ": ok\n";
    return 0;
}

// Prints the available packages, the installed ones and the game executable. Packages that cannot
// be opened are named on stderr and skipped, and the status stays 0.
int list(int /*argc*/, char** /*argv*/, ErrorLog& log, const fs::path& gameFolder) {
    const std::vector<ListedPackage> available = listAvailablePackages(gameFolder, log);
    std::cout << "Available mods:\n";
    for (const ListedPackage& p : available) {
        if (!p.header) {
            std::cerr << kFailedToOpenPackage << ": " << p.path << "\n";
            continue;
        }
        std::cout << "  " << p.displayText << "\t" << p.fileName << "\n";
    }
    const SwitcherState state = readState(gameFolder);
    std::cout << "Current mod:\n";
    bool any = false;
    // The available list is passed along with the state, so it has to be built before this call.
    for (const ListedPackage& p : listInstalledPackages(state, available, log)) {
        if (!p.header) {
            std::cerr << kFailedToOpenCurrentMod << ": " << p.path << "\n";
            continue;
        }
        any = true;
        std::cout << "  " << p.displayText << "\t" << p.path << "\n";
    }
    // any counts packages that were printed, so this line also appears when installed packages are
    // recorded but none could be opened.
    if (!any) {
        std::cout << "  " << kNoModInstalled << "\n";
    }
    std::cout << "Game executable: " << state.gameExecutable << "\n";
    return 0;
}

} // namespace

// Dispatches in stages: the inspect commands, help, the commands that need no game folder, then
// those that do. Each stage returns, so a later one can rely on the earlier checks.
int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    // A returned status means the command has been dealt with; without one, the commands below get
    // their turn.
    if (const std::optional<int> status = lantrix::cli::runInspectCommand(argc, argv)) {
        return *status;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    // Looks at every argument after the command before any parsing, because parse() would treat
    // --help as an option in need of a value.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::cout << kUsage;
            return 0;
        }
    }
    // pack and info parse their own arguments and touch no game folder, so they run before the
    // folder is checked and its log opened.
    if (command == "pack") {
        return pack(argc, argv);
    }
    if (command == "info") {
        return info(argc, argv);
    }
    // Checked before the options are parsed, so that a mistyped command is reported as such and
    // not through a complaint about its options.
    if (command != "list" && command != "install" && command != "uninstall" && command != "conflicts") {
        return usage("unknown command '" + command + "'");
    }
    const Arguments args = parse(argc, argv, 2, {"game"});
    if (args.error) {
        return usage(*args.error);
    }
    // Number of packages the command takes: none for list, two for conflicts, one for install and
    // uninstall. The indexing of positional below depends on this check.
    const std::size_t wanted = command == "list" ? 0 : command == "conflicts" ? 2 : 1;
    if (args.positional.size() != wanted) {
        return usage(command + (wanted == 0   ? " takes no package"
                                : wanted == 1 ? " needs PKG"
                                              : " needs A and B"));
    }
    const fs::path gameFolder = gameFolderOf(args);
    std::error_code ec;
    // Must come before the log is opened, since the log file lies in this folder. The error_code
    // form makes an unreadable path count as no folder instead of throwing.
    if (!fs::is_directory(gameFolder, ec)) {
        std::cerr << "lantrix-cli: no game folder " << gameFolder.string() << "\n";
        return 1;
    }
    ErrorLog log;
    log.open(gameFolder / kErrorLogFileName);
    if (command == "list") {
        return list(argc, argv, log, gameFolder);
    }
    if (command == "conflicts") {
        std::string shared;
        const fs::path a = packageOf(args.positional[0], gameFolder);
        const fs::path b = packageOf(args.positional[1], gameFolder);
        // True also when the packages cannot be compared; shared may then be empty, and just the
        // message is printed.
        if (packagesConflict(a, b, gameFolder, log, &shared)) {
            if (!shared.empty()) {
                std::cout << shared << "\n";
            }
            std::cerr << conflictMessage(a.string()) << "\n";
            return 1;
        }
        return 0;
    }
    const fs::path package = packageOf(args.positional[0], gameFolder);
    // Both operations return the same outcome type, so success and failure are reported once for
    // the two.
    const GameOutcome outcome = command == "install" ? installIntoGame(gameFolder, package, log)
                                                     : uninstallFromGame(gameFolder, package, log);
    if (!outcome.ok) {
        std::cerr << outcome.message << "\n";
        return 1;
    }
    std::cout << (command == "install" ? "Installed " : "Uninstalled ") << outcome.displayText << "\n";
    return 0;
}
