// Any bytes: jsonText gives text that the JSON library dumps and parses back unchanged; valid UTF-8 is
// kept as it is, and other bytes come back from the Latin-1 reading.
#include "kit/json_text.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = kit::jsonText(bytes);
    const std::string back = nlohmann::json::parse(nlohmann::json(text).dump()).get<std::string>();
    if (back != text)
        std::abort();
    if (kit::isValidUtf8(bytes)) {
        if (text != bytes)
            std::abort();
    } else {
        std::string original;
        if (!kit::latin1FromUtf8(text, original) || original != bytes)
            std::abort();
    }
    return 0;
}
