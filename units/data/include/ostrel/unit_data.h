#pragma once

#include "ostrel/unit_record.h"
#include "ostrel/value_list.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// Where the bytes of a unit block stand in the file that was read, and what its values were.
struct UnitSpan {
    std::uint64_t start = 0;  // the first byte of its block: the comments above its `type` line, or that line
    std::uint64_t end = 0;    // one past the last byte of its block (line breaks and blank lines included)
    std::uint64_t digest = 0; // of the record's values as read (see unitDigest())
};

// The file a UnitData was read from, so that the store writes back the bytes of every line not edited.
// A file read from disk is read again at the store (it is not held in memory): `identity` tells whether it
// is still the file that was read.
struct UnitSource {
    bool present = false; // false: the data was not read from a file or text (the store lays it out whole)
    std::string path;     // the file read; empty when read from memory
    std::string text;     // the bytes read from memory (readUnitText())
    std::uint64_t size = 0;
    std::uint64_t contentStart = 0; // after a byte-order mark and the store's own header lines, if any
    std::uint64_t headEnd = 0;      // where the first unit's block starts (size when there is none)
    std::uint64_t tailStart = 0;    // where the lines after the last unit's block start
    std::string lineBreak = "\r\n"; // the break of the file's first line: the store's header uses it
    struct Identity {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNs = 0, changedNs = 0;
        bool operator==(const Identity&) const = default;
    } identity;
    std::vector<UnitSpan> spans; // one for each unit, in collection order
};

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
    // The file as read, for the store.
    UnitSource source;
};

// A digest of the values of a record (its fields and its rebalanced block; not the texts it keeps): two
// records with the same values have the same digest, two with different values practically never.
std::uint64_t unitDigest(const UnitRecord& unit);

// What tells a file apart from the same path after a change: device, inode, size, modification and change
// times. Empty when the file cannot be looked at.
std::optional<UnitSource::Identity> fileIdentity(const std::string& path);

} // namespace ostrel
