#pragma once

// The lines a save changes in a file, which "Review changes…" shows before Save: the lines of the file on
// disk that the save takes out, and the lines of the file it writes that are new, each with its number.

#include <string>
#include <string_view>
#include <vector>

namespace brennor {

struct ChangedLine {
    bool added = false; // false: a line of the file on disk that the save takes out; true: a new line
    int lineNumber = 0; // 1-based, in the file the line belongs to (on disk, or as written)
    std::string text;   // without its line end
};

struct ChangedLines {
    std::vector<ChangedLine> lines; // in file order, the lines taken out of a place before those put there
    int removed = 0;
    int added = 0;
    bool empty() const { return lines.empty(); }
};

// Lines end at CR LF, LF or CR, and a line whose end changes (CR LF to LF) is a changed line. The changes
// are a shortest list of lines taken out and put in; where more than `maxEdits` lines would differ, the
// stretch between the first and the last line that differs is given as taken out and put in whole.
ChangedLines compareLines(std::string_view before, std::string_view after, int maxEdits = 1500);

} // namespace brennor
