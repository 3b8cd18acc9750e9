/*
 * Collects names with their line numbers from keyed text files, and provides a set for name
 * lookups. Both readers hand a callback to one shared line walk, which strips comments and splits
 * off the key; the callback ignores keys it does not want. A wanted key with no value goes to the
 * unread list with its raw line, and reading carries on.
 */
#include "kit/name_lists.h"

#include "text_lines.h"

#include "kit/files.h"

namespace kit::checks {

namespace {

using detail::LineCursor;

// Calls take(key, rest, lineNumber, rawLine) for every line that has a key.
template <typename Take> void forEachKeyedLine(std::string_view bytes, Take take) {
    LineCursor lines(bytes);
    std::string_view raw;
    while (lines.next(raw)) {
        const std::string_view code = detail::trimmed(detail::withoutComment(raw));
        if (code.empty())
            continue;
        std::size_t keyEnd = 0;
        while (keyEnd < code.size() && !detail::isBlankOrTab(code[keyEnd]))
            ++keyEnd;
        // The rest is empty when the line holds only a key. Everything passed is a view into
        // bytes, so a callback copies what it keeps.
        take(code.substr(0, keyEnd), detail::trimmed(code.substr(keyEnd)), lines.number(), raw);
    }
}

} // namespace

FactionNames readFactionNames(std::string_view bytes) {
    FactionNames names;
    std::vector<std::string_view> words;
    forEachKeyedLine(bytes, [&](std::string_view key, std::string_view rest, int line, std::string_view raw) {
        const bool faction = files::equalsIgnoringAsciiCase(key, "faction");
        if (!faction && !files::equalsIgnoringAsciiCase(key, "culture"))
            return;
        // Only the first word becomes the name: "faction north, spawned" gives "north".
        detail::splitAt(rest, " \t,", words);
        if (words.empty()) {
            // The raw line is kept with its indentation and comment, as it stands in the file.
            names.unread.push_back({line, std::string(raw),
                                    std::string(faction ? "faction" : "culture") + " line names nothing"});
            return;
        }
        (faction ? names.factions : names.cultures).push_back({std::string(words.front()), line});
    });
    return names;
}

TypeNames readTypeNames(std::string_view bytes) {
    TypeNames names;
    std::vector<std::string_view> words;
    forEachKeyedLine(bytes, [&](std::string_view key, std::string_view rest, int line, std::string_view raw) {
        if (!files::equalsIgnoringAsciiCase(key, "type"))
            return;
        detail::splitAt(rest, " \t,", words);
        if (words.empty()) {
            names.unread.push_back({line, std::string(raw), "type line names nothing"});
            return;
        }
        std::string name;
        // Unlike a faction, a type keeps all its words, so "type light,  horse" becomes "light
        // horse". Repeated types are each listed with their own line.
        for (std::string_view word : words) {
            if (!name.empty())
                name += ' ';
            name += word;
        }
        names.types.push_back({std::move(name), line});
    });
    return names;
}

void NameSet::add(std::string_view name) {
    // Looking up by view first means a string is built only for a new name. The stored 0 carries
    // no meaning; only the key counts.
    if (names_.find(name) == names_.end())
        names_.emplace(std::string(name), 0);
}

bool NameSet::contains(std::string_view name) const {
    return names_.find(name) != names_.end();
}

} // namespace kit::checks
