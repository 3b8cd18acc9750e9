#pragma once

// The building editor's one window: the complex and level selectors, the four tab pages (Complex, Building,
// Capabilities, Descriptions/Enums) and the Open / Save / Exit controls. The form holds the building model;
// list edits change only the form until Save Changes commits them, the unit commands change the model at
// once, and Save writes the whole model to a file.

#include "brennor/building_model.h"
#include "brennor/edit_history.h"
#include "brennor/growing_form.h"
#include "brennor/recruit_name_hint.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCloseEvent;
class QResizeEvent;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kit {
class Prompts;
}

namespace Ui {
class Form1;
}

namespace brennor {

class DescriptionsPage;

class Form1 : public QWidget {
    Q_OBJECT
public:
    // startFolder: where the file dialogs start (the folder the program was started from).
    Form1(kit::Prompts& prompts, QString startFolder, QWidget* parent = nullptr);
    ~Form1() override;

    const BuildingModel& model() const { return model_; }
    // The model holds changes that no Save has written yet.
    bool hasUnsavedChanges() const { return modified_; }
    // The edits of the building data and of the descriptions, for undo and redo.
    const EditHistory& history() const { return history_; }

protected:
    // Closing the window with unsaved changes asks first (Exit closes it too).
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Suppresses the selectors' change handlers while the form itself refills them (clearing a list and
    // filling it again is no selection by the user).
    class Quiet;

    void setUpGrowing();

    void setUpListFamily(QListWidget* list, QLineEdit* edit, QPushButton* add, QPushButton* change,
                         QPushButton* remove);
    void setUpListFamily(QListWidget* list, QComboBox* edit, QPushButton* add, QPushButton* change,
                         QPushButton* remove);
    void setUpListFamily(QListWidget* list, std::function<QString()> text,
                         std::function<void(const QString&)> show, QPushButton* add, QPushButton* change,
                         QPushButton* remove);
    void showPage(int tab);
    void setLevelSelected(bool selected);
    // Tells the descriptions page the name of the Level at the current level index, after a command that
    // may have changed that index or that name without selecting a level.
    void currentLevelChanged();

    // Building data file.
    void open();
    // True when the file was written.
    bool save();
    // Review changes…: the lines of the opened file that Save would change.
    void reviewChanges();
    void fillComplexSelector();
    // Whether the model holds what the file holds follows the edit history: Save enabled, title marked.
    void updateSavedState();
    // Runs a command that edits the model as one step of the history. False when it did nothing.
    bool runEdit(const char* what, const std::function<bool()>& command);
    void undo();
    void redo();
    void updateUndoButtons();
    // After an undo or a redo: the selectors and pages show the model and its current complex and level.
    void showModel();
    void updateTitle();
    // With unsaved changes: asks Save / Discard / Cancel. True when the caller may go on (saved or
    // discarded), false when the user cancelled or the save failed.
    bool settleUnsavedChanges();
    // After reading stopped part-way: asks whether to write the file without its unread part (No is the
    // default). True when the save may go on.
    bool confirmPartialSave();
    // After a file that ends inside a building block: asks whether to save it so (No is the default).
    bool confirmUnclosedSave();

    // Navigation.
    void selectComplex();
    void showCurrentComplex();
    void selectComplexByName();
    void fillLevelSelector(); // the current complex's non-empty level names
    void selectLevel();
    void showCurrentLevel();
    void showUnits();

    // Typed values: what the pages hold for Save Changes, and the fields (by their labels) whose text differs
    // from what the model holds, compared as Save Changes would store them.
    FormValues valuesOnForm() const;
    QStringList typedButNotStored() const;
    // With such values, before the pages are filled anew (`before` says why): asks Store (Save Changes) /
    // Discard / Cancel. True when the caller may go on (stored, or dropped and the pages shown anew).
    bool settleTypedValues(const QString& before);
    bool settlePageValues(const QString& before);
    // The unit panel's fields that differ from the unit picked (or from an empty panel): asked about after
    // the pages (go on without them?, No the default), as Save Changes does not store them.
    QStringList unitPanelNotStored() const;
    QStringList unitPanelTexts() const;
    bool hasTypedValues() const;
    // The same for undo and redo, where storing first would be undone at once: asks whether to go on
    // without them (No is the default).
    bool dropTypedValues(const QString& command);
    bool keepOrDropDescriptionBoxes();

    // Complex and level commands.
    void addLevel();
    bool giveNewLevelValues();
    bool confirmLevelsWithoutValues();
    void removeLevel();
    void addNewComplex();
    void removeComplex();
    void saveChanges();
    bool commitForm(const FormValues& values);

    void renameLevel();

    // Unit panel.
    // The capability the unit selector stands for: the item picked (by its place in the list, so two units
    // of one name are told apart), or the first unit named like a typed text. None when there is none.
    std::optional<Index> pickedUnit() const;
    void showKeptLines(const Level& level);
    std::optional<UnitValues> unitFromPanel();
    void clearUnitPanel();
    void showUnit();
    void addUnit();
    void editUnit();
    void removeUnit();
    void cascadeUnit();
    void loadUnitNames();

    void showMessage(const QString& text);

    kit::Prompts& prompts_;
    QString startFolder_;
    std::unique_ptr<Ui::Form1> ui_;
    DescriptionsPage* descriptionsPage_ = nullptr;
    BuildingModel model_;
    QString openedPath_;      // the file opened or last saved; its name is proposed by the Save dialog
    std::string openedBytes_; // that file's bytes as read or written, for Review changes…
    bool modified_ = false;   // changes in the model that no Save has written
    QSet<QString> backedUp_;  // files this run has kept a .bak of already
    int stoppedAtLine_ = 0;   // reading of the opened file stopped at this line (0: read to the end)
    int fileLineCount_ = 0;   // lines of the opened file, when reading stopped
    int notClosedAtLine_ =
        0; // the opened file ends inside a building block begun at this line (0: it does not)
    RecruitNameHint recruitHint_;
    EditHistory history_;
    GrowingForm growing_;
    QStringList cascadedPanel_; // the unit panel's texts when Cascade last copied them
    // The levels Add Level made since Open (complex index, level index), which Save checks for values.
    std::vector<std::pair<std::size_t, std::size_t>> addedLevels_;
    int quiet_ = 0;
};

} // namespace brennor
