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

// Replaces the list's entries by those of the file's bytes (see the reading rules in descriptions_file.cpp).
// currentIndex is left at the last key read, or unchanged when the file holds none.
DescriptionsReadResult readDescriptions(std::string_view fileBytes, DescriptionList& list);
DescriptionsReadResult readDescriptionsFile(const std::filesystem::path& path, DescriptionList& list);

// The whole file as Brennor writes it: UTF-16LE with byte-order mark, CR LF after every line.
std::string writeDescriptions(const DescriptionList& list);

struct DescriptionsWriteResult {
    bool ok = true;
    std::string error; // a sentence for the user when !ok
};

// Writes to a temporary file beside the target and renames it over the target, so a failed write leaves
// what was there.
DescriptionsWriteResult writeDescriptionsFile(const std::filesystem::path& path, const DescriptionList& list);

// The file helpers behind the two above, shared with the enum list.
namespace descriptions_io {
bool readWholeFile(const std::filesystem::path& path, std::string& bytes, std::string& error);
DescriptionsWriteResult replaceFile(const std::filesystem::path& path, std::string_view bytes);
} // namespace descriptions_io

} // namespace brennor
