#pragma once

#include "ostrel/unit_data.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// A key that stood inside unit blocks but is none of the 29 keys the editor keeps (for example
// `voice_indexes` or `ethnicity` of later editions of the game), with the number of its lines. The store
// does not write these lines again.
struct NotKeptKey {
    std::string key;
    std::int32_t lines = 0;

    bool operator==(const NotKeptKey&) const = default;
};

struct ReadResult {
    bool ok = false;                  // the file was opened and read
    std::string error;                // why not, when !ok
    std::vector<NotKeptKey> not_kept; // in the order in which the keys were first met

    std::int32_t not_kept_lines() const;
};

// The 29 keys of a unit block.
const std::vector<std::string_view>& unit_keys();

// How a unit data file reads:
// - CR LF, CR or LF ends a line; lines are read whole. A ';' starts a comment that runs to the end of the
//   line. The key runs up to the first space or tab (a line that starts with one has no key); the values are
//   the non-empty pieces of the rest, cut at spaces, tabs and commas.
// - A `type` line starts a unit; keyed lines before the first one are ignored. Inside a unit, a line whose
//   key is none of the 29 is counted in ReadResult::not_kept.
// - `type`, `dictionary`, `category`, `class`, `voice_type`, `mount`, `ship`, `engine` and `animal` take all
//   their values joined by one blank ("generals horse"). A `mount_effect` opponent's name runs up to its
//   bonus ("heavy horse +2").
// - Each `officer` line fills the next free officer slots (four in all). A repeated key sets its fields
//   again; the list keys append. Values a line does not have leave their fields as they were.
// - Values after those the record holds are kept as text in UnitRecord::extra for the store to write back.
//
// Reads a unit data file into `data` (which is meant to be fresh: units and words are appended). The "None"
// entries are seeded first, also when the file cannot be opened. Any byte sequence reads without failure;
// only opening or reading the file can fail.
ReadResult read_unit_file(const std::string& path, UnitData& data);

// The same reading over bytes in memory (always ok).
ReadResult read_unit_text(std::string_view text, UnitData& data);

// The number conversions of the file format, for the window and tests.
// Whole number: optional leading blanks, optional sign, decimal digits; stops at the first other character;
// no digits gives 0; beyond the 32-bit range it is held at the nearest limit.
std::int32_t parse_whole_number(std::string_view text);
// Decimal number: optional leading blanks, optional sign, digits with optional point, fraction and exponent;
// stops at the first character that cannot continue it; no number gives 0; held within the float range.
double parse_decimal_number(std::string_view text);

} // namespace ostrel
