#include "inspect_commands.h"

#include "lantrix/inspection.h"
#include "lantrix/installer.h"
#include "lantrix/state.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace lantrix::cli {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Exit statuses: 0 as asked (installable, all as installed, owned), 1 not so or failed, 2 wrong usage.
constexpr int kUsageStatus = 2;

bool validUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t follow = 0;
        char32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            follow = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            follow = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            follow = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + follow >= bytes.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
        const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (code < least[follow] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += follow + 1;
    }
    return true;
}

// A package named relative to the current folder, or else to the game folder.
fs::path packageOf(const std::string& text, const fs::path& gameFolder) {
    const fs::path given(text);
    std::error_code ec;
    if (given.is_relative() && !fs::exists(given, ec) && fs::exists(gameFolder / given, ec)) {
        return gameFolder / given;
    }
    return fs::absolute(given, ec).lexically_normal();
}

fs::path gameFolderOf(const std::string& text) {
    std::error_code ec;
    fs::path absolute = fs::absolute(text.empty() ? fs::path(".") : fs::path(text), ec).lexically_normal();
    if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
        absolute = absolute.parent_path();
    }
    return absolute;
}

json textOf(std::string_view bytes) {
    return utf8Text(bytes);
}

json planJson(const InstallPlan& plan) {
    json records = json::array();
    for (const PlannedRecord& r : plan.records) {
        // An uninstall program does nothing at install; the plan lists what the install does.
        if (r.action == PlannedAction::AtUninstall) {
            continue;
        }
        records.push_back({{"path", textOf(r.record.path)},
                           {"target", textOf(r.target.string())},
                           {"action", std::string(actionName(r.action))},
                           {"backup", r.backup ? textOf(r.backup->string()) : json(nullptr)}});
    }
    json conflicts = json::array();
    for (const PlannedConflict& c : plan.conflicts) {
        json paths = json::array();
        for (const std::string& p : c.paths) {
            paths.push_back(textOf(p));
        }
        conflicts.push_back(
            {{"package", textOf(c.packagePath)}, {"name", textOf(c.displayText)}, {"paths", paths}});
    }
    return {{"package", textOf(plan.packagePath.string())},
            {"installable", plan.installable()},
            {"records", records},
            {"conflicts", conflicts}};
}

void printPlan(const InstallPlan& plan) {
    std::cout << (plan.displayText.empty() ? std::string("(unreadable package)") : plan.displayText) << "\t"
              << plan.packagePath.string() << "\n";
    // Conflicts first: they decide whether anything happens at all.
    for (const PlannedConflict& c : plan.conflicts) {
        if (c.samePackage) {
            std::cout << "already installed\n";
            continue;
        }
        std::cout << "conflicts with " << (c.displayText.empty() ? c.packagePath : c.displayText) << "\t"
                  << c.packagePath << "\n";
        for (const std::string& p : c.paths) {
            std::cout << "  shared\t" << p << "\n";
        }
    }
    for (const PlannedRecord& r : plan.records) {
        std::cout << actionName(r.action) << "\t" << r.record.path;
        if (r.action != PlannedAction::Run && r.action != PlannedAction::AtUninstall) {
            std::cout << "\t" << r.target.string();
        }
        if (r.backup) {
            std::cout << "\tbackup " << r.backup->string();
        }
        std::cout << "\n";
    }
    for (const fs::path& folder : plan.folders) {
        std::cout << "create folder\t" << folder.string() << "\n";
    }
    if (!plan.problem.empty()) {
        std::cerr << plan.problem << "\n";
    }
    std::cout << (plan.installable() ? "installable\n" : "would be refused\n");
}

int runPlan(int argc, char** argv) {
    CLI::App app(
        "lantrix-cli plan: what installing the package would do, without changing anything. Exit 0 "
        "when it could be installed, 1 when it would be refused (conflict, unsafe or damaged package, "
        "no game folder).",
        "lantrix-cli plan");
    std::string package;
    std::string game;
    bool asJson = false;
    app.add_option("PKG", package, "the package file (relative to the current folder or the game folder)")
        ->required();
    app.add_option("--game", game, "the game folder (default: the current folder)");
    app.add_flag("--json", asJson, "print one JSON object");
    try {
        app.parse(argc - 1, argv + 1);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        std::cerr << "lantrix-cli: " << e.what() << "\n" << app.help();
        return kUsageStatus;
    }
    const fs::path gameFolder = gameFolderOf(game);
    const InstallPlan plan = planInstall(gameFolder, packageOf(package, gameFolder));
    if (asJson) {
        std::cout << planJson(plan).dump(2) << "\n";
        if (!plan.problem.empty()) {
            std::cerr << plan.problem << "\n";
        }
    } else {
        printPlan(plan);
    }
    return plan.installable() ? 0 : 1;
}

} // namespace

std::string utf8Text(std::string_view bytes) {
    if (validUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<int> runInspectCommand(int argc, char** argv) {
    if (argc < 2) {
        return std::nullopt;
    }
    const std::string command = argv[1];
    if (command == "plan") {
        return runPlan(argc, argv);
    }
    return std::nullopt;
}

} // namespace lantrix::cli
