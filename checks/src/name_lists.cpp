/*
 * Reads the names that data files define or use, mostly with their line numbers. Two walkers do
 * the cutting: forEachKeyedLine() for lines that start with a keyword, and forEachListedObject()
 * for quoted lists of named objects. The faction and culture readers run both over the same bytes
 * and append to the same lists, while the type, unit and building readers use the keyed lines
 * alone. NameSet answers whether a name has been added.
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
        // The trimmed code is not empty, so the key has at least one character, and
        // readStratBuildings() relies on that for key.front(). The raw line goes along with its
        // comment, for reports of lines that could not be read.
        const std::string_view code = detail::trimmed(detail::withoutComment(raw));
        if (code.empty())
            continue;
        std::size_t keyEnd = 0;
        while (keyEnd < code.size() && !detail::isBlankOrTab(code[keyEnd]))
            ++keyEnd;
        take(code.substr(0, keyEnd), detail::trimmed(code.substr(keyEnd)), lines.number(), raw);
    }
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The members of a Remastered list `"KEY": [ "name": { ... }, ... ]`: calls record(name, line) for each
// named object of the list and value(memberKey, text, line) for each `"key": "text"` member of such an
// object.
template <typename Record, typename Value>
void forEachListedObject(std::string_view bytes, std::string_view listKey, Record record, Value value) {
    // How far a `"key": value` pair has got. Only after Colon does a string count as a value or a
    // bracket as belonging to the key. Blanks, line ends and comments leave the state alone, so a
    // pair may be spread over several lines.
    enum class Last { Other, Key, Colon };
    std::vector<char> open;    // the '{' and '[' not yet closed
    std::size_t listDepth = 0; // the depth of the list's members; 0 outside the list
    Last last = Last::Other;
    std::string_view key;
    int keyLine = 0;
    int line = 1;
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            ++i;
            ++line;
            continue;
        }
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == ';') {
            // The line end is left for the loop above, which counts it.
            while (i < n && !isLineEnd(bytes[i]))
                ++i;
            continue;
        }
        if (c == '"') {
            std::size_t end = i + 1;
            // A string without its closing quote ends at the line end, so it cannot swallow the
            // lines after it.
            while (end < n && bytes[end] != '"' && !isLineEnd(bytes[end]))
                ++end;
            const std::string_view text = bytes.substr(i + 1, end - i - 1);
            i = end < n && bytes[end] == '"' ? end + 1 : end;
            if (last == Last::Colon) {
                // Only strings directly inside a named object are handed on: with listDepth 1 that
                // is a depth of 2, and anything nested deeper is passed over.
                if (listDepth != 0 && open.size() == listDepth + 1)
                    value(key, text, line);
                last = Last::Other;
            } else {
                key = text;
                keyLine = line;
                last = Last::Key;
            }
            continue;
        }
        ++i;
        if (c == ':') {
            // A colon counts only right after a string.
            last = last == Last::Key ? Last::Colon : Last::Other;
            continue;
        }
        if (c == '{' || c == '[') {
            if (last == Last::Colon) {
                // The depth is tested before the bracket is pushed. In `"factions": [ "x": {
                // "culture": "y" } ]` the '[' is met at depth 0 and sets listDepth to 1, the '{'
                // is met at depth 1 and records x, and the culture string is then read at depth 2.
                // A list under this key inside another bracket is not taken.
                if (open.empty() && c == '[' && files::equalsIgnoringAsciiCase(key, listKey))
                    listDepth = 1;
                else if (listDepth != 0 && open.size() == listDepth && c == '{' && !key.empty())
                    record(key, keyLine);
            }
            open.push_back(c);
        } else if (c == '}' || c == ']') {
            if (!open.empty())
                open.pop_back();
            // Closing the list's own '[' brings the depth to 0, below listDepth 1, and ends the
            // list; a later list with the key would be read again.
            if (open.size() < listDepth)
                listDepth = 0;
        } else {
            // Skips the rest of an unquoted word or number up to the next separator.
            while (i < n && bytes[i] != ' ' && bytes[i] != '\t' && !isLineEnd(bytes[i]) &&
                   std::string_view("\";:{}[],").find(bytes[i]) == std::string_view::npos)
                ++i;
        }
        // A bracket, comma or bare value ends the pair, so a string that follows is taken as a new
        // key.
        last = Last::Other;
    }
}

} // namespace

// The two passes do not count a quoted entry twice: in `"culture": "y"` the keyed-line pass sees a
// key that includes the quotes and matches nothing.
FactionNames readFactionNames(std::string_view bytes) {
    FactionNames names;
    std::vector<std::string_view> words;
    forEachKeyedLine(bytes, [&](std::string_view key, std::string_view rest, int line, std::string_view raw) {
        const bool faction = files::equalsIgnoringAsciiCase(key, "faction");
        if (!faction && !files::equalsIgnoringAsciiCase(key, "culture"))
            return;
        detail::splitAt(rest, " \t,", words);
        // A keyword without a value is kept as unread, with its line, instead of being dropped
        // silently.
        if (words.empty()) {
            names.unread.push_back({line, std::string(raw),
                                    std::string(faction ? "faction" : "culture") + " line names nothing"});
            return;
        }
        (faction ? names.factions : names.cultures).push_back({std::string(words.front()), line});
    });
    forEachListedObject(
        bytes, "factions",
        [&](std::string_view name, int line) {
            names.factions.push_back({std::string(name), line});
        },
        [&](std::string_view key, std::string_view text, int line) {
            // Other members of the object are ignored, and so is an empty culture.
            if (files::equalsIgnoringAsciiCase(key, "culture") && !text.empty())
                names.cultures.push_back({std::string(text), line});
        });
    return names;
}

// Unlike readFactionNames(), this passes over a culture line that names nothing without reporting
// it.
std::vector<NamedLine> readCultureNames(std::string_view bytes) {
    std::vector<NamedLine> cultures;
    std::vector<std::string_view> words;
    forEachKeyedLine(bytes, [&](std::string_view key, std::string_view rest, int line, std::string_view) {
        if (!files::equalsIgnoringAsciiCase(key, "culture"))
            return;
        detail::splitAt(rest, " \t,", words);
        if (!words.empty())
            cultures.push_back({std::string(words.front()), line});
    });
    forEachListedObject(
        bytes, "cultures",
        [&](std::string_view name, int line) {
            cultures.push_back({std::string(name), line});
        },
        [](std::string_view, std::string_view, int) {});
    return cultures;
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
        // Joining the words with one blank evens out tabs, commas and repeated blanks, so names
        // compare equal however they were spaced.
        std::string name;
        for (std::string_view word : words) {
            if (!name.empty())
                name += ' ';
            name += word;
        }
        names.types.push_back({std::move(name), line});
    });
    return names;
}

UnitNames readUnitNames(std::string_view bytes, UnitLineForm form) {
    UnitNames names;
    std::vector<std::string_view> words;
    forEachKeyedLine(bytes, [&](std::string_view key, std::string_view rest, int line, std::string_view raw) {
        if (!files::equalsIgnoringAsciiCase(key, "unit"))
            return;
        // A mercenary name ends at the first comma; without one, find() returns npos and the whole
        // rest is kept.
        if (form == UnitLineForm::Mercenary)
            rest = rest.substr(0, rest.find(','));
        detail::splitAt(rest, " \t,", words);
        std::string name;
        for (std::string_view word : words) {
            // `unit peasant exp 1` gives "peasant", as the name stops before exp. On a Rebel line
            // exp has no such meaning and stays part of the name. A line that begins with exp
            // otherwise leaves the name empty and ends up in `unread`.
            if (form != UnitLineForm::Rebel && files::equalsIgnoringAsciiCase(word, "exp"))
                break;
            if (!name.empty())
                name += ' ';
            name += word;
        }
        if (name.empty())
            names.unread.push_back({line, std::string(raw), "unit line names nothing"});
        else
            names.units.push_back({std::move(name), line});
    });
    return names;
}

std::vector<StratBuilding> readStratBuildings(std::string_view bytes) {
    std::vector<StratBuilding> buildings;
    std::vector<std::string_view> words;
    // After a `building` line: 1 until its '{', 2 inside the block.
    int inBuilding = 0;
    forEachKeyedLine(bytes, [&](std::string_view key, std::string_view rest, int line, std::string_view) {
        // The keys are matched with their case here. `building`, `{`, `type core town`, `}` on
        // four lines take the state through 1 and 2 back to 0 and give one entry, core and town,
        // with the number of the type line; a type line with a single word leaves the second name
        // empty.
        if (key == "building" && (rest.empty() || rest == "{")) {
            inBuilding = rest.empty() ? 1 : 2;
        } else if (key == "{" && inBuilding == 1) {
            inBuilding = 2;
        } else if (key == "}" || key.front() == '}') {
            inBuilding = 0;
        } else if (inBuilding == 2 && key == "type") {
            detail::splitAt(rest, " \t,", words);
            if (!words.empty())
                buildings.push_back(
                    {std::string(words[0]), words.size() > 1 ? std::string(words[1]) : std::string(), line});
        } else if (inBuilding == 1) {
            // Anything but '{' after the building line cancels it, so a later lone '{' does not
            // open a block.
            inBuilding = 0;
        }
    });
    return buildings;
}

void NameSet::add(std::string_view name) {
    // Looked up first, so that a string is made only for a new name; adding a name twice changes
    // nothing.
    if (names_.find(name) == names_.end())
        names_.emplace(std::string(name), 0);
}

bool NameSet::contains(std::string_view name) const {
    return names_.find(name) != names_.end();
}

} // namespace kit::checks
