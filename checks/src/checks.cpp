/*
 * Checks a game data folder for names that one data file uses and another does not define, and
 * returns a Report with the findings and the ran-or-skipped state of the checks. checkDataFolder()
 * builds a Checker and runs it once: run() loads the files into DataFile values, the readers turn
 * them into shared name sets, models and line scans, and the checks then compare these. Line
 * numbers for building and unit findings come from a separate scan of the text, matched to the
 * model's entries by name and occurrence. Reading has to be finished before the first check,
 * because a reader can still turn a loaded file into an unread one.
 */
#include "kit/checks.h"

#include "folder_files.h"
#include "line_scan.h"
#include "text_lines.h"

#include "kit/files.h"
#include "kit/name_lists.h"
#include "kit/recruit_references.h"

#include "brennor/building_model.h"
#include "brennor/building_reader.h"
#include "brennor/descriptions_file.h"
#include "ostrel/unit_reader.h"

#include <algorithm>
#include <new>
#include <optional>
#include <system_error>
#include <unordered_map>

namespace kit::checks {

namespace fs = std::filesystem;

namespace {

// The ids, as checkList() lists them.
constexpr std::string_view kRecruitUnit = "recruit-unit";
constexpr std::string_view kRequirementFaction = "requirement-faction";
constexpr std::string_view kUnitOwnership = "unit-ownership";
constexpr std::string_view kHiddenResource = "hidden-resource";
constexpr std::string_view kUpgradeLevel = "upgrade-level";
constexpr std::string_view kDuplicateLevel = "duplicate-level";
constexpr std::string_view kDuplicateBuilding = "duplicate-building";
constexpr std::string_view kLevelTitle = "level-title";
constexpr std::string_view kUnitMount = "unit-mount";
constexpr std::string_view kUnitModel = "unit-model";
constexpr std::string_view kDuplicateUnit = "duplicate-unit";
constexpr std::string_view kSharedDictionary = "shared-dictionary";
constexpr std::string_view kStratUnit = "strat-unit";
constexpr std::string_view kStratBuilding = "strat-building";
constexpr std::string_view kMercenaryUnit = "mercenary-unit";
constexpr std::string_view kUnitText = "unit-text";
constexpr std::string_view kUnitCard = "unit-card";
constexpr std::string_view kBraceBalance = "brace-balance";
constexpr std::string_view kUnreadLine = "unread-line";
constexpr std::string_view kUnreadableFile = "unreadable-file";

std::string inQuotes(std::string_view name) {
    std::string text(1, '"');
    text.append(name).push_back('"');
    return text;
}

// One data file of the folder: where it is, whether it was there and could be read, and its bytes.
struct DataFile {
    // A view, so the text behind it has to outlive the DataFile; the callers pass the file name
    // constants.
    std::string_view name;
    std::string path; // as findings name it
    // Three states are used: absent (present and read false), there but unusable (present true,
    // read false, why set) and usable (both true). missing() words its reason from these fields.
    bool present = false;
    bool read = false;
    std::string why; // when present but !read: why the checks that need it are skipped
    // The building, unit and description readers empty this once they have parsed it, so later
    // checks must work from the models and scans. The campaign, mercenary and rebel files keep
    // their bytes, since they are parsed inside their checks.
    std::string bytes;
};

// What a data file may hold besides 8-bit text.
enum class Layout { Text, TextOrUtf16 };

// The names a requirement text uses: the members of every `factions { ... }` and `building_factions { ... }`
// group, and the word after every `hidden_resource`. Braces and commas may be glued to the words.
struct RequirementNames {
    // Kept in text order with repeats, and as copies, so they do not depend on the scanned text
    // staying alive.
    std::vector<std::string> factions;
    std::vector<std::string> hiddenResources;
};

// Cuts a requirement into words at blanks, tabs, bars and commas, with each brace as a token of
// its own. "factions{a,b, }" gives factions, {, a, b, }. The tokens are views into text, so they
// must not be used after it is gone. The vector is cleared first, so a caller may reuse it.
void tokenizeRequirement(std::string_view text, std::vector<std::string_view>& tokens) {
    tokens.clear();
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) {
        // Keeps empty words out when separators follow one another: in "a, b" the comma ends "a"
        // and the blank after it finds start equal to end.
        if (end > start)
            tokens.push_back(text.substr(start, end - start));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '|' || c == ',') {
            flush(i);
            start = i + 1;
        } else if (c == '{' || c == '}') {
            flush(i);
            // A one-character view into the text rather than a literal, which lets
            // scanRequirement() tell where a group begins and ends even when the brace was glued
            // to a word.
            tokens.push_back(text.substr(i, 1));
            start = i + 1;
        }
    }
    // The last word has no separator after it, so it has to be flushed here or it would be lost.
    flush(text.size());
}

// Appends to names and does not clear it, so that forEachRequirement() can gather a level's
// faction text and its other requirements in one RequirementNames. Words that belong to neither
// form, such as operators, are passed over.
void scanRequirement(std::string_view text, RequirementNames& names) {
    std::vector<std::string_view> tokens;
    tokenizeRequirement(text, tokens);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if ((tokens[i] == "factions" || tokens[i] == "building_factions") && i + 1 < tokens.size() &&
            tokens[i + 1] == "{") {
            // Starts behind the "{" and stops on the "}", which the outer loop's ++i then steps
            // over. In "factions { a, b, } and x" the members are a and b, and scanning goes on at
            // "and". A group without its "}" takes the remaining tokens as members.
            for (i += 2; i < tokens.size() && tokens[i] != "}"; ++i)
                if (tokens[i] != "{")
                    names.factions.emplace_back(tokens[i]);
        } else if (tokens[i] == "hidden_resource" && i + 1 < tokens.size() && tokens[i + 1] != "{" &&
                   tokens[i + 1] != "}") {
            // ++i consumes the resource name, so the outer loop does not look at it again as a
            // possible keyword.
            std::string_view resource = tokens[++i];
            // A quoted name is compared without its quotes. The size test keeps a lone quote
            // character, which is both front and back, from being cut to a negative length.
            if (resource.size() >= 2 && resource.front() == '"' && resource.back() == '"')
                resource = resource.substr(1, resource.size() - 2);
            names.hiddenResources.emplace_back(resource);
        }
    }
}

// The members of a faction text as the building reader keeps it (words with their commas).
void scanFactionGroup(std::string_view text, RequirementNames& names) {
    // Here the text has no leading "factions" keyword, so scanRequirement() would find no group in
    // it. What is left after dropping the braces counts as a name: "a, b," gives a and b.
    std::vector<std::string_view> tokens;
    tokenizeRequirement(text, tokens);
    for (std::string_view token : tokens)
        if (token != "{" && token != "}")
            names.factions.emplace_back(token);
}

// The model-side key of a capability, matching detail::capabilityLineKey() of its line.
std::string capabilityKey(const brennor::Capability& capability) {
    // The separator character divides the kind from the name, so a recruit line and an agent line
    // with the same name get different keys and are counted apart. The text built here has to stay
    // equal to the scan's key; otherwise findKeyed() finds nothing and the finding falls back to
    // the level's header line.
    if (capability.kind == brennor::kRecruit)
        return "recruit\x1f" + capability.name.str();
    if (capability.kind == brennor::kAgent)
        return "agent\x1f" + capability.name.str();
    if (capability.kind == brennor::kBonus)
        return "bonus\x1f" + capability.name.str();
    // This kind is keyed by its keyword alone, so several such lines in one level are told apart
    // by their order.
    if (capability.kind == brennor::kUpgradeBodyguard)
        return std::string(brennor::kUpgradeBodyguard);
    if (capability.kind == brennor::kKeptLine)
        return detail::capabilityLineKey(capability.name);
    return capability.name.str(); // upgrade keywords
}

// Counts how often each key has been met, for "the k-th line of this key".
class Occurrences {
public:
    // Returns how many times the key was met before this call and counts the call itself. The keys
    // a, a, b, a give 0, 1, 0, 2. It therefore has to be called exactly once per entry, in file
    // order; an extra or left-out call would shift the lines of the later entries with that key.
    int next(std::string_view key) {
        const auto found = counts_.find(std::string(key));
        if (found == counts_.end()) {
            counts_.emplace(std::string(key), 1);
            return 0;
        }
        return found->second++;
    }

private:
    std::unordered_map<std::string, int> counts_;
};

// Holds the state of one run over one folder. run() moves the report out and the readers add to
// the members, so an object serves for a single call. complexLines_, levels_ and unitPlaces_ hold
// pointers into other members, so the models and scans must not change once the locate functions
// have run, and a copied Checker would point into the old one.
class Checker {
public:
    Checker(const fs::path& folder, const Options& options) : folder_(folder), options_(options) {}

    // Works in four phases: load the files, read them into the members, run or skip the checks,
    // then order the findings. Each check id must end in ran() or skip(); otherwise its entry
    // stays at "did not run" with no reason.
    Report run() {
        if (!openFolder())
            return std::move(report_);
        // Filled before the first ran() or skip(), because runOf() looks the id up in this list
        // and needs at least one entry to fall back on.
        for (const CheckDescription& check : checkList())
            report_.checks.push_back({std::string(check.id), false, {}});

        DataFile buildings = load(kBuildingDataFile);
        // Looked for in the text folder first and then in the data folder itself, and accepted as
        // UTF-16 as well as 8-bit text.
        DataFile descriptions = load(kDescriptionsFile, Layout::TextOrUtf16, "text");
        DataFile units = load(kUnitDataFile);
        DataFile factions = load(kFactionsFile);
        DataFile cultures = load(kCulturesFile);
        DataFile mounts = load(kMountFile);
        DataFile models = load(kModelFile);
        // Unlike the building descriptions, this file counts as absent when the text folder does
        // not hold it, even if one of that name lies in the data folder.
        DataFile unitTexts = load(kUnitTextFile, Layout::TextOrUtf16, "text", /*alsoInFolder=*/false);
        DataFile rebels = load(kRebelFactionsFile);
        std::vector<DataFile> mercenaries;
        // Added even when it is absent; checkCampaignUnits() passes over entries that were not
        // read and uses the rest.
        mercenaries.push_back(load(kMercenariesFile));
        std::vector<DataFile> strats;
        const fs::path campaigns = detail::findPath(folder_, kCampaignsFolder);
        if (!campaigns.empty()) {
            // Each campaign folder adds one entry to both lists, whether or not it holds the
            // files, so one campaign without a descr_strat.txt does not keep the others from being
            // checked.
            for (const fs::path& campaign : detail::subFolders(campaigns)) {
                strats.push_back(loadAt(campaign, kStratFile));
                mercenaries.push_back(loadAt(campaign, kMercenariesFile));
            }
        }

        // The order of the first two matters: readFactions() fills factionNames_, which
        // addCulture() consults to leave out names already known. All the readers come before the
        // tests below, since holdsNothing() may clear a file's read flag.
        readFactions(factions);
        readCultures(cultures);
        readTypes(mounts, mountTypes_);
        readTypes(models, modelTypes_);
        readBuildings(buildings);
        readDescriptions(descriptions, descriptionKeys_, &descriptionKeyList_, "building");
        readDescriptions(unitTexts, unitTextKeys_, nullptr, "unit");
        readUnits(units);

        if (buildings.read && units.read)
            checkRecruits(buildings);
        else
            skip(kRecruitUnit, missing({&buildings, &units}));
        if (buildings.read && factions.read)
            checkRequirementFactions(buildings);
        else
            skip(kRequirementFaction, missing({&buildings, &factions}));
        if (units.read && factions.read)
            checkOwnership(units);
        else
            skip(kUnitOwnership, missing({&units, &factions}));
        if (!buildings.read)
            skip(kHiddenResource, missing({&buildings}));
        else if (buildingLines_.hiddenResourcesLine == 0)
            skip(kHiddenResource, "export_descr_buildings.txt has no hidden_resources line");
        else
            checkHiddenResources(buildings);
        // These three compare the building file with itself, so no second file is needed. When it
        // was not read, the loop below gives the three ids the same reason.
        if (buildings.read) {
            checkUpgrades(buildings);
            checkDuplicateLevels(buildings);
            checkDuplicateBuildings(buildings);
        } else {
            for (std::string_view id : {kUpgradeLevel, kDuplicateLevel, kDuplicateBuilding})
                skip(id, missing({&buildings}));
        }
        if (buildings.read && descriptions.read)
            checkTitles(buildings);
        else
            skip(kLevelTitle, missing({&buildings, &descriptions}));
        if (units.read && mounts.read)
            checkMounts(units);
        else
            skip(kUnitMount, missing({&units, &mounts}));
        if (units.read && models.read)
            checkModels(units);
        else
            skip(kUnitModel, missing({&units, &models}));
        if (units.read) {
            checkDuplicateUnits(units);
            checkSharedDictionaries(units);
        } else {
            for (std::string_view id : {kDuplicateUnit, kSharedDictionary})
                skip(id, missing({&units}));
        }
        // These functions choose between ran() and skip() themselves, because that depends on a
        // whole list of files: one readable file is enough for the check to run.
        checkCampaignUnits(units, strats, kStratUnit, UnitLineForm::Strat,
                           "no campaign folder under world/maps/campaign holds a descr_strat.txt");
        checkStratBuildings(buildings, strats);
        // The rebel factions file joins the mercenary files so that both are checked under one id.
        // The two sources are moved from here and must not be used below; the unread-line summary
        // therefore goes through mercenaryFiles.
        std::vector<DataFile> mercenaryFiles = std::move(mercenaries);
        mercenaryFiles.push_back(std::move(rebels));
        checkCampaignUnits(units, mercenaryFiles, kMercenaryUnit, UnitLineForm::Mercenary,
                           "there is no descr_mercenaries.txt and no descr_rebel_factions.txt");
        if (units.read && unitTexts.read)
            checkUnitTexts(units);
        else
            skip(kUnitText, missing({&units, &unitTexts}));
        checkUnitCards(units, factions);
        if (buildings.read)
            checkBraces(buildings);
        else
            skip(kBraceBalance, missing({&buildings}));
        // unread-line has no function of its own: the readers and checkCampaignUnits() add its
        // findings on the way. It counts as run when at least one file still counts as read, so
        // this has to come after the last reader. A file that held no records no longer counts.
        bool anyRead = false;
        for (const DataFile* file :
             {&buildings, &descriptions, &units, &factions, &cultures, &mounts, &models, &unitTexts})
            anyRead = anyRead || file->read;
        for (const DataFile& file : strats)
            anyRead = anyRead || file.read;
        for (const DataFile& file : mercenaryFiles)
            anyRead = anyRead || file.read;
        if (anyRead)
            ran(kUnreadLine);
        else
            skip(kUnreadLine, "no data file was read");
        // Needs no file to be there, because the loading itself is what it checks.
        ran(kUnreadableFile);

        // Findings of unselected checks were never added; order them by file, then line. A level read twice
        // from one header line would report the same finding twice: it is kept once.
        std::stable_sort(report_.findings.begin(), report_.findings.end(),
                         [](const Finding& a, const Finding& b) {
                             // Within one file and line the sort is stable, so the findings stay
                             // in the order in which the readers and checks added them.
                             return a.file != b.file ? a.file < b.file : a.line < b.line;
                         });
        const auto same = [](const Finding& a, const Finding& b) {
            return a.file == b.file && a.line == b.line && a.id == b.id && a.message == b.message;
        };
        report_.findings.erase(std::unique(report_.findings.begin(), report_.findings.end(), same),
                               report_.findings.end());
        // Moves the findings out instead of copying them; report_ is of no further use after this.
        return std::move(report_);
    }

private:
    // --- the folder and its files ---

    bool openFolder() {
        // The error_code overloads report failure by their return value instead of throwing, so an
        // unreachable path ends in a plain message in the report.
        std::error_code ec;
        if (!fs::is_directory(folder_, ec)) {
            report_.folderReadable = false;
            report_.error = fs::exists(folder_, ec) ? folder_.string() + " is not a folder"
                                                    : folder_.string() + " does not exist";
            return false;
        }
        // Opened just to see whether the folder can be listed. A folder may exist and still refuse
        // to be read, and without this test its files would later look merely absent.
        fs::directory_iterator entries(folder_, ec);
        if (ec) {
            report_.folderReadable = false;
            report_.error = "cannot read the folder " + folder_.string() + ": " + ec.message();
            return false;
        }
        return true;
    }

    // The file of the name in the sub-folder `inFolder` of the data folder (when given), else in the data
    // folder itself (unless alsoInFolder is false).
    DataFile load(std::string_view name, Layout layout = Layout::Text, std::string_view inFolder = {},
                  bool alsoInFolder = true) {
        // The sub-folder wins when it holds the file. When it does not, the search falls through
        // to the data folder, unless alsoInFolder forbids that.
        if (!inFolder.empty()) {
            const fs::path sub = detail::findEntry(folder_, inFolder);
            if (!sub.empty() && !detail::findEntry(sub, name).empty())
                return loadAt(sub, name, layout);
            if (!alsoInFolder) {
                // An absent file still gets the path where it was expected, while present and read
                // stay false, so that missing() reports it as absent.
                DataFile file;
                file.name = name;
                file.path = (folder_ / std::string(inFolder) / std::string(name)).string();
                return file;
            }
        }
        return loadAt(folder_, name, layout);
    }

    // An absent file gives no finding here, since absence is a reason to skip checks and not a
    // fault. A file that is there but cannot be used adds an unreadable-file finding and returns
    // with read still false.
    DataFile loadAt(const fs::path& folder, std::string_view name, Layout layout = Layout::Text) {
        DataFile file;
        file.name = name;
        const fs::path path = detail::findEntry(folder, name);
        if (path.empty()) {
            file.path = (folder / std::string(name)).string();
            return file;
        }
        file.path = path.string();
        file.present = true;
        // Set before the attempt, so that each early return below carries a reason; it has no
        // effect once read is true.
        file.why = "could not be read";
        detail::Loaded read = detail::loadRegularFile(path);
        if (!read.ok) {
            add(kUnreadableFile, file.path, 0, Severity::Error, read.error);
            return file;
        }
        std::string what;
        // Decided on the bytes before a reader sees them. Binary content is refused for both
        // layouts, UTF-16 only where the layout is Text.
        const detail::Content content = detail::sniff(read.bytes, what);
        if (content == detail::Content::Binary ||
            (content == detail::Content::Utf16 && layout == Layout::Text)) {
            add(kUnreadableFile, file.path, 0, Severity::Error,
                "the file holds " + what + "; the game reads " + std::string(name) + " as 8-bit text");
            // Shortens the description to what stands before its first " (": a text of the form "A
            // (B)" leaves "could not be read (A)". Without such a part, find() gives npos and
            // substr() keeps the whole text.
            file.why = "could not be read (" + what.substr(0, what.find(" (")) + ")";
            return file;
        }
        file.bytes = std::move(read.bytes);
        file.read = true;
        // Recorded as soon as the bytes are in, so the list may include a file that holdsNothing()
        // later marks as unread.
        report_.filesRead.push_back(file.path);
        return file;
    }

    // A file that was read but holds none of the records it is for: the checks that need it are skipped.
    void holdsNothing(DataFile& file, std::string_view records, std::string_view how) {
        // Reported as an error because an empty set of names would otherwise make each reference
        // to this file look wrong. Clearing read turns the affected checks into skips, and why
        // then explains them in missing().
        add(kUnreadableFile, file.path, 0, Severity::Error,
            "no " + std::string(records) + " found in the file (" + std::string(how) +
                "); the checks that need it are skipped");
        file.read = false;
        file.why = "holds no " + std::string(records);
        // Assigning a new string gives up the old buffer; clear() would usually keep its memory.
        file.bytes = std::string();
    }

    // Joins the reasons of those files that were not read, in the order given: with A absent and B
    // empty of units it gives "A is absent, B holds no unit". The result is empty when all were
    // read, so it is meant for the skip branches.
    static std::string missing(std::initializer_list<const DataFile*> needed) {
        std::string why;
        for (const DataFile* file : needed) {
            if (file->read)
                continue;
            if (!why.empty())
                why += ", ";
            why += std::string(file->name) + (file->present ? " " + file->why : " is absent");
        }
        return why;
    }

    // --- the report ---

    bool selected(std::string_view id) const { return options_.only.empty() || options_.only.count(id) > 0; }

    // Returns a reference into report_.checks, so that list must not grow while the reference is
    // in use.
    CheckRun& runOf(std::string_view id) {
        for (CheckRun& run : report_.checks)
            if (run.id == id)
                return run;
        return report_.checks.front(); // every id is listed
    }

    // A check that was not selected is marked so here, yet its function goes on through its loops;
    // add() then drops what it finds. The functions therefore need no selection test of their own.
    void ran(std::string_view id) {
        CheckRun& run = runOf(id);
        run.ran = selected(id);
        if (!run.ran)
            run.skippedBecause = "not selected";
    }

    // "not selected" takes precedence over the reason given, so a user who left the check out is
    // not told about missing files.
    void skip(std::string_view id, std::string why) {
        CheckRun& run = runOf(id);
        run.ran = false;
        run.skippedBecause = selected(id) ? std::move(why) : "not selected";
    }

    void add(std::string_view id, const std::string& file, int line, Severity severity, std::string message) {
        if (selected(id))
            report_.findings.push_back({file, line, severity, std::move(message), std::string(id)});
    }

    // --- reading ---

    void addCulture(const std::string& culture) {
        // A culture named by both the factions file and the cultures file enters cultureNames_
        // once, because the second time factionNames_ already holds it.
        if (!factionNames_.contains(culture))
            cultureNames_.push_back(culture);
        factionNames_.add(culture);
    }

    void readFactions(DataFile& file) {
        if (!file.read)
            return;
        // Lines the reader could not take are reported even when no faction is found, so these
        // warnings come before the early return.
        FactionNames names = readFactionNames(file.bytes);
        for (const UnreadLine& line : names.unread)
            add(kUnreadLine, file.path, line.line, Severity::Warning, line.why);
        if (names.factions.empty()) {
            holdsNothing(file, "faction", "neither `faction NAME` lines nor a \"factions\": [ ... ] list");
            return;
        }
        for (const NamedLine& faction : names.factions) {
            factionNames_.add(faction.name);
            // factionNames_ mixes factions with cultures and "all". This list holds the factions
            // alone, which checkUnitCards() needs to tell them apart.
            factionList_.push_back(faction.name);
        }
        for (const NamedLine& culture : names.cultures)
            addCulture(culture.name);
        // Lets ownership and requirement texts use "all" without a finding. It goes into
        // factionNames_ alone, so the card check does not look for a picture folder of that name,
        // nor the title check for such a suffix.
        factionNames_.add("all");
    }

    void readCultures(DataFile& file) {
        if (!file.read)
            return;
        const std::vector<NamedLine> cultures = readCultureNames(file.bytes);
        // An empty result makes this file unread, but any cultures taken from the factions file
        // stay known.
        if (cultures.empty()) {
            holdsNothing(file, "culture", "neither `culture NAME` lines nor a \"cultures\": [ ... ] list");
            return;
        }
        for (const NamedLine& culture : cultures)
            addCulture(culture.name);
    }

    // Shared by the mount file and the battle model file, whose records both begin with a `type
    // NAME` line; types is the set that the matching check will consult.
    void readTypes(DataFile& file, NameSet& types) {
        if (!file.read)
            return;
        const TypeNames names = readTypeNames(file.bytes);
        for (const NamedLine& type : names.types)
            types.add(type.name);
        for (const UnreadLine& line : names.unread)
            add(kUnreadLine, file.path, line.line, Severity::Warning, line.why);
        if (names.types.empty())
            holdsNothing(file, "type", "no `type NAME` line");
    }

    void readBuildings(DataFile& file) {
        if (!file.read)
            return;
        // The scans first: then the bytes are handed to the model, which keeps them, instead of a copy.
        // The reader keeps each blank line, which costs it tens of bytes: they are taken out, and the lines
        // it names are numbered back.
        buildingLines_ = detail::scanBuildingLines(file.bytes);
        // Taken from the bytes before blank lines are removed, so the line numbers in both scans
        // are those of the file.
        braces_ = detail::scanBraces(file.bytes);
        const detail::LineMap lines = detail::dropBlankLines(file.bytes);
        brennor::ReadResult result = brennor::readBuildingData(std::move(file.bytes), buildingModel_);
        // The move leaves the string in an unspecified state; this makes it empty for certain.
        file.bytes = std::string();
        result.stopLineNumber = lines.original(result.stopLineNumber);
        for (brennor::NotKeptLine& line : result.notKept)
            line.lineNumber = lines.original(line.lineNumber);
        for (brennor::ReadRemark& remark : result.remarks)
            remark.lineNumber = lines.original(remark.lineNumber);
        // A stop does not clear file.read: the checks still run on what was read before that line.
        if (result.stopped)
            add(kUnreadLine, file.path, result.stopLineNumber, Severity::Error,
                "the building reader cannot take this line and stops here; the rest of the file is not "
                "checked");
        for (const brennor::NotKeptLine& line : result.notKept)
            add(kUnreadLine, file.path, line.lineNumber, Severity::Warning,
                "the building reader does not take this line");
        for (const brennor::ReadRemark& remark : result.remarks)
            if (remark.kind != brennor::RemarkKind::LevelNameTwice) // the duplicate-level check says it
                add(kUnreadLine, file.path, remark.lineNumber, Severity::Warning,
                    "the building reader keeps this line as written: " + remark.what);
        // The reader's list can be shorter than its count. With 120 lines counted and 100 listed,
        // one finding says that 20 more follow, placed at the last listed line, or at no line when
        // the list is empty.
        if (result.notKeptCount > static_cast<int>(result.notKept.size()))
            add(kUnreadLine, file.path, result.notKept.empty() ? 0 : result.notKept.back().lineNumber,
                Severity::Warning,
                std::to_string(result.notKeptCount - static_cast<int>(result.notKept.size())) +
                    " more lines that the building reader does not take follow");
        // Needs both the finished model and the scan, and stores pointers into them, so nothing
        // may change either one after this call.
        locateBuildings();
        // When the reader stopped, the finding above already explains why there may be no block,
        // so the file is not also reported as empty.
        if (complexLines_.empty() && !result.stopped)
            holdsNothing(file, "building", "no `building NAME` block");
    }

    // The keys of a file of `{KEY}text` entries (export_buildings.txt, export_units.txt), lower case.
    void readDescriptions(DataFile& file, NameSet& keys, std::vector<std::string>* keyList,
                          std::string_view texts) {
        if (!file.read)
            return;
        brennor::DescriptionList list;
        // Works on the text as loaded, which may be UTF-16 here. The entries hold what is needed
        // afterwards, so the bytes are released at once.
        const brennor::DescriptionsReadResult result = brennor::readDescriptions(file.bytes, list);
        file.bytes = std::string();
        if (result.status == brennor::DescriptionsReadStatus::TooManyEntries) {
            // A list cut off at a limit would make later keys look missing, so the file is treated
            // as unread and the title or text check is skipped.
            add(kUnreadableFile, file.path, 0, Severity::Error, result.error);
            file.read = false;
            file.why = "could not be read (too many entries)";
            return;
        }
        // The game's key is the text in the braces: what follows the '}' (a title after a blank rather than
        // a tab, or glued to the brace) is no part of it.
        for (const brennor::DescriptionEntry& entry : list.entries)
            if (!entry.isRemoved()) {
                const std::string_view whole = entry.key;
                // For a line that begins "{TOWN} Title" the stored key becomes "{town}". A key
                // without a closing brace is kept whole.
                const std::size_t close = whole.find('}');
                std::string key =
                    files::lowerAscii(close == std::string_view::npos ? whole : whole.substr(0, close + 1));
                // Has to come before the move below, which leaves key without its text.
                keys.add(key);
                // The list form is wanted for the building texts alone, where
                // collectSuffixedTitles() walks the keys one by one; the unit texts pass null.
                if (keyList)
                    keyList->push_back(std::move(key));
            }
        if (keys.empty())
            holdsNothing(file, "{KEY} entry", "no line begins a " + std::string(texts) + " text with {KEY}");
    }

    void readUnits(DataFile& file) {
        if (!file.read)
            return;
        // Done before the blank lines are dropped, so that unitLines_ holds the file's own line
        // numbers.
        unitLines_ = detail::scanUnitLines(file.bytes);
        // As for the building file: the reader keeps each blank line.
        const detail::LineMap lines = detail::dropBlankLines(file.bytes);
        ostrel::ReadResult result = ostrel::readUnitText(file.bytes, unitData_);
        file.bytes = std::string();
        // These are the line numbers the findings below use, so they are turned back into the
        // file's own numbering first.
        for (ostrel::NotKeptKey& key : result.notKept)
            key.firstLine = lines.original(key.firstLine);
        // Pairs each unit record with its scan entry; the checks rely on the result having one
        // element per unit.
        locateUnits();
        // The reader lists, per key and reason, the lines whose values it could not take. A value it merely
        // does not write back ("None" as an officer) is no fault of the file.
        for (const ostrel::NotKeptKey& key : result.notKept) {
            const std::string lines =
                key.lines == 1 ? std::string(" (1 line)") : " (" + std::to_string(key.lines) + " lines)";
            // Two reasons lead to a finding: a value that could not be taken, and a value that a
            // later line of the same unit sets again. Other reasons are passed over.
            if (key.reason == ostrel::NotKeptReason::Value)
                add(kUnreadLine, file.path, key.firstLine, Severity::Warning,
                    "the unit reader cannot take a value of this " + inQuotes(key.key) + " line" + lines);
            else if (key.reason == ostrel::NotKeptReason::Replaced)
                add(kUnreadLine, file.path, key.firstLine, Severity::Warning,
                    "a later " + inQuotes(key.key) + " line of the same unit sets these values again" +
                        lines);
        }
        // As for the building lines, the list of keys can be shorter than the count, and the
        // difference is reported as one finding at the last listed key.
        if (result.notKeptKeys > static_cast<std::int32_t>(result.notKept.size()))
            add(kUnreadLine, file.path, result.notKept.empty() ? 0 : result.notKept.back().firstLine,
                Severity::Warning,
                "lines of " +
                    std::to_string(result.notKeptKeys - static_cast<std::int32_t>(result.notKept.size())) +
                    " more keys that the unit reader cannot take follow");
        if (unitData_.units.empty())
            holdsNothing(file, "unit", "no `type NAME` line");
    }

    // --- where the models' entries stand in their files ---

    struct LevelPlace {
        // The pointers lead into buildingModel_ and buildingLines_, which own the data. complex
        // and level are set for each place in levels_.
        const brennor::Complex* complex = nullptr;
        const brennor::Level* level = nullptr;
        const detail::BuildingLines* buildingLines = nullptr; // null when the scan did not find it
        // Null when the scan has no header of that name; findings then use the building's line,
        // and 0 when that is unknown too.
        const detail::LevelLines* levelLines = nullptr;
    };

    // The entries of a scan by name, for "the k-th of the name, or the last one before it".
    template <typename Entry> class ByName {
    public:
        // Stores pointers to the entries, not copies, so the vector passed in has to outlive both
        // this object and the pointers that find() hands out.
        explicit ByName(const std::vector<Entry>& entries) {
            for (const Entry& entry : entries)
                byName_[entry.name].push_back(&entry);
        }
        const Entry* find(std::string_view name, int k) const {
            const auto found = byName_.find(name);
            if (found == byName_.end())
                return nullptr;
            // k counts from 0 and must not be negative. With two entries of the name, k = 0, 1 and
            // 5 give the first, the second and the second again. The size is at least 1, because a
            // name enters the map together with its first entry, so the subtraction cannot wrap.
            return found->second[std::min(static_cast<std::size_t>(k), found->second.size() - 1)];
        }

    private:
        struct Hash {
            using is_transparent = void;
            // Together with the is_transparent mark and std::equal_to<>, this lets find() take a
            // string_view without building a std::string. It works because the library gives equal
            // hashes for a string and a view of the same characters.
            std::size_t operator()(std::string_view s) const noexcept {
                return std::hash<std::string_view>{}(s);
            }
        };
        std::unordered_map<std::string, std::vector<const Entry*>, Hash, std::equal_to<>> byName_;
    };

    // Walks the model in order and fills complexLines_ and levels_. If a building name is defined
    // twice, the first complex gets the first block of the scan and the second complex the second
    // block. The levels of one complex end up next to each other in levels_, which checkUpgrades()
    // depends on.
    void locateBuildings() {
        Occurrences buildingsMet;
        const ByName<detail::BuildingLines> buildings(buildingLines_.buildings);
        for (const brennor::Complex& complex : buildingModel_.complexes) {
            if (brennor::isBlank(complex))
                continue;
            // The k-th building line of the name, or the last one before it.
            const detail::BuildingLines* lines =
                buildings.find(complex.name, buildingsMet.next(complex.name));
            complexLines_.push_back({&complex, lines});
            // Counted afresh for each complex, because the scan also lists the levels per
            // building; the same level name in another building must not shift the count.
            Occurrences levelsMet;
            static const std::vector<detail::LevelLines> kNoLevels;
            // Both sides of the choice are lvalues of one type, so this binds to the scan's own
            // vector. With a temporary in place of kNoLevels, the expression would make a copy,
            // and the pointers kept in levels_ would outlive it.
            const ByName<detail::LevelLines> levelLines(lines ? lines->levels : kNoLevels);
            brennor::forEachLiveLevelOf(complex, [&](brennor::Index, const brennor::Level& level) {
                // A header line read once per declaration of its name makes several levels of one line:
                // the k-th header of the name, or the last one before it.
                levels_.push_back(
                    {&complex, &level, lines, levelLines.find(level.name, levelsMet.next(level.name))});
            });
        }
    }

    // 0 stands for an unknown line, as in Finding.
    int buildingLine(const detail::BuildingLines* lines) const { return lines ? lines->line : 0; }
    int levelLine(const LevelPlace& place) const {
        return place.levelLines ? place.levelLines->line : buildingLine(place.buildingLines);
    }

    // Calls visit(capability, line) for every capability of the level, with the line it stands on (the
    // level's header line when the scan did not find it).
    template <typename Visit> void forEachCapability(const LevelPlace& place, Visit visit) const {
        // The k-th capability of a key in the model is taken to stand on the k-th line of that key
        // in the scan. Two recruit lines for the same unit get k = 0 and k = 1 and so are reported
        // on their own lines.
        Occurrences met;
        for (const brennor::Capability& capability : place.level->capabilities) {
            if (brennor::isBlank(capability))
                continue;
            const std::string key = capabilityKey(capability);
            const int k = met.next(key);
            const detail::KeyedLine* line =
                place.levelLines ? detail::findKeyed(place.levelLines->capabilities, key, k) : nullptr;
            visit(capability, line ? line->line : levelLine(place));
        }
    }

    template <typename Visit> void forEachUpgrade(const LevelPlace& place, Visit visit) const {
        Occurrences met;
        std::vector<std::string_view> words;
        for (const brennor::Text& upgrade : place.level->upgrades) {
            // The first word is the level upgraded to, and the rest is its requirement. visit
            // receives the whole text, that first word and the line. The words are views into the
            // upgrade's text, and the vector is reused on the next round, so visit must not keep
            // them.
            detail::splitAt(upgrade, " |", words);
            if (words.empty())
                continue;
            const int k = met.next(words.front());
            const detail::KeyedLine* line =
                place.levelLines ? detail::findKeyed(place.levelLines->upgrades, words.front(), k) : nullptr;
            visit(upgrade, words.front(), line ? line->line : levelLine(place));
        }
    }

    void locateUnits() {
        // Groups the scan's units by type, so that a type defined several times is matched in file
        // order: its second record goes with the second entry.
        std::unordered_map<std::string, std::vector<const detail::UnitLines*>> byType;
        for (const detail::UnitLines& lines : unitLines_)
            byType[lines.type].push_back(&lines);
        Occurrences met;
        for (const ostrel::UnitRecord& unit : unitData_.units) {
            const int k = met.next(unit.type);
            const auto found = byType.find(unit.type);
            const detail::UnitLines* lines = nullptr;
            if (found != byType.end() && k < static_cast<int>(found->second.size()))
                lines = found->second[static_cast<std::size_t>(k)];
            // Pushed for unmatched units as well. The checks use one index for unitPlaces_ and
            // unitData_.units, so leaving an element out would attach later units to the wrong
            // lines.
            unitPlaces_.push_back(lines);
        }
    }

    // Tries the line that names this owner, then the unit's first line, then 0 when the scan does
    // not know the unit.
    static int ownerLine(const detail::UnitLines* lines, std::string_view owner) {
        if (!lines)
            return 0;
        const int line = lines->lineOfOwner(owner);
        return line ? line : lines->line;
    }

    // The same fallback for a key such as "mount" or "dictionary": the key's line, the unit's
    // line, then 0.
    static int unitLine(const detail::UnitLines* lines, std::string_view key) {
        if (!lines)
            return 0;
        const int line = lines->lineOf(key);
        return line ? line : lines->line;
    }

    // --- the checks ---

    void checkRecruits(const DataFile& buildings) {
        ran(kRecruitUnit);
        // Built once from the unit model, so each recruit line costs a lookup and not a walk
        // through all units.
        NameSet types;
        for (const ostrel::UnitRecord& unit : unitData_.units)
            types.add(unit.type);
        for (const LevelPlace& place : levels_)
            forEachCapability(place, [&](const brennor::Capability& capability, int line) {
                if (capability.kind == brennor::kRecruit && !recruitNameIsDefined(capability.name, types))
                    add(kRecruitUnit, buildings.path, line, Severity::Error,
                        "recruit names the unit " + inQuotes(capability.name) + ", which " +
                            std::string(kUnitDataFile) + " does not define");
            });
    }

    void checkFactionNames(const RequirementNames& names, const std::string& file, int line,
                           std::string_view where) {
        for (const std::string& name : names.factions)
            if (!factionNames_.contains(name))
                add(kRequirementFaction, file, line, Severity::Error,
                    std::string(where) + " names " + inQuotes(name) + ", which is no faction or culture of " +
                        std::string(kFactionsFile));
    }

    // Every requirement text of a level: its header, its capability lines and its upgrades lines.
    template <typename Visit> void forEachRequirement(const LevelPlace& place, Visit visit) const {
        // The reader keeps a level's faction members apart from its other conditions, so the two
        // texts need different scans; both results are visited together, on the header line.
        RequirementNames header;
        scanFactionGroup(place.level->factions, header);
        scanRequirement(place.level->otherRequirements, header);
        visit(header, levelLine(place), "the requirement of level " + inQuotes(place.level->name));
        forEachCapability(place, [&](const brennor::Capability& capability, int line) {
            RequirementNames names;
            // A line kept as written has its full text in name, so its faction groups and hidden
            // resources have to be found there; the separate requirement fields are not used for
            // this kind.
            if (capability.kind == brennor::kKeptLine) {
                scanRequirement(capability.name, names);
            } else {
                scanFactionGroup(capability.factions, names);
                scanRequirement(capability.otherRequirements, names);
            }
            visit(names, line, "the requirement of this " + capability.kind.str() + " line");
        });
        // The text still begins with the target level. scanRequirement() passes over that word, as
        // it looks for its keywords alone.
        forEachUpgrade(place, [&](std::string_view upgrade, std::string_view, int line) {
            RequirementNames names;
            scanRequirement(upgrade, names);
            visit(names, line, std::string("the requirement of this upgrade"));
        });
    }

    void checkRequirementFactions(const DataFile& buildings) {
        ran(kRequirementFaction);
        for (const LevelPlace& place : levels_)
            forEachRequirement(place, [&](const RequirementNames& names, int line, const std::string& where) {
                checkFactionNames(names, buildings.path, line, where);
            });
    }

    void checkHiddenResources(const DataFile& buildings) {
        ran(kHiddenResource);
        NameSet resources;
        std::vector<std::string_view> words;
        // Names are cut at blanks, tabs and commas ("hidden_resources a, b, c" declares a, b and c).
        detail::splitAt(buildingModel_.hiddenResources, " |,\t", words);
        for (std::string_view word : words)
            resources.add(word);
        for (const LevelPlace& place : levels_)
            forEachRequirement(place, [&](const RequirementNames& names, int line, const std::string& where) {
                for (const std::string& resource : names.hiddenResources)
                    if (!resources.contains(resource))
                        add(kHiddenResource, buildings.path, line, Severity::Error,
                            where + " names the hidden resource " + inQuotes(resource) +
                                ", which the hidden_resources line does not declare");
            });
    }

    void checkOwnership(const DataFile& units) {
        ran(kUnitOwnership);
        for (std::size_t i = 0; i < unitPlaces_.size(); ++i) {
            const ostrel::UnitRecord& unit = unitData_.units.at(static_cast<std::int32_t>(i));
            for (std::int32_t position : unit.ownership) {
                // ownership holds positions in a word list shared by the units, so the name has to
                // be looked up there.
                const std::string& name = unitData_.lists.ownership.wordOrEmpty(position);
                if (!factionNames_.contains(name))
                    add(kUnitOwnership, units.path, ownerLine(unitPlaces_[i], name), Severity::Error,
                        "unit " + inQuotes(unit.type) + " is owned by " + inQuotes(name) +
                            ", which is no faction or culture of " + std::string(kFactionsFile));
            }
        }
    }

    void checkUpgrades(const DataFile& buildings) {
        ran(kUpgradeLevel);
        // levels_ keeps the levels of one complex together, so the set of names is rebuilt only
        // when the complex changes. If the levels were mixed, the result would be the same, but
        // the set would be built again and again.
        const brennor::Complex* complex = nullptr;
        NameSet names;
        for (const LevelPlace& place : levels_) {
            if (place.complex != complex) {
                complex = place.complex;
                names = NameSet();
                // Uses the names that the building declares, so an upgrade to a declared level is
                // accepted even if that level has no block of its own.
                for (const brennor::Text& name : complex->levelNames)
                    names.add(name);
            }
            forEachUpgrade(place, [&](std::string_view, std::string_view target, int line) {
                if (!names.contains(target))
                    add(kUpgradeLevel, buildings.path, line, Severity::Error,
                        "level " + inQuotes(place.level->name) + " upgrades to " + inQuotes(target) +
                            ", which is no level of building " + inQuotes(place.complex->name));
            });
        }
    }

    void checkDuplicateLevels(const DataFile& buildings) {
        ran(kDuplicateLevel);
        for (const auto& [complex, lines] : complexLines_) {
            NameSet seen;
            for (const brennor::Text& name : complex->levelNames) {
                if (name.empty())
                    continue;
                if (seen.contains(name)) {
                    // Prefers the line that declares the level names; when the scan has none (0),
                    // the building's first line is used.
                    const int line = lines && lines->levelsLine ? lines->levelsLine : buildingLine(lines);
                    add(kDuplicateLevel, buildings.path, line, Severity::Error,
                        "building " + inQuotes(complex->name) + " declares the level " + inQuotes(name) +
                            " twice");
                    continue;
                }
                seen.add(name);
            }
        }
    }

    void checkDuplicateBuildings(const DataFile& buildings) {
        ran(kDuplicateBuilding);
        std::unordered_map<std::string, int> first;
        for (const auto& [complex, lines] : complexLines_) {
            const auto [found, isNew] = first.emplace(complex->name, buildingLine(lines));
            if (!isNew)
                add(kDuplicateBuilding, buildings.path, buildingLine(lines), Severity::Error,
                    "building " + inQuotes(complex->name) + " is defined again" +
                        (found->second ? " (first at line " + std::to_string(found->second) + ")" : ""));
        }
    }

    // A level's title key is "{LEVEL}" or "{LEVEL_CULTURE}". Without descr_sm_factions.txt the cultures are
    // not known; then any one-word suffix other than the description keys' counts.
    bool hasTitle(std::string_view level) const {
        // The keys were lowered when they were read, so the level and culture names have to be
        // lowered as well. Level "Town" with culture "Greek" is looked up as "{town}" and then as
        // "{town_greek}".
        const std::string plain = files::lowerAscii(level);
        if (descriptionKeys_.contains("{" + plain + "}"))
            return true;
        if (!cultureNames_.empty()) {
            for (const std::string& culture : cultureNames_)
                if (descriptionKeys_.contains("{" + plain + "_" + files::lowerAscii(culture) + "}"))
                    return true;
            return false;
        }
        // Depends on checkTitles() having filled titleSuffixed_ first; both functions use the same
        // test, an empty cultureNames_, to decide on this path.
        return titleSuffixed_.contains(plain);
    }

    void checkTitles(const DataFile& buildings) {
        ran(kLevelTitle);
        if (cultureNames_.empty())
            collectSuffixedTitles();
        for (const LevelPlace& place : levels_)
            if (!hasTitle(place.level->name))
                add(kLevelTitle, buildings.path, levelLine(place), Severity::Error,
                    "level " + inQuotes(place.level->name) + " has no title {" + place.level->name.str() +
                        "} (nor one with a culture suffix) in " + std::string(kDescriptionsFile));
    }

    // Every LEVEL of a key "{LEVEL_SUFFIX}" whose suffix is one word that is not "desc", "short" or "name".
    void collectSuffixedTitles() {
        for (const std::string& key : descriptionKeyList_) {
            // Fewer than three characters leave nothing between the braces.
            if (key.size() < 3 || key.front() != '{' || key.back() != '}')
                continue;
            const std::string_view inner = std::string_view(key).substr(1, key.size() - 2);
            // Cuts at the last underscore, so level names may contain some themselves:
            // "{stone_wall_greek}" counts as a title for stone_wall, while "{stone_wall_desc}" is
            // passed over. "{stone_wall}" adds stone as well, as nothing here tells a culture from
            // a part of the name. With cut at 0 there would be no level name.
            const std::size_t cut = inner.rfind('_');
            if (cut == std::string_view::npos || cut == 0)
                continue;
            const std::string_view suffix = inner.substr(cut + 1);
            if (suffix.empty() || suffix == "desc" || suffix == "short" || suffix == "name")
                continue;
            titleSuffixed_.add(inner.substr(0, cut));
        }
    }

    void checkMounts(const DataFile& units) {
        ran(kUnitMount);
        for (std::size_t i = 0; i < unitPlaces_.size(); ++i) {
            const ostrel::UnitRecord& unit = unitData_.units.at(static_cast<std::int32_t>(i));
            // Position 0 is taken as "no mount", so units on foot give no finding.
            if (unit.mount == 0)
                continue;
            const std::string& mount = unitData_.lists.mount.wordOrEmpty(unit.mount);
            if (!mountTypes_.contains(mount))
                add(kUnitMount, units.path, unitLine(unitPlaces_[i], "mount"), Severity::Error,
                    "unit " + inQuotes(unit.type) + " rides " + inQuotes(mount) + ", which is no type of " +
                        std::string(kMountFile));
        }
    }

    void checkModels(const DataFile& units) {
        ran(kUnitModel);
        for (std::size_t i = 0; i < unitPlaces_.size(); ++i) {
            const ostrel::UnitRecord& unit = unitData_.units.at(static_cast<std::int32_t>(i));
            const detail::UnitLines* lines = unitPlaces_[i];
            // line is for callers that know the exact line; with 0 the line is looked up from key,
            // with unitLine()'s fallbacks.
            const auto report = [&](const std::string& model, std::string_view key, std::string_view role,
                                    int line = 0) {
                if (!modelTypes_.contains(model))
                    add(kUnitModel, units.path, line ? line : unitLine(lines, key), Severity::Error,
                        "unit " + inQuotes(unit.type) + " has the " + std::string(role) + " model " +
                            inQuotes(model) + ", which is no type of " + std::string(kModelFile));
            };
            // Without a soldier line the record's model position names no model of its own. The lines from
            // rebalance_statblock on are kept as text by the unit reader: their soldier models are the
            // scan's.
            if (!lines || lines->soldierBeforeRebalance)
                report(unitData_.lists.soldierModel.wordOrEmpty(unit.soldierModel), "soldier", "soldier");
            // These models do not come from the unit record but from the scan, so they can be
            // checked only when the unit was found there. Their keyed lines carry the model name
            // in key.
            if (lines)
                for (const detail::KeyedLine& rebalanced : lines->rebalancedSoldiers)
                    if (!modelTypes_.contains(rebalanced.key))
                        add(kUnitModel, units.path, rebalanced.line, Severity::Error,
                            "unit " + inQuotes(unit.type) + " has the soldier model " +
                                inQuotes(rebalanced.key) +
                                " after rebalance_statblock, which is no type of " + std::string(kModelFile));
            // Each officer line fills the next officer slot: the k-th slot's line is the k-th officer line.
            for (std::size_t k = 0; k < unit.officers.size(); ++k) {
                // Position 0 marks an empty officer slot.
                const std::int32_t officer = unit.officers[k];
                if (officer == 0)
                    continue;
                const int line = lines && !lines->officerLines.empty()
                                     ? lines->officerLines[std::min(k, lines->officerLines.size() - 1)]
                                     : 0;
                report(unitData_.lists.officer.wordOrEmpty(officer), "officer", "officer", line);
            }
        }
    }

    void checkDuplicateUnits(const DataFile& units) {
        ran(kDuplicateUnit);
        std::unordered_map<std::string, int> first;
        for (std::size_t i = 0; i < unitPlaces_.size(); ++i) {
            const ostrel::UnitRecord& unit = unitData_.units.at(static_cast<std::int32_t>(i));
            const int line = unitPlaces_[i] ? unitPlaces_[i]->line : 0;
            // The map keeps the first definition's line, so each later definition of the type
            // points back to the first and not to the one just before it.
            const auto [found, isNew] = first.emplace(unit.type, line);
            if (!isNew)
                add(kDuplicateUnit, units.path, line, Severity::Error,
                    "unit " + inQuotes(unit.type) + " is defined again" +
                        (found->second ? " (first at line " + std::to_string(found->second) + ")" : ""));
        }
    }

    void checkSharedDictionaries(const DataFile& units) {
        ran(kSharedDictionary);
        // Maps a tag to the index of the first unit that has it. Later units are compared with
        // that one, so three units sharing a tag give two warnings, both naming the first.
        std::unordered_map<std::string, std::size_t> first;
        for (std::size_t i = 0; i < unitPlaces_.size(); ++i) {
            const ostrel::UnitRecord& unit = unitData_.units.at(static_cast<std::int32_t>(i));
            if (unit.dictionary.empty())
                continue;
            const auto [found, isNew] = first.emplace(unit.dictionary, i);
            if (isNew)
                continue;
            const ostrel::UnitRecord& other = unitData_.units.at(static_cast<std::int32_t>(found->second));
            if (other.type == unit.type)
                continue; // a unit defined twice is reported as such
            add(kSharedDictionary, units.path, unitLine(unitPlaces_[i], "dictionary"), Severity::Warning,
                "unit " + inQuotes(unit.type) + " shares the dictionary tag " + inQuotes(unit.dictionary) +
                    " with unit " + inQuotes(other.type) + "; the game shows both under one name");
        }
    }

    void checkCampaignUnits(const DataFile& units, const std::vector<DataFile>& files, std::string_view id,
                            UnitLineForm form, std::string noFiles) {
        // The reasons of files that are there but unusable are collected while looking for a
        // readable one. They are shown only when no file could be read; a missing unit file takes
        // precedence, and noFiles is used when there is no such reason to give.
        bool anyRead = false;
        std::string why;
        for (const DataFile& file : files) {
            anyRead = anyRead || file.read;
            if (file.present && !file.read)
                why += (why.empty() ? "" : ", ") + file.path + " " + file.why;
        }
        if (!units.read || !anyRead) {
            skip(id, !units.read ? missing({&units}) : why.empty() ? std::move(noFiles) : why);
            return;
        }
        ran(id);
        NameSet types;
        for (const ostrel::UnitRecord& unit : unitData_.units)
            types.add(unit.type);
        for (const DataFile& file : files) {
            if (!file.read)
                continue;
            // The rebel file shares a list with the mercenary files but has its own line form, so
            // the form is chosen by file name and overrides the one passed in.
            const bool rebel = file.name == kRebelFactionsFile;
            const UnitNames names = readUnitNames(file.bytes, rebel ? UnitLineForm::Rebel : form);
            for (const NamedLine& name : names.units)
                if (!types.contains(name.name))
                    add(id, file.path, name.line, Severity::Error,
                        "unit " + inQuotes(name.name) + " is no type of " + std::string(kUnitDataFile) +
                            (form == UnitLineForm::Strat ? "; the campaign stops at its start"
                                                         : "; the game stops when it reads this file"));
            // Added under unread-line and not under id, which is why run() settles that check
            // after these calls.
            for (const UnreadLine& line : names.unread)
                add(kUnreadLine, file.path, line.line, Severity::Warning, line.why);
        }
    }

    void checkStratBuildings(const DataFile& buildings, const std::vector<DataFile>& strats) {
        bool anyRead = false;
        for (const DataFile& file : strats)
            anyRead = anyRead || file.read;
        if (!buildings.read || !anyRead) {
            skip(kStratBuilding, !buildings.read ? missing({&buildings})
                                                 : "no campaign folder under world/maps/campaign holds a "
                                                   "descr_strat.txt that could be read");
            return;
        }
        ran(kStratBuilding);
        // The keys are views into the building names held by buildingModel_, which stays unchanged
        // while the map is in use. A building defined more than once has the level names of its
        // definitions merged here.
        std::unordered_map<std::string_view, NameSet> levels; // of each building name
        for (const auto& [complex, lines] : complexLines_)
            for (const brennor::Text& name : complex->levelNames)
                levels[complex->name].add(name);
        for (const DataFile& file : strats) {
            if (!file.read)
                continue;
            for (const StratBuilding& building : readStratBuildings(file.bytes)) {
                // An unknown building gives one finding; its level is then not looked at, since
                // there is no set of levels to compare with.
                const auto found = levels.find(building.building);
                if (found == levels.end())
                    add(kStratBuilding, file.path, building.line, Severity::Error,
                        "building " + inQuotes(building.building) + " is no building of " +
                            std::string(kBuildingDataFile) + "; the campaign stops at its start");
                else if (!found->second.contains(building.level))
                    add(kStratBuilding, file.path, building.line, Severity::Error,
                        "level " + inQuotes(building.level) + " is no level of building " +
                            inQuotes(building.building) + " in " + std::string(kBuildingDataFile) +
                            "; the campaign stops at its start");
            }
        }
    }

    void checkUnitTexts(const DataFile& units) {
        ran(kUnitText);
        for (std::size_t i = 0; i < unitPlaces_.size(); ++i) {
            const ostrel::UnitRecord& unit = unitData_.units.at(static_cast<std::int32_t>(i));
            if (unit.dictionary.empty())
                continue;
            // The stored keys keep their braces and are lower case, so the tag is put into the
            // same form: "Spear_Men" is looked up as "{spear_men}".
            if (!unitTextKeys_.contains("{" + files::lowerAscii(unit.dictionary) + "}"))
                add(kUnitText, units.path, unitLine(unitPlaces_[i], "dictionary"), Severity::Error,
                    "unit " + inQuotes(unit.type) + " has the dictionary tag " + inQuotes(unit.dictionary) +
                        ", which has no {" + unit.dictionary + "} entry in text/" +
                        std::string(kUnitTextFile));
        }
    }

    // The game looks for a unit's card as ui/units/FACTION/#DICTIONARY.tga and its info picture as
    // ui/unit_info/FACTION/DICTIONARY_info.tga, for each faction that owns it; where the faction's own
    // folder lacks one, it takes the mercenaries' (ui/units/mercs, ui/unit_info/merc). Names compare
    // ignoring ASCII case, as the game's file system does.
    void checkUnitCards(const DataFile& units, const DataFile& factions) {
        const fs::path ui = detail::findEntry(folder_, "ui");
        std::error_code ec;
        // Tested before the data files, so a folder without pictures gives that as the reason even
        // when the unit or factions file is missing too.
        if (ui.empty() || !fs::is_directory(ui, ec)) {
            skip(kUnitCard, "the folder holds no ui/ folder");
            return;
        }
        if (!units.read || !factions.read) {
            skip(kUnitCard, missing({&units, &factions}));
            return;
        }
        ran(kUnitCard);
        // The picture folders are listed once into this set; each pair of unit and faction then
        // costs lookups in memory instead of questions to the file system.
        NameSet pictures; // "units/faction/#tag.tga" and "unit_info/faction/tag_info.tga", lower case
        for (std::string_view kind : {"units", "unit_info"}) {
            const fs::path top = detail::findEntry(ui, kind);
            for (const fs::path& owner : detail::subFolders(top))
                for (fs::directory_iterator it(owner, ec), end; !ec && it != end; it.increment(ec))
                    pictures.add(std::string(kind) + "/" + files::lowerAscii(owner.filename().string()) +
                                 "/" + files::lowerAscii(it->path().filename().string()));
        }
        // Ownership may also name cultures or "all", for which this check looks up no folder.
        NameSet isFaction;
        for (const std::string& faction : factionList_)
            isFaction.add(faction);
        for (std::size_t i = 0; i < unitPlaces_.size(); ++i) {
            const ostrel::UnitRecord& unit = unitData_.units.at(static_cast<std::int32_t>(i));
            if (unit.dictionary.empty())
                continue;
            const std::string tag = files::lowerAscii(unit.dictionary);
            const std::string card = "#" + tag + ".tga";
            const std::string info = tag + "_info.tga";
            // One finding per unit and kind of picture gathers the factions concerned. If b and c
            // of the owners a, b and c lack the card, the text ends in "b, c" and the finding
            // stands on the line that names b.
            std::string lackCard;
            std::string lackInfo;
            // Views into the ownership word list of unitData_, which outlives the loop; they
            // choose the line of the finding below.
            std::string_view firstLackCard;
            std::string_view firstLackInfo;
            for (std::int32_t position : unit.ownership) {
                const std::string& faction = unitData_.lists.ownership.wordOrEmpty(position);
                if (!isFaction.contains(faction))
                    continue; // a culture or an unknown name: unit-ownership says so
                const std::string folder = files::lowerAscii(faction);
                // Both places have to lack the picture before the faction is listed, so a card in
                // the mercenaries' folder is enough for all owners. The info picture uses a
                // differently named folder, merc instead of mercs.
                if (!pictures.contains("units/" + folder + "/" + card) &&
                    !pictures.contains("units/mercs/" + card)) {
                    lackCard += (lackCard.empty() ? "" : ", ") + faction;
                    if (firstLackCard.empty())
                        firstLackCard = faction;
                }
                if (!pictures.contains("unit_info/" + folder + "/" + info) &&
                    !pictures.contains("unit_info/merc/" + info)) {
                    lackInfo += (lackInfo.empty() ? "" : ", ") + faction;
                    if (firstLackInfo.empty())
                        firstLackInfo = faction;
                }
            }
            if (!lackCard.empty())
                add(kUnitCard, units.path, ownerLine(unitPlaces_[i], firstLackCard), Severity::Error,
                    "unit " + inQuotes(unit.type) + " has no card ui/units/FACTION/" + "#" + unit.dictionary +
                        ".tga (nor in ui/units/mercs) for " + lackCard);
            if (!lackInfo.empty())
                add(kUnitCard, units.path, ownerLine(unitPlaces_[i], firstLackInfo), Severity::Error,
                    "unit " + inQuotes(unit.type) + " has no info picture ui/unit_info/FACTION/" +
                        unit.dictionary + "_info.tga (nor in ui/unit_info/merc) for " + lackInfo);
        }
    }

    void checkBraces(const DataFile& buildings) {
        ran(kBraceBalance);
        // Filled in readBuildings() from the bytes before blank lines were dropped, so the numbers
        // need no mapping. The check works from this result, because the file's bytes are gone by
        // now.
        const detail::BraceReport& braces = braces_;
        for (int line : braces.unmatchedClose)
            add(kBraceBalance, buildings.path, line, Severity::Error,
                "this '}' closes no open block; the building reader and the game read the file differently "
                "from "
                "here on");
        for (int line : braces.unclosedOpen)
            add(kBraceBalance, buildings.path, line, Severity::Error,
                "the block opened on this line is never closed");
    }

    fs::path folder_;
    // A reference, so the caller's Options must outlive the Checker; checkDataFolder() uses it
    // within a single expression.
    const Options& options_;
    Report report_;

    NameSet factionNames_; // factions, cultures and "all"
    // The faction names alone, as written in the factions file and in its order.
    std::vector<std::string> factionList_;
    NameSet unitTextKeys_; // lower case
    std::vector<std::string> cultureNames_;
    NameSet mountTypes_;
    NameSet modelTypes_;
    NameSet descriptionKeys_; // lower case
    std::vector<std::string> descriptionKeyList_;
    // Filled only when no culture is known; see hasTitle().
    NameSet titleSuffixed_;

    // Owns the complexes and levels that complexLines_ and levels_ point to.
    brennor::BuildingModel buildingModel_;
    detail::BuildingFileLines buildingLines_;
    detail::BraceReport braces_;
    // The complexes that are not blank, in model order, each with its block in the scan, or null
    // when the scan has none.
    std::vector<std::pair<const brennor::Complex*, const detail::BuildingLines*>> complexLines_;
    std::vector<LevelPlace> levels_;

    ostrel::UnitData unitData_;
    std::vector<detail::UnitLines> unitLines_;
    std::vector<const detail::UnitLines*> unitPlaces_; // per unit of unitData_
};

} // namespace

std::string_view severityWord(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

std::string formatFinding(const Finding& finding) {
    std::string text = finding.file;
    if (finding.line > 0)
        text += ":" + std::to_string(finding.line);
    text += ": ";
    text += severityWord(finding.severity);
    text += ": " + finding.message + " [" + finding.id + "]";
    return text;
}

// The order here is the order of the checks in a report. A new check needs an id constant, an
// entry here and a ran() or skip() in run(); with the entry left out, runOf() would fall back on
// the first check and change its state instead. The list is built on the first call and then
// shared, so the reference stays valid.
const std::vector<CheckDescription>& checkList() {
    static const std::vector<CheckDescription> list = {
        {kRecruitUnit, "a recruit line's unit is a type of export_descr_unit.txt"},
        {kRequirementFaction,
         "factions and cultures named by building requirements are in descr_sm_factions.txt"},
        {kUnitOwnership, "a unit's ownership names factions or cultures of descr_sm_factions.txt"},
        {kHiddenResource, "a requirement's hidden_resource is declared on the hidden_resources line"},
        {kUpgradeLevel, "an upgrade names a level of the same building"},
        {kDuplicateLevel, "a level name is declared once in its building"},
        {kDuplicateBuilding, "a building name is defined once in the file"},
        {kLevelTitle, "every level has its title key in export_buildings.txt"},
        {kUnitMount, "a unit's mount is a type of descr_mount.txt"},
        {kUnitModel, "a unit's soldier and officer models are types of descr_model_battle.txt"},
        {kDuplicateUnit, "a unit type is defined once"},
        {kSharedDictionary, "a dictionary tag belongs to one unit (warning)"},
        {kStratUnit, "a unit line of a campaign's descr_strat.txt names a type of export_descr_unit.txt"},
        {kStratBuilding, "a building of a campaign's descr_strat.txt is a building and level of "
                         "export_descr_buildings.txt"},
        {kMercenaryUnit,
         "a unit line of descr_mercenaries.txt or descr_rebel_factions.txt names a unit type"},
        {kUnitText, "a unit's dictionary tag has its {TAG} entry in text/export_units.txt"},
        {kUnitCard, "a unit has its card and info picture under ui/ for each faction that owns it"},
        {kBraceBalance, "the braces of export_descr_buildings.txt pair up"},
        {kUnreadLine, "lines that a reader cannot take"},
        {kUnreadableFile, "data files that are there but cannot be read"},
    };
    return list;
}

bool isCheckId(std::string_view id) {
    for (const CheckDescription& check : checkList())
        if (check.id == id)
            return true;
    return false;
}

int Report::count(Severity severity) const {
    return static_cast<int>(std::count_if(findings.begin(), findings.end(), [&](const Finding& finding) {
        return finding.severity == severity;
    }));
}

// Standard exceptions thrown while the folder is checked become a Report with folderReadable
// false. Findings gathered up to that point are lost, since they live in the Checker that is
// destroyed on the way out.
Report checkDataFolder(const fs::path& folder, const Options& options) {
    const auto failed = [&](std::string why) {
        Report report;
        report.folderReadable = false;
        report.error = "cannot check " + folder.string() + ": " + std::move(why);
        return report;
    };
    try {
        // std::bad_alloc derives from std::exception, so its handler has to come first to give the
        // memory message.
        return Checker(folder, options).run();
    } catch (const std::bad_alloc&) {
        return failed("there is not enough memory");
    } catch (const std::exception& e) {
        return failed(e.what());
    }
}

fs::path findDataFile(const fs::path& folder, std::string_view name) {
    // Looks in the given folder itself, as loadAt() does, and does not try the text sub-folder the
    // way load() can.
    return detail::findEntry(folder, name);
}

} // namespace kit::checks
