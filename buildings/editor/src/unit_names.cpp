/*
 * Collects the names from the "type" lines of a unit data text, in text order and with duplicates
 * kept.
 */
#include "brennor/unit_names.h"

#include "brennor/building_model.h"

namespace brennor {

std::vector<std::string> unitNamesFromText(std::string_view bytes) {
    std::vector<std::string> names;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", pos);
        const std::string_view raw =
            bytes.substr(pos, end == std::string_view::npos ? bytes.size() - pos : end - pos);
        // "\r\n" is one line end; a lone "\r" or "\n" ends a line too.
        if (end == std::string_view::npos)
            pos = bytes.size();
        else
            pos =
                (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? end + 2 : end + 1;

        const std::string line = trimBlanks(raw);
        if (line.empty() || line.front() == ';')
            continue;
        // The keyword ends at the first space, so "type\tgreek", which has a tab instead, is
        // skipped.
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos)
            continue; // a keyword alone names nothing
        if (trimBlanks(std::string_view(line).substr(0, blank)) != "type")
            continue;
        std::string name = trimBlanks(std::string_view(line).substr(blank + 1));
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

} // namespace brennor
