#pragma once

#include "brennor/description_list.h"
#include "brennor/descriptions_file.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// What the descriptions page does to the description list. Level names arrive here as UTF-8 like the keys.
namespace brennor {

// An entry belongs to a level when its key begins with "{" and the level's name, compared exactly:
// {barracks2} belongs to barracks as well.
bool descriptionBelongsToLevel(const DescriptionEntry& entry, std::string_view levelName);

// The keys of the entries that belong to the level, in list order (removed entries never do).
std::vector<std::string> descriptionKeysOfLevel(const DescriptionList& list, std::string_view levelName);

// Points currentIndex at the last entry whose key equals key; leaves it when none does.
void selectDescriptionByKey(DescriptionList& list, std::string_view key);

// Appends the entry. False (and no change) when its key is empty or blank, or the list is full.
bool addDescription(DescriptionList& list, DescriptionEntry entry);

// Replaces the key, title and description of the entry at currentIndex. False (and no change) when the key is
// empty or blank, or there is no such entry.
bool editCurrentDescription(DescriptionList& list, DescriptionEntry entry);

// Empties the key, title and description of the entry at currentIndex, which stays in the list as a removed
// entry; the comments kept with it stay at their place. False when there is none.
bool removeCurrentDescription(DescriptionList& list);

// The 24 suffixes of a level's standard keys, in the order Generate Names adds them.
constexpr std::size_t kStandardKeyCount = 24;
const std::array<std::string_view, kStandardKeyCount>& standardKeySuffixes();

// Appends "{" + level + suffix + "}", with empty title and description, for every standard suffix whose key
// the list does not hold yet (keys compared exactly, as picking one does), in the order of the suffixes.
struct GeneratedNames {
    bool fits = true;         // false (and no change) when the missing entries do not fit in the list
    std::size_t added = 0;    // the keys appended
    std::size_t existing = 0; // the standard keys of the level the list held already
};
GeneratedNames generateLevelNames(DescriptionList& list, std::string_view levelName);

// The enum list: one line per entry with a non-empty key, the key without any brace, CR LF, in Windows-1252.
struct EnumList {
    std::string bytes;
    std::size_t keysWritten = 0;
    std::size_t keysWithReplacements = 0; // keys with characters Windows-1252 cannot hold, written as '?'
};
EnumList buildEnumList(const DescriptionList& list);

struct EnumFileWriteResult : DescriptionsWriteResult {
    std::size_t keysWritten = 0;
    std::size_t keysWithReplacements = 0;
};
EnumFileWriteResult writeEnumFile(const std::filesystem::path& path, const DescriptionList& list);

} // namespace brennor
