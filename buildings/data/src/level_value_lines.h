#pragma once

// The lines of a level block that hold one value each, one row per keyword: how the reader takes the value,
// where the value lives in the model, how the writer lays the line out, and where a second line of the
// keyword is kept. The reader, the writer and the value edits walk this table; a new line of this kind is a
// new row.

#include "brennor/building_model.h"

#include <array>
#include <string_view>

namespace brennor::detail {

struct LevelValueLine {
    std::string_view keyword; // the line's first word
    Place place;              // where the line stands in the writer's layout
    Text Level::*value;       // the value it holds
    // Reading: true, the last word that reads as a number, in shortest decimal form (a line with words but
    // no number is kept as written); false, the first word after the keyword.
    bool number;
    std::string_view layout; // the writer's text before the value
    // A second line of the keyword in one level: kept as written, before the line at this place.
    Place secondKeptBefore;
};

inline constexpr std::array<LevelValueLine, 3> kLevelValueLines = {{
    {"construction", Place::Construction, &Level::construction, true, "            construction  ",
     Place::Cost},
    {"cost", Place::Cost, &Level::cost, true, "            cost  ", Place::SettlementMin},
    {"settlement_min", Place::SettlementMin, &Level::settlementMinimum, false, "            settlement_min ",
     Place::Upgrades},
}};

inline const LevelValueLine* levelValueLine(std::string_view keyword) {
    for (const LevelValueLine& line : kLevelValueLines)
        if (line.keyword == keyword)
            return &line;
    return nullptr;
}

} // namespace brennor::detail
