#include "brennor/building_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <system_error>

namespace brennor {

namespace {

constexpr std::string_view kEnd = "\r\n";
constexpr std::string_view kSixteen = "                ";

void capabilityLine(std::string& out, Capability& capability) {
    const std::string_view kind = capability.kind;
    const bool unit = kind == kRecruit || kind == kAgent || kind == kUpgradeBodyguard;
    if (unit && capability.factions.empty())
        capability.factions = "all, ";
    const std::string value = std::to_string(capability.value);
    if (kind == kRecruit) {
        out += "                recruit \"";
        out += capability.name;
        out += "\"  ";
        out += value;
        out += "  ";
    } else if (kind == kAgent) {
        out += "                agent ";
        out += capability.name;
        out += "  ";
        out += value;
        out += "  ";
    } else if (kind == kUpgradeBodyguard) {
        out += "                upgrade_bodyguard ";
        out += value;
        out += ' ';
    } else if (kind == kBonus || kind == kUpgrade) {
        out += kSixteen;
        out += capability.name;
        out += kind == kBonus ? " bonus " : " ";
        out += value;
        // A requirement read from the file ("requires factions { roman, }") follows the value.
        if (!capability.otherRequirements.empty()) {
            out += ' ';
            out += capability.otherRequirements;
        }
        out += kEnd;
        return;
    } else if (kind == kKeptLine) {
        if (capability.name.empty())
            return;
        out += kSixteen;
        out += capability.name;
        out += kEnd;
        return;
    } else {
        return; // a blank entry
    }
    out += "requires factions { ";
    out += capability.factions;
    out += "}  ";
    out += capability.otherRequirements;
    out += kEnd;
}

void levelBlock(std::string& out, Level& level) {
    out += "        ";
    out += level.name;
    if (hasOwnRequirement(level)) {
        // Kept as the file had it ("requires hidden_resource nobuild"): no faction part, no default.
        out += ' ';
        out += trimBlanks(level.otherRequirements);
    } else {
        if (trimBlanks(level.factions).empty())
            level.factions = "all,";
        out += " requires factions { ";
        out += level.factions;
        out += " } ";
        out += level.otherRequirements;
    }
    out += kEnd;
    out += "        {\r\n"
           "            capability\r\n"
           "            {\r\n";
    for (Capability& capability : level.capabilities)
        capabilityLine(out, capability);
    out += "            }\r\n"
           "            construction  ";
    out += level.construction;
    out += "\r\n            cost  ";
    out += level.cost;
    out += "\r\n            settlement_min ";
    out += level.settlementMinimum;
    out += "\r\n            upgrades\r\n"
           "            {\r\n";
    for (const std::string& upgrade : level.upgrades) {
        if (upgrade.empty())
            continue;
        out += kSixteen;
        out += upgrade;
        out += kEnd;
    }
    out += "            }\r\n"
           "        }\r\n";
}

void complexBlock(std::string& out, Complex& complex) {
    out += "building ";
    out += complex.name;
    out += "\r\n{\r\n    levels ";
    for (std::size_t i = 0; i < complex.levelNames.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += complex.levelNames[i];
    }
    out += "\r\n    {\r\n";
    for (Level& level : complex.levels)
        if (!isBlank(level))
            levelBlock(out, level);
    out += "        }\r\n"
           "    plugins\r\n"
           "    {\r\n";
    for (const std::string& plugin : complex.plugins) {
        if (plugin.empty())
            continue;
        out += ' ';
        out += plugin;
        out += kEnd;
    }
    out += "    }\r\n"
           "}\r\n";
}

std::string errorText(int error) {
    return std::generic_category().message(error);
}

} // namespace

std::string writeBuildingData(BuildingModel& model) {
    // Room for the whole text at once: a level block is some 400 bytes, a capability line some 90.
    std::size_t estimate = 64;
    for (const Complex& complex : model.complexes) {
        estimate += 200 + complex.levels.size() * 400;
        for (const Level& level : complex.levels)
            estimate += level.capabilities.size() * 90;
    }
    std::string out;
    out.reserve(estimate);
    out += "hidden_resources ";
    out += model.hiddenResources;
    out += kEnd;
    for (Complex& complex : model.complexes)
        if (!isBlank(complex))
            complexBlock(out, complex);
    return out;
}

WriteResult writeBuildingDataFile(const std::filesystem::path& path, BuildingModel& model) {
    WriteResult result;
    const std::string text = writeBuildingData(model);

    // The text goes to a new file beside the target, which is renamed over the target only once it is
    // complete: a failed save leaves an existing file as it was.
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::random_device seed;
    std::filesystem::path temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 16 && !file; ++attempt) {
        temporary = folder / (path.filename().string() + ".tmp" + std::to_string(seed() % 1000000));
        file = std::fopen(temporary.c_str(), "wbx"); // never an existing file
        if (!file && errno != EEXIST)
            break;
    }
    if (!file) {
        result.error = "cannot create a file in " + folder.string() + ": " + errorText(errno);
        return result;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        result.error = "cannot write " + path.string() + ": " + errorText(written ? errno : writeError);
        return result;
    }
    std::error_code error;
    // A replaced file keeps its permissions.
    const auto target = std::filesystem::status(path, error);
    if (!error && std::filesystem::exists(target))
        std::filesystem::permissions(temporary, target.permissions(), error);
    error.clear();
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        result.error = "cannot replace " + path.string() + ": " + error.message();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace brennor
