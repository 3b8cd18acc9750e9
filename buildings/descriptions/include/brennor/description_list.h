#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brennor {

// Where an entry's lines stood in the file it was read from (line numbers from 0, as the file's lines
// stand, header and blank lines counted), and its texts as read: a save writes anew only the lines whose
// texts changed. Not a value of the entry: two origins always compare equal.
struct DescriptionOrigin {
    int keyLine = -1;         // -1: an entry made in the editor
    int descriptionLine = -1; // -1: it had no description line
    int lastLine = -1;        // the last of its key line, lines inside and description line
    std::vector<int> insideLines;
    std::vector<int> beforeLines; // the lines of linesBefore, in order
    std::string key;
    std::string title;
    std::string keyLineRest;
    std::string description;
    bool operator==(const DescriptionOrigin&) const { return true; }
};

// One entry of the building descriptions file. All three texts are UTF-8.
struct DescriptionEntry {
    std::string key{};         // the key line up to its first tab, braces included: "{barracks_desc}"
    std::string title{};       // the text after the first tab of the key line, up to the next tab
    std::string description{}; // the last non-blank, non-key line that followed the key line

    // What the file held on and around the entry that the three texts above do not hold, written back
    // where it stood (see descriptions_file.h): the rest of the key line from the tab that ends the title on
    // ("\tmore text"), the lines without meaning that stood before the key line, and those that stood
    // between the key line and the description line (comments, and description lines that a later one
    // replaced). Editing the entry changes none of them.
    std::string keyLineRest{};
    std::vector<std::string> linesBefore{};
    std::vector<std::string> linesInside{};
    DescriptionOrigin origin{};

    // An entry whose key is empty or holds only blanks has been removed: it keeps its place in the list,
    // is never listed under a level and is written without a key line.
    bool isRemoved() const;

    friend bool operator==(const DescriptionEntry&, const DescriptionEntry&) = default;
};

// The entries of the descriptions file in file order, and the entry the page's boxes show and that Edit and
// Remove act on. Indexes are 16-bit signed numbers in the editor, so the list never holds more than
// kMaxEntries entries.
struct DescriptionList {
    static constexpr std::size_t kMaxEntries = 32768;

    std::vector<DescriptionEntry> entries;
    // Reading a file leaves it at the last entry read; picking an entry on the page sets it. It may point
    // past the end after a file with fewer entries was read: currentEntry() then gives none.
    int currentIndex = 0;
    // The lines without meaning that followed the last entry's description (or that stood in a file
    // without entries), written after the last entry. A new entry goes before them.
    std::vector<std::string> linesAtEnd{};
    // The file as read and its encoding, for a save that keeps it (none for a list not read from a file).
    std::shared_ptr<const std::string> sourceBytes{};
    int sourceEncoding = 0; // a DescriptionsEncoding

    const DescriptionEntry* currentEntry() const;
    DescriptionEntry* currentEntry();
};

// Only the blank (space) counts as white space in the descriptions file: a line of tabs is not blank.
std::string_view trimDescriptionBlanks(std::string_view text);

} // namespace brennor
