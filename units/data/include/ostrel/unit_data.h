#pragma once

#include "ostrel/unit_record.h"
#include "ostrel/value_list.h"

#include <string>
#include <vector>

namespace ostrel {

// Everything a unit data file loads into: the unit collection and the 21 value lists, with the file's lines
// outside any unit. The window holds one for the whole run; the reader fills it once and the writer only
// reads it.
struct UnitData {
    UnitCollection units;
    ValueLists lists;
    // The lines before the first unit (the file's own header comments), as read; the header the store writes
    // itself is not among them. Written after that header.
    std::vector<std::string> headLines;
    // The comments after the last unit, as read. Written after it.
    std::vector<std::string> tailLines;
};

} // namespace ostrel
