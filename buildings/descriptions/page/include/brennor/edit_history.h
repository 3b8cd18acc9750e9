#pragma once

// The window's undo and redo: one list of the edits in the order the user made them, over the two files the
// window edits (the building data file and the descriptions file), so Ctrl+Z steps back through both as they
// happened. Each file knows whether what it holds now is what its last save (or Open) wrote: that follows
// undo and redo, so undoing every edit since a save leaves nothing unsaved.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brennor {

enum class EditedFile : std::uint8_t { Buildings, Descriptions };

struct EditStep {
    EditedFile file = EditedFile::Buildings;
    std::string what; // "Save Changes", "Add Level", ... for the Undo and Redo captions
    std::function<void()> undo;
    std::function<void()> redo;
};

class EditHistory {
public:
    // A new edit, done already: it can be undone; whatever was undone before it can no longer be redone.
    void push(EditStep step);

    bool canUndo() const { return !done_.empty(); }
    bool canRedo() const { return !undone_.empty(); }
    // The edit the next undo (redo) takes back (does again), or null.
    const EditStep* nextUndo() const { return done_.empty() ? nullptr : &done_.back().step; }
    const EditStep* nextRedo() const { return undone_.empty() ? nullptr : &undone_.back().step; }
    // Takes back the last edit (does the last undone edit again). False when there is none.
    bool undo();
    bool redo();

    // The file now holds what is on disk (after Open or Save).
    void markSaved(EditedFile file);
    bool isSaved(EditedFile file) const;
    // Another file of that kind was opened: its edits no longer apply. The other file's edits stay.
    void forget(EditedFile file);

private:
    struct Entry {
        EditStep step;
        std::uint64_t serial = 0;
    };
    // The serial of the last edit of the file that is done, 0 when none is.
    std::uint64_t lastDone(EditedFile file) const;

    std::vector<Entry> done_;
    std::vector<Entry> undone_; // the last undone at the back
    std::uint64_t nextSerial_ = 1;
    // Per file: lastDone() when the file was last opened or saved.
    std::uint64_t saved_[2] = {0, 0};
};

} // namespace brennor
