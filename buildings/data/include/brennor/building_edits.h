#pragma once

// Edits of the building model as steps that can be undone and redone, the value edits that the window and
// `brennor-cli set` share, and the lines a save changes.
//
// A step holds the complexes an edit touched as they were before it and as it left them (and the hidden
// resources and the selection), so undoing it puts back exactly what was there and redoing it exactly what
// the edit made: every edit of the model, whatever it changes inside a complex, has its inverse. A complex
// put back keeps where it stood in the file, so a save after undoing every edit gives the file back byte
// for byte.

#include "brennor/building_model.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brennor {

struct ModelEdit {
    struct ComplexChange {
        Index index = 0;
        std::optional<Complex> before; // none: the edit added this complex at the end of the list
        Complex after;
    };
    struct Selection {
        Index complex = 0;
        Index level = 0;
        bool levelSelected = false;
    };

    std::string what; // for the user: "Save Changes", "Set cost", "Add Level", ...
    std::vector<ComplexChange> complexes;
    Text hiddenResourcesBefore;
    Text hiddenResourcesAfter;
    Selection selectionBefore;
    Selection selectionAfter;

    // The edit changed nothing in the model (the selection aside): such a step need not be kept.
    bool changesNothing() const;
};

// Runs `edit` on the model and gives the step it made, with the given name. The step holds the current
// complex (the one the form's commands act on), every complex named in `touched`, and every complex the
// edit appended. `edit` returns whether it did its work; when it returns false the model is put back as it
// was (nothing half done) and no step is given.
std::optional<ModelEdit> recordEdit(BuildingModel& model, std::string what, const std::function<bool()>& edit,
                                    const std::vector<Index>& touched = {});

// Puts the model back as it was before the step / as the step left it. A step must be undone on the model it
// was recorded on, in the reverse order of the edits (as an undo list does).
void undoModelEdit(BuildingModel& model, const ModelEdit& step);
void redoModelEdit(BuildingModel& model, const ModelEdit& step);

// The steps since Open: undo and redo walk them, a new edit drops what was undone, and the model is unsaved
// exactly when the current place is not the one of the last save.
class ModelEditHistory {
public:
    void clear(); // after Open: nothing to undo, saved
    // Keeps a step of an edit that has been done (a step that changes nothing is not kept).
    void push(ModelEdit step);
    bool canUndo() const { return at_ > 0; }
    bool canRedo() const { return at_ < steps_.size(); }
    const ModelEdit* nextUndo() const { return canUndo() ? &steps_[at_ - 1] : nullptr; }
    const ModelEdit* nextRedo() const { return canRedo() ? &steps_[at_] : nullptr; }
    bool undo(BuildingModel& model);
    bool redo(BuildingModel& model);
    void markSaved() { saved_ = at_; }
    bool unsaved() const { return saved_ != at_; }

private:
    std::vector<ModelEdit> steps_;
    std::size_t at_ = 0;
    // The place of the last save; none (past every place) once the steps that led there are dropped.
    std::size_t saved_ = 0;
};

// --- The value edits of a level -------------------------------------------------------------------------

// A value of a level that `set` names:
// - "cost", "construction", "settlement_min": the value of that line;
// - "KEY.N" (or "KEY" for "KEY.1"): the number of the N-th capability line of the level (counting from 1)
//   whose keyword is KEY: "recruit", "agent", "upgrade_bodyguard", or the keyword of a bonus or upgrade line
//   ("law_bonus", "stage_games", ...).
struct ValueKey {
    enum class Kind : std::uint8_t { Cost, Construction, SettlementMin, Capability };
    Kind kind = Kind::Cost;
    std::string keyword;      // for Capability
    int ordinal = 1;          // for Capability, from 1
    std::string text() const; // "cost", "recruit.2"
};

// The key a text names; none (with why in `error`) when it names none.
std::optional<ValueKey> parseValueKey(std::string_view text, std::string* error = nullptr);

// Where a value stands in the model.
struct ValueAddress {
    Index complex = 0;
    Index level = 0;
    ValueKey key;
};

// The value at that place as text ("1200", "town", "3"); none when the level has no such line.
std::optional<std::string> valueAt(const BuildingModel& model, const ValueAddress& address);

// Sets the value at that place. cost and construction take a whole number, settlement_min a word (village,
// town, large_town, city, large_city, huge_city), a capability line a whole number in the 16-bit range.
// Refused (with the reason) when the place holds no such line or the value does not fit it; nothing is
// changed then.
LevelEdit setValue(BuildingModel& model, const ValueAddress& address, std::string_view value);

// The value at that place multiplied by the factor and rounded half up to a whole number. Refused as
// setValue is, and when the value there is not a number.
LevelEdit scaleValue(BuildingModel& model, const ValueAddress& address, double factor);

// A number times a factor rounded half up (2.5 -> 3, -2.5 -> -2); none when the result is not finite.
std::optional<long long> scaledHalfUp(long long value, double factor);

// --- The lines a save changes ---------------------------------------------------------------------------

struct LineChange {
    enum class Kind : std::uint8_t { Removed, Added };
    Kind kind = Kind::Removed;
    int lineNumber = 0; // 1-based: in the file as read for a removed line, in the saved file for an added one
    std::string text;   // the line without its line end
    bool operator==(const LineChange&) const = default;
};

// The lines that differ between two texts, as removed (from `before`) and added (to `after`) lines in
// the order a unified diff lists them. A line ends at CR LF, CR or LF; two lines that differ only in their
// line end differ.
std::vector<LineChange> lineChanges(std::string_view before, std::string_view after);

// The lines a save of the model (saveBuildingData, building_writer.h) changes in the file it was read from:
// what "Review changes" shows before Save. Empty for a model without edits.
std::vector<LineChange> changedLinesOfSave(BuildingModel& model);

} // namespace brennor
