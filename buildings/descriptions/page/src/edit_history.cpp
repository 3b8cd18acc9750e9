/*
 * Keeps the steps of all files on one shared done stack and one undone stack, each step with a
 * serial that moves along with it. A file counts as saved while the serial of its newest done step
 * equals the one noted by markSaved, so undoing or redoing back to that step makes it saved again.
 */
#include "brennor/edit_history.h"

#include <algorithm>

namespace brennor {

namespace {

int slot(EditedFile file) {
    return file == EditedFile::Buildings ? 0 : 1;
}

} // namespace

void EditHistory::push(EditStep step) {
    undone_.clear();
    done_.push_back({std::move(step), nextSerial_++});
}

bool EditHistory::undo() {
    if (done_.empty())
        return false;
    // The entry leaves its stack before its callback runs, and a step without a callback still
    // changes stacks.
    Entry entry = std::move(done_.back());
    done_.pop_back();
    if (entry.step.undo)
        entry.step.undo();
    undone_.push_back(std::move(entry));
    return true;
}

bool EditHistory::redo() {
    if (undone_.empty())
        return false;
    Entry entry = std::move(undone_.back());
    undone_.pop_back();
    if (entry.step.redo)
        entry.step.redo();
    done_.push_back(std::move(entry));
    return true;
}

std::uint64_t EditHistory::lastDone(EditedFile file) const {
    for (auto it = done_.rbegin(); it != done_.rend(); ++it)
        if (it->step.file == file)
            return it->serial;
    return 0;
}

// A serial is never given twice, so a state that an edit after an undo replaced never counts as saved again.
void EditHistory::markSaved(EditedFile file) {
    saved_[slot(file)] = lastDone(file);
}

bool EditHistory::isSaved(EditedFile file) const {
    return saved_[slot(file)] == lastDone(file);
}

void EditHistory::forget(EditedFile file) {
    const auto ofFile = [file](const Entry& entry) { return entry.step.file == file; };
    done_.erase(std::remove_if(done_.begin(), done_.end(), ofFile), done_.end());
    undone_.erase(std::remove_if(undone_.begin(), undone_.end(), ofFile), undone_.end());
    // lastDone gives 0 for a file without steps, so a forgotten file counts as saved.
    saved_[slot(file)] = 0;
}

} // namespace brennor
