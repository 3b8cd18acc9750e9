// Any bytes must read as faction or type names without a crash or a hang, and every name read must stand
// on a line of the input.
#include "kit/name_lists.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
void requireLineInRange(int line, std::string_view bytes) {
    if (line < 1 || static_cast<std::size_t>(line) > bytes.size())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const kit::checks::FactionNames factions = kit::checks::readFactionNames(bytes);
    for (const auto* list : {&factions.factions, &factions.cultures})
        for (const kit::checks::NamedLine& name : *list) {
            requireLineInRange(name.line, bytes);
            if (name.name.empty() || name.name.find_first_of(" \t,;\r\n") != std::string::npos)
                std::abort();
        }
    const kit::checks::TypeNames types = kit::checks::readTypeNames(bytes);
    for (const kit::checks::NamedLine& type : types.types) {
        requireLineInRange(type.line, bytes);
        if (type.name.empty() || type.name.front() == ' ' || type.name.back() == ' ' ||
            type.name.find("  ") != std::string::npos ||
            type.name.find_first_of("\t,;\r\n") != std::string::npos)
            std::abort();
    }
    for (const kit::checks::UnreadLine& line : types.unread)
        requireLineInRange(line.line, bytes);
    return 0;
}
