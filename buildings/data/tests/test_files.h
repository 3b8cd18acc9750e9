#pragma once

// Small building data files for the tests, written the way the game's files are laid out.

#include "brennor/building_model.h"
#include "brennor/building_reader.h"

#include <string>
#include <string_view>

namespace brennor::testing {

// One complex "b" with the levels l1 and l2; l1 holds the given capability lines.
inline std::string fileWithCapabilities(std::string_view capabilityLines) {
    std::string text = "hidden_resources rome\r\n"
                       "building b\r\n"
                       "{\r\n"
                       "    levels l1 l2\r\n"
                       "    {\r\n"
                       "        l1 requires factions { roman, }\r\n"
                       "        {\r\n"
                       "            capability\r\n"
                       "            {\r\n";
    text += capabilityLines;
    text += "            }\r\n"
            "            construction  1\r\n"
            "            cost  400\r\n"
            "            settlement_min town\r\n"
            "            upgrades\r\n"
            "            {\r\n"
            "                l2\r\n"
            "            }\r\n"
            "        }\r\n"
            "    }\r\n"
            "    plugins\r\n"
            "    {\r\n"
            "    }\r\n"
            "}\r\n";
    return text;
}

// The same complex with the given lines in place of the level l1's block lines (header included).
inline std::string fileWithLevel(std::string_view levelLines) {
    std::string text = "building b\r\n"
                       "{\r\n"
                       "    levels l1 l2\r\n"
                       "    {\r\n";
    text += levelLines;
    text += "    }\r\n"
            "}\r\n";
    return text;
}

inline BuildingModel read(std::string_view text, ReadResult* result = nullptr) {
    BuildingModel model;
    ReadResult r = readBuildingData(text, model);
    if (result)
        *result = std::move(r);
    return model;
}

} // namespace brennor::testing
