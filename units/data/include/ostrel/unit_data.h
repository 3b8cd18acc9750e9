#pragma once

#include "ostrel/unit_record.h"
#include "ostrel/value_list.h"

namespace ostrel {

// Everything a unit data file loads into: the unit collection and the 21 value lists. The window holds one
// for the whole run; the reader fills it once and the writer only reads it.
struct UnitData {
    UnitCollection units;
    ValueLists lists;
};

} // namespace ostrel
