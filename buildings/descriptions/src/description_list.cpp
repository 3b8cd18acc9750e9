/*
 * Treats an entry as removed when its key holds nothing but spaces (a tab does not count as a
 * blank), and finds the current entry through an index that is checked on every call.
 */
#include "brennor/description_list.h"

namespace brennor {

std::string_view trimDescriptionBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool DescriptionEntry::isRemoved() const {
    return trimDescriptionBlanks(key).empty();
}

const DescriptionEntry* DescriptionList::currentEntry() const {
    if (currentIndex < 0 || static_cast<std::size_t>(currentIndex) >= entries.size())
        return nullptr;
    // The pointer holds only until entries next grows or is replaced.
    return &entries[static_cast<std::size_t>(currentIndex)];
}

DescriptionEntry* DescriptionList::currentEntry() {
    return const_cast<DescriptionEntry*>(static_cast<const DescriptionList*>(this)->currentEntry());
}

} // namespace brennor
