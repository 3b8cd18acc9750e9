#pragma once

#include "ostrel/unit_data.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Why a line of the file is not written back as read. Everything else a unit block holds is kept: the
// record's fields, the values after them, comments, and every line the record does not hold.
enum class NotKeptReason : std::uint8_t {
    Replaced,   // a later line of the same key in the unit sets the same fields again
    Value,      // a value the field cannot hold as written: text in a number field, a fraction in a whole
                // number field, a number beyond the field's range
    NotWritten, // a value the store does not write: "None" as officer, ship, engine, animal, mount or
                // opponent; second weapon attributes of a unit without a `stat_sec` line
};

// The lines of one key that are not kept for one reason.
struct NotKeptKey {
    std::string key;
    std::int32_t lines = 0;
    NotKeptReason reason = NotKeptReason::Replaced;
    std::int32_t firstLine = 0; // the number of the first such line in the file, from 1

    bool operator==(const NotKeptKey&) const = default;
};

// A line a unit block lacks, or a line with fewer values than its fields take. The store writes the block
// as read: nothing is made up for it.
struct MissingPart {
    std::string unit;          // the unit's type
    std::string key;           // the line's key
    std::int32_t line = 0;     // the unit's `type` line (a missing line) or the short line, from 1
    std::int32_t values = -1;  // -1: the line is missing; else how many values it has
    std::int32_t expected = 0; // how many values its fields take

    bool operator==(const MissingPart&) const = default;
};

// Why a file was not read.
enum class ReadProblem : std::uint8_t {
    None,
    CannotRead, // opening or reading it failed
    Utf16,      // UTF-16 text (a byte-order mark FF FE or FE FF): the game reads 8-bit text
    Binary,     // NUL bytes: no text file
    Changed,    // the file changed while it was read
};

struct ReadResult {
    bool ok = false;   // the file was opened and read
    std::string error; // why not, when !ok
    ReadProblem problem = ReadProblem::None;
    // The lines and values the unit blocks lack, unit by unit (a unit's short lines, then the lines it
    // lacks): at most `kMissingListed` of them.
    std::vector<MissingPart> missing;
    std::int32_t missingCount = 0; // how many in all
    static constexpr std::size_t kMissingListed = 20;
    // The first keys and reasons met, in file order: at most `kNotKeptListed` of them.
    std::vector<NotKeptKey> notKept;
    std::int32_t notKeptKeys = 0;  // how many keys and reasons in all
    std::int32_t notKeptCount = 0; // how many lines in all

    static constexpr std::size_t kNotKeptListed = 20;

    std::int32_t notKeptLines() const { return notKeptCount; }
};

// The 29 keys of a unit block.
const std::vector<std::string_view>& unitKeys();

// How a unit data file reads:
// - CR LF, CR or LF ends a line; lines are read whole. A ';' starts a comment that runs to the end of the
//   line. The key runs up to the first space or tab (a line that starts with one has no key); the values are
//   the non-empty pieces of the rest, cut at spaces, tabs and commas.
// - A `type` line starts a unit. Lines before the first one are kept in UnitData::headLines, except the
//   header the store writes itself.
// - `type`, `dictionary`, `category`, `class`, `voice_type`, `mount`, `ship`, `engine` and `animal` take all
//   their values joined by one blank ("generals horse"). A `mount_effect` opponent's name runs up to its
//   bonus ("heavy horse +2").
// - Each `officer` line fills the next free officer slots, each `mount_effect` line the next free bonus
//   slots; officers and bonuses beyond the slots are kept as values. A repeated key sets its fields again;
//   the list keys append. Values a line does not have leave their fields as they were.
// - Nothing else of a unit block changes a field: values after those the record holds, comments at the end
//   of a line, and whole lines the record does not hold (comments, blank and indented lines, unknown keys,
//   `soldiers { ... }` blocks) are kept in UnitRecord::kept with the line they belong to or follow. A
//   `rebalance_statblock` line and every line after it in the unit are kept whole, so the rebalanced values
//   never replace the unit's own.
// - Comments and blank lines between two units: those after the last blank line belong to the next unit
//   (they stand above its `type` line), the rest to the unit before; the blank lines between are the
//   store's two. After the last unit, those after the last blank line are UnitData::tailLines.
// - ReadResult lists what is not written back as read, if anything (see NotKeptReason).
//
// - ReadResult lists the lines a unit block lacks of those every unit of the game's files has, and the
//   lines with fewer values than their fields take (see MissingPart); UnitRecord::linesRead tells which
//   lines a block has.
//
// Reads a unit data file into `data` (which is meant to be fresh: units and words are appended). The "None"
// entries are seeded first, also when the file cannot be opened. A file that is UTF-16 text or holds NUL
// bytes is refused (nothing is taken); any other byte sequence reads without failure.
ReadResult readUnitFile(const std::string& path, UnitData& data);

// The same reading over bytes in memory (always ok).
ReadResult readUnitText(std::string_view text, UnitData& data);

// The number conversions of the file format, for the window and tests.
// Whole number: optional leading blanks, optional sign, decimal digits; stops at the first other character;
// no digits gives 0; beyond the 32-bit range it is held at the nearest limit.
std::int32_t parseWholeNumber(std::string_view text);
// Decimal number: optional leading blanks, optional sign, digits with optional point, fraction and exponent;
// stops at the first character that cannot continue it; no number gives 0; held within the float range.
double parseDecimalNumber(std::string_view text);

} // namespace ostrel
