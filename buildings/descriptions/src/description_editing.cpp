#include "brennor/description_editing.h"

#include "brennor/description_text.h"
#include "file_messages.h"
#include "kit/files.h"

#include <algorithm>
#include <iterator>

namespace brennor {

bool descriptionBelongsToLevel(const DescriptionEntry& entry, std::string_view levelName) {
    const std::string_view key = entry.key;
    return key.size() >= levelName.size() + 1 && key.front() == '{' &&
           key.compare(1, levelName.size(), levelName) == 0;
}

std::vector<std::string> descriptionKeysOfLevel(const DescriptionList& list, std::string_view levelName) {
    std::vector<std::string> keys;
    for (const DescriptionEntry& entry : list.entries)
        if (descriptionBelongsToLevel(entry, levelName))
            keys.push_back(entry.key);
    return keys;
}

void selectDescriptionByKey(DescriptionList& list, std::string_view key) {
    for (std::size_t i = list.entries.size(); i-- > 0;) {
        if (list.entries[i].key == key) {
            list.currentIndex = static_cast<int>(i);
            return;
        }
    }
}

// A key of blanks only is refused like an empty one: such an entry is written without its key line, and its
// description would read back as the description of the entry before it.
bool addDescription(DescriptionList& list, DescriptionEntry entry) {
    if (entry.isRemoved() || list.entries.size() >= DescriptionList::kMaxEntries)
        return false;
    list.entries.push_back(std::move(entry));
    return true;
}

// The entry's kept lines and the rest of its key line stay: an edit changes what the boxes show, nothing
// else.
bool editCurrentDescription(DescriptionList& list, DescriptionEntry entry) {
    DescriptionEntry* current = list.currentEntry();
    if (entry.isRemoved() || !current)
        return false;
    current->key = std::move(entry.key);
    current->title = std::move(entry.title);
    current->description = std::move(entry.description);
    return true;
}

// The key line goes, and the rest of it with it; the lines kept before and inside the entry stay where they
// stood (see writeDescriptions for a kept description line that the removal would bring back to life).
bool removeCurrentDescription(DescriptionList& list) {
    DescriptionEntry* current = list.currentEntry();
    if (!current)
        return false;
    current->key.clear();
    current->title.clear();
    current->description.clear();
    current->keyLineRest.clear();
    return true;
}

const std::array<std::string_view, kStandardKeyCount>& standardKeySuffixes() {
    static const std::array<std::string_view, kStandardKeyCount> suffixes = {
        "",           "_desc",           "_desc_short",
        "_barbarian", "_barbarian_desc", "_barbarian_desc_short",
        "_carthage",  "_carthage_desc",  "_carthage_desc_short",
        "_eastern",   "_eastern_desc",   "_eastern_desc_short",
        "_parthia",   "_parthia_desc",   "_parthia_desc_short",
        "_egyptian",  "_egyptian_desc",  "_egyptian_desc_short",
        "_greek",     "_greek_desc",     "_greek_desc_short",
        "_roman",     "_roman_desc",     "_roman_desc_short",
    };
    return suffixes;
}

GeneratedNames generateLevelNames(DescriptionList& list, std::string_view levelName) {
    const auto& suffixes = standardKeySuffixes();
    std::array<std::string, kStandardKeyCount> keys;
    for (std::size_t i = 0; i < suffixes.size(); ++i)
        keys[i].append("{").append(levelName).append(suffixes[i]).append("}");
    std::array<bool, kStandardKeyCount> exists{};
    for (const DescriptionEntry& entry : list.entries) {
        if (!descriptionBelongsToLevel(entry, levelName))
            continue;
        for (std::size_t i = 0; i < keys.size(); ++i)
            exists[i] = exists[i] || entry.key == keys[i];
    }
    GeneratedNames result;
    result.existing = static_cast<std::size_t>(std::count(exists.begin(), exists.end(), true));
    const std::size_t missing = keys.size() - result.existing;
    if (list.entries.size() + missing > DescriptionList::kMaxEntries) {
        result.fits = false;
        return result;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (exists[i])
            continue;
        DescriptionEntry entry;
        entry.key = std::move(keys[i]);
        list.entries.push_back(std::move(entry));
        ++result.added;
    }
    return result;
}

EnumList buildEnumList(const DescriptionList& list) {
    EnumList result;
    for (const DescriptionEntry& entry : list.entries) {
        // Only a removed entry's key is empty; a key of blanks is still written, as it stands.
        if (entry.key.empty())
            continue;
        std::string bare;
        bare.reserve(entry.key.size());
        std::copy_if(entry.key.begin(), entry.key.end(), std::back_inserter(bare),
                     [](char c) { return c != '{' && c != '}'; });
        std::size_t replaced = 0;
        result.bytes += descriptions_text::utf8ToWindows1252(bare, &replaced);
        result.bytes += "\r\n";
        ++result.keysWritten;
        if (replaced > 0)
            ++result.keysWithReplacements;
    }
    return result;
}

EnumFileWriteResult writeEnumFile(const std::filesystem::path& path, const DescriptionList& list) {
    const EnumList enums = buildEnumList(list);
    EnumFileWriteResult result;
    const kit::files::WriteResult written = kit::files::replaceFile(path, enums.bytes);
    result.ok = written.ok;
    if (!written.ok)
        result.error = descriptions_detail::sentenceOf(written.error);
    result.keysWritten = enums.keysWritten;
    result.keysWithReplacements = enums.keysWithReplacements;
    return result;
}

} // namespace brennor
