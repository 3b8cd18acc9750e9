#pragma once

// The building data file (export_descr_buildings.txt) held in memory: an ordered list of complexes with
// their levels and capabilities, plus the editor state the form works on.
//
// Conventions the whole editor relies on:
// - Every index and every count is a 16-bit signed number; no list grows past kMaxEntries entries (an
//   operation that would grow it further returns false and changes nothing).
// - Spare entry: while a list is being filled it keeps one empty entry at its end.
// - Blank entry: a complex or level with an empty name, an empty level name or plugin, a capability whose
//   kind is empty or unknown. Lists never shrink; removing an item blanks it. Views and the writer skip
//   blank entries.
// - Text is 8-bit game text, kept as the bytes that were read (see text.h for how it is held).

#include "brennor/text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brennor {

using Index = std::int16_t;
inline constexpr int kMaxEntries = 32767;

// Capability kinds.
inline constexpr std::string_view kRecruit = "recruit";
inline constexpr std::string_view kAgent = "agent";
inline constexpr std::string_view kUpgradeBodyguard = "upgrade_bodyguard";
inline constexpr std::string_view kBonus = "bonus";
inline constexpr std::string_view kUpgrade = "upgrade";
// A line of a capability block that no other kind takes (a mod's keyword, a recruit line with a requirement
// the faction rule cannot hold, ...). Its name holds the trimmed line; it is shown in no list and written
// back at its place as sixteen blanks and the line.
inline constexpr std::string_view kKeptLine = "(kept line)";

// The kind of a capability, held in one byte: one of the six kinds above, or none (a blank entry). Set from
// any text; a text that is none of the kinds gives none, as such a capability is a blank entry.
class CapabilityKind {
public:
    CapabilityKind() noexcept = default;
    CapabilityKind(std::string_view text) noexcept;
    CapabilityKind(const std::string& text) noexcept : CapabilityKind(std::string_view(text)) {}
    CapabilityKind(const char* text) noexcept : CapabilityKind(std::string_view(text)) {}

    std::string_view view() const noexcept; // empty for none
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const noexcept { return code_ == 0; }
    void clear() noexcept { code_ = 0; }

    friend bool operator==(CapabilityKind a, CapabilityKind b) noexcept { return a.code_ == b.code_; }
    friend bool operator==(CapabilityKind a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(CapabilityKind a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(CapabilityKind a, const char* b) noexcept { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, CapabilityKind kind);

private:
    std::uint8_t code_ = 0;
};

// Where a line that the model does not interpret stands in the writer's layout. The places are listed in the
// order the writer emits them, within the file, a complex and a level.
enum class Place : std::uint8_t {
    // The file.
    HiddenResources, // the hidden_resources line
    End,             // after the last complex
    // A complex.
    Building,     // the "building" line
    Open,         // its "{"
    Levels,       // the "levels" line
    LevelsOpen,   // the "{" after it
    LevelsStart,  // after that "{", before the first level
    LevelsClose,  // the "}" that closes the levels block
    Plugins,      // the "plugins" line
    PluginsOpen,  // its "{"
    Plugin,       // a plugin line (index: the plugin)
    PluginsClose, // its "}"
    Close,        // the "}" that closes the building
    // A level.
    Header,          // the level's header line
    LevelOpen,       // its "{"
    Capability,      // the "capability" line
    CapabilityOpen,  // its "{"
    CapabilityLine,  // a capability line (index: the capability)
    CapabilityClose, // its "}"
    Construction,    // the construction line
    Cost,            // the cost line
    SettlementMin,   // the settlement_min line
    Upgrades,        // the "upgrades" line
    UpgradesOpen,    // its "{"
    UpgradeLine,     // an upgrades line (index: the line)
    UpgradesClose,   // its "}"
    LevelClose,      // the "}" that closes the level
};

// A line of the file that the model does not interpret (a comment, a blank line, a line or a whole block of
// a keyword the editor does not know), kept as written so that a save puts it back at its place: before the
// line of the model it stood before, or, for a comment at the end of a line, at the end of that line.
struct KeptLine {
    KeptLine() = default;
    KeptLine(Place place, Index index, bool trailing, Text text)
        : place(place), trailing(trailing), index(index), text(std::move(text)) {}
    Place place = Place::End;
    bool trailing = false; // a comment at the end of the line, not a line of its own before it
    Index index = 0;       // the entry, for the places of a list (Plugin, CapabilityLine, UpgradeLine)
    // A line of its own: the whole line as read, without its line end. A trailing comment: the text from
    // the blanks before its ';' to the end of the line.
    Text text;
    bool operator==(const KeptLine&) const = default;
};

struct Capability {
    Capability() = default;
    Capability(CapabilityKind kind, Text name, std::int16_t value, Text factions = {},
               Text otherRequirements = {})
        : kind(kind), value(value), name(std::move(name)), factions(std::move(factions)),
          otherRequirements(std::move(otherRequirements)) {}
    CapabilityKind kind;    // one of the kinds above; empty for a blank entry
    std::int16_t value = 0; // the number of the line; 0 when it has none
    Text name;              // unit name, agent type, bonus/upgrade keyword; the line for kKeptLine
    Text factions;          // recruit/agent/upgrade_bodyguard: each faction word followed by a blank
    Text otherRequirements; // units: the words from "and" on, each followed by a blank; or a requirement
                            // of its own form, "requires ..." as read, with empty factions (see
                            // hasOwnRequirement). bonus/upgrade: "requires ..." as read (words joined by
                            // one blank)
    bool operator==(const Capability&) const = default;
};

struct Level {
    Text name;
    std::vector<Capability> capabilities;
    // The lines of the level's upgrades block, trimmed, in order (usually one: the level it upgrades to).
    std::vector<Text> upgrades;
    Text construction; // turns, as decimal text; empty if none was read
    Text cost;         // as decimal text; empty if none was read
    // Read: each faction word preceded by a blank. Committed from the form: each item followed by ", ".
    // Empty: the writer writes "all,".
    Text factions;
    // Read: the words from "and" on, each preceded by a blank. A header whose requirement is not
    // "requires factions { ... }" (optionally followed by "and ...") keeps it here as written, from
    // "requires" on, with empty factions; see hasOwnRequirement().
    Text otherRequirements;
    Text settlementMinimum;
    // Lines of the level block that the model does not interpret, at the places Header to LevelClose.
    std::vector<KeptLine> kept;
    bool operator==(const Level&) const = default;
};

// Where a complex's lines stood in the file it was read from: the bytes from begin to end of its model's
// store (TextStore::file()), the kept lines before its building line included. Empty for a complex made in
// the editor. A save without an edit of the complex writes these bytes as they are. Not a value of the
// complex: two spans always compare equal.
struct SourceSpan {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    // The complex's values as read, hashed (complexFingerprint): a save finds a complex no edit changed by
    // it without reading its lines again. 0: none.
    std::uint64_t fingerprint = 0;
    bool empty() const noexcept { return end <= begin; }
    bool operator==(const SourceSpan&) const noexcept { return true; }
};

struct Complex {
    std::vector<Text> levelNames;
    std::vector<Text> plugins;
    std::vector<Level> levels;
    Text name;
    // Lines of the building block (and those before its "building" line) that the model does not
    // interpret, at the places Building to Close.
    std::vector<KeptLine> kept;
    SourceSpan source;
    bool operator==(const Complex&) const = default;
};

// A 64-bit hash of every value of the complex that a save writes (its span aside). Two complexes that differ
// have different fingerprints but for a chance of one in 2^64.
std::uint64_t complexFingerprint(const Complex& complex);

// --- Text helpers shared by the reader, the writer and the form -------------------------------------

// Blanks (spaces) trimmed at both ends, as Save Changes trims what the form holds.
std::string trimBlanks(std::string_view text);
std::string_view trimmedBlanks(std::string_view text); // the same, as a part of the text

bool isKnownKind(std::string_view kind);    // the five kinds of the file and kKeptLine
bool isBlank(const Capability& capability); // empty or unknown kind
bool isUnit(const Capability& capability);  // "recruit" or "agent": the level's units
bool isBlank(const Level& level);           // name empty after trimming
bool isBlank(const Complex& complex);       // name empty after trimming

// A name that cannot be a level's: empty, holding a brace, or a keyword of the file (building, levels, cost,
// upgrades, ...), which the reader could never tell from the line it names.
bool isReservedLevelName(std::string_view name);

// A level header kept with a requirement of its own form (for example "requires hidden_resource nobuild"):
// no factions (after trimming), and other requirements that are not empty and do not begin with the word
// "and". The writer writes the header
// as the name, a blank and that text, with no faction part.
bool hasOwnRequirement(const Level& level);

// A unit line (recruit, agent, upgrade_bodyguard) kept with a requirement of its own form ("requires
// marian", "requires not factions { seleucid, }"): no factions, and other requirements that begin with the
// word "requires". The writer writes it after the number, with no faction part and no default.
bool hasOwnRequirement(const Capability& capability);

// The requirement text a header or unit line gets when factions are added to one with a requirement of its
// own: "requires X" becomes "and X", so that the line says "requires factions { ... } and X" (one
// "requires"). None when X holds the word "or", which "and" would bind differently.
std::optional<std::string> joinedToFactions(std::string_view ownRequirement);

// The text of a bonus or other-upgrade list item: the keyword, a blank, the value in decimal, and, when the
// line had one, a blank and its requirement ("stage_games 1 requires factions { roman, }"), so that Save
// Changes, which appends these capabilities anew, keeps it.
std::string capabilityItem(const Capability& capability);

// A faction text split at every comma, each piece trimmed, empty pieces included (the form's faction lists).
std::vector<std::string> splitFactions(std::string_view factions);

// The faction text the unit commands store: every item whose trimmed text is not empty, unchanged,
// followed by ", ".
std::string unitFactionText(const std::vector<std::string>& items);

// The level faction text Save Changes stores: every non-empty item followed by ", ".
std::string levelFactionText(const std::vector<std::string>& items);

// The starting-experience box read as a number: blanks, tabs and line feeds ignored wherever they stand,
// an optional sign, digits, an optional decimal part and exponent (or &H hexadecimal, &O octal), stopping
// at the first other character; no number gives 0. Rounded half to even. None when it does not fit 16 bits.
std::optional<std::int16_t> unitNumberFromText(std::string_view text);

// A bonus or other-upgrade list item ("keyword value", split at single blanks, optionally followed by a blank
// and "requires ...") as a capability of the given kind. None when it is not a keyword, one blank and a
// whole number in the 16-bit range (and, after that, nothing or a blank and a requirement).
std::optional<Capability> capabilityFromItem(std::string_view kind, std::string_view item);

// The levels a save writes (live levels: not blank, in a complex that is not blank), in the order of the
// file: visit(complexIndex, levelIndex, complex, level) for each. Every walk over a building's levels that
// means the levels the file holds goes through here.
template <typename Model, typename Visit> void forEachLiveLevel(Model& model, Visit&& visit) {
    for (std::size_t c = 0; c < model.complexes.size(); ++c) {
        auto& complex = model.complexes[c];
        if (isBlank(complex))
            continue;
        for (std::size_t l = 0; l < complex.levels.size(); ++l)
            if (!isBlank(complex.levels[l]))
                visit(static_cast<Index>(c), static_cast<Index>(l), complex, complex.levels[l]);
    }
}
// The same for the levels of one complex: visit(levelIndex, level).
template <typename Complex_, typename Visit> void forEachLiveLevelOf(Complex_& complex, Visit&& visit) {
    for (std::size_t l = 0; l < complex.levels.size(); ++l)
        if (!isBlank(complex.levels[l]))
            visit(static_cast<Index>(l), complex.levels[l]);
}

// --- What the form hands over on Save Changes and to the unit commands -------------------------------

struct ComplexFormValues {
    std::string name;                    // txtBName (trimmed on commit)
    std::vector<std::string> levelNames; // lstLevels items
    std::vector<std::string> plugins;    // lstPlugins items
    std::string hiddenResources;         // txtHResources (trimmed on commit)
};

struct LevelFormValues {
    std::string name;                       // txtLName
    std::string cost;                       // txtCost
    std::string construction;               // txtTime
    std::string settlementMinimum;          // cmbTownLevel
    std::string otherRequirements;          // txtBOReqs
    std::vector<std::string> upgrades;      // lstUpgrades items: one upgrades line each
    std::vector<std::string> factions;      // lstBFReqs items
    std::vector<std::string> bonuses;       // lstBonus items ("keyword value")
    std::vector<std::string> otherUpgrades; // lstOther items ("keyword value")
};

struct FormValues {
    ComplexFormValues complex;
    LevelFormValues level; // used only while a level is selected
};

struct CommitResult {
    bool ok = false;
    // Bonus or other-upgrade items that are not "keyword value" with a 16-bit whole number. When there is
    // any, nothing is committed.
    std::vector<std::string> rejectedItems;
    // Why the level's new name (the Building page's name box) was refused; nothing is committed then.
    std::string refusal;
    explicit operator bool() const { return ok; }
};

// The outcome of a level command that may be refused.
struct LevelEdit {
    bool ok = false;
    std::string refusal; // why not, for the user
    explicit operator bool() const { return ok; }
};

struct UnitValues {
    std::string name;                  // txtUName (trimmed when stored)
    std::string kind;                  // txtUType (trimmed when stored)
    std::int16_t value = 0;            // from txtUNum, see unitNumberFromText
    std::string otherRequirements;     // txtOReqs (trimmed when stored)
    std::vector<std::string> factions; // lstUFReqs items
};

// --- The model with the editor state ---------------------------------------------------------------

struct BuildingModel {
    std::vector<Complex> complexes; // empty until a file is opened
    Text hiddenResources;           // each name preceded by one blank, as read
    // Lines that the model does not interpret at the places HiddenResources and End.
    std::vector<KeptLine> kept;
    // What a save needs to know of the file as read besides the complexes' spans: where its
    // hidden_resources lines begin (offsets into the store's file) and the hidden resources they gave.
    struct FileSource {
        std::vector<std::uint32_t> hiddenResourcesLines;
        Text hiddenResources;
        bool utf8Mark = false; // the file began with a UTF-8 byte-order mark, which the reader skipped
        // The file was UTF-16 text of 8-bit characters (found by its byte-order mark or by its 0 bytes): the
        // store keeps it as 8-bit text, and a save writes it back as UTF-16 again, with its mark if it had
        // one.
        enum class Utf16 : std::uint8_t { No, LittleEnd, BigEnd } utf16 = Utf16::No;
        bool utf16Mark = false;
    };
    FileSource source;
    Index currentComplexIndex = 0;
    Index currentLevelIndex = 0;
    bool levelSelected = false; // a level of the current complex is selected and shown

    // Spare entries as the reader creates them.
    static Complex spareComplex(); // level names [""], plugins [""], levels [spareLevel()]
    static Level spareLevel();     // capabilities [one empty Capability]

    // Before a file is read: one spare complex, no hidden resources, nothing selected, the store emptied.
    void reset();
    // At each closing brace of a building block. False at the list limit.
    bool appendSpareComplex();

    // The current complex / level, or null when the index is outside its list.
    Complex* currentComplex();
    const Complex* currentComplex() const;
    Level* currentLevel();
    const Level* currentLevel() const;

    // Add New Complex: a new last complex named "NewComplex" with level names [""], plugins [""] and one
    // empty level with no capabilities. Does not select it. False at the list limit.
    bool addNewComplex();
    // The last complex (of the current complex: level) whose name equals the text exactly; index 0 if none.
    void selectComplexByName(std::string_view name);
    void selectLevelByName(std::string_view name);
    // Remove Complex: blanks the name of the current complex.
    void removeComplex();
    // Add Level: the name is declared on the complex's levels line (before its spare entry) and a level of
    // that name with one spare capability becomes the new last level, with a block of its own; it becomes
    // the current level. Refused (with the reason) when the trimmed name cannot be a level name or another
    // level of the complex has it, at the list limit, or without a current complex.
    LevelEdit addLevel(std::string_view name);
    // Remove Level: blanks the name of every level of the current complex whose name equals the text, and
    // takes the name off the complex's levels line.
    void removeLevel(std::string_view name);
    // Renames a level of the current complex on the levels line and in its block header together, and in the
    // upgrades lines of the complex that name it. Refused
    // when the trimmed new name cannot be a level name or another level of the complex has it.
    LevelEdit renameLevel(std::string_view from, std::string_view to);
    // Why a trimmed name cannot be a new name for the level `from` of the current complex (empty when it
    // can): a reserved name (isReservedLevelName), a blank, tab, quote or ';' in it, or another level of the
    // complex (declared on the levels line or heading a block) of that name.
    std::string levelNameRefusal(std::string_view name, std::string_view from = {}) const;

    // Save Changes: the complex's name, level names, plugins and the hidden resources; while a level is
    // selected also the level's fields, with its bonus and upgrade capabilities blanked and appended anew.
    // A new name in the level's name box renames the level on the levels line and in the other levels'
    // upgrades lines too (see renameLevel); a name
    // that clashes with another level of the complex refuses the whole commit.
    CommitResult commit(const FormValues& values);

    // The units of the current level (the unit panel of the Capabilities page).
    // First capability of the current level whose name equals the text exactly.
    std::optional<Index> firstCapabilityNamed(std::string_view name) const;
    // The indexes of the current level's units ("recruit" and "agent" capabilities) in list order: item i of
    // the unit selector is capability unitIndexes()[i].
    std::vector<Index> unitIndexes() const;
    // Add: fills the blank entry at the end (or a new one) and leaves a blank entry at the end again.
    // False when the trimmed name or kind is empty, or at the list limit.
    bool addUnit(const UnitValues& unit);
    // Edit / Remove the unit the user picked: the capability at that index of the current level. False
    // when there is no unit there.
    bool editUnitAt(Index capability, const UnitValues& unit);
    bool removeUnitAt(Index capability);
    // Cascade: copies the unit into every level after the current one that is not blank, levels added in
    // the editor included. False when the selector text is empty or no level follows the current one.
    bool cascadeUnit(std::string_view selectorText, const UnitValues& unit);

    // The bytes the model's texts view: the file as read. Declared last: a copy assignment takes the other
    // model's texts (as copies of their own) before it lets these bytes go.
    TextStore store;
};

} // namespace brennor
