// Reads arbitrary bytes as a descriptions file (a UTF-16LE one must read as its decoded text does) and writes
// the list back: reading that again must give the
// same entries and kept lines, and writing them again the same bytes (a save settles). A save that keeps the
// file gives the bytes back when nothing is edited. Then an edit (a description emptied, an entry removed,
// an entry added) is written, in both layouts: what reads back holds exactly the entries as edited.
#include "brennor/description_editing.h"
#include "brennor/descriptions_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool sameEntries(const brennor::DescriptionList& a, const brennor::DescriptionList& b) {
    return a.entries == b.entries && a.linesAtEnd == b.linesAtEnd;
}

// The entries a reader finds again: removed ones are gone, and only key, title and description are compared.
bool sameTexts(const brennor::DescriptionList& edited, const brennor::DescriptionList& reread) {
    std::size_t j = 0;
    for (const brennor::DescriptionEntry& entry : edited.entries) {
        if (entry.isRemoved())
            continue;
        if (j >= reread.entries.size())
            return false;
        const brennor::DescriptionEntry& other = reread.entries[j++];
        if (other.key != entry.key || other.title != entry.title || other.description != entry.description ||
            other.keyLineRest != entry.keyLineRest)
            return false;
    }
    return j == reread.entries.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    brennor::DescriptionList first;
    first.currentIndex = size > 0 ? data[0] : 0; // a list read before may leave any index behind
    const brennor::DescriptionsReadResult read = brennor::readDescriptions(bytes, first);
    if (read.status != brennor::DescriptionsReadStatus::Read)
        return 0;
    for (const brennor::DescriptionEntry& entry : first.entries)
        if (entry.isRemoved())
            std::abort(); // every key read begins with "{"
    // Save Descr without an edit gives the file back byte for byte.
    if (brennor::saveDescriptions(first) != bytes)
        std::abort();

    // A UTF-16LE file is decoded line by line: it must read as its whole decoded text does.
    if (read.encoding == brennor::DescriptionsEncoding::Utf16Le) {
        brennor::DescriptionList asText;
        asText.currentIndex = size > 0 ? data[0] : 0;
        const std::string text = "\xEF\xBB\xBF" + brennor::decodeDescriptionsText(bytes);
        if (brennor::readDescriptions(text, asText).status != brennor::DescriptionsReadStatus::Read ||
            !sameEntries(asText, first) || asText.currentIndex != first.currentIndex)
            std::abort();
    }

    const std::string written = brennor::writeDescriptions(first);
    brennor::DescriptionList second;
    if (brennor::readDescriptions(written, second).status != brennor::DescriptionsReadStatus::Read)
        std::abort();
    if (!sameEntries(second, first))
        std::abort();
    if (brennor::writeDescriptions(second) != written)
        std::abort();

    const brennor::EnumList enums = brennor::buildEnumList(first);
    if (enums.keysWritten != first.entries.size())
        std::abort();
    if (!first.entries.empty()) {
        const std::string& key = first.entries.front().key;
        const auto keys =
            brennor::descriptionKeysOfLevel(first, std::string_view(key).substr(1, key.size() / 2));
        if (keys.empty())
            std::abort();

        // Empty one entry's description and remove another, as the page's Edit and Remove do.
        brennor::DescriptionList edited = first;
        const std::size_t count = edited.entries.size();
        edited.currentIndex = static_cast<int>((size > 1 ? data[1] : 0) % count);
        brennor::DescriptionEntry emptied = *edited.currentEntry();
        emptied.description.clear();
        if (!brennor::editCurrentDescription(edited, emptied))
            std::abort();
        edited.currentIndex = static_cast<int>((size > 2 ? data[2] : 0) % count);
        if (!brennor::removeCurrentDescription(edited))
            std::abort();
        brennor::DescriptionList reread;
        if (brennor::readDescriptions(brennor::writeDescriptions(edited), reread).status !=
            brennor::DescriptionsReadStatus::Read)
            std::abort();
        if (!sameTexts(edited, reread))
            std::abort();
        // The save that keeps the file writes the same edits: what reads back holds the entries as edited,
        // and a new entry with a description.
        edited.entries.push_back({"{fuzz_new}", "New", "A new entry."});
        brennor::DescriptionList kept;
        if (brennor::readDescriptions(brennor::saveDescriptions(edited), kept).status !=
            brennor::DescriptionsReadStatus::Read)
            std::abort();
        if (!sameTexts(edited, kept))
            std::abort();
    }
    return 0;
}
