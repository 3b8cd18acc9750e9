/*
 * Works on building data held in memory: complexes hold levels, levels hold capabilities, and two
 * current indexes choose what an edit touches. A complex is selected first and then a level,
 * because the edits reach their target through currentComplex and currentLevel and give up when
 * the one they need is null. Removing a complex, level or unit blanks its name or kind and leaves
 * the element in its list, so stored indexes still fit, and the isBlank overloads recognise such
 * entries. The edits check limits and names before they change data, and complexFingerprint hashes
 * a whole complex so that a changed one shows.
 */
#include "brennor/building_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <ostream>

namespace brennor {

namespace {

// Reaching kMaxEntries exactly is allowed; only going past it is refused.
bool fitsOneMore(std::size_t size, std::size_t more = 1) {
    return size + more <= static_cast<std::size_t>(kMaxEntries);
}

// Fills capability from the unit panel's values, as Add and Edit store them.
void storeUnit(Capability& capability, const UnitValues& unit) {
    // All five fields are overwritten, so nothing of a removed unit survives when its entry is
    // reused. The factions {"a", "b"} become the text "a, b, ".
    capability.name = trimBlanks(unit.name);
    capability.kind = trimBlanks(unit.kind);
    capability.value = unit.value;
    capability.otherRequirements = trimBlanks(unit.otherRequirements);
    capability.factions = unitFactionText(unit.factions);
}

// Add and Cascade: the blank entry at the end of the list (a new one when the last is not blank) is filled,
// then the list grows by one so that a blank entry stands at the end again.
bool appendUnit(Level& level, const UnitValues& unit) {
    auto& caps = level.capabilities;
    const bool reuse = !caps.empty() && isBlank(caps.back());
    // A reused entry needs room for the new blank only; otherwise the unit and the blank both need
    // a place. Testing this first leaves a full list unchanged.
    if (!fitsOneMore(caps.size(), reuse ? 1 : 2))
        return false;
    if (!reuse)
        caps.emplace_back();
    storeUnit(caps.back(), unit);
    caps.emplace_back();
    return true;
}

// Takes an optional sign and at least one digit: "+5" and "-12" pass, while "", "-" and "1.5" do
// not. The range is left to capabilityFromItem.
bool isWholeNumber(std::string_view word) {
    std::size_t i = 0;
    if (i < word.size() && (word[i] == '-' || word[i] == '+'))
        ++i;
    if (i == word.size())
        return false;
    for (; i < word.size(); ++i)
        if (word[i] < '0' || word[i] > '9')
            return false;
    return true;
}

// Splits at each single space, so doubled blanks give empty words: "a  5" becomes "a", "", "5".
// Even an empty text yields one empty word, so the result is never empty.
std::vector<std::string> splitAtBlanks(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) {
            words.emplace_back(text.substr(start));
            return words;
        }
        words.emplace_back(text.substr(start, blank - start));
        start = blank + 1;
    }
}

// Words that are the file's own keywords (or the braces): a level of that name could never be told from
// the line it names, so it is not taken as a header.
constexpr std::array<std::string_view, 16> kReservedWords = {"building",
                                                             "levels",
                                                             "plugins",
                                                             "capability",
                                                             "construction",
                                                             "cost",
                                                             "settlement_min",
                                                             "upgrades",
                                                             "hidden_resources",
                                                             "tags",
                                                             "tag",
                                                             "alias",
                                                             "icon",
                                                             "classification",
                                                             "ai_destruction_hint",
                                                             "faction_capability"};

} // namespace

namespace {

// The kinds by their codes; code 0 is none.
constexpr std::array<std::string_view, 7> kKinds = {"",     kRecruit, kAgent,   kUpgradeBodyguard,
                                                    kBonus, kUpgrade, kKeptLine};

} // namespace

namespace {

// Eight bytes at a time, each step mixed in by a multiplication and a shift: fast, and spread enough for a
// hash that only tells edited complexes from the ones as read.
class Hasher {
public:
    // The size goes in first, so that neighbouring texts cannot run together: "ab" then "c" feeds
    // other words than "a" then "bc".
    void bytes(const char* data, std::size_t size) {
        number(size);
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word = 0;
            // Copying with memcpy allows data at any alignment. The word depends on the machine's
            // byte order, so hashes compare only between machines of the same order.
            std::memcpy(&word, data + i, 8);
            mix(word);
        }
        // The last 0 to 7 bytes go into a zeroed word. A text that ends in zero bytes still
        // differs from the padding, because its size was mixed in before.
        std::uint64_t last = 0;
        std::memcpy(&last, data + i, size - i);
        mix(last);
    }
    void text(const Text& text) { bytes(text.data(), text.size()); }
    void number(std::uint64_t value) { mix(value); }
    // Zero is never returned, 1 stands in for it, which leaves 0 free to mean that there is no
    // hash.
    std::uint64_t value() const { return state_ == 0 ? 1 : state_; }

private:
    void mix(std::uint64_t word) {
        // Multiplying carries a change only towards the higher bits; the shift brings it back to
        // the lower ones. The factor is odd, so two different words mixed into the same state
        // always give different states.
        state_ = (state_ ^ word) * 0x9E3779B97F4A7C15ull;
        state_ ^= state_ >> 29;
    }
    std::uint64_t state_ = 0x243F6A8885A308D3ull;
};

void hashKept(Hasher& h, const std::vector<KeptLine>& kept) {
    h.number(kept.size());
    for (const KeptLine& line : kept) {
        // Packs three fields into one number: place from bit 32 up, index in bits 1 to 16,
        // trailing in bit 0. Place 2, index 3 and trailing set give 2 << 32 | 7. The 16-bit cast
        // keeps a negative index from spreading its sign over place.
        h.number(static_cast<std::uint64_t>(line.place) << 32 | static_cast<std::uint16_t>(line.index) << 1 |
                 (line.trailing ? 1u : 0u));
        h.text(line.text);
    }
}

// The count separates one list from the next: level names {a, b} with no plugins hash differently
// from level names {a} with plugins {b}.
void hashTexts(Hasher& h, const std::vector<Text>& texts) {
    h.number(texts.size());
    for (const Text& text : texts)
        h.text(text);
}

// A new field of these types must be hashed below, or its edits would not be saved.
static_assert(sizeof(Capability) == 40 && sizeof(Level) == 152 && sizeof(KeptLine) == 16,
              "every field of Capability, Level and KeptLine is hashed in complexFingerprint");

} // namespace

// Feeds the fields in a fixed order, each list after its count. Texts are hashed as stored, blanks
// included, so a stray space, an extra spare entry or a changed order counts as an edit.
std::uint64_t complexFingerprint(const Complex& complex) {
    Hasher h;
    h.text(complex.name);
    hashTexts(h, complex.levelNames);
    hashTexts(h, complex.plugins);
    hashKept(h, complex.kept);
    h.number(complex.levels.size());
    for (const Level& level : complex.levels) {
        h.text(level.name);
        h.number(level.capabilities.size());
        for (const Capability& capability : level.capabilities) {
            // The value passes through 16 unsigned bits so that -1 becomes 65535 and does not fill
            // the upper bits. Value 5 with a kind of 7 letters gives 5 * 256 + 7 = 1287.
            h.number(static_cast<std::uint64_t>(static_cast<std::uint16_t>(capability.value)) << 8 |
                     static_cast<std::uint64_t>(capability.kind.view().size()));
            h.text(capability.kind.view());
            h.text(capability.name);
            h.text(capability.factions);
            h.text(capability.otherRequirements);
        }
        hashTexts(h, level.upgrades);
        h.text(level.construction);
        h.text(level.cost);
        h.text(level.factions);
        h.text(level.otherRequirements);
        h.text(level.settlementMinimum);
        hashKept(h, level.kept);
    }
    return h.value();
}

// The match is exact, including case. Text that matches no kind assigns nothing here, so code_
// keeps the value its declaration gives it.
CapabilityKind::CapabilityKind(std::string_view text) noexcept {
    for (std::size_t i = 1; i < kKinds.size(); ++i)
        if (text == kKinds[i])
            code_ = static_cast<std::uint8_t>(i);
}

// The index is not checked, so code_ must stay within the table. The view points at constant text
// and outlives the CapabilityKind it came from.
std::string_view CapabilityKind::view() const noexcept {
    return kKinds[code_];
}

std::ostream& operator<<(std::ostream& out, CapabilityKind kind) {
    return out << kind.view();
}

// An empty name and a brace anywhere in the name count as reserved too. Keywords match only as a
// whole and in the same case: "levels" is reserved, "levels2" and "Levels" are not.
bool isReservedLevelName(std::string_view name) {
    if (name.empty())
        return true;
    for (char c : name)
        if (c == '{' || c == '}')
            return true;
    for (std::string_view word : kReservedWords)
        if (name.size() == word.size() && name == word)
            return true;
    return false;
}

// Strips spaces only, so tabs and line feeds stay. The result looks into the caller's text and
// must not be kept longer than that text.
std::string_view trimmedBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Makes an owned copy, for results that must outlive the text they were cut from.
std::string trimBlanks(std::string_view text) {
    return std::string(trimmedBlanks(text));
}

// Repeats the names of kKinds except the empty one. A kind added there but not here would count as
// blank, and appendUnit would then overwrite its entry at the end of a list.
bool isKnownKind(std::string_view kind) {
    return kind == kRecruit || kind == kAgent || kind == kUpgradeBodyguard || kind == kBonus ||
           kind == kUpgrade || kind == kKeptLine;
}

// The kind alone decides. An entry whose kind was cleared is blank even though its name and value
// are still there.
bool isBlank(const Capability& capability) {
    return !isKnownKind(capability.kind);
}
// Only recruits and agents are units. A bodyguard upgrade is not, so unitIndexes leaves it out and
// the unit edits refuse it.
bool isUnit(const Capability& capability) {
    return capability.kind == kRecruit || capability.kind == kAgent;
}
bool isBlank(const Level& level) {
    return trimmedBlanks(level.name).empty();
}
bool isBlank(const Complex& complex) {
    return trimmedBlanks(complex.name).empty();
}

// True when the level has no factions and its other text does not carry on from them. "and x" is
// such a continuation and gives false; "requires x" or plain "x" gives true. Searching with rfind
// from position 0 tests the beginning of the text only.
bool hasOwnRequirement(const Level& level) {
    if (!trimmedBlanks(level.factions).empty())
        return false;
    const std::string_view other = trimmedBlanks(level.otherRequirements);
    return !other.empty() && other != "and" && other.rfind("and ", 0) != 0;
}

// Stricter than for a level: the text has to open with the whole word "requires", so plain "x"
// gives false.
bool hasOwnRequirement(const Capability& capability) {
    if (!trimmedBlanks(capability.factions).empty())
        return false;
    const std::string_view other = trimmedBlanks(capability.otherRequirements);
    return other == "requires" || other.rfind("requires ", 0) == 0;
}

// Turns a requirement into the tail that follows a faction list: "requires A and B" gives " and A
// and B". With the word "or" in it the joined text would mean something else, so "requires A or B"
// gives no value. An empty string means there was nothing to join, which is not a failure.
std::optional<std::string> joinedToFactions(std::string_view ownRequirement) {
    std::string_view rest = trimmedBlanks(ownRequirement);
    if (rest.rfind("requires", 0) == 0)
        rest = trimmedBlanks(rest.substr(8));
    for (std::size_t at = 0; at < rest.size();) {
        // The last word has no blank after it, so min turns npos into the end of the text. Whole
        // words are compared, so "fort" does not count as "or".
        const std::size_t end = std::min(rest.find(' ', at), rest.size());
        if (rest.substr(at, end - at) == "or")
            return std::nullopt;
        at = end + 1;
    }
    return rest.empty() ? std::string() : " and " + std::string(rest);
}

// Writes the form that capabilityFromItem reads back, such as "wall 2 requires x". The requirement
// is added for bonuses and upgrades only; other kinds show name and value.
std::string capabilityItem(const Capability& capability) {
    std::string item = capability.name.str() + ' ' + std::to_string(capability.value);
    const std::string requirement = trimBlanks(capability.otherRequirements);
    if ((capability.kind == kBonus || capability.kind == kUpgrade) && !requirement.empty())
        item += ' ' + requirement;
    return item;
}

// Empty pieces are kept: "a, b, " gives "a", "b" and "". Callers that want names only must drop
// the empty ones, as commit does.
std::vector<std::string> splitFactions(std::string_view factions) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = factions.find(',', start);
        if (comma == std::string_view::npos) {
            items.push_back(trimBlanks(factions.substr(start)));
            return items;
        }
        items.push_back(trimBlanks(factions.substr(start, comma - start)));
        start = comma + 1;
    }
}

// Items of blanks alone are left out. A separator follows the last item as well, so splitting the
// text again gives one empty piece at the end.
std::string unitFactionText(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        if (!trimBlanks(item).empty())
            text += item + ", ";
    return text;
}

// Unlike unitFactionText, this leaves out only items of length zero.
std::string levelFactionText(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items)
        if (!item.empty())
            text += item + ", ";
    return text;
}

// Reads the number at the start of the text and ignores what follows: "12abc" gives 12 and "1 200"
// gives 1200. Text without a number gives 0; no value is returned only when the number does not
// fit 16 signed bits.
std::optional<std::int16_t> unitNumberFromText(std::string_view text) {
    // Blanks, tabs and line feeds do not count anywhere in the number.
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            s += c;
    double number = 0;
    std::size_t i = 0;
    // "&H" opens a hexadecimal number and "&O" an octal one: "&H1F" is 1 * 16 + 15 = 31. The
    // result is not wrapped to a negative number, so "&HFFFF" is 65535 and is refused.
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        for (i = 2; i < s.size(); ++i) {
            const char c = s[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            // The first character that is no digit of the base ends the number: "&O18" gives 1,
            // and "&H" alone gives 0.
            if (digit < 0 || digit >= base)
                break;
            number = number * base + digit;
            // Already far beyond 16 bits, so the rest of a long digit string need not be read.
            if (number > 1e6)
                return std::nullopt;
        }
    } else {
        bool negative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            negative = s[i++] == '-';
        std::string digits;
        // Set by a digit on either side of the point, so ".5" and "5." are numbers while "." alone
        // is not.
        bool any = false;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, any = true)
            digits += s[i];
        if (i < s.size() && s[i] == '.') {
            digits += '.';
            for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, any = true)
                digits += s[i];
        }
        if (!any)
            return std::int16_t{0};
        // An exponent may be marked with d as well as e. It is rewritten with e, the mark strtod
        // knows: "1d3" becomes "1e3" and gives 1000.
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
            std::size_t j = i + 1;
            std::string exponent = "e";
            if (j < s.size() && (s[j] == '+' || s[j] == '-'))
                exponent += s[j++];
            const std::size_t digitsStart = j;
            for (; j < s.size() && s[j] >= '0' && s[j] <= '9'; ++j)
                exponent += s[j];
            // An exponent mark without digits is dropped, so "5e+" is read as 5.
            if (j > digitsStart)
                digits += exponent;
        }
        number = std::strtod(digits.c_str(), nullptr);
        if (negative)
            number = -number;
    }
    // A huge exponent such as "1e999" makes strtod return infinity, which is caught here.
    if (!std::isfinite(number))
        return std::nullopt;
    // 2.5 gives 2 and 3.5 gives 4. The range test follows the rounding, so 32767.4 fits but
    // 32767.5 becomes 32768 and is refused. It must come before the cast, which is undefined for a
    // double outside the range.
    const double rounded = std::nearbyint(number); // the default rounding: half to even
    if (rounded < std::numeric_limits<std::int16_t>::min() ||
        rounded > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

// Reads "name value", optionally followed by a requirement, as in "wall 2 requires x". Anything
// else gives no value, which commit reports as a rejected item.
std::optional<Capability> capabilityFromItem(std::string_view kind, std::string_view item) {
    const std::vector<std::string> words = splitAtBlanks(item);
    // A leading blank makes the first word empty and a doubled blank the second, so both are
    // refused here.
    if (words.size() < 2 || words[0].empty() || !isWholeNumber(words[1]))
        return std::nullopt;
    // A requirement kept from the file rides along after the value.
    std::string requirement;
    if (words.size() > 2) {
        // A trailing blank also fails here: "wall 2 " splits into three words, the last of them
        // empty.
        if (words[2] != "requires")
            return std::nullopt;
        // Cuts from the original item so that blanks inside the requirement survive. For "wall 2
        // requires x" the offset is 4 + 1 + 1 + 1 = 7, where "requires" starts.
        requirement = trimBlanks(item.substr(words[0].size() + 1 + words[1].size() + 1));
    }
    const long value = std::strtol(words[1].c_str(), nullptr, 10);
    // The length limit counts the sign and leading zeros, so "+000005" passes and "00000005" does
    // not.
    if (words[1].size() > 7 || value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    Capability capability;
    capability.kind = kind;
    capability.name = words[0];
    capability.value = static_cast<std::int16_t>(value);
    capability.otherRequirements = requirement;
    return capability;
}

// One blank entry stands in each list, ready to be filled in.
Complex BuildingModel::spareComplex() {
    Complex complex;
    complex.levelNames.emplace_back();
    complex.plugins.emplace_back();
    complex.levels.push_back(spareLevel());
    return complex;
}

// The single blank capability is what appendUnit fills with the level's first unit.
Level BuildingModel::spareLevel() {
    Level level;
    level.capabilities.emplace_back();
    return level;
}

// Leaves one spare complex as the current one. Index 0 then points at its spare level, but with
// levelSelected off commit leaves that level alone.
void BuildingModel::reset() {
    complexes.clear();
    complexes.push_back(spareComplex());
    hiddenResources.clear();
    kept.clear();
    source = {};
    store.clear();
    currentComplexIndex = 0;
    currentLevelIndex = 0;
    levelSelected = false;
}

// The selection does not move. Growing the list may relocate it, so pointers taken from
// currentComplex or currentLevel earlier must be fetched again.
bool BuildingModel::appendSpareComplex() {
    if (!fitsOneMore(complexes.size()))
        return false;
    complexes.push_back(spareComplex());
    return true;
}

// Index is tested at both ends because selections are stored without a check. The pointer holds
// only until the list of complexes changes size.
Complex* BuildingModel::currentComplex() {
    if (currentComplexIndex < 0 || static_cast<std::size_t>(currentComplexIndex) >= complexes.size())
        return nullptr;
    return &complexes[static_cast<std::size_t>(currentComplexIndex)];
}

const Complex* BuildingModel::currentComplex() const {
    // Casting const away is sound here because the other overload only looks the element up and
    // changes nothing.
    return const_cast<BuildingModel*>(this)->currentComplex();
}

// The level index is not reset when another complex is selected. An index too large for the new
// complex gives null, but one that fits points at a level there, so select the level again after
// the complex.
Level* BuildingModel::currentLevel() {
    Complex* complex = currentComplex();
    if (!complex || currentLevelIndex < 0 ||
        static_cast<std::size_t>(currentLevelIndex) >= complex->levels.size())
        return nullptr;
    return &complex->levels[static_cast<std::size_t>(currentLevelIndex)];
}

const Level* BuildingModel::currentLevel() const {
    return const_cast<BuildingModel*>(this)->currentLevel();
}

// Neither checks the name against the other complexes nor selects the new one. Its level has no
// blank capability yet; appendUnit copes by adding both the unit and the blank.
bool BuildingModel::addNewComplex() {
    if (!fitsOneMore(complexes.size()))
        return false;
    Complex complex;
    complex.name = "NewComplex";
    complex.levelNames.emplace_back();
    complex.plugins.emplace_back();
    complex.levels.emplace_back(); // an empty level whose capabilities list is empty
    complexes.push_back(std::move(complex));
    return true;
}

// The search runs to the end, so the last of several equal names wins. Without a match the first
// complex is selected.
void BuildingModel::selectComplexByName(std::string_view name) {
    Index found = 0;
    for (std::size_t i = 0; i < complexes.size(); ++i)
        if (complexes[i].name == name)
            found = static_cast<Index>(i);
    currentComplexIndex = found;
}

// Follows the same rules within the current complex, and leaves levelSelected as it was.
void BuildingModel::selectLevelByName(std::string_view name) {
    Index found = 0;
    if (const Complex* complex = currentComplex())
        for (std::size_t i = 0; i < complex->levels.size(); ++i)
            if (complex->levels[i].name == name)
                found = static_cast<Index>(i);
    currentLevelIndex = found;
}

// The levels stay in place, but a blank complex no longer blocks its level names for others in
// levelNameRefusal.
void BuildingModel::removeComplex() {
    if (Complex* complex = currentComplex())
        complex->name.clear();
}

// Returns an empty string when the name may be used, else the message to show. The name should
// arrive trimmed, since it is compared exactly as given. When renaming, from is the level's
// present name.
std::string BuildingModel::levelNameRefusal(std::string_view name, std::string_view from) const {
    // Comes first because isReservedLevelName also refuses an empty name, which would then get the
    // wrong message.
    if (name.empty())
        return "A level needs a name.";
    if (isReservedLevelName(name) || name.find_first_of(" \t\";") != std::string_view::npos)
        return "\"" + std::string(name) +
               "\" cannot be a level name: a level name is one word without braces, quotes or ';', and no "
               "keyword of the file.";
    const Complex* complex = currentComplex();
    // A level that keeps its name must pass before the duplicate tests, which would otherwise find
    // the level itself.
    if (!complex || name == from)
        return {};
    // Declared names and level blocks are both searched, since a name may stand in just one of the
    // two.
    bool taken =
        std::find(complex->levelNames.begin(), complex->levelNames.end(), name) != complex->levelNames.end();
    for (const Level& level : complex->levels)
        taken = taken || level.name == name;
    if (taken)
        return "The complex " + complex->name.str() + " has a level named " + std::string(name) +
               " already; two levels of one complex cannot share a name.";
    // The game knows a level by its name alone: another building's level of that name would be the same.
    for (const Complex& other : complexes) {
        if (&other == complex || isBlank(other))
            continue;
        bool there =
            std::find(other.levelNames.begin(), other.levelNames.end(), name) != other.levelNames.end();
        for (const Level& level : other.levels)
            there = there || (!isBlank(level) && level.name == name);
        if (there)
            return "The building " + other.name.str() + " has a level named " + std::string(name) +
                   " already; the game tells levels apart by their names alone.";
    }
    return {};
}

// On success the new level becomes the current one. A refused name or a full list changes nothing
// and comes back with a message; without a current complex the message is missing too.
LevelEdit BuildingModel::addLevel(std::string_view name) {
    LevelEdit result;
    Complex* complex = currentComplex();
    if (!complex)
        return result;
    const std::string trimmed = trimBlanks(name);
    result.refusal = levelNameRefusal(trimmed);
    if (!result.refusal.empty())
        return result;
    if (!fitsOneMore(complex->levels.size()) || !fitsOneMore(complex->levelNames.size())) {
        result.refusal = "The complex cannot hold another level.";
        return result;
    }
    // Declared before the spare entry (the blank the levels line ends with), so the line keeps its form.
    auto& names = complex->levelNames;
    auto at = names.end();
    // Steps back over the empty names at the end: adding "c" to {"a", "b", ""} gives {"a", "b",
    // "c", ""}.
    while (at != names.begin() && std::prev(at)->empty())
        --at;
    names.insert(at, trimmed);
    Level level = spareLevel();
    level.name = trimmed;
    // The block goes to the very end, behind blank levels too, so a level's position here can
    // differ from its position among the names.
    complex->levels.push_back(std::move(level));
    currentLevelIndex = static_cast<Index>(complex->levels.size() - 1);
    result.ok = true;
    return result;
}

// An empty name is turned away because it would match the spare entries on the levels line and
// erase them. The blocks are only blanked, so currentLevelIndex keeps its meaning.
void BuildingModel::removeLevel(std::string_view name) {
    Complex* complex = currentComplex();
    if (!complex || name.empty())
        return;
    for (Level& level : complex->levels)
        if (level.name == name)
            level.name.clear();
    // The levels line loses the name too, so the file never declares a level that has no block.
    auto& names = complex->levelNames;
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

// The upgrades lines of the complex's levels that name the renamed level follow it, so the chain of levels
// still holds; `except` (the level whose upgrades the form has just handed over) is left as it is.
static void renameUpgrades(Complex& complex, std::string_view from, const std::string& to,
                           const Level* except) {
    // Levels are told apart by address, so a null except means that all of them are updated.
    for (Level& level : complex.levels)
        if (&level != except)
            for (Text& upgrade : level.upgrades)
                if (upgrade == from)
                    upgrade = to;
}

// One name lives in three places: the levels line, the block and the upgrades of other levels. All
// are changed together, and only after the new name has passed.
LevelEdit BuildingModel::renameLevel(std::string_view from, std::string_view to) {
    LevelEdit result;
    Complex* complex = currentComplex();
    if (!complex)
        return result;
    const std::string trimmed = trimBlanks(to);
    result.refusal = levelNameRefusal(trimmed, from);
    if (!result.refusal.empty())
        return result;
    for (Text& name : complex->levelNames)
        if (name == from)
            name = trimmed;
    for (Level& level : complex->levels)
        if (level.name == from)
            level.name = trimmed;
    renameUpgrades(*complex, from, trimmed, nullptr);
    result.ok = true;
    return result;
}

// Runs in two phases: the first parses and checks the form against the model, the second writes.
// Each early return leaves the model as it was with ok unset; a missing complex or an exceeded
// limit gives no message.
CommitResult BuildingModel::commit(const FormValues& values) {
    CommitResult result;
    Complex* complex = currentComplex();
    if (!complex)
        return result;
    // Without a selected level only the complex's fields and the hidden resources are written.
    Level* level = levelSelected ? currentLevel() : nullptr;

    // Check everything before changing anything, so a commit is never half done.
    std::vector<Capability> appended;
    if (level) {
        for (const auto* items : {&values.level.bonuses, &values.level.otherUpgrades}) {
            // The address of the list tells which kind its items get, as the item text does not
            // name it.
            const std::string_view kind = items == &values.level.bonuses ? kBonus : kUpgrade;
            for (const std::string& item : *items) {
                if (item.empty())
                    continue;
                if (auto capability = capabilityFromItem(kind, item))
                    appended.push_back(std::move(*capability));
                else
                    result.rejectedItems.push_back(item);
            }
        }
        // Returning only after the loops lets the caller show all the bad items at once.
        if (!result.rejectedItems.empty())
            return result;
        // Counts the parsed items as if none matched a line the level already has, which is the
        // most the list could grow.
        if (!fitsOneMore(level->capabilities.size(), appended.size()) ||
            values.level.upgrades.size() > kMaxEntries)
            return result;
    }
    // The one extra place is for the spare entry that refill adds.
    if (!fitsOneMore(values.complex.levelNames.size()) || !fitsOneMore(values.complex.plugins.size()))
        return result;
    if (level) {
        bool factions = false;
        for (const std::string& item : values.level.factions)
            factions = factions || !trimBlanks(item).empty();
        const std::string other = trimBlanks(values.level.otherRequirements);
        // With factions given, "requires A or B" stops here, so the joining further down has a
        // value to use.
        if (factions && other.rfind("requires", 0) == 0 && !joinedToFactions(other)) {
            result.refusal = "The level's requirement \"" + other +
                             "\" holds \"or\": factions cannot be joined to it with \"and\" without changing "
                             "what it means. Write the whole requirement in the requirements box instead.";
            return result;
        }
    }
    // A level renamed in the name box is renamed on the levels line as well; the new name must not be that
    // of another level, among the blocks or the names the form hands over.
    std::string renamedFrom;
    std::string renamedTo;
    // A level without a name cannot be renamed, only named, so it skips these checks.
    if (level && !level->name.empty() && trimBlanks(values.level.name) != level->name) {
        renamedFrom = level->name;
        renamedTo = trimBlanks(values.level.name);
        result.refusal = levelNameRefusal(renamedTo, renamedFrom);
        // The form's list can hold names that the model does not have yet, which levelNameRefusal
        // cannot see.
        for (std::size_t i = 0; result.refusal.empty() && i < values.complex.levelNames.size(); ++i)
            if (trimBlanks(values.complex.levelNames[i]) == renamedTo)
                result.refusal = "The complex " + complex->name.str() + " has a level named " + renamedTo +
                                 " already; two levels of one complex cannot share a name.";
        if (!result.refusal.empty())
            return result;
    }

    complex->name = trimBlanks(values.complex.name);
    // Rebuilds a list without its blank items: {" a ", "", "b"} becomes {"a", "b", ""}.
    auto refill = [](std::vector<Text>& list, const std::vector<std::string>& items) {
        list.clear();
        for (const std::string& item : items) {
            std::string text = trimBlanks(item);
            if (!text.empty())
                list.push_back(std::move(text));
        }
        list.emplace_back(); // the spare entry
    };
    refill(complex->levelNames, values.complex.levelNames);
    refill(complex->plugins, values.complex.plugins);
    // The form still lists the level under its old name, so the rename has to follow the refill or
    // it would be overwritten.
    if (!renamedFrom.empty())
        for (Text& name : complex->levelNames)
            if (name == renamedFrom)
                name = renamedTo;

    if (level) {
        const LevelFormValues& form = values.level;
        // A value the form hands back as it was keeps its text as read, so that the line that holds it
        // keeps its bytes on the next save.
        const auto store = [](Text& field, std::string value) {
            // The value arrives trimmed, so a field holding " 800 " stays untouched when the form
            // returns "800".
            if (trimmedBlanks(field) != value)
                field = std::move(value);
        };
        store(level->name, trimBlanks(form.name));
        store(level->cost, trimBlanks(form.cost));
        store(level->construction, trimBlanks(form.construction));
        store(level->settlementMinimum, trimBlanks(form.settlementMinimum));
        store(level->otherRequirements, trimBlanks(form.otherRequirements));
        level->upgrades.clear();
        for (const std::string& item : form.upgrades) {
            std::string line = trimBlanks(item);
            if (!line.empty())
                level->upgrades.push_back(std::move(line));
        }
        // Reduces a list to its trimmed, non-blank names, so the stored text "a, b, " equals the
        // form's {"a", "b"}. Order counts: {"b", "a"} is a change.
        const auto named = [](const std::vector<std::string>& items) {
            std::vector<std::string> names;
            for (const std::string& item : items)
                if (!trimBlanks(item).empty())
                    names.push_back(trimBlanks(item));
            return names;
        };
        if (named(splitFactions(level->factions)) != named(form.factions))
            level->factions = levelFactionText(form.factions);
        // Next to factions, "requires x" is turned into " and x". This has to follow the storing
        // of otherRequirements, whose new text it rewrites.
        if (!named(form.factions).empty() &&
            trimmedBlanks(level->otherRequirements).rfind("requires", 0) == 0) {
            if (const std::optional<std::string> joined = joinedToFactions(level->otherRequirements))
                level->otherRequirements = *joined;
        }
        // A bonus or upgrade line the lists still hold unchanged keeps its place (and so its line in the
        // file); the others are blanked, and the items no line holds are appended.
        std::vector<bool> placed(appended.size(), false);
        // Each item can keep one line only, which placed records. With two equal lines and one
        // equal item, the first line stays and the second is blanked.
        for (Capability& capability : level->capabilities) {
            if (capability.kind != kBonus && capability.kind != kUpgrade)
                continue;
            bool kept = false;
            for (std::size_t i = 0; i < appended.size() && !kept; ++i)
                if (!placed[i] && appended[i].kind == capability.kind &&
                    appended[i].name == capability.name && appended[i].value == capability.value &&
                    trimmedBlanks(appended[i].otherRequirements) ==
                        trimmedBlanks(capability.otherRequirements))
                    placed[i] = kept = true;
            if (!kept)
                capability.kind.clear();
        }
        // New items go behind the existing entries, so the list may no longer end in a blank;
        // appendUnit adds one when needed.
        for (std::size_t i = 0; i < appended.size(); ++i)
            if (!placed[i])
                level->capabilities.push_back(std::move(appended[i]));
    }
    // The edited level is passed over because its upgrades came from the form a moment ago.
    if (!renamedFrom.empty())
        renameUpgrades(*complex, renamedFrom, renamedTo, level);
    hiddenResources = trimBlanks(values.complex.hiddenResources);
    result.ok = true;
    return result;
}

// Stops at the first match, unlike the two selections by name, and compares names without regard
// to the kind.
std::optional<Index> BuildingModel::firstCapabilityNamed(std::string_view name) const {
    if (const Level* level = currentLevel())
        for (std::size_t i = 0; i < level->capabilities.size(); ++i)
            if (level->capabilities[i].name == name)
                return static_cast<Index>(i);
    return std::nullopt;
}

// Gives positions in the capabilities list, not row numbers: for recruit, bonus, agent the result
// is {0, 2}. These are the indexes that editUnitAt and removeUnitAt expect.
std::vector<Index> BuildingModel::unitIndexes() const {
    std::vector<Index> indexes;
    if (const Level* level = currentLevel())
        for (std::size_t i = 0; i < level->capabilities.size(); ++i)
            if (isUnit(level->capabilities[i]))
                indexes.push_back(static_cast<Index>(i));
    return indexes;
}

// Needs a current level, a name and a kind. It also returns false when the level has no room left.
bool BuildingModel::addUnit(const UnitValues& unit) {
    Level* level = currentLevel();
    if (!level || trimBlanks(unit.name).empty() || trimBlanks(unit.kind).empty())
        return false;
    return appendUnit(*level, unit);
}

bool BuildingModel::editUnitAt(Index capability, const UnitValues& unit) {
    Level* level = currentLevel();
    // The kind is tested as well as the range, so that a wrong index cannot overwrite a bonus or
    // upgrade line.
    if (!level || capability < 0 || static_cast<std::size_t>(capability) >= level->capabilities.size() ||
        !isUnit(level->capabilities[static_cast<std::size_t>(capability)]))
        return false;
    storeUnit(level->capabilities[static_cast<std::size_t>(capability)], unit);
    return true;
}

// Clearing the kind keeps the entry in place, so the indexes of the units after it still hold.
bool BuildingModel::removeUnitAt(Index capability) {
    Level* level = currentLevel();
    if (!level || capability < 0 || static_cast<std::size_t>(capability) >= level->capabilities.size() ||
        !isUnit(level->capabilities[static_cast<std::size_t>(capability)]))
        return false;
    level->capabilities[static_cast<std::size_t>(capability)].kind.clear();
    return true;
}

// Adds the unit to the levels after the current one, which itself gets nothing. From the last
// level there is nowhere to go, so the result is false.
bool BuildingModel::cascadeUnit(std::string_view selectorText, const UnitValues& unit) {
    Complex* complex = currentComplex();
    if (!complex || trimBlanks(selectorText).empty() || currentLevelIndex < 0)
        return false;
    const auto current = static_cast<std::size_t>(currentLevelIndex);
    // Written as current + 1 because size() - 1 would wrap round for an empty list.
    if (current + 1 >= complex->levels.size())
        return false;
    // Blank levels (removed ones, the reader's spare entry) are not written, so they get nothing.
    bool all = true;
    // appendUnit stands left of && so that it still runs after a full level has failed. A false
    // result can therefore mean that some levels did get the unit.
    for (std::size_t i = current + 1; i < complex->levels.size(); ++i)
        if (!isBlank(complex->levels[i]))
            all = appendUnit(complex->levels[i], unit) && all;
    return all;
}

} // namespace brennor
