// lantrix-cli profile save|list|show|delete|switch, and what `plan --on-top` prints: stacked installs and
// named sets of them.
#include "layer_commands.h"

#include "cli.h"
#include "inspect_commands.h"

#include "lantrix/layers.h"
#include "lantrix/profiles.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <memory>

namespace lantrix::cli {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

// The whole report goes to standard output even when the package would be refused. The problem
// goes to standard error in both forms, and it alone decides the exit status, however many paths
// are shared.
int printLayerPlan(const fs::path& gameFolder, const fs::path& package, bool asJson) {
    const LayerPlan plan = planOnTop(gameFolder, package);
    if (asJson) {
        // Starts as an array, so a plan without shared paths prints [] and not null.
        json shared = json::array();
        for (const SharedLayerPath& s : plan.shared) {
            // Each text passes through utf8Text because dump throws on a string that is not valid
            // UTF-8, and paths or names in a package may hold Latin-1 bytes.
            shared.push_back({{"path", utf8Text(s.storedPath)},
                              {"target", utf8Text(s.target)},
                              {"on_top_of", utf8Text(s.packagePath)},
                              {"name", utf8Text(s.displayText)},
                              {"removed_there", s.removedThere}});
        }
        // The ordered JSON type prints the keys in the order written here. Both branches of
        // "problem" are wrapped in json so that the conditional has one type: null when
        // installable, else the text.
        std::cout << json{{"package", utf8Text(package.string())},
                          {"installable", plan.problem.empty()},
                          {"shared", shared},
                          {"problem", plan.problem.empty() ? json(nullptr) : json(utf8Text(plan.problem))}}
                         .dump(2)
                  << "\n";
    } else {
        std::cout << package.string() << "\n";
        // One line has five fields parted by tabs: what happens, the stored path, the target, the
        // other package's role and name, and its path. Without a display text the path stands in
        // for the name, so it then appears twice.
        for (const SharedLayerPath& s : plan.shared) {
            // Which package's file each shared path replaces (or where it puts a file back).
            std::cout << (s.removedThere ? "puts back\t" : "replaces\t") << s.storedPath << "\t" << s.target
                      << "\t" << (s.removedThere ? "removed by " : "the file of ")
                      << (s.displayText.empty() ? s.packagePath : s.displayText) << "\t" << s.packagePath
                      << "\n";
        }
        // Said only when there is no problem either: a refused plan with an empty list gets just
        // "would be refused".
        if (plan.shared.empty() && plan.problem.empty()) {
            std::cout << "shares no path with an installed package\n";
        }
        std::cout << (plan.problem.empty() ? "installable on top\n" : "would be refused\n");
    }
    if (!plan.problem.empty()) {
        std::cerr << plan.problem << "\n";
        return kExitFailed;
    }
    return kExitOk;
}

namespace {

// One object serves all five subcommands, since one run parses exactly one of them. The name stays
// empty for list, and json stays false for save, delete and switch, which have no such flag.
struct ProfileArguments {
    GameFolderOption game;
    std::string name;
    bool json = false;
};

// Used by list and show alike, so a profile has the same shape in both. The array keeps the
// profile's package order, which is the order of installing, and is [] for a profile without
// packages.
json profileJson(const fs::path& game, const Profile& p) {
    json packages = json::array();
    for (const ProfilePackage& package : p.packages) {
        packages.push_back({{"package", utf8Text(profilePackagePath(game, package))},
                            {"name", utf8Text(package.displayText)}});
    }
    return {{"name", utf8Text(p.name)}, {"packages", packages}};
}

// Problems do not hide the profiles that could be read: those are still printed, but a single
// problem makes the exit status a failure. The problems go to standard error in both forms and are
// repeated inside the JSON object, so a script needs to read only one stream.
int listCommand(GameSession& session, bool asJson) {
    const ProfileListing listing = listProfiles(session.gameFolder);
    for (const std::string& problem : listing.problems) {
        std::cerr << problem << "\n";
    }
    if (asJson) {
        json profiles = json::array();
        for (const Profile& p : listing.profiles) {
            profiles.push_back(profileJson(session.gameFolder, p));
        }
        json problems = json::array();
        for (const std::string& problem : listing.problems) {
            problems.push_back(utf8Text(problem));
        }
        std::cout << json{{"profiles", profiles}, {"problems", problems}}.dump(2) << "\n";
    } else {
        for (const Profile& p : listing.profiles) {
            std::cout << p.name << "\t" << p.packages.size()
                      << (p.packages.size() == 1 ? " package\n" : " packages\n");
        }
        if (listing.profiles.empty()) {
            std::cout << "No profiles saved\n";
        }
    }
    return listing.problems.empty() ? kExitOk : kExitFailed;
}

// An unreadable profile prints nothing on standard output, with --json too, so a script must check
// the exit status before it parses.
int showCommand(GameSession& session, const std::string& name, bool asJson) {
    const ProfileResult read = readProfile(session.gameFolder, name);
    if (!read.ok) {
        std::cerr << read.message << "\n";
        return kExitFailed;
    }
    if (asJson) {
        std::cout << profileJson(session.gameFolder, read.profile).dump(2) << "\n";
        return kExitOk;
    }
    std::cout << read.profile.name << "\n";
    for (const ProfilePackage& p : read.profile.packages) {
        // The first column falls back to the package text kept in the profile when there is no
        // display text; the second is the path worked out for this game folder.
        std::cout << "  " << (p.displayText.empty() ? p.package : p.displayText) << "\t"
                  << profilePackagePath(session.gameFolder, p) << "\n";
    }
    // A profile without packages is valid: switching to it uninstalls everything, hence the
    // wording.
    if (read.profile.packages.empty()) {
        std::cout << "  (the plain game)\n";
    }
    return kExitOk;
}

// Called after a switch that succeeded. The lines go to standard error as remarks about files that
// were kept, and they leave the exit status alone.
void printChange(const OperationResult& result) {
    for (const std::string& kept : result.keptChangedFiles) {
        std::cerr << kKeptChangedFileLine << kept << "\n";
    }
    for (const std::string& missing : result.missingBackups) {
        std::cerr << "Backup missing, kept " << missing << "\n";
    }
}

// Adds one action to the profile command and binds its options to the shared arguments. The parser
// owns the returned subcommand, so the pointer must not be deleted; it is kept to ask later
// whether this action was the one parsed.
CLI::App* profileAction(CLI::App& command, const std::string& name, const std::string& what, bool named,
                        bool withJson, std::shared_ptr<ProfileArguments> args) {
    CLI::App* sub = command.add_subcommand(name, what);
    if (named) {
        sub->add_option("NAME", args->name, "the profile's name")->required();
    }
    // The option belongs to the subcommand, so it is written after the action, as in "profile list
    // --game DIR".
    args->game.addTo(*sub);
    if (withJson) {
        sub->add_flag("--json", args->json, "print one JSON object");
    }
    return sub;
}

const bool profileRegistered = registerCommand(
    "profile",
    {55, "profile save|show|delete|switch NAME | list [--game DIR] [--json]",
     "named sets of installed packages in their order (kept in lantrix/): save the installed set,\n"
     "list or show them, delete one, or switch to one in one journalled change (uninstalls what it\n"
     "does not hold, top first, installs the rest in order)",
     [](CLI::App& command) -> std::function<int()> {
         auto args = std::make_shared<ProfileArguments>();
         // Exactly one action must be given, so "profile" alone is already refused by the parser.
         command.require_subcommand(1);
         // Ties a subcommand to the code that runs it, so a new action needs one more entry and no
         // change to the dispatch below.
         struct Sub {
             CLI::App* app;
             std::function<int(GameSession&)> run;
         };
         // Shared because the returned function outlives this one and needs the list when it runs.
         auto subs = std::make_shared<std::vector<Sub>>();
         subs->push_back(
             {profileAction(command, "save", "save the installed packages as NAME", true, false, args),
              [args](GameSession& s) {
                  const ProfileResult r = saveProfile(s.gameFolder, args->name, s.log);
                  (r.ok ? std::cout : std::cerr) << r.message << "\n";
                  return r.ok ? kExitOk : kExitFailed;
              }});
         subs->push_back({profileAction(command, "list", "list the saved profiles", false, true, args),
                          [args](GameSession& s) { return listCommand(s, args->json); }});
         subs->push_back({profileAction(command, "show", "the packages of a profile", true, true, args),
                          [args](GameSession& s) { return showCommand(s, args->name, args->json); }});
         subs->push_back({profileAction(command, "delete", "delete a profile", true, false, args),
                          [args](GameSession& s) {
                              const ProfileResult r = deleteProfile(s.gameFolder, args->name, s.log);
                              (r.ok ? std::cout : std::cerr) << r.message << "\n";
                              return r.ok ? kExitOk : kExitFailed;
                          }});
         subs->push_back(
             {profileAction(command, "switch", "switch to a profile's packages", true, false, args),
              [args](GameSession& s) {
                  // On failure only the message is printed; kept files and missing backups are
                  // reported after a success alone.
                  const OperationResult r = switchProfile(s.gameFolder, args->name, s.log);
                  if (!r.ok) {
                      std::cerr << r.message << "\n";
                      return kExitFailed;
                  }
                  std::cout << "Switched to profile " << args->name << "\n";
                  printChange(r);
                  return kExitOk;
              }});
         // Runs after parsing: finds the action that was given, opens the session for its game
         // folder and hands it over. The session is opened in this one place, so the actions can
         // rely on its folder and log, and it lasts until the action returns.
         return [args, subs] {
             for (const Sub& sub : *subs) {
                 if (sub.app->parsed()) {
                     GameSession session;
                     // A value here is the exit status to stop with, and the action is then not
                     // run.
                     if (std::optional<int> stop = openGameSession(args->game, session)) {
                         return *stop;
                     }
                     return sub.run(session);
                 }
             }
             return kExitUsage;
         };
     }});

} // namespace

} // namespace lantrix::cli
