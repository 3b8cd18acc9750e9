#pragma once

#include "ostrel/unit_data.h"
#include "ostrel/unit_fields.h"

#include <QDialog>
#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QLineEdit;
class QListWidget;

namespace kit {
class Prompts;
}

namespace Ui {
class UnitEditorWindow;
}

namespace ostrel {

struct ReadResult;
class RecruitingBuildingsList;

// The unit editor window: loads the unit data file once, shows one unit at a time and stores every change
// of a box into that unit at once; "存储修改" writes the whole collection beside the file that was read.
//
// What the boxes show is what the unit holds. Each edit box checks its own text: a valid number is stored
// into its field at once; any other text is not stored, and the box is marked with a red frame and a tool
// tip giving the reason. The validation message comes when the box is left still invalid, and storing or
// picking another unit is refused while a box is invalid. Closing with changes not yet written asks first.
class UnitEditorWindow : public QDialog {
    Q_OBJECT

public:
    // `startFolder`: where the file dialog starts, the folder the program was started from.
    explicit UnitEditorWindow(kit::Prompts& prompts, QString startFolder, QWidget* parent = nullptr);
    ~UnitEditorWindow() override;

    // The control with this dialog id, or nullptr.
    QWidget* control(int dialogId) const;
    template <typename T> T* control(int dialogId) const { return qobject_cast<T*>(control(dialogId)); }
    // The unit filter beside the unit selector, and the line that reports the last store.
    QLineEdit* unitSearch() const;
    QString storeStatus() const;

    const UnitData& unitData() const { return data_; }
    // The unit the boxes show, or nullptr before one was picked.
    const UnitRecord* currentUnit() const;
    QString filePath() const { return filePath_; }
    // Whether the units hold changes that no store has written yet.
    bool hasUnstoredChanges() const { return unstored_; }

    // "关于此编辑器...": the About box, modal. Linux window managers offer no system menu to extend, so
    // the item stands in the window's context menu (right click on the window's background) and on F1.
    void showAbout();

    // Esc and the title bar's close button: with changes not yet written, asks whether to store them first.
    void reject() override;

    // "撤销" / "重做" (Ctrl+Z, Ctrl+Y): every edit of a box, a list or a dialog since the file was read, one
    // step each (the keys typed into one box in a row are one step). Undoing shows the unit it acts on.
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    void undo();
    void redo();
    // "还原此兵种": the unit shown gets the values it was read with; one step to undo.
    void revertUnit();
    // "另存为…": writes what "存储修改" writes to a file the user chooses (for a folder that cannot be
    // written to). Returns whether it was written.
    bool storeAs();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct EditBox {
        const EditField* field = nullptr;
        QLineEdit* edit = nullptr;
        QString name;    // the box's name in messages: its group and its label
        QString problem; // why the text is not stored; empty while the text is valid
    };
    struct ComboBox {
        const ComboField* field = nullptr;
        QComboBox* combo = nullptr;
        QString name;
    };
    void findControls();
    QString nameOf(const QWidget* box, std::string_view label) const;
    void alignMountEffectHeading();
    void connectControls();
    void browse();
    void loadFile(const QString& path);
    void reportNotKept(const ReadResult& result);
    void fillDropDowns();
    void fillUnitList();
    QString unitItemText(std::int32_t position) const;
    void pickUnit(int item);
    void showUnit(const UnitRecord& shown);
    void showCheckBoxes(const UnitRecord& shown);
    void storeCombo(const ComboBox& combo);
    void commitTypedWord(const ComboBox& combo);
    void editChanged(EditBox& box);
    void markBox(EditBox& box, QString problem);
    void reportIfInvalid(const EditBox& box);
    const EditBox* firstInvalidBox() const;
    bool refuseWhileInvalid(const QString& what);
    void formationClicked(std::size_t box);
    void weaponAttributeClicked(bool secondary, std::size_t box);
    void editAbilities();
    void editFactions();
    void showAbilities(const UnitRecord& unit);
    void showFactions(const UnitRecord& unit);
    bool store();
    void closeButtonClicked();
    bool mayClose();
    UnitRecord* unit();
    // The record the boxes edit: the unit, or its rebalanced block while that is shown.
    UnitRecord* target();

    // The Remastered edition's rebalanced stat block (`rebalance_statblock`): "重平衡数值" shows and edits it
    // in the same boxes; a box whose line the block does not have shows the unit's own value and takes no
    // edit (the game takes that line from the unit). The line above the boxes says which blocks the unit has.
    QCheckBox* rebalancedBox_ = nullptr;
    QLabel* blockLabel_ = nullptr;
    bool showRebalanced_ = false;
    std::unordered_map<const QWidget*, UnitPiece> pieceOf_; // the line each box of the unit shows
    void addRebalancedControls();
    UnitRecord shownValues(const UnitRecord& unit) const;
    void showBlockState(const UnitRecord& unit);

    std::unique_ptr<Ui::UnitEditorWindow> ui_;
    kit::Prompts& prompts_;
    QString startFolder_;
    QString filePath_;
    UnitData data_;
    bool unitSelected_ = false;
    bool loadFailed_ = false; // the chosen file could not be read: the collection holds none of its units
    bool unstored_ = false;   // a unit was changed since the file was read or last stored
    std::int32_t current_ = -1;
    bool showing_ = false; // the window is writing into boxes: change notifications are not acted on

    RecruitingBuildingsList* recruitingBuildings_ = nullptr; // shown when a building file lies beside
    QHash<int, QWidget*> controls_;
    std::vector<EditBox> edits_;
    std::vector<ComboBox> combos_;
    std::array<QCheckBox*, 5> formationBoxes_{};
    std::array<QCheckBox*, 9> priAttrBoxes_{};
    std::array<QCheckBox*, 9> secAttrBoxes_{};
    QCheckBox* hasSecondaryBox_ = nullptr;
    std::vector<QWidget*> secondWeaponBoxes_; // the boxes of the second weapon's group
    std::vector<QWidget*> soldierLineBoxes_;  // the boxes of the `soldier` line's values
    // Each mount bonus: its opponent combo and its value box. The store writes a bonus only with an opponent.
    struct MountBonus {
        const ComboBox* opponent = nullptr;
        EditBox* value = nullptr;
        std::size_t slot = 0;
    };
    std::vector<MountBonus> mountBonuses_;

    // One step of undo: a unit's record before and after the edit, and the sizes of the value lists at
    // each time. A word typed into a combo joins its list where the extra "None" stood, moving the
    // positions from there on up one in every unit; a record put back is moved likewise.
    using ListSizes = std::array<std::int32_t, kValueListCount>;
    struct Edit {
        std::int32_t unit = -1;
        UnitRecord before;
        UnitRecord after;
        ListSizes sizesBefore{};
        ListSizes sizesAfter{};
        const void* source = nullptr; // the box typed into, for keys typed in a row
    };
    // Taken around each handler that may change the unit shown: records the change as one step.
    class EditScope;
    friend class EditScope;
    ListSizes listSizes() const;
    void recordEdit(std::int32_t unit, UnitRecord before, const ListSizes& sizesBefore, const void* source);
    void putRecord(std::int32_t unit, const UnitRecord& record, const ListSizes& sizesThen);
    void showEditedUnit(std::int32_t unit);
    void updateEditButtons();
    void addEditButtons();
    std::vector<Edit> undo_;
    std::vector<Edit> redo_;
    bool mergeable_ = false;         // the next keys typed into the same box join the last step
    std::ptrdiff_t storedDepth_ = 0; // the undo depth whose state the last store wrote; -1: none
    UnitCollection asRead_;          // the units as the file gave them
    ListSizes sizesAsRead_{};
    QPushButton* storeAsButton_ = nullptr;
    QPushButton* undoButton_ = nullptr;
    QPushButton* redoButton_ = nullptr;
    QPushButton* revertButton_ = nullptr;
    bool writeTo(const QString& target);

    // The store's file beside the unit file, "<name>.OSTREL", is never replaced unasked. What this run knows
    // it to hold: what it held when the file was read (if the user chose to go on from it or to replace
    // it), what this run last wrote there, or what a store without an edit writes.
    enum class EarlierOutput { None, ContinuedFrom, Replace };
    EarlierOutput earlier_ = EarlierOutput::None;
    std::optional<std::string> outputAtRead_;
    std::optional<std::string> lastWritten_;
    std::string unedited_;
    bool backupMade_ = false;
    bool askAboutEarlierOutput(const QString& path, ReadResult& result);
    bool mayReplaceOutput();
    void reportStored(const QString& written);
    void showMountBonuses(UnitRecord& shown, bool picked);

    // Every control of the details group that takes input: disabled until a unit is picked.
    std::vector<QWidget*> unitBoxes_;
    // What a unit holds beyond the boxes, shown read-only: a formation word of neither box (`shield_wall`),
    // with its own box that can take it off again; officers beyond the fourth; mount bonuses beyond the
    // third.
    QCheckBox* otherFormationBox_ = nullptr;
    std::string otherFormationWord_;
    QLabel* extraOfficersLabel_ = nullptr;
    QLabel* extraMountBonusesLabel_ = nullptr;
    // The factions and cultures of descr_sm_factions.txt beside the unit file, with "all": a new faction
    // word must be one of them. Empty when no such file lies there (or it names none): any word then.
    std::vector<std::string> knownFactions_;
    QString factionsFile_;
    void readFactionsBeside(const QString& unitFile);
    QString newFactionProblem(const QString& word) const;
    void addExtrasControls();
    void showExtras(const UnitRecord& shown);
    void otherFormationClicked();
};

} // namespace ostrel
