#pragma once

#include "brennor/description_list.h"
#include "brennor/description_text.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace brennor {

// The header that opens every descriptions file Brennor writes; each line begins with the comment character.
extern const char* const kDescriptionsHeader[5];

enum class DescriptionsReadStatus {
    Read,           // the list was replaced by the file's entries
    Empty,          // the file holds no bytes: the list is left as it was
    NotFound,       // no such file: the list is left as it was
    Unreadable,     // the file exists but could not be read: the list is left as it was
    TooManyEntries, // more keys than the list can index: the list is left as it was
};

struct DescriptionsReadResult {
    DescriptionsReadStatus status = DescriptionsReadStatus::Read;
    DescriptionsEncoding encoding = DescriptionsEncoding::Utf16Le;
    std::string error; // a sentence for the user when status is Unreadable or TooManyEntries
};

// Replaces the list's entries, and its lines at the end, by those of the file's bytes (see the reading rules
// in descriptions_file.cpp). currentIndex is left at the last key read, or unchanged when the file holds
// none.
//
// Nothing the file holds is lost: a line the format gives no meaning to (a comment, a description line that
// a later one replaces, the text after the title's closing tab) is kept with its entry and written back at
// its place. Only the file's own header (its first comment lines, as far as they are lines of the header
// Brennor writes) and its blank lines are not kept: the writer puts its own header and layout in their place.
DescriptionsReadResult readDescriptions(std::string_view fileBytes, DescriptionList& list);
DescriptionsReadResult readDescriptionsFile(const std::filesystem::path& path, DescriptionList& list);

// The whole file as Brennor writes it: UTF-16LE with byte-order mark, CR LF after every line. Per entry: the
// lines kept before it, its key line, the lines kept inside it, its description line, one empty line; the
// lines kept at the end follow the last entry.
//
// A kept line is written as it was read. Only a kept line that is no comment and that would now give an entry
// its description (because an edit emptied the description that replaced it, or removed its entry) is
// written with the comment character in front, so that it stays in the file without changing an entry.
std::string writeDescriptions(const DescriptionList& list);

// The file as Save Descr writes it: every line as it was read (its bytes, encoding and line end; the file's
// own header, blank lines and byte-order mark included) unless an edit changed the text it holds. An
// edited key or description line is written in the file's encoding with its own line end; a new entry goes
// after the entry before it as an empty line, its key line and its description line; a removed entry's
// lines go (a kept line inside it that is no comment goes behind the comment character, as above). A list
// not read from a file, or an edit that the file's 8-bit code page cannot hold, gives writeDescriptions.
std::string saveDescriptions(const DescriptionList& list);

enum class DescriptionsLayout : unsigned char { KeptAsRead, Canonical };

struct DescriptionsWriteResult {
    bool ok = true;
    std::string error; // a sentence for the user when !ok
};

// Streams the file to a temporary file beside the target and renames it over the target, so a failed
// write leaves what was there.
// Save Descr (KeptAsRead, as saveDescriptions) or the canonical layout (writeDescriptions).
DescriptionsWriteResult writeDescriptionsFile(const std::filesystem::path& path, const DescriptionList& list,
                                              DescriptionsLayout layout = DescriptionsLayout::KeptAsRead);

} // namespace brennor
