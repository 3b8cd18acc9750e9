/*
 * Connects the units that building levels recruit with the unit types that are defined.
 * readUnitTypes() gathers the defined types into a NameSet, against which unknownRecruitNames()
 * tests the recruit capabilities of a building model. In the other direction, recruitIndex() turns
 * the model into a lookup from a unit to the levels that recruit it. The two file readers hand
 * back an error instead of data when their file cannot be read or opened.
 */
#include "kit/recruit_references.h"

#include "brennor/building_reader.h"
#include "ostrel/unit_reader.h"

#include "kit/files.h"

namespace kit::checks {

UnitTypesRead readUnitTypes(const std::filesystem::path& unitFile) {
    UnitTypesRead result;
    const files::ReadResult bytes = files::readWholeFile(unitFile);
    if (!bytes.ok) {
        result.error = bytes.error;
        return result;
    }
    ostrel::UnitData data;
    ostrel::readUnitText(bytes.bytes, data);
    for (const ostrel::UnitRecord& unit : data.units)
        result.types.add(unit.type);
    // Set last, so that a failed read returns before reaching it.
    result.read = true;
    return result;
}

bool recruitNameIsDefined(std::string_view name, const NameSet& unitTypes) {
    return unitTypes.contains(name);
}

// Names come in the order the live levels are visited, and `listed` keeps a name recruited in
// several places from appearing twice.
std::vector<std::string> unknownRecruitNames(const brennor::BuildingModel& model, const NameSet& unitTypes) {
    std::vector<std::string> unknown;
    NameSet listed;
    brennor::forEachLiveLevel(
        model, [&](brennor::Index, brennor::Index, const brennor::Complex&, const brennor::Level& level) {
            for (const brennor::Capability& capability : level.capabilities) {
                if (capability.kind != brennor::kRecruit ||
                    recruitNameIsDefined(capability.name, unitTypes) || listed.contains(capability.name))
                    continue;
                listed.add(capability.name);
                unknown.push_back(capability.name.str());
            }
        });
    return unknown;
}

void RecruitIndex::add(std::string_view unit, const RecruitingLevel& level) {
    auto found = levels_.find(unit);
    if (found == levels_.end())
        found = levels_.emplace(std::string(unit), std::vector<RecruitingLevel>{}).first;
    // One level may recruit the same unit on several lines, yet it is stored once.
    for (const RecruitingLevel& known : found->second)
        if (known == level)
            return;
    found->second.push_back(level);
}

const std::vector<RecruitingLevel>& RecruitIndex::levelsRecruiting(std::string_view unit) const {
    // Returning a reference needs an object that outlives the call, so units nobody recruits share
    // this empty list.
    static const std::vector<RecruitingLevel> none;
    const auto found = levels_.find(unit);
    return found == levels_.end() ? none : found->second;
}

RecruitIndex recruitIndex(const brennor::BuildingModel& model) {
    RecruitIndex index;
    brennor::forEachLiveLevel(model, [&](brennor::Index, brennor::Index, const brennor::Complex& complex,
                                         const brennor::Level& level) {
        for (const brennor::Capability& capability : level.capabilities)
            if (capability.kind == brennor::kRecruit)
                index.add(capability.name, {complex.name.str(), level.name.str()});
    });
    return index;
}

RecruitIndexRead readRecruitIndex(const std::filesystem::path& buildingFile) {
    RecruitIndexRead result;
    brennor::BuildingModel model;
    const brennor::ReadResult read = brennor::readBuildingDataFile(buildingFile, model);
    if (!read.opened) {
        result.error = read.error;
        return result;
    }
    // The index holds its own strings, so it stays valid after the local model is gone.
    result.index = recruitIndex(model);
    result.read = true;
    return result;
}

} // namespace kit::checks
