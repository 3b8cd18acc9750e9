// Reads arbitrary bytes as a descriptions file, writes the list back and reads that again: the second reading
// must give the same entries, and writing them again the same bytes.
#include "brennor/description_editing.h"
#include "brennor/descriptions_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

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

    const std::string written = brennor::writeDescriptions(first);
    brennor::DescriptionList second;
    if (brennor::readDescriptions(written, second).status != brennor::DescriptionsReadStatus::Read)
        std::abort();
    if (second.entries != first.entries)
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
    }
    return 0;
}
