// lantrix-cli pack and info: building a package from a mod's data folder, showing what a package holds.
#include "cli.h"

#include "inspect_commands.h"

#include "lantrix/builder.h"
#include "lantrix/install_record.h"
#include "lantrix/package.h"
#include "lantrix/switcher.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

namespace lantrix::cli {

namespace fs = std::filesystem;

namespace {

// An option that is not given leaves its text empty, and pack hands it on as it is; defaults such
// as the mod name "unamedmod" are left to the builder.
struct PackArguments {
    std::string dataFolder;
    std::string output;
    std::string name;
    std::string version;
    std::string preInstall;
    std::string postInstall;
    std::string preUninstall;
    std::string postUninstall;
    std::vector<std::string> removals;
};

// Goes through three steps, each of which can end the command with its own message: taking the
// typed texts, preparing the build, and writing. The output file is handed to the writer only when
// the preparation is Ready.
int pack(const PackArguments& args) {
    BuildOptions options;
    // Makes the folder absolute against the current folder and takes out dot parts by text alone,
    // without following links: run in /work, "./mod/../mod/data" becomes /work/mod/data.
    options.dataFolder = fs::absolute(args.dataFolder).lexically_normal().string();
    options.modName = args.name;
    options.versionText = args.version;
    options.preInstall = args.preInstall;
    options.postInstall = args.postInstall;
    options.preUninstall = args.preUninstall;
    options.postUninstall = args.postUninstall;
    for (const std::string& line : args.removals) {
        // Every line gets its line end, the last one too: data/a.txt and data/b.txt become
        // "data/a.txt\r\ndata/b.txt\r\n".
        options.filesToRemove += line + "\r\n";
    }
    // Arguments are UTF-8 text, as the window's fields are: what a package cannot store is refused with the
    // window's words, the rest becomes the package's 8-bit text.
    if (const std::string unstorable = takeTypedTexts(options); !unstorable.empty()) {
        std::cerr << unstorable << "\n";
        return kExitFailed;
    }
    // Must follow takeTypedTexts, which has turned the options into the 8-bit text that a package
    // stores.
    BuildPreparation prepared = prepareBuild(options);
    if (prepared.status != BuildPreparation::Status::Ready) {
        std::cerr << prepared.message << "\n";
        return kExitFailed;
    }
    const BuildResult result = writePackageFile(prepared.plan, args.output);
    // Printed on success as well, so the success message also goes to standard error; the exit
    // status comes from result.ok alone.
    for (const std::string& message : result.messages) {
        std::cerr << message << "\n";
    }
    return result.ok ? kExitOk : kExitFailed;
}

// Reads the file twice. The layout read is enough to print the header and the table, so a package
// with a wrong data length still shows them before the full read reports the fault and the command
// fails.
int info(const std::string& path) {
    const fs::path file = path;
    PackageRead layout = readPackageFile(file, ReadChecks::Layout);
    if (!layout) {
        std::cerr << packageProblem(file, layout.error) << "\n";
        return kExitFailed;
    }
    const Package& package = *layout.package;
    const PackageHeader& h = package.header;
    std::cout << h.displayText() << "\n";
    // The field has a fixed size and no promised closing zero, so the length is passed along.
    std::cout << "magic: " << std::string(h.magic.data(), h.magic.size()) << "\n";
    std::cout << "data-length position: " << h.dataLengthPosition << "\n";
    std::cout << "mod name: " << h.name() << "\n";
    char version[64];
    // %g keeps six significant digits and drops closing zeros: 1.0 prints as 1, and a float 1.1,
    // which is about 1.10000002 as a double, prints as 1.1.
    std::snprintf(version, sizeof version, "%g", static_cast<double>(h.version));
    std::cout << "version: " << version << "\n";
    std::cout << "record count: " << h.recordCount << "\n";
    for (std::size_t i = 0; i < package.records.size(); ++i) {
        const Record& r = package.records[i];
        char reserved[16];
        // Eight hex digits with leading zeros; with the closing zero that takes 9 of the 16 bytes.
        std::snprintf(reserved, sizeof reserved, "%08X", r.reserved);
        // A type that counts as a file but is not the usual file type is marked as such, so the
        // number beside it does not look like a mistake.
        const std::string kind = isFileRecord(r.type) && r.type != kFileRecord
                                     ? std::string("file (other type)")
                                     : std::string(recordKindName(r.type));
        std::cout << i << "\t" << r.type << " " << kind << "\tsize " << r.size << "\treserved " << reserved
                  << "\t" << r.path << "\n";
    }
    PackageRead full = readPackageFile(file, ReadChecks::Full);
    if (!full) {
        // The table is already out, so standard output is closed with the bare error, while
        // standard error gets the message that names the file.
        std::cout << "data length: " << full.error << "\n";
        std::cerr << packageProblem(file, full.error) << "\n";
        return kExitFailed;
    }
    std::cout << "data length: " << full.package->dataLength << " at offset "
              << full.package->dataLengthPosition << ", file size " << full.package->fileSize << ": ok\n";
    return kExitOk;
}

const bool packRegistered = registerCommand(
    "pack",
    {10,
     "pack DATA_DIR OUT.rmd [--name N] [--version TEXT] [--pre-install P] [--post-install P]\n"
     "[--pre-uninstall P] [--post-uninstall P] [--remove LINE]...",
     "builds a mod package from a mod's data folder, as \"Make RMOD\" does",
     [](CLI::App& command) -> std::function<int()> {
         auto args = std::make_shared<PackArguments>();
         command.add_option("DATA_DIR", args->dataFolder, "the mod's data folder")->required();
         command.add_option("OUT.rmd", args->output, "the package file to write")->required();
         command.add_option("--name", args->name, "mod name (\"unamedmod\" when empty)");
         command.add_option("--version", args->version, "mod version");
         command.add_option("--pre-install", args->preInstall, "program run before the files are installed");
         command.add_option("--post-install", args->postInstall, "program run after the install");
         command.add_option("--pre-uninstall", args->preUninstall, "program run before the uninstall");
         command.add_option("--post-uninstall", args->postUninstall, "program run after the uninstall");
         // A list option would otherwise take all the words after it. One value for each --remove
         // keeps a following DATA_DIR from being swallowed, and TakeAll lets the option be
         // repeated, collecting every value in order.
         command.add_option("--remove", args->removals, "a game file to take away (from data\\ on)")
             ->expected(1)
             ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
         return [args] { return pack(*args); };
     }});

const bool infoRegistered =
    registerCommand("info", {20, "info PKG [--json]",
                             "shows a package's display text, header, record table and data-length check",
                             [](CLI::App& command) -> std::function<int()> {
                                 // Held by shared pointers because the parser fills them after
                                 // this function has returned; which form to print is therefore
                                 // decided in the returned function.
                                 auto path = std::make_shared<std::string>();
                                 auto json = std::make_shared<bool>(false);
                                 command.add_option("PKG", *path, "the package file")->required();
                                 command.add_flag("--json", *json, "print one JSON object");
                                 return [path, json] { return *json ? printInfoJson(*path) : info(*path); };
                             }});

} // namespace

} // namespace lantrix::cli
