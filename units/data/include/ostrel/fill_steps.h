#pragma once

#include "ostrel/unit_data.h"

#include <string>
#include <vector>

namespace ostrel {

// What loading a file puts into the window's drop-down lists, as data the window applies in order. Each
// entry names one control by its dialog id: when `clear` is set the control is emptied first, then `items`
// are added one by one in order (an item's position in the control is its position in the value list).
//
// The steps, in order (several entries may belong to one step):
//   1  1006 unit list: the `dictionary` of every unit        10 1036 engine list + "None"
//   2  1010 category list                                   11 1104, 1110 defence type list
//   3  1012 class list                                      12 1093 discipline list
//   4  1014 voice type list                                 13 1095 training list
//   5  1016 soldier model list                              14 1024, 1028, 1029, 1030 officer list
//   6  1118 missile list + "None" (refilled by step 17)     15 1042 mount list (emptied first), then
//   7  1122 weapon type list + "None"                          1045, 1047, 1049 mount list added, NOT emptied
//   8  1124 tech type list + "None"                         16 1033 ship list
//   9  1039 animal list + "None"                            17 1118, 1147 missile list, no extra item
//                                                           18 1128 hit sound list + "None"
// An extra "None" stands at the position equal to its list's length, which names no entry of the list.
struct FillStep {
    int step = 0;       // 1 to 18
    int control_id = 0; // the control's dialog id
    bool clear = true;  // empty the control before adding
    std::vector<std::string> items;

    bool operator==(const FillStep&) const = default;
};

// The word of the extra items appended after some lists.
inline constexpr const char* extra_none_item = "None";

// The fill steps for the current state of the collection and the value lists. Run after a file was read.
std::vector<FillStep> fill_steps(const UnitData& data);

} // namespace ostrel
