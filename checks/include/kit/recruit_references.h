#pragma once

// The references between the building data file's recruit lines and the unit data file's units, as the
// checks and the two editors' hints use them: which recruit names the unit file does not define, and
// which building levels recruit a unit.

#include "kit/name_lists.h"

#include "brennor/building_model.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kit::checks {

struct UnitTypesRead {
    bool read = false;
    std::string error; // why not, when !read
    NameSet types;     // every unit `type` of the file
};

// The unit types of a unit data file, read with the unit engine.
UnitTypesRead readUnitTypes(const std::filesystem::path& unitFile);

// A recruit line's unit name is defined when it equals a unit type exactly (case and blanks included).
bool recruitNameIsDefined(std::string_view name, const NameSet& unitTypes);

// The recruit names of the model's complexes and levels (blank entries skipped) that the unit types do not
// define, each once, in file order.
std::vector<std::string> unknownRecruitNames(const brennor::BuildingModel& model, const NameSet& unitTypes);

struct RecruitingLevel {
    std::string building; // the complex's name
    std::string level;
    bool operator==(const RecruitingLevel&) const = default;
};

// For every unit name that a recruit line names, the building levels holding such a line, each once, in
// file order.
class RecruitIndex {
public:
    void add(std::string_view unit, const RecruitingLevel& level);
    // Empty when no level recruits the unit.
    const std::vector<RecruitingLevel>& levelsRecruiting(std::string_view unit) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::vector<RecruitingLevel>, Hash, std::equal_to<>> levels_;
};

RecruitIndex recruitIndex(const brennor::BuildingModel& model);

struct RecruitIndexRead {
    bool read = false;
    std::string error;
    RecruitIndex index;
};

// Reads a building data file with the building engine and indexes its recruit lines.
RecruitIndexRead readRecruitIndex(const std::filesystem::path& buildingFile);

} // namespace kit::checks
