#pragma once
// Edits of the units, each with its inverse: the window's boxes, its undo and redo, "revert this unit" and
// `ostrel-cli set` all change a unit through editUnit(). The store finds what was edited by comparing the
// values with those read, so an edit undone is no edit.

#include "ostrel/unit_data.h"

#include <cstdint>
#include <optional>

namespace ostrel {

// One edit of one unit: its values (or those of its rebalanced block) before and after.
struct UnitEdit {
    std::int32_t unit = -1;
    bool rebalanced = false; // the edit is of the unit's rebalanced block
    UnitRecord before;
    UnitRecord after;
};

// Puts `after` in place of the unit (or of its rebalanced block) and returns the edit, with the values that
// were there. Empty when there is no such unit, or no rebalanced block to edit; then nothing changes.
// The texts the record keeps (comments, kept lines) are the unit's own whatever `after` holds: an edit
// changes values only. An edit of the unit takes the values of `after`'s rebalanced block too, when both
// have one (a copy of the record carries the block as it is).
std::optional<UnitEdit> editUnit(UnitData& data, std::int32_t unit, UnitRecord after,
                                 bool rebalanced = false);

// Puts an edit's `before` (undo) or `after` (redo) back in place. False when the unit is not there.
bool undoEdit(UnitData& data, const UnitEdit& edit);
bool redoEdit(UnitData& data, const UnitEdit& edit);

// The edit that undoes `edit`.
UnitEdit inverse(const UnitEdit& edit);

// Whether the unit's values differ from those it was read with (a unit of data not read from a file or
// text counts as edited).
bool unitEdited(const UnitData& data, std::int32_t unit);

// The unit as the file holds it (read again from the file or text it was read from), for "revert this
// unit": editUnit(data, i, *unitAsRead(data, i)). Empty when there is no such unit or the file cannot be
// read again as it was.
std::optional<UnitRecord> unitAsRead(UnitData& data, std::int32_t unit);

} // namespace ostrel
