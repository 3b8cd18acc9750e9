#pragma once
// What the reader knows of a unit block's lines, for the store: which piece a line's key stands for, and a
// block read on its own.

#include "ostrel/unit_data.h"

#include <string_view>

namespace ostrel {

// The piece whose fields a line of this key sets; End for a key the record does not hold (and for `type`,
// Type).
UnitPiece pieceOfKey(std::string_view key);

// The key of a line: up to its first space, tab or ';'; empty when the line starts with a blank or a ';'.
std::string_view lineKey(std::string_view line);

// The first unit of `text` as the reader reads it, with the words of `lists` (to which it adds any it lacks,
// so that the positions are those of the file the lists were read from).
UnitRecord readUnitBlock(std::string_view text, ValueLists& lists);

// Whether the fields a piece's line(s) write are the same in both records.
bool samePiece(const UnitRecord& a, const UnitRecord& b, UnitPiece piece);

} // namespace ostrel
