#include "inspect_commands.h"

#include "cli.h"
#include "lantrix/game_operations.h"
#include "lantrix/inspection.h"
#include "lantrix/installer.h"
#include "lantrix/state.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace lantrix::cli {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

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

struct PlanArguments {
    GameFolderOption game;
    std::string package;
    bool json = false;
};

// The looking commands change nothing, not even the error log; only an operation that was interrupted is
// finished first, as every command does.
std::optional<int> recoverIfInterrupted(const GameFolderOption& game) {
    ErrorLog quiet;
    if (!listGame(game.folder(), quiet).recoveryPending) {
        return std::nullopt;
    }
    GameSession session;
    return openGameSession(game, session);
}

int plan(const PlanArguments& args) {
    if (std::optional<int> stop = recoverIfInterrupted(args.game)) {
        return *stop;
    }
    const fs::path gameFolder = args.game.folder();
    const InstallPlan plan = planInstall(gameFolder, packageOf(args.package, gameFolder));
    if (args.json) {
        std::cout << planJson(plan).dump(2) << "\n";
        if (!plan.problem.empty()) {
            std::cerr << plan.problem << "\n";
        }
    } else {
        printPlan(plan);
    }
    return plan.installable() ? kExitOk : kExitFailed;
}

const bool planRegistered = registerCommand(
    "plan", {65, "plan PKG [--game DIR] [--json]",
             "what installing PKG would do, without changing anything: exits 0 when it could be\n"
             "installed, 1 when it would be refused (conflict, unsafe or damaged package, no game folder)",
             [](CLI::App& command) -> std::function<int()> {
                 auto args = std::make_shared<PlanArguments>();
                 command.add_option("PKG", args->package, "the package file")->required();
                 args->game.addTo(command);
                 command.add_flag("--json", args->json, "print one JSON object");
                 return [args] { return plan(*args); };
             }});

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

} // namespace lantrix::cli
