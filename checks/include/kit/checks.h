#pragma once

// Cross-file checks of a Rome: Total War `data` folder: the names one data file uses that another must
// define (a recruit line's unit, a requirement's factions and hidden resources, a unit's mount and models,
// a level's texts), and the names that must be unique. The files are read with the kit's own engines
// (building data, building descriptions, unit data) and the small readers of name_lists.h.
//
// Findings are written the way compilers write them, "FILE:LINE: error|warning: message [id]", so an
// editor can jump to the line. Files that are absent are skipped; the report says which checks ran.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kit::checks {

enum class Severity { Warning, Error };

struct Finding {
    std::string file; // the path of the file, as the folder was named plus the file's name
    int line = 0;     // 1-based; 0 when the finding is about the whole file
    Severity severity = Severity::Error;
    std::string message;
    std::string id; // one of the ids of checkList()
};

// "FILE:LINE: error: message [id]" ("FILE: error: ..." when the line is 0).
std::string formatFinding(const Finding& finding);
std::string_view severityWord(Severity severity); // "error" or "warning"

struct CheckDescription {
    std::string_view id;
    std::string_view summary;
};

// Every check, in the order the report lists them. Ids are stable: scripts select them with --only.
const std::vector<CheckDescription>& checkList();
bool isCheckId(std::string_view id);

// The data files the checks read, as the game names them (looked up in the folder ignoring ASCII case).
inline constexpr std::string_view kBuildingDataFile = "export_descr_buildings.txt";
inline constexpr std::string_view kDescriptionsFile = "export_buildings.txt";
inline constexpr std::string_view kUnitDataFile = "export_descr_unit.txt";
inline constexpr std::string_view kFactionsFile = "descr_sm_factions.txt";
inline constexpr std::string_view kMountFile = "descr_mount.txt";
inline constexpr std::string_view kModelFile = "descr_model_battle.txt";
inline constexpr std::string_view kCulturesFile = "descr_cultures.txt";
inline constexpr std::string_view kUnitTextFile = "export_units.txt"; // in text/
inline constexpr std::string_view kRebelFactionsFile = "descr_rebel_factions.txt";
inline constexpr std::string_view kMercenariesFile = "descr_mercenaries.txt"; // also in each campaign
inline constexpr std::string_view kStratFile = "descr_strat.txt";             // in each campaign
inline constexpr std::string_view kCampaignsFolder = "world/maps/campaign";
// export_buildings.txt is looked up in text/ first, where the game keeps it, then in the folder itself.

struct CheckRun {
    std::string id;
    bool ran = false;
    std::string skippedBecause; // when !ran: "descr_mount.txt is absent", "not selected", ...
};

struct Report {
    bool folderReadable = true;
    std::string error;                  // why the folder could not be checked, when !folderReadable
    std::vector<std::string> filesRead; // the data files found, as in Finding::file
    std::vector<CheckRun> checks;       // one per id of checkList(), in that order
    std::vector<Finding> findings;      // by file, then by line

    int count(Severity severity) const;
};

struct Options {
    std::set<std::string, std::less<>> only; // ids to run; empty runs every check
};

// Reads the folder's data files and runs the checks. Never throws; an unreadable folder (or one that
// cannot be checked in the memory there is) gives a report with folderReadable false. Only regular files
// are read, each of at most 256 MiB: anything else in a file's place is an unreadable-file finding.
Report checkDataFolder(const std::filesystem::path& folder, const Options& options = {});

// The path of the entry of the folder whose name equals the given one ignoring ASCII case (the game's own
// file system ignores case); the exact name is preferred. Empty when there is none.
std::filesystem::path findDataFile(const std::filesystem::path& folder, std::string_view name);

} // namespace kit::checks
